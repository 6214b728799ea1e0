// Material data blocks ("AMAT") as model and map data hand them over: the header chunk is read
// when the material is made, then the back end asks for its shader chunk and its passes, pass by
// pass, for a stage limit of its own. Input: u8 texture count, u8 transform count, u8 stage limit,
// then the block.
#include <cstdint>
#include <vector>

#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrMaterial.h"
#include "fuzz/FuzzUtil.h"

constexpr uint32_t FUZZ_TEXTURES = 4;

extern "C" int QV_FUZZ_ENTRY(material)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    // Textures live for the process: the material tables see the same collages again and again.
    static std::vector<HGrTexture> s_textures = [] {
        std::vector<HGrTexture> textures;
        for (uint32_t i = 0; i < FUZZ_TEXTURES; ++i)
            textures.push_back(GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0));
        return textures;
    }();
    CFuzzInput in(data, size);
    uint32_t textureCount = in.U8() % (FUZZ_TEXTURES + 1);
    uint32_t transformCount = in.U8() % 9;
    uint32_t stageLimit = 1 + in.U8() % 8;
    std::vector<uint8_t> block = in.Rest();
    if (block.empty())
        return 0;
    std::vector<uint32_t> transforms(transformCount);
    for (uint32_t i = 0; i < transformCount; ++i)
        transforms[i] = i * 3;

    HGrMaterial material =
        GrMaterialCreateBinary(uint32_t(block.size()), block.data(), textureCount,
                               s_textures.data(), transformCount, transforms.data(), 0);
    CIGrMaterial* object = IGrMaterialFromHandle(material);
    (void)IGrMaterialIsReady(object);
    uint32_t shaderId = 0;
    IGrMaterialGetDrawInfo(object, &shaderId, nullptr, nullptr, nullptr, nullptr);

    uint32_t flags = 0, count = 0;
    const uint32_t* indices = nullptr;
    auto* chunk = static_cast<const uint8_t*>(
        GrShaderFindChunk(shaderId, GR_TAG_DX9S, &flags, &count, &indices));
    volatile uint32_t sum = 0;
    if (chunk) {
        // The back end reads the whole chunk: every byte of it must lie inside the block.
        uint32_t chunkBytes = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 |
                              uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
        for (uint32_t i = 0; i < 8 + chunkBytes; ++i)
            sum = sum + chunk[i];
    }

    std::vector<uint32_t> stageCounts;
    for (uint32_t pass = 0; pass < 16; ++pass) {
        stageCounts.push_back(stageLimit);
        DdiStageDef out[GR_MATERIAL_MAX_LAYERS + 1];
        uint32_t isLast = 0;
        GrShaderGetPass(shaderId, pass, stageCounts.data(), out, &flags, &isLast);
        if (isLast)
            break;
    }
    HandleRelease(material);
    return 0;
}
