// engine/model/mdldecomp/MdlDecomp.h: the expansion ("bloating") of downloaded model files: a
// compressed model file (stream 0 of its archive id) becomes the expanded model file (stream 2),
// the collision file (stream 11) and, for files that carry them, the UI images (streams 1 and 12).
// Runs on the calling thread (the downloader's worker or the thread that loads the model); a
// state record belongs to one caller. Every byte comes from a server: a damaged chunk fails and
// is left empty, it never ends the program.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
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

// The geometry chunk's expansion, with the two reduced levels of detail of every geoset.
// Downloaded bytes: every failure returns 0 and leaves the caller to drop the chunk.

// A reduced index list must hold fewer indices than this.
constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535;

// Compressed geometry [begin, end) into expanded geometry appended to `out`; 1 on success. A
// chunk of at most 4 bytes (or none) succeeds with nothing written and class flags 0.
[[nodiscard]] int IMdlDecompExpandGeometry(const uint8_t* begin, const uint8_t* end,
                                           TArray<uint8_t>* out, uint32_t* classFlags);
// One geoset at *cursor, which it advances; limits of 0 build no level.
[[nodiscard]] int IMdlDecompExpandGeoset(const uint8_t** cursor, const uint8_t* end,
                                         TArray<uint8_t>* out, uint32_t forcedGroup, float limit1,
                                         float limit2);
// Packed unit vectors (u16 x code, then u16 y code with the sign of z in its top bit, little-
// endian) into count x 3 floats.
void IMdlDecompDecodeNormals(uint32_t count, const uint8_t* packed, float* out);
// Both counts start at the index count; a level is kept (its list filled and its count set)
// only when its reduction leaves fewer than 90 % of the indices and fewer than
// MDLEXP_GEOSET_MAX_TRIS. Every index and pinned vertex must lie below vertexCount, and the
// index count must be a multiple of 3.
void IMdlDecompBuildLods(float limit1, float limit2, uint32_t vertexCount, uint32_t grFvf,
                         uint32_t stride, const void* vertices, const TArray<uint16_t>& indices,
                         TArray<uint16_t>* lod1, TArray<uint16_t>* lod2, uint32_t* count1,
                         uint32_t* count2, uint32_t pinnedCount, const uint8_t* pinned);

// Packed cloth records [packed, packedEnd) into clothCount expanded records appended to `out`;
// 1 on success.
[[nodiscard]] int MdlClothExpand(uint32_t clothCount, const uint8_t* packed,
                                 const uint8_t* packedEnd, TArray<uint8_t>* out);
