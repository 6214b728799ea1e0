// qv/download/DownloadStub.h: test controls of the downloader stand-in.
#pragma once

// Results from now on: DownloadStartup and DownloadStart 1, DnSplashChoose 1 until set. The
// choice is returned as it is, so a test can also give a value outside the window's four.
void DownloadStubSetStartupResult(int result);
void DownloadStubSetStartResult(int result);
void DownloadStubSetSplashChoice(int choice);
