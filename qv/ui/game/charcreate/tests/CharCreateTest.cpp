// The creation frame: which pages each state shows and when they are made, the way between the
// states, the create request with the saved slot order, and the server's answers: acceptance and
// play, refusal, and a reply too large for its record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "base/rtl/tests/support/RandFake.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/item/ItemCli.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/param/Param.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/controls/UiNameCreator.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/pregame/UiPregame.h"

namespace {

// The slot is zero-based here, but the saved order stores slot + 1, because a zero byte ends that
// order. Slot 3 therefore appears as 4 in the expected orders.
constexpr uint32_t CREATION_SLOT = 3;

// Runs the real creation frame and its context against fakes. A test acts through button notices
// and broadcasts, then reads what was sent, which notices came up to the parent and which pages
// are shown.
class CharCreateTest : public UiCtlTest {
protected:
    // The clock and the list of requests are static because the nested fakes hold no pointer to
    // the fixture. They outlive a test, so SetUp has to reset both.
    static inline uint32_t s_now;
    static inline std::vector<std::string> s_sent;

    // The neighbours the context reaches: the clock reads s_now, the profession and colour
    // requests go to s_sent, the random numbers are all 7.
    struct Clock : CEventFake {
        uint32_t TimeGetMs() override { return s_now; }
    };
    struct Chars : CCharCliFake {
        void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) override {
            s_sent.push_back("94 " + std::to_string(chapter) + " " + std::to_string(profession));
        }
    };
    struct Items : CItemCliFake {
        void ItemCliSetCreationColor(uint32_t slot, uint32_t colour) override {
            s_sent.push_back("130 " + std::to_string(slot) + " " + std::to_string(colour));
        }
    };

