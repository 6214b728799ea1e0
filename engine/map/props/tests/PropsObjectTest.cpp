// The props object: placement, shared appearance tables, display modes and the bounds test.
#include <gtest/gtest.h>

#include "engine/map/props/PropsInt.h"
#include "engine/map/props/tests/PropsTestSupport.h"

namespace {

class PropsObjectTest : public PropsTest {
protected:
    void Load(const PropsWriterChunk& chunk) {
        PropsTest::Load(chunk, PropsTestNames({u"tree.mdl", u"TREE.MDL"}));
    }
    uint32_t Cells(uint32_t index) const {
        uint32_t cells = 0;
        const PartitionEntry& entry = m_props->propArray[index]->entry;
        for (auto* tag = entry.tags.Head(); tag; tag = entry.tags.Next(tag))
            ++cells;
        return cells;
    }
};

}   // namespace

// Without a radius in the record and bounds not yet read, a prop covers 200 units around it:
// from (100, 700) that reaches across the cell edge at x = 0.
TEST_F(PropsObjectTest, UnreadBoundsPlaceWithRadius200) {
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(100, 700), PropsTestAt(250, 700, 1), PropsTestAt(2, 2, 0, 0x02)};
    Load(chunk);
    EXPECT_EQ(Cells(0), 2u);
    EXPECT_EQ(Cells(1), 1u);   // 50 .. 450
    EXPECT_EQ(Cells(2), 0u);   // global: never in the partition
    EXPECT_EQ(m_props->globalProps.Count(), 1u);
    EXPECT_EQ(m_props->modelData.size(), 1u);   // one record whatever the names' case
    EXPECT_EQ(m_props->propArray[0]->modelData, m_props->propArray[1]->modelData);
}

TEST_F(PropsObjectTest, AppearanceTablesShareEntries) {
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(0, 0), PropsTestAt(10, 0), PropsTestAt(20, 0)};
    Load(chunk);
    const float warm[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, zeros[5] = {};
    PropsSetColorAdjust(m_props, 0, warm);
    PropsSetColorAdjust(m_props, 1, warm);
    EXPECT_EQ(m_props->colorAdjusts.Count(), 2u);
    EXPECT_EQ(m_props->propArray[1]->colorIndex, 1u);
    // Entry 0 means none and is never matched: all zeros are an adjustment of their own.
    PropsSetColorAdjust(m_props, 2, zeros);
    EXPECT_EQ(m_props->colorAdjusts.Count(), 3u);
    EXPECT_EQ(m_props->propArray[2]->colorIndex, 2u);

    const FPropsTextureCallback first = [](HHandle, uint32_t, uint32_t) {};
    const FPropsTextureCallback second = [](HHandle, uint32_t, uint32_t) {};
    PropsSetTextureCallback(m_props, 0, 7, first);
    PropsSetTextureCallback(m_props, 1, 7, second);
    EXPECT_EQ(m_props->callbacks.Count(), 2u);
    EXPECT_EQ(m_props->callbacks[m_props->propArray[1]->callbackIndex].callback, first);
    PropsSetTextureCallback(m_props, 0, 0, second);
    EXPECT_EQ(m_props->propArray[0]->callbackIndex, 0u);
}

TEST_F(PropsObjectTest, DisplayModesCycleThroughSeven) {
    Load({});
    EXPECT_EQ(m_props->visMode, 6u);
    for (int i = 0; i < 6; ++i)
        PropsCycleVisMode(m_props);
    EXPECT_EQ(m_props->visMode, 5u);
    PropsCycleVisMode(m_props);
    EXPECT_EQ(m_props->visMode, 6u);
    m_props->visMode = 7;
    EXPECT_DEATH(PropsCycleVisMode(m_props), "No valid case for switch variable 'props->visMode'");
    m_props->visMode = 6;
}

// The cylinder of radius 50 x scale from z - 100 x scale (top) to z (bottom) around the prop.
TEST_F(PropsObjectTest, BoundsTestHitsTheCylinder) {
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(0, 0)};
    chunk.props[0].scaleCode = PropsWriterScaleCode(2.0f);
    Load(chunk);
    IProps::Prop* prop = m_props->propArray[0];
    prop->modelData->radius = 50;
    prop->modelData->top = 100;
    prop->modelData->bottom = 0;
    const float s = prop->scale;
    struct Case {
        const char* what;
        Vector3 from, direction;
        float distance;
        bool hit;
        float after;
    };
    const Case cases[] = {
        {"level, through the middle", {-500, 0, -50}, {1, 0, 0}, 1000, true, 500 - 50 * s},
        {"over the top", {-500, 0, -100 * s - 1}, {1, 0, 0}, 1000, false, 1000},
        {"below the bottom", {-500, 0, 1}, {1, 0, 0}, 1000, false, 1000},
        {"stopping short", {-500, 0, -50}, {1, 0, 0}, 300, false, 300},
        {"beside it", {-500, 60 * s, -50}, {1, 0, 0}, 1000, false, 1000},
        {"too short to test", {-50 * s, 0, -50}, {1, 0, 0}, 0.05f, false, 0.05f},
    };
    for (const Case& c : cases) {
        float distance = c.distance;
        EXPECT_EQ(PropsIntersectBounds(m_props, 0, c.from, c.direction, &distance), c.hit)
            << c.what;
        EXPECT_NEAR(distance, c.after, c.after * 0.01f) << c.what;   // the fast square root
    }
    // Nothing in the view's list: no hit, index and layer 0.
    uint32_t index = 9, layer = 9;
    float distance = 25000;
    EXPECT_FALSE(PropsIntersectSegment(m_props, {0, 0, -50}, {1, 0, 0}, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
}
