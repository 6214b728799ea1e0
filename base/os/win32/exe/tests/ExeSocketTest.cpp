#include "base/os/win32/exe/Exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Socket.h"

namespace {
// ---- The peer: the test's own end of the connection, on 127.0.0.1 ----

bool PeerWait(Win32Socket socket, uint32_t want) {
    Win32PollEntry entry{socket, want, 0};
    bool woken;
    return Win32SocketPoll(&entry, 1, nullptr, 10000, &woken) > 0;
}

Win32Socket PeerAccept(Win32Socket listener) {
    if (!PeerWait(listener, WIN32_POLL_IN))
        return WIN32_INVALID_SOCKET;
    return Win32SocketAccept(listener);
}

// Reads until bytes arrived, the peer closed or nothing came for a while.
std::string PeerRead(Win32Socket socket, size_t bytes) {
    std::string got;
    char buffer[65536];
    while (got.size() < bytes && PeerWait(socket, WIN32_POLL_IN)) {
        size_t want = std::min(sizeof(buffer), bytes - got.size());
        int32_t count = Win32SocketReceive(socket, buffer, uint32_t(want));
        if (count < 0 && Win32GetLastError() == WIN32_WSAEWOULDBLOCK)
            continue;
        if (count <= 0)
            break;
        got.append(buffer, size_t(count));
    }
    return got;
}

bool PeerWrite(Win32Socket socket, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        int32_t count = Win32SocketSend(socket, data.data() + sent, uint32_t(data.size() - sent));
        if (count > 0)
            sent += size_t(count);
        else if (Win32GetLastError() != WIN32_WSAEWOULDBLOCK || !PeerWait(socket, WIN32_POLL_OUT))
            return false;
    }
    return true;
}

bool PeerSeesClose(Win32Socket socket) {
    char byte;
    while (PeerWait(socket, WIN32_POLL_IN)) {
        int32_t count = Win32SocketReceive(socket, &byte, 1);
        if (count == 0)
            return true;
        if (count < 0 && Win32GetLastError() != WIN32_WSAEWOULDBLOCK)
            return true;
    }
    return false;
}

std::string Pattern(size_t bytes) {
    std::string text(bytes, 0);
    for (size_t i = 0; i < bytes; ++i)
        text[i] = char('A' + (i * 7 + i / 251) % 26);
    return text;
}

// ---- What the notify procedure saw (socket thread) ----

struct CEvent {
    uint32_t code;
    ExeSocket* socket;
    uintptr_t keyOrValue;
    uint32_t firstByte;
    ExeAddr peer;
    uint32_t bytes;
    uintptr_t userArea;
};

struct CRecorder {
    std::mutex lock;
    std::vector<CEvent> events;   // every code but data
    std::string received;         // the bytes consumed, in order
    uint32_t unit = 1;            // consumes only whole units, keeping the rest
    bool hold = false;            // consumes nothing
    bool sawFull = false;         // offered a full buffer while holding
    int acceptConnect = 1;
};
CRecorder* s_recorder;

int RecordNotify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea) {
    CRecorder& rec = *s_recorder;
    std::lock_guard<std::mutex> guard(rec.lock);
    CEvent event{code, socket, 0, 0, {}, 0, 0};
    switch (code) {
        case EXE_SOCKET_CONNECT_FAILED:
        case EXE_SOCKET_CONNECTED: {
            auto* connect = static_cast<ExeSocketConnectRecord*>(record);
            event.keyOrValue = connect->key;
            event.firstByte = connect->firstByte;
            event.peer = connect->peer;
            if (code == EXE_SOCKET_CONNECTED)
                *userArea = connect->key + 1;
            break;
        }
        case EXE_SOCKET_DATA: {
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            EXPECT_LE(data->bytes, EXE_SOCKET_RECEIVE_BYTES);
            if (rec.hold) {
                rec.sawFull |= data->bytes == EXE_SOCKET_RECEIVE_BYTES;
                data->consumed = 0;
            } else {
                data->consumed = data->bytes - data->bytes % rec.unit;
                rec.received.append(reinterpret_cast<const char*>(data->data), data->consumed);
            }
            return 1;
        }
        case EXE_SOCKET_WRITE_DONE: {
            auto* done = static_cast<ExeSocketCompletionRecord*>(record);
            event.keyOrValue = done->value;
            event.bytes = done->bytes;
            break;
        }
        default:
            break;
    }
    event.userArea = *userArea;
    rec.events.push_back(event);
    return code == EXE_SOCKET_CONNECTED ? rec.acceptConnect : 1;
}

