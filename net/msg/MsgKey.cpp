// net/msg/MsgKey.cpp: the key-agreement values and key-mixing constants that the client shares
// with its servers. Made once for this project:
//   prime p:      openssl prime -generate -bits 512 -safe -hex
//   generator g:  2
//   server value: g ^ z mod p for a private z of 64 bytes from openssl rand -hex 64 (z is kept
//                 with the loopback test servers, never with the client)
//   mixing words: openssl rand -hex 20, read as five big-endian 32-bit words
#include "net/msg/MsgConnInt.h"

#include <array>

namespace {
constexpr uint32_t PRIME[16] = {
    0x32b852db, 0xc13b1b2c, 0x28ab592d, 0x4733b317, 0x0ffad335, 0x45b257ea, 0xfe37e7dd, 0xc0448dcc,
    0xbc3d9b98, 0xda86987f, 0xb3a4684f, 0x716b1869, 0x0e290ea7, 0x9bbff44a, 0x702e0d0a, 0xcc86e617,
};
constexpr uint32_t SERVER_PUBLIC[16] = {
    0x459eb2b5, 0xc4cd0227, 0x4dba0551, 0xbf8bd5fe, 0x3f75503c, 0xa1f074d3, 0x4b9f527f, 0x1f7ed050,
    0x90c9f13b, 0x67f8f183, 0x58fd67b4, 0xd5460a6e, 0xa24695b4, 0x7d0f7ce5, 0xf0a53d20, 0x057d7237,
};
constexpr uint32_t GENERATOR = 2;

constexpr void PutWordLe(uint8_t* out, uint32_t word) {
    for (uint32_t b = 0; b < 4; ++b)
        out[b] = uint8_t(word >> (8 * b));
}

// The record as it is stored: version, generator, prime, server value, all little-endian.
constexpr std::array<uint8_t, MSG_KEY_EXCHANGE_BYTES> MakeRecord() {
    std::array<uint8_t, MSG_KEY_EXCHANGE_BYTES> record{};
    PutWordLe(&record[0], MSG_KEY_EXCHANGE_VERSION);
    PutWordLe(&record[4], GENERATOR);
    for (uint32_t i = 0; i < 16; ++i) {
        PutWordLe(&record[8 + 4 * i], PRIME[i]);
        PutWordLe(&record[8 + MSG_KEY_EXCHANGE_NUMBER_BYTES + 4 * i], SERVER_PUBLIC[i]);
    }
    return record;
}

constexpr std::array<uint8_t, MSG_KEY_EXCHANGE_BYTES> s_keyExchange = MakeRecord();

constexpr uint32_t s_cipherMix[MSG_CIPHER_MIX_WORDS] = {
    0x81c64d1e, 0x52769d50, 0xd16f48b8, 0x16e982b9, 0xed9b8792,
};
}   // namespace

const void* MsgGetKeyExchangeParams(uint32_t* bytes) {
    if (bytes)
        *bytes = MSG_KEY_EXCHANGE_BYTES;
    return s_keyExchange.data();
}

const uint32_t* MsgCipherMixWords() {
    return s_cipherMix;
}
