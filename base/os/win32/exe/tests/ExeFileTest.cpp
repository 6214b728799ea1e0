/*
 * Drives the executive's files against real files in a scratch directory: opening, sharing, queued
 * and immediate I/O, truncation, errors and deletion. Queued calls return a task id, and their
 * notifications reach TestNotify, which appends a record to a shared list under a lock. Tests that
 * check notifications first wait for a task id and then poll the length of that list, because the
 * wait alone is not taken as proof that the record has arrived. One test blocks its notifications
 * on purpose, to keep the workers busy while files are closed and reopened.
 */
#include "base/os/win32/exe/Exe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>

#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Thread.h"

namespace {
// What the notifications of one test saw, in arrival order.
struct CNotified {
    uint32_t code;
    // Equals the id that the queueing call returned.
    uint32_t taskId;
    uint32_t result;
    // The caller's own value from the queueing call; tests use distinct ones to tell the tasks
    // apart.
    uintptr_t param;
    uint64_t threadId;
    uint32_t first4;   // the first 4 bytes of a read's buffer
};

// Guards the list below, which worker threads extend while the test thread polls it.
std::mutex s_notifyLock;
std::vector<CNotified> s_notified;

void TestNotify(ExeFile*, uint32_t code, ExeIoRecord* record, uintptr_t* userValue) {
    // 77 is the user value that the fixture's Open passes. On a mismatch the assertion returns
    // from here, so nothing is recorded and a test waiting for the count fails too.
    ASSERT_EQ(*userValue, 77u);
    CNotified seen{code, record->taskId, record->result, record->param, Win32ThreadCurrentId(), 0};
    // Copied during the notification, to show that the data is already in the buffer by then. A
    // read that notifies must therefore ask for at least 4 bytes.
    if (code == EXE_OP_READ)
        memcpy(&seen.first4, record->buffer, 4);
    std::lock_guard<std::mutex> guard(s_notifyLock);
    s_notified.push_back(seen);
}

size_t NotifiedCount() {
    std::lock_guard<std::mutex> guard(s_notifyLock);
    return s_notified.size();
}

// Callback for ExeThreadEnumerate: param is the vector that collects the ids, and threads with
// other names are skipped.
void CollectWorkerIds(const char16_t* name, uint64_t threadId, void* param) {
    if (std::u16string(name) == u"W9xWorker")
        static_cast<std::vector<uint64_t>*>(param)->push_back(threadId);
}

class ExeFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The list is static and outlives each fixture, so records of the previous test would
        // spoil the counts.
        std::lock_guard<std::mutex> guard(s_notifyLock);
        s_notified.clear();
    }

    // Opens a file of the scratch directory with the user value TestNotify insists on. A null size
    // means the test does not ask for it; the file time is not asked for here.
    ExeFile* Open(const char* name, uint32_t flags, uint32_t* error, uint64_t* size = nullptr) {
        return ExeFileOpen(m_dir.Path(name).c_str(), TestNotify, error, flags, 77, size, nullptr);
    }

    void WriteFile(const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so it no longer holds the file
        // when the test opens it.
        std::ofstream(m_dir.Posix(name), std::ios::binary) << bytes;
    }

    // GoogleTest builds a new fixture for each test, so each has its own directory. Path gives the
    // name for the executive, Posix the one for the standard library.
    CExeTestDir m_dir;
};
}   // namespace

