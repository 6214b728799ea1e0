// Server connections. Runs on three threads: the client context asks, the socket thread and the
// lookup thread report. Every report becomes an application event of the client context.
//
// Invariants:
//   1. All module state and the record table are guarded by s_lock; the notify and lookup
//      procedures run inside it, except the lookup's final live-count decrement.
//   2. A record holds one reference for the socket thread from creation until its connect
//      finally fails or its connection ends, and one for the client context from
//      GC_NOTICE_CONNECTED until the server object's close step calls GcConnRelease, or until
//      GcConnWaitIdle when the context never read the notice.
//   3. The live count is the number of records plus running lookups; GcConnWaitIdle waits for 0.
#include "qv/net/cli/GcConn.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Time.h"
#include "base/services/DnsName.h"
#include "engine/event/Event.h"
#include "net/gamelib/GmLogin.h"
#include "qv/param/Param.h"

// One connection attempt and the connection it becomes. The same record lives through the retries.
// connectId is set while a connect is under way and socket once it has succeeded, and
// GcConnCloseRecord picks its way of closing by which one is set.
struct GcConnRecord {
    std::atomic<uint32_t> refCount{1};
    uint32_t id = 0;
    uint32_t protocol = 0;
    uint32_t connectId = 0;
    ExeSocket* socket = nullptr;
    // Counts further attempts after the first: 1 for auth gives two connects in all, 2 for game
    // gives three.
    uint32_t retriesLeft = 0;
    ExeAddr address{};
    // Kept in the record because each retry sends the same bytes again.
    std::vector<uint8_t> firstBytes;
    bool contextRef = false;   // the client context's reference is held (s_lock)
};

constexpr uint32_t GC_AUTH_HELLO = 0x000C0400;
constexpr uint32_t GC_AUTH_HELLO_VERSION = 4;

// Guarded by s_lock unless stated.
struct CGcConnState {
    // Null after GcConnShutdown. Reports that arrive then post no event and start no retry.
    EventContext* context = nullptr;
    uint32_t port = GC_AUTH_DEFAULT_PORT;
    std::vector<ExeAddr> addresses;
    bool explicitServer = false;
    ExeAddr preferred{};
    uint32_t dns = 1;
    std::atomic<uint32_t> lookups{0};   // bit n: a lookup for index n runs
    // Set when an auth connect starts and not cleared on success, so it also covers the
    // established connection until that ends. While it is set, GcConnStartAuthConnect does
    // nothing.
    std::atomic<GcConnRecord*> pendingAuth{nullptr};
    std::atomic<uint32_t> addressCount{0};   // read without the lock
    std::atomic<uint32_t> live{0};
    std::unordered_map<uint32_t, GcConnRecord*> records;
    // Ids are also event sources. 0 is the source of notices that belong to no known connection,
    // so no record may get it.
    uint32_t lastId = 0;
    CRandom random;
    // The stored preferred server, once read or written in this run.
    bool storedValid = false;
    ExeAddr stored{};
    uint32_t storedSeconds = 0;
    // Holds the result of GcLoadPreferredAuthServer, whose returned pointer stays valid but sees
    // the next load overwrite it.
    ExeAddr loaded{};
};

// Recursive because locked code calls locked code: GcConnConnectAuth calls GcConnCloseKind, and a
// close can run GcConnNotify on the same thread.
static std::recursive_mutex s_lock;
static CGcConnState s_conn;

static int GcConnNotify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea);

// Leaves posted false both when there is no context and when the event could not be posted.
// Callers that hand over a reference or data must check it.
static void GcConnPost(uint32_t source, uint32_t code, const void* data, uint32_t bytes,
                       bool* posted) {
    uint32_t ok = s_conn.context ? EventPost(s_conn.context, source, code, data, bytes) : 0;
    if (posted)
        *posted = ok != 0;
}

// Expects a count of zero and a record already taken out of the table, with s_lock held. The
// record owns its socket object from the connected report on, so the socket is deleted here.
static void GcConnDeleteRecord(GcConnRecord* record) {
    ASSERT(!record->refCount.load());
    if (record->socket)
        ExeSocketDelete(record->socket);
    s_conn.live.fetch_sub(1);
    delete record;
}

// May be called with or without s_lock, as only the last drop needs the table and takes the lock
// itself. The caller must not touch the record afterwards.
static void GcConnDropRef(GcConnRecord* record) {
    uint32_t prevCount = record->refCount.fetch_sub(1);
    if (!prevCount)
        ErrAssertFailed("prevCount", __FILE__, __LINE__);
    if (prevCount == 1) {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        s_conn.records.erase(record->id);
        GcConnDeleteRecord(record);
    }
}

