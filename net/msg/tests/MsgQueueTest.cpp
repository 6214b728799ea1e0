/*
 * Tests the queue that batches connection writes, and the traffic rate counters. The queue tests
 * open connections without a socket, feed them a key reply, attach them to a queue and send small
 * messages, then check the time left until the next flush, the buffered byte counts and the order
 * in which the queue lists its connections. The tests that depend on time replace the process
 * clock with a manual one, so their expected values are exact. Protocol registration and the
 * traffic counters outlive a single test or case, so registration runs once and the counter cases
 * lie far apart in time.
 */
#include "net/msg/MsgQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "base/os/win32/exe/ExeTime.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "net/msg/MsgConnInt.h"
#include "platform/win32/Win32Clock.h"

namespace {

constexpr uint32_t QUEUE_PROTOCOL = 61;
const uint32_t kQueueSendWord[] = {1, 0x404};

// Holds the process clock for one test; SetMs makes TimeGetMs read exactly ms.
class CManualClock {
public:
    CManualClock() { Win32ClockSetManual(&m_now); }
    ~CManualClock() { Win32ClockSetManual(nullptr); }
    // The unsigned difference moves the clock forward only, also across the 32-bit wrap: from
    // 0xfffffffe to 1 it adds 3 ms. A target below the current reading is reached by going on
    // through the wrap.
    void SetMs(uint32_t ms) { m_now += uint32_t(ms - ExeTimeGetMs()); }

private:
    uint64_t m_now = 70000000;
};

// An encrypted connection without a socket: the key reply is all it needs.
MsgConn* OpenEncrypted() {
    static std::once_flag once;
    // The calls share one registration; the table is static so that it outlives the lambda.
    std::call_once(once, [] {
        static const MsgSendEntry sends[] = {{kQueueSendWord, 2}};
        MsgChannelRegister(QUEUE_PROTOCOL, 0, sends, 1, nullptr, 0);
    });
    MsgConn* conn = MsgConnOpen(nullptr, QUEUE_PROTOCOL, nullptr, 0, nullptr, 0, nullptr);
    uint8_t reply[MSGCONN_SERVER_KEY_MSG_BYTES] = {MSGCONN_HS_SERVER_KEY,
                                                   MSGCONN_SERVER_KEY_MSG_BYTES};
    EXPECT_EQ(MsgConnReceive(conn, reply, sizeof(reply), nullptr), 1);
    return conn;
}

void SendWord(MsgConn* conn, uint32_t value) {
    uint32_t record[2] = {1, value};
    MsgConnSend(conn, sizeof(record), record);
}

std::vector<MsgConn*> Listed(MsgQ* queue) {
    std::vector<MsgConn*> conns;
    for (MsgConn* conn = MsgQFirst(queue); conn; conn = MsgQNext(conn))
        conns.push_back(conn);
    return conns;
}

}   // namespace

TEST(MsgQ, FirstFlushIsDueAtOnceThenEveryInterval) {
    CManualClock clock;
    clock.SetMs(1000);
    MsgQ* queue = MsgQCreate(16);
    MsgConn* conn = OpenEncrypted();
    MsgConnSetQueue(conn, queue);
    EXPECT_TRUE(std::isinf(MsgQGetTimeToFlush(queue)));   // nothing to write

    SendWord(conn, 1);
    // Before any flush the queue reports itself 1 ms overdue.
    EXPECT_FLOAT_EQ(MsgQGetTimeToFlush(queue), -0.001f);
    MsgQFlush(queue);
    EXPECT_EQ(MsgConnGetBufferedBytes(conn), 0u);
    EXPECT_TRUE(std::isinf(MsgQGetTimeToFlush(queue)));

    clock.SetMs(1010);
    SendWord(conn, 2);
    // The flush at 1000 plus 16 ms is 6 ms away at 1010. With the interval cut to 4 the same sum
    // gives -6 ms, so a new interval also applies to the wait already running.
    EXPECT_FLOAT_EQ(MsgQGetTimeToFlush(queue), 0.006f);
    MsgQSetInterval(queue, 4);
    EXPECT_FLOAT_EQ(MsgQGetTimeToFlush(queue), -0.006f);

    // The clock wraps between flushes.
    MsgQFlush(queue);
    clock.SetMs(0xfffffffe);
    MsgQFlush(queue);
    SendWord(conn, 3);
    MsgQFlush(queue);
    clock.SetMs(1);
    SendWord(conn, 4);
    // From 0xfffffffe to 1 is 3 ms, which leaves 1 ms of the 4 ms interval.
    EXPECT_FLOAT_EQ(MsgQGetTimeToFlush(queue), 0.001f);

    MsgQDestroy(queue);
    SendWord(conn, 5);   // the connection forgot the queue
    // Messages 4 and 5 take 6 bytes each: destroying the queue neither wrote nor dropped message
    // 4.
    EXPECT_EQ(MsgConnGetBufferedBytes(conn), 12u);
    MsgConnClose(conn, 0, 0);
}

