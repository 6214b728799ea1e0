// The file-server connection.
//
// A server record moves through these states (the function that moves it in brackets):
//  1. idle: no connect handle, no socket (FcSrvOnLookup creates it 10001 ms "in the past").
//  2. connecting: connect handle set (FcSrvConnect); a failure sets flag bit 2 so that the next
//     attempt uses the other port (FcSrvNotify, CONNECT_FAILED).
//  3. connected: socket set, the connect block already on its way (FcSrvNotify, CONNECTED).
//  4. usable: the hello arrived, flag bit 0 (FcSrvOnHello).
//  5. current: chosen as the least latency among the usable ones (FcSrvChoose); the others'
//     sockets are shut down.
//  6. back to idle: FcSrvDisconnect stamps the last attempt; after 10 s it may be tried again.
// Only the current server sends files: one file is in transfer at a time, held by the unit.
// Sequence bytes: the client advances its send sequence only when the server has caught up
// (send == receive); the first message carrying the new value gives the response-time sample
// that steers the acknowledgement window.
#include "net/filecli/FcSrv.h"

#include <cstring>
#include <mutex>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Product.h"
#include "base/rtl/Rand.h"
#include "base/services/DnsName.h"
#include "net/filecli/FcInt.h"

namespace {

// Bits of FileServer::flags. The port bit is consumed by FcSrvConnectOne, which clears it as it
// flips the port, so a further failure has to set it again.
enum : uint32_t {
    SRV_FLAG_USABLE = 1u << 0,
    SRV_FLAG_OTHER_PORT = 1u << 2,
};

constexpr uint32_t GROUP_COUNT = 3;
// One past the last group index, so it cannot collide with a real group when passed to
// FcSrvConnect.
constexpr uint32_t GROUP_ALL = 3;
constexpr uint32_t NAME_COUNT = 12;
constexpr uint32_t TIMER_MS = 300;
constexpr uint32_t LOOKUP_RETRY_MS = 30000;
constexpr uint32_t MAX_CONNECTS = 5;
constexpr uint32_t MAX_GROUP_CONNECTS = 2;
constexpr uint32_t GROUP_ATTEMPT_GAP_MS = 5000;
constexpr uint32_t RETRY_MS = 10000;
// One millisecond more than RETRY_MS, so a server just found passes both the 5 s group gap and the
// 10 s retry wait, and FcSrvChoose does not take it for one recently tried.
constexpr uint32_t NEW_SERVER_AGE_MS = 10001;
constexpr uint32_t KEEPALIVE_MS = 300000;
constexpr uint32_t SILENCE_BUSY_MS = 30000;
// Must stay above KEEPALIVE_MS: an idle server gets its keepalive after 300 s and then has 60 s in
// which to answer.
constexpr uint32_t SILENCE_IDLE_MS = 360000;
constexpr uint32_t CHOOSE_WAIT_LATENCY_MS = 200;
constexpr uint32_t SWITCH_GAIN_MS = 50;
// Counted in timer ticks: 17 x 300 ms puts the save about 5 s after the port changed.
constexpr uint32_t PORT_SAVE_TICKS = 17;
constexpr uint32_t WINDOW_MIN = 512;
constexpr uint32_t WINDOW_MAX = 32768;
// Five halvings lead from here to WINDOW_MIN, one doubling to WINDOW_MAX.
constexpr uint32_t WINDOW_INITIAL = 16384;
constexpr uint32_t SAMPLES_TO_CHANGE = 4;
// A response at or under the value counts as fast, at twice the value or more as slow: in mode 1
// that is up to 500 ms and from 1000 ms.
constexpr uint32_t s_threshold[2] = {10000, 500};   // response time by connection mode, ms

// Allocated in FcSrvOnLookup and deleted in FcSrvShutdown. The transport holds its address as the
// connection key, so a record must not move or be freed while it has a connect handle or a socket.
struct FileServer {
    FcAddr addr;
    uint32_t group = 0;
    uint32_t flags = 0;
    uint32_t connectHandle = 0;
    // Milliseconds from the start of the connect attempt to the hello, so it includes the time to
    // connect.
    uint32_t latency = 0;
    bool helloSeen = false;   // on the present connection, whether or not still usable
    bool closing = false;     // a protocol error was found: ignore what still arrives
    // Start of the last attempt, or the moment of the last disconnect if that is later. The retry
    // waits count from here.
    uint32_t lastAttempt = 0;
    uintptr_t socket = 0;
    // File bytes received since the last acknowledgement.
    uint32_t unacknowledged = 0;
    uint32_t lastReceive = 0;
    uint32_t lastKeepalive = 0;
    uint32_t programFileId = 0;
    uint32_t depFileId = 0;
    uint32_t helloWord = 0;
    uint8_t sendSequence = 0;
    uint8_t receiveSequence = 0;
    // At most one of the two counts is nonzero: a sample that contradicts the running count clears
    // both.
    uint32_t fastCount = 0;
    uint32_t slowCount = 0;
    uint32_t stepStart = 0;
    // What the server was last told. It can differ from window[mode] after a mode change, and then
    // FcSrvAnnounce has to bring the server up to date.
    uint32_t announcedWindow = 0;
    uint32_t window[2] = {};
    // Allocated at the first large message, then reused for later ones until the connection
    // closes.
    uint8_t* reassembly = nullptr;   // FCMSG_MAX_BYTES, while a large message is being collected
    uint32_t reassemblyWrite = 0;
    uint32_t reassemblyEnd = 0;   // 0: not reassembling
};

struct FileInTransfer {
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t crc;
    uint32_t received;
    uint8_t* data;   // null: no file in transfer
};

// Everything below is guarded by `lock`; it is taken once per entry and released around the
// file client's callbacks, which call back in.
struct CSrvState {
    // CUnlocked gives up one level of this lock, so other threads get in during a callback only if
    // the entry holds it exactly once.
    std::recursive_mutex lock;
    TArray<FileServer*> servers;
    TArray<FileServer*> groups[GROUP_COUNT];   // each in attempt order: the next to try first
    FileServer* curr = nullptr;
    bool shutdown = true;
    uint32_t mode = 0;
    uint32_t busy = 0;
    ExeTimer* timer = nullptr;
    uint32_t fqdnFlag = 0;
    uint32_t portSaveTicks = 0;
    uint32_t lastLookup = 0;
    bool lookedUp = false;
    uint32_t pendingLookups = 0;   // bit per name index
    // Notifications running now. One may release the lock around a callback while it still
    // holds its server: shutdown frees no server until this is back to zero.
    uint32_t notifying = 0;
    // Attempts under way over all groups. Unlike groupActive it drops as soon as a connection is
    // made.
    uint32_t connecting = 0;
    // Attempts under way plus open connections in each group: raised in FcSrvConnectOne, lowered
    // when the attempt fails or the connection closes.
    uint32_t groupActive[GROUP_COUNT] = {};
    // Maps a name index to its server group. An entry becomes 3 once the name has yielded
    // addresses, which stops further look-ups of it; FcSrvShutdown restores the table.
    uint8_t dns2dc[NAME_COUNT] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
    uint32_t clientPort = FCSRV_PORT_MAIN;
    FileInTransfer file = {};
    uint32_t totalBytes = 0;
    FcTransport transport = {};
    FcSrvClientProcs client = {};
};

CSrvState& Srv() {
    static CSrvState s_state;
    return s_state;
}

// The pointer is kept, not the table: what it points to must still be valid when FcSrvInit copies
// it.
const FcTransport* s_nextTransport = nullptr;

using CGuard = std::lock_guard<std::recursive_mutex>;

// Releases the unit's lock around a call into the file client.
struct CUnlocked {
    // The lock must be held on entry. Once the scope ends it is held again, but the current
    // server, the file in transfer and sockets may have changed, so callers must test them afresh.
    explicit CUnlocked(CSrvState& state) : m_state(state) { m_state.lock.unlock(); }
    ~CUnlocked() { m_state.lock.lock(); }
    CSrvState& m_state;
};

}   // namespace

