// The file client: turns callers' base ids into the file ids the archive lacks, asks the current
// file server for them (at most 32 in flight, in batches of 16), hands arrivals to the storing
// side and completes each task once all its files are stored.
//   1. A task is prepared once the dependency table is loaded (FileCliPrepareTask); tasks made by
//      FileCliRequestFile are prepared at birth, so the table file itself can be fetched.
//   2. Requests of all tasks share one FileRequest per file id (the request table).
//   3. FileCliIssue walks the tasks in priority order and sends what is missing, not busy and not
//      in flight; FileCliComplete drops what is stored and finishes empty tasks.
//   4. A lost server puts every in-flight request back; a cancel drops only the requests the
//      server acknowledges it will not send.
#include "net/filecli/FileCli.h"

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/ExeFile.h"
#include "net/filecli/FcDep.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FcStore.h"

namespace {

constexpr uint32_t MAX_IN_FLIGHT = 32;

enum : uint32_t {
    FLAG_SERVER = 1,   // a server is current
    FLAG_HELLO = 2,    // a server has said hello
    FLAG_REQUESTED = 4,
    FLAG_DEPS_STARTED = 8,
    FLAG_DEPS_LOADED = 16,
};
enum : uint32_t {
    REQ_COUNTED = 1u << 31,   // counted as downloaded
    REQ_WHOLE = 1u << 30,     // ask for the whole file next time
};
enum : uint32_t {
    TASK_NO_DEPENDENCIES = 1,
    TASK_POST_EVENT = 2,
    TASK_ALL_FILES = 4,
};

// Counters read by the progress windows without the lock.
std::atomic<uint32_t> s_indexTotal{0}, s_downloaded{0}, s_skipped{0}, s_finished{0};

struct FileRequest;
void FileCliForget(FileRequest* req);

struct FileRequest {
    FileRequest(uint32_t file, uint32_t base) : fileId(file), baseId(base) {}
    virtual ~FileRequest() {
        ASSERT_TEXT(!inFlight, "!reqLink.IsLinked()");
        if (!fileId)
            return;
        FileCliForget(this);
        ++s_finished;
        if (!(flags & REQ_COUNTED)) {
            ++s_downloaded;
            ++s_skipped;
        }
    }
    void AddRef() { ++refs; }
    void Release() {
        if (--refs == 0)
            delete this;
    }
    std::atomic<uint32_t> refs{0};
    uint32_t fileId;   // 0: a cancel marker
    uint32_t baseId;
    uint32_t deltaBase = 0;
    uint32_t flags = 0;
    bool inFlight = false;
    // 1 + the highest priority at which FcArchiveCheck found the file's storing record, 0 when
    // unknown: until the record goes, a task of at most that priority keeps the request unasked.
    uint32_t recordAbove = 0;
};

struct FileCliTask {
    uint32_t priority;
    uint32_t taskId;
    uint32_t cursor = 0;   // next request to consider for sending
    EventContext* eventContext;
    PropContext* propContext;
    uint32_t flags;
    bool prepared;
    std::vector<uint32_t> baseIds;
    std::vector<FileRequest*> requests;
};

// The file client's state. Lock order: `lock` is taken before the connection's (FcSrv) and the
// storing side's (FcArchive); neither of them holds its own lock while it calls back in here.
// Everything in the record is guarded by `lock`.
struct CFileCliState {
    std::recursive_mutex lock;
    uint32_t flags = 0;
    std::list<FileCliTask*> tasks;   // by priority, highest first; first come first within one
    std::unordered_map<uint32_t, FileRequest*> requests;
    std::list<FileRequest*> inFlight;   // with cancel markers
    uint32_t inFlightCount = 0;         // markers not counted
    PropContext* context = nullptr;
    ExeArchive* archive = nullptr;
    uint32_t programFileId = 0;
    uint32_t depFileId = 0;
    uint32_t helloWord = 0;
    ExeTimer* depTimer = nullptr;
    bool manual = false;
    bool depLoadDue = false;   // manual mode: FileCliRunWork runs the load
    FileCliEventProcs events = {};
    const FcTransport* transport = nullptr;
    FcTransport composed = {};
    uint64_t resetsSeen = 0;      // FcArchiveResets() as FileCliComplete last saw it
    std::vector<uint32_t> gone;   // FileCliComplete's scratch list
};
CFileCliState s_cli;

void FileCliForget(FileRequest* req) {
    auto found = s_cli.requests.find(req->fileId);
    if (found != s_cli.requests.end() && found->second == req)
        s_cli.requests.erase(found);
}

void FileCliLinkInFlight(FileRequest* req) {
    req->AddRef();
    req->inFlight = true;
    s_cli.inFlight.push_back(req);
    if (req->fileId && s_cli.inFlightCount++ == 0)
        FcSrvSetBusy(1);
}

// Releases the reference of the in-flight list; pass the list position.
std::list<FileRequest*>::iterator FileCliUnlinkInFlight(std::list<FileRequest*>::iterator it) {
    FileRequest* req = *it;
    it = s_cli.inFlight.erase(it);
    req->inFlight = false;
    if (req->fileId && --s_cli.inFlightCount == 0)
        FcSrvSetBusy(0);
    req->Release();
    return it;
}

void FileCliDropInFlight(FileRequest* req) {
    for (auto it = s_cli.inFlight.begin(); it != s_cli.inFlight.end(); ++it) {
        if (*it == req) {
            FileCliUnlinkInFlight(it);
            return;
        }
    }
}

void FileCliDeleteTask(FileCliTask* task) {
    s_cli.tasks.remove(task);
    for (FileRequest* req : task->requests)
        if (req)
            req->Release();
    delete task;
}

uint32_t FileCliNewTaskId() {
    auto last = uint32_t(reinterpret_cast<uintptr_t>(PropGet(PROP_SLOT_FILECLI)));
    PropContext* context = PropContextGet();
    for (;;) {
        if (++last == 0)
            last = 1;
        bool used = false;
        for (FileCliTask* task : s_cli.tasks)
            used |= task->taskId == last && task->propContext == context;
        if (!used)
            break;
    }
    PropSet(PROP_SLOT_FILECLI, reinterpret_cast<void*>(uintptr_t(last)));
    return last;
}

FileCliTask* FileCliNewTask(uint32_t priority, uint32_t flags) {
    auto* task = new FileCliTask{};
    task->priority = priority;
    task->taskId = FileCliNewTaskId();
    task->eventContext = s_cli.events.getActive ? s_cli.events.getActive() : nullptr;
    task->propContext = PropContextGet();
    task->flags = flags;
    task->prepared = true;
    return task;
}

void FileCliInsertTask(FileCliTask* task) {
    auto it = s_cli.tasks.begin();
    while (it != s_cli.tasks.end() && (*it)->priority >= task->priority)
        ++it;
    s_cli.tasks.insert(it, task);
}

void FileCliAddRequests(FileCliTask* task, const TArray<FcDepPair>& pairs, FcDepWorkSet** ws) {
    for (const FcDepPair& pair : pairs) {
        if (!pair.fileId || !pair.baseId || int32_t(pair.fileId) < 0 || int32_t(pair.baseId) < 0)
            continue;
        uint32_t delta = 0, busy = 0;
        if (FcArchiveCheck(ws, task->priority, pair.fileId, pair.baseId, &delta, &busy))
            continue;
        FileRequest*& slot = s_cli.requests[pair.fileId];
        if (!slot) {
            slot = new FileRequest(pair.fileId, pair.baseId);
            ++s_indexTotal;
            if (busy) {   // arrived earlier (a saved download): nothing to transfer
                slot->flags |= REQ_COUNTED;
                ++s_downloaded;
                ++s_skipped;
            }
        }
        slot->AddRef();
        task->requests.push_back(slot);
    }
}

bool FileCliPrepareTask(FileCliTask* task, FcDepWorkSet** ws) {
    if (task->prepared)
        return true;
    if (!(s_cli.flags & FLAG_DEPS_LOADED))
        return false;
    TArray<FcDepPair> list;
    if (task->flags & TASK_ALL_FILES) {
        FcDepListAll(&list);
    } else {
        for (uint32_t baseId : task->baseIds) {
            ASSERT_TEXT(baseId, "task->baseIds[i]");
            list.Add(FcDepPair{0, baseId});
        }
    }
    FcDepExpand(&list, ws, (task->flags & TASK_NO_DEPENDENCIES) != 0);
    FileCliAddRequests(task, list, ws);
    task->baseIds.clear();
    task->prepared = true;
    return true;
}

void FileCliIssue() {
    if (!(s_cli.flags & FLAG_SERVER))
        return;
    FcDepWorkSet* ws = nullptr;
    FcSrvRequest batch[FCSRV_MAX_BATCH];
    uint32_t count = 0;
    bool started = false;
    for (FileCliTask* task : s_cli.tasks) {
        if (!FileCliPrepareTask(task, &ws))
            break;
        while (task->cursor < task->requests.size()) {
            FileRequest* req = task->requests[task->cursor];
            if (req) {
                uint32_t delta = 0, busy = 0;
                if (!FcArchiveCheck(&ws, task->priority, req->fileId, req->baseId, &delta, &busy) &&
                    !busy && !req->inFlight) {
                    // Batches of 16 where possible: a new one starts only with 16 slots free.
                    if (s_cli.inFlightCount >= MAX_IN_FLIGHT ||
                        (!started && MAX_IN_FLIGHT - s_cli.inFlightCount < FCSRV_MAX_BATCH))
                        break;
                    req->deltaBase = (req->flags & REQ_WHOLE) ? 0 : delta;
                    FileCliLinkInFlight(req);
                    batch[count++] = FcSrvRequest{req->fileId, req->deltaBase};
                    started = true;
                    if (count == FCSRV_MAX_BATCH) {
                        FcSrvSendRequests(count, batch);
                        count = 0;
                    }
                }
            }
            ++task->cursor;
        }
    }
    if (count)
        FcSrvSendRequests(count, batch);
    FcDepFreeWorkSet(ws);
}

void FileCliFinishTask(FileCliTask* task) {
    if (task->eventContext && s_cli.events.signalMark)
        s_cli.events.signalMark(task->eventContext, task->taskId);
    if ((task->flags & TASK_POST_EVENT) && task->eventContext && s_cli.events.post)
        (void)s_cli.events.post(task->eventContext, 0, 0, &task->taskId, sizeof(task->taskId));
    FileCliDeleteTask(task);
}

// Drops stored requests from every prepared task, looking at least minScan requests deep. Each
// arrival and each stored file calls it: a request is asked about again only once its file's
// storing record went (or the priorities were reset), and the dropped ones leave in one pass, or
// a download of a whole table would take time with the square of its files.
void FileCliComplete(uint32_t minScan) {
    // Both before any request is asked about: a record that goes meanwhile is named next time.
    const uint64_t resets = FcArchiveResets();
    if (resets != s_cli.resetsSeen) {
        s_cli.resetsSeen = resets;
        for (auto& [fileId, req] : s_cli.requests)
            req->recordAbove = 0;
    }
    FcArchiveTakeGone(&s_cli.gone);
    for (uint32_t fileId : s_cli.gone) {
        auto found = s_cli.requests.find(fileId);
        if (found != s_cli.requests.end())
            found->second->recordAbove = 0;
    }
    FcDepWorkSet* ws = nullptr;
    for (auto it = s_cli.tasks.begin(); it != s_cli.tasks.end();) {
        FileCliTask* task = *it++;
        if (!task->prepared)
            continue;
        auto size = uint32_t(task->requests.size());
        uint32_t limit = std::min(std::max(task->cursor, minScan), size);
        // Order is kept: the requests past the cursor must stay unsent-and-unseen.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < limit; ++i) {
            FileRequest* req = task->requests[i];
            uint32_t delta = 0, busy = 0;
            if (req && req->recordAbove > task->priority) {
                task->requests[kept++] = req;
                continue;
            }
            if (req &&
                (!FcArchiveCheck(&ws, task->priority, req->fileId, req->baseId, &delta, &busy) ||
                 busy)) {
                // Not stored: a storing record stands for it now, at least at this priority.
                req->recordAbove = std::max(req->recordAbove, task->priority + 1);
                task->requests[kept++] = req;
                continue;
            }
            if (task->cursor > kept)
                --task->cursor;
            if (req)
                req->Release();
        }
        task->requests.erase(task->requests.begin() + kept, task->requests.begin() + limit);
        if (task->requests.empty())
            FileCliFinishTask(task);
    }
    FcDepFreeWorkSet(ws);
}

