// Material-effect tables: loading the realm's table, refusing damaged ones whole with their log
// line, converting ops, flags and shared arrays, texture paths from the art root, and the lookups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/amet/Amet.h"
#include "engine/model/amet/AmetInt.h"
#include "tools/amet/AmetWriter.h"

namespace {

// Builds material-effect tables in memory with the writer, stores them as test files and checks
// what the loader makes of them. Tests typically describe a table in an AmetTableDesc, pass the
// written bytes to AmetTest::Load and read the result back through the lookups; the truncation
// test hands its bytes straight to the parser. SmallTable is the valid starting point that the
// refusal tests damage in one place at a time. Loaded tables, test files and the ArtRoot variable
// outlive a single call, so the fixture resets them around each test.
constexpr char16_t TABLE_PATH[] = u"Z:\\fx\\effects.amet";

// A table of file ids with two keys, two sources, a texture and a colour.
AmetTableDesc SmallTable() {
    AmetTableDesc table;
    // Source ids and effect keys must ascend, and each effect below carries one replacement per
    // source, here two, so that a key index and a source index together pick one entry.
    table.sourceIds = {1000, 2000};
    table.textureIds = {3000};
    table.colors = {0xff102030};
    table.constantNames = {"mdlGlowColor", "mdlPulse"};
    table.constantValues = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    AmetEffectDesc a;
    a.key = 2;
    a.flags = 0x2;
    // Both layers sit on a limit: coordinate source -3 is the lowest one accepted, and file op 13
    // is the first that converts to 0 instead of having an op of its own.
    a.layers = {{6, 1, 0, 0x9, -3}, {13, 0, 0, 0, 1}};
    AmetReplacementDesc first;
    first.materialId = 1001;
    // The type 2 entry has index 7 although the table holds one texture and one colour: the index
    // of that type is not held to those counts, unlike the type 1 entry's.
    first.textures = {{1, 0}, {2, 7}};
    first.constants = {{1, 3, 1}, {0, 4, 2}};
    a.replacements = {first, AmetReplacementDesc()};
    AmetEffectDesc b;
    b.key = 9;
    b.layers = {{0, 2, 0, 0, 0}};
    b.replacements = {AmetReplacementDesc(), first};
    table.effects = {a, b};
    return table;
}

class AmetTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        TestFilesInstall();
        // A value inherited from the shell would move every texture path, so tests start from the
        // default root.
        unsetenv("ArtRoot");
    }
    void TearDown() override {
        // The tables are global and would carry over into the next test. They hold textures, so
        // they are reset while the graphics fixture still stands.
        MdlTexLoadEffectTables(0, nullptr);
        TestFilesRemove();
        unsetenv("ArtRoot");
        GrTest::TearDown();
    }

    // Loads the bytes as the loose files' table; whether it loaded, and whether its failure line
    // was written when it did not.
    bool Load(const std::vector<uint8_t>& bytes) {
        // Adding the path again replaces the earlier bytes, which lets one test call Load many
        // times.
        TestFilesAdd(TABLE_PATH, bytes);
        CTestLogLines log;
        bool loaded = ModelEffectsInitialize(Table(), TABLE_PATH);
        EXPECT_EQ(AmetIsLoaded(Table()), loaded);
        std::vector<std::u16string> lines = log.Take();
        // Only the last line is looked at, so other lines may come before it, but the failure line
        // has to close the load. Comparing with !loaded also catches a successful load that still
        // writes it.
        bool logged = !lines.empty() && lines.back().find(
                                            u"ModelEffectsInitialize() failed on file "
                                            u"'Z:\\fx\\effects.amet'") != std::u16string::npos;
        EXPECT_EQ(logged, !loaded);
        return loaded;
    }
    static ModelEffectTable* Table() { return AmetGetTable(AMET_TABLE_LOOSE); }
};

