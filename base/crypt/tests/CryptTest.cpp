/*
 * Checks the hashing and RC4 functions against standard digests and known key streams, and against
 * each other for inputs that have no listed value. The hash tests compare hexadecimal text, with
 * the SHA-1 values first rearranged to the byte order the library produces, while the split-buffer
 * test takes the one-call hash as its reference. The cipher tests create a key, run data through
 * it and release it. A key carries its stream position from call to call, so each independent
 * stream starts from a new key.
 */
#include "base/crypt/Crypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crypt/Sha.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t k = 0; k < count; ++k) {
        // The high four bits come first, so 0xa9 gives "a9".
        text += kDigits[bytes[k] >> 4];
        text += kDigits[bytes[k] & 15];
    }
    return text;
}

// The usual big-endian presentation of a SHA-1 digest turned into our word-wise
// little-endian byte order.
std::string SwapWords(const std::string& hex) {
    // Each group of eight digits is one 32-bit word whose byte pairs are taken last to first, so
    // "a9993e36" becomes "363e99a9". The length must be a multiple of eight, as the 40 digits of
    // SHA-1 are; a shorter last group can make substr throw.
    std::string out;
    for (size_t w = 0; w < hex.size(); w += 8)
        for (int b = 3; b >= 0; --b)
            out += hex.substr(w + 2 * b, 2);
    return out;
}

// 56 characters, or 448 bits: the 0x80 byte and the 8-byte length no longer fit in the first
// 64-byte block, so the padding spills into a second.
const char kLong448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

struct DigestCase {
    std::string input;
    const char* sha1;   // usual presentation
    const char* sha256;
};

