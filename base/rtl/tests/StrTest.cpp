/*
 * Exercises the string library in its UTF-16 and narrow forms: bounded copying, comparison,
 * searching, formatting, tokenizing, number parsing, UTF-8 conversion, hashing and character
 * classes. Destination sizes count characters including the NUL, and results that do not fit are
 * cut and still terminated. Parsers and list walkers advance a cursor owned by the caller, so
 * successive calls continue where the previous one stopped. Several expected values differ from
 * the standard C functions, and those differences are part of what is fixed here.
 */
#include "base/rtl/Str.h"

#include <gtest/gtest.h>
#include <string>

#include "base/rtl/Array.h"
#include "base/rtl/Mem.h"

TEST(StrCopy, CutsAtDestinationSizeAndAlwaysTerminates) {
    struct Case {
        const char16_t* src;
        unsigned destChars;
        std::u16string want;
    };
    // A size of 4 leaves room for three characters and the NUL, so "abcdef" is cut while "abc"
    // just fits.
    for (const Case& c : {Case{u"abcdef", 4, u"abc"}, Case{u"abc", 4, u"abc"}, Case{u"abc", 1, u""},
                          Case{u"", 8, u""}}) {
        SCOPED_TRACE(testing::Message() << "destChars=" << c.destChars);
        // One unit longer than the largest destChars, so the guard at buf[destChars] exists in
        // each case.
        char16_t buf[9];
        std::fill(std::begin(buf), std::end(buf), u'#');
        StrCopy(buf, c.src, c.destChars);
        EXPECT_EQ(std::u16string(buf), c.want);
        EXPECT_EQ(buf[c.destChars], u'#');   // nothing written past the buffer's size
        std::fill(std::begin(buf), std::end(buf), u'#');
        // The returned length is what was stored, without the NUL, not the length of the source.
        EXPECT_EQ(StrCopyLen(buf, c.src, c.destChars), c.want.size());
    }
    char16_t untouched[2] = {u'x', u'y'};
    // With size 0 there is no room even for a NUL, so the buffer must not be touched.
    StrCopy(untouched, u"abc", 0);
    EXPECT_EQ(untouched[0], u'x');
    char narrow[4];
    StrCopyA(narrow, "abcdef", 4);
    EXPECT_STREQ(narrow, "abc");
}

TEST(StrCopy, LowerAndAppendKeepTheirBounds) {
    char16_t buf[8];
    char16_t* end = StrCopyLower(buf, u"AbC\u00C9Z", 8);
    EXPECT_EQ(std::u16string(buf), u"abc\u00C9z");   // only ASCII letters fold
    // The return value points at the terminator, so more text can be written from there.
    EXPECT_EQ(end, buf + 5);
    EXPECT_EQ(*end, 0);

    char16_t app[6] = u"ab";
    // The size is that of the whole buffer, not the space left: two old characters, three new ones
    // and the NUL make 6.
    StrAppend(app, u"cdefgh", 6);
    EXPECT_EQ(std::u16string(app), u"abcde");
    char16_t full[4] = {u'a', u'b', u'c', u'd'};   // no NUL in range: cut to destChars - 1
    StrAppend(full, u"x", 4);
    EXPECT_EQ(std::u16string(full, 4), std::u16string(u"abc\0", 4));
    char narrow[5] = "ab";
    StrAppendA(narrow, "cdef", 5);
    EXPECT_STREQ(narrow, "abcd");

    char16_t lower[] = u"ABCDEF";
    // The count limits folding to the first four characters.
    StrLower(lower, 4);
    EXPECT_EQ(std::u16string(lower), u"abcDEF");
}

TEST(StrCmp, OrdersByWidthSpecificRules) {
    // As a signed byte 0xE9 is -23, below 'a' at 97; as a wide unit it is 233 and sorts after it.
    EXPECT_EQ(StrCmpA("\xE9", "a"), -1);     // narrow bytes compare signed
    EXPECT_EQ(StrCmp(u"\u00E9", u"a"), 1);   // wide units compare unsigned
    EXPECT_EQ(StrCmpI(u"ABC", u"abd"), -1);
    EXPECT_EQ(StrCmpI(u"ABC", u"abc"), 0);
    EXPECT_NE(StrCmpI(u"\u00C9", u"\u00E9"), 0);   // folding is ASCII only
    EXPECT_EQ(StrCmpIA("HeLLo", "hello"), 0);
    // The difference lies at index 2, outside the two characters compared. With a count of 0
    // nothing is compared and the strings are equal.
    EXPECT_EQ(StrCmp(u"abc", u"abd", 2), 0);
    EXPECT_EQ(StrCmp(u"a", u"b", 0), 0);
    EXPECT_EQ(StrCmp(u"ab", u"abc"), -1);
    EXPECT_EQ(StrCmpA("abc", "ab"), 1);
    // '_' lies between the cases: folding to lower case puts it before letters.
    EXPECT_EQ(StrCmpI(u"_", u"A"), -1);
}

