// qv/download/DnExpandStub.h: the downloader's expansion hook as the storing side calls it (on the
// timer thread or on the client's event context, never both at once), and the controls of its
// stand-in, which records every call and answers what a test set.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// DnBloatGetFlags bits.
enum : uint32_t {
    DN_BLOAT_CLIENT = 1,       // expand on the client's event context
    DN_BLOAT_DEFERRABLE = 2,   // may wait while the defer mode is on
};

uint32_t DnBloatGetFlags(uint32_t bytes, const void* data);
// Expands a stored file. *failed = 1 on failure; newData receives replacement content (which
// begins with data) or stays empty. With state non-null the work may stop early, leaving *state
// non-null: the caller calls again with the same state until it is null.
void DnBloat(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
             TArray<uint8_t>* newData, void** state);

// Stand-in controls. Only data that begins with the prefix (one prefix; null: none) is
// expanded: it gets the flags, the failures and the tail below; other data is stored as it is.
void DnExpandStubSetFlags(const char* prefix, uint32_t flags);
// The next `count` expansions fail.
void DnExpandStubSetFailures(uint32_t count);
// Successful expansions return the data followed by these bytes (none: no new data).
void DnExpandStubSetAppend(const char* tail);
// Runs inside every DnBloat call, before it returns (null: none).
void DnExpandStubSetProc(void (*proc)(uint32_t fileId));
// Back to no flags, no failures, no tail, no procedure.
void DnExpandStubReset();
