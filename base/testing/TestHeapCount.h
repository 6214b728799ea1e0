// base/testing/TestHeapCount.h: counts the blocks the memory front end hands out (operator new
// goes through it too) while a counter lives, for the tests of frames that must allocate nothing.
#pragma once
#include <cstdint>

class CTestHeapCounter {
public:
    // Puts a counting client in front of the C runtime's heap, from zero.
    CTestHeapCounter();
    // Takes it away again.
    ~CTestHeapCounter();
    CTestHeapCounter(const CTestHeapCounter&) = delete;
    CTestHeapCounter& operator=(const CTestHeapCounter&) = delete;

    // Allocations and reallocations so far.
    uint64_t Count() const;
    void Reset();
};
