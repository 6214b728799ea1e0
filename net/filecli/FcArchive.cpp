// The storing side of the file client: one record per wanted file id that is not stored yet,
// moved through
//   1. waiting for data (FcArchiveCheck creates it),
//   2. data in memory (FcArchiveSubmit) or saved in stream 255 (FcArchiveSave; at once for files
//      below the minimum priority, and for everything still held at shut-down),
//   3. decompressed and checked against its CRC (FcArchiveDecompress),
//   4. expanded through the downloader's hook (FcArchiveStoreRecord, possibly in steps); a file
//      whose expansion must run on the client context first moves, once, from the timer
//      worker's list to the client list (FCSTORE_PROCESS_TO_CLIENT), which FileCliFlush works,
//   5. written as stream 0 of its file id with its base id linked to it (FcArchiveStoreRecord),
//   6. deleted.
// Records are processed in priority order by one worker at a time (s_store.busy), without the lock.
// When the client context closes (FcArchiveClientProc) its files are saved and resume at the
// next start.
#include "net/filecli/FcStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/compress/Cmp.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Mem.h"
#include "base/rtl/exe/ExeFile.h"
#include "net/filecli/FcDep.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FileCli.h"

namespace {

constexpr uint32_t FCSTORE_EXPAND_UNKNOWN = 1u << 31;
constexpr uint32_t FCSTORE_EVENT_QUIT = 6;   // dispatched when an event context closes

struct FcArchiveRecord {
    uint32_t fileId = 0;
    uint32_t priority = 0;
    uint32_t list = FCSTORE_LIST_BG;
    uint32_t baseId = 0;
    uint32_t deltaBase = 0;
    bool saved = false;   // the download is in stream 255
    uint32_t crc = 0;
    uint32_t outputBytes = 0;
    uint32_t compressedBytes = 0;   // 0 once decompressed
    uint8_t* data = nullptr;
    void* expandState = nullptr;                     // an expansion in steps is under way
    TArray<uint8_t> newData;                         // what that expansion has produced so far
    uint32_t expandFlags = FCSTORE_EXPAND_UNKNOWN;   // FILECLI_EXPAND_*
};

// The storing side's state. Lock order: `lock` is the innermost of the file client's locks; the
// storing side calls the file client (FileCliNotify) only without it. It guards the records,
// their work order and the settings. A record's data, sizes and saved flag belong to the worker
// while it processes the record (the client submits only to a record that has neither data nor
// a saved download).
struct CStoreState {
    std::recursive_mutex lock;
    std::map<uint32_t, FcArchiveRecord*> pending;
    std::vector<FcArchiveRecord*> work[FCSTORE_LISTS][FILECLI_NUM_PRIORITY];   // arrival order
    ExeArchive* archive = nullptr;
    EventContext* clientContext = nullptr;   // until its closing event has run
    FileCliEventProcs events = {};
    ExeTimer* timer = nullptr;
    bool manual = false;
    uint32_t minPriority = 0;
    bool defer = false;
    std::atomic<bool> busy{false};     // one worker at a time, without the lock
    std::vector<uint32_t> gone;        // FcArchiveTakeGone
    std::atomic<uint64_t> resets{0};   // FcArchiveResets; grows under the lock
    // Set before FileCliInit and read without the lock by whichever worker expands.
    std::atomic<const FileCliExpandProcs*> expand{nullptr};
};
CStoreState s_store;

uint32_t FcArchiveGetExpandFlags(uint32_t bytes, const void* data) {
    const FileCliExpandProcs* procs = s_store.expand.load();
    return procs ? procs->getFlags(bytes, data) : 0;
}

void FcArchiveExpand(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                     TArray<uint8_t>* newData, void** state) {
    if (const FileCliExpandProcs* procs = s_store.expand.load()) {
        procs->expand(fileId, bytes, data, failed, newData, state);
        return;
    }
    *failed = 0;
    if (state)
        *state = nullptr;
}

void FcArchiveWake() {
    if (s_store.timer)
        ExeTimerSet(s_store.timer, 0, EXE_TIMER_EARLIER_ONLY);
}

void FcArchiveUnlinkWork(FcArchiveRecord* rec) {
    auto& list = s_store.work[rec->list][rec->priority];
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == rec) {
            list.erase(list.begin() + ptrdiff_t(i));
            return;
        }
    }
    ErrAssertFailed("rec->workLink.IsLinked()", __FILE__, __LINE__);
}

