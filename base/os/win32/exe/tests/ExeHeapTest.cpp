/*
 * Checks the allocation layer first on the heap it uses by default, then on a fake client
 * installed through ExeHeapSetClient. The fake's callbacks write what they are asked into s_fake,
 * and the tests read it back after each call. Calls expected to end the process run in a gtest
 * child process, so the flags and counts they change there do not reach the tests that follow.
 */
#include "base/rtl/Mem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/os/win32/exe/ExeHeap.h"

TEST(MemAlloc, ZeroBytesGivesDistinctBlocks) {
    // Both blocks stay allocated until the comparison is done; a freed block's address could be
    // handed out again.
    void* a = MEMALLOC(0, 0);
    void* b = MEMALLOC(0, 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    MemFree(a);
    MemFree(b);
}

TEST(MemRealloc, InPlaceFailsWithoutMovingOrChangingTheBlock) {
    auto* block = static_cast<char*>(MEMALLOC(16, 0));
    // Fifteen characters and the terminating NUL fill the 16 bytes exactly, so the string
    // comparison below can read the block without running past it.
    memcpy(block, "0123456789abcde", 16);
    EXPECT_EQ(MEMREALLOC(block, 1 << 20, MEM_FLAG_INPLACE), nullptr);
    EXPECT_STREQ(block, "0123456789abcde");
    EXPECT_EQ(MEMREALLOC(block, 8, MEM_FLAG_INPLACE), block);   // shrinking stays in place
    EXPECT_GE(MemSize(block), 8u);
    MemFree(block);
    MemFree(nullptr);
}

TEST(MemRealloc, NullBlockAllocatesAndHonoursZeroFlag) {
    auto* block = static_cast<uint8_t*>(MEMREALLOC(nullptr, 256, MEM_FLAG_ZERO));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block[i], 0) << i;
    // Without the in-place flag the block may move, so the old pointer is replaced by the result.
    block = static_cast<uint8_t*>(MEMREALLOC(block, 4096, 0));
    EXPECT_GE(MemSize(block), 4096u);
    MemFree(block);
}

// A heap client that records what reaches it and refuses requests of one size; the crash report
// of a refused request allocates through it too, so everything else is served.
namespace {
constexpr size_t FAKE_REFUSED_BYTES = 12345;
constexpr size_t FAKE_HUGE_BYTES = 1 << 20;   // stands in for sizes the test must not commit

struct FakeHeap {
    size_t lastBytes = 0;
    int enumerations = 0;
    std::string lastReport;
};
// Lambdas without captures are needed to convert to plain function pointers, so the callbacks
// share their state through this global.
FakeHeap s_fake;

const ExeHeapClientOps s_fakeOps = {
    [](size_t bytes) -> void* {
        s_fake.lastBytes = bytes;
        // A request of 1 MB or more gets a one-byte block, so a test may free it but must not
        // write to it. The realloc callback has no such cap.
        return bytes == FAKE_REFUSED_BYTES ? nullptr : malloc(bytes < FAKE_HUGE_BYTES ? bytes : 1);
    },
    [](void* block) { free(block); },
    [](void* block, size_t bytes) -> void* {
        s_fake.lastBytes = bytes;
        return bytes == FAKE_REFUSED_BYTES ? nullptr : realloc(block, bytes);
    },
    [](void*, size_t) -> void* { return nullptr; },
    [](const void*) -> size_t { return 0; },
    [](ExeHeapReport* report) {
        ++s_fake.enumerations;
        s_fake.lastReport = std::string(report->name) + (report->messageBoxes ? "+boxes" : "");
    },
};

class FakeHeapTest : public testing::Test {
protected:
    void SetUp() override {
        s_fake = FakeHeap{};
        ExeHeapSetClient(&s_fakeOps);
    }
    void TearDown() override { ExeHeapSetClient(nullptr); }
};
}   // namespace

TEST_F(FakeHeapTest, SizeLimitIsAssertedBeforeTheHeapIsAsked) {
    void* block = MemAlloc(0x7ffffffe, 0, "x.cpp", 1);   // the fake hands out one byte for it
    EXPECT_EQ(s_fake.lastBytes, 0x7ffffffeu);
    MemFree(block);
    EXPECT_DEATH(MemAlloc(MAX_ALLOC, 0, "big.cpp", 12), "bytes < MAX_ALLOC\r?\nbig.cpp\\(12\\)");
    EXPECT_DEATH(MemRealloc(nullptr, MAX_ALLOC, 0, "big.cpp", 13), "bytes < MAX_ALLOC");
}

TEST_F(FakeHeapTest, OutOfMemoryEndsWithTheCallersFileAndLine) {
    EXPECT_EXIT(MemAlloc(FAKE_REFUSED_BYTES, 0, "game/alloc.cpp", 77), testing::ExitedWithCode(1),
                "Assertion: Out of memory\r?\ngame/alloc.cpp\\(77\\)");
    // Taken straight from malloc because the fake's resize callback passes its block to realloc.
    // The refused resize happens in the child, so this process still owns the block and frees it
    // below.
    void* block = malloc(1);
    EXPECT_EXIT(MemRealloc(block, FAKE_REFUSED_BYTES, 0, "game/grow.cpp", 78),
                testing::ExitedWithCode(1), "Assertion: Out of memory\r?\ngame/grow.cpp\\(78\\)");
    // An in-place resize that cannot be done is a plain failure, not out of memory.
    EXPECT_EQ(MemRealloc(block, 64, MEM_FLAG_INPLACE, "game/grow.cpp", 79), nullptr);
    free(block);
}

TEST_F(FakeHeapTest, ExitHandlerSkipsTheLeakReportAfterAnAbnormalExit) {
    ExeHeapExitHandler();
    EXPECT_EQ(s_fake.enumerations, 1);
    EXPECT_EQ(s_fake.lastReport, "MemLeak.log+boxes");
    // The count is already 1 from the call above. The child exits with 0 only if the second call
    // leaves it at 1; another enumeration would make it 2 and the exit code 2.
    EXPECT_EXIT(
        {
            MemSetAbnormalExit();
            ExeHeapExitHandler();
            std::_Exit(s_fake.enumerations == 1 && ExeHeapIsAbnormalExit() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
