/*
 * Feeds made-up file client progress to the download tracker and checks the figures it derives:
 * value, percent, status, bytes, rate and files left, and then the texts a progress window builds
 * from them. The tracker keeps state between calls, so each test resets it before sampling, and
 * later samples build on earlier ones. Time comes from a clock the tests move by hand, which makes
 * the rate, the commit interval and the refresh interval exact.
 */
#include "qv/download/DnTrack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/filecli/tests/support/FileCliFake.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Window.h"
#include "qv/download/DnDlg.h"
#include "qv/download/tests/support/DnTrackFake.h"

namespace {

// The clock reads this variable through a pointer, so adding to it passes time. It is not set back
// between tests; they rely on differences alone.
uint64_t s_nowMs = 1000000;

struct Status {
    uint32_t packed, percent, value, status, bytes, rate;
    // Signed because -1 means that no count is available.
    int32_t filesLeft;
};

// A call is also a sample: it can raise the kept value, feed the rate and trigger an archive
// commit, so the number and order of calls matter.
Status Get(EFileCliState state, const FileCliProgress& p) {
    Status s;
    DnTrackGetStatus(state, p, &s.packed, &s.percent, &s.value, &s.status, &s.bytes, &s.rate,
                     &s.filesLeft);
    return s;
}

class DnTrack : public testing::Test {
protected:
    void SetUp() override { Win32ClockSetManual(&s_nowMs); }
    void TearDown() override { Win32ClockSetManual(nullptr); }

