#include "base/rtl/Array.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/List.h"

TEST(ArrayGrowth, PolicyTable) {
    struct Case {
        uint32_t wanted, capacity, step, want, wantStep;
    };
    for (const Case& c : {Case{1, 0, 64, 1, 64},   // first storage is exact
                          Case{2, 1, 64, 2, 64},   // doubling while small
                          Case{33, 32, 64, 64, 64}, Case{65, 64, 64, 128, 64},   // then whole steps
                          Case{129, 128, 64, 192, 64},
                          Case{1025, 1024, 64, 1152, 128},   // sixteen steps: the step doubles
                          Case{150, 100, 8, 152, 8},         // a jump rounds up to the step
                          Case{500, 10, 64, 500, 64},        // a large request is met exactly
                          Case{5, 3, 64, 6, 64}}) {
        SCOPED_TRACE(testing::Message() << "wanted=" << c.wanted << " capacity=" << c.capacity);
        uint32_t step = c.step;
        EXPECT_EQ(ArrayCalcGrowth(c.wanted, c.capacity, &step), c.want);
        EXPECT_EQ(step, c.wantStep);
    }
}

TEST(ArrayGrowth, AddSequenceDoublesThenStepsThenDoublesStep) {
    TArray<uint32_t> array(64);
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 2400; ++i) {
        EXPECT_EQ(array.Add(i), i);
        if (capacities.empty() || capacities.back() != array.m_alloc)
            capacities.push_back(array.m_alloc);
    }
    std::vector<uint32_t> want = {1, 2, 4, 8, 16, 32, 64};
    for (uint32_t c = 128; c <= 1024; c += 64)
        want.push_back(c);
    for (uint32_t c = 1152; c <= 2048; c += 128)
        want.push_back(c);
    want.push_back(2304);
    want.push_back(2560);
    EXPECT_EQ(capacities, want);
    EXPECT_EQ(array.Step(), 256u);
    for (uint32_t i = 0; i < 2400; ++i)
        ASSERT_EQ(array[i], i);   // the elements survive every move
}

TEST(Array, SetCountKeepsCapacityAndSetCapacityIsExact) {
    TArray<uint32_t> array(8);
    array.SetCount(16, 10);
    ASSERT_EQ(array.m_alloc, 16u);
    array.SetCount(5, 3);
    EXPECT_EQ(array.m_alloc, 16u);
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_EQ(array.SetCapacity(4, 2), 4u);
    EXPECT_EQ(array.m_alloc, 4u);
    EXPECT_EQ(array.Count(), 2u);
    array.SetCapacity(0, 0);
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.m_alloc, 0u);
}

TEST(Array, EditingOperations) {
    TArray<uint32_t> array(8);
    const uint32_t values[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(array.Assign(values, 5), 5u);
    EXPECT_EQ(array.Append(values, 2), 5u);        // returns the index of the first appended
    EXPECT_EQ(array.Append(array.Ptr(), 3), 7u);   // its own head survives the move
    EXPECT_EQ(std::vector<uint32_t>(array.begin(), array.end()),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 1, 2, 1, 2, 3}));
    array.Delete(0);
    array.DeleteUnordered(1);   // the last element fills the hole
    EXPECT_EQ(array.Pop(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(array.begin(), array.end()),
              (std::vector<uint32_t>{2, 3, 4, 5, 1, 2, 1}));
    array.Move(0, 2, 4);   // overlapping move
    EXPECT_EQ(std::vector<uint32_t>(array.begin(), array.end()),
              (std::vector<uint32_t>{4, 5, 1, 2, 1, 2, 1}));
    array.Zero(1, 2);
    EXPECT_EQ(array[1] + array[2], 0u);
    EXPECT_EQ(array.Top(), 1u);
    EXPECT_EQ(array.Term() - array.Ptr(), 7);
    EXPECT_EQ(array.Bytes(), 28u);

    TArray<uint32_t> copy(array);
    EXPECT_EQ(copy.m_alloc, copy.Count());   // a copy is exactly its count
    EXPECT_EQ(copy.Step(), 8u);
    EXPECT_NE(copy.Ptr(), array.Ptr());
    array.Release();
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Step(), 8u);
    EXPECT_EQ(copy[0], 4u);
}

// The reference it returns is into the array as it stands after the add, also when the add
// moved the block (an empty array has none yet).
TEST(Array, AddValueRefersToTheElementWhereverTheAddMovedIt) {
    TArray<uint32_t> array(1);
    for (uint32_t i = 0; i < 40; ++i) {
        uint32_t& added = array.AddValue(i);
        EXPECT_EQ(&added, &array[i]);
        added += 100;
    }
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(array[i], i + 100);
}

TEST(Array, AttachAdoptsBlockWithItsSize) {
    auto* block = static_cast<uint32_t*>(MEMALLOC(40, 0));
    block[0] = 7;
    TArray<uint32_t> array;
    array.Attach(block, 1);
    EXPECT_GE(array.m_alloc, 10u);
    EXPECT_EQ(array[0], 7u);
}

