#include "fuzz/FuzzUtil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/os/win32/OsBasePath.h"
#include "base/rtl/File.h"

uint8_t CFuzzInput::U8() {
    return m_pos < m_bytes ? m_data[m_pos++] : 0;
}

uint16_t CFuzzInput::U16() {
    uint16_t low = U8();
    return uint16_t(low | U8() << 8);
}

uint32_t CFuzzInput::U32() {
    uint32_t low = U16();
    return low | uint32_t(U16()) << 16;
}

std::vector<uint8_t> CFuzzInput::Take(size_t bytes) {
    bytes = std::min(bytes, Remaining());
    std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + bytes);
    m_pos += bytes;
    return out;
}

static std::filesystem::path FuzzFolder() {
    // One folder per process: parallel fuzzing jobs must not share their files.
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvfuzz-" + std::to_string(getpid()));
    return s_folder;
}

static std::u16string FuzzWinPath(const std::filesystem::path& posix) {
    std::u16string path = u"Z:";
    for (char c : posix.string())
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

const std::u16string& FuzzSetUp() {
    static const std::u16string s_scratch = [] {
        std::filesystem::create_directories(FuzzFolder());
        std::u16string base = FuzzWinPath(FuzzFolder()) + u'\\';
        OsSetBasePath(base.c_str());
        // A failed assertion writes its report and aborts (see Win32CrashExit); no signal
        // handler of ours stands in front of the sanitizers'.
        setenv("QV_HEADLESS", "1", 0);
        // The folder goes when the process ends normally (a crash leaves it for the report).
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return base;
    }();
    return s_scratch;
}

std::u16string FuzzWriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    FuzzSetUp();
    std::ofstream out(FuzzFolder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return FuzzWinPath(FuzzFolder() / name);
}

bool FuzzOpenDefaultArchive() {
    static const bool s_open = [] {
        HArchive archive = FileOpenArchive((FuzzSetUp() + u"Qv.dat").c_str(),
                                           FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(archive);
        return archive != nullptr;
    }();
    return s_open;
}
