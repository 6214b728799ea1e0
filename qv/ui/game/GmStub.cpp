// Stand-in for the game view: records its calls until the real one exists.
#include "qv/ui/game/Gm.h"

#include "engine/frame/Frame.h"
#include "platform/stub/Stub.h"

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
