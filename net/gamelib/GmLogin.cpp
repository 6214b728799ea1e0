// Login helpers. The entropy pool never resets: every draw mixes the caller's bytes and the
// clocks in before it hashes, and feeds the hash back, so two draws in the same millisecond
// still differ.
#include "net/gamelib/GmLogin.h"

#include <bit>
#include <iterator>
#include <cstring>
#include <mutex>

#include "base/crypt/Crypt.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Str.h"

namespace {

// Matches the SHA-1 digest length, so a digest covers the pool byte for byte.
constexpr uint32_t POOL_BYTES = 20;

struct CGmEntropyPool {
    std::mutex lock;   // draws come from the client context and from connection set-up
    uint8_t bytes[POOL_BYTES] = {};
};

}   // namespace

static CGmEntropyPool& GmPool() {
    static CGmEntropyPool s_pool;
    return s_pool;
}

static uint32_t GmPoolWord(const uint8_t* pool, unsigned index) {
    return BytesGetLe32(pool + index * 4);
}

static void GmPoolXorWord(uint8_t* pool, unsigned index, uint32_t value) {
    for (unsigned byte = 0; byte < 4; ++byte)
        pool[index * 4 + byte] ^= uint8_t(value >> (8 * byte));
}

// buf is input as well as output, so the caller must initialise it. One lock spans mixing, hashing
// and feedback, so no draw sees a half-mixed pool.
void GmRandomBytes(uint32_t bytes, void* buf) {
    uint8_t* out = static_cast<uint8_t*>(buf);
    ASSERT(out || bytes == 0);
    // The shorter side wraps: with 4 bytes, 20 steps feed out[0] into pool bytes 0, 4, 8, 12 and
    // 16; with 64 bytes, every buffer byte is still visited.
    const uint32_t steps = bytes > POOL_BYTES ? bytes : POOL_BYTES;
    std::lock_guard<std::mutex> guard(GmPool().lock);
    uint8_t* pool = GmPool().bytes;

    // With zero bytes, step % bytes would divide by zero.
    if (bytes) {
        for (uint32_t step = 0; step < steps; ++step)
            pool[step % POOL_BYTES] ^= out[step % bytes];
    }

    GmPoolXorWord(pool, 0, ExeTimeGetMs());
    GmPoolXorWord(pool, 1, std::rotl(GmPoolWord(pool, 0), 1));
    GmPoolXorWord(pool, 2, uint32_t(ExeTimeGetFileTime()));
    GmPoolXorWord(pool, 3, std::rotl(GmPoolWord(pool, 0), 1));
    // Word 0 must change before this second round: XORing the same rotated value into words 1 and
    // 3 twice would cancel out.
    GmPoolXorWord(pool, 0, ExeGetPerfCounter(5));
    GmPoolXorWord(pool, 1, std::rotl(GmPoolWord(pool, 0), 1));
    GmPoolXorWord(pool, 2, ExeGetPerfCounter(4));
    GmPoolXorWord(pool, 3, std::rotl(GmPoolWord(pool, 0), 1));

    uint8_t digest[POOL_BYTES];
    CptHash(CRYPT_SHA1, digest, POOL_BYTES, pool);
    if (bytes) {
        for (uint32_t step = 0; step < steps; ++step)
            out[step % bytes] ^= digest[step % POOL_BYTES];
    }
    // Without this feedback, identical input and clock values would cancel by XOR, and a third
    // draw would hash the same pool as the first.
    for (uint32_t i = 0; i < POOL_BYTES; ++i)
        pool[i] ^= digest[i];
}

void GmRandom4(void* buf) {
    GmRandomBytes(4, buf);
}

