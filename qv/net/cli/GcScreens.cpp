// The program's implementation of what the screens reach: each call forwards.
#include "qv/net/cli/GcScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcSrv.h"

namespace {

class CGcProgram final : public GcScreens {
public:
    int GcHasActiveCharacter() override { return ::GcHasActiveCharacter(); }
    int32_t GcGetTerritory() override { return ::GcGetTerritory(); }
    void GcCreateCharacter(const char16_t* name) override { ::GcCreateCharacter(name); }
    bool GcInitialize(uint32_t port) override { return ::GcInitialize(port); }
};

CGcProgram s_gcProgram;
TInterfaceSlot<GcScreens> s_gcScreens{s_gcProgram};

}   // namespace

GcScreens& GcGetScreens() {
    return s_gcScreens.Get();
}

void GcSetScreens(GcScreens* screens) {
    s_gcScreens.Set(screens);
}
