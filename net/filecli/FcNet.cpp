// The connection's transport over the platform: the executive's sockets and host-name look-ups.
// The port profile (FcPort.cpp) is not wired in here: see FcPortRead.
#include <cstring>

#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeAddr.h"
#include "net/filecli/FcInt.h"

// Adapts the executive's socket and look-up callbacks to the protocol's entry points, and the
// protocol's transport calls to the executive's. A connect carries the caller's key; the key comes
// back in the connect record, is stored in the socket's user area, and from there identifies the
// connection in data and disconnect events. Addresses are copied between the two types byte for
// byte, which is why their sizes must match.
static_assert(sizeof(ExeAddr) == sizeof(FcAddr), "the wire address travels as it is");

constexpr uint32_t SOCKET_BUFFER_BYTES = 65535;

static void FcNetOnLookup(uintptr_t userValue, const char16_t*, uint32_t count,
                          const ExeAddr* addrs) {
    FcAddr converted[EXE_ADDR_LOOKUP_MAX];
    // Keeps the copy inside the fixed array: a longer result is cut to the maximum, and a null
    // list counts as no addresses. With count 0 the array stays unfilled, so the receiver must go
    // by the count.
    if (count > EXE_ADDR_LOOKUP_MAX || !addrs)
        count = addrs ? EXE_ADDR_LOOKUP_MAX : 0;
    if (count)
        memcpy(converted, addrs, size_t(count) * sizeof(FcAddr));
    FcSrvOnLookup(uint32_t(userValue), count, converted);
}

static int FcNetNotify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea) {
    switch (code) {
        case EXE_SOCKET_CONNECT_FAILED: {
            // No connection was made, so the key is read from the record and the socket is passed
            // as 0.
            uintptr_t key = static_cast<ExeSocketConnectRecord*>(record)->key;
            FcSrvNotify(key, FCSRV_EVENT_CONNECT_FAILED, 0, nullptr, 0, nullptr);
            return 0;
        }
        case EXE_SOCKET_CONNECTED: {
            uintptr_t key = static_cast<ExeSocketConnectRecord*>(record)->key;
            *userArea = key;                // later notifications carry no record of their own
            ExeSocketSetDelay(socket, 0);   // acknowledgements are small and should leave at once
            return FcSrvNotify(key, FCSRV_EVENT_CONNECTED, uintptr_t(socket), nullptr, 0, nullptr);
        }
        case EXE_SOCKET_DISCONNECTED:
            FcSrvNotify(*userArea, FCSRV_EVENT_DISCONNECTED, uintptr_t(socket), nullptr, 0,
                        nullptr);
            return 0;
        case EXE_SOCKET_DATA: {
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            uint32_t consumed = 0;
            int keep = FcSrvNotify(*userArea, FCSRV_EVENT_DATA, uintptr_t(socket), data->data,
                                   data->bytes, &consumed);
            // Bytes not consumed are presented again before the next data: if 10 arrive and 8 are
            // used, the last 2 come back.
            data->consumed = consumed;
            return keep;
        }
        default:
            return 1;
    }
}

static void FcNetLookup(const char16_t* name, uint32_t defaultPort, uint32_t index) {
    uint32_t cancelId = 0;
    ExeAddrLookup(&cancelId, FcNetOnLookup, name, defaultPort, index);
}

static void FcNetCancelLookups() {
    // Matches look-ups by their callback, since FcNetLookup does not keep the cancel id.
    ExeAddrCancelLookup(FcNetOnLookup, 0);
}

static uint32_t FcNetConnect(const FcAddr* addr, const void* initial, uint32_t bytes,
                             uintptr_t key) {
    ExeAddr exeAddr;
    memcpy(&exeAddr, addr, sizeof(exeAddr));
    uint32_t socketId = 0;
    ExeSocketConnect(&socketId, &exeAddr, FcNetNotify, nullptr, key, initial, bytes, 0, 0,
                     SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
    // This is the handle of the pending connect, not the socket; the socket first appears in the
    // connected event.
    return socketId;
}

static void FcNetCancelConnects() {
    ExeSocketCancelConnect(FcNetNotify, 0);
}

static void FcNetSend(uintptr_t socket, const void* data, uint32_t bytes) {
    // A write to a closing socket fails quietly: its disconnected notification is on its way.
    ExeSocketWrite(reinterpret_cast<ExeSocket*>(socket), data, bytes);
}

static void FcNetShutdown(uintptr_t socket) {
    ExeSocketShutdown(reinterpret_cast<ExeSocket*>(socket), 0);
}

// Call only after the disconnected event, as the socket pointer is used until then.
static void FcNetRelease(uintptr_t socket) {
    ExeSocketDelete(reinterpret_cast<ExeSocket*>(socket));
}

const FcTransport* FcNetGetTransport() {
    // Filled by position, so the order must follow FcTransport. The three nulls are readPort,
    // savePort and pump.
    static const FcTransport s_transport = {FcNetLookup,  FcNetCancelLookups,
                                            FcNetConnect, FcNetCancelConnects,
                                            FcNetSend,    FcNetShutdown,
                                            FcNetRelease, nullptr,
                                            nullptr,      nullptr,
                                            false};
    return &s_transport;
}
