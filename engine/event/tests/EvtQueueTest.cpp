/*
 * Tests the event system's message queue, its handler table and its timers. The queue tests write
 * messages and drain them through a reader into owned copies, so that order, source and payload
 * compare as plain values. The dispatch and timer handlers append to one shared call list, which a
 * test clears before a send or pump and compares afterwards. Handlers that change the table or the
 * timers while they run reach them through static pointers, which the test must set first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/event/EventInt.h"

namespace {

// An owned copy of one message; the defaulted comparison lets a test check whole vectors, with
// every field counted.
struct Msg {
    uint32_t id, bytes, source;
    std::string data;
    bool operator==(const Msg&) const = default;
};

}   // namespace

// Consumes the queue: what it returns is gone from it once the reader closes, so a second call
// sees only later writes.
static std::vector<Msg> ReadAll(EvtQueue* queue) {
    EvtQueueReader reader;
    EvtQueueReaderOpen(&reader, queue);
    std::vector<Msg> out;
    uint32_t id, bytes, source;
    // Only a null pointer ends the loop, so a message without payload must still come back as a
    // non-null pointer; the empty EVENT_MARK in the first test would otherwise hide the message
    // after it.
    while (const void* data = EvtQueueRead(&reader, &id, &bytes, &source))
        out.push_back({id, bytes, source, std::string(static_cast<const char*>(data), bytes)});
    EvtQueueReaderClose(&reader);
    return out;
}

TEST(EvtQueue, MessagesKeepOrderSourceAndPayload) {
    EvtQueue queue;
    EXPECT_EQ(EvtQueueIsEmpty(&queue), 1u);
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 3, "abc"), 1u);
    // The source set here applies to later writes that name none: the tick before it keeps 0, the
    // next write gets 1, and EvtQueueWriteSource overrides it with its own 0.
    EvtQueueSetSource(&queue, 1);
    EXPECT_EQ(EvtQueueWriteEx(&queue, EVENT_CHAR, 2, "de", 3, "fgh"), 1u);
    EXPECT_EQ(EvtQueueWriteSource(&queue, EVENT_MARK, 0, nullptr, 0), 1u);
    const uint32_t sizes[2] = {1, 2};
    const void* parts[2] = {"x", "yz"};
    // Sizes below include a 4-byte header per message: 4+3 gives 8, 4+5 gives 12, 4+0 stays 4, and
    // 4+15 gives 20.
    EXPECT_EQ(EvtQueueWriteUser(&queue, 4, 77, 2, sizes, parts), 1u);
    // Every message is padded to a multiple of 4 bytes.
    EXPECT_EQ(EvtQueueGetBytes(&queue), 8u + 12u + 4u + 20u);
    // A user message carries this 12-byte header in front of its joined parts; the last field is
    // their total, 1+2 = 3, so the payload is 15 bytes.
    EventAppHeader app = {77, 4, 3};
    std::string appData(reinterpret_cast<const char*>(&app), sizeof(app));
    EXPECT_EQ(ReadAll(&queue), (std::vector<Msg>{{EVENT_TICK, 3, 0, "abc"},
                                                 {EVENT_CHAR, 5, 1, "defgh"},
                                                 {EVENT_MARK, 0, 0, ""},
                                                 {EVENT_APP, 15, 1, appData + "xyz"}}));
    EXPECT_EQ(EvtQueueIsEmpty(&queue), 1u);
    EvtQueueDestroy(&queue);
}

TEST(EvtQueue, QuitClosesTheQueue) {
    EvtQueue queue;
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 0, nullptr), 1u);
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_QUIT, 0, nullptr), 1u);
    const uint32_t size = 1;
    const void* part = "x";
    // Once a quit is queued, each way of writing is refused, even a second quit, while the
    // messages already queued stay readable.
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 0, nullptr), 0u);
    EXPECT_EQ(EvtQueueWriteSource(&queue, EVENT_QUIT, 0, nullptr, 1), 0u);
    EXPECT_EQ(EvtQueueWriteUser(&queue, 0, 1, 1, &size, &part), 0u);
    std::vector<Msg> got = ReadAll(&queue);
    // ASSERT rather than EXPECT, as it leaves the test before got[1] could be read out of range.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].id, uint32_t(EVENT_QUIT));
    EvtQueueDestroy(&queue);
}

// A payload must fit the 16-bit length of the header: a longer one is refused, never written
// with a cut length.
TEST(EvtQueue, PayloadsBeyondSixteenBitsAreRefused) {
    EvtQueue queue;
    std::vector<char> big(70000, 'q');
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_CHAR, 65536, big.data()), 0u);
    // Each part fits alone, but 65000 + 536 = 65536 is one too many: the limit applies to the sum.
    EXPECT_EQ(EvtQueueWriteEx(&queue, EVENT_CHAR, 65000, big.data(), 536, big.data()), 0u);
    // With the 12-byte application header, 65523 makes exactly 65535 and fits; the extra byte of
    // the second part makes 65536. The later write passes a count of 1 and so uses the first part
    // only.
    const uint32_t sizes[2] = {65523, 1};
    const void* parts[2] = {big.data(), big.data()};
    EXPECT_EQ(EvtQueueWriteUser(&queue, 0, 1, 2, sizes, parts), 0u);
    EXPECT_EQ(EvtQueueIsEmpty(&queue), 1u);
    EXPECT_EQ(EvtQueueWriteUser(&queue, 0, 1, 1, sizes, parts), 1u);
    EXPECT_EQ(EvtQueueWrite(&queue, EVENT_CHAR, 65535, big.data()), 1u);
    std::vector<Msg> got = ReadAll(&queue);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, 65535u);
    EXPECT_EQ(got[1].data, std::string(65535, 'q'));
    EvtQueueDestroy(&queue);
}

TEST(EvtQueue, LargeMessageGetsABlockOfItsOwnSize) {
    EvtQueue queue;
    std::vector<char> big(9000, 'b');
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 8, "smallmsg"), 1u);
    // With its header this is one byte more than a standard 8192-byte block holds, so it gets a
    // block rounded up to a multiple of 1024, which is 9216. The next message needs 9004 bytes and
    // gets another, whose remaining 212 bytes take the last 12-byte message.
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_CHAR, 8189, big.data()), 1u);   // 8193 bytes in all
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_CHAR, 9000, big.data()), 1u);
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 8, "afterbig"), 1u);
    // The last small message fits behind the large one.
    EXPECT_EQ(EvtQueueGetBlockSizes(&queue), (std::vector<uint32_t>{8192, 9216, 9216}));
    std::vector<Msg> got = ReadAll(&queue);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].data, std::string(9000, 'b'));
    EXPECT_EQ(got[3].data, "afterbig");
    EvtQueueDestroy(&queue);
}

// What a reader puts back, and what it leaves unread, come before what was written meanwhile.
TEST(EvtQueue, UnreadMessageIsReadFirstAfterReopen) {
    EvtQueue queue;
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 3, "one"), 1u);
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 3, "two"), 1u);
    EvtQueueReader reader;
    EvtQueueReaderOpen(&reader, &queue);
    uint32_t id, bytes, source;
    ASSERT_NE(EvtQueueRead(&reader, &id, &bytes, &source), nullptr);
    ASSERT_EQ(EvtQueueWrite(&queue, EVENT_TICK, 5, "three"), 1u);   // after the reader opened
    // Takes the values the read returned but no payload; the text "one" must come back from what
    // the reader still holds.
    EvtQueueUnread(&reader, id, bytes, source);
    EvtQueueReaderClose(&reader);
    std::vector<Msg> got = ReadAll(&queue);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data, "one");
    EXPECT_EQ(got[1].data, "two");
    EXPECT_EQ(got[2].data, "three");
    EvtQueueDestroy(&queue);
}

// ---- Dispatch ----

static std::vector<std::string> s_calls;
// Shared by all tests that register HandlerB, so a test that sets it must clear it again, or later
// dispatches would end at B.
static bool s_stopInB;

static void HandlerA(const EvtHandlerHdr*, const void*) {
    s_calls.push_back("A");
}
static void HandlerB(const EvtHandlerHdr* hdr, const void*) {
    s_calls.push_back("B");
    if (s_stopInB)
        *hdr->stop = 1;
}
static void HandlerC(const EvtHandlerHdr*, const void*) {
    s_calls.push_back("C");
}
static void HandlerD(const EvtHandlerHdr*, const void*) {
    s_calls.push_back("D");
}

TEST(EvtDispatch, PriorityThenRegistrationOrderAndStop) {
    EvtDispatch table;
    EvtDispatchAdd(&table, EVENT_TICK, HandlerA, 0);
    EvtDispatchAdd(&table, EVENT_TICK, HandlerB, 5);
    EvtDispatchAdd(&table, EVENT_TICK, HandlerC, 0);
    EvtDispatchAdd(&table, EVENT_TICK, HandlerD, -1);
    // The same handler may be registered twice and then runs twice. Higher priorities go first and
    // equal ones in order of registration: B and A at 5, A and C at 0, D at -1.
    EvtDispatchAdd(&table, EVENT_TICK, HandlerA, 5);
    struct Case {
        bool stop;
        std::vector<std::string> want;
    };
    for (const Case& c : {Case{false, {"B", "A", "A", "C", "D"}}, Case{true, {"B"}}}) {
        s_calls.clear();
        s_stopInB = c.stop;
        EvtDispatchSend(&table, 2, EVENT_TICK, 0, nullptr, nullptr);
        EXPECT_EQ(s_calls, c.want);
    }
    s_stopInB = false;
    // Removing takes the first registration, whatever its priority.
    EvtDispatchRemove(&table, EVENT_TICK, HandlerA);
    s_calls.clear();
    EvtDispatchSend(&table, 2, EVENT_TICK, 0, nullptr, nullptr);
    // A still runs before C, so the registration left is the one at priority 5; the one added
    // first, at 0, is gone.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"B", "A", "C", "D"}));
    EvtDispatchDestroy(&table);
}

static EvtDispatch* s_table;

// Changes the list from inside its own call. The running dispatch must go on to C and then reach
// the new D at -5, while B at 10 waits for the next send.
static void SelfRemoving(const EvtHandlerHdr*, const void*) {
    s_calls.push_back("self");
    EvtDispatchRemove(s_table, EVENT_TICK, SelfRemoving);
    EvtDispatchAdd(s_table, EVENT_TICK, HandlerD, -5);   // behind the cursor: runs now
    EvtDispatchAdd(s_table, EVENT_TICK, HandlerB, 10);   // ahead of it: next time
}

static void Nested(const EvtHandlerHdr*, const void*) {
    s_calls.push_back("nested");
    EvtDispatchRemove(s_table, EVENT_TICK, Nested);
    // A nested dispatch of the same id reaches only the handlers before the outer position.
    EvtDispatchSend(s_table, 0, EVENT_TICK, 0, nullptr, nullptr);
    s_calls.push_back("/nested");
}

TEST(EvtDispatch, HandlersMayChangeTheListWhileDispatched) {
    EvtDispatch table;
    s_table = &table;
    EvtDispatchAdd(&table, EVENT_TICK, HandlerA, 0);
    EvtDispatchAdd(&table, EVENT_TICK, SelfRemoving, 0);
    EvtDispatchAdd(&table, EVENT_TICK, HandlerC, 0);
    s_calls.clear();
    EvtDispatchSend(&table, 0, EVENT_TICK, 0, nullptr, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "self", "C", "D"}));
    s_calls.clear();
    EvtDispatchSend(&table, 0, EVENT_TICK, 0, nullptr, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"B", "A", "C", "D"}));

    EvtDispatchAdd(&table, EVENT_TICK, Nested, 1);
    s_calls.clear();
    EvtDispatchSend(&table, 0, EVENT_TICK, 0, nullptr, nullptr);
    // Nested sits at priority 1, between B at 10 and A at 0. Its inner send therefore reaches B
    // alone, and the outer one then resumes with A, C and D.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"B", "nested", "B", "/nested", "A", "C", "D"}));
    EvtDispatchDestroy(&table);
}

// ---- Timers ----

static EvtTimers* s_timers;

static void TimerLog(const EvtHandlerHdr* hdr, const void* payload) {
    EventTimerPayload timer;
    // Copied out because a plain void pointer promises no alignment for the struct.
    memcpy(&timer, payload, sizeof(timer));
    s_calls.push_back(std::to_string(timer.param));
    if (timer.param == 7)
        EvtTimerAdd(s_timers, 1000, 0, TimerLog, 8);   // due now: fires in this pump
}

TEST(EvtTimer, DueOrderZeroDelayAndDuplicateRemoval) {
    EvtTimers timers;
    s_timers = &timers;
    // 50 ms after 0xFFFFFFF0 wraps to 0x22, which is 34. It must count as earlier than 1000, not
    // as far in the past or future.
    EvtTimerAdd(&timers, 0xFFFFFFF0u, 0.05f, TimerLog, 3);   // due after the clock wraps
    // 990 + 10 = 1000, so it is due exactly at the pump's time, and its handler adds timer 8 while
    // the pump runs.
    EvtTimerAdd(&timers, 990, 0.01f, TimerLog, 7);
    EvtTimerAdd(&timers, 1000, 0, TimerLog, 5);
    EvtTimerAdd(&timers, 1000, 0, TimerLog, 5);
    EvtTimerAdd(&timers, 1000, 2.0f, TimerLog, 9);
    EvtTimerAdd(&timers, 1000, -1.0f, TimerLog, 1);   // a negative delay is due at once
    // Two identical timers are pending and one call removes only one, so "5" is still logged once.
    EvtTimerRemove(&timers, TimerLog, 5);
    uint32_t due = 0;
    ASSERT_EQ(EvtTimerPeek(&timers, &due), 1u);
    EXPECT_EQ(due, 0x22u);
    s_calls.clear();
    EvtTimerPump(&timers, 1000);
    std::vector<std::string> got = s_calls;
    // Sorted because the test does not fix the order in which the due timers fire.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1", "3", "5", "7", "8"}));
    // Only the timer set for 1000 + 2000 ms is left.
    ASSERT_EQ(EvtTimerPeek(&timers, &due), 1u);
    EXPECT_EQ(due, 3000u);
    EvtTimerDestroy(&timers);
    EXPECT_EQ(EvtTimerPeek(&timers, &due), 0u);
}
