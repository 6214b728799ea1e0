// The parser's walks: validation in checking mode, template expansion, substitution of decoded
// segments, leaf ids, keys and the resolving of numeric parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/TextInt.h"

namespace {

using Words = std::vector<uint16_t>;

// Takes the range the buffer itself reports instead of scanning for a final word, so a missing or
// doubled 0 shows up in the comparison.
Words ToWords(const TextBuffer& buffer) {
    return Words(buffer.Ptr(), buffer.Term());
}

// Validate returns the place where it stopped, so the words are valid only if that is the end of
// the range. Passing false makes a fault stop the walk; with true it ends the program.
bool Valid(const Words& words) {
    const char16_t* data = reinterpret_cast<const char16_t*>(words.data());
    const char16_t* term = data + words.size();
    return CParser::Validate(data, term, false) == term;
}

// The expansion of templ over the parameters of the first segment of `segment` (id 5, no key).
std::u16string Expand(const Words& segment, const char16_t* templ) {
    // The + 1 below skips the id, so the segment must have an id of one word and no key. The
    // result is taken by count, as the expansion adds no final 0.
    TextBuffer dest;
    const char16_t* data = reinterpret_cast<const char16_t*>(segment.data());
    CParser::ExpandTemplate(data + 1, data + segment.size(), templ, &dest);
    return std::u16string(dest.Ptr(), dest.Count());
}

TEST(TextParser, ValidateAcceptsTheGrammarAndRefusesEachFault) {
    struct Case {
        const char* what;
        Words words;
        bool valid;
    };
    // A refused case fails at one point. Word 0x0110 would be parameter code 16, which is out of
    // range; 0x8105 promises another word that never comes; and the last case has a 0 where the
    // nested string needs its 1.
    const Case cases[] = {
        {"empty", {0}, true},
        {"id with params", {0x05D2, 0x0101, 0x0105, 0x0107, 'a', 1, 0}, true},
        {"keyed id", {0x0105, 0x8101, 0x0100, 0}, true},
        {"literal then coded", {CONCAT_LITERAL, 'x', 1, CONCAT_CODED, 0x0105, 0}, true},
        {"nested", {0x0105, 0x010A, 0x0107, 0x0101, 0x0105, 1, 0}, true},
        {"value word below 0x100", {0x0005, 0}, false},
        {"text word below 10", {CONCAT_LITERAL, 'x', 9, 1, 0}, false},
        {"parameter word 0x110", {0x0105, 0x0110, 0}, false},
        {"final word not last", {0x0105, 0, 0}, false},
        {"intermediate at the top", {0x0105, 1}, false},
        {"runs past its end", {0x0105, 0x0101}, false},
        {"unfinished value", {0x8105}, false},
        {"nested without its end", {0x0105, 0x010A, 0x0107, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Valid(c.words), c.valid);
    }
}

TEST(TextParserDeathTest, AssertingModeDumpsAndEnds) {
    // The 0 at index 1 ends the string, but the range runs to index 3, so data + 1 is not term.
    const char16_t words[] = {0x0105, 0, 0};
    EXPECT_DEATH(CParser::Validate(words, words + 3, true), "data \\+ 1 == term");
}

TEST(TextParser, TemplatesFillTheirPlaceholders) {
    // num4 takes two digits: 37 * 32512 + 31623 = 1234567. str2 is a nested string whose parts are
    // already decoded to literals, so it expands to their joined text "ab".
    const Words params = {0x0105,
                          0x0101,
                          0x0100 + 1,   // num1 = 1
                          0x0102,
                          0x04E8,   // num2 = 1000
                          0x0103,
                          0x0100,   // num3 = 0
                          0x0104,
                          0x8100 + 37,
                          0x0100 + 31623,   // num4 = 1234567
                          0x0107,
                          'h',
                          'i',
                          1,   // str1
                          0x010B,
                          CONCAT_LITERAL,
                          'a',
                          1,
                          CONCAT_LITERAL,
                          'b',
                          1,
                          1,   // str2
                          0};
    struct Case {
        const char16_t* templ;
        std::u16string want;
    };
    // Placeholder names ignore case, and %% stands for one percent sign. A number gets [sep]
    // between groups of three digits and then [sing] or [plur], with 0 counted as plural. A
    // parameter that was not passed or a name that is not known leaves nothing, and an unclosed
    // placeholder drops the rest of the template.
    for (const Case& c : {
             Case{u"100%% %num1%", u"100% 1[sing]"},
             Case{u"%NUM2%", u"1[sep]000[plur]"},
             Case{u"%num3%", u"0[plur]"},
             Case{u"%num4%", u"1[sep]234[sep]567[plur]"},
             Case{u"[%num7%|%num10%]", u"[|]"},
             Case{u"a %str1", u"a "},
             Case{u"<%num5%> and %Str1%", u"<> and hi"},
             Case{u"%str2%", u"ab"},
         }) {
        SCOPED_TRACE(std::string(c.want.begin(), c.want.end()));
        EXPECT_EQ(Expand(params, c.templ), c.want);
    }
}

TEST(TextParser, SubstitutionReplacesLeavesAndReportsNewLeaves) {
    // The worked example: id 1234 with num1 = 5 under "Level %num1%".
    const char16_t level[] = {0x05D2, 0x0101, 0x0105, 0};
    TextBuffer dest;
    TArray<uint32_t> ids;
    // The range includes the final 0, hence level + 4. The [plur] marker stays in the literal, to
    // be resolved by the fix-up pass.
    CParser::Substitute(level, level + 4, 1234, u"Level %num1%", &dest, &ids);
    Words want = {CONCAT_LITERAL};
    for (char16_t c : std::u16string(u"Level 5[plur]"))
        want.push_back(c);
    want.push_back(TERM_INTERMEDIATE);
    want.push_back(TERM_FINAL);
    EXPECT_EQ(ToWords(dest), want);
    EXPECT_EQ(ids.Count(), 0u);

    // 7 holds 8 in a nested parameter: 7 is no leaf until 8 is decoded, then it becomes one.
    const char16_t outer[] = {0x0107, 0x010A, 0x0108, 1, CONCAT_CODED, 0x0109, 0};
    TArray<uint32_t> leaves;
    CParser::CollectLeafIds(outer, outer + 7, &leaves);
    ASSERT_EQ(leaves.Count(), 2u);
    EXPECT_EQ(leaves[0], 8u);
    EXPECT_EQ(leaves[1], 9u);
    // The buffer still holds the previous result and has to be emptied before it is used again.
    dest.SetCountLower(0);
    // Id 7 still contains the undecoded 8, so its template is not applied and the words come out
    // unchanged.
    CParser::Substitute(outer, outer + 7, 7, u"never", &dest, &ids);
    EXPECT_EQ(ToWords(dest), Words(outer, outer + 7));
    TextBuffer step;
    // Once 8 is a literal, 7 holds no more references and is reported as a new leaf. Of the two 1
    // words in the result, the first ends the literal and the second the nested string. Id 9 was a
    // leaf before, so it is not reported again.
    CParser::Substitute(outer, outer + 7, 8, u"x", &step, &ids);
    EXPECT_EQ(ToWords(step),
              (Words{0x0107, 0x010A, CONCAT_LITERAL, 'x', 1, 1, CONCAT_CODED, 0x0109, 0}));
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 7u);
}

TEST(TextParser, KeyIsTheLastReferencesKey) {
    const char16_t words[] = {0x0107,       0x8101, 0x0100, CONCAT_CODED, 0x0108,
                              CONCAT_CODED, 0x0107, 0x8102, 0x0100,       0};
    const char16_t* term = words + 10;
    // Id 7 occurs twice, with keys 1 * 0x7F00 and 2 * 0x7F00, and the later one wins. The two
    // lookups below give 0 both for a reference without a key and for an id that is absent.
    EXPECT_EQ(CParser::FindKey(words, term, 7), 2u * 0x7F00);
    EXPECT_EQ(CParser::FindKey(words, term, 8), 0u);
    EXPECT_EQ(CParser::FindKey(words, term, 9), 0u);
}

// The name is a scratch result, valid until the buffers are recycled. Null means there is no name,
// which turns the parameter into an empty text.
const char16_t* NameOf(uint32_t value) {
    return value == 4 ? TextEncode(77) : nullptr;
}

TEST(TextParser, ResolvedParametersBecomeNamesOrEmptyTexts) {
    // Parameters 13 and 14 are resolved, 1 is not; the literal segment is copied once.
    const char16_t* coded = TextEncodeParams(20, 13, 4u, 1, 4u, 14, 9u, 0);
    const char16_t* withLiteral = TextConcatCoded(coded, TextEncode(21));
    TextBuffer copy;
    copy.Append(withLiteral, TextCodedWords(withLiteral));
    // The upper bound is exclusive, so 13 and 14 are resolved. 13 becomes nested parameter 10
    // holding id 77, and 14 becomes text parameter 8 with nothing in it. Parameter 1 also has the
    // value 4 but stays a number, as the code decides and not the value.
    const char16_t* resolved = TextResolveParams(copy.Ptr(), 13, 15, NameOf);
    EXPECT_EQ(
        Words(resolved, resolved + TextCodedWords(resolved)),
        (Words{0x0114, 0x010A, 0x014D, 1, 0x0101, 0x0104, 0x0108, 1, CONCAT_CODED, 0x0115, 0}));
    // This test has no fixture to recycle for it, and the call must come after the last read of
    // resolved.
    TextRecycleBuffers();
}

}   // namespace
