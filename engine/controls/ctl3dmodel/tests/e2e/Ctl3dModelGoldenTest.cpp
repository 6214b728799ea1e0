// The 3D model view drawn by the render cycle on the software device: the realm's humanoid
// walking in a 256 x 256 control over a panel, lit from the side by the control's own light,
// compared with a golden image.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/rtl/Time.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/controls/ctl3dmodel/Ctl3dModel.h"
#include "engine/controls/ctl3dmodel/tests/Ctl3dModelFixture.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/GrTexture.h"
#include "engine/model/MdlModel.h"
#include "engine/model/Model.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelRealm.h"

namespace {

constexpr Coord2u CTL3DMODEL_CAPTURE = {320, 320};
constexpr uint32_t CTL3DMODEL_CLEAR = 0xFF101418;
constexpr uint32_t CTL3DMODEL_PANEL = 0xFF404858;

class Ctl3dModelGoldenTest : public TCtl3dModelTest<FrameSoftTest> {
protected:
    // The humanoid beside its skin; the skin loaded at once, so the model finds it ready.
    std::u16string WriteHumanoid() {
        TArray<uint8_t> texture;
        std::vector<uint32_t> pixels = ModelRealmSkin(1);
        EXPECT_TRUE(AtexToolEncode(pixels.data(), {MODEL_REALM_SKIN_SIZE, MODEL_REALM_SKIN_SIZE},
                                   GR_FORMAT_DXT5, 0, ATEX_MAGIC, &texture));
        m_dir.Write("skin.atex",
                    std::vector<uint8_t>(texture.Ptr(), texture.Ptr() + texture.Count()));
        m_dir.Write("walker.mdl", MdwWriteExpanded(ModelRealmHumanoid(1, 0, u"skin.atex")));
        HGrTexture skin = GrTextureCreateFromFile(m_dir.Path("skin.atex").c_str(), 0);
        EXPECT_TRUE(skin);
        m_held.push_back(skin);
        IGrTexturePrepare(IGrTextureFromHandle(skin));
        return m_dir.Path("walker.mdl");
    }
};

TEST_F(Ctl3dModelGoldenTest, AWalkingHumanoidLitFromTheSideOverAPanel) {
    const std::u16string file = WriteHumanoid();

    // The panel: one solid quad over the captured corner.
    HGrMaterial panel = GrMaterialCreateSolidEx(&CTL3DMODEL_PANEL, 0x3e0, 0);
    m_held.push_back(panel);
    const FrameId panelFrame = Make(FRAME_ID_ROOT, PROC_B, 1);
    const Vector2 panelPos = {16, float(kScreenH) - 304}, panelSize = {288, 288};
    FrameSetRect(panelFrame, &panelPos, &panelSize);
    On(PROC_B, FRAME_MSG_CONTENT_REBUILD, [&](const FrameMsgHdr* hdr, void* payload, void*) {
        auto* params = static_cast<FrameContentLayersParams*>(payload);
        const Vector2 dims = {1, 1}, pos = {0, 0};
        if (params->layers & 1u)
            FrameContentAddMaterial(hdr->frameId, &params->clientRect, panel, &dims, &pos, 0,
                                    nullptr);
        return 0u;
    });

    m_view = Make(panelFrame, Ctl3dModelProc, 2, FRAME_STYLE_CLIP);
    const Vector2 viewPos = {16, 16}, viewSize = {256, 256};   // within the panel
    FrameSetRect(m_view, &viewPos, &viewSize);
    // In front of the humanoid and a little to its right, at its chest; negative z is up.
    const Vector3 eye = {-190, 76, -50}, target = {0, 0, -36};
    Ctl3dModelSetEye(m_view, &eye);
    FrameMsgSend(m_view, CTL3DMODEL_MSG_SET_TARGET, const_cast<Vector3*>(&target), nullptr);
    const Vector3 side = {1, -0.2f, 0.3f};
    const uint8_t warm[3] = {255, 230, 200}, cool[3] = {40, 60, 110};
    Ctl3dModelSetLight(m_view, &side, warm, 1.0f, cool, 0.6f);
    Ctl3dModelSetModel(m_view, file.c_str());
    Ctl3dModelPlaySeq(m_view, ModelRealmWalkId(), MODEL_PLAY_NO_FADE);

    std::vector<uint32_t> pixels = Render(Make(FRAME_ID_ROOT, PROC_A, 999), CTL3DMODEL_CAPTURE,
                                          CTL3DMODEL_CLEAR, 22);   // 0.35 s into the walk
    EXPECT_TRUE(TestGoldenMatches(
        TestImageFromXrgb(pixels.data(), CTL3DMODEL_CAPTURE.x, CTL3DMODEL_CAPTURE.y),
        std::filesystem::path(CTL3DMODEL_E2E_GOLDEN_DIR) / "ctl3dmodel.png"));
}

}   // namespace