// Runs on the connecting thread just before each connect starts, while a test sets it.
std::function<void()> s_exeSocketBeforeConnect;
void ExeSocketTestConnectHook(Win32Socket) {
    if (s_exeSocketBeforeConnect)
        s_exeSocketBeforeConnect();
}

class ExeSocketTest : public testing::Test {
protected:
    void SetUp() override { s_recorder = &m_rec; }
    void TearDown() override {
        Win32SocketSetConnectHook(nullptr);
        s_exeSocketBeforeConnect = nullptr;
        for (Win32Socket socket : m_peers)
            Win32SocketClose(socket);
        // Nothing may be left for the socket thread to report into a finished test.
        EXPECT_TRUE(ExeTestWaitUntil([] { return W9xSocketCount() == 0; }));
    }

    Win32Socket Listen(uint16_t* port, uint32_t backlog = 8) {
        Win32Socket listener = Win32SocketBindLoopback(port, true, backlog);
        EXPECT_NE(listener, WIN32_INVALID_SOCKET);
        m_peers.push_back(listener);
        return listener;
    }
    Win32Socket Accept(Win32Socket listener) {
        Win32Socket peer = PeerAccept(listener);
        EXPECT_NE(peer, WIN32_INVALID_SOCKET);
        m_peers.push_back(peer);
        return peer;
    }
    static ExeAddr Loopback(uint16_t port) {
        ExeAddr addr;
        EXPECT_EQ(ExeAddrParse(&addr, u"127.0.0.1", port), 1);
        return addr;
    }
    uint32_t Connect(uint16_t port, uintptr_t key, const std::string& initial = {},
                     uint32_t bufferBytes = 0) {
        ExeAddr addr = Loopback(port);
        uint32_t socketId = 0;
        uint32_t result =
            ExeSocketConnect(&socketId, &addr, RecordNotify, nullptr, key,
                             initial.empty() ? nullptr : initial.data(), uint32_t(initial.size()),
                             0, 0, bufferBytes, bufferBytes);
        EXPECT_TRUE(result == 0 || result == WIN32_WSAEWOULDBLOCK) << result;
        EXPECT_NE(socketId, 0u);
        return socketId;
    }
    std::vector<CEvent> Events() {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        return m_rec.events;
    }
    // Waits for the first event with this code (and key, unless 0).
    bool WaitFor(uint32_t code, CEvent* out = nullptr, uintptr_t key = 0) {
        return ExeTestWaitUntil([&] {
            for (const CEvent& event : Events()) {
                if (event.code == code && (!key || event.keyOrValue == key)) {
                    if (out)
                        *out = event;
                    return true;
                }
            }
            return false;
        });
    }
    std::string Received() {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        return m_rec.received;
    }
    size_t CountCode(uint32_t code) {
        size_t count = 0;
        for (const CEvent& event : Events())
            count += event.code == code;
        return count;
    }

    CRecorder m_rec;
    std::vector<Win32Socket> m_peers;
};
}   // namespace

// Initial data, plain writes and a write with completion leave in order; data the procedure
// keeps (it takes only whole 4-byte units) comes again at the front of the next delivery.
TEST_F(ExeSocketTest, ExchangesDataInOrderAndKeepsUnconsumedBytesAtTheFront) {
    uint16_t port;
    Win32Socket listener = Listen(&port);
    m_rec.unit = 4;
    uint32_t socketId = Connect(port, 0x1234, "INIT");
    Win32Socket peer = Accept(listener);

    CEvent connected;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECTED, &connected));
    ExeSocket* socket = connected.socket;
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(connected.keyOrValue, 0x1234u);
    EXPECT_EQ(connected.firstByte, uint32_t('I'));
    ExeAddr expected = Loopback(port);
    EXPECT_EQ(memcmp(&connected.peer, &expected, sizeof(ExeAddr)), 0);

    ExeSocketCancelConnect(RecordNotify, socketId);   // connected already: no effect
    EXPECT_EQ(ExeSocketWrite(socket, "ab", 2), 1u);
    EXPECT_EQ(ExeSocketWriteNotify(socket, "cdef", 4, 77), 1u);
    EXPECT_EQ(PeerRead(peer, 10), "INITabcdef");
    CEvent done;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_WRITE_DONE, &done));
    EXPECT_EQ(done.keyOrValue, 77u);
    EXPECT_EQ(done.bytes, 4u);

    ASSERT_TRUE(PeerWrite(peer, "0123456"));
    ASSERT_TRUE(ExeTestWaitUntil([&] { return Received() == "0123"; }));
    ASSERT_TRUE(PeerWrite(peer, "789ab"));
    ASSERT_TRUE(ExeTestWaitUntil([&] { return Received() == "0123456789ab"; }));

    Win32SocketShutdown(peer);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_DISCONNECTED));
    EXPECT_EQ(ExeSocketWrite(socket, "x", 1), 0u);
    ExeSocketDelete(socket);

    std::vector<CEvent> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, uint32_t(EXE_SOCKET_CONNECTED));
    EXPECT_EQ(events[1].code, uint32_t(EXE_SOCKET_WRITE_DONE));
    EXPECT_EQ(events[2].code, uint32_t(EXE_SOCKET_DISCONNECTED));
    for (const CEvent& event : events)
        EXPECT_EQ(event.userArea, 0x1235u);   // what the procedure stored stays with the socket
}

