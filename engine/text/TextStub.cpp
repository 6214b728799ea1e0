// Stand-in for the text subsystem: records its calls until the real one exists.
#include "engine/text/Text.h"

#include "platform/stub/Stub.h"

void TextSetSecurityBits(uint32_t stringCount, const uint32_t* bits) {
    StubRecordf("TextSetSecurityBits", "%u, %s", stringCount, bits ? "bits" : "null");
}
