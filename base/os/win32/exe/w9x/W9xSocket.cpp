// TCP client sockets: one "W9xSock" thread waits on every socket in the socket table and on a
// wake object, and runs the socket events and the posted commands (connect completion,
// write completions, close, stop) in the order they arrive.
//
// Invariants:
// 1. A socket object is in the socket table from the moment its connect has started until its
//    close handling (or its deletion); the socket thread reaches objects only through the
//    table, under the socket lock, and takes a reference for as long as it works on one. The
//    operating-system socket is closed with the last reference, so a number the system hands
//    out again is never read by a stale event.
// 2. Every connect ends in exactly one connected or connect-failed notification: the connect
//    command is unlinked by the connect completion that notifies.
// 3. Bytes leave in the order written: a write sends at once only while nothing is queued, and
//    the initial data is queued before any later write.
// 4. A full receive buffer is never read into (a read of 0 bytes would look like the peer's
//    close): the socket stops waiting for input and its data is offered to the procedure again
//    until it consumes some.
// 5. Locks: socket lock, then a socket's own lock; no lock is held while a procedure runs.
#include <cstring>
#include <deque>
#include <list>
#include <vector>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Socket.h"
#include "platform/win32/Win32Thread.h"

namespace {
enum : uint32_t { W9X_COMMAND_CONNECT = 0, W9X_COMMAND_WRITE_DONE = 1 };

struct CW9xCommand {
    uint32_t code;
    uintptr_t keyOrValue;   // connect: the key; write done: the value
    uint32_t firstByte;     // connect
    const void* data;       // write done
    uint32_t bytes;         // write done
};

enum : uint32_t { W9X_SOCKET_CONNECTED = 1, W9X_SOCKET_DISCONNECTED = 2 };

// What a window message was: commands posted to the socket thread.
enum : uint32_t {
    W9X_POST_CONNECT_DONE,   // cancel: complete the connect now
    W9X_POST_WRITE_DONE,     // run the completion commands
    W9X_POST_CLOSE,          // the close event of one socket
    W9X_POST_STOP,
};
struct CW9xPost {
    uint32_t kind;
    uint32_t socketId;
    uint32_t messageId;   // W9X_POST_CLOSE
    Win32Socket os;       // W9X_POST_CLOSE
};
}   // namespace

struct ExeSocket {
    std::mutex lock;   // m_commands, m_sendBuffer
    std::list<CW9xCommand> m_commands;
    std::vector<uint8_t> m_sendBuffer;
    uint32_t m_messageId = 0;
    FExeSocketNotify m_notify = nullptr;
    uint32_t m_socketId = 0;
    Win32Socket m_os = WIN32_INVALID_SOCKET;
    std::atomic<uint32_t> m_flags{0};
    std::atomic<bool> m_deleted{false};
    std::atomic<int32_t> m_refCount{1};   // the owner's, dropped by ExeSocketDelete
    // Socket thread only.
    uint8_t m_receive[EXE_SOCKET_RECEIVE_BYTES];
    uint32_t m_held = 0;
    bool m_paused = false;   // buffer full: not waiting for input
    uintptr_t m_userArea = 0;

    bool IsConnected() const { return m_flags.load() & W9X_SOCKET_CONNECTED; }
    bool IsDisconnected() const { return m_flags.load() & W9X_SOCKET_DISCONNECTED; }
};

namespace {
struct CW9xEntry {
    uint32_t socketId;
    Win32Socket os;
    uint32_t messageId;
    ExeSocket* object;
    FExeSocketNotify notify;
};
}   // namespace

// Under W9xSocketLock(); never destroyed: the exit handler stops the thread after the
// destructors of function-local statics made later.
static std::recursive_mutex& W9xSocketLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
static std::vector<CW9xEntry>& W9xSocketTable() {
    static auto* table = new std::vector<CW9xEntry>;
    return *table;
}
static std::deque<CW9xPost>& W9xPosts() {
    static auto* posts = new std::deque<CW9xPost>;
    return *posts;
}
static HExeThread s_socketThread;
static Win32Wake* s_wake;
static uint32_t s_lastSocketId;
static uint32_t s_messageCounter;

// While a socket holds a full buffer the thread looks at it again after this long.
constexpr uint32_t W9X_PAUSE_RETRY_MS = 20;

static void W9xSocketRelease(ExeSocket* object) {
    if (object->m_refCount.fetch_sub(1) != 1)
        return;
    if (object->m_os != WIN32_INVALID_SOCKET)
        Win32SocketClose(object->m_os);
    object->m_os = WIN32_INVALID_SOCKET;
    delete object;
}