TEST(MsgQ, FlushWritesConnectionsInOrderOfTheirLatestSends) {
    MsgQ* queue = MsgQCreate(16);
    MsgConn* first = OpenEncrypted();
    MsgConn* second = OpenEncrypted();
    MsgConn* other = OpenEncrypted();
    MsgConnSetQueue(first, queue);
    MsgConnSetQueue(second, queue);
    SendWord(first, 1);
    SendWord(second, 2);
    SendWord(first, 3);
    // The later send moved first behind second.
    EXPECT_EQ(Listed(queue), (std::vector<MsgConn*>{second, first}));

    // A connection that joins with bytes buffered is written by the next flush too.
    SendWord(other, 4);
    MsgConnSetQueue(other, queue);
    EXPECT_EQ(Listed(queue), (std::vector<MsgConn*>{second, first, other}));

    MsgQFlush(queue);
    EXPECT_TRUE(Listed(queue).empty());
    for (MsgConn* conn : {first, second, other})
        EXPECT_EQ(MsgConnGetBufferedBytes(conn), 0u);

    // Closing a listed connection takes it off the list.
    SendWord(first, 5);
    SendWord(second, 6);
    MsgConnClose(first, 0, 0);
    EXPECT_EQ(Listed(queue), std::vector<MsgConn*>{second});
    MsgQDestroy(queue);
    MsgConnClose(second, 0, 0);
    MsgConnClose(other, 0, 0);
    MsgQDestroy(nullptr);
}

TEST(MsgPerf, RateIsGrowthSinceTheOldestBucketOfTheLastFourSeconds) {
    CManualClock clock;
    struct Step {
        uint32_t ms;   // offset from the test's base time
        uint32_t bytes;
    };
    struct Case {
        const char* name;
        std::vector<Step> adds;
        uint32_t at;
        uint32_t rate;
    };
    // The rate is the bytes added after the reference bucket, divided by the time between the
    // starts of that bucket and the newest one. Buckets are 512 ms wide: in the truncation case
    // 1000 falls in the bucket at 512 and 1600 in the one at 1536, so 90 bytes count over 1024 ms,
    // which gives 87. In the last case 5000000 * 1000 no longer fits in 32 bits.
    const Case cases[] = {
        {"no traffic for 4096 ms", {{0, 1000}}, 5000, 0},
        {"only the current bucket", {{0, 1000}, {100, 500}}, 200, 0},
        {"a burst after a quiet bucket", {{0, 52}, {512, 3000}}, 600, 3000 * 1000 / 512},
        {"reference at exactly 4096 ms",
         {{0, 7}, {2048, 100}, {4096, 300}},
         4096,
         400 * 1000 / 4096},
        {"older buckets beyond the window",
         {{0, 9}, {1024, 9}, {4608, 100}, {5120, 50}},
         5120,
         150 * 1000 / 4096},
        {"bucket start truncates the clock", {{1000, 10}, {1600, 90}}, 1700, 90 * 1000 / 1024},
        {"more than 4 MB in one bucket", {{0, 1}, {512, 5000000}}, 512, 9765625},
    };
    // The base and its step are multiples of 512, so the offsets in the cases keep their place
    // within the buckets.
    uint32_t base = 0x20000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 0x01000000;   // far from the traffic of earlier cases
        for (const Step& step : c.adds) {
            clock.SetMs(base + step.ms);
            MsgPerfAdd(MSG_PERF_SENT, step.bytes);
        }
        clock.SetMs(base + c.at);
        EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), c.rate);
    }
    EXPECT_DEATH(MsgPerfGetRate(2), "counter < std::size\\(s_tables\\)");
}
