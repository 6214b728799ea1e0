// engine/map/MapFile.h: the layout of map files, for the map module and the tools that write
// maps: map types, chunk kinds and ids, the signatures of the small chunks, and the writers of
// the Header and Dependencies bodies. Any thread; no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/map/services/MsChunk.h"

enum : uint32_t {
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_EDIT_BLOATED = 3,
    MAP_TYPES = 4,
};

enum : uint32_t {
    MAP_CHUNK_TYPE_DATA = 0,
    MAP_CHUNK_TYPE_DEPENDENCIES = 1,
    MAP_CHUNK_TYPES = 2,
    MAP_CHUNK_TYPE_SHIFT = 24,
};

// Chunk kinds: the rows of the chunk table.
enum : uint32_t {
    MAP_CHUNK_HEADER = 0,
    MAP_CHUNK_EDITOR_OLD = 1,
    MAP_CHUNK_TERRAIN = 2,
    MAP_CHUNK_ZONES = 3,
    MAP_CHUNK_PROPS = 4,
    MAP_CHUNK_OBSOLETE_1 = 5,
    MAP_CHUNK_WATER = 6,
    MAP_CHUNK_MISSION = 7,
    MAP_CHUNK_PATH = 8,
    MAP_CHUNK_ENVIRONMENT = 9,
    MAP_CHUNK_LOCATIONS = 10,
    MAP_CHUNK_OBSOLETE_2 = 11,
    MAP_CHUNK_PARAMS = 12,
    MAP_CHUNK_EDITOR = 13,
    MAP_CHUNK_COLLISION = 14,
    MAP_CHUNK_LIGHT = 15,
    MAP_CHUNK_SHORE = 16,
    MAP_CHUNK_SIGHT = 17,
    MAP_CHUNK_SOUND = 18,
    MAP_CHUNK_CUBEMAP = 19,
    MAP_CHUNK_VISDATA = 20,
    MAP_CHUNK_OCCLUDERS = 21,
    MAP_CHUNK_PATHENGINE = 22,
    MAP_CHUNK_KINDS = 23,
};

constexpr float CHUNK_DIMS = 3072.0f;
constexpr uint32_t MAP_MAX_CELLS = 4096;   // cells of 96 units on a side
constexpr uint32_t MAP_FORMAT_LEVEL_SHIFT = 24;
constexpr uint32_t MAP_PARAMS_FLAG_LEVEL3 = 0x20;
constexpr uint32_t MAP_MISSION_START_TYPES = 3;
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// The map-wide preferences (MapSetPref); the terrain keeps reflections and texture quality.
enum : uint32_t {
    MAP_PREF_SHOW_VISIBILITY = 0,
    MAP_PREF_REFLECTIONS = 1,   // 0..3
    MAP_PREF_TEX_QUALITY = 2,   // 0..4
    MAP_PREF_HIGH_DETAIL = 3,
    MAP_PREF_REFLECTIONS_TERM = 4,
    MAP_PREF_TEX_QUALITY_TERM = 5,
};

// (stage << 28) | (chunk type << 24) | kind.
uint32_t MapChunkId(uint32_t stage, uint32_t chunkType, uint32_t baseId);

constexpr uint32_t MAP_CONTAINER_CLIENT = 3;   // the chunk-file type of a client map
constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_PARAMS_SIGNATURE = 0x5943eeef;
constexpr uint8_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 41;
constexpr uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
constexpr uint8_t MAP_MISSION_VERSION = 10;
constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;   // still read
constexpr uint8_t MAP_PATH_VERSION = 1;

// Appends a Header body (signature, version 3).
void MapHeaderWrite(TArray<uint8_t>* buffer);
// Appends a Dependencies body for a list of names ended by an empty string; every name must have
// 1 to 259 characters.
void MapPathWrite(const char16_t* filenames, TArray<uint8_t>* buffer);
