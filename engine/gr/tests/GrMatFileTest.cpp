// Material data blocks and files: chunk lookup, the header and stage chunks with their file codes,
// preparation on first use, the shared file table, loading over frames, and blocks that lie.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/tests/GrMatTestFixture.h"
#include "tools/amat/AmatWriter.h"

namespace {

// Builds small AMAT blocks with the writer, damages chosen bytes or header fields, and checks what
// the material code makes of them. Blocks go in from memory through Binary or by way of the file
// double through FromFile. Valid, Info and Pull then show three depths of reading: the verdict on
// the header, the values taken from it, and the passes planned from the stage chunk. A broken
// header makes the material invalid, while a broken stage chunk leaves it valid and shows up as
// the fallback pass. Numbers in a block are little-endian, which is how Put32 plants them.
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        (*bytes)[at + i] = uint8_t(value >> (8 * i));
}

// A block with one header and one stage chunk: `layers` layers, each loading its own texture.
AmatBlock Block(uint32_t textureCount, std::vector<AmatLayer> layers = {{0, 0, -1, 0, 0}}) {
    AmatBlock block;
    // The four masks belong to usages 0 to 3, with one bit for each texture: 0x3 names textures 0
    // and 1. They stay the same whatever textureCount is.
    block.header = {1, uint8_t(textureCount), 0, 1, 0, 0, {0x1, 0x3, 0x7, 0xF}};
    // A layer reads {op, coordinate source, transform slot, file flags, texture index}; the
    // default loads texture 0 with coordinate set 0 and no transform.
    block.layers = std::move(layers);
    return block;
}

class GrMatFileTest : public GrMatTest {
protected:
    // Each call makes new textures, so two calls do not give equal arguments. A test of shared
    // objects has to call GrMaterialCreateBinary itself with one texture list. A block that is
    // refused for its header still yields a handle, which Valid can then query.
    HGrMaterial Binary(const std::vector<uint8_t>& bytes, uint32_t textureCount,
                       std::vector<uint32_t> transforms = {}, uint32_t flags = 0) {
        std::vector<HGrTexture> textures = Textures(textureCount);
        return Keep(GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), textureCount,
                                           textures.data(), uint32_t(transforms.size()),
                                           transforms.data(), flags));
    }
    HGrMaterial FromFile(const char16_t* path, uint32_t textureCount) {
        std::vector<HGrTexture> textures = Textures(textureCount);
        return Keep(GrMaterialCreateFromFile(path, textureCount, textures.data(), 0, nullptr, 0));
    }
    // This query prepares the material first. For a file material that means waiting until the
    // data has arrived, so calling it changes what later checks on open files see.
    static uint32_t Valid(HGrMaterial material) {
        return IGrMaterialIsValid(IGrMaterialFromHandle(material));
    }
};

TEST(GrMaterialBlockFindChunk, FindsChunksThatLieWhollyInsideTheBlock) {
    AmatBlock header = Block(1);
    header.hasStages = false;
    std::vector<uint8_t> bytes = AmatWrite(header);
    // 8 bytes of block head, 8 of chunk head (tag and size) and 24 of header payload. The chunk
    // starts at 8 and ends exactly at 40, so cutting off one byte is enough to lose it.
    ASSERT_EQ(bytes.size(), 40u);
    uint32_t size = 0;
    // The result points at the chunk's tag, not its payload, while the size counts the payload
    // alone.
    EXPECT_EQ(GrMaterialBlockFindChunk(bytes.data(), 40, GR_TAG_GRMT, &size), bytes.data() + 8);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(GrMaterialBlockFindChunk(bytes.data(), 40, GR_TAG_GRSN, &size), nullptr);
    // 15 bytes or less hold no chunk; a chunk cut short by the block's end is not found.
    EXPECT_EQ(GrMaterialBlockFindChunk(bytes.data(), 15, GR_TAG_GRMT, &size), nullptr);
    EXPECT_EQ(GrMaterialBlockFindChunk(bytes.data(), 39, GR_TAG_GRMT, &size), nullptr);
    // A size that wraps the position around stops the walk instead of jumping back.
    std::vector<uint8_t> wrapped = bytes;
    AmatAppendChunk(&wrapped, "XTRA", {});
    // The size field follows the tag at 8, hence 12. In 32 bits, 8 + 8 + 0xFFFFFFF8 is 8 again, so
    // a walk that trusted the sum would visit the same chunk forever.
    Put32(&wrapped, 12, 0xFFFFFFF8);
    EXPECT_EQ(
        GrMaterialBlockFindChunk(wrapped.data(), uint32_t(wrapped.size()), GR_TAG_GRMT, &size),
        nullptr);
    // The tag is its four letters read as a little-endian word: 'X' is 0x58 in the lowest byte and
    // 'A' is 0x41 in the highest.
    const uint32_t xtra = 0x41525458;   // the chunk behind the lying one
    EXPECT_EQ(GrMaterialBlockFindChunk(wrapped.data(), uint32_t(wrapped.size()), xtra, &size),
              nullptr);
}

