// The social dialogs on a scripted world: the vote's ticked and sent reason, the select-mission
// choice (never the random entry's 0, never a mission the tables lack), and the friends dialog
// following the friends list: its groups, the add boxes' limits, a typed name that is known, the
// collapsed groups that outlive the dialog and the re-authentication panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Rand.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlView.h"
#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/friend/Friend.h"
#include "qv/friend/tests/FriendEvents.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/download/Download.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/dialog/UiReauth.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/download/Download.h"
#include "qv/ui/game/social/GmSocial.h"

namespace {

// Drives the vote, select-mission and friends dialogs as live frames while fakes answer for the
// game connection, the mission client and the character client. The fixture resets the preferences
// and the friend table, opens a dialog under the parent frame and finds its controls by child
// code. Tests press those controls or post server messages, then compare what the dialog shows
// with what the fakes recorded. Derived fixtures add mission and foe lists with a record of
// accepted choices, or helpers that post friend entries and read the rows back. The records grow
// until a test clears them.
struct SocialFake {
    SocialFake() {
        // The id has to match the name slot filled below, or the lookup of the player's own name
        // finds nothing.
        mission.playerId = 3;
        // Coded, as the character client keeps it.
        client.playerNames[3] = CodedPlayerName();
    }

    CGcFake gc;
    CMissionCliFake mission;
    CCharCliFake client;
    // An alias into gc, so clearing it clears the fake's own record. A copied SocialFake would
    // still refer to the first one's calls.
    std::vector<std::string>& requests =
        gc.friendCalls;   // what the friends list asked of the server

    // The pointer is a function static returned by reference, so SetUp and TearDown assign through
    // the call. It starts as null.
    static SocialFake*& Current() {
        static SocialFake* s_current;
        return s_current;
    }
    // Dereferences without a check, so it may be used only between SetUp and TearDown.
    static SocialFake& F() { return *Current(); }
    static const char16_t* CodedPlayerName() {
        // Static, so the pointer returned stays good after the call, for the name slot as well as
        // for a decoder mapping made later.
        static const std::u16string s_coded =
            TextEncodeParams(2729, TEXT_PARAM_STR_FIRST, u"Aster Vale", 0);
        return s_coded.c_str();
    }
};

class GmSocialTest : public UiCtlTest {
protected:
    // Preferences are reset before they are initialised, so a reason stored by an earlier test
    // cannot decide which button is ticked here. The friend table is emptied after construction
    // for the same reason.
    void SetUp() override {
        UiCtlTest::SetUp();
        PrefTestReset();
        PrefInitialize();
        SocialFake::Current() = &m_fake;
        FriendTableConstruct();
        FriendTableClear();
    }
    // The dialog goes first, while the friend table and the fakes it may ask are still in place.
    // Many tests end with the dialog closed by itself, hence the validity check.
    void TearDown() override {
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        FriendTableClear();
        SocialFake::Current() = nullptr;
        PrefTestReset();
        UiCtlTest::TearDown();
    }

    // Remembers the frame in m_dialog, which Child and TearDown use, so a second call makes them
    // lose sight of the first dialog. The layout is updated here so that callers can read
    // rectangles at once.
    FrameId Open(FFrameProc proc, const void* param) {
        m_dialog = FrameCreate(m_parent, 0, 30, proc, const_cast<void*>(param), nullptr);
        const Vector2 pos = {100, 50}, size = {520, 500};
        FrameSetRect(m_dialog, &pos, &size);
        FrameLayoutUpdate();
        return m_dialog;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }

