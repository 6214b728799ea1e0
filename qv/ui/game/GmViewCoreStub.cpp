// Stand-in for the game view's frame, floating dialogs and game-UI API and for the windows it
// opens, as far as the pointer handling calls them: records the calls and answers the least.
#include "platform/stub/Stub.h"
#include "qv/ui/game/GmViewInt.h"

// Stands in for the view's frame calls, dialogs and watch checks, mostly by recording the
// arguments and answering 0. GmViewSetShown does more: it keeps the hide masks in the one shared
// view state and shows or hides the matching child frame. The two frame procedures record their
// creation and leave the handling of messages to FrameDefProc.
uint32_t GmAgentIsWatchable(uint32_t agent);
uint32_t GmPlayerIsWatchable(uint32_t player);
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PtFrameProc(const FrameMsgHdr* hdr, void* payload, void* out);

namespace {
// Every caller of GmViewGetState shares this object, and nothing here resets it, so hide bits
// outlast the frame they were set for.
GmViewState s_state;
}   // namespace

GmViewState* GmViewGetState() {
    return &s_state;
}

void GmViewSetShown(FrameId frame, uint32_t controlCode, bool show, uint32_t showType) {
    StubRecordf("GmViewSetShown", "%u %u %d %u", frame, controlCode, show ? 1 : 0, showType);
    // Both values are used below, one as an array index and one as a shift count; a call out of
    // range is still recorded but changes nothing.
    if (controlCode >= CONTROL_DIRECTLY_MAPPED_TERM || showType >= SHOW_TYPES)
        return;
    // Each show type owns one bit, and a set bit hides. With types 0 and 2 hiding, the mask is 5;
    // showing type 0 leaves 4 and the control stays hidden until type 2 shows it too.
    if (show)
        s_state.hideMasks[controlCode] &= uint8_t(~(1u << showType));
    else
        s_state.hideMasks[controlCode] |= uint8_t(1u << showType);
    // The mask has changed even when the child does not exist; only the FrameShow call is skipped
    // then.
    if (const FrameId child = FrameGetChild(frame, controlCode))
        FrameShow(child, s_state.hideMasks[controlCode] == 0);
}

void GmViewShowGroup(FrameId frame, uint32_t showType, bool show) {
    // Leaves the hide masks alone, so a group call does not change what GmViewSetShown works out.
    StubRecordf("GmViewShowGroup", "%u %u %d", frame, showType, show ? 1 : 0);
}

FrameId DialogShow(FrameId frame, uint32_t dialog, bool show, const void*) {
    StubRecordf("DialogShow", "%u %u %d", frame, dialog, show ? 1 : 0);
    // No dialog frame is made, hence 0 for showing as well as hiding.
    return 0;
}

FrameId DialogToggle(FrameId frame, uint32_t dialog, const void*) {
    StubRecordf("DialogToggle", "%u %u", frame, dialog);
    return 0;
}

void DialogCloseNpcInteract(FrameId frame) {
    StubRecordf("DialogCloseNpcInteract", "%u", frame);
}

void DialogApplyWindowPref(FrameId dialogFrame, bool widthApplies, bool heightApplies,
                           uint32_t windowPref) {
    StubRecordf("DialogApplyWindowPref", "%u %d %d %u", dialogFrame, widthApplies ? 1 : 0,
                heightApplies ? 1 : 0, windowPref);
}

uint32_t GmAgentIsWatchable(uint32_t agent) {
    StubRecordf("GmAgentIsWatchable", "%u", agent);
    return 0;
}

uint32_t GmPlayerIsWatchable(uint32_t player) {
    StubRecordf("GmPlayerIsWatchable", "%u", player);
    return 0;
}

uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Creation is recorded and then still goes on to FrameDefProc like the other messages.
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("GmMapWorldProc");
    return FrameDefProc(hdr, payload, out);
}

uint32_t PtFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("PtFrameProc");
    return FrameDefProc(hdr, payload, out);
}
