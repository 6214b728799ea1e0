// net/filecli/FcDep.h: the file servers' dependency table (which file id is current for each
// base id, and which base ids it needs) and the expansion of base ids into the file ids to fetch,
// dependencies first. Any thread; one lock guards the table. The table lives from the first load
// until FcDepFree; a work set belongs to the caller between FcDepExpand and FcDepFreeWorkSet.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

struct FcDepPair {
    uint32_t fileId;
    uint32_t baseId;
};

// FcDepLoad results.
enum : uint32_t {
    FCDEP_OK = 0,
    FCDEP_ERROR_SHORT = 1,        // under 4 bytes, a record cut short, or a partial word at the end
    FCDEP_ERROR_HEADER = 2,       // word 0 is not 0
    FCDEP_ERROR_FILE_ID = 3,      // a record's file id is 0
    FCDEP_ERROR_BASE_ID = 4,      // a record's base id is 0
    FCDEP_ERROR_TERMINATOR = 5,   // the last record's dependencies run to the end without a 0
};

// The image is little-endian u32 words: 0, then records {file id, base id, dependency base ids,
// 0} to the end. Adds to the table; a record for a base id already present replaces it (a newer
// table loaded over an older one). Records read before an error stay in the table.
[[nodiscard]] uint32_t FcDepLoad(uint32_t bytes, const void* data);

// Adds one record; each base id may be added once.
void FcDepAdd(uint32_t baseId, uint32_t fileId, uint32_t count, const uint32_t* dependencies);

// Replaces *list (its file ids are ignored) by the current {file id, base id} of every base id
// named and, unless noDependencies, of everything they need, each once and after what it needs.
// Base ids missing from the table are dropped. *workSet is created when null and is reused by
// later calls of the same pass; free it with FcDepFreeWorkSet.
struct FcDepWorkSet;
void FcDepExpand(TArray<FcDepPair>* list, FcDepWorkSet** workSet, bool noDependencies);
void FcDepFreeWorkSet(FcDepWorkSet* workSet);

// Appends {file id, base id} of every record in table order.
void FcDepListAll(TArray<FcDepPair>* list);

// Checks an image like FcDepLoad and appends its {file id, base id} pairs without touching the
// table; the result as FcDepLoad's (the pairs before a bad record are appended).
[[nodiscard]] uint32_t FcDepListImage(uint32_t bytes, const void* data, TArray<FcDepPair>* list);
// FcDepListImage for an image that was checked when it arrived: a malformed one ends the
// program ("FcDep2").
void FcDepParse(uint32_t bytes, const void* data, TArray<FcDepPair>* list);

// Empties the table (file-client shut-down).
void FcDepFree();