struct KeyRecord {
    uint32_t key;
    uint32_t value;
    uint32_t extra;
};

TEST(ArrayFind, LowerBoundAndInsert) {
    TArray<KeyRecord> array(8);
    uint32_t position = 99;
    EXPECT_EQ(array.Find(4, &position), nullptr);
    EXPECT_EQ(position, 0u);
    for (uint32_t key : {9u, 2u, 4u, 4u}) {
        array.Find(key, &position);
        KeyRecord* record = array.Insert(key, position);
        record->value = array.Count();
    }
    ASSERT_EQ(array.Count(), 4u);
    struct Case {
        uint32_t key;
        uint32_t wantPosition;
        bool found;
    };
    for (const Case& c : {Case{4, 1, true}, Case{5, 3, false}, Case{1, 0, false}, Case{9, 3, true},
                          Case{10, 4, false}}) {
        SCOPED_TRACE(c.key);
        KeyRecord* record = array.Find(c.key, &position);
        EXPECT_EQ(position, c.wantPosition);
        EXPECT_EQ(record != nullptr, c.found);
        if (record) {
            EXPECT_EQ(record, &array[c.wantPosition]);
        }
    }
}

struct LinkedRecord {
    uint32_t id = 0;
    TLink link;
};

TEST(ArrayOwning, ElementsWithArraysAndLinksSurviveMovesAndAreDestroyed) {
    TArray<TArray<uint32_t>> rows(8);
    rows.SetCount(3, 3);
    EXPECT_EQ(rows[2].Step(), 64u);   // new rows are constructed empty
    for (uint32_t i = 0; i < 3; ++i)
        rows[i].Add(i * 10);
    rows.SetCount(40, 40);   // the rows move to new storage
    EXPECT_EQ(rows[2][0], 20u);
    rows.SetCountLower(1);
    EXPECT_EQ(rows.Count(), 1u);

    TList<LinkedRecord> list(LIST_LINK_OFFSET(LinkedRecord, link));
    {
        TArray<LinkedRecord> records(8);
        records.SetCount(2, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            records[i].id = i + 1;
            list.Link(&records[i]);
        }
        records.SetCount(100, 100);   // relocation keeps each record in the list
        ASSERT_EQ(list.Head(), &records[0]);
        EXPECT_EQ(list.Tail(), &records[1]);
        EXPECT_EQ(list.Head()->id, 1u);
        records.Delete(0);   // ordered removal keeps the list in step
        EXPECT_EQ(list.Head(), &records[0]);
        EXPECT_EQ(list.Head()->id, 2u);
        EXPECT_EQ(list.Next(list.Head()), nullptr);
    }
    EXPECT_EQ(list.Head(), nullptr);   // destroyed records left the list
}

TEST(ArrayDeath, AssertionTexts) {
    TArray<uint32_t> array;
    const TArray<uint32_t>& constArray = array;
    array.Add(1);
    EXPECT_DEATH(array[1], "index < m_count");
    EXPECT_DEATH(constArray[1], "index < m_count");
    EXPECT_DEATH(array.Delete(1), "index < this->m_count");
    EXPECT_DEATH(array.DeleteUnordered(1), "index < this->m_count");
    EXPECT_DEATH(array.SetCountLower(2), "count <= this->m_count");
    EXPECT_DEATH(array.Zero(0, 2), "index \\+ count <= m_count");
    EXPECT_DEATH(array.Move(1, 0, 1), "destIndex \\+ count <= this->m_count");
    EXPECT_DEATH(array.Move(0, 1, 1), "sourceIndex \\+ count <= this->m_count");
    EXPECT_DEATH(array.Append(array.Ptr(), 2), "dest \\+ count <= source");   // overlaps its tail
    array.Pop();
    EXPECT_DEATH(array.Pop(), "this->m_count");
    EXPECT_DEATH(array.Top(), "m_count");
}

TEST(BitArray, SetClearTestAndTrailingWords) {
    CBitArray bits;
    EXPECT_EQ(bits.BitSet(40), 1u << 8);
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits.BitTest(40), 1u);
    EXPECT_EQ(bits.BitTest(1000), 0u);
    bits.BitClear(40);
    EXPECT_EQ(bits.Count(), 0u);
    bits.BitClear(5000);   // beyond the array: nothing to do
    bits.BitSet(3);
    bits.BitSet(70);
    bits.BitClear(3);
    EXPECT_EQ(bits.Count(), 3u);   // a zero word below the last one stays
}