TEST(StrSearch, FindsCharactersAndSubstrings) {
    const char16_t* s = u"a.b.c";
    EXPECT_EQ(StrChr(s, u'.'), s + 1);
    // The forward search can find the terminator, while the backward search below returns null for
    // it.
    EXPECT_EQ(StrChr(s, 0), s + 5);
    // The limit of 4 covers indices 0 to 3, and 'c' is at index 4.
    EXPECT_EQ(StrChr(s, u'c', 4), nullptr);
    EXPECT_EQ(StrRChr(s, u'.'), s + 3);
    EXPECT_EQ(StrRChr(u"", u'.'), nullptr);
    EXPECT_EQ(StrRChr(s, 0), nullptr);
    EXPECT_EQ(StrStr(s, u""), s);
    EXPECT_EQ(StrStr(s, u"b.c"), s + 2);
    EXPECT_EQ(StrStr(s, u"c.d"), nullptr);
    const char16_t* hello = u"Hello World";
    // The result points into the original string, not into a folded copy.
    EXPECT_EQ(StrStrI(hello, u"wORLD"), hello + 6);
    EXPECT_EQ(StrStrI(hello, u"worlds"), nullptr);
    const char* n = "Hello World";
    EXPECT_EQ(StrStrIA(n, "WORLD"), n + 6);
    EXPECT_EQ(StrChrA(n, 'o'), n + 4);
    EXPECT_EQ(StrRChrA(n, 'o'), n + 7);
}

TEST(StrDup, CopiesIntoOwnedStorage) {
    char16_t* wide = StrDup(u"name");
    EXPECT_EQ(std::u16string(wide), u"name");
    // Four characters and the NUL take five units of two bytes. The copy belongs to the caller and
    // is released with MemFree.
    EXPECT_GE(MemSize(wide), 10u);
    MemFree(wide);
    char* narrow = StrDupA("");
    EXPECT_STREQ(narrow, "");
    MemFree(narrow);
    // The byte count includes the terminator: (3 + 1) * 2.
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytesA("abc"), 4u);
}

TEST(StrPrintf, CutsToDestinationAndReportsWhatWasWritten) {
    struct Case {
        unsigned destChars;
        int want;
        std::u16string text;
    };
    // 123456 has six digits, so size 7 holds it whole and size 6 loses the last digit. The return
    // value counts what was written, unlike C's snprintf, which reports the length it would have
    // needed.
    for (const Case& c :
         {Case{5, 4, u"1234"}, Case{7, 6, u"123456"}, Case{6, 5, u"12345"}, Case{1, 0, u""}}) {
        SCOPED_TRACE(testing::Message() << "destChars=" << c.destChars);
        char16_t buf[8];
        EXPECT_EQ(StrPrintf(buf, c.destChars, u"%d", 123456), c.want);
        EXPECT_EQ(std::u16string(buf), c.text);
        char narrow[8];
        EXPECT_EQ(StrPrintfA(narrow, c.destChars, "%d", 123456), c.want);
        // The expected text is ASCII, so widening the narrow result byte by byte is enough to
        // compare the two.
        EXPECT_EQ(std::u16string(c.text.begin(), c.text.end()),
                  std::u16string(narrow, narrow + strlen(narrow)));
    }
    char16_t untouched = u'x';
    EXPECT_EQ(StrPrintf(&untouched, 0, u"abc"), 0);
    EXPECT_EQ(untouched, u'x');
}

