// Least-significant-bit-first packing: the stream's first bit is bit 0 of its first byte.
#include "base/services/Bits.h"

#include "base/rtl/Assert.h"

static uint64_t MathBitMaskCreate(uint32_t bitCount) {
    // The 64-bit 1 matters for a count of 32, which must give 0xFFFFFFFF; a count of 0 gives 0.
    return (uint64_t(1) << bitCount) - 1;   // bitCount <= 32, so the shift stays in range
}

void CBitReader::SetData(const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    m_first = m_curr = static_cast<const uint8_t*>(data);
    m_term = m_first ? m_first + bytes : nullptr;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_error = 0;
}

void CBitReader::SetArray(const TArray<uint8_t>& array) {
    SetData(array.Ptr(), array.Count());
}

uint32_t CBitReader::Read(uint32_t bitCount) {
    ASSERT(bitCount <= 32);
    // Reading 0 bits at the end is no error.
    if (!m_rackBitCount && m_curr == m_term) {
        if (bitCount)
            m_error = 1;
        return 0;
    }
    while (m_rackBitCount < bitCount) {
        if (m_curr != m_term) {
            // A byte is loaded only while fewer than 32 bits are held, so the rack never exceeds
            // 39 bits. After loading 0xB4, Read(3) returns 4 and leaves 0x16 in 5 bits.
            m_rackData |= uint64_t(*m_curr++) << m_rackBitCount;
            m_rackBitCount += 8;
        } else {
            // The rack's bits above its count are zero, so the missing bits read as 0.
            m_error = 1;
            // Claiming the full count ends the loop and leaves the rack empty after the
            // subtraction.
            m_rackBitCount = bitCount;
        }
    }
    uint32_t result = uint32_t(m_rackData & MathBitMaskCreate(bitCount));
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return result;
}

uint32_t CBitReader::GetBytesRead() const {
    return uint32_t(m_curr - m_first);
}

bool CBitReader::IsDone() const {
    return !m_rackBitCount && m_curr == m_term;
}

void CBitWriter::SetTarget(TArray<uint8_t>* array) {
    // Leftover bits of the previous target are dropped here, so call Flush before switching.
    m_targetArray = array;
    m_rackBitCount = 0;
    m_rackData = 0;
}

void CBitWriter::Write(uint32_t bitCount, uint32_t value) {
    ASSERT(bitCount <= 32);
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(m_targetArray);
    // Write(3, 5) then Write(6, 0x21) makes 0x10D: byte 0x0D is stored and one bit stays until
    // Flush adds 0x01.
    m_rackData |= uint64_t(value) << m_rackBitCount;
    m_rackBitCount += bitCount;
    while (m_rackBitCount >= 8) {
        m_targetArray->Add(uint8_t(m_rackData));
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_rackBitCount < 8);
    if (!m_rackBitCount)
        return;
    ASSERT(m_targetArray);
    m_targetArray->Add(uint8_t(m_rackData));
    m_rackData = 0;
    m_rackBitCount = 0;
}
