// Two methods give the same values: slicing by eight through tables, everywhere, and folding with
// carry-less multiplication where the processor has it (asked once, on first use). The folding
// keeps 512 bits of the message in four 128-bit lanes and multiplies each lane forward by the
// residue of x^512 (then x^128) modulo the polynomial, so its cost per byte does not depend on the
// chain of one running CRC value; what is left folds down to 64 bits and a Barrett reduction gives
// the CRC. Everything works on the bit-reflected values, as the standard CRC-32 does.
#include "base/rtl/Crc32.h"

#include <array>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

#if defined(__x86_64__)
// SSE4.1 and carry-less multiplication only: <immintrin.h> brings every instruction set's header.
#include <smmintrin.h>
#include <wmmintrin.h>
#endif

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

// On the running (inverted) value.
static uint32_t CrcUpdateTables(uint32_t value, const uint8_t* next, size_t bytes) {
    const auto& t = s_crcTables;
    for (; bytes >= 8; bytes -= 8, next += 8) {
        uint32_t low = value ^ BytesGetLe32(next);
        value = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
                t[4][low >> 24] ^ t[3][next[4]] ^ t[2][next[5]] ^ t[1][next[6]] ^ t[0][next[7]];
    }
    for (; bytes; --bytes, ++next)
        value = (value >> 8) ^ t[0][(value ^ *next) & 0xFF];
    return value;
}

#if defined(__x86_64__)

// x^n modulo the (unreflected) polynomial, bit-reflected and shifted left by one: the 33-bit
// multiplier that moves a reflected 64-bit half n - 32 bits further on (n - 64 for the upper half
// of a lane, whose bits lie 64 further along).
static constexpr uint64_t CrcFoldConstant(uint32_t n) {
    uint64_t residue = 1;
    for (uint32_t i = 0; i < n; ++i) {
        residue <<= 1;
        if (residue & 0x100000000ull)
            residue ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (residue & (uint64_t(1) << bit))
            reflected |= uint64_t(1) << (31 - bit);
    return reflected << 1;
}
static_assert(CrcFoldConstant(544) == 0x154442BD4ull && CrcFoldConstant(96) == 0x0CCAA009Eull);

// Across 512 bits (four lanes), across 128 bits (one lane), and 64 down to 32 bits.
alignas(16) static constexpr uint64_t s_crcFold512[2] = {CrcFoldConstant(544),
                                                         CrcFoldConstant(480)};
alignas(16) static constexpr uint64_t s_crcFold128[2] = {CrcFoldConstant(160), CrcFoldConstant(96)};
alignas(16) static constexpr uint64_t s_crcFold64[2] = {CrcFoldConstant(64), 0};
// The reflected polynomial with its x^32 term, and floor(x^64 / P) reflected: the Barrett pair.
alignas(16) static constexpr uint64_t s_crcBarrett[2] = {0x1DB710641ull, 0x1F7011641ull};

// A lane times the constant pair: the lower half by the first, the upper by the second.
__attribute__((target("pclmul,sse4.1"))) static inline __m128i CrcFold(__m128i lane,
                                                                       __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                         _mm_clmulepi64_si128(lane, constants, 0x11));
}

// bytes: at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) static uint32_t CrcUpdateFold(uint32_t value,
                                                                       const uint8_t* next,
                                                                       size_t bytes) {
    auto load = [](const uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i lane0 = _mm_xor_si128(load(next), _mm_cvtsi32_si128(int(value)));
    __m128i lane1 = load(next + 16);
    __m128i lane2 = load(next + 32);
    __m128i lane3 = load(next + 48);
    next += 64;
    bytes -= 64;
    const __m128i fold512 = _mm_load_si128(reinterpret_cast<const __m128i*>(s_crcFold512));
    for (; bytes >= 64; bytes -= 64, next += 64) {
        lane0 = _mm_xor_si128(CrcFold(lane0, fold512), load(next));
        lane1 = _mm_xor_si128(CrcFold(lane1, fold512), load(next + 16));
        lane2 = _mm_xor_si128(CrcFold(lane2, fold512), load(next + 32));
        lane3 = _mm_xor_si128(CrcFold(lane3, fold512), load(next + 48));
    }
    const __m128i fold128 = _mm_load_si128(reinterpret_cast<const __m128i*>(s_crcFold128));
    __m128i lane = _mm_xor_si128(CrcFold(lane0, fold128), lane1);
    lane = _mm_xor_si128(CrcFold(lane, fold128), lane2);
    lane = _mm_xor_si128(CrcFold(lane, fold128), lane3);
    for (; bytes >= 16; bytes -= 16, next += 16)
        lane = _mm_xor_si128(CrcFold(lane, fold128), load(next));
    ASSERT(!bytes);

    // 128 bits to 64: the lower half moves 64 bits on onto the upper; then the lowest 32 bits of
    // what is left move 32 bits on.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    lane = _mm_xor_si128(_mm_clmulepi64_si128(lane, fold128, 0x10), _mm_srli_si128(lane, 8));
    const __m128i fold64 = _mm_load_si128(reinterpret_cast<const __m128i*>(s_crcFold64));
    lane = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(lane, low32), fold64, 0x00),
                         _mm_srli_si128(lane, 4));
    // Barrett: quotient = low 32 bits x mu, remainder = value - quotient x P.
    const __m128i barrett = _mm_load_si128(reinterpret_cast<const __m128i*>(s_crcBarrett));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(lane, low32), barrett, 0x10);
    __m128i product = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(lane, product), 1));
}

// Whether the processor multiplies without carries; asked once, on first use, so that callers
// from other units' initialisers get it too.
static bool CrcCanFold() {
    static const bool s_canFold = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return s_canFold;
}

#endif

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* next = static_cast<const uint8_t*>(data);
    uint32_t value = ~crc;
#if defined(__x86_64__)
    if (bytes >= 64 && CrcCanFold()) {
        size_t folded = bytes & ~size_t(15);
        value = CrcUpdateFold(value, next, folded);
        next += folded;
        bytes -= folded;
    }
#endif
    return ~CrcUpdateTables(value, next, bytes);
}

uint32_t CrcComputeTables(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    return ~CrcUpdateTables(~crc, static_cast<const uint8_t*>(data), bytes);
}
