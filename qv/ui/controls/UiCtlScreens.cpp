// The controls' own implementation of what the screens reach: each call forwards.
#include "qv/ui/controls/UiCtlScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/controls/UiIcon.h"

namespace {

class CUiCtlProgram final : public UiCtlScreens {
public:
    void UiIconCacheRemove(uint32_t item) override { ::UiIconCacheRemove(item); }
    void UiIconItemChanged(uint32_t item) override { ::UiIconItemChanged(item); }
};

CUiCtlProgram s_uiCtlProgram;
TInterfaceSlot<UiCtlScreens> s_uiCtlScreens{s_uiCtlProgram};

}   // namespace

UiCtlScreens& UiCtlGetScreens() {
    return s_uiCtlScreens.Get();
}

void UiCtlSetScreens(UiCtlScreens* screens) {
    s_uiCtlScreens.Set(screens);
}
