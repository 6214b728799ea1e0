// The textures of model files and the shared stand-in textures, materials and glow program.
#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTextureCube.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/MdlTex.h"
#include "engine/model/amet/Amet.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

// Turns the texture names in a model file into loaded textures and owns a small shared set of
// solid textures, one-layer materials and the glow program. MdlTexLoadTextures walks the file's
// materials, and LoadLayerTexture puts each result in the ModelGeometry, where later calls for the
// same file find it again; models get duplicates in their blit slots. Names pass through
// MdlTexBuildPath before an ordinary or a view texture is loaded. The shared set lives in s_shared
// between MdlTexInitialize and MdlTexShutdown, and the view textures' fallback needs it.
constexpr uint32_t s_sharedColors[MDLTEX_SHARED_TEXTURES] = {
    0x00000000, 0xff300000, 0xffffffff, 0x60ff0000, 0x6000ff00, 0x600000ff, 0xffff0000, 0xff00ff00,
};

// The shared one-layer materials: texture, op, layer flags, material flags.
struct CSharedMaterial {
    // texture is an index into s_shared.textures, turned into a handle only when MdlTexInitialize
    // builds the material.
    uint32_t texture, op, layerFlags, flags;
};
constexpr CSharedMaterial s_sharedMaterials[MDLTEX_SHARED_MATERIALS] = {
    {MDLTEX_TEX_RED, 0, 0, 0x80},
    {MDLTEX_TEX_GREEN, 0, 0, 0x80},
    {MDLTEX_TEX_WHITE, 0, 0, 0x80},
    {MDLTEX_TEX_WHITE, 0, 0x400000, 0x80},
    {MDLTEX_TEX_WHITE, 0, 0x400062, 0x80},
    {MDLTEX_TEX_TRANSLUCENT_RED, 7, 0, 0x80},
    {MDLTEX_TEX_TRANSLUCENT_GREEN, 7, 0, 0x80},
    {MDLTEX_TEX_TRANSLUCENT_BLUE, 7, 0, 0x80},
    {MDLTEX_TEX_WHITE, 7, 0x1a, 0},
};

struct CMdlTexShared {
    bool initialized = false;
    // Entry i is made from s_sharedColors[i], so the colours must keep the order of the MDLTEX_TEX
    // values.
    HGrTexture textures[MDLTEX_SHARED_TEXTURES] = {};
    HGrMaterial materials[MDLTEX_SHARED_MATERIALS] = {};
    HGrMaterialProgram glowProgram = nullptr;
};
CMdlTexShared s_shared;

// Tint endpoints of the view textures' levels 1, 2 and 3 on.
constexpr uint16_t s_tints[3][2] = {{0xf800, 0xf000}, {0x07e0, 0x07d0}, {0x001f, 0x001e}};

// Replaces only the two 565 endpoints of each block and leaves indices and alpha alone, so the
// image's pattern survives in shades of the tint. DXT1 blocks are 8 bytes with the colour first;
// the 16-byte formats keep alpha in the first 8. level must be at least 1, since level - 1 picks
// the tint; level 3 and deeper share the last one.
void TintLevel(uint8_t* bits, uint32_t format, Coord2u dims, uint32_t level) {
    uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    uint32_t colorAt = format == GR_FORMAT_DXT1 ? 0 : 8;
    uint32_t blocks = ImgCalcFormatLevelSize(format, dims, level) / blockBytes;
    const uint16_t* tint = s_tints[level < 3 ? level - 1 : 2];
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t* color = bits + size_t(i) * blockBytes + colorAt;
        uint16_t c0 = tint[0], c1 = tint[1];
        // A three-colour DXT1 block keeps its mode with the endpoints the other way round.
        if (format == GR_FORMAT_DXT1 && BytesGetLe16(color) <= BytesGetLe16(color + 2)) {
            c0 = tint[1];
            c1 = tint[0];
        }
        BytesPutLe16(color, c0);
        BytesPutLe16(color + 2, c1);
    }
}

// Clearing the lowest set bit leaves nothing of a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero is refused explicitly.
bool IsPowerOfTwo(uint32_t value) {
    return value && !(value & (value - 1));
}