TEST(StrPrintf, MapsStringWidthsAndNumberSizes) {
    char16_t buf[128];
    // The formatting call is an argument of check, so buf has been filled before the body reads
    // it. The returned count must match the text's length.
    auto check = [&](int written, const char16_t* want) {
        EXPECT_EQ(std::u16string(buf), want);
        EXPECT_EQ(written, static_cast<int>(std::char_traits<char16_t>::length(want)));
    };
    // In a wide format %s takes wide text and %S narrow text; the prefixes h and l fix the width
    // whatever the format's own width is.
    check(StrPrintf(buf, 128, u"%s|%S|%hs|%ls", u"wide", "narrow", "h", u"l"), u"wide|narrow|h|l");
    check(StrPrintf(buf, 128, u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd"), u"[   ab][ab   ][ab]");
    // The narrow byte 0x80 is the euro sign in code page 1252, so %C must convert it to U+20AC
    // rather than widen the number.
    check(StrPrintf(buf, 128, u"%c%C%%", u'\u00E9', '\x80'), u"\u00E9\u20AC%");
    check(StrPrintf(buf, 128, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
    check(StrPrintf(buf, 128, u"%#x %08X %o %+d %u", 255u, 0xBEEFu, 8u, 5, 4000000000u),
          u"0xff 0000BEEF 10 +5 4000000000");
    // The 64-bit values use both the Windows prefix I64 and the standard ll.
    check(StrPrintf(buf, 128, u"%I64d %llu %lu %zu", -5000000000ll, 18000000000000000000ull,
                    4000000000u, size_t(7)),
          u"-5000000000 18000000000000000000 4000000000 7");
    // The size prefixes truncate the arguments: 70000 - 65536 = 4464 and 300 - 256 = 44.
    check(StrPrintf(buf, 128, u"%hd %hhu", 70000, 300), u"4464 44");
    check(StrPrintf(buf, 128, u"%.3f %e %g", 1.5, 1e10, 0.25), u"1.500 1.000000e+10 0.25");
    // Each star takes its width or precision from the argument before the value: width 4,
    // left-aligned width 3, and a precision that keeps one character.
    check(StrPrintf(buf, 128, u"%*d|%-*d|%.*s", 4, 7, 3, 7, 1, u"xyz"), u"   7|7  |x");
    // Pointers print as 16 upper-case hexadecimal digits with leading zeros and no 0x, as in the
    // Microsoft runtime.
    check(StrPrintf(buf, 128, u"%p", reinterpret_cast<void*>(0x123456789ABCull)),
          u"0000123456789ABC");

    char narrow[128];
    // In a narrow format the meanings are swapped, so %S takes wide text. U+4E00 has no place in
    // the code page and becomes '?'.
    StrPrintfA(narrow, 128, "%s|%S|%c|%C", "n", u"w\u20AC\u4E00", 'c', u'\u00E9');
    EXPECT_STREQ(narrow, "n|w\x80?|c|\xE9");   // wide text goes through code page 1252
}

TEST(StrArrayAppendf, ReplacesTheTerminatorAndGrows) {
    TArray<char16_t> text;
    StrArrayAppendf(&text, u"ab");
    // Count includes the NUL, so "ab" gives 3.
    ASSERT_EQ(text.Count(), 3u);
    StrArrayAppendf(&text, u"%s", u"cd");
    EXPECT_EQ(std::u16string(text.Ptr()), u"abcd");
    EXPECT_EQ(text.Count(), 5u);   // one NUL only
    std::u16string longText(1000, u'x');
    StrArrayAppendf(&text, u"%s!", longText.c_str());
    // The thousand characters and '!' add 1001, and the existing NUL is moved rather than counted
    // again.
    EXPECT_EQ(text.Count(), 5u + 1001u);
    EXPECT_EQ(std::u16string(text.Ptr()), u"abcd" + longText + u"!");

    TArray<char> narrow;
    StrArrayAppendfA(&narrow, "%d", 12);
    StrArrayAppendfA(&narrow, "-%s", "x");
    EXPECT_STREQ(narrow.Ptr(), "12-x");
    EXPECT_EQ(narrow.Count(), 5u);
}

TEST(StrTokenize, SplitsAtSeparatorsAndKeepsQuotedText) {
    // Leading blanks are skipped, and the quote keeps the blank between a and b inside one token.
    // The quote has to be listed among the separators, as it is in these calls.
    const char16_t* cursor = u"  \"a b\" c";
    char16_t token[16];
    ASSERT_EQ(StrTokenize(&cursor, token, 16, u" \"\t"), 1);
    EXPECT_EQ(std::u16string(token), u"a b");
    ASSERT_EQ(StrTokenize(&cursor, token, 16, u" \"\t"), 1);
    EXPECT_EQ(std::u16string(token), u"c");
    // At the end of the text the function returns 0 and also empties the token, so no stale text
    // remains from the previous call.
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \"\t"), 0);
    EXPECT_EQ(std::u16string(token), u"");

    cursor = u"\"\" x";
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \""), 1);   // an empty quoted token counts
    EXPECT_EQ(std::u16string(token), u"");

    cursor = u"abcdefgh,ij";
    // Size 4 keeps three characters. The cursor still moves past the whole word, so "defgh" does
    // not come back as a token of its own.
    EXPECT_EQ(StrTokenize(&cursor, token, 4, u","), 1);   // cut, the rest consumed
    EXPECT_EQ(std::u16string(token), u"abc");
    EXPECT_EQ(*cursor, u',');   // the separator stays
    // The comma left behind is skipped as a leading separator of the next token.
    EXPECT_EQ(StrTokenize(&cursor, token, 4, u","), 1);
    EXPECT_EQ(std::u16string(token), u"ij");

    cursor = u"\"open";   // a quote that never closes runs to the end
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \""), 1);
    EXPECT_EQ(std::u16string(token), u"open");
    EXPECT_EQ(*cursor, 0);
}

