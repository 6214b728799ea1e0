// Textures on the recording back end: the placeholder, the device's pull through the texture
// callbacks, sharing of file textures and their loading over frames, copy-on-write, dirty
// rectangles and the modification queue with its budget.
#include <functional>
#include <string>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "base/testing/TestFiles.h"

namespace {

using FTexel = std::function<uint32_t(uint32_t x, uint32_t y)>;

// An ARGB 8888 image of one level, freed with GrImageFree.
uint8_t** MakeImage(Coord2u dims, const FTexel& texel) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
    // Rows lie one after another without padding, so texel (x, y) is at y * dims.x + x; the tests'
    // lambdas can encode the position in the colour.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            texels[y * dims.x + x] = texel(x, y);
    return bits;
}

// The image is freed as soon as the texture exists, so what the tests read back later comes from
// the texture's own storage. The caller owns the returned handle and passes it to Keep or releases
// it.
HGrTexture MakeTexture(Coord2u dims, const FTexel& texel, uint32_t flags) {
    uint8_t** bits = MakeImage(dims, texel);
    HGrTexture texture = GrTextureCreate({bits, GR_FORMAT_ARGB_8888, dims, 1, flags});
    GrImageFree(bits);
    return texture;
}

// Encodes a flat image as a BMP file in memory. The texels are handed over as XRGB, so the alpha
// byte carries no meaning, and tests that read such a file back mask the texel with 0xFFFFFF.
std::vector<uint8_t> BmpFile(Coord2u dims, uint32_t color = 0xFF204080) {
    uint8_t** bits = MakeImage(dims, [color](uint32_t, uint32_t) { return color; });
    TArray<uint8_t> file;
    EXPECT_TRUE(GrImageWrite(&file, u"bmp", bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1));
    GrImageFree(bits);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// A texture whose file failed holds the transparent 4 x 4 DXT1 block for real.
void ExpectPlaceholder(HGrTexture texture) {
    uint32_t format, levels;
    Coord2u dims;
    uint8_t* const* bits;
    // Stops here on failure, because bits would not point at anything readable. The assertion
    // leaves just this helper, not the test that called it.
    ASSERT_TRUE(GrTextureGetInfo(texture, &format, &dims, &levels, &bits));
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 4u);
    // One DXT1 block is 8 bytes and covers 4 x 4 texels, so this compares the whole top level.
    EXPECT_EQ(std::vector<uint8_t>(bits[0], bits[0] + 8), std::vector<uint8_t>(8, 0xFF));
}

// Adds in-memory files, a log reader and a fresh modification budget to the renderer fixture.
// Tests hand their textures to Keep, move time on with EndFrames and read warnings with TakeLog;
// at the end no texture may be left.
class GrTextureTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        TestFilesInstall();
        // The budget counter is shared by all textures and outlives a test, so without the reset
        // an earlier test's adjustments would count against this one and queue its changes too
        // soon.
        IGrTextureResetBudget();
        GrTextureThrottleModifications(true);
        m_log = LogQueueCreate(0);
    }
    // The kept handles go first, while the test files and the fake back end are still installed.
    // The count is then checked before the base teardown, so a handle that a test forgot to keep
    // or release shows up as a failure of that test.
    void TearDown() override {
        for (HGrTexture texture : m_textures)
            HandleRelease(texture);
        LogQueueDestroy(m_log);
        TestFilesRemove();
        EXPECT_EQ(GrTestTextureCount(), 0u);
        GrTest::TearDown();
    }

    // Takes over the caller's reference and returns the same handle for use in an expression. A
    // kept handle must not be released by the test, or TearDown would release it a second time.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }

    // Taking empties the queue, so each call returns just the warnings logged since the previous
    // one.
    std::vector<std::u16string> TakeLog() { return TestLogTake(m_log); }

    // The budget is reset before each end-of-frame pass, so modifications queued because the
    // budget was spent can run in that pass. File retries are counted in these frames as well.
    static void EndFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            IGrTextureResetBudget();
            IGrTextureEndFrame();
        }
    }

    LogQueueReader* m_log = nullptr;
    std::vector<HGrTexture> m_textures;
};

