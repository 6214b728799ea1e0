// Stand-ins for the game view's frame, dialogs, pointer, walking and HUD calls that its message
// and key handling uses, until those units land: they record their calls.
#include "platform/stub/Stub.h"
#include "qv/ui/game/GmViewInt.h"

// Lets the game view's message and key handling run on its own, with most calls reduced to a
// record of their name and numbers. A few do real work on frames, because the handling depends on
// the result: agent frames are created and destroyed, and a child can be removed by its code.
// Queries give fixed answers, and the walking keys report that they handled nothing.
// GmViewGetState hands out one shared state object that this code never resets.
struct LabelRequest;

static GmViewState s_state;

// Every caller gets the same object, so a change made through one pointer is seen through the
// others and carries over into the next test in the process.
GmViewState* GmViewGetState() {
    return &s_state;
}

FrameId GmViewCreateAgentFrame(FrameId frame, uint32_t rangeBegin, uint32_t agent, FFrameProc proc,
                               uint32_t styles, int32_t depth, const void* param) {
    // Recorded ahead of the range check, so a refused agent still shows up in the record.
    StubRecordf("GmViewCreateAgentFrame", "%x %u", rangeBegin, agent);
    // The child code is rangeBegin plus the agent, so a larger agent id would run into the codes
    // after this range. With rangeBegin 0x1000, agent 5 becomes child 0x1005.
    if (agent >= GM_VIEW_AGENT_RANGE)
        return 0;
    const FrameId child =
        FrameCreate(frame, styles, rangeBegin + agent, proc, const_cast<void*>(param), nullptr);
    FrameSetDepth(child, depth);
    return child;
}

void GmViewDestroyAgentFrames(FrameId frame, uint32_t rangeBegin, uint32_t agent) {
    if (agent >= GM_VIEW_AGENT_RANGE)
        return;
    // Several children may carry the same code, so the lookup repeats until it finds none. This
    // ends only because a destroyed frame no longer turns up in the lookup.
    while (FrameId child = FrameGetChild(frame, rangeBegin + agent))
        FrameDestroy(child);
}

void GmViewShowSpeech(FrameId, const GmViewSpeech& speech) {
    StubRecordf("GmViewShowSpeech", "%u", speech.agent);
}

void GmViewShowPartyTag(FrameId, uint32_t player) {
    StubRecordf("GmViewShowPartyTag", "%u", player);
}

// Creates no frame and returns 0, so callers must cope with a dialog that has no frame.
FrameId DialogShow(FrameId, uint32_t dialog, bool show, const void*) {
    StubRecordf("DialogShow", "%u %u", dialog, show ? 1u : 0u);
    return 0;
}

FrameId DialogToggle(FrameId, uint32_t dialog, const void*) {
    StubRecordf("DialogToggle", "%u", dialog);
    return 0;
}

void DialogCloseAll(FrameId) {
    StubRecord("DialogCloseAll");
}

void DialogCloseNpcInteract(FrameId) {
    StubRecord("DialogCloseNpcInteract");
}

uint32_t DialogFromTemplateKind(uint32_t templatesDialog) {
    // Dialog kinds map to consecutive dialog numbers from 46 up: kind 0 gives 46 and kind 2 gives
    // 48. The input is not range-checked.
    return 46 + templatesDialog;
}

void GmViewShowGroup(FrameId, uint32_t showType, bool show) {
    StubRecordf("GmViewShowGroup", "%u %u", showType, show ? 1u : 0u);
}

void GmViewSetNameFilter() {
    StubRecord("GmViewSetNameFilter");
}

void GmViewToggleWorldMap(FrameId) {
    StubRecord("GmViewToggleWorldMap");
}

// Stays false even after GmViewToggleWorldMap, which only records its call.
bool GmViewIsWorldMapShown(FrameId) {
    return false;
}

void GmViewTogglePartyWindow(FrameId) {
    StubRecord("GmViewTogglePartyWindow");
}

void GmViewShowLeaveObserver(FrameId) {
    StubRecord("GmViewShowLeaveObserver");
}

void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) {
    StubRecordf("GmViewInteract", "%u %u %u", agent, interact, selectFlags);
}

void GmViewSelectAgent(const UiMsgGameSelect& select) {
    StubRecordf("GmViewSelectAgent", "%u %u", select.flags, select.id);
}

void GmViewSelectPlayer(const UiMsgGameSelect& select) {
    StubRecordf("GmViewSelectPlayer", "%u %u", select.flags, select.id);
}

