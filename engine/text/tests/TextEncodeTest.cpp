// The coded-string encoder: word-exact results, escapes, secured ids, appending and the pool of
// scratch buffers.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/text/TextInt.h"

namespace {

using Words = std::vector<uint16_t>;

// Copies the string with its final word, since TextCodedWords counts it; that is why each expected
// list ends in 0. The copy also stays valid after the scratch buffer behind the pointer is
// recycled.
Words ToWords(const char16_t* coded) {
    return Words(coded, coded + TextCodedWords(coded));
}

class TextEncodeTest : public testing::Test {
protected:
    // Both calls undo state that outlives a test. The security bits may point at an array local to
    // the test body, which is already gone here, so nothing may be encoded before they are reset.
    // Recycling brings the in-use count back to 0, which the buffer count test starts from.
    void TearDown() override {
        TextSetSecurityBits(0, nullptr);
        TextRecycleBuffers();
    }
};

TEST_F(TextEncodeTest, ValuesAreBase7F00DigitsMostSignificantFirst) {
    struct Case {
        uint32_t value;
        Words words;
    };
    // Each word holds a digit plus 0x100, and 0x8000 marks that more follow. 40000 is 1 * 32512 +
    // 7488, giving 0x8101 and 0x1D40 + 0x100 = 0x1E40. 32511 is the largest value that fits one
    // word.
    for (const Case& c :
         {Case{5, {0x0105}}, Case{1234, {0x05D2}}, Case{32511, {0x7FFF}},
          Case{32512, {0x8101, 0x0100}}, Case{40000, {0x8101, 0x1E40}},
          Case{100297, {0x8103, 0x0BC9}}, Case{4294967295u, {0x8104, 0x8908, 0x08FF}}}) {
        SCOPED_TRACE(c.value);
        Words want = c.words;
        want.push_back(TERM_FINAL);
        EXPECT_EQ(ToWords(TextEncode(c.value)), want);
    }
}

TEST_F(TextEncodeTest, ParametersConcatenationAndNestingAreWordExact) {
    // After the id come pairs of parameter code and value, and a code of 0 ends the list. Code 1
    // takes a number and code 7 a text, which gets a backslash before its bracket and a closing
    // word 1.
    const char16_t* first = TextEncodeParams(1234, 1, 5u, 7, u"a[b", 0);
    EXPECT_EQ(ToWords(first),
              (Words{0x05D2, 0x0101, 0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x0001, 0}));
    // The final 0 of the first string gives way to the joining word 2, so only one 0 remains, at
    // the very end.
    EXPECT_EQ(ToWords(TextConcat(first, 40000)),
              (Words{0x05D2, 0x0101, 0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x0001, 0x0002,
                     0x8101, 0x1E40, 0}));
    // A nested string ends in 1 instead of its own 0, as a 0 there would end the outer string.
    EXPECT_EQ(ToWords(TextEncodeParams(1234, 10, TextEncode(7), 0)),
              (Words{0x05D2, 0x010A, 0x0107, 0x0001, 0}));
    // Every bracket and backslash of a literal is escaped; an empty literal is just its end.
    EXPECT_EQ(ToWords(TextEncodeParams(9, 8, u"a]\\b", 9, u"", 0)),
              (Words{0x0109, 0x0108, 'a', '\\', ']', '\\', '\\', 'b', 1, 0x0109, 1, 0}));
    // The first reference and its key survive; the old parameters do not.
    const char16_t keyed[] = {0x05D2, 0x8101, 0x0100, 0x0101, 0x0105, 0};
    // The key is 32512, the smallest value that takes two words. Its first word, 0x8101, differs
    // from the parameter word 0x0101 only in the more bit.
    EXPECT_EQ(ToWords(TextEncodeCodedParams(keyed, 2, 7u, 0)),
              (Words{0x05D2, 0x8101, 0x0100, 0x0102, 0x0107, 0}));
}

TEST_F(TextEncodeTest, SecuredIdIsEncodedAsIdZeroWithOneLogLine) {
    // One bit per id, 32 to a word: id 35 is bit 3 of word 1.
    const uint32_t bits[2] = {0, 1u << 3};   // id 35
    TextSetSecurityBits(64, bits);
    LogQueueReader* log = LogQueueCreate(0);
    EXPECT_EQ(ToWords(TextEncode(35)), ToWords(TextEncode(0)));
    // The neighbouring id has a clear bit, so it must keep its value and add no log line.
    EXPECT_EQ(ToWords(TextEncode(36)), (Words{0x0100 + 36, 0}));
    std::vector<std::u16string> lines = TestLogTake(log);
    LogQueueDestroy(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"Encoding encrypted string (35)"), std::u16string::npos);
}

