#include "qv/ui/char/CharModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"
#include "platform/stub/Stub.h"
#include "qv/composite/tests/CpsDouble.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "tools/model/ModelComposite.h"
#include "tools/model/ModelRealm.h"

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t PROFESSION_1 = 1u << 20;   // appearance slot 3
constexpr uint32_t STARTER_PIECE_TYPE = 3;    // the body pieces' types 3 to 6

class CharModelTest : public testing::Test {
protected:
    void SetUp() override {
        m_model = new CharSelectModel;
        m_model->AddRef();
        StubTakeCalls();
    }

    void TearDown() override {
        if (m_model)
            m_model->Release();
        CpsSetControlledPlayer(nullptr);
        CpsDoubleSetCharacter(0);
        StubTakeCalls();
    }

    // The humanoid skeleton of profession 1 in the archive and the composite data, so that the
    // composite's model has sequences.
    void WriteHumanoid() {
        CpsDoubleSetCharacter(ConstCharGetModelFileId(1, 0));
        std::vector<uint8_t> bytes = MdwWriteExpanded(ModelCompositeSkeleton(1, 0));
        HFile file = FileOpenIdEx(nullptr, ConstCharGetModelFileId(1, 0), MDL_STREAM_EXPANDED,
                                  FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
        HandleRelease(file);
    }
    // The index of the first sequence of an id on the model, or 0 when it has none.
    uint32_t FirstSequence(uint32_t id) const {
        uint32_t count = 0, first = 0;
        ModelSeqFind(m_model->m_model, id, &count, &first);
        return count ? first : 0;
    }

    CTestDefaultArchive m_archive;   // empty: each model is its missing file's stand-in shape
    CharSelectModel* m_model = nullptr;
};

TEST_F(CharModelTest, LastReleaseDestroysTheModelAndClearsTheControlledComposite) {
    m_model->SetAppearance(PROFESSION_1);
    m_model->AddRef();
    m_model->MakeActive();
    EXPECT_EQ(CharSelectModelGetActive(), m_model);
    CpsSummary summary;
    EXPECT_TRUE(CpsGetSummary(nullptr, &summary));
    EXPECT_EQ(summary.appearance, PROFESSION_1);

    m_model->Release();   // another holder is left
    EXPECT_EQ(CharSelectModelGetActive(), m_model);
    EXPECT_TRUE(CpsGetSummary(nullptr, &summary));

    m_model->Release();
    m_model = nullptr;
    EXPECT_EQ(CharSelectModelGetActive(), nullptr);
    EXPECT_FALSE(CpsGetSummary(nullptr, &summary));
}

TEST_F(CharModelTest, ReleasingWithoutAReferenceIsAFault) {
    EXPECT_DEATH(
        {
            CharSelectModel* unheld = new CharSelectModel;
            unheld->Release();
        },
        "prevCount");
}

TEST_F(CharModelTest, BodySizeChangeKeepsCompositeAndModel) {
    const uint32_t look = PROFESSION_1 | CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 3);
    EXPECT_EQ(m_model->SetAppearance(look), 0u);
    const HComposite composite = m_model->m_composite;
    const HModel model = m_model->m_model;
    ASSERT_NE(model, nullptr);
    m_model->MakeActive();

    // Only the body size: done in place, no new composite, the animation keeps running.
    const uint32_t taller = PROFESSION_1 | CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 7);
    EXPECT_NE(m_model->SetAppearance(taller), 0u);
    EXPECT_EQ(m_model->m_composite, composite);
    EXPECT_EQ(m_model->m_model, model);
    EXPECT_EQ(m_model->appearance, taller);

    // Another profession: a new composite, which the active model hands to the controlled player,
    // and the idle animation blends in on a model posed at once.
    m_model->SetAppearance(2u << 20);
    EXPECT_EQ(m_model->sequence, 0u);   // the empty model has no sequences
    CpsSummary summary;
    ASSERT_TRUE(CpsGetSummary(nullptr, &summary));
    EXPECT_EQ(summary.appearance, 2u << 20);   // the new composite is the controlled player's
}