void FcArchiveDelete(FcArchiveRecord* rec) {
    FcArchiveUnlinkWork(rec);
    s_store.pending.erase(rec->fileId);
    s_store.gone.push_back(rec->fileId);
    MemFree(rec->data);
    ASSERT(!rec->expandState);   // the hook keeps nothing of a record that is gone
    delete rec;
}

// A file is no more use than what it needs: raise its dependencies with it.
void FcArchiveRaisePriority(FcArchiveRecord* rec, uint32_t priority) {
    TArray<FcDepPair> closure;
    closure.Add(FcDepPair{0, rec->baseId});
    FcDepWorkSet* workSet = nullptr;   // a set of its own: the caller's has seen these bases
    FcDepExpand(&closure, &workSet, false);
    FcDepFreeWorkSet(workSet);
    closure.Add(FcDepPair{rec->fileId, rec->baseId});
    for (const FcDepPair& pair : closure) {
        auto found = s_store.pending.find(pair.fileId);
        if (found == s_store.pending.end() || found->second->priority >= priority)
            continue;
        FcArchiveUnlinkWork(found->second);
        found->second->priority = priority;
        s_store.work[found->second->list][priority].push_back(found->second);
    }
    FcArchiveWake();
}

void FcArchiveDemote(uint32_t id) {
    (void)ExeArchiveLinkFile(s_store.archive, id | FCSTORE_DELTA_BIT, id);
    (void)ExeArchiveDeleteFile(s_store.archive, id);
}

// The whole stream, copied; false when it is missing or empty.
bool FcArchiveReadWhole(uint32_t fileId, uint8_t stream, std::vector<uint8_t>* out) {
    uint32_t opened = 0;
    if (!ExeArchiveStreamOpen(s_store.archive, fileId, stream, FILE_OPEN_READ, &opened))
        return false;
    uint32_t bytes = 0;
    void* data = ExeArchiveStreamLock(s_store.archive, fileId, stream, &bytes);
    if (data) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out->assign(p, p + bytes);
        ExeDataUnlock(data);
    }
    ExeArchiveStreamClose(s_store.archive, fileId, stream, &opened);
    return data && bytes;
}

void FcArchiveSave(FcArchiveRecord* rec) {
    if (rec->data && !rec->saved) {
        uint32_t payload = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
        ASSERT(payload);
        uint32_t padded = (payload + 3) & ~3u;
        std::vector<uint8_t> out(size_t(padded) + FCSTORE_TRAILER_BYTES, 0);
        memcpy(out.data(), rec->data, payload);
        FcPutU32(out.data() + padded, rec->crc);
        FcPutU32(out.data() + padded + 4, rec->outputBytes);
        FcPutU32(out.data() + padded + 8, rec->compressedBytes);
        uint32_t opened = 0;
        if (ExeArchiveStreamWrite(s_store.archive, rec->fileId, FCSTORE_SAVED_STREAM, out.data(),
                                  uint32_t(out.size()), 0, &opened))
            rec->saved = true;
        ExeArchiveStreamClose(s_store.archive, rec->fileId, FCSTORE_SAVED_STREAM, &opened);
    }
    MemFree(rec->data);
    rec->data = nullptr;
}

void FcArchiveBad(FcArchiveRecord* rec) {
    MemFree(rec->data);
    rec->data = nullptr;
    rec->saved = false;
    FileCliOnBadFile(rec->fileId, rec->baseId);
}