// forCaller false: a task of the client's own (the dependency table, a file asked again after a
// bad copy). Nobody waits for it, and its id comes from the client's own context, so it may equal
// a caller's task id: signalling it on the active event context would complete that task early.
uint32_t FileCliRequestFile(uint32_t fileId, uint32_t baseId, bool forCaller) {
    FileCliTask* task = FileCliNewTask(2, 0);
    if (!forCaller)
        task->eventContext = nullptr;
    s_cli.tasks.push_front(task);
    TArray<FcDepPair> pairs;
    pairs.Add(FcDepPair{fileId, baseId});
    FcDepWorkSet* ws = nullptr;
    FileCliAddRequests(task, pairs, &ws);
    FcDepFreeWorkSet(ws);
    return task->taskId;
}

[[noreturn]] void FileCliDepsCorrupt(uint32_t fileId, uint32_t error) {
    if (s_cli.archive) {
        (void)ExeArchiveDeleteFile(s_cli.archive, fileId);
        (void)ExeArchiveDeleteFile(s_cli.archive, FILECLI_BASE_DEPENDENCIES);
        ExeArchiveSetAutoCommit(s_cli.archive, true);
    }
    char text[96];
    StrPrintfA(text, sizeof(text), "File %#x:%#x corrupt (%u)", fileId, FILECLI_BASE_DEPENDENCIES,
               error);
    ErrAssertFailed(text, __FILE__, __LINE__);
}