static void FcSrvChoose(CSrvState& st);
static void FcSrvConnect(CSrvState& st, uint32_t group);

void FcSrvSetClient(const FcSrvClientProcs* procs) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    st.client = procs ? *procs : FcSrvClientProcs{};
}

void FcSrvSetTransport(const FcTransport* transport) {
    CGuard guard(Srv().lock);
    s_nextTransport = transport;
}

// ---- Sending ----

static void FcSrvSend(CSrvState& st, FileServer* srv, const uint8_t* data, uint32_t bytes) {
    // Without a socket the message is dropped silently, so callers need not check for a connection
    // that has just closed.
    if (srv->socket && st.transport.send)
        st.transport.send(srv->socket, data, bytes);
}

// Starts a new timing step. With both sequences at 0xF1 the send side goes to 0xF2 and the clock
// starts; until the server sends 0xF2 back, further calls do nothing, so two steps cannot overlap.
// The byte wraps from 0xFF to 0.
static void FcSrvAdvanceSequence(FileServer* srv, uint32_t now) {
    if (srv->sendSequence != srv->receiveSequence)
        return;   // the server has not answered the last step yet
    ++srv->sendSequence;
    srv->stepStart = now;
}

static void FcSrvAnnounce(CSrvState& st, FileServer* srv, uint32_t window) {
    uint8_t msg[12];
    FcSrvSend(st, srv, msg, FcMsgBuildWindow(msg, srv->sendSequence, window));
    srv->announcedWindow = window;
}

static void FcSrvSetWindow(CSrvState& st, FileServer* srv, uint32_t window) {
    // Stored for the present mode alone; the other mode keeps the window it has reached.
    srv->window[st.mode] = window;
    if (window != srv->announcedWindow)
        FcSrvAnnounce(st, srv, window);
    // Clearing the counts makes the next change wait for four new samples, measured under the new
    // window.
    srv->fastCount = 0;
    srv->slowCount = 0;
}

// Reports the bytes received since the last acknowledgement, then restarts the count so that none
// is reported twice.
static void FcSrvSendAck(CSrvState& st, FileServer* srv) {
    uint8_t msg[8];
    FcSrvSend(st, srv, msg, FcMsgBuildAck(msg, srv->sendSequence, srv->unacknowledged));
    srv->unacknowledged = 0;
}

// ---- Losing and choosing the current server ----

static void FcSrvDropFile(CSrvState& st) {
    // What was received so far is lost. The null data pointer left behind is what marks that no
    // file is in transfer.
    MemFree(st.file.data);
    st.file = {};
}

// Does the bookkeeping without touching the socket, which stays set until the DISCONNECTED event.
// It may therefore run twice for one connection, at the drop and at the close; the second time the
// server is no longer current, so the file client is not told again.
static void FcSrvDisconnect(CSrvState& st, FileServer* srv) {
    srv->flags &= ~SRV_FLAG_USABLE;
    srv->lastAttempt = ExeTimeGetMs();
    if (srv != st.curr)
        return;
    // Cleared before the callback, so that calls the file client makes from inside it find no
    // current server.
    st.curr = nullptr;
    FcSrvDropFile(st);
    if (st.client.onServer) {
        // Copied while the lock is held, because FcSrvSetClient may replace the table once it is
        // released.
        auto onServer = st.client.onServer;
        CUnlocked unlocked(st);
        onServer(0, 0, 0);
    }
}

