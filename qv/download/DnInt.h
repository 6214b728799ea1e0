// qv/download/DnInt.h: shared by the downloader's units (requests, archive, start-up loop); no
// other module includes it.
#pragma once
#include <cstdint>

#include "net/filecli/FileCli.h"

// The downloader's installs into the tracker (once, before any tracking).
void DnInstallTrackProcs();
// The override of the test seam in Download.h; null in the program.
const struct DownloadOverride* DnGetOverride();
// Frees both kept-request lists.
void DnFreeKeptLists();
// Issues any batch and leaves batch mode (download mode 0) without touching the file client.
void DnLeaveBatchMode();

// The file-client calls of the request side; tests hand fakes (null: the file client's own).
struct DnFileCliProcs {
    uint32_t (*request)(const uint32_t* baseIds, uint32_t count, uint32_t flags);
    void (*cancelTask)(uint32_t taskId);
    EFileCliState (*getTaskState)(uint32_t taskId);
    void (*setMode)(uint32_t mode);
    int (*flush)();
    EFileCliState (*getProgress)(FileCliProgress* progress);
};
void DnSetFileCliProcs(const DnFileCliProcs* procs);

// 1 when nobody can answer the start-up windows (see DownloadSetUnattended).
bool DnRunUnattended();
// Notes that the start-up fails (DownloadFailed). A text is written as one line on standard
// error and in the log (its line breaks become blanks); null only notes the failure, whose text
// the player was already given on standard error (a message box of the installer).
void DnNoteFailure(const char* text);
// Test hooks: the stall limit of unattended runs (0: DOWNLOAD_STALL_MS) and forgetting a failure.
void DnRunSetStallLimit(uint32_t ms);
void DnClearFailure();
// A start-up failure: noted, and shown in the error box unless nobody can answer it.
void DnReportError(const char* text);

// The longest path the download code builds, in characters.
constexpr uint32_t DN_PATH_CHARS = 260;
