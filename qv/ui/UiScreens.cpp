// The program's implementation of what the screens reach: each call forwards.
#include "qv/ui/UiScreens.h"

#include "qv/ui/Ui.h"

namespace {

class CUiProgram final : public UiScreens {
public:
    void UiOpenUrlA(const char* url) override { ::UiOpenUrlA(url); }
};

CUiProgram s_uiProgram;
UiScreens* s_uiScreens = &s_uiProgram;

}   // namespace

UiScreens& UiGetScreens() {
    return *s_uiScreens;
}

void UiSetScreens(UiScreens* screens) {
    s_uiScreens = screens ? screens : &s_uiProgram;
}
