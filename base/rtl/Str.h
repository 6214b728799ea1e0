// base/rtl/Str.h: the string routines of every unit. Any thread; no state, no locks.
// Wide text is NUL-terminated UTF-16 (char16_t); each routine has a narrow twin (trailing A) for
// bytes (code page 1252 or UTF-8). Bounded routines take the whole destination size in
// characters (destChars, terminator included), write at most destChars - 1 characters and then
// a NUL when destChars > 0, and write nothing when it is 0.
//
// Formatting follows C printf with these rules, the same in both widths:
//   %s  a string of the format's own width (char16_t* in StrPrintf, char* in StrPrintfA)
//   %S  a string of the other width; %hs always narrow, %ls / %ws always wide
//   %c  a character of the format's width (passed as int), %C of the other width
//   narrow <-> wide conversion inside formatting uses code page 1252 ('?' for what it lacks)
//   h, hh, l, I32: 32-bit or smaller integers; ll, I64, j: 64-bit; z, t, I: size_t / ptrdiff_t.
//   'l' is 32 bits as in the original program: pass 64-bit values with ll or I64.
//   %p prints all 64 pointer bits as 16 upper-case hex digits; %n is not supported (ignored).
//   A null string argument prints "(null)".
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// A maxChars value meaning "up to the NUL".
constexpr unsigned STR_UNBOUNDED = 0xFFFFFFFFu;

template <typename T>
class TArray;

// Length and size.
unsigned StrLen(const char16_t* s);
unsigned StrLenA(const char* s);
unsigned StrBytes(const char16_t* s);   // (StrLen + 1) * 2
unsigned StrBytesA(const char* s);      // StrLenA + 1

// Comparison: -1, 0 or 1 by the first differing character; 0 when maxChars is 0. Wide
// characters compare unsigned, narrow ones as signed bytes. The I forms fold A-Z to a-z only.
int StrCmp(const char16_t* a, const char16_t* b, unsigned maxChars = STR_UNBOUNDED);
int StrCmpA(const char* a, const char* b, unsigned maxChars = STR_UNBOUNDED);
int StrCmpI(const char16_t* a, const char16_t* b, unsigned maxChars = STR_UNBOUNDED);
int StrCmpIA(const char* a, const char* b, unsigned maxChars = STR_UNBOUNDED);

// Copy, append, case.
void StrCopy(char16_t* dest, const char16_t* src, unsigned destChars);
void StrCopyA(char* dest, const char* src, unsigned destBytes);
unsigned StrCopyLen(char16_t* dest, const char16_t* src, unsigned destChars);   // chars copied
// Copies with A-Z lowered; returns the written NUL (dest itself when destChars is 0).
char16_t* StrCopyLower(char16_t* dest, const char16_t* src, unsigned destChars);
// Lowers A-Z in place over at most chars - 1 characters or up to the NUL; adds no terminator.
void StrLower(char16_t* s, unsigned chars);
// Appends behind dest's NUL; a dest with no NUL in its first destChars - 1 characters is cut there.
void StrAppend(char16_t* dest, const char16_t* src, unsigned destChars);
void StrAppendA(char* dest, const char* src, unsigned destBytes);
// A copy in new storage (memory front end); free it with MemFree.
char16_t* StrDup(const char16_t* s);
char* StrDupA(const char* s);

// Search: a pointer into s, or null. StrChr with ch 0 finds the terminator; StrRChr never does.
const char16_t* StrChr(const char16_t* s, char16_t ch, unsigned maxChars = STR_UNBOUNDED);
const char* StrChrA(const char* s, char ch, unsigned maxChars = STR_UNBOUNDED);
const char16_t* StrRChr(const char16_t* s, char16_t ch);
const char* StrRChrA(const char* s, char ch);
const char16_t* StrStr(const char16_t* s, const char16_t* sub);   // empty sub: s
const char* StrStrA(const char* s, const char* sub);
const char16_t* StrStrI(const char16_t* s, const char16_t* sub);
const char* StrStrIA(const char* s, const char* sub);

