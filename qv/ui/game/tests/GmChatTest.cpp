// The chat window and its log on a scripted world: what Enter sends for each tab and text, the
// slash commands the client answers itself, the length limits, the tab hot keys, the states and
// their preferences, the guild's tabs; the log's 512 frames, the fade of a closed chat, the
// ignored channel 7 and the template links.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/os/win32/OsTime.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/services/Url.h"
#include "base/testing/TestFiles.h"
#include "base/testing/TestHeapCount.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/event/EventInt.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/text/Text.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/chat/Ct.h"
#include "qv/chat/CtInt.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/const/ConstTime.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/game/chat/GmChatInt.h"
#include "qv/ui/game/templates/tests/support/TempltFake.h"
#include "qv/ui/tests/support/UiFake.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// The modules around the chat: no observer, a game map, chat allowed in every script; a
// template code "SKILLS" of the skills type.
struct ChatFake {
    ChatFake() { templates.types[u"SKILLS"] = 0; }

    struct Client : CCharCliFake {
        const char16_t* CharCliPlayerGetName(uint32_t) override { return u"Someone"; }
    };
    CMissionCliFake mission;
    CGcFake gc;
    CAvFake views;
    Client client;
    CCommCliFake comm;
    CUiFake ui;
    CTempltFake templates;
};

std::vector<uint32_t> s_maxChars;

// Pushed on the message box: the limits the window gives it.
uint32_t MaxCharsSpy(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_MAX_CHARS)
        s_maxChars.push_back(FrameMsgValue(payload));
    return FrameMsgCallBase(hdr, payload, out);
}

std::u16string ChatCoded(const char16_t* text) {
    return std::u16string(text, TextCodedWords(text));
}

class GmChatTest : public FrameTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files, all missing: placeholders draw
        m_propFlags = PROP_CREATE_INTERACTIVE;
        FrameTest::SetUp();
        m_event = new EventContext;   // the chat unit registers its event handlers
        PropSet(PROP_SLOT_EVENT, m_event);
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        PrefTestReset();
        PrefInitialize();
        PrefSetChatFilterLevel(0);
        GcAuthMsgInitialize();
        CtFilterTestReset();
        CtChatTestReset();
        CtChatEditTestReset();
        CtChatLogStart();
        s_maxChars.clear();
    }
    void TearDown() override {
        if (m_chat)
            FrameDestroy(m_chat);
        CtChatEditTestReset();
        CtChatTestReset();
        CtFilterTestReset();
        GcAuthMsgShutdown();
        PrefTestReset();
        PropSet(PROP_SLOT_EVENT, nullptr);
        EvtDispatchDestroy(&m_event->handlers);
        EvtTimerDestroy(&m_event->timers);
        delete m_event;
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
    }

    FrameId Open() {
        m_chat = FrameCreate(FRAME_ID_ROOT, 0, 12, GmChatProc, nullptr, u"Chat");
        const Vector2 pos = {10, 10}, size = {400, 300};
        FrameSetRect(m_chat, &pos, &size);
        FramePushClass(Message(), MaxCharsSpy, 0);
        return m_chat;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_chat, code); }
    FrameId Message() const { return Child(GM_CHAT_CHILD_MESSAGE); }
    FrameId Name() const { return Child(GM_CHAT_CHILD_NAME); }
    std::u16string Text(FrameId edit) const {
        char16_t buffer[130] = {};
        CtlEditGetText(edit, buffer, 130);
        return buffer;
    }
    uint32_t CurrentTab() const {
        uint32_t page = 0;
        FrameMsgSend(Child(GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
        return page;
    }
    bool Closed() const { return FrameMsgSend(m_chat, GM_CHAT_MSG_IS_CLOSED, nullptr, nullptr); }
    // A key as the edit box hears it (the chat edit class reports it to the window first).
    void EditKey(FrameId edit, uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(edit, FRAME_MSG_KEY_DOWN, &key);
    }
    void HotKey(uint32_t tab) {
        static const uint32_t keys[CHAT_TABS] = {49, 53, 50, 51, 52, 3};
        FrameMsgKey key = {keys[tab], 0, 4};
        Send(m_chat, FRAME_MSG_KEY_DOWN, &key);
    }
    void Type(const char16_t* text) { CtlEditSetText(Message(), text); }

    // The log's line frames from the oldest.
    std::vector<FrameId> Lines() const {
        FrameId page = 0;
        FrameMsgSend(FrameGetChild(Child(GM_CHAT_CHILD_LOG), 0), CTL_VIEW_MSG_GET_PAGE, nullptr,
                     &page);
        std::vector<FrameId> lines;
        FrameId line = 0;
        uint32_t code = 0;
        CtlFrameListFindItem(page, CTL_FRAMELIST_REL_FIRST, 0, &line, &code);
        while (line) {
            lines.push_back(line);
            CtlFrameListFindItem(page, CTL_FRAMELIST_REL_AFTER, code, &line, &code);
        }
        return lines;
    }
    static void Say(uint32_t channel, const char16_t* literal) {
        struct {
            uint32_t channel;
            const char16_t* text;
        } msg = {channel, TextEncodeParams(8, TEXT_PARAM_STR_FIRST, literal, 0)};
        Broadcast(UI_MSG_CHAR_CHAT_TEXT, &msg);
    }

    ChatFake m_fake;
    FrameId m_chat = 0;
    EventContext* m_event = nullptr;
};

// ---- Chat window ----

TEST_F(GmChatTest, EnterComposesTheLineOfTheTabAndSkipsBlankText) {
    struct Case {
        uint32_t tab;
        const char16_t* typed;
        const char16_t* sent;   // null: nothing goes out
        bool kept;              // in the sent-line history
    };
    const Case cases[] = {
        {0, u"@guild", u"@guild", true},     // a typed designator goes as typed
        {2, u"guild", u"@guild", true},      // the tab's designator in front
        {5, u"psst", u"\"Bob,psst", true},   // designator, name, comma, text
        {0, u"   ", nullptr, false},         // blank: neither sent nor kept
        {3, u" \t", nullptr, false},
        {5, u"  ", u"\"Bob,  ", true},           // the name follows the designator
        {0, u"/", nullptr, false},               // a lone slash is no command and not sent
        {0, u"/.examine", u"/.examine", true},   // not a game master: chat
    };
    Open();
    CtlEditSetText(Name(), u"Bob");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab);
        HotKey(c.tab);
        Type(c.typed);
        m_fake.comm.sent.clear();
        EditKey(Message(), 20);
        if (c.sent) {
            ASSERT_EQ(m_fake.comm.sent.size(), 1u);
            EXPECT_EQ(m_fake.comm.sent[0].first, c.sent);
        } else {
            EXPECT_TRUE(m_fake.comm.sent.empty());
        }
        EXPECT_EQ(Text(Message()), u"");   // Enter empties the box either way
        const char16_t* recalled = CtChatEditRecallOlder();
        EXPECT_EQ(recalled && std::u16string(recalled) == c.typed, c.kept);
        CtChatEditRecallReset();
    }
}

