// The composites' own implementation of what the screens reach: each call forwards.
#include "qv/composite/CpsScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/composite/Cps.h"

namespace {

// Answers the screens' composite calls from the global Cps functions, filling in the arguments the
// interface leaves out. One static instance is the default content of an interface slot;
// CpsGetScreens reads that slot, so a CpsSetScreens call takes effect at the next lookup.
class CCpsProgram final : public CpsScreens {
public:
    uint32_t CpsGetComponentChoices(uint32_t type, uint32_t set, uint32_t profession) override {
        // The leading :: is required: the method hides the global function of the same name, so an
        // unqualified call would resolve to itself.
        return ::CpsGetComponentChoices(type, set, profession);
    }
    bool CpsDrawEmblemTexture(HHandle texture, uint32_t resolution, uint32_t teamColorId,
                              const CpsTabard* tabard) override {
        return ::CpsDrawEmblemTexture(texture, resolution, teamColorId, tabard);
    }
    HHandle CpsCreate(uint32_t geometryFileId, uint32_t secondFileId) override {
        return ::CpsCreate(geometryFileId, secondFileId, {0, 0, 0}, nullptr, nullptr);
    }
    bool CpsGetSummary(CpsSummary* out) override { return ::CpsGetSummary(nullptr, out); }
};

CCpsProgram s_cpsProgram;
TInterfaceSlot<CpsScreens> s_cpsScreens{s_cpsProgram};

}   // namespace

CpsScreens& CpsGetScreens() {
    return s_cpsScreens.Get();
}

void CpsSetScreens(CpsScreens* screens) {
    s_cpsScreens.Set(screens);
}
