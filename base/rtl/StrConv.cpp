// Number parsing, UTF-8, hashes and character helpers of the string family.
#include "base/rtl/Str.h"

#include <cerrno>
#include <cstdlib>

#include "base/rtl/Assert.h"

// Parses as double through strtod and then narrows. When no number is found, strtod leaves its
// stop at s, so *end == s tells that case from a parsed 0.
float StrToFloatA(const char* s, const char** end) {
    ASSERT(s);
    char* stop = nullptr;
    double value = strtod(s, &stop);
    if (end)
        *end = stop;
    return static_cast<float>(value);
}

// Parses with strtoll / strtoull and holds the result to 32 bits as the 32-bit C runtime did.
static int32_t StrClampInt(long long value) {
    // On overflow strtoll already stops at the 64-bit limits, so "9999999999" and far longer
    // numbers end at INT32_MAX alike.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// strtoull accepts a minus sign and returns the value negated in 64 bits, so the sign is read
// again from the text to recover the magnitude for the range test. "-1" has magnitude 1 and gives
// 0xFFFFFFFF; "-4294967296" has magnitude 2^32 and is held to UINT32_MAX.
static uint32_t StrClampUnsigned(const char* text, unsigned long long value, int err) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = *text == '-';
    unsigned long long magnitude = negative ? 0ull - value : value;
    if (err == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    return static_cast<uint32_t>(negative ? 0ull - magnitude : magnitude);
}

int32_t StrToIntA(const char* s, const char** end, int radix) {
    ASSERT(s);
    char* stop = nullptr;
    long long value = strtoll(s, &stop, radix);
    if (end)
        *end = stop;
    return StrClampInt(value);
}

uint32_t StrToUnsignedA(const char* s, const char** end, int radix) {
    ASSERT(s);
    char* stop = nullptr;
    // strtoull sets errno on overflow but never clears it, so it is zeroed first; it is copied
    // straight after the call, before other code can change it.
    errno = 0;
    unsigned long long value = strtoull(s, &stop, radix);
    int err = errno;
    if (end)
        *end = stop;
    return StrClampUnsigned(s, value, err);
}

// The wide forms parse a narrow copy of the text's leading characters: a number never holds a
// character above 0x7F, so the copy stops at the first one.
static const char16_t* StrNarrowPrefix(const char16_t* s, char* buffer, unsigned bytes) {
    ASSERT(s);
    const char16_t* start = s;
    // White space is skipped before the copy so that it takes no room in the buffer. The returned
    // start lets callers turn a buffer offset into a position in the wide text.
    while (*start == u' ' || (*start >= u'\t' && *start <= u'\r'))
        ++start;
    unsigned i = 0;
    // i + 1 keeps one cell for the NUL: a 128-byte buffer takes at most 127 characters, and digits
    // after those are not seen.
    for (; i + 1 < bytes && start[i] && start[i] < 0x80; ++i)
        buffer[i] = static_cast<char>(start[i]);
    buffer[i] = 0;
    return start;
}

int32_t StrToInt(const char16_t* s, const char16_t** end, int radix) {
    char buffer[128];
    const char16_t* start = StrNarrowPrefix(s, buffer, sizeof(buffer));
    const char* stop = nullptr;
    int32_t value = StrToIntA(buffer, &stop, radix);
    // One wide character became one byte, so offsets in the buffer and from start agree: for u"
    // 42x" stop is 2 past the buffer and *end lands on the x. With no number *end is s itself,
    // before the white space.
    if (end)
        *end = stop == buffer ? s : start + (stop - buffer);
    return value;
}

uint32_t StrToUnsigned(const char16_t* s, const char16_t** end, int radix) {
    char buffer[128];
    const char16_t* start = StrNarrowPrefix(s, buffer, sizeof(buffer));
    const char* stop = nullptr;
    uint32_t value = StrToUnsignedA(buffer, &stop, radix);
    if (end)
        *end = stop == buffer ? s : start + (stop - buffer);
    return value;
}

// Works on one UTF-16 unit; a surrogate counts by itself and takes three bytes. Measuring and
// encoding share this function, so their sizes agree.
static unsigned StrUtf8Length(char16_t ch) {
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

unsigned StrToUtf8(char* dest, const char16_t* src, unsigned destBytes) {
    ASSERT(src);
    if (!destBytes)
        return 0;
    ASSERT(dest);
    unsigned written = 0;
    for (; *src; ++src) {
        char16_t ch = *src;
        unsigned length = StrUtf8Length(ch);
        if (written + length + 1 > destBytes)
            break;   // never a character in part; the NUL keeps its byte
        if (length == 1) {
            dest[written++] = static_cast<char>(ch);
        } else if (length == 2) {
            dest[written++] = static_cast<char>(0xC0 | (ch >> 6));
            dest[written++] = static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            dest[written++] = static_cast<char>(0xE0 | (ch >> 12));
            dest[written++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            dest[written++] = static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    dest[written] = 0;
    return written;
}

unsigned StrUtf8Bytes(const char16_t* src, unsigned maxChars) {
    ASSERT(src);
    // Starts at 1 for the NUL, so the result is a buffer size and not a string length.
    unsigned bytes = 1;
    for (unsigned i = 0; i < maxChars && src[i]; ++i)
        bytes += StrUtf8Length(src[i]);
    return bytes;
}

unsigned StrFromUtf8(char16_t* dest, const char* src, unsigned destChars) {
    ASSERT(src);
    if (!destChars)
        return 0;
    ASSERT(dest);
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    unsigned written = 0;
    while (*s && written + 1 < destChars) {
        unsigned lead = *s++;
        if (lead < 0x80) {
            dest[written++] = static_cast<char16_t>(lead);
            continue;
        }
        unsigned extra;
        unsigned value;
        if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
        } else {
            // Bytes are skipped one at a time, so a four-byte sequence vanishes whole: its lead
            // and its three continuation bytes each end up here.
            continue;   // a stray continuation byte or a lead of four bytes and more
        }
        bool cut = false;
        for (unsigned k = 0; k < extra; ++k) {
            if (!*s) {
                cut = true;   // never read past the NUL
                break;
            }
            unsigned byte = *s++;
            if ((byte & 0xC0) == 0x80)
                value = (value << 6) | (byte & 0x3F);
        }
        if (cut)
            break;   // a sequence cut short by the end of the text is dropped
        dest[written++] = static_cast<char16_t>(value);
    }
    dest[written] = 0;
    return written;
}

static const uint32_t s_strHashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// The low four bits of the new h pick the table entry; they mix the low bits of c with the lowest
// bit of the old h, moved up by the shift.
static uint32_t StrHashStep(uint32_t* h, uint32_t* acc, uint32_t r, uint32_t c) {
    *h = (*h << 3) ^ c;
    *acc += s_strHashTable[*h & 15];
    return r ^ (*acc + *h);
}

// Stops at the NUL or after maxChars, whichever comes first; empty text returns the seed of r.
uint32_t StrHash(const char16_t* s, unsigned maxChars) {
    ASSERT(s);
    uint32_t h = 0xE2C15C9D, acc = 0x2170A28A, r = 0x325D1EAE;
    for (unsigned i = 0; i < maxChars && s[i]; ++i)
        r = StrHashStep(&h, &acc, r, s[i]);
    return r;
}

// Uses the seeds of StrHash, so text below 0x80 hashes alike in both widths. Bytes from 0x80 up
// are sign-extended whatever the signedness of char: 0x80 enters as 0xFFFFFF80, not as the wide
// 0x0080.
uint32_t StrHashA(const char* s, unsigned maxChars) {
    ASSERT(s);
    uint32_t h = 0xE2C15C9D, acc = 0x2170A28A, r = 0x325D1EAE;
    for (unsigned i = 0; i < maxChars && s[i]; ++i)
        r = StrHashStep(
            &h, &acc, r,
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i]))));
    return r;
}

