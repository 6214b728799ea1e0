// net/msg/MsgQueue.cpp: the send queue and the traffic counters.
//
// The queue's list holds the connections that sent since the last flush, least recent first, so
// that a flush writes them in the order their latest messages were made. The counters keep
// running totals in eight buckets of 512 ms; a rate is the growth of the total since the oldest
// bucket of the last 4096 ms.
#include "net/msg/MsgQueue.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Time.h"
#include "net/msg/MsgConnInt.h"

struct MsgQ {
    MsgConn* head = nullptr;
    MsgConn* tail = nullptr;
    uint32_t lastFlushMs = 0;
    uint32_t intervalMs = 0;
};

void MsgQUnlink(MsgQ* queue, MsgConn* conn) {
    MsgQLink* link = MsgConnGetQueueLink(conn);
    if (!link->linked)
        return;
    if (link->prev)
        MsgConnGetQueueLink(link->prev)->next = link->next;
    else
        queue->head = link->next;
    if (link->next)
        MsgConnGetQueueLink(link->next)->prev = link->prev;
    else
        queue->tail = link->prev;
    *link = MsgQLink{};
}

void MsgQMoveToTail(MsgQ* queue, MsgConn* conn) {
    ASSERT(queue);
    MsgQUnlink(queue, conn);
    MsgQLink* link = MsgConnGetQueueLink(conn);
    link->prev = queue->tail;
    link->next = nullptr;
    link->linked = true;
    if (queue->tail)
        MsgConnGetQueueLink(queue->tail)->next = conn;
    else
        queue->head = conn;
    queue->tail = conn;
}

MsgConn* MsgQFirst(const MsgQ* queue) {
    return queue->head;
}

MsgConn* MsgQNext(MsgConn* conn) {
    return MsgConnGetQueueLink(conn)->next;
}

MsgQ* MsgQCreate(uint32_t intervalMs) {
    auto* queue = new (MEMALLOC(sizeof(MsgQ), 0)) MsgQ;
    queue->intervalMs = intervalMs;
    queue->lastFlushMs = TimeGetMs() - intervalMs - 1;
    return queue;
}

void MsgQDestroy(MsgQ* queue) {
    if (!queue)
        return;
    while (MsgConn* conn = queue->head) {
        MsgQUnlink(queue, conn);
        MsgConnDetachQueue(conn);
    }
    queue->~MsgQ();
    MemFree(queue);
}

void MsgQSetInterval(MsgQ* queue, uint32_t ms) {
    ASSERT(queue);
    queue->intervalMs = ms;
}

float MsgQGetTimeToFlush(const MsgQ* queue) {
    ASSERT(queue);
    if (!queue->head)
        return std::numeric_limits<float>::infinity();
    // Signed difference: the clock may wrap between flushes.
    auto remaining = int32_t(queue->intervalMs + queue->lastFlushMs - TimeGetMs());
    return float(remaining) * 0.001f;
}

void MsgQFlush(MsgQ* queue) {
    ASSERT(queue);
    if (!queue->head)
        return;
    queue->lastFlushMs = TimeGetMs();
    while (MsgConn* conn = queue->head) {
        MsgQUnlink(queue, conn);
        MsgConnFlush(conn);
    }
}

// ---- Traffic counters ----

namespace {
constexpr uint32_t PERF_BUCKETS = 8;
constexpr uint32_t PERF_BUCKET_MASK = ~uint32_t(511);   // 512-ms buckets
constexpr uint32_t PERF_WINDOW_MS = 4096;

struct IPerfBucket {
    std::atomic<uint32_t> timeMs{0};
    std::atomic<uint32_t> total{0};
};
struct IPerfTable {
    std::atomic<uint32_t> current{0};
    IPerfBucket buckets[PERF_BUCKETS];
};

// Shared by every connection of every thread. s_perfLock guards the start of a bucket and the
// reading of a rate; additions within a bucket are atomic adds.
IPerfTable s_tables[MSG_PERF_COUNTERS];
std::mutex s_perfLock;
}   // namespace

void MsgPerfAdd(uint32_t counter, uint32_t bytes) {
    ASSERT(counter < std::size(s_tables));
    IPerfTable& table = s_tables[counter];
    uint32_t now = TimeGetMs() & PERF_BUCKET_MASK;
    uint32_t current = table.current.load(std::memory_order_acquire);
    if (table.buckets[current].timeMs.load(std::memory_order_acquire) != now) {
        std::lock_guard<std::mutex> guard(s_perfLock);
        current = table.current.load(std::memory_order_relaxed);
        if (table.buckets[current].timeMs.load(std::memory_order_relaxed) != now) {
            // One step whatever the time that passed: a long gap leaves older buckets that the
            // rate ignores by their age.
            uint32_t next = (current + 1) % PERF_BUCKETS;
            IPerfBucket& bucket = table.buckets[next];
            if (bucket.timeMs.load(std::memory_order_relaxed) != now) {
                bucket.total.store(table.buckets[current].total.load(std::memory_order_relaxed),
                                   std::memory_order_relaxed);
                bucket.timeMs.store(now, std::memory_order_release);
            }
            table.current.store(next, std::memory_order_release);
            current = next;
        }
    }
    table.buckets[current].total.fetch_add(bytes, std::memory_order_relaxed);
}

uint32_t MsgPerfGetRate(uint32_t counter) {
    ASSERT(counter < std::size(s_tables));
    IPerfTable& table = s_tables[counter];
    uint32_t now = TimeGetMs() & PERF_BUCKET_MASK;
    std::lock_guard<std::mutex> guard(s_perfLock);
    uint32_t current = table.current.load(std::memory_order_relaxed);
    for (uint32_t step = 1; step < PERF_BUCKETS; ++step) {
        const IPerfBucket& reference = table.buckets[(current + step) % PERF_BUCKETS];
        uint32_t age = now - reference.timeMs.load(std::memory_order_relaxed);
        if (age > PERF_WINDOW_MS)
            continue;
        if (!age)
            return 0;
        uint32_t grown = table.buckets[current].total.load(std::memory_order_relaxed) -
                         reference.total.load(std::memory_order_relaxed);
        // 64 bits: growth times 1000 passes 32 bits from about 1 MB/s on.
        uint64_t rate = uint64_t(grown) * 1000u / age;
        return rate > UINT32_MAX ? UINT32_MAX : uint32_t(rate);
    }
    return 0;
}
