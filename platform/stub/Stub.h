// platform/stub/Stub.h: the call recorder that subsystem stand-ins write to. Any thread; the
// record is one process-wide list under its own lock, so calls from the entry thread and from an
// event context thread interleave in the order they happened. The record is bounded: a test that
// runs the whole client may never take it, so it keeps only the latest STUB_RECORD_CAPACITY calls
// and counts the older ones it drops. The program itself links a recorder that records nothing
// (StubQuiet.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t STUB_RECORD_CAPACITY = 65536;

// Records "call" or, with arguments, "call(args)" where args is printf-formatted.
void StubRecord(const char* call);
void StubRecordf(const char* call, const char* argsFormat, ...)
    __attribute__((format(printf, 2, 3)));

// Returns every call recorded since the last take, oldest first, and empties the record.
std::vector<std::string> StubTakeCalls();
// How many calls the record dropped since the last take to stay within its capacity.
uint64_t StubDroppedCalls();

// Tests: the observer sees each call as it is recorded, on the recording thread, so that a test
// can check what else had happened by the time a stand-in was called; nullptr ends it.
using FStubObserver = void (*)(const std::string& call);
void StubSetObserver(FStubObserver observer);

// UTF-16 text as printable ASCII for a record: non-ASCII units become "\\uXXXX".
std::string StubText(const char16_t* text);
