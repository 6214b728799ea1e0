// The message of the day: invisible until the server's territory is known, the announcement
// file's sections filtered by territory and language, the yearly windows (the one across the new
// year on both sides of it), the weekly rotations, and the entries folding open.
#include <gmock/gmock.h>

#include <algorithm>

#include "base/rtl/Time.h"
#include "engine/controls/CtlFrameList.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks which entries the message of the day lists for a given clock, territory, language and
// announcement file. A test first prepares that state and then opens the dialog; the loops destroy
// one dialog before they open the next, so that it is built anew from the changed state. Entries()
// reads the list back through item messages, and Announcements() and DatedHeaderIds() sort the
// result by header text id, where NO_TEXT marks a header that came from the file. The clock, the
// language and ActClientLog are global, not members of the fixture.
constexpr uint32_t NO_TEXT = CONST_TEXT_NONE;

// Seconds since 2001-01-01 UTC of a day of 2026 or 2027 and an hour.
uint64_t RealTimeOf(uint32_t year, uint32_t dayOfYear, uint32_t hour) {
    // dayOfYear counts from 0, so 1 January is 0 and 30 June 2026 is 180. The years 2001 to 2025
    // give 25 * 365 + 6 leap days = 9131 days, and 10 January 2026 at noon is (9131 + 9) * 86400 +
    // 43200 = 789739200 seconds.
    uint32_t days = 0;
    // Dividing by 4 is enough of a leap year rule up to 2099; 2100 would be counted wrongly.
    for (uint32_t y = 2001; y < year; ++y)
        days += (y % 4 == 0) ? 366 : 365;
    const uint64_t seconds = uint64_t(days + dayOfYear) * 86400 + uint64_t(hour) * 3600;
    // Real time runs in units of 100 ns, 10 million to the second. The 64-bit operands matter,
    // since the product is far beyond 32 bits.
    return TIME_REALTIME_2001 + seconds * 10000000ull;
}

// The exact key needs each of its tokens to match, the partial key just one. ChatFilter has
// neither header nor text and appears in no expected list, and LocMars is a token that no
// territory answers to.
const char16_t* const FILE_TEXT =
    u"[ChatFilter]\r\nword=Censor\r\n"
    u"[Everyone]\r\nheader=For all\r\ntext=Body all\r\n"
    u"[EnglishAmerica]\r\nexact=LangEnglish LocAmerica\r\nheader=English in America\r\ntext=B\r\n"
    u"[Korea]\r\nexact=LocKorea\r\nheader=Korea\r\ntext=B\r\n"
    u"[EuropeOrKorea]\r\npartial=LocEurope\tLocKorea\r\nheader=Europe or Korea\r\ntext=B\r\n"
    u"[Unknown]\r\nexact=LangEnglish LocMars\r\nheader=Never\r\ntext=B\r\n";

class ActMotdTest : public ActDlgArchiveTest {
protected:
    void SetUp() override {
        ActDlgArchiveTest::SetUp();
        // The announcements are a profile read by path from the archive, which the file double
        // would answer in its place; the art the dialog asks for is not in the archive either.
        TestFilesRemove();
        // The context clock has to be in use before its time is set, and TearDown returns to the
        // system clock so that later tests do not inherit the frozen date.
        TimeUseContextClock();
        // 10 January: no yearly window is open. The clock is set once and only moves on.
        TimeSetContextTime(RealTimeOf(2026, 9, 12), 0);
        TextSetLanguage(0);
    }
    void TearDown() override {
        TimeUseSystemClock();
        ActDlgArchiveTest::TearDown();
    }
    static void SetClock(uint64_t realTime) {
        // The clock cannot go back: the unsigned difference below would wrap to a huge value. A
        // failed assertion here leaves this helper but not the calling test.
        ASSERT_GE(realTime, TimeGetRealTime());
        uint64_t ms = (realTime - TimeGetRealTime()) / 10000;
        while (ms) {
            // TimeAdvanceMs gets a 32-bit step, which holds less than 50 days, so long moves are
            // split into pieces of about 12.4 days. From 10 January to 30 June are 171 days or
            // 14774400000 ms, which takes 14 steps.
            const uint32_t step = uint32_t(std::min<uint64_t>(ms, 0x40000000));
            TimeAdvanceMs(step);
            ms -= step;
        }
    }

