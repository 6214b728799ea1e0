// tools/realm/RealmFightArt.h: the art the fight's views load by file id: the shadow blob, the
// selection rings, the target cursor, the footprints and the ghosts the characters show as they
// fight and walk (models the client asks for by these fixed ids). Each file is served under its own
// id, as the models are. Not part of the client. Any thread; no state.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t REALM_ART_BLOB = 9087;
constexpr uint32_t REALM_ART_RING = 9089;
constexpr uint32_t REALM_ART_RING_DASHED = 9091;
constexpr uint32_t REALM_ART_CURSOR = 9097;   // a model: the marker where a walk ends
constexpr uint32_t REALM_ART_PRINTS = 87548;
constexpr uint32_t REALM_ART_PRINTS_SHADED = 191423;
constexpr uint32_t REALM_ART_PRINT_COLUMNS = 4, REALM_ART_PRINT_ROWS = 2;
// The ghosts: dust where the player's foot falls on plain ground, sparks where a blow lands, and
// the glows of a hurt, a change of energy or health, and the end of a cast.
constexpr uint32_t REALM_ART_STEP_DUST = 9167;
constexpr uint32_t REALM_ART_HIT_SPARKS = 9172;
constexpr uint32_t REALM_ART_HURT = 9182;
constexpr uint32_t REALM_ART_POOL_CHANGE = 9185;
constexpr uint32_t REALM_ART_CAST_END = 22223;

std::vector<uint32_t> RealmFightArtFileIds();
// The textures as ARGB pixels, row by row from the top, side x side; empty for another id.
std::vector<uint32_t> RealmFightArtPixels(uint32_t fileId, uint32_t* side);
// A file's bytes; empty for another id.
std::vector<uint8_t> RealmFightArtContent(uint32_t fileId);