// Server text goes through the cleaning before it becomes a literal: what is left always encodes.
TEST_F(TextEncodeTest, CleanedLiteralDropsControlCharactersWithOneLogLine) {
    struct Case {
        std::u16string text;
        std::u16string want;
    };
    const Case cases[] = {
        {u"Ann", u"Ann"},
        {std::u16string(u"A\x01n\x09n\x05", 6), u"Ann"},
        {u"\nline\x0B", u"\nline\x0B"},   // 10 and up are text characters
        {std::u16string(u"\x02\x03", 2), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.want.size());
        LogQueueReader* log = LogQueueCreate(0);
        std::u16string text = c.text;
        // The cleaning works in place and returns how many characters it dropped, but the string
        // object keeps its old size. The resize below cuts off the leftover tail: 6 characters
        // with 3 dropped leave "Ann".
        const uint32_t dropped = TextCleanLiteral(text.data(), "Op");
        text.resize(text.size() - dropped);
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(dropped, c.text.size() - c.want.size());
        std::vector<std::u16string> lines = TestLogTake(log);
        LogQueueDestroy(log);
        EXPECT_EQ(lines.size(), dropped ? 1u : 0u);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].rfind(u"Op: ", 0), 0u);
        }
        Words words = ToWords(TextEncodeParams(8, 7, text.c_str(), 0));
        // The 4 fixed words are the id, the parameter code, the end of the literal and the final
        // 0. The sum holds because no expected text has a bracket or backslash, which would cost
        // an extra word.
        EXPECT_EQ(words.size(), 4 + c.want.size());
    }
}

TEST_F(TextEncodeTest, AppendStartsBareAndConcatOntoEmptyStartsWithConcatCoded) {
    TextBuffer buffer;
    TextAppend(&buffer, 7);
    EXPECT_EQ(ToWords(buffer.Ptr()), (Words{0x0107, 0}));
    TextAppendParams(&buffer, 8, 1, 2u, 0);
    EXPECT_EQ(ToWords(buffer.Ptr()), (Words{0x0107, CONCAT_CODED, 0x0108, 0x0101, 0x0102, 0}));
    TextAppendCoded(&buffer, TextEncode(9));
    EXPECT_EQ(ToWords(buffer.Ptr()),
              (Words{0x0107, CONCAT_CODED, 0x0108, 0x0101, 0x0102, CONCAT_CODED, 0x0109, 0}));
    // Encoding to a buffer replaces what it held, where the append calls above add to it.
    TextEncodeToBuffer(&buffer, 3);
    EXPECT_EQ(ToWords(buffer.Ptr()), (Words{0x0103, 0}));

    // Unlike an append to an empty buffer, a concatenation writes the joining word even when
    // nothing stands to its left.
    EXPECT_EQ(ToWords(TextConcat(u"", 7)), (Words{CONCAT_CODED, 0x0107, 0}));
    EXPECT_EQ(ToWords(TextConcatCoded(u"", TextEncode(7))), (Words{CONCAT_CODED, 0x0107, 0}));
}

TEST_F(TextEncodeTest, ScratchResultsLiveUntilRecycledAndSixteenKeepTheirStorage) {
    TextContext* context = TextContextGet();
    const char16_t* first = TextEncode(1234);
    std::vector<const char16_t*> more;
    for (int i = 0; i < 39; ++i)
        more.push_back(TextEncodeParams(uint32_t(i), 1, uint32_t(i), 0));
    EXPECT_EQ(ToWords(first), (Words{0x05D2, 0}));
    EXPECT_EQ(ToWords(more[20]), (Words{0x0114, 0x0101, 0x0114, 0}));
    // One result from the first call and 39 from the loop; none of them has reused another's
    // storage.
    EXPECT_EQ(context->m_inUse.Count(), 40u);
    // From here on the pointers in first and more must not be read.
    TextRecycleBuffers();
    EXPECT_EQ(context->m_inUse.Count(), 0u);
    EXPECT_EQ(context->m_freeCount, 16u);
    EXPECT_EQ(context->m_free.Count(), 16u);
    // A kept buffer is handed out again.
    const char16_t* again = TextEncode(5);
    EXPECT_EQ(context->m_freeCount, 15u);
    EXPECT_EQ(ToWords(again), (Words{0x0105, 0}));
}

using TextEncodeDeathTest = TextEncodeTest;

TEST_F(TextEncodeDeathTest, IllFormedInputEndsTheProgram) {
    const char16_t badNested[] = {0x0107, 0x0005, 0};   // a text word where a parameter belongs
    EXPECT_DEATH(TextEncodeParams(1, 10, badNested, 0), "IsParam\\(data\\)");
    // The cast gives the argument the type of a text pointer, which a bare nullptr does not have.
    EXPECT_DEATH(TextEncodeParams(1, 7, static_cast<const char16_t*>(nullptr), 0), "string");
    EXPECT_DEATH(TextAppendCoded(nullptr, TextEncode(1)), "buffer");
    TextBuffer buffer;
    // An empty string is refused here, although TextConcatCoded accepts one on its left.
    EXPECT_DEATH(TextAppendCoded(&buffer, u""), "codedString\\[0\\]");
    const char16_t startsWithConcat[] = {CONCAT_CODED, 0x0107, 0};
    // The string has to open with a string id, and the joining word lies below 0x100, where value
    // words begin. The parentheses are escaped because the expected message is a regular
    // expression.
    EXPECT_DEATH(TextEncodeCodedParams(startsWithConcat, 0),
                 "\\(value & ~WORD_BIT_MORE\\) >= WORD_VALUE_BASE");
}

}   // namespace