TEST(StrTokenize, ArrayFormIsNeverCut) {
    std::u16string longWord(300, u'w');
    std::u16string text = u" " + longWord + u" \"q r\"";
    const char16_t* cursor = text.c_str();
    TArray<char16_t> token;
    ASSERT_EQ(StrTokenizeArray(&cursor, &token, u" \""), 1);
    EXPECT_EQ(std::u16string(token.Ptr()), longWord);
    // The 300 characters and the NUL are all kept, because the array grows to fit the token.
    EXPECT_EQ(token.Count(), 301u);
    TArray<char16_t> second;
    ASSERT_EQ(StrTokenizeArray(&cursor, &second, u" \""), 1);
    EXPECT_EQ(std::u16string(second.Ptr()), u"q r");
    TArray<char16_t> none;
    EXPECT_EQ(StrTokenizeArray(&cursor, &none, u" \""), 0);
    EXPECT_EQ(none.Count(), 1u);   // the NUL alone
}

TEST(StrNumbers, ParseLikeTheCRuntimeWithin32Bits) {
    const char* end = nullptr;
    // The end pointer lands on the first character that is not part of the number, after the
    // skipped blanks, sign and digits.
    EXPECT_EQ(StrToIntA("  -42x", &end, 10), -42);
    EXPECT_EQ(*end, 'x');
    EXPECT_EQ(StrToIntA("ff", nullptr, 16), 255);
    // Values out of range are clamped to the 32-bit limit instead of wrapping.
    EXPECT_EQ(StrToIntA("99999999999", nullptr, 10), INT32_MAX);
    EXPECT_EQ(StrToUnsignedA("4294967295", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUnsignedA("4294967296", nullptr, 10), 0xFFFFFFFFu);
    // The minus sign is accepted and the value negated modulo 2^32, so -1 becomes the largest
    // unsigned value.
    EXPECT_EQ(StrToUnsignedA("-1", nullptr, 10), 0xFFFFFFFFu);
    // Base 0 picks the base from the prefix, here 0x for 16.
    EXPECT_EQ(StrToUnsignedA("0x10", nullptr, 0), 16u);
    EXPECT_FLOAT_EQ(StrToFloatA("2.5e1z", &end), 25.0f);
    EXPECT_EQ(*end, 'z');

    const char16_t* wide = u" \t123\u00E9";
    const char16_t* wideEnd = nullptr;
    EXPECT_EQ(StrToInt(wide, &wideEnd, 10), 123);
    // A blank, a tab and three digits are consumed; the accented letter at index 5 ends the
    // number.
    EXPECT_EQ(wideEnd, wide + 5);
    const char16_t* junk = u"  zz";
    EXPECT_EQ(StrToUnsigned(junk, &wideEnd, 10), 0u);
    EXPECT_EQ(wideEnd, junk);   // nothing parsed: end is the start
}

TEST(StrUtf8, EncodesEachUnitWithinTheDestination) {
    char buf[16];
    // Two bytes for the character plus the NUL. The byte count includes the terminator, whereas
    // StrToUtf8 returns the length without it.
    EXPECT_EQ(StrUtf8Bytes(u"\u00E9"), 3u);
    EXPECT_EQ(StrToUtf8(buf, u"\u00E9", 2), 0u);   // never half a character
    EXPECT_EQ(buf[0], 0);
    // The characters take 1, 2 and 3 bytes.
    EXPECT_EQ(StrToUtf8(buf, u"a\u00E9\u20AC", 16), 6u);
    EXPECT_STREQ(buf, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(StrToUtf8(buf, u"a\u20AC", 4), 1u);   // the euro sign needs 3 + NUL
    // A surrogate pair is encoded half by half, three bytes each.
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600"), 7u);
    EXPECT_EQ(StrToUtf8(buf, u"\U0001F600", 16), 6u);
    EXPECT_STREQ(buf, "\xED\xA0\xBD\xED\xB8\x80");
    // A count of 0 leaves the terminator alone to be measured.
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 2), 3u);
}

