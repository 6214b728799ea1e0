// net/filecli/FcStore.h: the storing side of the file client and the calls between the two. Only
// the file client's own sources and tests include it. Lock order: the client's lock, then the
// storing lock; the storing side calls the client back only without its lock.
#pragma once
#include <cstdint>
#include <vector>

class ExeArchive;
struct FcDepWorkSet;
struct FileCliEventProcs;
struct PropContext;

constexpr uint32_t FCSTORE_DELTA_BIT = 0x80000000u;   // ids of older versions kept as delta sources
constexpr uint8_t FCSTORE_SAVED_STREAM = 255;         // a received download not yet stored
constexpr uint32_t FCSTORE_TRAILER_BYTES = 12;        // {crc, uncompressed, compressed} after it
// A second base id that a dependency table may come under; its deltas are reconciled like the
// table's own (FILECLI_BASE_DEPENDENCIES).
constexpr uint32_t FCSTORE_BASE_DEPENDENCIES_OLD = 4096;

// The two work lists: files expanded on the client's event context, and the rest, stored by the
// timer worker.
enum : uint32_t {
    FCSTORE_LIST_CLIENT = 0,
    FCSTORE_LIST_BG = 1,
    FCSTORE_LISTS = 2,
};

// ---- Storing (FcArchive.cpp) ----
// Run on the event context that will expand files in the foreground: it becomes the client
// context until its closing event (EVENT_QUIT) has stored or saved the files waiting for it.
void FcArchiveRegisterContext(const FileCliEventProcs& events);
void FcArchiveInit(ExeArchive* archive, PropContext* context, bool manual);
void FcArchiveShutdown();
// 1 when the archive holds exactly this version (its link group runs from baseId to fileId);
// else 0 and a storing record exists at least at this priority, *deltaBase names an older
// version the archive keeps (0 none) and *busy is 1 while the file has arrived but is not stored.
int FcArchiveCheck(FcDepWorkSet** workSet, uint32_t priority, uint32_t fileId, uint32_t baseId,
                   uint32_t* deltaBase, uint32_t* busy);
// Takes ownership of data (MemFree). False, with the data freed, when no record waits for it.
bool FcArchiveSubmit(uint32_t fileId, uint32_t deltaBase, uint32_t crc, uint32_t outputBytes,
                     uint32_t compressedBytes, void* data);
void FcArchiveSetPriority(uint32_t minPriority, bool defer);
void FcArchiveResetPriorities();
// A file FcArchiveCheck found with a storing record answers the same, at that priority, until
// the record goes (stored or dropped), the records' priorities are reset or the archive changes.
// The files whose records went since the last call, oldest first:
void FcArchiveTakeGone(std::vector<uint32_t>* fileIds);
// Grows with every reset of the priorities and change of the archive.
uint64_t FcArchiveResets();
// Demotes versions the freshly loaded dependency table no longer names as current.
void FcArchiveReconcile();
// FcArchiveRun result bits.
enum : uint32_t {
    FCSTORE_RUN_FINISHED = 1,   // a record was stored (or given up) and deleted
    FCSTORE_RUN_WAITING = 2,    // a record goes on in a later pass, or the other worker is busy
};
// One pass over a work list: FCSTORE_RUN_* bits. Without a list: the timer worker's.
uint32_t FcArchiveRun(bool final, uint32_t list = FCSTORE_LIST_BG);
bool FcArchiveHasWork();   // some record holds data at or above the minimum priority
uint32_t FcArchiveGetList(uint32_t fileId);   // of its record; ~0u when none
uint32_t FcArchiveCount();
uint32_t FcArchiveGetPriority(uint32_t fileId);   // of its record; ~0u when none

// ---- Saved downloads: payload, zeros to a multiple of 4, trailer ----
struct FcSavedDownload {
    uint32_t crc;
    uint32_t outputBytes;
    uint32_t compressedBytes;   // 0: the payload is not compressed
    uint32_t payloadBytes;
};
// False when the trailer does not describe the bytes.
[[nodiscard]] bool FcSavedParse(const uint8_t* data, uint32_t bytes, FcSavedDownload* out);

// ---- Calls from storing into the client (FcApi.cpp) ----
void FileCliOnBadFile(uint32_t fileId, uint32_t baseId);
uint32_t FileCliReloadDeps(uint32_t baseId, const void* data, uint32_t bytes);
void FileCliCheckDeps(uint32_t fileId, uint32_t baseId, uint32_t error);
void FileCliNotify(uint32_t complete);