TEST(GrMaterialCodes, FileCodesConvert) {
    EXPECT_EQ(GrMaterialSortFromCode(12), 2u);
    EXPECT_EQ(GrMaterialSortFromCode(4), 7u);
    EXPECT_EQ(GrMaterialSortFromCode(11), 9u);
    EXPECT_EQ(GrTexOpFromFile(15), 6u);
    EXPECT_EQ(GrTexOpFromFile(6), 7u);
    EXPECT_EQ(GrTexOpFromFile(16), 0u);
    struct Case {
        uint32_t file, want;
    };
    // Combinations that make no sense are dropped here, not refused: a lone 0x4 converts to 0,
    // whereas GrMaterialCreate returns null for an argument without an op.
    const Case flags[] = {
        {0x1 | 0x4, GR_TEXFLAG_OP_ADD_ARG | GR_TEXFLAG_CONSTANT_COLOR},
        {0x200000 | 0x10, GR_TEXFLAG_MODULATE_2X_ARG | GR_TEXFLAG_DIFFUSE_COLOR},
        {0x400 | 0x800 | 0x4000,
         GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_PROJECTED | GR_TEXFLAG_LOD_BIAS_DOWN},
        {0x10000 | 0x20000, GR_TEXFLAG_MIP_LINEAR | GR_TEXFLAG_OPAQUE_ALPHA},
        {0x1 | 0x2 | 0x4, 0},       // two argument ops: neither
        {0x1 | 0x4 | 0x10, 0},      // constant and diffuse colour: neither, then no argument
        {0x4, 0},                   // an argument without an op
        {0x1000000 | 0x80000, 0},   // bits past 24 and unmapped bits
        {0x100000, 0},              // argument-only without an argument op
        {0x100000 | 0x2 | 0x8,
         GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_CONSTANT_ALPHA},
    };
    for (const Case& c : flags)
        EXPECT_EQ(GrTexFlagsFromFile(c.file), c.want) << std::hex << c.file;
}

TEST_F(GrMatFileTest, HeaderGivesSortOrderFlagsAndRanges) {
    struct Case {
        uint8_t sortCode;
        uint32_t want;
    };
    // The order comes straight from the code, even with the translucent flag set: code 12 stays 2.
    // A translucent layer material that asks for the opaque order 3 is moved to 11 instead.
    for (const Case& c : {Case{12, 2}, Case{4, 7}, Case{0, 1}, Case{9, 15}}) {
        AmatBlock block = Block(1);
        block.header.sortCode = c.sortCode;
        block.header.flags = 0x80 | 0x2;   // translucent, lit
        block.header.texArrayRange = 3;
        DrawInfo info = Info(Binary(AmatWrite(block), 1));
        EXPECT_EQ(info.sortOrder, c.want) << int(c.sortCode);
        EXPECT_EQ(info.shaderFlags & (GR_SHADER_TRANSLUCENT | GR_SHADER_LIT),
                  GR_SHADER_TRANSLUCENT | GR_SHADER_LIT);
    }
    HGrMaterial material = Binary(AmatWrite(Block(1)), 1);
    EXPECT_EQ(IGrMaterialGetTexArrayRange(IGrMaterialFromHandle(material)), 1u);
    EXPECT_EQ(Valid(material), 1u);
}

