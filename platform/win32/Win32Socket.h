// platform/win32/Win32Socket.h: the TCP client sockets of the stand-in, always non-blocking, and
// a wake object so that one thread can wait on its sockets and on commands at once. Any thread.
// A call that fails returns -1 (or WIN32_INVALID_SOCKET) and sets the last error (Win32Error.h)
// to a Windows Sockets error code, as the system it stands for would.
#pragma once
#include <cstdint>

using Win32Socket = uint64_t;
constexpr Win32Socket WIN32_INVALID_SOCKET = ~uint64_t(0);

// The Windows Sockets error codes the stand-in reports.
enum : uint32_t {
    WIN32_WSAEINTR = 10004,
    WIN32_WSAEBADF = 10009,
    WIN32_WSAEACCES = 10013,
    WIN32_WSAEFAULT = 10014,
    WIN32_WSAEINVAL = 10022,
    WIN32_WSAEMFILE = 10024,
    WIN32_WSAEWOULDBLOCK = 10035,
    WIN32_WSAEINPROGRESS = 10036,
    WIN32_WSAEALREADY = 10037,
    WIN32_WSAENOTSOCK = 10038,
    WIN32_WSAEADDRNOTAVAIL = 10049,
    WIN32_WSAENETDOWN = 10050,
    WIN32_WSAENETUNREACH = 10051,
    WIN32_WSAECONNABORTED = 10053,
    WIN32_WSAECONNRESET = 10054,
    WIN32_WSAENOBUFS = 10055,
    WIN32_WSAEISCONN = 10056,
    WIN32_WSAENOTCONN = 10057,
    WIN32_WSAESHUTDOWN = 10058,
    WIN32_WSAETIMEDOUT = 10060,
    WIN32_WSAECONNREFUSED = 10061,
    WIN32_WSAEHOSTUNREACH = 10065,
    WIN32_WSAHOST_NOT_FOUND = 11001,
    WIN32_WSATRY_AGAIN = 11002,
    WIN32_WSANO_RECOVERY = 11003,
    WIN32_WSANO_DATA = 11004,
};

// Maps a POSIX errno value (or 0) to the nearest Windows Sockets error code.
uint32_t Win32SocketErrorFromErrno(int err);

// A Windows socket address as it lies in memory: u16 family (2, little-endian), u16 port and u32
// IPv4 address in network order, 8 zero bytes.
constexpr uint32_t WIN32_SOCKADDR_BYTES = 16;

// A non-blocking IPv4 TCP socket that never raises a signal on a broken connection.
Win32Socket Win32SocketCreateTcp();
void Win32SocketClose(Win32Socket socket);
// Bytes 0 leave that buffer's size as it is.
int Win32SocketSetBufferSizes(Win32Socket socket, uint32_t sendBytes, uint32_t receiveBytes);
int Win32SocketSetNoDelay(Win32Socket socket, bool noDelay);
// Starts connecting to a 16-byte address: 0 when connected at once, else -1 with the error
// (WIN32_WSAEWOULDBLOCK while the connection is being made).
// Test hook: the variable QV_PORTS ("from=to;from=to") moves the ports of connects.
int Win32SocketConnect(Win32Socket socket, const uint8_t* address);
// Test hook: called on the connecting thread just before each connect starts; null: none.
using FWin32SocketConnectHook = void (*)(Win32Socket socket);
void Win32SocketSetConnectHook(FWin32SocketConnectHook hook);
// Bytes sent, or -1 (WIN32_WSAEWOULDBLOCK when nothing fits now).
int32_t Win32SocketSend(Win32Socket socket, const void* data, uint32_t bytes);
// Bytes received, 0 when the peer closed its side, or -1 (WIN32_WSAEWOULDBLOCK when none wait).
// bytes must not be 0: that would read as a closed connection.
int32_t Win32SocketReceive(Win32Socket socket, void* buffer, uint32_t bytes);
// Shuts both directions down.
int Win32SocketShutdown(Win32Socket socket);
// The socket's pending error (SO_ERROR) as a Windows Sockets code, 0 for none.
uint32_t Win32SocketPendingError(Win32Socket socket);
// The peer's 16-byte address; -1 with WIN32_WSAENOTCONN while not connected.
int Win32SocketGetPeer(Win32Socket socket, uint8_t* address);

// ---- Loopback peers (tests) ----
// A socket bound to 127.0.0.1 at a free port (*port, host order); with listen it accepts
// connections (backlog as given, the system's least when 0), without it every connect to the
// port is refused for as long as it stays open.
Win32Socket Win32SocketBindLoopback(uint16_t* port, bool listen, uint32_t backlog);
// A listening socket at a loopback address (host order) and *port (0: a free one; set to the port
// taken), for the servers that stand in for another machine on 127.x.y.z.
Win32Socket Win32SocketListenAt(uint32_t address, uint16_t* port, uint32_t backlog);
// One waiting connection, as a non-blocking socket; WIN32_INVALID_SOCKET with
// WIN32_WSAEWOULDBLOCK when none waits.
Win32Socket Win32SocketAccept(Win32Socket listener);

// ---- Waiting on sockets ----
enum : uint32_t {
    WIN32_POLL_IN = 1,    // data or the peer's close can be read
    WIN32_POLL_OUT = 2,   // a send fits; a pending connect has ended (either way)
    WIN32_POLL_ERR = 4,   // reported only, never asked for
    WIN32_POLL_HUP = 8,   // reported only, never asked for
};
struct Win32PollEntry {
    Win32Socket socket;   // WIN32_INVALID_SOCKET: ignored
    uint32_t want;
    uint32_t got;   // set by Win32SocketPoll
};

// Set by any thread, waited on by one: a counter that Win32SocketPoll also watches.
struct Win32Wake;
Win32Wake* Win32WakeCreate();
void Win32WakeClose(Win32Wake* wake);
void Win32WakeSignal(Win32Wake* wake);

// Waits until a socket has what it wants, the wake was signalled (it is then reset) or ms passed
// (WIN32_WAIT_INFINITE waits without limit; real time). Returns the number of entries with
// events, or -1 on failure; *woken tells whether the wake was signalled.
int Win32SocketPoll(Win32PollEntry* entries, uint32_t count, Win32Wake* wake, uint32_t ms,
                    bool* woken);
