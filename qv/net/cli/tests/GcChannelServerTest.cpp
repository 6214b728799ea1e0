/*
 * Checks key agreement, message dispatch, send buffering and connection failure end to end over a
 * socket. The fixture registers the message tables once; a test then configures its server before
 * Open connects a client and starts the key exchange. Received data does not reach the connection
 * on its own: a test calls ReceiveChunk, and the connection calls back into OnStatus, OnText and
 * OnEmpty from there. These note what they saw in the CClientSide that ReceiveChunk hands over,
 * and the tests compare it with what the server recorded.
 */
#include "qv/net/srv/GcChannelServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"

// The message connection against the loopback server: real sockets on 127.0.0.1, the client's
// calls all made on the test thread as the client's event context would.
namespace {

constexpr uint32_t PROTOCOL = 62;

const uint32_t kSendWord[] = {1, 0x404};
// 2 + 9 x 500 + 498 = 5000 bytes on the wire.
const uint32_t kSendBig[] = {2,       0x1f405, 0x1f405, 0x1f405, 0x1f405, 0x1f405,
                             0x1f405, 0x1f405, 0x1f405, 0x1f405, 0x1f205};
// The part of 0x1417 above its low byte is 0x14, or 20, the number of characters in
// TextRecord::text. The two have to change together.
const uint32_t kRecvText[] = {1, 0x404, 0x1417};
const uint32_t kRecvEmpty[] = {3};

struct TextRecord {
    uint32_t id;
    uint32_t value;
    char16_t text[20];
};

struct CClientSide {
    std::vector<TextRecord> texts;
    uint32_t empties = 0;
    std::vector<uint32_t> status;
    // Starts at the largest value, which no real count reaches, so a status procedure that never
    // ran cannot pass for one that ran before the first message.
    size_t dispatchedAtStatus = ~size_t(0);
};

int OnStatus(void* param, uint32_t code) {
    auto* side = static_cast<CClientSide*>(param);
    side->status.push_back(code);
    // Counts the messages dispatched up to the status call, which lets a test prove the order of
    // the two.
    side->dispatchedAtStatus = side->texts.size() + side->empties;
    return 1;
}

int OnText(const void* record, void* param) {
    TextRecord text;
    std::memcpy(&text, record, sizeof(text));
    static_cast<CClientSide*>(param)->texts.push_back(text);
    return 1;
}

int OnEmpty(const void*, void* param) {
    ++static_cast<CClientSide*>(param)->empties;
    return 1;
}

class MsgConnLoopback : public testing::Test {
protected:
    void SetUp() override {
        // gtest builds a new fixture for each test, so SetUp can run many times in one process;
        // the flag keeps the registration to one call. The tables are static so that they outlive
        // the lambda.
        static std::once_flag once;
        std::call_once(once, [] {
            static const MsgSendEntry sends[] = {{kSendWord, 2}, {kSendBig, 11}};
            static const MsgRecvEntry recvs[] = {{kRecvText, 3, OnText}, {kRecvEmpty, 1, OnEmpty}};
            MsgChannelRegister(PROTOCOL, 0, sends, 2, recvs, 2);
        });
    }
    void TearDown() override {
        // Still null when Open failed early. Otherwise the connection is closed here, while
        // m_client, whose socket it was opened on, still exists.
        if (m_conn)
            MsgConnClose(m_conn, 0, 0);
    }

