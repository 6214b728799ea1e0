// qv/download/tests/DownloadStub.h: test controls of the recording stand-in for the downloader's
// start-up and shut-down calls (and the self-patching run). The first control called installs
// the stand-in for the rest of the process.
#pragma once

// Results from now on: DownloadStartup and DownloadStart 1, DnSplashChoose 1 until set. The
// choice is returned as it is, so a test can also give a value outside the window's four.
// DownloadFailed tells whether the last DownloadStartup or DownloadStart gave 0.
void DownloadStubSetStartupResult(int result);
void DownloadStubSetStartResult(int result);
void DownloadStubSetSplashChoice(int choice);
