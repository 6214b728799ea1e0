// net/gamelib/GcAuth.h: the account's stored data on the authentication server and the account's
// territory, for modules that need only these of the client API (qv/net/cli/GcApi.h, which
// defines them). Called from the client event context's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

enum : uint32_t {
    GC_AUTH_DATA_MAX = 2048,   // the request's room for the account data
};

// The account data the server delivered at login, into out (resized to its length).
void GcGetAuthData(TArray<uint8_t>* out);
// Stores new account data (at most GC_AUTH_DATA_MAX bytes) on the server; 0 while a request is
// still pending.
int GcSetAuthData(uint32_t bytes, const void* data);
// The territory id of the logged-in account.
uint32_t GcGetAccountTerritory();
