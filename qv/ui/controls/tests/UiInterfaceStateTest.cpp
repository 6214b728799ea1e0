// The page navigation of multi-page windows: forward records the way back, replace swaps a page in
// place, and every use of a state out of range is refused by an assertion.
#include <gtest/gtest.h>

#include "qv/ui/controls/UiInterfaceState.h"

namespace {

constexpr uint32_t NONE = UiInterfaceState::NONE;

TEST(UiInterfaceState, ForwardRecordsTheWayBack) {
    UiInterfaceState state;
    state.ConstructAt(4, 0);
    state.SetNext(2);
    state.SetNextOf(2, 3);
    EXPECT_EQ(state.Forward(), 2u);
    EXPECT_EQ(state.GetPrev(), 0u);
    EXPECT_EQ(state.Forward(), 3u);
    EXPECT_EQ(state.Back(), 2u);
    EXPECT_EQ(state.Back(), 0u);
    EXPECT_EQ(state.GetCurrent(), 0u);
    EXPECT_EQ(state.GetNext(), 2u);
}

TEST(UiInterfaceState, ReplaceSwapsThePageInPlace) {
    UiInterfaceState state;
    state.ConstructAt(4, 0);
    state.SetNext(1);
    state.Forward();
    state.SetNext(2);
    // The page before now leads to the new one, which goes back there; the replaced page keeps
    // its own links.
    EXPECT_EQ(state.Replace(3), 1u);
    EXPECT_EQ(state.GetCurrent(), 3u);
    EXPECT_EQ(state.GetPrev(), 0u);
    state.SetState(0);
    EXPECT_EQ(state.GetNext(), 3u);
    state.SetState(1);
    EXPECT_EQ(state.GetNext(), 2u);
    EXPECT_EQ(state.GetPrev(), 0u);

    // The current page: nothing changes.
    EXPECT_EQ(state.Replace(1), 0u);
    EXPECT_EQ(state.GetNext(), 2u);
    state.SetState(0);
    EXPECT_EQ(state.GetNext(), 3u);

    // No page before: nothing is linked backward, the new page's prev is the same none.
    UiInterfaceState first;
    first.ConstructAt(3, 0);
    EXPECT_EQ(first.Replace(2), 1u);
    EXPECT_EQ(first.GetCurrent(), 2u);
    EXPECT_EQ(first.GetPrev(), NONE);
    first.SetState(0);
    EXPECT_EQ(first.GetNext(), NONE);
}

TEST(UiInterfaceStateDeathTest, StatesOutOfRangeAreRefused) {
    UiInterfaceState fresh;
    fresh.Construct(3);
    EXPECT_EQ(fresh.GetCurrent(), NONE);
    EXPECT_EQ(fresh.ValidateState(NONE), 0u);
    EXPECT_EQ(fresh.ValidateState(2), 1u);
    EXPECT_DEATH(fresh.GetNext(), "ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.GetPrev(), "ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.Forward(), "ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.Back(), "ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.SetNext(1), "ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.SetState(3), "ValidateState\\(newState\\)");
    EXPECT_DEATH(fresh.ConstructAt(3, 3), "ValidateState\\(newState\\)");

    UiInterfaceState state;
    state.ConstructAt(3, 1);
    EXPECT_DEATH(state.SetNext(1), "fromState != toState");
    EXPECT_DEATH(state.SetPrevOf(2, 2), "fromState != toState");
    // A next that was never set, a prev past the states, a replacement past them.
    EXPECT_DEATH(state.Forward(), "ValidateState\\(newState\\)");
    state.SetPrevOf(1, 7);
    EXPECT_DEATH(state.Back(), "ValidateState\\(newState\\)");
    EXPECT_DEATH(state.Replace(5), "ValidateState\\(newState\\)");

    UiInterfaceState empty;
    empty.Construct(0);
    EXPECT_DEATH(empty.SetState(0), "ValidateState\\(newState\\)");
}

}   // namespace
