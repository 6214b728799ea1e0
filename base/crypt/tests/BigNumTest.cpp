/*
 * Checks the big-number arithmetic against results reached another way: the compiler's 128-bit
 * integers for values of up to four words, and identities such as q x d + r = n for longer ones.
 * Num ties a number to a scope and converts between U128 and words. BigNumRandom supplies long
 * operands from fixed seeds, so a failure can be repeated. Several cases use one number as both
 * input and output, which overwrites it, so the order of their steps matters.
 */
#include "base/crypt/BigNum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 U128;

// An owning number for tests.
struct Num : BigNum {
    Num() { BigNumInit(this); }
    explicit Num(U128 value) {
        BigNumInit(this);
        Set(value);
    }
    ~Num() { BigNumFree(this); }
    // A memberwise copy would share words, and both destructors would then free them.
    Num(const Num&) = delete;
    Num& operator=(const Num&) = delete;
    void Set(U128 value) {
        uint8_t bytes[16];
        // Sixteen bytes are passed whatever the value; BigNumFromBytes drops high zero words, so
        // Set(5) gives count 1 and Set(0) gives count 0.
        for (unsigned k = 0; k < 16; ++k)
            bytes[k] = uint8_t(value >> (8 * k));
        EXPECT_TRUE(BigNumFromBytes(this, sizeof(bytes), bytes));
    }
    // Numbers up to four words.
    U128 Get() const {
        EXPECT_LE(count, 4u);
        U128 value = 0;
        for (uint32_t i = count; i-- > 0;)
            value = value << 32 | words[i];
        return value;
    }
    void SetWords(const std::vector<Val>& list) {
        // Hands over the words' memory as bytes, which matches the expected little-endian groups
        // on a little-endian host. High zero words in the list are trimmed away.
        EXPECT_TRUE(BigNumFromBytes(this, uint32_t(list.size() * 4), list.data()));
    }
};

// Needs p below 128, as a shift by the full width of U128 is undefined.
U128 Mersenne(unsigned p) {
    return (U128(1) << p) - 1;
}

}   // namespace