TEST_F(AmetTest, TheRealmTableHighlightsLayeredMaterialsAndHasEveryKeyOfTheWorldsEffects) {
    char16_t pseudoPath[3];
    // A file in the archive is reached through a short path made from its id, so it can be added
    // to the test files like a loose one.
    BuildArchiveFilePath(AMET_REALM_FILE_ID, pseudoPath);
    TestFilesAdd(pseudoPath, AmetRealmTable());
    MdlTexLoadEffectTables(AMET_REALM_FILE_ID, nullptr);
    const ModelEffectTable* table = AmetGetTable(AMET_TABLE_ARCHIVE);
    ASSERT_TRUE(AmetIsLoaded(table));
    EXPECT_FALSE(AmetIsLoaded(AmetGetTable(AMET_TABLE_LOOSE)));
    EXPECT_TRUE(AmetUsesFileIds(table));

    // 99 is no index of this table, so an output that the lookup forgets to write shows up in the
    // checks.
    uint32_t keyIndex = 99;
    const AmetEffect* effect = AmetFindEffect(table, AMET_REALM_HIGHLIGHT_EFFECT, &keyIndex);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(keyIndex, 1u);   // after the status effect 3
    EXPECT_EQ(effect->flags, 0x1u);
    ASSERT_EQ(effect->layerCount, 1u);
    EXPECT_EQ(effect->layers[0].texOp, 3u);
    EXPECT_EQ(effect->layers[0].texType, AMET_TEX_COLOR);
    ASSERT_EQ(AmetGetColorCount(table), 1u);
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    uint8_t* const* bits = nullptr;
    ASSERT_TRUE(GrTextureGetInfo(AmetGetColorTexture(table, effect->layers[0].texIndex), &format,
                                 &dims, &levels, &bits));
    EXPECT_EQ(dims.x, 4u);
    // GrTextureSolidBlock fills the block and returns its format, so the expected format and bytes
    // come from one call. The comparison covers the first 8 of the 16 bytes.
    uint32_t block[4] = {};
    EXPECT_EQ(format, GrTextureSolidBlock(AMET_REALM_HIGHLIGHT_COLOR, block));
    EXPECT_EQ(memcmp(bits[0], block, 8), 0);
    // The world's effects, alone and together, keep the body's own material (no layers); only
    // keys with the team colour tint. Their key holds the ids from the highest in the low byte.
    struct WorldKey {
        uint32_t key;
        bool tinted;
    };
    // Read from the low byte, 0x0305080A holds the ids 10, 8, 5 and 3, and it tints because 10 is
    // among them. 0x0508 holds 8 and then 5, which is the right order; the absent 0x0805 holds 5
    // before 8.
    for (const WorldKey& world :
         {WorldKey{3, false}, WorldKey{5, false}, WorldKey{8, false}, WorldKey{10, true},
          WorldKey{0x0508, false}, WorldKey{0x0305, false}, WorldKey{0x05080A, true},
          WorldKey{0x0305080A, true}}) {
        const AmetEffect* found = AmetFindEffect(table, world.key, nullptr);
        ASSERT_NE(found, nullptr) << std::hex << world.key;
        EXPECT_EQ(found->layerCount, 0u) << std::hex << world.key;
        EXPECT_EQ(found->flags, world.tinted ? 0x1u : 0u) << std::hex << world.key;
    }
    for (uint32_t absent : {0x0805u, 0x0403u, 6u})   // ids out of order, or not the world's
        EXPECT_EQ(AmetFindEffect(table, absent, nullptr), nullptr) << std::hex << absent;

    uint32_t source = 99;
    ASSERT_TRUE(AmetFindSourceId(table, AMET_REALM_SOURCE_MATERIAL, &source));
    EXPECT_FALSE(AmetFindSourceId(table, AMET_REALM_SOURCE_MATERIAL + 1, &source));
    // The indices from the two lookups choose the replacement: which effect, then which source
    // material.
    const AmetReplacement* entry = AmetGetReplacement(table, keyIndex, source);
    EXPECT_EQ(entry->materialId, AMET_REALM_HIGHLIGHT_MATERIAL);
    // A table of file ids names its material by id and leaves the path null; a path table gives an
    // empty string for an entry without one.
    EXPECT_EQ(entry->materialPath, nullptr);
    ASSERT_EQ(entry->textureCount, 1u);
    EXPECT_EQ(entry->textures[0].type, AMET_TEX_SOURCE);
    ASSERT_EQ(entry->constantCount, 1u);
    EXPECT_STREQ(entry->constants[0].name, "mdlGlowColor");
    EXPECT_EQ(entry->constants[0].type, AMET_CONST_NAMED);
    ASSERT_NE(entry->constants[0].vector, nullptr);
    EXPECT_FLOAT_EQ(entry->constants[0].vector[1], 0.85f);
}

