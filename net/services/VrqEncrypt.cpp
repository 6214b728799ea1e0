// The text-pair encryption: OAEP padding by hand over the big numbers, so the program needs no
// outside cryptography library. The key is the authentication server's public key.
#include "net/services/VrqEncrypt.h"

#include <cstring>
#include <vector>

#include "base/crypt/BigNum.h"
#include "base/crypt/Crypt.h"
#include "base/crypt/Sha.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "net/gamelib/GmLogin.h"

// 20 bytes, also the length of the padding seed. VRQ_MAX_TEXT_BYTES in the header spells the same
// 20 as a literal, so both must change together or the documented limit parts from the one
// VrqEncrypt asserts.
static constexpr uint32_t HASH_LEN = SHA1_DIGEST_BYTES;

// The modulus as stored: 256 bytes, least significant first.
static const uint8_t s_modulus[VRQ_BLOCK_BYTES] = {
    0xdb, 0x29, 0x73, 0xfa, 0x38, 0x2b, 0x64, 0x89, 0x9b, 0x00, 0xee, 0x18, 0x68, 0x30, 0x70, 0xf0,
    0xd7, 0x53, 0xbd, 0x1b, 0x85, 0xcb, 0xcf, 0x3d, 0x01, 0xfc, 0xb8, 0xba, 0xad, 0x31, 0xc0, 0xc1,
    0x8b, 0x06, 0x10, 0xc5, 0x74, 0xd3, 0xf0, 0x4f, 0x6f, 0xfd, 0x70, 0x4c, 0x0d, 0x3e, 0x5f, 0x67,
    0x8a, 0xcd, 0xb4, 0x9c, 0x4e, 0x4c, 0x79, 0xee, 0x67, 0x1c, 0x7b, 0xca, 0xc5, 0xc5, 0xb3, 0xfb,
    0x5d, 0x85, 0x1c, 0xad, 0x60, 0x6f, 0x27, 0x7b, 0x29, 0x21, 0xfe, 0x91, 0x9b, 0x18, 0xf7, 0x36,
    0x12, 0xe4, 0x02, 0xd7, 0xf4, 0xc5, 0xc5, 0x7e, 0x41, 0xb4, 0xff, 0x50, 0xc1, 0xe1, 0x49, 0x10,
    0x5e, 0xd5, 0x1d, 0x88, 0x99, 0x5a, 0xc8, 0x39, 0x7d, 0x2a, 0xca, 0x14, 0x9a, 0x20, 0x94, 0x64,
    0x85, 0xf2, 0x50, 0x92, 0xf3, 0x64, 0xfe, 0xb4, 0xe9, 0xd2, 0x99, 0x43, 0xad, 0xb4, 0x16, 0x83,
    0x34, 0xc8, 0x61, 0x29, 0x9e, 0xb6, 0x84, 0xc2, 0xae, 0xd1, 0x83, 0x6b, 0xac, 0xfa, 0x48, 0xcf,
    0xd7, 0x30, 0xfe, 0x12, 0xe4, 0x9b, 0x1d, 0x77, 0xd9, 0xb0, 0x91, 0x05, 0x18, 0x64, 0xfc, 0x9b,
    0x38, 0xd2, 0x4c, 0xdd, 0x49, 0xd6, 0x9a, 0x03, 0x04, 0xa5, 0xa3, 0x62, 0xdf, 0x13, 0x66, 0xe3,
    0xef, 0x1d, 0x4e, 0x93, 0x2a, 0x08, 0xe7, 0x87, 0x25, 0xa5, 0x3b, 0xb1, 0x40, 0x78, 0x13, 0x70,
    0xfd, 0x89, 0x5f, 0xb3, 0xc7, 0xfb, 0x5c, 0xd9, 0xe6, 0xfb, 0xe4, 0x71, 0x82, 0x28, 0x21, 0x3c,
    0x39, 0x53, 0x77, 0xef, 0xab, 0x80, 0xdc, 0x7d, 0xff, 0x8b, 0x0d, 0xfa, 0x04, 0xbd, 0x98, 0x53,
    0xbb, 0x5d, 0x73, 0x9b, 0x15, 0x66, 0x82, 0x71, 0xf7, 0xb2, 0xb7, 0xd5, 0x9b, 0x2c, 0xca, 0x03,
    0xa8, 0xa2, 0x9b, 0x16, 0xbd, 0x11, 0x26, 0x44, 0x7f, 0x3c, 0x47, 0xc2, 0xb3, 0xc8, 0x19, 0x8f,
};
static const uint8_t s_exponent[3] = {0x01, 0x00, 0x01};   // 65537, least significant first