TEST_F(GrMatFileTest, TexturesTheHeaderDeclaresMustAllBeGiven) {
    std::vector<uint8_t> bytes = AmatWrite(Block(3));
    HGrMaterial tooFew = Binary(bytes, 2);
    // The warning is there before any query, so a block given in memory has its header checked
    // during creation.
    EXPECT_TRUE(Logged("Material expected 3 textures but got 2."));
    EXPECT_EQ(Valid(tooFew), 0u);
    EXPECT_EQ(GrMaterialIsReady(tooFew), 0u);
    HGrMaterial more = Binary(bytes, 4);
    EXPECT_TRUE(Logged("Material expected 3 textures but got 4."));
    // Surplus textures draw the same warning but do no harm, since every index the header allows
    // still has a texture behind it.
    EXPECT_EQ(Valid(more), 1u);
    EXPECT_EQ(GrMaterialIsReady(more), 1u);
}

TEST_F(GrMatFileTest, HeadersThatAreShortOrOutOfRangeMakeTheMaterialInvalid) {
    AmatBlock noHeader = Block(1);
    noHeader.hasHeader = false;
    AmatBlock texArrays = Block(1);
    texArrays.header.texArrayRange = 9;
    AmatBlock transforms = Block(1);
    transforms.header.texTransformRange = 9;
    AmatBlock wantsTransforms = Block(1);
    wantsTransforms.header.texTransformRange = 2;
    // A header chunk of 20 bytes: the masks would lie past it.
    std::vector<uint8_t> shortHeader = {'A', 'M', 'A', 'T', 4, 0, 0, 0};
    // A full header payload is 24 bytes, so this one is 4 short although its chunk is well formed
    // and can be found.
    AmatAppendChunk(&shortHeader, "GRMT", std::vector<uint8_t>(20, 1));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
    };
    const Case cases[] = {
        {"no header", AmatWrite(noHeader), nullptr},
        {"short header", shortHeader, nullptr},
        {"texArrayRange", AmatWrite(texArrays), "Material texArrayRange 9 invalid."},
        {"texTransformRange", AmatWrite(transforms), "Material texTransformRange 9 invalid."},
        {"transforms missing", AmatWrite(wantsTransforms),
         "expected 2 texture transform indices but got 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what earlier cases logged, so that a match below can come from this case alone.
        TakeLog();
        // Every case gets one transform index. That is what makes the range of 2 in the last case
        // one too many.
        HGrMaterial material = Binary(c.bytes, 1, {0});
        EXPECT_EQ(Valid(material), 0u);
        if (c.warning) {
            EXPECT_TRUE(Logged(c.warning));
        }
    }
}

TEST_F(GrMatFileTest, StageChunkPlansWithTheFileCodesAndTheGivenIndices) {
    // Layer 0 loads texture 1 through transform slot 0 (index 7 given); layer 1 adds texture 0
    // with file op 15, which is op 6.
    AmatBlock block = Block(2, {{0, 0, 0, 0x400, 1}, {15, 1, -1, 0, 0}});
    // The range has to cover slot 0, which layer 0 uses; the {7} handed over below fills that one
    // slot.
    block.header.texTransformRange = 1;
    block.shaderData = {0xAB, 0xCD};
    HGrMaterial material = Binary(AmatWrite(block), 2, {7});
    GrFakeMaterial pulled = Pull(material);
    EXPECT_EQ(pulled.binary, 1u);
    // The shader data reaches the back end as a whole chunk: tag, then the size 2 in four bytes,
    // then the two data bytes.
    EXPECT_EQ(pulled.shaderChunk,
              (std::vector<uint8_t>{'D', 'X', '9', 'S', 2, 0, 0, 0, 0xAB, 0xCD}));
    ASSERT_EQ(pulled.passResults, std::vector<uint32_t>{1});
    const std::vector<DdiStageDef>& pass = pulled.passes[0];
    // One stage for each of the two layers, then the terminator.
    ASSERT_EQ(pass.size(), 3u);
    // The stage's layer is the texture index from the file, not the position in the layer list, so
    // the first stage says 1 and the second 0.
    EXPECT_EQ(pass[0].layer, 1);
    EXPECT_EQ(pass[0].texArray, 0);
    // Slot 0 was replaced by the index given at creation; the file itself never holds the 7.
    EXPECT_EQ(pass[0].texTransform, 7);
    EXPECT_EQ(pass[1].colorOp, 6u);
    EXPECT_EQ(pass[1].layer, 0);
    EXPECT_EQ(pass[1].texArray, 1);
    EXPECT_EQ(pass[1].texTransform, -1);
    EXPECT_EQ(pass[2].colorOp, 0u);
    // The block's own usage masks decide which textures a usage marks.
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_shader->GetTextureMask(2), 0x7u);

    GrFakeMaterial second = Pull(Binary(AmatWrite(Block(1, {{6, 0, -1, 0, 0}})), 1));
    ASSERT_EQ(second.passes.size(), 1u);
    // A single layer has nothing but the frame buffer below it, so its op moves into the
    // terminator, the last record, and the stage itself just loads the texture.
    EXPECT_EQ(second.passes[0].back().colorOp, 7u);   // file op 6 is op 7
}

