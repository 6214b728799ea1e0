// engine/model/MdlTex.h: the textures and materials of model files: the textures a file's
// materials sample and the shared stand-in textures and materials (MdlTex.cpp), the composition
// of one file material into one renderer material (MdlMaterial.cpp), and the material sets that
// models of one file share per key (MdlMaterialSet.cpp). Runs on the thread that owns the
// models; no locks.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/List.h"
#include "engine/gr/GrMaterial.h"
#include "engine/model/MdlLoad.h"

struct ModelEffectTable;
struct AmetEffect;
struct AmetReplacement;

constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;
constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;
constexpr uint32_t MDL_PATH_CHARS = 260;

// ---- Shared textures and materials ----
enum : uint32_t {
    MDLTEX_TEX_TRANSPARENT,   // 0x00000000
    MDLTEX_TEX_DEFAULT,       // 0xff300000: a texture name out of range
    MDLTEX_TEX_WHITE,
    MDLTEX_TEX_TRANSLUCENT_RED,
    MDLTEX_TEX_TRANSLUCENT_GREEN,
    MDLTEX_TEX_TRANSLUCENT_BLUE,
    MDLTEX_TEX_RED,
    MDLTEX_TEX_GREEN,
    MDLTEX_SHARED_TEXTURES,
};
enum : uint32_t {
    MDLTEX_MTL_RED,
    MDLTEX_MTL_GREEN,
    MDLTEX_MTL_WHITE,
    MDLTEX_MTL_EFFECT_GEOSET,
    MDLTEX_MTL_DEFAULT,   // where an effect entry is missing
    MDLTEX_MTL_TRANSLUCENT_RED,
    MDLTEX_MTL_TRANSLUCENT_GREEN,
    MDLTEX_MTL_TRANSLUCENT_BLUE,
    MDLTEX_MTL_FLAT,
    MDLTEX_SHARED_MATERIALS,
};

// Makes the shared textures, materials and the glow program; once until MdlTexShutdown.
void MdlTexInitialize();
bool MdlTexIsInitialized();
// The module keeps its reference; callers that keep one take a new handle.
HGrTexture MdlTexGetSharedTexture(uint32_t which);
HGrMaterial MdlTexGetSharedMaterial(uint32_t which);
HGrMaterialProgram MdlTexGetGlowProgram();

// Loads what the file's materials sample and fills the model's empty blit slots with the file's
// slot textures (modelFlags bit 0: the file's slot textures are never loaded; bit 0x80 goes on
// to the textures' flags).
void MdlTexLoadTextures(ModelGeometry* fileData, HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS],
                        uint32_t modelFlags);
// A texture named inside a model file; relative names of a loose file start at its folder.
HGrTexture MdlTexLoadTexture(const char16_t* modelFile, const char16_t* texturePath, bool cube,
                             uint32_t flags);
// The texture with its mip levels from 1 on tinted red, green and blue (DXT files only; anything
// else gives the white texture).
HGrTexture MdlTexLoadViewTexture(const char16_t* modelFile, const char16_t* texturePath);
// A white 4 x 4 DXT1 texture of 3 levels.
HGrTexture MdlTexCreatePlaceholderTexture(uint32_t flags);
// The path of a name inside a model file: a relative name of a loose file (not an archive
// pseudo path) joins the file's folder, made full; else the name as it stands.
// False when it does not fit a path.
bool MdlTexBuildPath(const char16_t* modelFile, const char16_t* name, char16_t* dest,
                     uint32_t destChars);

// ---- Material composition ----
// The material mode (ModelSetMaterialMode) selects shader variants (0 base, else the second
// variant); materials from files get flag 0x4000 while it is 0.
uint32_t ModelGetMaterialMode();
// Whether ModelForceBasicMaterials holds requests.
bool ModelBasicMaterialsForced();

uint32_t MdlTexTranslucentSort(uint32_t sort, uint32_t firstOp);
HGrMaterial MdlTexCreateLayers(uint32_t count, const HGrTexture textures[], const uint32_t texOps[],
                               const uint32_t layerFlags[], const int32_t texcoords[],
                               const int32_t matrices[], uint32_t flags, uint32_t sort);