TEST_F(GrTextureTest, WithoutBitsTheDevicePullsTheTransparentPlaceholder) {
    uint32_t device = DeviceId(CreateDevice());
    // The texture claims 64 x 64 ARGB but has no bits, so the pull must report the placeholder's
    // size and format instead of the ones given here.
    HGrTexture texture = Keep(GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {64, 64}, 0, 0));
    const GrFakeTexture* pulled = GrFakeDdiPullTexture(device, GrTextureGetId(texture));
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->format, GR_FORMAT_DXT1);
    EXPECT_EQ(pulled->size.width, 4u);
    EXPECT_EQ(pulled->size.height, 4u);
    EXPECT_EQ(pulled->levels, 1u);
    EXPECT_EQ(pulled->bits[0], std::vector<uint8_t>(8, 0xFF));
}

TEST_F(GrTextureTest, TheDeviceGetsEveryLevelInTheFirstFormatItAccepts) {
    uint32_t device = DeviceId(CreateDevice());
    // The texture is ARGB 8888, which the fake now rejects, so the pull has to move on to a
    // fallback format and convert each level.
    GrFakeDdiSetTextureFormats({GR_FORMAT_ARGB_4444});
    HGrTexture texture = Keep(MakeTexture(
        {64, 64}, [](uint32_t, uint32_t) { return 0xFFFF0000; }, 0));
    const GrFakeTexture* pulled = GrFakeDdiPullTexture(device, GrTextureGetId(texture));
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->format, GR_FORMAT_ARGB_4444);
    ASSERT_EQ(pulled->levels, 7u);   // one level given, the other six built from it
    // Level 6 of a 64 x 64 texture is 1 x 1, a single 16-bit texel. Opaque red 0xFFFF0000 keeps
    // the top four bits of each channel: F, F, 0, 0, which gives 0xFF00.
    uint16_t last;
    memcpy(&last, pulled->bits[6].data(), 2);
    EXPECT_EQ(last, 0xFF00);
}

