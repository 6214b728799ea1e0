// Stand-ins for the constant and character data tables (qv/const): the index builds record
// their calls; the appearance fields unpack as the packed appearance lays them out.
#include "qv/char/cli/CharCliConstStub.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

void ConstStoreBuildCategories() {
    StubRecord("ConstStoreBuildCategories");
}

void ConstAttribBuildIndex() {
    StubRecord("ConstAttribBuildIndex");
}

namespace {
struct CAppearanceSlot {
    uint32_t shift, bits;
};
// Face type, hair colour, hair style, profession, race, height, sex, skin colour.
const CAppearanceSlot s_appearanceSlot[] = {{15, 5}, {10, 5}, {24, 6}, {20, 4},
                                            {30, 2}, {1, 4},  {0, 1},  {5, 5}};
}   // namespace

uint32_t CharCliAppearanceGetValue(uint32_t slot, uint32_t packed) {
    ASSERT_TEXT(slot < std::size(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const CAppearanceSlot& field = s_appearanceSlot[slot];
    return (packed >> field.shift) & ((1u << field.bits) - 1);
}