    FrameId OpenMotd() {
        m_motd = FrameCreate(m_parent, 0, 3, ActMotdProc, nullptr, nullptr);
        const Vector2 pos = {400, 100}, size = {380, 400};
        FrameSetRect(m_motd, &pos, &size);
        FrameLayoutUpdate();
        return m_motd;
    }
    // The entries in list order.
    std::vector<ActMotdEntry> Entries() const {
        std::vector<ActMotdEntry> entries;
        const FrameId list = FrameGetChild(m_motd, ACT_MOTD_CHILD_LIST);
        FrameId item = 0;
        uint32_t code = 0;
        // The search hands back the item and its code; the code is the starting point for the next
        // search, and an item of 0 ends the walk.
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            const ActMotdEntry* entry = nullptr;
            FrameMsgSend(item, ACT_MOTD_ITEM_MSG_GET_ENTRY, nullptr, &entry);
            entries.push_back(*entry);
            CtlFrameListFindItem(list, CTL_FRAMELIST_REL_AFTER, code, &item, &code);
        }
        return entries;
    }
    std::vector<std::u16string> Announcements() const {
        std::vector<std::u16string> headers;
        for (const ActMotdEntry& entry : Entries())
            if (entry.headerTextId == NO_TEXT)
                headers.push_back(entry.header);
        return headers;
    }
    std::vector<uint32_t> DatedHeaderIds() const {
        std::vector<uint32_t> ids;
        // The range takes in the yearly windows alone: the rotations have ids from 100057 up, and
        // file entries carry NO_TEXT.
        for (const ActMotdEntry& entry : Entries())
            if (entry.headerTextId >= 99835 && entry.headerTextId <= 99860)
                ids.push_back(entry.headerTextId);
        return ids;
    }
    float OpacityAfterFade() {
        // 0.3 seconds must outlast the fade, because the callers compare with exactly 0 and 1.
        Update(0.3f);
        return FrameGetOpacity(m_motd);
    }

    FrameId m_motd = 0;
};

TEST_F(ActMotdTest, StaysInvisibleUntilTheServerTellsItsTerritory) {
    WriteText(ACT_MOTD_FILE_ID, FILE_TEXT);
    ActClientLog::territoryStatus = -1;
    OpenMotd();
    EXPECT_THAT(Entries(), IsEmpty());
    EXPECT_EQ(OpacityAfterFade(), 0.0f);

    ActClientLog::territoryStatus = 0;
    ActClientLog::territory = -1;   // not connected: territory 0
    const uint32_t territory = 0;
    // The reply makes the open dialog fill its list and fade in, without being created again.
    Reply(GC_CODE_SERVER_TERRITORY, &territory, sizeof territory);
    EXPECT_THAT(Announcements(), ElementsAre(u"For all", u"English in America"));
    EXPECT_EQ(OpacityAfterFade(), 1.0f);
    const std::vector<ActMotdEntry> entries = Entries();
    // Just the first entry starts unfolded.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].expanded, i == 0 ? 1u : 0u);
}

