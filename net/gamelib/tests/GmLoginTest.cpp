/*
 * Checks the login helpers against fixed digests and short tables of inputs with their expected
 * results. The entropy pool is process-wide and keeps its state between calls, so its test expects
 * no fixed bytes: it freezes the clock, compares two draws, then releases the clock for later
 * tests. The territory rules are tested through the Gm functions and again through the Territory
 * functions, which treat an account of unknown territory differently.
 */
#include "net/gamelib/GmLogin.h"
#include "net/services/Territory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/Win32Clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Vectors let EXPECT_EQ compare contents; two raw arrays would compare by address.
Bytes ToBytes(const uint8_t* data, size_t count) {
    return Bytes(data, data + count);
}

// Expected digests are SHA-1 with each chaining word stored little-endian.
TEST(GmPasswordDigest, HashesPasswordThenLoweredNameAsUtf16AndCutsLongInputs) {
    struct Case {
        std::u16string name, password;
        Bytes want;
    };
    // The first case hashes six bytes, 78 00 61 00 62 00: the password x, then the name lowered to
    // ab.
    const Case cases[] = {
        {u"Ab", u"x", {0x41, 0xad, 0x86, 0x4b, 0x5e, 0xa1, 0xe6, 0xae, 0x06, 0x02,
                       0x1c, 0xe5, 0xca, 0x70, 0xd7, 0xa0, 0xc8, 0x77, 0x0b, 0x9b}},
        // 101 password and 70 name characters: 100 and 63 enter the digest.
        {std::u16string(70, u'N'),
         std::u16string(101, u'p'),
         {0x7d, 0x3e, 0x03, 0x74, 0xda, 0x5d, 0x03, 0x89, 0x50, 0x8a,
          0x2d, 0x8f, 0x47, 0xe0, 0xec, 0x7f, 0x7c, 0x74, 0x76, 0xd2}},
    };
    for (const Case& c : cases) {
        uint8_t out[GM_DIGEST_BYTES];
        GmPasswordDigest(c.name.c_str(), c.password.c_str(), out);
        EXPECT_EQ(ToBytes(out, sizeof(out)), c.want);
    }
}

TEST(GmLoginProof, HashesNonceServerValueAndDigestLittleEndian) {
    uint8_t digest[GM_DIGEST_BYTES];
    for (uint8_t i = 0; i < GM_DIGEST_BYTES; ++i)
        digest[i] = i;
    uint8_t out[GM_DIGEST_BYTES];
    // The hashed record becomes 01 to 08 followed by 00 to 13 in hex, so a swapped field or byte
    // order changes the result.
    GmLoginProof(0x04030201, 0x08070605, digest, out);
    const Bytes want = {0x98, 0x2a, 0x45, 0x78, 0x92, 0xdf, 0xc0, 0x7b, 0xc4, 0x94,
                        0x0e, 0xe2, 0xaf, 0x3b, 0x7a, 0x5b, 0x65, 0x37, 0x2a, 0x5c};
    EXPECT_EQ(ToBytes(out, sizeof(out)), want);
}

TEST(GmRandomBytes, ChangesOnlyTheGivenBytesAndNeverRepeatsWithinOneMillisecond) {
    const uint64_t now = 5000;
    Win32ClockSetManual(&now);   // the clock stands still between the draws
    uint8_t first[8] = {}, second[8] = {};
    GmRandomBytes(4, first);
    GmRandom4(second);
    EXPECT_NE(ToBytes(first, 4), ToBytes(second, 4));
    EXPECT_EQ(ToBytes(first + 4, 4), Bytes(4, 0));
    EXPECT_EQ(ToBytes(second + 4, 4), Bytes(4, 0));

    uint8_t large[64] = {};
    GmRandomBytes(sizeof(large), large);   // more than the pool: every byte still gets output
    // If output stopped after one 20-byte digest, all 44 bytes counted here would be zero. A
    // digest byte that happens to be 0 appears two or three times in this range, hence the
    // tolerance.
    EXPECT_LT(std::count(large + 20, large + 64, 0), 10);
    GmRandomBytes(0, nullptr);   // only stirs the pool
    Win32ClockSetManual(nullptr);
}

