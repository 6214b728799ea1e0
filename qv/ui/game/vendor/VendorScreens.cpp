// The vendor window's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/vendor/VendorScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/vendor/VendorWnd.h"

namespace {

class CVendorProgram final : public VendorScreens {
public:
    uint32_t VnBagGetPrefFlag(uint32_t bag) override { return ::VnBagGetPrefFlag(bag); }
};

CVendorProgram s_vendorProgram;
TInterfaceSlot<VendorScreens> s_vendorScreens{s_vendorProgram};

}   // namespace

VendorScreens& VendorGetScreens() {
    return s_vendorScreens.Get();
}

void VendorSetScreens(VendorScreens* screens) {
    s_vendorScreens.Set(screens);
}
