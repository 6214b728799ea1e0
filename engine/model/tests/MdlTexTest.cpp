// Model textures, material composition and material sets, on the recording back end with model
// files and textures in a scratch folder and effect tables written by the table writer.
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "engine/model/amet/Amet.h"
#include "tools/amet/AmetWriter.h"
#include "tools/model/ModelWriter.h"

namespace {

// Capability bits that the tests report through SetCaps. Pixel shader materials are composed
// differently depending on which of the two the device has.
constexpr uint32_t CAPS_PS11 = 0x8000;
constexpr uint32_t CAPS_PROGRAM = 0x200;

// A layer of a file texture (file op 6: modulate) without a blit slot.
MdwLayer FileLayer(uint8_t pathWord, uint8_t op = 6) {
    MdwLayer layer;
    layer.flags = 0x1;
    layer.op = op;
    layer.pathWord = pathWord;
    // In the file a slot is counted from 1, so 0 means none and the layer takes the texture its
    // path word names.
    layer.slot = 0;
    return layer;
}

// One triangle drawn with the given layered materials over the named textures.
MdwModel WithMaterials(std::vector<MdwLayeredMtl> mtls, std::vector<std::u16string> textures) {
    MdwModel m;
    // The tests need only the geometry, so the file is written without a skeleton and Load passes
    // null for everything but the geometry.
    m.hasSkeleton = false;
    m.geometry.slotColumnFlag = 1;
    m.geometry.layeredMtls = std::move(mtls);
    m.textureNames = std::move(textures);
    MdwGeoset geoset;
    geoset.positions = {0, 0, 0, 10, 0, 0, 0, 0, -70};
    geoset.indices[0] = {0, 1, 2};
    m.geometry.geosets.push_back(geoset);
    return m;
}

std::vector<std::u16string> Names(uint32_t count) {
    // Names run ta.dds, tb.dds and so on, and a layer's path word is the index into this list. The
    // files mostly do not exist: the tests compare handles and ids, not pixels.
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(u"t" + std::u16string(1, char16_t(u'a' + i)) + u".dds");
    return names;
}

// Gives the tests the object behind a handle, so they can look at its textures, shader and sort
// order.
CIGrMaterial* Object(HGrMaterial material) {
    return IGrMaterialFromHandle(material);
}
// The collage holds one texture per layer, so its count is the number of layers the material was
// composed with.
uint32_t LayerCount(HGrMaterial material) {
    return Object(material)->m_collage->Count();
}

// Fixture with a recording device, a scratch folder for models, textures and effect tables, and a
// list of handles to release. Teardown frees what a test left behind and then checks that no
// material is still alive, so each test has to keep or release every handle it gets.
class MdlTexTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        // A value set on the machine running the tests must not influence where files are looked
        // up.
        unsetenv("ArtRoot");
        // The start mode has to be chosen before the device is created. SetCaps reports its metric
        // for the same mode.
        GrFakeDdiSetStartMode(GR_MODE_WINDOWED);
        m_device = CreateCleanDevice();
        // Tests begin without any shader capability, and those that need one set it themselves.
        SetCaps(0);
        MdlTexInitialize();
    }
    void TearDown() override {
        // The order matters. Kept handles go first, because a material still held would survive
        // the steps after it. Then the waiting material sets are flushed, the unused models
        // deleted, and last the shared materials shut down.
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        // Released sets stay alive for a while in case they are wanted again. The flush ends that
        // wait, otherwise their materials would still be counted below.
        ModelMtlSetFlush();
        MdlDeleteUnused();
        MdlTexShutdown();
        // Serves as the leak check for every test of this fixture.
        EXPECT_EQ(GrTestMaterialCount(), 0u);
        GrTest::TearDown();
    }

    void SetCaps(uint32_t caps) {
        GrFakeDdiCallbacks().DdiCbSetMetric(DeviceId(m_device), GR_MODE_WINDOWED, GR_METRIC_CAPS,
                                            caps, 0);
        // Reads the value back, so that a capability that did not reach the device fails here and
        // not in some later comparison.
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), caps);
    }
    // Hands the handle over to the fixture and returns it, so a call can be wrapped where it
    // stands. The test must not release it as well. Null is passed through and not stored.
    HHandle Keep(HHandle handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    // Writes the model to the scratch folder and loads it from there. The geometry comes back
    // without a reference taken for the test: some tests retain and release it themselves, the
    // others leave it to the deletion of unused models in teardown.
    ModelGeometry* Load(const char* name, const MdwModel& model) {
        m_dir.Write(name, MdwWriteExpanded(model));
        ModelGeometry* geometry = nullptr;
        MdlLoad(m_dir.Path(name).c_str(), &geometry, nullptr, nullptr);
        EXPECT_TRUE(geometry && geometry->HasParts());
        return geometry;
    }
    // Loads the table as the loose files' table, which the scratch folder's models use.
    void LoadTable(const AmetTableDesc& desc) {
        // The file has a fixed name, so a second call in one test would write over the first
        // table.
        m_dir.Write("fx.amet", AmetWrite(desc));
        ASSERT_TRUE(
            ModelEffectsInitialize(AmetGetTable(AMET_TABLE_LOOSE), m_dir.Path("fx.amet").c_str()));
    }
    // Writes a DXT image whose every block has the colour endpoints c0, c1.
    void WriteDxt(const char* name, uint32_t format, Coord2u dims, uint16_t c0, uint16_t c1) {
        // A full chain of levels is written, because the tests look at each level separately.
        uint32_t levels = GrImageCalcLevelCount(dims);
        uint8_t** bits = GrImageAlloc(format, dims, levels, nullptr);
        // A DXT1 block is 8 bytes and starts with its two colour endpoints. The other format used
        // here has 16-byte blocks with 8 bytes of alpha first, so its endpoints are at byte 8.
        uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
        uint32_t colorAt = format == GR_FORMAT_DXT1 ? 0 : 8;
        for (uint32_t level = 0; level < levels; ++level) {
            uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
            // Fills index and alpha bytes with a fixed pattern. The loop then overwrites only the
            // four endpoint bytes of each block.
            memset(bits[level], 0x55, bytes);
            for (uint32_t b = 0; b < bytes / blockBytes; ++b) {
                BytesPutLe16(bits[level] + b * blockBytes + colorAt, c0);
                BytesPutLe16(bits[level] + b * blockBytes + colorAt + 2, c1);
            }
        }
        ASSERT_TRUE(
            GrImageWriteFile(m_dir.Path(name).c_str(), bits, nullptr, format, dims, levels));
        GrImageFree(bits);
    }

    // Holds the files of one test, so equal names such as m.mdl do not meet across tests.
    CTestScratch m_dir;
    // Archive pseudo paths (materials of file ids) read from an archive of the test's own.
    CTestDefaultArchive m_archive;
    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};

