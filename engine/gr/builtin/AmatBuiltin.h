// engine/gr/builtin/AmatBuiltin.h: the built-in material data of models and the terrain, made by
// the amat program (tools/amat) at build time (target amatbuiltin): material blocks ("AMAT": a
// "GRMT" header and one "DX9S" technique "high" of one ps_1_1 pass over a generated vertex
// shader) and the glow program (a ps_1_1 token stream). Constant data; any thread.
#pragma once
#include <cstdint>

struct AmatBuiltinData {
    const uint8_t* bytes;
    uint32_t size;
};

// The model materials by layer count and kind; the shader of each, with t0 the base texture
// (opacity in the lower half of its alpha, glow strength in the upper half), t1 the glow texture
// and v0 the vertex colour:
//   A  2 layers, opaque: t0 v0 + t1 saturate(2 (t0.a - 0.5)), alpha 1
//   B  as A with the base doubled: 2 t0 v0 + ...
//   C  as A with alpha saturate(2 t0.a) grModelColor.a, blended over the frame
//   D  as C with the base doubled
//   E  3 layers: as D, the colour then times 2 t2
// C, D and E read the named constant "grModelColor" (register c0).
enum : uint32_t {
    AMAT_MODEL_A,
    AMAT_MODEL_B,
    AMAT_MODEL_C,
    AMAT_MODEL_D,
    AMAT_MODEL_E,
    AMAT_MODEL_MATERIALS,
};
extern const AmatBuiltinData g_amatModelMaterials[AMAT_MODEL_MATERIALS];

// The terrain's materials. The plain ones, each one ps_1_1 pass: detailed chunks take (T, T, T, L)
// with T the tile atlas on coordinate sets 0-2 and L the light map on set 3, composed chunks
// (C, L) on set 0. Colour lerp(c0 base, c1 base, L.a) with base the atlas layers blended by their
// alpha (or C), c0 "lightDiffusePlusAmbient" and c1 "lightAmbient"; alpha 1.
// The shining ones add a second pass to the plain one (a vs_1_1 and a ps_1_1 program, added to
// the frame): the cube map K at the eye's reflection times the shine, which fades out as the
// ground rises through the shine height ("trnShinyHeight", "trnShinyStep", "trnShinyStrength",
// "trnConst0") and in the haze ("grHazeParams", "grHazeHeight"). The SHINE forms take the shine
// texture S as a normal map tiled over the world
// ("trnShinyScale", "trnNScale"): (T, T, T, L, S, K) and (C, L, S, K); the CHEAP forms reflect
// about the ground's own normal: (T, T, T, L, K) and (C, L, K). The cube map is the last texture.
enum : uint32_t {
    AMAT_TERRAIN_DETAILED,
    AMAT_TERRAIN_LORES,
    AMAT_TERRAIN_DETAILED_SHINE,
    AMAT_TERRAIN_DETAILED_SHINE_CHEAP,
    AMAT_TERRAIN_LORES_SHINE,
    AMAT_TERRAIN_LORES_SHINE_CHEAP,
    AMAT_TERRAIN_MATERIALS,
};
extern const AmatBuiltinData g_amatTerrainMaterials[AMAT_TERRAIN_MATERIALS];

// The water's material for devices that run programs: one pass over four textures (the crossed
// waves, the reflection target, the fresnel ramp, the pattern) through three texture transforms
// (the waves', the reflection's projection, the pattern's), reading the named constants
// "waterPattern", "waterAbsorption", "waterFresnel" and the renderer's own.
extern const AmatBuiltinData g_amatWaterMaterial;

// The impostor quads' material (one texture, the snapshot's sheet, through texture matrix 0; a
// vs_1_1 and a ps_1_1 program, technique "medium"): the snapshot premultiplied by its alpha and
// hazed by the height haze, reading "grWorldViewProj", "grWorld", "grWorldView", "grTexTrans0",
// "grHazeHeight", "grHazeParams" and "grHazeColor".
extern const AmatBuiltinData g_amatImpostorMaterial;

// The glow program (program kind 0): colour t1 v0 + t0 saturate(2 (t1.a - 0.5)), alpha
// saturate(2 t1.a) grConstColor.a. Its constants in register order from c0: the names below.
constexpr uint32_t AMAT_MODEL_GLOW_CONSTANTS = 12;
extern const AmatBuiltinData g_amatModelGlowProgram;
extern const char* const g_amatModelGlowConstants[AMAT_MODEL_GLOW_CONSTANTS];

