// Copying the data archive from installation discs: each disc holds "..\CDROM.ini" (its number,
// its bytes, the series' bytes and the chapter) and an archive "Qv.dat", "Qv2.dat" ...
// Main context's thread, before the game's interface exists.
#include "qv/download/Download.h"

#include <cstdio>

#include "base/os/win32/OsWindow.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Path.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/services/Profile.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnDlg.h"
#include "qv/download/DnInt.h"

namespace {

// Installs the data archive from a series of discs, one pass of DnDiscInstall's loop per disc.
// Each pass reads the disc's profile, asks through DnDiscPrompt until the expected disc is in,
// opens its archive and copies the files into the local one. The dialog carries the byte counts
// that DnDiscCopyProgress turns into a percentage. All of it runs on one thread, so the window
// lives only through the pump calls in the prompt and in the progress callback.
constexpr uint32_t DN_DISC_PUMP_MS = 10;
constexpr uint32_t DN_DISC_PROGRESS_MS = 500;
// Must match the id of the percent bar in DnLayoutDiscInstall, as DN_DISC_OK must match the button
// in DnLayoutDiscPrompt.
constexpr uint32_t DN_DISC_BAR = 2;
constexpr uint32_t DN_DISC_OK = 1;

class CDnDiscDialog : public DnDialog {
public:
    CDnDiscDialog() : DnDialog(AlertGetText(ALERT_TEXT_TITLE)) {}
    void Command(uint32_t id) override {
        if (id == DN_DISC_OK)
            m_answered = true;
    }
    void MediaArrived() override { m_answered = true; }
    bool Open() { return OsWindowGetHandle(this) != nullptr; }
    // One pump step; false once the window is closed.
    bool Pump() { return OsWindowPump(false) && Open(); }

    // Set from inside the pump by the button or by an arriving disc, and polled by DnDiscPrompt.
    bool m_answered = false;
    uint64_t m_doneBytes = 0;   // of the discs before this one
    uint64_t m_discBytes = 0;
    uint64_t m_seriesBytes = 0;
    uint32_t m_lastProgressMs = 0;
    bool m_progressShown = false;
};

// 1 when the player confirmed (or a disc arrived), 0 when the window was closed.
int DnDiscPrompt(CDnDiscDialog* dlg, uint32_t disc) {
    // Returning 0 counts as a cancel in DnDiscInstall.
    if (DnRunUnattended()) {
        // "OK" would only ask again for a disc that nobody can insert: the install ends.
        char text[128];
        snprintf(text, sizeof(text), DnText(DN_TEXT_INSERT_DISC), disc);
        DnNoteFailure(text);
        return 0;
    }
    DnLayoutDiscPrompt(dlg, disc);
    dlg->Redraw();
    // A disc arriving while files were being copied also sets this flag, so an old answer is
    // cleared before waiting.
    dlg->m_answered = false;
    int result = 0;
    while (dlg->Pump()) {
        if (dlg->m_answered) {
            result = 1;
            break;
        }
        ExeSleep(DN_DISC_PUMP_MS);
    }
    // The prompt's layout has no percent bar, and setting its value would assert; the install
    // layout has to be back before copying resumes.
    if (dlg->Open()) {
        DnLayoutDiscInstall(dlg);
        dlg->Redraw();
    }
    return result;
}

// Called during the copy; returns 0 once the window is closed, otherwise 1. Between updates it
// only checks the window, so painting and pumping happen at most every 500 ms.
int DnDiscCopyProgress(void* object, uint64_t copied, uint64_t total) {
    auto* dlg = static_cast<CDnDiscDialog*>(object);
    uint32_t now = ExeTimeGetMs();
    // The unsigned difference stays right when the millisecond counter wraps.
    if (dlg->m_progressShown && now - dlg->m_lastProgressMs < DN_DISC_PROGRESS_MS)
        return dlg->Open() ? 1 : 0;
    dlg->m_progressShown = true;
    dlg->m_lastProgressMs = now;
    double series = dlg->m_seriesBytes ? double(dlg->m_seriesBytes) : 1.0;
    double part = total ? double(copied) / double(total) : 1.0;
    // This disc's share plus that of the discs before it: half of a 600-byte disc, after 600 bytes
    // done in a series of 1200, gives 25 + 50 = 75.
    double percent =
        (part * double(dlg->m_discBytes) / series + double(dlg->m_doneBytes) / series) * 100.0;
    uint32_t shown = percent >= 100.0 ? 100 : percent <= 0.0 ? 0 : uint32_t(percent);
    dlg->SetControlValue(DN_DISC_BAR, shown);
    dlg->Redraw();
    return dlg->Pump() ? 1 : 0;
}

struct CDnDiscInfo {
    uint32_t discBytes, seriesBytes, disc, lastDisc, chapter;
};

// False when the profile cannot be added, and *info is then untouched. The values themselves are
// not checked here.
bool DnDiscReadProfile(const char16_t* source, CDnDiscInfo* info) {
    char16_t path[DN_PATH_CHARS];
    PathJoin(path, source, u"..\\CDROM.ini", DN_PATH_CHARS);
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, path) != 0;
    if (read) {
        // Bytes and Disc each hold two numbers: index 0 is this disc's, index 1 the series'.
        info->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
        info->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
        info->disc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
        info->lastDisc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
        info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
    }
    HandleRelease(profile);
    return read;
}

}   // namespace

