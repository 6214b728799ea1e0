// The chat edit state: fragments, the whisper-name history, the sent-line history with its
// recall cursor, and the whisper-name candidates with their change broadcast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/Text.h"
#include "net/game/GcGameChannel.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/chat/tests/CtTestSupport.h"
#include "qv/chat/Ct.h"

namespace {

// Each test begins with a freshly started chat log, since the edit state is process-wide and
// starting the log clears it. The helpers turn candidate sets and recalled lines into plain
// strings, so that the embedded terminators and null results of the chat unit can be compared.
class ChatEditTest : public ChatTest {
protected:
    void SetUp() override {
        GuildCliRegisterProps();   // the roster's members are candidates too
        ChatTest::SetUp();
        CtChatLogStart();
    }
    static std::u16string NameSet() {
        TArray<char16_t> set;
        CtChatEditGetNameSet(&set);
        // The count is passed because the set holds several terminated texts in a row; building
        // from the pointer alone would keep just the first name.
        return std::u16string(set.Ptr(), set.Count());
    }
    // The candidate set the names make: each as the coded text of string 8, terminated.
    static std::u16string Candidates(const std::vector<std::u16string>& names) {
        std::u16string set;
        for (const std::u16string& name : names) {
            // Parameter 7 fills the text of string 8 and the 0 ends the parameter list. Appending
            // a text brings no terminator along, so the next statement adds it.
            set += TextEncodeParams(8, 7, name.c_str(), 0);
            set += u'\0';
        }
        return set;
    }
    // A string built from a null pointer is undefined behaviour, so null becomes a visible marker
    // that EXPECT_EQ can print.
    static std::u16string Recall(const char16_t* line) { return line ? line : u"(null)"; }
};

// Nine names go into eight places, so name1 falls out. The set lists the most recent name first.
TEST_F(ChatEditTest, WhisperHistoryKeepsTheEightMostRecentNamesWhileActive) {
    CtChatEditAddWhisperName(u"ignored");   // inactive: the history stays as it is
    EXPECT_EQ(CtChatEditGetLastWhisperName(), nullptr);

    CtChatEditActivate();
    for (int n = 1; n <= 9; ++n)
        CtChatEditAddWhisperName((u"name" + std::u16string(1, char16_t(u'0' + n))).c_str());
    CtChatEditRefreshNames();
    EXPECT_EQ(NameSet(), Candidates({u"name9", u"name8", u"name7", u"name6", u"name5", u"name4",
                                     u"name3", u"name2"}));
    // The entry is moved, not added a second time: the other seven keep their order and name2
    // stays in the last place.
    CtChatEditAddWhisperName(u"name5");   // known: moves to the front
    EXPECT_EQ(std::u16string(CtChatEditGetLastWhisperName()), u"name5");
    CtChatEditRefreshNames();
    EXPECT_EQ(NameSet(), Candidates({u"name5", u"name9", u"name8", u"name7", u"name6", u"name4",
                                     u"name3", u"name2"}));

    // Deactivating stops further additions but keeps the history, so name1, which would count as
    // new here, does not replace name5 as the last partner.
    CtChatEditDeactivate();
    CtChatEditAddWhisperName(u"name1");
    EXPECT_EQ(std::u16string(CtChatEditGetLastWhisperName()), u"name5");
}

// The sent history works without the edit being activated. A line equal to the one just sent is
// not stored again, and the recall cursor stops at the oldest line.
TEST_F(ChatEditTest, SentLinesSkipRepeatsAndKeepTheLastFifty) {
    CtChatEditAddSent(u"hello");
    CtChatEditAddSent(u"hello");
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"hello");
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"hello");   // the only line
    CtChatEditRecallReset();

    // The letters run from 'A' to 'A' + 50. With hello that makes 52 lines for 50 places, so hello
    // and "line A" are pushed out and "line B" is the oldest.
    for (int n = 0; n < 51; ++n)
        CtChatEditAddSent((u"line " + std::u16string(1, char16_t(u'A' + n))).c_str());
    std::u16string oldest;
    // Sixty steps exceed the fifty kept lines on purpose: the surplus steps must stay on the
    // oldest line, not wrap round or return null.
    for (int n = 0; n < 60; ++n)
        oldest = Recall(CtChatEditRecallOlder());
    EXPECT_EQ(oldest, u"line " + std::u16string(1, char16_t(u'A' + 1)));   // 'A' and hello went
}

TEST_F(ChatEditTest, RecallWalksOlderAndNewerBetweenTheKeptLines) {
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"(null)");
    EXPECT_EQ(Recall(CtChatEditRecallNewer()), u"(null)");
    CtChatEditRecallReset();
    CtChatEditAddSent(u"older");
    CtChatEditAddSent(u"newer");
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"newer");
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"older");
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"older");
    // The repeated step at the oldest line did not move the cursor, so a single step back is
    // enough to reach the newer line.
    EXPECT_EQ(Recall(CtChatEditRecallNewer()), u"newer");
    // Stepping past the newest line gives null, which is also the position a reset puts the cursor
    // in.
    EXPECT_EQ(Recall(CtChatEditRecallNewer()), u"(null)");
    CtChatEditRecallReset();
    EXPECT_EQ(Recall(CtChatEditRecallNewer()), u"(null)");   // placed after the newest
    CtChatEditRecallReset();
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"newer");
}

