// Character creation against the realm (ShotClient.h): the profession cards over the pregame
// scene, compared with a golden PNG beside this file (QV_UPDATE_GOLDEN=1 rewrites it), and a name
// the realm already has refused with its box. A client of its own: it goes from character select
// into creation. Known fault outside creation: a client that ends after a creation session
// asserts in its shut-down (its agents are cleared after the frame context is gone).
#include "tests/shots/ShotClient.h"

#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"

namespace {

// Where character select shows its Create button, and the creation screen (and the PvP/PvM page
// before it) its Next and Create buttons, in pixels from the top left.
constexpr float SHOT_CREATE_X = 784;
constexpr float SHOT_CREATE_Y = 738;
constexpr float SHOT_NEXT_X = 940;
constexpr float SHOT_NEXT_Y = 734;
constexpr float SHOT_BACK_X = 84;   // Previous, and Cancel on the first page
constexpr float SHOT_BACK_Y = 734;

// The creation frame, on the main event context's thread.
FrameId ShotCreationFrame() {
    const FrameId root = FrameGetChild(FRAME_ID_ROOT, 0);
    const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    return game ? FrameGetChild(game, 3) : 0;
}

class CreateShotTest : public ShotTest {
protected:
    // Character select's Create, then the role-playing card's Next: the creation screen.
    void ReachCreation() {
        if (Client().State() == UI_STATE_CHAR_CREATE)
            return;
        ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
        Client().Click(SHOT_CREATE_X, SHOT_CREATE_Y);
        EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
        ASSERT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
                                        << "; the UI shows state " << Client().State();
        Client().Settle();
        Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
        wait = Client().WaitForState(UI_STATE_CHAR_CREATE);
        ASSERT_EQ(wait, EWait::REACHED)
            << StateText(wait, UI_STATE_CHAR_CREATE) << "; the UI shows state " << Client().State();
        Client().Settle();
    }
    // The creation state, and whether the realm answered every request (Create may be pressed).
    uint32_t CreationState(bool* idle = nullptr) {
        uint32_t state = CREATE_STATES;
        bool ready = false;
        Client().InContext([&] {
            if (CrContext* ctx = CharCreateGetContext(ShotCreationFrame())) {
                state = CrContextGetState(ctx);
                ready = CrContextIsReady(ctx);
            }
        });
        if (idle)
            *idle = ready;
        return state;
    }
};

// State 1: the profession cards of chapter 3 over the pregame scene, the warrior's chosen.
TEST_F(CreateShotTest, TheProfessionCards) {
    ASSERT_NO_FATAL_FAILURE(ReachCreation());
    ASSERT_EQ(CreationState(), 0u);
    Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
    ASSERT_TRUE(Client().StepUntil([&] { return CreationState() == 1; }));
    Client().Settle();
    ExpectGolden("create-profession", Client().Screen(),
                 "creation state 1 at frame " + std::to_string(Client().Frame()));
}

// A name another character of the realm has: the game server refuses it, and the refusal box
// shows over the name page, every choice kept.
TEST_F(CreateShotTest, ATakenNameIsRefusedWithItsBox) {
    ASSERT_NO_FATAL_FAILURE(ReachCreation());
    while (CreationState() < 5) {
        const uint32_t state = CreationState();
        Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
        ASSERT_TRUE(Client().StepUntil([&] { return CreationState() == state + 1; }));
    }
    Client().Settle();
    Client().Type(REALM_ROLE_CHARACTER);
    bool ready = false;
    ASSERT_TRUE(Client().StepUntil([&] {
        CreationState(&ready);
        return ready;
    })) << "the Create button never came on";
    Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);   // Create stands where Next stood
    bool refused = false;
    ASSERT_TRUE(Client().StepUntil([&] {
        Client().InContext([&] {
            const FrameId create = ShotCreationFrame();
            refused = create && FrameGetChild(create, CHAR_CREATE_CHILD_REFUSED);
        });
        return refused;
    })) << "no refusal box came";
    EXPECT_EQ(CreationState(), 5u);
    EXPECT_EQ(Client().State(), uint32_t(UI_STATE_CHAR_CREATE));

    // The box read, back to the first page and Cancel: the page the player came from again.
    Client().Press(KEY_ENTER);
    ASSERT_TRUE(Client().StepUntil([&] {
        Client().InContext([&] {
            const FrameId create = ShotCreationFrame();
            refused = create && FrameGetChild(create, CHAR_CREATE_CHILD_REFUSED);
        });
        return !refused;
    })) << "the refusal box stayed";
    while (CreationState() > 0) {
        const uint32_t state = CreationState();
        Client().Click(SHOT_BACK_X, SHOT_BACK_Y);
        ASSERT_TRUE(Client().StepUntil([&] { return CreationState() == state - 1; }));
    }
    Client().Click(SHOT_BACK_X, SHOT_BACK_Y);
    const EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    EXPECT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
                                    << "; the UI shows state " << Client().State();
}

}   // namespace
