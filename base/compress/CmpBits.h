// base/compress/CmpBits.h: the bit coder of compressed blocks: values of up to 31 bits packed
// most significant bit first into 32-bit little-endian words. The texture files code their
// uniform-block runs with it too. Any thread; each object belongs to one caller.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Words are read and written with memcpy in the host's order, which must be the format's.
static_assert(std::endian::native == std::endian::little);

// The bits a reader of coded blocks holds ready: the next bits of the stream, top-aligned in 64.
class CmpBitRack {
public:
    // The next 32 bits; valid right after a refill.
    uint32_t Peek32() const { return uint32_t(m_rack >> 32); }
    void Skip(uint32_t bits) {
        m_rack <<= bits;
        m_bits -= bits;
    }
    // Up to 31 bits; the caller refilled since taking more than (32 - bits).
    uint32_t Read(uint32_t bits) {
        uint32_t value = uint32_t((m_rack >> 1) >> (63 - bits));
        Skip(bits);
        return value;
    }
    // Bits ready without a refill (the stream's own or zero bits past its end).
    uint32_t Bits() const { return m_bits; }

protected:
    uint64_t m_rack = 0;   // the next m_bits bits of the stream, top-aligned; zeros below them
    uint32_t m_bits = 0;
};

// Reads a coded block: 32-bit little-endian words, each from bit 31 down. The rack keeps 32 to
// 64 bits ready after every Refill. Past the last whole word the reader supplies zero bits and
// counts them; a stream whose decoding consumed any of them was cut short.
class CmpBitReader : public CmpBitRack {
public:
    CmpBitReader(const uint8_t* data, size_t bytes)
        : m_next(data), m_end(data + (bytes & ~size_t(3))) {
        Refill();
    }
    void Refill() {
        if (m_bits > 32)
            return;
        uint32_t word = 0;
        if (m_next < m_end) [[likely]] {
            std::memcpy(&word, m_next, 4);
            m_next += 4;
        } else {
            m_zeroBits += 32;
        }
        m_rack |= uint64_t(word) << (32 - m_bits);
        m_bits += 32;
    }
    bool PassedEnd() const { return m_zeroBits > m_bits; }

private:
    const uint8_t* m_next;
    const uint8_t* m_end;      // just past the last whole word
    uint64_t m_zeroBits = 0;   // zero bits supplied past the end
};

// Writes a coded block. A word that would land at or past the end is dropped and the writer is
// marked full; the coder then stores the source instead.
class CmpBitWriter {
public:
    CmpBitWriter(uint8_t* data, size_t bytes)
        : m_start(data), m_next(data), m_end(data + (bytes & ~size_t(3))) {}
    // Up to 31 bits; value must fit in them.
    void Write(uint32_t value, uint32_t bits) {
        m_rack = (m_rack << bits) | value;
        m_bits += bits;
        if (m_bits >= 32) {
            m_bits -= 32;
            Store(uint32_t(m_rack >> m_bits));
        }
    }
    void Flush() {
        if (m_bits) {
            Store(uint32_t(m_rack << (32 - m_bits)));
            m_bits = 0;
        }
    }
    bool Full() const { return m_full; }
    size_t BytesWritten() const { return size_t(m_next - m_start); }

private:
    void Store(uint32_t word) {
        if (m_next < m_end) {
            std::memcpy(m_next, &word, 4);
            m_next += 4;
        } else {
            m_full = true;
        }
    }
    uint8_t* m_start;
    uint8_t* m_next;
    uint8_t* m_end;
    uint64_t m_rack = 0;   // the low m_bits bits are pending, below 32 between calls
    uint32_t m_bits = 0;
    bool m_full = false;
};
