/*
 * Exercises an intrusive binary heap: the items carry their own link, and the queue finds it
 * through a byte offset given when the queue is built. The link holds the key, the item's heap
 * index and a pointer back to the queue, which lets an item be re-keyed, or removed when it is
 * destroyed, without a search. The ordering is a policy type, and the tests cover earliest time,
 * largest key and earliest time with a second key.
 */
#include "base/rtl/PriQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The key lives in the link, and the link's ordering policy has to match that of the queue; here
// both use the default.
struct Timer {
    uint32_t id = 0;
    TPriLink<Timer> link;
};
using TimerQueue = TPriQueue<Timer>;

struct Buffer {
    TPriLink<Buffer, PriLargest> link;
};
using BufferQueue = TPriQueue<Buffer, PriLargest>;

struct Tied {
    TPriLink<Tied, PriEarliestThenKey2> link;
};

// Walks the heap array and verifies both directions of the bookkeeping: the link names this queue
// and its own position, and no item comes before its parent. It takes the offset separately
// because it reaches the links by raw pointer arithmetic.
template <typename T, typename O>
void ExpectHeapConsistent(const TPriQueue<T, O>& queue, int32_t offset) {
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        const auto* link = reinterpret_cast<const TPriLink<T, O>*>(
            reinterpret_cast<const char*>(queue.At(i)) + offset);
        ASSERT_EQ(link->m_queue, &queue);
        ASSERT_EQ(link->m_index, i);
        if (i > 0) {
            // The parent of position i is (i - 1) / 2, so positions 1 and 2 both check against 0.
            const auto* parent = reinterpret_cast<const TPriLink<T, O>*>(
                reinterpret_cast<const char*>(queue.At((i - 1) / 2)) + offset);
            // Testing that the child is not before the parent lets equal keys pass in either
            // order.
            ASSERT_FALSE(O::Before(*link, *parent)) << "position " << i;
        }
    }
}

}   // namespace

TEST(PriQueue, EarliestFirstAcrossTheClockWrap) {
    const int32_t offset = LIST_LINK_OFFSET(Timer, link);
    TimerQueue queue(offset);
    // Times straddling the 32-bit wrap, added in a scrambled order.
    std::vector<uint32_t> times;
    // At i = 32 the sum 0xFFFFFF00 + 256 wraps to 0, so half of the times lie before the wrap and
    // half after it.
    for (uint32_t i = 0; i < 64; ++i)
        times.push_back(0xFFFFFF00u + i * 8);   // runs from before the wrap to after it
    std::vector<Timer> timers(times.size());
    // A fixed seed repeats the same insertion order on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<uint32_t> order(times.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (uint32_t i : order) {
        timers[i].id = i;
        // The key is written directly because the item is not queued yet; Add then places it by
        // that key.
        timers[i].link.m_key = times[i];
        queue.Add(&timers[i]);
    }
    ExpectHeapConsistent(queue, offset);
    for (uint32_t i = 0; i < times.size(); ++i) {
        Timer* top = queue.Pop();
        ASSERT_EQ(top->id, i);   // 0xFFFFFFxx comes before 0x000000xx
        EXPECT_FALSE(top->link.IsLinked());
    }
    EXPECT_EQ(queue.Top(), nullptr);

    // These items are still queued when the test ends. Being declared after the queue, they are
    // destroyed first and can unlink themselves while it still exists.
    Timer before, after;
    // From 0xFFFFFFF0 to 0x10 is a forward step of 0x20 modulo 2^32, so the numerically larger key
    // is the earlier time.
    before.link.m_key = 0xFFFFFFF0u;
    after.link.m_key = 0x00000010u;
    queue.Add(&after);
    queue.Add(&before);
    EXPECT_EQ(queue.Top(), &before);
}

