// net/filecli/tests/DnExpandStub.h: a stand-in for the downloader's expansion hook, for the
// storing side's tests. The first control called puts it in the hook's place
// (FileCliSetExpandProcs); it records every call and answers what the test set.
#pragma once
#include <cstdint>

#include "net/filecli/FileCli.h"

// Only data that begins with the prefix (one prefix; null: none) is
// expanded: it gets the flags, the failures and the tail below; other data is stored as it is.
void DnExpandStubSetFlags(const char* prefix, uint32_t flags);
// The next `count` expansions fail.
void DnExpandStubSetFailures(uint32_t count);
// Successful expansions return the data followed by these bytes (none: no new data).
void DnExpandStubSetAppend(const char* tail);
// Runs inside every DnBloat call, before it returns (null: none).
void DnExpandStubSetProc(void (*proc)(uint32_t fileId));
// Back to no flags, no failures, no tail, no procedure (the stand-in stays in place).
void DnExpandStubReset();