TEST_F(ExeFileTest, OpenFlagsDecideCreationAndAccess) {
    WriteFile("exists", "abc");
    struct Case {
        const char* name;
        uint32_t flags;
        bool opens;
        uint32_t error;
    };
    // Flags 0 opens only what exists; EXE_OPEN_WRITE creates the file unless EXE_OPEN_NO_CREATE is
    // added, but does not create a missing folder. A read-only open succeeds and still sets an
    // error, so success must be judged by the returned pointer, not by the code.
    const Case cases[] = {
        {"missing1", 0, false, EXE_ERROR_NOT_FOUND},
        {"missing2", EXE_OPEN_WRITE | EXE_OPEN_NO_CREATE, false, EXE_ERROR_NOT_FOUND},
        {"missing3", EXE_OPEN_READ_ONLY, false, EXE_ERROR_NOT_FOUND},
        {"created", EXE_OPEN_WRITE, true, EXE_ERROR_NONE},
        {"exists", 0, true, EXE_ERROR_NONE},
        {"exists", EXE_OPEN_READ_ONLY, true, EXE_ERROR_SHARING},   // why write access is missing
        {"nofolder\\x", EXE_OPEN_WRITE, false, EXE_ERROR_BAD_PATH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags);
        // 99 is none of the expected values, so an output that was left unwritten shows up.
        uint32_t error = 99;
        uint64_t size = 99;
        ExeFile* file = Open(c.name, c.flags, &error, &size);
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(error, c.error);
        if (file) {
            EXPECT_EQ(size, std::string(c.name) == "exists" ? 3u : 0u);
            // Keeps the 3 bytes of "exists" for the next case that opens it.
            ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir.Posix("created")));
}

TEST_F(ExeFileTest, SecondWriterGetsSharingViolationAndFallsBackToReading) {
    WriteFile("shared", "data");
    uint32_t error;
    ExeFile* writer = Open("shared", EXE_OPEN_WRITE, &error);
    ASSERT_NE(writer, nullptr);
    // Asking for EXE_OPEN_WRITE gets no read-only fallback here: the open fails outright.
    EXPECT_EQ(Open("shared", EXE_OPEN_WRITE, &error), nullptr);
    EXPECT_EQ(error, EXE_ERROR_SHARING);
    EXPECT_EQ(Open("shared", 0, &error), nullptr);   // the writer shares nothing
    EXPECT_EQ(error, EXE_ERROR_SHARING);
    ExeFileClose(writer, IO_FILE_DONT_TRUNCATE);
    ExeFile* reader = Open("shared", EXE_OPEN_READ_ONLY, &error);
    ASSERT_NE(reader, nullptr);
    ExeFile* second = Open("shared", 0, &error);   // read-write refused, read-only granted
    ASSERT_NE(second, nullptr);
    // A valid pointer together with this code means that the file was opened without write access.
    EXPECT_EQ(error, EXE_ERROR_SHARING);
    ExeFileClose(second, IO_FILE_DONT_TRUNCATE);
    ExeFileClose(reader, IO_FILE_DONT_TRUNCATE);
}