// A port bound but not listening refuses: one connect-failed notification with its key and
// nothing more, and no object left behind.
TEST_F(ExeSocketTest, RefusedConnectFailsOnceAndLeavesNothingBehind) {
    uint16_t port;
    Win32Socket closed = Win32SocketBindLoopback(&port, false, 0);
    ASSERT_NE(closed, WIN32_INVALID_SOCKET);
    m_peers.push_back(closed);
    Connect(port, 1, "X");
    Connect(port, 2);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECT_FAILED, nullptr, 1));
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECT_FAILED, nullptr, 2));
    ASSERT_TRUE(ExeTestWaitUntil([] { return W9xSocketCount() == 0; }));
    std::vector<CEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    for (const CEvent& event : events) {
        EXPECT_EQ(event.code, uint32_t(EXE_SOCKET_CONNECT_FAILED));
        EXPECT_EQ(event.socket, nullptr);
    }
}

// A socket that has not begun to connect polls as hung up; the socket thread must not see it
// before its connect starts, or it reports a failed connect and closes the socket under the
// connect still to come. Held just before that connect, the thread is paced once round its loop
// by another connection: a write completion (the table is read again after it), data received
// (a poll of that table is handled) and a second completion (that handling is over).
TEST_F(ExeSocketTest, LeavesASocketAloneUntilItsConnectStarts) {
    uint16_t port;
    Win32Socket listener = Listen(&port);
    Connect(port, 10);
    Win32Socket peer = Accept(listener);
    CEvent connected;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECTED, &connected, 10));
    ExeSocket* first = connected.socket;

    s_exeSocketBeforeConnect = [&] {
        EXPECT_EQ(ExeSocketWriteNotify(first, "a", 1, 101), 1u);
        EXPECT_TRUE(WaitFor(EXE_SOCKET_WRITE_DONE, nullptr, 101));
        EXPECT_TRUE(PeerWrite(peer, "b"));
        EXPECT_TRUE(ExeTestWaitUntil([&] { return Received() == "b"; }));
        EXPECT_EQ(ExeSocketWriteNotify(first, "c", 1, 102), 1u);
        EXPECT_TRUE(WaitFor(EXE_SOCKET_WRITE_DONE, nullptr, 102));
    };
    Win32SocketSetConnectHook(ExeSocketTestConnectHook);
    Connect(port, 11);   // the result of a connect begun, not WSAENOTSOCK from a closed socket
    Win32SocketSetConnectHook(nullptr);
    Accept(listener);
    CEvent second;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECTED, &second, 11));
    EXPECT_EQ(CountCode(EXE_SOCKET_CONNECT_FAILED), 0u);

    ExeSocketShutdown(first, 1);
    ExeSocketShutdown(second.socket, 1);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return CountCode(EXE_SOCKET_DISCONNECTED) == 2; }));
    ExeSocketDelete(first);
    ExeSocketDelete(second.socket);
}

