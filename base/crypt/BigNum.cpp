/*
 * Does arithmetic on unsigned integers of varying length, held as arrays of 32-bit words with the
 * lowest word first. A value is kept trimmed, so its top word is non-zero and zero has a count of
 * 0; comparison and division rely on that and assert it. Multiplication, squaring and division
 * build results in stack-backed temporaries and copy them out last, which lets an output be one of
 * the inputs. Modular exponentiation chains multiply-then-divide steps on top of these. Storage
 * grows through one reserve routine, which moves a number to the heap when its buffer is too
 * small.
 */
#include "base/crypt/BigNum.h"

#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"

// Byte import and export use the word array directly, so another byte order would reverse the
// bytes inside each word.
static_assert(std::endian::native == std::endian::little, "the byte form is the words in memory");

namespace {

constexpr uint32_t kGrowWords = 64;
// Enough for the products and the base cube of 2048-bit operands; larger
// temporaries go to the heap.
constexpr uint32_t kStackWords = 3 * 64 + 2;

// A temporary whose words start in a stack buffer.
struct CBigNumTemp : BigNum {
    CBigNumTemp() {
        words = m_buf;
        count = 0;
        alloc = kStackWords;
        // Keeps the stack buffer from being passed to MemFree. Growth clears the flag, and the
        // destructor then frees the heap block.
        external = true;
    }
    ~CBigNumTemp() { BigNumFree(this); }
    // A member-wise copy would leave words pointing into the other object's buffer.
    CBigNumTemp(const CBigNumTemp&) = delete;
    CBigNumTemp& operator=(const CBigNumTemp&) = delete;
    Val m_buf[kStackWords];
};

void BigNumCheck(const BigNum* number) {
    uint32_t thisCount = number->count;
    ASSERT(!thisCount || number->words[thisCount - 1]);
}

// Makes room for `wanted` words, keeping the first `keep` words.
void BigNumReserve(BigNum* number, uint32_t wanted, uint32_t keep) {
    if (wanted <= number->alloc)
        return;
    // Rounds up to a multiple of 64 words: a request for 65 allocates 128.
    uint32_t alloc = (wanted + kGrowWords - 1) / kGrowWords * kGrowWords;
    auto* words = static_cast<Val*>(MEMALLOC(size_t(alloc) * sizeof(Val), 0));
    if (keep)
        memcpy(words, number->words, size_t(keep) * sizeof(Val));
    // The old block goes only after the kept words are copied out. Pointers taken from
    // number->words earlier are stale from here on.
    if (!number->external)
        MemFree(number->words);
    number->words = words;
    number->alloc = alloc;
    number->external = false;
}

// Contents are not preserved if the buffer grows and not cleared if it doesn't, so the caller has
// to write each word and keep the top one non-zero, or trim afterwards.
void BigNumSetCount(BigNum* number, uint32_t count) {
    BigNumReserve(number, count, 0);
    number->count = count;
}

void BigNumTrim(BigNum* number) {
    while (number->count && !number->words[number->count - 1])
        --number->count;
}

// Long division on normalised operands (denominator's top bit set).
void BigNumCoreDivMod(const BigNum* numer, const BigNum* b, BigNum* remainder, BigNum* quotient) {
    BigNumCheck(numer);
    ASSERT(b->count && b->words[b->count - 1]);
    ASSERT(MathHighBitPos(b->words[b->count - 1]) == 8 * sizeof(Val) - 1);
    ASSERT(!remainder || remainder != quotient);
    uint32_t n = b->count;
    if (numer->count < n || BigNumCompare(numer, b) < 0) {
        // The remainder is written before the quotient is cleared, because quotient may be the
        // same object as numer.
        if (remainder)
            BigNumCopy(remainder, numer);
        if (quotient)
            BigNumSetCount(quotient, 0);
        return;
    }
    uint32_t m = numer->count - n;

    // Copies of the divisor and the running remainder: either output may alias an
    // input.
    CBigNumTemp v;
    BigNumCopy(&v, b);
    CBigNumTemp u;
    // The extra zero word on top gives the first round a high word to read, as each round works on
    // n + 1 words of u.
    BigNumSetCount(&u, numer->count + 1);
    memcpy(u.words, numer->words, size_t(numer->count) * sizeof(Val));
    u.words[numer->count] = 0;
    CBigNumTemp q;
    BigNumSetCount(&q, m + 1);

    const uint64_t top = v.words[n - 1];
    const uint64_t next = n >= 2 ? v.words[n - 2] : 0;
    for (uint32_t j = m + 1; j-- > 0;) {
        uint64_t high = u.words[j + n];
        ASSERT(high <= top);   // the remainder prefix stays below the divisor
        uint64_t num = high << 32 | u.words[j + n - 1];
        // Estimates a quotient digit from the top two words of the running remainder and the top
        // word of the divisor. With the divisor's top bit set the estimate is at most slightly too
        // large, and the loop below lowers it using the next word of each.
        uint64_t qhat = num / top;
        uint64_t rhat = num % top;
        while (qhat > 0xffffffffu || (n >= 2 && qhat * next > (rhat << 32 | u.words[j + n - 2]))) {
            --qhat;
            rhat += top;
            // Once rhat needs more than 32 bits the second test can no longer hold, and rhat << 32
            // would overflow.
            if (rhat > 0xffffffffu)
                break;
        }
        // u[j .. j+n] -= qhat * v
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t p = qhat * v.words[i] + carry;
            carry = p >> 32;
            int64_t t = int64_t(u.words[i + j]) - int64_t(p & 0xffffffffu) + borrow;
            u.words[i + j] = uint32_t(t);
            // The arithmetic shift makes borrow 0 or -1, which the next word adds in.
            borrow = t >> 32;
        }
        int64_t t = int64_t(u.words[j + n]) - int64_t(carry) + borrow;
        u.words[j + n] = uint32_t(t);
        if (t < 0) {
            // The estimate was one too high: add the divisor back.
            --qhat;
            uint64_t add = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t s = uint64_t(u.words[i + j]) + v.words[i] + add;
                u.words[i + j] = uint32_t(s);
                add = s >> 32;
            }
            // The carry out of the add-back cancels the borrow left in the top word, which returns
            // to zero as asserted below.
            u.words[j + n] = uint32_t(u.words[j + n] + add);
        }
        ASSERT(!u.words[j + n]);
        q.words[j] = uint32_t(qhat);
    }
    u.count = n;
    BigNumTrim(&u);
    BigNumTrim(&q);
    if (remainder)
        BigNumCopy(remainder, &u);
    if (quotient)
        BigNumCopy(quotient, &q);
}

