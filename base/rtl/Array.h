// base/rtl/Array.h: the growable array (the program's one sequence container), the bit array
// and the first-in first-out ring. No locks: the owner serialises access. The array owns its
// storage; plain elements move bitwise, owning elements (arrays, list links) move one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

// Shared by every array: the new capacity for `wanted` elements, doubling `*step` when the array
// has reached sixteen steps.
uint32_t ArrayCalcGrowth(uint32_t wanted, uint32_t capacity, uint32_t* step);
// Resizes `storage` in place when it can, else returns a fresh block (the caller moves the
// elements and frees the old one). Null for 0 bytes.
void* ArrayRealloc(void* storage, size_t bytes);
// Bitwise copy between two blocks that must not overlap.
void ArrayCopyDisjoint(void* dest, const void* source, size_t bytes);

// Elements that own storage or carry a list link are constructed, moved and destroyed one by
// one; everything else is plain data and moves bitwise.
template <typename T>
inline constexpr bool ARRAY_PLAIN = std::is_trivially_copyable_v<T>;

template <typename T>
class TArrayBase {
public:
    T* data = nullptr;
    uint32_t m_alloc = 0;   // capacity in elements
    uint32_t m_count = 0;   // elements in use, never above m_alloc

    TArrayBase() = default;
    TArrayBase(const TArrayBase& other) { CopyFrom(other); }
    TArrayBase(TArrayBase&& other) noexcept { Steal(other); }
    TArrayBase& operator=(const TArrayBase& other) {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    TArrayBase& operator=(TArrayBase&& other) noexcept {
        if (this != &other) {
            Release();
            Steal(other);
        }
        return *this;
    }
    ~TArrayBase() { Release(); }

    uint32_t Count() const { return m_count; }
    size_t Bytes() const { return size_t(m_count) * sizeof(T); }
    T* Ptr() { return data; }
    const T* Ptr() const { return data; }
    T* Term() { return data + m_count; }
    const T* Term() const { return data + m_count; }
    T* begin() { return data; }
    T* end() { return data + m_count; }
    const T* begin() const { return data; }
    const T* end() const { return data + m_count; }

    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return data[index];
    }
    const T& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return data[index];
    }
    T& Top() {
        ASSERT(m_count);
        return data[m_count - 1];
    }
    const T& Top() const {
        ASSERT(m_count);
        return data[m_count - 1];
    }

    // The capacity becomes exactly `capacity` (it may shrink); the growth policy is not used.
    uint32_t SetCapacity(uint32_t capacity, uint32_t newCount) {
        ASSERT(newCount <= capacity);
        Resize(capacity, newCount);
        return capacity;
    }

    // Lowers the count only; the storage stays.
    void SetCountLower(uint32_t count) {
        ASSERT(count <= this->m_count);
        DestroyRun(count, m_count);
        m_count = count;
    }

    void Delete(uint32_t index) {
        ASSERT(index < this->m_count);
        if constexpr (ARRAY_PLAIN<T>) {
            memmove(data + index, data + index + 1, size_t(m_count - index - 1) * sizeof(T));
        } else {
            for (uint32_t i = index; i + 1 < m_count; ++i)
                data[i] = std::move(data[i + 1]);
            data[m_count - 1].~T();
        }
        --m_count;
    }

    void DeleteUnordered(uint32_t index) {
        ASSERT(index < this->m_count);
        uint32_t last = m_count - 1;
        if constexpr (ARRAY_PLAIN<T>) {
            if (index != last)
                memcpy(static_cast<void*>(data + index), data + last, sizeof(T));
        } else {
            if (index != last)
                data[index] = std::move(data[last]);
            data[last].~T();
        }
        --m_count;
    }

    T Pop() {
        ASSERT(this->m_count);
        T value = std::move(data[m_count - 1]);
        if constexpr (!ARRAY_PLAIN<T>)
            data[m_count - 1].~T();
        --m_count;
        return value;
    }

    // Overlapping move inside the array.
    void Move(uint32_t dest, uint32_t source, uint32_t count) {
        static_assert(ARRAY_PLAIN<T>, "only plain elements move bitwise");
        uint64_t destIndex = dest;   // wide, so a huge index cannot wrap past the check
        uint64_t sourceIndex = source;
        ASSERT(destIndex + count <= this->m_count);
        ASSERT(sourceIndex + count <= this->m_count);
        memmove(static_cast<void*>(data + dest), data + source, size_t(count) * sizeof(T));
    }

    void Zero(uint32_t first, uint32_t count) {
        static_assert(ARRAY_PLAIN<T>, "only plain elements are zeroed");
        uint64_t index = first;
        ASSERT(index + count <= m_count);
        memset(static_cast<void*>(data + first), 0, size_t(count) * sizeof(T));
    }

    // Adopts a block from the memory front end holding `count` elements.
    void Attach(T* block, uint32_t count) {
        static_assert(ARRAY_PLAIN<T>, "only plain elements are adopted");
        Release();
        data = block;
        size_t capacity = block ? MemSize(block) / sizeof(T) : 0;
        m_alloc = capacity > UINT32_MAX ? UINT32_MAX : uint32_t(capacity);
        m_count = count;
        ASSERT(m_alloc >= m_count);
    }

    // Gives up the storage without freeing it; the caller frees it with MemFree.
    T* Detach() {
        T* block = data;
        data = nullptr;
        m_alloc = m_count = 0;
        return block;
    }

    void Release() {
        DestroyRun(0, m_count);
        MemFree(data);
        data = nullptr;
        m_alloc = 0;
        m_count = 0;
    }

    // Lower-bound bisection on arrays sorted by an unsigned 32-bit key in each element's first
    // field. `*position` gets the insertion position; returns the element when its key matches.
    T* Find(uint32_t key, uint32_t* position = nullptr) {
        static_assert(ARRAY_PLAIN<T> && sizeof(T) >= sizeof(uint32_t), "elements start with a key");
        uint32_t low = 0;
        uint32_t high = m_count;
        while (low < high) {
            uint32_t mid = low + (high - low) / 2;
            if (KeyOf(mid) < key)
                low = mid + 1;
            else
                high = mid;
        }
        if (position)
            *position = low;
        return (low < m_count && KeyOf(low) == key) ? data + low : nullptr;
    }
    const T* Find(uint32_t key, uint32_t* position = nullptr) const {
        return const_cast<TArrayBase*>(this)->Find(key, position);
    }

