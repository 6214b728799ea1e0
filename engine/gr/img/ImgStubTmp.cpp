/*
 * Gives four registration hooks empty bodies, so calling them registers nothing.
 */
#include "engine/gr/img/ImgInt.h"
void ImgRegisterDxtDecoders() {}
void ImgRegisterDxtEncoders() {}
void ImgRegisterAdjusters() {}
void ImgRegisterUnpackers() {}
