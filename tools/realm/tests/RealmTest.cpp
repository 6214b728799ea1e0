// The client's start-up download against the realm: the program runs as a child process in a
// folder of its own, with the realm on loopback and a host table beside it.
#include "tools/realm/Realm.h"
#include "tools/sound/SoundRealm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Product.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/testing/Testing.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/MdlLoad.h"
#include "net/filecli/FileCli.h"
#include "platform/win32/Win32Reg.h"
#include "qv/const/ConstChar.h"
#include "tools/amet/AmetWriter.h"
#include "tools/model/ModelRealm.h"
#include "tools/realm/RealmComposite.h"
#include "tools/realm/RealmUiArt.h"
#include "tools/strings/StringGen.h"

namespace fs = std::filesystem;

namespace {

// A start-up that has not ended by then waits for something nobody can give.
constexpr int RUN_LIMIT_S = 300;

std::u16string WinPath(const fs::path& path) {
    std::u16string out = u"Z:";
    for (char c : path.string())
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

// A loopback port bound but not listening: connects to it are refused.
class CClosedPort {
public:
    CClosedPort() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~CClosedPort() {
        if (m_fd >= 0)
            close(m_fd);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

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
    // fetches the start-up manifest. The image is this build's program: only the tests of
    // installing and updating serve one.
    void InstallNewcomer() {
        RealmOptions options;
        options.programImage = (m_dir / "Qv.exe").string();
        ASSERT_NO_FATAL_FAILURE(StartRealm(options));
        EXPECT_EQ(RunClient(""), 0u);
        WaitForChain();
        StopRealm();
        EXPECT_TRUE(fs::exists(m_dir / "Qv.dat"));
        EXPECT_EQ(Stored(RealmBaseIds()), RealmBaseIds());
        EXPECT_TRUE(fs::exists(m_dir / "Qv.tmp"));   // emptied by the installed copy's start
        EXPECT_EQ(fs::file_size(m_dir / "Qv.tmp"), 0u);
    }

    // An installed copy for the tests that are not about installing, made without a program
    // image: this folder's program recorded as the installation, as a per-user install records
    // it (the user's registry value "Path"), beside an empty data archive.
    void RecordInstallation() {
        const std::string store = (m_dir / ".config" / "Quelvane").string();
        Win32RegSetStoreFolder(store.c_str());
        const std::u16string key = std::u16string(u"Software\\Tolmarch\\") + ProductGetName();
        const std::u16string program = WinPath(m_dir / "Qv.exe");
        Win32HKey handle = nullptr;
        EXPECT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_CURRENT_USER, key.c_str(), WIN32_KEY_ALL_ACCESS,
                                      &handle, nullptr),
                  WIN32_REG_OK);
        EXPECT_EQ(Win32RegSetValueEx(handle, u"Path", WIN32_REG_SZ, program.c_str(),
                                     uint32_t((program.size() + 1) * sizeof(char16_t))),
                  WIN32_REG_OK);
        Win32RegCloseKey(handle);
        Win32RegSetStoreFolder(nullptr);
        ASSERT_TRUE(RealmMakeArchive((m_dir / "Qv.dat").string()));
    }

    // The programs that a run started (a temporary copy, the installed program) end by themselves.
    // One step of the chain may end a moment before the next shows, so the folder must stay
    // quiet for two seconds.
    void WaitForChain() {
        int quiet = 0;
        for (int i = 0; i < 1800 && quiet < 20; ++i) {
            quiet = ProgramRunsHere() ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(ProgramRunsHere());
    }

    // On a free port: the client's connects to the file servers' ports go there (QV_PORTS).
    void StartRealm(RealmOptions options) {
        options.port = 0;
        options.cacheFile = RealmCacheFileOfProgram(QV_REALM_CACHE_DIR);
        m_realm = std::make_unique<CRealm>(options);
        // A program image it cannot serve would leave the client waiting for it.
        ASSERT_EQ(m_realm->Error(), "");
        ASSERT_TRUE(m_realm->Listen());
        m_port = m_realm->Port();
        m_stop = false;
        m_thread = std::thread([this] { m_realm->Run(m_stop); });
    }
    void StopRealm() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_realm.reset();
        m_port = 0;
    }

    // What a run of the program showed: its exit code (-1: killed at the time limit) and what it
    // wrote on standard error.
    struct CRunResult {
        int code = -1;
        std::string err;
    };

    // Runs a program of this folder (Qv.exe unless named) with these arguments and variables
    // (besides its own user folder and locks in its folder, and the realm's ports), for at most
    // the time limit.
    CRunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& vars = {},
                   const fs::path& program = {}) {
        const std::string exe = (program.empty() ? m_dir / "Qv.exe" : program).string();
        const std::string errPath = m_dir.string() + ".stderr";
        // Without a realm the ports lead to one that nobody listens on, never to whatever
        // program holds the real ports on this machine.
        const std::string port = std::to_string(m_port ? m_port : m_closed.Port());
        std::vector<std::string> env = {"HOME=" + m_dir.string(),
                                        "XDG_RUNTIME_DIR=" + m_dir.string(),
                                        "XDG_CONFIG_HOME=" + (m_dir / ".config").string(),
                                        "QV_PORTS=6112=" + port + ";80=" + port, "QV_HEADLESS=1"};
        for (char** each = environ; *each; ++each) {
            std::string var = *each;
            std::string name = var.substr(0, var.find('='));
            if (name != "HOME" && name != "XDG_RUNTIME_DIR" && name != "XDG_CONFIG_HOME" &&
                name != "QV_PORTS" && name != "QV_HEADLESS")
                env.push_back(var);
        }
        env.insert(env.end(), vars.begin(), vars.end());
        std::vector<std::string> argStrings = {exe};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& var : env)
            envp.push_back(var.data());
        envp.push_back(nullptr);

