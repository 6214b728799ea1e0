// engine/gr/GrFontInt.h: what the font unit shares with its tests: the layout and the rendering
// of a text image band by band, the font clock and the file table. Renderer-internal; interactive
// context's thread.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gr/GrFont.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/fnt/FontText.h"

constexpr uint32_t GR_FONT_KEY = HandleKey("grfo");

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

// A text laid out and rendered into page images, with the quads that show its bands: what a
// text model is made of before its pages move into the font sheets.
struct GrFontTextImage {
    Coord2u size;                              // of the text, in texels
    std::vector<std::vector<uint8_t>> pages;   // ARGB 4444, one level each
    std::vector<Coord2u> pageDims;
    std::vector<Coord2u> pageAreas;   // the part of each page a sheet must hold
    std::vector<FontVertex> vertices;
    std::vector<uint16_t> indices;          // restarting at 0 on every page
    std::vector<uint32_t> pageVertexEnds;   // pages + 1 entries, the first 0
    uint32_t bandCount;
    int32_t minTop, maxBottom;   // the visible rows rendered
};
// color: ARGB 8888; clip with y upward; position is the text's bottom left.
void IGrFontBuildTextImage(HGrFont font, const char16_t* text, uint32_t length, float height,
                           const Vector3& position, const RectF& clip, uint32_t color,
                           uint32_t flags, GrFontTextImage* out);
// Moves the texture coordinates of page's quads into the sheet rectangle that holds the page,
// inset by half a sheet texel so that no sample reaches a neighbour's texels.
void IGrFontMapToSheet(GrFontTextImage* image, uint32_t page, const ImgRect& rect,
                       Coord2u sheetDims);

// The font sheets: held by every font, destroyed with the last one.
void IGrFontPagesAddRef();
void IGrFontPagesRelease();
uint32_t IGrFontPagesGetSheetCount();

// The font clock, in ms; normally stamped at every end of frame.
void GrTestSetFontClock(uint32_t ms);