TEST_F(CharModelTest, EmptyAnimationSetFallsBackToTheFirstIdleId) {
    WriteHumanoid();
    m_model->SetAppearance(PROFESSION_1);
    CpsProcessPending();   // the composite's first build, as the scene runs it every frame
    const uint32_t walk = ModelRealmWalkId(), run = ModelRealmRunId();
    ASSERT_NE(FirstSequence(walk), FirstSequence(run));
    const uint32_t idle[] = {walk, 0x22222222};
    m_model->SetSequenceSet(1, 2, idle);
    ModelSeqInfo walkInfo;
    ModelSeqQuery(m_model->m_model, FirstSequence(walk), &walkInfo);
    for (uint32_t set : {0u, 2u}) {
        SCOPED_TRACE(set);
        m_model->PlaySequence(set, 0);
        // An empty set plays the first id of the idle set.
        EXPECT_EQ(m_model->sequence, FirstSequence(walk));
        EXPECT_EQ(m_model->time, 0.0f);
        EXPECT_EQ(m_model->duration, walkInfo.duration);
    }
    const uint32_t runs[] = {run};
    m_model->SetSequenceSet(5, 1, runs);
    m_model->PlaySequence(5, 1);
    EXPECT_EQ(m_model->sequence, FirstSequence(run));
    // With the idle set emptied as well, the idle animation still plays.
    m_model->SetSequenceSet(1, 0, nullptr);
    m_model->PlaySequence(0, 0);
    EXPECT_EQ(m_model->sequence, FirstSequence(MODEL_REALM_IDLE));
}

TEST_F(CharModelTest, TransparentModelKeepsTimeButDoesNotAnimate) {
    m_model->Update(1.0f, nullptr);   // no model yet: nothing moves
    EXPECT_EQ(m_model->time, 0.0f);
    m_model->SetAppearance(PROFESSION_1);
    StubTakeCalls();

    m_model->opacityTarget = 0;
    m_model->Update(0.5f, nullptr);   // the fade reaches 0 within this step
    EXPECT_EQ(m_model->opacity, 0.0f);
    m_model->Update(0.25f, nullptr);
    EXPECT_EQ(StubTakeCalls(), Calls{});
    EXPECT_EQ(m_model->time, 0.75f);
    EXPECT_EQ(m_model->models.Count(), 0u);   // not updated: nothing to draw

    m_model->opacityTarget = 1;
    m_model->Update(0.125f, nullptr);
    EXPECT_EQ(m_model->opacity, 0.5f);
    EXPECT_EQ(m_model->models.Count(), 1u);   // updated, and its renderer model kept to draw

    // A random start phase replaces one step's advance, once.
    m_model->RandomizePhase();
    m_model->Update(0.125f, nullptr);
    EXPECT_EQ(m_model->models.Count(), 1u);
    EXPECT_EQ(m_model->flags & 1, 0u);
}

TEST_F(CharModelTest, StarterOutfitUsesACreationColour) {
    // The starter pieces of profession 1 in the composite data, each on a body component.
    std::vector<uint32_t> starters;
    for (uint32_t type = 0; type < 4; ++type) {
        if (uint32_t item = ConstItemGetStarterItem(1, CPS_DOUBLE_PROFESSION, type, nullptr)) {
            starters.push_back(item);
            CpsDoubleSetType(item, STARTER_PIECE_TYPE + type);
        }
    }
    ASSERT_FALSE(starters.empty());
    std::sort(starters.begin(), starters.end());
    m_model->SetAppearance(PROFESSION_1);
    struct Case {
        uint32_t colour;
        bool keeps;
    };
    for (const Case& c : {Case{5, true}, Case{9, true}, Case{1, false}, Case{0, false}}) {
        SCOPED_TRACE(c.colour);
        m_model->DressStarter(1, c.colour);
        const std::vector<CpsWornPiece> worn = CpsDoubleWornPieces(m_model->m_composite);
        ASSERT_EQ(worn.size(), starters.size());
        for (size_t i = 0; i < worn.size(); ++i) {
            EXPECT_EQ(worn[i].compositeId, starters[i]);
            if (c.keeps)
                EXPECT_EQ(worn[i].dye, c.colour);
            else
                EXPECT_TRUE(worn[i].dye >= 2 && worn[i].dye <= 9) << worn[i].dye;
            EXPECT_EQ(worn[i].dye, worn[0].dye);   // one colour for the whole outfit
        }
    }
    // A PvP character's chapter 0 has no starter outfit: the earlier one comes off.
    m_model->DressStarter(0, 5);
    EXPECT_EQ(CpsDoubleWornPieces(m_model->m_composite), std::vector<CpsWornPiece>{});
    for (uint32_t item : starters)
        CpsDoubleSetType(item, CPS_DOUBLE_ITEM_TYPE);
}

}   // namespace
