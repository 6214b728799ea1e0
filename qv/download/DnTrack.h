// qv/download/DnTrack.h: download progress as the player sees it: one steadily rising value
// paced by bytes and by files, a status, the transfer rate and the files still to go, derived
// from the file client's counters. Single instance; call on the UI context's thread.
#pragma once
#include <cstdint>

#include "net/filecli/FileCli.h"

class DnDialog;

constexpr uint32_t DN_TRACK_FULL = 4096;   // the value once everything is stored

enum : uint32_t {
    DN_STATUS_CONNECTING = 0,
    DN_STATUS_DOWNLOADING = 2,
    DN_STATUS_DECOMPRESSING = 3,
    DN_STATUS_LOADING = 4,
    DN_STATUS_FAILED = 5,
};

// What the tracker reads of the downloader: its own answers, or a test's fake
// (qv/download/tests/support). The file client it reads through FileCliGetRequests.
class DnTrackServices {
public:
    virtual bool IsEnabled() = 0;
    // 0: the archive commits only when told; 1: after every change.
    virtual void ArchiveFlush(uint32_t perChange) = 0;

protected:
    ~DnTrackServices() = default;
};
// Tests install their fake; null puts the downloader's back. Not owned.
void DnTrackSetServices(DnTrackServices* services);

// Starts a tracking period: the archive commits every 5 s instead of after every change.
// waiting: more requests are still to come (the estimate holds until DnTrackDone).
void DnTrackReset(bool waiting, bool loadingScreen);
void DnTrackEnd();
void DnTrackDone();
bool ITrackIsLoadingScreenActive();

// File bytes received since tracking began while transferring (states 2 and 3), else 0.
void DnTrackBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes);

// The status of a pass. packed changes whenever anything shown changes; percent and value may
// be null. filesLeft is -1 while unknown.
void DnTrackGetStatus(EFileCliState state, const FileCliProgress& progress, uint32_t* packed,
                      uint32_t* percent, uint32_t* value, uint32_t* status, uint32_t* bytes,
                      uint32_t* rate, int32_t* filesLeft);

// What a progress window last showed; zero-initialise it with the window.
struct DnProgressShown {
    uint32_t shown;   // 0 until the first refresh
    uint32_t packed;
    uint32_t timeMs;
};
// Refreshes the progress layout's bar (control 2), status (3) and files-left (4) texts, at most
// every 200 ms unless the bar reached 100, and only when something changed.
void DnProgressText(DnDialog* dlg, DnProgressShown* shown, EFileCliState state,
                    const FileCliProgress& progress);
