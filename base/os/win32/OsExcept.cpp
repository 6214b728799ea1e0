// Exception helpers of the context threads.
#include "base/os/win32/OsExcept.h"

#include "base/rtl/Assert.h"

constexpr uint8_t OS_EXCEPT_INT3 = 0xCC;
constexpr uint8_t OS_EXCEPT_RET = 0xC3;

int32_t OsExceptionBreakpointFilter(OsExceptionPointers* pointers) {
    ASSERT(pointers);
    ASSERT(pointers->record);
    ASSERT(pointers->context);
    if (pointers->record->code != WIN32_EXCEPTION_BREAKPOINT)
        return OS_EXCEPTION_EXECUTE_HANDLER;
    // "int3; ret" and "int3; int3" are deliberate stops (a debug break, padding); a lone int3
    // left in the code is stepped over. Unreadable bytes count as a lone one.
    uint8_t code[2];
    if (Win32CrashReadMemory(code, pointers->record->address, sizeof(code)) &&
        code[0] == OS_EXCEPT_INT3 && (code[1] == OS_EXCEPT_RET || code[1] == OS_EXCEPT_INT3))
        return OS_EXCEPTION_EXECUTE_HANDLER;
    pointers->context->rip += 1;
    return OS_EXCEPTION_CONTINUE_EXECUTION;
}

uint32_t OsStackOverflowReset(uint32_t code) {
    if (code != WIN32_EXCEPTION_STACK_OVERFLOW)
        return 0;
    // A thread's guard gap here is permanent, not a one-shot guard page that the overflow used
    // up, so it is still armed.
    return 1;
}
