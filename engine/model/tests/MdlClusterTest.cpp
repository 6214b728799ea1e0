// Cluster models: which files pass as ground cover, how their textures are shared, and that
// every output of every file is written.
#include <filesystem>
#include <string>

#include "engine/model/Model.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "tools/model/ModelGround.h"

namespace {

// One quad, one layered material of one layer (op code 4, flag 0x20: the layer flags a cluster
// may carry), culling off (material flag 1).
MdwModel Blade(const char16_t* texture) {
    MdwModel m;
    MdwLayeredMtl mtl;
    mtl.flags = 0x1;
    MdwLayer layer;
    layer.flags = 0x20;
    layer.op = 4;
    mtl.layers.push_back(layer);
    m.geometry.layeredMtls.push_back(mtl);
    m.textureNames = {texture};
    MdwGeoset geoset;
    // The quad is 16 wide in x and reaches from z 0 to z -16. Vertices 0 and 1 are its left edge,
    // 2 and 3 its right, so the two triangles below share the diagonal from 1 to 2.
    geoset.positions = {-8, 0, 0, -8, 0, -16, 8, 0, 0, 8, 0, -16};
    geoset.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    geoset.texCoords = {{0, 1, 0, 0, 1, 1, 1, 0}};
    geoset.indices[0] = {0, 1, 2, 2, 1, 3};
    m.geometry.geosets.push_back(geoset);
    return m;
}

class MdlClusterTest : public MdlModelTest {
protected:
    void SetUp() override {
        // The base set-up goes first because m_dir is inherited from it. Both folders are made
        // here so that the tests can place files of the same name side by side in a and b.
        MdlModelTest::SetUp();
        std::filesystem::create_directories(m_dir.Posix("a"));
        std::filesystem::create_directories(m_dir.Posix("b"));
    }

    // Room for up to five files. The result owns its handles: the destructor releases all five
    // slots whatever the call returned, so each must hold a real handle or null by then, which Get
    // sees to.
    struct CResult {
        HGrGeoset geosets[5];
        uint32_t indices[5];
        HGrTexture textures[5];
        uint32_t flags[5];
        uint32_t textureCount;
        ~CResult() {
            for (uint32_t i = 0; i < 5; ++i) {
                HandleReleaseSafe(geosets[i]);
                HandleReleaseSafe(textures[i]);
            }
        }
    };

    // The outputs start as garbage, so that a field left unwritten shows.
    void Get(const std::vector<std::u16string>& files, CResult* r) {
        // These pointers borrow the strings in files, which outlive the call.
        std::vector<const char16_t*> names;
        for (const std::u16string& file : files)
            names.push_back(file.c_str());
        // Neither null nor a real handle, so a slot the call skips fails the checks for nullptr.
        // 0xEEEE does the same for indices and flags, whose expected values are all small.
        HHandle garbage = reinterpret_cast<HHandle>(uintptr_t(0xBAD0));
        for (uint32_t i = 0; i < 5; ++i) {
            r->geosets[i] = r->textures[i] = garbage;
            r->indices[i] = r->flags[i] = 0xEEEE;
        }
        ModelGetClusterInfo(uint32_t(names.size()), names.data(), r->geosets, r->indices,
                            r->textures, r->flags, &r->textureCount);
        // The call is told of files.size() entries only, so the slots behind them still hold the
        // garbage and the destructor would release it. With three files, slots 3 and 4 are cleared
        // here; slots 0 to 2 are left as the call wrote them.
        for (uint32_t i = uint32_t(files.size()); i < 5; ++i)
            r->geosets[i] = r->textures[i] = nullptr;
    }

    static bool Logged(const std::vector<std::u16string>& lines, const std::u16string& text) {
        for (const std::u16string& line : lines)
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }
};

}   // namespace

TEST_F(MdlClusterTest, TexturesAreSharedPerFolderAndNameRegardlessOfCase) {
    const std::u16string grass = Loose("a/grass.mdl", Blade(u"blade.dds"));
    const std::u16string reed = Loose("a/reed.mdl", Blade(u"BLADE.DDS"));
    const std::u16string other = Loose("b/grass.mdl", Blade(u"blade.dds"));
    const std::u16string flower = Loose("a/flower.mdl", Blade(u"petal.dds"));
    CResult r;
    // Textures are numbered in order of first use: grass opens 0, reed finds it again despite the
    // capitals, b/grass opens 1 and flower opens 2.
    Get({grass, reed, other, flower}, &r);
    EXPECT_EQ(r.textureCount, 3u);
    EXPECT_EQ(r.indices[0], 0u);
    EXPECT_EQ(r.indices[1], 0u);
    EXPECT_EQ(r.indices[2], 1u);   // the same name in another folder is another file
    EXPECT_EQ(r.indices[3], 2u);
    // Four files share three textures, so the last slot has no texture and must be written as
    // null.
    EXPECT_EQ(r.textures[3], nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NE(r.geosets[i], nullptr);
        EXPECT_EQ(r.flags[i], 0u);
    }
}