// Folds a to z to upper case first, so the result equals StrHash of the text with those letters in
// upper case; letters outside that range keep their case.
uint32_t StrHashI(const char16_t* s, unsigned maxChars) {
    ASSERT(s);
    uint32_t h = 0xE2C15C9D, acc = 0x2170A28A, r = 0x325D1EAE;
    for (unsigned i = 0; i < maxChars && s[i]; ++i) {
        char16_t ch = s[i] >= u'a' && s[i] <= u'z' ? static_cast<char16_t>(s[i] - 0x20) : s[i];
        r = StrHashStep(&h, &acc, r, ch);
    }
    return r;
}

char16_t StrHexDigit(unsigned value) {
    return static_cast<char16_t>("0123456789ABCDEF"[value & 15]);
}

char16_t CharToLowerLatin1(char16_t ch) {
    if ((ch >= 0x41 && ch <= 0x5A) || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return static_cast<char16_t>(ch + 0x20);
    return ch;
}

int CharIsLetter(char16_t ch) {
    static const struct {
        char16_t first, last;
    } s_letters[] = {
        {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
        {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
        {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    };
    for (const auto& range : s_letters) {
        // The ranges ascend and do not overlap, so a character below the current range cannot be
        // in a later one. A new range has to keep that order.
        if (ch < range.first)
            return 0;
        if (ch <= range.last)
            return 1;
    }
    return 0;
}

char16_t CharToLower(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 0x20) : ch;
}

char16_t CharToUpper(char16_t ch) {
    return ch >= u'a' && ch <= u'z' ? char16_t(ch - 0x20) : ch;
}

// Only the first row of the class table is fixed; every other ideograph takes the class that
// every rule accepts (one set bit in each field).
static const uint8_t s_cjkFirstRow[16] = {
    0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55, 0x55, 0x55, 0x55, 0x55, 0x40, 0x55, 0x54, 0x80,
};
static constexpr uint8_t CJK_CLASS_DEFAULT = 0x55;

uint8_t CharGetCjkClass(char16_t ch) {
    if (ch < 0x4E00 || ch > 0x9FA5)
        return 0;
    // 0x4E02 has index 2 and takes 0x80 from the table; 0x4E10 has index 16 and takes the default.
    unsigned index = ch - 0x4E00u;
    return index < 16 ? s_cjkFirstRow[index] : CJK_CLASS_DEFAULT;
}
