// tools/amat/AmatTerrain.h: the terrain's material blocks (file name and bytes), in the order of
// AmatBuiltin.h's AMAT_TERRAIN_* values. Any thread; no state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// false, with a message on standard error, when a program does not assemble.
[[nodiscard]] bool AmatTerrainMaterials(
    std::vector<std::pair<std::string, std::vector<uint8_t>>>* out);
