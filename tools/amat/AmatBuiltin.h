// tools/amat/AmatBuiltin.h: the built-in material data of models and the terrain, made by the
// amat program at build time (target amatbuiltin): seven material blocks ("AMAT": a "GRMT" header
// and one "DX9S" technique "high" of one ps_1_1 pass over a generated vertex shader) and the glow
// program (a ps_1_1 token stream). Constant data; any thread.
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

// The terrain's plain materials, each one ps_1_1 pass: detailed chunks take (T, T, T, L) with T
// the tile atlas on coordinate sets 0-2 and L the light map on set 3, composed chunks (C, L) on
// set 0. Colour lerp(c0 base, c1 base, L.a) with base the atlas layers blended by their alpha
// (or C), c0 "lightDiffusePlusAmbient" and c1 "lightAmbient"; alpha 1.
enum : uint32_t {
    AMAT_TERRAIN_DETAILED,
    AMAT_TERRAIN_LORES,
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
