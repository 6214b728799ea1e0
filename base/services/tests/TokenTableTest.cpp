/*
 * Checks both lookups of a keyword table: the match, which accepts a keyword at the start of the
 * text and moves a cursor past it, and the find, which needs the whole string to be a keyword.
 * Both ignore case and write -1 as the token on a miss. Each table that is built is destroyed at
 * the end of its test; the death tests stop inside the build and get none.
 */
#include "base/services/TokenTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The markup parameters: keywords of many lengths, one of them a single "=".
const TokenTableEntry s_markup[] = {
    {u"halign=", 0},  {u"artSize=", 1},  {u"consumeV=", 2},   {u"fileId=", 3},
    {u"color=", 4},   {u"size=", 5},     {u"hoverColor=", 6}, {u"textFlow=", 7},
    {u"viewPos=", 8}, {u"viewSize=", 9}, {u"=", 10},          {u"text=", 11},
};
}   // namespace

TEST(TokenTable, MatchTakesFirstInProbeOrderNotLongest) {
    // Both keywords fit the start of "bold text"; the match settles for "b" and moves the cursor
    // by one character.
    const TokenTableEntry list[] = {{u"b", 1}, {u"bold", 2}};
    TokenTable* table = TokenTableBuild(2, list);
    const char16_t* text = u"bold text";
    const char16_t* cursor = text;
    int32_t token = 0;
    EXPECT_EQ(TokenTableMatch(table, &cursor, &token), 1);
    EXPECT_EQ(token, 1);
    EXPECT_EQ(cursor, text + 1);

    struct Case {
        const char16_t* text;
        int found;
        int32_t token;
    };
    for (const Case& c : {Case{u"BOLD", 1, 2}, Case{u"b", 1, 1}, Case{u"bol", 0, -1},
                          Case{u"bolder", 0, -1}, Case{u"", 0, -1}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // 99 is no token of the list, so a miss that left the variable alone would show up against
        // the expected -1.
        token = 99;
        EXPECT_EQ(TokenTableFind(table, c.text, &token), c.found);
        EXPECT_EQ(token, c.token);
    }
    TokenTableDestroy(table);
}

TEST(TokenTable, MarkupKeywordsMatchAtCursorIgnoringCase) {
    TokenTable* table = TokenTableBuild(std::size(s_markup), s_markup);
    struct Case {
        const char16_t* text;
        int found;
        int32_t token;
        uint32_t advance;
    };
    // The advance is the keyword's length: "hovercolor=" takes 11 characters and leaves the cursor
    // at "#fff". A miss leaves the cursor where it was.
    for (const Case& c : {Case{u"HALIGN=center", 1, 0, 7}, Case{u"hovercolor=#fff", 1, 6, 11},
                          Case{u"=x", 1, 10, 1}, Case{u"viewSize=1", 1, 9, 9},
                          Case{u"align=", 0, -1, 0}, Case{u"", 0, -1, 0}}) {
        SCOPED_TRACE(c.token);
        const char16_t* cursor = c.text;
        int32_t token = 99;
        EXPECT_EQ(TokenTableMatch(table, &cursor, &token), c.found);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(cursor, c.text + c.advance);
    }
    // EXPECT_EQ compares the pointers here, so the table must hand back the entry's own string and
    // not a copy.
    for (const TokenTableEntry& entry : s_markup)
        EXPECT_EQ(TokenTableGetText(table, entry.token), entry.text);
    EXPECT_EQ(TokenTableGetText(table, 12), nullptr);
    EXPECT_EQ(TokenTableGetText(table, -1), nullptr);
    TokenTableDestroy(table);
}

TEST(TokenTableDeathTest, EmptyListOrKeywordIsAnInvariantViolation) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const TokenTableEntry list[] = {{u"a", 1}, {u"", 2}};
    EXPECT_DEATH((void)TokenTableBuild(0, list), "count");
    EXPECT_DEATH((void)TokenTableBuild(2, list), "m_hashLength");
}
