// The pregame frame: which sub-screen it starts with, the UI sub-state it answers, the moves
// between login, character select and the PvP/PvM page, the creation model, and what it tells
// the Game frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/controls/CtlBtn.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/pregame/tests/UiPregameFixture.h"
#include "qv/ui/Ui.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The Game frame's stand-in (PROC_A) as the pregame frame's parent, and a listener (PROC_B) for
// the broadcasts.
class UiPregameFrameTest : public UiPregameTest {
protected:
    // The listener is created and registered before the pregame frame, so it also hears what that
    // frame broadcasts while it is being created. The frame gets child code 5, the one the handler
    // below lets through.
    FrameId CreateUnderGame(bool login) {
        m_game = Window(0, PROC_A, {0, 0}, {800, 600});
        m_listener = Make(0, PROC_B);
        for (uint32_t msg : {UI_MSG_RATING_TIMER_ON, UI_MSG_RATING_TIMER_OFF})
            FrameMsgRegister(m_listener, msg);
        // Keeps the id and first parameter of what the pregame frame tells its parent, in order of
        // arrival. Notes from children with another code are dropped.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            if (notify.childCode == 5)
                m_forwarded.push_back({notify.notifyId, notify.p1});
        });
        // A non-null create parameter starts the frame at the login and a null one in character
        // select. The variable is static so that its address stays valid after this function
        // returns.
        static int s_loginParam;
        m_frame = FrameCreate(m_game, 0x80, 5, UiPregameProc, login ? &s_loginParam : nullptr,
                              u"UiPregame");
        FrameLayoutUpdate();
        return m_frame;
    }
    // The broadcasts the listener heard, oldest first.
    std::vector<uint32_t> Heard() {
        // Taking the messages also empties the listener's record, so a call whose result is
        // ignored discards what was heard so far. Numbers below the broadcast range are the
        // listener's own frame messages and are left out.
        std::vector<uint32_t> heard;
        for (uint32_t msg : TakeMessages(m_listener)) {
            if (msg >= FRAME_MSG_BROADCAST_FIRST)
                heard.push_back(msg);
        }
        return heard;
    }
    // A screen that is on its way out can still be found by its code, so finding the child is not
    // enough to count it as live.
    bool Lives(uint32_t code) const { return Child(code) && !FrameIsDestroying(Child(code)); }

    FrameId m_game = 0;
    FrameId m_listener = 0;
    std::vector<std::pair<uint32_t, uintptr_t>> m_forwarded;
};

TEST_F(UiPregameFrameTest, StartsAtTheLoginOrStraightInCharacterSelect) {
    struct Case {
        bool login;
        uint32_t state;
        uint32_t mode;
        std::vector<uint32_t> heard;
    };
    // Each row gives the start parameter and the state, scene mode and broadcasts expected from
    // it. Only the start in character select turns the rating timer on.
    for (const Case& c : {Case{true, UI_STATE_PREGAME_LOGIN, PREGAME_MODE_LOGIN, {}},
                          Case{false,
                               UI_STATE_PREGAME_CHAR_SELECT,
                               PREGAME_MODE_CHAR_SELECT,
                               {UI_MSG_RATING_TIMER_ON}}}) {
        SCOPED_TRACE(c.login);
        CreateUnderGame(c.login);
        EXPECT_EQ(State(), c.state);
        // Child 0 is the login and child 1 character select. Exactly one of them may live after
        // creation, while child 3 is there either way.
        EXPECT_EQ(Lives(0), c.login);
        EXPECT_EQ(Lives(1), !c.login);
        EXPECT_TRUE(Lives(3));
        EXPECT_TRUE(FrameTestStyles(m_frame, 0x40));
        EXPECT_EQ(Scene().mode, c.mode);
        EXPECT_EQ(Heard(), c.heard);
        // Destroying the game window takes the pregame frame with it. The scene must be gone after
        // the step, so that the next row starts from nothing.
        FrameDestroy(m_game);
        FrameDestroy(m_listener);
        Step();
        EXPECT_EQ(PregameSceneGet(), nullptr);
    }
}

