/*
 * Pins down the name, e-mail and chat rules with tables of inputs, where a row holds the expected
 * result or failure mask and the expected text. Each table is run by a loop that passes a row to
 * the function under test and compares exact values, so a changed rule shows up as a failing row.
 * Separate checks cover limits, offered modes, short buffers and the edges of script classes. The
 * tests share no state and may run in any order.
 */
#include "net/services/GmName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Checker = void (*)(char16_t*, const char16_t*, unsigned, unsigned, uint32_t*, unsigned*);

// One call of a name checker. The function pointer lets a single table drive the character, guild
// and tag checks, which share a signature.
struct NameCase {
    const char* what;
    Checker check;
    unsigned mode;
    std::u16string src;
    // The exact mask, not a subset: an extra failure bit breaks the row too.
    uint32_t failed;
    std::u16string marked;
};

// U+4E0C carries only the simplified-Chinese bit, U+4E02 none of the name bits, U+4E00 them all.
TEST(GmName, CasesPerModeAndKind) {
    // Several rows differ in one property to show which rule decides. The 20 characters of
    // "Abcdefghij Klmnopqrs" are one too many for a character but fit a guild. "John" lacks a
    // second word (0x08), yet "A " fails only on length and its trailing space (0x02 and 0x10),
    // without the words bit. In a tag a space breaks its own rule (0x40), and a lower-case letter
    // after it adds 0x10, giving 0x50. Korean names take digits and inner spaces, while a Korean
    // tag refuses the digit.
    const NameCase cases[] = {
        {"two capitalised words", GmNameCheckCharacter, 2, u"John Smith", 0, u"John Smith"},
        {"lower-case word starts", GmNameCheckCharacter, 2, u"john smith", 0x10, u"#ohn #mith"},
        {"single word", GmNameCheckCharacter, 2, u"John", 0x08, u"John"},
        {"double space", GmNameCheckCharacter, 2, u"John  Smith", 0x10, u"John #Smith"},
        {"trailing space", GmNameCheckCharacter, 2, u"John Smith ", 0x10, u"John Smith#"},
        {"leading space", GmNameCheckCharacter, 2, u" John Smith", 0x10, u"#John Smith"},
        {"digit in a word", GmNameCheckCharacter, 2, u"Jo3n Smith", 0x20, u"Jo#n Smith"},
        {"other character", GmNameCheckCharacter, 2, u"Jo-n Smith", 0x10, u"Jo#n Smith"},
        {"capital inside a word", GmNameCheckCharacter, 2, u"JoHn Smith", 0x10, u"Jo#n Smith"},
        {"empty English", GmNameCheckCharacter, 2, u"", 0x0a, u""},
        {"shortest", GmNameCheckCharacter, 2, u"A B", 0, u"A B"},
        {"too short", GmNameCheckCharacter, 2, u"A ", 0x12, u"A#"},
        {"too long", GmNameCheckCharacter, 2, u"Abcdefghij Klmnopqrs", 0x01,
         u"Abcdefghij Klmnopqr#"},
        {"long guild", GmNameCheckGuild, 2, u"Abcdefghij Klmnopqrs", 0, u"Abcdefghij Klmnopqrs"},
        {"lower-case tag", GmNameCheckTag, 2, u"abc", 0, u"abc"},
        {"mixed-case tag", GmNameCheckTag, 2, u"aBcD", 0, u"aBcD"},
        {"tag with space", GmNameCheckTag, 2, u"a Bc", 0x40, u"a#Bc"},
        {"tag word after space", GmNameCheckTag, 2, u"a bc", 0x50, u"a##c"},
        {"tag too long", GmNameCheckTag, 2, u"abcde", 0x01, u"abcd#"},
        {"tag too short", GmNameCheckTag, 2, u"a", 0x02, u"a"},
        {"two ideographs", GmNameCheckCharacter, 0, u"\u4E0C\u4E0C", 0, u"\u4E0C\u4E0C"},
        {"one ideograph", GmNameCheckCharacter, 0, u"\u4E0C", 0x02, u"\u4E0C"},
        {"ideograph of the other set", GmNameCheckCharacter, 0, u"\u4E0C\u4E02", 0x12, u"\u4E0C#"},
        {"Latin only in Chinese", GmNameCheckCharacter, 0, u"Abcd", 0x04, u"Abcd"},
        {"space in Chinese", GmNameCheckCharacter, 0, u"\u4E0C \u4E0C", 0x40, u"\u4E0C#\u4E0C"},
        {"empty Chinese", GmNameCheckCharacter, 0, u"", 0x06, u""},
        {"traditional", GmNameCheckCharacter, 1, u"\u4E00\u4E00", 0, u"\u4E00\u4E00"},
        {"simplified-only in traditional", GmNameCheckCharacter, 1, u"\u4E0C\u4E00", 0x10,
         u"#\u4E00"},
        {"tag of wide characters", GmNameCheckTag, 0, u"\u4E0C\u4E0C\u4E0C", 0,
         u"\u4E0C\u4E0C\u4E0C"},
        {"kana with middle dot", GmNameCheckCharacter, 3, u"\u3042\u30FB\u30A2\u30FC", 0,
         u"\u3042\u30FB\u30A2\u30FC"},
        {"trailing middle dot", GmNameCheckCharacter, 3, u"\u3042\u3044\u30FB", 0x10,
         u"\u3042\u3044#"},
        {"mark after a letter", GmNameCheckCharacter, 3, u"Ab\u30FC\u3042", 0x10, u"Ab#\u3042"},
        {"Japanese digit", GmNameCheckCharacter, 3, u"\u3042\u30421", 0x20, u"\u3042\u3042#"},
        {"Hangul", GmNameCheckCharacter, 4, u"\uAC00\uAC01\uAC02", 0, u"\uAC00\uAC01\uAC02"},
        {"Hangul with digit and space", GmNameCheckCharacter, 4, u"\uAC00 7\uAC01", 0,
         u"\uAC00 7\uAC01"},
        {"Latin only in Korean", GmNameCheckCharacter, 4, u"Abc", 0x04, u"Abc"},
        {"Korean trailing space", GmNameCheckCharacter, 4, u"\uAC00\uAC01 ", 0x10,
         u"\uAC00\uAC01#"},
        {"Korean tag digit", GmNameCheckTag, 4, u"\uAC001", 0x20, u"\uAC00#"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t dst[33];
        // A value that no row expects, so a checker that leaves the mask unwritten fails even the
        // rows expecting 0.
        uint32_t failed = 0xdead;
        unsigned vacant = 0xdead;
        c.check(dst, c.src.c_str(), 33, c.mode, &failed, &vacant);
        EXPECT_EQ(failed, c.failed);
        // Building the string from dst stops at the terminator, so this checks its place as well
        // as the marks.
        EXPECT_EQ(std::u16string(dst), c.marked);
    }
}

// The English maximum is 19, so the 10 characters of "John Smith" leave 9. Two ideographs count as
// 4 of the 16 in mode 0 and leave 12. The last name has 24 characters and must give 0 instead of
// wrapping below it.
TEST(GmName, VacantCountsWideCharactersTwice) {
    char16_t dst[33];
    uint32_t failed;
    unsigned vacant;
    GmNameCheckCharacter(dst, u"John Smith", 33, 2, &failed, &vacant);
    EXPECT_EQ(vacant, 9u);
    GmNameCheckCharacter(dst, u"\u4E0C\u4E0C", 33, 0, &failed, &vacant);
    EXPECT_EQ(vacant, 12u);
    GmNameCheckCharacter(dst, u"Abcdefghij Klmnopqrstuvw", 33, 2, &failed, &vacant);
    EXPECT_EQ(vacant, 0u);
}

// A source longer than the buffer is cut, terminated, and reported too long.
TEST(GmName, UnterminatedSourceIsCut) {
    // Room for five characters and the terminator. Those five still meet the minimum length and
    // the two-word rule, so the length bit stands alone.
    char16_t dst[6];
    uint32_t failed;
    unsigned vacant;
    const char16_t src[] = {u'A', u'b', u' ', u'C', u'd', u'e', u'f', u'g'};   // no terminator read
    GmNameCheckCharacter(dst, src, 6, 2, &failed, &vacant);
    EXPECT_EQ(failed, NAME_RULE_FLAG_MAXIMUM_CHARS);
    EXPECT_EQ(std::u16string(dst), u"Ab Cd");
    // Wide characters beyond the maximum are marked even when the buffer holds them.
    char16_t wide[33];
    // Nine ideographs count as 18 against a maximum of 16: the first eight fill it exactly and the
    // ninth is marked.
    GmNameCheckCharacter(wide, u"\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C", 33, 0,
                         &failed, &vacant);
    EXPECT_EQ(failed, NAME_RULE_FLAG_MAXIMUM_CHARS);
    EXPECT_EQ(std::u16string(wide), u"\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C\u4E0C#");
}

TEST(GmName, TablesAndModes) {
    unsigned lo, hi, count;
    GmNameGetCharacterLimits(2, &lo, &hi);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 19u);
    GmNameGetGuildLimits(4, &lo, &hi);
    EXPECT_EQ(hi, 31u);
    GmNameGetTagLimits(5, &lo, &hi);
    EXPECT_EQ(lo + hi, 0u);
    // 0x17 holds the two length bits, the native and the foreign-character bit; words, digits and
    // spaces are not restricted.
    EXPECT_EQ(GmNameGetRules(4), 0x17u);
    EXPECT_EQ(GmNameGetRules(5), 0u);
    // The order counts as well as the content: Japanese (3) comes before English (2).
    const unsigned* modes = GmNameGetModes(4, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0], 3u);
    EXPECT_EQ(modes[1], 2u);
    modes = GmNameGetModes(9, &count);   // unknown territory falls back to 0
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 2u);
    modes = GmNameGetTagModes(1, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 4u);
}

