// Event record files: the bytes the recorder writes and the parser reads back, a context's
// recording saved as it ends and replayed by a playback context, and the damaged, truncated and
// foreign files a playback meets.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "base/testing/Testing.h"
#include "engine/event/EventInt.h"
#include "engine/event/tests/EventFixture.h"

namespace {

// The file manager writes in the background: a saved file is read once it is all there.
bool Written(const CTestScratch& dir, const char* name, uint64_t bytes) {
    return TestWaitUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(dir.Posix(name), error) >= bytes && !error;
    });
}

std::vector<uint8_t> Saved(const EvtRec& rec, const CTestScratch& dir) {
    EXPECT_EQ(EvtRecSave(&rec, dir.Path("rec.evt").c_str()), 1u);
    EXPECT_TRUE(Written(dir, "rec.evt", 8 + rec.total));
    return dir.Read("rec.evt");
}

std::vector<uint8_t> Header(uint32_t signature = EVT_REC_SIGNATURE,
                            uint32_t buildId = ProductGetBuildId()) {
    std::vector<uint8_t> bytes(8);
    memcpy(bytes.data(), &signature, 4);
    memcpy(bytes.data() + 4, &buildId, 4);
    return bytes;
}

}   // namespace

TEST(EvtRec, WritesTheHeaderAndEachRecordInItsOwnSize) {
    CTestScratch dir;
    EvtRec rec;
    EvtRecInit(&rec);
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_QUIT, 0, nullptr, 1), 1u);
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_APP, 0, nullptr, 0), 1u);   // variable and empty
    const uint32_t ms = 0x11223344;
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_TICK, 4, &ms, 1), 1u);
    EXPECT_EQ(rec.total, 1u + 3u + 5u);

    std::vector<uint8_t> want = Header();
    want.insert(want.end(), {0x86, 35, 0, 0, 0x81, 0x44, 0x33, 0x22, 0x11});
    const std::vector<uint8_t> file = Saved(rec, dir);
    EXPECT_EQ(file, want);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "rtve");
}

TEST(EvtRec, ALargeRecordGetsABufferOfItsOwnSizeAndAnOverlongOneIsRefused) {
    EvtRec rec;
    EvtRecInit(&rec);
    std::vector<uint8_t> payload(70000, 0x5A);
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_APP, 100, payload.data(), 1), 1u);
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_APP, 9000, payload.data(), 1), 1u);
    ASSERT_EQ(rec.blocks.size(), 2u);
    EXPECT_EQ(rec.blocks[0].capacity, 8192u);
    EXPECT_EQ(rec.blocks[1].capacity, 9216u);   // 9003 bytes rounded up to 1024
    EXPECT_EQ(rec.blocks[1].used, 9003u);
    // A length past 16 bits cannot be written: refused, never wrapped.
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_APP, 65536, payload.data(), 1), 0u);
    EXPECT_EQ(rec.total, 103u + 9003u);

    EvtRecSetLimit(&rec, rec.total + 4);
    const uint32_t word = 0;
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_TICK, 4, &word, 1), 0u);   // 5 bytes
    EXPECT_EQ(EvtRecWrite(&rec, EVENT_QUIT, 0, nullptr, 1), 1u);
    EvtRecClear(&rec);
    EXPECT_EQ(rec.total, 0u);
    EXPECT_TRUE(rec.blocks.empty());
}

TEST(EvtRec, ParsingStopsAtADamagedRecordAndBeforeAnIncompleteOne) {
    LogQueueReader* log = LogQueueCreate(0);
    const std::vector<uint8_t> bytes = {0x86, 0x23, 3, 0, 'a', 'b', 'c', 42, 0x01, 0x02};
    const uint8_t* at = bytes.data();
    const uint8_t* term = bytes.data() + bytes.size();
    uint32_t id = 99, size = 99, source = 99;
    EXPECT_TRUE(EvtRecParse(&at, term, &id, &size, &source));
    EXPECT_EQ(id, uint32_t(EVENT_QUIT));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(source, 1u);
    const void* payload = EvtRecParse(&at, term, &id, &size, &source);
    ASSERT_TRUE(payload);
    EXPECT_EQ(std::string(static_cast<const char*>(payload), size), "abc");
    EXPECT_EQ(source, 0u);
    const uint8_t* damaged = at;
    EXPECT_FALSE(EvtRecParse(&at, term, &id, &size, &source));
    EXPECT_EQ(at, damaged);
    EXPECT_EQ(TestLogTake(log), (std::vector<std::u16string>{u"Event log file invalid"}));

    // A tick cut in its payload, a variable record cut in its length: nothing, nothing moved.
    for (const std::vector<uint8_t>& tail :
         {std::vector<uint8_t>{0x81, 1, 2}, std::vector<uint8_t>{0x23, 5}}) {
        const uint8_t* start = tail.data();
        EXPECT_FALSE(EvtRecParse(&start, tail.data() + tail.size(), &id, &size, nullptr));
        EXPECT_EQ(start, tail.data());
    }
    LogQueueDestroy(log);
}

