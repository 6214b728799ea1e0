// engine/model/amet/Amet.h: material-effect tables ("AMET"): which layers an effect key appends
// to layered model materials, which material file replaces each binary material, and the
// textures, colours and shader constants they use. Two tables: the first for models of archive
// files, the second for models of loose files. Model thread only; the tables own their textures.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrTexture = HHandle;

struct ModelEffectTable;

enum : uint32_t {
    AMET_TABLE_ARCHIVE = 0,   // loaded from an archive file: every model of archive files
    AMET_TABLE_LOOSE = 1,     // models loaded from loose files
    AMET_TABLES = 2,
};

// Texture types of appended layers and replacement textures, and types of replacement constants.
enum : uint32_t {
    AMET_TEX_COLOR = 0,        // the table's colour texture at the index
    AMET_TEX_TABLE = 1,        // the table's texture at the index
    AMET_TEX_NONE = 2,         // layers: no texture
    AMET_TEX_SOURCE = 2,       // replacements: the source material's own texture reference
    AMET_CONST_NAMED = 3,      // a named shader constant set to one of the table's values
    AMET_CONST_ANIMATED = 4,   // an animated constant, relative to the source material's first
};

// One appended layer; op and flags are the renderer's.
struct AmetLayer {
    uint32_t texOp;
    uint32_t texType;
    uint32_t texIndex;
    uint32_t flags;
    int32_t texArray;   // a vertex texture-coordinate set, or -1..-3 generated coordinates
};

// The layered-effect record of one key. Flag bit 0: tint with the model's effect colour 0; bit 1:
// the layers use the model's effect texture matrix.
struct AmetEffect {
    uint32_t flags;
    uint32_t layerCount;
    const AmetLayer* layers;
};

// An AMET_TEX_TABLE index was checked against the table's textures when it loaded; an
// AMET_TEX_SOURCE index is one of the model file's texture references, for its user to check.
struct AmetTexRef {
    uint32_t type;   // AMET_TEX_TABLE or AMET_TEX_SOURCE
    uint32_t index;
};

// An animated constant's value is relative to the model material's first animated constant, for
// its user to check against the model file.
struct AmetConstant {
    const char* name;
    uint32_t type;   // AMET_CONST_NAMED or AMET_CONST_ANIMATED
    uint32_t value;
    const float* vector;   // AMET_CONST_NAMED: the four values; else null
};

// What replaces one binary material under one key. No replacement: materialId 0 in a table of
// file ids, an empty materialPath (relative to the art root) in a table of paths.
struct AmetReplacement {
    uint32_t materialId;
    const char16_t* materialPath;   // null in a table of file ids
    uint32_t textureCount;
    const AmetTexRef* textures;
    uint32_t constantCount;
    const AmetConstant* constants;
};

// Texture op codes and layer flags as model files and effect tables number them, in the
// renderer's numbering: ops from 13 on become 0, contradicting flag pairs cancel.
uint32_t AmetConvertTextureOp(uint32_t fileOp);
uint32_t AmetConvertTextureFlags(uint32_t fileFlags);

// Frees both tables, then loads the first from the archive file (0: none) and the second from
// path (null: none).
void MdlTexLoadEffectTables(uint32_t archiveFileId, const char16_t* path);
// Loads one table from a file (an archive pseudo path or a path); a file that cannot be read or
// is damaged leaves it unloaded, with a log line. True when it loaded.
bool ModelEffectsInitialize(ModelEffectTable* table, const char16_t* fileName);
// Releases the table's textures and leaves it unloaded.
void MdlTexFreeEffectTable(ModelEffectTable* table);

// AMET_TABLE_ARCHIVE or AMET_TABLE_LOOSE.
ModelEffectTable* AmetGetTable(uint32_t which);
bool AmetIsLoaded(const ModelEffectTable* table);
// Sources, replacements and textures are archive file ids (else paths).
bool AmetUsesFileIds(const ModelEffectTable* table);
// The art root that relative paths of the tables start from ("ArtRoot", else "C:\art\"), as the
// last load set it.
const char16_t* AmetGetArtRoot();

// The record of an effect key and its index; null when the table is unloaded or lacks the key.
const AmetEffect* AmetFindEffect(const ModelEffectTable* table, uint32_t key, uint32_t* keyIndex);
// The index of a binary material's source among the table's sources: by archive file id, or by
// lower-case path relative to the art root. False when it is not there.
bool AmetFindSourceId(const ModelEffectTable* table, uint32_t fileId, uint32_t* sourceIndex);
bool AmetFindSourcePath(const ModelEffectTable* table, const char16_t* path, uint32_t* sourceIndex);
const AmetReplacement* AmetGetReplacement(const ModelEffectTable* table, uint32_t keyIndex,
                                          uint32_t sourceIndex);
// The table's textures and colour textures by the indexes of layers and replacements (checked
// when the table loaded). The table keeps its reference.
uint32_t AmetGetTextureCount(const ModelEffectTable* table);
uint32_t AmetGetColorCount(const ModelEffectTable* table);
HGrTexture AmetGetTexture(const ModelEffectTable* table, uint32_t index);
HGrTexture AmetGetColorTexture(const ModelEffectTable* table, uint32_t index);