// SHA-1 of the empty label, big-endian.
static const uint8_t s_emptyLabelHash[HASH_LEN] = {
    0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
    0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09,
};

// The digest service keeps each chaining word little-endian; OAEP wants the standard order.
static void VrqSha1BigEndian(uint8_t out[HASH_LEN], uint32_t count, const uint32_t* sizes,
                             const void* const* datas) {
    uint8_t digest[HASH_LEN];
    CptDigest(CRYPT_SHA1, digest, count, sizes, datas);
    // Reverses the bytes within each word but keeps the words in order: out[0] comes from
    // digest[3], out[5] from digest[6]. Without this the masks would differ from those a standard
    // decryption computes.
    for (uint32_t word = 0; word < HASH_LEN / 4; ++word)
        for (uint32_t byte = 0; byte < 4; ++byte)
            out[word * 4 + byte] = digest[word * 4 + 3 - byte];
}

// The caller gets the static table itself, the one VrqEncrypt copies to the front of DB, and must
// not free it.
const uint8_t* VrqGetLabelHash() {
    return s_emptyLabelHash;
}

// Works in place by XOR, so a second call with the same seed removes the mask again. The seed is
// hashed anew in every round and so must not overlap dst.
void VrqMgf1Xor(const uint8_t* seed, uint32_t seedBytes, uint8_t* dst, uint32_t dstBytes) {
    for (uint32_t counter = 0, done = 0; done < dstBytes; ++counter) {
        const uint8_t counterBytes[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16),
                                         uint8_t(counter >> 8), uint8_t(counter)};
        const uint32_t sizes[2] = {seedBytes, 4};
        const void* datas[2] = {seed, counterBytes};
        uint8_t hash[HASH_LEN];
        VrqSha1BigEndian(hash, 2, sizes, datas);
        // The last hash may be used in part: the 235 bytes of DB take eleven hashes of 20 bytes
        // and 15 bytes of a twelfth, while masking the seed takes just one.
        const uint32_t take = dstBytes - done < HASH_LEN ? dstBytes - done : HASH_LEN;
        for (uint32_t i = 0; i < take; ++i)
            dst[done + i] ^= hash[i];
        done += take;
    }
}

