/*
 * Gives callers Windows-style TCP sockets on top of Linux ones: a handle is the file descriptor
 * widened to an unsigned number, and errno values are turned into WSA codes. Sockets are created
 * non-blocking, so a caller starts a connect, send or receive, and on "would block" waits in the
 * poll function before going on. A wake object can join that wait, letting another thread end it
 * early. Addresses cross the interface as raw bytes in the Windows layout and are converted on the
 * way in and out.
 */
#include "platform/win32/Win32Socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Event.h"

// Several errno values may share one code, so the mapping cannot be reversed. Zero stays zero,
// which lets Win32SocketPendingError pass "no error" through it.
uint32_t Win32SocketErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case EINTR:
            return WIN32_WSAEINTR;
        // An out-of-range handle becomes descriptor -1, for which the system reports EBADF, so it
        // surfaces as "not a socket".
        case EBADF:
            return WIN32_WSAENOTSOCK;
        case EACCES:
        case EPERM:
            return WIN32_WSAEACCES;
        case EFAULT:
            return WIN32_WSAEFAULT;
        case EINVAL:
            return WIN32_WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WIN32_WSAEMFILE;
        // On Linux EWOULDBLOCK is the same number as EAGAIN; a case of its own would not compile.
        // EINPROGRESS belongs here because a started non-blocking connect is reported as "would
        // block".
        case EAGAIN:
        case EINPROGRESS:
            return WIN32_WSAEWOULDBLOCK;
        case EALREADY:
            return WIN32_WSAEALREADY;
        case ENOTSOCK:
            return WIN32_WSAENOTSOCK;
        case EADDRNOTAVAIL:
            return WIN32_WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WIN32_WSAENETDOWN;
        case ENETUNREACH:
            return WIN32_WSAENETUNREACH;
        case ECONNABORTED:
            return WIN32_WSAECONNABORTED;
        // Sending on a connection that is already gone gives EPIPE, which callers see as a reset.
        case ECONNRESET:
        case EPIPE:
            return WIN32_WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WIN32_WSAENOBUFS;
        case EISCONN:
            return WIN32_WSAEISCONN;
        case ENOTCONN:
            return WIN32_WSAENOTCONN;
        case ESHUTDOWN:
            return WIN32_WSAESHUTDOWN;
        case ETIMEDOUT:
            return WIN32_WSAETIMEDOUT;
        case ECONNREFUSED:
            return WIN32_WSAECONNREFUSED;
        case EHOSTUNREACH:
            return WIN32_WSAEHOSTUNREACH;
        default:
            return WIN32_WSAENETDOWN;
    }
}

// Takes the error as an argument so that a caller can save errno before cleaning up. The fixed -1
// lets callers return the call directly.
static int Win32SocketFail(int err) {
    Win32SetLastError(Win32SocketErrorFromErrno(err));
    return -1;
}

// Handles above INT32_MAX cannot be descriptors. Turning them into -1 keeps a narrowing cast from
// hitting some other open file.
static int Win32SocketFd(Win32Socket socket) {
    return socket <= uint64_t(INT32_MAX) ? int(socket) : -1;
}

// The Windows layout: the family is stored little-endian, port and address as on the wire.
static void Win32SockAddrFromWindows(const uint8_t* address, sockaddr_in* out) {
    memset(out, 0, sizeof(*out));
    // Bytes 02 00 read as 2, the Windows number for IPv4; any other family becomes AF_UNSPEC. The
    // family is assembled byte by byte, so neither alignment nor the machine's byte order matters.
    out->sin_family = uint16_t(address[0] | address[1] << 8) == 2 ? AF_INET : AF_UNSPEC;
    memcpy(&out->sin_port, address + 2, 2);
    memcpy(&out->sin_addr.s_addr, address + 4, 4);
}

// address must have room for WIN32_SOCKADDR_BYTES; the bytes after the IPv4 address are left zero.
static void Win32SockAddrToWindows(const sockaddr_in& in, uint8_t* address) {
    memset(address, 0, WIN32_SOCKADDR_BYTES);
    address[0] = 2;
    memcpy(address + 2, &in.sin_port, 2);
    memcpy(address + 4, &in.sin_addr.s_addr, 4);
}

Win32Socket Win32SocketCreateTcp() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        Win32SocketFail(errno);
        return WIN32_INVALID_SOCKET;
    }
    return Win32Socket(fd);
}

void Win32SocketClose(Win32Socket socket) {
    int fd = Win32SocketFd(socket);
    if (fd >= 0)
        ::close(fd);
}

int Win32SocketSetBufferSizes(Win32Socket socket, uint32_t sendBytes, uint32_t receiveBytes) {
    int fd = Win32SocketFd(socket);
    // The system takes an int: larger sizes are asked for as the largest it can express.
    int send = sendBytes > uint32_t(INT32_MAX) ? INT32_MAX : int(sendBytes);
    int receive = receiveBytes > uint32_t(INT32_MAX) ? INT32_MAX : int(receiveBytes);
    // A size of 0 leaves that buffer as it is. If the receive size fails, the send size already
    // set stays in force.
    if (send && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof(send)) < 0)
        return Win32SocketFail(errno);
    if (receive && setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof(receive)) < 0)
        return Win32SocketFail(errno);
    return 0;
}

