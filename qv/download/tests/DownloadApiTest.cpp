/*
 * Drives the downloader's public calls against a recording fake of the file client, then checks
 * how the archive counts its openings and how stored files are typed and expanded. In the
 * DownloadApi tests a request goes in, the fake records its ids, flags and cancellations, and the
 * test scripts progress numbers in return. DownloadGetBytes is the call through which the tests
 * make the downloader look at that progress and run waiting callbacks. Downloader settings, the
 * archive path and the expanders outlive a single test, so the fixture resets the former before
 * each test and the later tests put back what they set.
 */
#include "qv/download/Download.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/services/Chunk.h"
#include "qv/download/DnBloat.h"
#include "qv/download/DnInt.h"
#include "qv/const/Const.h"
#include "qv/download/DnManifest.h"
#include "net/filecli/tests/support/FileCliFake.h"

namespace {

// Callbacks are plain functions without a context argument, so they log here; the order of entries
// is the order in which they ran.
std::vector<std::string> s_callbacks;
int CallbackA() {
    s_callbacks.push_back("A");
    // The results 7 and 8 differ so that a test can see whose result DownloadWhenDone passed back.
    return 7;
}
int CallbackB() {
    s_callbacks.push_back("B");
    return 8;
}

class DownloadApi : public testing::Test {
protected:
    void SetUp() override {
        s_callbacks.clear();
        DownloadSetEnabled(1);
        DownloadPause(0);
        DownloadSetMode(0);
        // Resuming and leaving batch mode can both issue requests that were held back, so the
        // cancel comes after them.
        DownloadCancelAll();
        Finish();   // clears the issued flag of earlier tests
        // Cleared after the resets above, which may themselves reach the fake. With lastTask at 0
        // the first request of a test becomes task 1, and the cancellation checks rely on that
        // numbering.
        m_fileCli.requests.clear();
        m_fileCli.modes.clear();
        m_fileCli.lastTask = 0;
        m_fileCli.progress = {};
        m_fileCli.progressState = FILECLI_STATE_TRANSFER;
    }
    void TearDown() override { DownloadCancelAll(); }
    // Every request so far has arrived and been stored.
    void Finish() {
        // Arrived, total and stored counts are made equal, which together with the complete state
        // leaves nothing outstanding.
        m_fileCli.progress.downloadIndex = m_fileCli.progress.totalFileCount =
            m_fileCli.progress.bloatIndex = 5;
        m_fileCli.progressState = FILECLI_STATE_COMPLETE;
        uint32_t bytes = 0;
        // Called for its effect on the downloader, which takes in the scripted progress here; the
        // byte count is ignored.
        DownloadGetBytes(&bytes);
    }

