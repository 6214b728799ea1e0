// The font maker's files read back with the glyph format's own reader: every character of a
// range is indexed, coverage comes back at its level, and the built-in font's data holds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/gr/fnt/FontDefaultData.h"
#include "engine/gr/fnt/FontGlyph.h"
#include "engine/gr/fnt/FontRleFormat.h"
#include "tools/fontgen/FontGen.h"

namespace {

// Glyph data made by the font maker is decoded again with the reader from FontRleFormat.h and
// compared with what went in. ReadRange is the common decoder, and the MakeRange helper produces
// range data in memory from an installed face. The two FontGenFormat tests use coverage made on
// the spot and need no font, while the two range tests fail when their faces are not found under
// s_fontFolder. The last test reads the built-in font's compiled data and opens no face.
const std::string s_fontFolder = "/usr/share/fonts/truetype/";

struct Glyph {
    FontRleHeader header;
    std::vector<uint8_t> coverage;   // width x height
};

// Decodes the glyphs of a range file in order; stops at the first glyph that runs past the end
// or has an unknown type. consumed receives the bytes the glyphs take.
std::vector<Glyph> ReadRange(const std::vector<uint8_t>& data, size_t* consumed) {
    std::vector<Glyph> glyphs;
    const uint8_t* p = data.data();
    const uint8_t* end = p + data.size();
    while (p < end) {
        Glyph glyph;
        uint32_t bytes;
        // Stopping leaves p at the start of the unreadable glyph, so callers notice damage by
        // consumed being less than the data's size.
        if (!FontRleMeasureGlyph(p, end, &glyph.header, &bytes))
            break;
        // The header is read a second time to bring the reader to the first texel: three small
        // numbers for top, width and height, then the type nibble.
        CFontNibbleReader reader(p, end);
        reader.Small();
        reader.Small();
        reader.Small();
        reader.Nibble();
        uint32_t count = glyph.header.width * glyph.header.height;
        // For a two-level glyph this is the colour of the first run. For a grey one it is replaced
        // before use.
        uint32_t value = glyph.header.type == FONT_RLE_TYPE_SOLID_FIRST ? 255 : 0;
        while (glyph.coverage.size() < count) {
            uint32_t span = 1;
            if (glyph.header.type == FONT_RLE_TYPE_GREY) {
                uint32_t level = reader.Nibble();
                value = s_levels[level];
                // Only the two end levels carry a run length; any other level stands for a single
                // texel.
                if (level == 0 || level == 15)
                    span = reader.RunLength();
            } else {
                span = reader.RunLength();
            }
            glyph.coverage.insert(glyph.coverage.end(), span, uint8_t(value));
            // Two-level runs hold no level, so the colour flips after each one.
            if (glyph.header.type != FONT_RLE_TYPE_GREY)
                value = 255 - value;
        }
        // The loop ends once count is reached or passed, so equality shows that the last span
        // stopped exactly at the glyph's end.
        EXPECT_EQ(glyph.coverage.size(), count);   // no span passes the glyph
        // The size found by measuring has to agree with where decoding really stopped.
        EXPECT_EQ(reader.End(), p + bytes);
        glyphs.push_back(glyph);
        p += bytes;
    }
    *consumed = size_t(p - data.data());
    return glyphs;
}

// Splits bytes low half first, the order in which the encoder fills them.
std::vector<uint32_t> Nibbles(const std::vector<uint8_t>& data) {
    std::vector<uint32_t> nibbles;
    for (uint8_t byte : data) {
        nibbles.push_back(byte & 0xf);
        nibbles.push_back(byte >> 4);
    }
    return nibbles;
}

// The glyph file of the characters [first, term) of a face at a height, with its metrics; false
// when the face does not open.
bool MakeRange(EFontGenFace faceId, uint32_t height, uint32_t first, uint32_t term,
               std::vector<uint8_t>* file, FontGenMetrics* metrics) {
    std::unique_ptr<CFontGenFace> face =
        CFontGenFace::Open(s_fontFolder + FontGenFaceFile(faceId), height);
    if (!face)
        return false;
    face->MakeRange(first, term, file, metrics);
    return true;
}

}   // namespace