// Formatting into a fixed buffer: returns the characters written without the NUL; text that
// does not fit is cut to destChars - 1 characters (and that is the result); destChars 0 gives 0.
int StrPrintf(char16_t* dest, unsigned destChars, const char16_t* format, ...);
int StrPrintfA(char* dest, unsigned destBytes, const char* format, ...);
int StrPrintfV(char16_t* dest, unsigned destChars, const char16_t* format, va_list args);
int StrPrintfVA(char* dest, unsigned destBytes, const char* format, va_list args);

// Appends formatted text to a text array whose last element is its NUL (an empty array starts
// one); the array ends with exactly one NUL afterwards.
void StrArrayAppendf(TArray<char16_t>* array, const char16_t* format, ...);
void StrArrayAppendfV(TArray<char16_t>* array, const char16_t* format, va_list args);
void StrArrayAppendfA(TArray<char>* array, const char* format, ...);
void StrArrayAppendfVA(TArray<char>* array, const char* format, va_list args);

// Next token from *cursor into dest (cut to destChars - 1; the rest is consumed). When the
// quote mark is a separator, a token that starts with it runs to the next quote mark and may hold
// separators. Returns 1 when a token was found (an empty quoted token counts), else 0. The
// cursor stops on the separator that ended the token.
int StrTokenize(const char16_t** cursor, char16_t* dest, unsigned destChars,
                const char16_t* separators);
// The same into an empty array, never cut; the array always receives the NUL.
int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* array, const char16_t* separators);

// Numbers, with the C runtime's rules (end: first character not parsed, optional). The integer
// forms saturate at the 32-bit limits; an unsigned parse of "-n" gives 2^32 - n.
float StrToFloatA(const char* s, const char** end);
int32_t StrToIntA(const char* s, const char** end, int radix);
int32_t StrToInt(const char16_t* s, const char16_t** end, int radix);
uint32_t StrToUnsignedA(const char* s, const char** end, int radix);
uint32_t StrToUnsigned(const char16_t* s, const char16_t** end, int radix);

// UTF-8. Each UTF-16 unit is encoded alone (a surrogate half takes three bytes) and decoded
// alone, so text round-trips unit by unit; four-byte sequences are skipped on decoding. A
// character is never written in part. Results are the units written without the NUL.
unsigned StrToUtf8(char* dest, const char16_t* src, unsigned destBytes);
unsigned StrUtf8Bytes(const char16_t* src, unsigned maxChars = STR_UNBOUNDED);   // NUL included
unsigned StrFromUtf8(char16_t* dest, const char* src, unsigned destChars);

// Hashes of name keys; StrHashI ignores ASCII case.
uint32_t StrHash(const char16_t* s, unsigned maxChars = STR_UNBOUNDED);
uint32_t StrHashA(const char* s, unsigned maxChars = STR_UNBOUNDED);
uint32_t StrHashI(const char16_t* s, unsigned maxChars = STR_UNBOUNDED);

// Packed string lists (NUL-terminated strings back to back): the string at *cursor, with the
// cursor moved past its NUL; null, the cursor unchanged, when no NUL occurs before end.
const char16_t* StrListNext(const char16_t** cursor, const char16_t* end);
const char* StrListNextA(const char** cursor, const char* end);

// Characters.
char16_t StrHexDigit(unsigned value);   // "0123456789ABCDEF"[value & 15]
char16_t CharToLowerLatin1(char16_t ch);
// Letters of the scripts the game writes: Latin, Greek and Cyrillic, the Japanese kana, Bopomofo,
// Hangul, the CJK ideographs and fullwidth Latin. Each range counts whole, so U+00D7 and U+00F7
// are letters too.
int CharIsLetter(char16_t ch);
// A-Z and a-z only; every other character comes back unchanged.
char16_t CharToLower(char16_t ch);
char16_t CharToUpper(char16_t ch);
// Class byte of a CJK unified ideograph (U+4E00..U+9FA5), 0 for any other character: four
// 2-bit fields; the name rules test 0x40, 0x10 and 0x04, chat a mask of its caller.
uint8_t CharGetCjkClass(char16_t ch);
