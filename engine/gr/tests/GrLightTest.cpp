// Lights: the device light records, slot reuse, placement in zone lists and partitions, and
// gathering for an item.
#include <cmath>
#include <string>

#include "base/rtl/Log.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

GrBound BoundAt(float x, float y, float z, float radius) {
    return {{x, y, z}, radius, {radius, radius, radius}};
}

// Owns a device and the handles passed through Keep. Light slots are shared state that outlives a
// test, so SetUp resets them before a test looks at slot numbers.
class GrLightTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_device = CreateCleanDevice();
        m_deviceId = DeviceId(m_device);
        GrLightResetSlots();
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        GrTest::TearDown();
    }
    HHandle Keep(HHandle handle) {
        EXPECT_TRUE(handle);
        m_handles.push_back(handle);
        return handle;
    }
    HGrLight Omni(HGrLightZone zone, float x, float y, float farDist) {
        const uint8_t white[3] = {255, 255, 255};
        HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, white, 1.0f));
        const float position[3] = {x, y, 0.0f};
        GrLightSetPosition(light, position, 0);
        // The light reaches as far as farDist. Tests pass UNATTENUATING_NEAR_DIST there for a
        // light that reaches everywhere.
        GrLightSetRange(light, 0.0f, farDist);
        return light;
    }
    // Gathering is more than a query: it puts the lights that reach the bound into device slots,
    // queues a record for those that are new or changed, and sets one mask bit per slot. The
    // result is 1 on success and 0 when a light found no slot.
    uint32_t Gather(CIGrLightZone* zone, const GrBound& bound, uint32_t* mask) {
        uint32_t used = 0;
        return GrLightZoneGatherLights(m_deviceId, zone, nullptr, &bound, 1, mask, &used);
    }
    // The light records of the next execution.
    std::vector<DdiCmdSetLight> FlushLights() {
        // Flushing also makes the device forget its slots, so lights gathered after this call are
        // sent again even if nothing about them changed.
        EXPECT_EQ(GrDeviceFlush(m_device), 1u);
        return GrFakeTakeRecords<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
    std::vector<HHandle> m_handles;
};

TEST_F(GrLightTest, TheRecordCarriesEachColourBlueGreenRed) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    const uint8_t orange[3] = {255, 128, 0};
    HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, orange, 2.0f));
    const uint8_t blue[3] = {0, 0, 51};
    GrLightSetColor2(light, blue, 1.0f);
    const float down[3] = {0.0f, 0.0f, -4.0f};
    GrLightSetDirection(light, down, 0);
    uint32_t mask;
    ASSERT_EQ(Gather(IGrLightZoneFromHandle(zone), BoundAt(0, 0, 0, 1), &mask), 1u);
    std::vector<DdiCmdSetLight> lights = FlushLights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(mask, 1u << lights[0].index);
    EXPECT_EQ(lights[0].lightType, GR_LIGHT_DIRECTIONAL);
    // Values 0 to 2 are the first color times its intensity: blue 0, green 128 / 255 * 2 =
    // 1.00392, red 2. The second color begins at value 3 with its blue, 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(lights[0].value[0], 0.0f);
    EXPECT_NEAR(lights[0].value[1], 1.00392f, 1e-5);
    EXPECT_FLOAT_EQ(lights[0].value[2], 2.0f);
    EXPECT_FLOAT_EQ(lights[0].value[3], 0.2f);
    // The direction is normalized before it is sent, so a z of -4 arrives as -1.
    EXPECT_NEAR(lights[0].value[8], -1.0f, 0.01f);
    EXPECT_TRUE(std::isinf(lights[0].value[10]));
}

TEST_F(GrLightTest, AnUnchangedPositionSendsNothingAndAChangeSendsAgain) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    HGrLight light = Omni(zone, 5, 5, UNATTENUATING_NEAR_DIST);
    CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone);
    uint32_t mask;
    const float same[3] = {5, 5, 0}, moved[3] = {6, 5, 0};
    Gather(zonePtr, BoundAt(0, 0, 0, 1), &mask);
    // Setting an equal position must not mark the light as changed. Two gathers lie before the
    // flush, and only the first may send a record.
    GrLightSetPosition(light, same, 0);
    Gather(zonePtr, BoundAt(0, 0, 0, 1), &mask);
    EXPECT_EQ(FlushLights().size(), 1u);
    Gather(zonePtr, BoundAt(0, 0, 0, 1), &mask);   // the flush forgot the slots
    GrLightSetPosition(light, moved, 0);
    Gather(zonePtr, BoundAt(0, 0, 0, 1), &mask);
    // One record comes from the first gather after the flush and the other from the move.
    EXPECT_EQ(FlushLights().size(), 2u);
}