// The colour endpoints of every block of a level of a DXT texture.
std::vector<std::pair<uint16_t, uint16_t>> Endpoints(HGrTexture texture, uint32_t level) {
    // Reads back what WriteDxt puts in, with the same block size and endpoint offset. The two have
    // to be changed together. Without bits, or for a level that does not exist, the list is empty.
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    uint8_t* const* bits = nullptr;
    EXPECT_TRUE(GrTextureGetInfo(texture, &format, &dims, &levels, &bits));
    std::vector<std::pair<uint16_t, uint16_t>> out;
    if (!bits || level >= levels)
        return out;
    uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    uint32_t colorAt = format == GR_FORMAT_DXT1 ? 0 : 8;
    uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
    for (uint32_t b = 0; b < bytes / blockBytes; ++b) {
        const uint8_t* p = bits[level] + b * blockBytes + colorAt;
        out.emplace_back(BytesGetLe16(p), BytesGetLe16(p + 2));
    }
    return out;
}

uint32_t Levels(HGrTexture texture) {
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    uint8_t* const* bits = nullptr;
    EXPECT_TRUE(GrTextureGetInfo(texture, &format, &dims, &levels, &bits));
    return levels;
}

}   // namespace

TEST_F(MdlTexTest, ViewTexturesTintTheirLevelsFromOneOnWhileTheLevelsHoldWholeBlocks) {
    using Tint = std::pair<uint16_t, uint16_t>;
    // In each pair the first value is the larger one, and so it is in asRead. In DXT1 that order
    // selects the mode with four colours.
    const Tint red = {0xf800, 0xf000}, green = {0x07e0, 0x07d0}, blue = {0x001f, 0x001e};
    const Tint asRead = {0x1234, 0x0100};
    // The 256 x 64 texture has 7 levels, as its smaller side halves to 1 in that many. Red, green
    // and blue go to levels 1 to 3 and blue repeats after that. Level 5 is 8 x 2, still the 16
    // pixels of a block, and is tinted; level 6 is 4 x 1 and stays as read, as does the 2 x 2
    // level of the small texture.
    struct Case {
        const char* name;
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
        std::vector<Tint> tints;   // per level
    };
    const Case cases[] = {
        {"a.dds", GR_FORMAT_DXT1, {8, 8}, 4, {asRead, red, asRead, asRead}},
        {"b.dds", GR_FORMAT_DXT5, {256, 64}, 7, {asRead, red, green, blue, blue, blue, asRead}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDxt(c.name, c.format, c.dims, asRead.first, asRead.second);
        // No m.mdl is written in this test, so the texture is found from the model's path alone.
        // The name is widened character by character; all of them are five long.
        HGrTexture texture = Keep(MdlTexLoadViewTexture(
            m_dir.Path("m.mdl").c_str(), std::u16string(c.name, c.name + 5).c_str()));
        ASSERT_EQ(Levels(texture), c.levels);
        for (uint32_t level = 0; level < c.levels; ++level) {
            for (const Tint& endpoints : Endpoints(texture, level))
                EXPECT_EQ(endpoints, c.tints[level]) << "level " << level;
        }
    }

    // A three-colour DXT1 block keeps its mode: the tint goes in the other way round.
    WriteDxt("c.dds", GR_FORMAT_DXT1, {8, 8}, 0x0100, 0x1234);
    // The first endpoint, 0x0100, is below the second. Writing red in its usual order would switch
    // the block to four colours and change the meaning of its indices.
    HGrTexture threeColour = Keep(MdlTexLoadViewTexture(m_dir.Path("m.mdl").c_str(), u"c.dds"));
    EXPECT_EQ(Endpoints(threeColour, 1), (std::vector<Tint>{{0xf000, 0xf800}}));
}

TEST_F(MdlTexTest, ViewTexturesThatCannotBeTintedAreWhite) {
    // Compared by texture id, since a load hands out a handle of its own even when the texture
    // behind it is the shared white one.
    uint32_t white = GrTextureGetId(MdlTexGetSharedTexture(MDLTEX_TEX_WHITE));
    // One side, 100, is not a power of two, while 64 is. The format is a proper DXT one, so only
    // the dimensions are at fault.
    WriteDxt("odd.dds", GR_FORMAT_DXT1, {100, 64}, 1, 2);
    // An uncompressed image, which has no block endpoints to tint. It loads, and unlike a bad size
    // or a missing file it turns white without a log line.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {8, 8}, 1, nullptr);
    memset(bits[0], 0x80, 8 * 8 * 4);
    ASSERT_TRUE(GrImageWriteFile(m_dir.Path("plain.tga").c_str(), bits, nullptr,
                                 GR_FORMAT_ARGB_8888, {8, 8}, 1));
    GrImageFree(bits);
    struct Case {
        const char16_t* name;
        const char16_t* line;   // null: none
    };
    const Case cases[] = {
        {u"odd.dds", u"MdlTex: Invalid texture dimensions for '"},
        {u"missing.dds", u"MdlTex: can't load texture '"},
        {u"plain.tga", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a line belongs to the case that caused it.
        CTestLogLines log;
        HGrTexture texture = Keep(MdlTexLoadViewTexture(m_dir.Path("m.mdl").c_str(), c.name));
        EXPECT_EQ(GrTextureGetId(texture), white);
        std::vector<std::u16string> lines = log.Take();
        std::string text;
        // Narrows the captured lines to plain characters so they can be printed with a failed
        // check.
        for (const std::u16string& line : lines)
            text += std::string(line.begin(), line.end()) + "\n";
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u) << text;
            EXPECT_NE(lines[0].find(c.line), std::u16string::npos) << text;
        } else {
            EXPECT_TRUE(lines.empty()) << text;
        }
    }
}

