// Screenshots of the client's first screens against the realm (ShotClient.h), each compared with a
// golden PNG beside this file; QV_UPDATE_GOLDEN=1 rewrites the goldens instead.
#include "tests/shots/ShotClient.h"

namespace {

// The download indicator shows and begins its display while bytes arrive, which they do in real
// time: the goldens see it quiet, so that nothing it starts depends on the machine's speed.
const bool s_quietIndicator = [] {
    static DnStatSource quiet = DnStatGetSource();
    quiet.hasPending = [] { return false; };
    quiet.getBytes = [](uint32_t* bytes) { *bytes = 0; };
    DnStatSetSource(&quiet);
    return true;
}();

// The first screen a player sees: the login screen.
TEST_F(ShotTest, Login) {
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_LOGIN);
    const std::string shown =
        StateText(wait, UI_STATE_PREGAME_LOGIN) + " at frame " + std::to_string(Client().Frame());
    ASSERT_EQ(wait, EWait::REACHED) << shown << "; the UI shows state " << Client().State();
    Client().Settle();
    ExpectGolden("login", Client().Screen(), shown);
}

// Character select after a login with the realm's account, typed as a player would: first the
// login form with what was typed in it, then the screen after the login.
TEST_F(ShotTest, CharacterSelect) {
    ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED)
        << "the UI shows state " << Client().State();
    Client().Type(REALM_ACCOUNT_NAME);
    Client().Press(KEY_TAB);
    Client().Type(REALM_ACCOUNT_PASSWORD);
    Client().Settle();
    ExpectGolden("login-typed", Client().Screen(),
                 "UI state 1 at frame " + std::to_string(Client().Frame()));
    Client().Press(KEY_ENTER);
    EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_SELECT);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_PREGAME_CHAR_SELECT) << "; the UI shows state "
        << Client().State() << " after " << Narrow(REALM_ACCOUNT_NAME) << " logged in";
    Client().Settle();
    ExpectGolden("charselect", Client().Screen(),
                 "UI state 2 at frame " + std::to_string(Client().Frame()));
}

// The second character's card chosen with the mouse: the info panel names the character.
TEST_F(ShotTest, CharacterChosen) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
    Client().Click(SHOT_SECOND_CARD_X, SHOT_SECOND_CARD_Y);
    Client().Settle();
    ExpectGolden("charselect-chosen", Client().Screen(),
                 "UI state 2 at frame " + std::to_string(Client().Frame()));
}

// The loading screen entering the realm's map, its progress scripted: 40 %, downloading 512 KB
// at 100 KB/s with 3 files left, the game server known. It stays up: this test comes last.
TEST_F(ShotTest, Loading) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(false));
    static const DnStatSource s_tracker = {
        [] {},
        [] {},
        [] { return false; },
        [](uint32_t* bytes) { *bytes = 512 * 1024; },
        [](uint32_t* counter, uint32_t* percent, uint32_t* value, uint32_t* state, uint32_t* bytes,
           uint32_t* rate, int32_t* filesLeft) {
            *counter = 0x5107;
            if (percent)
                *percent = 40;
            if (value)
                *value = 40 * 4096 / 100;
            *state = 2;
            *bytes = 512 * 1024;
            *rate = 100 * 1024;
            *filesLeft = 3;
        },
        [](uint32_t, uint32_t) {},
        [] {},
        [](uint32_t* latest, uint32_t* average) { *latest = *average = 0; },
        [](ExeAddr* out) {
            *out = {};
            (void)ExeAddrParse(out, u"127.0.0.1:6114", 0);
        },
    };
    DnStatSetSource(&s_tracker);
    s_inContext = [] {
        MissionEnterBegin begin = {REALM_MAP_ID, 0, 1};
        FrameMsgBroadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin, nullptr);
    };
    EWait wait = Client().WaitForState(UI_STATE_LOADING);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_LOADING) << "; the UI shows state " << Client().State();
    Client().Settle();
    ExpectGolden("loading", Client().Screen(),
                 "UI state " + std::to_string(UI_STATE_LOADING) + " at frame " +
                     std::to_string(Client().Frame()));
}

}   // namespace