TEST(StrUtf8, DecodesValidTextAndSkipsInvalidBytes) {
    struct Case {
        const char* src;
        std::u16string want;
    };
    // Four-byte sequences produce no output at all. For "\xC3" followed by 'A' the lead byte
    // contributes its bits, the value 3, and the 'A' is swallowed. The last case turns two
    // separately encoded surrogate halves back into one pair, matching what StrToUtf8 writes. Some
    // literals are split because a hexadecimal escape would otherwise absorb the following letter.
    for (const Case& c : {Case{"\xC3\xA9", u"\u00E9"}, Case{"\xF0\x9F\x98\x80", u""},
                          Case{"a\x80"
                               "b",
                               u"ab"},   // stray continuation
                          Case{"\xC3"
                               "A",
                               u"\u0003"},           // bad continuation: consumed, no bits
                          Case{"x\xE2\x82", u"x"},   // cut short by the NUL
                          Case{"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"}}) {
        SCOPED_TRACE(c.src);
        char16_t buf[8];
        EXPECT_EQ(StrFromUtf8(buf, c.src, 8), c.want.size());
        EXPECT_EQ(std::u16string(buf), c.want);
    }
    char16_t small[3];
    // Size 3 leaves room for two units and the NUL, and the count returned is the units stored.
    EXPECT_EQ(StrFromUtf8(small, "abcd", 3), 2u);
    EXPECT_EQ(std::u16string(small), u"ab");
}

TEST(StrHash, MatchesTheKeyFunctionOfStoredTables) {
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashA(""), 0x325D1EAEu);
    // ASCII text hashes alike in both widths, so a table can be looked up with either.
    EXPECT_EQ(StrHash(u"Name"), StrHashA("Name"));
    // The case-insensitive form folds to upper case, so its result equals the plain hash of the
    // upper-case text. StrCmpI folds to lower case instead.
    EXPECT_EQ(StrHashI(u"name"), StrHash(u"NAME"));
    EXPECT_NE(StrHash(u"name"), StrHash(u"NAME"));
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc"));
    // Narrow bytes are sign-extended, wide units are not.
    EXPECT_NE(StrHashA("\xE9"), StrHash(u"\u00E9"));
    // One step by hand: h = E2C15C9D << 3 ^ 'a', acc += T[h & 15], r ^= acc + h.
    uint32_t h = (0xE2C15C9Du << 3) ^ 0x61u;
    uint32_t acc = 0x2170A28Au;
    const uint32_t table[16] = {0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80,
                                0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
                                0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
                                0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};
    acc += table[h & 15];
    // The result for the empty string serves as the starting value of r, and the sum of acc and h
    // is folded into it.
    EXPECT_EQ(StrHash(u"a"), 0x325D1EAEu ^ (acc + h));
}