TEST_F(ActMotdTest, SectionsFollowTerritoryAndLanguageAndUnknownTokensDropTheirSection) {
    WriteText(ACT_MOTD_FILE_ID, FILE_TEXT);
    struct Case {
        int32_t territory;
        uint32_t language;
        std::vector<std::u16string> shown;
    };
    // Territory 1 matches LocKorea and territory 2 LocEurope. Language 3 in territory 0 loses the
    // English in America section although its territory fits, because exact wants both tokens.
    const Case cases[] = {
        {0, 0, {u"For all", u"English in America"}},
        {0, 3, {u"For all"}},
        {1, 0, {u"For all", u"Korea", u"Europe or Korea"}},
        {2, 3, {u"For all", u"Europe or Korea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.territory << "/" << c.language);
        ActClientLog::territory = c.territory;
        TextSetLanguage(c.language);
        OpenMotd();
        EXPECT_EQ(Announcements(), c.shown);
        FrameDestroy(m_motd);
    }
    TextSetLanguage(0);
}

// The file's texts become literal parameters: characters below 10, tabs among them, are dropped.
TEST_F(ActMotdTest, ControlCharactersOfTheFileAreDropped) {
    // The body literal is split after \x02 because the d that follows is a hex digit and would
    // otherwise be read as part of the escape.
    WriteText(ACT_MOTD_FILE_ID,
              u"[Tabbed]\r\nheader=For\tall\x01\r\ntext=Bo\x02"
              u"dy\r\n");
    ActClientLog::territory = 0;
    OpenMotd();
    EXPECT_THAT(Announcements(), ElementsAre(u"Forall"));
    const std::vector<ActMotdEntry> entries = Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(std::u16string(entries[0].body), u"Body");
}

TEST_F(ActMotdTest, MissingFileLeavesTheDatedAndRotatingEntries) {
    SetClock(RealTimeOf(2026, 180, 12));   // 30 June: the summer window
    OpenMotd();
    EXPECT_THAT(Announcements(), IsEmpty());
    EXPECT_THAT(DatedHeaderIds(), ElementsAre(99845u));
    // Rotations come last, the first before the second.
    const std::vector<ActMotdEntry> entries = Entries();
    // Without two entries the index size() - 2 below would wrap around.
    ASSERT_GE(entries.size(), 2u);
    for (const ActMotdEntry& entry : entries)
        EXPECT_NE(entry.headerTextId, NO_TEXT);
    EXPECT_GE(entries[entries.size() - 2].headerTextId, 100069u);
    EXPECT_LE(entries.back().headerTextId, 100068u);
    EXPECT_GE(entries.back().headerTextId, 100057u);
}

TEST_F(ActMotdTest, WindowAcrossTheNewYearShowsOnBothSides) {
    struct Case {
        uint64_t when;
        std::vector<uint32_t> ids;
    };
    // The cases must stay in ascending time, since SetClock refuses to go back. In the window of
    // 99859 the closing day comes earlier in the calendar than the opening day, so both 31
    // December and 1 January are tried, and then an hour past its end.
    const Case cases[] = {
        {RealTimeOf(2026, 90, 8), {99839}},            // 1 April
        {RealTimeOf(2026, 91, 8), {}},                 // 2 April, after 07:00
        {RealTimeOf(2026, 105, 20), {99841, 99843}},   // 16 April: two windows overlap
        {RealTimeOf(2026, 364, 12), {99859}},          // 31 December
        {RealTimeOf(2027, 0, 12), {99859}},            // 1 January
        {RealTimeOf(2027, 1, 21), {}},                 // 2 January, after 20:00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        SetClock(c.when);
        OpenMotd();
        EXPECT_EQ(DatedHeaderIds(), c.ids);
        FrameDestroy(m_motd);
    }
}

TEST_F(ActMotdTest, HeaderOrButtonFoldsTheEntry) {
    WriteText(ACT_MOTD_FILE_ID, u"[A]\r\nheader=H\r\ntext=T\r\n");
    OpenMotd();
    const FrameId list = FrameGetChild(m_motd, ACT_MOTD_CHILD_LIST);
    // Item 0 is the file's entry, which starts unfolded as the first of the list; hence the body
    // is shown before the first click.
    const FrameId item = CtlFrameListGetItemFrameId(list, 0);
    ASSERT_TRUE(item);
    const FrameId body = FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BODY);
    EXPECT_TRUE(FrameIsShown(body));
    // The header's click is sent to the item as a child notification, while the button is really
    // pressed. One folds and the other unfolds, so both are shown to switch the same state, which
    // the entry's expanded field follows.
    FrameNotify click = {FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER),
                         ACT_MOTD_ITEM_CHILD_HEADER, FRAME_NOTIFY_CLICKED, 0, 0};
    Send(item, FRAME_MSG_CHILD_NOTIFY, &click);
    EXPECT_FALSE(FrameIsShown(body));
    Press(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_EXPAND));
    EXPECT_TRUE(FrameIsShown(body));
    EXPECT_EQ(Entries()[0].expanded, 1u);
}

}   // namespace