    // Connects with `prologue` as the connect data and opens the connection on the socket.
    void Open(CGcChannelServer& server, const std::vector<uint8_t>& prologue = {}) {
        // A failed ASSERT leaves only Open, not the test that called it, so callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(m_client.Connect(server.Port(), prologue.data(), uint32_t(prologue.size())));
        uint8_t seed[MSGCONN_KEY_BYTES];
        for (uint32_t i = 0; i < sizeof(seed); ++i)
            seed[i] = uint8_t(i * 29 + 1);
        uint32_t paramBytes = 0;
        const void* params = MsgGetKeyExchangeParams(&paramBytes);
        m_conn = MsgConnOpen(m_client.Socket(), PROTOCOL, OnStatus, paramBytes, params,
                             sizeof(seed), seed);
        ASSERT_NE(m_conn, nullptr);
    }
    // Hands the next chunk the socket delivered to the connection.
    int ReceiveChunk() {
        std::vector<uint8_t> chunk;
        // The -1 for a socket that gave no chunk stays apart from the connection's own results, 1
        // for success and 0 for a refused handshake.
        if (!m_client.NextChunk(&chunk))
            return -1;
        return MsgConnReceive(m_conn, chunk.data(), uint32_t(chunk.size()), &m_side);
    }
    void Send(uint32_t id, uint32_t value) {
        uint32_t record[2] = {id, value};
        MsgConnSend(m_conn, sizeof(record), record);
    }

    CGcSocketClient m_client;
    MsgConn* m_conn = nullptr;
    CClientSide m_side;
};

}   // namespace

TEST_F(MsgConnLoopback, AgreesOnAKeyAndDispatchesMessagesThatCameWithTheKeyReply) {
    CGcChannelServer server(PROTOCOL);
    // Has to equal the size of the prologue sent below, since the client's public value follows it
    // in the same stream.
    server.SetPrologueBytes(16);
    TextRecord hello{1, 7, u"hello"};
    uint32_t empty = 3;
    server.AddGreeting(sizeof(hello), &hello);
    server.AddGreeting(sizeof(empty), &empty);
    server.OnMessage(1, [](CGcChannelConn& conn, const GcClientMessage& msg) {
        TextRecord answer{1, 0, u"answer"};
        // The record starts with the 4-byte id, so the value sits at offset 4. The 41 sent below
        // comes back as 42.
        std::memcpy(&answer.value, msg.record.data() + 4, 4);
        ++answer.value;
        conn.Send(sizeof(answer), &answer);
    });
    std::vector<uint8_t> prologue = {0x00, 0x04, 0x0c, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 4, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(Open(server, prologue));
    ASSERT_TRUE(server.WaitEncrypted(0));
    CGcChannelConn* peer = server.Conn(0);
    EXPECT_EQ(peer->Prologue(), prologue);
    // The public value travels as whole 32-bit words, at most 64 bytes.
    size_t publicBytes = peer->ClientPublic().size();
    EXPECT_GT(publicBytes, 0u);
    EXPECT_LE(publicBytes, MSGCONN_PUBLIC_MAX_BYTES);
    EXPECT_EQ(publicBytes % 4, 0u);

    // The key reply and the greeting were one write: the mode changes and the greeting is
    // dispatched within the same receive.
    EXPECT_EQ(ReceiveChunk(), 1);
    EXPECT_EQ(m_side.status, std::vector<uint32_t>{0});
    // Zero means the status procedure ran before either greeting message was dispatched.
    EXPECT_EQ(m_side.dispatchedAtStatus, 0u);
    ASSERT_EQ(m_side.texts.size(), 1u);
    EXPECT_EQ(m_side.texts[0].value, 7u);
    EXPECT_EQ(std::u16string(m_side.texts[0].text), u"hello");
    EXPECT_EQ(m_side.empties, 1u);
    EXPECT_EQ(MsgConnGetMode(m_conn), uint32_t(MSGCONN_MODE_ENCRYPTED));

    MsgConnSetNagle(m_conn, 0);
    Send(1, 41);
    MsgConnFlush(m_conn);
    EXPECT_EQ(ReceiveChunk(), 1);
    ASSERT_EQ(m_side.texts.size(), 2u);
    EXPECT_EQ(m_side.texts[1].value, 42u);
    EXPECT_EQ(std::u16string(m_side.texts[1].text), u"answer");
    ASSERT_EQ(server.Messages(1).size(), 1u);
}

TEST_F(MsgConnLoopback, RefusalCodeReachesTheStatusProcedureAndFailsTheReceive) {
    CGcChannelServer server(PROTOCOL);
    server.SetHandshake(GC_SERVER_HS_REFUSE, 7);
    ASSERT_NO_FATAL_FAILURE(Open(server));
    EXPECT_EQ(ReceiveChunk(), 0);
    EXPECT_EQ(m_side.status, std::vector<uint32_t>{7});
    EXPECT_EQ(MsgConnGetMode(m_conn), uint32_t(MSGCONN_MODE_KEY_AGREEMENT));
}

TEST_F(MsgConnLoopback, EarlySendIsLostAndFullBuffersLeaveAtOnce) {
    CGcChannelServer server(PROTOCOL);
    ASSERT_NO_FATAL_FAILURE(Open(server));
    Send(1, 99);   // before the key reply: neither sent nor kept
    MsgConnFlush(m_conn);
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 0u);
    ASSERT_EQ(ReceiveChunk(), 1);

    // The id takes 4 bytes in memory but 2 on the wire, so these 5002 bytes become 5000.
    std::vector<uint8_t> big(5002);
    // The pattern repeats every 256 bytes and the fields are 500 long, so each field starts at a
    // different value and swapped or shifted fields would show in the comparison.
    for (size_t i = 4; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    std::memcpy(big.data(), &kSendBig[0], 4);
    MsgConnSend(m_conn, uint32_t(big.size()), big.data());
    // Three full buffers of 1460 bytes, 4380 in all, have left without a flush; 5000 - 4380 = 620
    // bytes wait for one.
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 620u);
    ASSERT_TRUE(server.WaitStreamBytes(0, 3 * MSGCONN_SEND_BUFFER_BYTES));
    EXPECT_TRUE(server.Messages().empty());

    MsgConnFlush(m_conn);
    ASSERT_TRUE(server.WaitMessages(1));
    std::vector<GcClientMessage> got = server.Messages();
    // A single message with id 2, and exactly 5000 stream bytes below, show that the early word
    // message never reached the server.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 2u);
    EXPECT_EQ(got[0].record, big);
    EXPECT_EQ(server.Conn(0)->StreamBytes(), 5000u);
}

