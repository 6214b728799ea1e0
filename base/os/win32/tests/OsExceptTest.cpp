/*
 * Checks which exceptions the breakpoint filter steps over and which it hands to the handler, and
 * that the stack overflow reset reacts to its own code alone.
 */
#include "base/os/win32/OsExcept.h"

#include <gtest/gtest.h>

TEST(OsExceptionBreakpointFilter, StepsOverLoneBreakpointOnly) {
    struct Case {
        uint32_t code;
        uint8_t bytes[2];
        int32_t want;
        uint64_t ripAdvance;
    };
    // After 0xCC, a following 0xC3 or 0xCC sends the exception to the handler. The 0xC3 matters
    // only then: with 0x90 first, execution continues.
    const Case cases[] = {
        {WIN32_EXCEPTION_BREAKPOINT, {0xCC, 0x90}, OS_EXCEPTION_CONTINUE_EXECUTION, 1},
        {WIN32_EXCEPTION_BREAKPOINT, {0xCC, 0xC3}, OS_EXCEPTION_EXECUTE_HANDLER, 0},
        {WIN32_EXCEPTION_BREAKPOINT, {0xCC, 0xCC}, OS_EXCEPTION_EXECUTE_HANDLER, 0},
        {WIN32_EXCEPTION_BREAKPOINT, {0x90, 0xC3}, OS_EXCEPTION_CONTINUE_EXECUTION, 1},
        {WIN32_EXCEPTION_ACCESS_VIOLATION, {0xCC, 0x90}, OS_EXCEPTION_EXECUTE_HANDLER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << int(c.bytes[1]));
        // The record's address points at the row's own bytes, so the filter reads them as code.
        OsExceptionRecord record = {c.code, uint64_t(uintptr_t(c.bytes))};
        Win32CrashRegs regs = {};
        regs.rip = 0x1000;
        OsExceptionPointers pointers = {&record, &regs};
        EXPECT_EQ(OsExceptionBreakpointFilter(&pointers), c.want);
        // Continuing moves rip past the one-byte breakpoint, 0x1000 to 0x1001; otherwise it must
        // stay put.
        EXPECT_EQ(regs.rip, 0x1000 + c.ripAdvance);
    }
    // Code bytes that cannot be read count as a lone breakpoint.
    OsExceptionRecord record = {WIN32_EXCEPTION_BREAKPOINT, 8};
    Win32CrashRegs regs = {};
    OsExceptionPointers pointers = {&record, &regs};
    EXPECT_EQ(OsExceptionBreakpointFilter(&pointers), OS_EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(regs.rip, 1u);
}

TEST(OsStackOverflowReset, OnlyForStackOverflow) {
    EXPECT_EQ(OsStackOverflowReset(WIN32_EXCEPTION_ACCESS_VIOLATION), 0u);
    EXPECT_EQ(OsStackOverflowReset(WIN32_EXCEPTION_BREAKPOINT), 0u);
    EXPECT_EQ(OsStackOverflowReset(WIN32_EXCEPTION_STACK_OVERFLOW), 1u);
}
