// Interim assertion handler: prints the failed check and ends the process.
#include "base/rtl/Assert.h"

#include <cstdio>
#include <unistd.h>

void ErrAssertFailed(const char* expression, const char* file, int line) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression,
            file ? file : "base/os/win32/exe/errdump/ederror", line);
    fflush(stderr);
    _exit(1);
}
