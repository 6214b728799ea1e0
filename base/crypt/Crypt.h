// base/crypt/Crypt.h: digests and the stream cipher behind an algorithm number.
// Digests keep their state on the caller's stack (any thread); a cipher key is
// used by one thread at a time and released with HandleRelease.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"

enum : uint32_t {
    CRYPT_SHA1 = 0,     // 20 bytes, each chaining word little-endian
    CRYPT_SHA256 = 1,   // 32 bytes, big-endian
    CRYPT_RC4 = 2,      // cipher key
};

inline constexpr uint32_t CRYPT_KEY_FOLD_BYTES = 20;

using HCryptKey = HHandle;

// Digest of the concatenation of `count` buffers; `out` holds 20 or 32 bytes by
// algorithm.
void CptDigest(uint32_t algorithm, uint8_t* out, uint32_t count, const uint32_t* sizes,
               const void* const* datas);
void CptHash(uint32_t algorithm, uint8_t* out, uint32_t bytes, const void* data);

// The RC4 key schedule over `bytes` (nonzero) key bytes.
HCryptKey CptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* data);
// Sets `out` to `bytes` bytes of data XOR the key's next key stream; the stream
// continues across calls.
void CptKeyProcess(HCryptKey key, TArray<uint8_t>* out, uint32_t bytes, const void* data);
// Folds `bytes` (nonzero) key bytes onto 20 and mixes them; `out` is set to 20
// bytes.
void CptKeyFold(uint32_t algorithm, uint32_t unused, uint32_t bytes, const void* data,
                TArray<uint8_t>* out);

// One run of the RC4 keystream over bytes: dst = src ^ keystream, advancing the state {S, i, j}
// (dst may be src). Shared by the key objects and the message connections' ciphers.
void CptRc4Stream(uint8_t S[256], uint32_t* i, uint32_t* j, void* dst, const void* src,
                  uint32_t bytes);