TEST(FontGenFormat, HeaderAndRunsAsCoded) {
    // 0x12 0x1e 0xf1 0xc9: top 2, width 2, height 15, grey, then 10 texels of 255.
    const std::vector<uint8_t> head = {0x12, 0x1e, 0xf1, 0xc9};
    FontRleHeader header;
    uint32_t bytes;
    // Measuring fails because 2 x 15 needs 30 texels and the four bytes end long before that, yet
    // the header fields are expected to be filled in. The height comes from nibbles 14 and 1: 6 +
    // 1 * 8 = 14, plus one is 15.
    EXPECT_FALSE(FontRleMeasureGlyph(head.data(), head.data() + head.size(), &header, &bytes));
    EXPECT_EQ(header.top, 2u);
    EXPECT_EQ(header.width, 2u);
    EXPECT_EQ(header.height, 15u);
    EXPECT_EQ(header.type, FONT_RLE_TYPE_GREY);
    // The last byte holds 9 in its low half and 12 in its high half. The 9 is the run of ten, the
    // 12 the level of the texel after it.
    CFontNibbleReader reader(head.data() + 3, head.data() + 4);
    reader.Nibble();
    EXPECT_EQ(reader.Nibble(), 12u);
    EXPECT_EQ(CFontNibbleReader(head.data() + 3, head.data() + 4).RunLength(), 10u);

    // Runs of 15 and 16 opaque texels: 14, and 15, 0.
    for (uint32_t width : {15u, 16u}) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> solid(width, 255);
        FontGenEncodeGlyph(0, width, 1, solid.data(), &out);
        std::vector<uint32_t> nibbles = Nibbles(out);
        // In order these are top 0, the width less one in two nibbles, the height less one, the
        // type and the run. Width 15 gives 14, 1 and width 16 gives 15, 1.
        std::vector<uint32_t> want = width == 15 ? std::vector<uint32_t>{0, 14, 1, 0, 15, 14}
                                                 : std::vector<uint32_t>{0, 15, 1, 0, 15, 15, 0};
        // Only the leading nibbles are compared, as the seven of width 16 are followed by a
        // padding nibble.
        EXPECT_EQ(std::vector<uint32_t>(nibbles.begin(), nibbles.begin() + want.size()), want);
    }
    // Only 0 and 255: a two-level glyph starting clear; any other level: grey.
    const uint8_t twoLevel[4] = {0, 255, 255, 0}, grey[4] = {0, 120, 255, 0};
    // The single texel of coverage 120 is enough to turn the second glyph grey.
    std::vector<uint8_t> out;
    FontGenEncodeGlyph(3, 2, 2, twoLevel, &out);
    ASSERT_TRUE(FontRleMeasureGlyph(out.data(), out.data() + out.size(), &header, &bytes));
    EXPECT_EQ(header.type, FONT_RLE_TYPE_CLEAR_FIRST);
    out.clear();
    FontGenEncodeGlyph(3, 2, 2, grey, &out);
    ASSERT_TRUE(FontRleMeasureGlyph(out.data(), out.data() + out.size(), &header, &bytes));
    EXPECT_EQ(header.type, FONT_RLE_TYPE_GREY);
    // A glyph cut short, or of an unknown type, is not measured.
    EXPECT_FALSE(FontRleMeasureGlyph(out.data(), out.data() + out.size() - 1, &header, &bytes));
    // Top, width and height take one nibble each here, so the type is the high half of the second
    // byte.
    out[1] = (out[1] & 0x0f) | 0x70;
    EXPECT_FALSE(FontRleMeasureGlyph(out.data(), out.data() + out.size(), &header, &bytes));
}

TEST(FontGenFormat, RandomCoverageComesBackAtItsLevel) {
    // The fixed seed gives the same glyphs on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (uint32_t round = 0; round < 50; ++round) {
        uint32_t width = 1 + random() % 128, height = 1 + random() % 40;
        std::vector<uint8_t> coverage(width * height);
        // About two texels in three are clear, which produces runs of level 0 between the random
        // values.
        for (uint8_t& c : coverage)
            c = random() % 3 ? 0 : uint8_t(random());
        std::vector<uint8_t> file;
        // Using the round as top tries the one-nibble form up to 7 and the two-nibble form from 8
        // to 49.
        FontGenEncodeGlyph(round, width, height, coverage.data(), &file);
        // The small second glyph proves that a new glyph starts on a whole byte, even where the
        // first ended in the middle of one.
        FontGenEncodeGlyph(0, 1, 1, coverage.data(), &file);
        size_t consumed;
        std::vector<Glyph> glyphs = ReadRange(file, &consumed);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(consumed, file.size());
        EXPECT_EQ(glyphs[0].header.top, round);
        // The comparison is with the nearest level's value, since quantising does not keep the
        // original coverage.
        for (size_t i = 0; i < coverage.size(); ++i)
            ASSERT_EQ(glyphs[0].coverage[i], s_levels[FontGenLevel(coverage[i])]) << i;
    }
}

