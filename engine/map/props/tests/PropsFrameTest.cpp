// The props' frame: candidates by view distance and visibility, and fading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/map/MapVis.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/props/tests/PropsTestSupport.h"
#include "tools/map/PropsWriter.h"

namespace {

class PropsFrameTest : public PropsTest {
protected:
    void SetUp() override { PropsTestClearVisibility(); }
    std::vector<uint32_t> Listed(const TArray<IProps::Prop*>& list) const {
        std::vector<uint32_t> indices;
        for (const IProps::Prop* prop : list)
            indices.push_back(prop->index);
        return indices;
    }
};

}   // namespace

TEST_F(PropsFrameTest, CandidatesComeFromVisibleCellsWithinTheViewAndGlobalsAlways) {
    // The eye at the origin: sample (256, 256), chunk (8, 8), cell (16, 16). The cell of column
    // 16 and row 16 is bit (24, 24) of the window; props of radius 200 keep to one cell.
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(700, -700),          // cell (16, 16): both masks
                   PropsTestAt(700 + 1536, -700),   // cell (17, 16): reflection only
                   PropsTestAt(700 - 1536, -700),   // cell (15, 16): nothing
                   PropsTestAt(20000, 20000, 0, PROP_FLAG_GLOBAL),   // far, but global
                   PropsTestAt(700 + 14 * 1536, -700)};   // cell (30, 16): beyond 14 cells
    Load(chunk);
    PropsTestSetVisBit(MAP_VIS_NORMAL, 24, 24);
    PropsTestSetVisBit(MAP_VIS_REFLECT, 24, 24);
    PropsTestSetVisBit(MAP_VIS_REFLECT, 25, 24);
    PropsTestSetVisBit(MAP_VIS_NORMAL, 38, 24);
    PropsUpdateCamera(m_props, {0, 0, -500}, {0, 300, 0}, 1e9f);
    EXPECT_EQ(Listed(m_props->mainList), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(Listed(m_props->reflectList), (std::vector<uint32_t>{0, 1, 3}));
    // The caller's distance narrows the view; the global prop stays.
    PropsUpdateCamera(m_props, {0, 0, -500}, {0, 300, 0}, 100);
    EXPECT_EQ(Listed(m_props->mainList), (std::vector<uint32_t>{0, 3}));
    // A prop covering two visible cells is listed once.
    m_props->propArray[1]->entry.owner[0] = ~0u;
    PropsTestSetVisBit(MAP_VIS_NORMAL, 25, 24);
    const float point[2] = {1536, -700};
    m_props->partition.InsertRadius(m_props->propArray[1], point, 300);
    PropsUpdateCamera(m_props, {0, 0, -500}, {0, 300, 0}, 1e9f);
    EXPECT_EQ(Listed(m_props->mainList), (std::vector<uint32_t>{0, 1, 3}));
}

TEST(PropsFade, HoldsThenFadesAndWaitsThenReturns) {
    float opacity = 1, hold = 1.5f;
    auto run = [&](bool blocking, float seconds) {
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i)
            PropsFadeStep(blocking, 0.01f, &opacity, &hold);
    };
    run(true, 1.49f);
    EXPECT_EQ(opacity, 1.0f);   // held for 1.5 s
    run(true, 0.02f);
    EXPECT_EQ(hold, 0.0f);
    run(true, 0.39f);
    EXPECT_GT(opacity, 0.2f);
    run(true, 0.02f);
    EXPECT_EQ(opacity, 0.2f);   // 0.4 s to 0.2, and no further
    run(true, 1.0f);
    EXPECT_EQ(opacity, 0.2f);
    run(false, 0.49f);
    EXPECT_EQ(opacity, 0.2f);   // waits 0.5 s
    run(false, 0.02f);
    run(false, 0.18f);
    EXPECT_LT(opacity, 1.0f);
    run(false, 0.03f);
    EXPECT_EQ(opacity, 1.0f);   // 0.2 s back
    EXPECT_EQ(hold, 1.5f);
}

// With the eye on the target there is no direction to test along: the last one stays, and no
// prop fades (nor is a broken direction reported).
TEST_F(PropsFrameTest, EyeOnTargetKeepsTheDirectionAndSkipsFading) {
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(0, 100)};
    Load(chunk);
    IProps::Prop* prop = m_props->propArray[0];
    prop->modelData->top = 300;   // tall enough to fade
    prop->modelData->radius = 50;
    prop->opacity = 0.2f;
    prop->fadeHold = 0.5f;
    PropsUpdateCamera(m_props, {0, 0, -100}, {0, 200, -100}, 1e9f);
    PropsUpdateCamera(m_props, {5, 5, 5}, {5, 5, 5}, 1e9f);
    EXPECT_EQ(m_props->direction.x, 0.0f);
    EXPECT_EQ(m_props->direction.y, 1.0f);
    ErrAssertSetRecordMode(true);
    IProps::UpdateOpacity(m_props, 0.1f, prop);
    EXPECT_EQ(ErrAssertRecordedCount(), 0u);
    ErrAssertSetRecordMode(false);
    EXPECT_EQ(prop->opacity, 0.2f);
}
