// Fonts and their glyph store: the run-length reader, the character hash, histograms, profiles,
// indexing damaged data, layout with mnemonics and limits, file ranges that fail, and bands of a
// text image.
#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrFontInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/fnt/FontGlyph.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "base/testing/TestFiles.h"

namespace {

// Writes glyphs in the file format, nibble by nibble (low nibble first).
class CGlyphWriter {
public:
    // m_high tells whether the last byte still has its high half free. A low nibble starts a new
    // byte with zeros above it, so a glyph that ends on a low nibble leaves a clean half byte.
    void Nibble(uint32_t n) {
        if (!m_high)
            m_bytes.push_back(uint8_t(n & 0xf));
        else
            m_bytes.back() |= uint8_t((n & 0xf) << 4);
        m_high = !m_high;
    }
    // Values below 8 take one nibble. Larger ones set its top bit, keep the low three bits there
    // and put the rest in a second nibble: 14 becomes 14, 1. The second nibble limits the range to
    // 127.
    void Small(uint32_t n) {
        if (n < 8)
            return Nibble(n);
        Nibble(8 | (n & 7));
        Nibble(n >> 3);
    }
    // Stores the length less one in steps of 15, where a nibble of 15 means that more follows: 15
    // gives 14, 16 gives 15, 0 and 31 gives 15, 15, 0. A length of 0 would wrap around, so n must
    // be at least 1.
    void Run(uint32_t n) {
        for (n -= 1; n >= 15; n -= 15)
            Nibble(15);
        Nibble(n);
    }
    // A grey glyph from level nibbles, row by row.
    void Glyph(uint32_t top, uint32_t width, const std::vector<uint8_t>& levels) {
        // Each glyph starts on a whole byte, whatever half the one before it ended on.
        m_high = false;
        Small(top);
        Small(width - 1);
        // The height is not passed in but follows from the number of levels, which must be a
        // non-zero multiple of the width.
        Small(uint32_t(levels.size()) / width - 1);
        Nibble(1);
        for (size_t i = 0; i < levels.size();) {
            uint32_t level = levels[i];
            Nibble(level);
            size_t run = 1;
            // Only clear and solid levels carry a run length; a level between them stands for one
            // texel. Runs pay no heed to row ends and may continue into the next row.
            if (level == 0 || level == 15) {
                while (i + run < levels.size() && levels[i + run] == level)
                    ++run;
                Run(uint32_t(run));
            }
            i += run;
        }
    }
    std::vector<uint8_t> m_bytes;

private:
    bool m_high = false;
};

// The cell of the test font. The expected values below rest on it: a space of (12 + 3) / 4 = 3
// texels and a bottom row of 11.
constexpr uint32_t CELL_CX = 8, CELL_CY = 12;

// A glyph per character, 3 + ch % 3 texels wide and 8 high from row 2, solid but for a clear
// first column; '_' is one solid bottom row.
void AddTestGlyph(CGlyphWriter* writer, uint32_t ch) {
    if (ch == '_') {
        writer->Glyph(CELL_CY - 2, 5, std::vector<uint8_t>(5, 15));
        return;
    }
    // Neighbouring characters differ in width, so a test that finds the wrong glyph measures the
    // wrong width: '!' (33) gives 3 and 'F' (70) gives 4.
    uint32_t width = 3 + ch % 3;
    std::vector<uint8_t> levels(width * 8, 15);
    for (uint32_t row = 0; row < 8; ++row)
        levels[row * width] = 0;
    writer->Glyph(2, width, levels);
}

// Packs the glyphs in character order, with termChar itself left out. The bytes hold no character
// codes and no directory, so a reader can find a glyph only by walking over those before it.
std::vector<uint8_t> TestRange(uint32_t firstChar, uint32_t termChar) {
    CGlyphWriter writer;
    for (uint32_t ch = firstChar; ch < termChar; ++ch)
        AddTestGlyph(&writer, ch);
    return writer.m_bytes;
}

// Moves the reader on by count texels; a second call continues where the first one stopped.
std::vector<uint32_t> Texels(FontRle* rle, uint32_t count) {
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < count; ++i)
        texels.push_back(rle->Next());
    return texels;
}

}   // namespace

TEST(FontRle, ReadsHeaderAndSpans) {
    // top 2, width - 1 = 1, height - 1 = 6 | 1 << 3, grey, level 15 with a run of 1 + 9, then a
    // level 12 texel and clear single texels for the rest.
    std::vector<uint8_t> glyph = {0x12, 0x1e, 0xf1, 0xc9};
    // The glyph has 2 x 15 = 30 texels, of which the run and the single texel cover 11. Each zero
    // byte is level 0 with a run of 1, so 19 of them fill the rest exactly.
    glyph.resize(glyph.size() + 19, 0x00);
    FontRle rle;
    rle.Init(glyph.data(), glyph.data() + glyph.size());
    EXPECT_EQ(rle.m_top, 2u);
    EXPECT_EQ(rle.m_width, 2u);
    EXPECT_EQ(rle.m_height, 15u);
    EXPECT_EQ(rle.m_rleType, 1u);
    std::vector<uint32_t> want(10, 255);
    want.push_back(231);
    want.push_back(0);
    EXPECT_EQ(Texels(&rle, 12), want);
    // A count far above what is left stops at the end of the glyph and must not run on into other
    // data.
    rle.SkipTexels(0xFFFFFFFF);
    EXPECT_EQ(rle.Next(), 0u);   // exhausted
    EXPECT_EQ(rle.End(), glyph.data() + glyph.size());
}

