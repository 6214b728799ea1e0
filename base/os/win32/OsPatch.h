// base/os/win32/OsPatch.h: self-patching: writing a new program image beside the program,
// starting a program in this process's place, and completing an update at the next start. Entry
// thread. The patch mutex "TM-Mutex-OsPatch" orders the old and the new process: a process holds
// it from OsPatchRun until it ends, and a starting process from OsPatchStartup until it returns.
#pragma once
#include <cstdint>

struct Win32File;

// Takes the patch mutex, waiting without limit for a process that holds it.
void OsPatchAcquireMutex();
// For writing: exclusive, created when absent. For reading: shared, existing only. A file that
// cannot be opened is first moved aside to the first free ".000" .. ".099"; a sharing violation
// is then retried every 50 ms while waitMs lasts. Null when it cannot be opened.
Win32File* OsPatchOpen(const char16_t* path, bool forWrite, uint32_t waitMs);
// Writes the whole file (bytes 0 leaves it empty). 1 when every byte was written.
[[nodiscard]] int OsPatch(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs);
// Starts the program at path with this process's arguments, plus "-image" with imageFlag. 1 when
// it started.
[[nodiscard]] int OsPatchExecute(const char16_t* path, uint32_t imageFlag);
// Writes data as a new program image when bytes is not 0, then starts it, or the program at path
// when that file exists, or this program. Never fails: a failure ends the process. The patch
// mutex stays held, so the started program waits for this process to end.
void OsPatchRun(const void* data, uint32_t bytes, const char16_t* path, uint32_t imageFlag);
// At start-up, before the downloader: 0 when this process is a temporary copy that has just
// written and started the real program (the caller ends); 1 otherwise, once leftovers of an
// earlier update are cleaned up.
[[nodiscard]] int OsPatchStartup();

// Test seams. A start procedure replaces the system's process creation (1: started); a run
// procedure replaces OsPatchRun as a whole. Null restores the real ones.
using FOsPatchStart = int (*)(const char16_t* program, const char16_t* commandLine);
void OsPatchSetStartProc(FOsPatchStart proc);
using FOsPatchRun = void (*)(const void* data, uint32_t bytes, const char16_t* path,
                             uint32_t imageFlag);
void OsPatchSetRunProc(FOsPatchRun proc);
// Test seam: the program path OsPatchRun and OsPatchStartup take as their own (null: the real).
void OsPatchSetProgramPath(const char16_t* path);