    CFileCliFake m_fileCli;   // records what the downloader asks of the file client
};

const uint32_t kIds[] = {0x3001, 0x3002, 0x3003};

TEST_F(DownloadApi, FlagsChoosePriorityAndFileClientFlags) {
    struct Case {
        uint32_t flags;
        // The priority, 0 low, 1 normal or 2 high, joined with any flags meant for the file
        // client.
        uint32_t want;
    };
    // High priority wins when low is given too, so the fourth case wants 2. The cancelable flags
    // do not show in the word the file client gets: low with cancelable is plain 0.
    for (const Case& c : {Case{0, 1}, Case{DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
                          Case{DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE, 0},
                          Case{DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_LOW_PRIORITY |
                                   DOWNLOAD_FLAG_CANCELABLE_EXTRA,
                               2},
                          Case{DOWNLOAD_FLAG_NO_DEPENDENCIES, 1 | FILECLI_REQUEST_NO_DEPENDENCIES},
                          Case{DOWNLOAD_FLAG_ALL_FILES, 1 | FILECLI_REQUEST_ALL_FILES}}) {
        m_fileCli.requests.clear();
        DownloadRequest(2, kIds, c.flags);
        ASSERT_EQ(m_fileCli.requests.size(), 1u);
        EXPECT_EQ(m_fileCli.requests[0].flags, c.want) << c.flags;
        // A count of 2 takes the first two of the three ids and leaves 0x3003 out.
        EXPECT_EQ(m_fileCli.requests[0].ids, (std::vector<uint32_t>{0x3001, 0x3002}));
    }
    EXPECT_TRUE(DownloadIsActive());
    // A death check runs its statement in a child process, so the downloader of this test stays as
    // it was. Low priority without a cancelable flag is refused here, while the third case above
    // pairs the two and passes.
    EXPECT_DEATH(DownloadIssueRequest(1, kIds, DOWNLOAD_FLAG_LOW_PRIORITY),
                 "DOWNLOAD_FLAG_LOW_PRIORITY");
    EXPECT_DEATH(DownloadIssueRequest(0, kIds, 0), "count && DownloadIsEnabled");
}

TEST_F(DownloadApi, NothingIsRequestedWithoutIdsOrWhileDisabled) {
    DownloadRequest(0, kIds, 0);
    DownloadSetEnabled(0);
    DownloadRequest(3, kIds, 0);
    // Enabled again before the check, so a request that was merely put off while disabled would
    // show up as well.
    DownloadSetEnabled(1);
    EXPECT_TRUE(m_fileCli.requests.empty());
}

TEST_F(DownloadApi, BatchModeJoinsRequestsWithTheSameFlags) {
    DownloadSetMode(2);
    EXPECT_EQ(m_fileCli.modes.back(), 2 | FILECLI_MODE_DEFER);
    DownloadRequest(1, &kIds[0], DOWNLOAD_FLAG_CANCELABLE);
    DownloadRequest(1, &kIds[1], DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_TRUE(m_fileCli.requests.empty());
    DownloadRequest(1, &kIds[2], 0);   // other flags: the two go first, as one task
    ASSERT_EQ(m_fileCli.requests.size(), 1u);
    EXPECT_EQ(m_fileCli.requests[0].ids, (std::vector<uint32_t>{0x3001, 0x3002}));
    // The flush sends the third id alone, which shows that the first batch was emptied when its
    // flags stopped matching.
    DownloadFlushBatch();
    ASSERT_EQ(m_fileCli.requests.size(), 2u);
    EXPECT_EQ(m_fileCli.requests[1].ids, (std::vector<uint32_t>{0x3003}));

    // Leaving batch mode sends what is batched; mode words follow the table.
    DownloadRequest(1, &kIds[0], 0);
    // Mode 4 defers as mode 2 does, yet the switch still sends what was batched: the count goes
    // from 2 to 3.
    DownloadSetMode(4);
    EXPECT_EQ(m_fileCli.requests.size(), 3u);
    EXPECT_EQ(m_fileCli.modes.back(), 2 | FILECLI_MODE_DEFER | FILECLI_MODE_BACKGROUND);
    DownloadSetMode(3);
    EXPECT_EQ(m_fileCli.modes.back(), 1u);
    EXPECT_DEATH(DownloadSetMode(5), "No valid case for switch variable 'mode'");
}

TEST_F(DownloadApi, PauseRefusesCancelableRequestsAndResumeIssuesThemAgain) {
    DownloadRequest(1, &kIds[0], DOWNLOAD_FLAG_CANCELABLE);         // task 1, running
    DownloadRequest(1, &kIds[1], DOWNLOAD_FLAG_CANCELABLE_EXTRA);   // task 2, finished
    // Only task 1 is still running when the pause comes, so it is the only one cancelled below.
    m_fileCli.taskStates[2] = FILECLI_STATE_COMPLETE;
    DownloadPause(1);
    EXPECT_EQ(m_fileCli.cancelled, (std::vector<uint32_t>{1}));
    // All bits set is the answer for a request that got no task.
    EXPECT_EQ(DownloadIssueRequest(1, &kIds[2], DOWNLOAD_FLAG_CANCELABLE), 0xFFFFFFFFu);
    DownloadRequest(1, &kIds[2], DOWNLOAD_FLAG_CANCELABLE);   // refused but kept
    DownloadRequest(1, &kIds[2], 0);                          // plain: issued
    // Tasks 1 and 2 and the plain request, which is task 3; the two refused attempts never reached
    // the file client.
    EXPECT_EQ(m_fileCli.requests.size(), 3u);

    m_fileCli.requests.clear();
    DownloadPause(0);
    // The running one and the refused one again; the finished one was let go.
    ASSERT_EQ(m_fileCli.requests.size(), 2u);
    EXPECT_EQ(m_fileCli.requests[0].ids, (std::vector<uint32_t>{0x3001}));
    EXPECT_EQ(m_fileCli.requests[1].ids, (std::vector<uint32_t>{0x3003}));

    m_fileCli.cancelled.clear();
    DownloadCancelAll();
    // Tasks 1 to 3 were used up before the resume. Clearing the recorded requests does not reset
    // the numbering, so the two issued again are 4 and 5.
    EXPECT_EQ(m_fileCli.cancelled, (std::vector<uint32_t>{4, 5}));   // the new tasks
    m_fileCli.cancelled.clear();
    DownloadCancelAll();
    EXPECT_TRUE(m_fileCli.cancelled.empty());   // the lists are empty now
}

TEST_F(DownloadApi, ManifestsReplaceTheSecondList) {
    DownloadRequestManifests();
    ASSERT_EQ(m_fileCli.requests.size(), 2u);
    uint32_t count = 0;
    const uint32_t* one = ConstManifestGetFiles(1, &count);
    // Manifest 1 goes out first, at normal priority, and its ids are compared with the constant
    // table's.
    EXPECT_EQ(m_fileCli.requests[0].ids, std::vector<uint32_t>(one, one + count));
    EXPECT_EQ(m_fileCli.requests[0].flags, 1u);
    EXPECT_EQ(m_fileCli.requests[1].flags, 0u);   // low priority
    // Asking for the single manifest first cancels both tasks of the pair, then issues one request
    // at normal priority.
    DownloadRequestManifest();
    EXPECT_EQ(m_fileCli.cancelled, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m_fileCli.requests.back().flags, 1u);
}

TEST_F(DownloadApi, WaitersRunWhenDownloadsFinishFromTheLast) {
    // The 7 is CallbackA's own result; a wait that is kept returns 0 instead.
    EXPECT_EQ(DownloadWhenDone(CallbackA, 0), 7);   // nothing issued: at once
    EXPECT_EQ(s_callbacks, (std::vector<std::string>{"A"}));
    s_callbacks.clear();

    DownloadRequest(1, kIds, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(DownloadWhenDone(CallbackA, 0), 0);
    EXPECT_EQ(DownloadWhenDone(CallbackB, 0), 0);
    EXPECT_EQ(DownloadWhenDone(CallbackA, 0), 0);   // kept once
    // The second argument picks the moment: with 0 the callback runs once all files have arrived,
    // with 1 only once they are stored too.
    EXPECT_EQ(DownloadWhenDone(CallbackB, 1), 0);
    // Takes B off both waits. Had its entry with 0 stayed, B would run together with A at the
    // first check below.
    DownloadWhenDoneCancel(CallbackB);
    EXPECT_EQ(DownloadWhenDone(CallbackB, 1), 0);

    m_fileCli.progress = {0, 0, 1, 0, 0, 2, 0, 0};   // one of two arrived
    uint32_t bytes = 0;
    DownloadGetBytes(&bytes);
    EXPECT_TRUE(s_callbacks.empty());
    m_fileCli.progress.downloadIndex = 2;   // all arrived, not yet stored
    DownloadGetBytes(&bytes);
    EXPECT_EQ(s_callbacks, (std::vector<std::string>{"A"}));
    // Files still to be stored do not count as active; arrival alone ends the activity.
    EXPECT_FALSE(DownloadIsActive());
    m_fileCli.progress.bloatIndex = 2;
    m_fileCli.progressState = FILECLI_STATE_COMPLETE;
    DownloadGetBytes(&bytes);
    EXPECT_EQ(s_callbacks, (std::vector<std::string>{"A", "B"}));
    m_fileCli.cancelled.clear();
    DownloadCancelAll();
    EXPECT_TRUE(m_fileCli.cancelled.empty());   // all done freed the kept request
}

TEST(DnArchive, OpensOnceCountsOpeningsAndClosesAtTheLastRelease) {
    CExeFileTestDir dir;
    std::u16string path = dir.Path("Qv.dat");
    DnArchiveSetPath(path.c_str());
    ASSERT_EQ(DnArchiveOpen(1), 1);   // created where it was missing
    ExeArchive* archive = DnArchiveGetInterface();
    EXPECT_NE(archive, nullptr);
    EXPECT_EQ(DnArchiveOpen(1), 1);   // counted, not opened again
    EXPECT_EQ(DnArchiveOpen(0), 1);
    EXPECT_EQ(DnArchiveGetInterface(), archive);
    DnArchiveFlush(0);
    // Three openings are held at this point, so two releases leave one and the file stays open;
    // the third closes it.
    DnArchiveRelease();
    DnArchiveRelease();
    EXPECT_FALSE(ExeFileTestClosed(path));
    DnArchiveRelease();
    EXPECT_TRUE(ExeFileTestClosed(path));
    EXPECT_DEATH(DnArchiveRelease(), "s_archiveRefCount");
    EXPECT_DEATH(DnArchiveGetInterface(), "s_archiveInterface");
    // The path lies in this test's own directory, so it is not left set for later code.
    DnArchiveSetPath(nullptr);
}

// ---- The expansion hook ----
std::vector<uint8_t> Riff(uint8_t type) {
    // Four tag bytes, then the chunk file type at index 4. There is no body, as the typing needs
    // none.
    return {'f', 'f', 't', 'm', type};
}

TEST(DnBloat, TypeFollowsChunkFileTypeOrLeadingBytes) {
    struct Case {
        std::vector<uint8_t> data;
        uint32_t type;
        uint32_t flags;
    };
    // The chunk file type and the resulting type are different numberings: chunk type 2 gives 4
    // and chunk type 8 gives 7. Only chunk type 3 carries flags. Three bytes of a four-byte tag,
    // or unknown leading bytes, give type 0.
    for (const Case& c :
         {Case{{'A', 'T', 'E', 'X', 1}, 1, 0}, Case{Riff(1), 2, 0}, Case{Riff(3), 3, 3},
          Case{Riff(2), 4, 0}, Case{Riff(5), 5, 0}, Case{{'A', 'T', 'T', 'X'}, 6, 0},
          Case{Riff(8), 7, 0}, Case{{'A', 'T', 'E'}, 0, 0}, Case{{1, 2, 3, 4, 5, 6}, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        EXPECT_EQ(DnBloatGetType(uint32_t(c.data.size()), c.data.data()), c.type);
        EXPECT_EQ(DnBloatGetFlags(uint32_t(c.data.size()), c.data.data()), c.flags);
    }
}

// A server can send any bytes that match their CRC: types no client expands fail the file, which
// is then asked for again, instead of ending the program.
TEST(DnBloat, ServerMapsAndUnknownChunkTypesFailTheFile) {
    // Chunk type 1 is recognised in the table above and 4, 6 and 7 are not listed there, yet all
    // four must end the same way: failed, with no output.
    for (uint8_t type : {1, 4, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "chunk type " << int(type));
        std::vector<uint8_t> data = Riff(type);
        EXPECT_EQ(DnBloatGetFlags(uint32_t(data.size()), data.data()), 0u);
        uint32_t failed = 0;
        TArray<uint8_t> out;
        DnBloat(1, uint32_t(data.size()), data.data(), &failed, &out, nullptr);
        EXPECT_EQ(failed, 1u);
        EXPECT_EQ(out.Count(), 0u);
    }
}

int s_modelCalls = 0;
int s_modelResult = 1;
// With a state pointer the work takes two calls. The first sets the state to a non-null address
// and returns 1, the second clears it and returns s_modelResult. The address is just a marker and
// is not read through.
int FakeModel(uint32_t, uint32_t, const void*, void** state) {
    ++s_modelCalls;
    if (!state)
        return s_modelResult;
    // Two calls: the first leaves its state behind.
    *state = *state ? nullptr : &s_modelCalls;
    return *state ? 1 : s_modelResult;
}
int FakeImage(uint32_t bytes, const void* data, TArray<uint8_t>* newData, void**) {
    // Sized before the copy, since the bytes are written through the array's own pointer.
    newData->SetCount(bytes + 2);
    memcpy(newData->Ptr(), data, bytes);
    newData->Ptr()[bytes] = 'x';
    newData->Ptr()[bytes + 1] = 'y';
    return 1;
}

TEST(DnBloat, FailureIsJudgedOnlyWhenTheExpansionEnds) {
    static const DnBloatExpanders s_expanders = {FakeImage, FakeModel, nullptr, nullptr};
    DnBloatSetExpanders(&s_expanders);
    std::vector<uint8_t> model = Riff(5);
    for (int result : {1, 0}) {
        s_modelResult = result;
        s_modelCalls = 0;
        // Starts at 9, so the 0 expected after the first call proves that the call wrote it.
        uint32_t failed = 9;
        void* state = nullptr;
        TArray<uint8_t> out;
        DnBloat(0x77, uint32_t(model.size()), model.data(), &failed, &out, &state);
        EXPECT_NE(state, nullptr);
        EXPECT_EQ(failed, 0u);   // not finished: no verdict yet
        DnBloat(0x77, uint32_t(model.size()), model.data(), &failed, &out, &state);
        EXPECT_EQ(state, nullptr);
        // With result 0 the first call still reports 0, and only the second, which clears the
        // state, turns it into 1.
        EXPECT_EQ(failed, result ? 0u : 1u);
        EXPECT_EQ(s_modelCalls, 2);
    }
    // An image expansion appends to the stored bytes; stored types keep theirs.
    std::vector<uint8_t> image = {'A', 'T', 'E', 'X', 9};
    uint32_t failed = 1;
    TArray<uint8_t> out;
    DnBloat(0x78, uint32_t(image.size()), image.data(), &failed, &out, nullptr);
    EXPECT_EQ(failed, 0u);
    // Five stored bytes plus the two that FakeImage adds, so the last index is 6.
    ASSERT_EQ(out.Count(), 7u);
    EXPECT_EQ(out.Ptr()[6], 'y');
    TArray<uint8_t> none;
    std::vector<uint8_t> stored = Riff(8);
    DnBloat(0x79, uint32_t(stored.size()), stored.data(), &failed, &none, nullptr);
    EXPECT_EQ(none.Count(), 0u);
    // Takes the fakes out again, so later expansions do not reach them.
    DnBloatSetExpanders(nullptr);
}

}   // namespace
