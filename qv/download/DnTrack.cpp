// The progress tracker. The value is paced twice: by bytes (each step of the bar costs a share of
// the bytes still expected) and by files (it never runs ahead of the share of finished files), so
// it never moves back and reaches its end only when every file is stored.
#include "qv/download/DnTrack.h"

#include <algorithm>
#include <cstdio>

#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/InterfaceSlot.h"
#include "net/filecli/FileCliRequests.h"
#include "qv/download/DnInt.h"
#include "qv/download/DnDlg.h"
#include "qv/download/Download.h"

// Turns the file client's running counters into a rising value, a rate, a status and a count of
// files left. DnTrackReset stores a snapshot of the counters, and later figures are differences
// from it. Each pass, DnTrackGetStatus runs DnTrackEstimate for the value and DnTrackRate for the
// speed; DnProgressText calls it and puts the result in the dialog's controls. Both helpers change
// s_track as they run, so a pass is not a pure query. Reset comes first, DnTrackDone lifts the
// waiting hold, and DnTrackEnd puts the archive back to committing after every change.
constexpr uint32_t DN_TRACK_RATE_SAMPLES = 8;
constexpr uint32_t DN_TRACK_FLUSH_MS = 5000;
constexpr uint32_t DN_TRACK_AVERAGE_FILE = 15360;   // assumed size before files were seen
constexpr uint32_t DN_TRACK_BLEND_FILES = 32;
constexpr uint32_t DN_TRACK_SLACK_BYTES = 131072;   // reserve while files remain
constexpr uint32_t DN_TRACK_FINISH_PERIOD_MS = 10;
constexpr uint32_t DN_PROGRESS_REFRESH_MS = 200;
constexpr uint32_t DN_PROGRESS_TEXT_BYTES = 64;

enum : uint32_t {
    DN_TRACK_WAITING = 0x1,
    DN_TRACK_LOADING_SCREEN = 0x2,
};

namespace {

struct DnRateSample {
    uint32_t bytes;   // since tracking began
    uint32_t timeMs;
};

struct DnTracker {
    uint32_t flags = 0;
    FileCliProgress snapshot = {};
    // The finished count (bloatIndex) at the last estimate; the estimate compares it with the
    // current one to see how many files finished in between.
    uint32_t lastFinished = 0;
    uint32_t lastTimeMs = 0;
    uint32_t extra = 0;   // files that finished faster than one a period
    uint64_t spent = 0;   // bytes already paid for by steps of the value
    uint32_t value = 0;
    DnRateSample samples[DN_TRACK_RATE_SAMPLES] = {};
    // Starts on an empty slot with zero bytes, so the first count above zero is stored, in slot 0.
    uint32_t newest = DN_TRACK_RATE_SAMPLES - 1;
    uint32_t next = 0;
    uint32_t lastFlushMs = 0;
};

}   // namespace

static DnTracker s_track;   // the UI context's thread only
namespace {

class CDnTrackProgram final : public DnTrackServices {
public:
    bool IsEnabled() override { return DownloadIsEnabled(); }
    // Until the downloader has opened its archive there is no commit switch to turn.
    void ArchiveFlush(uint32_t perChange) override {
        if (DnArchiveIsOpen())
            DnArchiveFlush(perChange);
    }
};

CDnTrackProgram s_trackProgram;
// Holds a reference to s_trackProgram, which is therefore defined first.
TInterfaceSlot<DnTrackServices> s_trackServices{s_trackProgram};   // the UI context's thread only

}   // namespace

void DnTrackSetServices(DnTrackServices* services) {
    s_trackServices.Set(services);
}

static bool DnTrackEnabled() {
    return s_trackServices.Get().IsEnabled();
}

static void DnTrackArchiveFlush(uint32_t perChange) {
    s_trackServices.Get().ArchiveFlush(perChange);
}

// Clears all earlier state before taking the new snapshot, so the value restarts at 0. Files
// finished before this point count neither as progress nor as newly finished.
void DnTrackReset(bool waiting, bool loadingScreen) {
    DnTrackArchiveFlush(0);
    s_track = {};
    s_track.flags = (waiting ? uint32_t(DN_TRACK_WAITING) : 0u) |
                    (loadingScreen ? uint32_t(DN_TRACK_LOADING_SCREEN) : 0u);
    FileCliRequests& fileCli = FileCliGetRequests();
    fileCli.FileCliFlush();
    fileCli.FileCliGetProgress(&s_track.snapshot);
    uint32_t now = ExeTimeGetMs();
    s_track.lastFinished = s_track.snapshot.bloatIndex;
    s_track.lastTimeMs = now;
    s_track.lastFlushMs = now;
}