// Writes 0 to handled for every key, so the caller sees the key as still unhandled; the pointer
// must not be null.
void WalkKeyDown(uint32_t keyCommand, uint32_t* handled) {
    StubRecordf("WalkKeyDown", "%u", keyCommand);
    *handled = 0;
}

void WalkKeyUp(uint32_t keyCommand, uint32_t* handled) {
    StubRecordf("WalkKeyUp", "%u", keyCommand);
    *handled = 0;
}

void WalkRegisterKeys(FrameId) {
    StubRecord("WalkRegisterKeys");
}

void WalkStop() {
    StubRecord("WalkStop");
}

void WalkStopAutorun() {
    StubRecord("WalkStopAutorun");
}

void WalkSetPlayer(uint32_t player) {
    StubRecordf("WalkSetPlayer", "%u", player);
}

void WalkSetDoubleTap(bool on) {
    StubRecordf("WalkSetDoubleTap", "%u", on ? 1u : 0u);
}

void WalkDevGoToMapPoint(uint32_t index) {
    StubRecordf("WalkDevGoToMapPoint", "%u", index);
}

// Only the call is recorded, not the point.
void WalkDevGoToScreenPoint(const Vector2&) {
    StubRecord("WalkDevGoToScreenPoint");
}

// Answers 17 for any key, leaves the cursor alone and records nothing.
uint32_t StartMenuFindItemByKey(uint32_t, uint32_t*) {
    return 17;
}

uint32_t StartMenuIsItemAvailable(uint32_t) {
    return 1;
}

// LabelRequest is only declared here, so its fields cannot be read and the control code alone is
// recorded.
void LabelShow(FrameId, uint32_t controlCode, const LabelRequest&) {
    StubRecordf("LabelShow", "%u", controlCode);
}

void LabelShowMapName(FrameId) {
    StubRecord("LabelShowMapName");
}

void LabelRemoveAll() {
    StubRecord("LabelRemoveAll");
}

void MatchCreate(FrameId) {
    StubRecord("MatchCreate");
}

// The record holds the control code, the shown flag and then the show type, whereas
// GmViewShowGroup puts the show type first.
void GmViewSetShown(FrameId, uint32_t controlCode, bool show, uint32_t showType) {
    StubRecordf("GmViewSetShown", "%u %u %u", controlCode, show ? 1u : 0u, showType);
}

bool GmViewDestroyChild(FrameId frame, uint32_t controlCode) {
    const FrameId child = FrameGetChild(frame, controlCode);
    if (child)
        FrameDestroy(child);
    // Tells whether there was a child to destroy. Only the saved id is compared, so the destroyed
    // frame is not touched again.
    return child != 0;
}

void GmViewShowPartyWindow(FrameId, bool show) {
    StubRecordf("GmViewShowPartyWindow", "%u", show ? 1u : 0u);
}

// Overwrites the whole structure, so nothing the caller put there survives. The last field gets
// the value just past CONTROL_DIRECTLY_MAPPED_TERM.
void GmViewGetCustomizeInfo(FrameId frame, GmViewCustomizeInfo* create) {
    *create =
        GmViewCustomizeInfo{frame, 0, nullptr, nullptr, nullptr, CONTROL_DIRECTLY_MAPPED_TERM + 1};
}

void GmViewApplyCustomize(FrameId, uint32_t customizeIndex) {
    StubRecordf("GmViewApplyCustomize", "%u", customizeIndex);
}

// The two flags are left out of the record; a test can check only which window preference was
// applied.
void DialogApplyWindowPref(FrameId, bool, bool, uint32_t windowPref) {
    StubRecordf("DialogApplyWindowPref", "%u", windowPref);
}

// Shared by the window procedures below. Only creation is recorded, with the child code, so
// routine messages do not flood the record; every message, creation included, still gets the
// default frame handling.
static uint32_t GmMsgsStandIn(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
    return FrameDefProc(hdr, payload, out);
}

uint32_t OverlayProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsStandIn("OverlayProc", hdr, payload, out);
}

uint32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsStandIn("QuestCompleteProc", hdr, payload, out);
}

uint32_t UnlockBlurbProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsStandIn("UnlockBlurbProc", hdr, payload, out);
}

uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsStandIn("UiFrameQueueProc", hdr, payload, out);
}

// Records the item, quantity, bag and slot in parameter order and moves nothing, so item state is
// the same afterwards.
void GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
    StubRecordf("GmItemMove", "%u %u %u %u", item, quantity, bag, slot);
}

uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsStandIn("GmItemSplitProc", hdr, payload, out);
}
