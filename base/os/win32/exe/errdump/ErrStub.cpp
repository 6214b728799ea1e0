// Stand-in for the crash report's calls that it does not offer yet: each records its call.
#include "base/os/win32/exe/errdump/Err.h"

#include "platform/stub/Stub.h"

void ErrReportSetAccountName(const char* name) {
    StubRecordf("ErrReportSetAccountName", "%s", name);
}
