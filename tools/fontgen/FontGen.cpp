// The font maker: glyphs rendered with FreeType's grey rasteriser, quantised to the 16 coverage
// levels and coded as run-length glyphs. A glyph's box is its advance (or its ink, when the ink
// reaches further), so that the layout's full-box placement of digits and signs keeps their
// spacing; its rows are cut to the ink.
#include "tools/fontgen/FontGen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "engine/gr/fnt/FontRleFormat.h"

// Renders ranges of characters and codes them as a plain sequence of run-length glyphs.
// CFontGenFace::Open loads a face and settles its pixel size; MakeRange then has Render produce
// each character's coverage and hands it to FontGenEncodeGlyph, which quantises it and packs it
// into nibbles. SetSize has to come before Render, since it sets the baseline that Render places
// rows by. The output carries no character codes, so a glyph is known by its position alone and
// each character of a range must yield exactly one glyph.
const FontGenRange g_fontGenRanges[13] = {
    {33, 127},      {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
    {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
    {19968, 40870}, {63744, 64107}, {65281, 65511},
};

// The range is an unchecked index into g_fontGenRanges, 0 to 12. Ranges 0 to 4 follow the bold
// flag; from range 5 on the fallback face is used for both weights.
EFontGenFace FontGenRangeFace(uint32_t range, bool bold) {
    if (g_fontGenRanges[range].firstChar >= 12288)
        return FONT_GEN_FALLBACK;   // no bold cut of it
    return bold ? FONT_GEN_SANS_BOLD : FONT_GEN_SANS;
}

const char* FontGenFaceFile(EFontGenFace face) {
    switch (face) {
        case FONT_GEN_SANS:
            return "dejavu/DejaVuSans.ttf";
        case FONT_GEN_SANS_BOLD:
            return "dejavu/DejaVuSans-Bold.ttf";
        case FONT_GEN_FALLBACK:
            return "droid/DroidSansFallbackFull.ttf";
        default:
            return nullptr;
    }
}

uint32_t FontGenLevel(uint32_t coverage) {
    uint32_t best = 0;
    // The strict comparison keeps the lower level when a coverage lies midway between two.
    for (uint32_t i = 1; i < 16; ++i)
        if (std::abs(int(s_levels[i]) - int(coverage)) <
            std::abs(int(s_levels[best]) - int(coverage)))
            best = i;
    return best;
}

namespace {

// Packs 4-bit values into bytes, low half first. Each glyph gets a writer of its own, so it starts
// on a new byte, and an odd number of nibbles leaves the last high half 0.
class CNibbleWriter {
public:
    explicit CNibbleWriter(std::vector<uint8_t>* out) : m_out(out) {}
    void Nibble(uint32_t n) {
        if (!m_high)
            m_out->push_back(uint8_t(n & 0xf));
        else
            m_out->back() |= uint8_t((n & 0xf) << 4);
        m_high = !m_high;
    }
    // Takes 0 to 127. Values below 8 need one nibble; others set bit 3 as a flag beside their low
    // three bits and put the rest in a second nibble, so 14 becomes 14, 1.
    void Small(uint32_t n) {
        if (n < 8) {
            Nibble(n);
            return;
        }
        Nibble(8 | (n & 7));
        Nibble(n >> 3);
    }
    // Stores the run less one as nibbles that add up, where 15 means more follows: 15 gives 14, 16
    // gives 15, 0. The run must be at least 1, or the subtraction wraps.
    void RunLength(uint32_t n) {
        for (n -= 1; n >= 15; n -= 15)
            Nibble(15);
        Nibble(n);
    }

private:
    std::vector<uint8_t>* m_out;
    bool m_high = false;
};

}   // namespace

void FontGenEncodeGlyph(uint32_t top, uint32_t width, uint32_t height, const uint8_t* coverage,
                        std::vector<uint8_t>* out) {
    uint32_t count = width * height;
    std::vector<uint32_t> levels(count);
    bool twoLevel = true;
    for (uint32_t i = 0; i < count; ++i) {
        levels[i] = FontGenLevel(coverage[i]);
        // A single texel at a level from 1 to 14 makes the whole glyph grey.
        twoLevel &= levels[i] == 0 || levels[i] == 15;
    }
    CNibbleWriter writer(out);
    writer.Small(std::min(top, FONT_RLE_MAX_SMALL));
    // Width and height are stored less one, so both must be at least 1, and 128 still fits the
    // two-nibble form as 127.
    writer.Small(width - 1);
    writer.Small(height - 1);
    if (twoLevel) {
        // Only the first run's colour is recorded; the runs that follow alternate, so no levels
        // are written between them.
        writer.Nibble(levels[0] ? FONT_RLE_TYPE_SOLID_FIRST : FONT_RLE_TYPE_CLEAR_FIRST);
        for (uint32_t i = 0; i < count;) {
            uint32_t run = 1;
            while (i + run < count && levels[i + run] == levels[i])
                ++run;
            writer.RunLength(run);
            i += run;
        }
        return;
    }
    writer.Nibble(FONT_RLE_TYPE_GREY);
    for (uint32_t i = 0; i < count;) {
        uint32_t level = levels[i];
        writer.Nibble(level);
        // In-between levels are written texel by texel without a length. Only levels 0 and 15 are
        // followed by a run, so clear, clear, level 7 is coded 0, 1, 7.
        if (level != 0 && level != 15) {
            ++i;
            continue;
        }
        uint32_t run = 1;
        while (i + run < count && levels[i + run] == level)
            ++run;
        writer.RunLength(run);
        i += run;
    }
}

struct CFontGenFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

CFontGenFace::~CFontGenFace() {
    // The face goes first because it belongs to the library. Either handle may still be null when
    // Open gave up early.
    if (m_impl->face)
        FT_Done_Face(m_impl->face);
    if (m_impl->library)
        FT_Done_FreeType(m_impl->library);
    delete m_impl;
}

std::unique_ptr<CFontGenFace> CFontGenFace::Open(const std::string& path, uint32_t cellHeight,
                                                 uint32_t maxWidth, uint32_t sizeFirst,
                                                 uint32_t sizeTerm) {
    std::unique_ptr<CFontGenFace> made(new CFontGenFace);
    made->m_impl = new Impl;
    made->m_cellHeight = cellHeight;
    // The tests stop at the first failure, and the returning unique_ptr then releases whatever was
    // already opened.
    if (!cellHeight || cellHeight > FONT_RLE_MAX_DIM || FT_Init_FreeType(&made->m_impl->library) ||
        FT_New_Face(made->m_impl->library, path.c_str(), 0, &made->m_impl->face))
        return nullptr;
    // The largest size whose ascent and descent fit the cell.
    FT_Face face = made->m_impl->face;
    uint32_t pixels = cellHeight;
    // The descender is negative, so the difference is the full height in font units. With 1900,
    // -500 and 2000 units per em, a cell of 21 gives 21 * 2000 / 2400 = 17 pixels.
    int32_t units = face->ascender - face->descender;
    if (units > 0)
        pixels = std::max<uint32_t>(1, uint32_t(cellHeight * face->units_per_EM / units));
    // Without maxWidth the first size is taken at once. With it, the sizing range is rendered into
    // a scratch buffer at each size just to learn its widest glyph.
    for (; pixels > 1; --pixels) {
        if (!made->SetSize(pixels))
            return nullptr;
        if (maxWidth) {
            FontGenMetrics metrics;
            std::vector<uint8_t> scratch;
            made->MakeRange(sizeFirst, sizeTerm, &scratch, &metrics);
            if (metrics.cellWidth > maxWidth)
                continue;
        }
        break;
    }
    // The size is set again here because the loop leaves without setting it when pixels is 1.
    return made->SetSize(pixels) ? std::move(made) : nullptr;
}

bool CFontGenFace::SetSize(uint32_t pixels) {
    FT_Face face = m_impl->face;
    if (FT_Set_Pixel_Sizes(face, 0, pixels))
        return false;
    m_pixels = pixels;
    // FreeType gives these metrics in 64ths of a pixel; adding 63 rounds up, so 900 becomes 15
    // rows.
    int32_t ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
    int32_t descent = int32_t((-face->size->metrics.descender + 63) >> 6);
    // Rows the cell lacks come off the top and bottom alike.
    int32_t excess = ascent + descent - int32_t(m_cellHeight);
    // With ascent 17 and descent 5 in a cell of 20 the baseline moves from 17 to 16, losing one
    // row at each end. If the rows fit, spare ones stay at the bottom.
    m_baseline = ascent - std::max(0, excess / 2);
    return true;
}

bool CFontGenFace::Render(uint32_t ch, uint32_t* top, uint32_t* width, uint32_t* height,
                          std::vector<uint8_t>* coverage) {
    FT_Face face = m_impl->face;
    FT_UInt index = FT_Get_Char_Index(face, ch);
    // Index 0 is FreeType's answer for a character the face does not map.
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows)
        return false;
    int32_t advance = int32_t((slot->advance.x + 32) >> 6);
    // Ink that would start left of the origin is moved to column 0, not cut off.
    int32_t left = std::max(0, slot->bitmap_left);
    int32_t boxWidth = std::max(advance, left + int32_t(bitmap.width));
    boxWidth = std::clamp(boxWidth, 1, int32_t(FONT_RLE_MAX_DIM));
    // The ink rows inside the cell.
    int32_t first = m_baseline - slot->bitmap_top;
    // Here first is the cell row of the bitmap's top row, which bitmap_top counts upward from the
    // baseline; it can be negative.
    int32_t rowBegin = std::max(0, first),
            rowEnd = std::min(int32_t(m_cellHeight), first + int32_t(bitmap.rows));
    // The bounds start crossed over, so a glyph without an inked row is recognised by inkBegin >=
    // inkEnd. Coverage that rounds to level 0 is not ink.
    int32_t inkBegin = rowEnd, inkEnd = rowBegin;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
        const uint8_t* row = bitmap.buffer + ptrdiff_t(y - first) * bitmap.pitch;
        for (uint32_t x = 0; x < bitmap.width; ++x)
            if (FontGenLevel(row[x])) {
                inkBegin = std::min(inkBegin, y);
                inkEnd = std::max(inkEnd, y + 1);
                break;
            }
    }
    if (inkBegin >= inkEnd) {
        // No ink (a space of some width): one clear row keeps the advance.
        *top = 0;
        *width = uint32_t(boxWidth);
        *height = 1;
        coverage->assign(size_t(boxWidth), 0);
        return true;
    }
    *top = uint32_t(inkBegin);
    *width = uint32_t(boxWidth);
    *height = uint32_t(std::min(inkEnd - inkBegin, int32_t(FONT_RLE_MAX_DIM)));
    coverage->assign(size_t(*width) * *height, 0);
    for (uint32_t y = 0; y < *height; ++y) {
        const uint8_t* row =
            bitmap.buffer + ptrdiff_t(inkBegin + int32_t(y) - first) * bitmap.pitch;
        // The second condition cuts columns off when the box was clamped to the largest width.
        for (uint32_t x = 0; x < bitmap.width && left + int32_t(x) < boxWidth; ++x)
            (*coverage)[size_t(y) * *width + size_t(left) + x] = row[x];
    }
    return true;
}

void CFontGenFace::MakeRange(uint32_t firstChar, uint32_t termChar, std::vector<uint8_t>* out,
                             FontGenMetrics* metrics) {
    // The metrics start afresh on each call while the glyphs are appended to out.
    metrics->cellWidth = 1;
    metrics->cellHeight = m_cellHeight;
    std::vector<uint8_t> coverage;
    for (uint32_t ch = firstChar; ch < termChar; ++ch) {
        uint32_t top, width, height;
        if (!Render(ch, &top, &width, &height, &coverage)) {
            const uint8_t clear = 0;
            FontGenEncodeGlyph(0, 1, 1, &clear, out);
            continue;
        }
        metrics->cellWidth = std::max(metrics->cellWidth, width);
        FontGenEncodeGlyph(top, width, height, coverage.data(), out);
    }
}