    // The servers' requests: the creation (game message 137 with the name, the packed appearance
    // and 0) and the play request, in the one record of what was sent.
    struct Mission : CMissionCliFake {
        // The eight bytes are copied into two words before printing, so the byte pointer needs no
        // alignment. The first word is compared with the context's appearance and the second with
        // 0.
        void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]) override {
            uint32_t words[2];
            memcpy(words, data, sizeof words);
            s_sent.push_back("137 " + TestNarrow(name) + " " + std::to_string(words[0]) + " " +
                             std::to_string(words[1]));
        }
    };
    struct Auth : CGcFake {
        void GcCreateCharacter(const char16_t* name) override {
            s_sent.push_back("play " + TestNarrow(name));
        }
    };

    // Parameters and preferences are cleared before the base SetUp, and the property flags are set
    // before it too. The fakes get their values before a test calls Create, since creating the
    // frame already deals random choices and asks for a profession.
    void SetUp() override {
        ParamReset();
        ParamParseText(u"");
        PrefTestReset();
        // The look pages deal random choices: the context's slots, the random numbers' among them.
        m_propFlags = PROP_CREATE_INTERACTIVE;
        UiCtlTest::SetUp();
        PrefInitialize();
        GcAuthMsgInitialize();
        s_now = 1000;
        s_sent.clear();
        m_rand.next = 7;
        m_cps.choices = 4;
        m_pregame = Window(FRAME_ID_ROOT, PROC_B, {0, 0}, {800, 600});
        // Stands in for the pregame window's answer: the slot is written through the out pointer,
        // while the return value is merely the handler's result.
        On(PROC_B, UI_PREGAME_MSG_GET_CREATION_SLOT, [](const FrameMsgHdr*, void*, void* out) {
            *static_cast<uint32_t*>(out) = CREATION_SLOT;
            return 0u;
        });
        // Keeps the camera modes in the order they are requested, so that a test can compare the
        // whole sequence and notice a missing or an extra change.
        On(PROC_B, UI_PREGAME_MSG_SET_MODE, [this](const FrameMsgHdr*, void* payload, void*) {
            m_modes.push_back(FrameMsgValue(payload));
            return 0u;
        });
        // The created notice carries the address of its record in p1. The record is copied inside
        // the handler, so the test can read it after the notice has returned.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notes.push_back(notify.notifyId);
            if (notify.notifyId == CHAR_CREATE_NOTIFY_CREATED)
                memcpy(&m_created, reinterpret_cast<const void*>(notify.p1), sizeof m_created);
        });
    }
    // A test that destroys its frame itself must set m_frame to 0, otherwise the frame would be
    // destroyed a second time here. The frame goes before the base fixture and the message module
    // are taken down.
    void TearDown() override {
        if (m_frame)
            FrameDestroy(m_frame);
        UiCtlTest::TearDown();
        GcAuthMsgShutdown();
        TextRecycleBuffers();
        StubTakeCalls();
        ParamReset();
        PrefTestReset();
    }

    void Create(uint32_t pvp = 0) {
        UiCharCreateParam param = {pvp, m_pregame};
        m_frame =
            FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 3, UiCharCreateProc, &param, nullptr);
        ASSERT_TRUE(m_frame);
        FrameLayoutUpdate();
    }
    CrContext* Ctx() const { return CharCreateGetContext(m_frame); }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frame, code); }
    // False both for a page that was not made yet and for one that is hidden; a test that needs to
    // tell them apart has to look at Child as well.
    bool Shown(uint32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    void Press(uint32_t code) { FrameMsgNotify(Child(code), FRAME_NOTIFY_EX, 0, 0); }
    // The server confirms the profession the context asked for: the request is over.
    static void Confirm(uint32_t profession) {
        // The profession travels in the middle word.
        uint32_t words[3] = {0, profession, 0};
        Broadcast(UI_MSG_PROFESSIONS, words);
    }
    // On to the name page with a valid name and nothing pending: Create is enabled.
    void ReadyToCreate() {
        // A profession request is open from the moment the frame is made, and Create stays
        // disabled until it is answered. Confirming comes first so that the name is the last thing
        // missing.
        Confirm(1);
        // The loop ends because Next raises the state by one per press: five presses lead from
        // state 0 to the name page in state 5.
        while (CrContextGetState(Ctx()) < 5)
            Press(CHAR_CREATE_CHILD_NEXT);
        const FrameId creator = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), 1);
        ASSERT_TRUE(creator);
        CtlEditSetText(FrameGetChild(creator, UI_NAMECREATOR_CHILD_EDIT), u"Cora Fen");
        // Validity is kept in the context apart from the text in the edit, so it is set by hand
        // and does not hang on how the name is checked.
        CrContextSetNameValid(Ctx(), true);
        ASSERT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    }
    // Unpacks the saved order. One UTF-16 unit holds two entries, low byte first, and the first
    // zero byte ends the list. The units 0x0102 and 0x0004 give 2, 1, 4; the high byte of the
    // second unit is 0 and stops the loop. A null preference gives an empty list.
    static std::vector<uint8_t> SlotOrder() {
        std::vector<uint8_t> bytes;
        const char16_t* saved = PrefGetString(PREF_STRING_SLOT_ORDER);
        for (uint32_t i = 0; saved && i < PREF_STRING_CHARS; ++i) {
            if (!uint8_t(saved[i]))
                break;
            bytes.push_back(uint8_t(saved[i]));
            if (!uint8_t(saved[i] >> 8))
                break;
            bytes.push_back(uint8_t(saved[i] >> 8));
        }
        return bytes;
    }
    // The reverse of SlotOrder; the entries must not be 0, since that would end the list early.
    static void SaveSlotOrder(const std::vector<uint8_t>& bytes) {
        // The size leaves room for at least one zero byte at the end. One entry needs (1 + 2) / 2
        // = 1 unit with a zero high byte; two entries need (2 + 2) / 2 = 2 units, the second
        // wholly zero; no entries give one zero unit.
        std::u16string text((bytes.size() + 2) / 2, 0);
        for (size_t i = 0; i < bytes.size(); ++i)
            text[i / 2] = char16_t(text[i / 2] | bytes[i] << (8 * (i % 2)));
        PrefSetString(PREF_STRING_SLOT_ORDER, text.c_str());
    }
    // The order of the calls matters: the first character added is entry 1 in the saved order, the
    // second is entry 2, and so on.
    static void AddCharacter(const char16_t* name) {
        GcCharacterEntry entry = {};
        StrCopy(entry.name, name, GC_NAME_CHARS);
        GcAuthGetAccount().characters.push_back(entry);
    }
    // The summary bytes live in a local vector, so the record's pointer is good just for the
    // length of the broadcast. Whatever the frame wants to keep it has to copy by then. The tests
    // send 40 bytes, which are accepted, and 65, which are refused.
    void Created(uint32_t summaryBytes) {
        std::vector<uint8_t> summary(summaryBytes, 6);
        MissionServerRecord record = {{1, 2, 3, 4}, u"Cora Fen", 2, summaryBytes, summary.data()};
        Broadcast(UI_MSG_MISSION_CHAR_CREATED, &record);
    }
    // Wraps the result in the event the network layer would deliver; 0 means that play was
    // granted.
    static void PlayReply(FrameId frame, uint32_t result) {
        GcCreateCharacterResult record = {};
        record.error = result;
        FrameMsgAppEvent event = {GC_CODE_CREATE_CHARACTER, 0, sizeof record, &record};
        Send(frame, FRAME_MSG_APP_EVENT, &event);
    }
    // The answer starts at 0, so a query that the frame leaves unanswered reads as no.
    uint32_t Query(uint32_t msgId) const {
        uint32_t answer = 0;
        Send(m_frame, msgId, nullptr, &answer);
        return answer;
    }

    CTestDefaultArchive m_archive;   // the play request reads the preferred server from it
    Clock m_clock;
    CRandFake m_rand;
    Chars m_chars;
    Items m_items;
    CSndFake m_sound;
    CPrefFake m_pref;
    CCpsFake m_cps;
    Mission m_mission;
    Auth m_auth;
    FrameId m_pregame = 0;
    FrameId m_frame = 0;
    std::vector<uint32_t> m_notes;
    std::vector<uint32_t> m_modes;
    UiCharCreated m_created = {};
};

