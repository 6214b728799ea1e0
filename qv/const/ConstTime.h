// qv/const/ConstTime.h: time texts. Any thread.
#pragma once
#include <cstdint>

// A coded text naming an elapsed time of `seconds`.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
