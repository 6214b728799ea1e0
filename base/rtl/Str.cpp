// Length, comparison, copy, search and the text-array helpers of the string family.
#include "base/rtl/Str.h"

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

template <typename C>
static unsigned StrLenT(const C* s) {
    ASSERT(s);
    const C* end = s;
    while (*end)
        ++end;
    return static_cast<unsigned>(end - s);
}

unsigned StrLen(const char16_t* s) {
    return StrLenT(s);
}

unsigned StrLenA(const char* s) {
    return StrLenT(s);
}

unsigned StrBytes(const char16_t* s) {
    return (StrLen(s) + 1) * 2;
}

unsigned StrBytesA(const char* s) {
    return StrLenA(s) + 1;
}

// Wide characters compare as their unsigned value, narrow ones as signed bytes.
static int StrOrder(char16_t ch) {
    return ch;
}

// The cast fixes the sign whatever the compiler's plain char is: byte 0xE9 orders as -23, below
// every ASCII character and even below the NUL, so a string continued by such a byte sorts before
// its own prefix.
static int StrOrder(char ch) {
    return static_cast<signed char>(ch);
}

// Shifts only the 26 ASCII capitals, 'A' (65) to 'a' (97); accented letters pass through, so the
// case-blind routines still tell them apart.
template <typename C>
static C StrFoldAscii(C ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<C>(ch + ('a' - 'A')) : ch;
}

// Stops at the first difference, at a shared NUL or after maxChars. A shorter string ends the loop
// by its NUL differing from the other's character, so neither is read past its end. Folded, "Ab"
// against "aC" agrees on 'a', then 'b' is below 'c' and the result is -1.
template <typename C, bool FOLD>
static int StrCmpT(const C* a, const C* b, unsigned maxChars) {
    for (unsigned i = 0; i < maxChars; ++i) {
        C ca = FOLD ? StrFoldAscii(a[i]) : a[i];
        C cb = FOLD ? StrFoldAscii(b[i]) : b[i];
        if (ca != cb)
            return StrOrder(ca) < StrOrder(cb) ? -1 : 1;
        if (!ca)
            break;
    }
    return 0;
}

int StrCmp(const char16_t* a, const char16_t* b, unsigned maxChars) {
    return StrCmpT<char16_t, false>(a, b, maxChars);
}

int StrCmpA(const char* a, const char* b, unsigned maxChars) {
    return StrCmpT<char, false>(a, b, maxChars);
}

int StrCmpI(const char16_t* a, const char16_t* b, unsigned maxChars) {
    return StrCmpT<char16_t, true>(a, b, maxChars);
}

int StrCmpIA(const char* a, const char* b, unsigned maxChars) {
    return StrCmpT<char, true>(a, b, maxChars);
}

// Copies up to destChars - 1 characters and terminates; returns the characters copied.
template <typename C, bool LOWER>
static unsigned StrCopyT(C* dest, const C* src, unsigned destChars) {
    // Tested before the assertion, so null pointers pass when the size is 0.
    if (!destChars)
        return 0;
    ASSERT(dest && src);
    unsigned i = 0;
    // Keeps the last place for the NUL: "abcdef" into 4 characters stores "abc" and returns 3.
    // Each character is read before its place is written, so dest may equal src.
    for (; i + 1 < destChars && src[i]; ++i)
        dest[i] = LOWER ? StrFoldAscii(src[i]) : src[i];
    dest[i] = 0;
    return i;
}

void StrCopy(char16_t* dest, const char16_t* src, unsigned destChars) {
    StrCopyT<char16_t, false>(dest, src, destChars);
}

void StrCopyA(char* dest, const char* src, unsigned destBytes) {
    StrCopyT<char, false>(dest, src, destBytes);
}

unsigned StrCopyLen(char16_t* dest, const char16_t* src, unsigned destChars) {
    return StrCopyT<char16_t, false>(dest, src, destChars);
}

char16_t* StrCopyLower(char16_t* dest, const char16_t* src, unsigned destChars) {
    if (!destChars)
        return dest;
    return dest + StrCopyT<char16_t, true>(dest, src, destChars);
}

void StrLower(char16_t* s, unsigned chars) {
    // Written as i + 1 < chars because chars - 1 would wrap to a huge bound when chars is 0.
    for (unsigned i = 0; i + 1 < chars && s[i]; ++i)
        s[i] = StrFoldAscii(s[i]);
}

template <typename C>
static void StrAppendT(C* dest, const C* src, unsigned destChars) {
    if (!destChars)
        return;
    ASSERT(dest && src);
    unsigned used = 0;
    // Stops at destChars - 1 at the latest, which leaves the copy at least one place for its NUL.
    // With "abc" in a buffer of 6, used is 3 and the copy gets 3 places: two more characters and
    // the NUL.
    while (used + 1 < destChars && dest[used])
        ++used;
    StrCopyT<C, false>(dest + used, src, destChars - used);
}

void StrAppend(char16_t* dest, const char16_t* src, unsigned destChars) {
    StrAppendT(dest, src, destChars);
}

void StrAppendA(char* dest, const char* src, unsigned destBytes) {
    StrAppendT(dest, src, destBytes);
}

char16_t* StrDup(const char16_t* s) {
    // The size includes the terminator, so the duplicate is terminated too.
    unsigned bytes = StrBytes(s);
    return static_cast<char16_t*>(MemDup(s, bytes, 0, "base/rtl/str", __LINE__));
}

char* StrDupA(const char* s) {
    unsigned bytes = StrBytesA(s);
    return static_cast<char*>(MemDup(s, bytes, 0, "base/rtl/str", __LINE__));
}

