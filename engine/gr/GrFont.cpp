// Fonts: ranges and their loading, thresholds and ink profiles computed from the glyphs, layout,
// measuring, and rendering a text image band by band.
//
// A file range moves FILE -> LOADED (IGrFontLoadRange) -> PURGED (GrFontPurgeRanges) -> LOADED
// ..., or FILE -> FAILED (IGrFontLoadRange, never retried). Loading a range makes the font dirty:
// its thresholds and every glyph's profile are computed again (IGrFontRecompute) before the next
// layout, because they are drawn from the coverage of all loaded glyphs.
#include "engine/gr/GrFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrFontInt.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/fnt/FontDefaultData.h"
#include "engine/gr/fnt/FontGlyph.h"

// A loaded file range unused for this long gives its memory back.
constexpr uint32_t GR_FONT_PURGE_MS = 300000;
// Marks an empty cache slot; IGrFontRangeHolds tests for it before it indexes m_ranges.
constexpr uint32_t GR_FONT_NO_RANGE = 0xFFFFFFFF;

// FONT_RANGE_DATA stands outside the file cycle: its bytes came from the caller, so neither
// loading nor purging touches such a range.
enum : uint32_t {
    FONT_RANGE_LOADED = 0,
    FONT_RANGE_FAILED = 1,
    FONT_RANGE_FILE = 2,
    FONT_RANGE_DATA = 3,
    FONT_RANGE_PURGED = 4,
};

namespace {

struct GrFontRange {
    uint32_t m_state = FONT_RANGE_FILE;
    std::u16string m_fileName;
    uint32_t m_firstChar = 0;
    // In font clock milliseconds, renewed at every glyph lookup in the range and not just when it
    // is loaded.
    uint32_t m_lastUse = 0;
    // One past the last character; 32 bits so that a range may end at 0xFFFF.
    uint32_t m_termChar = 0;
    // The range's own copy; glyph records refer to it by offset.
    std::vector<uint8_t> m_data;
    uint32_t m_glyphBytes = 0;   // the bytes of the indexed glyphs, from the start of m_data
    FontGlyphHash m_hash;
    bool m_warnedDamaged = false;
};

// A font is its ranges plus values derived from their glyphs. m_calcFlags selects which levels and
// spacings IGrFontRecompute derives; levels without a flag start from what IGrFontNew set. Since
// m_dirty starts at 1, the spacings are computed before the first layout even if no range has been
// loaded.
class CIGrFont : public CRefObject {
public:
    ~CIGrFont() override;

    uint32_t m_dirty = 1;
    uint32_t m_recent = GR_FONT_NO_RANGE;     // the range used last
    uint32_t m_previous = GR_FONT_NO_RANGE;   // and the one before it
    // The character cell in texels: x is its width, y its height.
    Coord2u m_metrics = {};
    uint32_t m_calcFlags = 0;
    uint8_t m_blackLevel = 0;
    uint8_t m_solidLevel = 0;
    uint8_t m_colorLevel = 0;
    uint8_t m_brightLevel = 0;
    uint32_t m_letterSpacing = 0;
    uint32_t m_spaceWidth = 0;
    uint32_t m_profileThreshold = 0;
    std::vector<GrFontRange> m_ranges;
};

// Every font, for purging, and the font clock. Interactive context's thread.
struct CIGrFontState {
    // Plain pointers that own nothing; each font adds itself on creation and its destructor takes
    // it out.
    std::vector<CIGrFont*> m_fonts;
    uint32_t m_clock = 0;
};

}   // namespace

static CIGrFontState& IGrFonts() {
    static CIGrFontState* s_state = new CIGrFontState;   // lives as long as the process
    return *s_state;
}

// The value lasts until the next IGrFontEndFrame, which overwrites it with the real time.
void GrTestSetFontClock(uint32_t ms) {
    IGrFonts().m_clock = ms;
}

// Gives back the page reference taken in IGrFontNew and leaves the list, so that GrFontPurgeRanges
// doesn't walk over a dead font.
CIGrFont::~CIGrFont() {
    FontRampAge(1);
    IGrFontPagesRelease();
    std::vector<CIGrFont*>& fonts = IGrFonts().m_fonts;
    fonts.erase(std::remove(fonts.begin(), fonts.end(), this), fonts.end());
}

