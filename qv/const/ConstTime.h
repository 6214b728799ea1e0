// qv/const/ConstTime.h: time texts. Any thread.
#pragma once
#include <cstdint>

// A coded text naming an elapsed time of `seconds`.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
// The coded time of day of a file time: flags OS_TIME_FORMAT_* of the user's format, and 8 for UTC
// instead of local time.
const char16_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags);
