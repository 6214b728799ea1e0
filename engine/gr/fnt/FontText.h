// engine/gr/fnt/FontText.h: the text image of a text model: its bands (strips at most 256 texels
// wide that overlap by one texel, stacked into 256 x 256 pages), the colour ramps that turn
// coverage into page texels, the glyph converters per pixel size and effect, and the quads that
// show the bands. Renderer-internal; rendering thread (the ramp cache is unlocked).
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/gr/img/Img.h"

constexpr uint32_t FONT_MAX_CY = 256;
constexpr uint32_t FONT_MAX_BAND_CX = 256;

// A rectangle of text texels (row 0 = the top of the text); x0 may be -1 for the first band's
// margin column.
struct FontRect {
    int32_t x0, y0, x1, y1;
};

struct FontBands {
    Coord2u m_bandDims;
    std::vector<uint8_t> m_image;   // m_bandDims texels
    FontRect m_rect;                // the visible part of the text
};

// size: the text in texels; height: its on-screen height; clip with y upward.
void FontBandsInit(FontBands* bands, float height, const Vector3& position, const RectF& clip,
                   Coord2u size);
// 1 with band i's dims, rectangle and the next band's first column; 0 when it lies right of the
// text.
uint32_t FontBandsGetBand(const FontBands* bands, uint32_t i, Coord2u* outDims, FontRect* outRect,
                          int32_t* outNextClipLeft);
void FontBandsGetBandPos(const FontBands* bands, uint32_t i, uint32_t* outPage, Coord2u* outPos);
// The page count; outFull receives the dims of full pages, outLast those of the last one.
uint32_t FontBandsGetPages(const FontBands* bands, Coord2u* outFull, Coord2u* outLast);
// The band image, zeroed, as dims.x x dims.y texels.
uint8_t* FontBandsClear(FontBands* bands, Coord2u dims);

// Ramp rows: row 0 is the plain colour of each coverage, row 1 + k the coverage over a black
// effect of level k (k = 0..15).
constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
constexpr uint32_t FONT_RAMP_ROWS = 17;
// Packs an ARGB 8888 colour into the ramp's pixel format.
using FFontRampPacker = uint32_t (*)(uint32_t format, uint32_t argb);
// Returns the previous packer.
FFontRampPacker FontRampSetPacker(FFontRampPacker packer);
// FONT_RAMP_ROWS x 256 packed pixels; valid until the next FontRampAge.
// lowLevels = blackLevel | solidLevel << 8, highLevels = colorLevel | brightLevel << 8.
const uint32_t* FontRampGet(uint32_t format, uint32_t color, uint16_t lowLevels,
                            uint16_t highLevels);
// 0: one more frame for every ramp, freeing those unused for 6001 frames; 1: frees every ramp.
void FontRampAge(uint32_t freeAll);
// Cached ramps (tests).
uint32_t FontRampCount();

// Converts a band's coverage levels into destination levels through a ramp; destPos is in
// level 0 texels, destWidth the destination's level 0 width.
void FontConvert(uint8_t* const* destLevels, Coord2u destPos, uint32_t destWidth,
                 const uint8_t* const* coverageLevels, Coord2u bandDims, uint32_t levels,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel);

struct FontVertex {
    float x, y, z, u, v;
};
// The quads of bandCount bands: 4 vertices and 6 indices each (indices restart at 0 on every
// page), and pageVertexEnds with pages + 1 entries, the first 0.
void FontGeoBuild(float height, const Vector3& position, const RectF& clip, Coord2u size,
                  const FontBands* bands, uint32_t bandCount, std::vector<FontVertex>* vertices,
                  std::vector<uint16_t>* indices, std::vector<uint32_t>* pageVertexEnds);