TEST_F(MdlTexTest, TexturesLoadOnceAndFillOnlyTheEmptyBlitSlots) {
    MdwLayeredMtl mtl;
    // Path word 0 with slot code 1, and bit 0x20 asks for a second texture, which comes from path
    // word 1. The next layers therefore use names 2 and 3.
    MdwLayer slot = FileLayer(0, 0);
    slot.slot = 1 | 0x20;   // blit slot 0, with a second texture from the next name
    mtl.layers = {slot, FileLayer(2), FileLayer(3)};
    mtl.layers[2].slot = 2;   // blit slot 1, already set on the model
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({mtl}, Names(4)));
    // Held for the whole test and released by hand before the second model is loaded.
    MdlRetain(geometry);
    HGrTexture own = Keep(MdlTexCreatePlaceholderTexture(0));
    // Slot 0 is empty and to be filled; slot 1 already has a texture, which loading must leave
    // alone.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, own};
    MdlTexLoadTextures(geometry, blits, 0);
    ASSERT_TRUE(geometry->m_slotTexs[0] && geometry->m_slotTexs2[0]);
    ASSERT_TRUE(blits[0]);
    EXPECT_NE(blits[0], geometry->m_slotTexs[0]);   // a handle of the model's own
    EXPECT_EQ(GrTextureGetId(blits[0]), GrTextureGetId(geometry->m_slotTexs[0]));
    EXPECT_EQ(blits[1], own);
    // Nothing is loaded for slot 1, because the model had set it already and the file's texture
    // would not be used.
    EXPECT_FALSE(geometry->m_slotTexs[1]);
    // There is an entry for each of the four names, but only name 2 is loaded here. Names 0 and 1
    // belong to blit slot 0, and name 3 to the slot the model has filled.
    ASSERT_EQ(geometry->m_baseTexs.Count(), 4u);
    EXPECT_TRUE(geometry->m_baseTexs[2]);
    EXPECT_FALSE(geometry->m_baseTexs[0] || geometry->m_baseTexs[3]);

    // Again: nothing new is loaded and the filled slot stays as it is.
    HGrTexture first = blits[0], base = geometry->m_baseTexs[2];
    MdlTexLoadTextures(geometry, blits, 0);
    EXPECT_EQ(blits[0], first);
    EXPECT_EQ(geometry->m_baseTexs[2], base);
    // The handle placed in the caller's array belongs to the caller, so it has to be released
    // separately from the geometry.
    Keep(blits[0]);
    MdlRelease(geometry, true);

    // A model with flag bit 0 never loads the file's slot textures: its slots stay empty.
    ModelGeometry* other = Load("n.mdl", WithMaterials({mtl}, Names(4)));
    HGrTexture empty[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(other, empty, 1);
    EXPECT_FALSE(empty[0] || other->m_slotTexs[0]);
    // Its slot layer, whose texture was never loaded, draws with the default texture.
    uint32_t setFlags = 0;
    HGrMaterial material = Keep(MdlTexComposeLayered(other, other->m_layeredMtls[0], 0, 0, nullptr,
                                                     empty, 0, 0, &setFlags));
    EXPECT_EQ(IGrTextureGetId(Object(material)->m_collage->m_texture[0]),
              GrTextureGetId(MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT)));
}

