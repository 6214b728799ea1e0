// The realm's character pieces (tools/composite), as a client stores them when they arrive,
// assembled by the player composite: every profession and sex makes a character, not the
// placeholder, and its body draws the texture the composite paints the pieces into; a dyed
// starting outfit shows its dye.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlTex.h"

#include "qv/composite/CpsPlayer.h"
#include "qv/composite/tests/CpsTesting.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstComposite.h"
#include "tools/composite/CompositeTool.h"

namespace {

class CpsRealmTest : public CpsTest {
protected:
    static void Pieces() {
        const std::vector<uint8_t> data = CompositeToolDataFile();
        ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
        // Every file on stream 0, the models compressed, as downloaded.
        for (uint32_t fileId : CompositeToolFileIds())
            WriteStream(fileId, MDL_STREAM_COMPRESSED, CompositeToolFileContent(fileId));
    }
};

// Level 0 of a blit texture of the model (1 unless said) as ARGB once its file and
// modifications are worked off.
std::vector<uint32_t> CpsRealmBlitTexels(HModel model, Coord2u* dims, uint32_t blit = 1) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blit, &texture, nullptr);
    std::vector<uint32_t> texels;
    if (!texture)
        return texels;
    uint32_t format = 0, levels = 0;
    uint8_t* const* bits = nullptr;
    EXPECT_TRUE(TestWaitUntil([&] {
        IGrTextureResetBudget();
        IGrTextureEndFrame();
        return IGrTextureIsReady(IGrTextureFromHandle(texture)) &&
               GrTextureGetInfo(texture, &format, dims, &levels, &bits) && bits;
    }));
    if (bits) {
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, *dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, *dims, 1, 0);
        const auto* first = reinterpret_cast<const uint32_t*>(argb[0]);
        texels.assign(first, first + size_t(dims->x) * dims->y);
        GrImageFree(argb);
    }
    HandleRelease(texture);
    return texels;
}

uint32_t CpsRealmSpread(uint32_t argb) {
    const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b});
}

TEST_F(CpsRealmTest, TheRealmsPiecesMakeEveryProfessionAndSex) {
    ASSERT_NO_FATAL_FAILURE(Pieces());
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

// A team colour puts the emblem on: the body still builds (a plate more, on the back), a
// layer draws blit texture 2, and the emblem drawn there takes the team's colour.
TEST_F(CpsRealmTest, ATeamColourPutsTheEmblemOnInTheTeamsColour) {
    ASSERT_NO_FATAL_FAILURE(Pieces());
    struct Case {
        uint32_t profession, sex, teamColor;
        int channel;   // the strongest channel of the emblem's field: 0 blue, 2 red
    };
    // Every profession and sex, sex 0 in the blue team, sex 1 in the red.
    std::vector<Case> cases;
    for (uint32_t profession = 1; profession <= 10; ++profession)
        for (uint32_t sex = 0; sex < 2; ++sex)
            cases.push_back({profession, sex, sex ? 2u : 1u, sex ? 2 : 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " sex " << c.sex);
        const uint32_t appearance =
            CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, c.profession) |
            CharDataAppearancePack(CHAR_APPEARANCE_SEX, c.sex);
        HModel model = nullptr;
        HComposite composite = KeepComposite(CpsPlayerCreate(
            CPS_PLAYER_SKELETON_2 | CPS_PLAYER_MODEL_FLAGS, 0, appearance, 0, &model, nullptr));
        Keep(model);
        for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type)   // dressed as in the world
            if (uint32_t id = ConstItemGetStarterItem(1, c.profession, type, nullptr))
                CpsSetItem(composite, id, 2 + type, 1);
        CpsProcessPending();
        TArray<HGrModel> drawn;   // posed and drawn before the emblem comes, as in the world
        ModelUpdate(model, 0.1f, &drawn, 0);
        CpsInvalidate(composite);   // drawn before its colour came: no emblem yet
        CpsProcessPending();
        ModelUpdate(model, 0.1f, &drawn, 0);
        CpsInvalidate(composite);
        CpsSetTeamColor(composite, c.teamColor);
        CpsProcessPending();
        ModelUpdate(model, 0.1f, &drawn, 0);
        CpsProcessPending();
        ASSERT_EQ(ModelIsReady(model), 1u);
        const ModelInstance* instance = Model(model);
        ASSERT_TRUE(instance->m_flags & MODEL_STATE_BUILT) << "the placeholder";
        const uint32_t emblem = GrTextureGetId(instance->m_blitTextures[2]);
        uint32_t emblemLayers = 0;
        const ModelMtlSet& set = *instance->m_iOpaqueMtls;
        for (uint32_t m = 0; m < set.mtlCount; ++m) {
            const CIGrCollage* collage = IGrMaterialFromHandle(set.mtls[m])->m_collage;
            for (uint32_t i = 0; collage && i < collage->Count(); ++i)
                emblemLayers += IGrTextureGetId(collage->m_texture[i]) == emblem;
        }
        EXPECT_GT(emblemLayers, 0u);
        Coord2u dims = {};
        const std::vector<uint32_t> texels = CpsRealmBlitTexels(model, &dims, 2);
        ASSERT_FALSE(texels.empty());
        const uint32_t field = texels[0];   // the corner: the emblem's plain field
        const uint32_t r = field >> 16 & 0xFF, b = field & 0xFF;
        EXPECT_GT(c.channel == 2 ? r : b, (c.channel == 2 ? b : r) + 0x40) << std::hex << field;
    }
}