// Under the socket lock.
static void W9xPost(const CW9xPost& post) {
    W9xPosts().push_back(post);
    if (s_wake)
        Win32WakeSignal(s_wake);
}

static void W9xTableRemove(ExeSocket* object) {
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    std::vector<CW9xEntry>& table = W9xSocketTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].object == object) {
            table.erase(table.begin() + ptrdiff_t(i));
            return;
        }
    }
}

// Finds a socket of the table and takes a reference; null when it is gone.
static ExeSocket* W9xFindById(uint32_t socketId) {
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    for (CW9xEntry& entry : W9xSocketTable()) {
        if (entry.socketId == socketId) {
            entry.object->m_refCount.fetch_add(1);
            return entry.object;
        }
    }
    return nullptr;
}

static ExeSocket* W9xFindByMessage(uint32_t messageId, Win32Socket os) {
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    for (CW9xEntry& entry : W9xSocketTable()) {
        if (entry.messageId == messageId && entry.os == os) {
            ExeSocket* object = entry.object;
            if (object->IsDisconnected())
                ErrAssertFailed("!object || !object->IsDisconnected()", __FILE__, __LINE__);
            object->m_refCount.fetch_add(1);
            return object;
        }
    }
    return nullptr;
}

static void W9xCloseHandling(ExeSocket* object);

// ---- Calls from any thread ----

void W9xSocketDelete(ExeSocket* object) {
    {
        std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
        if (!(object->IsDisconnected() || !object->IsConnected()))
            ErrAssertFailed("IsDisconnected() || !IsConnected()", __FILE__, __LINE__);
        if (object->m_deleted.exchange(true))
            ErrAssertFailed("!m_deleted", __FILE__, __LINE__);
        W9xTableRemove(object);
    }
    {
        std::lock_guard<std::mutex> guard(object->lock);
        object->m_commands.clear();
        std::vector<uint8_t>().swap(object->m_sendBuffer);
    }
    W9xSocketRelease(object);
}

// Without the object's lock: sends what fits and keeps the rest. False on a send error other
// than "nothing fits now".
static bool W9xSendQueuedLocked(ExeSocket* object) {
    std::vector<uint8_t>& buffer = object->m_sendBuffer;
    size_t sent = 0;
    while (sent < buffer.size()) {
        size_t left = buffer.size() - sent;
        uint32_t chunk = left > 0x40000000 ? 0x40000000 : uint32_t(left);
        int32_t result = Win32SocketSend(object->m_os, buffer.data() + sent, chunk);
        if (result < 0) {
            if (Win32GetLastError() != WIN32_WSAEWOULDBLOCK)
                return false;
            break;
        }
        sent += size_t(result);
        if (uint32_t(result) < chunk)
            break;
    }
    if (sent == buffer.size())
        std::vector<uint8_t>().swap(buffer);
    else
        buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(sent));
    return true;
}

uint32_t W9xSocketWrite(ExeSocket* object, const void* data, uint32_t bytes) {
    if (object->IsDisconnected())
        return 0;
    {
        std::lock_guard<std::mutex> guard(object->lock);
        uint32_t sent = 0;
        if (object->IsConnected() && object->m_sendBuffer.empty() && bytes) {
            int32_t result = Win32SocketSend(object->m_os, data, bytes);
            if (result < 0) {
                if (Win32GetLastError() != WIN32_WSAEWOULDBLOCK)
                    return 1;   // the connection is failing: its close event follows
            } else {
                sent = uint32_t(result);
            }
        }
        if (sent == bytes)
            return 1;
        const auto* from = static_cast<const uint8_t*>(data);
        object->m_sendBuffer.insert(object->m_sendBuffer.end(), from + sent, from + bytes);
    }
    // The socket thread waits for "a send fits" only while bytes are queued: tell it. The
    // object's lock is released first (lock order).
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    if (s_wake)
        Win32WakeSignal(s_wake);
    return 1;
}

uint32_t W9xSocketWriteNotify(ExeSocket* object, const void* data, uint32_t bytes,
                              uintptr_t value) {
    if (!W9xSocketWrite(object, data, bytes))
        return 0;
    if (object->IsDisconnected())
        ErrAssertFailed("!IsDisconnected()", __FILE__, __LINE__);
    {
        std::lock_guard<std::mutex> guard(object->lock);
        object->m_commands.push_back(CW9xCommand{W9X_COMMAND_WRITE_DONE, value, 0, data, bytes});
    }
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    W9xPost(CW9xPost{W9X_POST_WRITE_DONE, object->m_socketId, 0, 0});
    return 1;
}