// Clears only the flags. The snapshot, the value and the samples stay until the next DnTrackReset.
void DnTrackEnd() {
    DnTrackArchiveFlush(1);
    s_track.flags = 0;
}

void DnTrackDone() {
    s_track.flags &= ~DN_TRACK_WAITING;
}

bool ITrackIsLoadingScreenActive() {
    return s_track.flags & DN_TRACK_LOADING_SCREEN;
}

// Counters that went backwards since the snapshot (a restarted client) count as nothing rather
// than as four billion.
static uint32_t DnTrackSince(uint32_t now, uint32_t then) {
    return now >= then ? now - then : 0;
}

void DnTrackBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes) {
    *bytes = (state == FILECLI_STATE_TRANSFER || state == FILECLI_STATE_COMPLETE)
                 ? DnTrackSince(progress.totalBytes, s_track.snapshot.totalBytes)
                 : 0;
}

static uint32_t DnTrackEstimate(const FileCliProgress& p) {
    DnTracker& t = s_track;
    const FileCliProgress& s = t.snapshot;
    // While requests or the count are incomplete the total may still grow, so the value holds. A
    // full value stays full until the next reset, even if more files are added.
    if ((t.flags & DN_TRACK_WAITING) || p.counting || t.value == DN_TRACK_FULL)
        return t.value;
    // The only way to the full value: the loop below stops at 4095.
    if (p.bloatIndex == p.totalFileCount) {
        t.value = DN_TRACK_FULL;
        return t.value;
    }

    uint64_t bytes = DnTrackSince(p.totalBytes, s.totalBytes);
    // Skipped files are taken out because they brought no bytes and would pull the average down.
    // The min keeps the unsigned subtraction from wrapping.
    uint64_t files = DnTrackSince(p.downloadIndex - std::min(p.skipped, p.downloadIndex),
                                  s.downloadIndex - std::min(s.skipped, s.downloadIndex));
    uint64_t average = DN_TRACK_AVERAGE_FILE;
    if (files) {
        // Leaves out the unfinished file's bytes, then leans on the assumed size while few files
        // were seen. With 100000 bytes, 20000 of them in the current file, and 4 files done, the
        // average is 20000; blended it is (20000 x 4 + 15360 x 28) / 32 = 15940.
        average = (bytes - std::min<uint64_t>(p.fileBytes, bytes)) / files;
        if (files < DN_TRACK_BLEND_FILES)
            average = (average * files +
                       uint64_t(DN_TRACK_AVERAGE_FILE) * (DN_TRACK_BLEND_FILES - files)) /
                      DN_TRACK_BLEND_FILES;
    }

    // The file in transfer is counted apart, since its own missing bytes are known and need no
    // average.
    uint32_t inTransfer = (p.downloadIndex != p.totalFileCount && p.fileTotal) ? 1 : 0;
    ASSERT(p.downloadIndex + inTransfer <= p.totalFileCount);
    uint64_t remaining = p.totalFileCount - p.downloadIndex - inTransfer;
    // For 10 files at an average of 16000 and a current file with 20000 of 50000 bytes in, this is
    // 160000 + 131072 + 30000 = 321072.
    uint64_t toCome = remaining * average + (remaining ? DN_TRACK_SLACK_BYTES : 0) +
                      DnTrackSince(p.fileTotal, p.fileBytes);

    // Files finishing faster than one a period (already stored, or tiny) would make the value
    // jump; they are taken out of the file share and paid for by bytes instead.
    uint32_t now = ExeTimeGetMs();
    // After 35 ms there are 3 periods; if 8 files finished meanwhile, 5 go to extra.
    uint32_t periods = DnTrackSince(now, t.lastTimeMs) / DN_TRACK_FINISH_PERIOD_MS;
    uint32_t newly = DnTrackSince(p.bloatIndex, t.lastFinished);
    if (newly > periods)
        t.extra += newly - periods;
    t.lastFinished = p.bloatIndex;
    t.lastTimeMs = now;

    // Takes the extra files out of both the finished count and the total. With 100 files, 40
    // finished since an empty snapshot and 10 of them extra, done is 30, all is 90 and target is
    // 31 x 4096 / 90, rounded to 1411. The added 1 lets the value move during the file in
    // progress.
    int64_t done = int64_t(p.bloatIndex) - int64_t(t.extra) - int64_t(s.bloatIndex);
    int64_t all = int64_t(p.totalFileCount) - int64_t(p.bloatIndex) + done;
    int64_t target = all > 0 ? ((done + 1) * DN_TRACK_FULL + all / 2) / all : DN_TRACK_FULL;

    while (t.value < DN_TRACK_FULL - 1) {
        uint64_t unpaid = bytes - std::min(t.spent, bytes);
        uint64_t steps = DN_TRACK_FULL - 1 - t.value;
        // Spreads unpaid and expected bytes over the steps left to 4095, rounding up. At value 0
        // with 10000 unpaid and 8180000 to come, a step costs 2000, so the value rises by 5 unless
        // target stops it sooner. With nothing unpaid or to come a step is free, and only target
        // holds the value back.
        uint64_t step = (unpaid + toCome + steps - 1) / steps;
        if (unpaid < step || int64_t(t.value) >= target)
            break;
        t.value += 1;
        t.spent += step;
    }
    return t.value;
}

