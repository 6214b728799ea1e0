// Composite textures on the real model and texture systems over a scratch archive: the piece cache
// and its placeholders, painting a piece through its dye mask, emblems and interface textures. The
// textures are read back from their system-memory bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsTexture.h"
#include "qv/composite/tests/support/CpsTextureFake.h"
#include "qv/const/Const.h"
#include "qv/const/ConstComposite.h"
#include "tools/atex/AtexTool.h"

namespace {

// Colours are 0xAARRGGBB, both fully opaque. Pure red and pure blue survive the 5:6:5 colours of
// the DXT formats unchanged, so tests that only decode a file can compare with them exactly.
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t BLUE = 0xFF0000FF;
// A third of a turn: red becomes green.
constexpr ConstColorShift TO_GREEN = {0, 1, 2.0943952f, 1, 1};

// Every texel of level 0 as ARGB 8888 (empty when the texture has no bits yet).
struct Pixels {
    Coord2u dims = {};
    std::vector<uint32_t> argb;
    // Rows lie one after the other from the top. The vector's at() throws when the texture had no
    // bits, so a failed load ends the test instead of reading stray memory. An x past the width
    // but still within the image would land in the next row.
    uint32_t At(uint32_t x, uint32_t y) const { return argb.at(size_t(y) * dims.x + x); }
};

// The size is taken even when there are no bits yet, so a caller may check dims on a texture that
// was never painted. The texels need the bits and are converted from whatever format the texture
// has.
Pixels Read(HGrTexture texture) {
    Pixels out;
    uint32_t format, levels;
    uint8_t* const* bits;
    if (!GrTextureGetInfo(texture, &format, &out.dims, &levels, &bits) || !bits)
        return out;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, out.dims, 1, nullptr);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, out.dims, 1, 0);
    const auto* texels = reinterpret_cast<const uint32_t*>(argb[0]);
    // The texels are copied out before the image they lie in is freed.
    out.argb.assign(texels, texels + size_t(out.dims.x) * out.dims.y);
    GrImageFree(argb);
    return out;
}

// The limits leave room for the rounding of compression and of the colour shift: red above 0xC0
// and green below 0x40. Blue is not looked at, and a colour between the two, such as yellow, is
// neither red nor green.
bool IsRed(uint32_t argb) {
    return (argb >> 16 & 0xFF) > 0xC0 && (argb >> 8 & 0xFF) < 0x40;
}
bool IsGreen(uint32_t argb) {
    return (argb >> 8 & 0xFF) > 0xC0 && (argb >> 16 & 0xFF) < 0x40;
}

// A modifiable ARGB texture of one colour, or of two: left half and right half.
HGrTexture Solid(Coord2u dims, uint32_t left, uint32_t right) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
    // The columns below half the width take the left colour: of 4 columns, 0 and 1 are left, 2 and
    // 3 right. Equal colours give a plain texture.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            texels[y * dims.x + x] = x < dims.x / 2 ? left : right;
    HGrTexture texture =
        GrTextureCreate({bits, GR_FORMAT_ARGB_8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION});
    GrImageFree(bits);
    return texture;
}

