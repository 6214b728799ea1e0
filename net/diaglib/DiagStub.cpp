// Stand-in for the network diagnostic: records its calls until the real one exists.
#include "net/diaglib/Diag.h"

#include "base/rtl/Str.h"
#include "platform/stub/Stub.h"

void DiagGetLogFileName(char16_t* dest, uint32_t chars) {
    StubRecordf("DiagGetLogFileName", "%u", chars);
    StrCopy(dest, u"NetworkDiag.log", chars);
}

int DiagRun(const char16_t* path) {
    StubRecordf("DiagRun", "%s", StubText(path).c_str());
    return 0;
}