TEST(GmPasswordIsValid, NeedsSevenCharacters) {
    EXPECT_EQ(GmPasswordIsValid(u"abcdef"), 0);
    EXPECT_EQ(GmPasswordIsValid(u"abcdefg"), 1);
    EXPECT_EQ(GmPasswordIsValid(u""), 0);
}

TEST(GmAccountWidenAccess, WidensOnlyWithBit62ByCategory) {
    constexpr uint64_t BIT62 = uint64_t(1) << 62;
    struct Case {
        uint64_t a;
        uint64_t b;
        uint32_t category;
        uint64_t wantA;
        uint64_t wantB;
    };
    // The second row's mask B starts at 1 to show that category 10 leaves it alone; the last row
    // lacks bit 62, so category 3 changes neither mask.
    const Case cases[] = {
        {BIT62, 0, 3, BIT62 | 0x3f, 0x20000 | uint64_t(1) << 32},
        {BIT62, 1, 10, BIT62 | 0x2d, 1},
        {BIT62, 0, 12, BIT62 | 0x2d, 0},
        {0x40, 0x8, 3, 0x40, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        uint64_t a = c.a, b = c.b;
        GmAccountWidenAccess(&a, &b, c.category);
        EXPECT_EQ(a, c.wantA);
        EXPECT_EQ(b, c.wantB);
    }
}

TEST(GmTerritories, MatchByGroupAndOfferDistrictLanguages) {
    struct Match {
        int t, o, want;
    };
    // 7 and -1 lie just outside the valid range 0 to 6; -2 stands for the first group, so it
    // accepts 0 and refuses 5.
    for (const Match& m : {Match{1, 4, 1}, Match{5, 6, 0}, Match{5, 5, 1}, Match{5, -2, 0},
                           Match{0, -2, 1}, Match{7, 0, 0}, Match{0, 7, 0}, Match{-1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << m.t << "," << m.o);
        EXPECT_EQ(GmTerritoriesMatch(m.t, m.o), m.want);
    }
    EXPECT_EQ(GmDistrictLanguageCheck(2, 9), 9u);
    EXPECT_EQ(GmDistrictLanguageCheck(2, 1), 0u);
    // Language 0 is offered here and 2 is not, yet both answers are 0.
    EXPECT_EQ(GmDistrictLanguageCheck(0, 0), 0u);
    EXPECT_EQ(GmDistrictLanguageCheck(0, 2), 0u);
    uint32_t count = 0;
    const uint32_t* list = GmDistrictLanguageList(2, &count);
    EXPECT_EQ(std::vector<uint32_t>(list, list + count),
              (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    list = GmDistrictLanguageList(6, &count);
    EXPECT_EQ(std::vector<uint32_t>(list, list + count), std::vector<uint32_t>{0});
}

// The client's join rule: the international districts take every account but those of territories
// 5 and 6, even one whose territory is unknown; otherwise the groups must match.
TEST(GmTerritories, JoinByGroupOrTheInternationalDistricts) {
    struct Join {
        int32_t account, territory;
        bool want;
    };
    // Account -1 may join -2 but not 0, whereas GmTerritoriesMatch(-1, -2) gives 0. The pair 7, 7
    // fails although equal, as 7 is no valid territory.
    for (Join j : {Join{0, 4, true}, Join{4, 5, false}, Join{5, 5, true}, Join{6, 5, false},
                   Join{7, 7, false}, Join{-1, 0, false}, Join{3, -1, false}, Join{0, -2, true},
                   Join{5, -2, false}, Join{6, -2, false}, Join{-1, -2, true}}) {
        SCOPED_TRACE(testing::Message() << j.account << "," << j.territory);
        EXPECT_EQ(TerritoryCanJoin(j.account, j.territory), j.want);
    }
    EXPECT_EQ(TerritoryGetDistrictLanguage(2, 9), 9);
    EXPECT_EQ(TerritoryGetDistrictLanguage(2, 1), 0);
    EXPECT_EQ(TerritoryGetDistrictLanguage(2, -1), 0);
    EXPECT_EQ(TerritoryGetDistrictLanguage(1, 1), 0);
}

}   // namespace