// The first pass through the states makes the pages, the second has to find the same frame ids
// again. A page that was destroyed on leaving and built anew would show up as a changed id.
TEST_F(CharCreateTest, EachStateShowsItsPagesWhichAreMadeOnce) {
    Create();
    // The doll exists from the start; states 3 to 5 show it.
    ASSERT_TRUE(Child(CHAR_CREATE_CHILD_DOLL));
    struct Case {
        uint32_t state;
        std::vector<uint32_t> shown;
    };
    // The numbers in braces are child codes. Going by the codes, 9 and 14 are on show in all six
    // states, while 3, 7, 8, 0, 1 and 2 belong to a single state each.
    const Case cases[] = {
        {0, {3, 9, 10, 12, 14}},    {1, {7, 9, 12, 13, 14}},       {2, {8, 9, 12, 13, 14}},
        {3, {0, 4, 9, 12, 13, 14}}, {4, {1, 4, 5, 9, 12, 13, 14}}, {5, {2, 4, 6, 9, 11, 13, 14}},
    };
    std::vector<FrameId> made(CHAR_CREATE_PAGES, 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << c.state << " pass " << pass);
            CrContextSetState(Ctx(), c.state);
            for (uint32_t code = 0; code < CHAR_CREATE_PAGES; ++code) {
                const bool want = std::find(c.shown.begin(), c.shown.end(), code) != c.shown.end();
                EXPECT_EQ(Shown(code), want) << code;
                if (!Child(code))
                    continue;
                // Zero marks a page that has not been seen yet; the first id found becomes the one
                // that later visits must match.
                if (!made[code])
                    made[code] = Child(code);
                EXPECT_EQ(Child(code), made[code]) << code;   // made once, then shown or hidden
            }
        }
    }
    // The camera follows: opening mode 0 until the look was shaped, then 3 on the early pages.
    EXPECT_EQ(m_modes, (std::vector<uint32_t>{0, 0, 0, 2, 1, 3, 3, 3, 3, 2, 1, 3}));
}

TEST_F(CharCreateTest, NextPreviousAndCancelMoveOrEnd) {
    Create();
    EXPECT_EQ(CrContextGetState(Ctx()), 0u);
    Press(CHAR_CREATE_CHILD_NEXT);
    Press(CHAR_CREATE_CHILD_NEXT);
    EXPECT_EQ(CrContextGetState(Ctx()), 2u);
    Press(CHAR_CREATE_CHILD_PREV);
    EXPECT_EQ(CrContextGetState(Ctx()), 1u);
    // A page's double click goes on as Next does.
    FrameMsgNotify(Child(CHAR_CREATE_CHILD_PROFESSION), CR_PAGE_NOTIFY_CHOSEN, 0, 0);
    EXPECT_EQ(CrContextGetState(Ctx()), 2u);
    CrContextSetState(Ctx(), 0);
    // Leaving is refused while creation is running and allowed once it was cancelled, so the same
    // query is made on both sides of the Cancel press.
    EXPECT_EQ(Query(UI_MSG_GAME_LEAVE_QUERY), 0u);
    Press(CHAR_CREATE_CHILD_CANCEL);
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{CHAR_CREATE_NOTIFY_CANCELLED}));
    EXPECT_EQ(Query(UI_MSG_GAME_LEAVE_QUERY), 1u);
}

