// engine/model/mdldecomp/MdlDecomp.h: the expansion of downloaded model files into their archive
// streams. Not built yet: the stand-in (DecompStub.cpp) copies a file that already holds expanded
// chunks. Main context thread.
#pragma once
#include <cstdint>

// Expands one model file of the archive from its stream-0 bytes into streams 2 and 11.
void MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data);
