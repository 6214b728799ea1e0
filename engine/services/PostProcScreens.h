// engine/services/PostProcScreens.h: the post-processing's faded effects as the game's screens
// reach them. One interface: its program implementation forwards to the post-processing, the fake
// of engine/services/tests/support records the calls. Main context thread; the installed interface
// is not owned.
#pragma once
#include <cstdint>

class PostProcScreens {
public:
    // 1 while post-processing runs.
    virtual uint32_t PostProcGetSetting() = 0;
    // The fade level over the effects, smooth times in seconds; then the faded effects: motion
    // blur, tint (colour an ARGB word) and the wave distortion.
    virtual void PostProcFadeIn(float smoothTime) = 0;
    virtual void PostProcFadeOut(float smoothTime) = 0;
    virtual void PostProcSetEffectA(float alpha, float zoom) = 0;
    virtual void PostProcSetEffectColor(float tintAmount, uint32_t colour, float saturation) = 0;
    virtual void PostProcSetDistortion(float amplitude, float frequency, float speed) = 0;
    // The cinematic client's bloom, towards an amount.
    virtual void PostProcAnimateBloom(float amount) = 0;

protected:
    ~PostProcScreens() = default;
};

PostProcScreens& PostProcGetScreens();
// Tests install their fake; null puts the program's post-processing back.
void PostProcSetScreens(PostProcScreens* screens);
