// Stand-in for the user-language query until the system information has it: records its calls
// and answers what a test set.
#include "base/os/win32/OsUserLanguage.h"
#include "base/os/win32/OsUserLanguageStub.h"

#include <atomic>

#include "platform/stub/Stub.h"

static std::atomic<uint32_t> s_userLanguage{0};

uint32_t OsGetUserLanguage() {
    StubRecord("OsGetUserLanguage");
    return s_userLanguage.load();
}

void OsUserLanguageStubSet(uint32_t language) {
    s_userLanguage.store(language);
}
