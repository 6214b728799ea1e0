// The installed-copy check and the installer's identity. A copy started from somewhere other
// than the registered installation asks the player whether to start the installed copy, to go on
// as this copy, or to uninstall; a copy that is the installation, or that carries its own data
// archive, goes on without asking.
#include "qv/main/Main.h"

#include "base/os/win32/OsPatch.h"
#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "qv/const/ConstTxtEmb.h"
#include "qv/download/Download.h"
#include "qv/main/MainInt.h"
#include "qv/param/Param.h"

constexpr uint32_t MAIN_INST_PATH_CHARS = 260;

// The product's install identifier; its text form names the Game Explorer entry.
static const uint8_t s_installIdentifier[INSTALL_IDENTIFIER_BYTES] = {
    0x5e, 0x2b, 0x6a, 0x91, 0xc4, 0x07, 0x4d, 0x3f, 0x9b, 0x18, 0x73, 0xe0, 0x2c, 0x55, 0xa6, 0xd4,
};

void MainSetInstallTexts() {
    const char* texts[INSTALL_TEXTS];
    static_assert(INSTALL_TEXTS == TEXTEMB_INSTALL_COUNT, "one embedded text per installer text");
    for (uint32_t i = 0; i < INSTALL_TEXTS; ++i)
        texts[i] = ConstTxtEmbGetString(TEXTEMB_INSTALL_FIRST + i);
    InstallSetIdentity(texts, s_installIdentifier);
}

uint32_t MainInstIsInstalledCopy() {
    return MainGetState().installedCopy;
}

int MainInstCheck(int32_t showFlags) {
    char16_t programPath[MAIN_INST_PATH_CHARS];
    OsPathGetProgram(programPath, MAIN_INST_PATH_CHARS);
    return MainInstCheckProgram(programPath, showFlags);
}

int MainInstCheckProgram(const char16_t* programPath, int32_t showFlags) {
    MainState& state = MainGetState();
    char16_t installPath[MAIN_INST_PATH_CHARS];
    (void)InstallGetPath(MAIN_INST_PATH_CHARS, installPath);   // empty when none is recorded

    if (!ProductGetProgramId()) {
        state.exitCode = 1;
        return 0;
    }
    if (!installPath[0])
        return 1;

    uint32_t uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL);
    // A temporary copy of a self-update (".tmp", ".000" ...) never asks.
    if (StrCmpI(OsPathGetExtension(programPath), u".exe"))
        return 1;

    if (!uninstall) {
        if (!StrCmpI(programPath, installPath)) {
            state.installedCopy = 1;
            return 1;
        }
        // A copy that carries its own data archive counts as installed.
        char16_t archivePath[MAIN_INST_PATH_CHARS];
        StrCopy(archivePath, programPath, MAIN_INST_PATH_CHARS);
        archivePath[OsPathGetFileName(archivePath) - archivePath] = 0;
        StrAppend(archivePath, ProductGetAbbrev(), MAIN_INST_PATH_CHARS);
        StrAppend(archivePath, u".dat", MAIN_INST_PATH_CHARS);
        if (OsFileExists(archivePath)) {
            state.installedCopy = 1;
            return 1;
        }
    }

    if (!InstallCheckAdmin()) {
        state.exitCode = 1;   // an elevated restart is arranged for the exit
        return 0;
    }
    int inst = DnSplashChoose(installPath, uninstall);
    switch (inst) {
        case DN_SPLASH_START_INSTALLED:
            if (!OsFileExists(installPath))
                return 1;   // nothing to start: go on as this copy
            OsPatchRun(nullptr, 0, installPath, uint32_t(showFlags));
            return 0;
        case DN_SPLASH_CONTINUE:
            state.installedCopy = 0;
            return 1;
        case DN_SPLASH_UNINSTALL:
            InstallRemove();
            return 0;
        case DN_SPLASH_QUIT:
            state.exitCode = 1;   // the player closed the window: nothing was started
            return 0;
        default:
            ASSERT_NO_CASE(inst);
    }
}
