// base/rtl/Assert.h: invariant checks. Any thread. A failed check never returns: the handler
// writes the crash report and ends the process with exit code 1.
#pragma once

#include <cstdint>

[[noreturn]] void ErrAssertFailed(const char* expression, const char* file, int line);

// Stays on in release builds: our own invariants are cheap to check and costly to violate.
#define ASSERT(expr) ((expr) ? (void)0 : ErrAssertFailed(#expr, __FILE__, __LINE__))

// As ASSERT, but the report shows the given text instead of the expression.
#define ASSERT_TEXT(expr, text) ((expr) ? (void)0 : ErrAssertFailed(text, __FILE__, __LINE__))

// The default branch of a switch over our own values.
#define ASSERT_NO_CASE(var) \
    ErrAssertFailed("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

// A check that the code reports and then goes past with its fallback (a null result, no change).
// In the program a failure ends the process as ASSERT does; in record mode (tests) it is counted,
// remembered, and the expression's truth is returned so the caller takes its fallback:
//     if (!ASSERT_CHECK(title))
//         return nullptr;
[[nodiscard]] bool ErrAssertCheck(bool ok, const char* expression, const char* file, int line);
#define ASSERT_CHECK(expr) ErrAssertCheck(static_cast<bool>(expr), #expr, __FILE__, __LINE__)
#define ASSERT_CHECK_TEXT(expr, text) \
    ErrAssertCheck(static_cast<bool>(expr), text, __FILE__, __LINE__)

// A check whose failure is reported and then gone past, in the program too: the failure is
// logged with its text, file and line, counted as in record mode, and the expression's truth is
// returned.
bool ErrAssertReport(bool ok, const char* expression, const char* file, int line);
#define ASSERT_REPORT(expr) ErrAssertReport(static_cast<bool>(expr), #expr, __FILE__, __LINE__)
#define ASSERT_REPORT_TEXT(expr, text) \
    ErrAssertReport(static_cast<bool>(expr), text, __FILE__, __LINE__)

// Record mode, process-wide, for tests: failed checks are counted instead of ending the process
// (reports are always counted).
// Turning it on clears the count and the last text. Fatal ASSERTs are not affected.
void ErrAssertSetRecordMode(bool on);
uint32_t ErrAssertRecordedCount();
// The text of the most recent recorded failure ("" when none); valid until the next failure.
const char* ErrAssertLastRecorded();
