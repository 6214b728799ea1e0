/*
 * Runs the file download client against an in-process loopback server and a real archive on disk,
 * then checks which requests went out, what was stored and which tasks were signalled. The fixture
 * installs fake event procs and the loopback transport before a test starts the client, and takes
 * them away after the client has shut down. Most tests publish a dependency table and file
 * contents on the server, request base ids, and alternate network and storing work until things
 * settle. Callbacks write to file-level lists under locks, because a timer thread can call them
 * too. Those lists and the pretend active context outlive a test, so they are reset for the next
 * one.
 */
#include "net/filecli/FileCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "engine/event/Event.h"
#include "net/filecli/FcDep.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FcStore.h"
#include "net/filecli/srv/FcServer.h"
#include "platform/stub/Stub.h"
#include "net/filecli/tests/DnExpandStub.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t CLI_LOCALHOST = 0x7F000001;
constexpr uint32_t DEP_FILE = 0x1105;
constexpr uint32_t PROGRAM_FILE = 0x1206;
constexpr uint32_t DELTA = FCSTORE_DELTA_BIT;

// Poorly compressible bytes, so that sizes on the wire follow the file sizes.
Bytes Noise(uint32_t bytes, uint32_t seed) {
    Bytes out(bytes);
    for (uint8_t& b : out) {
        // The state wraps modulo 2^32 and bits 16 to 23 become the byte, so the same size and seed
        // rebuild the same content. Seed 1 steps to 1103527590, which gives 0xC6 as the first
        // byte.
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    return out;
}

// The dependency table image: records {file id, base id, dependencies...}.
Bytes DepImage(const std::vector<std::vector<uint32_t>>& records) {
    // The image opens with a zero word and a zero closes each record: {{0x2001, 0x2000}} becomes
    // 0, 0x2001, 0x2000, 0, which is 16 bytes. No records at all still give the one opening word.
    std::vector<uint32_t> words = {0};
    for (const auto& record : records) {
        words.insert(words.end(), record.begin(), record.end());
        words.push_back(0);
    }
    Bytes out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        FcPutU32(out.data() + 4 * i, words[i]);
    return out;
}

// One completion notice from the client. The mark is compared with task ids, and posted tells
// whether it came through RecordPost or RecordMark.
struct Signal {
    uint32_t mark;
    bool posted;
};
// Points at the running fixture's m_signals. The recorders use it without a null check, so it is
// set before the event procs are installed and cleared after they are removed.
std::vector<Signal>* s_signals = nullptr;
std::mutex s_signalLock;   // the timer thread signals too
// Filled through RecordHandler and consumed by CloseContext, so it is non-null only while a
// registered handler has not yet been run.
FEventHandler s_quitHandler = nullptr;

// A pretend address that is never dereferenced here. Changing it makes the calling thread look as
// if it runs another event context.
uintptr_t s_activeContext = 0x5000;   // what the calling thread runs
EventContext* FakeContext() {
    return reinterpret_cast<EventContext*>(s_activeContext);
}
void RecordMark(EventContext*, uint32_t mark) {
    std::lock_guard lock(s_signalLock);
    s_signals->push_back({mark, false});
}
// A posted event carries the task id as a 4-byte payload, which is read here during the call, so
// nothing keeps the data pointer.
uint32_t RecordPost(EventContext*, uint32_t source, uint32_t code, const void* data,
                    uint32_t bytes) {
    EXPECT_EQ(source, 0u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(bytes, 4u);
    std::lock_guard lock(s_signalLock);
    s_signals->push_back({FcGetU32(static_cast<const uint8_t*>(data)), true});
    return 1;
}
void RecordHandler(uint32_t id, FEventHandler handler, int32_t) {
    // A failed ASSERT returns from this function, so a handler for any other event is never kept
    // as the quit handler.
    ASSERT_EQ(id, uint32_t(EVENT_QUIT));
    s_quitHandler = handler;
}

// What the expansion hook saw of each call: the file, the thread, and whether the file's task
// had already completed.
struct HookCall {
    uint32_t fileId;
    std::thread::id thread;
    bool taskComplete;
};
// Guards s_hookCalls, which the timer thread may append to while a test reads it. s_hookTask is
// outside the lock; tests set it right after making the request.
std::mutex s_hookLock;
std::vector<HookCall> s_hookCalls;
uint32_t s_hookTask = 0;
void RecordHook(uint32_t fileId) {
    // The state is asked before the lock is taken, so the client is not called with s_hookLock
    // held. With s_hookTask at 0 no task is watched and complete stays false, because id 0 is not
    // a single task: the tests use it to ask about the client's tasks as a whole.
    bool complete = s_hookTask && FileCliGetTaskState(s_hookTask) == FILECLI_STATE_COMPLETE;
    std::lock_guard lock(s_hookLock);
    s_hookCalls.push_back({fileId, std::this_thread::get_id(), complete});
}
std::vector<HookCall> HookCalls(uint32_t fileId) {
    // Returns a copy made under the lock, so a test can inspect the calls while another thread
    // adds more.
    std::lock_guard lock(s_hookLock);
    std::vector<HookCall> out;
    for (const HookCall& call : s_hookCalls)
        if (call.fileId == fileId)
            out.push_back(call);
    return out;
}

// The calling thread runs its own property context while this lives.
struct FreshContext {
    // Members initialize in declaration order, so the old context is captured before the new one
    // is created and set. The destructor restores the old one before destroying the new, so the
    // thread is never left on a destroyed context.
    PropContext* old = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    FreshContext() { PropContextSet(context); }
    ~FreshContext() {
        PropContextSet(old);
        PropContextDestroy(context);
    }
};

// Content the expansion stand-in gives the flags of a file expanded on the client context.
Bytes MapFile(uint32_t bytes, uint32_t seed) {
    // The first four bytes are overwritten with the tag that tests pass to DnExpandStubSetFlags,
    // so bytes must be at least 4.
    Bytes out = Noise(bytes, seed);
    std::copy_n("MAPX", 4, out.begin());
    return out;
}

class FileCliTest : public testing::Test {
protected:
    // The statics survive from test to test and are cleared first. Event procs and transport go in
    // before any FileCliInit, and the server's hello announces the ids of the dependency table and
    // the program file.
    void SetUp() override {
        s_signals = &m_signals;
        s_activeContext = 0x5000;
        s_hookCalls.clear();
        s_hookTask = 0;
        DnExpandStubReset();
        DnExpandStubSetProc(RecordHook);
        (void)StubTakeCalls();
        // Static storage keeps the table valid after SetUp returns, since the client is handed its
        // address.
        static const FileCliEventProcs procs = {FakeContext, RecordMark, RecordPost, RecordHandler};
        FileCliSetEventProcs(&procs);
        m_archive = OpenArchive();
        m_server = m_net.AddServer(CLI_LOCALHOST, FCSRV_PORT_MAIN);
        m_server->SetHello(DEP_FILE, PROGRAM_FILE, 0, 0x55);
        m_net.SetLookup(0, {CLI_LOCALHOST});
        FileCliSetTransport(m_net.Transport());
    }
    // The client stops first, while its transport and event procs are still in place. Only then
    // are they removed, the archive checked for streams left open and released, and the file
    // itself checked to be closed.
    void TearDown() override {
        if (m_started)
            Stop();
        DnExpandStubReset();
        FileCliSetTransport(nullptr);
        FileCliSetEventProcs(nullptr);
        ASSERT_TRUE(ExeFileTestArchiveQuiet(m_archive));
        ExeArchiveRelease(m_archive);
        ASSERT_TRUE(ExeFileTestClosed(m_path));
        s_signals = nullptr;
    }
    ExeArchive* OpenArchive() {
        uint32_t error = 0;
        ExeArchive* archive =
            ExeArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. A failed
        // open is reported with its error and null is returned.
        EXPECT_NE(archive, nullptr) << error;
        return archive;
    }
    void SetTable(const std::vector<std::vector<uint32_t>>& records) {
        m_server->AddFile(DEP_FILE, DepImage(records));
    }
    // Starts in manual mode (the last argument), so files are stored when a test calls for it and
    // not by the timer thread. The archive stays open over Stop, so calling Start again plays the
    // next launch on the same data.
    void Start() {
        FileCliInit(m_archive, 0, true);
        m_started = true;
        Run();
    }
    // The client's event context closes before the client shuts down.
    void CloseContext() {
        FEventHandler handler = s_quitHandler;
        // Cleared before the call so that the handler runs once per start. When a test closes the
        // context itself, the CloseContext inside Stop then does nothing.
        s_quitHandler = nullptr;
        if (handler) {
            uint32_t stop = 0;
            EvtHandlerHdr hdr = {EVENT_HDR_SOURCE, EVENT_QUIT, 0, &stop, nullptr};
            handler(&hdr, nullptr);
        }
    }
    void Stop() {
        CloseContext();
        FileCliShutdown();
        m_started = false;
    }
    // Network and storing until neither has anything left to do.
    void Run() {
        // Pumping and storing alternate because each can make work for the other: a stored table
        // lets files be requested, and a file that fails to store is asked for again. The fixed 20
        // rounds make a client that never settles fail its expectations instead of hanging the
        // test.
        for (int i = 0; i < 20; ++i) {
            m_net.Pump();
            FileCliRunWork();
        }
    }
    // File ids of every request message, in order.
    std::vector<uint32_t> Requested() const {
        // A request body is a run of 8-byte entries with the file id in the first word; the second
        // word is not read. A 24-byte body gives the ids at offsets 0, 8 and 16, and a trailing
        // partial entry is ignored.
        std::vector<uint32_t> ids;
        for (const FcServerMessage& msg : m_server->Received(FCMSG_C_REQUEST))
            for (size_t i = 0; i + 8 <= msg.body.size(); i += 8)
                ids.push_back(FcGetU32(msg.body.data() + i));
        return ids;
    }
    long TimesRequested(uint32_t fileId) const {
        std::vector<uint32_t> ids = Requested();
        return long(std::count(ids.begin(), ids.end(), fileId));
    }
    std::vector<uint32_t> RequestedApartFromTable() const {
        std::vector<uint32_t> ids = Requested();
        // Drops the table's own requests and keeps the order of the rest, so tests compare just
        // the files they asked for.
        ids.erase(std::remove(ids.begin(), ids.end(), DEP_FILE), ids.end());
        return ids;
    }
    Bytes Stored(uint32_t fileId, uint8_t stream = 0) {
        // An empty result stands for a file that does not exist, cannot be opened or holds no
        // bytes, which is why tests read empty() as not stored. The content is copied before the
        // unlock, so the result stays valid after the stream closes.
        uint32_t opened = 0;
        if (!ExeArchiveFileExists(m_archive, fileId, stream) ||
            !ExeArchiveStreamOpen(m_archive, fileId, stream, FILE_OPEN_READ, &opened))
            return {};
        uint32_t bytes = 0;
        auto* data = static_cast<uint8_t*>(ExeArchiveStreamLock(m_archive, fileId, stream, &bytes));
        Bytes out(data, data + bytes);
        if (data)
            ExeDataUnlock(data);
        ExeArchiveStreamClose(m_archive, fileId, stream, &opened);
        return out;
    }
    std::pair<uint32_t, uint32_t> Group(uint32_t fileId) {
        // Gives the lowest and highest id sharing one archive entry, or {0, 0} when the id is not
        // in the archive. With base 0x2000 linked to file 0x2005, either id gives {0x2000,
        // 0x2005}.
        uint32_t lo = 0, hi = 0;
        if (!ExeArchiveGetIdRange(m_archive, fileId, &lo, &hi))
            return {0, 0};
        return {lo, hi};
    }
    void Put(uint32_t fileId, const Bytes& content) {
        uint32_t opened = 0;
        ASSERT_TRUE(ExeArchiveStreamWrite(m_archive, fileId, 0, content.data(),
                                          uint32_t(content.size()), 0, &opened));
        ExeArchiveStreamClose(m_archive, fileId, 0, &opened);
    }
    // A download received earlier and kept for the next start, stored uncompressed.
    void PutSaved(uint32_t fileId, const Bytes& content) {
        // The payload is padded with zeros to a multiple of 4 and the trailer follows: crc,
        // uncompressed size, compressed size. Five bytes pad to 8, which puts the uncompressed
        // size at offset 12. The crc and compressed words stay 0, and a compressed size of 0 marks
        // the payload as uncompressed.
        uint32_t padded = (uint32_t(content.size()) + 3) & ~3u;
        Bytes saved(padded + FCSTORE_TRAILER_BYTES, 0);
        std::copy(content.begin(), content.end(), saved.begin());
        FcPutU32(saved.data() + padded + 4, uint32_t(content.size()));
        uint32_t opened = 0;
        ASSERT_TRUE(ExeArchiveStreamWrite(m_archive, fileId, FCSTORE_SAVED_STREAM, saved.data(),
                                          uint32_t(saved.size()), 0, &opened));
        ExeArchiveStreamClose(m_archive, fileId, FCSTORE_SAVED_STREAM, &opened);
    }
    bool Signalled(uint32_t taskId) const {
        std::lock_guard lock(s_signalLock);
        // Looks at marks alone. A task requested with FILECLI_REQUEST_POST_EVENT produces a posted
        // entry as well, which does not count here.
        for (const Signal& s : m_signals)
            if (s.mark == taskId && !s.posted)
                return true;
        return false;
    }

    CExeFileTestDir m_dir;
    // The initializer uses m_dir, so m_dir has to stay declared above it.
    std::u16string m_path = m_dir.Path("Qv.dat");
    ExeArchive* m_archive = nullptr;
    CFcLoopbackNet m_net;
    CFcServer* m_server = nullptr;
    std::vector<Signal> m_signals;
    bool m_started = false;
};

}   // namespace

TEST_F(FileCliTest, BaseIdsExpandToDependenciesFirstEachFileOnce) {
    // Each record is a current file id, its base id and the base ids it depends on. Base 0x2000
    // therefore needs 0x2005, through 0x2100 also 0x2101, and through 0x2200 also 0x2202.
    SetTable({{0x2005, 0x2000, 0x2100}, {0x2101, 0x2100, 0x2200}, {0x2202, 0x2200}});
    const Bytes a = Noise(3000, 1), b = Noise(5000, 2), c = Noise(700, 3);
    m_server->AddFile(0x2005, a);
    m_server->AddFile(0x2101, b);
    m_server->AddFile(0x2202, c);
    Start();
    uint32_t first[] = {0x2000};
    uint32_t second[] = {0x2100, 0x2200};
    uint32_t task1 = FileCliRequest(first, 1, 1 | FILECLI_REQUEST_POST_EVENT);
    uint32_t task2 = FileCliRequest(second, 2, 1);
    EXPECT_NE(task1, task2);
    EXPECT_NE(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);
    Run();

    // The table goes first because base ids mean nothing without it, then the deepest dependency
    // and last the file that was asked for. The second task adds no entries, since the first
    // already needs both of its files.
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE, 0x2202, 0x2101, 0x2005}));
    EXPECT_EQ(Stored(0x2005), a);
    EXPECT_EQ(Stored(0x2101), b);
    EXPECT_EQ(Stored(0x2202), c);
    EXPECT_EQ(Stored(0x2000), a) << "the base id opens the current version";
    EXPECT_EQ(Group(0x2005), std::make_pair(0x2000u, 0x2005u));
    EXPECT_EQ(Group(0x2200), std::make_pair(0x2200u, 0x2202u));
    // The saved copy of a download is gone once the file itself has been stored.
    EXPECT_FALSE(ExeArchiveFileExists(m_archive, 0x2005, FCSTORE_SAVED_STREAM));
    EXPECT_TRUE(Signalled(task1));
    EXPECT_TRUE(Signalled(task2));
    // Both tasks are marked, but only task1 asked for an event, so exactly one entry is posted.
    EXPECT_EQ(
        std::count_if(m_signals.begin(), m_signals.end(), [](const Signal& s) { return s.posted; }),
        1);
    EXPECT_EQ(FileCliGetTaskState(task1), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);

    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.totalFileCount, 4u) << "three files and the table file";
    EXPECT_EQ(progress.downloadIndex, 4u);
    EXPECT_EQ(progress.bloatIndex, 4u);
    EXPECT_EQ(progress.skipped, 0u);
    EXPECT_EQ(progress.counting, 0u);
    uint32_t program = 0;
    EXPECT_EQ(FileCliGetProgramState(&program), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(program, PROGRAM_FILE);

    // Asked again, everything is present: done in the same call, nothing sent.
    m_signals.clear();
    // The signal is checked before Run, which shows that the task finished inside the request
    // call. The sent count stays at 4: the table and three files.
    uint32_t again = FileCliRequest(first, 1, 2);
    EXPECT_TRUE(Signalled(again));
    EXPECT_EQ(FileCliGetTaskState(again), FILECLI_STATE_COMPLETE);
    Run();
    EXPECT_EQ(Requested().size(), 4u);
    EXPECT_EQ(m_server->m_sent.size(), 4u);
}