TEST_F(CharCreateTest, CreateWaitsForAValidNameAndNothingPending) {
    Create();
    while (CrContextGetState(Ctx()) < 5)
        Press(CHAR_CREATE_CHILD_NEXT);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    // A valid name alone is not enough, because the first profession request is still unanswered.
    // Each of the two conditions is tested while the other is missing.
    CrContextSetNameValid(Ctx(), true);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));   // chapter 3's profession
    Confirm(1);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    CrContextSetNameValid(Ctx(), false);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
}

TEST_F(CharCreateTest, SubmittingPlacesTheNewCharacterInTheSavedSlotOrder) {
    struct Case {
        const char* what;
        std::vector<const char16_t*> characters;
        std::vector<uint8_t> saved;
        std::vector<uint8_t> want;
    };
    // The new entry, 4, goes to the index that equals the number of existing names sorting before
    // Cora Fen, whatever the saved order is. In the last case {3} is first completed to {3, 1, 2};
    // Ann Able and Bo Brave sort before, so 4 goes to index 2 and gives {3, 1, 4, 2}.
    const Case cases[] = {
        {"no characters", {}, {}, {CREATION_SLOT + 1}},
        {"a name sorting last appends",
         {u"Ann Able", u"Bo Brave"},
         {2, 1},
         {2, 1, CREATION_SLOT + 1}},
        {"a name sorting between inserts",
         {u"Ann Able", u"Di Dare"},
         {1, 2},
         {1, CREATION_SLOT + 1, 2}},
        // A saved order shorter than the characters is completed before it grows.
        {"a short saved order",
         {u"Ann Able", u"Bo Brave", u"Di Dare"},
         {3},
         {3, 1, CREATION_SLOT + 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The account outlives the loop's frames, so the characters of the previous case have to
        // go first.
        GcAuthGetAccount().characters.clear();
        for (const char16_t* name : c.characters)
            AddCharacter(name);
        SaveSlotOrder(c.saved);
        Create();
        ReadyToCreate();
        // The insertion is called directly, without pressing Create, so no request goes out and
        // the saved order can be read at once.
        CharCreateInsertSlotOrder(u"Cora Fen", CREATION_SLOT);
        EXPECT_EQ(SlotOrder(), c.want);
        FrameDestroy(m_frame);
        m_frame = 0;
    }
}

TEST_F(CharCreateTest, TheCreatedCharacterIsPlayedAndHandedOn) {
    Create();
    ReadyToCreate();
    // Drops the profession and colour requests made on the way here, so the list compared below
    // holds nothing but the submission.
    s_sent.clear();
    Press(CHAR_CREATE_CHILD_CREATE);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));   // pages disabled
    Press(CHAR_CREATE_CHILD_CREATE);                                // a second press: nothing
    const std::string create =
        "137 Cora Fen " + std::to_string(CrContextGetAppearance(Ctx())) + " 0";
    EXPECT_EQ(s_sent, (std::vector<std::string>{create}));
    // Acceptance does three things in one go: it saves the name as a preference, puts up the
    // waiting box and sends the play request.
    Created(40);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Cora Fen");
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_PLAY_WAIT));
    EXPECT_EQ(s_sent, (std::vector<std::string>{create, "play Cora Fen"}));
    // The close query answers 1 while the play reply is awaited and goes back to 0 when the reply
    // has come.
    EXPECT_EQ(Query(UI_MSG_GAME_CLOSE_QUERY), 1u);
    // Submitted: the context sends nothing more.
    s_sent.clear();
    // A request, a full second and a render pass together give a held-back profession both the
    // time and the occasion to go, so an empty list shows that submission stopped it.
    CrContextRequestProfession(Ctx(), 4);
    s_now += 1000;
    Send(m_frame, FRAME_MSG_RENDER_BEGIN, nullptr);
    EXPECT_TRUE(s_sent.empty());

    PlayReply(m_frame, 0);
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_PLAY_WAIT));
    EXPECT_EQ(Query(UI_MSG_GAME_CLOSE_QUERY), 0u);
    // An assertion and not an expectation, because m_created is filled by this notice alone and
    // the checks below would otherwise read zeros.
    ASSERT_EQ(m_notes, (std::vector<uint32_t>{CHAR_CREATE_NOTIFY_CREATED}));
    EXPECT_EQ(m_created.summaryWords[3], 4u);
    EXPECT_EQ(std::u16string(m_created.name), u"Cora Fen");
    EXPECT_EQ(m_created.mapWord, 2u);
    EXPECT_EQ(m_created.summaryBytes, 40u);
    // The last of the 40 bytes. The vector it came from died when Created returned, so reading 6
    // here proves that the frame kept its own copy.
    EXPECT_EQ(m_created.summary[39], 6u);
}