TEST_F(UiPregameFrameTest, StateIsThePvpPageWhileItLivesThenSelectThenNone) {
    CreateUnderGame(false);
    // Adds an empty slot, which gets index 0. That index is what notification 8 from character
    // select passes on, and it ends up in m_createSlot.
    AddSlot(nullptr);
    Notify(1, 8, 0);
    EXPECT_TRUE(Lives(1));   // hidden under the page
    EXPECT_FALSE(FrameIsShown(Child(1)));
    // The state follows from which screens live, and the page (child 2) comes before character
    // select even though both live here. Without the page the answer is character select, and with
    // neither it is the plain pregame state.
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_CREATE_PREPARE));
    EXPECT_EQ(Scene().m_createSlot, 0u);
    EXPECT_EQ(Scene().mode, uint32_t(PREGAME_MODE_LOGIN));

    Notify(2, 6);   // the page's Back
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    EXPECT_TRUE(FrameIsShown(Child(1)));
    EXPECT_TRUE(FrameIsEnabled(Child(1)));
    EXPECT_EQ(Scene().mode, uint32_t(PREGAME_MODE_CHAR_SELECT));

    FrameDestroy(Child(1));
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME));
}

TEST_F(UiPregameFrameTest, LeavingTheGameFromThePvpPageEndsAtTheLoginWithNoSlots) {
    CreateUnderGame(false);
    GcCharacterEntry entry = Entry(u"Oren", 0x00100000);
    CharSelectModel* model = AddSlot(&entry);
    // The test holds a reference of its own so that the model outlives its slot and its count can
    // still be read. The Release at the end gives that reference back.
    model->AddRef();
    AddSlot(nullptr);
    Notify(1, 8, 1);
    // Opening the page has already set the login mode. Setting another mode first means that the
    // login mode found after leaving was set by the leaving itself.
    Class(UI_PREGAME_MSG_SET_MODE, PREGAME_MODE_CHAR_SELECT);
    // Discards the timer-on broadcast from creation, so that the later check sees only what
    // leaving sends.
    Heard();

    // A zero first word, and the request to leave, which broadcasts one, change nothing.
    UiMsgLeaveGame stay = {0, 0};
    Broadcast(UI_MSG_LEAVE_GAME, &stay);
    Broadcast(UI_MSG_GAME_ENTER_FAILED, nullptr);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_CREATE_PREPARE));
    EXPECT_EQ(Scene().m_charSlots.Count(), 2u);

    UiMsgLeaveGame leave = {1, 0};
    Broadcast(UI_MSG_LEAVE_GAME, &leave);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_LOGIN));
    EXPECT_FALSE(Lives(1));
    EXPECT_FALSE(Lives(2));
    EXPECT_EQ(Scene().m_charSlots.Count(), 0u);
    // Only the test's own reference is left, so emptying the slots released the one the slot held.
    EXPECT_EQ(model->m_refCount, 1);
    EXPECT_EQ(Scene().mode, uint32_t(PREGAME_MODE_LOGIN));
    EXPECT_EQ(Scene().m_charCreation, PREGAME_NO_SLOT);
    EXPECT_EQ(Heard(), std::vector<uint32_t>{UI_MSG_RATING_TIMER_OFF});
    // The slot chosen for creation went with the slots.
    Class(UI_PREGAME_MSG_BEGIN_CREATION);
    EXPECT_EQ(Scene().m_charCreation, PREGAME_NO_SLOT);
    model->Release();
}

TEST_F(UiPregameFrameTest, ChildNotificationsReachTheGameFrameRenumbered) {
    CreateUnderGame(true);
    struct Case {
        uint32_t child, notify;
        uintptr_t p1;
        uint32_t forwarded;
        uintptr_t forwardedP1;
    };
    // A row reads child, id sent, parameter sent, id forwarded, parameter forwarded. For example
    // the login's 7 with 0x52 reaches the game frame as 6 with 0x52, while its 8 becomes 9 and
    // loses its parameter to 0.
    for (const Case& c :
         {Case{0, 6, 0x51, 11, 0x51}, Case{0, 7, 0x52, 6, 0x52}, Case{0, 8, 0x53, 9, 0}}) {
        Notify(c.child, c.notify, c.p1);
        ASSERT_EQ(m_forwarded.size(), 1u);
        EXPECT_EQ(m_forwarded[0].first, c.forwarded) << c.notify;
        EXPECT_EQ(m_forwarded[0].second, c.forwardedP1) << c.notify;
        m_forwarded.clear();
    }
    // Moves on to character select, so that child 1 exists to send the next rows. The empty slot
    // serves the row with notification 8, which names slot 0.
    Class(UI_PREGAME_MSG_LOGGED_IN);
    AddSlot(nullptr);
    // The order of the rows matters: notification 8 opens the page that the last row sends from.
    // An expected id of 0 means that the pregame frame handles the notification itself and
    // forwards nothing.
    for (const Case& c : {Case{1, 6, 0x54, 7, 0}, Case{1, 14, 0x55, 12, 0x55}, Case{1, 8, 0, 0, 0},
                          Case{2, 7, 1, 14, 1}}) {
        Notify(c.child, c.notify, c.p1);
        if (!c.forwarded) {
            EXPECT_THAT(m_forwarded, IsEmpty());
            continue;
        }
        ASSERT_EQ(m_forwarded.size(), 1u);
        EXPECT_EQ(m_forwarded[0].first, c.forwarded) << c.notify;
        EXPECT_EQ(m_forwarded[0].second, c.forwardedP1) << c.notify;
        m_forwarded.clear();
    }
}

