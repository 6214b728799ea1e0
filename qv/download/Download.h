// qv/download/Download.h: the downloader's start and end as the program's start-up and shut-down
// use them. DownloadStartup and DownloadShutdown run on the entry thread with no property
// context; DownloadStart and DownloadCloseDialog on the main event context's thread.
#pragma once
#include <cstdint>

void DownloadSetEnabled(uint32_t enable);
// Completes a pending self-update, checks the single instance and opens the data archive.
// 0: the program must end.
[[nodiscard]] int DownloadStartup();
// Brings the archive and the program up to date before the game's interface starts.
// 0: the program must end.
[[nodiscard]] int DownloadStart(uint32_t notInstalled, uint32_t imageSwitch,
                                uint32_t updateOrRepair, uint32_t patchArg, uint32_t fqdnFlag);
// Closes the download window, the file client and the data archive.
void DownloadShutdown();
// Closes the finished download window once the game's interface is up.
void DownloadCloseDialog();

// The installed-copy choice window.
enum : int {
    DN_SPLASH_START_INSTALLED = 0,   // start the installed copy
    DN_SPLASH_CONTINUE = 1,          // continue as this copy
    DN_SPLASH_UNINSTALL = 2,
    DN_SPLASH_QUIT = 3,              // the window was closed
};
// Shows the window for the installed program's path; uninstallSwitch offers the removal first.
int DnSplashChoose(const char16_t* installPath, uint32_t uninstallSwitch);