TEST_F(GmChatTest, SlashCommandsRunLocallyOnlyWhenTheirConditionsHold) {
    Open();
    char plain[256] = {}, search[256] = {};
    UrlGet(URL_ID_WIKI, sizeof(plain), plain);
    UrlBuildSearch(u"fire ball", sizeof(search), search);
    struct Case {
        bool gameMaster;
        uint32_t manual;
        const char16_t* typed;
        bool sent;
        const char* url;
    };
    const Case cases[] = {
        {false, 0, u"/WIKI", false, plain},   // keywords ignore case
        {false, 0, u"/wiki fire ball", false, search},
        {false, 7, u"/.examine", true, nullptr},      // players send it as chat
        {true, 0, u"/.examine", true, nullptr},       // no manual selection
        {true, 7, u"/.examine now", true, nullptr},   // an argument
        {true, 7, u"/.examine", false, nullptr},
        {false, 0, u"/report", true, nullptr},   // not on the whisper tab
        {false, 0, u"/help", false, nullptr},
        {false, 0, u"/nosuchword", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gameMaster << " " << c.manual);
        m_fake.mission.gameMaster = c.gameMaster;
        m_fake.views.manual = c.manual;
        m_fake.views.target = c.manual;
        m_fake.comm.sent.clear();
        m_fake.ui.urls.clear();
        Type(c.typed);
        EditKey(Message(), 20);
        EXPECT_EQ(m_fake.comm.sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {   // a slash line carries the manual target
            EXPECT_EQ(m_fake.comm.sent[0].second, c.manual);
        }
        ASSERT_EQ(m_fake.ui.urls.size(), c.url ? 1u : 0u);
        if (c.url) {
            EXPECT_EQ(m_fake.ui.urls[0], c.url);
        }
    }
}

TEST_F(GmChatTest, WhisperNameShrinksTheMessageRoomAndInsertsPastTheLimitAreRefused) {
    Open();
    HotKey(0);
    EXPECT_EQ(s_maxChars.back(), 121u);
    CtlEditSetText(Name(), u"ABCDEFGHIJKLMNOPQRST");   // 20 characters
    HotKey(5);
    EXPECT_EQ(s_maxChars.back(), 100u);

    HotKey(0);
    Type(std::u16string(100, u'a').c_str());
    std::u16string insert(21, u'b');
    Broadcast(GM_MSG_INSERT_TEXT, insert.data());
    EXPECT_EQ(Text(Message()), std::u16string(100, u'a'));   // refused whole
    ASSERT_EQ(m_fake.comm.shown.size(), 1u);
    EXPECT_EQ(m_fake.comm.shown[0].first, 7u);
    EXPECT_EQ(m_fake.comm.shown[0].second, std::u16string(TextEncode(63457)));
    insert.resize(20);
    Broadcast(GM_MSG_INSERT_TEXT, insert.data());   // exactly 120 fits
    EXPECT_EQ(Text(Message()).size(), 120u);
    EXPECT_EQ(m_fake.comm.shown.size(), 1u);
}

TEST_F(GmChatTest, ShiftHotKeySwitchesTabOnlyInAnEmptyBox) {
    Open();
    HotKey(0);
    EditKey(Message(), 50, 4);   // Shift+2 in an empty box: tab 2
    EXPECT_EQ(CurrentTab(), 2u);
    Type(u"x");
    EditKey(Message(), 51, 4);   // in a box with text: typed, no switch
    EXPECT_EQ(CurrentTab(), 2u);
    Type(u"");
    EditKey(Message(), 51, 0);   // without Shift: typed
    EXPECT_EQ(CurrentTab(), 2u);
    EditKey(Message(), 51, 4);
    EXPECT_EQ(CurrentTab(), 3u);
}

TEST_F(GmChatTest, EnterClosesTypingKeepsOpenAndStatePersists) {
    Open();
    FrameMsgSend(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
    FrameMsgSend(m_chat, GM_CHAT_MSG_TYPE, nullptr, nullptr);   // typing
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    Type(u"hello");
    EditKey(Message(), 20);
    EXPECT_TRUE(Closed());

    FrameMsgSend(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);   // open
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    Type(u"hello");
    EditKey(Message(), 20);
    EXPECT_FALSE(Closed());
    HotKey(3);
    EXPECT_EQ(PrefGetValue(1), 1u);
    EXPECT_EQ(PrefGetValue(2), 3u);

    Type(u"draft");
    FrameDestroy(m_chat);   // a new window comes back open on tab 3 with the text being typed
    Open();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    EXPECT_EQ(CurrentTab(), 3u);
    EXPECT_EQ(Text(Message()), u"draft");
}

// The six tabs fit in the row the chat window's form gives them, 312 wide, even where each one
// takes the least width the tab metrics allow.
TEST_F(GmChatTest, TheSixTabsFitInTheirRow) {
    Open();
    CtlPageMetrics metrics = {};
    FrameMsgSend(Child(GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_METRICS, FrameMsgWord(0), &metrics);
    EXPECT_LE(metrics.tabX + CHAT_TABS * (metrics.minTabWidth + metrics.tabGap), 312.0f);
}

TEST_F(GmChatTest, LeavingTheGuildDisablesItsTabsAndMovesOffThem) {
    Open();
    HotKey(2);   // channel 9
    ASSERT_EQ(CurrentTab(), 2u);
    Broadcast(GUILD_UI_MSG_HALL_LEFT, nullptr);
    const FrameId tabs = Child(GM_CHAT_CHILD_TABS);
    EXPECT_FALSE(CtlPageIsEnabled(tabs, 1));   // channel 0
    EXPECT_FALSE(CtlPageIsEnabled(tabs, 2));   // channel 9
    EXPECT_TRUE(CtlPageIsEnabled(tabs, 0));
    EXPECT_EQ(CurrentTab(), 0u);
    HotKey(2);   // a disabled tab's hot key does nothing
    EXPECT_EQ(CurrentTab(), 0u);
    Broadcast(GUILD_UI_MSG_HALL_JOINED, nullptr);   // the tab control is made again
    EXPECT_TRUE(CtlPageIsEnabled(Child(GM_CHAT_CHILD_TABS), 2));
}

// ---- Log ----

TEST_F(GmChatTest, LogRecyclesTheOldestFrameAfter512AndIgnoresChannel7) {
    Open();
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        Say(3, u"line");
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(lines.size(), CHAT_LOG_SIZE);
    const FrameId oldest = lines.front();
    Say(3, u"line 513");
    lines = Lines();
    ASSERT_EQ(lines.size(), CHAT_LOG_SIZE);
    EXPECT_EQ(lines.back(), oldest);
    EXPECT_EQ(FrameGetChildCode(lines.back()), 0u);

    Say(7, u"friend notice");
    EXPECT_EQ(Lines().back(), oldest);   // nothing added, nothing recycled
}

// Decodes every line at once to a player's line as the string files word it, allocating nothing.
void PlayerLineDecode(const char16_t*, FFrameTextResult result, uintptr_t param) {
    result(param,
           u"<a=1>Aria Stoneward</a>: <quote>need two more for the gate, meet at the plateau");
}
const FrameTextDecoder PLAYER_LINE_DECODER = {PlayerLineDecode, [](FFrameTextResult, uintptr_t) {}};

// A full log takes each new line into its oldest frame: the line's coded and rewritten texts, the
// markup's filtered text, the frame system's decode record and the line's fade timer all reuse
// what the frame or the frame system already has.
TEST_F(GmChatTest, AFullLogTakesANewLineWithoutAllocating) {
    FrameTextSetDecoder(&PLAYER_LINE_DECODER);
    Open();
    const std::u16string line = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, u"a line of chat", 0);
    struct {
        uint32_t channel;
        const char16_t* text;
    } msg = {3, line.c_str()};
    for (uint32_t i = 0; i < CHAT_LOG_SIZE + 16; ++i) {
        Broadcast(UI_MSG_CHAR_CHAT_TEXT, &msg);
        TextRecycleBuffers();
    }
    constexpr uint32_t kLines = 64;
    uint64_t allocations = 0;
    {
        CTestHeapCounter heap;
        for (uint32_t i = 0; i < kLines; ++i) {
            Broadcast(UI_MSG_CHAR_CHAT_TEXT, &msg);
            TextRecycleBuffers();
        }
        allocations = heap.Count();
    }
    EXPECT_EQ(allocations, 0u) << double(allocations) / kLines << " a line";
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(FrameGetChild(Lines().back(), 0), &decoded);
    EXPECT_EQ(
        std::u16string(decoded.Ptr()),
        u"<a=1>Aria Stoneward</a>: <quote=47>need two more for the gate, meet at the plateau");
}

// A template link in a logged line shows the log's decoded disclaimer of its type.
TEST_F(GmChatTest, ALoggedTemplateLinkShowsTheLogsDisclaimer) {
    CFrameFakeDecoder::Map(TextEncode(75648), u"Skills: ");
    Open();
    const std::u16string coded = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, u"see", 0);
    CFrameFakeDecoder::Map(coded, u"Bob: <quote>see [Fire;SKILLS]");
    struct {
        uint32_t channel;
        const char16_t* text;
    } msg = {0, coded.c_str()};
    Broadcast(UI_MSG_CHAR_CHAT_TEXT, &msg);
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(FrameGetChild(Lines().back(), 0), &decoded);
    EXPECT_NE(std::u16string(decoded.Ptr()).find(u"<a=2 color=@Quest>[Skills: </a>"),
              std::u16string::npos);
}

TEST_F(GmChatTest, ClosedChatKeepsALineFor18AndAHalfSecondsAndOpeningShowsOldLines) {
    Open();
    FrameMsgSend(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
    Say(3, u"hi");
    const FrameId line = Lines().back();
    EXPECT_FLOAT_EQ(FrameGetOpacity(line), 1.0f);
    Step(18400);
    EXPECT_FLOAT_EQ(FrameGetOpacity(line), 1.0f);
    uint32_t old = 0;
    FrameMsgSend(line, GM_CHAT_LINE_MSG_IS_OLD, nullptr, &old);
    EXPECT_EQ(old, 0u);
    Step(200);   // the timer marks it old and starts its fade
    FrameMsgSend(line, GM_CHAT_LINE_MSG_IS_OLD, nullptr, &old);
    EXPECT_EQ(old, 1u);

    FrameMsgSend(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);   // open: every line opaque
    EXPECT_FLOAT_EQ(FrameGetOpacity(line), 1.0f);
    EXPECT_TRUE(FrameIsShown(line));
    FrameMsgSend(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);   // closed again: old ones hide
    EXPECT_FALSE(FrameIsShown(line));
}

TEST_F(GmChatTest, StartWhisperPutsThePlainNameOnTheWhisperTab) {
    Open();
    char16_t name[] = u"Bob Stone [Guild]";
    FrameMsgSend(m_chat, GM_CHAT_MSG_WHISPER, name, nullptr);
    EXPECT_EQ(CurrentTab(), 5u);
    EXPECT_EQ(Text(Name()), u"Bob Stone");
    EXPECT_FALSE(Closed());
}

TEST_F(GmChatTest, AFilterFlagHidesItsChannelsLinesAndTheFilterBoxSetsIt) {
    Open();
    Say(3, u"all");
    Say(9, u"guild");
    const std::vector<FrameId> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    PrefSetFlag(8, 1);   // channel 3
    EXPECT_FALSE(FrameIsShown(lines[0]));
    EXPECT_TRUE(FrameIsShown(lines[1]));
    PrefSetFlag(8, 0);
    EXPECT_TRUE(FrameIsShown(lines[0]));
    // Clearing the guild box (child 1, channel 9) sets flag 7.
    const FrameId box = FrameGetChild(Child(GM_CHAT_CHILD_FILTERS), 1);
    FrameMsgNotify(box, 8, 0, 0);
    EXPECT_EQ(PrefGetFlag(7), 1u);
    EXPECT_FALSE(FrameIsShown(lines[1]));
}

// Switching time stamps on sets every line again from the kept history: each shows the time it
// arrived, not the time of the switch.
TEST_F(GmChatTest, TimeStampsShowEachLinesArrivalTime) {
    constexpr uint64_t HOUR = 36000000000ull;
    const uint64_t arrived = TIME_REALTIME_2001 + 9 * HOUR;
    TimeUseContextClock();
    TimeSetContextTime(arrived, 0);
    for (const char16_t* text : {u"first", u"second"})
        CtChatLogAdd(TextEncodeParams(8, TEXT_PARAM_STR_FIRST, text, 0), 3);
    Open();   // the log loads the kept lines
    TimeAdvanceMs(2 * 3600 * 1000);
    const uint32_t flags = OsTimeGetLocaleFormat();
    const std::u16string then = ChatCoded(ConstTimeFormatTimeOfDay(arrived, flags));
    const std::u16string now = ChatCoded(ConstTimeFormatTimeOfDay(arrived + 2 * HOUR, flags));
    ASSERT_NE(then, now);
    PrefSetFlag(86, 1);
    const std::vector<FrameId> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (FrameId line : lines) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(line, 0), &coded);
        const std::u16string text(coded.Ptr(), coded.Count());
        EXPECT_NE(text.find(then.substr(0, then.size() - 1)), std::u16string::npos);
        EXPECT_EQ(text.find(now.substr(0, now.size() - 1)), std::u16string::npos);
    }
    TimeUseSystemClock();
}

