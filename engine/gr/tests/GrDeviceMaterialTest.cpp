// What a device answers about materials and textures at once: whether it can draw a material,
// and making textures' device objects exist before a frame draws with them.
#include <gtest/gtest.h>

#include <set>

#include "engine/gr/GrTexInt.h"
#include "engine/gr/tests/GrMatTestFixture.h"
#include "tools/amat/AmatWriter.h"

namespace {

// The records of one opcode in the recorded executions, with their bytes.
std::vector<std::vector<uint8_t>> Records(const std::vector<GrFakeDdiCall>& calls,
                                          uint32_t opcode) {
    std::vector<std::vector<uint8_t>> found;
    for (const GrFakeDdiCall& call : calls) {
        for (size_t at = 0; at + 8 <= call.bytes.size();) {
            DdiCmdHeader header = GrReadRecord<DdiCmdHeader>(call.bytes, at);
            if (header.type == opcode)
                found.emplace_back(call.bytes.begin() + at, call.bytes.begin() + at + header.size);
            at += header.size;
        }
    }
    return found;
}

}   // namespace

using GrDeviceMaterialTest = GrMatTest;

TEST_F(GrDeviceMaterialTest, ValidatingAMaterialAsksTheBackEndAboutItsDefinition) {
    HGrTexture texture = Texture();
    const uint32_t op = 0;
    HGrMaterial material =
        Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1));
    GrFakeDdiTakeCalls();
    EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 1u);
    std::vector<std::vector<uint8_t>> records =
        Records(GrFakeDdiTakeCalls(), DDI_CMD_VALIDATE_PROGRAM);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(GrReadRecord<DdiCmdValidateProgram>(records[0]).programId, Info(material).shaderId);

    // The back end's refusal is the answer; a null device means the current one.
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_FAILED);
    GrDeviceSetCurrent(m_device);
    EXPECT_EQ(GrDeviceValidateMaterial(nullptr, material), 0u);
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_OK);
}

TEST_F(GrDeviceMaterialTest, AMaterialTheCoreFindsInvalidNeverReachesTheBackEnd) {
    AmatBlock block;
    block.hasHeader = false;   // a block without its header chunk cannot be drawn
    block.layers = {{0, 0, -1, 0, 0}};
    std::vector<uint8_t> bytes = AmatWrite(block);
    HGrTexture texture = Texture();
    HGrMaterial material = Keep(
        GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), 1, &texture, 0, nullptr, 0));
    ASSERT_TRUE(material);
    GrFakeDdiTakeCalls();
    EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 0u);
    EXPECT_TRUE(Records(GrFakeDdiTakeCalls(), DDI_CMD_VALIDATE_PROGRAM).empty());
}

TEST_F(GrDeviceMaterialTest, PreparingTexturesMarksEveryOneUsedAndExecutesAtOnce) {
    // More than 32, where a mask could no longer select them.
    std::vector<HGrTexture> textures = Textures(40);
    std::set<uint32_t> want;
    for (HGrTexture texture : textures)
        want.insert(IGrTextureGetId(IGrTextureFromHandle(texture)));
    textures.insert(textures.begin() + 3, nullptr);
    GrFakeDdiTakeCalls();
    GrDevicePrepareTextures(m_device, uint32_t(textures.size()), textures.data());
    std::vector<std::vector<uint8_t>> records =
        Records(GrFakeDdiTakeCalls(), DDI_CMD_TEXTURES_USED);
    ASSERT_EQ(records.size(), 1u);
    std::set<uint32_t> used;
    const std::vector<uint8_t>& record = records[0];
    for (size_t word = 0; 12 + 4 * word < record.size(); ++word) {
        uint32_t bits = GrReadRecord<uint32_t>(record, 12 + 4 * word);
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (bits >> bit & 1)
                used.insert(uint32_t(word * 32 + bit));
        }
    }
    EXPECT_EQ(used, want);
}
