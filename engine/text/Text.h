// engine/text/Text.h: the calling thread's text context.
#pragma once
#include <cstdint>

// Sets the number of strings and the bit array of their secure ids (one bit per string id).
void TextSetSecurityBits(uint32_t stringCount, const uint32_t* bits);