// The fifth nibble, 15, marks a glyph that begins solid, and its run follows at once with no level
// nibble. The bytes used are checked twice, through the reader and through FontGlyphInit, because
// indexing relies on that count to find the next glyph.
TEST(FontRle, RunLengthsContinueAfterFifteen) {
    struct Case {
        std::vector<uint8_t> bytes;   // a solid-first two-level glyph of one row
        uint32_t width;
        uint32_t bytesUsed;
    };
    // 15 texels: run nibble 14; 16: 15, 0 (the high nibble of the last byte is then unused);
    // 31: 15, 15, 0.
    for (const Case& c : {Case{{0xe0, 0x01, 0xef}, 15, 3}, Case{{0xf0, 0x01, 0xff, 0x00}, 16, 4},
                          Case{{0xe0, 0x03, 0xff, 0x0f}, 31, 4}}) {
        SCOPED_TRACE(c.width);
        FontRle rle;
        rle.Init(c.bytes.data(), c.bytes.data() + c.bytes.size());
        ASSERT_EQ(rle.m_width, c.width);
        EXPECT_EQ(Texels(&rle, c.width), std::vector<uint32_t>(c.width, 255));
        EXPECT_EQ(rle.m_remaining, 0u);
        EXPECT_EQ(rle.End(), c.bytes.data() + c.bytesUsed);
        FontGlyph record;
        EXPECT_EQ(FontGlyphInit(&record, c.bytes.data(), uint32_t(c.bytes.size()), 0, 0),
                  c.bytesUsed);
    }
}

TEST(FontRle, TruncatedGlyphIsRefusedAndNeverReadPast) {
    // A 16 x 16 glyph whose data ends after its first run.
    const std::vector<uint8_t> full = {0xf0, 0xf1, 0x01, 0x00};
    // Each cut is refused, the uncut data included, as four bytes cannot cover 256 texels.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // An exact-size heap copy: the sanitizer sees any read past it.
        std::vector<uint8_t> data(full.begin(), full.begin() + ptrdiff_t(cut));
        FontGlyph record;
        EXPECT_EQ(FontGlyphInit(&record, data.data(), uint32_t(data.size()), 0, 0), 0u);
        if (data.empty())
            continue;
        FontRle rle;
        rle.Init(data.data(), data.data() + data.size());
        // The reader has to count down to zero on short data as well, otherwise this loop would
        // not end.
        while (rle.m_remaining)
            rle.Next();
        EXPECT_LE(rle.End(), data.data() + data.size());
    }
}

// The home slot is the character masked with 2047, so 0x41 and 0x841 compete for slot 0x41. The
// newcomer takes it and the older record moves elsewhere, yet has to stay reachable from there.
TEST(FontHash, CharactersOfOneHomeSlotAreBothFound) {
    FontGlyphHash hash;   // mask 2047
    FontGlyph first = {}, second = {};
    first.offset = 10;
    second.offset = 20;
    FontHashAdd(&hash, 0x41, first);
    FontHashAdd(&hash, 0x41 + 2048, second);
    ASSERT_TRUE(FontHashFind(&hash, 0x41));
    ASSERT_TRUE(FontHashFind(&hash, 0x841));
    EXPECT_EQ(FontHashFind(&hash, 0x41)->offset, 10u);
    EXPECT_EQ(FontHashFind(&hash, 0x841)->offset, 20u);
    EXPECT_EQ(hash.records[0x41].ch, 0x841);   // the last one inserted sits at home
    // 0x1041 has the same home slot but was never added, so the search must compare characters and
    // come to an end. Likewise an empty slot must not pass for character 0.
    EXPECT_FALSE(FontHashFind(&hash, 0x1041));
    EXPECT_FALSE(FontHashFind(&hash, 0));
    // The mask is a power of two less one that has room for the whole range: 55204 - 44032 = 11172
    // characters need 16384 slots, and 127 - 33 = 94 need 128.
    EXPECT_EQ(FontHashMaskFor(44032, 55204), 16383u);
    EXPECT_EQ(FontHashMaskFor(33, 127), 127u);
}