TEST_F(GrLightTest, RangedOmniLightsLiveInThePartitionUntilTheirRangeIsInfinite) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    const RectF world = {0, 0, 6144, 6144};
    GrLightZoneSetPartition(zone, &world, 16);
    HGrLight light = Omni(zone, 1000, 1000, 10);
    CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone);
    uint32_t mask;
    // The bound is 5 units from the light, whose range is 10, so the light must be found through
    // the partition cell.
    Gather(zonePtr, BoundAt(1005, 1000, 0, 2), &mask);
    EXPECT_NE(mask, 0u);
    Gather(zonePtr, BoundAt(5000, 5000, 0, 2), &mask);   // another cell: never examined
    EXPECT_EQ(mask, 0u);
    // A light without a finite range belongs to no single cell, so it has to leave the partition
    // for the zone's list, where a gather at any place finds it.
    GrLightSetRange(light, UNATTENUATING_NEAR_DIST, UNATTENUATING_NEAR_DIST);
    Gather(zonePtr, BoundAt(5000, 5000, 0, 2), &mask);   // back in the list, unattenuated
    EXPECT_NE(mask, 0u);
}

TEST_F(GrLightTest, TheThirtyThirdLightFindsNoSlot) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    for (int i = 0; i < 33; ++i)
        Omni(zone, 0, 0, UNATTENUATING_NEAR_DIST);
    uint32_t mask;
    // There are 32 slots, one for each bit of the mask. The call returns 0 because of the last
    // light, but the mask still names the 32 that were placed, so a caller can go on with those.
    EXPECT_EQ(Gather(IGrLightZoneFromHandle(zone), BoundAt(0, 0, 0, 1), &mask), 0u);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
}

TEST_F(GrLightTest, AfterAResetLightsAreSentAgainIntoTheLeastRecentlyUsedSlots) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    HGrLightZone other = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    Omni(zone, 0, 0, UNATTENUATING_NEAR_DIST);
    Omni(other, 0, 0, UNATTENUATING_NEAR_DIST);
    uint32_t first, second;
    Gather(IGrLightZoneFromHandle(zone), BoundAt(0, 0, 0, 1), &first);
    Gather(IGrLightZoneFromHandle(other), BoundAt(0, 0, 0, 1), &second);
    // The two lights are gathered within the same execution, so the second must not take over the
    // slot of the first while its record is still queued.
    EXPECT_NE(first, second);
    EXPECT_EQ(FlushLights().size(), 2u);   // the flush resets the slots
    uint32_t again;
    // The reset forgets which light is in which slot but not how recently the slots were used.
    Gather(IGrLightZoneFromHandle(other), BoundAt(0, 0, 0, 1), &again);
    std::vector<DdiCmdSetLight> lights = FlushLights();
    ASSERT_EQ(lights.size(), 1u);
    // Not back into its old slot: the two slots just used are the most recently used.
    EXPECT_EQ((1u << lights[0].index) & (first | second), 0u);
}

TEST_F(GrLightTest, TheDefaultZoneReachesOtherZonesUnlessTheyRefuseIt) {
    const uint8_t white[3] = {255, 255, 255};
    // A light created without a zone goes to the default zone, which other tests keep out with
    // GR_LIGHT_ZONE_NO_DEFAULT. The fixture must release it, or it would light later tests.
    Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f));   // the default zone
    HGrLightZone open = Keep(GrLightZoneCreate(0));
    HGrLightZone closed = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    uint32_t mask;
    Gather(IGrLightZoneFromHandle(open), BoundAt(0, 0, 0, 1), &mask);
    EXPECT_EQ(__builtin_popcount(mask), 1);
    Gather(IGrLightZoneFromHandle(closed), BoundAt(0, 0, 0, 1), &mask);
    EXPECT_EQ(mask, 0u);
    // With no zone given, the default zone is both the current zone and the one added to others. A
    // mask of two bits would mean that it had been walked twice.
    Gather(nullptr, BoundAt(0, 0, 0, 1), &mask);   // the current zone is the default: once
    EXPECT_EQ(__builtin_popcount(mask), 1);
}

TEST_F(GrLightTest, AZeroOrNonFiniteDirectionKeepsTheOldOne) {
    LogQueueReader* log = LogQueueCreate(0);
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT));
    const uint8_t white[3] = {255, 255, 255};
    HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
    const float x[3] = {2, 0, 0}, zero[3] = {0, 0, 0}, bad[3] = {NAN, 0, 0};
    // The vector (2, 0, 0) is stored as (1, 0, 0). Neither a zero vector nor one with NAN can be
    // normalized, so the two calls after it are refused and that direction stays.
    GrLightSetDirection(light, x, 0);
    GrLightSetDirection(light, zero, 0);
    GrLightSetDirection(light, bad, 0);
    uint32_t mask, severity, warnings = 0;
    Gather(IGrLightZoneFromHandle(zone), BoundAt(0, 0, 0, 1), &mask);
    std::vector<DdiCmdSetLight> lights = FlushLights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_NEAR(lights[0].value[6], 1.0f, 0.01f);
    // Reading goes on until the queue returns null. The count must be exactly one line per refused
    // direction, so any other message logged during this test would break it.
    while (LogQueueRead(log, &severity))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
    LogQueueDestroy(log);
}

}   // namespace
