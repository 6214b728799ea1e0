// tools/amat/AmatSky.h: the sky's material blocks (file name and bytes), in the order of
// AmatBuiltin.h's AMAT_SKY_* values. Any thread; no state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Assembles a program, or says on standard error what of it failed.
[[nodiscard]] bool AmatAssembleOrSay(const std::string& source, const char* what,
                                     std::vector<uint32_t>* tokens);
// false, with a message on standard error, when a program does not assemble.
[[nodiscard]] bool AmatSkyMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out);
