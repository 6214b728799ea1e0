// qv/ui/tests/UiGameTestSupport.h: drives the Game frame's network results in tests: an
// application event (event 35) posted as the network client posts a transaction's result, {code,
// source 0, bytes} followed by the whole result record, to the context under test. The mission
// client turns connect and enter results into the UI broadcasts the Game frame acts on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/event/Event.h"
#include "engine/event/EventTest.h"

// Queues the record; the context's next step handles it.
template <class T>
void UiGamePostResult(uint32_t code, const T& record) {
    ASSERT_TRUE(EventPost(EventTestGetContext(), 0, code, &record, sizeof record));
}
