// The default key bindings: every key triggers a command, itself, or the catch-all of unknown
// keys, and the walking keys walk.
#include <gtest/gtest.h>

#include "engine/event/Event.h"
#include "qv/const/ConstKey.h"

namespace {

TEST(ConstKeyDefaults, KeysTriggerTheirCommands) {
    const uint32_t* keys = ConstKeyGetDefaultBindings();
    struct Case {
        uint32_t key, code;
    };
    for (const Case& c :
         {// Walking: forward, back, turns and strafes, on the arrows and letters.
          Case{KEY_UP, 173}, Case{'W', 173}, Case{KEY_DOWN, 172}, Case{'S', 172},
          Case{KEY_LEFT, 162}, Case{'A', 162}, Case{KEY_RIGHT, 163}, Case{'D', 163}, Case{'Q', 145},
          Case{'E', 146}, Case{'R', 183}, Case{'X', 177},
          // The ends of the table and of its runs.
          Case{KEY_ALT, 137}, Case{KEY_F1, 129}, Case{KEY_F1 + 4, 178}, Case{KEY_F1 + 11, 135},
          Case{'1', 164}, Case{'8', 171}, Case{'9', '9'}, Case{'Z', 144}, Case{105, 136},
          Case{115, 187},
          // Keys that stand for themselves or for the unknown key.
          Case{KEY_CAPS_LOCK, KEY_CAPS_LOCK}, Case{KEY_DELETE, KEY_DELETE}, Case{44, KEY_OTHER},
          Case{64, KEY_OTHER}, Case{KEY_MOUSE_BUTTON0, KEY_OTHER}, Case{KEY_RIGHT_ALT, KEY_OTHER},
          Case{KEY_OTHER, KEY_OTHER}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keys[c.key], c.code);
    }
    uint32_t commands = 0, unknown = 0;
    for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key) {
        SCOPED_TRACE(key);
        if (keys[key] >= CONST_KEY_FIRST) {
            EXPECT_LT(keys[key], CONST_KEY_TERM);
            ++commands;
        } else if (keys[key] == KEY_OTHER) {
            ++unknown;
        } else {
            EXPECT_EQ(keys[key], key);
        }
    }
    EXPECT_EQ(commands, 69u);
    EXPECT_EQ(unknown, 17u);
}

}   // namespace