static CIGrFont* IGrFontGet(HGrFont font) {
    return static_cast<CIGrFont*>(HandleGet(font, GR_FONT_KEY));
}

// ---- Creation and ranges ----

static HGrFont IGrFontNew(uint32_t calcAll, Coord2u metrics) {
    ASSERT(PropIsInteractive());
    auto* font = new CIGrFont;
    font->m_metrics = metrics;
    // With calcAll the four levels come from the glyph coverage. Without it they stay at black 0
    // and solid, colour and bright 255, and only the spacings are computed.
    if (calcAll) {
        font->m_calcFlags = FONT_CALC_BLACK | FONT_CALC_SOLID | FONT_CALC_COLOR | FONT_CALC_BRIGHT |
                            FONT_CALC_SPACING | FONT_CALC_SPACE;
        font->m_colorLevel = 255;
    } else {
        font->m_calcFlags = FONT_CALC_SPACING | FONT_CALC_SPACE;
        font->m_solidLevel = 255;
        font->m_colorLevel = 255;
        font->m_brightLevel = 255;
    }
    IGrFonts().m_fonts.push_back(font);
    IGrFontPagesAddRef();
    return HandleCreate(font, "HGrFont", GR_FONT_KEY);
}

HGrFont GrFontCreate(uint32_t calcAll, Coord2u metrics) {
    return IGrFontNew(calcAll, metrics);
}

// Only the first character is passed on; the end of the range follows from the number of glyphs in
// the data.
HGrFont GrFontCreateDefault() {
    uint32_t firstChar, bytes;
    Coord2u metrics;
    const uint8_t* data = FontDefaultData(&firstChar, &bytes, &metrics.x, &metrics.y);
    HGrFont font = IGrFontNew(0, metrics);
    GrFontAddRangeData(font, firstChar, data, bytes);
    return font;
}

// Makes the next lookup search the ranges from the start, so that a newly added range is
// considered.
static void IGrFontClearCache(CIGrFont* font) {
    font->m_recent = GR_FONT_NO_RANGE;
    font->m_previous = GR_FONT_NO_RANGE;
}

// Indexes a range's data. Damaged data keeps the glyphs before the damage; one warning per range.
static void IGrFontIndexRange(CIGrFont* font, uint32_t index) {
    GrFontRange& range = font->m_ranges[index];
    uint32_t nextChar;
    bool damaged;
    range.m_glyphBytes =
        FontIndexGlyphs(&range.m_hash, range.m_data.data(), uint32_t(range.m_data.size()),
                        range.m_firstChar, range.m_termChar, index, &nextChar, &damaged);
    // The flag outlives a purge, so reloading the same damaged file doesn't log again.
    if (damaged && !range.m_warnedDamaged) {
        range.m_warnedDamaged = true;
        LogMsg(2, "Font range 0x%x - 0x%x: damaged glyph data at character 0x%x\n",
               range.m_firstChar, range.m_termChar, nextChar);
    }
    // A data range learns its end here: 95 glyphs from character 32 on end it at 127. A file range
    // keeps the end it was declared with, even if its file holds fewer glyphs.
    if (range.m_state == FONT_RANGE_DATA)
        range.m_termChar = nextChar;
    // The new glyphs have no profile yet and can shift the levels of the whole font.
    font->m_dirty = 1;
}

// Only records the range. The file is opened when a character in it is first looked up, so a
// missing file shows up then and not here.
void GrFontAddRangeFile(HGrFont font, uint32_t firstChar, uint32_t termChar,
                        const char16_t* fileName) {
    CIGrFont* fontPtr = IGrFontGet(font);
    ASSERT(fontPtr);
    GrFontRange range;
    range.m_state = FONT_RANGE_FILE;
    range.m_fileName = fileName ? fileName : u"";
    range.m_firstChar = firstChar;
    // Reversed bounds give an empty range that holds no character.
    range.m_termChar = std::max(firstChar, termChar);
    range.m_hash.mask = FontHashMaskFor(firstChar, range.m_termChar);
    fontPtr->m_ranges.push_back(std::move(range));
    IGrFontClearCache(fontPtr);
}