TEST_F(GrMatFileTest, ProjectedFileLayersAreMarkedForDeviceGeneratedCoordinates) {
    // File flag 0x800 is the projected bit; the back end takes it only with generated coordinates
    // marked as such.
    HGrMaterial generated = Binary(AmatWrite(Block(1, {{0, -1, -1, 0x800, 0}})), 1);
    GrFakeMaterial pulled = Pull(generated);
    EXPECT_EQ(pulled.stageErrors, 0u);
    ASSERT_FALSE(pulled.passes.empty());
    EXPECT_EQ(pulled.passes[0][0].texFlags & (GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D),
              GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D);

    HGrMaterial fromSet = Binary(AmatWrite(Block(1, {{0, 0, -1, 0x800, 0}})), 1);
    pulled = Pull(fromSet);
    EXPECT_EQ(pulled.stageErrors, 0u);
    // Coordinates from a vertex set cannot be marked as generated, so the projected bit is taken
    // off and the back end reports no error.
    EXPECT_EQ(pulled.passes[0][0].texFlags & GR_TEXFLAG_PROJECTED, 0u);

    // A coordinate source below -3 becomes -2, which the back end knows.
    pulled = Pull(Binary(AmatWrite(Block(1, {{0, -9, -1, 0, 0}})), 1));
    EXPECT_EQ(pulled.stageErrors, 0u);
    EXPECT_EQ(pulled.passes[0][0].texArray, -2);
}