// The caller holds s_lock. The new record starts with one reference, the socket thread's, and
// raises the live count that GcConnDeleteRecord lowers again.
static GcConnRecord* GcConnCreateRecord(uint32_t protocol, uint32_t retries, const ExeAddr* address,
                                        const void* firstBytes, uint32_t byteCount) {
    auto* record = new GcConnRecord;
    do {
        // After 0xFFFFFFFF the increment gives 0, which is skipped, so the search goes on at 1 and
        // passes over ids still in use.
        if (++s_conn.lastId == 0)
            ++s_conn.lastId;
    } while (s_conn.records.count(s_conn.lastId));
    record->id = s_conn.lastId;
    record->protocol = protocol;
    record->retriesLeft = retries;
    record->address = *address;
    const auto* bytes = static_cast<const uint8_t*>(firstBytes);
    record->firstBytes.assign(bytes, bytes + byteCount);
    s_conn.live.fetch_add(1);
    s_conn.records.emplace(record->id, record);
    return record;
}

// The record itself travels as the connect key. GcConnNotify gets it back from there on success or
// failure, so the record must outlive the attempt.
static void GcConnStartConnect(GcConnRecord* record) {
    (void)ExeSocketConnect(&record->connectId, &record->address, GcConnNotify, nullptr,
                           reinterpret_cast<uintptr_t>(record), record->firstBytes.data(),
                           uint32_t(record->firstBytes.size()), 0, 0, 0xFFFF, 0xFFFF);
}

// Does nothing while an auth connection is pending or alive, or when no address is known. In the
// second case GcConnLookupDone calls it again once addresses arrive.
static void GcConnStartAuthConnect() {
    if (s_conn.pendingAuth.load() || s_conn.addresses.empty())
        return;
    uint8_t first[16];
    const uint32_t words[4] = {GC_AUTH_HELLO, ProductGetBuildId(), ProductGetProgramId(),
                               GC_AUTH_HELLO_VERSION};
    // Written byte by byte so the layout does not depend on the host: 0x000C0400 goes out as 00 04
    // 0C 00.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t b = 0; b < 4; ++b)
            first[i * 4 + b] = uint8_t(words[i] >> (8 * b));   // little-endian on the wire
    // The preferred server is used only if it equals an entry of the current list byte for byte,
    // port included. Otherwise the choice is random.
    const ExeAddr* address = nullptr;
    for (const ExeAddr& entry : s_conn.addresses)
        if (!memcmp(&entry, &s_conn.preferred, sizeof(ExeAddr)))
            address = &entry;
    // The draw is made unsigned before the remainder, so the index stays in range: a draw of 7
    // with 3 addresses picks index 1.
    if (!address)
        address = &s_conn.addresses[uint32_t(s_conn.random.Next()) % s_conn.addresses.size()];
    GcConnRecord* record = GcConnCreateRecord(GC_PROTOCOL_AUTH, 1, address, first, sizeof first);
    // Stored before the connect starts, so that a failure report finds this record as the pending
    // one and clears it.
    s_conn.pendingAuth.store(record);
    GcConnStartConnect(record);
}

// Keeps addressCount equal to the list size. GcConnGetAuthError reads that count without the lock,
// so the list should be changed only here.
static void GcConnSetAddresses(const ExeAddr* addrs, uint32_t count) {
    s_conn.addresses.assign(addrs, addrs + count);
    s_conn.addressCount.store(count);
}

// The key is the index the lookup was started for. A result for an index that is no longer current
// only clears its bit and its live count; its addresses are dropped.
static void GcConnLookupDone(uintptr_t key, const char16_t*, uint32_t count, const ExeAddr* addrs) {
    {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        // Shifting a 32-bit value by 32 or more is undefined, hence the range check.
        if (key < 32)
            s_conn.lookups.fetch_and(~(1u << key));
        if (key == s_conn.dns && s_conn.context) {
            // A lookup without addresses empties the list. The connect below then does nothing,
            // but the notice is still posted, so the context learns that the lookup is over.
            GcConnSetAddresses(addrs, addrs ? count : 0);
            GcConnStartAuthConnect();
            GcConnPost(0, GC_NOTICE_LOOKUP_DONE, nullptr, 0, nullptr);
        }
    }
    // Must stay the last step and outside the lock: once the count is zero GcConnWaitIdle may
    // return, and this thread must have nothing left to do with the module.
    s_conn.live.fetch_sub(1);
}