TEST_F(FileCliTest, NoDependenciesAndAllFilesFlags) {
    SetTable({{0x2005, 0x2000, 0x2100}, {0x2101, 0x2100}, {0x2301, 0x2300}});
    for (uint32_t id : {0x2005u, 0x2101u, 0x2301u})
        m_server->AddFile(id, Noise(900, id));
    Start();
    uint32_t base[] = {0x2000};
    (void)FileCliRequest(base, 1, FILECLI_REQUEST_NO_DEPENDENCIES);
    Run();
    // Just 0x2005 is fetched although its record names base 0x2100, whose file is not in the
    // archive.
    EXPECT_EQ(RequestedApartFromTable(), std::vector<uint32_t>{0x2005});
    (void)FileCliRequest(nullptr, 0, FILECLI_REQUEST_ALL_FILES);
    Run();
    // The request for all files takes no ids and adds the two files not yet stored; 0x2005 is not
    // asked for a second time.
    EXPECT_EQ(RequestedApartFromTable(), (std::vector<uint32_t>{0x2005, 0x2101, 0x2301}));
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);
}

TEST_F(FileCliTest, HigherPriorityTasksAreSentFirst) {
    SetTable({{0x2001, 0x2000}, {0x2101, 0x2100}, {0x2201, 0x2200}, {0x2301, 0x2300}});
    for (uint32_t id : {0x2001u, 0x2101u, 0x2201u, 0x2301u})
        m_server->AddFile(id, Noise(500, id));
    // Made before any server is current: they wait, and are sent by priority once it is.
    uint32_t ids[] = {0x2000, 0x2100, 0x2200, 0x2300};
    // Init is called directly because Start would also pump the network, and the server would then
    // be current before the requests are made.
    FileCliInit(m_archive, 0, true);
    m_started = true;
    // With no task open, the state for id 0 reads as complete.
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);
    (void)FileCliRequest(&ids[0], 1, 0);
    (void)FileCliRequest(&ids[1], 1, 1);
    (void)FileCliRequest(&ids[2], 1, 2);
    (void)FileCliRequest(&ids[3], 1, 1);
    FileCliProgress progress;
    EXPECT_NE(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
    // The table has not arrived, so base ids cannot be turned into files yet and the progress is
    // expected to say it is still counting.
    EXPECT_EQ(progress.counting, 1u);
    Run();
    // Priority 2 goes first and priority 0 last. The two tasks of priority 1 keep the order in
    // which they were made, 0x2100 before 0x2300.
    EXPECT_EQ(RequestedApartFromTable(), (std::vector<uint32_t>{0x2201, 0x2101, 0x2301, 0x2001}));
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);
}