// The bytes of a texture file split like Solid. With the widths used here the split falls on a
// border of the 4 by 4 blocks that DXT compresses (64 wide splits at 32), so no block mixes the
// two colours.
std::vector<uint8_t> AtexFile(Coord2u dims, uint32_t format, uint32_t left, uint32_t right) {
    std::vector<uint32_t> argb(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            argb[size_t(y) * dims.x + x] = x < dims.x / 2 ? left : right;
    TArray<uint8_t> file;
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // the file.
    EXPECT_TRUE(AtexToolEncode(argb.data(), dims, format, 0, ATEX_MAGIC, &file));
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

class CpsTextureTest : public MdlModelTest {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        GrTextureThrottleModifications(false);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        // The caches hold textures, so they are emptied while the graphics system that the base
        // class tears down still stands.
        CpsTextureCachesEmpty();
        LogQueueDestroy(m_log);
        MdlModelTest::TearDown();
    }

    // Files with the same id but different streams live side by side, which the interface tests
    // use for an image and its mask. A failed open leaves only this helper, not the test that
    // called it.
    void Put(uint32_t fileId, const std::vector<uint8_t>& content, uint8_t stream = 0) {
        HFile file = FileOpenIdEx(m_archive.Get(), fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
    }
    // Frames pass until the texture's file is decoded and its modifications applied.
    static Pixels Settled(HGrTexture texture) {
        // Ready alone is not enough, as the texture must also have bits to read. If the wait runs
        // out the test is marked as failed and goes on with whatever Read returns, perhaps no
        // texels at all.
        EXPECT_TRUE(TestWaitUntil([&] {
            IGrTextureResetBudget();
            IGrTextureEndFrame();
            return IGrTextureIsReady(IGrTextureFromHandle(texture)) && !Read(texture).argb.empty();
        }));
        return Read(texture);
    }
    std::vector<std::u16string> TakeLog() { return TestLogTake(m_log); }
    // Finds the text anywhere within a line. The lines taken from the queue are dropped whether
    // they match or not, so a step that is to be checked for two messages should not count on a
    // second call.
    bool Logged(const std::u16string& text) {
        for (const std::u16string& line : TakeLog())
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }

    // A model whose blit textures 0 to 2 are the composite's, at the resolution.
    HModel CompositeModel(uint32_t resolution) {
        // The entries after the third stay null. The layout size and format of each texture depend
        // on the resolution, so a test must paint with the same one it created the model with.
        HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {CpsCreateBlitTexture(0, resolution, 0x40),
                                                   CpsCreateBlitTexture(1, resolution, 0x40),
                                                   CpsCreateBlitTexture(2, resolution, 0x40)};
        HModel model =
            Keep(ModelCreate(Loose("skeleton.mdl", Triangle()).c_str(), {0, 0, 0}, 0, blits));
        // The model keeps its own hold on the textures, and Blit asks it for them later. The safe
        // release is needed for the null entries.
        for (HGrTexture blit : blits)
            HandleReleaseSafe(blit);
        return model;
    }
    // A blit id without a texture gives empty pixels, which the callers must check before they use
    // At.
    static Pixels Blit(HModel model, uint32_t blitId) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, blitId, &texture, nullptr);
        Pixels pixels = texture ? Settled(texture) : Pixels{};
        HandleReleaseSafe(texture);
        return pixels;
    }

    // As a member it exists before SetUp runs and outlives TearDown, so the systems started and
    // stopped there have an archive throughout.
    CTestDefaultArchive m_archive;
    LogQueueReader* m_log = nullptr;
};

TEST_F(CpsTextureTest, BlitTexturesTakeTheirLayoutsSizeAndFormatHalvedAtResolutionOne) {
    struct Case {
        uint32_t blitId, resolution;
        Coord2u dims;
        uint32_t format;
    };
    // Resolution 1 halves each side, so blit 1 goes from 512 by 512 to 256 by 256, a quarter of
    // the texels. The format follows from blit and resolution together: blit 1 changes to DXT5 at
    // the half resolution, while blit 2 has format 19 there.
    for (const Case& c : {Case{0, 0, {512, 256}, GR_FORMAT_DXT1}, Case{1, 0, {512, 512}, 19},
                          Case{1, 1, {256, 256}, GR_FORMAT_DXT5}, Case{2, 1, {128, 64}, 19}}) {
        SCOPED_TRACE(testing::Message() << c.blitId << "/" << c.resolution);
        HGrTexture texture = CpsCreateBlitTexture(c.blitId, c.resolution, 0x40);
        uint32_t format, levels;
        Coord2u dims;
        uint8_t* const* bits;
        GrTextureGetInfo(texture, &format, &dims, &levels, &bits);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(dims.x, c.dims.x);
        EXPECT_EQ(dims.y, c.dims.y);
        HandleRelease(texture);
    }
    HGrTexture emblem = CpsCreateBlitTexture(0);
    EXPECT_EQ(Read(emblem).dims.x, 256u);
    HandleRelease(emblem);
}

