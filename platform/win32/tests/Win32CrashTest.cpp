/*
 * Checks on live memory and the running stack that the crash helpers copy mapped bytes, return
 * false for unreadable ranges, and capture plausible registers and at least two frames.
 */
#include "platform/win32/Win32Crash.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Win32CrashReadMemory, ReadsMappedMemoryAndRefusesTheRestWithoutFaulting) {
    const size_t bytes = 3 * 4096;
    auto* pages = static_cast<uint8_t*>(Win32VirtualAlloc(bytes));
    ASSERT_NE(pages, nullptr);
    for (size_t i = 0; i < bytes; ++i)
        pages[i] = uint8_t(i);
    uint64_t base = uint64_t(uintptr_t(pages));
    uint8_t line[16];
    // Six bytes come from the first page and ten from the second.
    EXPECT_TRUE(Win32CrashReadMemory(line, base + 4090, 16));   // across a page boundary
    EXPECT_EQ(line[0], uint8_t(4090));
    EXPECT_EQ(line[15], uint8_t(4105));

    Win32VirtualFree(pages + 4096, 4096);   // a hole in the middle
    struct Case {
        uint64_t address;
        size_t bytes;
        bool readable;
    };
    // The read at base + 4090 now fails because its last ten bytes lie in the hole; the one near
    // the top of the address space would wrap past zero.
    for (const Case& c : {Case{0, 16, false}, Case{base + 4096, 16, false},
                          Case{base + 4090, 16, false}, Case{base + 2 * 4096, 16, true},
                          Case{~uint64_t(0) - 4, 16, false}, Case{base, 0, true}}) {
        SCOPED_TRACE(c.address - base);
        EXPECT_EQ(Win32CrashReadMemory(line, c.address, c.bytes), c.readable);
    }
    Win32VirtualFree(pages, 4096);
    Win32VirtualFree(pages + 2 * 4096, 4096);
}

TEST(Win32CrashCaptureRegs, SeesTheCallersStackAndCode) {
    Win32CrashRegs regs;
    Win32CrashCaptureRegs(&regs);
    int local = 0;
    uint64_t stack = uint64_t(uintptr_t(&local));
    // Unsigned arithmetic: adding 65536 lets one comparison bound rsp on both sides of the local.
    EXPECT_LT(regs.rsp - stack + 65536, 2u * 65536);   // within 64 KB of a local
    EXPECT_NE(regs.rip, 0u);
    EXPECT_EQ(regs.cs & 3, 3);   // user mode
    uint64_t frames[8];
    EXPECT_GE(Win32CrashBacktrace(frames, 8), 2u);
}
