// The props' passes on the recording back end: models made for candidates, render models gathered
// per pass, the second list, and bounds read from the first model made.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/map/MapVis.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/props/tests/PropsTestSupport.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

class PropsRenderTest : public MdlModelTest {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        PropsTestClearVisibility();
    }
    void TearDown() override {
        if (m_props)
            PropsDestroy(m_props);
        MdlModelTest::TearDown();
    }

    Props* m_props = nullptr;
};

}   // namespace

TEST_F(PropsRenderTest, EachPassGathersItsPropsModels) {
    const std::u16string names = PropsTestNames({Loose("post.mdl", LitTriangle())});
    PropsWriterChunk chunk;
    // Cell (16, 16) in both masks, with the post-processing flag; cell (17, 16) only reflected.
    chunk.props = {PropsTestAt(700, -700, 0, 0x40), PropsTestAt(700 + 1536, -700)};
    m_props = PropsTestImport(chunk, names);
    ASSERT_NE(m_props, nullptr);
    IProps::Prop* both = m_props->propArray[0];
    IProps::Prop* reflected = m_props->propArray[1];
    PropsTestSetVisBit(MAP_VIS_NORMAL, 24, 24);
    PropsTestSetVisBit(MAP_VIS_REFLECT, 24, 24);
    PropsTestSetVisBit(MAP_VIS_REFLECT, 25, 24);
    PropsUpdateCamera(m_props, {0, 0, -500}, {0, 300, 0}, 1e9f);

    TArray<HHandle> models, extra;
    EXPECT_EQ(PropsRenderFrame(m_props, 1, 0.1f, 5, &models, nullptr), 0u);
    ASSERT_NE(both->model, nullptr);
    ASSERT_NE(reflected->model, nullptr);
    const uint32_t reflectedCount = models.Count();
    EXPECT_GT(reflectedCount, 0u);
    // The first model made read its file's bounds (set 0: a quarter of 100) for every prop of it.
    EXPECT_TRUE(both->modelData->flags & PropModelData::BOUNDS_READ);
    EXPECT_EQ(both->modelData->radius, 25.0f);

    models.SetCount(0);
    EXPECT_EQ(PropsRenderFrame(m_props, 0, 0.1f, 5, &models, &extra), 1u);
    EXPECT_EQ(both->grCount, models.Count());
    EXPECT_EQ(extra.Count(), models.Count());   // the post-processed prop's, as new handles
    for (HHandle model : extra)
        HandleRelease(model);
    EXPECT_EQ(both->frameStamp, m_props->frameStamp);
    EXPECT_NE(reflected->frameStamp, m_props->frameStamp);   // the view pass never saw it
    EXPECT_EQ(reflected->opacity, 1.0f);
    EXPECT_EQ(both->lastFrame, 5u);
    EXPECT_EQ(reflected->lastFrame, 5u);
    // The prop's render models answer ray tests only in the frame they were gathered.
    float distance = 1e6f;
    PropsIntersectRenderModels(m_props, 1, {0, 0, 0}, {1, 0, 0}, &distance);
    EXPECT_EQ(distance, 1e6f);
}
