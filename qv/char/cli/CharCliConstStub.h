// qv/char/cli/CharCliConstStub.h: what the character client uses of the constant and character
// data tables (qv/const), which are not here yet. The stand-ins behind it
// (CharCliConstStub.cpp) give way to the tables' own definitions when those arrive.
#pragma once
#include <cstdint>

// Start-up index builds of the store and attribute tables. Entry thread, before the entry point.
void ConstStoreBuildCategories();
void ConstAttribBuildIndex();

// Field `slot` (0..7) of a packed appearance: 3 is the profession, 6 the sex.
uint32_t CharCliAppearanceGetValue(uint32_t slot, uint32_t packed);