int Win32SocketSetNoDelay(Win32Socket socket, bool noDelay) {
    int value = noDelay ? 1 : 0;
    if (setsockopt(Win32SocketFd(socket), IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) < 0)
        return Win32SocketFail(errno);
    return 0;
}

// The port a connect goes to. Tests move the servers' well-known ports to free ones with
// QV_PORTS ("6112=40123;80=40123"); without the variable every port stands.
static uint16_t Win32SocketMapPort(uint16_t port) {
    // Entries are tried from left to right and the first usable match wins: with the sample above,
    // port 80 fails on 6112, moves past the semicolon and returns 40123.
    const char* map = getenv("QV_PORTS");
    for (const char* entry = map; entry && *entry;) {
        char* end = nullptr;
        unsigned long from = strtoul(entry, &end, 10);
        if (end != entry && *end == '=') {
            const char* to = end + 1;
            unsigned long mapped = strtoul(to, &end, 10);
            // A target that is missing, zero or above 65535 is passed over, and the search goes
            // on.
            if (end != to && from == port && mapped && mapped <= 0xFFFF)
                return uint16_t(mapped);
        }
        entry = strchr(entry, ';');
        entry = entry ? entry + 1 : nullptr;
    }
    return port;
}

// Atomic, since one thread may set the hook while another connects.
static std::atomic<FWin32SocketConnectHook> s_win32SocketConnectHook{nullptr};

void Win32SocketSetConnectHook(FWin32SocketConnectHook hook) {
    s_win32SocketConnectHook.store(hook);
}

// On a non-blocking socket -1 with "would block" is the normal start of a connect: wait for
// WIN32_POLL_OUT, then ask Win32SocketPendingError how it ended.
int Win32SocketConnect(Win32Socket socket, const uint8_t* address) {
    // Loaded once into a local, so a hook cleared by another thread cannot turn null between the
    // test and the call.
    if (FWin32SocketConnectHook hook = s_win32SocketConnectHook.load())
        hook(socket);
    sockaddr_in in;
    Win32SockAddrFromWindows(address, &in);
    // The map compares ports in host order, so the port is swapped for the lookup and swapped back
    // for the wire.
    in.sin_port = htons(Win32SocketMapPort(ntohs(in.sin_port)));
    if (::connect(Win32SocketFd(socket), reinterpret_cast<const sockaddr*>(&in), sizeof(in)) < 0)
        return Win32SocketFail(errno);
    return 0;
}

int32_t Win32SocketSend(Win32Socket socket, const void* data, uint32_t bytes) {
    // A single call never reports more than an int32 can hold.
    size_t length = bytes > uint32_t(INT32_MAX) ? size_t(INT32_MAX) : size_t(bytes);
    ssize_t sent;
    // MSG_NOSIGNAL turns a send on a closed connection into an error; otherwise SIGPIPE would by
    // default end the program. The result may be less than asked, and the caller sends the rest.
    do
        sent = ::send(Win32SocketFd(socket), data, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Win32SocketFail(errno);
    return int32_t(sent);
}

int32_t Win32SocketReceive(Win32Socket socket, void* buffer, uint32_t bytes) {
    // recv on a stream returns 0 for an empty buffer, just as it does when the peer has closed;
    // refusing the call keeps 0 meaning "closed".
    if (!bytes) {
        Win32SetLastError(WIN32_WSAEINVAL);
        return -1;
    }
    size_t length = bytes > uint32_t(INT32_MAX) ? size_t(INT32_MAX) : size_t(bytes);
    ssize_t got;
    do
        got = ::recv(Win32SocketFd(socket), buffer, length, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Win32SocketFail(errno);
    return int32_t(got);
}

int Win32SocketShutdown(Win32Socket socket) {
    if (::shutdown(Win32SocketFd(socket), SHUT_RDWR) < 0)
        return Win32SocketFail(errno);
    return 0;
}

// Reading SO_ERROR also clears it, so a second call no longer shows the same failure; the caller
// has to keep the result.
uint32_t Win32SocketPendingError(Win32Socket socket) {
    int err = 0;
    socklen_t length = sizeof(err);
    if (getsockopt(Win32SocketFd(socket), SOL_SOCKET, SO_ERROR, &err, &length) < 0)
        return Win32SocketErrorFromErrno(errno);
    return Win32SocketErrorFromErrno(err);
}

int Win32SocketGetPeer(Win32Socket socket, uint8_t* address) {
    sockaddr_in in;
    socklen_t length = sizeof(in);
    if (getpeername(Win32SocketFd(socket), reinterpret_cast<sockaddr*>(&in), &length) < 0)
        return Win32SocketFail(errno);
    if (in.sin_family != AF_INET)
        return Win32SocketFail(EINVAL);
    Win32SockAddrToWindows(in, address);
    return 0;
}

// address and *port in host order; a fixed port is taken even while an earlier socket's
// connections on it are still closing.
static Win32Socket Win32SocketBindAt(uint32_t address, uint16_t* port, bool listen,
                                     uint32_t backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        Win32SocketFail(errno);
        return WIN32_INVALID_SOCKET;
    }
    int on = 1;
    // Must be set before bind to have an effect. With port 0 the system picks a free port, so it
    // is not needed.
    if (*port)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(*port);
    in.sin_addr.s_addr = htonl(address);
    // getsockname overwrites the address with the one really bound, which is how a port chosen by
    // the system gets back to the caller.
    socklen_t length = sizeof(in);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in)) < 0 ||
        (listen && ::listen(fd, backlog > 128 ? 128 : int(backlog)) < 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) < 0) {
        // Saved first because close may change errno.
        int err = errno;
        ::close(fd);
        Win32SocketFail(err);
        return WIN32_INVALID_SOCKET;
    }
    *port = ntohs(in.sin_port);
    return Win32Socket(fd);
}

