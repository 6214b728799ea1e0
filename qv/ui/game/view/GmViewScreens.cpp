// The view's own implementation of what its keys and answers reach: each call forwards.
#include "qv/ui/game/view/GmViewScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmViewInt.h"

namespace {

// Adapts the GmViewScreens interface to the free functions of the same names, so a caller holding
// the interface reaches them through virtual dispatch. One file-local instance is handed to a slot
// when the slot is constructed. GmViewGetScreens reads the current implementation out of that
// slot, and GmViewSetScreens passes it another one. The class adds no state or checks of its own:
// arguments and results pass through unchanged.
class CGmViewProgram final : public GmViewScreens {
public:
    // The leading :: is essential here and in the other overrides: without it the name would
    // resolve to this member, and the call would recurse until the stack ran out.
    FrameId DialogShow(FrameId frame, uint32_t dialog, bool show, const void* param) override {
        return ::DialogShow(frame, dialog, show, param);
    }
    FrameId DialogToggle(FrameId frame, uint32_t dialog, const void* param) override {
        return ::DialogToggle(frame, dialog, param);
    }
    void DialogCloseAll(FrameId frame) override { ::DialogCloseAll(frame); }
    void DialogCloseNpcInteract(FrameId frame) override { ::DialogCloseNpcInteract(frame); }
    void GmViewShowGroup(FrameId frame, uint32_t showType, bool show) override {
        ::GmViewShowGroup(frame, showType, show);
    }
    void GmViewSetNameFilter() override { ::GmViewSetNameFilter(); }
    void GmViewApplyOverlayFilter() override { ::GmViewApplyOverlayFilter(); }
    void GmViewShowSpeech(FrameId frame, const GmViewSpeech& speech) override {
        ::GmViewShowSpeech(frame, speech);
    }
    void GmViewShowPartyTag(FrameId frame, uint32_t player) override {
        ::GmViewShowPartyTag(frame, player);
    }
    void GmViewToggleWorldMap(FrameId frame) override { ::GmViewToggleWorldMap(frame); }
    bool GmViewIsWorldMapShown(FrameId frame) override { return ::GmViewIsWorldMapShown(frame); }
    void GmViewTogglePartyWindow(FrameId frame) override { ::GmViewTogglePartyWindow(frame); }
    void GmViewShowPartyWindow(FrameId frame, bool show) override {
        ::GmViewShowPartyWindow(frame, show);
    }
    FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t styles,
                                    const char16_t* text) override {
        return ::GmViewShowMessageDialog(view, code, styles, text);
    }
    void GmViewShowLeaveObserver(FrameId frame) override { ::GmViewShowLeaveObserver(frame); }
    // All three arguments are uint32_t, so the compiler would accept them in the wrong order; keep
    // the sequence agent, interact, selectFlags.
    void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) override {
        ::GmViewInteract(agent, interact, selectFlags);
    }
    // This and GmViewSelectPlayer take the same message type, so only the function name separates
    // the two; a mix-up would still compile.
    void GmViewSelectAgent(const UiMsgGameSelect& select) override { ::GmViewSelectAgent(select); }
    void GmViewSelectPlayer(const UiMsgGameSelect& select) override {
        ::GmViewSelectPlayer(select);
    }
    void GmSkillUse(uint32_t agent, uint32_t slot) override { ::GmSkillUse(agent, slot); }
};

// Must stay above the slot, whose initializer names it; objects in one source file are constructed
// in order of definition.
CGmViewProgram s_gmViewProgram;
TInterfaceSlot<GmViewScreens> s_gmViewScreens{s_gmViewProgram};

}   // namespace

GmViewScreens& GmViewGetScreens() {
    return s_gmViewScreens.Get();
}

// Takes a pointer where the getter returns a reference; it goes to the slot as is, with no null
// test here.
void GmViewSetScreens(GmViewScreens* screens) {
    s_gmViewScreens.Set(screens);
}