TEST(GmNameDeathTest, BadArgumentsAssert) {
    char16_t dst[8];
    uint32_t failed;
    unsigned vacant;
    // Mode 5 is the first value out of range, and a buffer of 1 would hold nothing but the
    // terminator. The death tests match the printed text of the assertion, so rewording either
    // condition in the checker means changing the string here.
    EXPECT_DEATH(GmNameCheckCharacter(dst, u"Ab", 8, 5, &failed, &vacant), "nameMode < NAME_MODES");
    EXPECT_DEATH(GmNameCheckCharacter(dst, u"Ab", 1, 2, &failed, &vacant), "1 < cchMaxDst");
}

TEST(GmName, Normalize) {
    const struct {
        std::u16string in;
        std::u16string out;
        int result;
    } cases[] = {
        {u"  jOHN \t  sMITH \r\n", u"John Smith", 0},
        {u"  x  ", u"X", 27},
        {u"", u"", 27},
        {u"ab", u"Ab", 0},
    };
    for (const auto& c : cases) {
        // The function writes into its argument, so each row is copied first.
        std::u16string name = c.in;
        EXPECT_EQ(GmNameNormalize(name.data()), c.result);
        // Shortening in place leaves the string object's length unchanged. Reading it again
        // through c_str() cuts it at the new terminator; comparing name itself would include the
        // old tail.
        EXPECT_EQ(std::u16string(name.c_str()), c.out);
    }
}