// Only asks the transport to close. The socket field is cleared later, when FcSrvNotify receives
// DISCONNECTED.
static void FcSrvShutdownSocket(CSrvState& st, FileServer* srv) {
    if (srv->socket && st.transport.shutdown)
        st.transport.shutdown(srv->socket);
}

// Safe to call after any change, as it does nothing when the choice stands. It may release the
// lock for a callback, so callers must not rely on the current server being the same afterwards.
static void FcSrvChoose(CSrvState& st) {
    if (st.shutdown)
        return;
    uint32_t now = ExeTimeGetMs();
    FileServer* best = nullptr;
    uint32_t settled = 0;
    for (uint32_t g = 0; g < GROUP_COUNT; ++g) {
        uint32_t total = 0, ready = 0, alive = 0;
        FileServer* groupBest = nullptr;
        for (FileServer* srv : st.groups[g]) {
            ++total;
            if (srv->flags & SRV_FLAG_USABLE) {
                ++ready;
                ++alive;
                if (!groupBest || srv->latency < groupBest->latency)
                    groupBest = srv;
            } else {
                int32_t age = ExeTimeDiff(now, srv->lastAttempt);
                // Tried 3 to 10 s ago and not usable: the server has had a fair chance to answer,
                // so it counts towards settling its group.
                if (age > 3000 && age < 10000)
                    ++alive;
            }
        }
        // A group is settled with one usable server, or with two that are usable or had their
        // chance; smaller groups need no more than they have. An empty group is settled at once.
        if (ready >= (total < 1 ? total : 1) || alive >= (total < 2 ? total : 2))
            ++settled;
        if (groupBest && (!best || groupBest->latency < best->latency))
            best = groupBest;
    }
    if (!best || best == st.curr)
        return;
    // A best latency of 150 ms is taken immediately, while 250 ms waits until all three groups are
    // settled.
    if (best->latency >= CHOOSE_WAIT_LATENCY_MS && settled < GROUP_COUNT)
        return;   // a faster group may still answer
    if (st.curr) {
        // The gain must be worth losing the file in transfer: against a best of 80 ms, a current
        // server at 120 ms stays and one at 130 ms is replaced.
        if (st.curr->latency < best->latency + SWITCH_GAIN_MS)
            return;
        // This clears the old server's usable bit, so the second pass cannot pick it again. Its
        // socket is closed by that pass, in the loop over the servers that were not chosen.
        FcSrvDisconnect(st, st.curr);
        // The lock was released while the file client heard of it: choose afresh.
        FcSrvChoose(st);
        return;
    }
    for (FileServer* srv : st.servers) {
        if (srv != best)
            FcSrvShutdownSocket(st, srv);
    }
    st.curr = best;
    // Restarts both clocks, so the time spent waiting to be chosen does not count as silence.
    best->lastReceive = best->lastKeepalive = now;
    // A new connection stands at 16384 announced. In mode 1 the wanted window is 512, so it is
    // announced here, before files are requested.
    if (best->window[st.mode] != best->announcedWindow)
        FcSrvAnnounce(st, best, best->window[st.mode]);
    uint32_t port = FcAddrGetPort(best->addr);
    if (port != st.clientPort) {
        st.clientPort = port;
        // A countdown already running is not restarted; when it ends, FcSrvTimer saves whatever
        // port is then in use.
        if (!st.portSaveTicks)
            st.portSaveTicks = PORT_SAVE_TICKS;
    }
    if (st.client.onServer) {
        auto onServer = st.client.onServer;
        // Read before the lock is released, so that the three values belong together.
        uint32_t programFileId = best->programFileId, depFileId = best->depFileId,
                 word = best->helloWord;
        CUnlocked unlocked(st);
        onServer(programFileId, depFileId, word);
    }
}

// ---- Look-up and connect ----