protected:
    uint32_t KeyOf(uint32_t index) const {
        uint32_t key;
        memcpy(&key, static_cast<const void*>(data + index), sizeof(key));
        return key;
    }

    void DestroyRun(uint32_t first, uint32_t term) {
        if constexpr (!ARRAY_PLAIN<T>) {
            for (uint32_t i = term; i > first; --i)
                data[i - 1].~T();
        } else {
            (void)first;
            (void)term;
        }
    }

    // Steps 2 to 4 of every size change: drop, move the storage, then raise the count.
    void Resize(uint32_t capacity, uint32_t newCount) {
        if (newCount < m_count) {
            DestroyRun(newCount, m_count);
            m_count = newCount;
        }
        if (capacity != m_alloc) {
            T* storage;
            if (!capacity) {
                storage = nullptr;
                MemFree(data);
            } else {
                storage = static_cast<T*>(ArrayRealloc(data, size_t(capacity) * sizeof(T)));
                if (storage != data && data) {
                    if constexpr (ARRAY_PLAIN<T>) {
                        ArrayCopyDisjoint(storage, data, size_t(m_count) * sizeof(T));
                    } else if constexpr (std::is_move_constructible_v<T>) {
                        for (uint32_t i = 0; i < m_count; ++i)
                            new (storage + i) T(std::move(data[i]));
                        DestroyRun(0, m_count);
                    } else {
                        ASSERT(!m_count);   // elements that cannot move are rebuilt by their owner
                    }
                    MemFree(data);
                }
            }
            data = storage;
            m_alloc = capacity;
        }
        if (m_count < newCount) {
            if constexpr (!ARRAY_PLAIN<T>) {
                for (uint32_t i = m_count; i < newCount; ++i)
                    new (data + i) T();
            }
            m_count = newCount;
        }
    }

private:
    void CopyFrom(const TArrayBase& other) {
        if (!other.m_count)
            return;
        data = static_cast<T*>(ArrayRealloc(nullptr, size_t(other.m_count) * sizeof(T)));
        if constexpr (ARRAY_PLAIN<T>) {
            ArrayCopyDisjoint(data, other.data, other.Bytes());
        } else {
            for (uint32_t i = 0; i < other.m_count; ++i)
                new (data + i) T(other.data[i]);
        }
        m_alloc = m_count = other.m_count;
    }
    void Steal(TArrayBase& other) {
        data = other.data;
        m_alloc = other.m_alloc;
        m_count = other.m_count;
        other.data = nullptr;
        other.m_alloc = other.m_count = 0;
    }
};

template <typename T>
class TArray : public TArrayBase<T> {
public:
    static constexpr uint32_t DEFAULT_STEP = 64;

    explicit TArray(uint32_t step = DEFAULT_STEP) : m_step(step) { ASSERT(m_step); }
    TArray(const TArray& other) = default;
    TArray(TArray&& other) noexcept = default;
    TArray& operator=(const TArray& other) = default;
    TArray& operator=(TArray&& other) noexcept = default;

