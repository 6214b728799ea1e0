#pragma once
// SHA-1 and SHA-256 digests. SHA-1 results are the five chaining words each
// stored little-endian (the byte order the servers compare against); SHA-256
// results are in the usual big-endian order.

#include <cstddef>
#include <cstdint>

inline constexpr unsigned SHA1_DIGEST_BYTES = 20;
inline constexpr unsigned SHA256_DIGEST_BYTES = 32;

struct shsInfo {
    uint32_t countLo;
    uint32_t countHi;
    uint8_t block[64];
};

// The SHA-1 chaining words live in the caller's 20-byte digest buffer from init
// to final.
void CptShaInit(shsInfo* info, uint8_t digest[SHA1_DIGEST_BYTES]);
void CptShaUpdate(shsInfo* info, uint8_t digest[SHA1_DIGEST_BYTES], const void* buffer,
                  size_t bytes);
void CptShaFinal(shsInfo* info, uint8_t digest[SHA1_DIGEST_BYTES]);

struct Sha256Info {
    uint32_t countLo;
    uint32_t countHi;
    uint32_t state[8];
    uint8_t block[64];
};

void CptSha256Init(Sha256Info* info);
void CptSha256Update(Sha256Info* info, const void* buffer, size_t bytes);
void CptSha256Final(Sha256Info* info, uint8_t digest[SHA256_DIGEST_BYTES]);
