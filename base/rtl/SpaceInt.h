// base/rtl/SpaceInt.h: the scratch pool behind SpaceAlloc and SpaceFree, as a class so that tests
// can run one of their own. Private to base/rtl and its tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/rtl/Hash.h"
#include "base/rtl/PriQueue.h"

constexpr size_t SPACE_SPARE_LIMIT = 65536;

// Every buffer the pool handed out has a record, filed by its pointer from its creation until it
// is released; a record is in the spare queue, keyed by the buffer's size, only while its buffer
// is given back. The lock guards both containers.
class CSpace {
public:
    CSpace();
    CSpace(const CSpace&) = delete;
    CSpace& operator=(const CSpace&) = delete;
    // Every buffer must have come back (assertion "spaceReleased").
    ~CSpace();

    void* Alloc(size_t bytes, bool zero);
    void Free(void* buffer);
    uint32_t SpareCount();

private:
    struct Record : THashKeyVal<uintptr_t> {
        void* buffer = nullptr;
        TPriLink<Record, PriLargest> spare;   // key: the buffer's size in bytes
        THashLink hashLink;
    };

    std::mutex m_lock;
    TPriQueue<Record, PriLargest> m_spares;
    THashTable<Record, THashKeyVal<uintptr_t>> m_records;
};
