// Every use of a state that is out of range is the window's own mistake (the states are its page
// numbers), so it is asserted, never quietly ignored.
#include "qv/ui/controls/UiInterfaceState.h"

#include "base/rtl/Assert.h"

// Moves a window's current page along per-page next and prev links. Construct or ConstructAt comes
// first, since the range checks compare against the count it sets. Forward writes the back link of
// the page it enters, so Back retraces the way taken, while Back itself changes no link. NONE
// fails the range check, so following an unset link asserts.
void UiInterfaceState::Construct(uint32_t stateCount) {
    current = NONE;
    count = stateCount;
    m_states.assign(stateCount, Entry{NONE, NONE});
}

void UiInterfaceState::ConstructAt(uint32_t stateCount, uint32_t state) {
    Construct(stateCount);
    SetState(state);
}

const UiInterfaceState::Entry& UiInterfaceState::At(uint32_t state) const {
    return m_states[state];
}

UiInterfaceState::Entry& UiInterfaceState::At(uint32_t state) {
    return m_states[state];
}

void UiInterfaceState::SetState(uint32_t newState) {
    ASSERT_TEXT(ValidateState(newState), "ValidateState(newState)");
    current = newState;
}

uint32_t UiInterfaceState::GetNext() const {
    const uint32_t fromState = current;
    ASSERT_TEXT(ValidateState(fromState), "ValidateState(fromState)");
    return At(fromState).next;
}

uint32_t UiInterfaceState::GetPrev() const {
    const uint32_t fromState = current;
    ASSERT_TEXT(ValidateState(fromState), "ValidateState(fromState)");
    return At(fromState).prev;
}

void UiInterfaceState::SetNext(uint32_t toState) {
    SetNextOf(current, toState);
}

void UiInterfaceState::SetNextOf(uint32_t fromState, uint32_t toState) {
    ASSERT_TEXT(ValidateState(fromState), "ValidateState(fromState)");
    ASSERT_TEXT(fromState != toState, "fromState != toState");
    At(fromState).next = toState;
}

void UiInterfaceState::SetPrevOf(uint32_t fromState, uint32_t toState) {
    ASSERT_TEXT(ValidateState(fromState), "ValidateState(fromState)");
    ASSERT_TEXT(fromState != toState, "fromState != toState");
    At(fromState).prev = toState;
}

uint32_t UiInterfaceState::Forward() {
    const uint32_t newState = GetNext();
    ASSERT_TEXT(ValidateState(newState), "ValidateState(newState)");
    // If 0 and 1 both lead to 2, Forward from 1 sets the prev of 2 to 1, whatever an earlier visit
    // from 0 had left there.
    At(newState).prev = current;
    current = newState;
    return newState;
}

uint32_t UiInterfaceState::Back() {
    const uint32_t newState = GetPrev();
    ASSERT_TEXT(ValidateState(newState), "ValidateState(newState)");
    current = newState;
    return newState;
}

uint32_t UiInterfaceState::Replace(uint32_t newState) {
    if (newState == current)
        return 0;
    ASSERT_TEXT(ValidateState(newState), "ValidateState(newState)");
    const uint32_t prev = GetPrev();
    // A first page has NONE as its prev; then nothing is relinked and the new page gets NONE too.
    // Otherwise, replacing 1 by 3 after 0 sets the next of 0 to 3 and the prev of 3 to 0.
    if (ValidateState(prev))
        At(prev).next = newState;
    At(newState).prev = prev;
    current = newState;
    return 1;
}
