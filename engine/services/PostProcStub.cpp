// Stand-in for post-processing: records its calls until the real passes exist; nothing is on and
// no render target exists, so a frame is drawn straight onto the screen.
#include "engine/services/PostProc.h"

#include "engine/gr/GrDevice.h"
#include "engine/gr/GrRender.h"
#include "platform/stub/Stub.h"

void PostProcEnable() {
    StubRecord("PostProcEnable");
}

void PostProcDisable() {
    StubRecord("PostProcDisable");
}

void PostProcFadeIn(float rate) {
    StubRecordf("PostProcFadeIn", "%g", double(rate));
}

void PostProcFadeOut(float rate) {
    StubRecordf("PostProcFadeOut", "%g", double(rate));
}

HGrTexture PostProcGetRenderTarget(uint32_t) {
    return nullptr;
}

uint32_t PostProcGetSetting() {
    return 0;
}

// Without post-processing the overlays (second list) are not drawn: they show the scene's copy.
void PostProcRender(const HGrModel* models, uint32_t count, const HGrModel*, uint32_t secondCount,
                    uint32_t flags, uint32_t clearColor) {
    StubRecordf("PostProcRender", "%u,%u,%u,%08x", count, secondCount, flags, clearColor);
    if (GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH | (flags ? uint32_t(GR_CLEAR_COLOR) : 0u), clearColor);
    if (count)
        GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceFlush(nullptr);
}

void PostProcReset() {
    StubRecord("PostProcReset");
}

void PostProcSetBloom(float amount, uint32_t addSmooth) {
    StubRecordf("PostProcSetBloom", "%g,%u", double(amount), addSmooth);
}

void PostProcSetEffectA(float a0, float a1) {
    StubRecordf("PostProcSetEffectA", "%g,%g", double(a0), double(a1));
}

void PostProcSetEffectB(float b0, float b1, float b2) {
    StubRecordf("PostProcSetEffectB", "%g,%g,%g", double(b0), double(b1), double(b2));
}

void PostProcSetEffectColor(float c, float strength, uint32_t rgb) {
    StubRecordf("PostProcSetEffectColor", "%g,%g,%06x", double(c), double(strength), rgb);
}

void PostProcUpdate(float) {}