TEST_F(FileCliTest, UrgentRequestRaisesWaitingFilesWithTheirDependencies) {
    SetTable({{0x2005, 0x2000, 0x2100}, {0x2101, 0x2100}, {0x2201, 0x2200}});
    m_server->AddFile(0x2201, Noise(100, 1));
    Start();
    uint32_t warm[] = {0x2200};   // loads the table
    (void)FileCliRequest(warm, 1, 2);
    Run();
    // The server stops answering, so the files stay queued and their priorities can be read at
    // leisure.
    m_server->m_faults = FC_SERVER_FAULT_SILENT;
    uint32_t base[] = {0x2000};
    uint32_t slow = FileCliRequest(base, 1, 0);
    EXPECT_EQ(FcArchiveGetPriority(0x2005), 0u);
    EXPECT_EQ(FcArchiveGetPriority(0x2101), 0u);
    // This task leaves dependencies out, yet 0x2101 must rise as well: 0x2005 is waiting on it,
    // and raising one alone would leave the urgent file held up by a slow one.
    uint32_t urgent = FileCliRequest(base, 1, 2 | FILECLI_REQUEST_NO_DEPENDENCIES);
    EXPECT_EQ(FcArchiveGetPriority(0x2005), 2u);
    EXPECT_EQ(FcArchiveGetPriority(0x2101), 2u) << "needed by the raised file";
    FileCliCancelTask(urgent);
    FileCliCancelTask(slow);
    // Priority 0 is both what the slow task asked for and what a file reads when no task wants it,
    // so these checks show that the raise to 2 was undone.
    EXPECT_EQ(FcArchiveGetPriority(0x2005), 0u);
    EXPECT_EQ(FcArchiveGetPriority(0x2101), 0u);
}