// Returns 1 when all discs were copied or there is no disc path, 0 when the install was cancelled.
// Files copied before a cancel are not removed here.
int DnDiscInstall() {
    char16_t source[DN_PATH_CHARS];
    InstallGetCdPath(source, DN_PATH_CHARS);
    if (!source[0])
        return 1;

    CDnDiscDialog dlg;
    DnLayoutDiscInstall(&dlg);
    dlg.Redraw();
    uint64_t doneBytes = 0;
    uint64_t seriesBytes = 0;
    uint32_t lastDisc = 0;
    uint32_t chapter = 0;
    bool cancelled = false;
    bool finished = false;
    for (uint32_t d = 1; !finished; ++d) {
        CDnDiscInfo info = {};
        bool read = false;
        // Only an unreadable profile is handled here; whether it is the right disc is checked
        // below.
        while (!cancelled && !(read = DnDiscReadProfile(source, &info)))
            cancelled = !DnDiscPrompt(&dlg, d);
        if (cancelled)
            break;
        // The first profile that supplies a nonzero value fixes the series' size, its last disc
        // and its chapter; later discs are held against these.
        if (!seriesBytes)
            seriesBytes = info.seriesBytes;
        if (!lastDisc)
            lastDisc = info.lastDisc;
        if (!chapter)
            chapter = info.chapter;
        while (!cancelled && (info.disc != d || info.chapter != chapter)) {
            cancelled = !DnDiscPrompt(&dlg, d);
            // d starts at 1, so disc 0 never matches and the loop goes round again instead of
            // trusting the previous disc's numbers.
            if (!cancelled && !DnDiscReadProfile(source, &info))
                info.disc = 0;   // still unreadable: ask again
        }
        if (cancelled)
            break;

        char16_t name[32];
        char16_t path[DN_PATH_CHARS];
        if (d > 1)
            StrPrintf(name, 32, u"%s%u.dat", ProductGetAbbrev(), d);
        else
            StrPrintf(name, 32, u"%s.dat", ProductGetAbbrev());
        PathJoin(path, source, name, DN_PATH_CHARS);
        ExeArchive* local = DnArchiveGetInterface();
        HArchive disc = 0;
        // Confirming tries the same path again; closing the window leaves disc at 0 and skips the
        // copy.
        while (!(disc = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_OS_READ_ONLY, nullptr,
                                        nullptr))) {
            if (!DnDiscPrompt(&dlg, d)) {
                cancelled = true;
                break;
            }
        }
        if (disc) {
            // With a series of 1000 and discs of 600, a third disc would start at 1200 and is
            // refused. A series size of 0 stops at the first disc.
            if (doneBytes >= seriesBytes) {
                // A profile that sums its discs past the series is not ours to trust: stop.
                HandleRelease(disc);
                cancelled = true;
                break;
            }
            dlg.m_doneBytes = doneBytes;
            dlg.m_discBytes = info.discBytes;
            dlg.m_seriesBytes = seriesBytes;
            // Lets the first callback of each disc update the bar at once.
            dlg.m_progressShown = false;
            auto* src = static_cast<ExeArchive*>(FileGetConn(disc));
            TArray<ArchiveFileRecord> files;
            ExeArchiveListFiles(src, &files);
            uint32_t canceled = 0;
            ExeArchiveCopyFiles(src, local, &files, DnDiscCopyProgress, &dlg, &canceled);
            // src belongs to this handle, so it is released only after the copy.
            HandleRelease(disc);
            if (canceled)
                cancelled = true;
        }
        // A cancelled pass comes through here too; if discs remain, the check at the top of the
        // next pass ends the loop.
        if (d >= lastDisc)
            finished = true;
        else
            doneBytes += info.discBytes;
    }
    // The chapter is recorded only after the last disc, so a cancelled install does not claim it.
    if (finished && !cancelled)
        InstallSetChapter(chapter);
    return cancelled ? 0 : 1;
}
