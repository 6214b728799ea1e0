// engine/services/PostProc.h: post-processing of the world frame: the scene is drawn into render
// targets and composed back onto the screen with bloom, motion blur, colour grading and a wave
// distortion, each faded in and out by springs under one fade level. The owner of the world view
// calls PostProcUpdate and then PostProcRender every frame. Render thread only.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrModel = HHandle;
using HGrTexture = HHandle;

// Switches post-processing on when the device can draw into textures of any size and has 32 MiB
// of video memory, and makes its render targets; PostProcGetSetting answers 1 until shut-down.
void PostProcInitialize();
// Frees the passes and the render targets and returns every effect to its base.
void PostProcShutdown();
uint32_t PostProcGetSetting();
// Every effect to its base (fade, bloom, motion blur, grading); the targets stay.
void PostProcReset();

// The base values, which apply while no faded effect runs.
void PostProcSetBloom(float amount, uint32_t addSmooth);   // addSmooth: screen-blend the bloom
// colour: an ARGB word whose red, green and blue bytes make the tint.
void PostProcSetBaseColor(float tintAmount, uint32_t colour, float saturation);

// The fade level scales the effects below; smooth times in seconds (0 fades out at once).
void PostProcFadeIn(float smoothTime);
void PostProcFadeOut(float smoothTime);
// Faded effects: each sets its springs' targets and runs until a fade-out ends.
void PostProcAnimateBloom(float amount);
void PostProcSetEffectA(float alpha, float zoom);   // motion blur
void PostProcSetEffectColor(float tintAmount, uint32_t colour, float saturation);
void PostProcSetDistortion(float amplitude, float frequency, float speed);

void PostProcUpdate(float seconds);
// Clears (colour too when clearColour is non-zero) and draws the models, through the passes while
// an effect runs; then the overlays, models that show render target 3 (the scene's copy) and so
// are drawn only while post-processing runs.
void PostProcRender(const HGrModel* models, uint32_t count, const HGrModel* overlays,
                    uint32_t overlayCount, uint32_t clearColour, uint32_t colour);
// The texture of a render target (1 to 4), null before it exists.
HGrTexture PostProcGetRenderTarget(uint32_t index);