TEST_F(CpsTextureTest, AMissingFullFileIsStoodInForByItsLowFileTwiceAsLargeUntilItArrives) {
    constexpr uint32_t FILE = 0x7000;
    // The low file's id is the full file's plus one. Only the low file is present for now.
    Put(FILE + 1, AtexFile({32, 16}, GR_FORMAT_DXT5, BLUE, BLUE));

    CpsComponent component = {};
    // One file id for each texture of the component, 0 where it has none. Only texture 0 can
    // therefore become a placeholder, and the flags are compared as a whole to show that no other
    // bit is set.
    const uint32_t files[CPS_COMPONENT_TEXTURES] = {FILE, 0, 0, 0};
    EXPECT_TRUE(CpsComponentLoadTextures(&component, files));
    EXPECT_EQ(component.flags, uint32_t(CPS_COMPONENT_PLACEHOLDER0));
    // The placeholder has its bits at once, so no frames need to pass. The 32 by 16 file is
    // stretched to 64 by 32, and the texel at (40, 20) lies outside the small image, so it can
    // only be blue if the stretching worked.
    Pixels stand = Read(component.texture[0]);
    EXPECT_EQ(stand.dims.x, 64u);
    EXPECT_EQ(stand.dims.y, 32u);
    EXPECT_EQ(stand.At(40, 20), BLUE);
    // Still missing: the cached placeholder again.
    EXPECT_FALSE(CpsComponentCheckPlaceholders(&component));

    Put(FILE, AtexFile({64, 32}, GR_FORMAT_DXT5, RED, RED));
    // True tells that a texture was replaced, which is the sign for a caller to paint again. The
    // flag goes with the placeholder, though the new texture's file still has to be decoded, hence
    // Settled.
    EXPECT_TRUE(CpsComponentCheckPlaceholders(&component));
    EXPECT_EQ(component.flags, 0u);
    Pixels full = Settled(component.texture[0]);
    EXPECT_EQ(full.dims.x, 64u);
    EXPECT_EQ(full.At(40, 20), RED);
    // Everyone else now gets the full texture as well.
    bool placeholder = true;
    // The variable starts as true, so false proves that the fetch wrote it.
    HGrTexture again = CpsTextureFetch(FILE, CPS_FETCH_PLACEHOLDER, &placeholder);
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(GrTextureGetId(again), GrTextureGetId(component.texture[0]));
    HandleRelease(again);
    CpsComponentClear(&component);
    EXPECT_EQ(component.texture[0], nullptr);
}

