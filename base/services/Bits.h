// base/services/Bits.h: bit reader and writer for byte streams packed least significant bit
// first (build-template codes, preference records and other compact codes). No locks: each
// object belongs to one caller. Neither owns the bytes it reads or the array it writes to.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

class CBitReader {
public:
    CBitReader() = default;

    // Starts reading at the first byte; the rack and the error flag are cleared.
    void SetData(const void* data, uint32_t bytes);
    void SetArray(const TArray<uint8_t>& array);

    // The next bitCount (0 to 32) bits; bit 0 of the result is the first bit read. Bits past the
    // end read as 0 and set the error flag, which the caller checks once after decoding.
    uint32_t Read(uint32_t bitCount);
    uint32_t GetBytesRead() const;   // bytes loaded into the rack count as consumed
    bool IsDone() const;             // no bit in the rack and no byte left
    bool HasError() const { return m_error != 0; }

private:
    uint32_t m_error = 0;
    uint32_t m_rackBitCount = 0;   // 0 to 64
    uint64_t m_rackData = 0;       // bit 0 is the next bit to be read; bits above the count are 0
    const uint8_t* m_curr = nullptr;
    const uint8_t* m_first = nullptr;
    const uint8_t* m_term = nullptr;
};

class CBitWriter {
public:
    CBitWriter() = default;

    void SetTarget(TArray<uint8_t>* array);   // empties the rack
    // value must fit in bitCount (0 to 32) bits. Whole bytes go to the target at once.
    void Write(uint32_t bitCount, uint32_t value);
    // Stores the 1 to 7 bits left over as one byte, its high bits 0.
    void Flush();

private:
    uint32_t m_rackBitCount = 0;   // 0 to 7 between calls
    uint64_t m_rackData = 0;       // bit 0 is the oldest bit not yet stored
    TArray<uint8_t>* m_targetArray = nullptr;
};
