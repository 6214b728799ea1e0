// tools/model/ModelCompressFile.h: writes model files in their downloaded (compressed) form, chunks
// 3000 to 3009, with the coders that are the inverse of the client's expansion: key times as
// delta-of-delta codes, rotations as three angle words of signed deltas, the animation file list
// and a type-5 file's UI images. Tests damage the output by editing the chunks or the codes. Any
// thread; no state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/ModelWriter.h"

// Appends the codes of `times` (non-decreasing ticks).
void MdwPutKeyTimes(std::vector<uint8_t>* out, const std::vector<uint32_t>& times);
// Appends the signed-delta code of `value` against `previous`.
void MdwPutSignedDelta(std::vector<uint8_t>* out, uint16_t value, uint16_t previous);
// The three angle words of a unit quaternion {x, y, z, w}.
void MdwAngleWords(const float quaternion[4], uint16_t words[3]);

// Chunk 3001. Sound events name their sequence by index into the skeleton's sequences (0x10000:
// none), as the expanded form does; they are written as sequence ids with sub-indices.
std::vector<uint8_t> MdwCompressSkeleton(const MdwSkeleton& skeleton);

struct MdwCompressedExtras {
    // Image files; a type-5 file carries them in chunks 4003 and 4010 behind their header.
    std::vector<uint8_t> uiImage, uiImageSecond;
};
// The chunks of a downloaded model file: the geometry (3000, cloths packed), the skeleton, the
// name lists, the animation files (the model's lineage, 3005), the path points and hulls of its
// collision, and the UI images when given.
MdwChunks MdwCompressedChunks(const MdwModel& model, const MdwCompressedExtras& extras = {});
std::vector<uint8_t> MdwWriteCompressed(const MdwModel& model, uint8_t type = 2,
                                        const MdwCompressedExtras& extras = {});
