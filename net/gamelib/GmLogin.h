// net/gamelib/GmLogin.h: the login helpers of the authentication protocol: password digests and
// login proofs, the entropy pool for nonces and key seeds, the password length rule, the
// widening of the account's access masks, and the territory and district-language rules.
// Any thread; the entropy pool is process-wide and guards itself.
#pragma once
#include <cstdint>

constexpr uint32_t GM_DIGEST_BYTES = 20;
constexpr unsigned GM_PASSWORD_DIGEST_CHARS = 100;   // password characters that enter a digest
constexpr unsigned GM_NAME_DIGEST_CHARS = 63;        // account-name characters that enter a digest
constexpr int GM_TERRITORY_ANY_FIRST_GROUP = -2;     // matches every territory of the first group
constexpr uint32_t GM_TERRITORIES = 7;

// SHA-1 (the digest service's byte order) of the password then the account name with its ASCII
// letters lowered, both UTF-16LE without terminators.
void GmPasswordDigest(const char16_t* name, const char16_t* password, uint8_t out[GM_DIGEST_BYTES]);
// SHA-1 of {u32 nonce, u32 serverValue, digest}, little-endian words.
void GmLoginProof(uint32_t nonce, uint32_t serverValue, const uint8_t digest[GM_DIGEST_BYTES],
                  uint8_t out[GM_DIGEST_BYTES]);

// Mixes buf into the pool and XORs fresh pool output into buf; never the same output twice.
void GmRandomBytes(uint32_t bytes, void* buf);
void GmRandom4(void* buf);

// 1 when the password has at least 7 characters.
int GmPasswordIsValid(const char16_t* password);

// With bit 62 of mask A, widens the masks by the account category; otherwise changes nothing.
void GmAccountWidenAccess(uint64_t* maskA, uint64_t* maskB, uint32_t category);

// 1 when both territories are valid and in the same group (other may be
// GM_TERRITORY_ANY_FIRST_GROUP).
int GmTerritoriesMatch(int territory, int other);
// The language when the territory's districts offer it, else 0.
uint32_t GmDistrictLanguageCheck(int territory, uint32_t language);
// The languages the territory's districts offer; *count receives their number.
const uint32_t* GmDistrictLanguageList(int territory, uint32_t* count);
