// qv/ui/controls/tests/CpsTextureDouble.h: the emblem drawing of the composite textures as the
// tabard tests see it: how many emblems it drew.
#pragma once
#include <cstdint>

#include "qv/composite/CpsTexture.h"

extern uint32_t g_cpsEmblemsDrawn;