    SocialFake m_fake;
    FrameId m_dialog = 0;
};

// ---- Vote ----

TEST_F(GmSocialTest, VoteTicksAndSendsAReasonItOffers) {
    // stored and sent are reason numbers, while tickedButton is a place on screen: reason 5 sits
    // at index 4 of the order below. With leechAllowed 0 the button for reason 3 is disabled, so a
    // stored 3 falls back to button 0, which sends 2. A stored 9 matches no button and falls back
    // the same way.
    struct Case {
        uint32_t stored;
        uint32_t leechAllowed;
        uint32_t tickedButton;
        uint32_t sent;
    };
    // Buttons in screen order stand for reasons 2, 1, 4, 0, 5, 3.
    for (const Case& c : {Case{5, 1, 4, 5}, Case{3, 1, 5, 3}, Case{3, 0, 0, 2}, Case{0, 0, 3, 0},
                          Case{9, 1, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " leech " << c.leechAllowed);
        PrefSetValue(29, c.stored);
        // The fake lives through the whole loop; without this the second case would also see the
        // first case's vote.
        m_fake.client.calls.clear();
        const GmVoteCreate create = {c.leechAllowed, u"Brindle Ash"};
        Open(VoteDlgProc, &create);
        EXPECT_EQ(FrameIsEnabled(Child(5)), c.leechAllowed != 0);
        for (uint32_t button = 0; button < 6; ++button)
            EXPECT_EQ(CtlMsgGet72(Child(button)), button == c.tickedButton ? 1u : 0u) << button;
        const FrameId dialog = m_dialog;
        // The press destroys the dialog inside the call, so afterwards the id is good for a
        // validity check and nothing else.
        CtlMsg70(Child(7));   // vote
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_EQ(m_fake.client.calls,
                  (std::vector<std::string>{"vote Brindle Ash " + std::to_string(c.sent)}));
        // The preference keeps what the player chose last.
        EXPECT_EQ(PrefGetValue(29), c.stored);
    }
}

TEST_F(GmSocialTest, VoteRemembersTheChosenReasonForTheNextDialog) {
    PrefSetValue(29, 2);
    const GmVoteCreate create = {1, u"Brindle Ash"};
    Open(VoteDlgProc, &create);
    CtlMsg70(Child(2));   // reason 4
    // The click itself stores the reason, before any vote. The cancel below does not take it back,
    // and the reopened dialog ticks button 2 from it.
    EXPECT_EQ(PrefGetValue(29), 4u);
    EXPECT_EQ(CtlMsgGet72(Child(2)), 1u);
    EXPECT_EQ(CtlMsgGet72(Child(0)), 0u);
    CtlMsg70(Child(6));   // cancel sends nothing
    EXPECT_TRUE(m_fake.client.calls.empty());
    Open(VoteDlgProc, &create);
    EXPECT_EQ(CtlMsgGet72(Child(2)), 1u);
}

// ---- Select mission ----

class GmSelectMissionTest : public GmSocialTest {
protected:
    void SetUp() override {
        // The random entries draw from the context's generator.
        m_propFlags = PROP_CREATE_INTERACTIVE;
        GmSocialTest::SetUp();
        DownloadSetEnabled(0);   // the entries' thumbnails ask for their pictures; no file client
        // The first number is the foe id that comes back with a choice, so the tests look for 40
        // or 50.
        m_lists.foes.Add({40, 1, 2});
        m_lists.foes.Add({50, 3, 4});
        // Notification 6 carries the mission in p1 and the foe in p2. With m_closeOnChoice set,
        // the dialog is destroyed inside its own notification, so its code must cope with being
        // gone when the call returns.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            if (notify.notifyId == 6)
                m_chosen.emplace_back(uint32_t(notify.p1), uint32_t(notify.p2));
            if (m_closeOnChoice && FrameIsValid(notify.childId))
                FrameDestroy(notify.childId);
        });
    }
    void TearDown() override {
        // The switch is not part of the fixture, so it has to be put back for the tests that
        // follow.
        DownloadSetEnabled(1);
        GmSocialTest::TearDown();
    }
    FrameId List() const { return CtlViewGetPage(Child(2)); }
    FrameId Drop() const { return FrameGetChild(Child(3), 0); }
    // An entry's child code is its mission id, with 0 for the random entry. The walk keeps child
    // order, so a comparison checks the order as well as the content.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (FrameId at = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); at;
             at = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, at))
            codes.push_back(FrameGetChildCode(at));
        return codes;
    }

    GmSelectMissionLists m_lists;
    std::vector<std::pair<uint32_t, uint32_t>> m_chosen;
    bool m_closeOnChoice = false;
};

