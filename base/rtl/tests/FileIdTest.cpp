/*
 * Checks the short texts that stand for archive file ids, both ways. The value id - 1 is written
 * as two base-0xFF00 digits, low digit first, each raised by 0x0100; a stream other than 0 adds a
 * third unit, 0x0100 + stream. Id 4097 with stream 3 thus gives 0x1100, 0x0100, 0x0103. Decoding
 * returns 0 for other text, which is why id 0 has no path.
 */
#include "base/rtl/FileId.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileId, PseudoPathsEncodeAndDecodeEveryIdAndStream) {
    struct Case {
        uint32_t id;
        uint8_t stream;
        std::u16string path;
    };
    const Case cases[] = {
        {1, 0, u"\u0100\u0100"},          {0xFF00, 0, u"\uFFFF\u0100"},
        {0xFF01, 0, u"\u0100\u0101"},     {0xFF00u * 0xFF00u, 0, u"\uFFFF\uFFFF"},
        {4097, 3, u"\u1100\u0100\u0103"}, {2, 255, u"\u0101\u0100\u01FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        // Filled with ones so that a missing terminator shows up in the comparison instead of
        // being hidden by a zero already there.
        char16_t path[4] = {1, 1, 1, 1};
        BuildArchiveFileStreamPath(c.id, c.stream, path);
        EXPECT_EQ(std::u16string(path), c.path);
        if (!c.stream) {
            char16_t plain[3];
            BuildArchiveFilePath(c.id, plain);
            EXPECT_EQ(std::u16string(plain), c.path);
        }
        uint8_t stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(path, &stream), c.id);
        EXPECT_EQ(stream, c.stream);
    }
}

TEST(FileId, OtherTextsAreOperatingSystemPaths) {
    for (const char16_t* text : {u"", u"a", u"C:\\x", u"\u0100\u0100A", u"\u0100A",
                                 u"\u0100\u0100\u0100\u0100", u"\u0100\u0100\u00FF"}) {
        // A text that is no pseudo path must leave the caller's stream value as it was.
        uint8_t stream = 7;
        EXPECT_EQ(ExtractArchiveFileId(text, &stream), 0u);
        EXPECT_EQ(stream, 7);
    }
}

TEST(FileId, DisplayNamesShowIdsInHexAndCopyPaths) {
    char16_t path[3];
    BuildArchiveFilePath(0x1E240, path);
    FileDisplayName name;
    FileDisplayNameInit(&name, path);
    EXPECT_EQ(std::u16string(name.text), u"0x01e240");
    FileDisplayNameInit(&name, u"Z:\\tmp\\a.txt");
    EXPECT_EQ(std::u16string(name.text), u"Z:\\tmp\\a.txt");
}

TEST(FileIdDeathTest, IdZeroHasNoPath) {
    char16_t path[4];
    EXPECT_DEATH(BuildArchiveFilePath(0, path), "");
    EXPECT_DEATH(BuildArchiveFileStreamPath(0, 1, path), "");
}