TEST_F(AmetTest, TheHeaderIsAcceptedOnlyWhenLongerThanTwelveBytesAndItsSizeBelowTheLength) {
    std::vector<uint8_t> good = AmetWrite(SmallTable());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    std::vector<Case> cases = {{"as written", good, true}};
    // The header starts with a four-byte signature, the version at byte 4 and a size at byte 8.
    // Each case is patched through cases.back() right after its push, since a later push may move
    // the vector's elements.
    cases.push_back({"twelve bytes", std::vector<uint8_t>(good.begin(), good.begin() + 12), false});
    BytesPutLe32(cases.back().bytes.data() + 8, 0);   // only the length is wrong
    // The size must be strictly below the length: for a file of 200 bytes, 199 loads and 200 is
    // refused.
    cases.push_back({"size one below the length", good, true});
    BytesPutLe32(cases.back().bytes.data() + 8, uint32_t(good.size() - 1));
    cases.push_back({"size equal to the length", good, false});
    BytesPutLe32(cases.back().bytes.data() + 8, uint32_t(good.size()));
    cases.push_back({"version 2", good, false});
    BytesPutLe32(cases.back().bytes.data() + 4, 2);
    cases.push_back({"signature", good, false});
    // Changing the last of the four signature bytes catches a check that compares fewer than four.
    cases.back().bytes[3] = 'S';
    cases.push_back({"empty", {}, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.bytes), c.loads);
    }
    // A file that is not there at all.
    TestFilesDelete(TABLE_PATH);
    // Load would add the file again, so the loader is called directly here. The missing file has
    // to give exactly one log line.
    CTestLogLines log;
    EXPECT_FALSE(ModelEffectsInitialize(Table(), TABLE_PATH));
    EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(AmetTest, FileOpsBecomeRendererOpsAndOpsFromThirteenOnBecomeZero) {
    // The index is the file's op and the value the renderer's: file op 6 becomes 13 and file op
    // 12, the last with a conversion, becomes 6. Entries 13 and 14 are the first two past the end.
    const uint32_t expected[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0};
    AmetTableDesc desc;
    AmetEffectDesc effect;
    effect.key = 1;
    for (uint32_t op = 0; op < std::size(expected); ++op)
        effect.layers.push_back({op, 2, 0, 0, 0});
    // The largest 32-bit value shows that the range check is unsigned and that no op is used as an
    // index before it.
    effect.layers.push_back({0xffffffff, 2, 0, 0, 0});
    desc.effects = {effect};
    ASSERT_TRUE(Load(AmetWrite(desc)));
    const AmetEffect* found = AmetFindEffect(Table(), 1, nullptr);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->layerCount, std::size(expected) + 1);
    for (uint32_t op = 0; op < std::size(expected); ++op)
        EXPECT_EQ(found->layers[op].texOp, expected[op]) << "file op " << op;
    EXPECT_EQ(found->layers[std::size(expected)].texOp, 0u);
}

