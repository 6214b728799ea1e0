// Stand-ins for the texts over agents: party tags, speech bubbles and the floating texts: each
// records its calls (platform/stub/Stub.h).
#include "qv/ui/game/agenttext/AtWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t AtPartyTagProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtPartyTagProc", hdr, payload, out);
}

uint32_t AtSpeechProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtSpeechProc", hdr, payload, out);
}

uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtFloatProc", hdr, payload, out);
}

uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtModelNumberProc", hdr, payload, out);
}

uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtModelTextProc", hdr, payload, out);
}

uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtNameProc", hdr, payload, out);
}

// The view updates the texts every frame: the stand-in records the first update after start or
// after a shutdown, so that a running world adds nothing to the record (nor takes from the heap).
static bool s_atUpdating;   // the game view's thread only

void AtUpdate(float elapsed) {
    if (s_atUpdating)
        return;
    s_atUpdating = true;
    StubRecordf("AtUpdate", "%.3f", double(elapsed));
}

void AtPartyReset() {
    StubRecord("AtPartyReset");
}

void AtShutdown() {
    s_atUpdating = false;
    StubRecord("AtShutdown");
}