TEST_F(FileCliTest, DeltaDownloadDecodesAgainstTheOlderVersion) {
    const Bytes old = Noise(6000, 7);
    // The new version changes the 100 bytes at 1000 to 1099 and appends 300 more, giving 6300
    // bytes that mostly match the old 6000.
    Bytes now = old;
    for (uint32_t i = 1000; i < 1100; ++i)
        now[i] ^= 0x5A;
    now.insert(now.end(), 300, 9);
    Put(0x3001, old);
    // Linking makes 0x3001 the version that base 0x3000 opens, so the client has an older copy to
    // offer as a delta source. The server gets the same old bytes below, as it has to build the
    // delta from them.
    ASSERT_TRUE(ExeArchiveLinkFile(m_archive, 0x3000, 0x3001));
    SetTable({{0x3002, 0x3000}});
    m_server->AddFile(0x3001, old);
    m_server->AddFile(0x3002, now);
    Start();
    uint32_t base[] = {0x3000};
    uint32_t task = FileCliRequest(base, 1, 2);
    Run();

    // Entries of m_sent pair the file id with the id the delta was made against; 0 in the second
    // place means the whole file was sent.
    ASSERT_EQ(m_server->m_sent.back(), std::make_pair(0x3002u, 0x3001u)) << "sent as a delta";
    EXPECT_EQ(Stored(0x3002), now);
    EXPECT_EQ(Stored(0x3000), now);
    EXPECT_EQ(Group(0x3002), std::make_pair(0x3000u, 0x3002u));
    EXPECT_FALSE(ExeArchiveFileExists(m_archive, 0x3001, 0)) << "the old version is gone";
    EXPECT_FALSE(ExeArchiveFileExists(m_archive, 0x3001 | DELTA, 0));
    EXPECT_TRUE(Signalled(task));
}

// A dependency table that arrives as a delta against the stored one: a base id it no longer names
// leaves the archive with its file id and their delta ids; one it still names stays as it was.
TEST_F(FileCliTest, TableDeltaDropsTheFilesOfRemovedBaseIds) {
    constexpr uint32_t OLD_TABLE = DEP_FILE - 1;
    const Bytes oldTable = DepImage({{0x2001, 0x2000}, {0x2101, 0x2100}});
    Put(OLD_TABLE, oldTable);
    ASSERT_TRUE(ExeArchiveLinkFile(m_archive, FILECLI_BASE_DEPENDENCIES, OLD_TABLE));
    for (uint32_t fileId : {0x2001u, 0x2101u}) {
        Put(fileId, Noise(500, fileId));
        // In this test each base id is one below its file id, so 0x2001 is linked to base 0x2000.
        ASSERT_TRUE(ExeArchiveLinkFile(m_archive, fileId - 1, fileId));
    }
    // Older versions kept as delta sources of both bases.
    for (uint32_t deltaId : {0x2000u | DELTA, 0x2100u | DELTA}) {
        Put(deltaId, Noise(300, deltaId));
        // The content is written under the base id with the delta bit, and the file id with that
        // bit is linked to it: 0x2000 | DELTA gains the partner 0x2001 | DELTA.
        ASSERT_TRUE(ExeArchiveLinkFile(m_archive, (deltaId + 1) | DELTA, deltaId));
    }
    m_server->AddFile(OLD_TABLE, oldTable);
    SetTable({{0x2101, 0x2100}});
    Start();
    uint32_t base[] = {0x2100};
    (void)FileCliRequest(base, 1, 2);
    Run();

    // The table is the last thing sent, because the one requested file, 0x2101, is already in the
    // archive.
    ASSERT_EQ(m_server->m_sent.back(), std::make_pair(DEP_FILE, OLD_TABLE)) << "sent as a delta";
    for (uint32_t id : {0x2000u, 0x2001u, 0x2000u | DELTA, 0x2001u | DELTA}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        EXPECT_EQ(Group(id), std::make_pair(0u, 0u));
    }
    // Noise with the same size and seed rebuilds what was put there at the start, so this shows
    // the surviving file was left untouched.
    EXPECT_EQ(Stored(0x2100), Noise(500, 0x2101));
    EXPECT_EQ(Group(0x2101), std::make_pair(0x2100u, 0x2101u));
    EXPECT_EQ(Group(0x2100 | DELTA), std::make_pair(0x2100u | DELTA, 0x2101u | DELTA));
    EXPECT_EQ(Group(FILECLI_BASE_DEPENDENCIES),
              std::make_pair(uint32_t(FILECLI_BASE_DEPENDENCIES), DEP_FILE));
}

