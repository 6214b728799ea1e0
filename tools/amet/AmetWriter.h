// tools/amet/AmetWriter.h: writes material-effect tables ("AMET", version 1) from a description,
// as the model tests' fixtures and the realm's effect table. Values are written as given (keys and
// sources are not sorted, indexes not checked), so that tests can describe damaged tables too.
// Not part of the client. Any thread; no state.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t AMET_FILE_VERSION = 1;
constexpr uint32_t AMET_FILE_HEADER_BYTES = 76;
constexpr uint32_t AMET_FILE_ENTRY_BYTES = 32;
constexpr uint32_t AMET_FILE_FLAG_FILE_IDS = 0x1;

// One appended layer, in the file's numbering (ops and flags as model files write them).
struct AmetLayerDesc {
    uint32_t op = 0;
    uint32_t texType = 2;   // 0 colour, 1 texture, 2 none
    uint32_t texIndex = 0;
    uint32_t flags = 0;
    int32_t texArray = 0;
};

struct AmetConstantDesc {
    uint32_t nameIndex = 0;
    uint32_t type = 3;    // 3 named shader constant, 4 animated constant
    uint32_t value = 0;   // an index into the constant values, or an animated-constant index
};

// What replaces one binary material under one effect.
struct AmetReplacementDesc {
    uint32_t materialId = 0;                         // tables of file ids; 0: none
    std::u16string materialPath;                     // tables of paths; empty: none
    std::vector<std::array<uint32_t, 2>> textures;   // {type, index}
    std::vector<AmetConstantDesc> constants;
};

struct AmetEffectDesc {
    uint32_t key = 0;
    uint32_t flags = 0;   // bit 0 tint with effect colour slot 0, bit 1 the effect texture matrix
    std::vector<AmetLayerDesc> layers;
    // An earlier effect whose five layer arrays this one's offsets point at (its own layers are
    // then not written; its layer count is the other one's); -1: arrays of its own.
    int32_t layersOf = -1;
    std::vector<AmetReplacementDesc> replacements;   // one per source material, in source order
};

struct AmetTableDesc {
    bool fileIds = true;   // sources, replacements and textures are archive file ids, else paths
    std::vector<uint32_t> sourceIds;
    std::vector<std::u16string> sourcePaths;
    std::vector<AmetEffectDesc> effects;
    std::vector<std::string> constantNames;
    std::vector<uint32_t> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t> colors;   // ARGB
    std::vector<std::array<float, 4>> constantValues;
};

// The whole file, little-endian, every offset self-relative.
std::vector<uint8_t> AmetWrite(const AmetTableDesc& table);

// The realm's table (archive file 206255): effect 4, the highlight of the character screens,
// adds a soft light over layered materials and replaces the binary material
// AMET_REALM_SOURCE_MATERIAL by AMET_REALM_HIGHLIGHT_MATERIAL with a glow colour. The world's
// effects (3 a status, 5 the pointer's highlight, 8 the hit flash, 10 the team colour or glow)
// add no layers: the characters' two-layer bodies keep their own material under them, and the
// ring marks the highlighted agent. 10 tints by effect colour 0, as 4 does. A model may carry
// several of them at once, and its effect key then holds their ids from the highest in the low
// byte: the table has every combination of the four, so that no key the world makes is missing
// (a missing one would draw the model in the plain default material).
constexpr uint32_t AMET_REALM_FILE_ID = 206255;
constexpr uint32_t AMET_REALM_HIGHLIGHT_EFFECT = 4;
constexpr uint32_t AMET_REALM_HIGHLIGHT_COLOR = 0xff404040;
constexpr uint32_t AMET_REALM_WORLD_EFFECTS = 4;
constexpr uint32_t AMET_REALM_WORLD_EFFECT_IDS[AMET_REALM_WORLD_EFFECTS] = {3, 5, 8, 10};
constexpr uint32_t AMET_REALM_TEAM_EFFECT = 10;
constexpr uint32_t AMET_REALM_SOURCE_MATERIAL = 206260;
constexpr uint32_t AMET_REALM_HIGHLIGHT_MATERIAL = 206261;
AmetTableDesc AmetRealmTableDesc();
std::vector<uint8_t> AmetRealmTable();
