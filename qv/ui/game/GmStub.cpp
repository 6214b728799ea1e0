// Stand-in for the game view: records its calls until the real one exists.
#include "qv/ui/game/Gm.h"

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "platform/stub/Stub.h"

void GmCamConstruct() {
    StubRecord("GmCamConstruct");
}

void GmContextCreate() {
    StubRecord("GmContextCreate");
}

void GmContextDestroy() {
    StubRecord("GmContextDestroy");
}

void GmContextUpdate() {
    StubRecord("GmContextUpdate");
}

void GmCamSetFov(float fov) {
    StubRecordf("GmCamSetFov", "%g", double(fov));
}

void GmCamSetRotationSpeed(float speed) {
    StubRecordf("GmCamSetRotationSpeed", "%g", double(speed));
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

void GmCameraGetOrbitPose(const float ground[2], float yaw, Vector3* eye, Vector3* target) {
    StubRecordf("GmCameraGetOrbitPose", "%g %g %g", double(ground[0]), double(ground[1]),
                double(yaw));
    *target = {ground[0], ground[1], -80.0f};
    *eye = {ground[0], ground[1] - 400.0f, -80.0f};
}
