// qv/pref/PrefStub.h: test controls of the preference stand-in.
#pragma once
#include <cstdint>

void PrefStubSetFlag(uint32_t pref, uint32_t value);
void PrefStubSetEnumValue(uint32_t pref, uint32_t value);
void PrefStubSetValue(uint32_t pref, uint32_t value);
// Copies at most PREF_STRING_CHARS - 1 units; null makes PrefGetString return null.
void PrefStubSetString(uint32_t pref, const char16_t* value);
// Every preference back to 0 or empty.
void PrefStubReset();