// Reads a saved download back into memory; false when there is none or it is damaged.
bool FcArchiveLoadSaved(FcArchiveRecord* rec) {
    std::vector<uint8_t> bytes;
    if (!FcArchiveReadWhole(rec->fileId, FCSTORE_SAVED_STREAM, &bytes)) {
        rec->saved = false;
        return false;
    }
    FcSavedDownload saved;
    if (!FcSavedParse(bytes.data(), uint32_t(bytes.size()), &saved)) {
        (void)ExeArchiveDeleteFile(s_store.archive, rec->fileId);
        FcArchiveBad(rec);
        return false;
    }
    rec->data = static_cast<uint8_t*>(MEMDUP(bytes.data(), saved.payloadBytes, 0));
    rec->crc = saved.crc;
    rec->outputBytes = saved.outputBytes;
    rec->compressedBytes = saved.compressedBytes;
    return true;
}

// The {file id, base id} pairs of a dependency table image sorted by base id; false when the image
// is malformed.
bool FcArchiveSortedIds(const uint8_t* data, uint32_t bytes, std::vector<FcDepPair>* out) {
    TArray<FcDepPair> pairs;
    if (FcDepListImage(bytes, data, &pairs) != FCDEP_OK)
        return false;
    out->assign(pairs.Ptr(), pairs.Ptr() + pairs.Count());
    std::sort(out->begin(), out->end(),
              [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    return true;
}

// A dependency table that came as a delta against the old one: every base id the old table named
// and the new one drops leaves the archive with its file id and both their delta ids; nothing
// else would ever remove them. A table that does not parse is left to the store step to refuse.
void FcArchiveDropRemovedBases(const std::vector<uint8_t>& oldTable, const uint8_t* newTable,
                               uint32_t newBytes) {
    std::vector<FcDepPair> before, after;
    if (!FcArchiveSortedIds(oldTable.data(), uint32_t(oldTable.size()), &before) ||
        !FcArchiveSortedIds(newTable, newBytes, &after))
        return;
    size_t kept = 0;
    for (const FcDepPair& pair : before) {
        while (kept < after.size() && after[kept].baseId < pair.baseId)
            ++kept;
        if (kept < after.size() && after[kept].baseId == pair.baseId)
            continue;
        for (uint32_t id : {pair.fileId, pair.baseId})
            for (uint32_t versionId : {id, id | FCSTORE_DELTA_BIT})
                (void)ExeArchiveDeleteFile(s_store.archive, versionId);
    }
}

bool FcArchiveDecompress(FcArchiveRecord* rec) {
    std::vector<uint8_t> old;
    if (rec->deltaBase && !FcArchiveReadWhole(rec->deltaBase | FCSTORE_DELTA_BIT, 0, &old))
        rec->deltaBase = 0;   // gone meanwhile: a delta coded against it fails its CRC below
    auto* out = static_cast<uint8_t*>(MEMALLOC(rec->outputBytes, 0));
    bool ok = CmpDecompress(out, rec->outputBytes, rec->data, rec->compressedBytes,
                            old.empty() ? nullptr : old.data(), uint32_t(old.size()));
    if (ok) {
        uint8_t idBytes[4];
        FcPutU32(idBytes, rec->fileId);
        ok = CrcCompute(CrcCompute(0, out, rec->outputBytes), idBytes, 4) == rec->crc;
    }
    if (ok && !old.empty() &&
        (rec->baseId == FILECLI_BASE_DEPENDENCIES || rec->baseId == FCSTORE_BASE_DEPENDENCIES_OLD))
        FcArchiveDropRemovedBases(old, out, rec->outputBytes);
    rec->deltaBase = 0;
    MemFree(rec->data);
    rec->data = nullptr;
    if (!ok) {
        MemFree(out);
        rec->saved = false;
        FileCliOnBadFile(rec->fileId, rec->baseId);
        return false;
    }
    rec->data = out;
    rec->compressedBytes = 0;
    return true;
}

// Expands the checked content and writes it under its file id as the current version of its
// base. True when finished; false when the expansion failed (the file is asked again) or will
// go on in the next pass. Unlocked: only the working worker touches the record's data.
bool FcArchiveStoreRecord(FcArchiveRecord* rec, bool deferred, bool carryOn) {
    if (!rec->expandState) {
        rec->deltaBase = 0;
        rec->saved = false;
        (void)ExeArchiveDeleteFile(s_store.archive,
                                   rec->fileId);   // an old content, the saved download
        rec->newData.Release();
    }
    uint32_t failed = 0;
    void** state = deferred || rec->expandState ? &rec->expandState : nullptr;
    do {
        FcArchiveExpand(rec->fileId, rec->outputBytes, rec->data, &failed, &rec->newData, state);
    } while (rec->expandState && carryOn && !failed);
    if (failed) {
        rec->expandState = nullptr;
        rec->newData.Release();
        FcArchiveBad(rec);
        return false;
    }
    if (rec->expandState)
        return false;
    const bool expanded = rec->newData.Count() != 0;
    uint32_t opened = 0;
    bool written = ExeArchiveStreamWrite(
        s_store.archive, rec->fileId, 0, expanded ? rec->newData.Ptr() : rec->data,
        expanded ? rec->newData.Count() : rec->outputBytes, 0, &opened);
    ExeArchiveStreamClose(s_store.archive, rec->fileId, 0, &opened);
    if (!written)
        return true;   // a read-only archive: the file is asked again at the next start
    for (uint32_t guard = 0; guard < 64; ++guard) {
        uint32_t lo = 0, hi = 0;
        if (!ExeArchiveGetIdRange(s_store.archive, rec->baseId | FCSTORE_DELTA_BIT, &lo, &hi))
            break;
        (void)ExeArchiveDeleteFile(s_store.archive, lo);
        if (hi != lo)
            (void)ExeArchiveDeleteFile(s_store.archive, hi);
    }
    if (rec->baseId != rec->fileId) {
        (void)ExeArchiveDeleteFile(s_store.archive, rec->baseId);
        int result = ExeArchiveLinkFile(s_store.archive, rec->baseId, rec->fileId);
        ASSERT(result);
    }
    if (rec->baseId == FILECLI_BASE_DEPENDENCIES) {
        ASSERT(!rec->newData.Bytes());   // the table is stored as it came
        uint32_t error = FileCliReloadDeps(rec->baseId, rec->data, rec->outputBytes);
        FileCliCheckDeps(rec->fileId, rec->baseId, error);
    }
    rec->newData.Release();
    return true;
}

enum : int {
    FCSTORE_PROCESS_IDLE = 0,        // nothing to do now (final: drop the record)
    FCSTORE_PROCESS_DONE = 1,        // delete the record
    FCSTORE_PROCESS_WAIT = 2,        // it goes on in a later pass
    FCSTORE_PROCESS_TO_CLIENT = 3,   // its expansion must run on the client context
};

int FcArchiveProcess(FcArchiveRecord* rec, bool deferred, bool final, uint32_t list) {
    if (final && !rec->expandState) {
        FcArchiveSave(rec);   // resumes at the next start
        return FCSTORE_PROCESS_DONE;
    }
    if (!rec->expandState) {
        if (rec->saved && !rec->data && !FcArchiveLoadSaved(rec))
            return FCSTORE_PROCESS_IDLE;
        if (rec->data && rec->compressedBytes && !FcArchiveDecompress(rec))
            return FCSTORE_PROCESS_IDLE;
        if (!rec->data)
            return FCSTORE_PROCESS_IDLE;
        if (rec->expandFlags & FCSTORE_EXPAND_UNKNOWN)
            rec->expandFlags = FcArchiveGetExpandFlags(rec->outputBytes, rec->data);
        if (rec->expandFlags & FILECLI_EXPAND_CLIENT) {
            bool hasClient;
            {
                std::lock_guard lock(s_store.lock);
                hasClient = s_store.clientContext != nullptr;
            }
            if (!hasClient) {
                // No context can expand it in this run: it waits, saved, for the next start.
                // Finishing the record instead would only have the completion pass make it anew
                // and the workers load and save it again without end.
                FcArchiveSave(rec);
                return FCSTORE_PROCESS_IDLE;
            }
            if (list != FCSTORE_LIST_CLIENT)
                return FCSTORE_PROCESS_TO_CLIENT;
        }
        if (deferred && (rec->expandFlags & FILECLI_EXPAND_DEFERRABLE))
            return FCSTORE_PROCESS_IDLE;
    }
    return FcArchiveStoreRecord(rec, deferred, final) ? FCSTORE_PROCESS_DONE : FCSTORE_PROCESS_WAIT;
}

// One pass over a list; the caller holds s_store.busy. It works one record: 3 when a record
// finished (final passes drop or save one record each), 2 when the record goes on in a later pass,
// 0 when the first record with data has nothing to do yet (a deferred expansion) or none is left. A
// record handed to the client list, and a stalled one (waiting for its data, failed, or needing
// the client context that is gone), does not end the pass: the files behind it are not held up.
uint32_t FcArchivePass(uint32_t list, bool final) {
    std::vector<FcArchiveRecord*> order;
    {
        std::lock_guard lock(s_store.lock);
        for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            if (!final && p < s_store.minPriority)
                break;
            order.insert(order.end(), s_store.work[list][p].begin(), s_store.work[list][p].end());
        }
    }
    // Only the busy worker deletes or moves records, so the pointers stay valid.
    for (FcArchiveRecord* rec : order) {
        bool deferred;
        {
            std::lock_guard lock(s_store.lock);
            if (!final &&
                (rec->priority < s_store.minPriority ||
                 (!rec->data && !rec->saved && !rec->expandState) ||
                 (!s_store.clientContext && !(rec->expandFlags & FCSTORE_EXPAND_UNKNOWN) &&
                  (rec->expandFlags & FILECLI_EXPAND_CLIENT))))
                continue;
            deferred = s_store.defer && !final;
        }
        int state = FcArchiveProcess(rec, deferred, final, list);
        std::lock_guard lock(s_store.lock);
        switch (state) {
            case FCSTORE_PROCESS_IDLE:
                if (final) {
                    rec->expandState = nullptr;   // final passes never leave a step pending
                    FcArchiveDelete(rec);
                    return FCSTORE_RUN_FINISHED | FCSTORE_RUN_WAITING;
                }
                if (deferred && rec->data && (rec->expandFlags & FILECLI_EXPAND_DEFERRABLE))
                    return 0;   // it and the files behind it wait for the next wake
                break;          // failed, or saved for the next start: stalled
            case FCSTORE_PROCESS_DONE:
                FcArchiveDelete(rec);
                return FCSTORE_RUN_FINISHED | FCSTORE_RUN_WAITING;
            case FCSTORE_PROCESS_WAIT:
                return FCSTORE_RUN_WAITING;
            case FCSTORE_PROCESS_TO_CLIENT:
                ASSERT(list == FCSTORE_LIST_BG);
                FcArchiveUnlinkWork(rec);
                rec->list = FCSTORE_LIST_CLIENT;
                s_store.work[FCSTORE_LIST_CLIENT][rec->priority].push_back(rec);
                break;
            default:
                ASSERT_NO_CASE(state);
        }
    }
    return 0;
}

EventContext* FcArchiveActiveContext() {
    return s_store.events.getActive ? s_store.events.getActive() : nullptr;
}

uint32_t FcArchiveListCount(uint32_t list) {
    std::lock_guard lock(s_store.lock);
    uint32_t count = 0;
    for (const auto& records : s_store.work[list])
        count += uint32_t(records.size());
    return count;
}

// The client context is closing: store or save everything that waits for it.
void FcArchiveClientProc(const EvtHandlerHdr* hdr, const void* payload) {
    (void)hdr;
    (void)payload;
    while (FcArchiveListCount(FCSTORE_LIST_CLIENT)) {
        if (s_store.busy.exchange(true)) {
            std::this_thread::yield();   // the timer worker finishes its pass first
            continue;
        }
        (void)FcArchivePass(FCSTORE_LIST_CLIENT, true);
        s_store.busy.store(false);
    }
    std::lock_guard lock(s_store.lock);
    s_store.clientContext = nullptr;
}

}   // namespace

