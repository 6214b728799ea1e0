// The realm's font files: one table row per face, weight and height naming a file for each of
// the 13 ranges, ids that stay put, and files the glyph store indexes whole.
#include <gtest/gtest.h>

#include <set>

#include "engine/gr/fnt/FontGlyph.h"
#include "qv/const/Const.h"
#include "tools/fontgen/FontGen.h"
#include "tools/realm/Realm.h"

TEST(RealmFonts, TableNamesAFileForEveryRange) {
    const std::vector<RealmFontRow>& table = RealmFontTable();
    ASSERT_FALSE(table.empty());
    std::set<uint32_t> served;
    for (uint32_t fileId : RealmFontFileIds())
        served.insert(fileId);
    std::set<uint32_t> heights;
    for (const RealmFontRow& row : table) {
        SCOPED_TRACE(testing::Message() << row.cellHeight << " weight " << row.weight);
        heights.insert(row.cellHeight);
        EXPECT_GE(row.cellWidth, row.cellHeight / 2);   // the full-width ranges are wide
        std::set<uint32_t> ids;
        for (uint32_t fileId : row.fileIds) {
            EXPECT_TRUE(served.count(fileId)) << fileId;
            ids.insert(fileId);
        }
        EXPECT_EQ(ids.size(), 13u);
    }
    EXPECT_EQ(table.size(), 2 * heights.size());
    // Regular and bold share the files of the ranges that have no bold cut, and only those.
    const RealmFontRow& regular = table[0];
    const RealmFontRow& bold = table[1];
    ASSERT_EQ(regular.cellHeight, bold.cellHeight);
    for (uint32_t range = 0; range < 13; ++range)
        EXPECT_EQ(regular.fileIds[range] == bold.fileIds[range],
                  FontGenRangeFace(range, false) == FontGenRangeFace(range, true))
            << range;
    // Ids are a function of height, face and range: the first row's never change.
    EXPECT_EQ(regular.fileIds[0], 0x15000u);
}

TEST(RealmFonts, FilesIndexEveryCharacterOfTheirRange) {
    const RealmFontRow& row = RealmFontTable()[1];
    for (uint32_t range = 0; range < 13; ++range) {
        SCOPED_TRACE(range);
        std::vector<uint8_t> file = RealmFontContent(row.fileIds[range]);
        const FontGenRange& chars = g_fontGenRanges[range];
        FontGlyphHash hash;
        hash.mask = FontHashMaskFor(chars.firstChar, chars.termChar);
        uint32_t next;
        bool damaged;
        EXPECT_EQ(FontIndexGlyphs(&hash, file.data(), uint32_t(file.size()), chars.firstChar,
                                  chars.termChar, 0, &next, &damaged),
                  file.size());
        EXPECT_FALSE(damaged);
        EXPECT_EQ(next, chars.termChar);
        EXPECT_TRUE(FontHashFind(&hash, chars.termChar - 1));
    }
    EXPECT_TRUE(RealmFontContent(0x15000 - 1).empty());
}

// The UI reads each range by the base id its font table names, once, when it first draws a
// character of it: every such file is a start-up file, served under the file id of its base id.
TEST(RealmFonts, EveryFileTheUiNamesComesWithTheStartUpFiles) {
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGetFiles(0, &count);
    const std::set<uint32_t> startup(manifest, manifest + count);
    const std::vector<uint32_t> served = RealmFontFileIds();
    const std::set<uint32_t> files(served.begin(), served.end());
    uint32_t named = 0;
    for (uint32_t font = 0; font < CONST_FONTS; ++font) {
        for (uint32_t baseId : ConstFontGetData(font)->fileIds) {
            if (!baseId)
                continue;
            SCOPED_TRACE(baseId);
            ++named;
            EXPECT_TRUE(startup.count(baseId));
            EXPECT_TRUE(files.count(RealmFileId(baseId)));
        }
    }
    EXPECT_GT(named, 0u);
}