// Copies the bytes, so the caller may free its buffer afterwards, and indexes them at once.
void GrFontAddRangeData(HGrFont font, uint32_t firstChar, const void* data, uint32_t bytes) {
    CIGrFont* fontPtr = IGrFontGet(font);
    ASSERT(fontPtr);
    GrFontRange range;
    range.m_state = FONT_RANGE_DATA;
    range.m_firstChar = firstChar;
    range.m_termChar = 0x10000;   // until the glyphs are counted
    range.m_data.assign(static_cast<const uint8_t*>(data),
                        static_cast<const uint8_t*>(data) + bytes);
    fontPtr->m_ranges.push_back(std::move(range));
    IGrFontClearCache(fontPtr);
    // Indexing works by position in m_ranges, so the range must already be in the list.
    IGrFontIndexRange(fontPtr, uint32_t(fontPtr->m_ranges.size() - 1));
}

Coord2u GrFontGetMetrics(HGrFont font) {
    CIGrFont* fontPtr = IGrFontGet(font);
    if (!ASSERT_CHECK_TEXT(fontPtr, "fontPtr"))
        return {0xFFFFFFFF, 0xFFFFFFFF};
    return fontPtr->m_metrics;
}

// Runs on every glyph lookup. Only a FILE or PURGED range reads its file; in the other states it
// just renews the time of use. A failed range keeps its place but has no glyphs, so its characters
// are laid out as spaces.
static void IGrFontLoadRange(CIGrFont* font, uint32_t index) {
    CIGrFontState& state = IGrFonts();
    GrFontRange& range = font->m_ranges[index];
    if (range.m_state == FONT_RANGE_FILE || range.m_state == FONT_RANGE_PURGED) {
        HFile file = FileOpen(range.m_fileName.c_str(), FILE_OPEN_READ, nullptr);
        const void* content = nullptr;
        uint32_t bytes = 0;
        if (file)
            content = FileLock(file, &bytes);
        if (!content) {
            LogMsg(2, "Failed to load font range 0x%x - 0x%x", range.m_firstChar, range.m_termChar);
            range.m_state = FONT_RANGE_FAILED;
        } else {
            // The bytes must be copied before the unlock below ends access to the file's content.
            range.m_data.assign(static_cast<const uint8_t*>(content),
                                static_cast<const uint8_t*>(content) + bytes);
            FileUnlock(file, content);
            range.m_state = FONT_RANGE_LOADED;
            IGrFontIndexRange(font, index);
        }
        // The file is closed on both paths, including the one where it opened but could not be
        // locked.
        if (file)
            HandleRelease(file);
    }
    range.m_lastUse = state.m_clock;
}

static bool IGrFontRangeHolds(const CIGrFont* font, uint32_t index, uint32_t ch) {
    if (index == GR_FONT_NO_RANGE)
        return false;
    const GrFontRange& range = font->m_ranges[index];
    return ch >= range.m_firstChar && ch < range.m_termChar;
}

// The glyph of ch, loading its range if needed; null for a space or a character without one.
static const FontGlyph* IGrFontGetGlyph(CIGrFont* font, uint32_t ch) {
    if (ch == ' ')
        return nullptr;
    // Text tends to stay in one or two ranges, so the last two are tried first. A hit on the older
    // one swaps them, and text that alternates between two ranges never reaches the search.
    uint32_t index;
    if (IGrFontRangeHolds(font, font->m_recent, ch)) {
        index = font->m_recent;
    } else if (IGrFontRangeHolds(font, font->m_previous, ch)) {
        index = font->m_previous;
        std::swap(font->m_recent, font->m_previous);
    } else {
        // In the search, the range added first wins when several hold the character.
        for (index = 0; index < font->m_ranges.size(); ++index)
            if (IGrFontRangeHolds(font, index, ch))
                break;
        if (index == font->m_ranges.size())
            return nullptr;
        font->m_previous = font->m_recent;
        font->m_recent = index;
    }
    // This may load the range and make the font dirty. The caller must then recompute before it
    // reads the glyph's profile, as CIGrFontWalk::Step does.
    IGrFontLoadRange(font, index);
    return FontHashFind(&font->m_ranges[index].m_hash, ch);
}

// ---- Thresholds and profiles ----

static bool IGrFontIsLetter(uint32_t ch) {
    // Covers A to Z, a to z and the accented Latin characters from 192 to 383, with the
    // multiplication and division signs among them. Only these get a zoned profile.
    return (ch >= 65 && ch <= 90) || (ch >= 97 && ch <= 122) || (ch >= 192 && ch <= 383);
}