// The character pieces' layers all draw the composite's painted blit texture: with no base texture
// loaded, their paths are still in range and take the model's blit texture, not the default.
TEST_F(MdlTexTest, AFileWhoseLayersAllDrawBlitSlotsTakesTheModelsBlitTextures) {
    MdwLayeredMtl mtl;
    mtl.layers = {FileLayer(0, 0), FileLayer(1)};
    for (MdwLayer& layer : mtl.layers)
        layer.slot = 2;   // blit slot 1
    // Two names, so that the path words 0 and 1 are in range. The range is checked before the blit
    // slot, and a layer outside it would get the default texture.
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({mtl}, Names(2)));
    MdlRetain(geometry);
    HGrTexture painted = Keep(MdlTexCreatePlaceholderTexture(0));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, painted};
    // Slot 1 is already filled and both layers use it, so this call has no texture to load for
    // either.
    MdlTexLoadTextures(geometry, blits, 0);
    uint32_t setFlags = 0;
    HGrMaterial material = Keep(MdlTexComposeLayered(geometry, geometry->m_layeredMtls[0], 0, 0,
                                                     nullptr, blits, 0, 0, &setFlags));
    ASSERT_EQ(LayerCount(material), 2u);
    // Both layers must show the one painted texture, although their path words name different
    // files.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(IGrTextureGetId(Object(material)->m_collage->m_texture[i]),
                  GrTextureGetId(painted))
            << i;
    MdlRelease(geometry, true);
}

TEST_F(MdlTexTest, EffectLayersFillALayeredMaterialUpToSixteen) {
    AmetTableDesc table;
    table.colors = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xff00ffff, 0xffffff00};
    AmetEffectDesc effect;
    effect.key = 5;
    // Five effect layers, each with its own colour index, to be appended to the layers a material
    // already has.
    for (uint32_t i = 0; i < 5; ++i)
        effect.layers.push_back({6, 0, i, 0, 0});
    table.effects = {effect};
    LoadTable(table);

    MdwLayeredMtl big;
    // 14 layers and 5 effect layers would make 19, and the composed material stops at 16.
    for (uint8_t i = 0; i < 14; ++i)
        big.layers.push_back(FileLayer(i, i ? 6 : 0));
    MdwLayeredMtl sort11 = big;
    // With two layers there would be room for all five effect layers, so a count of 2 shows that
    // they were left out and not cut off.
    sort11.layers.resize(2);
    sort11.shader = 8;   // sort group 11
    MdwLayeredMtl firstOp3 = sort11;
    // Takes the shader back to 0, so that this material differs from an ordinary one only in the
    // op of its first layer.
    firstOp3.shader = 0;
    firstOp3.layers[0].op = 1;   // renderer op 3
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({big, sort11, firstOp3}, Names(14)));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);

    struct Case {
        uint32_t mtl;
        uint32_t layers;
    };
    const Case cases[] = {{0, 16}, {1, 2}, {2, 2}};
    for (const Case& c : cases) {
        uint32_t setFlags = 0;
        const MdlLayeredMtl& mtl = geometry->m_layeredMtls[c.mtl];
        // The layers of all materials share one array, so each material passes the index of its
        // own first layer.
        HGrMaterial material =
            Keep(MdlTexComposeLayered(geometry, mtl, mtl.firstLayer, 5,
                                      AmetGetTable(AMET_TABLE_LOOSE), blits, 0, 0, &setFlags));
        ASSERT_TRUE(material);
        EXPECT_EQ(LayerCount(material), c.layers) << "material " << c.mtl;
    }

    // A key the table lacks draws the default material and says so.
    CTestLogLines log;
    // The loaded table has only key 5, so key 6 is looked up in a valid table and not found.
    uint32_t setFlags = 0;
    HGrMaterial missing =
        Keep(MdlTexComposeLayered(geometry, geometry->m_layeredMtls[0], 0, 6,
                                  AmetGetTable(AMET_TABLE_LOOSE), blits, 0, 0, &setFlags));
    // Compares the objects and not the handles, as the result is released through Keep while the
    // shared material stays with its owner.
    EXPECT_EQ(Object(missing), Object(MdlTexGetSharedMaterial(MDLTEX_MTL_DEFAULT)));
    std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"no effect found for 0x6"), std::u16string::npos);
}

