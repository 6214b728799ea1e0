// qv/download/DnInt.h: shared by the downloader's units (requests, archive, start-up loop); no
// other module includes it.
#pragma once
#include <cstdint>

#include "net/filecli/FileCli.h"

// Whether the data archive is open (DnArchiveFlush may be called).
bool DnArchiveIsOpen();
// The override of the test seam in Download.h; null in the program.
const struct DownloadOverride* DnGetOverride();
// Frees both kept-request lists.
void DnFreeKeptLists();
// Issues any batch and leaves batch mode (download mode 0) without touching the file client.
void DnLeaveBatchMode();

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