// A storing pass works one record and says so: the in-game throttle pauses between passes.
TEST_F(FileCliTest, EachStoringPassStoresOneFile) {
    const Bytes a = Noise(700, 1), b = Noise(900, 2);
    SetTable({{0x2001, 0x2000}, {0x2101, 0x2100}, {0x2201, 0x2200}});
    m_server->AddFile(0x2001, a);
    m_server->AddFile(0x2101, b);
    m_server->AddFile(0x2201, Noise(100, 3));
    Start();
    uint32_t first[] = {0x2200};   // loads the table
    (void)FileCliRequest(first, 1, 1);
    Run();
    uint32_t bases[] = {0x2000, 0x2100};
    (void)FileCliRequest(bases, 2, 1);
    // Only the network runs here. Run would store as well, and the passes below could no longer be
    // counted.
    for (int i = 0; i < 10; ++i)
        m_net.Pump();   // both arrive; nothing stores them yet
    ASSERT_TRUE(Stored(0x2001).empty() && Stored(0x2101).empty());
    // A pass that stored a file returns 3, and the pass that finds nothing left returns 0. Which
    // of the two files goes first is left open, so the check below asks that exactly one of them
    // is stored.
    EXPECT_EQ(FcArchiveRun(false), 3u);
    EXPECT_NE(Stored(0x2001).empty(), Stored(0x2101).empty()) << "one file per pass";
    EXPECT_EQ(FcArchiveRun(false), 3u);
    EXPECT_EQ(FcArchiveRun(false), 0u);
    EXPECT_EQ(Stored(0x2001), a);
    EXPECT_EQ(Stored(0x2101), b);
}

TEST_F(FileCliTest, BadCrcAsksForTheWholeFileThenDropsTheServer) {
    const Bytes old = Noise(4000, 7);
    Bytes now = old;
    now[10] ^= 1;
    Put(0x3001, old);
    ASSERT_TRUE(ExeArchiveLinkFile(m_archive, 0x3000, 0x3001));
    SetTable({{0x3002, 0x3000}, {0x3101, 0x3100}});
    m_server->AddFile(0x3001, old);
    m_server->AddFile(0x3002, now);
    m_server->AddFile(0x3101, Noise(100, 1));
    Start();
    uint32_t other[] = {0x3100};   // loads the table first
    (void)FileCliRequest(other, 1, 2);
    Run();
    // Cleared so that the entries below start with this file. The table and 0x3101 were already
    // fetched for the same reason.
    m_server->m_sent.clear();
    m_server->m_faults = FC_SERVER_FAULT_BAD_CRC;
    uint32_t base[] = {0x3000};
    uint32_t task = FileCliRequest(base, 1, 2);
    // Stepped by hand instead of with Run, so the state between the first and the second failure
    // can be seen. The first answer is a delta against 0x3001, the second the whole file.
    m_net.Pump();
    FileCliRunWork();   // first failure: asked again, whole
    m_net.Pump();
    ASSERT_EQ(m_server->m_sent.size(), 2u);
    EXPECT_EQ(m_server->m_sent[0], std::make_pair(0x3002u, 0x3001u));
    EXPECT_EQ(m_server->m_sent[1], std::make_pair(0x3002u, 0u)) << "the whole file";
    EXPECT_TRUE(m_server->Last()->open);
    FileCliRunWork();   // second failure: this server is given up
    m_net.Pump();
    // The connection in use at the start is closed, but the task stays open: it is not signalled
    // and nothing bad was stored.
    EXPECT_FALSE(m_server->m_conns.front()->open);
    EXPECT_FALSE(Signalled(task));
    EXPECT_TRUE(Stored(0x3002).empty());

    // A good copy from the next server completes the task.
    m_server->m_faults = 0;
    // Moves the loopback clock on so that the client connects again. The same server, now without
    // the bad crc, plays the next one.
    m_net.Tick(60000);
    Run();
    EXPECT_EQ(Stored(0x3002), now);
    EXPECT_TRUE(Signalled(task));
}

TEST_F(FileCliTest, CancelKeepsTheRequestsUpToTheAcknowledgedFile) {
    const uint32_t files[] = {0x2001, 0x2101, 0x2201, 0x2301};
    SetTable(
        {{0x2001, 0x2000}, {0x2101, 0x2100}, {0x2201, 0x2200}, {0x2301, 0x2300}, {0x2401, 0x2400}});
    m_server->AddFile(0x2401, Noise(100, 1));
    // Larger than the server's window together: it is still sending one of the first two when
    // the cancel arrives, and names that one.
    const Bytes contents[] = {Noise(6000, 1), Noise(20000, 2), Noise(3000, 3), Noise(3000, 4)};
    for (uint32_t i = 0; i < 4; ++i)
        m_server->AddFile(files[i], contents[i]);
    Start();
    uint32_t other[] = {0x2400};   // loads the table first
    (void)FileCliRequest(other, 1, 2);
    Run();
    uint32_t ids[] = {0x2000, 0x2100, 0x2200, 0x2300};
    uint32_t task = FileCliRequest(ids, 4, 1);
    FcServerConn* conn = m_server->Last();
    ASSERT_LT(conn->sendPos, conn->sending.size());
    // Points at the file being sent when the cancel goes out. An id that is not in the list would
    // give files + 4 and fail the bound below, so the check also proves that the id is one of the
    // first two.
    const uint32_t* inTransfer = std::find(files, files + 4, conn->sendingId);
    ASSERT_LT(inTransfer, files + 2);
    EXPECT_EQ(FcArchiveGetPriority(0x2301), 1u);
    FileCliCancelTask(task);
    // A cancelled task reads as complete at once, yet it is never signalled, as the end of this
    // part checks.
    EXPECT_EQ(FileCliGetTaskState(task), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FcArchiveGetPriority(0x2301), 0u) << "nobody waits for it any more";
    Run();

    EXPECT_EQ(m_server->Received(FCMSG_C_CANCEL).size(), 1u);
    for (uint32_t i = 0; i < 4; ++i) {
        // Pointers into the same array compare by request order. If the second file is in
        // transfer, indexes 0 and 1 must be stored and 2 and 3 must not.
        if (files + i <= inTransfer)
            EXPECT_EQ(Stored(files[i]), contents[i]) << "delivered up to the named file";
        else
            EXPECT_TRUE(Stored(files[i]).empty()) << "dropped after it";
    }
    EXPECT_TRUE(conn->open);
    EXPECT_FALSE(Signalled(task));

    // Dropped requests are asked again only when a new task needs them.
    size_t before = RequestedApartFromTable().size();
    uint32_t again = FileCliRequest(&ids[3], 1, 0);
    Run();
    std::vector<uint32_t> requested = RequestedApartFromTable();
    EXPECT_EQ(std::vector<uint32_t>(requested.begin() + ptrdiff_t(before), requested.end()),
              std::vector<uint32_t>{0x2301});
    EXPECT_EQ(Stored(0x2301), contents[3]);
    EXPECT_TRUE(Signalled(again));
}