TEST_F(MdlTexTest, ShaderMaterialsFollowTheDeviceCapabilities) {
    MdwLayeredMtl glow;
    glow.pixelShader = 1;
    glow.layers = {FileLayer(0, 0), FileLayer(1, 4)};
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({glow}, Names(2)));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    struct Case {
        uint32_t caps;
        uint32_t kind;
    };
    const Case cases[] = {
        {CAPS_PS11 | CAPS_PROGRAM, CIGrShader::KIND_PROGRAMS},
        {CAPS_PS11, CIGrShader::KIND_BLOCK},   // a built-in material: bit 0x200 stays clear
        {0, CIGrShader::KIND_PASSES},
    };
    // The same geometry is composed again after each change. The choice is made from the
    // capabilities at the time of composing: programs if both bits are there, a block with pixel
    // shaders only, and plain passes without either.
    for (const Case& c : cases) {
        SetCaps(c.caps);
        uint32_t setFlags = 0;
        HGrMaterial material = Keep(MdlTexComposeLayered(geometry, geometry->m_layeredMtls[0], 0, 0,
                                                         nullptr, blits, 0, 0, &setFlags));
        ASSERT_TRUE(material) << c.caps;
        EXPECT_EQ(Object(material)->m_shader->m_kind, c.kind) << c.caps;
    }
}

TEST_F(MdlTexTest, EffectIdsStayLargestFirstAndMakeTheKey) {
    uint8_t ids[4] = {};
    // Inserted out of order. The array ends as 9, 7, 3, 0, and the key takes its first byte as the
    // lowest: 0x00030709.
    for (uint32_t id : {7u, 3u, 9u})
        EXPECT_TRUE(MdlTexInsertEffectId(ids, id));
    EXPECT_EQ(MdlTexEffectKey(ids), 0x00030709u);
    // An id that is already present is refused and leaves the array as it was.
    EXPECT_FALSE(MdlTexInsertEffectId(ids, 7));
    // Takes the last free place, so the array is full: 9, 7, 3, 1.
    EXPECT_TRUE(MdlTexInsertEffectId(ids, 1));
    EXPECT_FALSE(MdlTexInsertEffectId(ids, 0x00));   // no room below the smallest
    EXPECT_EQ(MdlTexEffectKey(ids), 0x01030709u);
    // 200 is 0xc8 and goes to the front. The others move back one place and 1 falls out, giving
    // 200, 9, 7, 3.
    EXPECT_TRUE(MdlTexInsertEffectId(ids, 200));   // drops the smallest
    EXPECT_EQ(MdlTexEffectKey(ids), 0x030709c8u);
    EXPECT_FALSE(MdlTexRemoveEffectId(ids, 4));
    // The ids behind the removed one move up and a 0 fills the end. The 1 dropped earlier does not
    // return.
    EXPECT_TRUE(MdlTexRemoveEffectId(ids, 200));
    EXPECT_EQ(MdlTexEffectKey(ids), 0x00030709u);
    EXPECT_TRUE(MdlTexRemoveEffectId(ids, 9));
    EXPECT_EQ(MdlTexEffectKey(ids), 0x00000307u);
}

TEST_F(MdlTexTest, SetsAreSharedPerKeyAndFreedAMillionTicksAfterTheirLastRelease) {
    MdwLayeredMtl mtl;
    mtl.layers = {FileLayer(0, 0)};
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({mtl}, Names(1)));
    MdlRetain(geometry);
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    // Two separate owners of the same set, so that the reference count can be followed from 2 down
    // to 0.
    ModelMtlSet* a = nullptr;
    ModelMtlSet* b = nullptr;
    uint32_t flagsA = 0, flagsB = 0;
    ModelMtlSetAcquire(geometry, 0, blits, 0, &a, &flagsA);
    ModelMtlSetAcquire(geometry, 0, blits, 0, &b, &flagsB);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2u);
    // The request was 0, but the set carries flag 2, which is added unless basic materials are
    // forced. It shows up again in the 0x1002 further down.
    EXPECT_EQ(a->requestFlags, 2u);
    EXPECT_EQ(a->mtlCount, 1u);

    // Another request flag is another key.
    ModelMtlSet* c = nullptr;
    // The flags are part of the request as well as an output, so this variable must hold its value
    // before the call.
    uint32_t flagsC = 0x40;
    ModelMtlSetAcquire(geometry, 0, blits, 0, &c, &flagsC);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->requestFlags, 0x1002u);

    // Taken back while it waits, a set leaves the purge list.
    ModelMtlSetRelease(geometry, b);
    // Cleared because acquire is also given the variable's old value, and it must not find a set
    // that has been given back already.
    b = nullptr;
    ModelMtlSetRelease(geometry, a);
    a = nullptr;
    // Only the last release puts a set on the list, so two releases give one entry. Set c is still
    // held and does not count.
    EXPECT_EQ(MdlMtlSetPurgeCount(), 1u);
    ModelMtlSetAcquire(geometry, 0, blits, 0, &b, &flagsB);
    EXPECT_EQ(MdlMtlSetPurgeCount(), 0u);

    // Released at clock 100, it lives until the clock reaches 100 + 1,000,000.
    ModelMtlSetPurge(100);
    ModelMtlSetRelease(geometry, b);
    // 999,999 more ticks take the clock to 1,000,099, one short of the end, so the set is still
    // waiting. The single tick after that frees it.
    ModelMtlSetPurge(MDL_MTLSET_LINGER - 1);
    EXPECT_EQ(MdlMtlSetPurgeCount(), 1u);
    ModelMtlSetPurge(1);
    EXPECT_EQ(MdlMtlSetPurgeCount(), 0u);

    // A mode change frees what nobody holds; the same mode again frees nothing.
    ModelMtlSetRelease(geometry, c);
    // Mode 0 is already in force, so the released set c stays on the list. The switch to 1 is the
    // real change.
    ModelSetMaterialMode(0);
    EXPECT_EQ(MdlMtlSetPurgeCount(), 1u);
    ModelSetMaterialMode(1);
    EXPECT_EQ(MdlMtlSetPurgeCount(), 0u);
    // The mode is shared by all models, so it is put back for the tests that follow.
    ModelSetMaterialMode(0);
    MdlRelease(geometry, true);
}