TEST(BitArray, FindSetAndClear) {
    CBitArray bits;
    bits.SetBits(36, 1, 1);
    EXPECT_EQ(bits.FindSet(0, 0xffffffffu), 36);
    EXPECT_EQ(bits.FindSet(36 / 32, 0xfffffffeu << (36 % 32)), -1);
    bits.SetBits(0, 32, 0xffffffffu);
    EXPECT_EQ(bits.FindClear(0, 0xffffffffu), 32);
    EXPECT_EQ(bits.FindSet(0, 0xfffffff0u), 4);

    CBitArray full;
    full.SetBits(0, 32, 0xffffffffu);
    EXPECT_EQ(full.FindClear(0, 0xffffffffu), -1);   // bits past the last word are not reported

    std::vector<int64_t> seen;
    CBitArray sparse;
    for (uint32_t bit : {0u, 31u, 32u, 95u})
        sparse.BitSet(bit);
    for (int64_t b = sparse.FindSet(0, 0xffffffffu); b >= 0;
         b = sparse.FindSet(uint32_t(b / 32), 0xfffffffeu << (b % 32)))
        seen.push_back(b);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 31, 32, 95}));
}

TEST(BitArray, SetBitsAcrossWordsAndOr) {
    CBitArray bits;
    bits.SetBits(28, 8, 0xa5);   // straddles words 0 and 1
    EXPECT_EQ(bits[0], 0x50000000u);
    EXPECT_EQ(bits[1], 0x0au);
    bits.SetBits(32, 4, 0);   // clearing the last word trims it
    EXPECT_EQ(bits.Count(), 1u);

    CBitArray other;
    other.BitSet(100);
    bits.Or(other);
    EXPECT_EQ(bits.Count(), 4u);
    EXPECT_EQ(bits.BitTest(100), 1u);
    EXPECT_EQ(bits.BitTest(30), 1u);
    EXPECT_DEATH(bits.SetBits(0, 4, 0x10),
                 "\\(count == 8 \\* sizeof\\(value\\)\\) \\|\\| !\\(value >> count\\)");
}

TEST(BitArray, SetBytesClearsBitsPastTheLastByte) {
    CBitArray bits;
    bits.SetBits(0, 32, 0xffffffffu);
    bits.BitSet(40);
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    bits.SetBytes(bytes, 5);
    ASSERT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits[0], 0x04030201u);
    EXPECT_EQ(bits[1], 0x05u);   // the old bit 40 is gone

    const uint8_t zero[] = {0x00, 0x00};
    bits.SetBytes(zero, 2);   // the old high bytes of word 0 go too
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(Fifo, OrderAcrossPushPopAndGrowth) {
    TFifo<uint32_t> fifo;
    uint32_t next = 0;
    uint32_t expect = 0;
    for (uint32_t round = 0; round < 200; ++round) {
        for (uint32_t i = 0; i < 3; ++i)
            fifo.Push(next++);
        for (uint32_t i = 0; i < 2; ++i)
            ASSERT_EQ(fifo.Pop(), expect++);
    }
    EXPECT_EQ(fifo.Count(), 200u);
    EXPECT_EQ(fifo.Peek(), expect);
    while (fifo.Count())
        ASSERT_EQ(fifo.Pop(), expect++);
    EXPECT_EQ(expect, next);
    EXPECT_DEATH(fifo.Pop(), "m_count");
}

template <typename T>
static void FifoGrowFullWrappedRing(uint32_t grow) {
    TFifo<T> fifo;
    fifo.SetCapacity(4, 0);
    ASSERT_EQ(fifo.Capacity(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        fifo.Push(T(i));
    fifo.Pop();
    fifo.Pop();
    fifo.Push(T(4));
    fifo.Push(T(5));   // full, head at cell 2
    fifo.SetCapacity(grow, fifo.Count());
    EXPECT_EQ(fifo.Capacity(), grow);
    fifo.Push(T(6));
    for (uint32_t want = 2; want <= 6; ++want)
        EXPECT_EQ(fifo.Pop(), T(want));
}

TEST(Fifo, FullWrappedRingGrowsInOrder) {
    // A small block of bytes usually grows in place (the wrapped run moves to the new end); a
    // large capacity forces a new block (the runs are copied in order).
    for (uint32_t grow : {8u, 100000u}) {
        SCOPED_TRACE(grow);
        FifoGrowFullWrappedRing<uint8_t>(grow);
        FifoGrowFullWrappedRing<uint32_t>(grow);
    }
}

TEST(Fifo, CapacityRule) {
    TFifo<uint32_t> fifo;
    fifo.SetCapacity(1, 0);
    for (uint32_t i = 0; i < 200; ++i)
        fifo.Push(i);
    EXPECT_EQ(fifo.Capacity(), 256u);   // doubles to 64, then steps of 64

    TFifo<uint32_t> stepped(10);
    stepped.SetCapacity(10, 0);
    stepped.SetCapacity(15, 0);
    EXPECT_EQ(stepped.Capacity(), 20u);   // capacity + step
    stepped.SetCapacity(35, 0);
    EXPECT_EQ(stepped.Capacity(), 40u);   // rounded up to the step
}
