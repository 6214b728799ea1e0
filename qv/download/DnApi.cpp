// The downloader's requests: batching, the kept cancelable requests, pausing, waiting. All state
// belongs to the UI's event context (start-up: the main context), so it takes no lock; the file
// client locks for itself.
#include "qv/download/Download.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "net/filecli/FileCli.h"
#include "net/filecli/FileCliRequests.h"
#include "qv/download/DnInt.h"
#include "qv/download/DnManifest.h"
#include "qv/download/DnTrack.h"

namespace {

// Stands in for a task id when nothing was issued; such an entry must not be passed to the file
// client, which DnTaskRunning and DownloadPause check first.
constexpr uint32_t DN_TASK_REFUSED = 0xFFFFFFFF;

// Holds its own copy of the ids and flags, so that the request can be issued again after a pause
// when the caller's array is gone.
struct CDnKept {
    std::vector<uint32_t> ids;
    uint32_t flags;
    uint32_t taskId;   // DN_TASK_REFUSED while paused
};

struct CDnState {
    bool disabled = false;
    bool issued = false;   // a request went out since downloads last finished
    bool paused = false;
    uint32_t mode = 0;
    std::vector<uint32_t> batch;
    // One value for the whole batch; DownloadRequest sends the batch out before it takes ids with
    // other flags.
    uint32_t batchFlags = 0;
    std::vector<CDnKept> kept[2];   // 0: DOWNLOAD_FLAG_CANCELABLE, 1: ..._CANCELABLE_EXTRA
    // Sorted by address, no repeats.
    std::vector<FDownloadDone> whenFinished;
    // Sorted the same way, but run only when the client also reports FILECLI_STATE_COMPLETE.
    std::vector<FDownloadDone> whenAllDone;
};

CDnState& DnState() {
    static CDnState s_state;
    return s_state;
}

std::atomic<const DownloadOverride*> s_override{nullptr};

}   // namespace

void DownloadSetOverride(const DownloadOverride* override) {
    s_override.store(override);
}

const DownloadOverride* DnGetOverride() {
    return s_override.load();
}

// Forgets the requests without cancelling them: tasks already issued run on in the file client,
// but can no longer be paused or cancelled from here.
void DnFreeKeptLists() {
    DnState().kept[0].clear();
    DnState().kept[1].clear();
}

// An override takes the whole call, so the flag and the kept lists here stay untouched.
void DownloadSetEnabled(uint32_t enable) {
    if (const DownloadOverride* override = DnGetOverride()) {
        override->setEnabled(enable);
        return;
    }
    DnState().disabled = !enable;
    if (!enable)
        DnFreeKeptLists();
}

bool DownloadIsEnabled() {
    return !DnState().disabled;
}

// Modes 0 and 3 give the client the same word, yet differ here: DownloadRequest batches in every
// mode but 0.
static uint32_t DnFileCliMode(uint32_t mode) {
    switch (mode) {
        case 0:
        case 3:
            return 1;
        case 1:
        case 2:
            return 2 | FILECLI_MODE_DEFER;
        case 4:
            return 2 | FILECLI_MODE_DEFER | FILECLI_MODE_BACKGROUND;
        default:
            ASSERT_NO_CASE(mode);
    }
}

uint32_t DownloadIssueRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    ASSERT(count && DownloadIsEnabled());
    // Low priority is allowed only for requests that can be cancelled, and not while a loading
    // screen is active.
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
           (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)));
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive());
    CDnState& st = DnState();
    // Refused, not lost: the caller hands the returned value to DnKeep, and DownloadPause(0)
    // issues the entry again.
    if (st.paused && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return DN_TASK_REFUSED;
    // Priority is 2 for high, 1 for normal and 0 for low; high wins if both flags are set.
    uint32_t cliFlags = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)  ? 2
                        : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0
                                                               : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        cliFlags |= FILECLI_REQUEST_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL_FILES)
        cliFlags |= FILECLI_REQUEST_ALL_FILES;
    uint32_t taskId = FileCliGetRequests().FileCliRequest(baseIds, count, cliFlags);
    // Not reached by a refused request, so a paused request alone does not make DownloadIsActive
    // true.
    st.issued = true;
    return taskId;
}

// Requests with neither cancelable flag are not recorded; with both flags the request goes to the
// extra list only.
static void DnKeep(const uint32_t* ids, uint32_t count, uint32_t flags, uint32_t taskId) {
    int list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? 1
               : (flags & DOWNLOAD_FLAG_CANCELABLE)     ? 0
                                                        : -1;
    if (list < 0)
        return;
    DnState().kept[list].push_back(CDnKept{std::vector<uint32_t>(ids, ids + count), flags, taskId});
}