void FileCliLoadDeps() {
    std::lock_guard lock(s_cli.lock);
    if (s_cli.depFileId && s_cli.archive) {
        uint32_t opened = 0;
        if (ExeArchiveFileExists(s_cli.archive, s_cli.depFileId, 0) &&
            ExeArchiveStreamOpen(s_cli.archive, s_cli.depFileId, 0, FILE_OPEN_READ, &opened)) {
            uint32_t bytes = 0;
            void* data = ExeArchiveStreamLock(s_cli.archive, s_cli.depFileId, 0, &bytes);
            uint32_t error = FcDepLoad(data ? bytes : 0, data);
            if (data)
                ExeDataUnlock(data);
            ExeArchiveStreamClose(s_cli.archive, s_cli.depFileId, 0, &opened);
            if (error)
                FileCliDepsCorrupt(s_cli.depFileId, error);
            FcArchiveReconcile();
            s_cli.flags |= FLAG_DEPS_LOADED;
        } else {
            (void)FileCliRequestFile(s_cli.depFileId, FILECLI_BASE_DEPENDENCIES, false);
        }
    }
    FileCliIssue();
    FileCliComplete(0);
}

void FileCliStartDepLoad() {
    s_cli.flags |= FLAG_DEPS_STARTED;
    if (s_cli.manual) {
        s_cli.depLoadDue = true;
        return;
    }
    ExeTimerCreate(
        &s_cli.depTimer,
        [](uintptr_t) -> uint32_t {
            FileCliLoadDeps();
            return EXE_INFINITE;
        },
        0, 0, s_cli.context);
}

