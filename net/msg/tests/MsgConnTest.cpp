#include "net/msg/MsgConn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgQueue.h"
#include "platform/win32/Win32Clock.h"
#include "base/os/win32/exe/ExeTime.h"

// Connections here have no socket: the tests play the server by feeding MsgConnReceive. Without
// a key-exchange record the agreed part of the key is zero, so the key is the server's value.
namespace {

constexpr uint32_t PROTOCOL = 60;

const uint32_t kSendWord[] = {1, 0x404};
// 2 + 9 x 500 + 498 = 5000 bytes on the wire.
const uint32_t kSendBig[] = {2,       0x1f405, 0x1f405, 0x1f405, 0x1f405, 0x1f405,
                             0x1f405, 0x1f405, 0x1f405, 0x1f405, 0x1f205};
const uint32_t kRecvText[] = {1, 0x404, 0x1417};   // u32, 20-character string slot
const uint32_t kRecvEmpty[] = {3};

struct CRecorder {
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint32_t> status;
    size_t recordsAtStatus = ~size_t(0);
    int statusResult = 1;
    int handlerResult = 1;
};

int OnStatus(void* param, uint32_t code) {
    auto* rec = static_cast<CRecorder*>(param);
    rec->status.push_back(code);
    rec->recordsAtStatus = rec->records.size();
    return rec->statusResult;
}

int OnText(const void* record, void* param) {
    auto* rec = static_cast<CRecorder*>(param);
    const auto* bytes = static_cast<const uint8_t*>(record);
    rec->records.emplace_back(bytes, bytes + 4 + 4 + 40);
    return rec->handlerResult;
}

int OnEmpty(const void* record, void* param) {
    auto* rec = static_cast<CRecorder*>(param);
    const auto* bytes = static_cast<const uint8_t*>(record);
    rec->records.emplace_back(bytes, bytes + 4);
    return rec->handlerResult;
}

void RegisterOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const MsgSendEntry sends[] = {{kSendWord, 2}, {kSendBig, 11}};
        static const MsgRecvEntry recvs[] = {{kRecvText, 3, OnText}, {kRecvEmpty, 1, OnEmpty}};
        MsgChannelRegister(PROTOCOL, 0, sends, 2, recvs, 2);
    });
}

struct TextRecord {
    uint32_t id;
    uint32_t value;
    char16_t text[20];
};
static_assert(sizeof(TextRecord) == 48);

TextRecord MakeText(uint32_t value, const char16_t* text) {
    TextRecord record{1, value, {}};
    std::memcpy(record.text, text, std::char_traits<char16_t>::length(text) * 2);
    return record;
}

class MsgConnTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        m_conn = MsgConnOpen(nullptr, PROTOCOL, OnStatus, 0, nullptr, 0, nullptr);
        ASSERT_NE(m_conn, nullptr);
        for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
            m_value[i] = uint8_t(0x31 * i + 7);
        MsgCipherInit(&m_server, m_value, MSGCONN_KEY_BYTES);
    }
    void TearDown() override { MsgConnClose(m_conn, 0, 0); }

    std::vector<uint8_t> KeyReply() const {
        std::vector<uint8_t> reply(2 + MSGCONN_KEY_BYTES);
        reply[0] = MSGCONN_HS_SERVER_KEY;
        reply[1] = MSGCONN_SERVER_KEY_MSG_BYTES;
        std::copy(m_value, m_value + MSGCONN_KEY_BYTES, reply.begin() + 2);
        return reply;
    }
    // Plain server stream bytes, encrypted as the server would.
    std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain) {
        std::vector<uint8_t> out(plain.size());
        MsgCipherProcess(&m_server, out.data(), plain.data(), uint32_t(plain.size()));
        return out;
    }
    static std::vector<uint8_t> Wire(const uint32_t* cmds, uint32_t count, const void* record,
                                     uint32_t bytes) {
        std::vector<uint8_t> wire;
        MsgPackRecord(cmds, count, record, bytes, wire);
        wire[1] &= 0x7f;   // from the server: no client flag
        return wire;
    }
    int Receive(const std::vector<uint8_t>& bytes) {
        return MsgConnReceive(m_conn, bytes.data(), uint32_t(bytes.size()), &m_rec);
    }
    void Encrypt() { ASSERT_EQ(Receive(KeyReply()), 1); }

    MsgConn* m_conn = nullptr;
    CRecorder m_rec;
    uint8_t m_value[MSGCONN_KEY_BYTES];
    MsgCipher m_server;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}   // namespace