void W9xSocketShutdown(ExeSocket* object, uint32_t postClose) {
    if (object->m_os == WIN32_INVALID_SOCKET)
        return;
    Win32SocketShutdown(object->m_os);
    if (postClose) {
        std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
        W9xPost(CW9xPost{W9X_POST_CLOSE, object->m_socketId, object->m_messageId, object->m_os});
    }
}

void W9xSocketSetDelay(ExeSocket* object, uint32_t flag) {
    Win32SocketSetNoDelay(object->m_os, !flag);
}

void W9xSocketCancelConnects(FExeSocketNotify notifyProc, uint32_t socketId) {
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    if (socketId) {
        W9xPost(CW9xPost{W9X_POST_CONNECT_DONE, socketId, 0, 0});
        return;
    }
    for (const CW9xEntry& entry : W9xSocketTable())
        if (entry.notify == notifyProc)
            W9xPost(CW9xPost{W9X_POST_CONNECT_DONE, entry.socketId, 0, 0});
}

uint32_t W9xSocketCount() {
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    return uint32_t(W9xSocketTable().size());
}

// ---- The socket thread ----

static void W9xShutdownAndClose(ExeSocket* object) {
    Win32SocketShutdown(object->m_os);
    W9xCloseHandling(object);
}

static void W9xRunCompletions(ExeSocket* object) {
    while (object->IsConnected() && !object->IsDisconnected() && !object->m_deleted.load()) {
        CW9xCommand command;
        {
            std::lock_guard<std::mutex> guard(object->lock);
            if (object->m_commands.empty())
                return;
            command = object->m_commands.front();
            object->m_commands.pop_front();
        }
        if (command.code != W9X_COMMAND_WRITE_DONE)
            ASSERT_NO_CASE(command->code);
        ExeSocketCompletionRecord record{command.keyOrValue, 0, command.data, command.bytes, 0};
        if (!object->m_notify(object, EXE_SOCKET_WRITE_DONE, &record, &object->m_userArea))
            Win32SocketShutdown(object->m_os);
    }
}

static void W9xConnectCompletion(ExeSocket* object) {
    CW9xCommand command;
    {
        std::lock_guard<std::mutex> guard(object->lock);
        if (object->IsConnected() || object->m_commands.empty() ||
            object->m_commands.front().code != W9X_COMMAND_CONNECT)
            return;
        command = object->m_commands.front();
        object->m_commands.pop_front();
    }
    uint32_t error = Win32SocketPendingError(object->m_os);
    ExeSocketConnectRecord record{};
    record.key = command.keyOrValue;
    record.firstByte = command.firstByte;
    uint8_t peer[WIN32_SOCKADDR_BYTES];
    if (!Win32SocketGetPeer(object->m_os, peer)) {
        // Field by field: the system's layout is not ours to cast.
        record.peer.family = BytesGetLe16(peer);
        memcpy(&record.peer.port, peer + 2, 2);
        memcpy(&record.peer.address, peer + 4, 4);
    } else if (Win32GetLastError() == WIN32_WSAENOTCONN && !error) {
        error = WIN32_WSAENOTCONN;   // still connecting: a cancel ends it as failed
    }
    if (error) {
        object->m_notify(nullptr, EXE_SOCKET_CONNECT_FAILED, &record, &object->m_userArea);
        W9xSocketDelete(object);
        return;
    }
    int accept = object->m_notify(object, EXE_SOCKET_CONNECTED, &record, &object->m_userArea);
    if (object->m_deleted.load())
        return;
    object->m_flags.fetch_or(W9X_SOCKET_CONNECTED);
    if (!accept) {
        W9xShutdownAndClose(object);
        return;
    }
    // Writes with completion made while connecting are owed their notification now.
    W9xRunCompletions(object);
}

// Offers the held bytes to the procedure once; false when it asked to shut down.
static bool W9xDeliver(ExeSocket* object) {
    ExeSocketDataRecord record{0, 0, object->m_receive, object->m_held, 0};
    int keep = object->m_notify(object, EXE_SOCKET_DATA, &record, &object->m_userArea);
    if (record.consumed >= object->m_held) {
        object->m_held = 0;
    } else if (record.consumed) {
        memmove(object->m_receive, object->m_receive + record.consumed,
                object->m_held - record.consumed);
        object->m_held -= record.consumed;
    }
    object->m_paused = object->m_held == EXE_SOCKET_RECEIVE_BYTES;
    return keep != 0;
}