void FileCliSetExpandProcs(const FileCliExpandProcs* procs) {
    s_store.expand.store(procs);
}

bool FcSavedParse(const uint8_t* data, uint32_t bytes, FcSavedDownload* out) {
    if (!data || bytes < FCSTORE_TRAILER_BYTES + 4 || bytes % 4)
        return false;
    const uint8_t* trailer = data + bytes - FCSTORE_TRAILER_BYTES;
    out->crc = FcGetU32(trailer);
    out->outputBytes = FcGetU32(trailer + 4);
    out->compressedBytes = FcGetU32(trailer + 8);
    out->payloadBytes = out->compressedBytes ? out->compressedBytes : out->outputBytes;
    uint32_t room = bytes - FCSTORE_TRAILER_BYTES;
    return out->payloadBytes && out->payloadBytes <= room && room - out->payloadBytes < 4 &&
           out->outputBytes && out->outputBytes <= FCMSG_MAX_FILE_BYTES &&
           out->compressedBytes <= out->outputBytes;
}

void FcArchiveRegisterContext(const FileCliEventProcs& events) {
    // Without a closing event the context could never hand its files back: no client context.
    EventContext* context =
        events.getActive && events.registerHandler ? events.getActive() : nullptr;
    {
        std::lock_guard lock(s_store.lock);
        s_store.events = events;
        s_store.clientContext = context;
    }
    if (context)
        events.registerHandler(FCSTORE_EVENT_QUIT, FcArchiveClientProc, 0);
}

