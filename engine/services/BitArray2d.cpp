// Chains of bit rows.
#include "engine/services/BitArray2d.h"

#include "base/rtl/Assert.h"

BitArray2d::~BitArray2d() {
    // Iteratively: a long chain must not recurse once per row.
    BitArray2d* row = m_next;
    m_next = nullptr;
    while (row) {
        BitArray2d* next = row->m_next;
        // Unlinked before the delete, so the row's own destructor finds no successor and the
        // nesting stays one call deep.
        row->m_next = nullptr;
        delete row;
        row = next;
    }
}

static void BitArray2dSetLength(BitArray2d* row, uint32_t words) {
    uint32_t old = row->m_words.Count();
    // Rows only lengthen: a smaller wordIndex passed through Grow leaves the row and its bits as
    // they are.
    if (words <= old)
        return;
    row->m_words.SetCount(words);
    // Clears just the added tail: going from 64 to 65 words zeroes word 64 alone.
    row->m_words.Zero(old, words - old);
}

uint32_t* BitArray2d::GetRow(BitArray2d* head, uint32_t k) {
    BitArray2d* row = head;
    for (; k && row; --k)
        row = row->m_next;
    ASSERT_TEXT(row, "array");
    return row->m_words.Ptr();
}

void BitArray2d::AddRows(BitArray2d* head, uint32_t n) {
    BitArray2d* row = head;
    for (uint32_t i = 0; i < n; ++i) {
        // Existing rows count towards n: with two after the head, n = 3 appends one.
        if (!row->m_next) {
            row->m_next = new BitArray2d;
            BitArray2dSetLength(row->m_next, head->m_words.Count());
        }
        row = row->m_next;
    }
}

void BitArray2d::Grow(BitArray2d* head, uint32_t wordIndex) {
    for (BitArray2d* row = head; row; row = row->m_next)
        BitArray2dSetLength(row, wordIndex + 1);
}

uint32_t* BitArray2d::NextRow(BitArray2d* head, BitArray2d** cursor) {
    *cursor = *cursor ? (*cursor)->m_next : head;
    // The null that ends a walk also resets it, so a further call would begin again at the head.
    return *cursor ? (*cursor)->m_words.Ptr() : nullptr;
}