TEST_F(GrTextureTest, FormatFallbacksFollowWhatEachFormatCanHold) {
    CreateDevice();
    struct Case {
        uint32_t format;
        std::vector<uint32_t> want;
    };
    // Each list starts with the texture's own format, and the order after it matters, since the
    // device takes the first one it accepts. Formats with alpha fall back to formats with alpha,
    // while opaque ones may use either kind. VU 88 has no substitute.
    const Case cases[] = {
        {GR_FORMAT_XRGB_8888,
         {GR_FORMAT_XRGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_RGB_555, GR_FORMAT_ARGB_1555,
          GR_FORMAT_ARGB_4444, GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_RGB_888,
         {GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_RGB_555,
          GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_4444}},
        {GR_FORMAT_L_8,
         {GR_FORMAT_L_8, GR_FORMAT_AL_88, GR_FORMAT_RGB_565, GR_FORMAT_RGB_555, GR_FORMAT_ARGB_1555,
          GR_FORMAT_ARGB_4444, GR_FORMAT_RGB_888, GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_DXT1,
         {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_4444,
          GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_DXTA,
         {GR_FORMAT_DXTA, GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_ARGB_8888, {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_4444}},
        {GR_FORMAT_VU_88, {GR_FORMAT_VU_88}},
    };
    const DdiCallbacks& cb = GrFakeDdiCallbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A render target reports its own format even without bits.
        HGrTexture texture = GrTextureCreateRenderTargetEx({8, 8}, c.format, false);
        uint32_t id = GrTextureGetId(texture);
        std::vector<uint32_t> got;
        uint32_t format, bitCount;
        // The number of formats collected so far is the index of the next candidate. The callback
        // returns zero past the end of the list and leaves GR_FORMATS in format, which is checked
        // after the loop.
        while (cb.DdiCbTextureFormat(id, uint32_t(got.size()), &format, &bitCount)) {
            EXPECT_EQ(bitCount, ImgFmtBitCount(format));
            got.push_back(format);
        }
        EXPECT_EQ(format, GR_FORMATS);
        EXPECT_EQ(got, c.want);
        HandleRelease(texture);
    }
}

TEST_F(GrTextureTest, FileTexturesShareByNameAndMipSettingButNotAcrossCase) {
    TestFilesAdd(u"Z:\\art\\stone.bmp", BmpFile({8, 8}));
    TestFilesAdd(u"Z:\\ART\\STONE.BMP", BmpFile({8, 8}));
    uint32_t first = GrTextureGetId(Keep(GrTextureCreateFromFile(u"Z:\\art\\stone.bmp", 0)));
    EXPECT_EQ(GrTextureGetId(Keep(GrTextureCreateFromFile(u"Z:\\art\\stone.bmp", 0))), first);
    EXPECT_NE(GrTextureGetId(
                  Keep(GrTextureCreateFromFile(u"Z:\\art\\stone.bmp", GR_TEXTURE_NO_MIP_LEVELS))),
              first);
    EXPECT_NE(GrTextureGetId(Keep(GrTextureCreateFromFile(u"Z:\\ART\\STONE.BMP", 0))), first);
    // Four handles but three textures: the second request shared the first one's texture, while
    // the mip setting and the other spelling each made a new one.
    EXPECT_EQ(GrTestTextureCount(), 3u);
    // Opened for the first texture and for the one without mip levels; the shared request did not
    // open the file again.
    EXPECT_EQ(TestFilesOpenCount(u"Z:\\art\\stone.bmp"), 2u);
}

TEST_F(GrTextureTest, AnUnreadyFileIsTriedAgainAfterTenFrames) {
    // With 1 as the last argument the file is not ready when the texture is created, but is by the
    // next try.
    TestFilesAdd(u"a.bmp", BmpFile({16, 16}), 1);
    HGrTexture texture = Keep(GrTextureCreateFromFile(u"a.bmp", 0));
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    // Nine frames must not be enough; the tenth one makes the retry. Checking both sides pins the
    // interval exactly.
    EndFrames(9);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EndFrames(1);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EXPECT_EQ(GrTestTexel(texture, 3, 3) & 0xFFFFFF, 0x204080u);
    // Neither the failed try nor the successful one may leave the file open.
    EXPECT_EQ(TestFilesOpenNow(), 0u);
}

TEST_F(GrTextureTest, AFramePassStopsAfterTheFileThatReaches64Kilobytes) {
    // Each file is about 48 KB: the second one brings the pass past 65536 bytes.
    const char16_t* names[] = {u"1.bmp", u"2.bmp", u"3.bmp"};
    std::vector<HGrTexture> textures;
    for (const char16_t* name : names) {
        TestFilesAdd(name, BmpFile({128, 96}), 1);
        textures.push_back(Keep(GrTextureCreateFromFile(name, 0)));
    }
    // All three files come due in the same pass. After the first, about 128 * 96 * 4 = 49152 bytes
    // are read, which is below 65536, so the pass goes on; after the second it has about 98304 and
    // stops, leaving the third for later.
    EndFrames(10);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(textures[0])));
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(textures[1])));
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(textures[2])));
    EndFrames(10);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(textures[2])));
}

TEST_F(GrTextureTest, AMissingPathWarnsOnceAndAMissingArchiveIdIsRetriedSilently) {
    HGrTexture missing = Keep(GrTextureCreateFromFile(u"gone.bmp", 0));
    char16_t archivePath[3];
    BuildArchiveFilePath(0x1234, archivePath);
    HGrTexture fetching = Keep(GrTextureCreateFromFile(archivePath, 0));
    EndFrames(20);
    // The exact list proves two things: the plain path is reported once, not at each pass, and the
    // archive path is not reported at all.
    EXPECT_EQ(TakeLog(), std::vector<std::u16string>{u"Texture 'gone.bmp' file not found"});
    // An ordinary path that is not found is given up after the first open.
    EXPECT_EQ(TestFilesOpenCount(u"gone.bmp"), 1u);
    EXPECT_EQ(TestFilesOpenCount(archivePath), 3u);   // at creation and every ten frames

    ExpectPlaceholder(missing);
    uint32_t format, levels;
    Coord2u dims;
    uint8_t* const* bits;
    // Unlike the missing file, which settled on the placeholder as its real content, a texture
    // still being fetched has no bits to report.
    EXPECT_FALSE(GrTextureGetInfo(fetching, &format, &dims, &levels, &bits));

    // Once the archive has the file, the next retry decodes it.
    TestFilesAdd(archivePath, BmpFile({4, 4}));
    EndFrames(10);
    EXPECT_EQ(GrTestTexel(fetching, 0, 0) & 0xFFFFFF, 0x204080u);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GrTextureTest, BadImageFilesBecomeThePlaceholderWithTheirWarning) {
    struct Case {
        const char16_t* name;
        std::vector<uint8_t> content;
        const char16_t* warning;
    };
    // Each case trips a different check: a side of 2 is too small, a side of 12 is no power of two
    // even though 16 is, and the last has a bmp name but content that no decoder recognizes.
    const Case cases[] = {
        {u"thin.bmp", BmpFile({2, 8}), u"Texture 'thin.bmp' dimensions too small"},
        {u"odd.bmp", BmpFile({12, 16}), u"Texture 'odd.bmp' dimensions not a power of two"},
        {u"junk.bmp", std::vector<uint8_t>(100, 0x5A), u"Texture 'junk.bmp' format unrecognized"},
    };
    for (const Case& c : cases) {
        TestFilesAdd(c.name, c.content);
        HGrTexture texture = Keep(GrTextureCreateFromFile(c.name, 0));
        EndFrames(10);
        // The log is emptied for each case, so a warning repeated during the ten frames, or one
        // left from the previous case, would fail the comparison.
        EXPECT_EQ(TakeLog(), std::vector<std::u16string>{c.warning});
        ExpectPlaceholder(texture);
    }
}

