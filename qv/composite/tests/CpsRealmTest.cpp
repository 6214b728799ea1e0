// The realm's character pieces (tools/composite), as a client stores them when they arrive,
// assembled by the player composite: every profession and sex makes a character, not the
// placeholder, and its body draws the texture the composite paints the pieces into.
#include <gtest/gtest.h>

#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlTex.h"

#include "qv/composite/CpsPlayer.h"
#include "qv/composite/tests/CpsTesting.h"
#include "qv/const/CharData.h"
#include "tools/composite/CompositeTool.h"

namespace {

TEST_F(CpsTest, TheRealmsPiecesMakeEveryProfessionAndSex) {
    const std::vector<uint8_t> data = CompositeToolDataFile();
    ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
    // Every file on stream 0, the models compressed, as downloaded.
    for (uint32_t fileId : CompositeToolFileIds())
        WriteStream(fileId, MDL_STREAM_COMPRESSED, CompositeToolFileContent(fileId));
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << " sex " << sex);
            // Character select's and the world's kind of composite.
            const uint32_t appearance =
                CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex);
            HModel model = nullptr;
            KeepComposite(CpsPlayerCreate(CPS_PLAYER_SKELETON_2 | CPS_PLAYER_MODEL_FLAGS, 0,
                                          appearance, 0, &model, nullptr));
            Keep(model);
            CpsProcessPending();
            EXPECT_EQ(ModelIsReady(model), 1u);
            // Every layer of the body draws blit texture 1, never the default texture.
            const ModelInstance* instance = Model(model);
            ASSERT_NE(instance->m_iOpaqueMtls, nullptr);
            ASSERT_NE(instance->m_blitTextures[1], nullptr);
            const uint32_t painted = GrTextureGetId(instance->m_blitTextures[1]);
            uint32_t layers = 0;
            const ModelMtlSet& set = *instance->m_iOpaqueMtls;
            for (uint32_t m = 0; m < set.mtlCount; ++m) {
                const CIGrCollage* collage = IGrMaterialFromHandle(set.mtls[m])->m_collage;
                for (uint32_t i = 0; collage && i < collage->Count(); ++i, ++layers)
                    EXPECT_EQ(IGrTextureGetId(collage->m_texture[i]), painted);
            }
            EXPECT_GT(layers, 0u);
        }
    }
}

}   // namespace