TEST(FontGen, RangeFilesIndexEveryCharacter) {
    struct Case {
        EFontGenFace face;
        uint32_t height, first, term;
    };
    for (const Case& c :
         {Case{FONT_GEN_SANS, 16, 33, 127}, Case{FONT_GEN_SANS_BOLD, 12, 913, 1120},
          Case{FONT_GEN_FALLBACK, 20, 12288, 12320}, Case{FONT_GEN_FALLBACK, 14, 65281, 65511}}) {
        SCOPED_TRACE(testing::Message() << c.first << " at " << c.height);
        FontGenMetrics metrics;
        std::vector<uint8_t> file;
        ASSERT_TRUE(MakeRange(c.face, c.height, c.first, c.term, &file, &metrics));
        size_t consumed;
        std::vector<Glyph> glyphs = ReadRange(file, &consumed);
        // One glyph per character is what lets a reader find a character by counting, so
        // characters the face lacks are counted too.
        EXPECT_EQ(glyphs.size(), c.term - c.first);
        EXPECT_EQ(consumed, file.size());
        EXPECT_EQ(metrics.cellHeight, c.height);
        uint32_t widest = 0;
        for (const Glyph& glyph : glyphs) {
            EXPECT_LE(glyph.header.top + glyph.header.height, c.height);
            widest = std::max(widest, glyph.header.width);
        }
        // The reported cell width must be the width of an actual glyph, not merely an upper bound.
        EXPECT_EQ(metrics.cellWidth, widest);
        if (c.first == 913) {
            // 930 has no glyph in the face: an empty glyph of 1 x 1.
            const Glyph& none = glyphs[930 - 913];
            EXPECT_EQ(none.header.width, 1u);
            EXPECT_EQ(none.header.height, 1u);
            EXPECT_EQ(none.coverage, std::vector<uint8_t>{0});
        }
    }
}

TEST(FontGen, GlyphStoreIndexesEveryCharacterOfAGeneratedRange) {
    struct Case {
        EFontGenFace face;
        uint32_t height, first, term;
    };
    for (const Case& c : {Case{FONT_GEN_SANS, 16, 33, 127}, Case{FONT_GEN_SANS_BOLD, 12, 913, 1120},
                          Case{FONT_GEN_FALLBACK, 14, 12593, 12687}}) {
        SCOPED_TRACE(c.first);
        FontGenMetrics metrics;
        std::vector<uint8_t> file;
        ASSERT_TRUE(MakeRange(c.face, c.height, c.first, c.term, &file, &metrics));
        FontGlyphHash hash;
        // The mask is derived from the range and has to be set before the glyphs are indexed into
        // the hash.
        hash.mask = FontHashMaskFor(c.first, c.term);
        uint32_t next;
        bool damaged;
        // Indexing is expected to use up the whole file and to leave next one past the last
        // character, so no glyph is missing or left over.
        EXPECT_EQ(FontIndexGlyphs(&hash, file.data(), uint32_t(file.size()), c.first, c.term, 0,
                                  &next, &damaged),
                  file.size());
        EXPECT_FALSE(damaged);
        EXPECT_EQ(next, c.term);
        for (uint32_t ch = c.first; ch < c.term; ++ch) {
            const FontGlyph* glyph = FontHashFind(&hash, ch);
            ASSERT_TRUE(glyph) << ch;
            FontRle rle;
            // Offsets count from the start of the file, and the end passed is that of the file,
            // not of the glyph.
            rle.Init(file.data() + glyph->offset, file.data() + file.size());
            EXPECT_LE(rle.m_width, metrics.cellWidth);
            EXPECT_LE(rle.m_top + rle.m_height, metrics.cellHeight);
        }
    }
}

TEST(FontGen, BuiltInFontHoldsItsRangeInItsCell) {
    uint32_t first, bytes, cellWidth, cellHeight;
    const uint8_t* data = FontDefaultData(&first, &bytes, &cellWidth, &cellHeight);
    EXPECT_EQ(first, 33u);
    EXPECT_EQ(cellWidth, 18u);
    EXPECT_EQ(cellHeight, 21u);
    size_t consumed;
    std::vector<Glyph> glyphs = ReadRange(std::vector<uint8_t>(data, data + bytes), &consumed);
    // The range 33 to 126 makes 94 glyphs.
    EXPECT_EQ(glyphs.size(), 127u - 33u);
    EXPECT_EQ(consumed, bytes);
    uint32_t inked = 0;
    for (const Glyph& glyph : glyphs) {
        EXPECT_LE(glyph.header.width, cellWidth);
        EXPECT_LE(glyph.header.top + glyph.header.height, cellHeight);
        // An empty glyph is one row high, so taller ones must have ink. A flat sign could also be
        // a single row, which is why the check below asks for more than 80 and not for all 94.
        inked += glyph.header.height > 1;
    }
    EXPECT_GT(inked, 80u);
}