TEST_F(UiPregameFrameTest, LoginFadesOutAndCharacterSelectBegins) {
    CreateUnderGame(true);
    FrameId login = Child(0);
    UiPregameMsgPassword password = {nullptr, u"secret", nullptr};
    FrameMsgSend(m_frame, UI_PREGAME_MSG_SUBMIT_PASSWORD, &password, nullptr);   // allowed here

    // The state and the scene change at once, without waiting for the login screen to fade. That
    // screen is disabled meanwhile, so it takes no more input.
    Class(UI_PREGAME_MSG_LOGGED_IN);
    EXPECT_FALSE(FrameIsEnabled(login));
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    EXPECT_EQ(Heard(), std::vector<uint32_t>{UI_MSG_RATING_TIMER_ON});
    EXPECT_EQ(Scene().mode, uint32_t(PREGAME_MODE_CHAR_SELECT));
    EXPECT_FLOAT_EQ(Scene().pitch.target, 0.0190058f);

    // A logout while the old login screen still fades leaves exactly one login screen.
    Notify(1, 11);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_LOGIN));
    // A lookup by code yields a single frame and would hide a duplicate, so all children are
    // walked. Each one with code 0 that is not being destroyed adds 1 to the count.
    uint32_t logins = 0;
    for (FrameId child = FrameGetRelative(m_frame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frame, FRAME_REL_CHILD_NEXT, child))
        logins += FrameGetChildCode(child) == 0 && !FrameIsDestroying(child);
    EXPECT_EQ(logins, 1u);
    // The fading screen is not brought back; the logout makes a new one.
    EXPECT_NE(Child(0), login);
}

TEST_F(UiPregameFrameTest, PasswordOutsideTheLoginIsAnAssertion) {
    CreateUnderGame(false);
    UiPregameMsgPassword password = {nullptr, u"secret", nullptr};
    // The statement runs in a child process, so the abort does not end this test run. The text
    // must appear in the error output of that process.
    EXPECT_DEATH(FrameMsgSend(m_frame, UI_PREGAME_MSG_SUBMIT_PASSWORD, &password, nullptr),
                 "IsStateLogin");
}

TEST_F(UiPregameFrameTest, HidingCharacterSelectHidesTheShownCharacterUntilShownAgain) {
    CreateUnderGame(false);
    GcCharacterEntry entry = Entry(u"Ilse", 0x00100000);
    AddSlot(&entry);
    // Names the character to show, and the scene finds its slot by that name. The rest of the test
    // means nothing unless slot 0 is shown here, hence the ASSERT.
    Notify(1, 15, reinterpret_cast<uintptr_t>(u"Ilse"));
    ASSERT_EQ(Scene().shownSlot, 0u);
    // Hiding clears the shown slot but the frame remembers it: showing the screen again brings
    // back slot 0 without the name being sent again.
    Class(UI_PREGAME_MSG_SHOW_SCREEN, 0);
    EXPECT_EQ(Scene().shownSlot, PREGAME_NO_SLOT);
    EXPECT_FALSE(FrameIsShown(Child(1)));
    Class(UI_PREGAME_MSG_SHOW_SCREEN, 1);
    EXPECT_EQ(Scene().shownSlot, 0u);
    EXPECT_TRUE(FrameIsShown(Child(1)));
}

TEST_F(UiPregameFrameTest, StoreOpenIgnoresTheWheel) {
    CreateUnderGame(false);
    FrameId store = Make(0, PROC_C);
    // Registering lets this frame answer the state query, and its answer is what makes the pregame
    // frame leave the wheel alone.
    FrameMsgRegister(store, UI_MSG_GET_STATE);
    On(PROC_C, UI_MSG_GET_STATE, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = UI_STATE_STORE;
        return 0u;
    });
    WheelBy(1200);
    EXPECT_EQ(Scene().distance.value, 100.0f);
    FrameDestroy(store);
    // With the store gone a single 120 takes the distance from 100 to 86.25, so the unchanged 100
    // after 1200 came from the open store and not from a limit.
    WheelBy(120);
    EXPECT_FLOAT_EQ(Scene().distance.value, 86.25f);
}