// Returns the product modulo `modulus` in dst.
void BigNumMulMod(BigNum* dst, const BigNum* a, const BigNum* b, const BigNum* modulus) {
    CBigNumTemp product;
    if (a == b)
        BigNumSquare(&product, a);
    else
        BigNumMul(&product, a, b);
    BigNumDivMod(&product, modulus, dst, nullptr);
}

}   // namespace

void BigNumInit(BigNum* number) {
    number->words = nullptr;
    number->count = 0;
    number->alloc = 0;
    number->external = false;
}

// Only the count changes; the buffer keeps its size.
void BigNumFree(BigNum* number) {
    if (!number->external)
        MemFree(number->words);
    BigNumInit(number);
}

void BigNumFromU32(BigNum* number, uint32_t value) {
    BigNumSetCount(number, value ? 1 : 0);
    if (value)
        number->words[0] = value;
}

// Reads little-endian bytes and drops high zero bytes by whole words. Input over BIGNUM_MAX_BYTES
// sets the number to zero and returns false.
bool BigNumFromBytes(BigNum* number, uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    if (bytes > BIGNUM_MAX_BYTES) {
        BigNumSetCount(number, 0);
        return false;
    }
    uint32_t count = (bytes + 3) / 4;
    BigNumSetCount(number, count);
    if (count) {
        // The last word may be filled only in part: 5 bytes take 2 words, and memcpy sets just one
        // byte of the second.
        number->words[count - 1] = 0;
        memcpy(number->words, data, bytes);
    }
    BigNumTrim(number);
    return true;
}