TEST_F(ChatEditTest, FragmentsOutliveTheWindowUntilTheLogStartsAgain) {
    TArray<char16_t> text;
    // A start value other than 0 shows that the getter really writes the focus.
    uint32_t focus = 7;
    CtChatEditGetMessageFragment(&text, &focus);
    // An empty fragment is one terminator, not an empty array, so its count is 1 and its pointer
    // can be read as a string.
    EXPECT_EQ(std::u16string(text.Ptr(), text.Count()), std::u16string(1, u'\0'));
    EXPECT_EQ(focus, 0u);

    EXPECT_EQ(CtChatEditSetMessageFragment(u"half a line", 1), 1u);
    EXPECT_EQ(CtChatEditSetWhisperFragment(u"Ann", 0), 0u);
    // This line is only here for the last check, which shows that starting the log clears the sent
    // history along with both fragments.
    CtChatEditAddSent(u"sent");
    CtChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"half a line");
    EXPECT_EQ(focus, 1u);
    CtChatEditGetWhisperFragment(&text, &focus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Ann");
    EXPECT_EQ(focus, 0u);

    CtChatLogStart();
    CtChatEditGetMessageFragment(&text, &focus);
    EXPECT_EQ(text.Count(), 1u);
    EXPECT_EQ(focus, 0u);
    CtChatEditGetWhisperFragment(&text, &focus);
    EXPECT_EQ(text.Count(), 1u);
    EXPECT_EQ(Recall(CtChatEditRecallOlder()), u"(null)");
}

TEST_F(ChatEditTest, CandidateChangesAreBroadcastAndEqualRebuildsAreNot) {
    FrameId listener = Make(0, PROC_A);
    FrameMsgRegister(listener, UI_MSG_CHAT_NAME_SET);
    std::vector<std::u16string> heard;
    // The payload points to a pointer to the set. Storing it as a string stops at the first
    // terminator, so heard holds just the first name of each broadcast set.
    On(PROC_A, UI_MSG_CHAT_NAME_SET, [&heard](const FrameMsgHdr*, void* payload, void*) {
        const char16_t* set = *static_cast<const char16_t* const*>(payload);
        heard.push_back(set ? set : u"");
        return 0u;
    });
    CtChatEditActivate();   // empty before and after
    CtChatEditAddWhisperName(u"Ann");
    CtChatEditRefreshNames();
    // Adding a new name rebuilds the set by itself: no refresh stands between this call and the
    // move of Ann, yet the second message begins with Bob.
    CtChatEditAddWhisperName(u"Bob");
    CtChatEditAddWhisperName(u"Ann");   // only moves
    CtChatEditRefreshNames();           // same length, other order
    CtChatEditRefreshNames();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], TextEncodeParams(8, 7, u"Ann", 0));
    EXPECT_EQ(heard[1], TextEncodeParams(8, 7, u"Bob", 0));
    EXPECT_EQ(heard[2], TextEncodeParams(8, 7, u"Ann", 0));
    EXPECT_EQ(NameSet(), Candidates({u"Ann", u"Bob"}));
}

// A roster member online joins the candidates at the next rebuild: the friend events rebuild,
// others do not.
TEST_F(ChatEditTest, FriendEventsRebuildTheCandidates) {
    // The roster changes through real guild messages, so their handlers have to be registered
    // before the driver sends a record.
    CGcTestRegistration guild(GUILD_MSG_RESULT, GuildCliRegisterMessages);
    CtChatEditActivate();
    struct Case {
        uint32_t code;
        const char16_t* member;
        bool rebuilds;
    };
    // The roster grows from case to case, and each check looks only for its own member. Cal is
    // online too, but code '-' leaves the set as the previous event built it, so he is not found.
    for (const Case& c :
         {Case{u'&', u"Ann", true}, Case{u',', u"Bob", true}, Case{u'-', u"Cal", false}}) {
        CGcTestDriver driver;
        ASSERT_TRUE(driver.Send(CGcRecord(GUILD_MSG_MEMBER_ADD)
                                    .Text(c.member, 20)
                                    .Text(u"", 20)
                                    .Text(u"", 20)
                                    .Text(u"", 64)
                                    .U32(0)
                                    .U32(1)
                                    .U32(0)
                                    .U32(1)   // online
                                    .U32(1)));
        // The last field is the length of the data behind the header; these events carry none.
        EventAppHeader app = {c.code, 0, 0};
        EvtHandlerHdr hdr = {};
        hdr.id = EVENT_APP;
        hdr.bytes = sizeof app;
        CtChatEditOnAuthEvent(&hdr, &app);
        EXPECT_EQ(NameSet().find(TextEncodeParams(8, 7, c.member, 0)) != std::u16string::npos,
                  c.rebuilds)
            << c.code;
    }
}

TEST(ChatDeathTest, BrokenCallsEndTheProcess) {
    // In this style googletest runs the test binary again for each death check instead of
    // continuing in a bare fork, which matters when other threads may be running.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(CtChatEditAddSent(u""), "length");
    EXPECT_DEATH((void)CtChatChannelIsHidden(COMM_TYPES), "commType < COMM_TYPES");
    EXPECT_DEATH(CtChatLogAdd(nullptr, 0), "text");
    // A phrase list must end with a terminator, so an array without elements breaks the
    // precondition even though it holds no phrase.
    TArray<char16_t> unended;
    char16_t text[] = u"text";
    EXPECT_DEATH((void)CtFilterApplyList(text, unended, 1), "matches.Count\\(\\) != 0");
}

}   // namespace
