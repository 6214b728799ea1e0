// The entries of the string files: the check the cache runs over every entry of a file it reads,
// and the unpacking of one entry into the template the parser expands.
#include "base/crypt/Crypt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/text/TextFile.h"

const char16_t g_textEntryChars[TEXT_ENTRY_CODE_FIRST_BASED] = {
    0,    u'0', u'1', u'2',  u'3', u'4', u'5', u'6', u's', u't',  u'r',
    u'n', u'u', u'm', u'(',  u')', u'[', u']', u'<', u'>', u'%',  u'#',
    u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

static StringHeader TextEntryHeader(const uint8_t* entry) {
    StringHeader header;
    header.bytes = BytesGetLe16(entry);
    header.base = BytesGetLe16(entry + 2);
    header.bits = entry[4];
    header.reserved = entry[5];
    return header;
}

uint32_t TextEntryCheck(const uint8_t* data, uint32_t bytes, uint32_t offset) {
    if (offset > bytes || bytes - offset < sizeof(StringHeader))
        return 0;
    StringHeader header = TextEntryHeader(data + offset);
    // A size below the header's own would leave the walk standing on this entry, and a width of
    // 0 bits cannot be unpacked: both are damaged files, as a width above 16 is.
    if (header.bytes < sizeof(StringHeader) || header.bytes > bytes - offset)
        return 0;
    if (header.bits == 0 || header.bits > 16)
        return 0;
    return header.bytes;
}

void TextEntryDecode(const uint8_t* entry, uint64_t key, TArray<uint8_t>* scratch,
                     TextBuffer* text) {
    ASSERT(entry);
    StringHeader header = TextEntryHeader(entry);
    ASSERT_TEXT(header.bytes >= sizeof(StringHeader), "data->bytes >= sizeof(StringHeader)");
    ASSERT(header.bits >= 1 && header.bits <= 16);   // TextEntryCheck let it in
    uint32_t dataBytes = header.bytes - uint32_t(sizeof(StringHeader));
    const uint8_t* data = entry + sizeof(StringHeader);
    scratch->SetCountLower(0);
    if (key && dataBytes) {
        uint8_t keyBytes[8];
        for (uint32_t i = 0; i < 8; ++i)
            keyBytes[i] = uint8_t(key >> (8 * i));
        TArray<uint8_t> folded;
        CptKeyFold(CRYPT_RC4, 0, sizeof keyBytes, keyBytes, &folded);
        HCryptKey cipher = CptKeyCreate(CRYPT_RC4, folded.Count(), folded.Ptr());
        CptKeyProcess(cipher, scratch, dataBytes, data);
        HandleRelease(cipher);
    } else {
        scratch->Append(data, dataBytes);
    }
    const uint8_t* bytes = scratch->Ptr();
    text->SetCountLower(0);
    if (header.base == 0 && header.bits == 16 && dataBytes % 2 == 0) {
        for (uint32_t i = 0; i < dataBytes; i += 2) {
            char16_t ch = char16_t(BytesGetLe16(bytes + i));
            if (!ch)
                break;
            text->Add(ch);
        }
        text->Add(0);
        return;
    }
    uint32_t bits = header.bits;
    uint64_t totalBits = uint64_t(dataBytes) * 8;
    uint32_t codes = uint32_t(totalBits / bits) + 1;
    for (uint32_t i = 0; i < codes; ++i) {
        uint32_t code = 0;
        for (uint32_t b = 0; b < bits; ++b) {
            uint64_t bit = uint64_t(i) * bits + b;
            if (bit < totalBits && (bytes[bit / 8] >> (bit % 8) & 1))
                code |= 1u << b;
        }
        if (!code)
            break;
        text->Add(code < TEXT_ENTRY_CODE_FIRST_BASED
                      ? g_textEntryChars[code]
                      : char16_t(header.base + code - TEXT_ENTRY_CODE_FIRST_BASED));
    }
    text->Add(0);
}