static void FcSrvLookup(CSrvState& st, bool force) {
    uint32_t now = ExeTimeGetMs();
    // Unforced calls come with each timer tick while there is no current server; this limits them
    // to one round every 30 s.
    if (!force && st.lookedUp && ExeTimeDiff(now, st.lastLookup) < int32_t(LOOKUP_RETRY_MS))
        return;
    st.lookedUp = true;
    st.lastLookup = now;
    uint32_t order[NAME_COUNT];
    uint32_t n = 0;
    for (uint32_t i = 0; i < NAME_COUNT; ++i) {
        // Names that have already yielded addresses are left out.
        if (st.dns2dc[i] != 3)
            order[n++] = i;
    }
    if (!n)
        return;
    CRandom random;
    random.Seed(int32_t(now));
    // Shuffles by 2n random swaps, so the names are not asked in a fixed order. A pair with a
    // equal to b changes nothing.
    for (uint32_t k = 0; k < 2 * n; ++k) {
        uint32_t a = uint32_t(random.Next()) % n;
        uint32_t b = uint32_t(random.Next()) % n;
        if (a != b) {
            uint32_t t = order[a];
            order[a] = order[b];
            order[b] = t;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = order[k];
        // The answer to an earlier round is still due. One bit per name can track just one query
        // at a time.
        if (st.pendingLookups & (1u << i))
            continue;
        // Set before the call, so that an answer delivered from within it finds the bit and clears
        // it.
        st.pendingLookups |= 1u << i;
        char16_t name[128];
        DnsNameFormat(0, u"File", i + 1, ProductGetProgramId(), 128, name, st.fqdnFlag);
        if (st.transport.lookup)
            st.transport.lookup(name, st.clientPort, i);
        else
            st.pendingLookups &= ~(1u << i);
    }
}

static bool FcSrvAddrEqual(const FcAddr& a, const FcAddr& b) {
    return !memcmp(a.bytes, b.bytes, sizeof(a.bytes));
}

// The caller has checked that the server has neither handle nor socket. Ports alternate over
// failures: main, other, main again, one flip for each failed attempt.
static void FcSrvConnectOne(CSrvState& st, FileServer* srv, uint32_t now) {
    srv->lastAttempt = now;
    if (srv->flags & SRV_FLAG_OTHER_PORT) {
        srv->flags &= ~SRV_FLAG_OTHER_PORT;
        uint32_t port = FcAddrGetPort(srv->addr);
        FcAddrSetPort(&srv->addr, port == FCSRV_PORT_MAIN ? FCSRV_PORT_OTHER : FCSRV_PORT_MAIN);
    }
    // Counted before the call. The matching decrements are in FcSrvNotify, or just below if the
    // attempt does not start.
    ++st.connecting;
    ++st.groupActive[srv->group];
    uint8_t block[FCMSG_CONNECT_BYTES];
    FcMsgBuildConnect(block, ProductGetProgramId());
    // The record's address travels as the key and comes back as the first argument of FcSrvNotify.
    srv->connectHandle = st.transport.connect ? st.transport.connect(&srv->addr, block,
                                                                     sizeof(block), uintptr_t(srv))
                                              : 0;
    if (!srv->connectHandle) {
        // Could not even start: the same as a failed connect, without recursing.
        --st.connecting;
        --st.groupActive[srv->group];
        srv->flags |= SRV_FLAG_OTHER_PORT;
    }
}

// Starts at most one attempt per group and call, and none while there is a current server. Further
// servers of a group get their turn on later timer ticks.
static void FcSrvConnect(CSrvState& st, uint32_t group) {
    if (st.shutdown || st.curr)
        return;
    uint32_t first = group == GROUP_ALL ? 0 : group;
    uint32_t last = group == GROUP_ALL ? GROUP_COUNT - 1 : group;
    uint32_t now = ExeTimeGetMs();
    for (uint32_t g = first; g <= last; ++g) {
        // The overall limit ends the whole pass, whereas a group at its own limit is merely
        // skipped.
        if (st.connecting >= MAX_CONNECTS)
            return;
        if (st.groupActive[g] >= MAX_GROUP_CONNECTS)
            continue;
        TArray<FileServer*>& list = st.groups[g];
        bool recent = false;
        for (FileServer* srv : list) {
            // One recent attempt holds back the whole group for 5 s. As FcSrvDisconnect stamps the
            // same field, a lost connection does so too.
            if (ExeTimeDiff(now, srv->lastAttempt) < int32_t(GROUP_ATTEMPT_GAP_MS))
                recent = true;
        }
        if (recent)
            continue;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            FileServer* srv = list[i];
            if (srv->connectHandle || srv->socket ||
                ExeTimeDiff(now, srv->lastAttempt) < int32_t(RETRY_MS))
                continue;
            list.Delete(i);   // to the end: the others go first next time
            list.Add(srv);
            FcSrvConnectOne(st, srv, now);
            // Leaving the loop here is required, since the list has just been reordered under the
            // index.
            break;
        }
    }
}

// A count of zero means the look-up failed: the pending bit is cleared but the name keeps its
// group, so a later round asks for it again.
void FcSrvOnLookup(uint32_t index, uint32_t count, const FcAddr* addresses) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    ASSERT_TEXT(index < NAME_COUNT,
                "dnsIndex < arrsize(s_dns2dc)");   // our own user value came back
    // Done even during shutdown, because FcSrvShutdown waits for the pending bits to reach zero.
    st.pendingLookups &= ~(1u << index);
    if (st.shutdown)
        return;
    uint32_t group = st.dns2dc[index];
    if (group >= GROUP_COUNT)
        return;
    uint32_t now = ExeTimeGetMs();
    for (uint32_t i = 0; i < count; ++i) {
        bool known = false;
        // Servers added earlier in this loop are compared too, so an address repeated within one
        // answer is added once.
        for (FileServer* srv : st.servers)
            known = known || FcSrvAddrEqual(srv->addr, addresses[i]);
        if (known)
            continue;
        auto* srv = new FileServer();
        srv->addr = addresses[i];
        srv->group = group;
        // Unsigned arithmetic: should this go below zero shortly after the clock starts, the time
        // difference still comes out as 10001 ms.
        srv->lastAttempt = now - NEW_SERVER_AGE_MS;
        st.servers.Add(srv);
        st.groups[group].Add(srv);
    }
    if (count) {
        st.dns2dc[index] = 3;
        FcSrvConnect(st, group);
    }
}

// ---- Receiving ----

static bool FcSrvOnHello(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes) {
    // A nonzero id at offset 28 takes precedence over the one at offset 12. FcSrvDispatch has
    // already checked the length, so the fixed offsets are within the message.
    uint32_t program = FcGetU32(msg + 28);
    srv->programFileId = program ? program : FcGetU32(msg + 12);
    srv->depFileId = FcGetU32(msg + 8);
    srv->helloWord = FcGetU32(msg + 4);
    srv->latency = ExeTimeGetMs() - srv->lastAttempt;
    srv->flags |= SRV_FLAG_USABLE;
    srv->helloSeen = true;
    FcSrvChoose(st);
    return true;
}