static uint32_t DnTrackRate(uint32_t bytes, uint32_t now) {
    DnTracker& t = s_track;
    // Only growth is stored, so a used slot never has zero bytes and zero can mark an empty one
    // below.
    if (bytes > t.samples[t.newest].bytes) {
        t.samples[t.next] = {bytes, now};
        t.newest = t.next;
        t.next = (t.next + 1) % DN_TRACK_RATE_SAMPLES;
    }
    uint64_t byteSum = 0, timeSum = 0, pairs = 0;
    // Walks from the oldest slot to the newest; a full ring gives 7 pairs.
    for (uint32_t i = t.next; i != t.newest; i = (i + 1) % DN_TRACK_RATE_SAMPLES) {
        const DnRateSample& older = t.samples[i];
        const DnRateSample& newer = t.samples[(i + 1) % DN_TRACK_RATE_SAMPLES];
        if (!older.bytes)
            continue;
        byteSum += newer.bytes - older.bytes;
        timeSum += newer.timeMs - older.timeMs;
        ++pairs;
    }
    // A rate needs two samples; this also guards the division by pairs.
    if (!pairs)
        return 0;
    // Silence longer than twice the average gap counts as time: the rate falls while no data
    // arrives.
    uint64_t gap = 2 * timeSum / pairs;
    // With 20000 bytes over 500 ms in one pair, gap is 1000. After 1500 ms of quiet 500 ms are
    // added, and the rate drops from 40000 to 20000 bytes a second.
    uint64_t quiet = now - t.samples[t.newest].timeMs;
    if (quiet > gap)
        timeSum += quiet - gap;
    return timeSum ? uint32_t((byteSum * 1000 + timeSum / 2) / timeSum) : 0;
}