TEST_F(UiPregameFrameTest, CreationModelTakesAFreeSlotAndIsDroppedWhenCreationEnds) {
    CreateUnderGame(false);
    Class(UI_PREGAME_MSG_BEGIN_CREATION);   // no slot chosen yet: nothing
    EXPECT_EQ(Scene().m_charCreation, PREGAME_NO_SLOT);

    GcCharacterEntry entry = Entry(u"Tam", 0x00100000);
    CharSelectModel* character = AddSlot(&entry);
    AddSlot(nullptr);
    Notify(1, 8, 0);   // the chosen slot holds a character: the free one is used
    Class(UI_PREGAME_MSG_BEGIN_CREATION);
    EXPECT_EQ(Scene().m_charCreation, 1u);
    EXPECT_EQ(Scene().m_charSlots[0].model, character);
    ASSERT_NE(Scene().m_charSlots[1].model, nullptr);
    // The model made for the free slot also becomes the active one, and the character in slot 0
    // keeps its own model.
    EXPECT_EQ(CharSelectModelGetActive(), Scene().m_charSlots[1].model);
    // The page is hidden and disabled but not destroyed, because the end of creation returns to
    // it.
    EXPECT_FALSE(FrameIsShown(Child(2)));
    EXPECT_FALSE(FrameIsEnabled(Child(2)));
    uint32_t slot = 0;
    FrameMsgSend(m_frame, UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 1u);
    // The outputs start at -1, so a 0 shows that the handler wrote a value even though there is
    // nothing to measure.
    float height = -1;
    FrameMsgSend(m_frame, UI_PREGAME_MSG_GET_HEIGHT, nullptr, &height);
    EXPECT_EQ(height, 0.0f);   // nothing measurable yet
    float extent[2] = {-1, -1};
    FrameMsgSend(m_frame, UI_PREGAME_MSG_GET_CREATION_EXTENT, nullptr, extent);
    EXPECT_EQ(extent[0], 0.0f);
    EXPECT_EQ(extent[1], 0.0f);
    Class(UI_PREGAME_MSG_SHOW_CREATION, 1);
    EXPECT_EQ(Scene().shownSlot, 1u);
    StubTakeCalls();
    // Moves the pedestal away from the body's scale, so that the match below has to come from the
    // appearance message.
    ModelSetScale(Scene().models[PREGAME_MODEL_PEDESTAL], 3.0f);
    Class(UI_PREGAME_MSG_SET_APPEARANCE, 0x00300012);
    EXPECT_EQ(Scene().m_charSlots[1].model->appearance, 0x00300012u);
    // The pedestal follows the body size.
    EXPECT_EQ(ModelGetScale(Scene().models[PREGAME_MODEL_PEDESTAL]),
              Scene().m_charSlots[1].model->GetScale());

    // Back on the page: the creation model goes, the page returns.
    Class(UI_PREGAME_MSG_CREATION_ENDED);
    EXPECT_EQ(Scene().m_charCreation, PREGAME_NO_SLOT);
    EXPECT_EQ(Scene().m_charSlots[1].model, nullptr);
    EXPECT_EQ(Scene().shownSlot, PREGAME_NO_SLOT);
    EXPECT_TRUE(FrameIsShown(Child(2)));
    EXPECT_TRUE(FrameIsEnabled(Child(2)));

    // With no free slot a new one is added rather than a character's model replaced; without
    // the page, creation ends in character select and the model stays in its slot.
    Notify(1, 7, 0);
    // Fills the one free slot by letting slots 0 and 1 share a model. Each slot gives up a
    // reference when it is cleared, so the second one needs its own AddRef.
    Scene().m_charSlots[1].model = character;
    character->AddRef();
    Class(UI_PREGAME_MSG_BEGIN_CREATION);
    EXPECT_EQ(Scene().m_charCreation, 2u);
    EXPECT_EQ(Scene().m_charSlots.Count(), 3u);
    // Without the page there is nothing to return to, so the same message now ends in character
    // select. Slot 2 keeps its model, whereas slot 1 lost its model above.
    FrameDestroy(Child(2));
    Class(UI_PREGAME_MSG_CREATION_ENDED);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    EXPECT_NE(Scene().m_charSlots[2].model, nullptr);
}

