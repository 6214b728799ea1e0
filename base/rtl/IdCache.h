// base/rtl/IdCache.h: a set of non-zero 32-bit ids in an open-addressed table with linear probing,
// for marking what a walk has visited. No locks: the owner serialises access.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"

class CIdCache {
public:
    // The table keeps at least twice `capacity` slots, a power of two, and doubles as it fills.
    void Init(uint32_t capacity) {
        uint32_t slots = SlotsFor(capacity);
        m_slots.SetCount(0);
        m_slots.SetCount(slots);
        m_slots.Zero(0, slots);
        m_count = 0;
    }
    // 1 when the id was not in the set before.
    uint32_t Add(uint32_t id) {
        ASSERT(id);
        ASSERT(m_slots.Count());
        uint32_t* slot = Probe(id);
        if (*slot)
            return 0;
        *slot = id;
        if (2 * ++m_count > m_slots.Count())
            Rehash(2 * m_slots.Count());
        return 1;
    }
    // Adds count ids. When they would fill two thirds of the table or more, the table is first
    // rebuilt for the ids it holds and the new ones together, so one large batch rehashes once.
    void AddArray(uint32_t count, const uint32_t* ids) {
        if (uint64_t(m_count + count) * 3 >= uint64_t(m_slots.Count()) * 2)
            Rehash(SlotsFor(m_count + count));
        for (uint32_t i = 0; i < count; ++i)
            Add(ids[i]);
    }
    bool Contains(uint32_t id) const {
        return id && m_slots.Count() && *const_cast<CIdCache*>(this)->Probe(id);
    }
    void Clear() {
        if (m_count)
            m_slots.Zero(0, m_slots.Count());
        m_count = 0;
    }
    bool IsEmpty() const { return !m_count; }
    uint32_t Count() const { return m_count; }
    uint32_t SlotCount() const { return m_slots.Count(); }

private:
    // The power of two, at least 2, that holds twice capacity.
    static uint32_t SlotsFor(uint32_t capacity) {
        uint32_t slots = 2;
        while (slots < 2 * capacity)
            slots *= 2;
        return slots;
    }
    // The slot holding id, or the empty slot where it would go; the table is never full.
    uint32_t* Probe(uint32_t id) {
        uint32_t mask = m_slots.Count() - 1;
        for (uint32_t index = (id * 0x9E3779B1u) & mask;; index = (index + 1) & mask) {
            uint32_t& slot = m_slots[index];
            if (!slot || slot == id)
                return &slot;
        }
    }
    void Rehash(uint32_t slots) {
        TArray<uint32_t> old = static_cast<TArray<uint32_t>&&>(m_slots);
        m_slots.SetCount(slots);
        m_slots.Zero(0, slots);
        for (uint32_t id : old) {
            if (id)
                *Probe(id) = id;
        }
    }

    TArray<uint32_t> m_slots;
    uint32_t m_count = 0;
};