TEST_F(AmetTest, LayerFlagsAreConvertedAsModelFilesFlags) {
    struct Case {
        uint32_t file, renderer;
    };
    // Bits are converted singly and then checked as a group. 0x9 is 0x8 with 0x1 and gives 0x20
    // with 0x1; 0x6 is 0x4 with 0x2 and gives 0x8 with 0x2. In 0xe both blend bits are set, their
    // results 0x8 and 0x20 drop out, and the 0x2 left alone means nothing.
    const Case cases[] = {
        {0x0, 0x0},
        {0x9, 0x21},   // an argument bit with a blend bit
        {0x6, 0xa},
        {0x801, 0x11},
        {0x1, 0x0},                   // an argument bit alone means nothing
        {0x3, 0x0},                   // the two argument bits cancel
        {0xe, 0x0},                   // 0x28 cancels, and the argument bit goes with it
        {0x10 | 0x10000, 0x280000},   // flags outside the blend group pass
        {0x20000, 0x0},               // there is no eighteenth bit
    };
    AmetTableDesc desc;
    AmetEffectDesc effect;
    effect.key = 1;
    // Layer i carries case i, so the results can be compared by index below.
    for (const Case& c : cases)
        effect.layers.push_back({0, 2, 0, c.file, 0});
    desc.effects = {effect};
    ASSERT_TRUE(Load(AmetWrite(desc)));
    const AmetEffect* found = AmetFindEffect(Table(), 1, nullptr);
    ASSERT_NE(found, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(found->layers[i].flags, cases[i].renderer) << "file flags " << cases[i].file;
}

TEST_F(AmetTest, ArraysSharedByTwoRecordsAreConvertedOnceForEach) {
    AmetTableDesc desc;
    AmetEffectDesc first;
    first.key = 1;
    first.layers = {{6, 2, 0, 0x9, 0}, {1, 2, 0, 0x9, 0}};
    AmetEffectDesc second;
    second.key = 2;
    // The second effect points at the layers of effect 0 instead of bringing its own, so both
    // records in the file refer to the same bytes.
    second.layersOf = 0;
    desc.effects = {first, second};
    ASSERT_TRUE(Load(AmetWrite(desc)));
    for (uint32_t key : {1u, 2u}) {
        SCOPED_TRACE(key);
        const AmetEffect* effect = AmetFindEffect(Table(), key, nullptr);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->layerCount, 2u);
        // Converting twice would show: file op 6 becomes 13, and 13 taken as a file op again
        // becomes 0; file op 1 becomes 3, and then 5.
        EXPECT_EQ(effect->layers[0].texOp, 13u);
        EXPECT_EQ(effect->layers[1].texOp, 3u);
        EXPECT_EQ(effect->layers[0].flags, 0x21u);
    }
}