bool VrqPowMod(const uint8_t src[VRQ_BLOCK_BYTES], const uint8_t* exponent, uint32_t exponentBytes,
               uint8_t dst[VRQ_BLOCK_BYTES]) {
    // The big numbers take their bytes least significant first.
    uint8_t little[VRQ_BLOCK_BYTES];
    for (uint32_t i = 0; i < VRQ_BLOCK_BYTES; ++i)
        little[i] = src[VRQ_BLOCK_BYTES - 1 - i];
    BigNum base, n, e, power;
    BigNumInit(&base);
    BigNumInit(&n);
    BigNumInit(&e);
    BigNumInit(&power);
    const bool loaded = BigNumFromBytes(&n, sizeof(s_modulus), s_modulus) &&
                        BigNumFromBytes(&e, exponentBytes, exponent);
    ASSERT(loaded);   // fixed sizes far below the big numbers' limit
    // Arithmetic modulo n cannot tell src from src minus n, so a larger block could not be
    // recovered and is refused before dst is written.
    const bool below =
        BigNumFromBytes(&base, VRQ_BLOCK_BYTES, little) && BigNumCompare(&base, &n) < 0;
    if (below) {
        BigNumPowMod(&power, &base, &e, &n);
        uint32_t powerBytes = 0;
        const uint8_t* powerLittle = BigNumToBytes(&power, &powerBytes);
        // The power may have fewer bytes than the block, so the high end must already be zero: a
        // power of 258 puts 1 in dst[254], 2 in dst[255] and leaves zeros before them.
        memset(dst, 0, VRQ_BLOCK_BYTES);
        for (uint32_t i = 0; i < powerBytes && i < VRQ_BLOCK_BYTES; ++i)
            dst[VRQ_BLOCK_BYTES - 1 - i] = powerLittle[i];
        // power < n < 2^2048, so the bytes above the block are zero padding of the last word.
        for (uint32_t i = VRQ_BLOCK_BYTES; i < powerBytes; ++i)
            ASSERT(powerLittle[i] == 0);
    }
    BigNumFree(&power);
    BigNumFree(&e);
    BigNumFree(&n);
    BigNumFree(&base);
    // A reversed copy of src, which in VrqEncrypt carries the padded text, so it is wiped on both
    // paths.
    memset(little, 0, sizeof(little));
    return below;
}

uint32_t VrqEncrypt(uint32_t dstBytes, uint8_t* dst, const char16_t* first,
                    const char16_t* second) {
    ASSERT(first && second);
    const uint32_t destBytes = VRQ_BLOCK_BYTES;   // k, the modulus length
    const uint32_t outBytes = VRQ_BLOCK_BYTES;
    ASSERT(dstBytes >= outBytes);

    // M: the UTF-8 text of first ":" second, without terminator.
    const uint32_t joinedChars = StrLen(first) + 1 + StrLen(second) + 1;
    std::vector<char16_t> joined(joinedChars);
    StrPrintf(joined.data(), joinedChars, u"%s:%s", first, second);
    std::vector<char> message(StrUtf8Bytes(joined.data()));
    const uint32_t srcBytes = StrToUtf8(message.data(), joined.data(), uint32_t(message.size()));
    // At most 214 bytes. One more would put the 0x01 marker over the last byte of the label hash,
    // and beyond 234 the unsigned index below would wrap.
    ASSERT(srcBytes <= destBytes - 2 * HASH_LEN - 2);

    // EM = 0 || seed || DB, DB = lHash || zeros || 1 || M.
    uint8_t em[VRQ_BLOCK_BYTES] = {};
    uint8_t* seed = em + 1;
    uint8_t* db = em + 1 + HASH_LEN;
    const uint32_t dbBytes = destBytes - HASH_LEN - 1;
    GmRandomBytes(HASH_LEN, seed);
    memcpy(db, s_emptyLabelHash, HASH_LEN);
    // The marker ends a run of zeros whose length varies with the text, so that a reader can find
    // where M starts. For "a:b" it lands at db[231] with the text in db[232] to db[234]; a text of
    // 214 bytes leaves no zeros and puts it at db[20].
    db[dbBytes - srcBytes - 1] = 0x01;
    memcpy(db + dbBytes - srcBytes, message.data(), srcBytes);
    // The order matters: DB is masked from the plain seed, then the seed from the masked DB. A
    // decryption goes the other way, recovering the seed from the masked DB first.
    VrqMgf1Xor(seed, HASH_LEN, db, dbBytes);
    VrqMgf1Xor(db, dbBytes, seed, HASH_LEN);

    const bool belowModulus = VrqPowMod(em, s_exponent, sizeof(s_exponent), dst);
    ASSERT(belowModulus);   // EM's first byte is 0
    memset(em, 0, sizeof(em));
    return outBytes;
}