// The sky's materials (program kind: a vs_1_1 and a ps_1_1 program each, technique "high"):
//   DOME_1   t0 ramp, t1 clouds: the ramp premultiplied, the clouds over it by their alpha
//   DOME_2   t0, t2 ramps and t1, t3 clouds of two layers cross-faded by skyBlendWeights0.w
//   INNER_1  t0 overlay over the haze colour by the haze ramp, premultiplied over the frame
//   INNER_2  t0, t1 overlays cross-faded likewise
// The vertex programs read "grWorldViewProj" (c0..c3), "skyCloudScroll1" (the inner dome's
// "skyCloudScroll2") in c4, "skyHazeScale" in c5 and, for the inner dome, "grHazeColor" in c6;
// the dome's haze ramp (its vertex grey) x skyHazeScale.x + skyHazeScale.y is its fog.
enum : uint32_t {
    AMAT_SKY_DOME_1,
    AMAT_SKY_DOME_2,
    AMAT_SKY_INNER_1,
    AMAT_SKY_INNER_2,
    AMAT_SKY_MATERIALS,
};
extern const AmatBuiltinData g_amatSkyMaterials[AMAT_SKY_MATERIALS];

// The post-processing passes (a vs_1_1 and a ps_1_1 program each, technique "high", one pass over
// the unit quad mapped to the screen; textures clamped):
//   DOWNSAMPLE    t0..t3 one source: the mean of a 4 x 4 texel block times its luminance
//   BLUR_X, _Y    t0..t3 one source: a four-tap blur along one axis, "BlurParams" (c0)
//   BLOOM_ADD     t0 scene, t1 bloom: scene + 2 bloom "BloomAmount"
//   BLOOM_SCREEN  the same screen-blended
//   SATURATION    the scene graded by "PostProcSaturation", plus the bloom
//   TINT          as SATURATION, then tinted by "PostProcTintColor" and "...Comp" (t2: the scene)
//   DISTORTION    as TINT, drawn on a grid whose vertices "DistortAFT" moves
//   COPY          t0 unchanged, read by the nearest texel
//   MOTION_BLUR   t0 zoomed by "MotionBlur", blended by its alpha
// The composite passes read their pixel constants from c0 ("BloomAmount"), c1
// ("PostProcSaturation"), c2 ("PostProcTintColor") and c3 ("PostProcTintColorComp"); the vertex
// programs "ScreenDimsInv" for the texel centres.
enum : uint32_t {
    AMAT_POSTPROC_DOWNSAMPLE,
    AMAT_POSTPROC_BLUR_X,
    AMAT_POSTPROC_BLUR_Y,
    AMAT_POSTPROC_BLOOM_ADD,
    AMAT_POSTPROC_BLOOM_SCREEN,
    AMAT_POSTPROC_SATURATION,
    AMAT_POSTPROC_TINT,
    AMAT_POSTPROC_DISTORTION,
    AMAT_POSTPROC_COPY,
    AMAT_POSTPROC_MOTION_BLUR,
    AMAT_POSTPROC_MATERIALS,
};
extern const AmatBuiltinData g_amatPostProcMaterials[AMAT_POSTPROC_MATERIALS];

// The ground cover's materials (a vs_1_1 and a ps_1_1 program each, technique "high") over the
// atlas t0 and the terrain's light map t1 (its coordinates from view-space positions through
// texture transform 0), for merged clusters in world space. The vertex program sways each vertex
// by the squared length of its normal with "znAfs" (amplitude, spread, 0, phase) and "znConst1"
// to "znConst3"; the colour is the atlas lit by "lightDiffusePlusAmbient" (LIT: towards
// "lightAmbient" by the light map's alpha), alpha the atlas's times "grModelColor". The second
// variant of each is alpha-tested and opaque instead of blended. Both faces are drawn.
enum : uint32_t {
    AMAT_GROUND_PLAIN,
    AMAT_GROUND_PLAIN_2,
    AMAT_GROUND_LIT,
    AMAT_GROUND_LIT_2,
    AMAT_GROUND_MATERIALS,
};
extern const AmatBuiltinData g_amatGroundMaterials[AMAT_GROUND_MATERIALS];

// The skill icons' materials (one ps_1_1 pass, technique "medium", blended over the frame): t0 the
// icon on coordinate set 0, premultiplied by its alpha, with t1 the frame art on set 1 laid over it
// by the art's alpha; alpha "grModelColor".a. GREY takes the premultiplied icon to a quarter of its
// colour plus three quarters of its luminance (0.2125, 0.7154, 0.0721) before the art, and binds a
// third texture, a solid grey, for devices that draw without programs.
enum : uint32_t {
    AMAT_SKILL_ICON,
    AMAT_SKILL_ICON_GREY,
    AMAT_SKILL_ICON_MATERIALS,
};
extern const AmatBuiltinData g_amatSkillIconMaterials[AMAT_SKILL_ICON_MATERIALS];