void FileCliOnServer(uint32_t programFileId, uint32_t depFileId, uint32_t word) {
    std::lock_guard lock(s_cli.lock);
    if (programFileId) {
        if (!(s_cli.flags & FLAG_HELLO)) {
            s_cli.programFileId = programFileId;
            s_cli.depFileId = depFileId;
            s_cli.helloWord = word;
        }
        s_cli.flags |= FLAG_SERVER | FLAG_HELLO;
        if ((s_cli.flags & FLAG_REQUESTED) && !(s_cli.flags & FLAG_DEPS_STARTED))
            FileCliStartDepLoad();
        FileCliIssue();
        FileCliComplete(0);
        return;
    }
    s_cli.flags &= ~FLAG_SERVER;
    for (FileCliTask* task : s_cli.tasks)
        task->cursor = 0;
    for (auto it = s_cli.inFlight.begin(); it != s_cli.inFlight.end();)
        it = FileCliUnlinkInFlight(it);
}

int FileCliOnFileData(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                      void* data) {
    ASSERT(data);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    std::lock_guard lock(s_cli.lock);
    auto found = fileId ? s_cli.requests.find(fileId) : s_cli.requests.end();
    if (found == s_cli.requests.end()) {
        MemFree(data);
        return 0;
    }
    FileRequest* req = found->second;
    req->AddRef();   // the in-flight list may hold the last reference
    (void)FcArchiveSubmit(fileId, req->deltaBase, crc, outputBytes, compressedBytes, data);
    if (!(req->flags & REQ_COUNTED)) {
        req->flags |= REQ_COUNTED;
        ++s_downloaded;
    }
    if (req->inFlight)
        FileCliDropInFlight(req);
    req->Release();
    FileCliIssue();
    FileCliComplete(0);
    return 1;
}

