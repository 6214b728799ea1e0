// base/services/Profile.h: INI-style profiles: named sections of named keys, each key a list of
// string values by index, filled from UTF-16 text files and saved as one. Section and key names
// ignore ASCII case. A profile is used by one thread at a time; its handles may be released
// from any thread. Release every handle (profile and enumerators) with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HProfile = HHandle;
using HProfSectionEnum = HHandle;
using HProfKeyEnum = HHandle;

HProfile ProfileCreate();
// 1 when the file opened for reading; it is parsed at the next access, after those added before.
int ProfileAddFile(HProfile profile, const char16_t* path);

// The value (owned by the profile: valid until it is set again or the profile goes), or
// defaultStr when the section, key or value is missing or the value is empty.
const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr,
                                 const char16_t* keyStr, const char16_t* defaultStr,
                                 uint32_t index);
// Numbers in base 0 (decimal, 0x hexadecimal, 0 octal); the default when missing or when no digit
// was read. Unparsable values and trailing text are logged.
int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, uint32_t index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, uint32_t index);

// Creates the section and key as needed; indexes below a new one that were never set hold no
// value (saved as empty).
void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valueStr, uint32_t index);
void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                        uint32_t value, uint32_t index);

// Names in creation order, null at the end. An enumerator keeps its profile alive.
HProfSectionEnum ProfileEnumSections(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum sectionEnum);
HProfKeyEnum ProfileEnumKeys(HProfile profile, const char16_t* sectionStr);   // empty if none
const char16_t* ProfileKeyEnumNext(HProfKeyEnum keyEnum);

// Replaces the file's content with the whole profile. 0 when the file cannot be opened for
// writing or the write fails.
int ProfileSave(HProfile profile, const char16_t* path);
