// net/filecli/FileCliRequests.h: the file client's requests and progress as the downloader reaches
// them. One interface: its program implementation forwards to FileCli.h, the fake of
// net/filecli/tests/support records the requests and scripts the answers. Any thread that asks
// for files; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "net/filecli/FileCli.h"

class FileCliRequests {
public:
    virtual uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags) = 0;
    virtual void FileCliCancelTask(uint32_t taskId) = 0;
    virtual EFileCliState FileCliGetTaskState(uint32_t taskId) = 0;
    virtual void FileCliSetMode(uint32_t mode) = 0;
    virtual int FileCliFlush() = 0;
    virtual EFileCliState FileCliGetProgress(FileCliProgress* progress) = 0;

protected:
    ~FileCliRequests() = default;
};

FileCliRequests& FileCliGetRequests();
// Tests install their fake; null puts the program's file client back.
void FileCliSetRequests(FileCliRequests* requests);
