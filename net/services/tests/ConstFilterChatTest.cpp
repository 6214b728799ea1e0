#include "net/services/ConstFilterChat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConstFilterChat, CensorsPerLevel) {
    const struct {
        std::u16string in;
        unsigned level;
        std::u16string out;
    } cases[] = {
        {u"you idiot!", 1, u"you -----!"},
        {u"you idiot!", 0, u"you idiot!"},
        {u"you idiot!", 4, u"you idiot!"},
        {u"YOU IDIOTS", 3, u"YOU ------"},                 // the longest match wins
        {u"\uFF44\uFF41\uFF4D\uFF4E it", 1, u"---- it"},   // full-width letters
        {u"damn it", 3, u"damn it"},                       // not a word at the mildest level
        {u"d.a.m.n", 1, u"-.-.-.-"},                       // punctuation between letters
        {u"crap", 1, u"----"},
        {u"c r a p", 1, u"c r a p"},               // this word must be written whole
        {u"assist class", 1, u"---ist class"},     // only where a word begins
        {u"dumb dumbbell", 2, u"---- dumbbell"},   // only where a word ends
        {u"\u30D0\u30AB\u3060", 3, u"--\u3060"},   // katakana folds to hiragana
        {u"", 1, u""},
    };
    for (const auto& c : cases) {
        std::u16string text = c.in;
        ConstFilterChat(text.data(), c.level);
        EXPECT_EQ(text, c.out) << c.level << " " << std::string(c.in.begin(), c.in.end());
    }
}

// Matches are found wherever they start, also after a long run of other letters.
TEST(ConstFilterChat, MatchesAfterLongText) {
    std::u16string text = u"xxxxxxxxxxxxxxxxxxxxxxxxxidiotxxxxxxxxxxxxxxxxxxxxx damn";
    ConstFilterChat(text.data(), 1);
    EXPECT_EQ(text, u"xxxxxxxxxxxxxxxxxxxxxxxxx-----xxxxxxxxxxxxxxxxxxxxx ----");
}

}   // namespace
