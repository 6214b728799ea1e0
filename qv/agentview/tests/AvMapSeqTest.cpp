// The views' map state and the animation fallback table.
#include "qv/agentview/tests/AvTesting.h"
#include "qv/const/Const.h"

TEST_F(AvTest, MapKindIsNoneBeforeAMapAndAfterItsShutDown) {
    EXPECT_EQ(AvMapGetKind(), 1);
    AvMapShutdown();
    // Shutting down moves the kind from 1 to 2 and leaves no mission flags.
    EXPECT_EQ(AvMapGetKind(), 2);
    EXPECT_EQ(AvMapGetMissionFlags(), 0u);
}

TEST_F(AvTest, AMapOutsideTheMissionTableHasNoMissionData) {
    // Tries the first index past the table and the largest possible id.
    for (uint32_t mapId : {uint32_t(MISSIONS), 0xFFFFFFFFu}) {
        s_mapId = mapId;
        // The new map id is set first, so that the reset views start on it.
        AvResetViews();
        EXPECT_EQ(AvMapGetMissionFlags(), 0u) << mapId;
        EXPECT_EQ(AvMapGetMissionColumn3(), 0) << mapId;
    }
}

TEST(AvSeqTest, FallbacksByAttempt) {
    struct Case {
        uint32_t id, attempt, expected;
    };
    const Case cases[] = {
        {0x12345678, 0, 0x12345678},   // attempt 0 is the id itself, known or not
        {0x12345678, 1, AV_SEQ_NONE}, {0x12345678, 2, AV_SEQ_NONE},
        {0x33E47BF0, 0, 0x33E47BF0},   // a row without fallbacks
        {0x33E47BF0, 1, AV_SEQ_NONE}, {0x33E47BF0, 2, AV_SEQ_NONE},
        {0x34D2901F, 1, 0x337C96C1},  {0x34D2901F, 2, 0x3712868A},
        {0x365BE353, 2, 0x337428C9},   // the last row
        {0x337C96C1, 2, AV_SEQ_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSeqGetFallback(c.id, c.attempt), c.expected)
            << std::hex << c.id << " attempt " << c.attempt;
    // Attempt 2 is accepted above and 3 asserts, so each id has at most two fallbacks.
    EXPECT_DEATH(AvSeqGetFallback(0x34D2901F, 3), "attempt <= SEQ_FALLBACKS");
}

TEST(AvSeqTest, VariantIdsAndAngleWrap) {
    EXPECT_EQ(AvSeqVariantId(0x337C96C1, 'b'), 0x337C96C1u * 23u + 1u - 0x20000000u);
    // 'w' comes 21 letters after 'b' but adds only 19 more, so the letters are not numbered
    // straight through. The unsigned product wraps at 32 bits.
    EXPECT_EQ(AvSeqVariantId(0x337C96C1, 'w'), 0x337C96C1u * 23u + 20u - 0x20000000u);
    float angle = 4.0f;
    AvWrapAngle(&angle);
    // One full turn is taken off: 4.0 becomes about -2.283, and below, -3.2 becomes about 3.083.
    EXPECT_FLOAT_EQ(angle, 4.0f - 6.2831855f);
    angle = -3.2f;
    AvWrapAngle(&angle);
    EXPECT_FLOAT_EQ(angle, -3.2f + 6.2831855f);
}