TEST(FontHistogram, PercentAndModeQueries) {
    uint32_t counts[256] = {};
    EXPECT_EQ(FontHistogramPercent(counts, 7, 200, 50), 7u);   // nothing counted: the first value
    counts[10] = 30;
    counts[20] = 30;
    counts[30] = 40;
    // Of 100 counted texels, 30 lie at value 10 and 60 up to value 20, so half is reached at 20.
    // 95 percent needs the last group, at 30.
    EXPECT_EQ(FontHistogramPercent(counts, 1, 254, 50), 20u);
    EXPECT_EQ(FontHistogramPercent(counts, 1, 254, 95), 30u);
    EXPECT_EQ(FontHistogramMode(counts, 1, 254), 30u);
    EXPECT_EQ(FontHistogramMode(counts, 1, 25), 10u);   // a tie goes to the smaller value

    CGlyphWriter writer;
    writer.Glyph(0, 2, {15, 15, 3, 0});
    uint32_t glyphCounts[256] = {};
    FontHistogram(writer.m_bytes.data(), writer.m_bytes.data() + writer.m_bytes.size(),
                  glyphCounts);
    // The histogram counts coverage values, not the level nibbles of the file: level 15 counts at
    // 255 and level 3 at 141.
    EXPECT_EQ(glyphCounts[255], 2u);
    EXPECT_EQ(glyphCounts[141], 1u);
    EXPECT_EQ(glyphCounts[0], 1u);
}

TEST(FontPen, LetterWithoutInkGoesPastEverythingOnTheLine) {
    CGlyphWriter writer;
    writer.Glyph(0, 3, std::vector<uint8_t>(3 * 8, 2));   // coverage 121 everywhere
    FontRle rle;
    rle.Init(writer.m_bytes.data(), writer.m_bytes.data() + writer.m_bytes.size());
    FontProfile profile;
    // With a threshold of 200, a coverage of 121 is no ink, so the width is 0 in each zone.
    FontProfileZoned(&profile, &rle, 0, 4, 200);
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone)
        EXPECT_EQ(profile.width[zone], 0u);
    FontPen pen;
    FontPenInit(&pen, 5);
    // One edge far ahead of the others: a letter without ink has no zone to fit by, so it may not
    // slip in beside that edge.
    pen.edge[2] = 11;
    EXPECT_EQ(FontPenPlace(&pen, profile, 2, 0), 11u);
    FontPenInit(&pen, 5);
    pen.edge[1] = 6;
    EXPECT_EQ(FontPenPlace(&pen, profile, 2, 0), 7u);
}

TEST(FontPen, LettersTuckIntoEachOthersGaps) {
    // An L-like glyph inked low and a glyph inked only high: the second slides left over the
    // first's foot, by at most a third of its own ink.
    FontProfile low = {{0, 0, 0, 0}, {1, 1, 1, 6}, 1};
    FontProfile high = {{0, 0, FONT_NO_INK, FONT_NO_INK}, {3, 3, 0, 0}, 1};
    FontPen pen;
    FontPenInit(&pen, 0);
    EXPECT_EQ(FontPenPlace(&pen, low, 0, 1), 0u);
    // The pen keeps an edge for each zone, the ink's width plus one: 1 + 1 = 2 in the upper three
    // zones and 6 + 1 = 7 at the foot.
    EXPECT_EQ(FontPenAdvance(&pen, low, 1), 7u);
    EXPECT_EQ(FontPenPlace(&pen, high, 1, 0), 6u);   // edges 2, 2, 2, 7: 7 - 3 / 3
    FontProfile box;
    FontProfileBox(&box, 4);
    // The box starts at 6, where the last letter was placed, and ends 4 texels on. The space then
    // begins at 10 and moves the pen by 3, to 13.
    EXPECT_EQ(FontPenAdvance(&pen, box, 0), 10u);
    EXPECT_EQ(FontPenSpace(&pen, 3), 10u);
    EXPECT_EQ(pen.x, 13u);
}

TEST(FontIndex, StopsAtDamageAndAtTheRangeEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;   // after three good glyphs
        uint32_t termChar;
        uint32_t wantNext;
        bool wantDamaged;
    };
    const std::vector<uint8_t> good = TestRange(65, 68);
    const std::vector<uint8_t> extra = TestRange(68, 70);
    for (const Case& c : {
             // In the first two cases the walk ends because the range does, whether or not more
             // bytes follow. In the third, the nibbles 0, 0, 0, 5 describe a 1 x 1 glyph of type
             // 5. In the fourth, an 8 x 8 glyph runs out of data.
             Case{"clean", {}, 68, 68, false},
             Case{"glyphs past the range end are ignored", extra, 68, 68, false},
             Case{"unknown type", {0x00, 0x50}, 100, 68, true},
             Case{"runs past the end", {0x70, 0x17, 0x01}, 100, 68, true},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = good;
        data.insert(data.end(), c.tail.begin(), c.tail.end());
        FontGlyphHash hash;
        uint32_t next;
        bool damaged;
        uint32_t bytes = FontIndexGlyphs(&hash, data.data(), uint32_t(data.size()), 65, c.termChar,
                                         0, &next, &damaged);
        // The result counts the bytes of the good glyphs only, and next names the first character
        // without one. Both are the same in each case, so only the damaged flag tells an early
        // stop from a normal end.
        EXPECT_EQ(bytes, good.size());
        EXPECT_EQ(next, c.wantNext);
        EXPECT_EQ(damaged, c.wantDamaged);
        for (uint32_t ch = 65; ch < 68; ++ch)
            EXPECT_TRUE(FontHashFind(&hash, ch));
        EXPECT_FALSE(FontHashFind(&hash, 68));
    }
}