TEST_F(GmSelectMissionTest, RandomEntryPicksAListedMissionAndIdsTheTablesLackAreLeftOut) {
    for (uint32_t mission : {5u, 0u, 877u, 7u, 4000u})
        m_lists.missions.Add(mission);
    const GmSelectMissionCreate create = {&m_lists};
    RandSeed(7, 11);   // the same picks every run
    for (uint32_t round = 0; round < 4; ++round) {
        Open(SelectMissionDlgProc, &create);
        // Of the five ids added, 0, 877 and 4000 are dropped. The 0 seen here is the random entry
        // that the dialog puts in front by itself.
        EXPECT_EQ(Codes(), (std::vector<uint32_t>{0, 5, 7}));
        // The random entry is selected, and the random foe item.
        FrameMsgSend(List(), 88, FrameMsgWord(0), nullptr);
        CtlMsg70(Child(0));
        EXPECT_FALSE(FrameIsValid(m_dialog));
    }
    ASSERT_EQ(m_chosen.size(), 4u);
    // Both picks must be resolved before the notification is sent; a 0 in either place would mean
    // that the random entry itself got out.
    for (const auto& [mission, foe] : m_chosen) {
        EXPECT_TRUE(mission == 5 || mission == 7) << mission;
        EXPECT_TRUE(foe == 40 || foe == 50) << foe;
    }
}

TEST_F(GmSelectMissionTest, WithoutAMissionTheDialogGoesUnshown) {
    m_lists.missions.Add(877);
    const GmSelectMissionCreate create = {&m_lists};
    const FrameId dialog = Open(SelectMissionDlgProc, &create);
    // The dialog is hidden at first and destroyed on a later step, not during creation, so the
    // creator can still use the id it was given.
    EXPECT_FALSE(FrameIsShown(dialog));
    Step(16);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(m_chosen.empty());
}

TEST_F(GmSelectMissionTest, DoubleClickSelectsAndAcceptsWithTheChosenFoe) {
    m_lists.missions.Add(5);
    m_lists.missions.Add(7);
    const GmSelectMissionCreate create = {&m_lists};
    m_closeOnChoice = true;   // the parent closes the dialog itself: it is destroyed once
    Open(SelectMissionDlgProc, &create);
    CtlMsgSet81(Drop(), 2);   // the second option
    const FrameId entry = CtlFrameListGetItemFrameId(List(), 5);
    ASSERT_TRUE(entry);
    // Brings the entry's rectangle up to date, since the double click is aimed at its centre.
    FrameLayoutUpdate();
    const RectF rect = FrameGetFrameRect(entry);
    MouseDown({(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2}, 0, 0, true);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    // One pair proves that the double click both selected and accepted, and that it did so once.
    // Drop list item 2 gives the second foe, 50.
    EXPECT_EQ(m_chosen, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 50}}));
}

// ---- Friends ----

class GmFriendsTest : public GmSocialTest {
protected:
    // Copies no terminator. The messages are zeroed beforehand, which ends the text as long as the
    // slot is longer than the name.
    static void Copy(char16_t* slot, const std::u16string& text) {
        std::char_traits<char16_t>::copy(slot, text.c_str(), text.size());
    }
    // The server's answer that the entry is in the category now.
    static void Answer(uint32_t category, uint8_t key, const std::u16string& name) {
        GcFriendResult msg{};
        // Category 1 makes the entry a friend, 2 ignores it and 0 takes it off the list. The key
        // identifies the entry, so posting key 7 with 1 and then with 2 moves it instead of adding
        // another.
        msg.type = category;
        msg.friendId[0] = key;
        msg.friendId[1] = 1;
        Copy(msg.characterName, name);
        Copy(msg.friendName, name);
        FriendTestPost(GC_CODE_FRIEND, msg);
    }
    static void Status(uint8_t key, const std::u16string& name, uint32_t status) {
        GcServerPairNotice msg{};
        msg.id[0] = key;
        msg.id[1] = 1;
        Copy(msg.name1, name);
        Copy(msg.name2, name);
        msg.a = status;
        FriendTestPost(GC_CODE_SERVER_PAIR, msg);
    }
    // Gives distinct names for n below 676: 0 becomes "Friend Aa", 27 "Friend Bb" and 99 "Friend
    // Vd".
    static std::u16string Name(uint32_t n) {
        return u"Friend " + std::u16string(1, u'A' + n % 26) + std::u16string(1, u'a' + n / 26);
    }

