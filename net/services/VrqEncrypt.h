// net/services/VrqEncrypt.h: encryption of a pair of texts under the authentication server's
// public key, so that only that server can read them (the store sends its payment pair this way).
// Any thread; draws its padding seed from the process-wide entropy pool (net/gamelib/GmLogin.h).
#pragma once
#include <cstdint>

// One RSA block of the 2048-bit key, big-endian: what VrqEncrypt writes.
constexpr uint32_t VRQ_BLOCK_BYTES = 256;
// Longest UTF-8 form of "first:second" that fits one block (k - 2 * 20 - 2).
constexpr uint32_t VRQ_MAX_TEXT_BYTES = VRQ_BLOCK_BYTES - 2 * 20 - 2;

// RSAES-OAEP (SHA-1, MGF1-SHA-1, empty label) of the UTF-8 text first ":" second into dst.
// dstBytes must hold VRQ_BLOCK_BYTES and the joined text must fit VRQ_MAX_TEXT_BYTES (both
// asserted: callers pass texts from fixed slots). Returns VRQ_BLOCK_BYTES. Every call draws a
// fresh seed, so equal texts give different blocks.
uint32_t VrqEncrypt(uint32_t dstBytes, uint8_t* dst, const char16_t* first, const char16_t* second);

// dst := src ^ exponent mod the key's modulus, both VRQ_BLOCK_BYTES bytes most significant first
// and the exponent least significant byte first: the encryption's step with the public exponent,
// the server's decryption's with the private one. False, dst untouched, when src is not below the
// modulus.
bool VrqPowMod(const uint8_t src[VRQ_BLOCK_BYTES], const uint8_t* exponent, uint32_t exponentBytes,
               uint8_t dst[VRQ_BLOCK_BYTES]);
// The digest of the empty label the padding carries (big-endian): what the server's decryption
// checks against.
const uint8_t* VrqGetLabelHash();

// dst ^= MGF1-SHA-1(seed) over dstBytes bytes, digests in their big-endian byte order.
void VrqMgf1Xor(const uint8_t* seed, uint32_t seedBytes, uint8_t* dst, uint32_t dstBytes);
