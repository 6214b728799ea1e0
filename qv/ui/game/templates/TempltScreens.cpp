// The templates' own implementation of what the other screens reach.
#include "qv/ui/game/templates/TempltScreens.h"

#include "base/rtl/InterfaceSlot.h"

namespace {

class CTempltProgram final : public TempltScreens {
public:
    // The account client reads the code; one of no type is ACCOUNT_TEMPLATE_TYPES.
    uint32_t TempltGetType(const char16_t* code) override {
        return AccountCliTemplateGetCodeType(code);
    }
};

CTempltProgram s_templtProgram;
TInterfaceSlot<TempltScreens> s_templtScreens{s_templtProgram};

}   // namespace

TempltScreens& TempltGetScreens() {
    return s_templtScreens.Get();
}

void TempltSetScreens(TempltScreens* screens) {
    s_templtScreens.Set(screens);
}
