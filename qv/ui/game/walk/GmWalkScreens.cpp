// The walking's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/walk/GmWalkScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/agent/Agent.h"
#include "qv/ui/game/view/GmViewInt.h"

namespace {

// Calls need the leading :: because an unqualified name inside the class finds the member itself,
// and the override would then call itself without end.
class CGmWalkProgram final : public GmWalkScreens {
public:
    void WalkPressGround(const Vector2& pointer) override { ::WalkPressGround(pointer); }
    void WalkPressBoth() override { ::WalkPressBoth(); }
    void WalkMouseMove(const Vector2& pointer) override { ::WalkMouseMove(pointer); }
    void WalkSetMouseButtons(uint32_t buttonMask, uint32_t press) override {
        ::WalkSetMouseButtons(buttonMask, press);
    }
    void WalkReleaseLeft() override { ::WalkReleaseLeft(); }
    void WalkSetAnalog(const Vector2& walk) override { ::WalkSetAnalog(walk); }
    void WalkKeyDown(uint32_t keyCommand, uint32_t* handled) override {
        ::WalkKeyDown(keyCommand, handled);
    }
    void WalkKeyUp(uint32_t keyCommand, uint32_t* handled) override {
        ::WalkKeyUp(keyCommand, handled);
    }
    void WalkStop() override { ::WalkStop(); }
    void WalkStopAutorun() override { ::WalkStopAutorun(); }
    void WalkSetPlayer(uint32_t player) override { ::WalkSetPlayer(player); }
    void WalkSetDoubleTap(bool on) override { ::WalkSetDoubleTap(on); }
    void WalkDevGoToMapPoint(uint32_t index) override { ::WalkDevGoToMapPoint(index); }
    void WalkDevGoToScreenPoint(const Vector2& pointer) override {
        ::WalkDevGoToScreenPoint(pointer);
    }
    // The only method that converts: it copies x, y and the plane into the target and sets its
    // fourth member to 0. WalkGoToPosition needs no :: since no member shares its name. The cast
    // is spelled out because braces reject an implicit narrowing conversion.
    void GmWalkToPoint(const AgentPoint& point) override {
        WalkGoToPosition({point.x, point.y, uint32_t(point.plane), 0});
    }
};

// Must stay above the slot, which is constructed from it; objects of one source file are
// initialised in the order they are declared.
CGmWalkProgram s_gmWalkProgram;
TInterfaceSlot<GmWalkScreens> s_gmWalkScreens{s_gmWalkProgram};

}   // namespace

GmWalkScreens& GmWalkGetScreens() {
    return s_gmWalkScreens.Get();
}

// The caller keeps ownership, so an installed object must be taken out with null before it is
// destroyed.
void GmWalkSetScreens(GmWalkScreens* screens) {
    s_gmWalkScreens.Set(screens);
}
