// Helpers of the file manager's tests: a scratch folder named by Z:\ paths, raw file access
// beside the program's own, and bounded waits for the work that executive workers finish.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/rtl/exe/ExeFileInt.h"
#include "base/testing/Testing.h"
#include "platform/win32/Win32File.h"

// Waits (in real time, bounded) until pred holds; false when it never did.
template <typename Pred>
bool ExeFileTestWait(Pred pred) {
    return TestWaitUntil(pred);
}

// Every request of the file manager has completed.
inline bool ExeFileTestQuiet() {
    return ExeIsQuiet();
}

inline bool ExeFileTestArchiveQuiet(ExeArchive* archive) {
    return ExeFileTestWait([&] { return ExeFileTestQuiet() && ExeArchiveIsIdle(archive); });
}
inline bool ExeFileTestArchiveQuiet(HArchive archive) {
    return ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(archive)));
}

// The connection behind the path is gone (its last reference may drop on a worker).
inline bool ExeFileTestClosed(const std::u16string& path) {
    return ExeFileTestWait([&] {
        CExeLockHold hold;
        return !ExeConnIsOpen(path.c_str());
    });
}

using CExeFileTestDir = CTestScratch;

// "Qv.dat" in the scratch folder (its path in *path), opened for reading and writing and made the
// process's default archive; null, with a failure, when it does not open.
inline HArchive ExeFileTestOpenDefaultArchive(const CExeFileTestDir& dir, std::u16string* path) {
    *path = dir.Path("Qv.dat");
    HArchive archive =
        FileOpenArchive(path->c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    EXPECT_NE(archive, nullptr);
    if (archive)
        FileSetDefaultArchive(archive);
    return archive;
}

// Bytes that compress well (runs) or not at all (a pseudo-random sequence).
inline std::vector<uint8_t> ExeFileTestRuns(uint32_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t('a' + (i / 37) % 5);
    return data;
}

inline std::vector<uint8_t> ExeFileTestNoise(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = uint8_t(x);
    }
    return data;
}

// Holds write or read errors of every OS file on for its lifetime.
class CExeFileTestInject {
public:
    CExeFileTestInject(bool read, int err) : m_read(read) { Win32FileInjectError(read, err); }
    ~CExeFileTestInject() { Win32FileInjectError(m_read, 0); }

private:
    bool m_read;
};

// A file of the process's default archive as a lock gives it; empty when the file is absent.
inline std::vector<uint8_t> ExeFileTestReadDefault(uint32_t fileId, uint8_t stream = 0) {
    std::vector<uint8_t> out;
    if (HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_READ, nullptr)) {
        uint32_t bytes = 0;
        const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
        if (data) {
            out.assign(data, data + bytes);
            FileUnlock(file, data);
        }
        HandleRelease(file);
    }
    return out;
}

// A stream's payload as a lock gives it; empty with *found false when the stream is absent.
inline std::vector<uint8_t> ExeFileTestReadStream(ExeArchive* archive, uint32_t fileId,
                                                  uint8_t stream, bool* found = nullptr) {
    uint32_t opened = 0;
    int exists = ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &opened);
    if (found)
        *found = exists != 0;
    if (!exists)
        return {};
    uint32_t bytes = 0;
    auto* data = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, fileId, stream, &bytes));
    std::vector<uint8_t> result(data, data + bytes);
    ExeDataUnlock(data);
    ExeArchiveStreamClose(archive, fileId, stream, &opened);
    return result;
}

inline void ExeFileTestWriteStream(ExeArchive* archive, uint32_t fileId, uint8_t stream,
                                   const std::vector<uint8_t>& data, uint32_t flags = 0) {
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveStreamWrite(archive, fileId, stream, data.data(), uint32_t(data.size()),
                                      flags, &opened));
    ExeArchiveStreamClose(archive, fileId, stream, &opened);
}

inline ArchiveFileRecord ExeFileTestFindRecord(ExeArchive* archive, uint32_t fileId,
                                               uint8_t stream) {
    TArray<ArchiveFileRecord> files;
    ExeArchiveListFiles(archive, &files);
    for (const ArchiveFileRecord& r : files) {
        if (r.lowId <= fileId && fileId <= r.highId && r.stream == stream)
            return r;
    }
    ADD_FAILURE() << "no record for " << fileId;
    return {};
}
