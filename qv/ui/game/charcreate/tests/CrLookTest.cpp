// The appearance picker's rules: its arrow keys and its height.
#include <gtest/gtest.h>

#include "qv/ui/game/charcreate/CrLook.h"

namespace {

TEST(CrAppearancePick, ArrowKeysWrapWithinTheGridOfFour) {
    struct Case {
        uint32_t key, from, count, want;
    };
    for (const Case& c : {
             Case{28, 4, 5, 0},
             Case{31, 4, 5, 0},
             Case{30, 4, 5, 0},
             Case{29, 4, 5, 3},
             Case{31, 1, 5, 1},   // 1 - 4 + 8 = 5 is past the last choice: back one row
             Case{28, 1, 5, 1},   // no cell below 1: the first row's same column
             Case{28, 0, 5, 4},
             Case{29, 0, 5, 4},
             Case{31, 2, 16, 14},
             Case{30, 0, 1, 0},
         }) {
        SCOPED_TRACE(testing::Message()
                     << "key " << c.key << " from " << c.from << " of " << c.count);
        EXPECT_EQ(CrAppearancePickStep(c.key, c.from, c.count), c.want);
    }
}

TEST(CrAppearancePick, HeightFollowsTheRowsOfChoices) {
    EXPECT_FLOAT_EQ(CrAppearancePickHeight(5), 173);   // 4 + 1: two rows
    EXPECT_FLOAT_EQ(CrAppearancePickHeight(4), 100);
    EXPECT_FLOAT_EQ(CrAppearancePickHeight(16), 319);
}

}   // namespace