    CDnTrackFake m_track;
    CFileCliFake m_fileCli;
};

// A download of 40 files of 20000 bytes; storing lags two files behind the transfer.
FileCliProgress Step(uint32_t received) {
    FileCliProgress p = {};
    p.totalFileCount = 40;
    p.totalBytes = received * 20000;
    p.downloadIndex = received;
    // The indexes are unsigned, so the first two steps must stop at 0 instead of wrapping.
    // Step(10) has 8 files stored.
    p.bloatIndex = received > 2 ? received - 2 : 0;
    // While files remain, one is a quarter received and its bytes count in the total: Step(10)
    // gives 205000 bytes, Step(40) exactly 800000.
    if (received < 40) {
        p.fileTotal = 20000;
        p.fileBytes = 5000;
        p.totalBytes += 5000;
    }
    return p;
}

TEST_F(DnTrack, ValueRisesWithoutGoingBackAndEndsOnlyWhenAllIsStored) {
    DnTrackReset(false, false);
    uint32_t last = 0;
    for (uint32_t received = 0; received <= 40; ++received) {
        s_nowMs += 250;
        Status s = Get(FILECLI_STATE_TRANSFER, Step(received));
        EXPECT_GE(s.value, last) << received;
        // Holds even at the last step, where all 40 files are received but just 38 are stored.
        EXPECT_LT(s.value, DN_TRACK_FULL) << received;
        EXPECT_EQ(s.percent, s.value * 100 / 4096);
        last = s.value;
    }
    EXPECT_GT(last, 3500u);   // it moved all along, not at the end only
    FileCliProgress stored = Step(40);
    stored.bloatIndex = 40;
    Status done = Get(FILECLI_STATE_COMPLETE, stored);
    EXPECT_EQ(done.value, DN_TRACK_FULL);
    EXPECT_EQ(done.status, DN_STATUS_LOADING);
    EXPECT_EQ(done.filesLeft, 0);
    EXPECT_EQ(Get(FILECLI_STATE_TRANSFER, Step(3)).value, DN_TRACK_FULL);   // 4096 stays
}

TEST_F(DnTrack, WaitingAndCountingHoldTheValue) {
    DnTrackReset(true, true);
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
    s_nowMs += 1000;
    // With both reset arguments true, even a transfer in full swing leaves the value at 0 and the
    // file count unknown until DnTrackDone.
    Status held = Get(FILECLI_STATE_TRANSFER, Step(20));
    EXPECT_EQ(held.value, 0u);
    EXPECT_EQ(held.filesLeft, -1);
    DnTrackDone();
    FileCliProgress counting = Step(20);
    counting.counting = 1;
    EXPECT_EQ(Get(FILECLI_STATE_TRANSFER, counting).value, 0u);
    // The clock has not moved since the counting sample, so the rise comes from the cleared
    // counting flag. Files left count from storing: 40 - 18 = 22.
    Status moving = Get(FILECLI_STATE_TRANSFER, Step(20));
    EXPECT_GT(moving.value, 0u);
    EXPECT_EQ(moving.filesLeft, 22);
}

TEST_F(DnTrack, ArchiveCommitsEveryFiveSecondsWhileTracking) {
    DnTrackReset(false, false);
    // The samples fall at 4999 and 5000 ms, either side of the five second interval. The list is
    // compared once after DnTrackEnd, so an extra commit anywhere in the run would show.
    s_nowMs += 4999;
    Get(FILECLI_STATE_CONNECT, {});
    s_nowMs += 1;
    Get(FILECLI_STATE_CONNECT, {});
    DnTrackEnd();
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
    EXPECT_EQ(m_track.flushes, (std::vector<uint32_t>{0, 0, 1}));
}

TEST_F(DnTrack, RateFallsWhenDataStops) {
    // Must be set before the reset, which takes its starting byte count from the file client.
    m_fileCli.progress.totalBytes = 7777;   // bytes from before tracking do not count
    DnTrackReset(false, false);
    FileCliProgress p = {};
    p.totalFileCount = 100;
    p.totalBytes = 7777;
    Status s = {};
    for (uint32_t sample = 1; sample <= 8; ++sample) {
        s_nowMs += 100;
        p.totalBytes += 10000;
        s = Get(FILECLI_STATE_TRANSFER, p);
    }
    EXPECT_EQ(s.bytes, 80000u);
    EXPECT_EQ(s.rate, 100000u);
    s_nowMs += 1000;   // silence beyond twice the 100 ms gap counts as time
    s = Get(FILECLI_STATE_TRANSFER, p);
    // Seven gaps of 100 ms brought 70000 bytes; the silence adds 1000 - 200 = 800 ms, making 1500
    // ms. Adding half the divisor, 750, rounds to the nearest whole number, 46667.
    EXPECT_EQ(s.rate, (70000u * 1000 + 750) / 1500);
}

TEST_F(DnTrack, StatusFollowsTheClientState) {
    DnTrackReset(false, false);
    FileCliProgress p = Step(10);
    struct Case {
        EFileCliState state;
        uint32_t downloaded, stored, status;
        bool transferFields;
    };
    // COMPLETE with 8 of 40 files stored still means decompressing. The byte total stays at 205000
    // throughout, so a zero in the result comes from the state and not from the input.
    const Case cases[] = {
        {FILECLI_STATE_RESOLVE, 10, 8, DN_STATUS_CONNECTING, false},
        {FILECLI_STATE_CONNECT, 10, 8, DN_STATUS_CONNECTING, false},
        {FILECLI_STATE_TRANSFER, 10, 8, DN_STATUS_DOWNLOADING, true},
        {FILECLI_STATE_COMPLETE, 40, 8, DN_STATUS_DECOMPRESSING, true},
        {FILECLI_STATE_CONNECT_FAILURE, 10, 8, DN_STATUS_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        p.downloadIndex = c.downloaded;
        p.bloatIndex = c.stored;
        Status s = Get(c.state, p);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.bytes != 0, c.transferFields);
        EXPECT_EQ(s.filesLeft, c.transferFields ? 32 : -1);
        // Multiplying by 819200 is the same as taking value * 100 / 4096 and shifting it left by
        // 25, and the mask drops the fraction: 2048 gives 50 in the top seven bits. The status
        // starts at bit 22. The rest is added, not masked in, so a files left of -1 lowers the sum
        // by one through unsigned wrap-around.
        EXPECT_EQ(s.packed, ((s.value * 819200u) & 0xFE000000u) + s.status * 4194304u + s.bytes +
                                s.rate + uint32_t(s.filesLeft));
    }
    EXPECT_DEATH(Get(EFileCliState(7), p), "No valid case for switch variable 'state'");

    // With tracking disabled the result reads as finished, and packed is the bare number 100
    // without the shifts used above. A reset with its first argument true turns these into zeros.
    m_track.enabled = false;
    Status off = Get(FILECLI_STATE_TRANSFER, p);
    EXPECT_EQ(std::vector<uint32_t>({off.percent, off.value, off.packed, off.status}),
              std::vector<uint32_t>({100, 4096, 100, DN_STATUS_LOADING}));
    DnTrackReset(true, false);
    off = Get(FILECLI_STATE_TRANSFER, p);
    EXPECT_EQ(std::vector<uint32_t>({off.percent, off.value, off.packed}),
              std::vector<uint32_t>({0, 0, 0}));
}

TEST_F(DnTrack, ProgressWindowShowsBytesRateAndFilesLeft) {
    Win32WindowSetHeadless(true);
    DnDialog dlg("Quelvane");
    DnLayoutProgress(&dlg);
    DnTrackReset(false, false);
    // Carried from call to call, so the same object must be passed each time.
    DnProgressShown shown = {};
    auto texts = [&dlg] {
        return std::string(dlg.GetControl(3)->Text()) + " | " + dlg.GetControl(4)->Text();
    };

    FileCliProgress p = {};
    p.totalFileCount = 3;
    DnProgressText(&dlg, &shown, FILECLI_STATE_CONNECT, p);
    EXPECT_EQ(texts(), "Connecting to Tolmarch | ");

    // 512000 / 1024 = 500 KB, and 3 - 1 = 2 files remain. The pattern leaves the rate open but
    // must match the whole text.
    p.totalBytes = 512000;
    p.downloadIndex = 1;
    p.bloatIndex = 1;
    s_nowMs += 100;   // within 200 ms of the last refresh: nothing changes yet
    DnProgressText(&dlg, &shown, FILECLI_STATE_TRANSFER, p);
    EXPECT_EQ(texts(), "Connecting to Tolmarch | ");
    s_nowMs += 100;
    DnProgressText(&dlg, &shown, FILECLI_STATE_TRANSFER, p);
    EXPECT_THAT(texts(), testing::MatchesRegex(
                             "Downloading 500KB \\([0-9]+KB/sec\\) \\| 2 files remaining"));

    p.totalBytes = 2611200;   // 2.55 MB of 1024000 bytes
    // The download index stays at 1, so the drop to one remaining file follows storing. The size
    // shows as 2.5, with the second decimal cut off.
    p.bloatIndex = 2;
    s_nowMs += 200;
    DnProgressText(&dlg, &shown, FILECLI_STATE_TRANSFER, p);
    EXPECT_THAT(texts(), testing::MatchesRegex(
                             "Downloading 2\\.5MB \\([0-9]+KB/sec\\) \\| 1 file remaining"));
    uint32_t percent;
    memcpy(&percent, dlg.GetControl(2)->m_data, sizeof(percent));
    // 100 is kept back until the last file is stored.
    EXPECT_LE(percent, 99u);

    p.downloadIndex = 3;
    p.bloatIndex = 3;
    s_nowMs += 200;
    DnProgressText(&dlg, &shown, FILECLI_STATE_COMPLETE, p);
    EXPECT_EQ(texts(), "Loading | 0 files remaining");
    EXPECT_EQ(dlg.GetControl(2)->Value(), 100u);
}

}   // namespace
