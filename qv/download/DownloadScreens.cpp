// The downloader's own implementation of what the screens reach: each call forwards.
#include "qv/download/DownloadScreens.h"

#include "base/rtl/File.h"
#include "base/rtl/InterfaceSlot.h"
#include "qv/download/Download.h"

namespace {

// Lets the screens reach the downloader and the archive through one replaceable object.
// DownloadGetScreens returns whatever the slot holds, by default the program object here, whose
// methods pass each call to the global functions; DownloadSetScreens swaps it.
class CDownloadProgram final : public DownloadScreens {
public:
    void DownloadRequestFirst(uint32_t fileId) override {
        ::DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    }
    HHandle FileOpenId(uint32_t fileId) override { return ::FileOpenId(fileId, 1, nullptr); }
    int FileIsReady(HHandle file) override { return ::FileIsReady(file); }
    void FileRelease(HHandle file) override { HandleRelease(file); }
    void DnSetCinematicMode(uint32_t on) override { ::DnSetCinematicMode(on); }
    // The leading :: is needed: the method has the global function's name, and without it the call
    // would find the method itself and recurse without end.
    void DownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags) override {
        ::DownloadRequest(count, fileIds, flags);
    }
    int DownloadWhenDone(FDownloadDone callback, uint32_t allDone) override {
        return ::DownloadWhenDone(callback, allDone);
    }
    void DownloadWhenDoneCancel(FDownloadDone callback) override {
        ::DownloadWhenDoneCancel(callback);
    }
};

CDownloadProgram s_downloadProgram;
TInterfaceSlot<DownloadScreens> s_downloadScreens{s_downloadProgram};

}   // namespace

DownloadScreens& DownloadGetScreens() {
    return s_downloadScreens.Get();
}

void DownloadSetScreens(DownloadScreens* screens) {
    s_downloadScreens.Set(screens);
}
