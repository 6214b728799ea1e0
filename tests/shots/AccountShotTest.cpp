// Screenshots of the account screens against the realm (ShotClient.h), in a client of their own:
// they leave the pregame and come back, which the other screenshots' frames must not see.
#include "tests/shots/ShotClient.h"

namespace {

// The login dialog's link to a new account, and the account creation wizard's Cancel.
constexpr float SHOT_CREATE_ACCOUNT_X = 436;
constexpr float SHOT_CREATE_ACCOUNT_Y = 484;
constexpr float SHOT_WIZARD_CANCEL_X = 84;
constexpr float SHOT_WIZARD_CANCEL_Y = 734;
constexpr float SHOT_ACCOUNT_FIELD_X = 512;
constexpr float SHOT_ACCOUNT_FIELD_Y = 334;
// Character select's Account button.
constexpr float SHOT_EDIT_ACCOUNT_X = 88;
constexpr float SHOT_EDIT_ACCOUNT_Y = 738;
}   // namespace

// The login dialog's link opens the account creation wizard on its first page over the pregame
// scene; its Cancel brings the login screen back.
TEST_F(ShotTest, AccountCreation) {
    ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED)
        << "the UI shows state " << Client().State();
    Client().Settle();
    // The pregame keeps answering the login's state under the wizard.
    Client().Click(SHOT_CREATE_ACCOUNT_X, SHOT_CREATE_ACCOUNT_Y);
    Client().Settle();
    ExpectGolden("account-create", Client().Screen(),
                 "the wizard's first page at frame " + std::to_string(Client().Frame()));
    Client().Click(SHOT_WIZARD_CANCEL_X, SHOT_WIZARD_CANCEL_Y);
    Client().Settle();
    const EWait wait = Client().WaitForState(UI_STATE_PREGAME_LOGIN);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_PREGAME_LOGIN) << "; the UI shows state " << Client().State();
    Client().Settle();
    // The link kept the focus: the account field takes it back for the tests that type.
    Client().Click(SHOT_ACCOUNT_FIELD_X, SHOT_ACCOUNT_FIELD_Y);
    Client().Settle();
}

// Character select's Account button opens the account edit on the choice page of the realm's
// account; Escape brings character select back.
TEST_F(ShotTest, AccountEdit) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
    Client().Click(SHOT_EDIT_ACCOUNT_X, SHOT_EDIT_ACCOUNT_Y);
    EWait wait = Client().WaitForState(UI_STATE_ACCOUNT_EDIT);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_ACCOUNT_EDIT) << "; the UI shows state " << Client().State();
    Client().Settle();
    ExpectGolden("account-edit", Client().Screen(),
                 "the account edit's choice at frame " + std::to_string(Client().Frame()));
    Client().Press(KEY_ESCAPE);
    wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_SELECT);
    ASSERT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_SELECT)
                                    << "; the UI shows state " << Client().State();
    Client().Settle();
}