// Whatever *port held is ignored: the system picks the port and the caller reads it back from
// there.
Win32Socket Win32SocketBindLoopback(uint16_t* port, bool listen, uint32_t backlog) {
    *port = 0;
    return Win32SocketBindAt(INADDR_LOOPBACK, port, listen, backlog);
}

Win32Socket Win32SocketListenAt(uint32_t address, uint16_t* port, uint32_t backlog) {
    return Win32SocketBindAt(address, port, true, backlog);
}

// On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags are
// asked for again.
Win32Socket Win32SocketAccept(Win32Socket listener) {
    int fd;
    do
        fd = ::accept4(Win32SocketFd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Win32SocketFail(errno);
        return WIN32_INVALID_SOCKET;
    }
    return Win32Socket(fd);
}

struct Win32Wake {
    int fd;
};

// The caller owns the result and frees it with Win32WakeClose. Non-blocking, so neither signalling
// nor draining can hang.
Win32Wake* Win32WakeCreate() {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        Win32SocketFail(errno);
        return nullptr;
    }
    return new Win32Wake{fd};
}

void Win32WakeClose(Win32Wake* wake) {
    if (!wake)
        return;
    ::close(wake->fd);
    delete wake;
}

void Win32WakeSignal(Win32Wake* wake) {
    uint64_t one = 1;
    // A full counter already wakes the waiter, so a failed write loses nothing.
    ssize_t written = ::write(wake->fd, &one, sizeof(one));
    (void)written;
}

// Returns how many sockets have events; a wake is told only through *woken, so 0 with *woken set
// is not a timeout.
int Win32SocketPoll(Win32PollEntry* entries, uint32_t count, Win32Wake* wake, uint32_t ms,
                    bool* woken) {
    // One slot more than the sockets, for the wake; widening before the addition keeps the largest
    // count from wrapping to 0.
    std::vector<pollfd> fds(size_t(count) + 1);
    for (uint32_t i = 0; i < count; ++i) {
        fds[i].fd = Win32SocketFd(entries[i].socket);
        fds[i].events = short(((entries[i].want & WIN32_POLL_IN) ? POLLIN : 0) |
                              ((entries[i].want & WIN32_POLL_OUT) ? POLLOUT : 0));
        entries[i].got = 0;
    }
    // poll skips negative descriptors, so without a wake the extra slot stays silent.
    fds[count].fd = wake ? wake->fd : -1;
    fds[count].events = POLLIN;
    // A negative timeout waits forever, so longer waits are capped at INT32_MAX to keep the cast
    // from producing one.
    int timeout = ms == WIN32_WAIT_INFINITE ? -1 : ms > uint32_t(INT32_MAX) ? INT32_MAX : int(ms);
    int ready;
    do
        ready = ::poll(fds.data(), fds.size(), timeout);
    while (ready < 0 && errno == EINTR);
    *woken = false;
    if (ready < 0)
        return Win32SocketFail(errno);
    int withEvents = 0;
    for (uint32_t i = 0; i < count; ++i) {
        short got = fds[i].revents;
        if (fds[i].fd < 0 || !got)
            continue;
        uint32_t events = 0;
        if (got & POLLIN)
            events |= WIN32_POLL_IN;
        if (got & POLLOUT)
            events |= WIN32_POLL_OUT;
        // Errors and hang-ups are reported by poll even when not asked for, so got can hold bits
        // that want did not.
        if (got & (POLLERR | POLLNVAL))
            events |= WIN32_POLL_ERR;
        if (got & POLLHUP)
            events |= WIN32_POLL_HUP;
        entries[i].got = events;
        ++withEvents;
    }
    if (wake && (fds[count].revents & POLLIN)) {
        // The read resets the counter to zero: three signals before this point make one wake, and
        // the next poll does not return at once for them.
        uint64_t value;
        ssize_t got = ::read(wake->fd, &value, sizeof(value));
        (void)got;
        *woken = true;
    }
    return withEvents;
}
