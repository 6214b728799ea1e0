// qv/download/tests/support/DownloadFake.h: the downloader as the screens' tests script it. Built,
// it stands in for it until destroyed. A file's handle is its id plus one, so that none is null;
// the files in `present` have their data, each request is recorded in `requested` (with flags in
// `requests`) and `opened` counts the handles not yet released. The wait for the downloads' end
// is scripted: a callback waits in `whenDone` until the test calls Done(). A test that needs
// more derives and overrides.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qv/download/DownloadScreens.h"

class CDownloadFake : public DownloadScreens {
public:
    CDownloadFake() { DownloadSetScreens(this); }
    virtual ~CDownloadFake() { DownloadSetScreens(nullptr); }
    CDownloadFake(const CDownloadFake&) = delete;
    CDownloadFake& operator=(const CDownloadFake&) = delete;

    void DownloadRequestFirst(uint32_t fileId) override { requested.push_back(fileId); }
    HHandle FileOpenId(uint32_t fileId) override {
        ++opened;
        return reinterpret_cast<HHandle>(uintptr_t(fileId) + 1);
    }
    int FileIsReady(HHandle file) override {
        return int(present.count(uint32_t(reinterpret_cast<uintptr_t>(file) - 1)));
    }
    void FileRelease(HHandle) override { --opened; }
    void DnSetCinematicMode(uint32_t on) override { cinematicModes.push_back(on); }
    void DownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags) override {
        std::string line = "flags " + std::to_string(flags) + ":";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(fileIds[i]);
        requests.push_back(line);
    }
    int DownloadWhenDone(FDownloadDone callback, uint32_t) override {
        whenDone.push_back(callback);
        return 0;
    }
    void DownloadWhenDoneCancel(FDownloadDone callback) override {
        whenDone.erase(std::remove(whenDone.begin(), whenDone.end(), callback), whenDone.end());
    }
    // The downloads end: each waiting callback runs once.
    void Done() {
        for (FDownloadDone callback : std::exchange(whenDone, {}))
            callback();
    }

    std::set<uint32_t> present;
    std::vector<uint32_t> requested;
    uint32_t opened = 0;
    std::vector<uint32_t> cinematicModes;   // each DnSetCinematicMode's value
    std::vector<std::string> requests;
    std::vector<FDownloadDone> whenDone;
};