// Binds the module to the context active on the calling thread. The address list and
// explicitServer are left alone, so a server given to GcSetAuthServer beforehand still applies.
void GcConnInitialize(uint32_t port) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    s_conn.context = EventContextGetActive();
    s_conn.port = port;
    uint32_t seed = 0;
    GmRandom4(&seed);
    s_conn.random.Seed(int32_t(seed));
    s_conn.dns = 1;
    s_conn.pendingAuth.store(nullptr);
    s_conn.storedValid = false;
}

// A text that parses replaces the whole list with that one address, and GcConnConnectAuth then
// neither empties the list nor takes a preferred server. Null or unparsable text only lifts this
// mode and leaves the list as it is.
void GcSetAuthServer(const char16_t* text) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    ExeAddr address{};
    if (text && ExeAddrParse(&address, text, GC_AUTH_DEFAULT_PORT)) {
        LogMsg(1, "AuthSrv (%S)", text);
        GcConnSetAddresses(&address, 1);
        s_conn.explicitServer = true;
    } else {
        s_conn.explicitServer = false;
    }
}

// Index 1 means "stay with the current index". With dns at 1, a call with 0 switches to 0, closes
// the auth connections and returns true; a following call with 1 stays at 0 and returns false.
bool GcConnConnectAuth(uint32_t index, const ExeAddr* preferred) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    bool reset = false;
    if (index != s_conn.dns && index != 1) {
        s_conn.dns = index;
        // Cleared before closing, so the old connection, which may take a while to end, does not
        // block the new connect below.
        s_conn.pendingAuth.store(nullptr);
        GcConnCloseKind(GC_PROTOCOL_AUTH);
        if (!s_conn.explicitServer)
            GcConnSetAddresses(nullptr, 0);
        reset = true;
    }
    if (!s_conn.explicitServer) {
        if (preferred)
            s_conn.preferred = *preferred;
        else
            memset(&s_conn.preferred, 0, sizeof s_conn.preferred);
    }
    // With addresses at hand the connect starts now. Otherwise one lookup per index is started,
    // and if its bit is already set the running lookup will do the connecting.
    if (!s_conn.addresses.empty()) {
        GcConnStartAuthConnect();
    } else if (!(s_conn.lookups.load() & (1u << s_conn.dns))) {
        if (s_conn.dns != 0)
            ASSERT_NO_CASE(dns);
        s_conn.lookups.fetch_or(1u << s_conn.dns);
        char16_t name[EXE_ADDR_NAME_CHARS];
        DnsNameFormat(0, u"Auth", 1, ProductGetProgramId(), EXE_ADDR_NAME_CHARS, name,
                      ParamGetFlag(PARAM_FLAG_FQDN) ? uint32_t(DNS_NAME_FLAG_ROOTED) : 0u);
        // The bit and the live count are raised before the lookup starts, because GcConnLookupDone
        // takes both back.
        s_conn.live.fetch_add(1);
        uint32_t cancelId = 0;
        ExeAddrLookup(&cancelId, GcConnLookupDone, name, s_conn.port, s_conn.dns);
    }
    return reset;
}

// Any auth record counts as connected, including one still connecting or closing. Otherwise it
// connects with the current index and the stored server, which is all zero when there is none.
void GcAuthEnsureConnected() {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!s_conn.context)
        return;
    for (const auto& entry : s_conn.records)
        if (entry.second->protocol == GC_PROTOCOL_AUTH)
            return;
    GcConnConnectAuth(1, GcLoadPreferredAuthServer());
}

// Returns -1 while a lookup runs or an auth connection is pending or alive. After that, known
// addresses mean that no server was reached or the connection ended, and an empty list means that
// no address was found. Only atomics are read, so no lock is taken.
int32_t GcConnGetAuthError() {
    if (s_conn.lookups.load() || s_conn.pendingAuth.load())
        return -1;
    return s_conn.addressCount.load() ? GC_ERROR_NO_AUTH_SERVER : GC_ERROR_NO_AUTH_ADDRESS;
}

// Opens nothing during playback. The port in the given address is replaced by the module's port;
// the caller's copy is not changed.
void GcConnConnectGame(uint32_t protocol, const ExeAddr* address, const void* firstBytes,
                       uint32_t byteCount) {
    if (EventContextIsPlayback())
        return;
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    ExeAddr target = *address;
    ExeAddrSetPort(s_conn.port, &target);
    GcConnRecord* record = GcConnCreateRecord(protocol, 2, &target, firstBytes, byteCount);
    GcConnStartConnect(record);
}

