/*
 * Chooses SHA-1 or SHA-256 by algorithm number for digests, and keeps RC4 cipher states in objects
 * reached through a handle. CptKeyFold condenses a key of any nonzero length to 20 bytes;
 * CptKeyCreate runs the key schedule over the bytes it is given and does no folding itself.
 * CptKeyProcess resolves the handle and has CptRc4Stream advance the stored state, so the order of
 * calls on a key decides which key stream bytes each one gets.
 */
#include "base/crypt/Crypt.h"

#include <bit>
#include <cstring>

#include "base/crypt/Sha.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

constexpr uint32_t kCryptKeyAccess = HandleKey("cryp");

class CCryptKey : public CRefObject {
public:
    virtual void Process(TArray<uint8_t>* out, uint32_t bytes, const void* data) = 0;
};

class CCryptKeyRc4 : public CCryptKey {
public:
    CCryptKeyRc4(uint32_t bytes, const uint8_t* key) {
        for (unsigned k = 0; k < 256; ++k)
            m_s[k] = uint8_t(k);
        uint32_t j = 0;
        uint32_t index1 = 0;
        for (unsigned k = 0; k < 256; ++k) {
            // On the first pass this checks that the key is not empty. index1 then cycles through
            // the key: 5 bytes are read as 0, 1, 2, 3, 4, 0 and so on, and bytes past the 256th of
            // a longer key have no effect.
            ASSERT(index1 < bytes);
            j = (j + m_s[k] + key[index1]) & 0xff;
            uint8_t t = m_s[k];
            m_s[k] = m_s[j];
            m_s[j] = t;
            if (++index1 == bytes)
                index1 = 0;
        }
    }

    void Process(TArray<uint8_t>* out, uint32_t bytes, const void* data) override {
        ASSERT(out);
        ASSERT(data || !bytes);
        out->SetCount(bytes);
        CptRc4Stream(m_s, &m_i, &m_j, out->Ptr(), data, bytes);
    }

private:
    uint32_t m_i = 0;
    uint32_t m_j = 0;
    uint8_t m_s[256];
};

[[noreturn]] void CptBadAlgorithm() {
    ASSERT_NO_CASE(algorithm);
}

}   // namespace

void CptDigest(uint32_t algorithm, uint8_t* out, uint32_t count, const uint32_t* sizes,
               const void* const* datas) {
    ASSERT(out);
    ASSERT((sizes && datas) || !count);
    switch (algorithm) {
        case CRYPT_SHA1: {
            shsInfo info;
            // SHA-1 keeps its chaining words in out from here on, so out is overwritten before the
            // first buffer is read and no input may overlap it. The SHA-256 case writes out just
            // at the end.
            CptShaInit(&info, out);
            for (uint32_t k = 0; k < count; ++k)
                CptShaUpdate(&info, out, datas[k], sizes[k]);
            CptShaFinal(&info, out);
            break;
        }
        case CRYPT_SHA256: {
            Sha256Info info;
            CptSha256Init(&info);
            for (uint32_t k = 0; k < count; ++k)
                CptSha256Update(&info, datas[k], sizes[k]);
            CptSha256Final(&info, out);
            break;
        }
        default:
            CptBadAlgorithm();
    }
}

void CptHash(uint32_t algorithm, uint8_t* out, uint32_t bytes, const void* data) {
    CptDigest(algorithm, out, 1, &bytes, &data);
}

HCryptKey CptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* data) {
    ASSERT(bytes);
    ASSERT(data);
    if (algorithm != CRYPT_RC4)
        CptBadAlgorithm();
    auto* key = new CCryptKeyRc4(bytes, static_cast<const uint8_t*>(data));
    return HandleCreate(key, "HCryptKey", kCryptKeyAccess);
}

void CptKeyProcess(HCryptKey key, TArray<uint8_t>* out, uint32_t bytes, const void* data) {
    auto* object = static_cast<CCryptKey*>(HandleGet(key, kCryptKeyAccess));
    ASSERT(object);
    object->Process(out, bytes, data);
}

void CptKeyFold(uint32_t algorithm, uint32_t /*unused*/, uint32_t bytes, const void* data,
                TArray<uint8_t>* out) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(out);
    if (algorithm != CRYPT_RC4)
        CptBadAlgorithm();
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint8_t folded[CRYPT_KEY_FOLD_BYTES];
    // A key shorter than 20 bytes is repeated to fill the buffer: with 5 bytes, folded[7] takes
    // src[2]. A longer one fills it once, and the next loop XORs the rest over it, so src[20]
    // lands on folded[0].
    for (uint32_t k = 0; k < CRYPT_KEY_FOLD_BYTES; ++k)
        folded[k] = src[k % bytes];
    for (uint32_t k = CRYPT_KEY_FOLD_BYTES; k < bytes; ++k)
        folded[k % CRYPT_KEY_FOLD_BYTES] ^= src[k];

    // The server runs the same mixing on its side before keying the cipher, so
    // these constants and their order are part of the protocol: changing them
    // breaks every enciphered string.
    uint32_t w[5];
    for (unsigned k = 0; k < 5; ++k)
        w[k] = BytesGetLe32(folded + 4 * k);
    static const uint32_t kMix[5] = {0x3c6ef372, 0x9e3779b9, 0x7f4a7c15, 0xa54ff53a, 0x510e527f};
    for (unsigned round = 0; round < 5; ++round) {
        // t reads all five old words, so it must be formed before they move down.
        uint32_t t = std::rotl(w[0], 5) + ((w[1] & w[2]) ^ (~w[1] & w[3])) + w[4] + kMix[round];
        w[4] = w[3];
        w[3] = w[2];
        w[2] = std::rotl(w[1], 30);
        w[1] = w[0];
        w[0] = t;
    }
    out->SetCount(CRYPT_KEY_FOLD_BYTES);
    uint8_t* dst = out->Ptr();
    for (unsigned k = 0; k < 5; ++k)
        BytesPutLe32(dst + 4 * k, w[k]);
}

void CptRc4Stream(uint8_t S[256], uint32_t* i, uint32_t* j, void* dst, const void* src,
                  uint32_t bytes) {
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    // The indices run in locals and are stored back after the loop, which lets the next call carry
    // on at the following key stream byte.
    uint32_t a = *i, b = *j;
    for (uint32_t n = 0; n < bytes; ++n) {
        a = (a + 1) & 0xff;
        b = (b + S[a]) & 0xff;
        uint8_t t = S[a];
        S[a] = S[b];
        S[b] = t;
        out[n] = in[n] ^ S[(S[a] + S[b]) & 0xff];
    }
    *i = a;
    *j = b;
}
