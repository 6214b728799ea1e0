// Character creation against the realm (ShotClient.h): the kind cards, the profession cards and
// the name page over the pregame scene, compared with golden PNGs beside this file
// (QV_UPDATE_GOLDEN=1 rewrites them), and a name the realm already has refused with its box. A
// client of its own: it goes from character select into creation.
#include "tests/shots/ShotCreate.h"

namespace {

// The kind page's two cards, role-playing chosen, over the pregame scene; then state 1: the
// profession cards of chapter 3, the warrior's chosen.
TEST_F(CreateShotTest, TheKindAndProfessionCards) {
    ASSERT_NO_FATAL_FAILURE(ReachKindPage());
    ExpectGolden("create-kind", Client().Screen(),
                 "the kind page at frame " + std::to_string(Client().Frame()));
    ASSERT_NO_FATAL_FAILURE(ReachCreation());
    ASSERT_EQ(CreationState(), 0u);
    Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);
    ASSERT_TRUE(Client().StepUntil([&] { return CreationState() == 1; }));
    Client().Settle();
    ExpectGolden("create-profession", Client().Screen(),
                 "creation state 1 at frame " + std::to_string(Client().Frame()));
}

// The name page: the character lit in the scene, which shows as brightly as behind character
// select (the creation frame lays nothing over it), the name's rules on the screen, each with
// its mark. A name
// another character of the realm has: the game server refuses it, and the refusal box shows over
// the name page, every choice kept.
TEST_F(CreateShotTest, TheNamePageAndATakenNameRefusedWithItsBox) {
    ASSERT_NO_FATAL_FAILURE(ReachNamePage(REALM_ROLE_CHARACTER));
    Client().Settle();
    ExpectGolden("create-name", Client().Screen(),
                 "the name page at frame " + std::to_string(Client().Frame()));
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
