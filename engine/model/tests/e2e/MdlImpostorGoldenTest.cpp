// Impostors drawn by the real back end on the software device, headless: a humanoid near, the
// same far off as itself and as its impostor (compared with a golden image), and the sheet that
// holds the snapshots, read back: a snapshot draws only into its rectangle, and a device reset
// draws every snapshot again.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTextureSheet.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/mdlimpostor/MdlImpostorInt.h"
#include "engine/model/tests/e2e/MdlSceneFixture.h"

namespace {

constexpr Coord2u PANEL = {128, 192};
constexpr uint32_t CLEAR = 0xFF283040;
constexpr uint32_t SHEET_FILL = 0xFF00FF00;
// The humanoid's own impostor distance is the shortest, 3000: far views look through a long lens.
const Vector3 NEAR_EYE = {-40, -120, -60};
const Vector3 FAR_EYE = {-1000, -3040, -60};
const Vector3 FAR_EAST_EYE = {3040, 1000, -60};

class MdlImpostorGoldenTest : public CMdlSceneTest {
protected:
    MdlImpostorGoldenTest() : CMdlSceneTest(PANEL) {}

    void SetUp() override {
        CMdlSceneTest::SetUp();
        ModelImpostorCreateSheets();
        ASSERT_EQ(ModelImpostorIsEnabled(), 1u);
        MdwModel humanoid = ModelRealmHumanoid(1, 0, u"skin.atex");
        humanoid.skeleton.bits |= 0x2;   // may be drawn as an impostor
        WriteHumanoid("statue.mdl", humanoid);
        const float down[3] = {0.4f, 0.6f, 0.7f};
        Light(down);
        m_model = ModelCreate(m_dir.Path("statue.mdl").c_str(), {0, 0, 0}, 0, nullptr);
        ASSERT_TRUE(ModelIsReady(m_model));
        ASSERT_TRUE(IModelFromHandle(m_model)->m_impostorId);
        ModelSetPosition(m_model, {0, 0, 0}, {0, -1, 0});   // facing the viewers on -y
        // Standing still: the humanoid's first sequence by id is not its idle.
        ModelSeqPlay(m_model, MODEL_REALM_IDLE, MODEL_PLAY_NO_FADE);
    }
    void TearDown() override {
        HandleReleaseSafe(m_model);
        m_model = nullptr;
        ModelImpostorReleaseAll();
        CMdlSceneTest::TearDown();
    }

    // The model seen from the viewer at eye, level with its chest; a far viewer through a lens
    // that shows the model about as large as a near one.
    void LookFrom(const Vector3& eye) {
        const bool far = eye.x * eye.x + eye.y * eye.y > 1000 * 1000;
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, far ? 0.05f : 1.5f, far ? 10000 : 1000, 1,
                               GR_PERSPECTIVE_VERTICAL);
        const Vector3 target = {0, 0, -36};
        ModelViewSet(eye, {target.x - eye.x, target.y - eye.y, target.z - eye.z});
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    }
    // A frame: the model updated for the current view and what it gave drawn.
    std::vector<uint32_t> Draw() {
        TArray<HGrModel> parts;
        ModelFrameStep(0.0f);
        ModelUpdate(m_model, 0.0f, &parts, 0);
        EXPECT_NE(parts.Count(), 0u);
        GrModelArraySetViewState(parts.Count(), parts.Ptr());
        std::vector<uint32_t> pixels = DrawFrame(CLEAR, parts.Count(), parts.Ptr());
        for (HGrModel part : parts)
            HandleRelease(part);
        return pixels;
    }

    // The whole first sheet, read back (ARGB, rows from the top).
    std::vector<uint32_t> ReadSheet() {
        HGrTexture texture = GrTextureSheetGetTexture(ImpostorGet().freeSheets[0]);
        GrDeviceSetRenderTarget(m_device, texture, 1);
        std::vector<uint32_t> pixels(IMP_SHEET_SIZE * IMP_SHEET_SIZE, 0);
        EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB_8888,
                                       {IMP_SHEET_SIZE, IMP_SHEET_SIZE}, pixels.data()),
                  1u);
        GrDeviceSetRenderTarget(m_device, nullptr, 1);
        HandleRelease(texture);
        return pixels;
    }
    void FillSheet(uint32_t color) {
        HGrTexture texture = GrTextureSheetGetTexture(ImpostorGet().freeSheets[0]);
        GrDeviceSetRenderTarget(m_device, texture, 1);
        GrDeviceSetViewport(m_device, {0, 0, 1, 1});
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, color);
        GrDeviceSetRenderTarget(m_device, nullptr, 1);
        (void)GrDeviceFlush(m_device);
        HandleRelease(texture);
    }
    // The snapshot rectangles in rows of the read-back sheet: the viewport that draws a
    // snapshot counts its fractions from the bottom, as the quad's coordinates do (v = 1 - y).
    static std::vector<ImgRect> Rectangles() {
        std::vector<ImgRect> rects;
        auto texel = [](float fraction) { return uint32_t(fraction * IMP_SHEET_SIZE + 0.5f); };
        for (const ImpostorTargetSet* set : ImpostorGet().targetSets) {
            for (const ImpostorTarget& target : set->targets) {
                if (target.status == IMP_STATUS_ALLOCATED)
                    rects.push_back({texel(target.uv[0]), IMP_SHEET_SIZE - texel(target.uv[3]),
                                     texel(target.uv[2]), IMP_SHEET_SIZE - texel(target.uv[1])});
            }
        }
        return rects;
    }
    static bool Inside(const std::vector<ImgRect>& rects, uint32_t x, uint32_t y) {
        for (const ImgRect& r : rects) {
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                return true;
        }
        return false;
    }
};

