// Store requests against the loopback authentication server: the purchase command's field order,
// its encrypted pair and mended texts, and the cart's full arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/services/tests/VrqTestDecrypt.h"
#include "qv/net/cli/GcStore.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "qv/net/srv/GcServerPair.h"

// Checks store requests from their text helpers up to the bytes the server receives. The helper
// tests call the date and tail functions directly, with no client running. The request tests start
// the client, wait until the authentication connection is up, issue the request inside Call, and
// read the recorded message at fixed byte offsets after the result event arrives. The last test
// encrypts a pair as the client does and gives it to the server's decryption, whole and then
// altered.
TEST(GcStorePurchaseTexts, DateGetsLeadingZeroWithinItsSlotAndTailKeepsWholeCharacters) {
    struct DateCase {
        std::u16string text, want;
    };
    // A zero goes in front when a single digit precedes the slash. "01/2345" and its terminator
    // fill all 8 characters, so "1/23456" loses its final 6; a lone slash and an empty text stay
    // as they are.
    for (const DateCase& c :
         {DateCase{u"1/2345", u"01/2345"}, DateCase{u"12/345", u"12/345"},
          DateCase{u"1/23456", u"01/2345"}, DateCase{u"/", u"/"}, DateCase{u"", u""}}) {
        char16_t out[8];
        GcStorePurchaseFixDate(c.text.c_str(), out);
        EXPECT_EQ(std::u16string(out), c.want);
    }
    struct TailCase {
        std::u16string text, want;
    };
    // Four characters are kept, counted as characters and not as encoded bytes: five accented
    // letters and an x give the last three letters and the x. Shorter texts are kept whole.
    for (const TailCase& c : {TailCase{u"4111111111111234", u"1234"}, TailCase{u"987", u"987"},
                              TailCase{u"\u00e9\u00e9\u00e9\u00e9\u00e9x", u"\u00e9\u00e9\u00e9x"},
                              TailCase{u"", u""}}) {
        char16_t out[32];
        GcStorePurchaseTail(c.text.c_str(), out);
        EXPECT_EQ(std::u16string(out), c.want);
    }
}

TEST_F(GcClientTest, PurchaseSendsEncryptedPairTailAndTextsInFieldOrder) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    const uint32_t values[5] = {11, 12, 13, 14, 15};
    const char16_t* texts[14] = {u"t1",  u"t2",     u"t3", u"t4",  u"t5",  u"4111111111111234",
                                 u"t7",  u"1/2345", u"t9", u"t10", u"t11", u"t12",
                                 u"t13", u"321"};
    const uint32_t arrayA[2] = {101, 102}, arrayB[2] = {201, 202};
    Call([&] { GcStorePurchase(2, arrayA, arrayB, values, texts); });
    ASSERT_TRUE(WaitEvent(GC_CODE_STORE_PURCHASE));
    EXPECT_EQ(Events(GC_CODE_STORE_PURCHASE)[0].data.size(), sizeof(GcPurchaseResult));

    const std::vector<GcClientMessage> sent = m_auth.Messages(GC_AUTH_CMD_STORE_PURCHASE);
    ASSERT_EQ(sent.size(), 1u);
    const GcClientMessage& msg = sent[0];
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GcRecordWord(msg, 8 + 4 * i), values[i]);
    // The sixth and fourteenth texts travel only inside this 256-byte block, joined by a colon; of
    // the sixth, the last four characters are also sent readable in the field at 284.
    EXPECT_EQ(VrqTestDecrypt(GcRecordBytes(msg, 28, 256).data()), "4111111111111234:321");
    // Fields after the pair: tail[32], texts 1-5 and 7, the date, texts 9-13, then both arrays.
    struct Field {
        uint32_t offset, slot;
        std::u16string want;
    };
    for (const Field& f :
         {Field{284, 32, u"1234"}, Field{348, 64, u"t1"}, Field{476, 64, u"t2"},
          Field{604, 28, u"t3"}, Field{660, 4, u"t4"}, Field{668, 4, u"t5"}, Field{676, 12, u"t7"},
          Field{700, 8, u"01/2345"}, Field{716, 32, u"t9"}, Field{780, 28, u"t10"},
          Field{836, 64, u"t11"}, Field{964, 64, u"t12"}, Field{1092, 10, u"t13"}}) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(GcRecordText(msg, f.offset, f.slot), f.want);
    }
    EXPECT_EQ(GcRecordWord(msg, 1112), 2u);
    EXPECT_EQ(GcRecordWord(msg, 1116), 101u);
    EXPECT_EQ(GcRecordWord(msg, 1120), 102u);
    // Each array takes a count and 128 slots however few are used: 1112 + 4 + 128 * 4 = 1628.
    EXPECT_EQ(GcRecordWord(msg, 1628), 2u);
    EXPECT_EQ(GcRecordWord(msg, 1632), 201u);
}

TEST_F(GcClientTest, CartQueryOf128ProductsSendsBothFullArrays) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    std::vector<uint32_t> ids(128), values(128);
    for (uint32_t i = 0; i < 128; ++i) {
        ids[i] = 1000 + i;
        values[i] = 5000 + i;
    }
    Call([&] {
        GcStoreQueryCart(128, ids.data(), values.data());
        // Requests run one at a time in creation order, so once the close has its result the
        // cart's must already be there.
        GcStoreClose();
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_STORE_CLOSE));
    ASSERT_EQ(Events(GC_CODE_STORE_CART).size(), 1u);
    EXPECT_EQ(Events(GC_CODE_STORE_CART)[0].data.size(), sizeof(GcCartResult));
    const GcClientMessage msg = m_auth.Messages(GC_AUTH_CMD_STORE_CART).at(0);
    EXPECT_EQ(GcRecordWord(msg, 8), 128u);
    EXPECT_EQ(GcRecordWord(msg, 12 + 4 * 127), 1127u);
    EXPECT_EQ(GcRecordWord(msg, 524), 128u);
    EXPECT_EQ(GcRecordWord(msg, 528 + 4 * 127), 5127u);
}

TEST(GcStoreDeath, CartAbove128ProductsIsRefused) {
    std::vector<uint32_t> ids(129), values(129);
    EXPECT_DEATH(GcStoreQueryCart(129, ids.data(), values.data()), "count <= m_productIds");
}

// The server's side of the pair: it reads what the client's encryption made, and nothing else.
TEST(GcServerDecryptPair, ReadsTheClientsBlockAndRefusesAnAlteredOne) {
    uint8_t block[VRQ_BLOCK_BYTES];
    VrqEncrypt(sizeof block, block, u"9900112233445566", u"1234");
    std::string plain;
    ASSERT_TRUE(GcServerDecryptPair(block, &plain));
    EXPECT_EQ(plain, "9900112233445566:1234");
    // Flips one bit at the start, inside and at the very end of the block, since a change anywhere
    // must be refused. On the first pass plain still holds the good text, so finding it empty
    // shows that a failure clears the output.
    for (uint32_t at : {0u, 100u, VRQ_BLOCK_BYTES - 1}) {
        uint8_t altered[VRQ_BLOCK_BYTES];
        memcpy(altered, block, sizeof altered);
        altered[at] ^= 0x40;
        EXPECT_FALSE(GcServerDecryptPair(altered, &plain)) << at;
        EXPECT_TRUE(plain.empty());
    }
    const uint8_t zeros[VRQ_BLOCK_BYTES] = {};
    EXPECT_FALSE(GcServerDecryptPair(zeros, &plain));
}