// Computes the levels over all loaded ranges first, then the profiles, because the profiles depend
// on the threshold that the levels give. The m_dirty flag is cleared here, and loading another
// range sets it again.
static void IGrFontRecompute(CIGrFont* font) {
    ASSERT_TEXT(font->m_dirty, "m_dirty");
    font->m_dirty = 0;
    uint32_t flags = font->m_calcFlags;
    if (flags & (FONT_CALC_BLACK | FONT_CALC_SOLID | FONT_CALC_COLOR | FONT_CALC_BRIGHT)) {
        // The ranges are merged by minimum for the colour level and by maximum for solid and
        // bright, so each starts at the opposite extreme.
        if (flags & FONT_CALC_COLOR)
            font->m_colorLevel = 255;
        if (flags & FONT_CALC_SOLID)
            font->m_solidLevel = 0;
        if (flags & FONT_CALC_BRIGHT)
            font->m_brightLevel = 0;
        for (const GrFontRange& range : font->m_ranges) {
            // Ranges not loaded yet, failed or purged have no glyph bytes and don't influence the
            // levels.
            if (!range.m_glyphBytes)
                continue;
            uint32_t counts[256] = {};
            FontHistogram(range.m_data.data(), range.m_data.data() + range.m_glyphBytes, counts);
            if (flags & FONT_CALC_COLOR) {
                // The colour level is the most frequent coverage value in the upper half of the
                // partial ones. Values 0 and 255 are left out, since empty and full texels would
                // otherwise dominate.
                uint32_t half = FontHistogramPercent(counts, 1, 254, 50);
                font->m_colorLevel = uint8_t(
                    std::min<uint32_t>(font->m_colorLevel, FontHistogramMode(counts, half, 254)));
            }
            if (flags & FONT_CALC_BLACK)
                font->m_blackLevel = 0;
            if (flags & FONT_CALC_SOLID) {
                // Solid looks only below the colour level: a level of 180 gives 1 to 179. Levels 0
                // and 1 still give the valid range 1 to 1.
                uint32_t last = font->m_colorLevel > 1 ? font->m_colorLevel - 1u : 1u;
                font->m_solidLevel = uint8_t(std::max<uint32_t>(
                    font->m_solidLevel, FontHistogramPercent(counts, 1, last, 90)));
            }
            if (flags & FONT_CALC_BRIGHT) {
                // Bright looks only above the colour level: 180 gives 181 to 255. The cap keeps a
                // level of 255 from starting at 256, outside the table.
                uint32_t first = std::min<uint32_t>(255, font->m_colorLevel + 1u);
                font->m_brightLevel = uint8_t(std::max<uint32_t>(
                    font->m_brightLevel, FontHistogramPercent(counts, first, 255, 95)));
            }
        }
    }
    // The midpoint is taken before solid is raised to at least black. Levels 0 and 255 give 127.
    font->m_profileThreshold = (uint32_t(font->m_blackLevel) + font->m_solidLevel) / 2;
    // Keeps solid from falling below black and bright from falling below colour, even when the
    // histograms gave nothing.
    font->m_solidLevel = std::max(font->m_blackLevel, font->m_solidLevel);
    font->m_brightLevel = std::max(font->m_colorLevel, font->m_brightLevel);

    uint32_t cellHeight = font->m_metrics.y;
    for (GrFontRange& range : font->m_ranges) {
        const uint8_t* data = range.m_data.data();
        const uint8_t* end = data + range.m_glyphBytes;
        for (FontGlyph& glyph : range.m_hash.records) {
            // Character 0 marks an unused slot of the hash table.
            if (!glyph.ch)
                continue;
            FontRle rle;
            rle.Init(data + glyph.offset, end);
            if (!IGrFontIsLetter(glyph.ch)) {
                FontProfileBox(&glyph.profile, rle.m_width);
                continue;
            }
            // The rows left under the glyph: in a cell of 32, top 6 and height 20 leave 6. A glyph
            // that reaches past the cell leaves 0, where the unsigned subtraction would wrap.
            uint32_t used = rle.m_top + rle.m_height;
            FontProfileZoned(&glyph.profile, &rle, rle.m_top,
                             cellHeight > used ? cellHeight - used : 0, font->m_profileThreshold);
        }
    }
    // A twenty-fourth of the cell height, rounded up: 24 gives 1 and 32 gives 2.
    if (flags & FONT_CALC_SPACING)
        font->m_letterSpacing = (cellHeight + 23) / 24;
    // A quarter of the cell height, rounded up: 30 gives 8.
    if (flags & FONT_CALC_SPACE)
        font->m_spaceWidth = (cellHeight + 3) / 4;
}

