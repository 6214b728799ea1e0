// Stand-in for the comm client: records the UI shell's calls until the real client exists.
#include "qv/comm/CommCli.h"

#include "platform/stub/Stub.h"

void CommCliDisplayText(uint32_t commType, const char16_t* codedText) {
    StubRecordf("CommCliDisplayText", "%u, %s", commType, codedText ? "text" : "null");
}

void CommCliFreeLines() {
    StubRecord("CommCliFreeLines");
}
