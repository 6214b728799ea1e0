// Text images: a laid-out text rendered band by band into ARGB 4444 pages through the font's
// colour ramp, and the quads that show the bands, mapped into the sheets that hold the pages.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/gr/GrFontInt.h"

constexpr uint32_t GR_FONT_PAGE_FORMAT = GR_FORMAT_ARGB_4444;
constexpr uint32_t GR_FONT_PAGE_BYTES_PER_PIXEL = 2;

void IGrFontBuildTextImage(HGrFont font, const char16_t* text, uint32_t length, float height,
                           const Vector3& position, const RectF& clip, uint32_t color,
                           uint32_t flags, GrFontTextImage* out) {
    const char16_t* end = text + length;
    out->size = IGrFontLayout(font, text, end, 0xFFFFFFFF, flags, nullptr);

    FontBands bands;
    FontBandsInit(&bands, height, position, clip, out->size);
    Coord2u fullDims, lastDims;
    uint32_t pageCount = FontBandsGetPages(&bands, &fullDims, &lastDims);
    out->pages.assign(pageCount, {});
    out->pageDims.assign(pageCount, fullDims);
    out->pageDims.back() = lastDims;
    for (uint32_t page = 0; page < pageCount; ++page)
        out->pages[page].assign(
            size_t(out->pageDims[page].x) * out->pageDims[page].y * GR_FONT_PAGE_BYTES_PER_PIXEL,
            0);

    uint32_t levels = IGrFontGetLevels(font);
    const uint32_t* ramp =
        FontRampGet(GR_FONT_PAGE_FORMAT, color, uint16_t(levels), uint16_t(levels >> 16));

    // Each band picks up the text where the previous one left it.
    const char16_t* textPos = text;
    uint32_t penX = 0;
    out->minTop = INT32_MAX;
    out->maxBottom = INT32_MIN;
    uint32_t band = 0;
    Coord2u dims;
    while (IGrFontRenderBand(font, &bands, band, &dims, end, &textPos, &penX, flags, &out->minTop,
                             &out->maxBottom)) {
        uint32_t page;
        Coord2u pos;
        FontBandsGetBandPos(&bands, band, &page, &pos);
        ASSERT(page < pageCount);
        uint8_t* dest = out->pages[page].data();
        const uint8_t* coverage = bands.m_image.data();
        FontConvert(&dest, pos, out->pageDims[page].x, &coverage, dims, 1, flags, ramp,
                    GR_FONT_PAGE_BYTES_PER_PIXEL);
        ++band;
    }
    out->bandCount = band;

    // A single band needs only its visible rows, in whole blocks of 4.
    out->pageAreas = out->pageDims;
    if (band == 1) {
        uint32_t rows = uint32_t(std::max(0, out->maxBottom - out->minTop));
        out->pageAreas[0].y = std::min(out->pageDims[0].y, std::max(4u, (rows + 3) & ~3u));
    }
    FontGeoBuild(height, position, clip, out->size, &bands, band, &out->vertices, &out->indices,
                 &out->pageVertexEnds);
}

void IGrFontMapToSheet(GrFontTextImage* image, uint32_t page, const ImgRect& rect,
                       Coord2u sheetDims) {
    ASSERT(page + 1 < image->pageVertexEnds.size());
    const Coord2u dims = image->pageDims[page];
    const float halfX = 0.5f / float(sheetDims.x), halfY = 0.5f / float(sheetDims.y);
    for (uint32_t v = image->pageVertexEnds[page]; v < image->pageVertexEnds[page + 1]; ++v) {
        FontVertex& vertex = image->vertices[v];
        vertex.u = (vertex.u * float(dims.x) + float(rect.x0)) / float(sheetDims.x);
        vertex.v = (vertex.v * float(dims.y) + float(rect.y0)) / float(sheetDims.y);
        // Vertices 0 and 2 of a quad are its left edge.
        vertex.u += (v & 1) ? -halfX : halfX;
        vertex.v += halfY;
    }
}