    FrameId OpenFriends() { return Open(FriendsDlgProc, nullptr); }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(Child(0), 0)); }
    // Item 1 of the page is the player's header, so the groups begin at item 2. Group 0 holds
    // friends online, 1 those offline, 2 the ignored and 3 the recent ones.
    FrameId Group(uint32_t index) const { return CtlFrameListGetItemFrameId(Page(), 2 + index); }
    FrameId Box(uint32_t index, uint32_t code) const { return FrameGetChild(Group(index), code); }
    // Row codes are the friend table's own ids, not the keys used in the messages. They come in
    // child order, so comparing them also tests the sorting.
    std::vector<uint32_t> Rows(uint32_t index) const {
        std::vector<uint32_t> ids;
        const FrameId rows = FrameGetChild(Group(index), 3);
        for (FrameId at = FrameGetRelative(rows, FRAME_REL_CHILD_FIRST, 0); at;
             at = FrameGetRelative(rows, FRAME_REL_CHILD_NEXT, at))
            ids.push_back(FrameGetChildCode(at));
        return ids;
    }
    void Enter(FrameId box, const char16_t* text) {
        CtlEditSetText(box, text);
        FrameMsgNotify(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    }
};

TEST_F(GmFriendsTest, AddBoxesCloseAtAHundredFriendsAndTwentyIgnored) {
    struct Case {
        uint32_t category;
        uint32_t limit;
        uint32_t group;
        uint32_t box;
    };
    for (const Case& c : {Case{1, 100, 0, 1}, Case{2, 20, 2, 2}}) {
        SCOPED_TRACE(c.category);
        FriendTableClear();
        OpenFriends();
        // Stops one short of the limit: for 100 it posts keys 1 to 99, and the box must still be
        // open. The next answer, key 100, closes it.
        for (uint32_t n = 0; n + 1 < c.limit; ++n)
            Answer(c.category, uint8_t(n + 1), Name(n));
        EXPECT_TRUE(FrameIsShown(Box(c.group, c.box)));
        Answer(c.category, uint8_t(c.limit), Name(c.limit - 1));
        EXPECT_FALSE(FrameIsShown(Box(c.group, c.box)));
        // The answer to a request of the other box re-enables the boxes, and opens none.
        FrameMsgBroadcast(FRIEND_UI_MSG_REFUSED, nullptr, nullptr);
        EXPECT_FALSE(FrameIsShown(Box(c.group, c.box)));
        FrameDestroy(m_dialog);
        // A dialog opened on a full list starts with the box closed; a removal opens it.
        OpenFriends();
        EXPECT_FALSE(FrameIsShown(Box(c.group, c.box)));
        // Key 1 with category 0 removes the first entry added, which brings the count back to one
        // below the limit.
        Answer(0, 1, Name(0));
        EXPECT_TRUE(FrameIsShown(Box(c.group, c.box)));
        FrameDestroy(m_dialog);
    }
    m_dialog = 0;
}

