// base/crypt/BigNum.h: unsigned multi-precision integers of 32-bit digits,
// least significant first, for the key agreement and the public-key encryption.
// Any thread; a number is owned by one caller. Every operation keeps numbers
// trimmed (count 0, or a nonzero top word).
#pragma once
#include <cstdint>

using Val = uint32_t;

struct BigNum {
    Val* words;
    uint32_t count;   // significant words
    uint32_t alloc;   // words allocated
    bool external;    // words live in a buffer the number does not own
};

// Numbers in use are 2048 bits; a byte form longer than this is refused by
// BigNumFromBytes.
inline constexpr uint32_t BIGNUM_MAX_BYTES = 0x100000;

void BigNumInit(BigNum* number);
void BigNumFree(BigNum* number);
void BigNumFromU32(BigNum* number, uint32_t value);
// 4-byte little-endian groups, the last one zero-extended. False (number set to
// 0) when `bytes` exceeds BIGNUM_MAX_BYTES: lengths come from the wire.
[[nodiscard]] bool BigNumFromBytes(BigNum* number, uint32_t bytes, const void* data);
// The words as little-endian bytes; *bytes = 4 x count. Valid until the number
// changes.
const uint8_t* BigNumToBytes(const BigNum* number, uint32_t* bytes);
void BigNumCopy(BigNum* dst, const BigNum* src);
int BigNumCompare(const BigNum* a, const BigNum* b);
void BigNumMul(BigNum* dst, const BigNum* a, const BigNum* b);
void BigNumSquare(BigNum* dst, const BigNum* a);
// bits < 32.
void BigNumShiftLeft(BigNum* dst, const BigNum* src, uint32_t bits);
void BigNumShiftRight(BigNum* dst, const BigNum* src, uint32_t bits);
// Bits start .. start + n - 1 set, all others clear.
void BigNumSetBits(BigNum* number, uint32_t start, uint32_t n);
// Remainder and quotient may each be null; they must differ; denom is nonzero.
void BigNumDivMod(const BigNum* numer, const BigNum* denom, BigNum* remainder, BigNum* quotient);
// denom's top word has bit 31 set.
void BigNumMod(BigNum* dst, const BigNum* numer, const BigNum* denom);
// dst = base ^ exponent mod modulus; modulus nonzero.
void BigNumPowMod(BigNum* dst, const BigNum* base, const BigNum* exponent, const BigNum* modulus);
// A number of at most `bits` bits derived from seed; advances seed so a further
// call continues.
void BigNumRandom(BigNum* dst, uint32_t bits, BigNum* seed);
