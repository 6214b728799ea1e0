/*
 * Drives the real comm client between two fakes: one takes its broadcasts, the other the records
 * and lines it sends out. What the fakes catch lands in static lists that the tests compare. Relay
 * requests enter through the entry registered with the message channel, so the handler's decoding
 * is tested too. The client's ring outlives a test, so it is cleared before and after each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/tests/support/FrameFake.h"
#include "engine/text/Text.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/CommCli.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

struct CommSent {
    uint32_t bytes;
    uint32_t id, value;
    std::u16string line;
};

class CommCliTest : public testing::Test {
protected:
    // Static so that the nested fakes can reach the lists without a pointer to the fixture. They
    // therefore outlive each fixture object, and SetUp must empty them.
    static inline std::vector<CommSent> s_sent;
    static inline std::vector<std::u16string> s_forwarded;
    static inline std::vector<std::pair<uint32_t, std::vector<char16_t>>> s_shown;

    // The shown texts' broadcasts.
    struct Frames : CFrameFake {
        void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
            EXPECT_EQ(msgId, UI_MSG_CHAR_CHAT_TEXT);
            const auto* shown = static_cast<const CharCliChatText*>(payload);
            // The text is copied by its coded word count, so that it can be compared whole after
            // the call.
            const uint32_t words = TextCodedWords(shown->text);
            s_shown.push_back({shown->channel, {shown->text, shown->text + words}});
        }
    };
    // The game server's lines and the relayed lines.
    struct Servers : CGcFake {
        void GcSendGame(const void* record, uint32_t bytes) override {
            CommSent sent = {bytes, 0, 0, {}};
            // The record is read by byte offset: id at 0, value at 4, text from 8 up to its
            // terminator.
            memcpy(&sent.id, record, 4);
            memcpy(&sent.value, static_cast<const uint8_t*>(record) + 4, 4);
            sent.line = reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 8);
            s_sent.push_back(sent);
        }
        void GcSendText(const char16_t* line) override { s_forwarded.push_back(line); }
    };

    void SetUp() override {
        // The registration is made once per process, while SetUp runs for each test.
        static bool registered = false;
        if (!registered) {
            CommCliRegisterMessages();
            registered = true;
        }
        m_channel = MsgChannelAcquire(0, 0, &m_maxRecordBytes);
        ASSERT_TRUE(m_channel);
        CommCliClear();
        s_sent.clear();
        s_forwarded.clear();
        s_shown.clear();
    }
    void TearDown() override {
        CommCliClear();
        MsgChannelDecRef(m_channel);
    }

    // The server's relay request for a ring slot, through the registered stub.
    void Relay(int32_t slot) {
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(m_channel, COMM_MSG_FORWARD_LINE);
        ASSERT_TRUE(entry);
        // The added word covers a size that is no multiple of 4: 10 bytes give 3 words.
        std::vector<uint32_t> record(m_maxRecordBytes / 4 + 1);
        record[0] = COMM_MSG_FORWARD_LINE;
        memcpy(&record[1], &slot, 4);
        EXPECT_EQ(entry->dispatch(record.data(), nullptr), 1);
    }

    Frames m_frames;
    Servers m_servers;
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxRecordBytes = 0;
};

TEST_F(CommCliTest, TheRingKeepsTheLastSixteenLinesForTheServersRelayRequests) {
    // Line i goes into slot (i - 1) % 16, so "line q" replaces "line a".
    for (int i = 1; i <= 17; ++i)
        CommCliSendLine((u"line " + std::u16string(1, char16_t(u'a' + i - 1))).c_str(), 0);
    ASSERT_EQ(s_sent.size(), 17u);
    Relay(0);   // the 17th took slot 0 again
    Relay(1);   // the 2nd is still in slot 1
    Relay(16);
    // As unsigned, -1 is far above 15, so it is dropped like 16.
    Relay(-1);
    EXPECT_EQ(s_forwarded, (std::vector<std::u16string>{u"line q", u"line b"}));

    // Freeing keeps the ring's place; clearing starts it again at slot 0.
    s_forwarded.clear();
    // After 17 lines the next slot is 1, and freeing leaves it so: "after free" lands there.
    CommCliFreeLines();
    Relay(1);
    CommCliSendLine(u"after free", 0);
    Relay(1);
    CommCliClear();
    Relay(2);
    Relay(1);
    CommCliSendLine(u"after clear", 0);
    Relay(0);
    EXPECT_EQ(s_forwarded, (std::vector<std::u16string>{u"after free", u"after clear"}));
}

TEST_F(CommCliTest, ALineGoesToTheGameServerWithItsValueCutToItsSlot) {
    CommCliSendLine(u"/wave", 42);
    const std::u16string longLine(200, u'x');
    CommCliSendLine(longLine.c_str(), 0);
    ASSERT_EQ(s_sent.size(), 2u);
    // The whole record is sent whatever the line's length: 8 + 138 * 2 = 284 bytes.
    EXPECT_EQ(s_sent[0].bytes, 8 + COMM_LINE_CHARS * 2);
    EXPECT_EQ(s_sent[0].id, COMM_CMD_LINE);
    EXPECT_EQ(s_sent[0].value, 42u);
    EXPECT_EQ(s_sent[0].line, u"/wave");
    // Of the 200 characters 137 remain, the last place being the terminator's.
    EXPECT_EQ(s_sent[1].line, longLine.substr(0, COMM_LINE_CHARS - 1));
    // The kept copy is the line as sent.
    Relay(1);
    ASSERT_EQ(s_forwarded.size(), 1u);
    EXPECT_EQ(s_forwarded[0], s_sent[1].line);
}

TEST_F(CommCliTest, ResultCodesHaveTheirTexts) {
    struct Case {
        uint32_t code, textId;
    };
    // Two codes may share a text, as 2 and 118 do; 24, 0 and 1000 have no row and give 0.
    for (const Case& c : {Case{2, 1646}, Case{118, 1646}, Case{23, 501}, Case{65, 1924},
                          Case{123, 1294}, Case{24, 0}, Case{0, 0}, Case{1000, 0}}) {
        EXPECT_EQ(CommCliCodeText(c.code), c.textId) << c.code;
    }
}

TEST_F(CommCliTest, AShownTextIsBroadcastWithItsCommType) {
    const char16_t* coded = TextEncodeParams(1645, 7, u"Ann", 8, u"hi", 0);
    const std::vector<char16_t> words(coded, coded + TextCodedWords(coded));
    CommCliDisplayText(14, coded);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].first, 14u);
    EXPECT_EQ(s_shown[0].second, words);
}

TEST_F(CommCliTest, AShownTextMustBeCoded) {
    // The pattern must match the assertion's message, so a crash from another cause would not
    // pass.
    EXPECT_DEATH(CommCliDisplayText(1, u"plain"), "TextValidateCoded");
}

}   // namespace
