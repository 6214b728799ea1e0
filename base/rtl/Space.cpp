/*
 * Lends scratch buffers and finds each one's record again by its pointer when it comes back. Alloc
 * reuses the largest spare or makes a new record; Free queues the record as a spare or, above
 * SPACE_SPARE_LIMIT, releases it. SpaceAlloc and SpaceFree forward to one pool built on first use.
 */
#include "base/rtl/Space.h"

#include <cstring>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/SpaceInt.h"

CSpace::CSpace()
    : m_spares(LIST_LINK_OFFSET(Record, spare)), m_records(HASH_LINK_OFFSET(Record, hashLink), 8) {}

CSpace::~CSpace() {
    while (m_spares.Count()) {
        Record* record = m_spares.Pop();
        m_records.Unlink(record);
        MemFree(record->buffer);
        delete record;
    }
    // The loop has released all spares, so a record still in the table is a buffer that was never
    // given back.
    ASSERT_TEXT(!m_records.Head(), "spaceReleased");
}

// Spares only grow: a small request takes the largest spare and grows it when it is too small,
// so a pool that has warmed up serves every request from the buffers it holds.
void* CSpace::Alloc(size_t bytes, bool zero) {
    ASSERT(bytes > 0);
    void* buffer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Record* record = bytes <= SPACE_SPARE_LIMIT && m_spares.Count() ? m_spares.Pop() : nullptr;
        if (record && record->spare.GetKey() < bytes) {
            // The table files a record by its pointer, so the record must leave before that
            // pointer changes.
            m_records.Unlink(record);
            void* grown = MEMREALLOC(record->buffer, bytes, MEM_FLAG_INPLACE);
            // The old contents need not survive, so a block that cannot grow in place is replaced
            // without copying.
            if (!grown) {
                MemFree(record->buffer);
                grown = MEMALLOC(bytes, 0);
            }
            record->buffer = grown;
            record->SetValue(uintptr_t(grown));
            // With spares of 4096 and 1024 bytes, a request for 5000 grows the first and rekeys it
            // to 5000; one for 2000 takes it as it is and the key stays 4096.
            record->spare.SetKey(uint32_t(bytes));
            m_records.Add(record);
        } else if (!record) {
            record = new Record;
            record->buffer = MEMALLOC(bytes, 0);
            record->SetValue(uintptr_t(record->buffer));
            record->spare.SetKey(uint32_t(bytes));
            m_records.Add(record);
        }
        buffer = record->buffer;
    }
    if (zero)
        memset(buffer, 0, bytes);
    return buffer;
}

void CSpace::Free(void* buffer) {
    if (!buffer)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    Record* record = m_records.Find(THashKeyVal<uintptr_t>(uintptr_t(buffer)));
    ASSERT_TEXT(record && !record->spare.IsLinked(), "space");
    if (record->spare.GetKey() <= SPACE_SPARE_LIMIT) {
        m_spares.Add(record);
        return;
    }
    m_records.Unlink(record);
    MemFree(record->buffer);
    delete record;
}

uint32_t CSpace::SpareCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_spares.Count();
}

// Never destroyed: threads may still hold scratch buffers while the process ends.
static CSpace& Pool() {
    // Placement into raw static storage registers no destructor to run at exit.
    alignas(CSpace) static unsigned char s_storage[sizeof(CSpace)];
    static CSpace* s_pool = new (s_storage) CSpace;
    return *s_pool;
}

void* SpaceAlloc(size_t bytes, bool zero) {
    return Pool().Alloc(bytes, zero);
}

void SpaceFree(void* buffer) {
    Pool().Free(buffer);
}
