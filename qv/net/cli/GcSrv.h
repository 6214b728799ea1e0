// qv/net/cli/GcSrv.h: the server object and the module lifecycle of the client's network layer.
// The connection module's notices (GcConn.h) arrive as application events on the client context;
// the server object keeps one socket record per live connection and hands each socket event to
// its protocol's handler there. Client context thread only.
#pragma once
#include <cstdint>

struct EventContext;
struct ExeSocket;
struct MsgQ;

// Socket codes of a protocol handler.
enum : uint32_t {
    GC_SOCKET_CONNECT_FAILED = 0,   // every other argument 0
    GC_SOCKET_CONNECTED = 1,        // data = GcConnNotice
    GC_SOCKET_DISCONNECTED = 2,
    GC_SOCKET_CLOSED = 3,   // release everything
    GC_SOCKET_DATA = 4,
};

// A false result for GC_SOCKET_CONNECTED and GC_SOCKET_DATA shuts the socket down.
using FGcSocketHandler = bool (*)(uint32_t code, ExeSocket* socket, uint32_t bytes,
                                  const void* data, uintptr_t* userSlot);

// Starts the layer on the active context with the file client's port. 0 only when the portal
// library may not be written beside the program: the caller then ends the program.
[[nodiscard]] bool GcInitialize(uint32_t port);
// Destroys every transaction, closes every connection and waits for them to be gone. Does
// nothing when the layer is not running.
void GcShutdown();
bool GcIsInitialized();
// The handler of EVENT_APP for the codes of GcConn.h.
struct EvtHandlerHdr;
void GcSrvOnNetMessage(const EvtHandlerHdr* hdr, const void* payload);
// The client context that receives the layer's events (null when not running).
EventContext* GcGetContext();
// Posts an application event (source 0) to the client context; false when it could not.
bool GcPost(uint32_t code, const void* data, uint32_t bytes);
// The message queue shared by the authentication and game connections.
MsgQ* GcGetMsgQueue();
// Sets the queue's flush period; flushes at once when a flush is due.
void GcSetMsgQueueFlushMs(uint32_t ms);