TEST_F(CharCreateTest, APlayReplyOtherThanSuccessEndsCreation) {
    struct Case {
        uint32_t result;
        bool box;
    };
    // Result 1 ends creation without a box, result 42 puts up an error box that has to be closed.
    // Both lead to exactly one play-failed notice.
    for (const Case& c : {Case{1, false}, Case{42, true}}) {
        SCOPED_TRACE(c.result);
        m_notes.clear();
        Create();
        ReadyToCreate();
        Press(CHAR_CREATE_CHILD_CREATE);
        Created(40);
        PlayReply(m_frame, c.result);
        EXPECT_EQ(Child(CHAR_CREATE_CHILD_PLAY_ERROR) != 0, c.box);
        if (c.box)
            FrameMsgNotify(Child(CHAR_CREATE_CHILD_PLAY_ERROR), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
        EXPECT_EQ(m_notes, (std::vector<uint32_t>{CHAR_CREATE_NOTIFY_PLAY_FAILED}));
        FrameDestroy(m_frame);
        m_frame = 0;
    }
}

TEST_F(CharCreateTest, AReplyWithASummaryTooLargeFailsTheCreationAndKeepsTheChoices) {
    Create();
    ReadyToCreate();
    // Taken before the press, so that the comparison at the end covers the whole submission and
    // its failure.
    const uint32_t appearance = CrContextGetAppearance(Ctx());
    Press(CHAR_CREATE_CHILD_CREATE);
    s_sent.clear();
    // Here the server did create the character, but the record cannot hold the summary. The frame
    // treats this like a refusal: no play request, no notice to the parent, and the name page
    // usable again.
    Created(65);
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));   // the generic error box
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_PLAY_WAIT));
    EXPECT_TRUE(s_sent.empty());   // no play request
    EXPECT_EQ(Query(UI_MSG_GAME_CLOSE_QUERY), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    EXPECT_EQ(CrContextGetAppearance(Ctx()), appearance);
    EXPECT_EQ(CrContextGetState(Ctx()), 5u);
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(CharCreateTest, ARefusalShowsItsBoxAndKeepsEveryChoice) {
    Create();
    ReadyToCreate();
    Press(CHAR_CREATE_CHILD_CREATE);
    uint32_t code = 25;
    Broadcast(UI_MSG_MISSION_CHAR_REFUSED, &code);
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));
    // Create is enabled again while the box is still open; the pages are checked after it was
    // closed.
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    FrameMsgNotify(Child(CHAR_CREATE_CHILD_REFUSED), UI_ERRORBOX_NOTIFY_CLOSED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(CharCreateTest, TheConfirmationRefusalSubmitsTheRefusedNameAgain) {
    Create();
    ReadyToCreate();
    s_sent.clear();
    Press(CHAR_CREATE_CHILD_CREATE);
    // Guards the indexing below: s_sent[0] must be the create request and nothing else may have
    // slipped in.
    ASSERT_EQ(s_sent.size(), 1u);
    uint32_t code = UI_ERROR_CODE_CONFIRM;
    Broadcast(UI_MSG_MISSION_CHAR_REFUSED, &code);
    ASSERT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));
    // The player edits the name meanwhile; the box's first button sends the refused one.
    const FrameId creator = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), 1);
    CtlEditSetText(FrameGetChild(creator, UI_NAMECREATOR_CHILD_EDIT), u"Dara Fen");
    FrameMsgNotify(Child(CHAR_CREATE_CHILD_REFUSED), UI_ERRORBOX_NOTIFY_AGAIN, 0, 0);
    ASSERT_EQ(s_sent.size(), 2u);
    // The whole line is compared, so the name and the appearance must both be those of the refused
    // request, not the edited name.
    EXPECT_EQ(s_sent[1], s_sent[0]);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
}

}   // namespace