TEST(EvtRec, AHeaderIsValidOnlyWithTheSignatureAndThisBuild) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t valid, buildId;
        ptrdiff_t advanced;
    };
    const Case cases[] = {
        {Header(), 1, ProductGetBuildId(), 8},
        {Header(EVT_REC_SIGNATURE, 7), 0, 7, 8},
        {Header(0x12345678), 0, 0, 8},
        {std::vector<uint8_t>(7, 0), 0, 0, 0},   // too short to hold a header: not read
    };
    for (const Case& c : cases) {
        const uint8_t* at = c.bytes.data();
        uint32_t buildId = 99;
        EXPECT_EQ(EvtRecParseHeader(&at, c.bytes.data() + c.bytes.size(), &buildId), c.valid);
        EXPECT_EQ(buildId, c.buildId);
        EXPECT_EQ(at - c.bytes.data(), c.advanced);
    }
}

namespace {

class EvtRecordTest : public EventContextTest {
protected:
    static void LogAll(const EvtHandlerHdr* hdr, const void* payload) {
        std::string line = std::to_string(hdr->id) + "/" + std::to_string(hdr->flags);
        if (hdr->id == EVENT_APP) {
            EventAppHeader app;
            memcpy(&app, payload, sizeof(app));
            line += " app " + std::to_string(app.code);
        }
        Log(line);
    }
    static void Watch() {
        for (uint32_t id : {uint32_t(EVENT_TICK), uint32_t(EVENT_RENDER), uint32_t(EVENT_APP),
                            uint32_t(EVENT_QUIT), uint32_t(EVENT_RENDER_MISMATCH)})
            EventRegisterHandler(id, LogAll, 0);
    }

    // A live run of `frames` frames with one application event in each, recorded into `file`.
    void Record(const std::u16string& file, uint32_t frames, uint32_t postBytes = 0) {
        EventTestReset();   // the last run's quit
        s_onCreate = [] { Watch(); };
        static uint32_t s_postBytes;
        s_postBytes = postBytes;
        EventContextCreate(
            [](const EvtHandlerHdr* hdr, const void*) {
                Log("create " + std::to_string(hdr->bytes) + "/" + std::to_string(hdr->flags));
                s_onCreate();
            },
            4, "data", file.c_str());
        Step();
        EventContext* ctx = EventTestGetContext();
        std::vector<uint8_t> data(s_postBytes);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            EXPECT_EQ(EventPost(ctx, 1, 100 + frame, data.data(), uint32_t(data.size())), 1u);
            Step();
        }
        EventQuit();
        while (EventTestGetContextCount())
            Step();
    }
    void RecordWritten(const char* name, uint32_t frames) {
        Record(m_dir.Path(name), frames);
        EXPECT_TRUE(Written(m_dir, name, 64));
    }

    // The playback of `file` to its end.
    void Replay(const std::u16string& file) {
        EventTestReset();
        s_onCreate = [] { Watch(); };
        EventContextCreatePlayback(
            [](const EvtHandlerHdr* hdr, const void*) {
                Log("create " + std::to_string(hdr->bytes) + "/" + std::to_string(hdr->flags));
                EXPECT_EQ(EventContextIsPlayback(), 1u);
                s_onCreate();
            },
            file.c_str());
        for (uint32_t i = 0; i < 100 && EventTestGetContextCount(); ++i)
            Step();
        EXPECT_EQ(EventTestGetContextCount(), 0u);
    }

    CTestScratch m_dir;
};

}   // namespace

// The replay sees every recorded event in order, marked replayed with the recorded source flag, a
// frame a step, without the recorded quit, and with no event 7: its renders give what was
// recorded. It ends when the recording is exhausted.
TEST_F(EvtRecordTest, ARecordedRunReplaysEventForEventAndEndsWhenExhausted) {
    const std::u16string file = m_dir.Path("run.evt");
    RecordWritten("run.evt", 2);
    const std::vector<std::string> live = TakeLog();
    EXPECT_EQ(live, (std::vector<std::string>{"create 20/2", "1/2", "35/2 app 100", "2/2", "1/2",
                                              "35/2 app 101", "2/2", "6/2"}));
    const std::vector<uint8_t> bytes = m_dir.Read("run.evt");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "rtve");

    Replay(file);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20/3", "1/3", "35/3 app 100", "2/3",
                                                   "1/3", "35/3 app 101", "2/3", "6/0"}));
}