// A duplicate, so the caller can release its handle without taking the shared texture away.
HGrTexture NewWhite() {
    return GrTextureDuplicate(s_shared.textures[MDLTEX_TEX_WHITE]);
}

// Loads the slot or base texture of one layer or texture reference.
void LoadLayerTexture(ModelGeometry* fileData, uint32_t pathWord, uint32_t slotWord,
                      uint32_t slotFlags, uint32_t baseFlags, uint32_t modelFlags,
                      HGrTexture* blitTextures) {
    // The low seven bits pick the path and bit 0x80 marks a cube map: 0x83 is path 3 as a cube. An
    // index past the name table loads nothing.
    uint32_t pathIndex = pathWord & 0x7f;
    uint32_t pathCount = fileData->m_textureNames.count;
    if (pathIndex >= pathCount)
        return;
    bool cube = pathWord & 0x80;
    const char16_t* const* names = fileData->m_textureNames.names;
    // Values 6 to 31 name no blit slot and lead to the base texture below. Bit 0x20 asks for a
    // second texture from the next path: 0x22 with path 3 is slot 2, with path 4 as its second.
    uint32_t slot = slotWord & 0x1f;
    if (slot < MODEL_NUM_TEX_BLITIDS) {
        // A texture already in the model's slot wins, whether the caller supplied it or an earlier
        // layer filled it; the file's own texture is then not even loaded.
        if (blitTextures[slot])
            return;
        // The first reference to a slot settles its path and flags for the file. A failed load
        // stays null and is tried again at the next reference.
        if (!fileData->m_slotTexs[slot] && !(modelFlags & 1))
            fileData->m_slotTexs[slot] =
                MdlTexLoadTexture(fileData->m_name, names[pathIndex], cube, slotFlags);
        if ((slotWord & 0x20) && !fileData->m_slotTexs2[slot] && pathIndex + 1 < pathCount)
            fileData->m_slotTexs2[slot] =
                MdlTexLoadTexture(fileData->m_name, names[pathIndex + 1], false, 0);
        // The file keeps its handle and the model gets its own, so either can be released first.
        if (fileData->m_slotTexs[slot])
            blitTextures[slot] = GrTextureDuplicate(fileData->m_slotTexs[slot]);
        return;
    }
    // Kept per path, not per layer, so layers naming the same path share one texture and the first
    // one's flags hold. MdlTexLoadTextures must have sized the array beforehand.
    if (!fileData->m_baseTexs[pathIndex])
        fileData->m_baseTexs[pathIndex] =
            MdlTexLoadTexture(fileData->m_name, names[pathIndex], cube, baseFlags);
}

}   // namespace

bool MdlTexIsInitialized() {
    return s_shared.initialized;
}

// The textures come first because the materials are composed from them.
void MdlTexInitialize() {
    ASSERT_TEXT(!s_shared.initialized, "!s_texInitialized");
    s_shared.initialized = true;
    for (uint32_t i = 0; i < MDLTEX_SHARED_TEXTURES; ++i)
        s_shared.textures[i] = GrTextureCreateSolid(&s_sharedColors[i]);
    for (uint32_t i = 0; i < MDLTEX_SHARED_MATERIALS; ++i) {
        const CSharedMaterial& m = s_sharedMaterials[i];
        int32_t texcoord = 0, matrix = 0;
        // With a count of 1, the addresses of single values serve as the arrays MdlTexCreateLayers
        // expects.
        s_shared.materials[i] = MdlTexCreateLayers(1, &s_shared.textures[m.texture], &m.op,
                                                   &m.layerFlags, &texcoord, &matrix, m.flags, 0);
    }
    s_shared.glowProgram =
        GrMaterialProgramCreate(0, g_amatModelGlowProgram.size, g_amatModelGlowProgram.bytes,
                                AMAT_MODEL_GLOW_CONSTANTS, g_amatModelGlowConstants);
}

