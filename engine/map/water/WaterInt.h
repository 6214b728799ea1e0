// engine/map/water/WaterInt.h: the water object inside the water module.
#pragma once
#include <cstdint>
#include <string>

#include "base/rtl/Handle.h"
#include "engine/map/water/Water.h"

struct Water {
    uint32_t constants[4] = {};   // waterAbsorption, waterFresnel, waterPattern, waterSpecularColor
    uint32_t allowed[WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    uint32_t colour1 = 0xC0C0C0C0u;
    float radius = 28072.0f;
    HHandle material[WATER_NOISE_LAYERS] = {};
    HHandle model = nullptr;
    std::u16string noiseNames[WATER_NOISE_LAYERS];
    std::u16string patternName;
    std::u16string perturbationName;
    uint32_t reflectQuality = 0;
    float z = 0;
    uint32_t technique = WATER_TECHNIQUE_UNCHOSEN;
    HHandle textureColour = nullptr;
    HHandle textureFresnel = nullptr;
    HHandle textureNoise[WATER_NOISE_LAYERS] = {};
    HHandle texturePattern = nullptr;
    HHandle texturePerturbation = nullptr;
    HHandle textureSpecular = nullptr;
    HHandle target = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0;
    uint32_t visible = 0;
};

// The material of a technique (noise layer `layer` for technique 1); null when it cannot be made.
HHandle WaterMakeMaterial(const Water* water, uint32_t technique, uint32_t layer);
