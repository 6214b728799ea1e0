// The realm's string files as the client reads them: the download function stores a file in the
// data archive the moment the text cache asks for it, and the cache then reads and delivers it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/Testing.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "tools/realm/Realm.h"
#include "tools/strings/StringGen.h"

namespace {

std::vector<uint32_t>* s_downloads = nullptr;

// Stands for the downloader: the file arrives in the archive at once.
void StoreRealmFile(uint32_t fileId) {
    s_downloads->push_back(fileId);
    std::vector<uint8_t> content = RealmStringContent(fileId);
    ASSERT_FALSE(content.empty());
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
    HandleRelease(file);
}

std::vector<std::u16string>* s_texts = nullptr;

void Record(uintptr_t, const char16_t* text) {
    s_texts->push_back(text);
}

class RealmStringTest : public testing::Test {
protected:
    void SetUp() override {
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        FileSetDefaultArchive(m_archive);
        s_downloads = &m_downloads;
        s_texts = &m_texts;
        TextTestResetContext();
        TextSetDownloadFunc(StoreRealmFile, TEXT_STRINGS_PER_FILE);
        for (uint32_t language : RealmStringLanguages()) {
            std::vector<std::u16string> paths;
            for (uint32_t file = 0; file < STRING_GEN_FILES; ++file) {
                char16_t path[3];
                BuildArchiveFilePath(RealmStringFileId(language, file), path);
                paths.push_back(path);
            }
            std::vector<const char16_t*> table;
            for (const std::u16string& path : paths)
                table.push_back(path.c_str());
            TextSetLanguageFiles(language, uint32_t(table.size()), table.data());
        }
        m_bits = StringGenSecurityBits(100298, StringGenLanguageTexts(0));
        TextSetSecurityBits(100298, m_bits.data());
    }
    void TearDown() override {
        TextTestResetContext();
        TextRecycleBuffers();
        if (m_archive) {
            ASSERT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(m_archive))));
            HandleRelease(m_archive);
        }
        s_downloads = nullptr;
        s_texts = nullptr;
    }
    // Decodes in the language, driving the cache a frame at a time until the text arrives.
    std::u16string Decode(const char16_t* coded, uint32_t language) {
        TextSetLanguage(language);
        m_texts.clear();
        TextDecode(coded, Record, 1);
        EXPECT_TRUE(TestWaitUntil([&] {
            TextUpdate(16);
            return !m_texts.empty();
        }));
        return m_texts.empty() ? u"(none)" : m_texts[0];
    }

    CTestScratch m_dir;
    std::u16string m_archivePath = m_dir.Path("Qv.dat");
    HArchive m_archive = nullptr;
    std::vector<uint32_t> m_downloads;
    std::vector<std::u16string> m_texts;
    std::vector<uint32_t> m_bits;
};

TEST_F(RealmStringTest, UncachedStringIsFetchedThroughTheDownloadFunctionAndDelivered) {
    EXPECT_EQ(Decode(TextEncodeParams(STRING_ID_LEVEL, 1, 5u, 0), 0), u"Level 5");
    EXPECT_EQ(m_downloads, std::vector<uint32_t>{RealmStringFileId(0, 1)});
    // French has its own; Polish and language 17 carry English.
    EXPECT_EQ(Decode(TextEncodeParams(STRING_ID_LEVEL, 1, 5u, 0), 2), u"Niveau 5");
    EXPECT_EQ(Decode(TextEncodeParams(STRING_ID_GOLD, 1, 1234u, 0), 9), u"1,234 gold pieces");
    EXPECT_EQ(Decode(TextEncodeParams(STRING_ID_PICKED_UP, 10, TextEncode(1025), 0), 17),
              u"You picked up an apple.");
    EXPECT_EQ(Decode(TextEncode(STRING_ID_FAR), 0), u"Far away");
    EXPECT_EQ(Decode(TextEncode(STRING_ID_SPEAKER), 0),
              u"Welcome, traveller. I am the keeper's wife here.");
}

TEST_F(RealmStringTest, KeyedStringReadsUnderTheServersKeyOnly) {
    // The client cannot name it: the encoder gives id 0 in its place.
    EXPECT_EQ(Decode(TextEncode(STRING_ID_SECRET), 0), u"");
    // The server's reference carries the key.
    std::u16string words(1, char16_t(uint32_t(WORD_VALUE_BASE) + STRING_ID_SECRET));
    uint64_t key = STRING_GEN_SECRET_KEY;
    std::vector<char16_t> digits;
    for (; key; key /= 0x7F00)
        digits.push_back(char16_t(key % 0x7F00));
    for (size_t i = digits.size(); i-- > 0;)
        words += char16_t(WORD_VALUE_BASE + digits[i] + (i ? WORD_BIT_MORE : 0));
    words += {char16_t(WORD_VALUE_BASE + 7), u'o', u'w', u'l', TERM_INTERMEDIATE, TERM_FINAL};
    ASSERT_TRUE(TextValidateCoded(words.c_str()));
    EXPECT_EQ(Decode(words.c_str(), 0), u"The secret word is owl.");
}

TEST(RealmStrings, EveryLanguageHasNinetyNineFilesUnderStableIds) {
    std::set<uint32_t> ids;
    for (uint32_t fileId : RealmStringFileIds())
        ids.insert(fileId);
    EXPECT_EQ(ids.size(), 12u * STRING_GEN_FILES);
    EXPECT_EQ(RealmStringFileId(0, 0), 0x6000u);
    EXPECT_EQ(RealmStringFileId(17, 98), 0x6000u + 17 * 0x80 + 98);
    EXPECT_TRUE(RealmStringContent(RealmStringFileId(11, 0)).empty());
    EXPECT_TRUE(RealmStringContent(RealmStringFileId(0, 99)).empty());
    EXPECT_EQ(RealmStringContent(RealmStringFileId(3, 0)), RealmStringContent(0x6000 + 3 * 0x80));
}

}   // namespace