TEST_F(CpsTextureTest, EachRequestLoadsItsFileAndTheCacheSharesItUntilEmptied) {
    constexpr uint32_t FILE = 0x7100;
    Put(FILE, AtexFile({64, 32}, GR_FORMAT_DXT5, RED, RED));
    Put(FILE + 1, AtexFile({32, 16}, GR_FORMAT_DXT5, BLUE, BLUE));
    struct Case {
        uint32_t request;
        uint32_t width, color;
    };
    // Both files are present, and width and colour tell which one was loaded. A request that would
    // accept a placeholder still gets the full file when there is one.
    for (const Case& c : {Case{CPS_FETCH_FULL, 64, RED}, Case{CPS_FETCH_LOW, 32, BLUE},
                          Case{CPS_FETCH_PLACEHOLDER, 64, RED}}) {
        SCOPED_TRACE(c.request);
        bool placeholder = true;
        HGrTexture texture = CpsTextureFetch(FILE, c.request, &placeholder);
        EXPECT_FALSE(placeholder);
        Pixels pixels = Settled(texture);
        EXPECT_EQ(pixels.dims.x, c.width);
        EXPECT_EQ(pixels.At(1, 1), c.color);
        HandleRelease(texture);
    }
    // Requests 0 and 2 share the full file's entry; the low one is an entry of its own.
    HGrTexture full = CpsTextureFetch(FILE, CPS_FETCH_FULL, nullptr);
    HGrTexture placeholder = CpsTextureFetch(FILE, CPS_FETCH_PLACEHOLDER, nullptr);
    HGrTexture low = CpsTextureFetch(FILE, CPS_FETCH_LOW, nullptr);
    EXPECT_EQ(GrTextureGetId(full), GrTextureGetId(placeholder));
    EXPECT_NE(GrTextureGetId(full), GrTextureGetId(low));
    for (HGrTexture texture : {full, placeholder, low})
        HandleRelease(texture);
    // A placeholder is made once while cached, anew once the cache was emptied.
    Put(0x7111, AtexFile({32, 16}, GR_FORMAT_DXT5, BLUE, BLUE));
    // File 0x7110 is missing and only its low file 0x7111 exists, so each of these fetches needs a
    // placeholder.
    HGrTexture first = CpsTextureFetch(0x7110, CPS_FETCH_PLACEHOLDER, nullptr);
    HGrTexture cached = CpsTextureFetch(0x7110, CPS_FETCH_PLACEHOLDER, nullptr);
    CpsTextureCachesEmpty();
    HGrTexture remade = CpsTextureFetch(0x7110, CPS_FETCH_PLACEHOLDER, nullptr);
    // The first texture is still held after the caches were emptied, so the new one is compared
    // with a living texture and not with an id that might have been given out again.
    EXPECT_EQ(GrTextureGetId(cached), GrTextureGetId(first));
    EXPECT_NE(GrTextureGetId(remade), GrTextureGetId(first));
    for (HGrTexture texture : {first, cached, remade})
        HandleRelease(texture);

    // Neither file: the texture waits for the full file, logged, and is no placeholder.
    bool isPlaceholder = true;
    HGrTexture missing = CpsTextureFetch(0x7200, CPS_FETCH_PLACEHOLDER, &isPlaceholder);
    // With nothing to enlarge, the result counts as the full texture that is still to come. The
    // log writes the id in decimal: 0x7200 is 29184.
    EXPECT_FALSE(isPlaceholder);
    EXPECT_TRUE(Logged(u"Composite texture file 29184 missing."));
    HandleRelease(missing);
}

TEST_F(CpsTextureTest, ClassSkinsAreKeptByClassUntilTheCachesAreEmptied) {
    HGrTexture first = Solid({4, 4}, RED, RED);
    HGrTexture second = Solid({4, 4}, BLUE, BLUE);
    EXPECT_EQ(CpsClassSkinFind(7), nullptr);
    CpsClassSkinAdd(7, first);
    // A second skin for the same class takes the place of the first.
    CpsClassSkinAdd(7, second);
    HGrTexture found = CpsClassSkinFind(7);
    EXPECT_EQ(GrTextureGetId(found), GrTextureGetId(second));
    HandleRelease(found);
    CpsTextureCachesEmpty();
    EXPECT_EQ(CpsClassSkinFind(7), nullptr);
    // The cache had its own hold on both skins: neither replacing nor emptying released the
    // handles of this test.
    HandleRelease(first);
    HandleRelease(second);
}

