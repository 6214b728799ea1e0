// The program's implementation of what the screens reach: each call forwards.
#include "qv/ui/UiScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/frame/Frame.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/UiLang.h"

namespace {

// Connects the screens to the program's real UI functions: UiGetScreens hands out what the slot
// holds, which is this object until UiSetScreens installs another. The methods keep no state and
// pass arguments and results through unchanged. The leading :: matters, since inside the class the
// bare name finds the method itself and the call would recurse without end.
class CUiProgram final : public UiScreens {
public:
    void UiOpenUrlA(const char* url) override { ::UiOpenUrlA(url); }
    // No :: is needed here, because the frame system's function does not share the method's name.
    void UiMouseLockCursor(uint32_t button) override { FrameMouseLockCursor(button); }
    uint32_t UiAccountFeatureKindOf(uint32_t feature) override {
        return ::UiAccountFeatureKindOf(feature);
    }
    uint32_t UiAccountFeatureGetCount(uint32_t kind) override {
        return ::UiAccountFeatureGetCount(kind);
    }
    uint32_t UiAccountFeatureGetNameTextId(uint32_t kind) override {
        return ::UiAccountFeatureGetNameTextId(kind);
    }
    uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory) override {
        return ::DistrictCountsGetState(mission, territory);
    }
    void DistrictCountsRequest(uint32_t mission, int32_t territory) override {
        ::DistrictCountsRequest(mission, territory);
    }
    uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language) override {
        return ::DistrictCountsGet(mission, territory, language);
    }
    int32_t UiLanguageGetEffective(uint32_t use) override { return ::UiLanguageGetEffective(use); }
    void UiRunFrameServices(uint32_t elapsedMs) override { ::UiRunFrameServices(elapsedMs); }
};

// The slot below is built around this object, so it is declared first.
CUiProgram s_uiProgram;
TInterfaceSlot<UiScreens> s_uiScreens{s_uiProgram};

}   // namespace

UiScreens& UiGetScreens() {
    return s_uiScreens.Get();
}

void UiSetScreens(UiScreens* screens) {
    s_uiScreens.Set(screens);
}