void FcArchiveInit(ExeArchive* archive, PropContext* context, bool manual) {
    std::lock_guard lock(s_store.lock);
    s_store.archive = archive;
    s_store.gone.clear();
    ++s_store.resets;
    s_store.manual = manual;
    s_store.minPriority = 0;
    s_store.defer = false;
    if (!manual)
        ExeTimerCreate(
            &s_store.timer,
            [](uintptr_t) -> uint32_t {
                if (s_store.busy.load())
                    return 1;
                uint32_t result = FcArchiveRun(false);
                FileCliNotify(result & FCSTORE_RUN_FINISHED);
                if (!result)
                    return EXE_INFINITE;
                return s_store.defer ? 1 : 0;
            },
            EXE_INFINITE, 0, context);
}

void FcArchiveShutdown() {
    ExeTimer* timer;
    {
        std::lock_guard lock(s_store.lock);
        timer = s_store.timer;
        s_store.timer = nullptr;
    }
    {
        std::lock_guard lock(s_store.lock);
        ASSERT_TEXT(!s_store.clientContext,
                    "!s_clientContext");   // it closed first and took its files with it
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_WAIT);
    // A final pass drops or saves one record and says so; 0 once the list is empty.
    for (uint32_t list : {FCSTORE_LIST_BG, FCSTORE_LIST_CLIENT})
        while (FcArchiveRun(true, list))
            ;
    std::lock_guard lock(s_store.lock);
    ASSERT_TEXT(s_store.pending.empty(), "s_pending.empty()");
    s_store.archive = nullptr;
    s_store.gone.clear();
    ++s_store.resets;
}

