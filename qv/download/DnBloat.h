// qv/download/DnBloat.h: the expansion hook through which the storing side expands downloaded
// files (images, maps, models) before they are written to the archive. Called on the timer
// thread or on the client's event context, never for one file on both at once.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "net/filecli/FileCli.h"

// DnBloatGetFlags bits: the file client's.
enum : uint32_t {
    DN_BLOAT_CLIENT = FILECLI_EXPAND_CLIENT,
    DN_BLOAT_DEFERRABLE = FILECLI_EXPAND_DEFERRABLE,
};

// Expansion types of DnBloatGetType.
enum : uint32_t {
    DN_BLOAT_TYPE_NONE = 0,
    DN_BLOAT_TYPE_IMAGE = 1,        // "ATEX" data
    DN_BLOAT_TYPE_SERVER_MAP = 2,   // never sent to a client
    DN_BLOAT_TYPE_MAP = 3,
    DN_BLOAT_TYPE_MODEL = 4,
    DN_BLOAT_TYPE_MODEL_STEPS = 5,   // a model expanded over several calls
    DN_BLOAT_TYPE_ATLAS = 6,         // "ATTX" data
    DN_BLOAT_TYPE_STORED = 7,        // a chunk file kept as it is
    DN_BLOAT_TYPES = 8,
    DN_BLOAT_TYPE_INVALID = 0xFF,   // a chunk-file type no client expands
};

uint32_t DnBloatGetType(uint32_t bytes, const void* data);
uint32_t DnBloatGetFlags(uint32_t bytes, const void* data);
// Expands a stored file. *failed = 1 on failure (a server map or a chunk-file type no client
// expands fails too: the file came from a server and is asked for again); newData receives
// replacement content (which begins with data) or stays empty. With state non-null the work may
// stop early, leaving *state non-null: the caller calls again with the same state until it is null.
void DnBloat(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
             TArray<uint8_t>* newData, void** state);

// The expansions of the image, model and map code; null members expand nothing and succeed.
// Each returns nonzero on success.
struct DnBloatExpanders {
    int (*imageAtex)(uint32_t bytes, const void* data, TArray<uint8_t>* newData, void** state);
    int (*modelFile)(uint32_t fileId, uint32_t bytes, const void* data, void** state);
    int (*mapFile)(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output,
                   uint32_t a, uint32_t b);
    int (*mapAttx)(uint32_t bytes, const void* data, TArray<uint8_t>* newData);
};
// Installed by the subsystems that expand (null: none). The table is kept, not copied.
void DnBloatSetExpanders(const DnBloatExpanders* expanders);

// The hook as the file client takes it (FileCliSetExpandProcs).
const FileCliExpandProcs* DnBloatGetFileCliProcs();