TEST(BigNumBytes, ConvertsLittleEndianGroupsAndTrims) {
    const uint8_t five[] = {1, 2, 3, 4, 5};
    Num n;
    ASSERT_TRUE(BigNumFromBytes(&n, sizeof(five), five));
    ASSERT_EQ(n.count, 2u);
    EXPECT_EQ(n.words[0], 0x04030201u);
    EXPECT_EQ(n.words[1], 5u);
    uint32_t bytes = 0;
    const uint8_t* out = BigNumToBytes(&n, &bytes);
    ASSERT_EQ(bytes, 8u);
    EXPECT_EQ(memcmp(out, "\x01\x02\x03\x04\x05\x00\x00\x00", 8), 0);

    const uint8_t zeros[9] = {};
    ASSERT_TRUE(BigNumFromBytes(&n, sizeof(zeros), zeros));
    EXPECT_EQ(n.count, 0u);
    BigNumToBytes(&n, &bytes);
    EXPECT_EQ(bytes, 0u);

    // High zero words are dropped, zero bytes inside the top word are kept.
    const uint8_t padded[] = {7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(BigNumFromBytes(&n, sizeof(padded), padded));
    EXPECT_EQ(n.count, 2u);
    BigNumToBytes(&n, &bytes);
    EXPECT_EQ(bytes, 8u);

    BigNumFromU32(&n, 0);
    EXPECT_EQ(n.count, 0u);
    BigNumFromU32(&n, 9);
    EXPECT_EQ(n.Get(), 9u);
}

TEST(BigNumBytes, RefusesLengthsBeyondTheLimit) {
    std::vector<uint8_t> data(BIGNUM_MAX_BYTES + 1, 0xff);
    // Starts nonzero so that the count of 0 below shows the refusal clearing the number.
    Num n(5);
    EXPECT_FALSE(BigNumFromBytes(&n, uint32_t(data.size()), data.data()));
    EXPECT_EQ(n.count, 0u);
    // A length near 2^32 must not wrap the word count.
    EXPECT_FALSE(BigNumFromBytes(&n, 0xfffffffdu, data.data()));
    EXPECT_EQ(n.count, 0u);
    // The 0xff fill keeps the top word nonzero; with zeros, trimming would bring the count to 0.
    EXPECT_TRUE(BigNumFromBytes(&n, BIGNUM_MAX_BYTES, data.data()));
    EXPECT_EQ(n.count, BIGNUM_MAX_BYTES / 4);
}

TEST(BigNumArith, CompareMulSquareAndShiftsMatchWideIntegers) {
    // No value exceeds 64 bits, so a product, or a shift by up to 31, fits the four words that Get
    // accepts.
    const U128 values[] = {
        0,          1, 5, 0xffffffffu, 0x100000000ull, 0xffffffffffffffffull, 0x123456789abcdef0ull,
        0x80000000u};
    for (U128 x : values) {
        for (U128 y : values) {
            SCOPED_TRACE(testing::Message() << uint64_t(x) << " " << uint64_t(y));
            Num a(x), b(y), r;
            EXPECT_EQ(BigNumCompare(&a, &b), x < y ? -1 : x > y ? 1 : 0);
            BigNumMul(&r, &a, &b);
            EXPECT_TRUE(r.Get() == x * y);
            BigNumMul(&a, &a, &b);   // dst aliasing an input
            EXPECT_TRUE(a.Get() == x * y);
        }
        Num a(x), r;
        BigNumSquare(&r, &a);
        EXPECT_TRUE(r.Get() == x * x);
        for (uint32_t bits : {0u, 1u, 17u, 31u}) {
            BigNumShiftLeft(&r, &a, bits);
            EXPECT_TRUE(r.Get() == x << bits);
            BigNumShiftRight(&r, &a, bits);
            EXPECT_TRUE(r.Get() == x >> bits);
            Num self(x);
            BigNumShiftLeft(&self, &self, bits);
            EXPECT_TRUE(self.Get() == x << bits);
        }
    }
}

TEST(BigNumArith, SquareEqualsMulOnLongNumbers) {
    Num seed(0x1234567), a, sq, mul;
    for (uint32_t bits : {1u, 32u, 33u, 700u, 2048u, 4096u}) {
        BigNumRandom(&a, bits, &seed);
        BigNumSquare(&sq, &a);
        BigNumMul(&mul, &a, &a);
        EXPECT_EQ(BigNumCompare(&sq, &mul), 0) << bits;
    }
    // All-ones digits carry through every column.
    Num ones;
    // (2^2048 - 1)^2 = 2^4096 - 2^2049 + 1, which is just under 2^4096 and so takes 128 words, the
    // lowest being 1.
    BigNumSetBits(&ones, 0, 2048);
    BigNumSquare(&sq, &ones);
    BigNumMul(&mul, &ones, &ones);
    EXPECT_EQ(BigNumCompare(&sq, &mul), 0);
    EXPECT_EQ(sq.count, 128u);
    EXPECT_EQ(sq.words[0], 1u);
}

TEST(BigNumSetBits, SetsTheNamedRange) {
    struct Case {
        uint32_t start, n;
        U128 want;
    };
    // Case{30, 4} crosses a word boundary: bits 30 and 31 end the first word, 32 and 33 begin the
    // second.
    for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{0, 1, 1}, Case{31, 1, 0x80000000u},
                          Case{0, 32, 0xffffffffu}, Case{30, 4, 0x3c0000000ull},
                          Case{32, 1, 0x100000000ull}, Case{0, 128, ~U128(0)}}) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.n);
        Num n;
        BigNumSetBits(&n, c.start, c.n);
        EXPECT_TRUE(n.Get() == c.want);
    }
}

TEST(BigNumDivMod, SmallCasesAndNormalisation) {
    struct Case {
        U128 numer, denom;
    };
    // For 2^96 over 2^64 + 1 the quotient is 2^32 - 1, one below what the leading powers suggest.
    // In the last pair 127 = 2 x 61 + 5, so the remainder is 2^5 - 1 = 31.
    for (const Case& c :
         {Case{5, 7}, Case{7, 7}, Case{0, 3}, Case{1000, 7}, Case{0xffffffffu, 2},
          Case{~U128(0), 3}, Case{~U128(0), 0x80000000u}, Case{~U128(0), 0xffffffffffffffffull},
          Case{U128(1) << 96, (U128(1) << 64) + 1}, Case{Mersenne(127), Mersenne(61)}}) {
        SCOPED_TRACE(testing::Message() << uint64_t(c.numer) << " / " << uint64_t(c.denom));
        Num n(c.numer), d(c.denom), q, r;
        BigNumDivMod(&n, &d, &r, &q);
        EXPECT_TRUE(q.Get() == c.numer / c.denom);
        EXPECT_TRUE(r.Get() == c.numer % c.denom);
        // Outputs may alias the inputs; either output may be left out.
        BigNumDivMod(&n, &d, &n, nullptr);
        EXPECT_TRUE(n.Get() == c.numer % c.denom);
        // The call above left the remainder in n. The next one overwrites d, so it comes last.
        n.Set(c.numer);
        BigNumDivMod(&n, &d, nullptr, &d);
        EXPECT_TRUE(d.Get() == c.numer / c.denom);
    }
}