static bool FcSrvOnFileHeader(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes) {
    // A new header before the previous file is complete is a protocol error, and the partial file
    // is discarded.
    if (st.file.data) {
        FcSrvDropFile(st);
        return false;
    }
    uint32_t outputBytes = FcGetU32(msg + 8);
    uint32_t compressedBytes = FcGetU32(msg + 12);
    // Both sizes must be from 1 to the maximum, checked before the allocation that relies on them.
    if (!outputBytes || outputBytes > FCMSG_MAX_FILE_BYTES || !compressedBytes ||
        compressedBytes > FCMSG_MAX_FILE_BYTES)
        return false;
    st.file.fileId = FcGetU32(msg + 4);
    st.file.outputBytes = outputBytes;
    st.file.compressedBytes = compressedBytes;
    st.file.crc = FcGetU32(msg + 16);
    st.file.received = 0;
    // Sized for the compressed data, which is stored as it arrives; unpacking is left to the file
    // client. From here on the non-null pointer marks a file in transfer.
    st.file.data = static_cast<uint8_t*>(MEMALLOC(compressedBytes, 0));
    return true;
}

static bool FcSrvOnFileData(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes) {
    uint32_t body = bytes - FCMSG_HEADER_BYTES;
    // The subtraction cannot wrap because received never exceeds compressedBytes. With 900 of 1000
    // bytes received, a body of 100 completes the file and one of 101 is refused.
    if (!st.file.data || !body || body > st.file.compressedBytes - st.file.received)
        return false;
    memcpy(st.file.data + st.file.received, msg + FCMSG_HEADER_BYTES, body);
    st.file.received += body;
    srv->unacknowledged += body;
    st.totalBytes += body;
    bool complete = st.file.received == st.file.compressedBytes;
    if (complete) {
        // The buffer is taken out of the shared state before the lock is released. Otherwise a
        // disconnect during the callback would free memory that the file client now owns.
        FileInTransfer file = st.file;
        st.file = {};
        int taken = 0;
        if (st.client.onFileData) {
            auto onFileData = st.client.onFileData;
            CUnlocked unlocked(st);
            taken = onFileData(file.fileId, file.crc, file.outputBytes, file.compressedBytes,
                               file.data);
        } else {
            MemFree(file.data);
        }
        if (!taken)
            return false;   // nobody asked for it
        if (!srv->socket)
            return true;   // dropped while the file client had it
    }
    // With no more requests in flight, no later message would carry the acknowledgement of the
    // last bytes, so it goes out now, without a timing step.
    if (!st.busy && complete) {
        FcSrvSendAck(st, srv);
    } else if (srv->unacknowledged >= srv->window[st.mode]) {
        // A full window starts a timing step. With a window of 16384 and bodies of 4096 bytes,
        // this happens at every fourth one; the new sequence must be set before the
        // acknowledgement that carries it.
        FcSrvAdvanceSequence(srv, ExeTimeGetMs());
        FcSrvSendAck(st, srv);
    }
    return true;
}

static bool FcSrvOnCancelAck(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes) {
    if (st.client.onCancelAck) {
        auto onCancelAck = st.client.onCancelAck;
        uint32_t fileId = FcGetU32(msg + 4);
        CUnlocked unlocked(st);
        onCancelAck(fileId);
    }
    return true;
}

static bool FcSrvOnIgnored(CSrvState&, FileServer*, const uint8_t*, uint32_t) {
    return true;
}

using FFcHandler = bool (*)(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes);
struct FcHandlerEntry {
    FFcHandler handler;
    bool currentOnly;   // file traffic is taken only from the current server
};
// Indexed by message type. A null handler makes the type a protocol error, while FcSrvOnIgnored
// accepts the message without acting on it.
static const FcHandlerEntry s_handlers[FCMSG_S_TYPE_COUNT] = {
    {nullptr, false}, {FcSrvOnIgnored, false},   {FcSrvOnHello, false},   {nullptr, false},
    {nullptr, false}, {FcSrvOnFileHeader, true}, {FcSrvOnFileData, true}, {nullptr, false},
    {nullptr, false}, {FcSrvOnIgnored, true},    {nullptr, false},        {nullptr, false},
    {nullptr, false}, {nullptr, false},          {nullptr, false},        {FcSrvOnCancelAck, true},
};

static bool FcSrvDispatch(CSrvState& st, FileServer* srv, const uint8_t* msg, uint32_t bytes) {
    FcMsgHeader header = FcMsgReadHeader(msg);
    uint32_t minBytes = FcMsgServerMinBytes(header.type);
    // A minimum of zero rejects the type before it is used as an index into s_handlers. The length
    // check lets the handlers read their fixed fields unchecked.
    if (!minBytes || bytes < minBytes)
        return false;
    const FcHandlerEntry& entry = s_handlers[header.type];
    if (!entry.handler || (entry.currentOnly && srv != st.curr))
        return false;
    return entry.handler(st, srv, msg, bytes);
}

