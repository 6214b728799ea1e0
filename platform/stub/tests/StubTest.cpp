// The call recorder keeps the latest calls only, so a long session cannot grow it.
#include "platform/stub/Stub.h"

#include <gtest/gtest.h>

TEST(Stub, KeepsTheLatestCallsAndCountsTheDroppedOnes) {
    StubTakeCalls();
    const size_t extra = 10;
    for (size_t i = 0; i < STUB_RECORD_CAPACITY + extra; ++i)
        StubRecordf("Call", "%zu", i);
    EXPECT_EQ(StubDroppedCalls(), extra);
    const std::vector<std::string> calls = StubTakeCalls();
    ASSERT_EQ(calls.size(), STUB_RECORD_CAPACITY);
    EXPECT_EQ(calls.front(), "Call(" + std::to_string(extra) + ")");
    EXPECT_EQ(calls.back(), "Call(" + std::to_string(STUB_RECORD_CAPACITY + extra - 1) + ")");
    // A take starts the count again.
    EXPECT_EQ(StubDroppedCalls(), 0u);
    StubRecord("After");
    EXPECT_EQ(StubTakeCalls(), std::vector<std::string>{"After"});
}
