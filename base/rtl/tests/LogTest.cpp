/*
 * Checks the log queue and the throttled log calls. Lines go into one queue for the whole process,
 * each reader moves through it at its own pace, and a line is freed once no reader needs it. A
 * line logged before there is a reader is lost, so the tests create one first and destroy it at
 * the end, or it would go on holding lines for later tests. A throttled call drops a text repeated
 * from the same file and line within ten seconds.
 */
#include "base/rtl/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Win32Clock.h"

using LogLines = std::vector<std::pair<uint32_t, std::u16string>>;

static LogLines ReadAll(LogQueueReader* reader) {
    LogLines lines;
    uint32_t severity = 0;
    // The text is copied before the next read, because a line is kept for the caller only until
    // its reader moves on.
    while (const char16_t* text = LogQueueRead(reader, &severity))
        lines.emplace_back(severity, text);
    EXPECT_EQ(severity, LOG_TYPE_NONE);
    return lines;
}

TEST(LogQueue, ReturnsLinesInOrderAndLaterLinesAfterTheEnd) {
    LogMsg(0, "lost: nobody reads");   // no reader: the queue has no sink yet
    LogQueueReader* reader = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(ReadAll(reader), LogLines{});

    LogMsg(1, "narrow %d", 7);
    LogMsgW(2, u"wide %s", u"text");
    EXPECT_EQ(ReadAll(reader), (LogLines{{1, u"narrow 7"}, {2, u"wide text"}}));

    LogMsg(3, "later");
    EXPECT_EQ(ReadAll(reader), (LogLines{{3, u"later"}}));
    LogQueueDestroy(reader);
}

TEST(LogQueue, LinesStayUntilEveryReaderHasPassedThem) {
    LogQueueReader* ahead = LogQueueCreate(0);
    LogQueueReader* behind = LogQueueCreate(0);
    LogMsg(0, "a");
    LogMsg(0, "b");
    LogMsg(0, "c");
    uint32_t severity;
    EXPECT_EQ(std::u16string(LogQueueRead(ahead, &severity)), u"a");
    EXPECT_EQ(std::u16string(LogQueueRead(ahead, &severity)), u"b");   // "b" stays for the caller

    // This reader comes late but starts at the oldest line kept. All three are still there because
    // the reader behind has read none of them.
    LogQueueReader* peek = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(ReadAll(peek).size(), 3u);
    LogQueueDestroy(peek);

    // Dropping the reader further behind frees "a", the only line nobody needs any more.
    LogQueueDestroy(behind);
    peek = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(ReadAll(peek), (LogLines{{0, u"b"}, {0, u"c"}}));
    LogQueueDestroy(peek);

    // The line "b" was held only as the one last returned to this reader, so reading on gives just
    // "c".
    EXPECT_EQ(ReadAll(ahead), (LogLines{{0, u"c"}}));
    LogQueueDestroy(ahead);
}

TEST(LogQueue, LongTextIsCutAt1023Characters) {
    LogQueueReader* reader = LogQueueCreate(0);
    std::u16string longText(2000, u'x');
    // The long text is passed as an argument and not as the format, so the cut applies to the
    // formatted result.
    LogMsgW(0, u"%s", longText.c_str());
    std::string narrow(2000, 'y');
    LogMsg(0, "%s", narrow.c_str());
    LogLines lines = ReadAll(reader);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, std::u16string(1023, u'x'));
    EXPECT_EQ(lines[1].second, std::u16string(1023, u'y'));
    LogQueueDestroy(reader);
}

TEST(LogQueue, MisuseAsserts) {
    uint32_t severity;
    EXPECT_DEATH(LogQueueRead(nullptr, &severity), "node");
    EXPECT_DEATH(LogQueueDestroy(nullptr), "logQ");
    // Severities 0 to 3 are accepted, so 4 is the first one out of range.
    EXPECT_DEATH(LogMsg(4, "x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_DEATH(LogMsgW(0, nullptr), "format");
}

// Each test uses its own call-site file so the process-wide throttle list cannot mix them.
static const char s_throttleFile[] = "base/rtl/tests/throttle-a";

TEST(LogThrottle, SameSiteAndTextIsDroppedForTenSeconds) {
    uint64_t manual = 50000;
    // The clock reads the time through this pointer, so adding to manual moves it forward. It must
    // be reset before manual goes out of scope.
    Win32ClockSetManual(&manual);
    LogQueueReader* reader = LogQueueCreate(0);
    struct Step {
        uint64_t advance;
        int line;
        uint32_t severity;
        bool logged;
    };
    for (const Step& step : {Step{0, 10, 1, true}, Step{9999, 10, 1, false},
                             Step{0, 11, 1, true},   // another line of the same file
                             Step{1, 10, 3, true},   // 10000 ms after the first
                             Step{5000, 10, 1, false}}) {
        manual += step.advance;
        SCOPED_TRACE(testing::Message() << "at " << manual << " line " << step.line);
        LogMsgThrottledW(step.severity, s_throttleFile, step.line, u"disk %s", u"slow");
        // Reading to the end at every step leaves the queue drained, so each step sees only its
        // own line.
        LogLines lines = ReadAll(reader);
        LogLines want;
        if (step.logged)
            want.emplace_back(step.severity, u"disk slow");
        EXPECT_EQ(lines, want);
    }
    LogQueueDestroy(reader);
    Win32ClockSetManual(nullptr);
}

static const char s_throttleFileNarrow[] = "base/rtl/tests/throttle-b";

TEST(LogThrottle, NarrowTextIsNotFormattedTwice) {
    LogQueueReader* reader = LogQueueCreate(0);
    // The finished text itself contains %s and %d. Used as a format a second time, it would be
    // expanded again with arguments that do not exist.
    LogMsgThrottled(2, s_throttleFileNarrow, 1, "%s", "50%s done %d");
    // This test runs on the real clock; the second call follows at once, well within the ten
    // seconds, and is dropped.
    LogMsgThrottled(2, s_throttleFileNarrow, 1, "%s", "50%s done %d");
    EXPECT_EQ(ReadAll(reader), (LogLines{{2, u"50%s done %d"}}));
    LogQueueDestroy(reader);
}