// Judges one response time. In mode 1, 400 ms counts as fast, 1000 ms as slow, and 700 ms clears
// both counts. Four fast samples in a row double the window, four slow ones halve it; one of the
// opposite kind just clears the counts.
static void FcSrvSample(CSrvState& st, FileServer* srv, uint32_t now) {
    // Unsigned subtraction stays right when the millisecond clock wraps.
    uint32_t dt = now - srv->stepStart;
    uint32_t b = s_threshold[st.mode];
    uint32_t window = srv->window[st.mode];
    if (dt >= 2 * b) {
        if (srv->fastCount) {
            srv->fastCount = srv->slowCount = 0;
        } else if (++srv->slowCount >= SAMPLES_TO_CHANGE) {
            // At the minimum, half of 512 would be 256, so 512 is kept; FcSrvSetWindow then sends
            // nothing and only restarts the counts.
            FcSrvSetWindow(st, srv, window / 2 > WINDOW_MIN ? window / 2 : WINDOW_MIN);
        }
    } else if (dt <= b && !srv->slowCount) {
        if (++srv->fastCount >= SAMPLES_TO_CHANGE)
            FcSrvSetWindow(st, srv, window * 2 < WINDOW_MAX ? window * 2 : WINDOW_MAX);
    } else {
        srv->fastCount = srv->slowCount = 0;
    }
}

// Returns false on a protocol error. *consumed receives the bytes used.
static bool FcSrvOnData(CSrvState& st, FileServer* srv, const uint8_t* data, uint32_t bytes,
                        uint32_t* consumed) {
    uint32_t now = ExeTimeGetMs();
    srv->lastReceive = srv->lastKeepalive = now;
    uint32_t pos = 0;
    // The socket is tested on each pass because a handler may release the lock, and the connection
    // may be gone when it returns.
    while (srv->socket) {
        if (srv->reassemblyEnd) {
            // Takes what the message still lacks or what has arrived, whichever is less. With 4000
            // of 10000 bytes collected and 7000 at hand, 6000 are copied and the other 1000 are
            // parsed as the next message.
            uint32_t take = srv->reassemblyEnd - srv->reassemblyWrite;
            if (take > bytes - pos)
                take = bytes - pos;
            memcpy(srv->reassembly + srv->reassemblyWrite, data + pos, take);
            srv->reassemblyWrite += take;
            pos += take;
            if (srv->reassemblyWrite < srv->reassemblyEnd)
                break;
            uint32_t size = srv->reassemblyEnd;
            // Reset before the dispatch, so that the next pass reads a new header; the size is
            // kept in a local for the handler.
            srv->reassemblyEnd = srv->reassemblyWrite = 0;
            if (!FcSrvDispatch(st, srv, srv->reassembly, size))
                return false;
            continue;
        }
        if (bytes - pos < FCMSG_HEADER_BYTES)
            break;
        FcMsgHeader header = FcMsgReadHeader(data + pos);
        if (header.bytes >= FCMSG_HEADER_BYTES && header.bytes <= FCMSG_INPLACE_BYTES &&
            header.bytes > bytes - pos)
            break;   // a small message not yet whole: its header is read again with the rest
        if (header.sequence != srv->receiveSequence) {
            // The server may repeat its sequence or go one step on. From 0xF1 it may send 0xF1 or
            // 0xF2, but not 0xF3; the cast lets 0xFF be followed by 0.
            if (header.sequence != uint8_t(srv->receiveSequence + 1))
                return false;
            srv->receiveSequence = header.sequence;
            FcSrvSample(st, srv, now);
        }
        // A length below the header size must be refused, as a length of zero would leave pos
        // where it is and the loop would not end.
        if (header.bytes < FCMSG_HEADER_BYTES || header.bytes > FCMSG_MAX_BYTES)
            return false;
        if (header.bytes > FCMSG_INPLACE_BYTES) {
            if (!srv->reassembly)
                srv->reassembly = static_cast<uint8_t*>(MEMALLOC(FCMSG_MAX_BYTES, 0));
            srv->reassemblyWrite = 0;
            // A nonzero end switches the loop to collecting. pos is not advanced, so the header is
            // copied along with the body and the handler sees a whole message.
            srv->reassemblyEnd = header.bytes;
            continue;
        }
        // Advanced before the dispatch, hence the subtraction to find the start of the message.
        pos += header.bytes;
        if (!FcSrvDispatch(st, srv, data + pos - header.bytes, header.bytes))
            return false;
    }
    *consumed = srv->socket ? pos : bytes;
    return true;
}