TEST_F(GmChatTest, TemplateLinksBecomeThreeAnchorsOffChannels3And12) {
    const std::u16string disclaimers[2] = {u"Skills: ", u"Gear: "};
    struct Case {
        uint32_t channel;
        const char16_t* in;
        const char16_t* out;
        size_t links;
    };
    const Case cases[] = {
        {3, u"Bob: <quote>see [Fire;SKILLS]", u"Bob: <quote=17>see [Fire;SKILLS]", 0},
        {12, u"<quote>[Fire;SKILLS]", u"<quote=13>[Fire;SKILLS]", 0},
        {0, u"Bob: <quote>see [Fire;SKILLS] ok",
         u"Bob: <quote=4>see <a=2 color=@Quest>[Skills: </a><a=2 color=4292927712>"
         u"<quote=4>Fire</a><a=2 color=@Quest>]</a><quote=3> ok",
         1},
        // Each paragraph of a channel 11 line's quoted part is a run of its own.
        {11, u"Ann: <quote>one<p>two<p>three", u"Ann: <quote=3>one<quote=3>two<quote=5>three", 0},
        // A code that is no template ends the scan: the rest stays quoted text.
        {0, u"<quote>[A;nope] [Fire;SKILLS]", u"<quote=22>[A;nope] [Fire;SKILLS]", 0},
        {0, u"no quote [Fire;SKILLS]", u"no quote [Fire;SKILLS]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        std::u16string text = c.in;
        std::vector<GmChatLink> links;
        GmChatRewriteDecoded(c.channel, &text, &links, disclaimers);
        EXPECT_EQ(text, c.out);
        ASSERT_EQ(links.size(), c.links);
        if (c.links) {
            EXPECT_EQ(links[0].anchor, 2u);
            EXPECT_EQ(links[0].code, u"SKILLS");
            EXPECT_EQ(links[0].name, u"Fire");
            EXPECT_EQ(links[0].type, 0u);
        }
    }
}

}   // namespace
