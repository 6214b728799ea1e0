// engine/services/PostProc.h: post-processing of the rendered scene: its switch, fades, bloom and
// colour effects, and the pass that draws the scene's models through its render targets. Main
// context thread. A stand-in for now (PostProcStub.cpp): it records its calls.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrModel = HHandle;
using HGrTexture = HHandle;

void PostProcEnable();
void PostProcDisable();
void PostProcFadeIn(float rate);
void PostProcFadeOut(float rate);
// The texture of a post-processing render target, null before it exists.
HGrTexture PostProcGetRenderTarget(uint32_t index);
uint32_t PostProcGetSetting();
void PostProcRender(const HGrModel* models, uint32_t count, const HGrModel* second,
                    uint32_t secondCount, uint32_t flags, uint32_t clearColor);
void PostProcReset();
void PostProcSetBloom(float amount, uint32_t addSmooth);
void PostProcSetEffectA(float a0, float a1);
void PostProcSetEffectB(float b0, float b1, float b2);
void PostProcSetEffectColor(float c, float strength, uint32_t rgb);
void PostProcUpdate(float seconds);