TEST_F(GrTextureTest, ACursorOfAnotherSizeKeepsNoBits) {
    // Creation still returns a handle for the rejected cursor, which has to be released like any
    // other; the refusal shows in the log and in the missing bits.
    HGrTexture cursor = Keep(MakeTexture(
        {16, 16}, [](uint32_t, uint32_t) { return 0u; }, GR_TEXTURE_CURSOR));
    EXPECT_EQ(TakeLog(), std::vector<std::u16string>{u"Cursor dimensions must be 32x32"});
    uint32_t format, levels;
    Coord2u dims;
    uint8_t* const* bits;
    EXPECT_FALSE(GrTextureGetInfo(cursor, &format, &dims, &levels, &bits));
    // GR_FORMATS, the count of formats, stands for no format.
    EXPECT_EQ(format, GR_FORMATS);
}

TEST_F(GrTextureTest, ModifyingADuplicateLeavesTheOtherHandleAsItWas) {
    HGrTexture original = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 0xFF808080; }, GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture copy = Keep(GrTextureDuplicate(original));
    // Duplicating copies no texels: both handles name one texture until one of them is modified.
    EXPECT_EQ(GrTextureGetId(copy), GrTextureGetId(original));
    // The clone count runs on across textures and tests, so the test compares against its value
    // here instead of against zero.
    uint32_t clones = IGrTextureGetCloneCount();
    GrTextureAdjustColor(copy, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(IGrTextureGetCloneCount(), clones + 1);
    EXPECT_NE(GrTextureGetId(copy), GrTextureGetId(original));
    EXPECT_EQ(GrTestTexel(original, 1, 1), 0xFF808080u);
    EXPECT_NE(GrTestTexel(copy, 1, 1), 0xFF808080u);
    // The copy is its own now: a second change copies nothing.
    GrTextureAdjustColor(copy, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(IGrTextureGetCloneCount(), clones + 1);
}

TEST_F(GrTextureTest, NonModifiableTexturesShareOneReferenceAcrossHandles) {
    // Not passed to Keep, because the test releases this handle itself and then reads through the
    // other one to show that the shared object is still alive.
    HGrTexture first = MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 1u; }, 0);
    HGrTexture second = Keep(GrTextureDuplicate(first));
    EXPECT_EQ(IGrTextureFromHandle(first), IGrTextureFromHandle(second));
    HandleRelease(first);
    EXPECT_EQ(GrTestTexel(second, 0, 0), 1u);
}