        CRunResult result;
        int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(errFd, 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(errFd, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(errFd);
        EXPECT_GT(pid, 0);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S);
        while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end within " << RUN_LIMIT_S << " s";
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (status != -1 && WIFEXITED(status))
            result.code = WEXITSTATUS(status);
        std::ifstream in(errPath);
        result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(errPath);
        return result;
    }

    uint32_t RunClient(const std::string& args) {
        std::vector<std::string> list;
        if (!args.empty())
            list.push_back(args);
        CRunResult result = Run(list);
        EXPECT_EQ(result.code, 0) << result.err;
        return uint32_t(result.code);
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
    std::vector<uint8_t> StoredContent(uint32_t baseId) { return StoredFile(RealmFileId(baseId)); }

    std::vector<uint8_t> StoredFile(uint32_t fileId, uint8_t stream = 0) {
        uint32_t error = 0;
        ExeArchive* archive =
            ExeArchiveOpen(WinPath(m_dir / "Qv.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
        std::vector<uint8_t> content;
        if (!archive)
            return content;
        uint32_t opened = 0;
        if (ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &opened)) {
            uint32_t bytes = 0;
            auto* data =
                static_cast<uint8_t*>(ExeArchiveStreamLock(archive, fileId, stream, &bytes));
            if (data) {
                content.assign(data, data + bytes);
                ExeDataUnlock(data);
            }
            ExeArchiveStreamClose(archive, fileId, stream, &opened);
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

    // Stores content as archive file fileId (plain, so that its bytes can be found in the
    // archive; with a base id linked to it) and flips the byte at flipAt from the start of the
    // one place mark appears in the archive: its next read fails its check.
    void StoreDamaged(uint32_t fileId, uint32_t baseId, const std::string& content,
                      const std::string& mark, std::streamoff flipAt) {
        {
            uint32_t error = 0;
            ExeArchive* archive = ExeArchiveOpen(WinPath(m_dir / "Qv.dat").c_str(),
                                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
            ASSERT_NE(archive, nullptr);
            ExeArchiveSetAutoCommit(archive, true);
            uint32_t opened = 0;
            ASSERT_TRUE(ExeArchiveStreamWrite(archive, fileId, 0, content.data(),
                                              uint32_t(content.size()), EXE_STREAM_WRITE_STORED,
                                              &opened));
            ExeArchiveStreamClose(archive, fileId, 0, &opened);
            if (baseId) {
                EXPECT_TRUE(ExeArchiveLinkFile(archive, baseId, fileId));
            }
            for (int i = 0; i < 100 && !ExeArchiveIsIdle(archive); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ExeArchiveRelease(archive);
        }
        std::fstream file(m_dir / "Qv.dat", std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size_t at = bytes.find(mark);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(mark, at + 1), std::string::npos);
        file.seekg(std::streamoff(at) + flipAt);
        char byte = char(file.get());
        file.seekp(std::streamoff(at) + flipAt);
        file.put(char(byte ^ 0x55));
    }

    // The folder's Qv.exe ends with this mark.
    std::string ProgramTail(size_t bytes) {
        std::ifstream exe(m_dir / "Qv.exe", std::ios::binary);
        exe.seekg(-std::streamoff(bytes), std::ios::end);
        std::string tail(bytes, 0);
        exe.read(tail.data(), std::streamsize(bytes));
        return tail;
    }

    fs::path m_dir;
    CClosedPort m_closed;
    uint16_t m_port = 0;
    std::unique_ptr<CRealm> m_realm;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(RealmRun, NewcomerInstallsThenFetchesTheManifestWithItsDependencies) {
    ASSERT_NO_FATAL_FAILURE(InstallNewcomer());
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

// The screens before the game draw from the start: the first start stores their art, the
// texts of the start-up language and their sounds along with the other start-up files.
TEST_F(RealmRun, FirstStartHasTheUiArtTheStartUpTextsAndTheEffectTableBeforeTheFirstScreen) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
    EXPECT_EQ(RunClient(""), 0u);
    StopRealm();
    EXPECT_EQ(Stored(RealmBaseIds()), RealmBaseIds());
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        SCOPED_TRACE(art.baseId);
        std::vector<uint8_t> stored = StoredContent(art.baseId);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_EQ(GrImageRead(uint32_t(stored.size()), stored.data(), nullptr, nullptr, &format,
                              &dims, &levels),
                  1);
        EXPECT_EQ(dims.x, art.width);
        EXPECT_EQ(dims.y, art.height);
    }
    for (uint32_t file = 0; file < STRING_GEN_FILES; ++file) {
        const uint32_t fileId = RealmStringFileId(REALM_STARTUP_LANGUAGE, file);
        SCOPED_TRACE(fileId);
        EXPECT_EQ(StoredFile(fileId), RealmStringContent(fileId));
    }
    // The UI's start-up loads the models' material-effect table.
    EXPECT_EQ(StoredFile(AMET_REALM_FILE_ID), AmetRealmTable());
    // The sound system's start-up reads the sound profiles, and the first screens play sounds.
    for (uint32_t fileId : SoundRealmStartupFileIds()) {
        SCOPED_TRACE(fileId);
        EXPECT_EQ(StoredFile(fileId), SoundRealmContent(fileId));
    }
}

// The pregame scene shows behind the first screen and character select follows it: the first start
// stores the scene's model files, the character model of every profession and sex and the
// composite pieces, by the ids the client names them by, and the model loader reads each whole.
TEST_F(RealmRun, FirstStartHasThePregameModelsReadableByTheModelLoader) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
    EXPECT_EQ(RunClient(""), 0u);
    StopRealm();
    std::vector<uint32_t> models = ModelRealmPregameFileIds();
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex)
            models.push_back(ConstCharGetModelFileId(profession, sex));
    }
    const std::vector<uint32_t> startup = RealmModelStartupFileIds();
    for (uint32_t fileId : models)
        EXPECT_NE(std::find(startup.begin(), startup.end(), fileId), startup.end()) << fileId;
    // Stored as served.
    for (uint32_t fileId : models)
        EXPECT_EQ(StoredFile(fileId), RealmModelContent(fileId)) << fileId;
    // Character select assembles its characters from the composite pieces as it opens.
    for (uint32_t fileId : RealmCompositeStartupFileIds())
        EXPECT_FALSE(StoredFile(fileId).empty()) << fileId;

    // The download expanded each model as it arrived, a character with its UI images, so the
    // loader expands nothing again.
    HArchive archive = FileOpenArchive(WinPath(m_dir / "Qv.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    FileSetDefaultArchive(archive);
    const size_t pregameCount = ModelRealmPregameFileIds().size();
    for (size_t i = 0; i < models.size(); ++i) {
        std::vector<uint8_t> streams = {2, 11};
        if (i >= pregameCount)
            streams.insert(streams.end(), {1, 12});
        for (uint8_t stream : streams)
            EXPECT_EQ(FileIdExists(archive, models[i], stream), 1)
                << models[i] << " " << int(stream);
    }
    CTestLogLines log;
    std::vector<uint32_t> textures;
    for (uint32_t fileId : models) {
        SCOPED_TRACE(fileId);
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        ModelGeometry* geometry = nullptr;
        ModelSkeleton* skeleton = nullptr;
        MdlLoad(path, &geometry, &skeleton, nullptr);
        ASSERT_NE(geometry, nullptr);
        ASSERT_NE(skeleton, nullptr);
        EXPECT_TRUE(geometry->HasParts());
        EXPECT_TRUE(skeleton->IsValid());
        // The textures a model names are stored beside it.
        for (uint32_t i = 0; i < geometry->m_textureNames.count; ++i) {
            const uint32_t texture =
                ExtractArchiveFileId(geometry->m_textureNames.names[i], nullptr);
            ASSERT_NE(texture, 0u);
            textures.push_back(texture);
        }
    }
    MdlDeleteUnused();
    HandleRelease(archive);
    for (const std::u16string& line : log.Take())
        EXPECT_EQ(line.find(u"rebloating"), std::u16string::npos);
    // Each character's texture, and the pregame scene's: the ground, the sky, and the stones of
    // its two backdrops, its two sides and the platform, and the ground again as the name the
    // post-processing quad's blit slot stands in for.
    EXPECT_EQ(textures.size(), 20u + 8u);
    for (uint32_t texture : textures) {
        SCOPED_TRACE(texture);
        std::vector<uint8_t> stored = StoredFile(texture);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        EXPECT_EQ(GrImageRead(uint32_t(stored.size()), stored.data(), nullptr, nullptr, &format,
                              &dims, &levels),
                  1);
    }
}

TEST_F(RealmRun, ImageSwitchFetchesEveryFileOfTheTable) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
    EXPECT_EQ(RunClient("-image"), 0u);
    StopRealm();
    EXPECT_EQ(Stored(RealmBaseIds()), RealmBaseIds());
    EXPECT_EQ(Stored(RealmExtraBaseIds()), RealmExtraBaseIds());
    // The map lands as it was sent, and the download hook has bloated it into its own stream.
    EXPECT_EQ(StoredFile(REALM_MAP_FILE_ID), RealmMapContent());
    EXPECT_FALSE(StoredFile(REALM_MAP_FILE_ID, 1).empty());
}

TEST_F(RealmRun, NewProgramReplacesTheOldThroughItsTemporaryCopy) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    // The "new" program is a copy of this one with a mark at its end, so that the replaced file
    // can be told from the old.
    fs::copy_file(m_dir / "Qv.exe", m_dir / "new.bin");
    std::ofstream(m_dir / "new.bin", std::ios::app | std::ios::binary) << "NEWPROGRAM";
    RealmOptions options;
    options.programImage = (m_dir / "new.bin").string();
    options.programFileId = 0x20002;
    options.updateOnce = true;
    ASSERT_NO_FATAL_FAILURE(StartRealm(options));
    EXPECT_EQ(RunClient("-windowed"), 0u);   // ends once the temporary copy is started
    WaitForChain();
    EXPECT_EQ(m_realm->ProgramsSent(), 1u);
    EXPECT_EQ(ProgramTail(10), "NEWPROGRAM");
    EXPECT_EQ(fs::file_size(m_dir / "Qv.tmp"), 0u);
    StopRealm();
}

// The servers' new program is already stored but no longer passes its check: it is fetched
// again (the realm sends it once) and the update goes on, instead of "Unable To Install".
TEST_F(RealmRun, DamagedStoredProgramImageIsFetchedAgainForTheUpdate) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    fs::copy_file(m_dir / "Qv.exe", m_dir / "new.bin");
    std::ofstream(m_dir / "new.bin", std::ios::app | std::ios::binary) << "NEWPROGRAM";
    std::ifstream in(m_dir / "new.bin", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StoreDamaged(0x20002, FILECLI_BASE_PROGRAM, image, "NEWPROGRAM", -1000);
    RealmOptions options;
    options.programImage = (m_dir / "new.bin").string();
    options.programFileId = 0x20002;
    options.updateOnce = true;
    ASSERT_NO_FATAL_FAILURE(StartRealm(options));
    EXPECT_EQ(RunClient("-windowed"), 0u);
    WaitForChain();
    EXPECT_EQ(m_realm->ProgramsSent(), 1u);
    EXPECT_EQ(ProgramTail(10), "NEWPROGRAM");
    StopRealm();
}

// Mishaps of a newcomer's start-up without a display: each ends on its own, with a non-zero exit
// and one line on standard error that names the failure. Each is a client run, and a test of its
// own, so that they run side by side.
enum ERealmMishap { ARCHIVE_FOLDER, ARCHIVE_READ_ONLY, NO_HOST_TABLE, NO_SERVER, NO_SPACE };

class RealmMishap : public RealmRun {
protected:
    void Expect(ERealmMishap mishap, const char* says) {
        std::vector<std::string> vars;
        switch (mishap) {
            case ARCHIVE_FOLDER:
                fs::create_directory(m_dir / "Qv.dat");
                break;
            case ARCHIVE_READ_ONLY:
                ASSERT_TRUE(RealmMakeArchive((m_dir / "Qv.dat").string()));
                fs::permissions(m_dir / "Qv.dat", fs::perms::owner_read);
                break;
            case NO_HOST_TABLE:
                fs::remove(m_dir / "hosts.ini");
                break;
            case NO_SERVER:
                // Nothing can answer: the start-up fails once it has stalled, which need not
                // take the two minutes a player's start-up waits.
                vars.push_back("QV_STALL_MS=10000");
                break;
            case NO_SPACE:
                vars.push_back("QV_DISK_FREE=1000000");
                break;
        }
        if (mishap != NO_HOST_TABLE && mishap != NO_SERVER) {
            ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
        }
        CRunResult run = Run({}, vars);
        StopRealm();
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.code, -1);
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        WaitForChain();
    }
};

TEST_F(RealmMishap, ArchiveIsAFolder) {
    Expect(ARCHIVE_FOLDER, "Unable To Open Archive File");
}
TEST_F(RealmMishap, ArchiveReadOnly) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes a read-only file all the same";
    Expect(ARCHIVE_READ_ONLY, "Unable To Open Archive File");
}
TEST_F(RealmMishap, NoHostTable) {
    Expect(NO_HOST_TABLE, "Unable To Connect");
}
TEST_F(RealmMishap, NoServer) {
    Expect(NO_SERVER, "Unable To Connect");
}
TEST_F(RealmMishap, InstallFolderRefusedForSpace) {
    Expect(NO_SPACE, "doesn't have enough free space");
}

// A copy started outside the recorded installation, and -uninstall: the choice window takes its
// default once and the run ends.
TEST_F(RealmRun, InstalledCopyChoiceTakesItsDefaultWithoutADisplay) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    fs::create_directories(m_dir / "elsewhere");
    fs::copy_file(m_dir / "Qv.exe", m_dir / "elsewhere" / "Qv.exe");
    ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
    CRunResult run = Run({}, {}, m_dir / "elsewhere" / "Qv.exe");   // starts the installed copy
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("Run Quelvane from its current location"), std::string::npos) << run.err;
    WaitForChain();
    StopRealm();

    run = Run({"-uninstall"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("> Uninstall Quelvane"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Uninstall Successful"), std::string::npos) << run.err;
    WaitForChain();
}

// A start-up file whose stored bytes no longer pass their check is fetched again.
TEST_F(RealmRun, DamagedStartUpFileIsFetchedAgain) {
    ASSERT_NO_FATAL_FAILURE(RecordInstallation());
    const uint32_t baseId = RealmBaseIds()[0];
    const std::string mark = "DAMAGE-MARK:";
    StoreDamaged(RealmFileId(baseId), 0, mark + std::string(4000, 'x'), mark,
                 std::streamoff(mark.size() + 100));
    ASSERT_NO_FATAL_FAILURE(StartRealm(RealmOptions{}));
    EXPECT_EQ(RunClient(""), 0u);
    StopRealm();
    WaitForChain();

    uint32_t error = 0;
    ExeArchive* archive =
        ExeArchiveOpen(WinPath(m_dir / "Qv.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_NE(archive, nullptr);
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, baseId, 0, FILE_OPEN_READ, &opened));
    uint32_t bytes = 0;
    void* data = ExeArchiveStreamLock(archive, baseId, 0, &bytes);
    std::vector<uint8_t> want = RealmContent(baseId);
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes),
        want);
    ExeDataUnlock(data);
    ExeArchiveStreamClose(archive, baseId, 0, &opened);
    ExeArchiveRelease(archive);
}

}   // namespace
