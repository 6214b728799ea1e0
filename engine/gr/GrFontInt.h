// engine/gr/GrFontInt.h: what the font unit shares with its tests: the layout and the rendering
// of a text image band by band, the font clock and the file table. Renderer-internal; interactive
// context's thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrFont.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/fnt/FontText.h"

// Lays text[.., end) out within limit texels (a zero character ends it); outChars (optional)
// receives the characters that fit. Returns {width, cell height} in texels.
Coord2u IGrFontLayout(HGrFont font, const char16_t* text, const char16_t* end, uint32_t limit,
                      uint32_t flags, uint32_t* outChars);
// Renders band i of the text into bands' image, starting from *textPos with the pen at *penX;
// moves both to where band i + 1 must start. minTop and maxBottom track the visible rows.
// 0 when band i does not exist.
uint32_t IGrFontRenderBand(HGrFont font, FontBands* bands, uint32_t i, Coord2u* outDims,
                           const char16_t* end, const char16_t** textPos, uint32_t* penX,
                           uint32_t flags, int32_t* minTop, int32_t* maxBottom);
// The font's thresholds: blackLevel | solidLevel << 8 | colorLevel << 16 | brightLevel << 24,
// computed first if a range has been loaded since.
uint32_t IGrFontGetLevels(HGrFont font);

// The font clock, in ms; normally stamped at every end of frame.
void GrTestSetFontClock(uint32_t ms);
// Font files through ops (null: the file objects); returns the previous table.
const GrTextureFileOps* GrTestSetFontFileOps(const GrTextureFileOps* ops);
