// base/rtl/Product.h: the program's fixed identity. Any thread.
#pragma once
#include <cstdint>

const char16_t* ProductGetName();     // "Quelvane"
const char16_t* ProductGetAbbrev();   // "Qv": names the data archive "Qv.dat"
const char16_t* ProductGetCode();     // "qv1"
uint32_t ProductGetProgramId();
uint32_t ProductGetBuildId();