TEST(FontGlyphBlit, DrawsTheVisiblePartAndNeverErases) {
    CGlyphWriter writer;
    // 3 x 2 from row 1: levels 1..6.
    writer.Glyph(1, 3, {1, 2, 3, 4, 5, 6});
    FontGlyph record;
    ASSERT_EQ(FontGlyphInit(&record, writer.m_bytes.data(), uint32_t(writer.m_bytes.size()), 0, 0),
              writer.m_bytes.size());
    std::vector<uint8_t> image(4 * 3, 0);
    // The window covers column 1 alone, from row 2 down, so a single texel of level 5 is visible.
    // It falls on the 200 already there, and the larger of the two values stays.
    image[0] = 200;
    // From column 1, two columns available, rows 2.. of the cell.
    FontGlyphBlit(record, image.data(), writer.m_bytes.data(), uint32_t(writer.m_bytes.size()), 4,
                  {1, 2, 2, 12});
    const std::vector<uint8_t> want = {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(image, want);   // only column 1 was available past column 1; row 1 is above
    std::fill(image.begin(), image.end(), 0);
    image[1] = 250;
    FontGlyphBlit(record, image.data(), writer.m_bytes.data(), uint32_t(writer.m_bytes.size()), 4,
                  {1, 1, 3, 12});
    // The window starts at the glyph's column 1, which lands in image column 0, and the image is 4
    // texels wide, so the second row begins at index 4. Level 3 is weaker than the 250 in its
    // place and leaves it.
    const std::vector<uint8_t> want2 = {s_levels[2], 250, 0, 0, s_levels[5], s_levels[6],
                                        0,           0,   0, 0, 0,           0};
    EXPECT_EQ(image, want2);
}

namespace {

// Gives each test a font of 8 x 12 cells with test glyphs for characters 33 to 122, a file double,
// a log reader and a clock set by hand. Characters outside that range have no glyph unless a test
// adds another range. Teardown undoes the set-up in reverse, so the font is released while the
// doubles it may call are still in place.
class GrFontTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        TestFilesInstall();
        // Ages of loaded ranges are measured with this clock, so purge tests count from 1000 and
        // do not have to wait.
        GrTestSetFontClock(1000);
        m_log = LogQueueCreate(0);
        m_font = GrFontCreate(0, {CELL_CX, CELL_CY});
        const std::vector<uint8_t> data = TestRange(33, 123);
        GrFontAddRangeData(m_font, 33, data.data(), uint32_t(data.size()));
    }
    void TearDown() override {
        HandleRelease(m_font);
        LogQueueDestroy(m_log);
        TestFilesRemove();
        GrTest::TearDown();
    }
    std::vector<std::u16string> TakeLog() { return TestLogTake(m_log); }
    // The width in unscaled texels with no limit; chars, when given, receives the number of
    // characters consumed.
    uint32_t Width(const std::u16string& text, uint32_t flags = 0, uint32_t* chars = nullptr) {
        return IGrFontLayout(m_font, text.data(), text.data() + text.size(), 0xFFFFFFFF, flags,
                             chars)
            .x;
    }
    // The text's single band of coverage, as laid out.
    std::vector<uint8_t> Render(const std::u16string& text, uint32_t flags, Coord2u* dims) {
        Coord2u size = IGrFontLayout(m_font, text.data(), text.data() + text.size(), 0xFFFFFFFF,
                                     flags, nullptr);
        FontBands bands;
        // An on-screen height equal to the cell's keeps texels and screen units one to one, and
        // the wide clip rectangle cuts nothing off.
        FontBandsInit(&bands, float(CELL_CY), {0, 0, 0}, {-1000, -1000, 1000, 1000}, size);
        const char16_t* pos = text.data();
        uint32_t penX = 0;
        int32_t minTop = 1000, maxBottom = 0;
        EXPECT_EQ(IGrFontRenderBand(m_font, &bands, 0, dims, text.data() + text.size(), &pos, &penX,
                                    flags, &minTop, &maxBottom),
                  1u);
        // The image buffer can be larger than the band, so only its first dims.x * dims.y texels
        // are returned. A text that needs more than one band would be cut off here.
        return std::vector<uint8_t>(bands.m_image.begin(),
                                    bands.m_image.begin() + ptrdiff_t(dims->x * dims->y));
    }

    HGrFont m_font = nullptr;
    LogQueueReader* m_log = nullptr;
};

}   // namespace

