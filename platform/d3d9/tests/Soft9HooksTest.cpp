// What the device's test hooks cost the calls that pass them: nothing from the heap, however long
// the method's name, so that a steady frame allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/Soft9Int.h"

namespace {
thread_local uint64_t s_news = 0;   // this thread's plain operator new calls
}   // namespace

void* operator new(size_t bytes) {
    ++s_news;
    if (void* block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

namespace {

TEST(Soft9Hooks, ACallThatNoInjectionAwaitsAllocatesNothing) {
    Soft9Configure(Soft9DefaultConfig());
    Soft9Inject("Present", D3DERR_DEVICELOST, 1);
    const uint64_t before = s_news;
    for (const char* method : {"DrawIndexedPrimitive", "SetVertexShaderConstantF", "Clear"})
        EXPECT_EQ(Soft9Injected(method), D3D_OK) << method;
    EXPECT_EQ(s_news, before);
    EXPECT_EQ(Soft9Injected("Present"), D3DERR_DEVICELOST);
    EXPECT_EQ(Soft9Injected("Present"), D3D_OK);
    Soft9Configure(Soft9DefaultConfig());
}

}   // namespace
