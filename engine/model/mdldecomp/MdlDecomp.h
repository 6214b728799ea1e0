// engine/model/mdldecomp/MdlDecomp.h: the expansion ("bloating") of downloaded model files: a
// compressed model file (stream 0 of its archive id) becomes the expanded model file (stream 2),
// the collision file (stream 11) and, for files that carry them, the UI images (streams 1 and 12).
// Runs on the calling thread (the downloader's worker or the thread that loads the model); a
// state record belongs to one caller. Every byte comes from a server: a damaged chunk fails and
// is left empty, it never ends the program.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrTexture = HHandle;

// The working record of one expansion, kept by the caller between the calls of a stepped one.
struct MdlBloatState;

// Expands one downloaded model file into its archive streams. Nonzero when every chunk converted
// or when there was nothing to do (not a model chunk file, a stream that cannot be opened); 0
// when a chunk failed (the streams are written all the same). With `state` null it runs in one
// call. With `state` given (*state null at first) a type-5 file stops after streams 2 and 11,
// leaving *state set; the caller calls again with the same bytes, which writes the UI images and
// clears *state. The bytes must stay valid until *state is null again.
int MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data, MdlBloatState** state);

// The UI images of a model file as textures (each output null when not produced; either output
// may be null when not wanted). An archive file is expanded first when its image stream is
// missing; a loose file gives only the first image, a placeholder when it does not decode.
void MdlLoadUiTextures(const char16_t* fileName, HGrTexture* first, uint32_t firstFlags,
                       HGrTexture* second, uint32_t secondFlags);
