// The program's implementation of what the downloader reaches: each call forwards.
#include "net/filecli/FileCliRequests.h"

#include <atomic>

namespace {

class CFileCliProgram final : public FileCliRequests {
public:
    uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags) override {
        return ::FileCliRequest(baseIds, count, flags);
    }
    void FileCliCancelTask(uint32_t taskId) override { ::FileCliCancelTask(taskId); }
    EFileCliState FileCliGetTaskState(uint32_t taskId) override {
        return ::FileCliGetTaskState(taskId);
    }
    void FileCliSetMode(uint32_t mode) override { ::FileCliSetMode(mode); }
    int FileCliFlush() override { return ::FileCliFlush(); }
    EFileCliState FileCliGetProgress(FileCliProgress* progress) override {
        return ::FileCliGetProgress(progress);
    }
};

CFileCliProgram s_fileCliProgram;
// Requests come from more than one thread: the slot is read and set atomically.
std::atomic<FileCliRequests*> s_fileCliRequests{&s_fileCliProgram};

}   // namespace

FileCliRequests& FileCliGetRequests() {
    return *s_fileCliRequests.load();
}

void FileCliSetRequests(FileCliRequests* requests) {
    s_fileCliRequests.store(requests ? requests : &s_fileCliProgram);
}