TEST(MsgCipher, StreamContinuesAcrossCallsAndDecryptsItself) {
    uint8_t key[MSGCONN_KEY_BYTES];
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = uint8_t(i);
    std::vector<uint8_t> plain(700);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 13);

    MsgCipher whole, pieces, back;
    MsgCipherInit(&whole, key, sizeof(key));
    pieces = whole;
    back = whole;
    std::vector<uint8_t> once(plain.size()), split(plain.size()), again(plain.size());
    MsgCipherProcess(&whole, once.data(), plain.data(), 700);
    MsgCipherProcess(&pieces, split.data(), plain.data(), 1);
    MsgCipherProcess(&pieces, split.data() + 1, plain.data() + 1, 699);
    EXPECT_EQ(once, split);
    EXPECT_NE(once, plain);
    MsgCipherProcess(&back, again.data(), once.data(), 700);
    EXPECT_EQ(again, plain);

    // The servers mix the key with the same constants: the stream of a known key is fixed.
    uint8_t zeros[8] = {}, stream[8];
    MsgCipher known;
    MsgCipherInit(&known, key, sizeof(key));
    MsgCipherProcess(&known, stream, zeros, 8);
    const uint8_t expected[8] = {0x31, 0xb4, 0x71, 0xb7, 0xb4, 0xf6, 0x1a, 0x13};
    EXPECT_EQ(0, std::memcmp(stream, expected, 8));

    MsgCipher tooLong;
    uint8_t longKey[21] = {};
    EXPECT_DEATH(MsgCipherInit(&tooLong, longKey, 21), "bytes <= MSGCONN_KEY_BYTES");
}

TEST_F(MsgConnTest, HandshakeRecordsAreCheckedAndMayArriveInPieces) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<int> results;
        std::vector<uint32_t> status;
        uint32_t mode;
    };
    std::vector<uint8_t> reply = KeyReply();
    std::vector<uint8_t> head(reply.begin(), reply.begin() + 1),
        tail(reply.begin() + 1, reply.end());
    std::vector<uint8_t> refuse = {2, 6, 7, 0, 0, 0};
    const Case cases[] = {
        {"whole key reply", {reply}, {1}, {0}, MSGCONN_MODE_ENCRYPTED},
        {"reply cut after its type", {head, tail}, {1, 1}, {0}, MSGCONN_MODE_ENCRYPTED},
        {"reply cut inside its body",
         {{reply.begin(), reply.begin() + 9}, {reply.begin() + 9, reply.end()}},
         {1, 1},
         {0},
         MSGCONN_MODE_ENCRYPTED},
        {"refusal 7", {refuse}, {0}, {7}, MSGCONN_MODE_KEY_AGREEMENT},
        {"refusal in two pieces", {{2, 6, 7}, {0, 0, 0}}, {1, 0}, {7}, MSGCONN_MODE_KEY_AGREEMENT},
        {"longer refusal", {{2, 8, 1, 1, 0, 0, 9, 9}}, {0}, {257}, MSGCONN_MODE_KEY_AGREEMENT},
        {"length 0", {{1, 0}}, {0}, {}, MSGCONN_MODE_KEY_AGREEMENT},
        {"client's own type", {{0, 4, 1, 2}}, {0}, {}, MSGCONN_MODE_KEY_AGREEMENT},
        {"unknown type", {{3, 2}}, {0}, {}, MSGCONN_MODE_KEY_AGREEMENT},
        {"short key reply", {{1, 21}}, {0}, {}, MSGCONN_MODE_KEY_AGREEMENT},
        {"short refusal", {{2, 5, 7, 0, 0}}, {0}, {}, MSGCONN_MODE_KEY_AGREEMENT},
        {"refused, then anything", {refuse, reply}, {0, 0}, {7}, MSGCONN_MODE_KEY_AGREEMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgConn* conn = MsgConnOpen(nullptr, PROTOCOL, OnStatus, 0, nullptr, 0, nullptr);
        CRecorder rec;
        std::vector<int> results;
        for (const std::vector<uint8_t>& chunk : c.chunks)
            results.push_back(MsgConnReceive(conn, chunk.data(), uint32_t(chunk.size()), &rec));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(rec.status, c.status);
        EXPECT_EQ(MsgConnGetMode(conn), c.mode);
        MsgConnClose(conn, 0, 0);
    }
}

TEST_F(MsgConnTest, StatusProcedureRefusingTheKeyFailsTheReceive) {
    m_rec.statusResult = 0;
    EXPECT_EQ(Receive(KeyReply()), 0);
    EXPECT_EQ(m_rec.status, std::vector<uint32_t>{0});
    TextRecord text = MakeText(1, u"x");
    EXPECT_EQ(Receive(Encrypt(Wire(kRecvText, 3, &text, sizeof(text)))), 0);
    EXPECT_TRUE(m_rec.records.empty());
}

TEST_F(MsgConnTest, KeyReplyAndMessagesInOneChunkAreDispatchedInThatCall) {
    TextRecord text = MakeText(0x11223344, u"hello");
    uint32_t empty = 3;
    std::vector<uint8_t> stream =
        Concat(Wire(kRecvText, 3, &text, sizeof(text)), Wire(kRecvEmpty, 1, &empty, 4));
    EXPECT_EQ(Receive(Concat(KeyReply(), Encrypt(stream))), 1);
    EXPECT_EQ(m_rec.status, std::vector<uint32_t>{0});
    EXPECT_EQ(m_rec.recordsAtStatus, 0u);   // the status procedure ran first
    ASSERT_EQ(m_rec.records.size(), 2u);
    EXPECT_EQ(0, std::memcmp(m_rec.records[0].data(), &text, sizeof(text)));
    EXPECT_EQ(m_rec.records[1], std::vector<uint8_t>({3, 0, 0, 0}));
}