TEST_F(MdlTexTest, ViewAndForcedSetsTakeTheirOwnMaterials) {
    // This texture does exist and has a size that can be tinted, so the basic view has a texture
    // of its own to show and not the white one.
    WriteDxt("ta.dds", GR_FORMAT_DXT1, {8, 8}, 0x1234, 0x0100);
    MdwLayeredMtl mtl;
    mtl.layers = {FileLayer(0, 0)};
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({mtl}, Names(1)));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    // The same variable goes through every acquire below and the test releases only the set it
    // holds at the end.
    ModelMtlSet* set = nullptr;
    uint32_t flags = 0;
    ModelMtlSetAcquire(geometry, MDL_MTLSET_FLAT_VIEW, blits, 0, &set, &flags);
    EXPECT_EQ(Object(set->mtls[0]), Object(MdlTexGetSharedMaterial(MDLTEX_MTL_FLAT)));
    ModelMtlSetAcquire(geometry, MDL_MTLSET_BASIC_VIEW, blits, 0, &set, &flags);
    // The view textures are kept in the geometry, next to the ordinary ones and apart from them.
    // The basic view's material is checked to draw from that list.
    ASSERT_EQ(geometry->m_viewTexs.Count(), 1u);
    EXPECT_EQ(IGrTextureGetId(Object(set->mtls[0])->m_collage->m_texture[0]),
              GrTextureGetId(geometry->m_viewTexs[0]));
    ModelMtlSetAcquire(geometry, MDL_MTLSET_TRANSLUCENT, blits, 0, &set, &flags);
    // The flags come back with what the chosen set needs from its user. The request flags stored
    // in the set are a separate matter and remain 2.
    EXPECT_EQ(flags, uint32_t(MDL_MTLSET_FLAG_COLOR3));
    EXPECT_EQ(set->requestFlags, 2u);
    // Forced basic materials drop request flag 2 from new sets.
    ModelForceBasicMaterials(1);
    ModelMtlSetAcquire(geometry, 0, blits, 0, &set, &flags);
    EXPECT_EQ(set->requestFlags, 0u);
    EXPECT_EQ(flags, 0u);
    ModelForceBasicMaterials(0);
    ModelMtlSetRelease(geometry, set);
}