// Only asks for the end. The socket thread's reference is dropped later, when GcConnNotify gets
// the report.
static void GcConnCloseRecord(GcConnRecord* record) {
    if (record->socket)
        ExeSocketShutdown(record->socket, 1);
    else if (record->connectId)
        ExeSocketCancelConnect(GcConnNotify, record->connectId);
}

// Closing may report at once and delete records: walk a copy of the ids, under the lock.
template <class Pred>
static void GcConnCloseWhere(Pred pred) {
    std::vector<uint32_t> ids;
    for (auto& entry : s_conn.records)
        if (pred(entry.second))
            ids.push_back(entry.first);
    for (uint32_t id : ids) {
        auto it = s_conn.records.find(id);
        if (it != s_conn.records.end())
            GcConnCloseRecord(it->second);
    }
}

void GcConnCloseKind(uint32_t protocol) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    GcConnCloseWhere([=](const GcConnRecord* record) { return record->protocol == protocol; });
}

// Called once for each GC_NOTICE_CONNECTED the context took. The flag is cleared before the drop
// so that GcConnWaitIdle does not drop the same reference again.
void GcConnRelease(GcConnRecord* record) {
    {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        record->contextRef = false;
    }
    GcConnDropRef(record);
}

// Connect reports carry the record as their key; the connected report stores it in the socket's
// user area, where the later reports find it.
static int GcConnNotify(ExeSocket* socket, uint32_t code, void* data, uintptr_t* userArea) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    switch (code) {
        case EXE_SOCKET_CONNECT_FAILED: {
            auto* record =
                reinterpret_cast<GcConnRecord*>(static_cast<ExeSocketConnectRecord*>(data)->key);
            // Compared first, because a reset may already have put a newer connect in this place.
            if (s_conn.pendingAuth.load() == record)
                s_conn.pendingAuth.store(nullptr);
            record->connectId = 0;
            // The value before the decrement decides: with 1 left, the first failure retries and
            // leaves 0, and the second gives up.
            uint32_t retries = record->retriesLeft;
            if (retries)
                --record->retriesLeft;
            if (s_conn.context && retries) {
                LogMsg(2, "Retrying %s server connection",
                       record->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
                if (record->protocol == GC_PROTOCOL_AUTH)
                    s_conn.pendingAuth.store(record);
                GcConnStartConnect(record);
                return 0;
            }
            if (s_conn.context)
                GcConnPost(0, GC_NOTICE_CONNECT_FAILED, &record->protocol, 4, nullptr);
            // After the final failure the preference is forgotten, so the next auth connect picks
            // at random unless GcConnConnectAuth is given a preferred server.
            memset(&s_conn.preferred, 0, sizeof s_conn.preferred);
            GcConnDropRef(record);
            return 0;
        }
        case EXE_SOCKET_CONNECTED: {
            auto* record =
                reinterpret_cast<GcConnRecord*>(static_cast<ExeSocketConnectRecord*>(data)->key);
            record->socket = socket;
            record->connectId = 0;
            *userArea = reinterpret_cast<uintptr_t>(record);
            GcConnNotice notice{};
            notice.socket = socket;
            notice.record = record;
            notice.address = record->address;
            notice.protocol = record->protocol;
            notice.recordId = record->id;
            GmRandomBytes(GC_NOTICE_RANDOM_BYTES, notice.random);
            bool posted = false;
            GcConnPost(0, GC_NOTICE_CONNECTED, &notice, sizeof notice, &posted);
            if (!posted)
                return 0;
            // Taking the context's reference after posting is sound only because s_lock is held:
            // GcConnRelease needs the same lock before it drops, so the count cannot fall before
            // it has risen here.
            record->refCount.fetch_add(1);
            record->contextRef = true;
            return 1;
        }
        case EXE_SOCKET_DISCONNECTED: {
            auto* record = reinterpret_cast<GcConnRecord*>(*userArea);
            if (!record)
                return 0;
            if (s_conn.pendingAuth.load() == record)
                s_conn.pendingAuth.store(nullptr);
            // Carries the record's id as source rather than a pointer, since the record may be
            // deleted right after this.
            if (s_conn.context)
                GcConnPost(record->id, GC_NOTICE_DISCONNECTED, nullptr, 0, nullptr);
            // The socket object stays valid until the record deletes it.
            GcConnDropRef(record);
            return 0;
        }
        case EXE_SOCKET_DATA: {
            auto* record = reinterpret_cast<GcConnRecord*>(*userArea);
            auto* bytes = static_cast<ExeSocketDataRecord*>(data);
            // All bytes are marked as taken even when the post fails; the failure shows only in
            // the return value.
            bytes->consumed = bytes->bytes;
            bool posted = false;
            if (record)
                GcConnPost(record->id, GC_NOTICE_DATA, bytes->data, bytes->bytes, &posted);
            return posted;
        }
        default:
            return 1;   // nothing else concerns this module; the connection goes on
    }
}