void FileCliOnCancelAck(uint32_t fileId) {
    std::lock_guard lock(s_cli.lock);
    auto marker = s_cli.inFlight.begin();
    auto named = s_cli.inFlight.end();
    for (; marker != s_cli.inFlight.end() && (*marker)->fileId; ++marker)
        if (fileId && (*marker)->fileId == fileId)
            named = marker;
    // An acknowledgement of a cancel never sent says nothing about what is in flight.
    if (marker == s_cli.inFlight.end())
        return;
    auto it = named == s_cli.inFlight.end() ? s_cli.inFlight.begin() : std::next(named);
    for (bool last = false; !last;) {
        last = it == marker;
        it = FileCliUnlinkInFlight(it);
    }
    for (FileCliTask* task : s_cli.tasks)
        task->cursor = 0;
}

}   // namespace

void FileCliSetEventProcs(const FileCliEventProcs* procs) {
    std::lock_guard lock(s_cli.lock);
    s_cli.events = procs ? *procs : FileCliEventProcs{};
}

void FileCliSetTransport(const FcTransport* transport) {
    std::lock_guard lock(s_cli.lock);
    s_cli.transport = transport;
}

void FileCliInit(ExeArchive* archive, uint32_t fqdnFlag, bool manualWork) {
    FileCliEventProcs events;
    {
        std::lock_guard lock(s_cli.lock);
        events = s_cli.events;
    }
    FcArchiveRegisterContext(events);   // on the caller's event context, outside our lock
    {
        std::lock_guard lock(s_cli.lock);
        ASSERT_TEXT(!s_cli.context, "!s_context");
        s_cli.archive = archive;
        s_cli.manual = manualWork;
        s_cli.context = PropContextCreate(PROP_CREATE_NO_SLOTS);
        s_indexTotal = s_downloaded = s_skipped = s_finished = 0;
        s_cli.composed = s_cli.transport ? *s_cli.transport : *FcNetGetTransport();
        // The profile is read through the archive: only once one is open.
        if (archive && !s_cli.composed.readPort && !s_cli.composed.savePort) {
            s_cli.composed.readPort = FcPortRead;
            s_cli.composed.savePort = FcPortSave;
        }
        FcSrvSetTransport(&s_cli.composed);
        static const FcSrvClientProcs procs = {FileCliOnServer, FileCliOnFileData,
                                               FileCliOnCancelAck};
        FcSrvSetClient(&procs);
        FcArchiveInit(archive, s_cli.context, manualWork);
    }
    FcRefetchStart();
    FcSrvInit(fqdnFlag);
}