// Packs one level per byte, black in the lowest, then solid, colour and bright. Levels 0, 255,
// 255, 255 give 0xFFFFFF00.
uint32_t IGrFontGetLevels(HGrFont font) {
    CIGrFont* fontPtr = IGrFontGet(font);
    ASSERT(fontPtr);
    if (fontPtr->m_dirty)
        IGrFontRecompute(fontPtr);
    return uint32_t(fontPtr->m_blackLevel) | uint32_t(fontPtr->m_solidLevel) << 8 |
           uint32_t(fontPtr->m_colorLevel) << 16 | uint32_t(fontPtr->m_brightLevel) << 24;
}

// ---- Layout ----

namespace {

// One character of a walk along the text.
struct CIGrFontStep {
    enum : uint32_t { SKIPPED, GLYPH, SPACE } kind;
    uint32_t x;       // where the character starts
    uint32_t width;   // of the line with this character
    const FontGlyph* glyph;
    bool underlined;   // a skipped mnemonic underscore came before it
};

// The layout's walk: what the measuring and each band of a text image do alike.
class CIGrFontWalk {
public:
    // Recomputes a dirty font before it reads the spacing. A recompute later in the walk can't
    // make m_spacing stale, since the spacing depends only on the cell height.
    CIGrFontWalk(CIGrFont* font, uint32_t flags, uint32_t penX) : m_font(font), m_flags(flags) {
        if (m_font->m_dirty)
            IGrFontRecompute(m_font);
        m_spacing = font->m_letterSpacing + (flags & GR_FONT_BOLD ? 1 : 0);
        FontPenInit(&m_pen, penX);
    }

    // Takes the characters strictly in text order, because each one moves the pen and sets up the
    // next. In mnemonic mode "_File" skips the underscore and underlines the F, while "a__b" shows
    // a single underscore.
    CIGrFontStep Step(char16_t ch) {
        CIGrFontStep step = {};
        if ((m_flags & GR_FONT_MNEMONIC) && ch == u'_' && !m_afterSkip) {
            m_afterSkip = true;
            step.kind = CIGrFontStep::SKIPPED;
            return step;
        }
        // "__" stands for the underscore itself, which takes no underline.
        step.underlined = m_afterSkip && ch != u'_';
        m_afterSkip = false;
        // The lookup may have loaded a range, so the recompute must come before the profile or the
        // space width is read. It rewrites the profiles in place, so the glyph pointer stays good.
        step.glyph = IGrFontGetGlyph(m_font, ch);
        if (m_font->m_dirty)
            IGrFontRecompute(m_font);
        // A character without a glyph takes the width of a space. Setting m_joined keeps a
        // following letter from getting spacing in front.
        if (!step.glyph) {
            step.kind = CIGrFontStep::SPACE;
            step.x = FontPenSpace(&m_pen, m_font->m_spaceWidth);
            step.width = step.x + m_font->m_spaceWidth;
            m_joined = 1;
            return step;
        }
        const FontProfile& profile = step.glyph->profile;
        uint32_t letter = profile.letter;
        step.kind = CIGrFontStep::GLYPH;
        // A letter brings its spacing after itself, so it needs spacing in front only when it
        // follows a non-letter glyph. In "1a" the 1 adds none and the a gets it in front. m_joined
        // starts at 1, so a line doesn't begin with spacing.
        step.x = FontPenPlace(&m_pen, profile, letter && !m_joined ? m_spacing : 0, m_joined);
        uint32_t after = letter ? m_spacing : (m_flags & GR_FONT_BOLD ? 1 : 0);
        step.width = FontPenAdvance(&m_pen, profile, after);
        m_joined = letter;
        return step;
    }

    const GrFontRange& RangeOf(const FontGlyph* glyph) const {
        return m_font->m_ranges[glyph->rangeIndex];
    }

private:
    CIGrFont* m_font;
    uint32_t m_flags;
    uint32_t m_spacing = 0;
    FontPen m_pen = {};
    uint32_t m_joined = 1;
    bool m_afterSkip = false;
};

}   // namespace