HGrTexture MdlTexResolveTexRef(uint32_t pathWord, uint32_t slotWord, const HGrTexture* baseTextures,
                               uint32_t pathCount, const HGrTexture* blitTextures);

HGrMaterial MdlTexComposeLayered(const ModelGeometry* fileData, const MdlLayeredMtl& mtl,
                                 uint32_t firstLayer, uint32_t effectKey,
                                 const ModelEffectTable* effectTable,
                                 const HGrTexture* blitTextures, uint32_t texAnimCount,
                                 uint32_t requestFlags, uint32_t* setFlags);
HGrMaterial MdlTexComposeTranslucentLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                            const MdlLayeredMtl& mtl,
                                            const HGrTexture* blitTextures, uint32_t texAnimCount,
                                            uint32_t requestFlags, uint32_t* setFlags);
HGrMaterial MdlTexComposeMarkerLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                       const HGrTexture* blitTextures, const MdlLayeredMtl& mtl,
                                       uint32_t requestFlags);
HGrMaterial MdlTexComposeBasicLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                      const MdlLayeredMtl& mtl);
// effectEntry receives the replacement that applied, or null.
HGrMaterial MdlTexComposeBinary(const ModelGeometry* fileData, const MdlBinaryMtl& mtl,
                                const HGrTexture* blitTextures, uint32_t requestFlags,
                                uint32_t effectKey, const ModelEffectTable* effectTable,
                                const AmetReplacement** effectEntry);
HGrMaterial MdlTexComposeBasicBinary(const ModelGeometry* fileData, const MdlBinaryMtl& mtl);

// ---- Material sets ----
// Reserved set kinds; any other kind is an effect key.
constexpr uint32_t MDL_MTLSET_TRANSLUCENT = 1;
constexpr uint32_t MDL_MTLSET_MARKER = 2;
constexpr uint32_t MDL_MTLSET_BASIC_VIEW = 0xFFFFFFFFu;   // -1
constexpr uint32_t MDL_MTLSET_FLAT_VIEW = 0xFFFFFFFEu;    // -2
// An unreferenced set lingers this many purge ticks.
constexpr int32_t MDL_MTLSET_LINGER = 1000000;

// Set flags that a set adds to its model's flags.
enum : uint32_t {
    MDL_MTLSET_FLAG_TINT = 0x1000,
    MDL_MTLSET_FLAG_EFFECT_MATRIX = 0x800,
    MDL_MTLSET_FLAG_COLOR3 = 0x20000000,
};

struct ModelMtlSet {
    TLink fileLink;   // first: the geometry's list is made before this type is known
    TLink purgeLink;
    uint32_t kind;
    HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS];
    uint32_t requestFlags;
    uint32_t setFlags;
    uint32_t mtlCount;   // layered materials first, then binary materials
    HGrMaterial* mtls;
    uint32_t* firstConst;
    uint32_t* endConst;
    const AmetReplacement** effects;
    const ModelEffectTable* effectTable;
    TArray<uint32_t> animConsts;   // indices into the file's binary material constants
    uint32_t refCount;
    int32_t purgeStamp;
};

// The request flags of a model's flags.
uint32_t MdlMtlSetRequestFlags(uint32_t modelFlags);
// Finds or builds the set of the key and makes it the model's (*modelSet), releasing the one it
// had; the set flags move between *modelFlags and the sets.
void ModelMtlSetAcquire(ModelGeometry* fileData, uint32_t kind,
                        const HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS], uint32_t texAnimCount,
                        ModelMtlSet** modelSet, uint32_t* modelFlags);
void ModelMtlSetRelease(ModelGeometry* fileData, ModelMtlSet* set);
void ModelMtlSetPurge(int32_t ticks);
void ModelMtlSetFlush();
void ModelMtlSetFree(ModelMtlSet* set);
uint32_t MdlMtlSetPurgeCount();

// The four effect ids of a model, largest first, 0 for empty entries, and their key.
bool MdlTexInsertEffectId(uint8_t ids[4], uint32_t id);
bool MdlTexRemoveEffectId(uint8_t ids[4], uint32_t id);
uint32_t MdlTexEffectKey(const uint8_t ids[4]);
