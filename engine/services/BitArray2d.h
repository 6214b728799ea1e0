// engine/services/BitArray2d.h: a chain of equally long rows of 32-bit words, for owners that keep
// several bits per item (one row per bit level). The owner holds the first row; it owns the rows
// that follow it. No locks: the owner serialises access.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

struct BitArray2d {
    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    ~BitArray2d();

    // Row k (0 the head); the chain must hold it.
    static uint32_t* GetRow(BitArray2d* head, uint32_t k);
    // At least n rows follow the head; a new row is as long as the head, all zero.
    static void AddRows(BitArray2d* head, uint32_t n);
    // Every row holds word wordIndex; new words are zero.
    static void Grow(BitArray2d* head, uint32_t wordIndex);
    // Walks the rows: a null cursor starts at the head; past the last row null, and the cursor is
    // null again.
    static uint32_t* NextRow(BitArray2d* head, BitArray2d** cursor);

    TArray<uint32_t> m_words{64};
    BitArray2d* m_next = nullptr;
};
