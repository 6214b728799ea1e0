// Stand-in for the game view: records its calls until the real one exists.
#include "qv/ui/game/Gm.h"

#include "engine/frame/Frame.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/GmCam.h"

void GmContextCreate() {
    StubRecord("GmContextCreate");
}

void GmContextDestroy() {
    StubRecord("GmContextDestroy");
}

void GmContextUpdate() {
    StubRecord("GmContextUpdate");
}

uint32_t GmView(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecordf("GmView", "create %u",
                    uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(payload))));
        FrameMsgRegister(hdr->frameId, UI_MSG_MARKER_FOCUS);
        return 0;
    }
    // The view focus moved to a map marker: the camera looks at it.
    if (hdr->msgId == UI_MSG_MARKER_FOCUS) {
        if (payload)
            GmCamSetMarker(*static_cast<const uint32_t*>(payload));
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

void GmSkillIconCacheAcquire() {
    StubRecord("GmSkillIconCacheAcquire");
}

void GmSkillIconCachePreload(uint32_t count, const uint32_t* fileIds) {
    StubRecordf("GmSkillIconCachePreload", "%u %u", count, count ? fileIds[0] : 0u);
}

void GmSkillIconCacheTrim() {
    StubRecord("GmSkillIconCacheTrim");
}

void GmSkillIconCacheRelease() {
    StubRecord("GmSkillIconCacheRelease");
}