int FcSrvNotify(uintptr_t key, uint32_t event, uintptr_t socket, const uint8_t* data,
                uint32_t bytes, uint32_t* consumed) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    ++st.notifying;
    // Declared after the guard and so destroyed before it: the count is lowered while the lock is
    // still held.
    struct CLeave {
        CSrvState& st;
        ~CLeave() { --st.notifying; }
    } leave{st};
    auto* srv = reinterpret_cast<FileServer*>(key);
    uint32_t now = ExeTimeGetMs();
    switch (event) {
        case FCSRV_EVENT_CONNECT_FAILED:
            --st.connecting;
            --st.groupActive[srv->group];
            srv->flags |= SRV_FLAG_OTHER_PORT;
            srv->connectHandle = 0;
            FcSrvConnect(st, srv->group);
            FcSrvChoose(st);
            return 0;
        case FCSRV_EVENT_CONNECTED:
            // The group's count stays up, since an open connection keeps its place there until it
            // closes.
            --st.connecting;
            srv->connectHandle = 0;
            srv->socket = socket;
            srv->helloSeen = false;
            srv->closing = false;
            srv->unacknowledged = 0;
            srv->fastCount = srv->slowCount = 0;
            srv->lastReceive = srv->lastKeepalive = now;
            // Equal values mean no step is outstanding, so the first FcSrvAdvanceSequence can
            // start one.
            srv->sendSequence = srv->receiveSequence = 0xF1;
            srv->announcedWindow = WINDOW_INITIAL;
            // Window sizes reached on an earlier connection are not carried over.
            srv->window[0] = WINDOW_INITIAL;
            srv->window[1] = WINDOW_MIN;
            // A connection made after shutdown began is answered with 0. Its socket is recorded
            // all the same, which keeps FcSrvShutdown from freeing the server before the close is
            // reported.
            return st.shutdown ? 0 : 1;
        case FCSRV_EVENT_DISCONNECTED:
            if (st.transport.release && srv->socket)
                st.transport.release(srv->socket);
            srv->socket = 0;
            // Closed before its hello: try the other port. The usable bit alone cannot tell, since
            // our own drops (silence, protocol errors, a better server) clear it before the close
            // arrives and would send a good server to a port it may not serve.
            if (!srv->helloSeen)
                srv->flags |= SRV_FLAG_OTHER_PORT;
            MemFree(srv->reassembly);
            srv->reassembly = nullptr;
            srv->reassemblyEnd = srv->reassemblyWrite = 0;
            // The place in the group must be given back before FcSrvConnect below checks the
            // limit.
            --st.groupActive[srv->group];
            FcSrvDisconnect(st, srv);
            FcSrvConnect(st, srv->group);
            FcSrvChoose(st);
            return 0;
        case FCSRV_EVENT_DATA: {
            ASSERT(consumed);
            *consumed = bytes;
            // Data for a connection already given up is reported as fully consumed and thrown
            // away.
            if (!srv->socket || srv->closing)
                return 0;
            if (FcSrvOnData(st, srv, data, bytes, consumed))
                return 1;
            LogMsg(1, "File server: protocol error, closing the connection");
            // Stays set until the next CONNECTED event, so data arriving before the close is not
            // parsed.
            srv->closing = true;
            FcSrvDisconnect(st, srv);
            FcSrvChoose(st);
            return 0;
        }
        default:
            ASSERT_NO_CASE(event);
            return 0;
    }
}

// ---- Timer ----

uint32_t FcSrvTimer(uintptr_t) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    if (st.shutdown)
        return EXE_INFINITE;
    // Zero means no save is pending; the port is written on the tick that brings the countdown to
    // zero.
    if (st.portSaveTicks && !--st.portSaveTicks && st.transport.savePort)
        st.transport.savePort(st.clientPort);
    if (!st.curr) {
        FcSrvLookup(st, false);
        FcSrvConnect(st, GROUP_ALL);
        // Needed on each tick even without news, because the passing of time alone can settle a
        // group and release a slow best server.
        FcSrvChoose(st);
        return TIMER_MS;
    }
    FileServer* srv = st.curr;
    uint32_t now = ExeTimeGetMs();
    // Received data restarts this clock as well, so a keepalive goes out only after 300 s without
    // traffic from the server.
    if (ExeTimeDiff(now, srv->lastKeepalive) >= int32_t(KEEPALIVE_MS)) {
        uint8_t msg[4];
        FcSrvSend(st, srv, msg, FcMsgBuildEmpty(msg, srv->sendSequence, FCMSG_C_KEEPALIVE));
        srv->lastKeepalive = now;
    }
    uint32_t silence = st.busy ? SILENCE_BUSY_MS : SILENCE_IDLE_MS;
    if (ExeTimeDiff(now, srv->lastReceive) >= int32_t(silence)) {
        LogMsg(1, "File server: silent for %u ms, dropping it", silence);
        // Before FcSrvDisconnect, whose callback releases the lock: by then the close has already
        // been requested.
        FcSrvShutdownSocket(st, srv);
        FcSrvDisconnect(st, srv);
        FcSrvChoose(st);
    }
    return TIMER_MS;
}

// ---- API ----

void FcSrvInit(uint32_t fqdnFlag) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    st.shutdown = false;
    st.fqdnFlag = fqdnFlag;
    st.transport = s_nextTransport ? *s_nextTransport : *FcNetGetTransport();
    uint32_t port = st.transport.readPort ? st.transport.readPort() : 0;
    // A stored port outside 1 to 65535 falls back to the main port.
    st.clientPort = port && port <= 0xFFFF ? port : FCSRV_PORT_MAIN;
    st.lookedUp = false;
    FcSrvLookup(st, true);
    // With a manual timer none is created, and FcSrvTimer has to be called from outside for
    // retries and silence checks to happen.
    if (!st.transport.manualTimer)
        ExeTimerCreate(&st.timer, FcSrvTimer, TIMER_MS, 0, nullptr);
}