TEST(PriQueue, LargestFirstRemovalAndRekeying) {
    const int32_t offset = LIST_LINK_OFFSET(Buffer, link);
    BufferQueue queue(offset);
    Buffer buffers[3];
    uint32_t keys[] = {5, 9, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        buffers[i].link.m_key = keys[i];
        queue.Add(&buffers[i]);
    }
    EXPECT_EQ(queue.Top(), &buffers[1]);
    EXPECT_EQ(queue.Pop(), &buffers[1]);
    EXPECT_EQ(queue.Top(), &buffers[2]);
    // After 9 is popped, 7 is on top and 5 below it. Raising 5 to 100 must move the queued item up
    // at once, without removing and adding it again.
    buffers[0].link.SetKey(100);   // re-keying moves it to the top
    EXPECT_EQ(queue.Top(), &buffers[0]);
    ExpectHeapConsistent(queue, offset);

    // Removing the last heap position touches no other link.
    uint32_t lastIndex = queue.Count() - 1;
    Buffer* last = queue.At(lastIndex);
    Buffer* first = queue.At(0);
    EXPECT_EQ(queue.RemoveAt(lastIndex), last);
    EXPECT_EQ(first->link.m_index, 0u);
    EXPECT_FALSE(last->link.IsLinked());
}

TEST(PriQueue, RekeyingTopToLaterTimeAndDestroyingQueuedItems) {
    const int32_t offset = LIST_LINK_OFFSET(Timer, link);
    TimerQueue queue(offset);
    std::vector<std::unique_ptr<Timer>> timers;
    for (uint32_t i = 0; i < 40; ++i) {
        timers.push_back(std::make_unique<Timer>());
        timers.back()->id = i;
        // 37 and 40 share no factor, so this yields the 40 distinct keys 1000 to 1039 in scrambled
        // order.
        timers.back()->link.m_key = 1000 + (i * 37) % 40;
        queue.Add(timers.back().get());
    }
    Timer* top = queue.Top();
    // 5000 is later than every other key, so the item has to sink from the root.
    top->link.SetKey(5000);
    EXPECT_NE(queue.Top(), top);
    ExpectHeapConsistent(queue, offset);

    // Indices 0, 3, up to 39 make 14 items. Item 0 had key 1000 and is the one re-keyed above, so
    // top must not be used after this loop.
    for (uint32_t i = 0; i < 40; i += 3)
        timers[i].reset();   // a destroyed item leaves its queue
    EXPECT_EQ(queue.Count(), 40u - 14u);
    ExpectHeapConsistent(queue, offset);
    uint32_t previous = 0;
    while (queue.Top()) {
        Timer* next = queue.Pop();
        // The keys stay far from the wrap, so a plain comparison is enough to show that they come
        // out in order.
        EXPECT_LE(previous, next->link.GetKey());
        previous = next->link.GetKey();
    }
}

TEST(PriQueue, TieBreakBySecondKeyAndClear) {
    TPriQueue<Tied, PriEarliestThenKey2> queue(LIST_LINK_OFFSET(Tied, link));
    Tied items[3];
    // Items 0 and 1 tie on 10 and are separated by the second key, 1 before 3. Item 2 has the
    // smallest second key but still comes last, because its first key is larger.
    items[0].link.SetKey(10, 3);
    items[1].link.SetKey(10, 1);
    items[2].link.SetKey(11, 0);
    for (Tied& item : items)
        queue.Add(&item);
    EXPECT_EQ(queue.Pop(), &items[1]);
    EXPECT_EQ(queue.Pop(), &items[0]);
    queue.Add(&items[0]);
    // Items 0 and 2 are queued at this point, and Clear must unlink them as well as reset the
    // count.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    for (Tied& item : items)
        EXPECT_FALSE(item.link.IsLinked());
}

TEST(PriQueue, AssertionTexts) {
    TimerQueue queue(LIST_LINK_OFFSET(Timer, link));
    Timer timer;
    queue.Add(&timer);
    // A death test runs its statement in a child process, so the queue here is unchanged for the
    // next check.
    EXPECT_DEATH(queue.Add(&timer), "!priority->IsLinked\\(\\)");
    // The offset can be set once, and the constructor has already done so.
    EXPECT_DEATH(queue.SetLinkOffset(0), "m_linkOffset == LINK_OFFSET_UNINIT");
    TimerQueue unset;
    Timer other;
    EXPECT_DEATH(unset.Add(&other), "m_linkOffset != LINK_OFFSET_UNINIT");
    // Pop requires an item, unlike Top, which returns null on an empty queue.
    EXPECT_DEATH(unset.Pop(), "this->m_count");
}
