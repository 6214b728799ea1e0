// engine/gr/GrFont.h: fonts: sets of character ranges whose run-length glyphs are given in memory
// or read from font files on first use, text measuring and layout. Interactive context's thread
// only. Handles are released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/img/Img.h"

using HGrFont = HHandle;
using HGrModel = HHandle;

// Text flags.
enum : uint32_t {
    GR_FONT_BOLD = 0x1,
    GR_FONT_MNEMONIC = 0x2,   // "_" underlines the next character; "__" draws one "_"
    GR_FONT_INVERT = 0x4,
    GR_FONT_OUTLINE = 0x8,
    GR_FONT_SHADOW_DOWN_RIGHT = 0x10,
    GR_FONT_SHADOW_UP_LEFT = 0x20,
    GR_FONT_GLOW = 0x40,
    GR_FONT_STRIKEOUT = 0x80,
    GR_FONT_UNDERLINE = 0x100,
};

// Calculation flags: what the font computes from its glyphs whenever a range is loaded.
enum : uint32_t {
    FONT_CALC_BLACK = 0x1,
    FONT_CALC_SOLID = 0x2,
    FONT_CALC_COLOR = 0x4,
    FONT_CALC_BRIGHT = 0x8,
    FONT_CALC_SPACING = 0x10,
    FONT_CALC_SPACE = 0x20,
};

// metrics: {cell width, cell height} in texels. calcAll computes every threshold from the glyphs.
HGrFont GrFontCreate(uint32_t calcAll, Coord2u metrics);
// The built-in font (cell 18 x 21, characters from 33 on).
HGrFont GrFontCreateDefault();
// A range read from fileName when one of [firstChar, termChar) is first needed.
void GrFontAddRangeFile(HGrFont font, uint32_t firstChar, uint32_t termChar,
                        const char16_t* fileName);
// A range of the glyphs in data (copied) from firstChar on.
void GrFontAddRangeData(HGrFont font, uint32_t firstChar, const void* data, uint32_t bytes);
// {0xFFFFFFFF, 0xFFFFFFFF} for a missing font.
Coord2u GrFontGetMetrics(HGrFont font);
// The characters of text[0, length) that fit in maxWidth at the on-screen cell height `height`
// (a zero character ends the text), and their width at that height.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t length, float maxWidth,
                       float height, uint32_t flags, uint32_t* outChars, float* outWidth);
// A model of the text: its glyphs rendered into the font sheets, one textured quad per strip of
// the text image. height: the on-screen cell height; position: the text's bottom left (z for the
// quads); clip with y upward; color: ARGB 8888. Null when an argument is refused.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t length, float height,
                          const Vector3& position, const RectF& clip, const uint32_t* color,
                          uint32_t flags);
// Unloads file ranges unused for five minutes.
void GrFontPurgeRanges();
// Drops the fonts' cached glyph images when the text languages change. A stand-in for now
// (GrStub.cpp).
void GrFontFlushCaches();
