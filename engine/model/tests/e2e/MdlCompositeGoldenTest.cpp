// A realm character assembled from its part files over the composited skeleton, drawn by the real
// back end on the software device, headless, in the middle of its walk: the welded neck and
// waist, the parts' shared texture found beside them and the compacted skeleton's pose.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/mdlcomposite/MdlComposite.h"
#include "engine/model/tests/e2e/MdlSceneFixture.h"
#include "tools/model/ModelComposite.h"

namespace {

constexpr Coord2u COMPOSITE_SIZE = {192, 256};
constexpr uint32_t COMPOSITE_CLEAR = 0xFF283040;

class MdlCompositeGoldenTest : public CMdlSceneTest {
protected:
    MdlCompositeGoldenTest() : CMdlSceneTest(COMPOSITE_SIZE) {}

    void TearDown() override {
        for (HGrModel part : m_parts)
            HandleRelease(part);
        CMdlSceneTest::TearDown();
    }

    TArray<HGrModel> m_parts;
};

TEST_F(MdlCompositeGoldenTest, ACharacterOfFourPartFilesWalksInOnePiece) {
    WriteHumanoid("skeleton.mdl", ModelCompositeSkeleton(3, 1));
    std::vector<std::u16string> paths;
    for (uint32_t p = 0; p < MDW_PART_COUNT; ++p) {
        std::string name = "part" + std::to_string(p) + ".mdl";
        m_dir.Write(name.c_str(),
                    MdwWriteExpanded(ModelCompositePart(MdwCompositePart(p), 3, 1, u"skin.atex")));
        paths.push_back(m_dir.Path(name.c_str()));
    }
    std::vector<const char16_t*> names;
    for (const std::u16string& path : paths)
        names.push_back(path.c_str());

    // From the front and the character's left, a little above; negative z is up.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {45, 40, -50}, {0, 0, -36}, {0, 0, -1});
    const float down[3] = {-0.3f, -0.6f, 0.7f};
    Light(down);

    m_model = ModelCreateComposite(m_dir.Path("skeleton.mdl").c_str(), {0, 0, 0}, 0, nullptr);
    ASSERT_TRUE(m_model);
    ModelSetGeometryFiles(m_model, uint32_t(names.size()), names.data(), nullptr);
    ASSERT_TRUE(ModelIsReady(m_model));
    ModelSetPosition(m_model, {0, 0, 0}, {0, 1, 0});
    ModelSeqPlay(m_model, ModelRealmWalkId(), MODEL_PLAY_NO_FADE);
    ModelUpdate(m_model, 0.3f, &m_parts, 0);
    ASSERT_NE(m_parts.Count(), 0u);

    GrModelArraySetViewState(m_parts.Count(), m_parts.Ptr());
    const std::vector<uint32_t> pixels = DrawFrame(COMPOSITE_CLEAR, m_parts.Count(), m_parts.Ptr());
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), COMPOSITE_SIZE.x, COMPOSITE_SIZE.y),
                          std::filesystem::path(MDL_E2E_GOLDEN_DIR) / "composite.png"));
}

}   // namespace
