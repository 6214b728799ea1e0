#include "engine/text/Text.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

class CharCliChatTest : public CharCliTest {
protected:
    // A piece of the chat text (92) or the speech text (127).
    void Piece(uint32_t id, const char16_t* text) { Receive(WithText({id}, text, 122)); }
    void Piece(uint32_t id, const std::u16string& text) { Piece(id, text.c_str()); }
};

TEST_F(CharCliChatTest, LinesTakeTheAccumulatedTextAndEmptyIt) {
    const std::u16string coded = TextEncode(24);
    const std::u16string half1 = coded.substr(0, 1), half2 = coded.substr(1);
    s_payloadWords = 0;
    Piece(CHAR_MSG_CHAT_PIECE, half1);
    Piece(CHAR_MSG_CHAT_PIECE, half2);
    Receive({CHAR_MSG_CHAT_PLAYER2, 0, 3});
    ASSERT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_CHAR_CHAT_PLAYER_LINE});
    EXPECT_TRUE(Logs().empty());   // the two pieces joined into one valid text

    // An empty accumulator passes 93, 94 and 96 without a text; 95 logs it and sends nothing.
    s_broadcasts.clear();
    Receive({CHAR_MSG_CHAT_PLAYER, 0, 1});
    Receive(WithText({CHAR_MSG_CHAT_AGENT, 5, 2}, u"Bo", 8));
    Receive({CHAR_MSG_CHAT_PLAYER2, 0, 3});
    EXPECT_TRUE(Logs().empty());
    Receive(WithText({CHAR_MSG_CHAT_NAMED, 4}, u"Cy", 38));
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_CHAR_CHAT_TEXT, UI_MSG_CHAR_CHAT_LINE,
                                                     UI_MSG_CHAR_CHAT_PLAYER_LINE}));
    EXPECT_EQ(Logs().size(), 1u);

    // A text that is no coded string is logged and gone before the next line.
    s_broadcasts.clear();
    Piece(CHAR_MSG_CHAT_PIECE, u"plain");
    Receive({CHAR_MSG_CHAT_PLAYER, 0, 1});
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs().size(), 1u);
    Receive({CHAR_MSG_CHAT_PLAYER, 0, 1});
    EXPECT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_CHAR_CHAT_TEXT});
}

TEST_F(CharCliChatTest, AnIgnoredPlayersLineDropsSilently) {
    MakeControlled();
    Receive(WithText({CHAR_MSG_PLAYER_SET, 8, 6, 0, 0, 0, 0}, u"Ivy", 32));
    s_ignored.insert(u"Ivy");
    s_broadcasts.clear();
    (void)Logs();
    for (uint32_t id : {CHAR_MSG_CHAT_PLAYER, CHAR_MSG_CHAT_PLAYER2}) {
        Piece(CHAR_MSG_CHAT_PIECE, TextEncode(24));
        Receive({id, 8, 1});
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_TRUE(Logs().empty());
    // Emptied: the next player's line carries no text.
    Receive({CHAR_MSG_CHAT_PLAYER, 7, 1});
    EXPECT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_CHAR_CHAT_TEXT});
}

TEST_F(CharCliChatTest, AccumulatorsStopAtOneMebibyteAndLogEachRefusal) {
    const std::u16string piece(121, u'x');
    const uint32_t fit = (1u << 20) / 2 / 121;   // pieces that fit with the terminator
    for (uint32_t i = 0; i < fit + 2; ++i)
        Piece(CHAR_MSG_SPEECH_PIECE, piece);
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(CharCliCtx().speechText.size(), size_t(fit) * 121);
    s_payloadWords = 2;
    Receive({CHAR_MSG_SPEECH, 9});
    ASSERT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_SPEECH});
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{1, 9}));
    EXPECT_TRUE(CharCliCtx().speechText.empty());
}

}   // namespace