// The starting outfit as character select puts it on, each piece with a dye of its own: the
// torso's, arms' and legs' rectangles of blit texture 1 show colours that differ from the same
// outfit undyed wherever the dye mask lets the dye through.
TEST_F(CpsRealmTest, ADyedStartingOutfitShowsItsDyes) {
    ASSERT_NO_FATAL_FAILURE(Pieces());
    for (uint32_t profession : {2u, 6u}) {
        const uint32_t sex = profession & 1;
        SCOPED_TRACE(testing::Message() << "profession " << profession);
        const uint32_t appearance = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                                    CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex);
        std::vector<uint32_t> texels[2];
        Coord2u dims = {};
        for (uint32_t dyed = 0; dyed < 2; ++dyed) {
            HModel model = nullptr;
            HComposite composite = KeepComposite(CpsPlayerCreate(
                CPS_PLAYER_SKELETON_2 | CPS_PLAYER_MODEL_FLAGS, 0, appearance, 0, &model, nullptr));
            Keep(model);
            for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
                if (uint32_t id = ConstItemGetStarterItem(1, profession, type, nullptr))
                    CpsSetItem(composite, id, dyed ? 2 + type : ITEM_COLOR_IDENTITY, 1);
            }
            CpsProcessPending();
            texels[dyed] = CpsRealmBlitTexels(model, &dims);
            ASSERT_FALSE(texels[dyed].empty());
        }
        for (uint32_t component : {3u, 4u, 6u}) {
            SCOPED_TRACE(testing::Message() << "component " << component);
            uint32_t count = 0;
            const ConstCompositeRect* rects =
                ConstCompositeGetBlits(profession, sex, 1, component, &count);
            ASSERT_GT(count, 0u);
            const ConstCompositeRect& r = rects[0];
            uint32_t changed = 0, coloured = 0, texelCount = 0;
            for (uint32_t y = r.y0; y < r.y1; ++y) {
                for (uint32_t x = r.x0; x < r.x1; ++x, ++texelCount) {
                    const size_t at = size_t(y) * dims.x + x;
                    const uint32_t plain = texels[0][at], dye = texels[1][at];
                    changed += (plain & 0xFFFFFF) != (dye & 0xFFFFFF);
                    coloured += CpsRealmSpread(dye) > 0x20;
                }
            }
            // The outfit's mask dyes most of each piece, and a dye shows as a colour.
            EXPECT_GT(changed, texelCount / 2);
            EXPECT_GT(coloured, texelCount / 2);
        }
    }
}

}   // namespace
