// The water's materials in the renderer's stage codes: each technique combines its textures
// through the model's texture matrices (slot 0 the scrolled base, slot 1 the screen projection of
// the reflection, slot 2 the scrolled pattern, slot 3 the sun's highlight). The disc has no
// coordinates of its own: every stage reads the view-space position through its slot. Devices
// that run programs draw techniques 3 and 4 with a built-in material file.
#include "base/rtl/Assert.h"
#include "engine/gr/GrMaterial.h"
#include "engine/map/water/WaterInt.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

constexpr uint32_t SORT_WATER = 5;
constexpr int32_t VIEW_POSITION = -1;
constexpr uint32_t OP_LOAD = 0, OP_MODULATE = 13, OP_BUMP = 23, OP_KEEP = 16;
constexpr uint32_t BLEND_ALPHA = 7;
constexpr uint32_t TEXTURE_ARGS = GR_STAGE_ARG_TEXTURE_COLOR | GR_STAGE_ARG_TEXTURE_ALPHA;
constexpr uint32_t PROJECTED = GR_TEXFLAG_PROJECTED | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;

struct Stages {
    uint32_t count = 0;
    uint32_t args[8] = {};
    HGrTexture textures[8] = {};
    uint32_t colorOps[8] = {}, alphaOps[8] = {}, flags[8] = {};
    int32_t arrays[8] = {}, slots[8] = {};

    void Add(HGrTexture texture, uint32_t colorOp, uint32_t alphaOp, int32_t slot,
             uint32_t stageFlags = 0) {
        args[count] = TEXTURE_ARGS;
        textures[count] = texture;
        colorOps[count] = colorOp;
        alphaOps[count] = alphaOp;
        flags[count] = stageFlags | (slot >= 0 ? GR_TEXFLAG_TRANSFORM : 0u);
        arrays[count] = VIEW_POSITION;
        slots[count] = slot;
        ++count;
    }
    HHandle Make(uint32_t passCount, const uint32_t stageCounts[]) const {
        const uint32_t blends[2] = {BLEND_ALPHA, BLEND_ALPHA};
        return GrMaterialCreatePasses(passCount, blends, stageCounts, count, args, textures,
                                      colorOps, alphaOps, flags, arrays, slots, 0, SORT_WATER);
    }
};

}   // namespace

HHandle WaterMakeMaterial(const Water* water, uint32_t technique, uint32_t layer) {
    switch (technique) {
        case 0: {
            const uint32_t op = OP_LOAD, flags = GR_TEXFLAG_TRANSFORM;
            const int32_t array = VIEW_POSITION, slot = 0;
            return GrMaterialCreate(1, &water->texturePattern, &op, &flags, &array, &slot, 0,
                                    SORT_WATER);
        }
        case 1: {
            // The reflection tinted by the absorption colour, then the pattern under the noise
            // layer of the moment.
            Stages s;
            s.Add(water->target, OP_LOAD, OP_LOAD, 1, PROJECTED);
            s.Add(water->textureColour, OP_MODULATE, OP_LOAD, -1);
            s.Add(water->texturePattern, OP_LOAD, OP_LOAD, 0);
            s.Add(water->textureNoise[layer], OP_MODULATE, OP_MODULATE, 2);
            const uint32_t counts[2] = {2, 2};
            return s.Make(2, counts);
        }
        case 2: {
            // The reflection shifted by the crossed waves, tinted; then the scrolled pattern.
            Stages s;
            s.Add(water->texturePerturbation, OP_BUMP, OP_KEEP, 2);
            s.Add(water->target, OP_LOAD, OP_LOAD, 1, PROJECTED);
            s.Add(water->textureColour, OP_MODULATE, OP_LOAD, -1);
            s.Add(water->texturePattern, OP_LOAD, OP_LOAD, 2);
            const uint32_t counts[2] = {3, 1};
            return s.Make(2, counts);
        }
        case 3:
        case 4: {
            // The device runs programs but not the renderer's own: the built-in material file
            // reads the same textures through the waves', the reflection's and the pattern's
            // transforms in one pass (the sun's highlight is left out).
            const HGrTexture textures[4] = {water->texturePerturbation, water->target,
                                            water->textureFresnel, water->texturePattern};
            const uint32_t slots[3] = {2, 1, 0};
            return GrMaterialCreateBinary(g_amatWaterMaterial.size, g_amatWaterMaterial.bytes, 4,
                                          textures, 3, slots, 0);
        }
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_technique'");
            return nullptr;
    }
}
