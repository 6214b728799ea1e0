// Stand-in for self-patching until it exists: records the request and starts nothing.
#include "base/os/win32/OsPatch.h"

#include "platform/stub/Stub.h"

void OsPatchRun(const void* data, uint32_t bytes, const char16_t* path, uint32_t imageFlag) {
    StubRecordf("OsPatchRun", "%u, %s, %u", bytes, StubText(path).c_str(), imageFlag);
}