int FcArchiveCheck(FcDepWorkSet** workSet, uint32_t priority, uint32_t fileId, uint32_t baseId,
                   uint32_t* deltaBase, uint32_t* busy) {
    (void)workSet;
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    std::lock_guard lock(s_store.lock);
    *deltaBase = 0;
    *busy = 0;
    if (!s_store.archive)
        return 0;
    auto found = s_store.pending.find(fileId);
    if (found != s_store.pending.end()) {
        FcArchiveRecord* rec = found->second;
        if (rec->priority < priority)
            FcArchiveRaisePriority(rec, priority);
        *deltaBase = rec->deltaBase;
        *busy = rec->data || rec->saved;
        return 0;
    }
    uint32_t lo = 0, hi = 0;
    if (ExeArchiveFileExists(s_store.archive, fileId, 0) &&
        ExeArchiveGetIdRange(s_store.archive, fileId, &lo, &hi) && lo == baseId && hi == fileId)
        return 1;

    // Clear the base's groups of what cannot serve this version and find a delta source.
    uint32_t group = baseId;
    uint32_t delta = 0;
    for (uint32_t guard = 0; guard < 64; ++guard) {
        if (!ExeArchiveGetIdRange(s_store.archive, group, &lo, &hi)) {
            if (group == baseId) {
                group = baseId | FCSTORE_DELTA_BIT;
                continue;
            }
            break;
        }
        uint32_t plainLo = lo & ~FCSTORE_DELTA_BIT, plainHi = hi & ~FCSTORE_DELTA_BIT;
        if (plainLo < baseId) {
            (void)ExeArchiveDeleteFile(s_store.archive, lo);
            continue;
        }
        if (plainHi > fileId) {
            (void)ExeArchiveDeleteFile(s_store.archive, hi);
            continue;
        }
        bool loOld = !(lo & FCSTORE_DELTA_BIT) && lo != fileId;
        bool hiOld = !(hi & FCSTORE_DELTA_BIT) && hi != fileId;
        if (loOld || hiOld) {
            if (loOld)
                FcArchiveDemote(lo);
            if (hiOld && hi != lo)
                FcArchiveDemote(hi);
            continue;
        }
        if (hi == fileId)
            break;
        if (!ExeArchiveFileExists(s_store.archive, hi, 0)) {
            (void)ExeArchiveDeleteFile(s_store.archive, hi);
            continue;
        }
        if (plainHi < fileId)
            delta = plainHi;
        else if (plainLo < fileId)
            delta = plainLo;
        break;
    }

    auto* rec = new FcArchiveRecord;
    rec->fileId = fileId;
    rec->priority = priority;
    rec->baseId = baseId;
    rec->deltaBase = delta;
    rec->saved = ExeArchiveFileExists(s_store.archive, fileId, FCSTORE_SAVED_STREAM) != 0;
    s_store.pending[fileId] = rec;
    s_store.work[FCSTORE_LIST_BG][priority].push_back(rec);
    *deltaBase = delta;
    if (rec->saved) {
        *busy = 1;
        if (priority >= s_store.minPriority)
            FcArchiveWake();
    }
    return 0;
}