TEST_F(UiPregameFrameTest, BackFromCreationTheChosenCardsCharacterIsSelectedAgain) {
    // The real character select under the frame, on an account of two characters and a free slot.
    m_screens.select = UiCharSelectProc;
    for (const char16_t* name : {u"Ann Able", u"Cal Crane"}) {
        GcCharacterEntry entry = {};
        StrCopy(entry.name, name, GC_NAME_CHARS);
        // Uses the size before the push, so the two characters get the distinct ids 1 and 2.
        entry.characterId[0] = uint8_t(GcAuthGetAccount().characters.size() + 1);
        GcAuthGetAccount().characters.push_back(entry);
    }
    StrCopy(GcAuthGetAccount().characterName, u"Ann Able", GC_NAME_CHARS);
    GcAuthGetAccount().products.push_back(1u << 16 | 1);   // one slot more: room to create
    GcAuthSortProducts();
    CreateUnderGame(false);
    std::vector<std::u16string> entered;   // the names the Game frame is asked to play
    // Set after CreateUnderGame, which installs its own handler for the same procedure. Id 12 is
    // what character select's 14 is forwarded as. The name is copied here because the record need
    // not outlive the notification.
    OnChildNote(PROC_A, [&entered](const FrameNotify& notify) {
        if (notify.childCode == 5 && notify.notifyId == 12)
            entered.emplace_back(reinterpret_cast<const CharSelectPlayRecord*>(notify.p1)->name);
    });
    const FrameId select = Child(1);
    ASSERT_TRUE(select);
    auto button = [select](uint32_t code) { return FrameGetChild(select, code); };
    // Looks the slot up by name, so the test does not depend on the order in which character
    // select fills the slots.
    uint32_t cal = PREGAME_NO_SLOT;
    for (uint32_t slot = 0; slot < Scene().m_charSlots.Count(); ++slot)
        if (!StrCmp(Scene().m_charSlots[slot].name, u"Cal Crane", PREGAME_NAME_CHARS))
            cal = slot;
    ASSERT_NE(cal, PREGAME_NO_SLOT);

    // The player chooses the card of the character who is not the account's current one, asks
    // to create a character and comes back: from the page, or when creation ends without it
    // (which shows no character in the scene).
    struct Case {
        const char* name;
        bool fromPage;
        uint32_t shown;
    };
    for (const Case& c :
         {Case{"from the page", true, cal}, Case{"from creation", false, PREGAME_NO_SLOT}}) {
        SCOPED_TRACE(c.name);
        // The 0 marks a plain selection, so the card is chosen without starting to play. The
        // selector's child is named as the sender, as if the card itself had been used.
        FrameMsgNotify(FrameGetChild(button(CHAR_SELECT_SELECTOR), 0), UI_CARDSELECT_NOTIFY_SELECT,
                       0, cal);
        FrameMsgSend(button(CHAR_SELECT_CREATE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        ASSERT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_CREATE_PREPARE));
        if (c.fromPage) {
            Notify(2, 6);
        } else {
            FrameDestroy(Child(2));
            Class(UI_PREGAME_MSG_CREATION_ENDED);
        }
        ASSERT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
        EXPECT_EQ(Scene().shownSlot, c.shown);
        // The buttons must work for the chosen card in both cases, even after creation, when the
        // scene shows no character.
        EXPECT_TRUE(FrameIsShown(button(CHAR_SELECT_PLAY)));
        EXPECT_TRUE(FrameIsEnabled(button(CHAR_SELECT_PLAY)));
        EXPECT_TRUE(FrameIsEnabled(button(CHAR_SELECT_DELETE)));
        EXPECT_FALSE(FrameIsShown(button(CHAR_SELECT_CREATE_NO_CHAR)));
        // The server lets the selection play: it is the chosen card's character.
        const uint32_t playable[2] = {0, 0};
        FrameMsgAppEvent reply = {GC_CODE_CREATE_CHARACTER, 0, sizeof playable, playable};
        // Answers character select directly in place of the server. The name passed on must be the
        // chosen Cal Crane and not Ann Able, the account's current character.
        Send(select, FRAME_MSG_APP_EVENT, &reply);
        EXPECT_EQ(entered, std::vector<std::u16string>{u"Cal Crane"});
        entered.clear();
    }
}

}   // namespace