void FileCliShutdown() {
    FcSrvShutdown();
    ExeTimer* timer;
    {
        std::lock_guard lock(s_cli.lock);
        timer = s_cli.depTimer;
        s_cli.depTimer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_WAIT);
    FcArchiveShutdown();
    {
        std::lock_guard lock(s_cli.lock);
        for (auto it = s_cli.inFlight.begin(); it != s_cli.inFlight.end();)
            it = FileCliUnlinkInFlight(it);
        while (!s_cli.tasks.empty())
            FileCliDeleteTask(s_cli.tasks.front());
        if (s_cli.context)
            PropContextDestroy(s_cli.context);
        s_cli.context = nullptr;
        s_cli.archive = nullptr;
        s_cli.programFileId = s_cli.depFileId = s_cli.helloWord = 0;
        s_cli.flags = 0;
        s_cli.depLoadDue = false;
        FcSrvSetClient(nullptr);
        FcSrvSetTransport(s_cli.transport);
    }
    FcDepFree();
}

uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
    ASSERT(baseIds || !count);
    std::lock_guard lock(s_cli.lock);
    s_cli.flags |= FLAG_REQUESTED;
    if ((s_cli.flags & FLAG_HELLO) && !(s_cli.flags & FLAG_DEPS_STARTED))
        FileCliStartDepLoad();
    uint32_t taskFlags = 0;
    if (flags & FILECLI_REQUEST_NO_DEPENDENCIES)
        taskFlags |= TASK_NO_DEPENDENCIES;
    if (flags & FILECLI_REQUEST_POST_EVENT)
        taskFlags |= TASK_POST_EVENT;
    if (flags & FILECLI_REQUEST_ALL_FILES)
        taskFlags |= TASK_ALL_FILES;
    uint32_t priority = std::min(flags & FILECLI_REQUEST_PRIORITY_MASK, FILECLI_NUM_PRIORITY - 1);
    FileCliTask* task = FileCliNewTask(priority, taskFlags);
    task->prepared = false;
    if (!(flags & FILECLI_REQUEST_ALL_FILES))
        task->baseIds.assign(baseIds, baseIds + count);
    FileCliInsertTask(task);
    uint32_t taskId = task->taskId;
    FileCliIssue();
    FileCliComplete(~0u);
    return taskId;
}

uint32_t FileCliRequestProgram() {
    std::lock_guard lock(s_cli.lock);
    ASSERT_TEXT(s_cli.programFileId, "s_programFileId");
    uint32_t taskId = FileCliRequestFile(s_cli.programFileId, FILECLI_BASE_PROGRAM, true);
    FileCliIssue();
    FileCliComplete(~0u);
    return taskId;
}

void FileCliRequestAgain(uint32_t fileId, uint32_t baseId) {
    std::lock_guard lock(s_cli.lock);
    if (!s_cli.archive)
        return;
    (void)FileCliRequestFile(fileId, baseId, false);
    FileCliIssue();
    FileCliComplete(~0u);
}

void FileCliCancelTask(uint32_t taskId) {
    std::lock_guard lock(s_cli.lock);
    PropContext* context = PropContextGet();
    FileCliTask* found = nullptr;
    for (FileCliTask* task : s_cli.tasks)
        if (task->taskId == taskId && task->propContext == context)
            found = task;
    if (!found)
        return;
    FileCliDeleteTask(found);
    if (s_cli.tasks.empty()) {
        auto* marker = new FileRequest(0, 0);
        FileCliLinkInFlight(marker);
        FcSrvSendCancel();
    }
    FcArchiveResetPriorities();
    FileCliComplete(~0u);
}

EFileCliState FileCliGetTaskState(uint32_t taskId) {
    std::lock_guard lock(s_cli.lock);
    PropContext* context = PropContextGet();
    bool exists = false;
    for (FileCliTask* task : s_cli.tasks)
        exists |= taskId ? task->taskId == taskId && task->propContext == context : true;
    return exists ? FcSrvGetState() : FILECLI_STATE_COMPLETE;
}