// Characters without a glyph take the width of a space, 3 texels here, and so keep their place in
// the line.
TEST_F(GrFontTest, SpacesAndCharactersOutsideEveryRangeAdvanceBySpaceWidth) {
    const uint32_t space = (CELL_CY + 3) / 4;
    EXPECT_EQ(Width(u"   "), 3 * space);
    EXPECT_EQ(Width(u"\u4e00\u4e01"), 2 * space);
    EXPECT_EQ(Width(u"\u4e00"), Width(u" "));
    Coord2u dims;
    std::vector<uint8_t> image = Render(u"    ", 0, &dims);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t t) { return t == 0; }));
}

TEST_F(GrFontTest, MnemonicUnderlinesTheNextCharacterAndDoubledDrawsOne) {
    uint32_t chars = 0;
    EXPECT_EQ(Width(u"_File", GR_FONT_MNEMONIC, &chars), Width(u"File"));
    // The marker counts as a character consumed although it adds no width; callers use the count
    // to step through the text.
    EXPECT_EQ(chars, 5u);
    Coord2u dims, plainDims;
    std::vector<uint8_t> marked = Render(u"_File", GR_FONT_MNEMONIC, &dims);
    std::vector<uint8_t> plain = Render(u"File", 0, &plainDims);
    // Both images are indexed with the width of the first below, so their widths have to agree.
    ASSERT_EQ(dims.x, plainDims.x);
    // The underline is the bottom row under F only: F is 3 + 70 % 3 = 4 texels wide, drawn from
    // band column 1.
    const uint32_t row = CELL_CY - 1;
    for (uint32_t x = 0; x < dims.x; ++x) {
        SCOPED_TRACE(x);
        uint8_t want = x >= 1 && x < 5 ? 255 : plain[row * dims.x + x];
        EXPECT_EQ(marked[row * dims.x + x], want);
    }
    for (uint32_t y = 0; y < row; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            EXPECT_EQ(marked[y * dims.x + x], plain[y * dims.x + x]);

    EXPECT_EQ(Width(u"a__b", GR_FONT_MNEMONIC, &chars), Width(u"a_b"));
    // Both underscores are consumed, although only one is drawn.
    EXPECT_EQ(chars, 4u);
    // The underscore drawn is the character itself, not a mark on it: nothing is underlined.
    std::vector<uint8_t> doubled = Render(u"a__b", GR_FONT_MNEMONIC, &dims);
    std::vector<uint8_t> single = Render(u"a_b", 0, &plainDims);
    EXPECT_EQ(doubled, single);
}

TEST_F(GrFontTest, WidthLimitKeepsWhatFits) {
    const std::u16string text = u"File Edit";
    uint32_t all = Width(text);
    uint32_t four = Width(u"File");
    // The space after the word is 3 texels wide, so one spare texel does not let it in, and both
    // limits keep the same four characters.
    for (uint32_t limit : {four, four + 1}) {
        SCOPED_TRACE(limit);
        uint32_t chars = 0;
        float width = 0;
        // On-screen height twice the cell: the limit and the width scale with it.
        GrFontMeasureText(m_font, text.data(), uint32_t(text.size()), float(limit * 2),
                          float(CELL_CY * 2), 0, &chars, &width);
        EXPECT_EQ(chars, 4u);
        EXPECT_FLOAT_EQ(width, float(four * 2));
    }
    uint32_t chars = 0;
    // 1e12 does not fit in 32 bits, so the limit has to be clamped on its way to texels or it
    // would cut the text short. The width output may be null.
    GrFontMeasureText(m_font, text.data(), uint32_t(text.size()), 1e12f, float(CELL_CY), 0, &chars,
                      nullptr);
    EXPECT_EQ(chars, uint32_t(text.size()));
    EXPECT_GT(all, four);
}

TEST_F(GrFontTest, MissingRangeFileWarnsOnceAndIsNeverRetried) {
    // Adding the range succeeds although the file is missing, because nothing is opened until one
    // of its characters is needed.
    GrFontAddRangeFile(m_font, 0x4e00, 0x4e10, u"font4e00.fnt");
    TakeLog();
    EXPECT_EQ(Width(u"\u4e00"), Width(u" "));
    EXPECT_EQ(Width(u"\u4e01\u4e02"), 2 * Width(u" "));
    // Three characters in two layouts cost one attempt to open the file. Without the remembered
    // failure, each lookup would go to the disk and warn again.
    EXPECT_EQ(TestFilesOpenCount(u"font4e00.fnt"), 1u);
    std::vector<std::u16string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(u"Failed to load font range 0x4e00 - 0x4e10"), std::u16string::npos);
}

