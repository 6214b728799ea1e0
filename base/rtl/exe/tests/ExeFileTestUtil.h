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

#include "base/rtl/exe/ExeFile.h"
#include "base/rtl/exe/ExeFileInt.h"
#include "platform/win32/Win32File.h"

// Waits (in real time, bounded) until pred holds; false when it never did.
template <typename Pred>
bool ExeFileTestWait(Pred pred) {
    for (int i = 0; i < 20000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return pred();
}

// Every request of the file manager has completed.
inline bool ExeFileTestQuiet() {
    return ExeIsQuiet();
}

inline bool ExeFileTestArchiveQuiet(ExeArchive* archive) {
    return ExeFileTestWait([&] { return ExeFileTestQuiet() && ExeArchiveIsIdle(archive); });
}

// The connection behind the path is gone (its last reference may drop on a worker).
inline bool ExeFileTestClosed(const std::u16string& path) {
    return ExeFileTestWait([&] {
        CExeLockHold hold;
        return !ExeConnIsOpen(path.c_str());
    });
}

class CExeFileTestDir {
public:
    CExeFileTestDir() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path("/tmp") /
                (std::string("qv-exefile-") + info->test_suite_name() + "-" + info->name() + "-" +
                 std::to_string(std::random_device{}()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~CExeFileTestDir() { std::filesystem::remove_all(m_dir); }

    // "Z:\tmp\...\name"
    std::u16string Path(const char* name) const {
        std::string posix = (m_dir / name).string();
        std::u16string path = u"Z:";
        for (char c : posix)
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        return path;
    }
    std::filesystem::path Posix(const char* name) const { return m_dir / name; }

    std::vector<uint8_t> Read(const char* name) const {
        std::ifstream in(Posix(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const char* name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Posix(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    uint64_t Size(const char* name) const { return std::filesystem::file_size(Posix(name)); }

private:
    std::filesystem::path m_dir;
};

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
