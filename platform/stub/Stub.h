// platform/stub/Stub.h: the call recorder that subsystem stand-ins write to. Any thread; the
// record is one process-wide list under its own lock, so calls from the entry thread and from an
// event context thread interleave in the order they happened.
#pragma once
#include <string>
#include <vector>

// Records "call" or, with arguments, "call(args)" where args is printf-formatted.
void StubRecord(const char* call);
void StubRecordf(const char* call, const char* argsFormat, ...)
    __attribute__((format(printf, 2, 3)));

// Returns every call recorded since the last take, oldest first, and empties the record.
std::vector<std::string> StubTakeCalls();

// UTF-16 text as printable ASCII for a record: non-ASCII units become "\\uXXXX".
std::string StubText(const char16_t* text);