// A binary material refers to a whole material file. For an effect the table can name another file
// to use in its place, together with the constants that the effect animates.
TEST_F(MdlTexTest, BinaryMaterialsTakeTheReplacementOfTheirKeyWithItsAnimatedConstants) {
    AmetTableDesc table;
    table.sourceIds = {1000};
    table.textureIds = {3000};
    table.constantNames = {"mdlGlowColor"};
    table.constantValues = {{1, 2, 3, 4}};
    AmetReplacementDesc glow;
    glow.materialId = 1001;
    glow.textures = {{1, 0}, {2, 0}};
    // The last number is the index of the constant in the material. The material has three, so 1
    // and 0 exist and 7 does not.
    glow.constants = {{0, 4, 1}, {0, 4, 7}, {0, 3, 0}};   // the second is past the material's
    AmetEffectDesc translucent, none, tinted;
    translucent.key = 1;
    translucent.replacements = {glow};
    none.key = 3;
    // The effect has an entry for this source, but an empty one. That is reported differently from
    // a key the table does not contain.
    none.replacements = {AmetReplacementDesc()};
    tinted.key = 9;
    tinted.flags = 1;
    tinted.replacements = {glow};
    table.effects = {translucent, none, tinted};
    LoadTable(table);

    MdwModel model = WithMaterials({}, {u"ta.dds"});
    MdwBinaryMtl binary;
    binary.texRefs.resize(1);
    binary.constants.resize(3);
    model.geometry.binaryMtls = {binary};
    // There are no layered materials, so index 0 of the geoset means the binary one.
    model.geometry.geosets[0].materialIndex = 0;
    char16_t source[3];
    // Material files are named by id, and the id is packed into a short pseudo path. 1000 is also
    // the source id in the table, which is how the replacement is found.
    BuildArchiveFilePath(1000, source);
    model.materialNames = {source};
    ModelGeometry* geometry = Load("m.mdl", model);
    MdlRetain(geometry);
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    // Borrowed from the shared materials and only compared against, so it is not kept for release.
    HGrMaterial fallback = MdlTexGetSharedMaterial(MDLTEX_MTL_DEFAULT);

    struct Case {
        uint32_t kind;
        bool replaced;
        std::vector<uint32_t> animated;
        uint32_t setFlags;
        const char16_t* line;
    };
    // Kind 9 animates constants 1 and 0, in the table's order and without the 7. Where no
    // replacement is used, the list is all three of the material's own constants. Kinds 3 and 5
    // fall back with a log line each, while kind 0 asks for no effect and logs nothing.
    const Case cases[] = {
        {9, true, {1, 0}, MDL_MTLSET_FLAG_TINT, nullptr},
        {1, true, {1}, MDL_MTLSET_FLAG_COLOR3, nullptr},   // past the range: skipped
        {3, false, {0, 1, 2}, 0, u"lacks effect entry for for 0x3"},
        {5, false, {0, 1, 2}, 0, u"no effect found for 0x5"},
        {0, false, {0, 1, 2}, 0, nullptr},   // the material's own file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CTestLogLines log;
        ModelMtlSet* set = nullptr;
        uint32_t flags = 0;
        ModelMtlSetAcquire(geometry, c.kind, blits, 0, &set, &flags);
        ASSERT_EQ(set->mtlCount, 1u);
        EXPECT_EQ(set->effects[0] != nullptr, c.replaced);
        EXPECT_EQ(Object(set->mtls[0]) == Object(fallback), c.kind == 3 || c.kind == 5);
        EXPECT_EQ(std::vector<uint32_t>(set->animConsts.begin(), set->animConsts.end()),
                  c.animated);
        // The animated constants of all materials share one list. Each material has a range in it
        // whose end is exclusive, so the only material here runs from 0 to the full count.
        EXPECT_EQ(set->firstConst[0], 0u);
        EXPECT_EQ(set->endConst[0], uint32_t(c.animated.size()));
        EXPECT_EQ(flags, c.setFlags);
        // Searches all captured lines, as other messages may stand beside the expected one. When a
        // case expects none, this stays false and unrelated lines do no harm.
        bool logged = false;
        for (const std::u16string& line : log.Take())
            logged = logged || (c.line && line.find(c.line) != std::u16string::npos);
        EXPECT_EQ(logged, c.line != nullptr);
        ModelMtlSetRelease(geometry, set);
    }
    MdlRelease(geometry, true);
}

TEST_F(MdlTexTest, TranslucentGlowLayersSwapIntoOnePassAndTheSecondModeModulatesTwice) {
    MdwLayeredMtl mtl;
    mtl.layers = {FileLayer(0, 0), FileLayer(1, 3)};   // renderer ops 0 and 5
    mtl.layers[1].flags = 0xa;                         // 0x22 at run time
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({mtl}, Names(2)));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    const MdlLayeredMtl& layered = geometry->m_layeredMtls[0];
    // The run-time flags are what composition looks at, so the conversion of 0xa to 0x22 is made
    // sure of before anything depends on it.
    ASSERT_EQ(geometry->m_layers[1].flags, 0x22u);
    uint32_t deviceId = DeviceId(m_device);
    // Asks the recording device for the material as it would be drawn: the ids of its definition
    // and of its collage are enough to pull its textures and passes.
    auto pull = [&](HGrMaterial material) {
        uint32_t definition = 0, collage = 0;
        IGrMaterialGetDrawInfo(Object(material), &definition, nullptr, &collage, nullptr, nullptr);
        return GrFakeDdiPullMaterial(deviceId, definition, collage, 8);
    };
    uint32_t base0 = GrTextureGetId(geometry->m_baseTexs[0]);
    uint32_t base1 = GrTextureGetId(geometry->m_baseTexs[1]);

    uint32_t setFlags = 0;
    HGrMaterial translucent =
        Keep(MdlTexComposeTranslucentLayered(geometry, 0, layered, blits, 0, 0, &setFlags));
    GrFakeMaterial pulled = pull(translucent);
    // The second layer's texture comes first. The stages below refer to textures by their place in
    // this list, so layer 0 in a stage means the glow texture.
    EXPECT_EQ(pulled.textureIds, (std::vector<uint32_t>{base1, base0}));
    ASSERT_EQ(pulled.passes.size(), 1u);
    ASSERT_EQ(pulled.passes[0].size(), 3u);   // two stages and the terminator
    EXPECT_EQ(pulled.passes[0][0].colorOp, 13u);
    EXPECT_EQ(pulled.passes[0][0].layer, 0);
    EXPECT_EQ(pulled.passes[0][1].colorOp, 19u);
    EXPECT_EQ(pulled.passes[0][1].layer, 1);
    EXPECT_EQ(Object(translucent)->m_sortOrder, 11u);

    // The second material mode makes 0x22 layers modulate twice and halves the item's colour.
    ModelSetMaterialMode(1);
    HGrMaterial second =
        Keep(MdlTexComposeLayered(geometry, layered, 0, 0, nullptr, blits, 0, 0, &setFlags));
    EXPECT_TRUE(Object(second)->m_flags & GR_MATERIAL_HALF_COLOR);
    bool doubled = false;
    GrFakeMaterial secondPulled = pull(second);
    // The loop below looks at the first pass, so there has to be one.
    ASSERT_FALSE(secondPulled.passes.empty());
    for (const DdiStageDef& stage : secondPulled.passes[0])
        doubled = doubled || (stage.layer == 1 && (stage.texFlags & 0x26) == 0x24);
    // Under the mask 0x26 the layer's 0x22 would leave 0x22. Finding 0x24 means that bit 0x2 was
    // exchanged for 0x4 while 0x20 stayed.
    EXPECT_TRUE(doubled);
    ModelSetMaterialMode(0);
}