void DnTrackGetStatus(EFileCliState state, const FileCliProgress& progress, uint32_t* packed,
                      uint32_t* percent, uint32_t* value, uint32_t* status, uint32_t* bytes,
                      uint32_t* rate, int32_t* filesLeft) {
    *bytes = 0;
    *rate = 0;
    *filesLeft = -1;
    bool waiting = s_track.flags & DN_TRACK_WAITING;
    // With downloads disabled no counter is read: the answer is nothing while waiting, otherwise
    // complete.
    if (!DnTrackEnabled()) {
        if (percent)
            *percent = waiting ? 0 : 100;
        if (value)
            *value = waiting ? 0 : DN_TRACK_FULL;
        *packed = waiting ? 0 : 100;
        *status = DN_STATUS_LOADING;
        return;
    }
    uint32_t now = ExeTimeGetMs();
    // The signed difference stays right when the millisecond clock wraps.
    if (int32_t(now - s_track.lastFlushMs) >= int32_t(DN_TRACK_FLUSH_MS)) {
        DnTrackArchiveFlush(0);
        s_track.lastFlushMs = now;
    }

    uint32_t v = DnTrackEstimate(progress);
    // Rounds down, so 4095 gives 99 and 100 appears only at the full value.
    if (percent)
        *percent = v * 100 / DN_TRACK_FULL;
    if (value)
        *value = v;

    uint32_t received = DnTrackSince(progress.totalBytes, s_track.snapshot.totalBytes);
    // Runs in every state, so the samples keep up even when the rate is not reported.
    uint32_t currentRate = DnTrackRate(received, now);
    switch (state) {
        case FILECLI_STATE_RESOLVE:
        case FILECLI_STATE_CONNECT:
            *status = DN_STATUS_CONNECTING;
            break;
        case FILECLI_STATE_TRANSFER:
        case FILECLI_STATE_COMPLETE:
            *bytes = received;
            *rate = currentRate;
            // Files are fetched first and stored after, hence two counters. If all are stored but
            // the value is held below full, for instance by the waiting flag, the status is
            // connecting.
            if (progress.downloadIndex < progress.totalFileCount)
                *status = DN_STATUS_DOWNLOADING;
            else if (progress.bloatIndex < progress.totalFileCount)
                *status = DN_STATUS_DECOMPRESSING;
            else
                *status = v == DN_TRACK_FULL ? DN_STATUS_LOADING : DN_STATUS_CONNECTING;
            if (!waiting && !progress.counting)
                *filesLeft = int32_t(progress.totalFileCount -
                                     std::min(progress.bloatIndex, progress.totalFileCount));
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            *status = DN_STATUS_FAILED;
            break;
        default:
            ASSERT_NO_CASE(state);
    }
    *packed =
        ((v * 819200u) & 0xFE000000u) + *status * 4194304u + *bytes + *rate + uint32_t(*filesLeft);
}

void DnProgressText(DnDialog* dlg, DnProgressShown* shown, EFileCliState state,
                    const FileCliProgress& progress) {
    uint32_t packed, percent, status, bytes, rate;
    int32_t filesLeft;
    DnTrackGetStatus(state, progress, &packed, &percent, nullptr, &status, &bytes, &rate,
                     &filesLeft);
    uint32_t now = ExeTimeGetMs();
    if (shown->shown) {
        // The 100 percent pass skips the time limit, so the end of the bar is not delayed.
        if (int32_t(now - shown->timeMs) < int32_t(DN_PROGRESS_REFRESH_MS) && percent != 100)
            return;
        // Returns without renewing timeMs, so the next change need not wait another 200 ms.
        if (packed == shown->packed)
            return;
    }
    shown->shown = 1;
    shown->packed = packed;
    shown->timeMs = now;

    dlg->SetControlValue(2, percent);
    char text[DN_PROGRESS_TEXT_BYTES] = "";
    uint32_t kbPerSecond = (rate + 512) / 1024;
    switch (status) {
        case DN_STATUS_CONNECTING:
            snprintf(text, sizeof(text), "%s", DnText(DN_TEXT_CONNECTING));
            break;
        case DN_STATUS_DOWNLOADING:
            // Keeps the KB figure to three digits: 1023999 / 1024 is 999. Above that, 5632000
            // bytes give 5 and the tenth 55 % 10 = 5.
            if (bytes < 1024000)
                snprintf(text, sizeof(text), DnText(DN_TEXT_DOWNLOADING_KB), bytes / 1024,
                         kbPerSecond);
            else
                snprintf(text, sizeof(text), DnText(DN_TEXT_DOWNLOADING_MB), bytes / 1024000,
                         (bytes / 102400) % 10, kbPerSecond);
            break;
        case DN_STATUS_DECOMPRESSING:
            snprintf(text, sizeof(text), "%s", DnText(DN_TEXT_DECOMPRESSING));
            break;
        case DN_STATUS_LOADING:
            snprintf(text, sizeof(text), "%s", DnText(DN_TEXT_LOADING));
            break;
        case DN_STATUS_FAILED:
            snprintf(text, sizeof(text), "%s", DnText(DN_TEXT_DOWNLOAD_FAILED));
            break;
        default:
            break;
    }
    dlg->SetControlText(3, text);
    text[0] = 0;
    // An unknown count of -1 leaves the text empty, which clears an earlier count from the
    // control.
    if (filesLeft >= 0)
        snprintf(text, sizeof(text),
                 DnText(filesLeft == 1 ? DN_TEXT_FILE_REMAINING : DN_TEXT_FILES_REMAINING),
                 uint32_t(filesLeft));
    dlg->SetControlText(4, text);
}