void DownloadFlushBatch() {
    CDnState& st = DnState();
    if (st.batch.empty())
        return;
    // The batch is emptied before its ids are issued, so a nested call finds nothing to send
    // twice.
    std::vector<uint32_t> ids;
    ids.swap(st.batch);
    uint32_t flags = st.batchFlags;
    uint32_t taskId = DownloadIssueRequest(uint32_t(ids.size()), ids.data(), flags);
    DnKeep(ids.data(), uint32_t(ids.size()), flags, taskId);
    if (flags & DOWNLOAD_FLAG_LAST)
        DnTrackDone();
}

void DownloadRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    CDnState& st = DnState();
    if (!count || st.disabled)
        return;
    // A batch has a single flags value. In mode 1, requests for 3 and 2 ids with equal flags form
    // a batch of 5; a request with other flags first sends those 5, then starts a new batch.
    if (!st.batch.empty() && (st.batchFlags != flags || st.mode == 0))
        DownloadFlushBatch();
    if (st.mode != 0) {
        st.batch.insert(st.batch.end(), baseIds, baseIds + count);
        st.batchFlags = flags;
    } else {
        uint32_t taskId = DownloadIssueRequest(count, baseIds, flags);
        DnKeep(baseIds, count, flags, taskId);
    }
    if (flags & DOWNLOAD_FLAG_LAST)
        DnTrackDone();
}

int DownloadFlush() {
    ASSERT(PropIsInteractive());
    DownloadFlushBatch();
    return FileCliGetRequests().FileCliFlush();
}

// Unlike DownloadFlush, this leaves a waiting batch where it is.
int DownloadUpdate() {
    return FileCliGetRequests().FileCliFlush();
}

// Task states below 3 count as unfinished. A refused entry has no task to ask about.
static bool DnTaskRunning(const CDnKept& kept) {
    return kept.taskId != DN_TASK_REFUSED &&
           FileCliGetRequests().FileCliGetTaskState(kept.taskId) < 3;
}

// Refused entries are dropped too, so a later resume does not bring them back.
static void DnCancelList(std::vector<CDnKept>* list) {
    for (const CDnKept& kept : *list) {
        if (DnTaskRunning(kept))
            FileCliGetRequests().FileCliCancelTask(kept.taskId);
    }
    list->clear();
}

void DownloadCancelAll() {
    // Moves a waiting cancelable batch into the kept lists, so that it is cancelled with the rest;
    // a batch without those flags simply goes out.
    DownloadFlushBatch();
    DnCancelList(&DnState().kept[0]);
    DnCancelList(&DnState().kept[1]);
}

// While paused, the kept lists hold refused entries only: running tasks are turned into such
// entries here, and new cancelable requests are refused as they come. Resuming relies on this, as
// it issues each entry without looking at its old task id.
void DownloadPause(uint32_t pause) {
    CDnState& st = DnState();
    // Must be set before the loop: on resume, DownloadIssueRequest would otherwise refuse every
    // entry again.
    st.paused = pause != 0;
    for (std::vector<CDnKept>& list : st.kept) {
        if (pause) {
            // Running tasks stop but stay kept, to be issued again; finished ones are done with.
            std::vector<CDnKept> stay;
            for (CDnKept& kept : list) {
                if (kept.taskId == DN_TASK_REFUSED) {
                    stay.push_back(std::move(kept));
                } else if (FileCliGetRequests().FileCliGetTaskState(kept.taskId) < 3) {
                    FileCliGetRequests().FileCliCancelTask(kept.taskId);
                    kept.taskId = DN_TASK_REFUSED;
                    stay.push_back(std::move(kept));
                }
            }
            list.swap(stay);
        } else {
            for (CDnKept& kept : list)
                kept.taskId =
                    DownloadIssueRequest(uint32_t(kept.ids.size()), kept.ids.data(), kept.flags);
        }
    }
}

static void DnRequestManifest(uint32_t index, uint32_t flags) {
    uint32_t count = 0;
    const uint32_t* ids = DnManifestGet(index, &count);
    DownloadRequest(count, ids, flags);
}

