/*
 * Gives tests scratch folders on disk, a default archive inside one, and two ways to catch log
 * lines. CTestLogLines pulls from its own queue reader, while CTestLog has a hook push lines into
 * one static list under a mutex. Destructors undo the set-up.
 */
#include "base/testing/Testing.h"

#include "base/rtl/Log.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Handle.h"

std::u16string TestWinPath(const std::filesystem::path& posix) {
    std::u16string path = u"Z:";
    // The step through uint8_t stops bytes from 0x80 up being sign-extended: 0xC3 becomes U+00C3,
    // not U+FFC3.
    for (char c : posix.string())
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

CTestScratch::CTestScratch() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "main";
    m_dir = std::filesystem::temp_directory_path() /
            ("qv-" + name + "-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

CTestScratch::~CTestScratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// m_dir is declared before m_archive, so the folder exists when the archive opens and is removed
// only after the handle is released.
CTestDefaultArchive::CTestDefaultArchive()
    : m_archive(FileOpenArchive(m_dir.Path("Qv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr)) {
    EXPECT_NE(m_archive, nullptr);
    if (m_archive)
        FileSetDefaultArchive(m_archive);
}

CTestDefaultArchive::~CTestDefaultArchive() {
    if (m_archive)
        HandleRelease(m_archive);
}

// A missing file reads as empty, like a file of no bytes.
std::vector<uint8_t> CTestScratch::Read(const char* name) const {
    std::ifstream in(Posix(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void CTestScratch::Write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Posix(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Written by the executive's threads, read by the test.
static std::mutex s_testLogLock;
static std::vector<std::string> s_testLogLines;

static void TestLogRecord(uint32_t, const char* text) {
    std::lock_guard lock(s_testLogLock);
    s_testLogLines.push_back(text);
}

std::vector<std::u16string> TestLogTake(LogQueueReader* reader) {
    std::vector<std::u16string> lines;
    uint32_t severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        lines.emplace_back(line);
    return lines;
}

CTestLogLines::CTestLogLines() : m_reader(LogQueueCreate(0)) {}

CTestLogLines::~CTestLogLines() {
    LogQueueDestroy(m_reader);
}

CTestLog::CTestLog() {
    {
        // Cleared before the hook goes in, so no new line is lost.
        std::lock_guard lock(s_testLogLock);
        s_testLogLines.clear();
    }
    ExeSetLogHook(TestLogRecord);
}

CTestLog::~CTestLog() {
    ExeSetLogHook(nullptr);
}

std::vector<std::string> CTestLog::Get() const {
    // The copy is made under the lock, so the caller may walk it while other threads still log.
    std::lock_guard lock(s_testLogLock);
    return s_testLogLines;
}
