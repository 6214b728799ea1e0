// base/rtl/Assert.h: invariant checks. Any thread. A failed check never returns: the handler
// writes the crash report and ends the process with exit code 1.
#pragma once

[[noreturn]] void ErrAssertFailed(const char* expression, const char* file, int line);

// Stays on in release builds: our own invariants are cheap to check and costly to violate.
#define ASSERT(expr) ((expr) ? (void)0 : ErrAssertFailed(#expr, __FILE__, __LINE__))