TEST(GmName, Email) {
    const struct {
        std::u16string src;
        uint32_t flags;
        int result;
        std::u16string marked;
    } cases[] = {
        {u"John.Doe@Example.COM", 0, 0, u"john.doe@example.com"},
        {u"a@b", 0, 27, u"a@b"},
        {u"a@b", EMAIL_FLAG_NO_DOMAIN_DOT, 0, u"a@b"},
        {u"ab.cd", 0, 27, u"ab.cd"},
        {u"a@@b.c", 0, 28, u"a@#b.c"},
        {u"a.@b.c", 0, 28, u"a.#b.c"},
        {u"a@b.c.", 0, 28, u"a@b.c#"},
        {u"a+b@c.d", 0, 0, u"a+b@c.d"},
        {u"a@c+d.e", 0, 28, u"a@c#d.e"},
        {u"a b@c.d", 0, 28, u"a#b@c.d"},
        {u"@b.c", 0, 27, u"@b.c"},   // nothing before the at sign
        {u"a\\b.c", EMAIL_FLAG_ESCAPES, 0, u"a\\b.c"},
        {u"a;b@c.d", 0, 28, u"a#b@c.d"},
        {u"a;b@c.d", EMAIL_FLAG_ESCAPES, 0, u"a;b@c.d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.src.begin(), c.src.end()));
        char16_t dst[33];
        EXPECT_EQ(GmNameCheckEmail(dst, c.src.c_str(), 33, c.flags), c.result);
        EXPECT_EQ(std::u16string(dst), c.marked);
    }
    char16_t small[5];
    // The at sign lies beyond the four characters that fit, yet the answer is too long (30), not
    // incomplete (27).
    EXPECT_EQ(GmNameCheckEmail(small, u"abcdef@g.h", 5, 0), 30);
    EXPECT_EQ(std::u16string(small), u"abcd");
    EXPECT_TRUE(GmNameIsEmailChar(u'_', 0));
    EXPECT_FALSE(GmNameIsEmailChar(u'\\', 0));
}

TEST(GmChatText, ScriptsPerTerritory) {
    // Ideographs are judged one by one, not as a whole script: territory 3 refuses U+4E0C but
    // takes U+4E00, and territory 5 takes both U+4E0C and U+4E02. Territory 7 is a valid value
    // here and accepts hiragana, but still refuses a tab.
    const struct {
        std::u16string src;
        unsigned territory;
        int unrestricted;
        uint32_t failed;
        std::u16string marked;
    } cases[] = {
        {u"hi \u3042", 0, 0, 0x08, u"hi #"},
        {u"hi \u3042", 7, 0, 0, u"hi \u3042"},
        {u"hi \u3042", 0, 1, 0, u"hi \u3042"},
        {u"hi \u3042", 12, 0, 0x08, u"hi #"},   // unknown territory counts as 0
        {u"\u00e9t\u00e9 \u0416", 2, 0, 0, u"\u00e9t\u00e9 \u0416"},
        {u"a\tb", 7, 0, 0x02, u"a#b"},
        {u"a\u00A0b", 0, 0, 0x02, u"a#b"},   // outside every script
        {u"\uAC00\u4E00\u4E02", 1, 0, 0x08, u"\uAC00\u4E00#"},
        {u"\uAC00", 0, 0, 0x08, u"#"},
        {u"\u4E02\u4E0C", 5, 0, 0, u"\u4E02\u4E0C"},
        {u"\u4E0C\u4E00", 3, 0, 0x08, u"#\u4E00"},
        {u"\u30A2\uFF76\u4E00", 4, 0, 0, u"\u30A2\uFF76\u4E00"},
        {u"\u30A2", 3, 0, 0x08, u"#"},
    };
    for (const auto& c : cases) {
        char16_t dst[16];
        uint32_t failed = 0xdead;
        int result = GmChatTextClean(dst, c.src.c_str(), 16, c.territory, c.unrestricted, &failed);
        EXPECT_EQ(failed, c.failed) << c.territory;
        // The return value must follow from the mask: 138 for any failure bit, else 0.
        EXPECT_EQ(result, c.failed ? CHAT_RESULT_REFUSED : 0);
        EXPECT_EQ(std::u16string(dst), c.marked) << c.territory;
    }
    char16_t dst[4];
    uint32_t failed;
    EXPECT_EQ(GmChatTextClean(dst, u"abcdef", 4, 0, 0, &failed), CHAT_RESULT_REFUSED);
    EXPECT_EQ(failed, CHAT_FAIL_TOO_LONG);
    EXPECT_EQ(std::u16string(dst), u"abc");
}

// Probes neighbours across class edges, where a range off by one would show: '~' is class 1 and
// 0x7F has none, 0xA0 has none and 0xA1 is class 2. A lone surrogate such as 0xD800 belongs to no
// class.
TEST(GmChatText, ScriptClasses) {
    EXPECT_EQ(CharGetScript(0x001F), 0);
    EXPECT_EQ(CharGetScript(u'~'), 1);
    EXPECT_EQ(CharGetScript(0x007F), -1);
    EXPECT_EQ(CharGetScript(0x00A0), -1);
    EXPECT_EQ(CharGetScript(0x00A1), 2);
    EXPECT_EQ(CharGetScript(0x9FA5), 11);
    EXPECT_EQ(CharGetScript(0xFFE6), 16);
    EXPECT_EQ(CharGetScript(0xFFFF), -1);
    EXPECT_EQ(CharGetScript(0xD800), -1);
}

}   // namespace
