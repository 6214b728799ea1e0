// The public socket calls: each checks its arguments and forwards through the operations table.
#include "base/os/win32/exe/Exe.h"

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"

// Callers get the socket operations without seeing which implementation sits behind them, and
// results come back unchanged; only connecting also starts the executive's machinery, so the other
// calls do no start-up of their own.
uint32_t ExeSocketConnect(uint32_t* socketId, const ExeAddr* addr, FExeSocketNotify notifyProc,
                          void*, uintptr_t key, const void* data, uint32_t bytes, uint32_t unused2,
                          uint32_t unused3, uint32_t sendBytes, uint32_t receiveBytes) {
    ASSERT(addr);
    ASSERT(notifyProc);
    // Must precede the forward: it starts the workers on first use and registers the exit handler.
    ExeLazyStart();
    // The unnamed pointer argument is dropped, and a literal 0 fills the slot's unused1.
    return ExeGetApi().socketConnect(socketId, addr, notifyProc, key, data, bytes, 0, unused2,
                                     unused3, sendBytes, receiveBytes);
}

void ExeSocketCancelConnect(FExeSocketNotify notifyProc, uint32_t socketId) {
    // Nothing is checked here, so a null procedure or a zero id reaches the slot as given.
    ExeGetApi().socketCancelConnects(notifyProc, socketId);
}

uint32_t ExeSocketWrite(ExeSocket* socket, const void* data, uint32_t bytes) {
    ASSERT(socket);
    // Null data passes only with a zero length: null with 0 bytes is accepted, null with 4
    // asserts.
    ASSERT(data || !bytes);
    return ExeGetApi().socketWrite(socket, data, bytes);
}

uint32_t ExeSocketWriteNotify(ExeSocket* socket, const void* data, uint32_t bytes,
                              uintptr_t value) {
    ASSERT(socket);
    ASSERT(data || !bytes);
    return ExeGetApi().socketWriteNotify(socket, data, bytes, value);
}

void ExeSocketShutdown(ExeSocket* socket, uint32_t postClose) {
    ASSERT(socket);
    ExeGetApi().socketShutdown(socket, postClose);
}

void ExeSocketDelete(ExeSocket* socket) {
    ASSERT(socket);
    ExeGetApi().socketDelete(socket);
}

void ExeSocketSetDelay(ExeSocket* socket, uint32_t flag) {
    ASSERT(socket);
    ExeGetApi().socketSetDelay(socket, flag);
}
