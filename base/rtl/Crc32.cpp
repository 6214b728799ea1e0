#include "base/rtl/Crc32.h"

#include <array>
#include <cstring>

#include "base/rtl/Assert.h"

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-wise table of the polynomial; table k advances a byte that lies k bytes
// further on, so eight bytes are folded in per step. Built by the compiler, so no start-up order.
static constexpr CrcTables CrcMakeTables() {
    CrcTables tables{};
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][index] = value;
    }
    for (uint32_t index = 0; index < 256; ++index) {
        for (size_t slice = 1; slice < tables.size(); ++slice) {
            uint32_t prev = tables[slice - 1][index];
            tables[slice][index] = (prev >> 8) ^ tables[0][prev & 0xFF];
        }
    }
    return tables;
}

static constexpr CrcTables s_crcTables = CrcMakeTables();
static_assert(s_crcTables[0][1] == 0x77073096u && s_crcTables[0][255] == 0x2D02EF8Du);

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* next = static_cast<const uint8_t*>(data);
    const auto& t = s_crcTables;
    uint32_t value = ~crc;
    for (; bytes >= 8; bytes -= 8, next += 8) {
        // Byte by byte, so the result does not depend on the host's byte order.
        uint32_t low = value ^ (uint32_t(next[0]) | uint32_t(next[1]) << 8 |
                                uint32_t(next[2]) << 16 | uint32_t(next[3]) << 24);
        value = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
                t[4][low >> 24] ^ t[3][next[4]] ^ t[2][next[5]] ^ t[1][next[6]] ^ t[0][next[7]];
    }
    for (; bytes; --bytes, ++next)
        value = (value >> 8) ^ t[0][(value ^ *next) & 0xFF];
    return ~value;
}