TEST_F(MdlTexTest, TheTextureChoiceTakesTheDefaultOutOfRangeThenTheBlitSlotThenTheBase) {
    HGrTexture base = Keep(MdlTexCreatePlaceholderTexture(0));
    HGrTexture blit = Keep(MdlTexCreatePlaceholderTexture(0));
    HGrTexture fallback = MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT);
    // Two names, of which only the first has a texture. This tells a path word out of range (2)
    // from one in range whose texture was not loaded (1).
    const HGrTexture bases[2] = {base, nullptr};
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {blit};
    struct Case {
        uint32_t pathWord, slot;
        HGrTexture want;
    };
    // Read as an order of precedence: range first, then the blit slot, then the base texture. Bit
    // 0x20 in a slot does not change which slot is meant, and 0x80 in a path word does not count
    // towards the range.
    const Case cases[] = {
        {2, 0, fallback},                     // out of range, even with a blit texture
        {0, 0 | 0x20, blit},                  // the model's slot texture
        {0x80, MODEL_TEX_SLOT_NONE, base},    // a cube bit does not change the name
        {0, 1, base},                         // an empty slot
        {1, MODEL_TEX_SLOT_NONE, fallback},   // a base texture never loaded
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlTexResolveTexRef(c.pathWord, c.slot, bases, 2, blits), c.want)
            << c.pathWord << " " << c.slot;
}

TEST_F(MdlTexTest, WithoutPixelShadersGlowMaterialsFallBackToPassesOfTheLayersAfterTheFirst) {
    MdwLayeredMtl three;
    // The material asks for a pixel shader, but the fixture's capabilities are still 0 here, so
    // composing has to do without one.
    three.pixelShader = 2;
    three.layers = {FileLayer(0, 0), FileLayer(1, 6), FileLayer(2, 4)};   // ops 0, 13, 7
    MdwLayeredMtl four = three;
    // One more layer means one more pass: three layers make two passes and four make three.
    four.layers.push_back(FileLayer(3, 1));   // op 3, drawn as 4
    ModelGeometry* geometry = Load("m.mdl", WithMaterials({three, four}, Names(4)));
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlTexLoadTextures(geometry, blits, 0);
    uint32_t deviceId = DeviceId(m_device);
    struct Stage {
        uint32_t colorOp, alphaOp;
    };
    struct Case {
        uint32_t mtl;
        std::vector<std::vector<Stage>> passes;   // the terminator's colour op is the blend
    };
    // The first pass has a single stage before its terminator, the later ones have two. The
    // terminators carry blend 7, 7 and, for the fourth layer, 4.
    const Case cases[] = {
        {0, {{{13, 14}, {7, 24}}, {{0, 21}, {16, 14}, {7, 24}}}},
        {1, {{{13, 14}, {7, 24}}, {{0, 21}, {16, 14}, {7, 24}}, {{0, 16}, {16, 14}, {4, 24}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mtl);
        const MdlLayeredMtl& mtl = geometry->m_layeredMtls[c.mtl];
        uint32_t setFlags = 0;
        // The second material's layers come after the three of the first in the shared array, so
        // the first layer must be taken from the material and not assumed to be 0.
        HGrMaterial material = Keep(MdlTexComposeLayered(geometry, mtl, mtl.firstLayer, 0, nullptr,
                                                         blits, 0, 0, &setFlags));
        uint32_t definition = 0, collage = 0;
        IGrMaterialGetDrawInfo(Object(material), &definition, nullptr, &collage, nullptr, nullptr);
        GrFakeMaterial pulled = GrFakeDdiPullMaterial(deviceId, definition, collage, 8);
        // The pass count, and below it the stage count, must match before the loops index into
        // what was pulled. The stage count includes the terminator.
        ASSERT_EQ(pulled.passes.size(), c.passes.size());
        for (size_t p = 0; p < c.passes.size(); ++p) {
            ASSERT_EQ(pulled.passes[p].size(), c.passes[p].size()) << "pass " << p;
            for (size_t s = 0; s < c.passes[p].size(); ++s) {
                EXPECT_EQ(pulled.passes[p][s].colorOp, c.passes[p][s].colorOp) << p << "." << s;
                EXPECT_EQ(pulled.passes[p][s].alphaOp, c.passes[p][s].alphaOp) << p << "." << s;
            }
        }
    }
}