TEST_F(GmFriendsTest, ATypedNameThatIsKnownMovesItsEntry) {
    Answer(1, 7, u"Ann Vale");
    OpenFriends();
    m_fake.requests.clear();
    Enter(Box(2, 2), u"  ann   vale ");   // normalised to the known name
    Enter(Box(0, 1), u"bo reed");
    // A known name becomes a change of category for key 7, under its stored spelling. An unknown
    // one becomes an add, with its capitals put right and used for both names.
    EXPECT_EQ(m_fake.requests,
              (std::vector<std::string>{"set 7 Ann Vale 2", "add Bo Reed Bo Reed 1"}));
    // Sent boxes wait for the answer; the answer empties and enables them.
    EXPECT_FALSE(FrameIsEnabled(Box(0, 1)));
    // This answers the ignore box's request, yet it frees the friend box too, although nothing has
    // come back for Bo Reed.
    Answer(2, 7, u"Ann Vale");
    EXPECT_TRUE(FrameIsEnabled(Box(0, 1)));
    EXPECT_EQ(Rows(2).size(), 1u);
    EXPECT_TRUE(Rows(0).empty());
    EXPECT_TRUE(Rows(1).empty());
}

TEST_F(GmFriendsTest, RowsFollowStatusAndSortByNameAndEmptyGroupsHide) {
    Answer(1, 1, u"Cora");
    Answer(1, 2, u"Abel");
    Answer(1, 3, u"Bryn");
    OpenFriends();
    // Look the ids up while the entries exist: the result is dereferenced unchecked, and two of
    // these friends are removed further down.
    const uint32_t cora = FriendFindByName(u"Cora")->friendId;
    const uint32_t abel = FriendFindByName(u"Abel")->friendId;
    const uint32_t bryn = FriendFindByName(u"Bryn")->friendId;
    EXPECT_EQ(Rows(1), (std::vector<uint32_t>{abel, bryn, cora}));
    EXPECT_TRUE(FrameIsShown(Group(0)));    // no one online: the add box shows on its own
    EXPECT_FALSE(FrameIsShown(Group(3)));   // no rows, no box: hidden
    EXPECT_FALSE(FrameIsShown(Group(4)));
    Status(2, u"Abel", 1);
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{abel}));
    EXPECT_EQ(Rows(1), (std::vector<uint32_t>{bryn, cora}));
    Answer(0, 3, u"Bryn");
    Answer(0, 1, u"Cora");
    EXPECT_TRUE(Rows(1).empty());
    EXPECT_FALSE(FrameIsShown(Group(1)));   // the offline friends have no box
    GmFriendAddRecent(3, u"Dale");
    EXPECT_EQ(Rows(3).size(), 1u);
    EXPECT_TRUE(FrameIsShown(Group(3)));
}

TEST_F(GmFriendsTest, ACollapsedGroupStaysCollapsedWhenTheDialogOpensAgain) {
    Answer(1, 1, u"Cora");
    OpenFriends();
    const FrameId header = FrameGetChild(Group(1), 4);
    CtlMsg70(FrameGetChild(header, 0));   // the expand button closes the group
    // Collapsing hides the rows alone. The group and its header stay visible, or there would be no
    // button left to open it with.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(1), 3)));
    FrameDestroy(m_dialog);
    OpenFriends();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(1), 3)));
    EXPECT_TRUE(FrameIsShown(Group(1)));
    // The frames are fetched again because the ones found earlier went with the first dialog.
    CtlMsg70(FrameGetChild(FrameGetChild(Group(1), 4), 0));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(1), 3)));
}

TEST_F(GmFriendsTest, WithoutTheAuthenticationConnectionThePanelStandsInForTheList) {
    m_fake.gc.activeCharacter = 0;
    OpenFriends();
    EXPECT_FALSE(Child(0));
    EXPECT_TRUE(Child(1));
    uint32_t ready = 1;
    FrameMsgAppEvent event = {GC_CODE_CHARACTER_STATE, 0, sizeof ready, &ready};
    Send(m_dialog, FRAME_MSG_APP_EVENT, &event);
    EXPECT_TRUE(Child(0));
    EXPECT_FALSE(Child(1));
    // The event points at ready, so changing the variable is enough to send the opposite state
    // with the same event.
    ready = 0;
    Send(m_dialog, FRAME_MSG_APP_EVENT, &event);
    EXPECT_FALSE(Child(0));
    EXPECT_TRUE(Child(1));
}

