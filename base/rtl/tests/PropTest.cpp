/*
 * Checks the per-thread property context and the procedures that fill and release its slots.
 * Creating a context runs the registered create procedures with that context current, then
 * restores the caller's; destroying it hands the slot values to the destroy procedures. A thread
 * without a context of its own falls back to the default one.
 */
#include "base/rtl/Prop.h"

#include <gtest/gtest.h>

#include <thread>

// Slot 23 is unused by the program, so the test may own its procedures.
static int s_created = 0;
static int s_destroyed = 0;
static void* s_seenBySelf = nullptr;

// The returned address becomes the slot's value, and PropTestDestroy checks that the same address
// comes back.
static void* PropTestCreate() {
    ++s_created;
    // Runs inside the new context: what it stores is visible to it through PropGet.
    s_seenBySelf = PropContextGet();
    return &s_created;
}

static void PropTestDestroy(void* object) {
    EXPECT_EQ(object, &s_created);
    ++s_destroyed;
}

// The registrations outlive a single test, so TearDown clears them; otherwise contexts made by
// later tests would call these procedures and change the counters.
class PropProcTest : public testing::Test {
protected:
    void SetUp() override {
        // The statics keep their values between tests, so they are reset before the procedures are
        // registered.
        s_created = s_destroyed = 0;
        s_seenBySelf = nullptr;
        PropRegisterCreateProc(23, PropTestCreate);
        PropRegisterDestroyProc(23, PropTestDestroy);
    }
    void TearDown() override {
        PropRegisterCreateProc(23, nullptr);
        PropRegisterDestroyProc(23, nullptr);
    }
};

TEST_F(PropProcTest, CreateRunsProcsInsideTheNewContextAndDestroyUndoesThem) {
    PropContext* context = PropContextCreate(0);
    EXPECT_EQ(s_created, 1);
    EXPECT_EQ(s_seenBySelf, context);
    EXPECT_EQ(context->slots[23], &s_created);
    EXPECT_EQ(context->nonInteractive, 1u);
    EXPECT_EQ(PropContextGet(), nullptr);   // the caller's current context is restored

    PropContextDestroy(context);
    EXPECT_EQ(s_destroyed, 1);
}

TEST_F(PropProcTest, NoSlotsFlagCreatesNothingAndDestroysNothing) {
    // Procedures are registered for slot 23, so an empty slot shows that the flag suppressed them.
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS | PROP_CREATE_INTERACTIVE);
    for (void* slot : context->slots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(context->nonInteractive, 0u);
    PropContextDestroy(context);
    EXPECT_EQ(s_created, 0);
    EXPECT_EQ(s_destroyed, 0);
}

TEST_F(PropProcTest, DestroyingTheCurrentContextLeavesNone) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_FALSE(PropIsInteractive());
    // The context is still current here. Destroying it must also clear the thread's pointer, which
    // would otherwise dangle.
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
}

TEST(Prop, ThreadWithoutContextUsesTheDefaultContext) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    PropContextSet(context);
    PropSet(23, &s_created);
    // Starts out non-null, so a null afterwards proves that the lookup ran on the other thread and
    // found nothing.
    void* seenOnOther = &s_destroyed;
    std::thread([&] {
        seenOnOther = PropGet(23);   // another thread has no current context
        EXPECT_TRUE(PropIsDefault());
        EXPECT_TRUE(PropIsInteractive());
    }).join();
    EXPECT_EQ(seenOnOther, nullptr);
    EXPECT_EQ(PropGet(23), &s_created);
    // Detached first, so the thread has no current context while this one is destroyed.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
