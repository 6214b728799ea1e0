// printf-style formatting for both widths. One engine writes through a sink that counts every
// character and stores those that fit, so cutting and measuring share one code path.
// Numbers are rendered by the C runtime's snprintf (C locale) and widened.
#include "base/rtl/Str.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/os/win32/OsStr.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"

namespace {

// Holds the output side of one formatting run. stored never passes room, while total grows with
// each Put, also for characters that no longer fit. No NUL is written here; the callers add it
// after the last stored character.
template <typename C>
struct CStrSink {
    C* dest;
    size_t room;   // characters that may be stored (the NUL's cell excluded)
    size_t stored = 0;
    size_t total = 0;
    bool measure = false;   // count the whole text even when nothing more is stored

    // A measuring sink has room 0 and would count as full at once, hence the test of the flag.
    bool Done() const { return !measure && stored >= room; }

    void Put(C ch) {
        if (stored < room)
            dest[stored++] = ch;
        ++total;
    }
    void Repeat(C ch, size_t count) {
        for (size_t i = 0; i < count; ++i)
            Put(ch);
    }
};

// Width and precision beyond this are held to it: our formats never need more, and it keeps one
// typo from asking the C runtime for gigabytes.
constexpr int STR_MAX_FIELD = 4096;

// One parsed conversion. precision -1 means none was given, which differs from 0: "%.0s" prints
// nothing, "%s" the whole text. leftAlign repeats the '-' flag for StrPutString, while
// StrPutNumber hands the flags to snprintf.
struct CFormatSpec {
    char flags[8] = {};
    int flagCount = 0;
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
};

template <typename C>
static char16_t StrToWideChar(C ch) {
    if constexpr (sizeof(C) == 1)
        return OsAnsiCharToWide(static_cast<uint8_t>(ch));
    else
        return ch;
}

// Picks the conversion from the two sizes at compile time. One character in gives one out, which
// lets StrPutString compute padding from the source length.
template <typename Out, typename In>
static Out StrConvChar(In ch) {
    if constexpr (sizeof(Out) == sizeof(In))
        return static_cast<Out>(ch);
    else if constexpr (sizeof(Out) == 1)
        return static_cast<Out>(OsWideCharToAnsi(static_cast<char16_t>(ch)));
    else
        return StrToWideChar(ch);
}

// Renders one numeric conversion through snprintf and copies it to the sink.
template <typename C, typename V>
static void StrPutNumber(CStrSink<C>* sink, const CFormatSpec& spec, const char* length,
                         char conversion, V value) {
    // The longest format is '%', five flags, four width digits, '.', four precision digits, "ll",
    // the conversion and the NUL: 19 characters.
    char format[48];
    int at = 0;
    format[at++] = '%';
    for (int i = 0; i < spec.flagCount; ++i)
        format[at++] = spec.flags[i];
    auto putInt = [&format, &at](int value) {   // value <= STR_MAX_FIELD: at most 4 digits
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (count)
            format[at++] = digits[--count];
    };
    // A zero width is left out, because snprintf would read the 0 as a flag.
    if (spec.width)
        putInt(spec.width);
    if (spec.precision >= 0) {
        format[at++] = '.';
        putInt(spec.precision);
    }
    for (const char* l = length; *l; ++l)
        format[at++] = *l;
    format[at++] = conversion;
    format[at] = 0;
    char local[256];
    char* text = local;
    // snprintf returns the full length even when it cuts, so a result of 256 or more means a
    // second pass into a string of the right size. "%f" of 1e300 needs 308 characters and takes
    // that path.
    int length0 = snprintf(local, sizeof(local), format, value);
    if (length0 < 0)
        return;
    std::string large;
    if (static_cast<size_t>(length0) >= sizeof(local)) {
        large.resize(static_cast<size_t>(length0) + 1);
        snprintf(large.data(), large.size(), format, value);
        text = large.data();
    }
    for (int i = 0; i < length0; ++i)
        sink->Put(static_cast<C>(static_cast<unsigned char>(text[i])));
}

// Plain "%d", "%u", "%x", "%X" without flags, width or precision: the common case, done here.
template <typename C>
static bool StrPutPlainInteger(CStrSink<C>* sink, const CFormatSpec& spec, char conversion,
                               uint64_t magnitude, bool negative) {
    // Returns false before anything is written, so the caller can fall back on StrPutNumber
    // without printing twice.
    if (spec.flagCount || spec.width || spec.precision >= 0)
        return false;
    unsigned base = conversion == 'x' || conversion == 'X' ? 16 : conversion == 'o' ? 8 : 10;
    const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // The longest case is a 64-bit value in octal, 22 digits.
    char text[24];
    int count = 0;
    do {
        text[count++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    if (negative)
        sink->Put(C('-'));
    while (count)
        sink->Put(static_cast<C>(text[--count]));
    return true;
}

// Reads s no further than the precision, so text cut by a precision needs no NUL. A null s prints
// "(null)", also held to the precision: "%.3s" gives "(nu".
template <typename C, typename S>
static void StrPutString(CStrSink<C>* sink, const CFormatSpec& spec, const S* s) {
    static const char s_null[] = "(null)";
    size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
    if (s && spec.width <= 0) {   // no padding: no need to measure first
        for (size_t i = 0; i < limit && s[i] && !sink->Done(); ++i)
            sink->Put(StrConvChar<C>(s[i]));
        return;
    }
    size_t length = 0;
    if (!s) {
        length = std::min(limit, sizeof(s_null) - 1);
    } else {
        while (length < limit && s[length])
            ++length;
    }
    // "%5s" with "ab" has length 2 and pad 3.
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length
                     ? static_cast<size_t>(spec.width) - length
                     : 0;
    if (!spec.leftAlign)
        sink->Repeat(C(' '), pad);
    for (size_t i = 0; i < length && !sink->Done(); ++i)
        sink->Put(s ? StrConvChar<C>(s[i]) : static_cast<C>(s_null[i]));
    if (spec.leftAlign)
        sink->Repeat(C(' '), pad);
}

// Walks the format once and takes each argument as its conversion comes up, so argument types must
// match the format. Once the sink is full the walk ends and the remaining arguments stay unread.
template <typename C>
static void StrFormat(CStrSink<C>* sink, const C* format, va_list* args) {
    ASSERT(format);
    using COther = std::conditional_t<sizeof(C) == 1, char16_t, char>;
    for (const C* f = format; *f && !sink->Done();) {
        if (*f != C('%')) {
            sink->Put(*f++);
            continue;
        }
        ++f;
        CFormatSpec spec;
        for (;; ++f) {
            // The flag is compared back at full width: 0x0130 narrows to '0' but does not equal
            // it, and so ends the flags. strchr also finds the terminating NUL, so !ch is what
            // stops at the end of the format.
            char ch = static_cast<char>(*f);
            if (*f != C(ch) || !strchr("-+ #0", ch) || !ch)
                break;
            if (ch == '-')
                spec.leftAlign = true;
            if (spec.flagCount < 5)
                spec.flags[spec.flagCount++] = ch;
        }
        if (*f == C('*')) {
            spec.width = va_arg(*args, int);
            ++f;
            // A negative width from '*' means left alignment with the positive width: -8 acts like
            // "%-8". INT32_MIN has no positive counterpart in int and takes the maximum instead.
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.width = spec.width == INT32_MIN ? STR_MAX_FIELD : -spec.width;
                if (spec.flagCount < 5)
                    spec.flags[spec.flagCount++] = '-';
            }
        } else {
            while (*f >= C('0') && *f <= C('9')) {
                // Held to the maximum after each digit, so the next multiplication stays near
                // 40960 and a long run of digits cannot overflow int.
                spec.width =
                    std::min(spec.width * 10 + static_cast<int>(*f - C('0')), STR_MAX_FIELD);
                ++f;
            }
        }
        spec.width = std::min(spec.width, STR_MAX_FIELD);
        if (*f == C('.')) {
            ++f;
            // A '.' with no digits means precision 0. A negative value from '*' stays negative and
            // so counts as no precision.
            spec.precision = 0;
            if (*f == C('*')) {
                spec.precision = va_arg(*args, int);
                ++f;
            } else {
                while (*f >= C('0') && *f <= C('9')) {
                    spec.precision = std::min(spec.precision * 10 + static_cast<int>(*f - C('0')),
                                              STR_MAX_FIELD);
                    ++f;
                }
            }
            spec.precision = std::min(spec.precision, STR_MAX_FIELD);
        }
        // Size prefixes: 0 native width, 'h' narrow / 16 bits, 'H' 8 bits, 'l' wide / 32 bits,
        // 'L' 64 bits, 'z' size_t, 'D' long double.
        char size = 0;
        if (*f == C('h')) {
            ++f;
            size = 'h';
            if (*f == C('h')) {
                ++f;
                size = 'H';
            }
        } else if (*f == C('l')) {
            ++f;
            size = 'l';
            if (*f == C('l')) {
                ++f;
                size = 'L';
            }
        } else if (*f == C('w')) {
            ++f;
            size = 'l';
        } else if (*f == C('j') || *f == C('q')) {
            ++f;
            size = 'L';
        } else if (*f == C('z') || *f == C('t')) {
            ++f;
            size = 'z';
        } else if (*f == C('L')) {
            ++f;
            size = 'D';
        } else if (*f == C('I')) {
            ++f;
            if (f[0] == C('6') && f[1] == C('4')) {
                f += 2;
                size = 'L';
            } else if (f[0] == C('3') && f[1] == C('2')) {
                f += 2;
                size = 'l';
            } else {
                size = 'z';
            }
        }
        C conversion = *f;
        // The format ended inside a conversion, as in "abc%5"; that piece prints nothing.
        if (!conversion)
            break;
        ++f;
        switch (static_cast<char>(conversion)) {
            case 'd':
            case 'i': {
                // char and short arrive promoted to int, so 'h' and 'H' read an int and cut it
                // afterwards: 65535 under "%hd" prints -1.
                int64_t value =
                    size == 'L' || size == 'z' ? va_arg(*args, int64_t) : va_arg(*args, int);
                if (size == 'h')
                    value = static_cast<int16_t>(value);
                else if (size == 'H')
                    value = static_cast<int8_t>(value);
                // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not
                // fit int64_t.
                uint64_t magnitude =
                    value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
                if (!StrPutPlainInteger(sink, spec, 'd', magnitude, value < 0))
                    StrPutNumber(sink, spec, "ll", 'd', static_cast<long long>(value));
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                uint64_t value =
                    size == 'L' || size == 'z' ? va_arg(*args, uint64_t) : va_arg(*args, unsigned);
                if (size == 'h')
                    value = static_cast<uint16_t>(value);
                else if (size == 'H')
                    value = static_cast<uint8_t>(value);
                if (!StrPutPlainInteger(sink, spec, static_cast<char>(conversion), value, false))
                    StrPutNumber(sink, spec, "ll", static_cast<char>(conversion),
                                 static_cast<unsigned long long>(value));
                break;
            }
            case 'p': {
                // Flags, width and precision from the format are ignored: a pointer prints as 16
                // upper-case digits with leading zeros, 0x1234 as 0000000000001234.
                CFormatSpec pointerSpec;
                pointerSpec.width = 16;
                pointerSpec.flags[pointerSpec.flagCount++] = '0';
                auto value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
                StrPutNumber(sink, pointerSpec, "ll", 'X', static_cast<unsigned long long>(value));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (size == 'D')
                    StrPutNumber(sink, spec, "L", static_cast<char>(conversion),
                                 va_arg(*args, long double));
                else
                    StrPutNumber(sink, spec, "", static_cast<char>(conversion),
                                 va_arg(*args, double));
                break;
            case 'c':
            case 'C': {
                int value = va_arg(*args, int);
                // own says that the argument has the width of the output. 'c' is own unless the
                // prefix names the other width; 'C' means the other width unless the prefix names
                // this one. In a char format "%c" and "%hC" are own, "%lc" and "%C" are converted.
                bool own = conversion == C('c') ? size != (sizeof(C) == 1 ? 'l' : 'h')
                                                : size == (sizeof(C) == 1 ? 'h' : 'l');
                C ch = own ? static_cast<C>(value) : StrConvChar<C>(static_cast<COther>(value));
                C text[2] = {ch, 0};
                CFormatSpec charSpec = spec;
                charSpec.precision = 1;
                StrPutString(sink, charSpec, text);
                break;
            }
            case 's':
            case 'S': {
                // Same rule as for 'c', and here it also fixes the pointer type: in a char16_t
                // format "%s" reads char16_t text and "%hs" reads char text.
                bool own = conversion == C('s') ? size != (sizeof(C) == 1 ? 'l' : 'h')
                                                : size == (sizeof(C) == 1 ? 'h' : 'l');
                if (own)
                    StrPutString(sink, spec, va_arg(*args, const C*));
                else
                    StrPutString(sink, spec, va_arg(*args, const COther*));
                break;
            }
            // The pointer is still taken so that the arguments after it stay in step.
            case 'n':
                (void)va_arg(*args, void*);   // writing through a format is never wanted
                break;
            default:
                sink->Put(conversion);   // "%%" and anything unknown print the character
                break;
        }
    }
}

// Returns the number of characters stored without the NUL, not the length the whole text would
// have: 12345 under "%d" with destChars 4 stores "123" and returns 3. With destChars 0 nothing is
// written, not even the NUL.
template <typename C>
static int StrPrintfT(C* dest, unsigned destChars, const C* format, va_list args) {
    if (!destChars)
        return 0;
    ASSERT(dest);
    CStrSink<C> sink{dest, destChars - 1u};
    va_list copy;
    // The copy also gives StrFormat a true va_list* on platforms where va_list is an array type
    // and decays as a parameter.
    va_copy(copy, args);
    StrFormat(&sink, format, &copy);
    va_end(copy);
    dest[sink.stored] = 0;
    int result = static_cast<int>(sink.stored);
    unsigned count = destChars;
    ASSERT(result <= (int)count);
    return result;
}

// Runs the format twice, first to count and then to write. An array holding "ab" and its NUL drops
// to 2 elements; "%d" with 7 measures 1, the count becomes 2 + 1 + 1 = 4, and the array ends as
// "ab7" and a NUL.
template <typename C>
static void StrArrayAppendfT(TArray<C>* array, const C* format, va_list args) {
    ASSERT(array && format);
    if (array->Count() && !array->Top())
        array->SetCountLower(array->Count() - 1);   // the new text replaces the old terminator
    uint32_t oldCount = array->Count();
    CStrSink<C> measure{nullptr, 0};
    measure.measure = true;
    va_list copy;
    va_copy(copy, args);
    StrFormat(&measure, format, &copy);
    va_end(copy);
    ASSERT(measure.total < 0x7FFFFFFFu - oldCount);
    auto count = static_cast<uint32_t>(oldCount + measure.total + 1);
    array->SetCount(count);
    // Ptr() is taken after SetCount so that the address belongs to the resized array. room leaves
    // out the last cell, which gets the NUL below.
    CStrSink<C> sink{array->Ptr() + oldCount, measure.total};
    va_copy(copy, args);
    StrFormat(&sink, format, &copy);
    va_end(copy);
    // A shorter second pass would leave unwritten cells before the NUL.
    ASSERT(sink.stored == measure.total);
    array->Ptr()[count - 1] = 0;
    ASSERT(array->Count());
    ASSERT(!array->Top());
}

}   // namespace

// The variadic forms pair va_start with va_end around the shared code; the V forms leave both to
// their caller.
int StrPrintf(char16_t* dest, unsigned destChars, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = StrPrintfT(dest, destChars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* dest, unsigned destBytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = StrPrintfT(dest, destBytes, format, args);
    va_end(args);
    return result;
}

int StrPrintfV(char16_t* dest, unsigned destChars, const char16_t* format, va_list args) {
    return StrPrintfT(dest, destChars, format, args);
}

int StrPrintfVA(char* dest, unsigned destBytes, const char* format, va_list args) {
    return StrPrintfT(dest, destBytes, format, args);
}

// Leaves the array NUL-terminated, with the NUL included in Count(); the next append overwrites it
// and continues the text.
void StrArrayAppendf(TArray<char16_t>* array, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    StrArrayAppendfT(array, format, args);
    va_end(args);
}

void StrArrayAppendfV(TArray<char16_t>* array, const char16_t* format, va_list args) {
    StrArrayAppendfT(array, format, args);
}

void StrArrayAppendfA(TArray<char>* array, const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrArrayAppendfT(array, format, args);
    va_end(args);
}

void StrArrayAppendfVA(TArray<char>* array, const char* format, va_list args) {
    StrArrayAppendfT(array, format, args);
}