TEST_F(GrTextureTest, TwoDirtyRectanglesReachTheDeviceAsOneUnion) {
    // A clean device has nothing queued, so the first record of the flushed buffer can be read as
    // the dirty rectangle below.
    HGrDevice device = CreateCleanDevice();
    HGrTexture target = Keep(MakeTexture(
        {64, 64}, [](uint32_t, uint32_t) { return 0u; }, GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture source = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 0xFF00FF00; }, 0));
    // The device has to hold the texture first; a dirty rectangle updates an existing copy, and
    // without one the next pull would fetch the whole texture anyway.
    const GrFakeTexture* held = GrFakeDdiPullTexture(DeviceId(device), GrTextureGetId(target));
    ASSERT_TRUE(held);
    // The 8 x 8 source covers (4, 8, 12, 16) and then (40, 2, 48, 10). The smallest rectangle
    // around both is (4, 2, 48, 16), which also takes in untouched texels between them.
    GrTextureBltWhole(target, {4, 8}, source, 0);
    GrTextureBltWhole(target, {40, 2}, source, 0);
    ASSERT_EQ(GrDeviceFlush(device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    std::vector<uint32_t> opcodes = GrFakeOpcodes(calls[0].bytes);
    ASSERT_EQ(std::count(opcodes.begin(), opcodes.end(), DDI_CMD_TEXTURE_DIRTY), 1);
    auto dirty = GrReadRecord<DdiCmdTextureDirty>(calls[0].bytes);
    EXPECT_EQ(dirty.type, DDI_CMD_TEXTURE_DIRTY);
    EXPECT_EQ(dirty.textureId, GrTextureGetId(target));
    EXPECT_EQ((std::vector<uint32_t>{dirty.x0, dirty.y0, dirty.x1, dirty.y1}),
              (std::vector<uint32_t>{4, 2, 48, 16}));
    // The fake pulled the rectangle into its copy.
    held = GrFakeDdiFindTexture(DeviceId(device), GrTextureGetId(target));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->dirtyUpdates, 1u);
    uint32_t texel;
    // Texel (5, 9) lies inside the first blit. The row offset uses the pitch of the fake's copy,
    // and each texel takes 4 bytes.
    memcpy(&texel, held->bits[0].data() + 9 * held->pitches[0] + 5 * 4, 4);
    EXPECT_EQ(texel, 0xFF00FF00u);

    // Marked for re-creation, the texture sends no rectangle.
    GrTextureRemoveTopLevel(target, true);
    GrTextureBltWhole(target, {0, 0}, source, 0);
    ASSERT_EQ(GrDeviceFlush(device), 1u);
    calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    opcodes = GrFakeOpcodes(calls[0].bytes);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), DDI_CMD_TEXTURE_DIRTY), 0);
    // The device is told to drop its object instead of patching it, since the removed level
    // changed the size; the fake therefore no longer finds the texture.
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), DDI_CMD_DESTROY_OBJECT), 1);
    EXPECT_FALSE(GrFakeDdiFindTexture(DeviceId(device), GrTextureGetId(target)));
}

TEST_F(GrTextureTest, TheSixtyFirstColourAdjustmentOfAFrameIsQueued) {
    HGrTexture texture = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 0xFF102030; }, GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture source = Keep(MakeTexture(
        {128, 128}, [](uint32_t, uint32_t) { return 0u; }, 0));
    // Sixty blits would use up the frame's allowance if they counted, so the zero below shows that
    // they do not.
    for (int i = 0; i < 60; ++i)
        GrTextureBltWhole(texture, {0, 0}, source, 0);
    EXPECT_EQ(IGrTextureBudgetCounter(), 0u);   // unblended blits are free
    GrTextureBltWhole(texture, {0, 0}, source, 0);

    HGrTexture other = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 0xFF808080; }, GR_TEXTURE_ENABLE_MODIFICATION));
    // With 0.0 as the second argument the grey texels come out unchanged, but each call still
    // costs one unit. That leaves the budget at exactly 60 and the colour known for the checks
    // that follow.
    for (int i = 0; i < 60; ++i)
        GrTextureAdjustColor(other, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(IGrTextureBudgetCounter(), 60u);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(other)));
    // The counter already stands at 60, so this change is queued and the texture counts as not
    // ready until the queue has run.
    GrTextureAdjustColor(other, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(other)));
    EXPECT_EQ(GrTestTexel(other, 0, 0), 0xFF808080u);   // unchanged until the end of the frame
    EndFrames(1);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(other)));
    EXPECT_NE(GrTestTexel(other, 0, 0), 0xFF808080u);
}