// Counts the characters that fit and the width they take. Skipped underscores are counted too, so
// the count is a valid offset into the text. A null end means the text runs to its terminator.
// Empty text has width 0 but still the cell height.
static Coord2u IGrFontLayoutPtr(CIGrFont* font, const char16_t* text, const char16_t* end,
                                uint32_t limit, uint32_t flags, uint32_t* outChars) {
    CIGrFontWalk walk(font, flags, 0);
    uint32_t width = 0, chars = 0;
    for (const char16_t* p = text; p != end && *p; ++p) {
        CIGrFontStep step = walk.Step(*p);
        if (step.kind != CIGrFontStep::SKIPPED) {
            // The width already includes this character; one that lands exactly on the limit still
            // fits.
            if (step.width > limit)
                break;
            width = step.width;
        }
        ++chars;
    }
    if (outChars)
        *outChars = chars;
    return {width, font->m_metrics.y};
}

Coord2u IGrFontLayout(HGrFont font, const char16_t* text, const char16_t* end, uint32_t limit,
                      uint32_t flags, uint32_t* outChars) {
    CIGrFont* fontPtr = IGrFontGet(font);
    ASSERT(fontPtr);
    return IGrFontLayoutPtr(fontPtr, text, end, limit, flags, outChars);
}

// Measures in texels and converts to and from the caller's units by the ratio of cell height to
// text height. The text ends at length or at a null character, whichever comes first.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t length, float maxWidth,
                       float height, uint32_t flags, uint32_t* outChars, float* outWidth) {
    CIGrFont* fontPtr = IGrFontGet(font);
    if (!ASSERT_CHECK_TEXT(fontPtr, "fontPtr") || !ASSERT_CHECK_TEXT(text, "text") ||
        !ASSERT_CHECK_TEXT(height > 0.0f, "height > 0") ||
        !ASSERT_CHECK_TEXT(outChars || outWidth, "chars || width"))
        return;
    uint32_t cellHeight = fontPtr->m_metrics.y;
    // Adding half of height before the division rounds to the nearest texel. A cell of 32, a
    // height of 16 and a maxWidth of 100 give 200.5, cut to 200.
    double limit = (double(cellHeight) * maxWidth + double(height) * 0.5) / height;
    // A limit below nothing fits nothing; one beyond 32 bits is no limit.
    uint32_t texels = 0;
    if (limit >= 4294967295.0)
        texels = 0xFFFFFFFF;
    else if (limit >= 0.0)
        texels = uint32_t(limit);
    Coord2u size = IGrFontLayoutPtr(fontPtr, text, text + length, texels, flags, outChars);
    if (outWidth)
        *outWidth = cellHeight ? float(double(size.x) * height / cellHeight) : 0.0f;
}

// ---- Rendering a band ----

