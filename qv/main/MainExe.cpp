// The program's entry on Linux. What the unit initialisers do before the Windows entry point
// happens here first: fatal signals reach the crash report, the file objects mark a disk-full
// exit as abnormal, and the command line is rebuilt in Windows form for the parameter parser.
// Then the Windows entry point runs as it would there.
#include "base/os/win32/OsPath.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "qv/main/Main.h"

int main(int argc, char** argv) {
    ErrReportInstallHandler();
    ExeSetAbnormalExitProc(FileNoteAbnormalExit);
    OsSetCommandLineFromArgs(argc, argv);
    const int result = WinMain(nullptr, nullptr, nullptr, 1);
    PropShutdownDefault();
    return result;
}