TEST(StrChars, FoldLatin1AndClassifyIdeographs) {
    EXPECT_EQ(CharToLowerLatin1(0xD8), 0xD8);
    EXPECT_EQ(CharToLowerLatin1(0xD7), 0xD7);
    EXPECT_EQ(CharToLowerLatin1(0xDE), 0xDE);
    // Letters that fold move up by 0x20, as 0xC0 to 0xE0. The units checked above, 0xD7 among them
    // as the multiplication sign, come back unchanged.
    EXPECT_EQ(CharToLowerLatin1(0xC0), 0xE0);
    EXPECT_EQ(CharToLowerLatin1(u'Q'), u'q');
    EXPECT_EQ(CharToLowerLatin1(0x100), 0x100);
    // The low four bits select the digit: 0x1A gives 10, written as upper-case 'A'.
    EXPECT_EQ(StrHexDigit(0x1A), u'A');
    EXPECT_EQ(CharGetCjkClass(0x4E02), 0x80);
    EXPECT_EQ(CharGetCjkClass(0x4E0E), 0x54);
    // 0x4DFF and 0x9FA6 lie just outside the table from 0x4E00 to 0x9FA5 and must give 0 rather
    // than read past it.
    EXPECT_EQ(CharGetCjkClass(0x4DFF), 0);
    EXPECT_EQ(CharGetCjkClass(0x9FA6), 0);
    uint8_t last = CharGetCjkClass(0x9FA5);
    // The top two bits hold the class: 0x80 above is class 2 and 0x54 is class 1.
    EXPECT_TRUE((last >> 6) == 1 || (last >> 6) == 2);
}

TEST(StrListNext, WalksNamesThatEndBeforeTheEnd) {
    static const char16_t list[] = u"ab\0c\0\0de";   // "de" has no NUL of its own before end
    const char16_t* cursor = list;
    // Eight units end right after "de" and exclude the NUL that the compiler adds to the literal,
    // so the last name counts as unterminated.
    const char16_t* end = list + 8;
    EXPECT_EQ(StrCmp(StrListNext(&cursor, end), u"ab"), 0);
    EXPECT_EQ(StrCmp(StrListNext(&cursor, end), u"c"), 0);
    EXPECT_EQ(StrCmp(StrListNext(&cursor, end), u""), 0);   // an empty string is a string
    const char16_t* before = cursor;
    // An unterminated name returns null and leaves the cursor on it, so the caller can see where
    // the complete names stopped.
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, before);
    static const char narrow[] = "a\0b\0c";
    const char* cursorA = narrow;
    EXPECT_STREQ(StrListNextA(&cursorA, narrow + 5), "a");
    EXPECT_STREQ(StrListNextA(&cursorA, narrow + 5), "b");
    EXPECT_EQ(StrListNextA(&cursorA, narrow + 5), nullptr);
    // Index 4 is the 'c', which has no NUL before the end.
    EXPECT_EQ(cursorA, narrow + 4);
}

TEST(CharIsLetter, TakesEachRangeWhole) {
    struct Case {
        char16_t ch;
        int letter;
    };
    // Most cases sit on an edge of a range, with its neighbour just outside: 0x017F is a letter
    // and 0x0180 is not. The signs 0xD7 and 0xF7 count as letters because the range from 0xC0 is
    // taken without gaps.
    for (const Case& c :
         {Case{u'A', 1},   Case{u'z', 1},   Case{u'[', 0},   Case{u'@', 0},   Case{0x00BF, 0},
          Case{0x00C0, 1}, Case{0x00D7, 1}, Case{0x00F7, 1}, Case{0x017F, 1}, Case{0x0180, 0},
          Case{0x0390, 0}, Case{0x0391, 1}, Case{0x045F, 1}, Case{0x3040, 0}, Case{0x3094, 1},
          Case{0x30A0, 0}, Case{0x30FE, 1}, Case{0x3105, 1}, Case{0x3130, 0}, Case{0x318E, 1},
          Case{0x4E00, 1}, Case{0x9FA6, 0}, Case{0xAC00, 1}, Case{0xD7A4, 0}, Case{0xFA6A, 1},
          Case{0xFF20, 0}, Case{0xFF21, 1}, Case{0xFF3B, 0}, Case{0xFF5A, 1}, Case{0xFF5B, 0},
          Case{0xFFFF, 0}}) {
        EXPECT_EQ(CharIsLetter(c.ch), c.letter) << std::hex << unsigned(c.ch);
    }
    EXPECT_EQ(CharToLower(u'Q'), u'q');
    EXPECT_EQ(CharToLower(u'q'), u'q');
    EXPECT_EQ(CharToLower(0x00C0), 0x00C0);   // ASCII only
    EXPECT_EQ(CharToUpper(u'a'), u'A');
    // '{' directly follows 'z', so it catches an upper bound that is one too high.
    EXPECT_EQ(CharToUpper(u'{'), u'{');
    EXPECT_EQ(CharToUpper(0x00E0), 0x00E0);
}
