// The data archive beside the program: opened once at start-up (counted by every later opening),
// closed when the last opening is released. Entry thread and the main context's thread, one at a
// time (start-up and shut-down).
#include "qv/download/Download.h"

#include <string>

#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Path.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnDlg.h"
#include "qv/download/DnInt.h"
#include "qv/pref/Pref.h"

namespace {

// Ten tries with a wait before each but the first: at most 9 x 500 ms, or 4.5 seconds, of waiting.
constexpr uint32_t DN_ARCHIVE_TRIES = 10;
constexpr uint32_t DN_ARCHIVE_RETRY_MS = 500;
constexpr uint32_t DN_REPAIR_BAR = 1;

HArchive s_archive = 0;
// Belongs to s_archive: set after a successful opening and cleared on the last release.
ExeArchive* s_archiveInterface = nullptr;
uint32_t s_archiveRefCount = 0;
DnDialog* s_repair = nullptr;
std::u16string s_pathForTest;

}   // namespace

// Read only when DnArchiveOpen really opens the file; an archive already open is not affected.
void DnArchiveSetPath(const char16_t* path) {
    s_pathForTest = path ? path : u"";
}

// Progress of a repair that the archive runs while it opens.
static void DnArchiveRepairNotify(uint32_t done, uint32_t total) {
    if (done != total) {
        if (!s_repair) {
            s_repair = new DnDialog(AlertGetText(ALERT_TEXT_TITLE));
            DnLayoutRepair(s_repair);
        }
        // The bar runs from 0 to 4096: 300 of 1200 gives 1024. The product is taken in 64 bits
        // because it passes 32 bits once done reaches 1048576.
        s_repair->SetControlValue(DN_REPAIR_BAR,
                                  total ? uint32_t(uint64_t(done) * 4096 / total) : 0);
        s_repair->Redraw();
        // The opening blocks this thread, so window messages are handled here between reports.
        OsWindowPump(false);
    } else if (s_repair) {
        s_repair->SetControlValue(DN_REPAIR_BAR, 4096);
        s_repair->Redraw();
        OsWindowPump(false);
        delete s_repair;
        s_repair = nullptr;
    }
}

// Returns 0 only when an opening was tried and failed. The count goes up on every call, also for a
// failure or a zero open, so each call needs its DnArchiveRelease.
int DnArchiveOpen(uint32_t open) {
    ++s_archiveRefCount;
    if (s_archive || !open)
        return 1;
    char16_t path[DN_PATH_CHARS];
    if (!s_pathForTest.empty()) {
        StrCopy(path, s_pathForTest.c_str(), DN_PATH_CHARS);
    } else {
        char16_t dir[DN_PATH_CHARS];
        char16_t name[DN_PATH_CHARS];
        PathGetExeDir(dir, DN_PATH_CHARS);
        StrPrintf(name, DN_PATH_CHARS, u"%s.dat", ProductGetAbbrev());
        PathJoin(path, dir, name, DN_PATH_CHARS);
    }

    HArchive archive = 0;
    for (uint32_t attempt = 0; attempt < DN_ARCHIVE_TRIES; ++attempt) {
        if (attempt) {
            // The file may be held by a copy running with other rights.
            if (attempt == 1 && !InstallCheckAdmin())
                return 0;
            ExeSleep(DN_ARCHIVE_RETRY_MS);
        }
        uint32_t error = 0;
        archive =
            FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, DnArchiveRepairNotify);
        if (archive)
            break;
    }
    if (!archive) {
        char text[1024];
        StrPrintfA(text, sizeof(text), DnText(DN_TEXT_ARCHIVE_FAILED), path);
        DnReportError(text);
        return 0;
    }
    OsFileSetOpenAccess(path);
    FileSetDefaultArchive(archive);
    // Set only on success, so after a failure the next call tries the file again.
    s_archive = archive;
    s_archiveInterface = static_cast<ExeArchive*>(FileGetConn(archive));
    PrefSetArchiveOpen(1);
    return 1;
}

void DnArchiveRelease() {
    ASSERT(s_archiveRefCount);
    if (--s_archiveRefCount || !s_archive)
        return;
    // Flushed while the handle is still held; only the release that brings the count to 0 gets
    // here.
    FileArchiveFlush(s_archive, true);
    HandleRelease(s_archive);
    s_archive = 0;
    s_archiveInterface = nullptr;
}

bool DnArchiveIsOpen() {
    return s_archive && s_archiveRefCount;
}

void DnArchiveFlush(uint32_t perChange) {
    ASSERT(s_archive);
    ASSERT(s_archiveRefCount);
    FileArchiveFlush(0, perChange != 0);
}

// Valid only between a successful opening and the last release; the pointer must not be kept
// beyond that.
ExeArchive* DnArchiveGetInterface() {
    ASSERT(s_archiveInterface);
    ASSERT(s_archiveRefCount);
    return s_archiveInterface;
}
