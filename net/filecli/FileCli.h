// net/filecli/FileCli.h: the file client: keeps the local data archive supplied with the files its
// callers name by base id, fetching what is missing from the file servers and storing it. Any
// thread with a property context; one lock guards the unit. Tasks belong to the property context
// that made them.
//
// The route of a downloaded file: a task's request goes out on the file-server connection
// (FcSrv.cpp), which gathers the file's pieces from the socket and hands the whole compressed file
// to the client (FileCliOnFileData); the client submits it to the storing side (FcArchiveSubmit,
// FcArchive.cpp), whose worker, on the timer thread or on the client context, decompresses it,
// checks its CRC, expands it through the downloader's hook (FileCliSetExpandProcs) and writes it
// into the archive under its file id; the task then counts it finished and its requester is told.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "net/filecli/FcSrv.h"

class ExeArchive;
struct EventContext;
struct EvtHandlerHdr;
struct FcTransport;
struct PropContext;

constexpr uint32_t FILECLI_NUM_PRIORITY = 3;

// FileCliRequest flags.
enum : uint32_t {
    FILECLI_REQUEST_PRIORITY_MASK = 3,   // 0..2, 2 most urgent
    FILECLI_REQUEST_POST_EVENT = 0x10,   // post event 0 {task id} to the requester when done
    FILECLI_REQUEST_NO_DEPENDENCIES = 0x20,
    FILECLI_REQUEST_ALL_FILES = 0x40,   // every file of the dependency table
};

// FileCliSetMode word.
enum : uint32_t {
    FILECLI_MODE_MIN_PRIORITY_MASK = 3,   // files below this priority are only saved, not stored
    FILECLI_MODE_DEFER = 1u << 30,        // deferrable expansions wait (while playing)
    FILECLI_MODE_BACKGROUND = 1u << 31,   // the connection's background mode
};

// Fixed archive ids.
enum : uint32_t {
    FILECLI_BASE_DEPENDENCIES = 4097,
    FILECLI_BASE_PROGRAM = 4102,
};

struct FileCliProgress {
    uint32_t fileBytes;        // received of the file in transfer
    uint32_t fileTotal;        // its compressed size
    uint32_t downloadIndex;    // requests whose file arrived or needed no transfer
    uint32_t skipped;          // requests that needed no transfer
    uint32_t bloatIndex;       // requests finished
    uint32_t totalFileCount;   // requests created
    uint32_t totalBytes;       // file data received since start
    uint32_t counting;         // 1 while the totals may still grow
};
static_assert(sizeof(FileCliProgress) == 32);

// How the client reaches the requesters' event contexts (the event system sits above this
// library and hands these over before FileCliInit). Every procedure may be null.
// An upcall, so a table: the file client calls the event system above it.
struct FileCliEventProcs {
    EventContext* (*getActive)();
    void (*signalMark)(EventContext* context, uint32_t mark);
    uint32_t (*post)(EventContext* context, uint32_t source, uint32_t code, const void* data,
                     uint32_t bytes);
    // Registers a handler on the active context (FileCliInit: its closing event).
    void (*registerHandler)(uint32_t id,
                            void (*handler)(const EvtHandlerHdr* hdr, const void* payload),
                            int32_t priority);
};
void FileCliSetEventProcs(const FileCliEventProcs* procs);

// FileCliExpandProcs::getFlags bits.
enum : uint32_t {
    FILECLI_EXPAND_CLIENT = 1,       // expand on the client's event context
    FILECLI_EXPAND_DEFERRABLE = 2,   // may wait while the defer mode is on
};

// How the storing side expands a checked file (image, map, model) before it is written: the
// downloader's expansion hook, which sits above this library and hands it over before
// FileCliInit. The table is kept, not copied. Without one every file is stored as it arrived.
// Called on the timer thread or on the client context, never for one file on both at once.
// An upcall, so a table: the file client calls the downloader above it.
struct FileCliExpandProcs {
    uint32_t (*getFlags)(uint32_t bytes, const void* data);   // FILECLI_EXPAND_* bits
    // *failed = 1 on failure; newData receives replacement content (which begins with data) or
    // stays empty. With state non-null the work may stop early, leaving *state non-null: the
    // caller calls again with the same state until it is null.
    void (*expand)(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                   TArray<uint8_t>* newData, void** state);
};
void FileCliSetExpandProcs(const FileCliExpandProcs* procs);

// The transport the connection gets at FileCliInit (null: the platform's). With an archive open,
// a transport without readPort/savePort gets the profile's ClientPort in archive file id 1.
void FileCliSetTransport(const FcTransport* transport);

// archive may be null (nothing is stored then). The calling thread's event context (if any)
// becomes the client context, which expands the files that must be expanded there through
// FileCliFlush; it must close before FileCliShutdown. With manualWork the dependency load and the
// storing worker run only inside FileCliRunWork (tests), not on the timer thread.
void FileCliInit(ExeArchive* archive, uint32_t fqdnFlag, bool manualWork = false);
void FileCliShutdown();

uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags);
uint32_t FileCliRequestProgram();
void FileCliCancelTask(uint32_t taskId);
EFileCliState FileCliGetTaskState(uint32_t taskId);   // 0: any task
EFileCliState FileCliGetProgramState(uint32_t* programFileId);
EFileCliState FileCliGetProgress(FileCliProgress* progress);
void FileCliSetMode(uint32_t mode);
PropContext* FileCliGetContext();
// On the client context, every frame: one storing pass over the files waiting for it. 1 when a
// file was finished; 0 also while the timer worker is busy or when there is no archive.
int FileCliFlush();
// Runs the pending dependency load and storing passes until nothing more is done (manualWork).
void FileCliRunWork();

// The port of the last chosen file server (6112 until one is chosen).
uint32_t FileCliGetPort();