TEST_F(MdlImpostorGoldenTest, AFarModelBecomesItsImpostor) {
    TestImage image;
    image.width = PANEL.x * 3;
    image.height = PANEL.y;
    image.rgba.resize(size_t(image.width) * image.height * 4);
    auto paste = [&](uint32_t panel, const std::vector<uint32_t>& pixels) {
        const TestImage part = TestImageFromXrgb(pixels.data(), PANEL.x, PANEL.y);
        for (uint32_t y = 0; y < PANEL.y; ++y)
            std::copy_n(&part.rgba[size_t(y) * PANEL.x * 4], PANEL.x * 4,
                        &image.rgba[(size_t(y) * image.width + panel * PANEL.x) * 4]);
    };
    const HGrModel quad = ModelImpostorGetModel(IModelFromHandle(m_model)->m_impostorId);
    // Near: the model itself.
    LookFrom(NEAR_EYE);
    paste(0, Draw());
    // Far, impostors held off: the model itself, small.
    LookFrom(FAR_EYE);
    ModelDisableImpostors(1);
    paste(1, Draw());
    ModelDisableImpostors(0);
    // Far, after the cross-fade: its impostor in its place.
    ModelFrameStep(2.0f);
    TArray<HGrModel> parts;
    ModelUpdate(m_model, 0.0f, &parts, 0);
    ASSERT_EQ(parts.Count(), 1u);
    EXPECT_EQ(IGrModelFromHandle(parts[0]), IGrModelFromHandle(quad));
    for (HGrModel part : parts)
        HandleRelease(part);
    paste(2, Draw());
    EXPECT_TRUE(
        TestGoldenMatches(image, std::filesystem::path(MDL_E2E_GOLDEN_DIR) / "impostor.png"));
}

TEST_F(MdlImpostorGoldenTest, SnapshotsDrawOnlyIntoTheirRectanglesAndComeBackAfterAReset) {
    FillSheet(SHEET_FILL);
    LookFrom(FAR_EYE);
    Draw();
    LookFrom(FAR_EAST_EYE);
    Draw();
    const std::vector<ImgRect> rects = Rectangles();
    ASSERT_EQ(rects.size(), 2u);
    const std::vector<uint32_t> before = ReadSheet();
    for (uint32_t y = 0; y < IMP_SHEET_SIZE; ++y) {
        for (uint32_t x = 0; x < IMP_SHEET_SIZE; ++x) {
            if (!Inside(rects, x, y)) {
                ASSERT_EQ(before[y * IMP_SHEET_SIZE + x], SHEET_FILL) << x << ", " << y;
            }
        }
    }
    // Each rectangle shows the model over a transparent ground.
    for (const ImgRect& r : rects) {
        uint32_t drawn = 0;
        for (uint32_t y = r.y0; y < r.y1; ++y) {
            for (uint32_t x = r.x0; x < r.x1; ++x)
                drawn += before[y * IMP_SHEET_SIZE + x] >> 24 ? 1 : 0;
        }
        EXPECT_GT(drawn, 50u) << r.x0 << ", " << r.y0;
        EXPECT_LT(drawn, (r.x1 - r.x0) * (r.y1 - r.y0));
    }

    // The reset loses the snapshots (here also painted over); the next pass draws each again.
    FillSheet(SHEET_FILL);
    GrDeviceReset(m_device);
    ModelImpostorStep(int32_t(ModelGetClock()));
    const std::vector<uint32_t> after = ReadSheet();
    for (const ImgRect& r : rects) {
        for (uint32_t y = r.y0; y < r.y1; ++y) {
            for (uint32_t x = r.x0; x < r.x1; ++x)
                ASSERT_EQ(after[y * IMP_SHEET_SIZE + x], before[y * IMP_SHEET_SIZE + x])
                    << x << ", " << y;
        }
    }
}

}   // namespace