TEST(BigNumDivMod, QuotientTimesDivisorPlusRemainderOnEdgeDigits) {
    // Digits at the edges of the estimate (0, 1, 2^31 - 1, 2^31, 2^32 - 1) reach
    // the rare correction and add-back paths of the long division.
    const Val digits[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff};
    // Visits every list of the given length over the five digits by counting in base 5: for two
    // words, code 7 is 2 + 1 x 5 and gives digits[2], digits[1]. The same vector is reused for
    // each visit.
    auto each = [&](unsigned words, auto&& visit) {
        std::vector<Val> list(words);
        unsigned total = 1;
        for (unsigned k = 0; k < words; ++k)
            total *= 5;
        for (unsigned code = 0; code < total; ++code) {
            for (unsigned k = 0, c = code; k < words; ++k, c /= 5)
                list[k] = digits[c % 5];
            visit(list);
        }
    };
    Num n, d, q, r, check;
    each(4, [&](const std::vector<Val>& numer) {
        n.SetWords(numer);
        for (unsigned dw = 1; dw <= 3; ++dw) {
            each(dw, [&](const std::vector<Val>& denom) {
                d.SetWords(denom);
                // An all-zero list is no valid denominator; return leaves just this visit and the
                // enumeration goes on.
                if (!d.count)
                    return;
                BigNumDivMod(&n, &d, &r, &q);
                // The identity below would also hold for a quotient that is too small with a
                // remainder that is too large, so the remainder's range is checked as well.
                ASSERT_LT(BigNumCompare(&r, &d), 0);
                BigNumMul(&check, &q, &d);
                ASSERT_TRUE(check.Get() + r.Get() == n.Get());
            });
        }
    });
}

TEST(BigNumDivMod, LongOperandsRoundTrip) {
    // q x d + r, added word by word here so the check does not lean on the
    // division itself.
    auto addInto = [](const BigNum& x, const BigNum& y) {
        // One word more than the longer operand takes the last carry; SetWords trims it if it
        // stays 0.
        std::vector<Val> sum(std::max(x.count, y.count) + 1, 0);
        uint64_t carry = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            // Summed in 64 bits: at most 1 + 2 x (2^32 - 1) = 2^33 - 1, so the carry is 0 or 1.
            uint64_t t = carry + (i < x.count ? x.words[i] : 0) + (i < y.count ? y.words[i] : 0);
            sum[i] = uint32_t(t);
            carry = t >> 32;
        }
        return sum;
    };
    Num seed(99), n, d, q, r, product, total;
    for (uint32_t numerBits : {64u, 2048u, 4096u, 9000u}) {
        for (uint32_t denomBits : {31u, 32u, 1024u, 2048u, 6000u}) {
            SCOPED_TRACE(testing::Message() << numerBits << " / " << denomBits);
            BigNumRandom(&n, numerBits, &seed);
            BigNumRandom(&d, denomBits, &seed);
            ASSERT_NE(d.count, 0u);
            BigNumDivMod(&n, &d, &r, &q);
            ASSERT_LT(BigNumCompare(&r, &d), 0);
            BigNumMul(&product, &q, &d);
            total.SetWords(addInto(product, r));
            EXPECT_EQ(BigNumCompare(&total, &n), 0);
        }
    }
}

