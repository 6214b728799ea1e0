/*
 * Computes SHA-1 and SHA-256 incrementally: Init, then any number of Update calls, then Final.
 * Both digests share AddCount, Absorb and Pad, and each passes in its own transform as a lambda.
 * The number of waiting bytes is not stored but derived from the bit count, so the counter and the
 * block contents must change together. Final does not reset the info, so another message needs
 * Init first.
 */
#include "base/crypt/Sha.h"

#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

// Mixes one 64-byte block into digest, which is both the previous chaining value and the result.
// Message words are read big-endian but chaining words little-endian, as CptShaInit stores them;
// using one order for both would change the results.
void ShaTransform(uint8_t digest[SHA1_DIGEST_BYTES], const uint8_t block[64]) {
    uint32_t w[80];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = BytesGetBe32(block + 4 * t);
    for (unsigned t = 16; t < 80; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t h[5];
    for (unsigned k = 0; k < 5; ++k)
        h[k] = BytesGetLe32(digest + 4 * k);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (unsigned t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    BytesPutLe32(digest + 0, h[0] + a);
    BytesPutLe32(digest + 4, h[1] + b);
    BytesPutLe32(digest + 8, h[2] + c);
    BytesPutLe32(digest + 12, h[3] + d);
    BytesPutLe32(digest + 16, h[4] + e);
}

// Adds a byte count to a 64-bit bit counter kept as two words; returns the
// block fill before.
unsigned AddCount(uint32_t& lo, uint32_t& hi, size_t bytes) {
    // Bytes waiting in the block, taken before the count grows: after 70 bytes lo is 560, 560 >> 3
    // is 70, and the mask leaves 6.
    unsigned used = (lo >> 3) & 63;
    // The two words are joined so that a carry out of lo reaches hi, as happens once 2^29 bytes
    // have been counted.
    uint64_t bits = (uint64_t(hi) << 32 | lo) + uint64_t(bytes) * 8;
    lo = uint32_t(bits);
    hi = uint32_t(bits >> 32);
    return used;
}

// Shared block buffering of both digests: fills the block, compresses each full
// one.
template <class Compress>
void Absorb(uint8_t block[64], unsigned used, const uint8_t* data, size_t bytes,
            Compress compress) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block, it is compressed, and the other
    // 6 end up at its start.
    if (used) {
        size_t take = 64 - used;
        if (take > bytes)
            take = bytes;
        memcpy(block + used, data, take);
        used += unsigned(take);
        data += take;
        bytes -= take;
        if (used < 64)
            return;
        compress(block);
    }
    // Whole blocks are compressed straight from the caller's memory. The buffer holds nothing
    // pending here: used was 0, or the block has just been compressed.
    for (; bytes >= 64; data += 64, bytes -= 64)
        compress(data);
    if (bytes)
        memcpy(block, data, bytes);
}

// The closing padding: 0x80, zeros, then the 64-bit big-endian bit length.
template <class Compress>
void Pad(uint8_t block[64], uint32_t lo, uint32_t hi, Compress compress) {
    unsigned used = (lo >> 3) & 63;
    // Absorb leaves at most 63 bytes waiting, so the marker byte fits.
    block[used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail plus the marker makes 56 and fits in one
    // block; a 56-byte tail makes 57, so this block is zero-filled and compressed, and the length
    // goes into a second one.
    if (used > 56) {
        memset(block + used, 0, 64 - used);
        compress(block);
        used = 0;
    }
    memset(block + used, 0, 56 - used);
    BytesPutBe32(block + 56, hi);
    BytesPutBe32(block + 60, lo);
    compress(block);
}

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Unlike ShaTransform, this works on native words, so the state needs no byte conversion until
// CptSha256Final.
void Sha256Transform(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (unsigned t = 0; t < 16; ++t)
        w[t] = BytesGetBe32(block + 4 * t);
    for (unsigned t = 16; t < 64; ++t) {
        uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned t = 0; t < 64; ++t) {
        uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                      ((e & f) ^ (~e & g)) + kSha256K[t] + w[t];
        uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}   // namespace

// The same digest buffer must go to each later call for this message and stay untouched between
// them, since info holds just the count and the pending bytes.
void CptShaInit(shsInfo* info, uint8_t digest[SHA1_DIGEST_BYTES]) {
    ASSERT(info);
    ASSERT(digest);
    info->countLo = 0;
    info->countHi = 0;
    BytesPutLe32(digest + 0, 0x67452301);
    BytesPutLe32(digest + 4, 0xefcdab89);
    BytesPutLe32(digest + 8, 0x98badcfe);
    BytesPutLe32(digest + 12, 0x10325476);
    BytesPutLe32(digest + 16, 0xc3d2e1f0);
}

void CptShaUpdate(shsInfo* shsInfo, uint8_t digest[SHA1_DIGEST_BYTES], const void* buffer,
                  size_t bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    // An empty buffer may come with a null pointer; returning here keeps it away from Absorb.
    if (!bytes)
        return;
    unsigned used = AddCount(shsInfo->countLo, shsInfo->countHi, bytes);
    Absorb(shsInfo->block, used, static_cast<const uint8_t*>(buffer), bytes,
           [digest](const uint8_t* block) { ShaTransform(digest, block); });
}

void CptShaFinal(shsInfo* shsInfo, uint8_t digest[SHA1_DIGEST_BYTES]) {
    ASSERT(shsInfo);
    ASSERT(digest);
    // No copy-out follows: the last ShaTransform has already left the result in digest.
    Pad(shsInfo->block, shsInfo->countLo, shsInfo->countHi,
        [digest](const uint8_t* block) { ShaTransform(digest, block); });
}

void CptSha256Init(Sha256Info* info) {
    ASSERT(info);
    static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    info->countLo = 0;
    info->countHi = 0;
    // block is left unset, because Absorb or Pad writes its bytes before a transform reads them.
    memcpy(info->state, kInit, sizeof(kInit));
}

void CptSha256Update(Sha256Info* info, const void* buffer, size_t bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    unsigned used = AddCount(info->countLo, info->countHi, bytes);
    uint32_t* state = info->state;
    Absorb(info->block, used, static_cast<const uint8_t*>(buffer), bytes,
           [state](const uint8_t* block) { Sha256Transform(state, block); });
}

void CptSha256Final(Sha256Info* info, uint8_t digest[SHA256_DIGEST_BYTES]) {
    ASSERT(info);
    ASSERT(digest);
    uint32_t* state = info->state;
    Pad(info->block, info->countLo, info->countHi,
        [state](const uint8_t* block) { Sha256Transform(state, block); });
    for (unsigned k = 0; k < 8; ++k)
        BytesPutBe32(digest + 4 * k, state[k]);
}
