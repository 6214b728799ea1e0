// The server object: turns the connection module's notices into socket events of the protocol
// handlers, and starts and stops the layer. Client context thread only.
//
// Socket record life: GC_NOTICE_CONNECTED creates it (handler code 1); GC_NOTICE_DATA feeds it
// (code 4); GC_NOTICE_DISCONNECTED reports the loss (code 2) and posts GC_NOTICE_CLOSE, so that
// the close (code 3, record reference released, record freed) comes after everything that was
// already queued for it.
#include "qv/net/cli/GcSrv.h"

#include <cstring>
#include <unordered_map>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/event/Event.h"
#include "net/msg/MsgConn.h"
#include "net/msg/MsgQueue.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/win32/GcPortal.h"
#include "qv/param/Param.h"

// Drives the network layer from two event handlers on the client context. GcInitialize sets up the
// queue, the protocol channels and the connection module. From then on connection notices reach
// GcSrvOnNetMessage, which finds the socket record by id, calls its protocol handler and runs the
// transaction pump, while the tick handler flushes the shared message queue. GcShutdown takes this
// apart in a fixed order and itself closes the records still in the map.
constexpr uint32_t GC_MSG_QUEUE_MS = 16;

struct GcSocketRecord {
    ExeSocket* socket = nullptr;          // null while a record is replayed
    GcConnRecord* connRecord = nullptr;   // null while a record is replayed
    // The handler's own word for this connection: zero at the connected event, then passed by
    // address with the later ones, so what the handler stores is there next time.
    uintptr_t userSlot = 0;
    FGcSocketHandler handler = nullptr;
};

// The context is set before running becomes true and cleared just before it becomes false, so
// GcPost can already post while the layer starts and until the end of shutdown.
struct CGcSrvState {
    bool running = false;
    EventContext* context = nullptr;
    MsgQ* queue = nullptr;
    // Keyed by the record id of the connected notice; later notices carry the same id in
    // app.source.
    std::unordered_map<uint32_t, GcSocketRecord> sockets;
};
static CGcSrvState s_srv;

EventContext* GcGetContext() {
    return s_srv.context;
}

bool GcIsInitialized() {
    return s_srv.running;
}

bool GcPost(uint32_t code, const void* data, uint32_t bytes) {
    if (!s_srv.context)
        return false;
    return EventPost(s_srv.context, 0, code, data, bytes) != 0;
}

MsgQ* GcGetMsgQueue() {
    return s_srv.queue;
}

// Without a queue the call has no effect and the period is not remembered: a later GcInitialize
// starts from GC_MSG_QUEUE_MS again.
void GcSetMsgQueueFlushMs(uint32_t ms) {
    if (!s_srv.queue)
        return;
    MsgQSetInterval(s_srv.queue, ms);
    if (MsgQGetTimeToFlush(s_srv.queue) <= 0.0f)
        MsgQFlush(s_srv.queue);
}

// Every tick flushes the shared queue once its period is over, so that the messages of one
// tick leave together.
static void GcSrvOnTick(const EvtHandlerHdr*, const void*) {
    if (s_srv.queue && MsgQGetTimeToFlush(s_srv.queue) <= 0.0f)
        MsgQFlush(s_srv.queue);
}

static void GcSrvConnected(const GcConnNotice* notice) {
    GcSocketRecord record;
    bool playback = EventContextIsPlayback() != 0;
    record.socket = playback ? nullptr : notice->socket;
    record.connRecord = playback ? nullptr : notice->record;
    if (notice->protocol == GC_PROTOCOL_GAME)
        record.handler = GcGameOnSocket;
    else if (notice->protocol == GC_PROTOCOL_AUTH)
        record.handler = GcAuthOnSocket;
    else
        ASSERT_NO_CASE(protocol);
    auto [it, inserted] = s_srv.sockets.emplace(notice->recordId, record);
    ASSERT(inserted);   // record ids are unique among live records
    // The handler gets the address of the slot inside the map entry, not of the local record, so
    // that its value survives this call. That is why the insertion comes first.
    GcSocketRecord& entry = it->second;
    if (!entry.handler(GC_SOCKET_CONNECTED, entry.socket, sizeof *notice, notice,
                       &entry.userSlot) &&
        entry.socket)
        ExeSocketShutdown(entry.socket, 1);
}

// An unknown id is normal here: GcShutdown may have closed the record before the posted close
// notice arrives.
static void GcSrvClose(uint32_t id) {
    auto it = s_srv.sockets.find(id);
    if (it == s_srv.sockets.end())
        return;
    // The entry is copied and erased before the handler runs, so a lookup made from inside the
    // handler no longer finds it. The connection reference is dropped last, after the handler has
    // seen the close.
    GcSocketRecord record = it->second;
    s_srv.sockets.erase(it);
    record.handler(GC_SOCKET_CLOSED, record.socket, 0, nullptr, &record.userSlot);
    if (record.connRecord)
        GcConnRelease(record.connRecord);
}