TEST(BigNumPowMod, KnownResults) {
    struct Case {
        U128 base, exponent, modulus, want;
    };
    // Modulus 1 must give 0 even for exponent 0. 1234 is 2 mod 7, and 2^5 = 32 leaves 4. The last
    // base exceeds the modulus and reduces to 5, whose square is 25.
    for (const Case& c :
         {Case{7, 0, 13, 1}, Case{2, 10, 1000, 24}, Case{4, 13, 497, 445},
          Case{1234, 5, 7,
               1234 % 7 * (1234 % 7) % 7 * (1234 % 7) % 7 * (1234 % 7) % 7 * (1234 % 7) % 7},
          Case{0, 5, 7, 0}, Case{5, 3, 1, 0}, Case{3, 0, 1, 0},
          // Fermat: a^(p-1) = 1 mod p for the primes 2^61 - 1 and 2^127 - 1.
          Case{3, Mersenne(61) - 1, Mersenne(61), 1},
          Case{0xdeadbeef, Mersenne(127) - 1, Mersenne(127), 1}, Case{2, 127, Mersenne(127), 1},
          Case{Mersenne(127) + 5, 2, Mersenne(127), 25}}) {
        SCOPED_TRACE(testing::Message() << uint64_t(c.base) << "^" << uint64_t(c.exponent));
        Num b(c.base), e(c.exponent), m(c.modulus), r;
        BigNumPowMod(&r, &b, &e, &m);
        EXPECT_TRUE(r.Get() == c.want);
        BigNumPowMod(&b, &b, &e, &m);   // dst aliasing the base
        EXPECT_TRUE(b.Get() == c.want);
    }
}

TEST(BigNumPowMod, MatchesRepeatedMultiplicationOn2048Bits) {
    Num seed(7), base, modulus, r, slow, e;
    BigNumRandom(&modulus, 2048, &seed);
    BigNumRandom(&base, 2100, &seed);   // larger than the modulus
    BigNumFromU32(&e, 11);
    BigNumPowMod(&r, &base, &e, &modulus);
    BigNumFromU32(&slow, 1);
    for (int k = 0; k < 11; ++k) {
        BigNumMul(&slow, &slow, &base);
        // Reducing after each step keeps slow below the modulus, so the products do not grow with
        // the exponent.
        BigNumDivMod(&slow, &modulus, &slow, nullptr);
    }
    EXPECT_EQ(BigNumCompare(&r, &slow), 0);
}

TEST(BigNumRandom, IsDeterministicAndContinuesTheSequence) {
    auto draw = [](Num* out, Num* seed) { BigNumRandom(out, 512, seed); };
    const std::vector<Val> seedWords = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    Num seedA, seedB, a, b;
    seedA.SetWords(seedWords);
    seedB.SetWords(seedWords);
    draw(&a, &seedA);
    draw(&b, &seedB);
    EXPECT_LE(a.count, 16u);
    // 512 bits are 16 words; 15 are accepted because a zero top word is trimmed.
    EXPECT_GE(a.count, 15u);
    EXPECT_EQ(BigNumCompare(&a, &b), 0);
    EXPECT_EQ(BigNumCompare(&seedA, &seedB), 0);
    draw(&b, &seedB);
    EXPECT_NE(BigNumCompare(&a, &b), 0);

    // The bit count bounds the result; an empty seed still works.
    Num empty, r;
    for (uint32_t bits : {0u, 1u, 33u, 64u}) {
        BigNumRandom(&r, bits, &empty);
        Num limit;
        // limit is 2^bits, the first value too large; for 0 bits it is 1, so r must be 0.
        BigNumSetBits(&limit, bits, 1);
        EXPECT_LT(BigNumCompare(&r, &limit), 0) << bits;
    }
}

TEST(BigNumDeath, MisuseIsAnAssertion) {
    Num a(5), zero, r, q;
    // EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
    // output. The patterns quote assertion texts, so rewording an assertion in the arithmetic code
    // means changing its pattern here.
    EXPECT_DEATH(BigNumShiftLeft(&r, &a, 32), "b < 8 \\* sizeof\\(Val\\)");
    EXPECT_DEATH(BigNumDivMod(&a, &zero, &r, &q), "b->count");
    EXPECT_DEATH(BigNumDivMod(&a, &a, &r, &r), "instance != remainder");
    EXPECT_DEATH(BigNumRandom(&a, 32, &a), "seed != dst");
    Val words[2] = {1, 0};
    // Built by hand because BigNumFromBytes would trim the zero top word. As a plain BigNum it has
    // no destructor that would try to free the stack array.
    BigNum untrimmed{words, 2, 2, true};
    EXPECT_DEATH(BigNumCompare(&a, &untrimmed), "compCount");
    EXPECT_DEATH(BigNumMul(&r, &untrimmed, &a), "thisCount");
    // Bit 31 of this word is clear, which breaks BigNumMod's precondition on the divisor.
    Num notNormalised(0x7fffffff);
    EXPECT_DEATH(BigNumMod(&r, &a, &notNormalised), "MathHighBitPos");
    EXPECT_DEATH((void)BigNumFromBytes(&r, 4, nullptr), "data \\|\\| !bytes");
}
