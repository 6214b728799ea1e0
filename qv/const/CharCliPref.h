// qv/const/CharCliPref.h: the current character's preference record towards the game server.
// Called from the main event context's thread.
#pragma once
#include <cstdint>

enum : uint32_t {
    CHARCLI_PREF_DATA_MAX = 256,   // the game message's room for the record
};

// Sends the record (at most CHARCLI_PREF_DATA_MAX bytes) when a character is current.
void CharCliSetPrefData(uint32_t bytes, const void* data);