// Returns a view into the number's own words, valid until the number is changed or freed. The size
// is a multiple of 4, so a value read from 5 bytes can come back as 8 with zeros on top.
const uint8_t* BigNumToBytes(const BigNum* number, uint32_t* bytes) {
    BigNumCheck(number);
    *bytes = 4 * number->count;
    return reinterpret_cast<const uint8_t*>(number->words);
}

void BigNumCopy(BigNum* dst, const BigNum* src) {
    if (dst == src)
        return;
    BigNumSetCount(dst, src->count);
    if (src->count)
        memcpy(dst->words, src->words, size_t(src->count) * sizeof(Val));
}

int BigNumCompare(const BigNum* a, const BigNum* b) {
    uint32_t thisCount = a->count;
    uint32_t compCount = b->count;
    ASSERT(!thisCount || a->words[thisCount - 1]);
    ASSERT(!compCount || b->words[compCount - 1]);
    // With both sides trimmed, more words means a larger value; equal lengths are decided by the
    // highest word that differs.
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    for (uint32_t i = thisCount; i-- > 0;) {
        if (a->words[i] != b->words[i])
            return a->words[i] > b->words[i] ? 1 : -1;
    }
    return 0;
}

void BigNumMul(BigNum* dst, const BigNum* a, const BigNum* b) {
    BigNumCheck(a);
    BigNumCheck(b);
    if (!a->count || !b->count) {
        BigNumSetCount(dst, 0);
        return;
    }
    CBigNumTemp r;
    BigNumSetCount(&r, a->count + b->count);
    memset(r.words, 0, size_t(r.count) * sizeof(Val));
    for (uint32_t i = 0; i < a->count; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < b->count; ++j) {
            // Cannot overflow: the largest product plus two 32-bit values is exactly 2^64 - 1.
            uint64_t t = uint64_t(a->words[i]) * b->words[j] + r.words[i + j] + carry;
            r.words[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        r.words[i + b->count] = uint32_t(carry);
    }
    BigNumTrim(&r);
    BigNumCopy(dst, &r);
}

// Computes each cross product once, about half the multiplications of BigNumMul. For words {1, 1}
// the cross product puts 1 in word 1, doubling makes it 2, and the squares give {1, 2, 1, 0},
// trimmed to three words.
void BigNumSquare(BigNum* dst, const BigNum* a) {
    BigNumCheck(a);
    uint32_t n = a->count;
    CBigNumTemp r;
    BigNumSetCount(&r, 2 * n);
    if (n)
        memset(r.words, 0, size_t(r.count) * sizeof(Val));
    // Cross products once, then doubled, then the squares of the digits.
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < n; ++j) {
            uint64_t t = uint64_t(a->words[i]) * a->words[j] + r.words[i + j] + carry;
            r.words[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        if (i + 1 < n)
            r.words[i + n] = uint32_t(carry);
    }
    uint32_t shifted = 0;
    for (uint32_t k = 0; k < 2 * n; ++k) {
        uint32_t w = r.words[k];
        r.words[k] = w << 1 | shifted;
        shifted = w >> 31;
    }
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t t = uint64_t(a->words[i]) * a->words[i] + r.words[2 * i] + carry;
        r.words[2 * i] = uint32_t(t);
        t = uint64_t(r.words[2 * i + 1]) + (t >> 32);
        r.words[2 * i + 1] = uint32_t(t);
        carry = t >> 32;
    }
    ASSERT(!carry);
    BigNumTrim(&r);
    BigNumCopy(dst, &r);
}

