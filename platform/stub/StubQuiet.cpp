// The program's recorder: the same calls as Stub.cpp's, recording nothing. Nothing reads the
// record in the program, so only the test programs, which link the recording one, keep it. Its
// calls are defined here, so the recording one is never taken from the library into the program;
// a call the program needs of it alone would define these twice, and the link would fail.
#include "platform/stub/Stub.h"

void StubRecord(const char* call) {}

void StubRecordf(const char* call, const char* argsFormat, ...) {}

std::string StubText(const char16_t* text) {
    return {};
}