    uint32_t Step() const { return m_step; }

    // The basic size change: grows the capacity through the growth policy to at least
    // `minCapacity`, never lowers it, and sets the count to `newCount`.
    void SetCount(uint32_t minCapacity, uint32_t newCount) {
        uint32_t capacity = this->m_alloc;
        if (capacity < minCapacity)
            capacity = ArrayCalcGrowth(minCapacity, capacity, &m_step);
        ASSERT(newCount <= capacity);
        this->Resize(capacity, newCount);
    }
    void SetCount(uint32_t count) { SetCount(count, count); }

    // Room for `more` elements beyond the count, without changing the count.
    void Reserve(uint32_t more) { SetCount(GrownCount(more), this->m_count); }

    // Takes the value by copy first, so adding one of the array's own elements is safe.
    uint32_t Add(T value) {
        uint32_t index = this->m_count;
        SetCount(GrownCount(1), index + 1);
        this->data[index] = std::move(value);
        return index;
    }
    // The block is read after the add: the add may move it.
    T& AddValue(const T& value) {
        const uint32_t index = Add(value);
        return this->data[index];
    }

    T* AddNew() { return Grow(1); }

    // Appends `n` uninitialised plain elements (default-constructed owning elements).
    T* Grow(uint32_t n) {
        uint32_t first = this->m_count;
        uint32_t count = GrownCount(n);
        SetCount(count, count);
        return this->data + first;
    }

    uint32_t Append(const T* buffer, uint32_t n) {
        static_assert(ARRAY_PLAIN<T>, "only plain elements append bitwise");
        uint32_t first = this->m_count;
        if (!n)
            return first;
        uint32_t count = GrownCount(n);
        // A source inside our own storage is followed when the storage moves.
        bool own = this->data && buffer >= this->data && buffer < this->data + this->m_alloc;
        size_t ownIndex = own ? size_t(buffer - this->data) : 0;
        SetCount(count, first);
        if (own)
            buffer = this->data + ownIndex;
        ArrayCopyDisjoint(this->data + first, buffer, size_t(n) * sizeof(T));
        this->m_count = count;
        return first;
    }
    uint32_t Append(const TArrayBase<T>& other) {
        ASSERT(&other != this);
        return Append(other.data, other.m_count);
    }

    uint32_t Assign(const T* buffer, uint32_t n) {
        static_assert(ARRAY_PLAIN<T>, "only plain elements assign bitwise");
        this->m_count = 0;
        SetCount(n, 0);
        if (n)
            ArrayCopyDisjoint(this->data, buffer, size_t(n) * sizeof(T));
        this->m_count = n;
        return n;
    }

    // Grows by one, opens a hole at `index` and stores `key` in the element's first 32-bit
    // field; the other fields are the caller's to fill.
    T* Insert(uint32_t key, uint32_t index) {
        static_assert(ARRAY_PLAIN<T> && sizeof(T) >= sizeof(uint32_t), "elements start with a key");
        ASSERT(index <= this->m_count);
        uint32_t count = GrownCount(1);
        SetCount(count, count);
        this->Move(index + 1, index, count - 1 - index);
        memcpy(static_cast<void*>(this->data + index), &key, sizeof(key));
        return this->data + index;
    }

private:
    uint32_t GrownCount(uint32_t more) const {
        ASSERT(more <= UINT32_MAX - this->m_count);
        return this->m_count + more;
    }

    uint32_t m_step;   // growth step in elements, never 0; doubles as the array grows large
};

// Bit i lives in word i / 32 at bit i % 32. Changes leave no trailing zero words.
class CBitArray : public TArray<uint32_t> {
public:
    explicit CBitArray(uint32_t step = 16) : TArray<uint32_t>(step) {}

    uint32_t BitTest(uint32_t bit) const;
    uint32_t BitSet(uint32_t bit);
    void BitClear(uint32_t bit);
    // Byte k lands in bits 8k..8k+7; bits past the last byte are cleared.
    void SetBytes(const void* bytes, uint32_t byteCount);
    void Or(const CBitArray& other);
    // Lowest set (clear) bit from word `wordIndex` on, the first word ANDed with `mask`; -1 if
    // none.
    int64_t FindSet(uint32_t wordIndex, uint32_t mask) const;
    int64_t FindClear(uint32_t wordIndex, uint32_t mask) const;
    void SetBits(uint32_t firstBit, uint32_t bitCount, uint32_t value);
    void Trim(uint32_t count);

private:
    void GrowWords(uint32_t words);
};