// Tasks on one file run in the order queued, each notification carries the id its queueing call
// returned, and notifications arrive on the worker threads, or on this thread for the tasks that
// its endless wait found still queued and ran itself, in order.
TEST_F(ExeFileTest, TasksRunInOrderAndNotifyWithTheirIdsOnWorkers) {
    uint32_t error;
    ExeFile* file = Open("order", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    constexpr uint32_t WRITES = 64;
    // Each task has its own slot: queued writes take their bytes from here later, so one shared
    // variable could change before its write runs.
    uint32_t values[WRITES];
    uint32_t readBack[WRITES] = {};
    std::map<uint32_t, uintptr_t> idToParam;
    for (uint32_t i = 0; i < WRITES; ++i) {
        values[i] = i + 1;
        // Every write lands on offset 0 and is read back at once: each read sees its own write.
        uint32_t writeId = ExeFileWrite(file, &values[i], 0, 4, EXE_IO_NOTIFY, 1000 + i);
        uint32_t readId = ExeFileRead(file, &readBack[i], 0, 4, EXE_IO_NOTIFY, 2000 + i);
        // Zero is what immediate calls return, so a queued task needs another id.
        ASSERT_NE(writeId, 0u);
        ASSERT_NE(readId, 0u);
        // A notification may arrive before its id is entered here; that does no harm, as the map
        // is consulted only after the last one has come.
        idToParam[writeId] = 1000 + i;
        idToParam[readId] = 2000 + i;
    }
    // Queued behind the 128 reads and writes, so waiting for this one id covers them as well.
    uint32_t barrierId = ExeFileBarrier(file, 1, 3000);
    idToParam[barrierId] = 3000;
    ASSERT_TRUE(ExeFileWait(file, barrierId, EXE_INFINITE));
    // 64 writes, 64 reads and the barrier make 129 notifications.
    ASSERT_TRUE(ExeTestWaitUntil([] { return NotifiedCount() == 2 * WRITES + 1; }));
    for (uint32_t i = 0; i < WRITES; ++i)
        EXPECT_EQ(readBack[i], i + 1) << "read " << i;
    std::vector<uint64_t> workers;
    ExeThreadEnumerate(CollectWorkerIds, &workers);
    EXPECT_EQ(workers.size(), 2u);
    // The endless wait above may have run tasks on this thread, so its id is accepted besides the
    // two workers'.
    const uint64_t self = Win32ThreadCurrentId();
    std::lock_guard<std::mutex> guard(s_notifyLock);
    for (const CNotified& seen : s_notified) {
        EXPECT_EQ(idToParam.at(seen.taskId), seen.param);
        EXPECT_EQ(seen.result, EXE_ERROR_NONE);
        EXPECT_TRUE(seen.threadId == self ||
                    std::find(workers.begin(), workers.end(), seen.threadId) != workers.end());
        if (seen.code == EXE_OP_READ) {
            // Write i stores i + 1 and its read carries 2000 + i: parameter 2005 must have seen 6.
            EXPECT_EQ(seen.first4, seen.param - 2000 + 1);
        }
    }
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeFileTest, ReadPastTheEndIsZeroFilledAndImmediateCallsReturnZero) {
    WriteFile("short", "0123456789");
    uint32_t error;
    ExeFile* file = Open("short", 0, &error);
    ASSERT_NE(file, nullptr);
    uint8_t immediate[16];
    // The filler makes untouched bytes visible: a buffer that was zero from the start could not
    // show that the read cleared the tail.
    memset(immediate, 0xCC, sizeof(immediate));
    EXPECT_EQ(ExeFileRead(file, immediate, 4, sizeof(immediate), EXE_IO_IMMEDIATE, 0), 0u);
    // From offset 4 of 10 bytes only six remain; the other ten of the 16 must be zero.
    EXPECT_EQ(std::string((char*)immediate, 6), "456789");
    for (size_t i = 6; i < sizeof(immediate); ++i)
        EXPECT_EQ(immediate[i], 0) << i;
    uint8_t queued[8];
    memset(queued, 0xCC, sizeof(queued));
    // Starts wholly past the end, which still counts as success and yields only zeros.
    uint32_t id = ExeFileRead(file, queued, 100, sizeof(queued), EXE_IO_NOTIFY, 5);
    ASSERT_TRUE(ExeFileWait(file, id, EXE_INFINITE));
    for (uint8_t byte : queued)
        EXPECT_EQ(byte, 0);
    // One notification, from the queued read; the immediate one adds none.
    ASSERT_TRUE(ExeTestWaitUntil([] { return NotifiedCount() == 1; }));
    EXPECT_EQ(s_notified[0].result, EXE_ERROR_NONE);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeFileTest, CloseAndFlushTruncateUnlessToldNotTo) {
    uint32_t error;
    ExeFile* file = Open("sized", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ExeFileWrite(file, "0123456789", 0, 10, EXE_IO_IMMEDIATE, 0), 0u);
    // The third argument is the size to cut to, 6 of the 10 bytes written, and the last is the
    // parameter that returns in the notification.
    uint32_t id = ExeFileFlush(file, 1, 6, 9);
    ASSERT_TRUE(ExeFileWait(file, id, EXE_INFINITE));
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("sized")), 6u);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("sized")), 6u);
    file = Open("sized", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    // Any size other than IO_FILE_DONT_TRUNCATE given to the close becomes the file's length, here
    // 2.
    ExeFileClose(file, 2);
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("sized")), 2u);
    ASSERT_TRUE(ExeTestWaitUntil([] { return NotifiedCount() == 1; }));
    EXPECT_EQ(s_notified[0].code, EXE_OP_FLUSH);
    EXPECT_EQ(s_notified[0].param, 9u);
}