EFileCliState FileCliGetProgramState(uint32_t* programFileId) {
    std::lock_guard lock(s_cli.lock);
    if (programFileId)
        *programFileId = s_cli.programFileId;
    return s_cli.programFileId ? FILECLI_STATE_COMPLETE : FcSrvGetState();
}

EFileCliState FileCliGetProgress(FileCliProgress* progress) {
    ASSERT(progress);
    std::lock_guard lock(s_cli.lock);
    FcSrvProgress srv = {};
    FcSrvGetFileProgress(&srv);
    progress->fileBytes = srv.fileBytes;
    progress->fileTotal = srv.fileTotal;
    progress->downloadIndex = s_downloaded;
    progress->skipped = s_skipped;
    progress->bloatIndex = s_finished;
    progress->totalFileCount = s_indexTotal;
    progress->totalBytes = srv.totalBytes;
    bool unprepared = false;
    for (FileCliTask* task : s_cli.tasks)
        unprepared |= !task->prepared;
    progress->counting = unprepared || !s_cli.programFileId;
    if (s_cli.programFileId && s_cli.tasks.empty() && s_cli.requests.empty()) {
        ASSERT(progress->downloadIndex == s_indexTotal);
        ASSERT(progress->bloatIndex == s_indexTotal);
        return FILECLI_STATE_COMPLETE;
    }
    return FcSrvGetState();
}

void FileCliSetMode(uint32_t mode) {
    FcArchiveSetPriority(std::min(mode & FILECLI_MODE_MIN_PRIORITY_MASK, FILECLI_NUM_PRIORITY),
                         (mode & FILECLI_MODE_DEFER) != 0);
    FcSrvSetMode(mode >> 31);
}

PropContext* FileCliGetContext() {
    std::lock_guard lock(s_cli.lock);
    return s_cli.context;
}

void FileCliRunWork() {
    PropContext* old = PropContextGet();
    PropContextSet(s_cli.context);
    for (uint32_t guard = 0; guard < 1000; ++guard) {
        bool loadDeps;
        {
            std::lock_guard lock(s_cli.lock);
            loadDeps = s_cli.depLoadDue;
            s_cli.depLoadDue = false;
        }
        if (loadDeps)
            FileCliLoadDeps();
        uint32_t result = FcArchiveRun(false);
        FileCliNotify(result & FCSTORE_RUN_FINISHED);
        if (!loadDeps && !result)
            break;
    }
    PropContextSet(old);
}

void FileCliOnBadFile(uint32_t fileId, uint32_t baseId) {
    if (!PropContextGet())
        return;
    std::lock_guard lock(s_cli.lock);
    auto found = s_cli.requests.find(fileId);
    if (found != s_cli.requests.end()) {
        if (found->second->flags & REQ_WHOLE)
            FcSrvDropCurrent();   // the whole file failed too: try another server
        else
            found->second->flags |= REQ_WHOLE;
    }
    (void)FileCliRequestFile(fileId, baseId, false);
    FileCliIssue();
    FileCliComplete(0);
}

uint32_t FileCliReloadDeps(uint32_t baseId, const void* data, uint32_t bytes) {
    if (baseId != FILECLI_BASE_DEPENDENCIES)
        ASSERT_NO_CASE(baseId);
    std::lock_guard lock(s_cli.lock);
    uint32_t error = FcDepLoad(bytes, data);
    if (!error) {
        FcArchiveReconcile();
        s_cli.flags |= FLAG_DEPS_LOADED;
    }
    return error;
}

void FileCliCheckDeps(uint32_t fileId, uint32_t baseId, uint32_t error) {
    (void)baseId;
    if (error) {
        std::lock_guard lock(s_cli.lock);
        FileCliDepsCorrupt(fileId, error);
    }
}

void FileCliNotify(uint32_t complete) {
    std::lock_guard lock(s_cli.lock);
    FileCliIssue();
    if (complete)
        FileCliComplete(~0u);
}
