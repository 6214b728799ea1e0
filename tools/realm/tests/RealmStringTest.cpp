// The realm's string files as the client reads them: the download function stores a file in the
// data archive the moment the text cache asks for it, and the cache then reads and delivers it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/Testing.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "qv/const/Const.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/fakeportal/FakePortal.h"
#include "qv/ui/dialog/UiError.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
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

// The boxes the client shows for the failures whose meaning is fixed say that meaning, and a
// login that the realm's portal refuses says why.
TEST_F(RealmStringTest, ErrorBoxesSayWhatTheirCodesMean) {
    struct Case {
        uint32_t code;
        const char16_t* says;
    };
    for (const Case& c : {
             Case{GC_ERROR_NO_AUTH_SERVER, u"The authentication server could not be reached."},
             Case{GC_ERROR_NO_AUTH_ADDRESS, u"The authentication server could not be found."},
             Case{5, u"The game server could not be reached."},
             Case{7, u"The connection to the game server was lost."},
             Case{3, u"A network error occurred."},
         }) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Decode(UiErrorGetCodeText(c.code), 0), c.says);
    }
    GcLoginResult refused = {};
    refused.error = uint32_t(FAKE_PORTAL_STATUS_REFUSED);
    uint32_t shownCode = 0;
    EXPECT_EQ(Decode(UiErrorGetResultText(GC_CODE_LOGIN, &refused, &shownCode), 0),
              u"The e-mail or the password is not correct.");
    EXPECT_EQ(shownCode, 18u);
}
// The lines the realm's game server sends read as the log shows them: a player's coded name is the
// name, a chat line is the sender's name as a link before the line, the greeting a sentence.
TEST_F(RealmStringTest, ChatLinesReadWithTheSendersName) {
    EXPECT_EQ(Decode(RealmCharCodedLiteral(u"Aster Vale").c_str(), 0), u"Aster Vale");
    EXPECT_EQ(Decode(RealmCharCodedChatLine(u"Aster Vale", u"Hello, ridge").c_str(), 0),
              u"<a=1>Aster Vale</a>: <quote>Hello, ridge");
    EXPECT_EQ(Decode(RealmCharGreeting(REALM_ROLE_CHARACTER).c_str(), 0)
                  .rfind(u"Welcome to the realm, ", 0),
              0u);
}

// What the built screens put at an id: the label of a button, check box or link, a box's message,
// or the blank between two texts of one box.
enum class EScreenText { LABEL, MESSAGE, BLANK };

struct CScreenText {
    uint32_t id;
    EScreenText kind;
};

constexpr CScreenText s_screenTexts[] = {
    // Buttons of the boxes and dialogs.
    {23, EScreenText::LABEL},       // OK
    {24, EScreenText::LABEL},       // Cancel
    {25, EScreenText::LABEL},       // Yes
    {26, EScreenText::LABEL},       // No
    {27, EScreenText::LABEL},       // back (kind of character)
    {28, EScreenText::LABEL},       // next
    {31, EScreenText::LABEL},       // send (grid card)
    {33, EScreenText::LABEL},       // submit (e-mail address)
    {83, EScreenText::LABEL},       // accept (licence)
    {84, EScreenText::LABEL},       // decline
    {173, EScreenText::LABEL},      // log in / OK
    {174, EScreenText::LABEL},      // create an account
    {177, EScreenText::LABEL},      // forgotten password
    {344, EScreenText::LABEL},      // log in again
    {345, EScreenText::LABEL},      // cancel it
    {444, EScreenText::LABEL},      // rename: cancel
    {445, EScreenText::LABEL},      // rename: OK
    {447, EScreenText::LABEL},      // character select's buttons
    {448, EScreenText::LABEL},      //
    {449, EScreenText::LABEL},      //
    {450, EScreenText::LABEL},      //
    {451, EScreenText::LABEL},      //
    {1345, EScreenText::LABEL},     // options
    {58772, EScreenText::LABEL},    // quit dialog: to character select
    {61655, EScreenText::LABEL},    // grid card: clear
    {68605, EScreenText::LABEL},    // link warning: do not ask again
    {82770, EScreenText::LABEL},    // network test
    {87533, EScreenText::LABEL},    // rename
    {100277, EScreenText::LABEL},   // remember this computer
    // Messages of the boxes and dialogs.
    {342, EScreenText::MESSAGE},     // a slow request
    {446, EScreenText::MESSAGE},     // a name to change
    {469, EScreenText::MESSAGE},     // delete a character
    {1145, EScreenText::MESSAGE},    // quit
    {1260, EScreenText::MESSAGE},    // account notice
    {1382, EScreenText::MESSAGE},    // language refused
    {47342, EScreenText::MESSAGE},   // reconnect offers
    {47343, EScreenText::MESSAGE},   //
    {47344, EScreenText::MESSAGE},   //
    {47358, EScreenText::MESSAGE},   // resume failed
    {68604, EScreenText::MESSAGE},   // link warning
    {69099, EScreenText::MESSAGE},   // its wiki note
    {87530, EScreenText::MESSAGE},   // paid rename
    {87737, EScreenText::MESSAGE},   // chapter access
    {87755, EScreenText::MESSAGE},   // rename credit
    {7, EScreenText::BLANK},         // between the link warning and its wiki note
    {2, EScreenText::BLANK},         // the line break between the download tip's paragraphs
};

// The realm's English table has a text of the right kind at every id the screens name: a label is
// short, on one line, without parameters and no sentence; a message is one or more sentences
// (or a prompt ending in a colon).
TEST(RealmStrings, ScreensButtonAndBoxTextsAreOfTheirKind) {
    std::map<uint32_t, std::u16string> english;
    for (const StringGenText& text : StringGenLanguageTexts(0))
        english[text.id] = text.text;
    for (const CScreenText& use : s_screenTexts) {
        SCOPED_TRACE(use.id);
        const std::u16string& text = english[use.id];
        if (text.empty()) {
            ADD_FAILURE() << "no text";
            continue;
        }
        switch (use.kind) {
            case EScreenText::LABEL:
                EXPECT_LE(text.size(), 32u);
                EXPECT_EQ(text.find_first_of(u"%\n"), std::u16string::npos);
                EXPECT_NE(text.back(), u'.');
                break;
            case EScreenText::MESSAGE:
                EXPECT_NE(std::u16string(u".?!:").find(text.back()), std::u16string::npos);
                break;
            case EScreenText::BLANK:
                EXPECT_EQ(text.find_first_not_of(u" \n"), std::u16string::npos);
                break;
        }
    }
    // A chapter's card caption and campaign names are its name, each at an id of its own: no
    // prompt of the game at one of them stands in for the name on character select's panel.
    for (uint32_t chapter = 1; chapter <= 3; ++chapter) {
        SCOPED_TRACE(chapter);
        const std::u16string& name = english[ConstChapterGetTextId0(chapter)];
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_of(u"%?."), std::u16string::npos);
        for (uint32_t id : {ConstChapterGetTextId1(chapter), ConstChapterGetTextId2(chapter)})
            EXPECT_EQ(english[id], name) << id;
    }
    // The boxes' own buttons say what they do.
    EXPECT_EQ(english[23], u"OK");
    EXPECT_EQ(english[24], u"Cancel");
    EXPECT_EQ(english[25], u"Yes");
    EXPECT_EQ(english[26], u"No");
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