TEST_F(MdlClusterTest, FilesThatAreNotClustersGetEveryOutputEmpty) {
    MdwModel twoGeosets = Blade(u"blade.dds");
    twoGeosets.geometry.geosets.push_back(twoGeosets.geometry.geosets[0]);
    MdwModel twoMaterials = Blade(u"blade.dds");
    twoMaterials.geometry.layeredMtls.push_back(twoMaterials.geometry.layeredMtls[0]);
    MdwModel otherOp = Blade(u"blade.dds");
    otherOp.geometry.layeredMtls[0].layers[0].op = 1;
    // Two vertex groups: the batches bake a mesh whole, with one placement.
    MdwModel twoGroups = Blade(u"blade.dds");
    twoGroups.geometry.geosets[0].groupVertexCounts = {2, 2};
    twoGroups.geometry.geosets[0].groupNodes = {{0}, {0}};
    const std::u16string good = Loose("a/good.mdl", Blade(u"blade.dds"));
    CTestLogLines log;
    CResult r;
    // The good file stands in the middle, so a failure before it must not stop the loop and one
    // after it must not undo its result.
    Get({Loose("a/two.mdl", twoGeosets), Loose("a/mtl.mdl", twoMaterials), good,
         Loose("a/op.mdl", otherOp), Loose("a/groups.mdl", twoGroups)},
        &r);
    const std::vector<std::u16string> lines = log.Take();
    EXPECT_TRUE(Logged(lines, u"Model: GetClusterInfo failed on"));
    EXPECT_TRUE(Logged(lines, u"two.mdl' (undefined)"));
    for (uint32_t i : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.geosets[i], nullptr);
        // 0 is also the good file's texture index, so only the null geoset tells a failed file
        // apart.
        EXPECT_EQ(r.indices[i], 0u);
        EXPECT_EQ(r.flags[i], 0u);
    }
    EXPECT_NE(r.geosets[2], nullptr);
    EXPECT_EQ(r.textureCount, 1u);
    // Textures are packed by texture, not by file: the good file is number 2, yet its texture is
    // in slot 0.
    EXPECT_NE(r.textures[0], nullptr);
    EXPECT_EQ(r.textures[1], nullptr);
}

TEST_F(MdlClusterTest, FlagsComeFromTheClassAndTheGeosetAndMissingFilesAreEmpty) {
    MdwModel lit = Blade(u"blade.dds");
    lit.geometry.classFlags = 0x1000;
    MdwModel own = Blade(u"blade.dds");
    // The bit sits in the upper half of the field (0x01000000), so the lower 16 bits stay 0. It
    // comes out as flag 2, while the class flag 0x1000 above comes out as flag 1.
    own.geometry.geosets[0].materialIndex = 0x100u << 16;
    own.geometry.layeredMtls[0].flags = 0;   // culls: noted, still a cluster
    CTestLogLines log;
    CResult r;
    // The last path is only composed, never written with Loose, so no such file exists.
    Get({Loose("a/lit.mdl", lit), Loose("a/own.mdl", own), m_dir.Path("a/none.mdl")}, &r);
    EXPECT_TRUE(Logged(log.Take(), u"doesn't use GR_MATERIAL_DISABLE_CULLING"));
    EXPECT_EQ(r.flags[0], 1u);
    EXPECT_EQ(r.flags[1], 2u);
    EXPECT_NE(r.geosets[1], nullptr);
    EXPECT_EQ(r.geosets[2], nullptr);
    EXPECT_EQ(r.indices[2], 0u);
    EXPECT_EQ(r.flags[2], 0u);
    EXPECT_EQ(r.textureCount, 1u);
}

TEST_F(MdlClusterTest, ArgumentsAreAsserted) {
    const char16_t* name = u"x.mdl";
    HGrGeoset geoset;
    uint32_t index, flags, count;
    HGrTexture texture;
    // The statement runs in a child process, and the text is matched against what that process
    // prints as it dies, so the assertion has to name the argument. The second call passes a valid
    // count, leaving the null textureCount as the only cause.
    EXPECT_DEATH(ModelGetClusterInfo(0, &name, &geoset, &index, &texture, &flags, &count),
                 "fileNameCount");
    EXPECT_DEATH(ModelGetClusterInfo(1, &name, &geoset, &index, &texture, &flags, nullptr),
                 "textureCount");
}

// The realm's ground cover passes as cluster models that want the light map.
TEST_F(MdlClusterTest, TheRealmsGroundCoverIsClusterModels) {
    CTestLogLines log;
    CResult r;
    Get({Loose("a/grass.mdl", ModelGroundGrass(u"grass.dds")),
         Loose("a/flower.mdl", ModelGroundFlower(u"flower.dds"))},
        &r);
    const std::vector<std::u16string> lines = log.Take();
    // These two checks would also hold if nothing had been loaded; the geosets below show that
    // both files really passed.
    EXPECT_FALSE(Logged(lines, u"GetClusterInfo failed"));
    EXPECT_FALSE(Logged(lines, u"GR_MATERIAL_DISABLE_CULLING"));
    EXPECT_NE(r.geosets[0], nullptr);
    EXPECT_NE(r.geosets[1], nullptr);
    EXPECT_EQ(r.flags[0], 1u);
    EXPECT_EQ(r.flags[1], 1u);
    EXPECT_EQ(r.textureCount, 2u);
}
