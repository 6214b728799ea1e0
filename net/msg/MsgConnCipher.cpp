// net/msg/MsgConnCipher.cpp: the connection's RC4 streams. The key is mixed before the schedule
// by a few rounds of the digest's shape with constants of our own; the servers do the same, so
// any change here breaks every connection.
#include "net/msg/MsgConnInt.h"

#include <cstring>

#include "base/crypt/Crypt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

static uint32_t MsgRotl(uint32_t value, uint32_t bits) {
    return (value << bits) | (value >> (32 - bits));
}

// Five rounds move every word once; the final feed-forward keeps the step one-way.
static void MsgCipherMix(uint32_t words[MSG_CIPHER_MIX_WORDS]) {
    const uint32_t* mix = MsgCipherMixWords();
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3], e = words[4];
    for (uint32_t round = 0; round < MSG_CIPHER_MIX_WORDS; ++round) {
        uint32_t f = (round & 1) ? (b ^ c ^ d) : ((b & c) | (~b & d));
        uint32_t t = MsgRotl(a, 5) + f + e + mix[round];
        e = d;
        d = c;
        c = MsgRotl(b, 30);
        b = a;
        a = t;
    }
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
}

void MsgCipherInit(MsgCipher* cipher, const void* key, uint32_t bytes) {
    ASSERT(cipher);
    ASSERT(bytes <= MSGCONN_KEY_BYTES);
    if (bytes > MSGCONN_KEY_BYTES)
        bytes = MSGCONN_KEY_BYTES;

    uint8_t block[MSGCONN_KEY_BYTES] = {};
    if (bytes)
        std::memcpy(block, key, bytes);
    uint32_t words[MSG_CIPHER_MIX_WORDS];
    for (uint32_t w = 0; w < MSG_CIPHER_MIX_WORDS; ++w)
        words[w] = BytesGetLe32(block + 4 * w);
    MsgCipherMix(words);
    for (uint32_t w = 0; w < MSG_CIPHER_MIX_WORDS; ++w)
        BytesPutLe32(block + 4 * w, words[w]);

    for (uint32_t k = 0; k < 256; ++k)
        cipher->S[k] = uint8_t(k);
    uint32_t j = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        j = (j + cipher->S[k] + block[k % MSGCONN_KEY_BYTES]) & 0xff;
        uint8_t swap = cipher->S[k];
        cipher->S[k] = cipher->S[j];
        cipher->S[j] = swap;
    }
    cipher->i = 0;
    cipher->j = 0;
}

void MsgCipherProcess(MsgCipher* cipher, void* dst, const void* src, uint32_t bytes) {
    ASSERT(cipher);
    CptRc4Stream(cipher->S, &cipher->i, &cipher->j, dst, src, bytes);
}