// A listener whose accept queue is full drops new connection requests, so those connects stay
// pending until cancelled: by id only that one, by procedure the rest; each still notifies.
TEST_F(ExeSocketTest, CancelEndsPendingConnectsAndStillNotifies) {
    uint16_t port;
    Listen(&port, 0);
    ExeAddr addr = Loopback(port);
    uint8_t raw[WIN32_SOCKADDR_BYTES] = {2, 0};
    memcpy(raw + 2, &addr.port, 2);
    memcpy(raw + 4, &addr.address, 4);
    for (int i = 0; i < 2; ++i) {
        Win32Socket filler = Win32SocketCreateTcp();
        m_peers.push_back(filler);
        (void)Win32SocketConnect(filler, raw);
    }
    uint32_t first = Connect(port, 1);
    Connect(port, 2);
    Connect(port, 3);

    ExeSocketCancelConnect(RecordNotify, first);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECT_FAILED, nullptr, 1));
    EXPECT_EQ(Events().size(), 1u);
    ExeSocketCancelConnect(RecordNotify, 0);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECT_FAILED, nullptr, 2));
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECT_FAILED, nullptr, 3));
    EXPECT_EQ(CountCode(EXE_SOCKET_CONNECTED), 0u);
    EXPECT_EQ(Events().size(), 3u);
}

// A procedure that keeps everything until the buffer is full must not see a disconnection
// (a read into no free space returns 0, like a close); once it consumes, the rest follows.
TEST_F(ExeSocketTest, FullReceiveBufferIsNotTakenForAClose) {
    uint16_t port;
    Win32Socket listener = Listen(&port);
    {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        m_rec.hold = true;
    }
    Connect(port, 5);
    Win32Socket peer = Accept(listener);
    CEvent connected;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECTED, &connected));

    const std::string sent = Pattern(3 * EXE_SOCKET_RECEIVE_BYTES + 17);
    ASSERT_TRUE(PeerWrite(peer, sent));
    ASSERT_TRUE(ExeTestWaitUntil([&] {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        return m_rec.sawFull;
    }));
    EXPECT_EQ(CountCode(EXE_SOCKET_DISCONNECTED), 0u);
    {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        m_rec.hold = false;
    }
    ASSERT_TRUE(ExeTestWaitUntil([&] { return Received().size() == sent.size(); }));
    EXPECT_EQ(Received(), sent);
    EXPECT_EQ(CountCode(EXE_SOCKET_DISCONNECTED), 0u);

    Win32SocketShutdown(peer);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_DISCONNECTED));
    ExeSocketDelete(connected.socket);
}

// With small system buffers and a peer that does not read yet, most of a large write waits in
// the send buffer; it arrives whole and in order once the peer reads, and a shut-down with
// post-close ends in the disconnected notification.
TEST_F(ExeSocketTest, QueuesWhatTheSystemCannotTakeAndShutsDown) {
    uint16_t port;
    Win32Socket listener = Listen(&port);
    Connect(port, 6, {}, 4096);
    Win32Socket peer = Accept(listener);
    CEvent connected;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_CONNECTED, &connected));
    ExeSocket* socket = connected.socket;
    ExeSocketSetDelay(socket, 0);

    const std::string sent = Pattern(1 << 20);
    const size_t chunk = 16384;
    for (size_t offset = 0; offset < sent.size(); offset += chunk) {
        const char* data = sent.data() + offset;
        if (offset + chunk < sent.size())
            EXPECT_EQ(ExeSocketWrite(socket, data, chunk), 1u);
        else
            EXPECT_EQ(ExeSocketWriteNotify(socket, data, chunk, 9), 1u);
    }
    EXPECT_EQ(PeerRead(peer, sent.size()), sent);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_WRITE_DONE));

    ExeSocketShutdown(socket, 1);
    ASSERT_TRUE(WaitFor(EXE_SOCKET_DISCONNECTED));
    EXPECT_TRUE(PeerSeesClose(peer));
    EXPECT_EQ(ExeSocketWrite(socket, "x", 1), 0u);
    ExeSocketDelete(socket);
    EXPECT_EQ(CountCode(EXE_SOCKET_DISCONNECTED), 1u);
}

// A connected notification that returns 0 closes the connection at once.
TEST_F(ExeSocketTest, RefusingTheConnectionClosesIt) {
    uint16_t port;
    Win32Socket listener = Listen(&port);
    m_rec.acceptConnect = 0;
    Connect(port, 7, "hello");
    Win32Socket peer = Accept(listener);
    CEvent disconnected;
    ASSERT_TRUE(WaitFor(EXE_SOCKET_DISCONNECTED, &disconnected));
    EXPECT_TRUE(PeerSeesClose(peer));
    ExeSocketDelete(disconnected.socket);
    EXPECT_EQ(CountCode(EXE_SOCKET_CONNECTED), 1u);
}