// Cyrillic lays out as boxes: a glyph is as wide as its box.
TEST_F(GrFontTest, FileRangeLoadsOnFirstUseAndAgainAfterPurge) {
    TestFilesAdd(u"font400.fnt", TestRange(0x400, 0x410));
    GrFontAddRangeFile(m_font, 0x400, 0x410, u"font400.fnt");
    EXPECT_EQ(TestFilesOpenCount(u"font400.fnt"), 0u);
    EXPECT_EQ(Width(u"\u0400"), 3 + 0x400 % 3);
    EXPECT_EQ(Width(u"\u0401"), 3 + 0x401 % 3);
    EXPECT_EQ(TestFilesOpenCount(u"font400.fnt"), 1u);
    // Exactly 300000 after the last use is not long enough; the age has to exceed it. The layout
    // that follows counts as a use and restarts the age from 301000.
    GrTestSetFontClock(1000 + 300000);
    GrFontPurgeRanges();
    EXPECT_EQ(Width(u"\u0401"), 3 + 0x401 % 3);   // not unused for long enough
    EXPECT_EQ(TestFilesOpenCount(u"font400.fnt"), 1u);
    // The clock is at 601001 now, 300001 after that use. The purge drops the glyphs but keeps the
    // range, so the next character opens the file a second time.
    GrTestSetFontClock(1000 + 300000 + 300001);
    GrFontPurgeRanges();
    EXPECT_EQ(Width(u"\u0402"), 3 + 0x402 % 3);
    EXPECT_EQ(TestFilesOpenCount(u"font400.fnt"), 2u);
}

TEST_F(GrFontTest, DamagedFileKeepsTheGlyphsBeforeTheDamageAndWarnsOnce) {
    std::vector<uint8_t> data = TestRange(0x400, 0x404);
    data.insert(data.end(), {0x00, 0x50});   // an unknown glyph type for 0x404
    // These glyphs are intact, but glyphs are found by walking from the front, and nobody can step
    // over one of unknown type. Hence 0x406 is drawn as a space too.
    std::vector<uint8_t> rest = TestRange(0x405, 0x408);
    data.insert(data.end(), rest.begin(), rest.end());
    TestFilesAdd(u"bad.fnt", data);
    GrFontAddRangeFile(m_font, 0x400, 0x408, u"bad.fnt");
    TakeLog();
    EXPECT_EQ(Width(u"\u0403"), 3 + 0x403 % 3);
    EXPECT_EQ(Width(u"\u0404"), Width(u" "));
    EXPECT_EQ(Width(u"\u0406"), Width(u" "));
    std::vector<std::u16string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(u"damaged"), std::u16string::npos);
}

TEST_F(GrFontTest, BoldAndUnderlineFlags) {
    // Bold adds one texel after each glyph; underline and strikeout fill full rows.
    EXPECT_EQ(Width(u"!!", GR_FONT_BOLD), Width(u"!!") + 2);
    Coord2u dims;
    std::vector<uint8_t> image = Render(u"!!", GR_FONT_UNDERLINE | GR_FONT_STRIKEOUT, &dims);
    // The lines are checked over the width of the text, since the band can be wider than that.
    uint32_t width = Width(u"!!");
    for (uint32_t row : {CELL_CY - 1, CELL_CY / 2}) {
        SCOPED_TRACE(row);
        for (uint32_t x = 0; x < width; ++x)
            EXPECT_EQ(image[row * dims.x + x], 255);
    }
}

TEST_F(GrFontTest, WideTextContinuesAcrossBandsWithoutSeam) {
    // About 300 texels: two bands; each column of the text shows in the band that holds it.
    std::u16string text(60, u'M');
    // 'M' is 77, so its glyph is 3 + 77 % 3 = 5 texels wide, and 60 of them outgrow a single band.
    Coord2u size =
        IGrFontLayout(m_font, text.data(), text.data() + text.size(), 0xFFFFFFFF, 0, nullptr);
    ASSERT_GT(size.x, 255u);
    // Reference: each glyph drawn once into one wide image.
    FontBands bands;
    FontBandsInit(&bands, float(CELL_CY), {0, 0, 0}, {-1e6f, -1e6f, 1e6f, 1e6f}, size);
    std::vector<uint8_t> joined(size_t(size.x + 2) * CELL_CY, 0);
    const char16_t* pos = text.data();
    uint32_t penX = 0;
    int32_t minTop = 1000, maxBottom = 0;
    uint32_t count = 0;
    Coord2u dims;
    // pos and penX carry the place in the text from one band to the next, so the bands have to be
    // drawn in order from 0. The loop ends when no band is left.
    while (IGrFontRenderBand(m_font, &bands, count, &dims, text.data() + text.size(), &pos, &penX,
                             0, &minTop, &maxBottom)) {
        FontRect rect;
        ASSERT_TRUE(FontBandsGetBand(&bands, count, nullptr, &rect, nullptr));
        // Column c of the band is text column rect.x0 + c; the shared columns must agree.
        for (uint32_t y = 0; y < CELL_CY; ++y)
            for (int32_t c = 0; c < rect.x1 - rect.x0; ++c) {
                int32_t tx = rect.x0 + c;
                // The first band starts to the left of the text, so its leading column has no text
                // column to compare with.
                if (tx < 0)
                    continue;
                uint8_t texel = bands.m_image[y * dims.x + uint32_t(c)];
                uint8_t& seen = joined[y * (size.x + 2) + uint32_t(tx)];
                // Only the first column of a later band repeats a column already seen. If the two
                // differed, a seam would show where the bands meet.
                if (count && tx == rect.x0) {
                    EXPECT_EQ(texel, seen) << "column " << tx;
                }
                seen = texel;
            }
        ++count;
    }
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(minTop, 0);
    EXPECT_EQ(maxBottom, int32_t(CELL_CY));
}