void GmPasswordDigest(const char16_t* name, const char16_t* password,
                      uint8_t out[GM_DIGEST_BYTES]) {
    ASSERT(name && password && out);
    // Holds the longest input, (100 + 63) * 2 = 326 bytes. The name loop stays inside because
    // StrCopyLower gets room for 63 characters and the terminator.
    uint8_t buffer[(GM_PASSWORD_DIGEST_CHARS + GM_NAME_DIGEST_CHARS) * 2];
    uint32_t bytes = 0;
    for (unsigned i = 0; i < GM_PASSWORD_DIGEST_CHARS && password[i]; ++i) {
        buffer[bytes++] = uint8_t(password[i]);
        buffer[bytes++] = uint8_t(password[i] >> 8);
    }
    char16_t lowered[GM_NAME_DIGEST_CHARS + 1];
    StrCopyLower(lowered, name, GM_NAME_DIGEST_CHARS + 1);
    for (unsigned i = 0; lowered[i]; ++i) {
        buffer[bytes++] = uint8_t(lowered[i]);
        buffer[bytes++] = uint8_t(lowered[i] >> 8);
    }
    CptHash(CRYPT_SHA1, out, bytes, buffer);
    memset(buffer, 0, sizeof(buffer));
}

void GmLoginProof(uint32_t nonce, uint32_t serverValue, const uint8_t digest[GM_DIGEST_BYTES],
                  uint8_t out[GM_DIGEST_BYTES]) {
    uint8_t record[8 + GM_DIGEST_BYTES];
    for (unsigned byte = 0; byte < 4; ++byte) {
        record[byte] = uint8_t(nonce >> (8 * byte));
        record[4 + byte] = uint8_t(serverValue >> (8 * byte));
    }
    memcpy(record + 8, digest, GM_DIGEST_BYTES);
    CptHash(CRYPT_SHA1, out, sizeof(record), record);
}

int GmPasswordIsValid(const char16_t* password) {
    ASSERT(password);
    return StrLen(password) > 6 ? 1 : 0;
}

// Bits are only added, so repeating a call changes nothing. Categories 10 and 12 gain mask A bits
// 0, 2, 3 and 5; others gain bits 0 to 5 and mask B bits 17 and 32.
void GmAccountWidenAccess(uint64_t* maskA, uint64_t* maskB, uint32_t category) {
    ASSERT(maskA && maskB);
    if (!(*maskA & (uint64_t(1) << 62)))
        return;
    if (category == 10 || category == 12) {
        *maskA |= 0x2d;
    } else {
        *maskA |= 0x3f;
        *maskB |= uint64_t(1) << 17 | uint64_t(1) << 32;
    }
}

// Territories 0..4 share one group; 5 and 6 stand alone.
static int GmTerritoryGroup(int territory) {
    // Negative values would also land in group 0, so callers check the range first.
    return territory <= 4 ? 0 : territory;
}

int GmTerritoriesMatch(int territory, int other) {
    if (territory < 0 || territory >= int(GM_TERRITORIES))
        return 0;
    // Must precede the range check on other, which would reject -2 as negative.
    if (other == GM_TERRITORY_ANY_FIRST_GROUP)
        return GmTerritoryGroup(territory) == 0 ? 1 : 0;
    if (other < 0 || other >= int(GM_TERRITORIES))
        return 0;
    return GmTerritoryGroup(territory) == GmTerritoryGroup(other) ? 1 : 0;
}

static const uint32_t s_languagesTerritory2[] = {0, 2, 3, 4, 5, 9, 10};
static const uint32_t s_languagesOther[] = {0};

// Returns static storage; any territory but 2, even an invalid one, gets the list holding just 0.
const uint32_t* GmDistrictLanguageList(int territory, uint32_t* count) {
    ASSERT(count);
    if (territory == 2) {
        *count = uint32_t(std::size(s_languagesTerritory2));
        return s_languagesTerritory2;
    }
    *count = uint32_t(std::size(s_languagesOther));
    return s_languagesOther;
}

// 0 is both a listed language and the refusal, so (2, 1) and (0, 0) give the same answer.
uint32_t GmDistrictLanguageCheck(int territory, uint32_t language) {
    uint32_t count = 0;
    const uint32_t* list = GmDistrictLanguageList(territory, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == language)
            return language;
    }
    return 0;
}
