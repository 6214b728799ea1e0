#include "qv/ui/char/CharModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"
#include "platform/stub/Stub.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "tools/model/ModelRealm.h"

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t PROFESSION_1 = 1u << 20;   // appearance slot 3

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
        StubTakeCalls();
    }

    // The humanoid of profession 1 in the archive, so that its model has sequences.
    void WriteHumanoid() {
        std::vector<uint8_t> bytes = MdwWriteExpanded(ModelRealmHumanoid(1, 0, u"skin"));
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

    static bool Has(const Calls& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    static Calls Starting(const Calls& calls, const std::string& prefix) {
        Calls out;
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        }
        return out;
    }

    CTestDefaultArchive m_archive;   // empty: each model is its missing file's stand-in shape
    CharSelectModel* m_model = nullptr;
};

TEST_F(CharModelTest, LastReleaseDestroysTheModelAndClearsTheControlledComposite) {
    m_model->SetAppearance(PROFESSION_1);
    m_model->AddRef();
    EXPECT_EQ(m_model->MakeActive(), nullptr);
    EXPECT_EQ(CharSelectModelGetActive(), m_model);
    const HComposite composite = m_model->m_composite;

    m_model->Release();   // another holder is left
    EXPECT_EQ(CharSelectModelGetActive(), m_model);
    EXPECT_EQ(CpsSetControlledPlayer(composite), composite);

    m_model->Release();
    m_model = nullptr;
    EXPECT_EQ(CharSelectModelGetActive(), nullptr);
    EXPECT_EQ(CpsSetControlledPlayer(nullptr), nullptr);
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
    EXPECT_EQ(Starting(StubTakeCalls(), "CpsPlayerCreate"), Calls{"CpsPlayerCreate(3,00100006)"});
    const HModel model = m_model->m_model;
    ASSERT_NE(model, nullptr);
    m_model->MakeActive();

    // Only the body size: done in place, no new composite, the animation keeps running.
    const uint32_t taller = PROFESSION_1 | CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 7);
    EXPECT_NE(m_model->SetAppearance(taller), 0u);
    Calls calls = StubTakeCalls();
    EXPECT_EQ(Starting(calls, "CpsPlayerCreate"), Calls{});
    EXPECT_EQ(m_model->m_model, model);
    EXPECT_EQ(m_model->appearance, taller);

    // Another profession: a new composite, which the active model hands to the controlled player,
    // and the idle animation blends in on a model posed at once.
    m_model->SetAppearance(2u << 20);
    calls = StubTakeCalls();
    EXPECT_EQ(Starting(calls, "CpsPlayerCreate"), Calls{"CpsPlayerCreate(3,00200000)"});
    EXPECT_EQ(m_model->sequence, 0u);   // the stand-in shape has no sequences
    EXPECT_EQ(CpsSetControlledPlayer(m_model->m_composite), m_model->m_composite);
}

TEST_F(CharModelTest, EmptyAnimationSetFallsBackToTheFirstIdleId) {
    WriteHumanoid();
    m_model->SetAppearance(PROFESSION_1);
    ASSERT_EQ(ModelIsReady(m_model->m_model), 1u);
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
    m_model->SetAppearance(PROFESSION_1);
    StubTakeCalls();
    struct Case {
        uint32_t colour;
        bool keeps;
    };
    for (const Case& c : {Case{5, true}, Case{9, true}, Case{1, false}, Case{0, false}}) {
        SCOPED_TRACE(c.colour);
        m_model->DressStarter(1, c.colour);
        const Calls calls = StubTakeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], "CpsClearItems");
        std::vector<unsigned> wantIds;
        for (uint32_t type = 0; type < 4; ++type) {
            if (uint32_t item = ConstItemGetStarterItem(1, 1, type, nullptr))
                wantIds.push_back(item);
        }
        ASSERT_FALSE(wantIds.empty());
        ASSERT_EQ(calls.size(), wantIds.size() + 1);
        for (size_t i = 1; i < calls.size(); ++i) {
            unsigned id = 0, dye = 0, flags = 0;
            ASSERT_EQ(sscanf(calls[i].c_str(), "CpsSetItem(%u,%u,%u)", &id, &dye, &flags), 3);
            EXPECT_EQ(id, wantIds[i - 1]);
            if (c.keeps)
                EXPECT_EQ(dye, c.colour);
            else
                EXPECT_TRUE(dye >= 2 && dye <= 9) << dye;
        }
    }
    // A PvP character's chapter 0 has no starter outfit.
    m_model->DressStarter(0, 5);
    EXPECT_EQ(StubTakeCalls(), Calls{"CpsClearItems"});
}

}   // namespace