TEST_F(MsgConnTest, MessageInOneByteChunksIsDispatchedOnceAtItsLastByte) {
    Encrypt();
    TextRecord text = MakeText(5, u"abc");
    std::vector<uint8_t> wire = Encrypt(Wire(kRecvText, 3, &text, sizeof(text)));
    for (size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(MsgConnReceive(m_conn, &wire[i], 1, &m_rec), 1);
        EXPECT_EQ(m_rec.records.size(), i + 1 == wire.size() ? 1u : 0u);
    }
    EXPECT_EQ(0, std::memcmp(m_rec.records[0].data(), &text, sizeof(text)));
}

TEST_F(MsgConnTest, BrokenStreamStopsReceivingForGood) {
    TextRecord text = MakeText(1, u"ok");
    std::vector<uint8_t> good = Wire(kRecvText, 3, &text, sizeof(text));
    struct Case {
        const char* name;
        std::vector<uint8_t> plain;
        int handlerResult;
    };
    const Case cases[] = {
        {"undefined id in the gap", {2, 0}, 1},
        {"id word with the client flag", {1, 0x80, 0, 0, 0, 0, 0, 0}, 1},
        {"string as long as its slot", {1, 0, 0, 0, 0, 0, 20, 0}, 1},
        {"handler refuses", good, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgConn* conn = MsgConnOpen(nullptr, PROTOCOL, OnStatus, 0, nullptr, 0, nullptr);
        CRecorder rec;
        rec.handlerResult = c.handlerResult;
        MsgCipher server;
        MsgCipherInit(&server, m_value, MSGCONN_KEY_BYTES);
        std::vector<uint8_t> reply = KeyReply();
        ASSERT_EQ(MsgConnReceive(conn, reply.data(), uint32_t(reply.size()), &rec), 1);
        std::vector<uint8_t> bytes = Concat(c.plain, good);
        MsgCipherProcess(&server, bytes.data(), bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(MsgConnReceive(conn, bytes.data(), uint32_t(bytes.size()), &rec), 0);
        // Nothing after the fault is dispatched, now or later.
        size_t seen = rec.records.size();
        std::vector<uint8_t> more = good;
        MsgCipherProcess(&server, more.data(), more.data(), uint32_t(more.size()));
        EXPECT_EQ(MsgConnReceive(conn, more.data(), uint32_t(more.size()), &rec), 0);
        EXPECT_EQ(rec.records.size(), seen);
        EXPECT_LE(seen, c.handlerResult ? 0u : 1u);
        MsgConnClose(conn, 0, 0);
    }
}

TEST_F(MsgConnTest, SendsBeforeTheKeyReplyAreDroppedAndLaterOnesFillTheBuffer) {
    uint32_t word[2] = {1, 42};
    MsgConnSend(m_conn, sizeof(word), word);
    uintptr_t args[2] = {1, 42};
    MsgConnSendArgs(m_conn, args, 2);
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 0u);

    Encrypt();
    MsgConnSend(m_conn, sizeof(word), word);
    MsgConnSendArgs(m_conn, args, 2);
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 12u);
    MsgConnFlush(m_conn);
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 0u);

    // 5000 bytes: three full buffers go at once, the rest waits for a flush.
    std::vector<uint8_t> big(5002, 0xab);
    std::memcpy(big.data(), &kSendBig[0], 4);
    MsgConnSend(m_conn, uint32_t(big.size()), big.data());
    EXPECT_EQ(MsgConnGetBufferedBytes(m_conn), 620u);

    EXPECT_DEATH(MsgConnSend(m_conn, 3, word), "bytes >= sizeof\\(uint32_t\\)");
    EXPECT_DEATH(MsgConnSendArgs(m_conn, args, 0), "count");
}

TEST_F(MsgConnTest, TrafficCountersSeeEveryChunkWithItsOverhead) {
    struct CManualClock {
        uint64_t now = 50000000;
        CManualClock() { Win32ClockSetManual(&now); }
        ~CManualClock() { Win32ClockSetManual(nullptr); }
    } clock;
    auto setMs = [&](uint32_t ms) { clock.now += uint32_t(ms - ExeTimeGetMs()); };
    const uint32_t t = 0x40000000;   // a bucket start, far from every other test's traffic
    setMs(t - 512);
    Encrypt();   // 22 + 52
    setMs(t);
    uint32_t empty = 3;
    std::vector<uint8_t> one = Encrypt(Wire(kRecvEmpty, 1, &empty, 4));
    std::vector<uint8_t> two = Encrypt(Wire(kRecvEmpty, 1, &empty, 4));
    EXPECT_EQ(Receive(one), 1);   // 2 + 52
    EXPECT_EQ(Receive(two), 1);   // 2 + 52
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 108u * 1000 / 512);

    uint32_t word[2] = {1, 42};
    MsgConnSend(m_conn, sizeof(word), word);
    MsgConnFlush(m_conn);   // 6 + 52 in the current bucket only
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 0u);
}
