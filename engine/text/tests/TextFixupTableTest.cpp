#include "engine/text/TextFixupTable.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Str.h"

// Row numbers of the table, found back through the lookup.
static int Row(const FixupData* data) {
    static const FixupData* s_first = FixupDataFind(0x0477E01A, LANGUAGES, FIXUP_POSITION_ANY);
    return data ? int(data - s_first) : -1;
}

TEST(TextFixupTable, LookupByHashLanguageAndPosition) {
    struct Case {
        uint32_t fixup, language, position;
        int row;   // -1: none
    };
    for (const Case& c : {
             Case{0x33A5EAC2, 3, 0, 16},   // "s", German
             Case{0x33A5EAC2, 1, 0, -1},   // Korean has no plural "s"...
             Case{0x33A5EAC2, 0, 0, 14},   // ...the caller's retry with English finds one
             Case{0x9BB7CEB3, 3, 0, 41},   // "n" ending a German word
             Case{0x9BB7CEB3, 3, 1, 42},   // "n" as a marker
             Case{0x9BB7CEB3, 0, 0, -1},   // English has neither: reported invalid
             Case{0x782D2CF2, 5, 1, 34},   // "sep" in every language and position
             Case{0x782D2CF2, 17, 0, 34},
             Case{0xE87B47C7, 2, 0, 54},           // the double quote alone
             Case{0xE87B47E7, 2, 1, 55},           // "b", one bit away
             Case{0, 0, 2, -1},                    // below every row
             Case{0xFFFFFFFF, LANGUAGES, 2, -1},   // above every row
             Case{0x0477E01A, 0, 1, 0},
             Case{0xF86832CC, 2, 0, 58},
         }) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.fixup << std::dec << " " << c.language << " " << c.position);
        EXPECT_EQ(Row(FixupDataFind(c.fixup, c.language, c.position)), c.row);
    }
    EXPECT_EQ(FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR, StrHashI(u"sep"));
    EXPECT_EQ(Row(FixupDataFind(StrHashI(u"SEP"), 0, 0)), 34);
    EXPECT_EQ(Row(FixupDataFind(StrHashI(u"Sep"), 0, 0)), 34);
}

// Every row whose word is known holds StrHashI of it.
TEST(TextFixupTable, KnownWordsHashToTheirRows) {
    struct Word {
        const char16_t* word;
        int row;
    };
    for (const Word& w :
         {Word{u"m", 1},      Word{u"u", 3},    Word{u"e", 4},     Word{u"einem", 7},
          Word{u"den", 10},   Word{u"an", 11},  Word{u"s", 13},    Word{u"_", 17},
          Word{u"f", 18},     Word{u"un", 22},  Word{u"plur", 25}, Word{u"a", 26},
          Word{u"eines", 27}, Word{u"el", 28},  Word{u"hi", 30},   Word{u"i", 31},
          Word{u"er", 33},    Word{u"sep", 34}, Word{u"der", 35},  Word{u"des", 38},
          Word{u"einen", 39}, Word{u"n", 41},   Word{u"sing", 43}, Word{u"le", 44},
          Word{u"p", 45},     Word{u"ein", 47}, Word{u"the", 48},  Word{u"dem", 51},
          Word{u"il", 53},    Word{u"\"", 54},  Word{u"b", 55},    Word{u"x", 58}}) {
        SCOPED_TRACE(std::string(w.word, w.word + StrLen(w.word)));
        const FixupData* data = FixupDataFind(StrHashI(w.word), LANGUAGES, FIXUP_POSITION_ANY);
        EXPECT_EQ(Row(data), w.row);
    }
}
