// net/filecli/FcSrv.h: the connection to the file servers: finds them, keeps one current, fetches
// one file at a time in acknowledged chunks and tells the file client through its callback table.
// Any thread; one lock guards the unit and is released around every callback. The file client
// takes its own lock before calling in here.
#pragma once
#include <cstdint>

// File-client states (the connection side yields 0, 1, 2 and 4).
enum EFileCliState : uint32_t {
    FILECLI_STATE_RESOLVE = 0,
    FILECLI_STATE_CONNECT = 1,
    FILECLI_STATE_TRANSFER = 2,
    FILECLI_STATE_COMPLETE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

constexpr uint32_t FCSRV_MAX_BATCH = 16;   // requests in one message

struct FcSrvRequest {
    uint32_t fileId;
    uint32_t deltaBaseFileId;   // 0: ask for the whole file
};

// What the file client hears. onFileData takes ownership of data (MemFree) and returns 0 for a
// file that nobody asked for, which closes the connection.
// An upcall, so a table: the file server connection calls the file client above it.
struct FcSrvClientProcs {
    void (*onServer)(uint32_t programFileId, uint32_t depFileId, uint32_t helloWord);
    int (*onFileData)(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                      void* data);
    void (*onCancelAck)(uint32_t fileId);
};
// Installed before FcSrvInit; null procedures are skipped (a received file is then freed).
void FcSrvSetClient(const FcSrvClientProcs* procs);

void FcSrvInit(uint32_t fqdnFlag);
void FcSrvShutdown();
EFileCliState FcSrvGetState();
void FcSrvSendRequests(uint32_t count, const FcSrvRequest* requests);   // count 1..16
void FcSrvSendCancel();
void FcSrvSetMode(uint32_t mode);   // 0 downloading in the foreground, 1 in the background
void FcSrvSetBusy(uint32_t busy);   // requests are in flight
void FcSrvDropCurrent();
// The port of the last chosen server (ClientPort, 6112 by default).
uint32_t FcSrvGetPort();

struct FcSrvProgress {
    uint32_t fileBytes;    // received of the file in transfer
    uint32_t fileTotal;    // its compressed size (0, 0 when none)
    uint32_t totalBytes;   // file data received since start
};
void FcSrvGetFileProgress(FcSrvProgress* progress);