namespace {

// Builds whole text images, the step after single bands: bands stacked on pages, with four
// vertices for each band. The clip rectangle is wide enough to cut nothing.
class GrFontImageTest : public GrFontTest {
protected:
    void Build(const std::u16string& text, uint32_t flags, GrFontTextImage* image) {
        IGrFontBuildTextImage(m_font, text.data(), uint32_t(text.size()), float(CELL_CY), {0, 0, 0},
                              {-1e6f, -1e6f, 1e6f, 1e6f}, 0xFFFFFFFF, flags, image);
    }
    // Alpha of an ARGB 4444 page texel.
    static uint32_t Alpha(const GrFontTextImage& image, uint32_t page, uint32_t x, uint32_t y) {
        // A texel takes two bytes with the low one first, so alpha is the upper half of the second
        // byte.
        const std::vector<uint8_t>& bits = image.pages[page];
        return bits[(size_t(y) * image.pageDims[page].x + x) * 2 + 1] >> 4;
    }
};

}   // namespace

TEST_F(GrFontImageTest, WideTextsTakeBandsAndPages) {
    struct Case {
        std::u16string text;   // '!' is a box 3 texels wide, '#' one of 5
        uint32_t width, bands, pages;
        Coord2u lastPage;
    };
    // The widths are 83 * 3 + 5 = 254, the most one band holds, 85 * 3 = 255, which needs a
    // second, and 1360 * 3 = 4080, which needs 17. A page of 256 rows takes 16 bands, so the last
    // one gets a small page of its own.
    for (const Case& c : {Case{std::u16string(83, u'!') + u"#", 254, 1, 1, {256, 32}},
                          Case{std::u16string(85, u'!'), 255, 2, 1, {256, 32}},
                          Case{std::u16string(1360, u'!'), 4080, 17, 2, {16, 16}}}) {
        SCOPED_TRACE(c.width);
        GrFontTextImage image;
        Build(c.text, 0, &image);
        EXPECT_EQ(image.size.x, c.width);
        EXPECT_EQ(image.bandCount, c.bands);
        ASSERT_EQ(image.pages.size(), c.pages);
        EXPECT_EQ(image.pageDims.back().x, c.lastPage.x);
        EXPECT_EQ(image.pageDims.back().y, c.lastPage.y);
        if (c.pages > 1) {
            EXPECT_EQ(image.pageDims[0].x, 256u);
            EXPECT_EQ(image.pageDims[0].y, 256u);
        }
        EXPECT_EQ(image.pageVertexEnds.back(), 4 * c.bands);
        // A later band's first column is the text's column before it, shared with the band
        // before; here the last '!' inks it. Bands stack 16 rows apart.
        if (c.bands > 1) {
            // The place of the last band on its page: 1 % 16 = 1 for two bands and 16 % 16 = 0 for
            // seventeen. Row 5 within the band crosses the solid part of the glyph.
            uint32_t lastOnPage = (c.bands - 1) % 16;
            EXPECT_GT(Alpha(image, c.pages - 1, 0, lastOnPage * 16 + 5), 0u);
            EXPECT_EQ(Alpha(image, c.pages - 1, 1, lastOnPage * 16 + 5), 0u);
        }
    }
}

TEST_F(GrFontImageTest, SpacesLeaveThePagesClearAndOneBandKeepsItsRows) {
    GrFontTextImage image;
    Build(u"      ", 0, &image);
    EXPECT_EQ(image.size.x, 6 * ((CELL_CY + 3) / 4));
    ASSERT_EQ(image.pages.size(), 1u);
    // Starts at 1 and steps by 2 to visit only the bytes that hold alpha; the colour bits are not
    // checked.
    for (size_t i = 1; i < image.pages[0].size(); i += 2)
        ASSERT_EQ(image.pages[0][i] >> 4, 0) << i;
    EXPECT_EQ(image.pageAreas[0].x, image.pageDims[0].x);
    EXPECT_EQ(image.pageAreas[0].y, CELL_CY);   // 12 visible rows, a multiple of 4
}

TEST_F(GrFontImageTest, SheetCoordinatesAreInsetByHalfATexel) {
    GrFontTextImage image;
    Build(u"Edit", 0, &image);
    ASSERT_EQ(image.vertices.size(), 4u);
    const Coord2u page = image.pageDims[0];
    std::vector<FontVertex> before = image.vertices;
    // Places the page at 32, 64 on a sheet of 256 x 256, so page coordinates become (u * width +
    // 32) / 256, and likewise with 64 for v.
    IGrFontMapToSheet(&image, 0, {32, 64, 32 + page.x, 64 + page.y}, {256, 256});
    for (uint32_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        // Half a texel of the sheet is 1 / 512. Odd vertices lie on the right edge and move left,
        // even ones move right, so filtering does not reach into a neighbour's area.
        float inset = v & 1 ? -1.0f / 512 : 1.0f / 512;   // right edge in, left edge in
        EXPECT_FLOAT_EQ(image.vertices[v].u, (before[v].u * page.x + 32) / 256 + inset);
        EXPECT_FLOAT_EQ(image.vertices[v].v, (before[v].v * page.y + 64) / 256 + 1.0f / 512);
        EXPECT_EQ(image.vertices[v].x, before[v].x);
    }
}