// Closing with tasks still queued lets them finish; the last one frees the file.
TEST_F(ExeFileTest, CloseWithQueuedTasksLetsThemFinish) {
    uint32_t error;
    ExeFile* file = Open("late", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    // Static, so the bytes outlive this function even if a failed assertion leaves it with writes
    // still queued. The text is 19 characters long; its terminator is not written.
    static const char text[] = "written after close";
    uint32_t id = 0;
    for (uint32_t i = 0; i < 8; ++i)
        id = ExeFileWrite(file, text, i * 19, 19, EXE_IO_NOTIFY, i);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    // The file pointer must not be used after the close, so the wait names the task by its id
    // alone.
    ASSERT_TRUE(ExeFileWait(nullptr, id, EXE_INFINITE));
    ASSERT_TRUE(ExeTestWaitUntil([] { return NotifiedCount() == 8; }));
    // The last write starts at 7 * 19 = 133 and ends at 152.
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("late")), 8u * 19);
}

namespace {
// Notifications that wait until the test lets them go: they keep the workers' tasks (and the
// files' task references) alive after the I/O itself is done.
struct CHeldNotify {
    std::mutex lock;
    std::condition_variable changed;
    uint32_t entered = 0;
    bool released = false;

    // Each run of the test starts with nothing held (it may run more than once per process).
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        entered = 0;
        released = false;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock, so a waiter cannot test the flag, miss the change and then sleep
        // through the wake-up.
        released = true;
        changed.notify_all();
    }
};
CHeldNotify s_held;

void HeldNotify(ExeFile*, uint32_t, ExeIoRecord*, uintptr_t*) {
    std::unique_lock<std::mutex> guard(s_held.lock);
    ++s_held.entered;
    // The test and another held worker can wait on the same condition, so all of them are woken
    // and each tests its own predicate.
    s_held.changed.notify_all();
    // Waiting gives up the lock, which lets the second worker enter and the count reach 2.
    s_held.changed.wait(guard, [] { return s_held.released; });
}
}   // namespace

// The OS file goes as soon as its last queued I/O is done: a reopen never meets the lock of a
// closed file whose task is still finishing, and the close's truncation follows the writes
// queued before it.
TEST_F(ExeFileTest, CloseTruncatesAfterQueuedWritesAndFreesThePathBeforeNotificationsEnd) {
    s_held.Reset();
    // Lets the workers go on every way out, including a failed assertion; otherwise they would
    // stay blocked for the tests that follow.
    struct CRelease {
        ~CRelease() { s_held.Release(); }
    } release;
    uint32_t error;
    ExeFile* held = ExeFileOpen(m_dir.Path("held").c_str(), HeldNotify, &error, EXE_OPEN_WRITE, 0,
                                nullptr, nullptr);
    ASSERT_NE(held, nullptr);
    static const char text[] = "0123456789";
    uint32_t heldIds[2];
    for (uint32_t& id : heldIds)
        id = ExeFileWrite(held, text, 0, 10, EXE_IO_NOTIFY, 0);
    // Both workers now sit in a notification.
    {
        std::unique_lock<std::mutex> guard(s_held.lock);
        // The time limit turns a missing notification into a failure instead of a hang. The guard
        // ends with the inner block, before the release needs the same lock.
        ASSERT_TRUE(s_held.changed.wait_for(guard, std::chrono::seconds(10),
                                            [] { return s_held.entered == 2; }));
    }
    ExeFile* late = Open("late", EXE_OPEN_WRITE, &error);
    ASSERT_NE(late, nullptr);
    // With both workers blocked this write is still queued when the close comes. It ends at byte
    // 3010, so a final size of 1024 proves that the cut came after it.
    uint32_t lateId = ExeFileWrite(late, text, 3000, 10, 0, 0);
    ExeFileClose(late, 1024);

    // Both writes are done and only their notifications still run, so the cut from 10 bytes to 4
    // must show at once.
    ExeFileClose(held, 4);
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("held")), 4u);
    // Would fail with a sharing violation if the closed file still held its OS handle.
    ExeFile* again = Open("held", EXE_OPEN_WRITE, &error);
    EXPECT_NE(again, nullptr);
    if (again)
        ExeFileClose(again, IO_FILE_DONT_TRUNCATE);

    // Must come before the waits below, which have no time limit.
    s_held.Release();
    ASSERT_TRUE(ExeFileWait(nullptr, lateId, EXE_INFINITE));
    for (uint32_t id : heldIds)
        ASSERT_TRUE(ExeFileWait(nullptr, id, EXE_INFINITE));
    EXPECT_EQ(std::filesystem::file_size(m_dir.Posix("late")), 1024u);
}

