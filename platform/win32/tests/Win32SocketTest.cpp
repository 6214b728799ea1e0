/*
 * Exercises TCP sockets over loopback, the wake object that ends a wait, and host name lookup. The
 * sockets do not block, so steps that depend on the other end first wait in PollOne; a failed call
 * gives -1 and leaves its reason in Win32GetLastError. The lookup tests supply their hosts through
 * the environment variable QV_HOSTS, which the whole process shares, and unset it at the end.
 */
#include "platform/win32/Win32Socket.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Lookup.h"

namespace {
void LoopbackAddress(uint16_t port, uint8_t* address) {
    memset(address, 0, WIN32_SOCKADDR_BYTES);
    address[0] = 2;
    address[2] = uint8_t(port >> 8);
    address[3] = uint8_t(port);
    address[4] = 127;
    address[7] = 1;
}

// Waits for one socket without a wake object and returns the events it got. The result is 0 when
// the time runs out, so a missing event fails the caller's check instead of hanging the test.
uint32_t PollOne(Win32Socket socket, uint32_t want) {
    Win32PollEntry entry{socket, want, 0};
    bool woken;
    EXPECT_GE(Win32SocketPoll(&entry, 1, nullptr, 10000, &woken), 0);
    return entry.got;
}
}   // namespace

// A connect to a port nobody listens on ends with the refusal as the pending error; one to a
// listener connects, reports the peer in the Windows layout, and a read of no bytes is refused
// rather than read as the peer's close.
TEST(Win32Socket, ConnectsReportsRefusalAndNeverReadsIntoNothing) {
    uint16_t closedPort, openPort;
    // Bound but not listening: the socket keeps the port taken, so no other program can start
    // listening there while the refusal is tested.
    Win32Socket closed = Win32SocketBindLoopback(&closedPort, false, 0);
    Win32Socket listener = Win32SocketBindLoopback(&openPort, true, 4);
    ASSERT_NE(closed, WIN32_INVALID_SOCKET);
    ASSERT_NE(listener, WIN32_INVALID_SOCKET);
    uint8_t address[WIN32_SOCKADDR_BYTES];

    Win32Socket refused = Win32SocketCreateTcp();
    LoopbackAddress(closedPort, address);
    // A loopback refusal may come at once or only after the connect has been reported as under
    // way. In the second case the socket first has to become ready, and the reason is then read
    // from its pending error.
    if (Win32SocketConnect(refused, address) < 0 && Win32GetLastError() == WIN32_WSAEWOULDBLOCK) {
        EXPECT_NE(PollOne(refused, WIN32_POLL_OUT), 0u);
        EXPECT_EQ(Win32SocketPendingError(refused), uint32_t(WIN32_WSAECONNREFUSED));
    } else {
        EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_WSAECONNREFUSED));
    }
    uint8_t peer[WIN32_SOCKADDR_BYTES];
    EXPECT_EQ(Win32SocketGetPeer(refused, peer), -1);
    EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_WSAENOTCONN));

    Win32Socket client = Win32SocketCreateTcp();
    LoopbackAddress(openPort, address);
    (void)Win32SocketConnect(client, address);
    // The listener turns readable when a connection is waiting, and only then can the accept below
    // succeed without blocking.
    ASSERT_NE(PollOne(listener, WIN32_POLL_IN), 0u);
    Win32Socket server = Win32SocketAccept(listener);
    ASSERT_NE(server, WIN32_INVALID_SOCKET);
    EXPECT_NE(PollOne(client, WIN32_POLL_OUT), 0u);
    // Being writable only says that the connect has ended; the pending error of 0 says that it
    // succeeded.
    EXPECT_EQ(Win32SocketPendingError(client), 0u);
    ASSERT_EQ(Win32SocketGetPeer(client, peer), 0);
    EXPECT_EQ(memcmp(peer, address, WIN32_SOCKADDR_BYTES), 0);

    char buffer[8];
    // Nothing has been sent yet. That must be an error and not 0, because 0 means that the peer
    // has closed.
    EXPECT_EQ(Win32SocketReceive(server, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_WSAEWOULDBLOCK));
    ASSERT_EQ(Win32SocketSend(client, "hi", 2), 2);
    ASSERT_NE(PollOne(server, WIN32_POLL_IN), 0u);
    // Two bytes are waiting, but there is no room for them. The refusal must not use them up: the
    // next read still gets both.
    EXPECT_EQ(Win32SocketReceive(server, buffer, 0), -1);
    EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_WSAEINVAL));
    EXPECT_EQ(Win32SocketReceive(server, buffer, sizeof(buffer)), 2);

    // After the shutdown the server's socket becomes readable, and its read gives 0, the end of
    // the stream.
    Win32SocketShutdown(client);
    EXPECT_NE(PollOne(server, WIN32_POLL_IN), 0u);
    EXPECT_EQ(Win32SocketReceive(server, buffer, sizeof(buffer)), 0);
    for (Win32Socket socket : {closed, listener, refused, client, server})
        Win32SocketClose(socket);
}

