// base/rtl/PriQueue.h: intrusive binary heaps. Each item carries a TPriLink that records the
// queue, heap position and key, so an item is removed or re-keyed from the item alone, and
// destroying an item takes it out of its queue. No locks: the owner holds its own lock around
// every queue operation. Items are never owned or destroyed by the queue.
#pragma once
#include <bit>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/List.h"

// Orderings: Before(a, b) is true when a belongs nearer the top than b.
struct PriEarliest {   // millisecond times, compared by signed difference across the wrap
    template <typename L>
    static bool Before(const L& a, const L& b) {
        return int32_t(a.m_key - b.m_key) < 0;
    }
};
struct PriEarliestThenKey2 {   // equal times: the smaller second key first
    template <typename L>
    static bool Before(const L& a, const L& b) {
        int32_t diff = int32_t(a.m_key - b.m_key);
        return diff < 0 || (diff == 0 && a.m_key2 < b.m_key2);
    }
};
struct PriLargest {   // largest unsigned key first
    template <typename L>
    static bool Before(const L& a, const L& b) {
        return a.m_key > b.m_key;
    }
};

struct PriSmallestFloat {   // keys hold float bits; the smallest value first
    template <typename L>
    static bool Before(const L& a, const L& b) {
        return std::bit_cast<float>(a.m_key) < std::bit_cast<float>(b.m_key);
    }
};

template <typename T, typename TOrder>
class TPriQueue;

template <typename T, typename TOrder = PriEarliest>
class TPriLink {
public:
    TPriLink() = default;
    TPriLink(const TPriLink&) : TPriLink() {}   // a copied item is not queued
    TPriLink& operator=(const TPriLink&) { return *this; }
    ~TPriLink() { Unlink(); }

    bool IsLinked() const { return m_queue != nullptr; }
    void Unlink() {
        if (m_queue)
            m_queue->RemoveAt(m_index);
    }
    uint32_t GetKey() const { return m_key; }
    // A queued item is taken out and put back under its new key.
    void SetKey(uint32_t key, uint32_t key2 = 0) {
        TPriQueue<T, TOrder>* queue = m_queue;
        T* item = queue ? queue->RemoveAt(m_index) : nullptr;
        m_key = key;
        m_key2 = key2;
        if (item)
            queue->Add(item);
    }

    TPriQueue<T, TOrder>* m_queue = nullptr;   // null while not queued
    uint32_t m_index = 0;                      // heap position
    uint32_t m_key = 0;
    uint32_t m_key2 = 0;   // tie-break of PriEarliestThenKey2 only
};

template <typename T, typename TOrder = PriEarliest>
class TPriQueue {
public:
    using Link = TPriLink<T, TOrder>;

    TPriQueue() = default;
    explicit TPriQueue(int32_t linkOffset) { SetLinkOffset(linkOffset); }
    TPriQueue(const TPriQueue&) = delete;
    TPriQueue& operator=(const TPriQueue&) = delete;
    ~TPriQueue() { Clear(); }

    void SetLinkOffset(int32_t linkOffset) {
        ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
        m_linkOffset = linkOffset;
    }

    uint32_t Count() const { return m_heap.Count(); }
    T* Top() const { return m_heap.Count() ? m_heap.data[0] : nullptr; }
    T* Pop() { return RemoveAt(0); }

    void Add(T* item) {
        Link* priority = LinkOf(item);
        ASSERT(!priority->IsLinked());
        uint32_t position = m_heap.Add(item);
        SiftUp(item, position);
    }

    // Removes the item at a heap position and returns it with its link cleared.
    T* RemoveAt(uint32_t index) {
        T* last = m_heap.Pop();
        uint32_t count = m_heap.Count();
        if (index == count) {
            ClearLink(last);
            return last;
        }
        ASSERT(index < count);
        T* removed = m_heap.data[index];
        ClearLink(removed);
        if (index > 0 && Before(last, m_heap.data[(index - 1) / 2]))
            SiftUp(last, index);
        else
            SiftDown(last, index);
        return removed;
    }

    void Clear() {
        for (uint32_t i = m_heap.Count(); i > 0; --i)
            ClearLink(m_heap.data[i - 1]);
        m_heap.Release();
    }

    T* At(uint32_t index) const { return m_heap[index]; }

private:
    Link* LinkOf(const T* item) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return reinterpret_cast<Link*>(uintptr_t(item) + uintptr_t(intptr_t(m_linkOffset)));
    }
    bool Before(const T* a, const T* b) const { return TOrder::Before(*LinkOf(a), *LinkOf(b)); }
    void Place(T* item, uint32_t position) {
        m_heap.data[position] = item;
        Link* link = LinkOf(item);
        link->m_queue = this;
        link->m_index = position;
    }
    void ClearLink(T* item) {
        Link* link = LinkOf(item);
        link->m_queue = nullptr;
        link->m_index = 0;
    }
    void SiftUp(T* item, uint32_t position) {
        while (position > 0) {
            uint32_t parent = (position - 1) / 2;
            if (!Before(item, m_heap.data[parent]))
                break;
            Place(m_heap.data[parent], position);
            position = parent;
        }
        Place(item, position);
    }
    void SiftDown(T* item, uint32_t position) {
        uint32_t count = m_heap.Count();
        for (;;) {
            uint64_t child = uint64_t(position) * 2 + 1;
            if (child >= count)
                break;
            if (child + 1 < count && Before(m_heap.data[child + 1], m_heap.data[child]))
                ++child;
            if (Before(item, m_heap.data[child]))
                break;
            Place(m_heap.data[child], position);
            position = uint32_t(child);
        }
        Place(item, position);
    }

    int32_t m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<T*> m_heap{64};   // element 0 is the top
};