// Component 4 of profession 0, sex 0: blit 0 {256, 0, 384, 128}, blit 1 {256, 128, 512, 256}. A
// red piece whose mask lets its left half through, dyed green.
TEST_F(CpsTextureTest, AMaskDyesOnlyTheMaskedPixelsAndWithoutTheColourThePieceStaysAsItIs) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool color, mask;
        bool leftGreen, rightGreen;
    };
    // A dye needs both the flags and a colour. The mask only narrows it, and without one the whole
    // piece is dyed. Each of the last two rows takes away one of the two needs and keeps the mask,
    // to show that a mask alone changes nothing.
    const Case cases[] = {
        {"dyed through the mask", 0x3, true, true, true, false},
        {"dyed all over without a mask", 0x3, true, false, true, true},
        {"no colour: plain even with a mask", 0x3, false, true, false, false},
        {"not flagged: plain", 0x0, true, true, false, false},
    };
    for (uint32_t resolution : {0u, 1u}) {
        // Rectangles are written for the full resolution and divided by s, which is 1 at
        // resolution 0 and 2 at resolution 1.
        const uint32_t s = resolution + 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at resolution " << resolution);
            HModel model = CompositeModel(resolution);
            CpsComponent component = {};
            component.flags = c.flags;
            // Texture 0 is for blit 1 and texture 2 for blit 0, not the other way round: their
            // sizes are those of the rectangles there, 256 by 128 and 128 by 128. Textures 1 and 3
            // are the masks of 0 and 2.
            component.texture[0] = Solid({256 / s, 128 / s}, RED, RED);
            component.texture[2] = Solid({128 / s, 128 / s}, RED, RED);
            if (c.mask) {
                // Both halves of the mask are black and differ only in alpha, so it is the alpha
                // that lets the dye through.
                component.texture[1] = Solid({256 / s, 128 / s}, 0xFF000000, 0);
                component.texture[3] = Solid({128 / s, 128 / s}, 0xFF000000, 0);
            }
            if (c.color) {
                component.colorA = CpsColorFromShift(TO_GREEN);
                component.colorB = CpsColorFromShift(TO_GREEN);
            }
            CpsPaintComponent(component, model, 0, 0, 4, resolution);

            struct Layer {
                uint32_t blitId, x0, y0, x1, y1;
            };
            for (const Layer& l : {Layer{0, 256, 0, 384, 128}, Layer{1, 256, 128, 512, 256}}) {
                SCOPED_TRACE(testing::Message() << "blit " << l.blitId);
                Pixels target = Blit(model, l.blitId);
                ASSERT_FALSE(target.argb.empty());
                // The samples keep 8 texels from the rectangle's edges and far from the mask's
                // border in the middle. For blit 1 at resolution 1, y is (128 + 8) / 2 = 68, left
                // 132 and right 252, with the mask's border at 192.
                const uint32_t y = (l.y0 + 8) / s, left = (l.x0 + 8) / s, right = (l.x1 - 8) / s;
                EXPECT_EQ(IsGreen(target.At(left, y)), c.leftGreen);
                // Checking red as well as green tells a plain piece from one that was not painted
                // at all, which would be neither.
                EXPECT_EQ(IsRed(target.At(left, y)), !c.leftGreen);
                EXPECT_EQ(IsGreen(target.At(right, y)), c.rightGreen);
                EXPECT_EQ(IsRed(target.At(right, y)), !c.rightGreen);
                // Nothing outside the component's rectangle.
                EXPECT_EQ(target.At((l.x0 - 8) / s, y) & 0xFFFFFF, 0u);
                // The lower edge is not part of the rectangle, so row y1 is the first one below
                // it. Alpha is left out of the comparison.
                EXPECT_EQ(target.At(left, l.y1 / s) & 0xFFFFFF, 0u);
            }
            CpsComponentClear(&component);
        }
    }
}

// The second sex paints no face into blit 1: a dyed face has nothing to do there.
TEST_F(CpsTextureTest, AComponentWithoutRectanglesInABlitPaintsNothingThere) {
    HModel model = CompositeModel(0);
    CpsComponent component = {};
    component.flags = 0x3;
    component.texture[0] = Solid({128, 64}, RED, RED);
    component.texture[1] = Solid({128, 64}, 0xFF000000, 0);
    component.colorA = CpsColorFromShift(TO_GREEN);
    CpsPaintComponent(component, model, 0, 1, 0, 0);
    // A blank texture takes bits with its first modification: none, or all of them blank.
    HGrTexture blit = nullptr;
    ModelGetTexture(model, 1, &blit, nullptr);
    // Settled would wait in vain here, since a texture that nothing was painted into may never get
    // bits. An empty read counts zero coloured texels and passes as well.
    Pixels target = Read(blit);
    HandleRelease(blit);
    EXPECT_EQ(std::count_if(target.argb.begin(), target.argb.end(),
                            [](uint32_t argb) { return argb & 0xFFFFFF; }),
              0);
    CpsComponentClear(&component);
}