// OS read and write failures reach the notification's result and the log; a failed read still
// leaves zeros rather than stale bytes.
TEST_F(ExeFileTest, ReadAndWriteErrorsAreReportedAndLogged) {
    WriteFile("faulty", "abcdefgh");
    uint32_t error;
    ExeFile* file = Open("faulty", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    CExeTestLog log;
    uint8_t buffer[8];
    memset(buffer, 0xCC, sizeof(buffer));
    // True selects reads and false writes; the errno value stays in force until it is set back to
    // 0.
    Win32FileInjectError(true, EACCES);
    uint32_t readId = ExeFileRead(file, buffer, 0, sizeof(buffer), EXE_IO_NOTIFY, 1);
    // The injected error may change only once the task is done, since the queued I/O meets
    // whatever is set when it runs. Waiting here also fixes the order of the log lines.
    ASSERT_TRUE(ExeFileWait(file, readId, EXE_INFINITE));
    Win32FileInjectError(true, 0);
    Win32FileInjectError(false, EIO);
    uint32_t writeId = ExeFileWrite(file, "x", 0, 1, EXE_IO_NOTIFY, 2);
    ASSERT_TRUE(ExeFileWait(file, writeId, EXE_INFINITE));
    Win32FileInjectError(false, 0);
    for (uint8_t byte : buffer)
        EXPECT_EQ(byte, 0);
    ASSERT_TRUE(ExeTestWaitUntil([] { return NotifiedCount() == 2; }));
    std::map<uintptr_t, uint32_t> results;
    for (const CNotified& seen : s_notified)
        results[seen.param] = seen.result;
    EXPECT_EQ(results[1], EXE_ERROR_ACCESS);
    // EACCES has a code of its own, while EIO falls to the default code and adds a log line, hence
    // three lines for two failures.
    EXPECT_EQ(results[2], EXE_ERROR_BAD_PATH);   // an unexpected error
    std::vector<std::string> lines = log.Get();
    ASSERT_EQ(lines.size(), 3u);   // the read, the write, the write's unexpected error
    EXPECT_NE(lines[0].find("read of 8 bytes at 0 failed"), std::string::npos);
    EXPECT_NE(lines[1].find("write of 1 bytes at 0 failed"), std::string::npos);
    EXPECT_NE(lines[2].find("Unexpected Win32 error"), std::string::npos);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeFileTest, DiskFullTellsThePlayerAndEndsWithExitCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process, once with an immediate write and once with a queued one; both
    // must end the same way.
    auto diskFull = [this](uint32_t flags) {
        // Prints to the error output, so the expected text also proves that the procedure ran, and
        // after the disk message.
        ExeSetAbnormalExitProc([] { fprintf(stderr, "abnormal exit noted\n"); });
        uint32_t error;
        ExeFile* file = Open("full", EXE_OPEN_WRITE, &error);
        Win32FileInjectError(false, ENOSPC);
        uint32_t id = ExeFileWrite(file, "x", 0, 1, flags, 0);
        (void)ExeFileWait(file, id, EXE_INFINITE);
    };
    EXPECT_EXIT(diskFull(EXE_IO_IMMEDIATE), testing::ExitedWithCode(1),
                "Error: Disk full!\nabnormal exit noted");
    EXPECT_EXIT(diskFull(EXE_IO_NOTIFY), testing::ExitedWithCode(1),
                "Error: Disk full!\nabnormal exit noted");
}

TEST_F(ExeFileTest, SetTimeAndDelete) {
    uint32_t error;
    ExeFile* file = Open("timed", EXE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    const uint64_t time = 130000000000000000ull;
    ExeFileSetTime(file, time);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    uint64_t read = 0;
    // Called directly because the fixture's Open passes null for the file time.
    file = ExeFileOpen(m_dir.Path("timed").c_str(), TestNotify, &error, 0, 77, nullptr, &read);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read, time);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ExeFileDelete(m_dir.Path("timed").c_str()), EXE_ERROR_NONE);
    // The second delete finds nothing, which shows that the first one removed the file.
    EXPECT_EQ(ExeFileDelete(m_dir.Path("timed").c_str()), EXE_ERROR_NOT_FOUND);
}
