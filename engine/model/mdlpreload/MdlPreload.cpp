// Model preload. Each requested archive file has one entry, found by its id in the table and
// kept in the recent list (least recently requested first). An entry is pending from its
// creation, with its stream-2 file open for reading and on the pending list, until the file's
// data are there: then a model is made from the file (which loads it into the cache), the file
// is released and the entry leaves the pending list. The step trims ready entries, oldest first,
// to 32; pending ones are never trimmed, as their reads are in flight.
#include "engine/model/mdlpreload/MdlPreload.h"

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"

namespace {

constexpr uint32_t PRELOAD_READY_KEEP = 32;
// The cache's kind of a geometry record.
constexpr uint32_t PRELOAD_KIND_GEOMETRY = 1;

struct CPreloadEntry : THashKeyVal<uint32_t> {
    explicit CPreloadEntry(uint32_t fileId) : THashKeyVal<uint32_t>(fileId) {}
    HFile file = nullptr;   // null once the model exists
    THashLink tableLink;
    TLink recentLink;
    HModel model = nullptr;   // null while pending
    TLink pendingLink;
};

struct CPreloadState {
    THashTable<CPreloadEntry, THashKeyVal<uint32_t>> table{
        HASH_LINK_OFFSET(CPreloadEntry, tableLink), 32};
    TList<CPreloadEntry> recent{LIST_LINK_OFFSET(CPreloadEntry, recentLink)};
    TList<CPreloadEntry> pending{LIST_LINK_OFFSET(CPreloadEntry, pendingLink)};
    uint32_t count = 0;
};

CPreloadState& Preload() {
    static CPreloadState s_state;
    return s_state;
}

// Makes the entry's model once its file's data are available without waiting.
void TryFinish(CPreloadEntry* entry) {
    if (entry->model || !FileIsReady(entry->file))
        return;
    char16_t path[3];
    BuildArchiveFilePath(entry->GetValue(), path);
    entry->model = ModelCreateAt(path, {0.0f, 0.0f, 0.0f});
    Preload().pending.Unlink(entry);
    HandleRelease(entry->file);
    entry->file = nullptr;
}

void Delete(CPreloadEntry* entry) {
    CPreloadState& state = Preload();
    if (entry->file)
        HandleRelease(entry->file);
    if (entry->model)
        HandleRelease(entry->model);
    ASSERT(state.count);
    --state.count;
    state.table.Unlink(entry);
    delete entry;   // its links unlink themselves from the lists
}

}   // namespace

uint32_t ModelPreload(const char16_t* fileName) {
    uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    if (!fileId)
        return 1;
    CPreloadState& state = Preload();
    if (CPreloadEntry* entry = state.table.Find(THashKeyVal<uint32_t>(fileId))) {
        TryFinish(entry);
        state.recent.LinkTail(entry);
        return entry->model ? 1 : 0;
    }
    if (MdlIsLoaded(PRELOAD_KIND_GEOMETRY, fileName))
        return 1;
    // The expanded stream is opened by its pseudo path, for reading alone: a file that has none
    // (or cannot be read) has nothing to read ahead and is ready at once.
    char16_t streamPath[4];
    BuildArchiveFileStreamPath(fileId, MDL_STREAM_EXPANDED, streamPath);
    HFile file = FileOpen(streamPath, FILE_OPEN_READ, nullptr);
    if (!file)
        return 1;
    auto* entry = new CPreloadEntry(fileId);
    ++state.count;
    entry->file = file;
    state.table.Add(entry);
    state.recent.LinkTail(entry);
    state.pending.LinkTail(entry);
    TryFinish(entry);
    return entry->model ? 1 : 0;
}

void ModelPreloadStep() {
    CPreloadState& state = Preload();
    for (CPreloadEntry* entry = state.pending.Head(); entry;) {
        CPreloadEntry* next = state.pending.Next(entry);
        TryFinish(entry);
        entry = next;
    }
    for (CPreloadEntry* entry = state.recent.Head(); entry && state.count > PRELOAD_READY_KEEP;) {
        CPreloadEntry* next = state.recent.Next(entry);
        if (entry->model)
            Delete(entry);
        entry = next;
    }
}

void ModelPreloadFlush() {
    CPreloadState& state = Preload();
    while (CPreloadEntry* entry = state.table.Head())
        Delete(entry);
    ASSERT(!state.count);
}