static void W9xReceive(ExeSocket* object) {
    while (!object->m_deleted.load() && !object->IsDisconnected()) {
        if (object->m_held >= EXE_SOCKET_RECEIVE_BYTES) {
            object->m_paused = true;
            return;
        }
        int32_t got = Win32SocketReceive(object->m_os, object->m_receive + object->m_held,
                                         EXE_SOCKET_RECEIVE_BYTES - object->m_held);
        if (got > 0) {
            object->m_held += uint32_t(got);
            if (!W9xDeliver(object)) {
                Win32SocketShutdown(object->m_os);
                return;
            }
            continue;
        }
        if (got < 0 && Win32GetLastError() == WIN32_WSAEWOULDBLOCK)
            return;
        // Closed by the peer or failed.
        Win32SocketShutdown(object->m_os);
        if (object->IsConnected())
            W9xCloseHandling(object);
        else
            W9xConnectCompletion(object);
        return;
    }
}

static void W9xSendQueued(ExeSocket* object) {
    if (!object->IsConnected() || object->IsDisconnected())
        return;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(object->lock);
        ok = W9xSendQueuedLocked(object);
    }
    if (!ok)
        W9xShutdownAndClose(object);
}

static void W9xCloseHandling(ExeSocket* object) {
    if (!object->IsConnected()) {
        W9xConnectCompletion(object);
        return;
    }
    if (object->IsDisconnected() || object->m_deleted.load())
        return;
    W9xRunCompletions(object);
    if (object->m_deleted.load())
        return;
    W9xTableRemove(object);
    object->m_flags.fetch_or(W9X_SOCKET_DISCONNECTED);
    object->m_notify(object, EXE_SOCKET_DISCONNECTED, nullptr, &object->m_userArea);
}

// Returns false on the stop command.
static bool W9xRunPosts() {
    for (;;) {
        CW9xPost post;
        {
            std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
            if (W9xPosts().empty())
                return true;
            post = W9xPosts().front();
            W9xPosts().pop_front();
        }
        ExeSocket* object = nullptr;
        switch (post.kind) {
            case W9X_POST_STOP:
                return false;
            case W9X_POST_CONNECT_DONE:
                if ((object = W9xFindById(post.socketId)))
                    W9xConnectCompletion(object);
                break;
            case W9X_POST_WRITE_DONE:
                if ((object = W9xFindById(post.socketId)))
                    W9xRunCompletions(object);
                break;
            case W9X_POST_CLOSE:
                if ((object = W9xFindByMessage(post.messageId, post.os)))
                    W9xCloseHandling(object);
                break;
        }
        if (object)
            W9xSocketRelease(object);
    }
}

namespace {
struct CW9xWatched {
    uint32_t messageId;
    Win32Socket os;
    bool paused;
};
}   // namespace

static uint32_t W9xSocketThreadProc(void*) {
    std::vector<CW9xWatched> watched;
    std::vector<Win32PollEntry> entries;
    for (;;) {
        if (!W9xRunPosts())
            return 0;
        watched.clear();
        entries.clear();
        Win32Wake* wake;
        bool anyPaused = false;
        {
            std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
            wake = s_wake;
            for (const CW9xEntry& entry : W9xSocketTable()) {
                ExeSocket* object = entry.object;
                uint32_t want = 0;
                if (!object->IsConnected()) {
                    want = WIN32_POLL_OUT;   // the connect's end, either way
                } else {
                    std::lock_guard<std::mutex> objectGuard(object->lock);
                    if (!object->m_paused)
                        want |= WIN32_POLL_IN;
                    if (!object->m_sendBuffer.empty())
                        want |= WIN32_POLL_OUT;
                }
                anyPaused |= object->m_paused;
                watched.push_back(CW9xWatched{entry.messageId, entry.os, object->m_paused});
                // A paused socket is left out entirely: its hang-up would wake us at once.
                entries.push_back(Win32PollEntry{want ? entry.os : WIN32_INVALID_SOCKET, want, 0});
            }
        }
        bool woken = false;
        int ready = Win32SocketPoll(entries.data(), uint32_t(entries.size()), wake,
                                    anyPaused ? W9X_PAUSE_RETRY_MS : WIN32_WAIT_INFINITE, &woken);
        if (ready < 0)
            ExeFatal("poll %#x", Win32GetLastError());
        for (size_t i = 0; i < entries.size(); ++i) {
            uint32_t got = entries[i].got;
            if (!got && !watched[i].paused)
                continue;
            ExeSocket* object = W9xFindByMessage(watched[i].messageId, watched[i].os);
            if (!object)
                continue;
            if (watched[i].paused) {
                // Offer the held bytes again; once some are consumed, read on.
                if (object->m_paused && !W9xDeliver(object))
                    Win32SocketShutdown(object->m_os);
                else if (!object->m_paused)
                    W9xReceive(object);
            } else if (!object->IsConnected()) {
                W9xConnectCompletion(object);
            } else {
                if (got & (WIN32_POLL_IN | WIN32_POLL_ERR | WIN32_POLL_HUP))
                    W9xReceive(object);
                if ((got & WIN32_POLL_OUT) && !object->m_deleted.load())
                    W9xSendQueued(object);
            }
            W9xSocketRelease(object);
        }
    }
}