// Clears the handles and the flag as well, so MdlTexInitialize can run again afterwards.
void MdlTexShutdown() {
    for (HGrTexture& texture : s_shared.textures)
        HandleReleaseAndClear(&texture);
    for (HGrMaterial& material : s_shared.materials)
        HandleReleaseAndClear(&material);
    HandleReleaseAndClear(&s_shared.glowProgram);
    s_shared.initialized = false;
    MdlTexLoadEffectTables(0, nullptr);
    ModelMtlSetFlush();
}

HGrTexture MdlTexGetSharedTexture(uint32_t which) {
    ASSERT(which < MDLTEX_SHARED_TEXTURES);
    return s_shared.textures[which];
}

HGrMaterial MdlTexGetSharedMaterial(uint32_t which) {
    ASSERT(which < MDLTEX_SHARED_MATERIALS);
    return s_shared.materials[which];
}

HGrMaterialProgram MdlTexGetGlowProgram() {
    return s_shared.glowProgram;
}

// folder stays empty for an archive pseudo path or an overlong model path, and the name is then
// copied unchanged, as an absolute name is. Otherwise d:\art\tree.mdl with bark.dds gives
// d:\art\bark.dds.
bool MdlTexBuildPath(const char16_t* modelFile, const char16_t* name, char16_t* dest,
                     uint32_t destChars) {
    char16_t folder[MDL_PATH_CHARS] = {};
    if (!ExtractArchiveFileId(modelFile, nullptr) && StrLen(modelFile) < MDL_PATH_CHARS)
        PathRemoveFileName(folder, modelFile, MDL_PATH_CHARS);
    if (!folder[0] || !OsPathIsRelative(name)) {
        if (StrLen(name) >= destChars)
            return false;
        StrCopy(dest, name, destChars);
        return true;
    }
    // The 2 covers a separator and the terminator.
    if (StrLen(folder) + StrLen(name) + 2 > MDL_PATH_CHARS)
        return false;
    char16_t joined[MDL_PATH_CHARS];
    PathJoin(joined, folder, name, MDL_PATH_CHARS);
    // Zero means failure, and a length of destChars or more means dest was too small; both answer
    // false.
    uint32_t length = OsGetFullPathName(joined, destChars, dest, nullptr);
    // Not lower-cased: this host's file names keep their case.
    return length && length < destChars;
}

HGrTexture MdlTexLoadTexture(const char16_t* modelFile, const char16_t* texturePath, bool cube,
                             uint32_t flags) {
    char16_t path[MDL_PATH_CHARS];
    if (!MdlTexBuildPath(modelFile, texturePath, path, MDL_PATH_CHARS))
        return nullptr;
    return cube ? GrTextureCubeCreateFromFile(path, flags) : GrTextureCreateFromFile(path, flags);
}

// Each early failure answers a new handle to the shared white texture. Once the image is read, its
// bits belong to this function, so the later early returns free them.
HGrTexture MdlTexLoadViewTexture(const char16_t* modelFile, const char16_t* texturePath) {
    char16_t path[MDL_PATH_CHARS];
    if (!texturePath[0] || !MdlTexBuildPath(modelFile, texturePath, path, MDL_PATH_CHARS))
        return NewWhite();
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    FileDisplayName display;
    if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, &levels)) {
        FileDisplayNameInit(&display, path);
        LogMsg(2, "MdlTex: can't load texture '%S'", display.text);
        return NewWhite();
    }
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y)) {
        FileDisplayNameInit(&display, path);
        LogMsg(2, "MdlTex: Invalid texture dimensions for '%S'", display.text);
        GrImageFree(bits);
        return NewWhite();
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return NewWhite();
    }
    // Levels the file lacks are neither tinted nor made: the walk stops where they stop.
    uint32_t count = 1;
    // Level 0 keeps its own colours. For 16 x 4 with enough levels, level 1 is 8 x 2 and gets
    // tinted, level 2 is 4 x 1 and ends the walk untinted, and count is 3.
    while (count < levels) {
        uint32_t k = count++;
        Coord2u level = {dims.x >> k ? dims.x >> k : 1, dims.y >> k ? dims.y >> k : 1};
        // Levels of fewer than 16 texels, less than one full block, stay in the chain with their
        // own colours.
        if (uint64_t(level.x) * level.y >= 16)
            TintLevel(bits[k], format, dims, k);
        if (level.x < 2 || level.y < 2)
            break;
    }
    // The texture takes over bits here, so they must not be freed afterwards.
    GrTextureCreateParams params = {bits, format, dims, count,
                                    GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS};
    return GrTextureCreate(params);
}

