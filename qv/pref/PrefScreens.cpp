// The store's own implementation of what the screens reach: each call forwards.
#include "qv/pref/PrefScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/pref/Pref.h"

namespace {

class CPrefProgram final : public PrefScreens {
public:
    // The leading :: picks the store's global function; without it the name finds this member
    // first and the call recurses without end.
    uint32_t PrefGetFlag(uint32_t pref) override { return ::PrefGetFlag(pref); }
    void PrefSetFlag(uint32_t pref, uint32_t value) override { ::PrefSetFlag(pref, value); }
    void PrefSetWindowVisible(uint32_t pref, uint32_t shown) override {
        ::PrefSetWindowVisible(pref, shown);
    }
    uint32_t PrefGetValue(uint32_t pref) override { return ::PrefGetValue(pref); }
};

CPrefProgram s_prefProgram;
// Has to stay after s_prefProgram: the slot is built from that object, and statics of one source
// file are constructed in the order of their definition.
TInterfaceSlot<PrefScreens> s_prefScreens{s_prefProgram};

}   // namespace

PrefScreens& PrefGetScreens() {
    return s_prefScreens.Get();
}

void PrefSetScreens(PrefScreens* screens) {
    s_prefScreens.Set(screens);
}
