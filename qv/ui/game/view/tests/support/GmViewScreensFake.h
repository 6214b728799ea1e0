// qv/ui/game/view/tests/support/GmViewScreensFake.h: the game view frame as the tests of its keys
// and answers see it. Built, it stands in for the view until destroyed: a dialog shown is a plain
// child under its dialog's control code, a message box one under its code; each other call is
// recorded in `calls` ("group 1 1"). A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/view/GmViewScreens.h"

// Swaps itself in as the active screens for its own lifetime, so code that asks GmViewGetScreens
// reaches this object instead of the real view. Dialogs and message boxes become real but empty
// child frames, which lets child lookups by control code work as they do in the program. Requests
// without a frame to show are turned into short strings in `calls`, in the order they arrive, and
// the world map is reduced to one flag that a test can set or read.
class CGmViewScreensFake : public GmViewScreens {
public:
    CGmViewScreensFake() { GmViewSetScreens(this); }
    // Puts the program's view back, not whatever was installed before; with two fakes alive,
    // destroying either one ends the faking for both.
    virtual ~CGmViewScreensFake() { GmViewSetScreens(nullptr); }
    // A copy would uninstall the screens when it was destroyed, while the first object still
    // counted on being installed.
    CGmViewScreensFake(const CGmViewScreensFake&) = delete;
    CGmViewScreensFake& operator=(const CGmViewScreensFake&) = delete;

    // Showing twice returns the frame that already exists, so there is one child per dialog code.
    // Hiding destroys the child if there is one and returns 0 either way.
    FrameId DialogShow(FrameId view, uint32_t dialog, bool show, const void*) override {
        const uint32_t code = dialog + CONTROL_DIALOG_FIRST;
        const FrameId frame = FrameGetChild(view, code);
        if (!show) {
            if (frame)
                FrameDestroy(frame);
            return 0;
        }
        return frame ? frame : FrameCreate(view, 0, code, FrameDefProc, nullptr, nullptr);
    }
    // Passes the opposite of the present state to DialogShow, so the result is the new frame after
    // opening and 0 after closing.
    FrameId DialogToggle(FrameId view, uint32_t dialog, const void* param) override {
        return DialogShow(view, dialog, !DialogGetFrame(view, dialog), param);
    }
    void DialogCloseAll(FrameId) override { Call("close all"); }
    void DialogCloseNpcInteract(FrameId) override { Call("close npc"); }
    void GmViewShowGroup(FrameId, uint32_t showType, bool show) override {
        Call("group " + std::to_string(showType) + (show ? " 1" : " 0"));
    }
    void GmViewSetNameFilter() override { Call("name filter"); }
    void GmViewApplyOverlayFilter() override { Call("overlay filter"); }
    void GmViewShowSpeech(FrameId, const GmViewSpeech& speech) override {
        Call("speech " + std::to_string(speech.agent));
    }
    void GmViewShowPartyTag(FrameId, uint32_t player) override {
        Call("party tag " + std::to_string(player));
    }
    // Flips the flag without adding to `calls`; a test checks worldMapShown for this one.
    void GmViewToggleWorldMap(FrameId) override { worldMapShown = !worldMapShown; }
    bool GmViewIsWorldMapShown(FrameId) override { return worldMapShown; }
    void GmViewTogglePartyWindow(FrameId) override { Call("party window"); }
    void GmViewShowPartyWindow(FrameId, bool show) override {
        Call(show ? "party window 1" : "party window 0");
    }
    // Creates a new child on each call without looking for an earlier one under the same code,
    // unlike DialogShow.
    FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t,
                                    const char16_t*) override {
        return FrameCreate(view, 0, code, FrameDefProc, nullptr, nullptr);
    }
    void GmViewShowLeaveObserver(FrameId) override { Call("leave observer"); }
    void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) override {
        Call("interact " + std::to_string(agent) + " " + std::to_string(interact) + " " +
             std::to_string(selectFlags));
    }
    void GmViewSelectAgent(const UiMsgGameSelect& select) override {
        Call("select agent " + std::to_string(select.id));
    }
    void GmViewSelectPlayer(const UiMsgGameSelect& select) override {
        Call("select player " + std::to_string(select.id));
    }
    void GmSkillUse(uint32_t agent, uint32_t slot) override {
        Call("skill " + std::to_string(agent) + " " + std::to_string(slot));
    }

    // Public, so a derived fake can record its own overrides in the same ordered list.
    void Call(const std::string& call) { calls.push_back(call); }

    bool worldMapShown = false;
    std::vector<std::string> calls;
};