TEST_F(GrTextureTest, ADeviceRequestAppliesTheWholeQueue) {
    CreateDevice();
    HGrTexture texture = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 0xFF808080; }, GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureThrottleModifications(true);
    // The counter is returned by reference, so the test can mark the budget as spent without
    // making sixty adjustments.
    IGrTextureBudgetCounter() = 60;
    GrTextureAdjustColor(texture, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    // The second change waits behind the first; the unchanged texel below shows that neither has
    // run yet.
    GrTextureUnpackAlpha(texture, 1);
    EXPECT_EQ(GrTestTexel(texture, 0, 0), 0xFF808080u);
    DdiSize size;
    uint32_t levels, flags;
    // Asking for the description is enough to run both waiting changes at once, with the budget
    // still spent and no frame ended.
    GrFakeDdiCallbacks().DdiCbTextureDesc(GrTextureGetId(texture), &size, &levels, &flags);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EXPECT_NE(GrTestTexel(texture, 0, 0), 0xFF808080u);
}

TEST_F(GrTextureTest, BltWholeClampsToTheTarget) {
    // Each texel stores its own position, y in the green byte and x in the blue one; coordinates
    // up to 255 just fit. A shifted or wrongly clipped copy therefore shows up as a wrong value.
    HGrTexture source = Keep(MakeTexture(
        {256, 256}, [](uint32_t x, uint32_t y) { return 0xFF000000 | y << 8 | x; }, 0));
    HGrTexture target = Keep(GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {64, 64}, 0, 0));
    GrTextureBltWhole(target, {32, 32}, source, 0);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // The 32 x 32 corner of the source that fits lands at (32, 32): target texel (40, 33)
            // gets source texel (8, 1), which is 0xFF000108. The rest of the blank target reads as
            // zero.
            uint32_t want = (x >= 32 && y >= 32) ? 0xFF000000 | (y - 32) << 8 | (x - 32) : 0;
            ASSERT_EQ(GrTestTexel(target, x, y), want) << x << "," << y;
        }
    }
}

TEST_F(GrTextureTest, BlitsOutsideTheTargetOrItsLevelsAreSkippedWithAWarning) {
    HGrTexture source = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 7u; }, 0));
    HGrTexture target = Keep(MakeTexture(
        {8, 8}, [](uint32_t, uint32_t) { return 1u; }, GR_TEXTURE_ENABLE_MODIFICATION));
    // The right edge is exclusive, so a blit that starts at x = 8 shares no column with a target 8
    // wide.
    GrTextureBltWhole(target, {8, 0}, source, 0);
    // The levels are 8, 4, 2 and 1 texels wide and numbered 0 to 3, so 4 is the first offset past
    // the end.
    GrTextureBlt(target, {0, 0}, source, {0, 0, 8, 8}, 4, 0);   // 8 x 8 has four levels
    EXPECT_EQ(TakeLog(), (std::vector<std::u16string>{
                             u"ProcessBlt(): Rectangle entirely outside bounds",
                             u"ProcessBlt(): Level offset beyond available level data"}));
    EXPECT_EQ(GrTestTexel(target, 0, 0), 1u);
}

TEST_F(GrTextureTest, RemovingTheTopLevelStopsAtTheBlockSize) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT1, {8, 8}, 1, nullptr);
    // An 8 x 8 DXT1 level is 2 x 2 blocks of 8 bytes, 32 in all. The 4 x 4 texture below reads
    // just the first block of the same buffer.
    memset(bits[0], 0, 32);
    HGrTexture big =
        Keep(GrTextureCreate({bits, GR_FORMAT_DXT1, {8, 8}, 1, GR_TEXTURE_ENABLE_MODIFICATION}));
    HGrTexture small =
        Keep(GrTextureCreate({bits, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION}));
    GrImageFree(bits);
    GrTextureRemoveTopLevel(big, false);
    // At 4 x 4 this texture is already a single block, so the removal is refused. It accounts for
    // the one warning expected; the larger texture shrinks without any.
    GrTextureRemoveTopLevel(small, false);
    EXPECT_EQ(TakeLog(),
              std::vector<std::u16string>{u"ProcessRemoveLevel(): Attempted to remove last level"});
    uint32_t format, levels;
    Coord2u dims;
    uint8_t* const* levelBits;
    ASSERT_TRUE(GrTextureGetInfo(big, &format, &dims, &levels, &levelBits));
    EXPECT_EQ(dims.x, 4u);
    // One level was given and the chain 8, 4, 2, 1 was built from it; without its top, 4, 2 and 1
    // remain.
    EXPECT_EQ(levels, 3u);
}

