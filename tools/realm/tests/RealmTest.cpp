// The client's start-up download against the realm: the program runs as a child process in a
// folder of its own, with the realm on loopback and a host table beside it.
#include "tools/realm/Realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/rtl/File.h"
#include "base/rtl/exe/ExeFile.h"
#include "engine/gr/img/GrImage.h"
#include "platform/win32/Win32Process.h"

namespace fs = std::filesystem;

namespace {

std::u16string WinPath(const fs::path& path) {
    std::u16string out = u"Z:";
    for (char c : path.string())
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

class RealmRun : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("qv-realm-" + std::to_string(random()));
        fs::create_directories(m_dir);
        fs::copy_file(QV_EXE_PATH, m_dir / "Qv.exe");
        std::ofstream(m_dir / "hosts.ini") << RealmHostTable();
    }
    void TearDown() override {
        StopRealm();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // A newcomer's first start: the program in a folder of its own, nothing recorded. Without a
    // display nobody can choose a folder, so the proposed one (the program's) stands: the
    // program installs itself there from the served image, restarts as the installed copy and
    // fetches the start-up manifest.
    void InstallNewcomer() {
        RealmOptions options;
        options.programImage = (m_dir / "Qv.exe").string();
        StartRealm(options);
        EXPECT_EQ(RunClient(u""), 0u);
        WaitForChain();
        StopRealm();
        EXPECT_TRUE(fs::exists(m_dir / "Qv.dat"));
        EXPECT_EQ(Stored(RealmBaseIds()), RealmBaseIds());
        EXPECT_TRUE(fs::exists(m_dir / "Qv.tmp"));   // emptied by the installed copy's start
        EXPECT_EQ(fs::file_size(m_dir / "Qv.tmp"), 0u);
    }

    // The programs that a run started (a temporary copy, the installed program) end by themselves.
    void WaitForChain() {
        for (int i = 0; i < 1200 && ProgramRunsHere(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(ProgramRunsHere());
    }

    // Waits for the port while another test's realm holds it.
    void StartRealm(const RealmOptions& options) {
        m_realm = std::make_unique<CRealm>(options);
        bool listening = false;
        for (int i = 0; i < 600 && !(listening = m_realm->Listen()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(listening) << "port " << options.port;
        m_stop = false;
        m_thread = std::thread([this] { m_realm->Run(m_stop); });
    }
    void StopRealm() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_realm.reset();
    }

    // Runs the program with these arguments in its folder, its own user folder and its own
    // locks, and returns its exit code.
    uint32_t RunClient(const std::u16string& args) {
        // Its user folder, registry and locks live in its folder.
        const std::string home = m_dir.string();
        const std::string config = (m_dir / ".config").string();
        struct Var {
            const char* name;
            std::string value;
            bool had;
            std::string old;
        };
        std::vector<Var> vars = {{"HOME", home, false, {}},
                                 {"XDG_RUNTIME_DIR", home, false, {}},
                                 {"XDG_CONFIG_HOME", config, false, {}}};
        for (Var& var : vars) {
            const char* old = getenv(var.name);
            var.had = old != nullptr;
            var.old = old ? old : "";
            setenv(var.name, var.value.c_str(), 1);
        }
        std::u16string exe = WinPath(m_dir / "Qv.exe");
        Win32Process* process =
            Win32ProcessCreate(exe.c_str(), (u"\"" + exe + u"\"" + args).c_str());
        for (const Var& var : vars) {
            if (var.had)
                setenv(var.name, var.old.c_str(), 1);
            else
                unsetenv(var.name);
        }
        EXPECT_NE(process, nullptr);
        if (!process)
            return 0xFFFFFFFF;
        Win32ProcessWait(process, 0xFFFFFFFF);
        uint32_t code = Win32ProcessExitCode(process);
        Win32ProcessClose(process);
        return code;
    }

    // Which of these base ids the archive holds (by the realm's file ids). Waits while another
    // process still has the archive open.
    std::vector<uint32_t> Stored(const std::vector<uint32_t>& baseIds) {
        ExeArchive* archive = nullptr;
        for (int i = 0; i < 600 && !archive; ++i) {
            uint32_t error = 0;
            archive =
                ExeArchiveOpen(WinPath(m_dir / "Qv.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
            if (!archive)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<uint32_t> stored;
        if (!archive)
            return stored;
        for (uint32_t baseId : baseIds) {
            if (ExeArchiveFileExists(archive, RealmFileId(baseId), 0))
                stored.push_back(baseId);
        }
        ExeArchiveRelease(archive);
        return stored;
    }

    // The stored content of a base id's file (empty when missing).
    std::vector<uint8_t> StoredContent(uint32_t baseId) {
        uint32_t error = 0;
        ExeArchive* archive =
            ExeArchiveOpen(WinPath(m_dir / "Qv.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
        std::vector<uint8_t> content;
        if (!archive)
            return content;
        uint32_t opened = 0;
        uint32_t fileId = RealmFileId(baseId);
        if (ExeArchiveStreamOpen(archive, fileId, 0, FILE_OPEN_READ, &opened)) {
            uint32_t bytes = 0;
            auto* data = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, fileId, 0, &bytes));
            if (data) {
                content.assign(data, data + bytes);
                ExeDataUnlock(data);
            }
            ExeArchiveStreamClose(archive, fileId, 0, &opened);
        }
        ExeArchiveRelease(archive);
        return content;
    }

    // Whether a program started from this folder still runs (the update chain's later steps
    // are not our children).
    bool ProgramRunsHere() const {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
            std::error_code linkError;
            fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
            if (!linkError && exe.parent_path() == m_dir)
                return true;
        }
        return false;
    }

    fs::path m_dir;
    std::unique_ptr<CRealm> m_realm;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(RealmRun, NewcomerInstallsThenFetchesTheManifestWithItsDependencies) {
    InstallNewcomer();
    EXPECT_TRUE(Stored(RealmExtraBaseIds()).empty());
    // The served one-level textures are stored with their full mip chains, the served bytes
    // leading.
    for (uint32_t baseId : RealmTextureBaseIds()) {
        SCOPED_TRACE(baseId);
        std::vector<uint8_t> stored = StoredContent(baseId);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_EQ(GrImageRead(uint32_t(stored.size()), stored.data(), nullptr, nullptr, &format,
                              &dims, &levels),
                  1);
        EXPECT_EQ(levels, GrImageCalcLevelCount(dims));
        EXPECT_GT(levels, 1u);
        std::vector<uint8_t> served = RealmContent(baseId);
        ASSERT_GE(stored.size(), served.size());
        EXPECT_TRUE(std::equal(served.begin(), served.end(), stored.begin()));
    }
}

TEST_F(RealmRun, ImageSwitchFetchesEveryFileOfTheTable) {
    InstallNewcomer();
    StartRealm(RealmOptions{});
    EXPECT_EQ(RunClient(u" -image"), 0u);
    StopRealm();
    EXPECT_EQ(Stored(RealmBaseIds()), RealmBaseIds());
    EXPECT_EQ(Stored(RealmExtraBaseIds()), RealmExtraBaseIds());
}

TEST_F(RealmRun, NewProgramReplacesTheOldThroughItsTemporaryCopy) {
    InstallNewcomer();
    // The "new" program is a copy of this one with a mark at its end, so that the replaced file
    // can be told from the old.
    fs::copy_file(m_dir / "Qv.exe", m_dir / "new.bin");
    std::ofstream(m_dir / "new.bin", std::ios::app | std::ios::binary) << "NEWPROGRAM";
    RealmOptions options;
    options.programImage = (m_dir / "new.bin").string();
    options.programFileId = 0x20002;
    options.updateOnce = true;
    StartRealm(options);
    EXPECT_EQ(RunClient(u" -windowed"), 0u);   // ends once the temporary copy is started
    WaitForChain();
    EXPECT_EQ(m_realm->ProgramsSent(), 1u);
    std::ifstream exe(m_dir / "Qv.exe", std::ios::binary);
    exe.seekg(-10, std::ios::end);
    std::string tail(10, 0);
    exe.read(tail.data(), 10);
    EXPECT_EQ(tail, "NEWPROGRAM");
    EXPECT_EQ(fs::file_size(m_dir / "Qv.tmp"), 0u);
    StopRealm();
}

TEST_F(RealmRun, NoServerEndsTheStartUpWithoutHanging) {
    // No host table: no file-server name resolves, the client reports the connection failure,
    // and its window, which nobody can answer without a display, ends the run.
    fs::remove(m_dir / "hosts.ini");
    EXPECT_EQ(RunClient(u""), 0u);
    WaitForChain();
    EXPECT_TRUE(Stored(RealmBaseIds()).empty());
}

}   // namespace
