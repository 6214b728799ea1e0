// qv/download/DownloadScreens.h: the downloader as the game's screens reach it: the archive files
// it fetches, asked for ahead of the others or with flags, opened by id, tested for their data and
// released, and the wait for the downloads' end.
// One interface: its program implementation forwards to the downloader and the archive, the fake
// of qv/download/tests/support scripts which files are in and records the requests. Main event
// context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "qv/download/Download.h"

class DownloadScreens {
public:
    // Asks for the file ahead of the others.
    virtual void DownloadRequestFirst(uint32_t fileId) = 0;
    virtual HHandle FileOpenId(uint32_t fileId) = 0;
    virtual int FileIsReady(HHandle file) = 0;
    virtual void FileRelease(HHandle file) = 0;
    // A cinematic plays (1) or ended (0): the cinematic client's.
    virtual void DnSetCinematicMode(uint32_t on) = 0;
    // DownloadRequest, DownloadWhenDone and DownloadWhenDoneCancel.
    virtual void DownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags) = 0;
    virtual int DownloadWhenDone(FDownloadDone callback, uint32_t allDone) = 0;
    virtual void DownloadWhenDoneCancel(FDownloadDone callback) = 0;

protected:
    ~DownloadScreens() = default;
};

DownloadScreens& DownloadGetScreens();
// Tests install their fake; null puts the program's downloader back.
void DownloadSetScreens(DownloadScreens* screens);