TEST_F(FileCliTest, LowPriorityDownloadSavedAtShutdownIsStoredOnTheNextStart) {
    SetTable({{0x2001, 0x2000}, {0x2101, 0x2100}});
    const Bytes low = Noise(2500, 5), high = Noise(1500, 6);
    m_server->AddFile(0x2001, low);
    m_server->AddFile(0x2101, high);
    Start();
    FileCliSetMode(1);   // only priority 1 and up is stored
    uint32_t lowBase[] = {0x2000}, highBase[] = {0x2100};
    uint32_t lowTask = FileCliRequest(lowBase, 1, 0);
    uint32_t highTask = FileCliRequest(highBase, 1, 1);
    Run();
    EXPECT_EQ(Stored(0x2101), high);
    EXPECT_TRUE(Signalled(highTask));
    EXPECT_FALSE(Signalled(lowTask));
    EXPECT_TRUE(Stored(0x2001).empty());
    EXPECT_FALSE(Stored(0x2001, FCSTORE_SAVED_STREAM).empty()) << "received and kept";
    Stop();
    ASSERT_TRUE(ExeFileTestArchiveQuiet(m_archive));

    // Taken after the first run so that the second start can be held to sending nothing. The
    // signals are cleared too, so a mark left from the first start cannot pass for the new task's.
    size_t sent = m_server->m_sent.size();
    m_signals.clear();
    Start();
    uint32_t task = FileCliRequest(lowBase, 1, 0);
    Run();
    // The second start makes no FileCliSetMode call, and the priority 0 file held back before is
    // now stored from its saved copy, which then disappears.
    EXPECT_EQ(Stored(0x2001), low);
    EXPECT_TRUE(Stored(0x2001, FCSTORE_SAVED_STREAM).empty());
    EXPECT_EQ(Group(0x2001), std::make_pair(0x2000u, 0x2001u));
    EXPECT_TRUE(Signalled(task));
    EXPECT_EQ(m_server->m_sent.size(), sent) << "nothing downloaded again, not even the table";
    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.skipped, 1u);
}

TEST_F(FileCliTest, DamagedSavedDownloadIsFetchedAgain) {
    SetTable({{0x2001, 0x2000}});
    const Bytes content = Noise(800, 5);
    m_server->AddFile(0x2001, content);
    // 64 bytes are 52 of payload and a 12-byte trailer, written before Start so that the client
    // finds them in the archive.
    Bytes saved(64, 0);
    FcPutU32(saved.data() + 52, 1);      // crc
    FcPutU32(saved.data() + 56, 5000);   // uncompressed
    FcPutU32(saved.data() + 60, 4000);   // compressed: far more than the 52 bytes there
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveStreamWrite(m_archive, 0x2001, FCSTORE_SAVED_STREAM, saved.data(),
                                      uint32_t(saved.size()), 0, &opened));
    ExeArchiveStreamClose(m_archive, 0x2001, FCSTORE_SAVED_STREAM, &opened);
    Start();
    uint32_t base[] = {0x2000};
    uint32_t task = FileCliRequest(base, 1, 2);
    Run();
    EXPECT_EQ(Stored(0x2001), content);
    EXPECT_TRUE(Signalled(task));
}

TEST_F(FileCliTest, TheClientsOwnTasksSignalNoCaller) {
    // A caller on a fresh context numbers its tasks from 1, as the client numbers the task that
    // fetches the dependency table on its own context.
    FreshContext fresh;
    SetTable({{0x2001, 0x2000}});
    m_server->AddFile(0x2001, Noise(900, 7));
    Start();
    FileCliSetMode(1);   // the caller's file is received but not stored: its task stays open
    uint32_t base[] = {0x2000};
    uint32_t task = FileCliRequest(base, 1, 0);
    // The test depends on this number: the caller's task must have the same id as the client's own
    // table task, or a signal reaching the wrong caller would go unnoticed below.
    ASSERT_EQ(task, 1u);
    Run();
    EXPECT_EQ(TimesRequested(DEP_FILE), 1) << "the table task ran and finished";
    EXPECT_FALSE(Stored(0x2001, FCSTORE_SAVED_STREAM).empty());
    EXPECT_TRUE(m_signals.empty());
    EXPECT_NE(FileCliGetTaskState(task), FILECLI_STATE_COMPLETE);
    // Stopped here because fresh is destroyed at the end of the test body, before TearDown runs,
    // and the client should shut down while that context still exists.
    Stop();
}

