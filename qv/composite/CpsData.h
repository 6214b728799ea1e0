// qv/composite/CpsData.h: the catalogue of composite pieces, archive file 13290: for every race
// set, profession and piece type the composite ids a character can choose, and for every
// composite id its header and up to eleven archive files. Loaded once by the main context before
// the UI starts and only read afterwards, on that thread. The tables are the module's; callers get
// pointers into them that stay valid until the next load.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

enum : uint32_t {
    CPS_DATA_FILE_ID = 13290,
    CPS_DATA_PROFESSIONS = 11,   // professions 0 (none) to 10
    CPS_DATA_TYPES = 20,         // piece types 0 to 19
    CPS_TYPE_NONE = 20,          // CpsGetType's answer for id 0 and ids past the records
    CPS_TYPE_ITEM_FIRST = 14,    // types from here on are item composites
    CPS_FILE_SLOTS = 11,
    // A record's file slots come in two variants, chosen by sex (sex 1 uses variant 5): variant +
    // 0 the geometry, variant + 1 to + 4 textures 0 to 3. Slot 10 is a whole model that replaces
    // the composed one.
    CPS_VARIANT_SEX0 = 0,
    CPS_VARIANT_SEX1 = 5,
    CPS_SLOT_GEOMETRY = 0,
    CPS_SLOT_TEXTURE_FIRST = 1,
    CPS_SLOT_TEXTURES = 4,
    CPS_SLOT_MODEL = 10,
    CPS_FILE_PATH_LENGTH = 4,   // room for an archive pseudo path with its stream and NUL
};

// Header bits of an item record.
enum : uint32_t {
    CPS_HEADER_FILE_MASK = 0x7FF,       // which of the 11 file slots are present
    CPS_HEADER_ALWAYS_MASKED = 0x800,   // the second texture pair takes a dye mask without a file
    CPS_HEADER_OVERLAY = 0x4000,        // drawn over the base piece instead of replacing it
    CPS_HEADER_DEV = 0x20000,           // development piece: never in manifests nor worn
    CPS_HEADER_PROFESSION_SHIFT = 18,   // 4 bits
    CPS_HEADER_TYPE_SHIFT = 22,         // 10 bits
};

// One composite id's record; file ids are 0 where the slot is absent.
struct CpsItem {
    uint32_t header;
    uint32_t file[CPS_FILE_SLOTS];
};

inline uint32_t CpsHeaderGetType(uint32_t header) {
    return header >> CPS_HEADER_TYPE_SHIFT;
}
inline uint32_t CpsHeaderGetProfession(uint32_t header) {
    return header >> CPS_HEADER_PROFESSION_SHIFT & 0xF;
}
inline bool CpsHeaderHasFile(uint32_t header, uint32_t slot) {
    return slot < CPS_FILE_SLOTS && (header >> slot & 1);
}
inline bool CpsHeaderIsOverlay(uint32_t header) {
    return (header & CPS_HEADER_OVERLAY) != 0;
}
inline bool CpsHeaderIsDev(uint32_t header) {
    return (header & CPS_HEADER_DEV) != 0;
}
inline bool CpsHeaderIsAlwaysMasked(uint32_t header) {
    return (header & CPS_HEADER_ALWAYS_MASKED) != 0;
}
inline uint32_t CpsHeaderMake(uint32_t type, uint32_t profession, uint32_t flags) {
    return type << CPS_HEADER_TYPE_SHIFT | (profession & 0xF) << CPS_HEADER_PROFESSION_SHIFT |
           flags;
}

// Loads archive file 13290; false, logged, when it is missing or corrupt. A corrupt file has been
// deleted from the archive (with a flush) so that the next start downloads it again; the caller
// ends the start-up.
[[nodiscard]] bool CpsLoadData();
// Loads and parses an archive file; the previous tables are freed first.
[[nodiscard]] bool CpsDataLoad(uint32_t fileId);
// Parses a composite data file in memory into the tables (tools and tests build one in code).
// False when it is corrupt; the tables are then empty.
[[nodiscard]] bool CpsDataParse(const uint8_t* data, uint32_t bytes);
// Frees the tables.
void CpsDataFree();

// The composite ids to choose from for (set, profession < 11, type < 20), with their count. An
// empty list falls back to the set of the profession's chapter (chapter - 1; set 0 for chapter 0
// or when that set is missing). Null with count 0 past the loaded sets or when still empty.
const uint16_t* CpsDataGetChoices(uint32_t type, uint32_t set, uint32_t profession,
                                  uint32_t* count);
// The record of a composite id; asserts 0 < id < record count (our own misuse).
const CpsItem* CpsDataGetItem(uint32_t compositeId);
// As CpsDataGetItem for ids from data or servers: null (the caller logs) for 0 or past the records.
const CpsItem* CpsDataFindItem(uint32_t compositeId);
// All records, indexed by composite id (record 0 is never a composite).
const CpsItem* CpsDataGetItems(uint32_t* count);
// The archive pseudo path of a file id (pathLength >= CPS_FILE_PATH_LENGTH).
void CpsDataGetFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength);
// 1 for the texture slots (1 to 4, 6 to 9), whose low-resolution file is id + 1.
uint32_t CpsDataFileIsFlagged(uint32_t slot);
// Always 0: no file counts as present, so the manifests list every file and callers ask the
// archive.
uint32_t CpsDataIsFilePresent(uint32_t fileId);

// Appends the files of the listed composites, skipping development pieces and ids past the
// records (logged); a listed id that is not an item is logged and still listed.
void CpsGetManifestFiles(const uint32_t* compositeIds, uint32_t count, TArray<uint32_t>* fileIds);
// Appends every file of every composite outside development, and the low-resolution file of each
// texture.
void CpsGetAllFiles(TArray<uint32_t>* fileIds);
// The composite's type; CPS_TYPE_NONE for id 0 or an id past the records.
uint32_t CpsGetType(uint32_t compositeId);
// 1 when the id names a record of an item composite (type 14 or above).
uint32_t CpsIdIsItem(uint32_t compositeId);
// 1 when the record's type and profession are the given ones; 0 for ids past the records.
uint32_t CpsIdMatches(uint32_t compositeId, uint32_t profession, uint32_t type);