// Equal endpoints select DXT1's three-colour mode, where index 2, set for every texel by
// 0xaaaaaaaa, is the opaque midpoint, here white; index 3 would be transparent. The 4 x 4, 2 x 2
// and 1 x 1 levels each take one whole block, so all three point to the same one. It lives on the
// stack, so flags must not transfer ownership.
HGrTexture MdlTexCreatePlaceholderTexture(uint32_t flags) {
    uint8_t block[8];
    BytesPutLe16(block, 0xffff);
    BytesPutLe16(block + 2, 0xffff);
    BytesPutLe32(block + 4, 0xaaaaaaaa);
    uint8_t* levels[3] = {block, block, block};
    GrTextureCreateParams params = {levels, GR_FORMAT_DXT1, {4, 4}, 3, flags};
    return GrTextureCreate(params);
}

void MdlTexLoadTextures(ModelGeometry* fileData, HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS],
                        uint32_t modelFlags) {
    uint32_t flag80 = modelFlags & 0x80;
    // One base texture per path, loaded or not: the texture choice counts the file's paths by
    // it, and a file whose layers all draw blit slots loads none.
    uint32_t pathCount = fileData->m_textureNames.count;
    // Only the added entries are zeroed; handles from an earlier call stay, and null marks a path
    // as not yet loaded.
    if (fileData->m_baseTexs.Count() < pathCount) {
        uint32_t had = fileData->m_baseTexs.Count();
        fileData->m_baseTexs.SetCount(pathCount);
        fileData->m_baseTexs.Zero(had, pathCount - had);
    }
    for (const MdlLayeredMtl& mtl : fileData->m_layeredMtls) {
        ASSERT_TEXT(mtl.layerCount < MDLEXP_MAX_MTL_SHADERS,
                    "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        uint32_t h = (mtl.stageFlags & 0x8) ? 0x20 : 0;
        for (uint32_t i = 0; i < mtl.layerCount; ++i) {
            const MdlLayer& layer = fileData->m_layers[mtl.firstLayer + i];
            // Slot textures get 0x40 unless they are cubes, plus the model's 0x80; base textures
            // get h alone. With stage flag 0x8, path word 0x03 and model flag 0x80, slotFlags is
            // 0xe0 and the base flags are 0x20.
            uint32_t slotFlags = h | ((layer.pathWord & 0x80) ? 0 : 0x40) | flag80;
            LoadLayerTexture(fileData, layer.pathWord, layer.slot, slotFlags, h, modelFlags,
                             blitTextures);
        }
    }
    // These run after the layered materials, so a slot or path used by both keeps the texture and
    // flags of the layered one.
    for (const MdlBinaryTexRef& ref : fileData->m_binaryMtls.texRefs) {
        uint32_t slotFlags = ((ref.pathWord & 0x80) ? 0 : 0x40) | flag80;
        LoadLayerTexture(fileData, ref.pathWord, ref.slot, slotFlags, 0, modelFlags, blitTextures);
    }
}

void MdlTexFreeFileData(ModelGeometry* geometry) {
    // Head is read afresh each round, so the loop ends only because ModelMtlSetFree takes the set
    // off this list.
    while (ModelMtlSet* set = geometry->m_lMtls.Head())
        ModelMtlSetFree(set);
    for (HGrTexture& texture : geometry->m_baseTexs)
        HandleReleaseAndClear(&texture);
    geometry->m_baseTexs.Release();
    for (HGrTexture& texture : geometry->m_viewTexs)
        HandleReleaseAndClear(&texture);
    geometry->m_viewTexs.Release();
    for (uint32_t slot = 0; slot < MODEL_NUM_TEX_BLITIDS; ++slot) {
        HandleReleaseAndClear(&geometry->m_slotTexs[slot]);
        HandleReleaseAndClear(&geometry->m_slotTexs2[slot]);
    }
}
