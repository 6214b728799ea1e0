// The chat filter: phrases of the player's ChatFilter.ini censor or suppress, whole words or
// anywhere; the file is looked at once a second and parsed again only when it is newer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Path.h"
#include "base/services/Profile.h"
#include "qv/chat/tests/CtTestSupport.h"

namespace {

using Phrases = std::vector<std::pair<const char16_t*, const char16_t*>>;   // key, value list

class ChatFilterTest : public ChatTest {
protected:
    // Writes a UTF-16 profile with a "ChatFilter" section (and another section that must be
    // ignored) where the filter looks for it; values are "action,option" lists.
    static void WriteFilterFile(const std::u16string& path, const Phrases& phrases) {
        HProfile profile = ProfileCreate();
        ProfileSetString(profile, u"Other", u"ham", u"Suppress", 0);
        for (const auto& [key, value] : phrases) {
            std::u16string list = value;
            size_t comma = list.find(u',');
            ProfileSetString(profile, u"ChatFilter", key, list.substr(0, comma).c_str(), 0);
            if (comma != std::u16string::npos)
                ProfileSetString(profile, u"ChatFilter", key, list.substr(comma + 1).c_str(), 1);
        }
        ASSERT_EQ(ProfileSave(profile, path.c_str()), 1);
        HandleRelease(profile);
    }
    static std::u16string UserFile() { return UserData(u"ChatFilter.ini"); }
    // The filter's own reads and the profile's write finish on the file manager's workers; a
    // file object still open would be found again with the time it was opened at.
    static void WriteUserFile(const Phrases& phrases) {
        std::filesystem::create_directories(UserDataPosix());
        ASSERT_TRUE(ExeFileTestClosed(UserFile()));
        WriteFilterFile(UserFile(), phrases);
        ASSERT_TRUE(ExeFileTestClosed(UserFile()));
    }
    // Moves the file's last-write time by seconds from now.
    static void StampUserFile(int seconds) {
        std::filesystem::last_write_time(
            UserDataPosix("ChatFilter.ini"),
            std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
    static std::u16string Filter(const char16_t* text, uint32_t level = 0) {
        std::u16string buffer = text;
        (void)CtFilterText(buffer.data(), level);
        return buffer.c_str();
    }
};

TEST_F(ChatFilterTest, UserPhrasesCensorOrSuppressByActionAndOption) {
    struct Case {
        const char16_t* value;
        const char16_t* text;
        const char16_t* want;
    };
    const Case cases[] = {
        {u"Suppress", u"I like SpAm a lot", u""},
        {u"Censor,Word", u"spam, eggs", u"----, eggs"},
        {u"censor,word", u"the spammer", u"the spammer"},
        {u"Censor,Word", u"SPAM spam", u"---- spam"},         // only the first occurrence
        {u"Censor,Word", u"spammer spam", u"spammer spam"},   // the first decides
        {u"Censor", u"the spammer", u"the ----mer"},
        {u"", u"spam", u"----"},
        {u",Word", u"<spam>", u"<---->"},
        {u"Mute", u"spam", u"spam"},   // an unknown action drops the phrase
        {u"Censor,Word", u"(spam)", u"(spam)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StubText(c.value) + " / " + StubText(c.text));
        CtFilterTestReset();
        WriteUserFile({{u"spam", c.value}});
        EXPECT_EQ(Filter(c.text), c.want);
    }
}

TEST_F(ChatFilterTest, WholeWordsEndAtTheListedCharactersOnly) {
    TArray<char16_t> list;
    list.Append(u"wcat", 5);
    list.Add(0);
    struct Case {
        const char16_t* text;
        const char16_t* want;
    };
    const Case cases[] = {
        {u"cat", u"---"},         {u"a cat.", u"a ---."}, {u"\"cat\"", u"\"---\""},
        {u"cat;cat", u"---;cat"}, {u"cats", u"cats"},     {u"concat", u"concat"},
        {u"cat!", u"cat!"},       {u"x-cat:", u"x----:"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(CtFilterApplyList(text.data(), list, 1), 0u);
        EXPECT_EQ(std::u16string(text.c_str()), c.want) << StubText(c.text);
    }
    std::u16string text = u"a cat";
    EXPECT_EQ(CtFilterApplyList(text.data(), list, 0), 1u);
    EXPECT_EQ(text[0], 0);

    // An empty phrase would match every text; it matches none.
    TArray<char16_t> empty;
    empty.Append(u"a\0wcat", 6);
    empty.Add(0);
    text = u"catalogue";
    EXPECT_EQ(CtFilterApplyList(text.data(), empty, 0), 0u);
    EXPECT_EQ(std::u16string(text.c_str()), u"catalogue");
}

TEST_F(ChatFilterTest, FileIsLookedAtOnceASecondAndReloadedOnlyWhenNewer) {
    EXPECT_EQ(Filter(u"spam eggs"), u"spam eggs");   // no file yet
    WriteUserFile({{u"spam", u"Censor"}});
    TimeAdvanceMs(999);   // a missing file is not looked for at every line either
    EXPECT_EQ(Filter(u"spam eggs"), u"spam eggs");
    TimeAdvanceMs(1);
    StampUserFile(-100);
    EXPECT_EQ(Filter(u"spam eggs"), u"---- eggs");

    WriteUserFile({{u"eggs", u"Censor"}});
    StampUserFile(-50);
    TimeAdvanceMs(999);   // not yet looked at again
    EXPECT_EQ(Filter(u"spam eggs"), u"---- eggs");
    TimeAdvanceMs(1);
    EXPECT_EQ(Filter(u"spam eggs"), u"spam ----");

    WriteUserFile({{u"ham", u"Suppress"}});
    StampUserFile(-75);   // replaced by an older file
    TimeAdvanceMs(5000);
    EXPECT_EQ(Filter(u"ham and eggs"), u"ham and ----");

    ASSERT_TRUE(ExeFileTestClosed(UserFile()));
    std::filesystem::remove(UserDataPosix("ChatFilter.ini"));
    TimeAdvanceMs(5000);   // lists read earlier stay when the file is gone
    EXPECT_EQ(Filter(u"ham and eggs"), u"ham and ----");
}

TEST_F(ChatFilterTest, LoadingKeepsProfileOrderAndLogsOnlyLoudFailures) {
    std::u16string path = TestWinPath(m_scratch.Posix("shipped.ini"));
    // A shipped phrase file: the same profile format the realm writes for archive file 10.
    WriteFilterFile(path, {{u"alpha", u"Censor,Word"}, {u"beta", u"Suppress"}, {u"gamma", u""}});
    TArray<char16_t> censor;
    TArray<char16_t> suppress;
    EXPECT_EQ(CtFilterLoadFile(path.c_str(), &censor, &suppress, 0), 1u);
    EXPECT_EQ(std::u16string(censor.Ptr(), censor.Count()),
              std::u16string(u"walpha\0agamma\0", 14));
    EXPECT_EQ(std::u16string(suppress.Ptr(), suppress.Count()), std::u16string(u"abeta\0", 6));

    CTestLogLines log;
    std::u16string missing = TestWinPath(m_scratch.Posix("missing.ini"));
    EXPECT_EQ(CtFilterLoadFile(missing.c_str(), &censor, &suppress, 1), 0u);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(CtFilterLoadFile(missing.c_str(), &censor, &suppress, 0), 0u);
    std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"Failed to load message of the day file."), std::u16string::npos);
}

TEST_F(ChatFilterTest, ShippedPhrasesApplyAboveLevelZeroAndAreReadOnce) {
    HArchive archive = FileOpenArchive(m_scratch.Path("Qv.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    // The default archive belongs to the process's default property block.
    PropContext* block = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(block);
    char16_t shipped[3];
    BuildArchiveFilePath(10, shipped);

    EXPECT_EQ(Filter(u"alpha beta", 1), u"alpha beta");   // the archive lacks the file yet
    WriteFilterFile(shipped, {{u"beta", u"Censor,Word"}});
    EXPECT_EQ(Filter(u"alpha beta", 0), u"alpha beta");
    EXPECT_EQ(Filter(u"alpha beta", 2), u"alpha ----");
    WriteFilterFile(shipped, {{u"alpha", u"Suppress"}});
    EXPECT_EQ(Filter(u"alpha beta", 3), u"alpha ----");

    // The player's own suppress list goes first, and a suppressed text skips the shipped ones.
    WriteUserFile({{u"gamma", u"Suppress"}});
    TimeAdvanceMs(1000);
    EXPECT_EQ(Filter(u"beta gamma", 1), u"");

    PropContextSet(nullptr);
    HandleRelease(archive);
    PropContextSet(block);
}

}   // namespace