void DownloadRequestManifests() {
    // The previous manifest requests are given up first, so that repeated calls do not pile up in
    // the extra list.
    DnCancelList(&DnState().kept[1]);
    DnRequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    DnRequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestManifest() {
    DnCancelList(&DnState().kept[1]);
    // With flags 0 this request is not kept, so neither DownloadCancelAll nor a pause reaches it
    // once issued.
    DnRequestManifest(1, 0);
}

void DownloadSetMode(uint32_t mode) {
    uint32_t word = DnFileCliMode(mode);   // checks the mode first
    // The waiting batch goes out while the client still has the old mode.
    DownloadFlushBatch();
    DnState().mode = mode;
    FileCliGetRequests().FileCliSetMode(word);
}

// Only the batching ends; the file client's own mode stays as it was.
void DnLeaveBatchMode() {
    DownloadFlushBatch();
    DnState().mode = 0;
}

bool DownloadIsActive() {
    return DnState().issued;
}

static void DnAddCallback(std::vector<FDownloadDone>* list, FDownloadDone callback) {
    // std::less gives a total order even for unrelated pointers, which the plain operator does not
    // promise.
    auto at = std::lower_bound(list->begin(), list->end(), callback, std::less<FDownloadDone>());
    // A callback registered twice in one list runs once.
    if (at == list->end() || *at != callback)
        list->insert(at, callback);
}

int DownloadWhenDone(FDownloadDone callback, uint32_t allDone) {
    // Sends the batch first, so that waiting requests count as issued in the test below.
    DownloadFlushBatch();
    CDnState& st = DnState();
    // With nothing outstanding the callback runs at once and its result is returned; a stored
    // callback gives 0 and its later result is ignored.
    if (!st.issued)
        return callback();
    DnAddCallback(allDone ? &st.whenAllDone : &st.whenFinished, callback);
    return 0;
}

void DownloadWhenDoneCancel(FDownloadDone callback) {
    CDnState& st = DnState();
    for (std::vector<FDownloadDone>* list : {&st.whenFinished, &st.whenAllDone})
        list->erase(std::remove(list->begin(), list->end(), callback), list->end());
}

// From the last, each removed before its call: a callback may add or cancel others.
static void DnRunCallbacks(std::vector<FDownloadDone>* list) {
    while (!list->empty()) {
        FDownloadDone callback = list->back();
        list->pop_back();
        callback();
    }
}

// The order matters: the batch goes to the client and the client is flushed before progress is
// read, so the figures take in requests that were still waiting.
static EFileCliState DnPoll(FileCliProgress* progress) {
    DownloadFlushBatch();
    FileCliGetRequests().FileCliFlush();
    return FileCliGetRequests().FileCliGetProgress(progress);
}

static void DnAfterPoll(EFileCliState state, const FileCliProgress& progress) {
    CDnState& st = DnState();
    // Downloads have finished when the index reaches the total: 5 of 8 returns here, 8 of 8 goes
    // on.
    if (progress.downloadIndex != progress.totalFileCount)
        return;
    // Cleared before the callbacks: a DownloadWhenDone made inside one then runs directly, and a
    // request issued inside one sets the flag again and keeps it.
    st.issued = false;
    DnRunCallbacks(&st.whenFinished);
    if (state != FILECLI_STATE_COMPLETE)
        return;
    // During a pause the lists hold the requests that the resume must issue, so they are kept even
    // when the client has nothing left to do.
    if (!st.paused)
        DnFreeKeptLists();
    DnRunCallbacks(&st.whenAllDone);
}

void DownloadGetBytes(uint32_t* bytes) {
    FileCliProgress progress = {};
    EFileCliState state = DnPoll(&progress);
    // The tracker sees this poll before DnAfterPoll runs callbacks, which may start new downloads.
    DnTrackBytes(state, progress, bytes);
    DnAfterPoll(state, progress);
}

void DownloadGetStatus(uint32_t* packed, uint32_t* percent, uint32_t* value, uint32_t* status,
                       uint32_t* bytes, uint32_t* rate, int32_t* filesLeft) {
    FileCliProgress progress = {};
    EFileCliState state = DnPoll(&progress);
    DnTrackGetStatus(state, progress, packed, percent, value, status, bytes, rate, filesLeft);
    DnAfterPoll(state, progress);
}

void DownloadTrackBegin(uint32_t loadingScreen, uint32_t waiting) {
    // A waiting batch with DOWNLOAD_FLAG_LAST calls DnTrackDone when it goes out; sent after the
    // reset, it would end the new tracking instead of the old.
    DownloadFlushBatch();
    DnTrackReset(waiting != 0, loadingScreen != 0);
}

void DownloadTrackEnd() {
    DnTrackEnd();
}

bool DownloadIsLoadingScreen() {
    return ITrackIsLoadingScreenActive();
}
