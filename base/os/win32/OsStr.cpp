#include "base/os/win32/OsStr.h"

#include <cstddef>

#include "base/rtl/Assert.h"

// Bytes 0x80..0x9F of code page 1252; the five it leaves undefined map to the same value, as the
// system's own conversion does. Every other byte is its own Unicode value.
static const char16_t s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t OsIsAnsiMode() {
    return 0;
}

char16_t OsAnsiCharToWide(uint8_t ch) {
    return ch >= 0x80 && ch < 0xA0 ? s_cp1252High[ch - 0x80] : ch;
}

uint8_t OsWideCharToAnsi(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<uint8_t>(ch);
    for (unsigned i = 0; i < 32; ++i)
        if (s_cp1252High[i] == ch)
            return static_cast<uint8_t>(0x80 + i);
    return '?';
}

// Converts up to the source's terminator, `next` giving each character (and stepping past what
// it takes), into at most destChars - 1 characters and a terminator; destChars 0 only counts.
// Returns the characters written, or for a count those the whole source needs.
template <class Dest, class Source, class Next>
static unsigned OsConvert(Dest* dest, const Source* source, unsigned destChars, Next next) {
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        ASSERT(dest != NULL);   // a size query may pass no buffer
    ASSERT(source);
    unsigned written = 0;
    unsigned needed = 0;
    for (const Source* s = source; *s;) {
        Dest ch = next(s);
        ++needed;
        if (destChars && written + 1 < destChars)
            dest[written++] = ch;
        else if (destChars)
            break;
    }
    if (!destChars)
        return needed;
    dest[written] = 0;
    return written;
}

unsigned OsWideToAnsi(char* dest, const char16_t* source, unsigned destChars) {
    return OsConvert(dest, source, destChars, [](const char16_t*& s) {
        char16_t ch = *s++;
        if (ch >= 0xD800 && ch <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF)
            ++s;   // one character outside the code page: one '?'
        return static_cast<char>(OsWideCharToAnsi(ch));
    });
}

unsigned OsAnsiToWide(char16_t* dest, const char* source, unsigned destChars) {
    return OsConvert(dest, source, destChars,
                     [](const char*& s) { return OsAnsiCharToWide(static_cast<uint8_t>(*s++)); });
}
