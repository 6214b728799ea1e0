// The generator's own implementation of what the screens reach: each call forwards.
#include "base/rtl/RandScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Rand.h"

namespace {

class CRandProgram final : public RandScreens {
public:
    uint32_t RandUnsigned() override { return ::RandUnsigned(); }
};

CRandProgram s_randProgram;
TInterfaceSlot<RandScreens> s_randScreens{s_randProgram};

}   // namespace

RandScreens& RandGetScreens() {
    return s_randScreens.Get();
}

void RandSetScreens(RandScreens* screens) {
    s_randScreens.Set(screens);
}