// Ring buffer of plain elements; grows while keeping the order of what it holds.
template <typename T>
class TFifo {
public:
    static_assert(ARRAY_PLAIN<T>, "the fifo moves its elements bitwise");

    explicit TFifo(uint32_t step = 0) : m_step(step) {}
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;
    ~TFifo() { MemFree(m_storage); }

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }

    void Push(const T& value) {
        ASSERT(m_count < UINT32_MAX);
        SetCapacity(m_count + 1, m_count);
        memcpy(static_cast<void*>(m_tail), &value, sizeof(T));
        if (++m_tail == m_end)
            m_tail = m_storage;
        ++m_count;
    }

    T Pop() {
        ASSERT(m_count);
        T value;
        memcpy(static_cast<void*>(&value), m_head, sizeof(T));
        SetCapacity(m_capacity, m_count - 1);
        return value;
    }

    const T& Peek() const {
        ASSERT(m_count);
        return *m_head;
    }

    // Grows the capacity to at least `wantedCapacity` (never shrinks it); a lower `newCount`
    // drops the oldest elements, a higher one adds uninitialised cells at the tail end.
    void SetCapacity(uint32_t wantedCapacity, uint32_t newCount);

private:
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_step;   // 0: double until 64 elements, then grow by a step of 64
    T* m_storage = nullptr;
    T* m_tail = nullptr;   // the cell the next push writes
    T* m_head = nullptr;   // the oldest element
    T* m_end = nullptr;    // one past the last cell
};

template <typename T>
void TFifo<T>::SetCapacity(uint32_t wantedCapacity, uint32_t newCount) {
    uint32_t capacity = m_capacity;
    if (wantedCapacity > m_capacity) {
        uint64_t twice = uint64_t(m_capacity) * 2;
        if (!m_capacity || wantedCapacity >= (twice > m_step ? twice : m_step)) {
            capacity = wantedCapacity;
        } else {
            if (wantedCapacity >= 64 && !m_step)
                m_step = 64;
            if (!m_step) {
                capacity = uint32_t(twice);
            } else if (uint64_t(m_capacity) + m_step >= wantedCapacity) {
                capacity = m_capacity + m_step;
            } else {
                uint64_t rounded = (uint64_t(wantedCapacity) + m_step - 1) / m_step * m_step;
                ASSERT(rounded <= UINT32_MAX);
                capacity = uint32_t(rounded);
            }
        }
    }
    ASSERT(newCount <= capacity);

    if (newCount < m_count) {
        uint32_t drop = m_count - newCount;
        size_t headIndex = size_t(m_head - m_storage) + drop;
        if (headIndex >= m_capacity)
            headIndex -= m_capacity;
        m_head = m_storage + headIndex;
        m_count = newCount;
    }

    if (capacity != m_capacity) {
        size_t bytes = size_t(capacity) * sizeof(T);
        if (!m_storage) {
            m_storage = static_cast<T*>(MemAlloc(bytes, 0, "base/rtl/fifo", 0));
            m_head = m_tail = m_storage;
        } else if (T* grown = static_cast<T*>(
                       MemRealloc(m_storage, bytes, MEM_FLAG_INPLACE, "base/rtl/fifo", 0))) {
            // In place: a wrapped run from head to the old end moves to the new end.
            if (m_count && m_head >= m_tail) {
                size_t run = size_t(m_end - m_head);
                T* moved = grown + capacity - run;
                memmove(static_cast<void*>(moved), m_head, run * sizeof(T));
                m_head = moved;
            }
            m_storage = grown;
        } else {
            T* fresh = static_cast<T*>(MemAlloc(bytes, 0, "base/rtl/fifo", 0));
            size_t first = 0;
            if (m_count) {
                size_t run = m_head < m_tail ? size_t(m_tail - m_head) : size_t(m_end - m_head);
                memcpy(static_cast<void*>(fresh), m_head, run * sizeof(T));
                first = run;
                if (m_head >= m_tail) {
                    size_t wrapped = size_t(m_tail - m_storage);
                    memcpy(static_cast<void*>(fresh + first), m_storage, wrapped * sizeof(T));
                    first += wrapped;
                }
            }
            MemFree(m_storage);
            m_storage = m_head = fresh;
            m_tail = fresh + first;
            if (first == capacity)
                m_tail = fresh;
        }
        m_capacity = capacity;
        m_end = m_storage + capacity;
        if (m_tail == m_end)
            m_tail = m_storage;
    }

    if (m_count < newCount) {
        size_t tailIndex = size_t(m_tail - m_storage) + (newCount - m_count);
        if (tailIndex >= m_capacity)
            tailIndex -= m_capacity;
        m_tail = m_storage + tailIndex;
        m_count = newCount;
    }
}