TEST_F(GrTextureTest, ModifyingATextureStillLoadingWaitsForItsBits) {
    TestFilesAdd(u"late.bmp", BmpFile({8, 8}, 0xFF808080), 1);
    HGrTexture texture = Keep(GrTextureCreateFromFile(u"late.bmp", GR_TEXTURE_ENABLE_MODIFICATION));
    // There are no texels to change yet, so the adjustment is queued even though the budget is not
    // spent.
    GrTextureAdjustColor(texture, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    // The tenth frame both retries the file and runs the waiting adjustment, in that order, so no
    // further frame is needed.
    EndFrames(10);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EXPECT_NE(GrTestTexel(texture, 0, 0) & 0xFFFFFF, 0x808080u);
}

// The device asks for a target whose blit waits for a file still loading, and whose only other
// holder was the blit: loading the file at once runs the blit, which lets the source go.
TEST_F(GrTextureTest, ADeviceRequestLoadsAWaitingBlitSourceThatOnlyTheBlitHolds) {
    CreateDevice();
    TestFilesAdd(u"late.bmp", BmpFile({8, 8}, 0xFF00FF00), 1);
    HGrTexture target = Keep(MakeTexture(
        {16, 16}, [](uint32_t, uint32_t) { return 0u; }, GR_TEXTURE_ENABLE_MODIFICATION));
    // Not kept, since the test has to give up its own reference while the blit is still waiting.
    HGrTexture source = GrTextureCreateFromFile(u"late.bmp", 0);
    // If the file were ready already, the blit would not have to wait and the rest would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(source)));
    GrTextureBltWhole(target, {4, 4}, source, 0);
    HandleRelease(source);
    DdiSize size;
    uint32_t levels, flags;
    // The request names the target, not the source; the target's waiting blit is what brings the
    // file in, without any frame ending.
    GrFakeDdiCallbacks().DdiCbTextureDesc(GrTextureGetId(target), &size, &levels, &flags);
    // The 8 x 8 source lands on texels 4 to 11 in both directions, so (5, 5) is inside it and (0,
    // 0) keeps its old value.
    EXPECT_EQ(GrTestTexel(target, 5, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(GrTestTexel(target, 0, 0), 0u);
}

TEST_F(GrTextureTest, SamplingAlphaPastTheLastLevelSamplesTheLastLevel) {
    uint8_t** argb = MakeImage({8, 8}, [](uint32_t, uint32_t) { return 0x80FFFFFF; });
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, {8, 8}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB_8888, {8, 8}, 1, 0);
    HGrTexture texture = Keep(GrTextureCreate({dxt, GR_FORMAT_DXT5, {8, 8}, 1, 0}));
    GrImageFree(argb);
    GrImageFree(dxt);
    // The alpha is 0x80, or 128, everywhere, so the last level has it as well. The tolerance of 2
    // allows for what DXT5 compression loses.
    EXPECT_NEAR(double(GrTextureSampleAlpha(texture, {0.5f, 0.5f}, 99)), 128.0, 2.0);
}

}   // namespace

// A file the texture system refused (here its sides are no powers of two) blits nothing: the
// target keeps what it had, and the program goes on.
TEST_F(GrTextureTest, ARefusedFileBlitsNothing) {
    TestFilesAdd(u"odd.bmp", BmpFile({12, 16}));
    HGrTexture refused = Keep(GrTextureCreateFromFile(u"odd.bmp", 0));
    EndFrames(1);
    HGrTexture target = Keep(MakeTexture(
        {16, 16}, [](uint32_t, uint32_t) { return 0xFF112233; }, GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureBltWhole(target, {0, 0}, refused, 0);
    EndFrames(1);
    EXPECT_EQ(GrTestTexel(target, 0, 0), 0xFF112233u);
    EXPECT_EQ(GrTestTexel(target, 15, 15), 0xFF112233u);
}