TEST(Win32Socket, WakeEndsAWaitAndResets) {
    Win32Wake* wake = Win32WakeCreate();
    ASSERT_NE(wake, nullptr);
    bool woken = false;
    Win32WakeSignal(wake);
    // Two signals before a wait count as one: the first poll takes both, and the second, which
    // does not wait, finds none. Both polls return 0 because a wake is not counted as a ready
    // socket.
    Win32WakeSignal(wake);
    EXPECT_EQ(Win32SocketPoll(nullptr, 0, wake, 10000, &woken), 0);
    EXPECT_TRUE(woken);
    EXPECT_EQ(Win32SocketPoll(nullptr, 0, wake, 0, &woken), 0);
    EXPECT_FALSE(woken);
    Win32WakeClose(wake);
}

TEST(Win32Lookup, TakesOnlyStrictDottedAddresses) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t want[4];
    };
    for (const Case& c :
         {Case{"127.0.0.1", true, {127, 0, 0, 1}}, Case{"10.20.30.40", true, {10, 20, 30, 40}},
          Case{"127.0.0", false, {}}, Case{"127.0.0.256", false, {}}, Case{"127.0.0.1 ", false, {}},
          Case{"", false, {}}, Case{"localhost", false, {}}}) {
        SCOPED_TRACE(c.text);
        uint32_t address = 0;
        EXPECT_EQ(Win32LookupParseIpv4(c.text, &address), c.ok);
        if (c.ok) {
            // The address lies in memory in the order it is written, first number in the first
            // byte, so the bytes can be compared directly on any machine.
            EXPECT_EQ(memcmp(&address, c.want, 4), 0);
        }
    }
}

// The variable answers without the system, in its order; malformed entries are skipped and no
// more addresses are given than there is room for.
TEST(Win32Lookup, AnswersFromTheVariableFirst) {
    // The empty entry, the one without an equals sign and the one without a name are skipped.
    // Blanks around the name and the equals sign do not count, nor does letter case, so two
    // entries match.
    setenv("QV_HOSTS", ";junk;Srv.QvTest.Local = 127.0.0.7;srv.qvtest.local=127.0.0.6;=1.2.3.4", 1);
    uint32_t addresses[4];
    // Starts at a value that no answer gives, so the check shows that the call wrote it.
    uint32_t count = 99;
    EXPECT_EQ(Win32LookupHost("SRV.qvtest.local", addresses, 4, &count), 0u);
    ASSERT_EQ(count, 2u);
    const uint8_t want[8] = {127, 0, 0, 7, 127, 0, 0, 6};
    EXPECT_EQ(memcmp(addresses, want, 8), 0);
    EXPECT_EQ(Win32LookupHost("srv.qvtest.local", addresses, 1, &count), 0u);
    EXPECT_EQ(count, 1u);
    // The entry without a name must not answer for the empty name, and the failure sets the count
    // to 0.
    EXPECT_EQ(Win32LookupHost("", addresses, 4, &count), uint32_t(WIN32_WSAHOST_NOT_FOUND));
    EXPECT_EQ(count, 0u);
    unsetenv("QV_HOSTS");
}

// An entry's port comes back beside its address, 0 where the entry names none; an entry whose
// port is no decimal port in 1..65535 is skipped whole.
TEST(Win32Lookup, GivesTheTablePortOfEachAddress) {
    // Of the seven entries three remain: port 6180, no port, and 65535, the highest allowed. A
    // written port of 0 is refused, since 0 in the result stands for no port; 65536 is one too
    // high, 0x50 is not decimal, and a colon with nothing after it is no port either.
    setenv("QV_HOSTS",
           "w.qvtest.local=127.0.0.5:6180;w.qvtest.local=127.0.0.6;w.qvtest.local=127.0.0.7:0;"
           "w.qvtest.local=127.0.0.8:65536;w.qvtest.local=127.0.0.9:0x50;"
           "w.qvtest.local=127.0.0.10:;w.qvtest.local = 127.0.0.11:65535",
           1);
    uint32_t addresses[8];
    uint16_t ports[8];
    uint32_t count = 0;
    EXPECT_EQ(Win32LookupHost("w.qvtest.local", addresses, 8, &count, ports), 0u);
    ASSERT_EQ(count, 3u);
    const uint8_t want[12] = {127, 0, 0, 5, 127, 0, 0, 6, 127, 0, 0, 11};
    EXPECT_EQ(memcmp(addresses, want, 12), 0);
    EXPECT_EQ(ports[0], 6180);
    EXPECT_EQ(ports[1], 0);
    EXPECT_EQ(ports[2], 65535);
    // Without room for ports the addresses still come.
    EXPECT_EQ(Win32LookupHost("w.qvtest.local", addresses, 8, &count), 0u);
    EXPECT_EQ(count, 3u);
    unsetenv("QV_HOSTS");
}
