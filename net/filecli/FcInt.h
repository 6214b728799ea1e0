// net/filecli/FcInt.h: the file-server connection's wire format and the seams below it (the
// transport that carries sockets, look-ups and the profile, and the timer tick). Only the file
// client's own sources and tests include it.
#pragma once
#include <cstdint>

#include "base/rtl/Bytes.h"
#include "net/filecli/FcChannel.h"
#include "net/filecli/FcSrv.h"

class ExeArchive;

// ---- Wire format: little-endian; every framed message starts {u8 sequence, u8 type, u16 size}
// (the messages: FcChannel.h).
enum : uint32_t {
    FCMSG_HEADER_BYTES = 4,
    FCMSG_MAX_BYTES = 32772,      // largest framed message, header included
    FCMSG_INPLACE_BYTES = 1460,   // larger messages are reassembled in a per-server buffer
    FCMSG_CONNECT_BYTES = 21,     // the unframed block that opens every connection
    FCMSG_MAX_FILE_BYTES = 66060288,
};
enum : uint32_t { FCSRV_PORT_MAIN = 6112, FCSRV_PORT_OTHER = 80 };

struct FcMsgHeader {
    uint8_t sequence;
    uint8_t type;
    uint16_t bytes;   // whole message
};

inline uint32_t FcGetU32(const uint8_t* p) {
    return BytesGetLe32(p);
}
inline void FcPutU32(uint8_t* p, uint32_t value) {
    BytesPutLe32(p, value);
}
inline FcMsgHeader FcMsgReadHeader(const uint8_t* p) {
    return FcMsgHeader{p[0], p[1], BytesGetLe16(p + 2)};
}
inline void FcMsgWriteHeader(uint8_t* p, uint8_t sequence, uint8_t type, uint32_t bytes) {
    p[0] = sequence;
    p[1] = type;
    BytesPutLe16(p + 2, bytes);
}

// Builders return the bytes written; out must have room for the message.
uint32_t FcMsgBuildConnect(uint8_t out[FCMSG_CONNECT_BYTES], uint32_t programId);
uint32_t FcMsgBuildRequests(uint8_t* out, uint8_t sequence, uint32_t count,
                            const FcSrvRequest* requests);
uint32_t FcMsgBuildAck(uint8_t* out, uint8_t sequence, uint32_t bytes);
uint32_t FcMsgBuildEmpty(uint8_t* out, uint8_t sequence, uint8_t type);   // keepalive, cancel
uint32_t FcMsgBuildWindow(uint8_t* out, uint8_t sequence, uint32_t window);

// The server's message types and their least sizes; 0 = not a server message.
uint32_t FcMsgServerMinBytes(uint8_t type);

// ---- Addresses: {u16 family 2, u16 port (network order), u32 IPv4 (network order), 16 zeros}.
struct FcAddr {
    uint8_t bytes[24];
};
static_assert(sizeof(FcAddr) == 24);
FcAddr FcAddrMake(uint32_t ipv4HostOrder, uint32_t port);
uint32_t FcAddrGetPort(const FcAddr& addr);
void FcAddrSetPort(FcAddr* addr, uint32_t port);

// ---- The transport: the platform's sockets, look-ups and the profile, behind one table so that
// the protocol runs against a loopback peer in tests. Every procedure may be null.
enum : uint32_t {
    FCSRV_EVENT_CONNECT_FAILED = 0,
    FCSRV_EVENT_CONNECTED = 1,
    FCSRV_EVENT_DISCONNECTED = 2,
    FCSRV_EVENT_DATA = 3,
};
struct FcTransport {
    // Starts a look-up; its result arrives through FcSrvOnLookup (index) on any thread.
    void (*lookup)(const char16_t* name, uint32_t defaultPort, uint32_t index);
    void (*cancelLookups)();
    // Starts a connect that sends `initial` first; events arrive through FcSrvNotify (key).
    // Returns a non-zero connect handle.
    uint32_t (*connect)(const FcAddr* addr, const void* initial, uint32_t bytes, uintptr_t key);
    void (*cancelConnects)();
    void (*send)(uintptr_t socket, const void* data, uint32_t bytes);
    void (*shutdown)(uintptr_t socket);   // the peer sees the end; DISCONNECTED follows
    void (*release)(uintptr_t socket);    // after DISCONNECTED
    uint32_t (*readPort)();               // ClientPort of the stored profile, 0 when none
    void (*savePort)(uint32_t port);
    void (*pump)();     // runs queued events while shut-down waits
    bool manualTimer;   // the owner calls FcSrvTimer itself
};
// Installs the transport for the next FcSrvInit (null: the platform's).
void FcSrvSetTransport(const FcTransport* transport);
// The platform's: executive sockets and look-ups; readPort and savePort are left null.
const FcTransport* FcNetGetTransport();
// ClientPort of the profile in archive file id 1 (0 when missing), and its rewrite holding only
// that key; for the transport's readPort and savePort once the archive is open (FileCliInit
// plugs them in when it is given an archive and the transport has none of its own).
uint32_t FcPortRead();
void FcPortSave(uint32_t port);

// Socket events; returns 1 to keep the connection, 0 to close it. *consumed (DATA) receives the
// bytes used; the rest comes again in front of the next data.
int FcSrvNotify(uintptr_t key, uint32_t event, uintptr_t socket, const uint8_t* data,
                uint32_t bytes, uint32_t* consumed);
void FcSrvOnLookup(uint32_t index, uint32_t count, const FcAddr* addresses);
uint32_t FcSrvTimer(uintptr_t param);   // every 300 ms

// For tests: the current server's address and window state.
struct FcSrvDebugInfo {
    bool hasCurrent;
    FcAddr addr;
    uint32_t latency;
    uint32_t announcedWindow;
    uint32_t window[2];
    uint8_t sendSequence;
    uint8_t receiveSequence;
    uint32_t unacknowledged;
};
bool FcSrvGetDebugInfo(FcSrvDebugInfo* info);

// Stored files whose content fails its check when read (FcRefetch.cpp): FcRefetchStart, at
// FileCliInit, forgets what this run fetched again and has the archive report such reads;
// FcRefetchRun, in the storing pass, removes each reported file and asks for it again through
// FileCliRequestAgain, once per file and run.
void FcRefetchStart();
void FcRefetchRun(ExeArchive* archive);
void FileCliRequestAgain(uint32_t fileId, uint32_t baseId);