// A shift by nothing, or of nothing, is a copy; true when it was done here.
static bool BigNumShiftIsCopy(BigNum* dst, const BigNum* src, uint32_t b) {
    ASSERT(b < 8 * sizeof(Val));
    BigNumCheck(src);
    if (b && src->count)
        return false;
    BigNumCopy(dst, src);
    return true;
}

void BigNumShiftLeft(BigNum* dst, const BigNum* src, uint32_t b) {
    if (BigNumShiftIsCopy(dst, src, b))
        return;
    uint32_t n = src->count;
    Val top = src->words[n - 1] >> (32 - b);
    BigNumReserve(dst, n + 1, dst == src ? n : 0);
    // Runs from the top down so that, in place, each lower word is read before it is overwritten.
    // 0x80000001 shifted by 1 gives the words {2, 1}.
    for (uint32_t i = n; i-- > 0;) {
        Val lower = i ? src->words[i - 1] >> (32 - b) : 0;
        dst->words[i] = src->words[i] << b | lower;
    }
    dst->words[n] = top;
    dst->count = top ? n + 1 : n;
}

void BigNumShiftRight(BigNum* dst, const BigNum* src, uint32_t b) {
    if (BigNumShiftIsCopy(dst, src, b))
        return;
    uint32_t n = src->count;
    BigNumReserve(dst, n, dst == src ? n : 0);
    // Runs from the bottom up, the reverse of the left shift, so an in-place shift still reads the
    // unshifted upper word.
    for (uint32_t i = 0; i < n; ++i) {
        Val upper = i + 1 < n ? src->words[i + 1] << (32 - b) : 0;
        dst->words[i] = src->words[i] >> b | upper;
    }
    dst->count = n;
    BigNumTrim(dst);
}

// Sets the number to n one bits starting at bit start, with zeros below. For start 30 and n 4, end
// is 34 and the two words are 0xc0000000 and 3.
void BigNumSetBits(BigNum* number, uint32_t start, uint32_t n) {
    if (!n) {
        BigNumSetCount(number, 0);
        return;
    }
    uint64_t end = uint64_t(start) + n;   // one past the top bit
    ASSERT(end <= uint64_t(BIGNUM_MAX_BYTES) * 8);
    uint32_t count = uint32_t((end + 31) / 32);
    BigNumSetCount(number, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t lo = uint64_t(i) * 32, hi = lo + 32;
        uint64_t from = start > lo ? start : lo;
        uint64_t to = end < hi ? end : hi;
        Val w = 0;
        if (from < to) {
            uint32_t width = uint32_t(to - from);
            // A full word is handled apart because 1u << 32 is undefined.
            w = (width == 32 ? 0xffffffffu : ((1u << width) - 1)) << (from - lo);
        }
        number->words[i] = w;
    }
}

// Shifts both operands left until the divisor's top bit is set, as the core requires. That leaves
// the quotient unchanged and scales the remainder, which is shifted back. For 7 / 3, s is 30: the
// quotient is 2 and the remainder 1 << 30 becomes 1.
void BigNumDivMod(const BigNum* numer, const BigNum* b, BigNum* remainder, BigNum* quotient) {
    BigNumCheck(numer);
    ASSERT(b->count && b->words[b->count - 1]);
    BigNum* instance = quotient;
    ASSERT(!instance || instance != remainder);
    uint32_t s = 31 - MathHighBitPos(b->words[b->count - 1]);
    if (!s) {
        BigNumCoreDivMod(numer, b, remainder, quotient);
        return;
    }
    CBigNumTemp a;
    CBigNumTemp d;
    BigNumShiftLeft(&a, numer, s);
    BigNumShiftLeft(&d, b, s);
    BigNumCoreDivMod(&a, &d, remainder, quotient);
    if (remainder)
        BigNumShiftRight(remainder, remainder, s);
}

