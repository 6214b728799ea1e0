// The fix-up pass: digit separators, articles, endings, particles, gender variants and escapes,
// over literal text as a finished decode holds it.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/text/TextInt.h"

namespace {

// Wraps the text as one literal segment; c_str() supplies the final 0 after the closing word. The
// result is read up to its first 0. A gender of 0 leaves the base form, and 1 selects the f:
// variant.
std::u16string FixUp(const std::u16string& text, uint32_t language, uint32_t gender = 0) {
    std::u16string source;
    source += CONCAT_LITERAL;
    source += text;
    source += TERM_INTERMEDIATE;
    TextBuffer dest;
    TextFixUp(&dest, source.c_str(), language, gender);
    return std::u16string(dest.Ptr());
}

// Serves the trace messages only. Characters outside ASCII become '?', so different Korean texts
// can look the same there, while the assertions compare the full strings.
std::string NarrowText(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text)
        out += ch < 0x80 ? char(ch) : '?';
    return out;
}

TEST(TextFixUp, MarkersAgreeWithTheirNeighbours) {
    struct Case {
        uint32_t language;
        std::u16string text;
        std::u16string want;
    };
    // Articles look ahead to the next word and its gender marker, while endings look back to the
    // latest [sing] or [plur]. In "3[plur] sword[s], 1[sing] shield[s]" the first ending is
    // written and the second dropped. An ending may also rewrite the word before it, as "cheval"
    // becomes "chevaux".
    const Case cases[] = {
        {0, u"1[sep]234[plur]", u"1,234"},
        {3, u"1[sep]234[plur]", u"1.234"},
        {0, u"[nosep]1[sep]234[plur] gold", u"1234 gold"},
        {0, u"[an] apple", u"an apple"},
        {0, u"[an] 8 pears", u"an 8 pears"},
        {0, u"[an] pear", u"a pear"},
        {0, u"take [an]", u"take a(n)"},
        {0, u"[the] [proper]Alice", u"Alice"},
        {0, u"3[plur] sword[s], 1[sing] shield[s]", u"3 swords, 1 shield"},
        {0, u"a\\[b\\] \\\\", u"a[b] \\"},   // escaped by the encoder: never markers
        {0, u"[lbracket]x[rbracket][null]", u"[x]"},
        {2, u"[le] arbre", u"l'arbre"},
        {2, u"[le] [f]table", u"la table"},
        {2, u"[un] [proper][m]Louvre", u"le Louvre"},
        {2, u"[un] [f]lame", u"une lame"},
        {2, u"2[plur] cheval[al]", u"2 chevaux"},
        {2, u"1[sing] cheval[al]", u"1 cheval"},
        {3, u"[der] [f]Frau", u"die Frau"},
        {3, u"[ein] [p][m]Hunde", u"Hunde"},
        {4, u"[il] [m]zio", u"lo zio"},
        {4, u"[un] [f]arma", u"un'arma"},
        {5, u"[un] [f]casa", u"una casa"},
        {5, u"[el] [pm]perros", u"los perros"},
        {8, u"2[plur] item[s]", u"2 items"},   // no Japanese row: the English one
        {0, u"2[plur] mouse[\"mice\"], 1[sing] mouse[pl:\"mice\"]", u"2 mice, 1 mouse"},
        {3, u"2[plur] Hund[e]", u"2 Hunde"},
        {4, u"2[plur] uovo[a]", u"2 uova"},
        {5, u"2[plur] flor[es]", u"2 flores"},
        {0, u"he[f:\"she\"] says", u"he says"},
        // A marker the text ends in runs to its end.
        {0, u"a[b", u"a"},
        {0, u"2[plur] item[s", u"2 items"},
        {0, u"2[plur] mouse[\"mice\"", u"2 mice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << NarrowText(c.text));
        EXPECT_EQ(FixUp(c.text, c.language), c.want);
    }
    // Gender 1 replaces the whole word before the marker, so "he" is gone from the result; the
    // same text with gender 0 is among the cases above.
    EXPECT_EQ(FixUp(u"he[f:\"she\"] says", 0, 1), u"she says");
}

// Unicode orders Hangul syllables in runs of 28 by their final consonant, starting at 0xAC00.
// 0xCC45 is 8261 past it, remainder 1, so it has a final consonant; 0xB098 is 1176 past it,
// remainder 0, so it has none.
TEST(TextFixUp, KoreanParticlesFollowTheLastSyllable) {
    // 책 ends in a final consonant, 나 does not; the digit 2 reads without one.
    const char16_t* markers[] = {u"\uC774\uAC00", u"\uC740\uB294", u"\uC744\uB97C", u"\uACFC\uC640",
                                 u"\uC73C\uB85C\uB85C"};
    // The three arrays run in parallel: entry i holds the form of marker i for that ending. The
    // last marker has three syllables, two for the consonant form and one for the vowel form.
    const char16_t* consonant[] = {u"\uC774", u"\uC740", u"\uC744", u"\uACFC", u"\uC73C\uB85C"};
    const char16_t* vowel[] = {u"\uAC00", u"\uB294", u"\uB97C", u"\uC640", u"\uB85C"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::u16string marker = std::u16string(u"[") + markers[i] + u"]";
        EXPECT_EQ(FixUp(u"\uCC45" + marker, 1), std::u16string(u"\uCC45") + consonant[i]);
        EXPECT_EQ(FixUp(u"\uB098" + marker, 1), std::u16string(u"\uB098") + vowel[i]);
        EXPECT_EQ(FixUp(u"2" + marker, 1), std::u16string(u"2") + vowel[i]);
    }
    // A Latin letter does not settle the choice, so both forms appear, the vowel form in
    // parentheses.
    EXPECT_EQ(FixUp(u"abc[\uC774\uAC00]", 1), u"abc\uC774(\uAC00)");
}

TEST(TextFixUp, UnknownMarkerIsLoggedAndShownAsWritten) {
    struct Case {
        std::u16string text;
        std::u16string marker;   // as the log shows it
    };
    const Case cases[] = {
        {u"a [zzz] b", u"[zzz]"},
        {u"a [\uD55C\uAE00] b", u"[\uD55C\uAE00]"},   // whole, not narrowed
        {u"a [zzz", u"[zzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.text));
        // Created anew for each case, so that the lines taken below belong to this text alone.
        CTestLogLines log;
        EXPECT_EQ(FixUp(c.text, 1), c.text);
        std::vector<std::u16string> lines = log.Take();
        // Lines before the last two are allowed. The check has to be an ASSERT, because the index
        // size() - 2 below would wrap around on a shorter list.
        ASSERT_GE(lines.size(), 2u);
        // The marker is logged first, then the whole text it stood in. With no closing bracket,
        // the marker is shown without one.
        EXPECT_NE(lines[lines.size() - 2].find(u"Invalid text fixup " + c.marker + u" hash"),
                  std::u16string::npos);
        EXPECT_NE(lines.back().find(u"in text string"), std::u16string::npos);
        EXPECT_NE(lines.back().find(c.text), std::u16string::npos);
    }
}

}   // namespace
