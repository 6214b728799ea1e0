// Stand-in until the account constants land; the account feature texts are already the real
// table.
#include "qv/ui/UiLangPendingStub.h"

#include "base/rtl/Assert.h"

uint32_t ConstAccountGetFeatureTextId(uint32_t feature) {
    ASSERT_TEXT(feature < 132, "feature < ACCOUNT_FEATURES");
    switch (feature) {
        case 1:
            return 2073;
        case 2:
        case 44:
            return 2074;
        case 3:
        case 45:
            return 2075;
        case 4:
            return 2077;
        case 5:
            return 2076;
        case 36:
            return 78987;
        default:
            return 100298;
    }
}