TEST(FcSaved, TrailerIsCheckedAgainstTheBytes) {
    struct Case {
        uint32_t bytes;   // total, trailer included
        uint32_t output, compressed;
        bool ok;
    };
    // The payload length is the compressed size, or the output size when that is 0, and rounded up
    // to 4 it must fill everything before the 12-byte trailer. In 24 bytes that space is 12: a
    // payload of 9 rounds up to 12 and fits, while 3 would leave 9 bytes of padding.
    const Case cases[] = {
        {24, 10, 9, true},   // 9 payload bytes, 3 zeros, trailer
        {24, 12, 0, true},   // stored uncompressed
        {20, 8, 0, true},
        {24, 10, 13, false},   // payload runs into the trailer
        {24, 3, 0, false},     // more than 3 bytes of padding
        {24, 0, 0, false},     // empty
        {24, 8, 9, false},     // compressed larger than its output
        {22, 10, 9, false},    // not a multiple of 4
        {12, 0, 0, false},     // trailer only
        {8, 0, 0, false},      // shorter than a trailer
        {24, FCMSG_MAX_FILE_BYTES + 1, 12, false},
    };
    for (const Case& c : cases) {
        Bytes data(c.bytes, 0);
        // The 8-byte case has no room for a trailer, and its offset would wrap below zero, so
        // those bytes stay zero.
        if (c.bytes >= FCSTORE_TRAILER_BYTES) {
            uint8_t* trailer = data.data() + c.bytes - FCSTORE_TRAILER_BYTES;
            FcPutU32(trailer, 0xC0FFEE);
            FcPutU32(trailer + 4, c.output);
            FcPutU32(trailer + 8, c.compressed);
        }
        FcSavedDownload saved = {};
        EXPECT_EQ(FcSavedParse(data.data(), c.bytes, &saved), c.ok)
            << c.bytes << " " << c.output << " " << c.compressed;
        if (c.ok) {
            EXPECT_EQ(saved.crc, 0xC0FFEEu);
            // The parser reports the bytes actually present, not the expanded size: 9 for the
            // first case and 12 for the second.
            EXPECT_EQ(saved.payloadBytes, c.compressed ? c.compressed : c.output);
        }
    }
}

// What a server sends is not trusted: repeats, stray acknowledgements and impossible sizes neither
// crash the client nor lose or duplicate a request.
TEST_F(FileCliTest, ServerMisbehaviourIsSurvived) {
    SetTable({{0x2001, 0x2000}, {0x2101, 0x2100}, {0x2201, 0x2200}});
    const Bytes a = Noise(900, 1), b = Noise(900, 2), c = Noise(900, 3);
    m_server->AddFile(0x2001, a);
    m_server->AddFile(0x2101, b);
    Start();
    uint32_t first[] = {0x2000};
    (void)FileCliRequest(first, 1, 2);
    Run();

    // The same file twice, and an acknowledgement of a cancel never sent ahead of two requests.
    m_net.Hold();
    m_server->SendMessage(m_server->Last(), FCMSG_S_CANCEL_ACK, Bytes(4, 0));
    uint32_t second[] = {0x2100};
    uint32_t task = FileCliRequest(second, 1, 2);
    m_server->PushFile(m_server->Last(), 0x2101);
    m_net.ReleaseHeld();
    Run();
    EXPECT_EQ(Stored(0x2101), b);
    EXPECT_TRUE(Signalled(task));
    EXPECT_EQ(TimesRequested(0x2101), 1);

    // A header whose compressed size exceeds the file's size: refused and asked for again.
    uint32_t third[] = {0x2200};
    task = FileCliRequest(third, 1, 2);   // the server lacks it for now and sends nothing
    Bytes header(16);
    FcPutU32(header.data(), 0x2201);
    FcPutU32(header.data() + 4, 10);
    FcPutU32(header.data() + 8, 40);
    FcPutU32(header.data() + 12, 0);
    // Published only after the request went unanswered, so the sole reply the client has seen is
    // the forged one, and asking again can now succeed.
    m_server->AddFile(0x2201, c);
    m_server->SendMessage(m_server->Last(), FCMSG_S_FILE_HEADER, header);
    // Exactly the 40 bytes that the header announced, so the header's sizes are what is wrong and
    // not the length of the data.
    m_server->SendMessage(m_server->Last(), FCMSG_S_FILE_DATA, Bytes(40, 7));
    Run();
    EXPECT_EQ(Stored(0x2201), c);
    EXPECT_TRUE(Signalled(task));
    EXPECT_EQ(TimesRequested(0x2201), 2);
}

TEST_F(FileCliTest, CorruptDependencyTableEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A single word that is not zero, whereas an image built by DepImage begins with a zero word.
    m_server->AddFile(DEP_FILE, Bytes{1, 0, 0, 0});
    // The threadsafe style runs the statement in a child process that repeats the test from its
    // start. Start therefore never runs in the parent, m_started stays false and TearDown has no
    // client to stop.
    EXPECT_DEATH(
        {
            Start();
            uint32_t base[] = {0x2000};
            (void)FileCliRequest(base, 1, 2);
            Run();
        },
        "File 0x1105:0x1001 corrupt \\(2\\)");
}

// A file whose expansion needs the client context waits for FileCliFlush there, while the timer
// worker stores the rest; its task completes only once the hook has returned.
TEST_F(FileCliTest, ClientExpansionRunsInFlushBeforeItsTaskCompletes) {
    SetTable({{0x2001, 0x2000}, {0x2101, 0x2100}});
    const Bytes map = MapFile(1500, 1), plain = Noise(900, 2);
    m_server->AddFile(0x2001, map);
    m_server->AddFile(0x2101, plain);
    DnExpandStubSetFlags("MAPX", FILECLI_EXPAND_CLIENT | FILECLI_EXPAND_DEFERRABLE);
    // Makes the expanded content 5 bytes longer than what was sent, so the checks below can tell
    // the expander's output from the raw download.
    DnExpandStubSetAppend("+grid");
    Start();
    uint32_t ids[] = {0x2000, 0x2100};
    s_hookTask = FileCliRequest(ids, 2, 1);
    Run();
    EXPECT_EQ(Stored(0x2101), plain);
    EXPECT_TRUE(Stored(0x2001).empty());
    // The file has arrived but is parked on the client list: not stored, not yet seen by the hook,
    // and holding its task open although 0x2101 is done.
    EXPECT_EQ(FcArchiveGetList(0x2001), FCSTORE_LIST_CLIENT);
    EXPECT_TRUE(HookCalls(0x2001).empty());
    EXPECT_FALSE(Signalled(s_hookTask));

    // Flush returns 1 after expanding the waiting file and 0 when it finds nothing to do.
    EXPECT_EQ(FileCliFlush(), 1);
    const std::vector<HookCall> calls = HookCalls(0x2001);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].taskComplete) << "the task outlived the hook";
    EXPECT_TRUE(Signalled(s_hookTask));
    Bytes expanded = map;
    expanded.insert(expanded.end(), {'+', 'g', 'r', 'i', 'd'});
    EXPECT_EQ(Stored(0x2001), expanded);
    EXPECT_EQ(Stored(0x2000), expanded) << "the base id opens the expanded content";
    EXPECT_EQ(FileCliFlush(), 0) << "nothing left for the client context";
    std::vector<std::string> recorded = StubTakeCalls();
    // The expander is given the size as received, 1500, and runs once; the appended text shows up
    // only in the stored result.
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "DnBloat(0x2001, 1500)"), 1);
    EXPECT_EQ(TimesRequested(0x2001), 1);
}

