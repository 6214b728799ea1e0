// The post-processing's own implementation of what the screens reach: each call forwards.
#include "engine/services/PostProcScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/services/PostProc.h"

namespace {

// Lets screens drive post-processing through a replaceable interface: PostProcGetScreens returns
// whatever the slot holds, at first the forwarding object, whose methods pass their arguments on
// unchanged. The leading :: in each method is essential, as the plain name would find the method
// itself and recurse without end.
class CPostProcProgram final : public PostProcScreens {
public:
    uint32_t PostProcGetSetting() override { return ::PostProcGetSetting(); }
    void PostProcFadeIn(float smoothTime) override { ::PostProcFadeIn(smoothTime); }
    void PostProcFadeOut(float smoothTime) override { ::PostProcFadeOut(smoothTime); }
    void PostProcSetEffectA(float alpha, float zoom) override { ::PostProcSetEffectA(alpha, zoom); }
    void PostProcSetEffectColor(float tintAmount, uint32_t colour, float saturation) override {
        ::PostProcSetEffectColor(tintAmount, colour, saturation);
    }
    void PostProcAnimateBloom(float amount) override { ::PostProcAnimateBloom(amount); }
    void PostProcSetDistortion(float amplitude, float frequency, float speed) override {
        ::PostProcSetDistortion(amplitude, frequency, speed);
    }
};

CPostProcProgram s_postProcProgram;
// Declared after the program object because it is constructed from it, and statics in one source
// file are initialised in order.
TInterfaceSlot<PostProcScreens> s_postProcScreens{s_postProcProgram};

}   // namespace

PostProcScreens& PostProcGetScreens() {
    return s_postProcScreens.Get();
}

void PostProcSetScreens(PostProcScreens* screens) {
    s_postProcScreens.Set(screens);
}
