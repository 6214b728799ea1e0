// The HUD's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/hud/GmHudScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

// Keeps no state of its own, so the single static instance below serves every caller.
class CGmHudProgram final : public GmHudScreens {
public:
    // The leading :: is needed here and in the methods below: without it the name would resolve to
    // the method itself and recurse without end.
    void LabelShow(FrameId parent, uint32_t controlCode, const LabelRequest& request) override {
        ::LabelShow(parent, controlCode, request);
    }
    void LabelShowMapName(FrameId view) override { ::LabelShowMapName(view); }
    void LabelRemoveAll() override { ::LabelRemoveAll(); }
    void MatchCreate(FrameId view) override { ::MatchCreate(view); }
};

CGmHudProgram s_gmHudProgram;
// Declared after s_gmHudProgram because statics of one source file are initialised in order, and
// the slot is constructed from that object.
TInterfaceSlot<GmHudScreens> s_gmHudScreens{s_gmHudProgram};

}   // namespace

GmHudScreens& GmHudGetScreens() {
    return s_gmHudScreens.Get();
}

void GmHudSetScreens(GmHudScreens* screens) {
    s_gmHudScreens.Set(screens);
}
