// tools/amat/AmatSkillIcon.h: the skill icons' material blocks, AmatBuiltin.h's
// g_amatSkillIconMaterials. Any thread; no state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// {file name, block} for the plain and the greyed icon; false, with a message on standard error,
// when a program does not assemble.
[[nodiscard]] bool AmatSkillIconMaterials(
    std::vector<std::pair<std::string, std::vector<uint8_t>>>* out);