TEST_F(CpsTextureTest, TabardsFromTheServerOutOfRangeAreRefusedWithALog) {
    const CpsTabard valid = {0x12, 0x34, 0x56, 8, 31, 173, 13};
    struct Case {
        const char* name;
        void (*spoil)(CpsTabard*);
    };
    // Each case spoils one field of a fresh copy, so the refusal can only come from that field.
    // The values 256, 9, 32, 174 and 14 are each one past the largest allowed, which pins down the
    // limits.
    const Case cases[] = {
        {"background colour", [](CpsTabard* t) { t->backgroundColor = 256; }},
        {"emblem colour", [](CpsTabard* t) { t->emblemColor = 300; }},
        {"pattern colour", [](CpsTabard* t) { t->patternColor = 0xFFFFFFFF; }},
        {"background", [](CpsTabard* t) { t->background = 9; }},
        {"emblem mask", [](CpsTabard* t) { t->emblemMask = 32; }},
        {"emblem", [](CpsTabard* t) { t->emblem = 174; }},
        {"pattern", [](CpsTabard* t) { t->pattern = 14; }},
    };
    HGrTexture target = CpsCreateBlitTexture(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpsTabard tabard = valid;
        c.spoil(&tabard);
        EXPECT_FALSE(CpsDrawEmblemTexture(target, 0, 0, &tabard));
        EXPECT_TRUE(Logged(u"CpsDrawEmblemTexture(): tabard refused"));
    }
    // Team 0 stands for no team, so without a tabard there is nothing to draw.
    EXPECT_FALSE(CpsDrawEmblemTexture(target, 0, 0, nullptr));
    EXPECT_TRUE(Logged(u"neither a team colour nor a tabard"));
    // The refused calls all had the same target, so one look at the end shows that none of them
    // painted before it gave up. A texture without bits passes too.
    Pixels untouched = Read(target);
    EXPECT_EQ(std::count(untouched.argb.begin(), untouched.argb.end(), 0u),
              ptrdiff_t(untouched.argb.size()));
    // The largest values of each field still draw.
    EXPECT_TRUE(CpsDrawEmblemTexture(target, 0, 0, &valid));
    HandleRelease(target);
}

// A team emblem is the plain background in the team's colour; a guild's emblem sits at x 104
// (52 at the half resolution) in its pattern colour.
TEST_F(CpsTextureTest, EmblemsColourTheBackgroundAndPlaceTheGuildEmblem) {
    const ConstGuildEmblemBackground& files = *ConstGuildGetEmblemBackground(0);
    // The ids come from the same constant tables that the emblem numbers index, so the images lie
    // where the drawing looks for them.
    Put(files.fileIds[0], AtexFile({256, 128}, GR_FORMAT_DXT5, RED, RED));
    const uint32_t emblemFile = ConstGuildGetEmblem(5);
    ASSERT_NE(emblemFile, 0u);
    Put(emblemFile, AtexFile({64, 64}, GR_FORMAT_DXT5, 0xFFFFFFFF, 0xFFFFFFFF));

    // A transparent mask: the emblem colour shows nowhere.
    Put(ConstGuildGetEmblemColor(0), AtexFile({256, 128}, GR_FORMAT_DXT5, 0, 0));

    HGrTexture team = CpsCreateBlitTexture(0);
    EXPECT_TRUE(CpsDrawEmblemTexture(team, 0, 6, nullptr));   // team 6 turns red towards green
    Pixels teamPixels = Settled(team);
    const uint32_t teamPixel = teamPixels.At(10, 10);
    // The team's shift need not reach a pure green, so IsGreen would be too strict. It is enough
    // that green outweighs red.
    EXPECT_GT(teamPixel >> 8 & 0xFF, teamPixel >> 16 & 0xFF) << std::hex << teamPixel;
    HandleRelease(team);

    for (uint32_t resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        // Background colour id 0 leaves red red; the pattern colour 0x8F is a dark blue.
        const CpsTabard tabard = {0x08, 0x08, 0x8F, 0, 0, 5, 0};
        // The single argument of this overload is the resolution, not a blit id.
        HGrTexture guild = CpsCreateBlitTexture(resolution);
        EXPECT_TRUE(CpsDrawEmblemTexture(guild, resolution, 0, &tabard));
        Pixels pixels = Settled(guild);
        const uint32_t s = resolution + 1;
        // The emblem is 64 wide and covers x 104 to 168, so 10 lies left of it, 130 in it and 180
        // right of it. At the half resolution these become 5, 65 and 90 around an emblem from 52
        // to 84. The outer two show that the background keeps its own colour.
        EXPECT_TRUE(IsRed(pixels.At(10 / s, 10 / s))) << std::hex << pixels.At(10 / s, 10 / s);
        EXPECT_FALSE(IsRed(pixels.At(130 / s, 10 / s))) << std::hex << pixels.At(130 / s, 10 / s);
        EXPECT_TRUE(IsRed(pixels.At(180 / s, 10 / s)));
        HandleRelease(guild);
    }
}