bool FcArchiveSubmit(uint32_t fileId, uint32_t deltaBase, uint32_t crc, uint32_t outputBytes,
                     uint32_t compressedBytes, void* data) {
    ASSERT(fileId);
    ASSERT(data);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    std::lock_guard lock(s_store.lock);
    auto found = s_store.pending.find(fileId);
    // A server may send a file again that already arrived (or was stored meanwhile): keep the
    // first copy.
    if (!s_store.archive || found == s_store.pending.end() || found->second->data ||
        found->second->saved) {
        MemFree(data);
        return false;
    }
    FcArchiveRecord* rec = found->second;
    rec->deltaBase = deltaBase;
    rec->crc = crc;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = static_cast<uint8_t*>(data);
    if (rec->priority < s_store.minPriority)
        FcArchiveSave(rec);
    else
        FcArchiveWake();
    return true;
}

void FcArchiveSetPriority(uint32_t minPriority, bool defer) {
    std::lock_guard lock(s_store.lock);
    s_store.minPriority = minPriority;
    s_store.defer = defer;
    FcArchiveWake();
}

void FcArchiveTakeGone(std::vector<uint32_t>* fileIds) {
    std::lock_guard lock(s_store.lock);
    fileIds->clear();
    fileIds->swap(s_store.gone);
}