TEST_F(GrMatFileTest, StageChunksThatLieGetTheFallbackPass) {
    AmatBlock good = Block(1);
    // Matches the one transform index that each case hands over, so the header passes and the
    // fault lies in the stage chunk alone.
    good.header.texTransformRange = 1;
    std::vector<uint8_t> base = AmatWrite(good);
    const size_t stages = 8 + 32;   // the stage chunk's tag, after the 40-byte head and header
    // Works on a copy of the good block, so each case carries exactly one lie.
    auto corrupt = [&](auto change) {
        std::vector<uint8_t> bytes = base;
        change(&bytes);
        return bytes;
    };
    std::vector<AmatLayer> many(33, AmatLayer{0, 0, -1, 0, 0});
    AmatBlock tooMany = Block(1, many);
    tooMany.header.texTransformRange = 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // From the stage tag, the size is at +4, the layer count at +8 and array offsets run from +12
    // to +28. An offset of 0xFFFFFFF0 acts in 32-bit sums as -16 and could pass a careless end
    // check, while 0x7FFFFFF0 is plainly too large. A count of 2 runs past arrays written for one
    // layer.
    const Case cases[] = {
        {"array offset past the chunk",
         corrupt([&](std::vector<uint8_t>* b) { Put32(b, stages + 28, 0x7FFFFFF0); })},
        {"array offset wrapping around",
         corrupt([&](std::vector<uint8_t>* b) { Put32(b, stages + 12, 0xFFFFFFF0); })},
        {"layer count past the arrays",
         corrupt([&](std::vector<uint8_t>* b) { Put32(b, stages + 8, 2); })},
        {"chunk shorter than its fields", corrupt([&](std::vector<uint8_t>* b) {
             // The offset at +28 ends 24 bytes into the payload, so a payload of 20 cuts it off.
             b->resize(stages + 8 + 20);
             // The size must shrink with the block. Otherwise the chunk would reach past the end
             // and not be found at all, which is a different case.
             Put32(b, stages + 4, 20);
         })},
        {"texture index past the header's textures", AmatWrite([&] {
             // With one texture declared, 0 is the only index allowed, so 1 is the nearest wrong
             // one.
             AmatBlock block = Block(1, {{0, 0, -1, 0, 1}});
             block.header.texTransformRange = 1;
             return block;
         }())},
        {"negative texture index", AmatWrite([&] {
             AmatBlock block = Block(1, {{0, 0, -1, 0, -5}});
             block.header.texTransformRange = 1;
             return block;
         }())},
        {"transform index past the given ones", AmatWrite([&] {
             // The 0x400 flag makes the layer use its transform, so slot 1 is really looked up,
             // and only slot 0 was given.
             AmatBlock block = Block(1, {{0, 0, 1, 0x400, 0}});
             block.header.texTransformRange = 1;
             return block;
         }())},
        {"more layers than the planner takes", AmatWrite(tooMany)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrMaterial material = Binary(c.bytes, 1, {3});
        EXPECT_EQ(Valid(material), 1u);   // the header is fine
        GrFakeMaterial pulled = Pull(material);
        // A result of 0 means that the pass could not be planned and the diffuse fallback was
        // handed out in its place.
        ASSERT_EQ(pulled.passResults, std::vector<uint32_t>{0});
        EXPECT_EQ(pulled.passes[0][0].argFlags, 0x10u);
    }
    // The untouched block plans normally.
    GrFakeMaterial pulled = Pull(Binary(base, 1, {3}));
    EXPECT_EQ(pulled.passResults, std::vector<uint32_t>{1});
}

TEST_F(GrMatFileTest, AUsageMarksOnlyTheTexturesItsMaskNames) {
    // Usage masks {0x1, 0x3, 0x7, 0xF}: usage 1 needs the first two of three textures.
    HGrMaterial material = Binary(AmatWrite(Block(3)), 3);
    // The argument 1 is the usage. Its mask 0x3 has two bits set, hence two marked ids, and
    // texture 2 stays unmarked.
    IGrMaterialMarkTexturesUsed(IGrMaterialFromHandle(material), m_deviceId, 1, 0.0f);
    EXPECT_EQ(GrIdUsedCount(m_deviceId), 2u);
    GrIdClearUsed(m_deviceId);
}

TEST_F(GrMatFileTest, EqualBlocksShareOneDefinition) {
    std::vector<uint8_t> bytes = AmatWrite(Block(1));
    // Both materials must name the same textures, because the textures are part of what makes two
    // materials equal.
    std::vector<HGrTexture> textures = Textures(1);
    HGrMaterial a = Keep(GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), 1,
                                                textures.data(), 0, nullptr, 0));
    HGrMaterial b = Keep(GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), 1,
                                                textures.data(), 0, nullptr, 0));
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    HGrMaterial other = Binary(bytes, 1, {}, 0x1);
    // Other textures alone would leave the shader id the same, as the test with two materials of
    // one path shows; the flag 0x1 is what sets these apart.
    EXPECT_NE(Info(a).shaderId, Info(other).shaderId);
    // In record mode a failed check is noted and the call returns null, where it would otherwise
    // end the test.
    ErrAssertSetRecordMode(true);
    EXPECT_EQ(Binary(bytes, 1, {}, 0x8), nullptr);   // not a data-block flag
    EXPECT_STREQ(ErrAssertLastRecorded(), "!(materialFlags & invalidFlags)");
}

