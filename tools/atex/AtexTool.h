// tools/atex/AtexTool.h: makes the system's own texture files ("atex", "attx") from any image
// the image library reads, or from a pattern made in code, in a chosen block format and level
// count. The command-line tool and the development realm call it; so do tests.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "engine/gr/img/Img.h"

// A deterministic ARGB 8888 picture: smooth colour ramps, a few hard edges and, when alpha is
// set, a transparent border; the same seed gives the same pixels.
std::vector<uint32_t> AtexToolPattern(Coord2u dims, uint32_t seed, bool alpha);

// Converts ARGB 8888 pixels (rows packed) to format, builds levels 1 .. levels - 1 (0: the full
// chain) and writes the file with the magic (ATEX_MAGIC or ATTX_MAGIC). False when the format
// is no block format or the dimensions do not fit the file.
[[nodiscard]] bool AtexToolEncode(const uint32_t* argb, Coord2u dims, uint32_t format,
                                  uint32_t levels, uint32_t magic, TArray<uint8_t>* out);

// The same from an image file held in memory (any kind the image library reads).
[[nodiscard]] bool AtexToolConvert(const void* data, uint32_t bytes, uint32_t format,
                                   uint32_t levels, uint32_t magic, TArray<uint8_t>* out);

// The format whose display name is name ("DXT1" ...), or GR_FORMATS.
uint32_t AtexToolFormatByName(const char* name);

// The terrain's tile kinds, in the order of the map writer's tile ids.
enum : uint32_t {
    ATEX_TILE_SAND,
    ATEX_TILE_GRASS,
    ATEX_TILE_DIRT,
    ATEX_TILE_ROCK,
    ATEX_TILE_KINDS,
};
constexpr uint32_t ATEX_TILE_SIDE = 256;

// A plain "attx" terrain tile: 256 x 256 DXT3 with its whole chain, the kind's colour with a
// grain, and in each 128 x 128 quadrant the alpha shape the blending reads there: quadrant 0 its
// lower half, 1 its top-right corner, 2 its left half, 3 its bottom-right corner (soft edges).
[[nodiscard]] bool AtexToolTerrainTile(uint32_t kind, TArray<uint8_t>* out);
// Its pixels, ARGB 8888 rows.
std::vector<uint32_t> AtexToolTerrainTilePixels(uint32_t kind);