uint32_t IGrFontRenderBand(HGrFont font, FontBands* bands, uint32_t i, Coord2u* outDims,
                           const char16_t* end, const char16_t** textPos, uint32_t* penX,
                           uint32_t flags, int32_t* minTop, int32_t* maxBottom) {
    // Draws the part of the text that falls into band i, starting from the character and pen
    // position the previous call left in textPos and penX. Returns 0 without touching the outputs
    // when there is no such band.
    CIGrFont* fontPtr = IGrFontGet(font);
    ASSERT(fontPtr);
    Coord2u dims;
    FontRect rect;
    int32_t nextClipLeft;
    if (!FontBandsGetBand(bands, i, &dims, &rect, &nextClipLeft))
        return 0;
    uint8_t* image = FontBandsClear(bands, dims);
    *outDims = dims;
    // Positions are widened to 64 bits because unsigned pen positions are subtracted from signed
    // band edges and the differences may be negative.
    const int64_t bandLeft = rect.x0, bandRight = rect.x1;
    const int32_t top = rect.y0;
    const int32_t bottom = std::min<int32_t>(rect.y1, int32_t(fontPtr->m_metrics.y));
    const int64_t cellWidth = fontPtr->m_metrics.x;

    CIGrFontWalk walk(fontPtr, flags, *penX);
    int64_t underlineColumn = -1;
    uint32_t underlineWidth = 0;
    for (const char16_t* p = *textPos; p != end && *p; ++p) {
        CIGrFontStep step = walk.Step(*p);
        if (step.kind == CIGrFontStep::SKIPPED)
            continue;
        int64_t x = step.x;
        // The cell width serves as the widest a glyph can be. Characters left of the band are not
        // drawn but still go through the walk, since the pen depends on them.
        if (step.kind == CIGrFontStep::GLYPH && x + cellWidth > bandLeft && x < bandRight &&
            bottom > top) {
            const GrFontRange& range = walk.RangeOf(step.glyph);
            // The clip is relative to the glyph, the column to the band. For a band from 256 to
            // 512, a glyph at 250 loses its first 6 columns and starts in column 0; one at 300 is
            // drawn whole from column 44.
            int64_t clipLeft = std::max<int64_t>(0, bandLeft - x);
            int64_t column = x + clipLeft - bandLeft;
            FontBlitClip clip = {uint32_t(clipLeft), uint32_t(top), uint32_t(bandRight - x),
                                 uint32_t(bottom)};
            FontGlyphBlit(*step.glyph, image + column, range.m_data.data(), range.m_glyphBytes,
                          dims.x, clip);
            // Only the first underlined character drawn in this band is remembered.
            if (step.underlined && underlineColumn < 0) {
                FontRle rle;
                rle.Init(range.m_data.data() + step.glyph->offset,
                         range.m_data.data() + range.m_glyphBytes);
                underlineColumn = column;
                underlineWidth = rle.m_width;
            }
        }
        // The next band resumes at the last character that starts at or before nextClipLeft,
        // because a glyph that crosses the boundary has to be drawn in both bands.
        if (x <= nextClipLeft) {
            *textPos = p;
            *penX = step.x;
        }
        if (x >= bandRight)
            break;
    }

    // Full-coverage rows, kept inside the band image.
    const int64_t visible = std::min<int64_t>(dims.x, bandRight - bandLeft);
    // Trims the run at the band's right edge and ignores rows outside the image or runs with
    // nothing left.
    auto fillRow = [&](int32_t row, int64_t from, int64_t count) {
        count = std::min(count, visible - from);
        if (row >= 0 && uint32_t(row) < dims.y && from >= 0 && count > 0)
            std::fill_n(image + size_t(row) * dims.x + from, count, uint8_t(255));
    };
    if (bottom > 0 && bottom > top) {
        // Rows count from the top of the band: with top 0 and bottom 32, the underline is row 31
        // and the strikeout row 16.
        int32_t lastRow = bottom - 1 - top;
        int64_t across = std::min<int64_t>(dims.x, bandRight);
        // Underlining the whole text takes the place of the mnemonic's underline.
        if (flags & GR_FONT_UNDERLINE)
            fillRow(lastRow, 0, across);
        else if (underlineColumn >= 0)
            fillRow(lastRow, underlineColumn, underlineWidth);
        if (flags & GR_FONT_STRIKEOUT)
            fillRow((bottom - top) / 2, 0, across);
    }
    *minTop = std::min(*minTop, top);
    *maxBottom = std::max(*maxBottom, bottom);
    return 1;
}

// ---- Frames and purging ----

void IGrFontEndFrame() {
    IGrPerfAdd(GR_COUNTER_FONT_PAGES, IGrFontPagesGetSheetCount());
    IGrFonts().m_clock = TimeGetMs();
}

void IGrFontRampsEndFrame() {
    FontRampAge(0);
}

// Frees the bytes and glyph records of file ranges that have been idle for more than
// GR_FONT_PURGE_MS; exactly that long still stays. The unsigned difference survives a wrap of the
// millisecond counter: from 0xFFFFFF00 to 0x100 is 512 ms.
void GrFontPurgeRanges() {
    CIGrFontState& state = IGrFonts();
    for (CIGrFont* font : state.m_fonts) {
        for (GrFontRange& range : font->m_ranges) {
            if (range.m_state != FONT_RANGE_LOADED ||
                state.m_clock - range.m_lastUse <= GR_FONT_PURGE_MS)
                continue;
            range.m_hash.records.clear();
            // Clearing alone would keep the capacity, and the memory would not be given back.
            range.m_hash.records.shrink_to_fit();
            range.m_data.clear();
            range.m_data.shrink_to_fit();
            range.m_glyphBytes = 0;
            // The file name and bounds remain, so the next lookup can load the range again. The
            // font is not marked dirty, so its levels stay as they are until then.
            range.m_state = FONT_RANGE_PURGED;
        }
    }
}
