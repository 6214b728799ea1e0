// Stand-in for the placed models of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands.
#include "engine/map/props/Props.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Props {
    uint32_t unused = 0;
};

Props* PropsCreate(const RectF& rect) {
    StubRecord("PropsCreate");
    return new Props;
}

Props* PropsLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("PropsLoad", "%u", bytes);
    return new Props;
}

bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest) {
    StubRecordf("PropsBloat", "%u", bytes);
    return true;
}

void PropsDestroy(Props* props) {
    ASSERT(props);
    StubRecord("PropsDestroy");
    delete props;
}

void PropsSetFadeEnabled(Props* props, uint32_t enabled) {
    StubRecordf("PropsSetFadeEnabled", "%u", enabled);
}

void PropsSetDetailLevel(uint32_t level) {
    StubRecordf("PropsSetDetailLevel", "%u", level);
}

void PropsUpdateCamera(Props* props, const Vector3& eye, const Vector3& target,
                       float viewDistance) {
    StubRecordf("PropsUpdateCamera", "%g", double(viewDistance));
}

void PropsRenderFrame(Props* props, uint32_t mode, float seconds, uint32_t frameCount,
                      TArray<HHandle>* models, TArray<HHandle>* extra) {
    StubRecordf("PropsRenderFrame", "%u %u", mode, models->Count());
}
