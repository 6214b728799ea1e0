// qv/ui/controls/tests/support/UiCtlFake.h: the product's controls as the screens' tests see
// them. Built, it stands in for them until destroyed; each call is recorded in `calls` ("icon
// removed 9", "icon changed 9"). A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/controls/UiCtlScreens.h"

class CUiCtlFake : public UiCtlScreens {
public:
    CUiCtlFake() { UiCtlSetScreens(this); }
    virtual ~CUiCtlFake() { UiCtlSetScreens(nullptr); }
    CUiCtlFake(const CUiCtlFake&) = delete;
    CUiCtlFake& operator=(const CUiCtlFake&) = delete;

    void UiIconCacheRemove(uint32_t item) override {
        calls.push_back("icon removed " + std::to_string(item));
    }
    void UiIconItemChanged(uint32_t item) override {
        calls.push_back("icon changed " + std::to_string(item));
    }

    std::vector<std::string> calls;
};
