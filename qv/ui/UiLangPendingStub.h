// qv/ui/UiLangPendingStub.h: stand-ins for what the language and district units call that is
// being built elsewhere at the same time: the UI state (UI start-up) and the account features'
// name texts (constant tables). Delete each one when the real one lands. Main event context
// thread.
#pragma once
#include <cstdint>

// The interface's state; what UiPendingStubSetState set (0 at first).
uint32_t UiGetState();
void UiPendingStubSetState(uint32_t state);

// The string id naming an account feature (feature < 132): the real table.
uint32_t ConstAccountGetFeatureTextId(uint32_t feature);
