// The data archive against the plain file calls beneath it, side by side: a commit of one small
// file until it is durable against two fsyncs, bulk writes of 1 MiB files until durable against
// write + fsync of the same bytes, reads by id against pread, and the first open of an archive of
// 100000 files in a fresh process. Each side works in its own file of one scratch folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/exe/ExeFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CBenchDir {
public:
    CBenchDir() {
        m_dir = std::filesystem::temp_directory_path() /
                ("qv-archive-bench-" + std::to_string(getpid()) + "-" +
                 std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_dir);
    }
    ~CBenchDir() { std::filesystem::remove_all(m_dir); }
    CBenchDir(const CBenchDir&) = delete;
    CBenchDir& operator=(const CBenchDir&) = delete;

    std::string Posix(const char* name) const { return (m_dir / name).string(); }
    // The program's own form: "Z:\tmp\...\name".
    std::u16string Path(const char* name) const;

private:
    std::filesystem::path m_dir;
};

std::u16string BenchWidePath(const std::string& posix) {
    std::u16string path = u"Z:";
    for (char c : posix)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

std::u16string CBenchDir::Path(const char* name) const {
    return BenchWidePath(Posix(name));
}

// Data that does not compress, so both sides move the same bytes.
Bytes BenchNoise(size_t bytes, uint32_t seed) {
    Bytes data(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return data;
}

// Until every commit step has reached the disk, as a caller that must know waits for it.
void BenchWaitDurable(ExeArchive* archive) {
    bool idle = ExeArchiveWaitIdle(archive);
    ASSERT(idle);
}

ExeArchive* BenchOpen(const std::u16string& path) {
    uint32_t error = 0;
    ExeArchive* archive =
        ExeArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT(archive);
    return archive;
}

void BenchWrite(ExeArchive* archive, uint32_t fileId, const Bytes& data) {
    uint32_t opened = 0;
    bool written = ExeArchiveStreamWrite(archive, fileId, 0, data.data(), uint32_t(data.size()),
                                         EXE_STREAM_WRITE_STORED, &opened);
    ASSERT(written);
    ExeArchiveStreamClose(archive, fileId, 0, &opened);
}

// ---- Commit of one small file ----

void BM_ArchiveCommitSmall(benchmark::State& state) {
    CBenchDir dir;
    ExeArchive* archive = BenchOpen(dir.Path("commit.dat"));
    Bytes data = BenchNoise(size_t(state.range(0)), 1);
    uint32_t fileId = 1;
    for (auto _ : state) {
        BenchWrite(archive, fileId++, data);
        BenchWaitDurable(archive);
    }
    ExeArchiveRelease(archive);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The floor of a copy-on-write commit: the data, then a flush, then the header, then a flush.
// With tables, the first flush also takes what the archive's format rewrites with every commit:
// its file table and directory, 32 bytes for each file it holds (the commit benchmark adds one
// file per commit), so that the gap left between the two yardsticks is the archive's own.
void BenchTwoFsyncs(benchmark::State& state, bool tables) {
    CBenchDir dir;
    int fd = open(dir.Posix("fsync.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT(fd >= 0);
    Bytes data = BenchNoise(size_t(state.range(0)), 1);
    Bytes header(32, 0);
    constexpr size_t TABLE_BYTES_PER_FILE = 32;
    Bytes table =
        BenchNoise(tables ? size_t(state.max_iterations + 8) * TABLE_BYTES_PER_FILE : 0, 2);
    off_t at = 4096;
    size_t files = 8;   // the format's own entries
    for (auto _ : state) {
        size_t tableBytes = tables ? ++files * TABLE_BYTES_PER_FILE : 0;
        bool ok = pwrite(fd, data.data(), data.size(), at) == ssize_t(data.size()) &&
                  (!tableBytes || pwrite(fd, table.data(), tableBytes, at + off_t(data.size())) ==
                                      ssize_t(tableBytes)) &&
                  !fsync(fd) &&
                  pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
                  !fsync(fd);
        ASSERT(ok);
        at += off_t((data.size() + tableBytes + 4095) & ~size_t(4095));
    }
    close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ArchivePosixTwoFsyncs(benchmark::State& state) {
    BenchTwoFsyncs(state, false);
}

void BM_ArchivePosixTwoFsyncsWithTables(benchmark::State& state) {
    BenchTwoFsyncs(state, true);
}

// ---- Bulk writes of 1 MiB files ----

constexpr uint32_t BULK_FILES = 16;
constexpr size_t BULK_BYTES = 1 << 20;

void BM_ArchiveBulkWrite(benchmark::State& state) {
    CBenchDir dir;
    ExeArchive* archive = BenchOpen(dir.Path("bulk.dat"));
    std::vector<Bytes> files;
    for (uint32_t i = 0; i < BULK_FILES; ++i)
        files.push_back(BenchNoise(BULK_BYTES, i + 1));
    uint32_t round = 0;
    for (auto _ : state) {
        // Each round replaces the same files: the archive reuses the space the last round freed.
        for (uint32_t i = 0; i < BULK_FILES; ++i)
            BenchWrite(archive, i + 1, files[(i + round) % BULK_FILES]);
        BenchWaitDurable(archive);
        ++round;
    }
    ExeArchiveRelease(archive);
    state.SetBytesProcessed(int64_t(state.iterations()) * BULK_FILES * int64_t(BULK_BYTES));
}

void BM_ArchivePosixBulkWrite(benchmark::State& state) {
    CBenchDir dir;
    int fd = open(dir.Posix("bulk.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT(fd >= 0);
    std::vector<Bytes> files;
    for (uint32_t i = 0; i < BULK_FILES; ++i)
        files.push_back(BenchNoise(BULK_BYTES, i + 1));
    uint32_t round = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < BULK_FILES; ++i) {
            const Bytes& data = files[(i + round) % BULK_FILES];
            ssize_t written = pwrite(fd, data.data(), data.size(), off_t(i * BULK_BYTES));
            ASSERT(written == ssize_t(data.size()));
        }
        int synced = fsync(fd);
        ASSERT(!synced);
        ++round;
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * BULK_FILES * int64_t(BULK_BYTES));
}

// ---- Reads by id ----

constexpr uint32_t READ_FILES = 64;

void BM_ArchiveRead(benchmark::State& state) {
    CBenchDir dir;
    ExeArchive* archive = BenchOpen(dir.Path("read.dat"));
    const size_t bytes = size_t(state.range(0));
    ExeArchiveSetAutoCommit(archive, false);
    for (uint32_t i = 0; i < READ_FILES; ++i)
        BenchWrite(archive, i + 1, BenchNoise(bytes, i + 1));
    ExeArchiveSetAutoCommit(archive, true);
    BenchWaitDurable(archive);
    uint32_t next = 0;
    for (auto _ : state) {
        uint32_t fileId = next++ % READ_FILES + 1;
        uint32_t opened = 0;
        int exists = ExeArchiveStreamOpen(archive, fileId, 0, FILE_OPEN_READ, &opened);
        ASSERT(exists && opened);
        uint32_t got = 0;
        void* data = ExeArchiveStreamLock(archive, fileId, 0, &got);
        ASSERT(got == bytes);
        benchmark::DoNotOptimize(data);
        ExeDataUnlock(data);
        ExeArchiveStreamClose(archive, fileId, 0, &opened);
    }
    ExeArchiveRelease(archive);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ArchivePosixRead(benchmark::State& state) {
    CBenchDir dir;
    const size_t bytes = size_t(state.range(0));
    int fd = open(dir.Posix("read.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT(fd >= 0);
    for (uint32_t i = 0; i < READ_FILES; ++i) {
        Bytes data = BenchNoise(bytes, i + 1);
        ssize_t written = pwrite(fd, data.data(), bytes, off_t(i * bytes));
        ASSERT(written == ssize_t(bytes));
    }
    Bytes buffer(bytes);
    uint32_t next = 0;
    for (auto _ : state) {
        off_t at = off_t(next++ % READ_FILES * bytes);
        ssize_t got = pread(fd, buffer.data(), bytes, at);
        ASSERT(got == ssize_t(bytes));
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- First open of a large archive ----

constexpr uint32_t OPEN_FILES = 100000;

// The child side of BM_ArchiveOpenFresh: this program started again with the archive named in
// its environment opens it, writes the seconds the open took to its output and ends, before
// the benchmark library's main runs.
const int s_benchOpenChild = [] {
    const char* posix = getenv("QV_BENCH_OPEN_ARCHIVE");
    if (!posix)
        return 0;
    std::u16string path = BenchWidePath(posix);
    timespec cpuStart;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    auto start = std::chrono::steady_clock::now();
    uint32_t error = 0;
    ExeArchive* archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr);
    double seconds[2] = {
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0};
    timespec cpuEnd;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    seconds[1] =
        double(cpuEnd.tv_sec - cpuStart.tv_sec) + 1e-9 * double(cpuEnd.tv_nsec - cpuStart.tv_nsec);
    if (!archive)
        seconds[0] = -1;
    ssize_t sent = write(STDOUT_FILENO, seconds, sizeof(seconds));
    _exit(sent == sizeof(seconds) ? 0 : 1);
}();

// Until no open of the program holds the file: it locks the files it opens for writing.
void BenchWaitClosed(const std::string& posix) {
    int fd = open(posix.c_str(), O_RDONLY);
    ASSERT(fd >= 0);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    close(fd);
}

// Each iteration starts this program again to open the archive (see s_benchOpenChild): a fresh
// process, whose heap has not yet grown the pages the open touches. Argument 0 writes the archive
// in one commit, so its files lie in offset order; 1 leaves automatic commits on, as the client
// writes, so that each commit's new tables land between files and later files fill the space
// the old tables held.
void BM_ArchiveOpenFresh(benchmark::State& state) {
    CBenchDir dir;
    {
        ExeArchive* archive = BenchOpen(dir.Path("open.dat"));
        const bool autoCommit = state.range(0) != 0;
        ExeArchiveSetAutoCommit(archive, autoCommit);
        Bytes data = BenchNoise(100, 7);
        for (uint32_t i = 0; i < OPEN_FILES; ++i)
            BenchWrite(archive, i + 1, data);
        ExeArchiveSetAutoCommit(archive, true);
        BenchWaitDurable(archive);
        ExeArchiveRelease(archive);
    }
    // The release closes the file on a worker, after the call returns; a child that came first
    // would find it locked and open nothing.
    BenchWaitClosed(dir.Posix("open.dat"));
    std::string variable = "QV_BENCH_OPEN_ARCHIVE=" + dir.Posix("open.dat");
    char* childEnv[] = {variable.data(), nullptr};
    char self[] = "/proc/self/exe";
    char* childArgs[] = {self, nullptr};
    double cpuSeconds = 0;
    for (auto _ : state) {
        int pipeFds[2];
        int piped = pipe(pipeFds);
        ASSERT(!piped);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t child = 0;
        int spawned = posix_spawn(&child, self, &actions, nullptr, childArgs, childEnv);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT(!spawned);
        close(pipeFds[1]);
        double seconds[2] = {-1, 0};
        ssize_t got = read(pipeFds[0], seconds, sizeof(seconds));
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT(got == sizeof(seconds) && seconds[0] >= 0);
        state.SetIterationTime(seconds[0]);
        cpuSeconds += seconds[1];
    }
    // The processor time of the open alone: on a loaded machine the wall time also holds the
    // waits for a processor.
    state.counters["cpu_ms"] =
        1000 * cpuSeconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

}   // namespace

// Each commit rewrites the archive's tables, which grow by a record with every file: a fixed
// count of commits keeps what one commit costs the same from run to run, whatever the machine's
// speed lets a timed run reach.
BENCHMARK(BM_ArchiveCommitSmall)->Arg(1000)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_ArchivePosixTwoFsyncs)->Arg(1000)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_ArchivePosixTwoFsyncsWithTables)->Arg(1000)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_ArchiveBulkWrite)->UseRealTime();
BENCHMARK(BM_ArchivePosixBulkWrite)->UseRealTime();
BENCHMARK(BM_ArchiveRead)->Arg(1000)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_ArchivePosixRead)->Arg(1000)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_ArchiveOpenFresh)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10);