void BigNumMod(BigNum* dst, const BigNum* numer, const BigNum* denom) {
    BigNumCoreDivMod(numer, denom, dst, nullptr);
}

// Takes the exponent two bits at a time from the top, squaring twice and then multiplying by the
// matching power. For 13, binary 1101, the pairs are 3 and 1: base^3 becomes base^12, then
// base^13. An exponent of zero leaves 1 reduced by the modulus.
void BigNumPowMod(BigNum* dst, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
    BigNumCheck(base);
    BigNumCheck(exponent);
    ASSERT(modulus->count && modulus->words[modulus->count - 1]);
    // Inputs are read into temporaries first, so dst may alias any of them.
    CBigNumTemp mod;
    BigNumCopy(&mod, modulus);
    CBigNumTemp exp;
    BigNumCopy(&exp, exponent);
    CBigNumTemp pow[4];   // base^1 .. base^3 reduced; [0] unused
    BigNumDivMod(base, &mod, &pow[1], nullptr);
    BigNumMulMod(&pow[2], &pow[1], &pow[1], &mod);
    BigNumMulMod(&pow[3], &pow[2], &pow[1], &mod);

    CBigNumTemp r;
    BigNumFromU32(&r, 1);
    BigNumDivMod(&r, &mod, &r, nullptr);   // a modulus of 1 leaves 0
    bool started = false;
    for (uint32_t i = exp.count; i-- > 0;) {
        for (int shift = 30; shift >= 0; shift -= 2) {
            // Until the first non-zero pair r is still the initial value, so squaring it would be
            // wasted work.
            if (started) {
                BigNumMulMod(&r, &r, &r, &mod);
                BigNumMulMod(&r, &r, &r, &mod);
            }
            uint32_t w = (exp.words[i] >> shift) & 3;
            if (w) {
                BigNumMulMod(&r, &r, &pow[w], &mod);
                started = true;
            }
        }
    }
    BigNumCopy(dst, &r);
}

// Fills dst with a value below 2^bits that depends only on seed, and advances seed for the next
// call. The top bit is not forced, so the result may be shorter than bits.
void BigNumRandom(BigNum* dst, uint32_t bits, BigNum* seed) {
    ASSERT(seed != dst);
    if (!seed->count) {
        BigNumSetCount(seed, 1);
        seed->words[0] = 0;
    }
    uint32_t w = uint32_t((uint64_t(bits) + 31) / 32);
    BigNumSetCount(dst, w);
    uint32_t i = 0;
    for (uint32_t j = 0; j < w; ++j) {
        uint32_t x = seed->words[i];
        // Holds only on the first pass over the seed words. Without it a zero seed word would stay
        // zero through both steps below.
        if (i == j)
            x ^= 123459876u;
        x = (x * 48271u + x / 44488u) & 0x7fffffffu;
        // Each output word joins the low 16 bits of two successive states.
        uint32_t low = x & 0xffff;
        x = (x * 48271u + x / 44488u) & 0x7fffffffu;
        dst->words[j] = low | (x & 0xffff) << 16;
        seed->words[i] = x;
        if (++i == seed->count)
            i = 0;
    }
    // Cuts the top word to the bits asked for: 40 bits take two words and keep 8 bits of the
    // second.
    if (w && (bits % 32))
        dst->words[w - 1] &= (1u << (bits % 32)) - 1;
    BigNumTrim(dst);
    // Rotates the seed so the next call starts with the word after the last one used. With 3 seed
    // words and 4 output words, i ends at 1 and old word 1 moves to the front.
    if (i) {
        CBigNumTemp old;
        BigNumCopy(&old, seed);
        for (uint32_t n = 0; n < seed->count; ++n)
            seed->words[n] = old.words[(n + i) % old.count];
    }
    // A zero top word would break the trimmed invariant that every operation
    // asserts.
    BigNumTrim(seed);
}
