/*
 * Feeds dialog messages to the client and checks the broadcasts they cause. One message names the
 * agent; the dialogs after it reuse that agent, and the first alone carries the flag 1.
 * s_payloadWords must be set before each message, because the fixture copies that many words
 * during the broadcast.
 */
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

using CharCliDialogTest = CharCliTest;

TEST_F(CharCliDialogTest, DialogsAfterTheAgentIsNamedCarryTheFlagOnce) {
    MakeControlled();
    Create(9, 1, 0x200, {3, 0, 0, 0});
    s_payloadWords = 6;
    Receive({CHAR_MSG_DIALOG_AGENT, 9});
    Receive({CHAR_MSG_DIALOG_VALUE, 3, 77});
    Receive({CHAR_MSG_DIALOG_PAIR, 4, 5, 6});
    s_payloadWords = 5;
    Receive({CHAR_MSG_DIALOG_BYTE, 7, 8});
    ASSERT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_DIALOG, UI_MSG_DIALOG, UI_MSG_DIALOG}));
    // Six words were copied but four are compared: dialog, agent, value and flag.
    EXPECT_EQ(
        std::vector<uint32_t>(s_broadcasts[0].words.begin(), s_broadcasts[0].words.begin() + 4),
        (std::vector<uint32_t>{3, 9, 77, 1}));
    // Value and flag are 0, and the pair follows them.
    EXPECT_EQ(s_broadcasts[1].words, (std::vector<uint32_t>{4, 9, 0, 0, 5, 6}));
    EXPECT_EQ(s_broadcasts[2].words, (std::vector<uint32_t>{7, 9, 0, 0, 8}));

    // The notes leave the dialog record alone: the next dialog still carries no flag.
    s_broadcasts.clear();
    s_payloadWords = 2;
    Receive({CHAR_MSG_DIALOG_NOTE, 2, 40});
    s_payloadWords = 1;
    Receive({CHAR_MSG_DIALOG_CLOSE_NOTE, 41});
    s_payloadWords = 4;
    Receive({CHAR_MSG_DIALOG_VALUE, 1, 0});
    ASSERT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_DIALOG_NOTE, UI_MSG_DIALOG_CLOSE_NOTE, UI_MSG_DIALOG}));
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{2, 40}));
    EXPECT_EQ(s_broadcasts[1].words[0], 41u);
    EXPECT_EQ(s_broadcasts[2].words, (std::vector<uint32_t>{1, 9, 0, 0}));
}

}   // namespace