// Under the socket lock.
static void W9xStartThread() {
    if (s_socketThread)
        return;
    if (!s_wake)
        s_wake = Win32WakeCreate();
    if (!s_wake)
        ExeFatal("CreateEvent %#x", Win32GetLastError());
    s_socketThread = ExeThreadCreate(W9xSocketThreadProc, nullptr, u"W9xSock");
}

void W9xSocketStop(uint32_t ms) {
    HExeThread thread;
    {
        std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
        thread = s_socketThread;
        if (!thread)
            return;
        W9xPost(CW9xPost{W9X_POST_STOP, 0, 0, 0});
    }
    bool ended = Win32ThreadWait(thread, ms);
    Win32ThreadClose(thread);
    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    s_socketThread = nullptr;
    if (ended) {
        Win32WakeClose(s_wake);
        s_wake = nullptr;
        // Posts for sockets nobody serves any more: a later start begins afresh.
        W9xPosts().clear();
    }
}

uint32_t W9xSocketConnect(uint32_t* socketId, const ExeAddr* addr, FExeSocketNotify notifyProc,
                          uintptr_t key, const void* data, uint32_t bytes, uint32_t, uint32_t,
                          uint32_t, uint32_t sendBytes, uint32_t receiveBytes) {
    {
        std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
        W9xStartThread();
    }
    Win32Socket os = Win32SocketCreateTcp();
    if (os == WIN32_INVALID_SOCKET)
        ExeFatal("socket %#x", Win32GetLastError());
    if (sendBytes || receiveBytes)
        (void)Win32SocketSetBufferSizes(os, sendBytes, receiveBytes);

    auto* object = new ExeSocket;
    object->m_notify = notifyProc;
    object->m_os = os;
    if (object->IsConnected() || object->IsDisconnected())
        ErrAssertFailed("!IsConnected() && !IsDisconnected()", __FILE__, __LINE__);
    uint32_t firstByte = data && bytes ? static_cast<const uint8_t*>(data)[0] : 0;
    object->m_commands.push_back(CW9xCommand{W9X_COMMAND_CONNECT, key, firstByte, nullptr, 0});
    // Queued, not sent: the socket is not connected yet.
    if (data && bytes) {
        const auto* from = static_cast<const uint8_t*>(data);
        object->m_sendBuffer.assign(from, from + bytes);
    }
    // Field by field into the system's 16-byte layout.
    uint8_t address[WIN32_SOCKADDR_BYTES] = {};
    address[0] = uint8_t(addr->family);
    address[1] = uint8_t(addr->family >> 8);
    memcpy(address + 2, &addr->port, 2);
    memcpy(address + 4, &addr->address, 4);
    uint32_t result = 0;
    if (Win32SocketConnect(os, address) < 0)
        result = Win32GetLastError();

    std::lock_guard<std::recursive_mutex> guard(W9xSocketLock());
    if (++s_lastSocketId == 0)
        s_lastSocketId = 1;
    object->m_socketId = s_lastSocketId;
    object->m_messageId = 0x8000 | (s_messageCounter++ & 0x3FFF);
    if (socketId)
        *socketId = object->m_socketId;
    // Entered only once its connect has started: a socket that never began connecting polls as
    // hung up, which the socket thread would take for a failed connect and close the socket
    // before the connect. A connect that failed at once still ends in its one notification.
    W9xSocketTable().push_back(
        CW9xEntry{object->m_socketId, os, object->m_messageId, object, notifyProc});
    if (s_wake)
        Win32WakeSignal(s_wake);   // the thread's wait does not know the new socket yet
    return result;
}
