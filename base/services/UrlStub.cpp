// Stand-in for the web-page table until it exists: records its calls.
#include "base/services/Url.h"

#include "platform/stub/Stub.h"

void UrlSetLanguage(int32_t language) {
    StubRecordf("UrlSetLanguage", "%d", language);
}