static HFile GcOpenPreferred(uint32_t flags) {
    return FileOpenIdEx(nullptr, GC_PREFERRED_AUTH_FILE_ID, GC_PREFERRED_AUTH_STREAM, flags,
                        nullptr);
}

// Never returns null: a missing, wrongly sized or too old entry gives an all-zero address. The
// file is read only until it has yielded an entry or one was saved in this run.
const ExeAddr* GcLoadPreferredAuthServer() {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    memset(&s_conn.loaded, 0, sizeof s_conn.loaded);
    if (!s_conn.storedValid) {
        if (HFile file = GcOpenPreferred(FILE_OPEN_READ)) {
            uint32_t bytes = 0;
            const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
            if (data && bytes == GC_PREFERRED_AUTH_FILE_BYTES) {
                memcpy(&s_conn.stored, data, sizeof(ExeAddr));
                memcpy(&s_conn.storedSeconds, data + sizeof(ExeAddr), 4);
                s_conn.storedValid = true;
            }
            if (data)
                FileUnlock(file, data);
            HandleRelease(file);
        }
    }
    if (s_conn.storedValid) {
        uint32_t now = TimeGetSeconds();
        // Unsigned subtraction: stored at 400 and now 1000 gives an age of 600, while a clock set
        // back by one second gives 0xFFFFFFFF, a huge age.
        if (now - s_conn.storedSeconds < GC_PREFERRED_AUTH_MAX_AGE)
            s_conn.loaded = s_conn.stored;
    }
    return &s_conn.loaded;
}

// Saving the address already stored changes nothing, not even its time, so the age runs from when
// that address was first stored.
void GcSavePreferredAuthServer(const ExeAddr* address) {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (s_conn.storedValid && !memcmp(&s_conn.stored, address, sizeof(ExeAddr)))
        return;
    s_conn.stored = *address;
    s_conn.storedSeconds = TimeGetSeconds();
    s_conn.storedValid = true;
    uint8_t data[GC_PREFERRED_AUTH_FILE_BYTES];
    // The address bytes come first and the four bytes of seconds follow, the layout
    // GcLoadPreferredAuthServer reads back.
    memcpy(data, &s_conn.stored, sizeof(ExeAddr));
    memcpy(data + sizeof(ExeAddr), &s_conn.storedSeconds, 4);
    if (HFile file = GcOpenPreferred(FILE_OPEN_WRITE)) {
        (void)FileWrite(file, data, sizeof data);
        HandleRelease(file);
    }
}

// The cancels come before the lock is taken, since the callbacks they concern need that lock
// themselves. Call GcConnWaitIdle afterwards to wait for what is still ending.
void GcConnShutdown() {
    ExeSocketCancelConnect(GcConnNotify, 0);
    ExeAddrCancelLookup(GcConnLookupDone, 0);
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    // Cleared before closing, so the reports that closing causes neither post events nor start
    // retries.
    s_conn.context = nullptr;
    GcConnCloseWhere([](const GcConnRecord*) { return true; });
}

void GcConnWaitIdle() {
    ASSERT(!s_conn.context);
    {
        // The server objects have released what they took. A reference still held for the
        // context belongs to a notice the context never read (it quit first, or it replays):
        // nobody will release it, so it goes now.
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        // Collected first because dropping the last reference erases the record from the table,
        // which would break the loop over it.
        std::vector<GcConnRecord*> unread;
        for (auto& entry : s_conn.records) {
            if (entry.second->contextRef) {
                entry.second->contextRef = false;
                unread.push_back(entry.second);
            }
        }
        for (GcConnRecord* record : unread)
            GcConnDropRef(record);
    }
    // Waits without s_lock, as the reports that bring the count down need it. Records are deleted
    // under the lock, so taking it again after the loop also waits for the last deletion to
    // finish.
    while (s_conn.live.load())
        ExeSleep(10);
    // The next run starts from a clean choice.
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    s_conn.pendingAuth.store(nullptr);
    s_conn.lookups.store(0);
    s_conn.dns = 1;
}

// Counts the connections whose context reference is still held, whether or not the context has
// read the notice yet.
uint32_t GcConnTestCountPosted() {
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    uint32_t count = 0;
    for (auto& entry : s_conn.records)
        count += entry.second->contextRef ? 1 : 0;
    return count;
}