// Past 0x500000 bytes the recording is dropped: no file is left.
TEST_F(EvtRecordTest, ARecordingPastItsLimitLeavesNoFile) {
    Record(m_dir.Path("big.evt"), 90, 60000);
    TakeLog();
    EXPECT_FALSE(std::filesystem::exists(m_dir.Posix("big.evt")));
    Record(m_dir.Path("small.evt"), 80, 60000);   // 4.8 MB fit
    TakeLog();
    EXPECT_TRUE(Written(m_dir, "small.evt", 80 * 60000));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Posix("big.evt")));
}

// A damaged record ends what is replayed: it and all after it are dropped; a truncated tail is
// never queued.
TEST_F(EvtRecordTest, AReplayEndsBeforeADamagedRecordOrATruncatedTail) {
    RecordWritten("run.evt", 2);
    TakeLog();
    const std::vector<uint8_t> bytes = m_dir.Read("run.evt");
    // Find the second frame's application record (id 35 with the source flag, code 101).
    size_t second = 0;
    for (size_t at = 8; at + 7 < bytes.size(); ++at) {
        uint32_t code = 0;
        memcpy(&code, &bytes[at + 3], 4);
        if (bytes[at] == (0x80 | EVENT_APP) && code == 101)
            second = at;
    }
    ASSERT_NE(second, 0u);

    std::vector<uint8_t> damaged = bytes;
    damaged[second] = 0x80 | 42;
    m_dir.Write("damaged.evt", damaged);
    Replay(m_dir.Path("damaged.evt"));
    const std::vector<std::string> first = {"create 20/3", "1/3", "35/3 app 100", "2/3", "1/3"};
    std::vector<std::string> want = first;
    want.push_back("6/0");
    EXPECT_EQ(TakeLog(), want);

    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + ptrdiff_t(second) + 5);
    m_dir.Write("truncated.evt", truncated);
    Replay(m_dir.Path("truncated.evt"));
    EXPECT_EQ(TakeLog(), want);
}

TEST_F(EvtRecordTest, AFileOfAnotherBuildOrNoRecordFileEndsThePlayback) {
    std::vector<uint8_t> foreign = Header(EVT_REC_SIGNATURE, 7);
    foreign.push_back(0x86);
    m_dir.Write("foreign.evt", foreign);
    m_dir.Write("junk.evt", Header(0x12345678));
    struct Case {
        std::u16string file;
        std::string message;
    };
    const std::string name = [&] {
        std::u16string wide = m_dir.Path("foreign.evt");
        return std::string(wide.begin(), wide.end());
    }();
    const Case cases[] = {
        {m_dir.Path("foreign.evt"), "Incorrect build id for playback file '" + name +
                                        "': found 7, expected " +
                                        std::to_string(ProductGetBuildId())},
        {m_dir.Path("junk.evt"), "Invalid playback file '"},
        {m_dir.Path("missing.evt"), "Failed to open playback file '"},
    };
    for (const Case& c : cases) {
        ErrAssertSetRecordMode(true);
        Replay(c.file);
        EXPECT_EQ(ErrAssertRecordedCount(), 1u);
        EXPECT_EQ(std::string(ErrAssertLastRecorded()).rfind(c.message, 0), 0u)
            << ErrAssertLastRecorded();
        ErrAssertSetRecordMode(false);
        EXPECT_TRUE(TakeLog().empty());   // not even the recording's creation
    }
}

// A creation record too short for its header is a damaged recording, not our own misuse: it is
// dropped (no creation handler runs), the frames after it find no clock and are dropped too, and
// the playback ends with the recording.
TEST_F(EvtRecordTest, ACreationRecordShorterThanItsHeaderIsDropped) {
    std::vector<uint8_t> file = Header();
    file.insert(file.end(), {0x84, 3, 0, 'a', 'b', 'c', 0x81, 16, 0, 0, 0, 0x82, 16, 0, 0, 0});
    m_dir.Write("short.evt", file);
    Replay(m_dir.Path("short.evt"));
    EXPECT_TRUE(TakeLog().empty());
}
