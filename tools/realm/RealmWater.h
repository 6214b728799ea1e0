// tools/realm/RealmWater.h: the textures of the realm map's water, shores and fireworks: four grey
// noise textures the water's 32 noise layers cycle through, the shores' foam, and the three
// particle textures the mission client names for a firework show. Not part of the client.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CFcServer;

// The water surface's z over the realm's map (z grows downwards): the valleys below it are the
// sea whose water line the shores follow.
constexpr float REALM_MAP_WATER_Z = -400.0f;

// The archive file ids of the textures, each stored under a base id of its own.
std::vector<uint32_t> RealmWaterNoiseFileIds();
uint32_t RealmWaterFoamFileId();
std::vector<uint32_t> RealmFireworkFileIds();
// The base id a texture file is stored under.
uint32_t RealmWaterBaseId(uint32_t fileId);
// The texture file of one of them (empty for another id).
std::vector<uint8_t> RealmWaterContent(uint32_t fileId);
// Serves them and lists them in the dependency table (entries {file id, base id, 0}); base ids in
// known are left alone and the new ones added to it.
void RealmAddWater(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);
