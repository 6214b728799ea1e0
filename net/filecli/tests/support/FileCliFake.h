// net/filecli/tests/support/FileCliFake.h: the file client as the downloader's tests script it.
// Built, it stands in until destroyed: each request, cancel and mode is recorded, each task is
// numbered from 1 and runs until the test sets its state, the progress is a field. A test that
// needs more derives and overrides.
#pragma once
#include <map>
#include <vector>

#include "net/filecli/FileCliRequests.h"

class CFileCliFake : public FileCliRequests {
public:
    CFileCliFake() { FileCliSetRequests(this); }
    virtual ~CFileCliFake() { FileCliSetRequests(nullptr); }
    CFileCliFake(const CFileCliFake&) = delete;
    CFileCliFake& operator=(const CFileCliFake&) = delete;

    struct Request {
        std::vector<uint32_t> ids;
        uint32_t flags;
    };

    uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags) override {
        requests.push_back({std::vector<uint32_t>(baseIds, baseIds + count), flags});
        return ++lastTask;
    }
    void FileCliCancelTask(uint32_t taskId) override { cancelled.push_back(taskId); }
    EFileCliState FileCliGetTaskState(uint32_t taskId) override {
        auto found = taskStates.find(taskId);
        return found == taskStates.end() ? FILECLI_STATE_TRANSFER : found->second;
    }
    void FileCliSetMode(uint32_t mode) override { modes.push_back(mode); }
    int FileCliFlush() override { return 0; }
    EFileCliState FileCliGetProgress(FileCliProgress* out) override {
        *out = progress;
        return progressState;
    }

    std::vector<Request> requests;
    std::vector<uint32_t> cancelled;
    std::map<uint32_t, EFileCliState> taskStates;   // absent: still running
    std::vector<uint32_t> modes;
    FileCliProgress progress = {};
    EFileCliState progressState = FILECLI_STATE_TRANSFER;
    uint32_t lastTask = 0;
};