void FcSrvShutdown() {
    CSrvState& st = Srv();
    ExeTimer* timer;
    {
        // The pointer is taken and cleared under the lock, so that the timer is deleted once.
        CGuard guard(st.lock);
        timer = st.timer;
        st.timer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_WAIT);   // unlocked: its procedure takes the lock
    std::unique_lock lock(st.lock);
    // Set before the sockets are shut down, so that the notifications that follow start no new
    // connection.
    st.shutdown = true;
    for (FileServer* srv : st.servers)
        FcSrvShutdownSocket(st, srv);
    // The cancels report through the notification and look-up procedures, which take the lock.
    FcTransport transport = st.transport;
    lock.unlock();
    if (transport.cancelConnects)
        transport.cancelConnects();
    if (transport.cancelLookups)
        transport.cancelLookups();
    lock.lock();
    // Repeats until no look-up or notification is outstanding and each server has lost its handle
    // and socket. Servers that are ready are freed in each round; the rest wait for their events.
    for (;;) {
        if (!st.pendingLookups && !st.notifying) {
            // Backwards, so that deleting an entry does not shift those still to be visited.
            for (uint32_t i = st.servers.Count(); i-- > 0;) {
                FileServer* srv = st.servers[i];
                if (srv->socket || srv->connectHandle)
                    continue;
                for (TArray<FileServer*>& group : st.groups) {
                    for (uint32_t k = group.Count(); k-- > 0;) {
                        if (group[k] == srv)
                            group.Delete(k);
                    }
                }
                st.servers.Delete(i);
                MemFree(srv->reassembly);
                delete srv;
            }
            if (!st.servers.Count())
                break;
        }
        auto pump = st.transport.pump;
        lock.unlock();
        // The lock is free here so that the events being waited for can be delivered, by the pump
        // if the transport has one.
        if (pump)
            pump();
        else
            ExeSleep(10);
        lock.lock();
    }
    FcSrvDropFile(st);
    st.curr = nullptr;
    st.connecting = 0;
    for (uint32_t& active : st.groupActive)
        active = 0;
    const uint8_t dns2dc[NAME_COUNT] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
    // Names resolved in this run are looked up again after the next FcSrvInit.
    memcpy(st.dns2dc, dns2dc, sizeof(dns2dc));
    st.busy = 0;
    st.mode = 0;
    st.portSaveTicks = 0;
    st.transport = {};
}

EFileCliState FcSrvGetState() {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    if (st.curr)
        return FILECLI_STATE_TRANSFER;
    // With at least one server known the state is CONNECT, even if all attempts so far have
    // failed.
    if (!st.servers.Count())
        return st.pendingLookups ? FILECLI_STATE_RESOLVE : FILECLI_STATE_CONNECT_FAILURE;
    return FILECLI_STATE_CONNECT;
}

void FcSrvSendRequests(uint32_t count, const FcSrvRequest* requests) {
    ASSERT(count >= 1 && count <= FCSRV_MAX_BATCH);
    ASSERT(requests);
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    FileServer* srv = st.curr;
    // Without a current server the requests are dropped and nothing is queued; the onServer
    // callback tells when asking again makes sense.
    if (!srv)
        return;
    FcSrvAdvanceSequence(srv, ExeTimeGetMs());
    // Room for an acknowledgement, a message header and 8 bytes for each of the 16 requests
    // allowed.
    uint8_t msg[8 + FCMSG_HEADER_BYTES + 8 * FCSRV_MAX_BATCH];
    uint32_t bytes = 0;
    // An outstanding acknowledgement shares the send with the requests and must be counted as
    // sent.
    if (srv->unacknowledged) {
        bytes += FcMsgBuildAck(msg, srv->sendSequence, srv->unacknowledged);
        srv->unacknowledged = 0;
    }
    bytes += FcMsgBuildRequests(msg + bytes, srv->sendSequence, count, requests);
    FcSrvSend(st, srv, msg, bytes);
}

// Sends the cancel and changes nothing here: a file in transfer goes on until it is complete or
// dropped, and the answer arrives through FcSrvOnCancelAck.
void FcSrvSendCancel() {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    if (!st.curr)
        return;
    uint8_t msg[4];
    FcSrvSend(st, st.curr, msg, FcMsgBuildEmpty(msg, st.curr->sendSequence, FCMSG_C_CANCEL));
}

void FcSrvSetMode(uint32_t mode) {
    ASSERT(mode < 2);
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    st.mode = mode;
    // With no current server nothing is sent now; FcSrvChoose announces the window for the mode
    // then in force.
    if (st.curr && st.curr->window[mode] != st.curr->announcedWindow)
        FcSrvAnnounce(st, st.curr, st.curr->window[mode]);
}

void FcSrvSetBusy(uint32_t busy) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    bool rising = busy && !st.busy;
    st.busy = busy;
    // Going busy cuts the silence limit from 360 s to 30 s. Without fresh clocks, a server idle
    // for 100 s would be dropped on the next tick.
    if (rising && st.curr)
        st.curr->lastReceive = st.curr->lastKeepalive = ExeTimeGetMs();
}

void FcSrvDropCurrent() {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    FileServer* srv = st.curr;
    if (!srv)
        return;
    // The close is requested first, then the file client hears of the loss, and only then is
    // another server looked for. If none is usable, the timer starts new attempts.
    FcSrvShutdownSocket(st, srv);
    FcSrvDisconnect(st, srv);
    FcSrvChoose(st);
}

uint32_t FcSrvGetPort() {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    return st.clientPort;
}

void FcSrvGetFileProgress(FcSrvProgress* progress) {
    ASSERT(progress);
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    // The size fields have meaning only while a buffer exists, so both are reported as zero
    // without one.
    progress->fileBytes = st.file.data ? st.file.received : 0;
    progress->fileTotal = st.file.data ? st.file.compressedBytes : 0;
    progress->totalBytes = st.totalBytes;
}

bool FcSrvGetDebugInfo(FcSrvDebugInfo* info) {
    CSrvState& st = Srv();
    CGuard guard(st.lock);
    *info = {};
    FileServer* srv = st.curr;
    // The caller gets a cleared structure along with the false.
    if (!srv)
        return false;
    info->hasCurrent = true;
    info->addr = srv->addr;
    info->latency = srv->latency;
    info->announcedWindow = srv->announcedWindow;
    info->window[0] = srv->window[0];
    info->window[1] = srv->window[1];
    info->sendSequence = srv->sendSequence;
    info->receiveSequence = srv->receiveSequence;
    info->unacknowledged = srv->unacknowledged;
    return true;
}