TEST_F(GmFriendsTest, TheHeaderShowsThePlayersNameAndSetsTheStatus) {
    CFrameFakeDecoder::Map(SocialFake::CodedPlayerName(), u"Aster Vale");
    FriendSetPlayerStatus(2);
    OpenFriends();
    const FrameId header = CtlFrameListGetItemFrameId(Page(), 1);
    TArray<char16_t> shown;
    CtlTextGetDecodedText(FrameGetChild(header, 0), &shown);
    EXPECT_EQ(std::u16string(shown.Ptr()), u"Aster Vale");
    const FrameId list = FrameGetChild(header, 2);
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    m_fake.requests.clear();
    // Item 1 asks for status 3, whereas status 2 showed as selection 2, so list positions and
    // status values are not interchangeable.
    FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(m_fake.requests, (std::vector<std::string>{"status 3"}));
}

TEST_F(GmFriendsTest, RenameBoxRefusesFilteredNamesAndClosesOnlyWhenTheServerAgrees) {
    Answer(1, 7, u"Ann Vale");
    OpenFriends();
    const uint32_t ann = FriendFindByName(u"Ann Vale")->friendId;
    FrameMsgNotify(FrameGetChild(FrameGetChild(Group(1), 3), ann), 6, 5, 0);   // rename
    const FrameId box = Child(5);
    ASSERT_TRUE(box);
    const FrameId edit = FrameGetChild(box, 5), accept = FrameGetChild(box, 0);
    const FrameId warning = FrameGetChild(box, 6);
    // Gives an empty string both for a hidden warning and for a shown one without text, so a
    // non-empty result means the player really sees something.
    const auto warned = [&] {
        TArray<char16_t> coded;
        FrameMsgSend(warning, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return FrameIsShown(warning) && coded.Count() ? std::u16string(coded.Ptr())
                                                      : std::u16string();
    };
    struct Case {
        const char16_t* typed;
        bool acceptable;
        std::u16string warning;
    };
    // The refused name comes first, so the accepted one after it also proves that the warning goes
    // away. An empty name is refused without a warning.
    for (const Case& c : {Case{u"Crap Ann", false, TextEncodeParams(1275, 7, u"Crap Ann", 0)},
                          Case{u"Annie", true, u""}, Case{u"", false, u""}}) {
        SCOPED_TRACE(TestNarrow(c.typed));
        CtlEditSetText(edit, c.typed);
        FrameMsgNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        EXPECT_EQ(FrameIsEnabled(accept), c.acceptable);
        EXPECT_EQ(warned(), c.warning);
    }
    CtlEditSetText(edit, u"Annie");
    FrameMsgNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    m_fake.requests.clear();
    CtlMsg70(accept);
    EXPECT_EQ(m_fake.requests, (std::vector<std::string>{"rename 7 Annie"}));
    EXPECT_FALSE(FrameIsEnabled(edit));
    // The second member is the result: 37 keeps the box open, enabled and with a warning, while 0
    // closes it.
    FriendMsgRenamed refused = {u"Annie", 37};
    FrameMsgBroadcast(FRIEND_UI_MSG_RENAMED, &refused, nullptr);
    EXPECT_TRUE(FrameIsValid(box));
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_FALSE(warned().empty());
    FriendMsgRenamed done = {u"Annie", 0};
    FrameMsgBroadcast(FRIEND_UI_MSG_RENAMED, &done, nullptr);
    EXPECT_FALSE(FrameIsValid(box));
}

using GmFriendsDeathTest = GmFriendsTest;

TEST_F(GmFriendsDeathTest, ASecondDialogIsAFault) {
    OpenFriends();
    // Child code 31 differs from the open dialog's 30, so the fault comes from the instance count
    // and not from a code used twice. The statement runs in a child process, which leaves the
    // first dialog here for TearDown.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 31, FriendsDlgProc, nullptr, nullptr),
                 "!s_instanceCount\\+\\+");
}

}   // namespace
