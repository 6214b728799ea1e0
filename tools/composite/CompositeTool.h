// tools/composite/CompositeTool.h: the realm's character pieces, written from one table: archive
// file 13290 (the composite data file) and the geometry and texture files its records name.
// For race sets 0 to 2 and professions 1 to 10: skeletons (types 1, 2), three faces (10, 11),
// three hair styles (12, 13), body pieces (3 to 6) and an emblem's plate on the back (9); the
// pieces of every starting outfit at their composite ids, with dye masks; one development piece;
// the realm's items as whole models (tools/model/ModelItems.h), one composite id each.
// Every texture has its low-resolution file at id + 1. Not part of the client. Any thread; the same
// bytes on every run.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/composite/CpsData.h"

constexpr uint32_t COMPOSITE_TOOL_SETS = 3;
constexpr uint32_t COMPOSITE_TOOL_FACES = 3;   // per sex, and as many hair styles
// The base pieces' composite ids start here, above every starting outfit's.
constexpr uint32_t COMPOSITE_TOOL_FIRST_BASE_ID = 0x4000;
constexpr uint32_t COMPOSITE_TOOL_DEV_ID = 0x4400;
// The items' composite ids, in the order of EModelItem, and their model files; each model's
// texture has the composite texture ids' next free one.
constexpr uint32_t COMPOSITE_TOOL_FIRST_ITEM_ID = 0x4410;
constexpr uint32_t COMPOSITE_TOOL_ITEM_MODEL_BASE = 0x6C000;
// Geometry files per profession and sex, then the textures (shared where their size and kind
// agree), each followed by its low-resolution file.
constexpr uint32_t COMPOSITE_TOOL_GEOMETRY_BASE = 0x6A000;
constexpr uint32_t COMPOSITE_TOOL_TEXTURE_BASE = 0x6B000;

struct CompositeToolChoice {
    uint32_t set, profession, type;
    uint32_t compositeId;
};
struct CompositeToolTable {
    std::vector<CpsItem> items;                 // indexed by composite id; record 0 unused
    std::vector<CompositeToolChoice> choices;   // in list order within each (set, profession, type)
};
// Built on the first call.
const CompositeToolTable& CompositeToolGetTable();

// The composite data file of the table.
std::vector<uint8_t> CompositeToolDataFile();
// The emblem the client draws a team's emblem from (the first guild emblem background), with no
// low-resolution file: its reduced form is the file's next level.
uint32_t CompositeToolEmblemFileId();
// Every file the records name, with the low-resolution file of each texture, and the emblem's,
// ascending.
std::vector<uint32_t> CompositeToolFileIds();
// A piece file's content as the realm serves it (models compressed, textures as "atex"); empty
// for another id.
std::vector<uint8_t> CompositeToolFileContent(uint32_t fileId);
