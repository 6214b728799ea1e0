// Stand-ins for the character client's calls that it does not offer yet.
#include "qv/char/cli/CharCli.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

void CharCliSetPrefData(uint32_t bytes, const void*) {
    ASSERT(bytes <= CHARCLI_PREF_DATA_MAX);
    StubRecordf("CharCliSetPrefData", "%u", bytes);
}

uint32_t CharCliGetValue123() {
    return 0;
}

uint32_t CharCliTestVisibility(uint32_t) {
    return 0;
}
