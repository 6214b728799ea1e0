// Character creation from character select in the whole client (ShotClient.h): where the
// creation screen's buttons stand, its frame, and the way from character select into it.
#pragma once

#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "tests/shots/ShotClient.h"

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
    // Character select's Create: the page that asks which kind of character to make.
    void ReachKindPage() {
        if (Client().State() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
            return;
        ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
        Client().Click(SHOT_CREATE_X, SHOT_CREATE_Y);
        const EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
        ASSERT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
                                        << "; the UI shows state " << Client().State();
        Client().Settle();
    }
    // Then the role-playing card's Next: the creation screen.
    void ReachCreation() {
        if (Client().State() == UI_STATE_CHAR_CREATE)
            return;
        ASSERT_NO_FATAL_FAILURE(ReachKindPage());
        Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
        const EWait wait = Client().WaitForState(UI_STATE_CHAR_CREATE);
        ASSERT_EQ(wait, EWait::REACHED)
            << StateText(wait, UI_STATE_CHAR_CREATE) << "; the UI shows state " << Client().State();
        Client().Settle();
    }
    // Next through every page to the name page, the name typed and Create enabled.
    void ReachNamePage(const char16_t* name) {
        ASSERT_NO_FATAL_FAILURE(ReachCreation());
        while (CreationState() < 5) {
            const uint32_t state = CreationState();
            Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
            ASSERT_TRUE(Client().StepUntil([&] { return CreationState() == state + 1; }));
        }
        Client().Settle();
        Client().Type(name);
        bool ready = false;
        ASSERT_TRUE(Client().StepUntil([&] {
            CreationState(&ready);
            return ready;
        })) << "the Create button never came on";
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

}   // namespace