// The interface image of model file 0x7300 is red; its mask lets the left half through.
TEST_F(CpsTextureTest, InterfaceTexturesAreDyedThroughTheirMask) {
    constexpr uint32_t MODEL = 0x7300;
    // Image and mask are two streams of the one model file, so LoadUiTexture needs only the
    // model's id to find both.
    Put(MODEL, AtexFile({64, 64}, GR_FORMAT_DXT3, RED, RED), MDL_STREAM_UI_IMAGE);
    Put(MODEL, AtexFile({64, 64}, GR_FORMAT_DXT3, 0xFF000000, 0), MDL_STREAM_UI_IMAGE_SECOND);
    // Plain colours: 57400 is the identity, and hue step 10 of 31 turns red green.
    HGrTexture dyed = LoadUiTexture(MODEL, 0, ITEM_COLOR_PLAIN_IDENTITY + (10 << 7), 0);
    // Both textures come from the same image and mask and differ in the colour alone. Ten of 31
    // hue steps are about 116 degrees, close enough to the 120 from red to green for IsGreen.
    HGrTexture plain = LoadUiTexture(MODEL, 0, ITEM_COLOR_PLAIN_IDENTITY, 0);
    Pixels dyedPixels = Settled(dyed);
    Pixels plainPixels = Settled(plain);
    ASSERT_EQ(dyedPixels.dims.x, 64u);
    EXPECT_TRUE(IsGreen(dyedPixels.At(10, 10))) << std::hex << dyedPixels.At(10, 10);
    // Column 50 is in the right half, where the mask is transparent, so the dyed texture keeps its
    // red there.
    EXPECT_TRUE(IsRed(dyedPixels.At(50, 10)));
    EXPECT_TRUE(IsRed(plainPixels.At(10, 10)));
    HandleRelease(dyed);
    HandleRelease(plain);
}

TEST_F(CpsTextureTest, InterfaceTexturesWithoutTheirFilesFallBackWithALog) {
    // A composite item needs the wearer's geometry, which nobody answers here.
    CCpsTextureFake composites;
    HGrTexture white = CpsLoadUiTextureEx(77, ITEM_FLAG_COMPOSITE, 0, 0);
    EXPECT_TRUE(Logged(u"LoadUiTexture(): Composite 77 does not have geometry."));
    // The fallback is a white texture with its bits in place, so it can be read without waiting
    // and the caller has a texture to release.
    EXPECT_EQ(Read(white).At(0, 0), 0xFFFFFFFFu);
    HandleRelease(white);
    // An unknown item, and a model without its interface image.
    HandleRelease(CpsLoadItemUiTexture(5));
    EXPECT_TRUE(Logged(u"item 5 unknown"));
    // Only the mask is stored, so the file exists but the stream with the image does not.
    Put(0x7400, AtexFile({64, 64}, GR_FORMAT_DXT3, 0xFF000000, 0), MDL_STREAM_UI_IMAGE_SECOND);
    // Item 6 leads to composite 78 and that to model file 0x7400, so this load gets past both
    // earlier failures and stops at the missing image. The message gives the file id in
    // hexadecimal.
    composites.geometries[78] = 0x7400;
    composites.items[6] = {78, ITEM_FLAG_COMPOSITE | ITEM_FLAG_DYE_COLOR, 3, 0};
    HandleRelease(CpsLoadItemUiTexture(6));
    EXPECT_TRUE(Logged(u"LoadUiTexture(): Model (fileId = 0x7400) missing ui texture."));
}

}   // namespace