void GcSrvOnNetMessage(const EvtHandlerHdr* hdr, const void* payload) {
    if (hdr->bytes < sizeof(EventAppHeader))
        return;
    EventAppHeader app;
    // Copied out instead of cast, which asks no alignment of the payload.
    memcpy(&app, payload, sizeof app);
    if (app.code < GC_NOTICE_CONNECT_FAILED || app.code > GC_NOTICE_LOOKUP_DONE)
        return;
    const auto* data = static_cast<const uint8_t*>(payload) + sizeof app;
    switch (app.code) {
        case GC_NOTICE_CONNECT_FAILED: {
            // A failed connect never got a record, so the handler is picked from the protocol in
            // the payload. A payload under four bytes leaves 0 here, and whatever is not
            // GC_PROTOCOL_AUTH goes to the game handler.
            uint32_t protocol = 0;
            if (app.bytes >= 4)
                memcpy(&protocol, data, 4);
            FGcSocketHandler handler =
                protocol == GC_PROTOCOL_AUTH ? GcAuthOnSocket : GcGameOnSocket;
            handler(GC_SOCKET_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
            break;
        }
        case GC_NOTICE_CONNECTED:
            if (app.bytes == sizeof(GcConnNotice)) {
                GcConnNotice notice;
                memcpy(&notice, data, sizeof notice);
                GcSrvConnected(&notice);
            }
            break;
        case GC_NOTICE_DISCONNECTED: {
            auto it = s_srv.sockets.find(app.source);
            if (it == s_srv.sockets.end())
                break;
            GcSocketRecord& record = it->second;
            record.handler(GC_SOCKET_DISCONNECTED, record.socket, 0, nullptr, &record.userSlot);
            (void)EventPost(EventContextGetActive(), app.source, GC_NOTICE_CLOSE, nullptr, 0);
            break;
        }
        case GC_NOTICE_CLOSE:
            GcSrvClose(app.source);
            break;
        case GC_NOTICE_DATA: {
            // Data for an id that is gone is dropped, but the break leaves only the switch: the
            // event is still consumed and the pump still runs.
            auto it = s_srv.sockets.find(app.source);
            if (it == s_srv.sockets.end())
                break;
            GcSocketRecord& record = it->second;
            if (!record.handler(GC_SOCKET_DATA, record.socket, app.bytes, data, &record.userSlot) &&
                record.socket)
                ExeSocketShutdown(record.socket, 1);
            break;
        }
        default:
            break;
    }
    *hdr->stop = 1;
    // Handlers only mark a transaction as done or change the connection status; this call lets the
    // head transaction act on it.
    GcTransactionPump();
}

bool GcInitialize(uint32_t port) {
    ASSERT(!s_srv.running);
    s_srv.context = EventContextGetActive();
    s_srv.queue = MsgQCreate(GC_MSG_QUEUE_MS);
    bool needsElevation = false;
    if (!GcPortalLoad(ParamGetString(PARAM_STRING_PORTAL), &needsElevation)) {
        // Undoes the two things built so far, so a refused start leaves no context or queue behind
        // and GcIsInitialized stays false.
        if (needsElevation) {
            MsgQDestroy(s_srv.queue);
            s_srv.queue = nullptr;
            s_srv.context = nullptr;
            return false;
        }
        // The adapter has logged why; the client goes on without portal login.
        LogMsg(1, "Portal initialize failed = %u", 1u);
    }
    ParamSetFlag(PARAM_FLAG_FQDN, ParamGetFlag(PARAM_FLAG_NOFQDN) ? 0 : 1);
    GcAuthRegisterChannel();
    GcAuthSetQueue(s_srv.queue);
    GcGameRegisterChannel();
    GcGameInitialize();
    GcConnInitialize(port);
    EventRegisterHandler(EVENT_APP, GcSrvOnNetMessage, 1);
    EventRegisterHandler(EVENT_TICK, GcSrvOnTick, 0);
    s_srv.running = true;
    // The first connect comes last, when the event handlers that take its notices are registered.
    GcConnConnectAuth(0, GcLoadPreferredAuthServer());
    return true;
}

void GcShutdown() {
    if (!s_srv.running)
        return;
    // Goes first so that waiting transactions are deleted without posting results or sending
    // anything more.
    GcTransactionDestroyAll();
    // Flushed while the sockets are still open; after the loop below the queued messages could no
    // longer leave.
    MsgQFlush(s_srv.queue);
    for (auto& entry : s_srv.sockets)
        if (entry.second.socket)
            ExeSocketShutdown(entry.second.socket, 1);
    GcConnShutdown();
    if (GcPortalIsLoaded())
        GcPortalStartCleanup();
    // Closes the records directly instead of waiting for posted close notices. Each call erases
    // the entry it was given, so the loop ends, and the connection references are released before
    // GcConnWaitIdle.
    while (!s_srv.sockets.empty())
        GcSrvClose(s_srv.sockets.begin()->first);
    GcConnWaitIdle();
    EventUnregisterHandler(EVENT_APP, GcSrvOnNetMessage);
    EventUnregisterHandler(EVENT_TICK, GcSrvOnTick);
    GcAuthReleaseChannel();
    GcGameShutdown();
    GcGameReleaseChannel();
    GcPortalUnload();
    MsgQDestroy(s_srv.queue);
    s_srv.queue = nullptr;
    s_srv.context = nullptr;
    s_srv.running = false;
}
