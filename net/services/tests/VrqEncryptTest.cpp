/*
 * Checks the RSA-OAEP encryption of two UTF-16 texts joined by ':'. Blocks are decrypted with the
 * openssl tool rather than the program's own code, so an error shared by both directions cannot
 * hide. Oversized input and short output must abort, and the mask generator is checked alone
 * against fixed bytes.
 */
#include "net/services/VrqEncrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/services/tests/VrqTestDecrypt.h"

namespace {

TEST(VrqEncrypt, DecryptsWithThePrivateKeyToTheJoinedUtf8Text) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        std::string want;
    };
    const std::u16string longest(213, u'x');   // with ':' exactly the 214 bytes a block holds
    // The third expected string is split because a hex escape takes every hex digit after it:
    // "\xac1" would be read as one escape.
    const Case cases[] = {
        {u"4111111111111111", u"123", "4111111111111111:123"},
        {u"", u"", ":"},
        {u"caf\u00e9", u"\u20ac1",
         "caf\xc3\xa9:\xe2\x82\xac"
         "1"},
        {longest.c_str(), u"", std::string(213, 'x') + ":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.substr(0, 24));
        uint8_t block[VRQ_BLOCK_BYTES + 4];
        block[VRQ_BLOCK_BYTES] = 0xEE;
        // The buffer is 4 bytes too big, so the result must be the block size and not the size
        // passed in.
        EXPECT_EQ(VrqEncrypt(sizeof(block), block, c.first, c.second), VRQ_BLOCK_BYTES);
        EXPECT_EQ(block[VRQ_BLOCK_BYTES], 0xEE);   // nothing past the block
        EXPECT_EQ(VrqTestDecrypt(block), c.want);
    }
}

TEST(VrqEncrypt, SameTextsGiveDifferentBlocks) {
    uint8_t a[VRQ_BLOCK_BYTES], b[VRQ_BLOCK_BYTES];
    VrqEncrypt(sizeof(a), a, u"card", u"999");
    VrqEncrypt(sizeof(b), b, u"card", u"999");
    // OAEP mixes a fresh random seed into each block, so equal blocks would mean a reused seed.
    EXPECT_NE(std::vector<uint8_t>(a, a + sizeof(a)), std::vector<uint8_t>(b, b + sizeof(b)));
    EXPECT_EQ(VrqTestDecrypt(b), "card:999");
}

TEST(VrqEncryptDeath, RefusesTextsLongerThanOneBlockAndShortOutput) {
    const std::u16string tooLong(214, u'x');   // 215 bytes with ':'
    uint8_t block[VRQ_BLOCK_BYTES];
    // The pattern is a regular expression matching the failed assertion's text, so renaming its
    // variables breaks this test.
    EXPECT_DEATH(VrqEncrypt(sizeof(block), block, tooLong.c_str(), u""),
                 "srcBytes <= destBytes - 2 \\* HASH_LEN - 2");
    EXPECT_DEATH(VrqEncrypt(sizeof(block) - 1, block, u"a", u"b"), "dstBytes >= outBytes");
}

TEST(VrqMgf1Xor, MatchesTheStandardMaskAndIsItsOwnInverse) {
    // MGF1-SHA-1 of the seed "foo": the first 20 bytes are SHA-1("foo" || 00000000).
    const uint8_t seed[] = {'f', 'o', 'o'};
    // XOR onto zeros leaves the bare mask; 25 bytes need a second SHA-1 block, with counter 1, for
    // the last 5.
    uint8_t mask[25] = {};
    VrqMgf1Xor(seed, sizeof(seed), mask, sizeof(mask));
    const uint8_t want[25] = {0x1a, 0xc9, 0x07, 0x5c, 0xd4, 0x27, 0xbc, 0x90, 0xb4,
                              0x8a, 0x99, 0x66, 0x82, 0x8c, 0xab, 0x4a, 0x04, 0xc2,
                              0x3f, 0xdf, 0x4c, 0x5e, 0xc5, 0xc9, 0xa2};
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 25), std::vector<uint8_t>(want, want + 25));
    VrqMgf1Xor(seed, sizeof(seed), mask, sizeof(mask));
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 25), std::vector<uint8_t>(25, 0));
}

}   // namespace