template <typename C>
static const C* StrChrT(const C* s, C ch, unsigned maxChars) {
    ASSERT(s);
    for (unsigned i = 0; i < maxChars; ++i) {
        // The match is tested before the end of the text; that is how a search for 0 finds the
        // terminator.
        if (s[i] == ch)
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

const char16_t* StrChr(const char16_t* s, char16_t ch, unsigned maxChars) {
    return StrChrT(s, ch, maxChars);
}

const char* StrChrA(const char* s, char ch, unsigned maxChars) {
    return StrChrT(s, ch, maxChars);
}

// One forward pass that remembers the latest match, so the length need not be known first.
template <typename C>
static const C* StrRChrT(const C* s, C ch) {
    ASSERT(s);
    const C* found = nullptr;
    if (!ch)
        return nullptr;
    for (; *s; ++s)
        if (*s == ch)
            found = s;
    return found;
}

const char16_t* StrRChr(const char16_t* s, char16_t ch) {
    return StrRChrT(s, ch);
}

const char* StrRChrA(const char* s, char ch) {
    return StrRChrT(s, ch);
}

// Tries sub at each position of s in turn: for "ab" in "aab", position 0 fails on the second
// character and position 1 matches.
template <typename C, bool FOLD>
static const C* StrStrT(const C* s, const C* sub) {
    ASSERT(s && sub);
    if (!*sub)
        return s;
    for (; *s; ++s) {
        unsigned i = 0;
        while (sub[i] && s[i] &&
               (FOLD ? StrFoldAscii(s[i]) == StrFoldAscii(sub[i]) : s[i] == sub[i]))
            ++i;
        // This test must precede the one for the end of s: a match that reaches the end of s
        // leaves both strings at their NUL and still counts.
        if (!sub[i])
            return s;
        if (!s[i])
            break;   // the rest of s is shorter than sub
    }
    return nullptr;
}

const char16_t* StrStr(const char16_t* s, const char16_t* sub) {
    return StrStrT<char16_t, false>(s, sub);
}

const char* StrStrA(const char* s, const char* sub) {
    return StrStrT<char, false>(s, sub);
}

const char16_t* StrStrI(const char16_t* s, const char16_t* sub) {
    return StrStrT<char16_t, true>(s, sub);
}

const char* StrStrIA(const char* s, const char* sub) {
    return StrStrT<char, true>(s, sub);
}

// Finds the next token after *cursor: leading separators are skipped, and a '"' among them opens
// a quoted token that runs to the next '"' (separators included). On return *cursor has passed
// the token and its closing quote; the result says whether there was a token (an empty quoted one
// counts).
static bool StrTokenScan(const char16_t** cursor, const char16_t* separators,
                         const char16_t** start, unsigned* length) {
    const char16_t* s = *cursor;
    bool quoted = false;
    // The check of *s is needed because StrChr finds the terminator of separators when asked for
    // 0, which would carry the scan past the end of the text.
    while (*s && StrChr(separators, *s)) {
        if (*s++ == u'"') {
            quoted = true;
            break;
        }
    }
    *start = s;
    // With space and quote as separators, the text "a b" in quote marks followed by c gives a
    // token of 3 characters, then c. Outside quotes, a quote mark that is a separator ends the
    // token and stays under the cursor, so it opens a quoted token on the next call. An unclosed
    // quote runs to the end of the text.
    while (*s && !(quoted ? *s == u'"' : StrChr(separators, *s) != nullptr))
        ++s;
    *length = static_cast<unsigned>(s - *start);
    if (quoted && *s == u'"')
        ++s;
    *cursor = s;
    // Trailing separators alone give length 0 without a quote, hence no token, and the cursor
    // rests on the NUL.
    return *length || quoted;
}

int StrTokenize(const char16_t** cursor, char16_t* dest, unsigned destChars,
                const char16_t* separators) {
    ASSERT(cursor && *cursor && separators);
    // A size of 0 is refused because destChars - 1 below would wrap.
    ASSERT(dest && destChars);
    const char16_t* start;
    unsigned length;
    bool found = StrTokenScan(cursor, separators, &start, &length);
    unsigned copied = length < destChars - 1 ? length : destChars - 1;   // cut, never overrun
    for (unsigned i = 0; i < copied; ++i)
        dest[i] = start[i];
    // Runs without a token too, so dest then holds an empty string.
    dest[copied] = 0;
    return found ? 1 : 0;
}

int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* destArray,
                     const char16_t* separators) {
    ASSERT(cursor && *cursor && separators && destArray);
    // Append adds behind existing elements, so earlier content would become part of the token.
    ASSERT(!destArray->Count());
    const char16_t* start;
    unsigned length;
    bool found = StrTokenScan(cursor, separators, &start, &length);
    destArray->Append(start, length);
    destArray->Add(0);
    return found ? 1 : 0;
}

// Moves the cursor only once a NUL is found. For "ab" and "c" packed into 5 characters, the calls
// return offset 0 with the cursor at 3, offset 3 with the cursor at 5, then null. An empty string
// is returned as an entry of its own, so only null marks the end.
template <typename C>
static const C* StrListNextT(const C** cursor, const C* end) {
    ASSERT(cursor && *cursor && end);
    for (const C* scan = *cursor; scan < end; ++scan) {
        if (!*scan) {
            const C* found = *cursor;
            *cursor = scan + 1;
            return found;
        }
    }
    return nullptr;
}

const char16_t* StrListNext(const char16_t** cursor, const char16_t* end) {
    return StrListNextT(cursor, end);
}

const char* StrListNextA(const char** cursor, const char* end) {
    return StrListNextT(cursor, end);
}