uint64_t FcArchiveResets() {
    return s_store.resets;
}

void FcArchiveResetPriorities() {
    std::lock_guard lock(s_store.lock);
    ++s_store.resets;
    for (auto& lists : s_store.work) {
        std::vector<FcArchiveRecord*> all;
        for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            for (FcArchiveRecord* rec : lists[p]) {
                rec->priority = 0;
                all.push_back(rec);
            }
            lists[p].clear();
        }
        lists[0] = std::move(all);
    }
}

void FcArchiveReconcile() {
    std::lock_guard lock(s_store.lock);
    if (!s_store.archive)
        return;
    // The demotions commit together: flushing is held until the last and released after it.
    ExeArchiveSetAutoCommit(s_store.archive, false);
    TArray<FcDepPair> table;
    FcDepListAll(&table);
    std::map<uint32_t, uint32_t> current;   // base id -> file id
    for (const FcDepPair& pair : table)
        current[pair.baseId] = pair.fileId;
    TArray<ArchiveFileRecord> files;
    ExeArchiveListFiles(s_store.archive, &files);
    std::map<uint32_t, uint32_t> groups;   // lowest id -> highest id, once each
    for (const ArchiveFileRecord& file : files)
        if (file.stream == 0)
            groups.emplace(file.lowId, file.highId);
    for (auto [lo, hi] : groups) {
        if ((lo & FCSTORE_DELTA_BIT) || lo < 8192)
            continue;
        auto found = current.find(lo);
        if (found == current.end() || found->second == hi)
            continue;
        FcArchiveDemote(lo);
        if (hi != lo)
            FcArchiveDemote(hi);
    }
    ExeArchiveSetAutoCommit(s_store.archive, true);
}

uint32_t FcArchiveRun(bool final, uint32_t list) {
    ASSERT(list < FCSTORE_LISTS);
    if (s_store.busy.exchange(true))
        return FCSTORE_RUN_WAITING;
    uint32_t result = FcArchivePass(list, final);
    s_store.busy.store(false);
    return result;
}

int FileCliFlush() {
    ExeArchive* archive;
    {
        std::lock_guard lock(s_store.lock);
        if (!s_store.archive)
            return 0;
        ASSERT_TEXT(s_store.clientContext, "s_clientContext");
        ASSERT_TEXT(s_store.clientContext == FcArchiveActiveContext(),
                    "s_clientContext == FcArchiveActiveContext()");
        archive = s_store.archive;
    }
    FcRefetchRun(archive);
    if (s_store.busy.exchange(true))
        return 0;   // the timer worker is in a pass; the next frame tries again
    uint32_t result = FcArchivePass(FCSTORE_LIST_CLIENT, false);
    s_store.busy.store(false);
    FileCliNotify(result & FCSTORE_RUN_FINISHED);
    return int(result & FCSTORE_RUN_FINISHED);
}

bool FcArchiveHasWork() {
    std::lock_guard lock(s_store.lock);
    for (const auto& lists : s_store.work)
        for (uint32_t p = s_store.minPriority; p < FILECLI_NUM_PRIORITY; ++p)
            for (FcArchiveRecord* rec : lists[p])
                if (rec->data || rec->saved || rec->expandState)
                    return true;
    return false;
}

uint32_t FcArchiveCount() {
    std::lock_guard lock(s_store.lock);
    return uint32_t(s_store.pending.size());
}

uint32_t FcArchiveGetPriority(uint32_t fileId) {
    std::lock_guard lock(s_store.lock);
    auto found = s_store.pending.find(fileId);
    return found == s_store.pending.end() ? ~0u : found->second->priority;
}

uint32_t FcArchiveGetList(uint32_t fileId) {
    std::lock_guard lock(s_store.lock);
    auto found = s_store.pending.find(fileId);
    return found == s_store.pending.end() ? ~0u : found->second->list;
}