TEST_F(MsgConnLoopback, ServerThatDropsTheConnectionIsSeenAsADisconnect) {
    CGcChannelServer server(PROTOCOL);
    server.SetHandshake(GC_SERVER_HS_DROP);
    ASSERT_NO_FATAL_FAILURE(Open(server));
    EXPECT_TRUE(server.WaitClosed(0));
    EXPECT_TRUE(m_client.WaitDisconnected());
}

// A client that sends an id the server's tables do not define breaks the protocol: the server
// closes that connection, as on any other protocol failure, and carries on.
TEST_F(MsgConnLoopback, AnIdTheServerDoesNotDefineClosesTheConnection) {
    // The server's tables: the word message alone. The client's define the big one too.
    constexpr uint32_t SERVER_PROTOCOL = PROTOCOL + 1;
    // Needs its own flag because these tables go under protocol 63, while the fixture's are under
    // 62. The client still opens with 62, which is how the two sides come to differ.
    static std::once_flag once;
    std::call_once(once, [] {
        static const MsgSendEntry sends[] = {{kSendWord, 2}};
        static const MsgRecvEntry recvs[] = {{kRecvEmpty, 1, OnEmpty}};
        MsgChannelRegister(SERVER_PROTOCOL, 0, sends, 1, recvs, 1);
    });
    CGcChannelServer server(SERVER_PROTOCOL);
    ASSERT_NO_FATAL_FAILURE(Open(server));
    ASSERT_TRUE(server.WaitEncrypted(0));
    // Takes in the key reply first; a send before it would be lost.
    EXPECT_EQ(ReceiveChunk(), 1);
    MsgConnSetNagle(m_conn, 0);
    Send(1, 5);
    std::vector<uint8_t> big(4 + 9 * 500 + 498);
    big[0] = 2;
    MsgConnSend(m_conn, uint32_t(big.size()), big.data());
    MsgConnFlush(m_conn);
    EXPECT_TRUE(server.WaitClosed(0));
    EXPECT_TRUE(m_client.WaitDisconnected());
    // The valid word message sent first is still recorded; the undefined one is not.
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0].id, 1u);
}
