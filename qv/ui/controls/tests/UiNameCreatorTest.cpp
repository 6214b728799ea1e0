// The name entry: what it reports as the name and whether the name follows the rules.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Str.h"
#include "engine/controls/CtlEdit.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

class UiNameCreatorTest : public UiCtlTest {};

TEST_F(UiNameCreatorTest, ReportsTheNormalisedNameAndItsValidity) {
    const FrameId creator = FrameCreate(m_parent, 0x300, 0, UiNameCreatorProc, nullptr, nullptr);
    struct Case {
        const char16_t* typed;
        const char16_t* name;
        uint32_t valid;
    };
    for (const Case& c : {Case{u"  ann   able ", u"Ann Able", 1}, Case{u"Bo", u"Bo", 0},
                          Case{u"cy cole", u"Cy Cole", 1}, Case{u"x", u"X", 0}, Case{u"", u"", 0},
                          Case{u"twenty characters long", u"Twenty Characters L", 0}}) {
        SCOPED_TRACE(std::string(c.typed, c.typed + StrLen(c.typed)));
        FrameMsgSend(creator, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(c.typed), nullptr);
        uint32_t valid = 7;
        FrameMsgSend(creator, UI_NAMECREATOR_MSG_IS_VALID, nullptr, &valid);
        EXPECT_EQ(valid, c.valid);
        char16_t name[20] = u"unchanged";
        UiNameCreatorGet get = {20, name};
        FrameMsgSend(creator, UI_NAMECREATOR_MSG_GET_NAME, &get, nullptr);
        EXPECT_EQ(std::u16string(name), c.name);
    }
}

}   // namespace