TEST_F(GrMatFileTest, BadFilesAreRefusedWithTheirReason) {
    std::vector<uint8_t> wrongVersion = AmatWrite(Block(1));
    // Byte 4 is the low byte of the version, which is 4 in a good block.
    wrongVersion[4] = 3;
    std::vector<uint8_t> wrongSignature = AmatWrite(Block(1));
    wrongSignature[0] = 'X';
    struct Case {
        const char16_t* path;
        std::vector<uint8_t> content;
        const char* warning;
    };
    const Case cases[] = {
        {u"short.amat", std::vector<uint8_t>(7, 'A'),
         "Failed to load material from 'short.amat': No or insufficient data"},
        {u"v3.amat", wrongVersion, "Failed to load material from 'v3.amat': Incorrect version"},
        {u"sig.amat", wrongSignature,
         "Failed to load material from 'sig.amat': Incorrect signature"},
    };
    for (const Case& c : cases) {
        TestFilesAdd(c.path, c.content);
        TakeLog();
        HGrMaterial material = FromFile(c.path, 1);
        // This has to come before the log check: it waits for the file, and the content is judged
        // only once it has been read.
        EXPECT_EQ(Valid(material), 0u);
        EXPECT_TRUE(Logged(c.warning)) << c.warning;
    }
    HGrMaterial missing = FromFile(u"gone.amat", 1);
    // A file that cannot be opened is reported at creation, without any query.
    EXPECT_TRUE(Logged("Material 'gone.amat' file not found"));
    EXPECT_EQ(Valid(missing), 0u);
    EXPECT_EQ(TestFilesOpenNow(), 0u);
}

TEST_F(GrMatFileTest, TwoMaterialsOfOnePathShareTheFileRecord) {
    TestFilesAdd(u"rock.amat", AmatWrite(Block(1)), 3);
    HGrMaterial a = FromFile(u"rock.amat", 1);
    HGrMaterial b = FromFile(u"rock.amat", 1);
    EXPECT_EQ(TestFilesOpenCount(u"rock.amat"), 1u);
    EXPECT_EQ(Info(a).shaderId, Info(b).shaderId);   // one source, one definition
    EXPECT_EQ(Valid(a), 1u);
    EXPECT_EQ(Valid(b), 1u);
    // Preparing both materials read the file through the one record and did not open it again.
    EXPECT_EQ(TestFilesOpenCount(u"rock.amat"), 1u);
}

TEST_F(GrMatFileTest, ReadinessNeverWaitsForTheFile) {
    TestFilesAdd(u"wait.amat", AmatWrite(Block(1)), 5);
    std::vector<HGrTexture> textures = Textures(1);
    // The texture is blank and has nothing to load, so the file alone can hold this material back.
    HGrMaterial waits = Keep(GrMaterialCreateFromFile(u"wait.amat", 1, textures.data(), 0, nullptr,
                                                      GR_MATERIAL_WAIT_TEXTURES));
    HGrMaterial plain = FromFile(u"wait.amat", 1);
    EXPECT_EQ(GrMaterialIsReady(waits), 0u);
    // Without the wait flag a material counts as ready even though its file has not arrived.
    EXPECT_EQ(GrMaterialIsReady(plain), 1u);
    EXPECT_EQ(TestFilesOpenNow(), 1u);   // still waiting for its data
    EXPECT_EQ(Valid(waits), 1u);         // a query that prepares waits for it
    EXPECT_EQ(GrMaterialIsReady(waits), 1u);
}

TEST_F(GrMatFileTest, AFileIsReadAtTheEndOfTheFrameItBecameReadyIn) {
    // The 2 is the delay of the data: the first call below finds it still missing and the second
    // one finds it there.
    TestFilesAdd(u"late.amat", AmatWrite(Block(1)), 2);
    HGrMaterial material = FromFile(u"late.amat", 1);
    EXPECT_EQ(TestFilesOpenNow(), 1u);
    GrMaterialProcessPendingLoads();
    EXPECT_EQ(TestFilesOpenNow(), 1u);
    GrMaterialProcessPendingLoads();
    EXPECT_EQ(TestFilesOpenNow(), 0u);   // read and closed
    EXPECT_EQ(Valid(material), 1u);
    // The order comes from the header, so the content outlives the closed file.
    EXPECT_EQ(Info(material).sortOrder, 2u);
}

}   // namespace