TEST_F(FileCliTest, FailedClientExpansionFetchesTheWholeFileAgain) {
    SetTable({{0x2001, 0x2000}});
    const Bytes map = MapFile(1200, 3);
    m_server->AddFile(0x2001, map);
    DnExpandStubSetFlags("MAPX", FILECLI_EXPAND_CLIENT);
    DnExpandStubSetFailures(1);
    FreshContext fresh;   // the client context has one: the file is asked again on it
    Start();
    uint32_t base[] = {0x2000};
    uint32_t task = FileCliRequest(base, 1, 1);
    Run();
    // The one failure set up above is used here: nothing is stored, the task stays open, and the
    // next Run downloads the file again.
    EXPECT_EQ(FileCliFlush(), 0);
    EXPECT_TRUE(Stored(0x2001).empty());
    EXPECT_FALSE(Signalled(task));
    Run();
    EXPECT_EQ(TimesRequested(0x2001), 2);
    ASSERT_EQ(m_server->m_sent.back(), std::make_pair(0x2001u, 0u)) << "asked whole";
    EXPECT_EQ(FcArchiveGetList(0x2001), FCSTORE_LIST_CLIENT) << "arrived again, still waiting";
    EXPECT_EQ(FileCliFlush(), 1);
    EXPECT_EQ(Stored(0x2001), map);
    EXPECT_TRUE(Signalled(task));
    // The hook ran for the failed attempt as well as for the good one.
    EXPECT_EQ(HookCalls(0x2001).size(), 2u);
}

// Closing the client context saves what waits for it; with no client context such files stay
// saved (neither expanded elsewhere nor fetched again) until a start that has one.
TEST_F(FileCliTest, ClosedClientContextKeepsItsFilesForTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetTable({{0x2001, 0x2000}});
    const Bytes map = MapFile(1000, 4);
    m_server->AddFile(0x2001, map);
    DnExpandStubSetFlags("MAPX", FILECLI_EXPAND_CLIENT);
    Start();
    uint32_t base[] = {0x2000};
    uint32_t task = FileCliRequest(base, 1, 1);
    Run();
    // Closes the event context without shutting the client down, so the checks that follow see a
    // running client that has no client context.
    CloseContext();
    EXPECT_FALSE(Stored(0x2001, FCSTORE_SAVED_STREAM).empty());
    Run();
    EXPECT_TRUE(HookCalls(0x2001).empty());
    EXPECT_EQ(TimesRequested(0x2001), 1);
    EXPECT_NE(FileCliGetTaskState(task), FILECLI_STATE_COMPLETE);
    EXPECT_DEATH((void)FileCliFlush(), "s_clientContext");
    // The quit handler was already consumed, so this only shuts the client down. The Start below
    // gives it a client context again.
    Stop();

    Start();
    task = FileCliRequest(base, 1, 1);
    Run();
    EXPECT_EQ(FileCliFlush(), 1);
    EXPECT_EQ(Stored(0x2001), map);
    EXPECT_TRUE(Signalled(task));
    EXPECT_EQ(TimesRequested(0x2001), 1) << "not downloaded again";
}

TEST_F(FileCliTest, FlushWithoutArchiveOrOffTheClientContext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without an archive nothing can be waiting, and Flush answers 0 instead of stopping the
    // program.
    FileCliInit(nullptr, 0, true);
    m_started = true;
    EXPECT_EQ(FileCliFlush(), 0);
    Stop();
    Start();
    s_activeContext = 0x6000;
    EXPECT_DEATH((void)FileCliFlush(), "s_clientContext == FcArchiveActiveContext");
    // Put back so that the shutdown in TearDown runs on the context the client was started with.
    s_activeContext = 0x5000;
}

// Not in manual mode: the timer thread stores what it can and hands the client's files over.
TEST_F(FileCliTest, TimerThreadStoresAndHandsClientFilesToFlush) {
    const Bytes plain = Noise(700, 5), map = MapFile(900, 6);
    // The table and both files are in the archive as saved downloads before the client starts, so
    // no file needs to come over the network.
    PutSaved(DEP_FILE, DepImage({{0x2001, 0x2000}, {0x2101, 0x2100}}));
    PutSaved(0x2001, plain);
    PutSaved(0x2101, map);
    DnExpandStubSetFlags("MAPX", FILECLI_EXPAND_CLIENT);
    FileCliInit(m_archive, 0, false);
    m_started = true;
    uint32_t ids[] = {0x2000, 0x2100};
    // Set before any message is pumped, so the hook can look up the task when it runs.
    s_hookTask = FileCliRequest(ids, 2, 1);
    uint32_t programFileId = 0;
    for (int i = 0; i < 50 && FileCliGetProgramState(&programFileId) != FILECLI_STATE_COMPLETE; ++i)
        m_net.Pump();   // the hello; the rest needs no transfer
    ASSERT_EQ(programFileId, PROGRAM_FILE);
    auto waitFor = [](auto done) {   // bounded; done may act, so it is asked once per round
        // Up to 2000 rounds of 5 ms, so at least about 10 seconds before giving up.
        for (int i = 0; i < 2000; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(waitFor([] {
        // Both halves are needed: the map file has been handed to the client list and the plain
        // file has been through the hook. The second also makes the [0] access below valid.
        return FcArchiveGetList(0x2101) == FCSTORE_LIST_CLIENT && !HookCalls(0x2001).empty();
    }));
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_NE(HookCalls(0x2001)[0].thread, self);
    EXPECT_TRUE(HookCalls(0x2101).empty());
    // The condition itself does the flushing, and the wait ends on the first 1, so the file is
    // expanded once, on this thread.
    ASSERT_TRUE(waitFor([] { return FileCliFlush() == 1; }));   // 0 while the timer is busy
    ASSERT_EQ(HookCalls(0x2101).size(), 1u);
    EXPECT_EQ(HookCalls(0x2101)[0].thread, self);
    EXPECT_FALSE(HookCalls(0x2101)[0].taskComplete);
    // Polled instead of checked once, because the signal can come from the timer thread some time
    // after Flush has returned.
    EXPECT_TRUE(waitFor([&] { return Signalled(s_hookTask); }));
    EXPECT_EQ(Stored(0x2001), plain);
    EXPECT_EQ(Stored(0x2101), map);
    EXPECT_TRUE(m_server->Received(FCMSG_C_REQUEST).empty()) << "all from saved downloads";
}
