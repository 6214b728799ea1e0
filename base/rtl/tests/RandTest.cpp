/*
 * Checks two separate generators: the free functions, whose state belongs to the current property
 * context, and the self-contained CRandom. Known first values pin their sequences, so a change in
 * the arithmetic shows up even if the output still looks random. Their integer ranges differ:
 * RandRange excludes its maximum, while CRandom::Range includes it.
 */
#include "base/rtl/Rand.h"

#include <gtest/gtest.h>

#include "base/rtl/Prop.h"

// A fresh context of its own, current for the test's duration, so the sequences start from seed.
class RandContextTest : public testing::Test {
protected:
    // The context must be current before the first draw, and it is detached again before being
    // destroyed.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

TEST_F(RandContextTest, FreshGeneratorYieldsKnownFirstValueAndReseedRestarts) {
    // The low half of z is shifted up and added to w: 0x20870000 + 0x106645A2 = 0x30ED45A2.
    EXPECT_EQ(RandUnsigned(), 0x30ED45A2u);   // z = 0x30742087, w = 0x106645A2
    uint32_t second = RandUnsigned();
    // Seeding with two zeros must return to the same starting state as a fresh context.
    RandSeed(0, 0);
    EXPECT_EQ(RandUnsigned(), 0x30ED45A2u);
    EXPECT_EQ(RandUnsigned(), second);
}

TEST_F(RandContextTest, RangesStayInsideTheirBounds) {
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is excluded, so the possible results are 10, 11 and 12.
        uint32_t value = RandRange(10, 13);
        EXPECT_GE(value, 10u);
        EXPECT_LT(value, 13u);
        float f = RandFloatRange(-2.0f, 2.0f);
        EXPECT_GE(f, -2.0f);
        EXPECT_LT(f, 2.0f);
    }
}

TEST_F(RandContextTest, FloatStaysBelowOneForTheLargestValue) {
    // Seeds whose first step gives w = 0xFFFF and z = 0x????FFFF: the value 0xFFFFFFFF.
    constexpr uint32_t seedW = (11535u << 16) | 3;   // 18000 * 3 + 11535 = 0xFFFF
    constexpr uint32_t seedZ = (28566u << 16) | 1;   // 36969 * 1 + 28566 = 0xFFFF
    RandSeed(seedW, seedZ);
    EXPECT_EQ(RandUnsigned(), 0xFFFFFFFFu);
    // The draw above advanced the state, so it is seeded again to make RandFloat see the same
    // largest value.
    RandSeed(seedW, seedZ);
    float f = RandFloat();
    // 0xFFFFFFFF does not fit a float's precision and rounds up to 2^32, so simply scaling it by
    // 2^-32 would return exactly 1.
    EXPECT_LT(f, 1.0f);
    EXPECT_GT(f, 0.9999f);
}

TEST(RandDeath, EmptyRangeAsserts) {
    // With an excluded maximum, 5 to 5 contains no value that could be returned.
    EXPECT_DEATH(RandRange(5, 5), "max > min");
}

TEST(CRandom, SeedZeroGivesTheBuiltInSequence) {
    CRandom random;
    random.Seed(0);
    EXPECT_EQ(random.Next(), 264553971);
    EXPECT_EQ(random.Next(), 1346969079);
    EXPECT_EQ(random.Next(), 182032190);

    CRandom same;
    // Seed 0 stands for this seed, so both must produce the same first value.
    same.Seed(123459876);
    EXPECT_EQ(same.Next(), 264553971);
}

TEST(CRandom, RangeIncludesMaxAndSurvivesTheFullSpan) {
    struct Case {
        uint32_t min, max;
    };
    // For 0 to 0xFFFFFFFF the number of values, max - min + 1, wraps to 0 in 32 bits and needs
    // special care. Equal bounds are valid here and must return that one value.
    for (const Case& c : {Case{0, 0}, Case{7, 7}, Case{1, 6}, Case{0, 0xFFFFFFFFu},
                          Case{0x80000000u, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        CRandom random;
        random.Seed(42);
        for (int i = 0; i < 200; ++i) {
            uint32_t value = random.Range(c.min, c.max);
            EXPECT_GE(value, c.min);
            EXPECT_LE(value, c.max);
        }
    }
}

TEST(CRandom, FloatIsNextScaledByTwoToMinus31) {
    // Two generators with the same seed run in step, which also shows that Float consumes exactly
    // one Next per call.
    CRandom a, b;
    a.Seed(99);
    b.Seed(99);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.Float(), float(b.Next()) / 2147483648.0f);
}