// Every damage of a table leaves it unloaded with its log line; nothing of it is asserted.
TEST_F(AmetTest, ATableIsCheckedInFullAndADamagedOneStaysUnloaded) {
    struct Case {
        const char* what;
        // Null marks the undamaged table. That case must load, or the refusals below could all
        // come from a fault in SmallTable itself.
        void (*damage)(AmetTableDesc* desc);
    };
    // Index cases use the first value out of range: with one colour and one texture, index 1 is
    // already past the end. Lowering the second key to 1 puts it behind key 2, which breaks the
    // ascending order.
    const Case cases[] = {
        {"coordinate source -3 loads", nullptr},
        {"coordinate source -4", [](AmetTableDesc* d) { d->effects[0].layers[0].texArray = -4; }},
        {"texture type 3", [](AmetTableDesc* d) { d->effects[0].layers[1].texType = 3; }},
        {"colour index at the count",
         [](AmetTableDesc* d) { d->effects[0].layers[1].texIndex = 1; }},
        {"texture index at the count",
         [](AmetTableDesc* d) { d->effects[0].layers[0].texIndex = 1; }},
        {"keys out of order", [](AmetTableDesc* d) { d->effects[1].key = 1; }},
        {"sources out of order",
         [](AmetTableDesc* d) {
             d->sourceIds = {2000, 1000};
         }},
        {"texture id 0", [](AmetTableDesc* d) { d->textureIds = {0}; }},
        {"replacement texture type 3",
         [](AmetTableDesc* d) { d->effects[0].replacements[0].textures[1][0] = 3; }},
        {"replacement texture index at the count",
         [](AmetTableDesc* d) { d->effects[0].replacements[0].textures[0][1] = 1; }},
        {"constant type 5",
         [](AmetTableDesc* d) { d->effects[0].replacements[0].constants[0].type = 5; }},
        {"constant name past the file",
         [](AmetTableDesc* d) { d->effects[0].replacements[0].constants[0].nameIndex = 1 << 20; }},
        {"constant value past the file",
         [](AmetTableDesc* d) { d->effects[0].replacements[0].constants[0].value = 1 << 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh description, so damages do not add up and each refusal has
        // a single cause.
        AmetTableDesc desc = SmallTable();
        if (c.damage)
            c.damage(&desc);
        EXPECT_EQ(Load(AmetWrite(desc)), c.damage == nullptr);
    }

    // Offsets and counts of the header that leave the file.
    std::vector<uint8_t> good = AmetWrite(SmallTable());
    for (uint32_t field : {16u, 20u, 28u, 32u, 36u, 40u, 52u, 56u, 60u, 64u}) {
        // 0x7ffffff0 is close to the signed limit, so adding to it or scaling it can overflow;
        // 0x80000000 is negative when read as signed and wraps to 0 when doubled; the file's own
        // size is the first offset past its end.
        for (uint32_t value : {0x7ffffff0u, 0x80000000u, uint32_t(good.size())}) {
            SCOPED_TRACE(testing::Message() << "header word " << field << " = " << value);
            std::vector<uint8_t> bytes = good;
            BytesPutLe32(bytes.data() + field, value);
            EXPECT_FALSE(Load(bytes));
        }
    }
}

TEST_F(AmetTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    // The two forms store different data, ids or texts, so both are cut at every length. The path
    // form also names a replacement material, to put one more text into the file.
    for (bool fileIds : {true, false}) {
        AmetTableDesc desc = SmallTable();
        if (!fileIds) {
            desc.fileIds = false;
            desc.sourcePaths = {u"a\\one.amat", u"b\\two.amat"};
            desc.texturePaths = {u"fx\\glow.tex"};
            desc.effects[0].replacements[0].materialPath = u"fx\\lit.amat";
        }
        std::vector<uint8_t> full = AmetWrite(desc);
        // The size word would refuse most cuts at once: let each reach the parser.
        BytesPutLe32(full.data() + 8, 0);
        // The file ends in the padding of its last text, after the text's terminator.
        size_t needed = full.size();
        // Stops with one zero left: an end of 'r' 0 0 0 is trimmed to 'r' 0. Any length below
        // needed therefore loses at least part of the last text's terminator and must be refused,
        // while cutting padding alone would do no harm.
        while (full[needed - 1] == 0 && full[needed - 2] == 0)
            --needed;
        // Lengths up to 12 are refused by the header check, so 13 is the first that can get
        // further.
        for (uint32_t length = 13; length < needed; ++length) {
            // A buffer of exactly the length, so that the sanitizer sees any read past it.
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
            memcpy(bytes.get(), full.data(), length);
            CAmetParsed parsed;
            EXPECT_FALSE(AmetParse(bytes.get(), length, &parsed)) << length;
        }
        // The uncut bytes still parse with the size word at 0, so the refusals above come from the
        // cuts and not from that change.
        CAmetParsed parsed;
        EXPECT_TRUE(AmetParse(full.data(), uint32_t(full.size()), &parsed));
    }
}

TEST_F(AmetTest, RecordsSharingLargeArraysCannotExpandPastTheLimit) {
    AmetTableDesc desc;
    AmetEffectDesc owner;
    owner.key = 1;
    owner.layers.resize(4096);
    desc.effects = {owner};
    // Four thousand records over one array of four thousand layers: sixteen million layers from
    // about a hundred kilobytes.
    for (uint32_t key = 2; key <= 4096; ++key) {
        AmetEffectDesc shared;
        shared.key = key;
        // Each record costs only its own few bytes in the file but asks for 4096 converted layers
        // in memory: 4096 records times 4096 layers is 16,777,216.
        shared.layersOf = 0;
        desc.effects.push_back(shared);
    }
    EXPECT_FALSE(Load(AmetWrite(desc)));
    // Fewer records over the same array fit.
    desc.effects.resize(64);
    EXPECT_TRUE(Load(AmetWrite(desc)));
}

TEST_F(AmetTest, PathTablesReadTexturesFromTheArtRootAndFindSourcesByExactPath) {
    AmetTableDesc desc;
    desc.fileIds = false;
    desc.sourcePaths = {u"chars\\body.amat", u"props\\Post.amat", u"props\\zeta.amat"};
    desc.texturePaths = {u"fx\\glow.tex"};
    AmetEffectDesc effect;
    effect.key = 4;
    effect.layers = {{1, 1, 0, 0, 0}};
    AmetReplacementDesc lit;
    lit.materialPath = u"fx\\lit.amat";
    // One entry per source path in the same order; only the second, for Post.amat, names a
    // material.
    effect.replacements = {AmetReplacementDesc(), lit, AmetReplacementDesc()};
    desc.effects = {effect};

    struct Case {
        const char* artRoot;
        const char16_t* texture;
    };
    // The unset case runs first because the loop sets the variable but does not clear it again.
    // The value ends in a backslash and the stored path is appended to it.
    for (const Case& c : {Case{nullptr, u"C:\\art\\fx\\glow.tex"},
                          Case{"D:\\content\\", u"D:\\content\\fx\\glow.tex"}}) {
        SCOPED_TRACE(c.artRoot ? c.artRoot : "unset");
        if (c.artRoot)
            setenv("ArtRoot", c.artRoot, 1);
        ASSERT_TRUE(Load(AmetWrite(desc)));
        EXPECT_FALSE(AmetUsesFileIds(Table()));
        ASSERT_EQ(AmetGetTextureCount(Table()), 1u);
        EXPECT_NE(AmetGetTexture(Table(), 0), nullptr);
        // The count is kept per full path, so it proves which root the texture was read from.
        EXPECT_EQ(TestFilesOpenCount(c.texture), 1u);
    }

    uint32_t keyIndex = 0, source = 99;
    ASSERT_NE(AmetFindEffect(Table(), 4, &keyIndex), nullptr);
    // Found case-insensitively, then compared exactly.
    EXPECT_FALSE(AmetFindSourcePath(Table(), u"props\\post.amat", &source));
    ASSERT_TRUE(AmetFindSourcePath(Table(), u"props\\Post.amat", &source));
    EXPECT_EQ(source, 1u);
    EXPECT_EQ(std::u16string(AmetGetReplacement(Table(), keyIndex, 1)->materialPath),
              u"fx\\lit.amat");
    EXPECT_EQ(std::u16string(AmetGetReplacement(Table(), keyIndex, 0)->materialPath), u"");
    // zeta.amat is the last source, and zz.amat sorts after it, so that search ends past the last
    // entry and has to stop there.
    EXPECT_TRUE(AmetFindSourcePath(Table(), u"props\\zeta.amat", &source));
    EXPECT_FALSE(AmetFindSourcePath(Table(), u"props\\zz.amat", &source));
}

TEST_F(AmetTest, LoadingReplacesATableAndLoadingBothFreesTheOther) {
    std::vector<uint8_t> small = AmetWrite(SmallTable());
    ASSERT_TRUE(Load(small));
    // This table has a single effect and no textures, so anything left over from the small table
    // would show in the checks below.
    AmetTableDesc other;
    other.effects.resize(1);
    other.effects[0].key = 77;
    ASSERT_TRUE(Load(AmetWrite(other)));
    EXPECT_EQ(AmetFindEffect(Table(), 2, nullptr), nullptr);
    EXPECT_NE(AmetFindEffect(Table(), 77, nullptr), nullptr);
    EXPECT_EQ(AmetGetTextureCount(Table()), 0u);

    // A damaged file leaves nothing of the table that was there before.
    ASSERT_FALSE(Load(std::vector<uint8_t>(small.begin(), small.begin() + 40)));
    EXPECT_EQ(AmetFindEffect(Table(), 77, nullptr), nullptr);

    char16_t pseudoPath[3];
    BuildArchiveFilePath(5, pseudoPath);
    TestFilesAdd(pseudoPath, small);
    TestFilesAdd(TABLE_PATH, small);
    MdlTexLoadEffectTables(5, TABLE_PATH);
    EXPECT_TRUE(AmetIsLoaded(AmetGetTable(AMET_TABLE_ARCHIVE)));
    EXPECT_TRUE(AmetIsLoaded(Table()));
    // Without a loose path the loose table is freed, although its file still exists, while the
    // archive's table is loaded again.
    MdlTexLoadEffectTables(5, nullptr);
    EXPECT_TRUE(AmetIsLoaded(AmetGetTable(AMET_TABLE_ARCHIVE)));
    EXPECT_FALSE(AmetIsLoaded(Table()));
}

}   // namespace
