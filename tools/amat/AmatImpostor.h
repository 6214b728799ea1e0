// tools/amat/AmatImpostor.h: the impostor quads' material block, AmatBuiltin.h's
// g_amatImpostorMaterial. Any thread; no state.
#pragma once
#include <cstdint>
#include <vector>

// false, with a message on standard error, when a program does not assemble.
[[nodiscard]] bool AmatImpostorMaterial(std::vector<uint8_t>* out);