TEST_F(GrFontImageTest, CombinedEffectsWarnAndRenderPlain) {
    TakeLog();
    GrFontTextImage shadowed, plain;
    // Each effect has a converter of its own, but the pair has none. The text is then built as if
    // no effect had been asked for, with one warning that gives the combined flags.
    Build(u"File", GR_FONT_SHADOW_DOWN_RIGHT | GR_FONT_INVERT, &shadowed);
    std::vector<std::u16string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(u"No converter available for effects 0x14"), std::u16string::npos);
    Build(u"File", 0, &plain);
    EXPECT_EQ(shadowed.pages, plain.pages);
}

namespace {

// Builds real models and so needs the real materials instead of the fixture's double. The double
// is put back before the base teardown, which still expects it.
class GrFontModelTest : public GrFontTest {
protected:
    void SetUp() override {
        GrFontTest::SetUp();
        m_previous = IGrModelSetMaterials(nullptr);   // the real materials while the test runs
    }
    void TearDown() override {
        IGrModelSetMaterials(m_previous);
        GrFontTest::TearDown();
    }
    HGrModel Build(const std::u16string& text) {
        const uint32_t white = 0xFFFFFFFF;
        return GrFontBuildModel(m_font, text.data(), uint32_t(text.size()), float(CELL_CY),
                                {0, 0, 0}, {-1e6f, -1e6f, 1e6f, 1e6f}, &white, 0);
    }
    GrModelMaterials* m_previous = nullptr;
};

}   // namespace

TEST_F(GrFontModelTest, OneSubmodelPerPageFromSheetsThatAreReused) {
    HGrModel small = Build(u"File");
    ASSERT_TRUE(small);
    EXPECT_EQ(GrModelGetSubmodelCount(small), 1u);
    EXPECT_EQ(IGrFontPagesGetSheetCount(), 1u);
    HGrModel wide = Build(std::u16string(1360, u'!'));   // 17 bands: two pages
    ASSERT_TRUE(wide);
    EXPECT_EQ(GrModelGetSubmodelCount(wide), 2u);
    HandleRelease(wide);
    HandleRelease(small);
    // Released models give their areas back: building again needs no new sheet.
    for (int i = 0; i < 8; ++i)
        HandleRelease(Build(std::u16string(1360, u'!')));
    EXPECT_LE(IGrFontPagesGetSheetCount(), 2u);
}

TEST_F(GrFontModelTest, RefusedArgumentsGiveNoModel) {
    // Each refusal also fails an assertion, which would be fatal without record mode. The three
    // calls lack a text, a height above zero and a font, in that order.
    ErrAssertSetRecordMode(true);
    const uint32_t white = 0xFFFFFFFF;
    EXPECT_FALSE(GrFontBuildModel(m_font, nullptr, 3, 12.0f, {0, 0, 0}, {0, 0, 1, 1}, &white, 0));
    EXPECT_FALSE(GrFontBuildModel(m_font, u"abc", 3, 0.0f, {0, 0, 0}, {0, 0, 1, 1}, &white, 0));
    EXPECT_FALSE(GrFontBuildModel(nullptr, u"abc", 3, 12.0f, {0, 0, 0}, {0, 0, 1, 1}, &white, 0));
    ErrAssertSetRecordMode(false);
}

TEST_F(GrFontTest, BuiltInFontHasAGlyphForEveryPrintableCharacter) {
    HGrFont font = GrFontCreateDefault();
    Coord2u metrics = GrFontGetMetrics(font);
    EXPECT_EQ(metrics.x, 18u);
    EXPECT_EQ(metrics.y, 21u);
    // A null end pointer means that the text runs to its terminating zero, which is why the array
    // below carries one.
    const uint32_t space = IGrFontLayout(font, u" ", nullptr, 0xFFFFFFFF, 0, nullptr).x;
    // Every character is laid out from its glyph: without its glyphs each would take the space.
    uint32_t asSpace = 0;
    for (char16_t ch = 33; ch < 127; ++ch) {
        const char16_t text[2] = {ch, 0};
        asSpace += IGrFontLayout(font, text, nullptr, 0xFFFFFFFF, 0, nullptr).x == space;
    }
    // Of the 94 characters, fewer than 20 may match the width of a space. A font without its
    // glyphs would match on all 94.
    EXPECT_LT(asSpace, 20u);   // a few glyphs are as wide as a space
    HandleRelease(font);
}