std::vector<DigestCase> DigestCases() {
    // The million bytes are exactly 15625 blocks of 64, so the padding there takes a block of its
    // own.
    return {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {kLong448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

}   // namespace

TEST(CptHash, MatchesStandardVectors) {
    for (const DigestCase& c : DigestCases()) {
        SCOPED_TRACE(c.input.substr(0, 16));
        uint8_t sha1[SHA1_DIGEST_BYTES];
        CptHash(CRYPT_SHA1, sha1, uint32_t(c.input.size()), c.input.data());
        EXPECT_EQ(Hex(sha1, sizeof(sha1)), SwapWords(c.sha1));
        uint8_t sha256[SHA256_DIGEST_BYTES];
        CptHash(CRYPT_SHA256, sha256, uint32_t(c.input.size()), c.input.data());
        // SHA-256 is compared unswapped; only the SHA-1 digest has its words in little-endian
        // order.
        EXPECT_EQ(Hex(sha256, sizeof(sha256)), c.sha256);
    }
}

TEST(CptHash, Sha1BytesAreEachWordLittleEndian) {
    uint8_t digest[SHA1_DIGEST_BYTES];
    CptHash(CRYPT_SHA1, digest, 3, "abc");
    EXPECT_EQ(Hex(digest, sizeof(digest)), "363e99a96a81064771253eba6cc250789dd8d09c");
    // Null data is accepted with a size of zero; the death test covers null with a nonzero size.
    CptHash(CRYPT_SHA1, digest, 0, nullptr);
    EXPECT_EQ(Hex(digest, sizeof(digest)), "eea339da0d4b6b5eefbf5532901860950907d8af");
}

TEST(CptDigest, SplitBuffersEqualOneBuffer) {
    // Splits around the 64-byte block and the 56-byte padding limit exercise the
    // buffering.
    std::string text(200, '\0');
    // The 200 bytes all differ, since 7 is odd and the values wrap at 256, so a lost or misplaced
    // piece changes the hashed input.
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = char(k * 7 + 1);
    for (uint32_t algorithm : {CRYPT_SHA1, CRYPT_SHA256}) {
        // 55 is the longest input whose padding fits in one block (55 + 1 + 8 = 64), and 119 is
        // the same limit for two blocks.
        for (uint32_t total : {3u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 200u}) {
            uint8_t whole[SHA256_DIGEST_BYTES];
            CptHash(algorithm, whole, total, text.data());
            for (uint32_t cut : {0u, 1u, 31u, 63u, 64u, total}) {
                // For a total of 3, the cuts 31, 63 and 64 are skipped because total - cut would
                // wrap around.
                if (cut > total)
                    continue;
                SCOPED_TRACE(testing::Message() << algorithm << " " << total << " " << cut);
                // The middle buffer is empty and null, so it must add nothing; cuts of 0 and total
                // also leave the first or last buffer empty.
                uint32_t sizes[3] = {cut, 0, total - cut};
                const void* datas[3] = {text.data(), nullptr, text.data() + cut};
                uint8_t split[SHA256_DIGEST_BYTES];
                CptDigest(algorithm, split, 3, sizes, datas);
                // SHA-1 fills only 20 of the 32 bytes, and the rest of both arrays is
                // uninitialised and must stay out of the comparison.
                EXPECT_EQ(memcmp(whole, split, algorithm == CRYPT_SHA1 ? 20 : 32), 0);
            }
        }
    }
    uint32_t sizes[2] = {1, 2};
    const void* datas[2] = {"a", "bc"};
    uint8_t split[SHA1_DIGEST_BYTES], whole[SHA1_DIGEST_BYTES];
    CptDigest(CRYPT_SHA1, split, 2, sizes, datas);
    CptHash(CRYPT_SHA1, whole, 3, "abc");
    EXPECT_EQ(memcmp(whole, split, sizeof(whole)), 0);
}

TEST(CptHashDeath, RefusesUnknownAlgorithmAndNullData) {
    uint8_t out[SHA256_DIGEST_BYTES];
    EXPECT_DEATH(CptHash(2, out, 3, "abc"), "No valid case for switch variable 'algorithm'");
    // The expected text is a regular expression, so the bars of the asserted condition are
    // escaped.
    EXPECT_DEATH(CptHash(CRYPT_SHA1, out, 3, nullptr), "buffer \\|\\| !bytes");
    // SHA-1 is a valid algorithm for hashing but not for creating a key.
    EXPECT_DEATH(CptKeyCreate(CRYPT_SHA1, 3, "abc"),
                 "No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CptKeyCreate(CRYPT_RC4, 0, "abc"), "bytes");
}

TEST(CptKeyProcess, MatchesKnownKeyStreams) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    for (const Case& c :
         {Case{"Key", "Plaintext", "bbf316e8d940af0ad3"}, Case{"Wiki", "pedia", "1021bf0420"},
          Case{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}}) {
        SCOPED_TRACE(c.key);
        // The terminator is not part of the key: "Key" is 3 bytes, and a fourth would change the
        // whole stream.
        HCryptKey key = CptKeyCreate(CRYPT_RC4, uint32_t(strlen(c.key)), c.key);
        TArray<uint8_t> out;
        CptKeyProcess(key, &out, uint32_t(strlen(c.plain)), c.plain);
        EXPECT_EQ(Hex(out.Ptr(), out.Count()), c.cipher);
        HandleRelease(key);
    }
}

TEST(CptKeyProcess, StreamContinuesAcrossCalls) {
    uint8_t data[300];
    for (unsigned k = 0; k < sizeof(data); ++k)
        data[k] = uint8_t(k * 13);
    const uint8_t keyBytes[] = {1, 2, 3, 4, 5, 6, 7};
    HCryptKey whole = CptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
    TArray<uint8_t> expected;
    CptKeyProcess(whole, &expected, sizeof(data), data);
    HandleRelease(whole);

    HCryptKey pieces = CptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
    std::vector<uint8_t> joined;
    TArray<uint8_t> out;
    uint32_t at = 0;
    // The pieces add up to 300, more than the 256 bytes of RC4 state, and the 255-byte piece runs
    // from 11 to 266 across that wrap. The empty piece must not advance the stream.
    for (uint32_t piece : {5u, 5u, 0u, 1u, 255u, 34u}) {
        CptKeyProcess(pieces, &out, piece, data + at);
        ASSERT_EQ(out.Count(),
                  piece);   // the array is set to the size, not appended to
        joined.insert(joined.end(), out.begin(), out.end());
        at += piece;
    }
    HandleRelease(pieces);
    ASSERT_EQ(at, sizeof(data));
    EXPECT_EQ(memcmp(joined.data(), expected.Ptr(), sizeof(data)), 0);

    // Deciphering with a fresh key gives the input back.
    HCryptKey again = CptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
    TArray<uint8_t> plain;
    // RC4 XORs the data with its key stream, so the same call enciphers and deciphers. The key
    // must be new because a used one has already moved on by 300 bytes.
    CptKeyProcess(again, &plain, expected.Count(), expected.Ptr());
    HandleRelease(again);
    EXPECT_EQ(memcmp(plain.Ptr(), data, sizeof(data)), 0);
}

TEST(CptKeyFold, RepeatsShortKeysAndFoldsLongOnes) {
    auto fold = [](const std::vector<uint8_t>& key) {
        TArray<uint8_t> out;
        CptKeyFold(CRYPT_RC4, 0, uint32_t(key.size()), key.data(), &out);
        // EXPECT rather than ASSERT, because a fatal check needs a function that returns void.
        EXPECT_EQ(out.Count(), CRYPT_KEY_FOLD_BYTES);
        return std::vector<uint8_t>(out.begin(), out.end());
    };
    std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> repeated;
    for (unsigned k = 0; k < 20; ++k)
        repeated.push_back(eight[k % 8]);
    // The 20 bytes are 1 to 8 twice and then 1 to 4. Two folds are compared, not a fold with raw
    // bytes, since mixing also changes a key that needs no repeating.
    EXPECT_EQ(fold(eight), fold(repeated));
    // The mixing step touches every word.
    std::vector<uint8_t> mixed = fold(repeated);
    for (unsigned w = 0; w < 5; ++w)
        EXPECT_NE(memcmp(mixed.data() + 4 * w, repeated.data() + 4 * w, 4), 0) << w;

    std::vector<uint8_t> longKey;
    for (unsigned k = 0; k < 25; ++k)
        longKey.push_back(uint8_t(0x11 * (k + 1)));
    // Bytes 20 to 24 are XORed onto bytes 0 to 4: the first becomes 0x11 ^ 0x65 = 0x74, where 0x65
    // is the low byte of 0x11 * 21.
    std::vector<uint8_t> folded(longKey.begin(), longKey.begin() + 20);
    for (unsigned k = 20; k < 25; ++k)
        folded[k - 20] ^= longKey[k];
    EXPECT_EQ(fold(longKey), fold(folded));
    // Simply cutting the key off at 20 bytes would fail here.
    EXPECT_NE(fold(longKey), fold(std::vector<uint8_t>(longKey.begin(), longKey.begin() + 20)));
}
