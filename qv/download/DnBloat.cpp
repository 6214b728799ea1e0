// The expansion hook: chooses the expansion by the file's chunk-file type or its first bytes.
#include "qv/download/DnBloat.h"

#include <atomic>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/services/Chunk.h"

static std::atomic<const DnBloatExpanders*> s_expanders{nullptr};

void DnBloatSetExpanders(const DnBloatExpanders* expanders) {
    s_expanders.store(expanders);
}

static bool DnBloatBeginsWith(uint32_t bytes, const void* data, const char (&tag)[5]) {
    return bytes >= 4 && memcmp(data, tag, 4) == 0;
}

uint32_t DnBloatGetType(uint32_t bytes, const void* data) {
    switch (RiffGetType(bytes, data)) {
        case RIFF_TYPE_INVALID:
            if (DnBloatBeginsWith(bytes, data, "ATEX"))
                return DN_BLOAT_TYPE_IMAGE;
            if (DnBloatBeginsWith(bytes, data, "ATTX"))
                return DN_BLOAT_TYPE_ATLAS;
            return DN_BLOAT_TYPE_NONE;
        case 1:
            return DN_BLOAT_TYPE_SERVER_MAP;
        case 2:
            return DN_BLOAT_TYPE_MODEL;
        case 3:
            return DN_BLOAT_TYPE_MAP;
        case 5:
            return DN_BLOAT_TYPE_MODEL_STEPS;
        case 8:
            return DN_BLOAT_TYPE_STORED;
        default:
            return DN_BLOAT_TYPE_INVALID;
    }
}

uint32_t DnBloatGetFlags(uint32_t bytes, const void* data) {
    return DnBloatGetType(bytes, data) == DN_BLOAT_TYPE_MAP ? DN_BLOAT_CLIENT | DN_BLOAT_DEFERRABLE
                                                            : 0;
}

void DnBloat(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
             TArray<uint8_t>* newData, void** state) {
    uint32_t fileType = DnBloatGetType(bytes, data);
    *failed = 0;
    // The file passed its CRC but comes from a server all the same: a type no client expands
    // fails like a damaged file (it is asked for again) rather than ending every client.
    if (fileType == DN_BLOAT_TYPE_INVALID || fileType == DN_BLOAT_TYPE_SERVER_MAP) {
        LogMsg(1, "%s %#x",
               fileType == DN_BLOAT_TYPE_SERVER_MAP ? "Server map" : "Invalid riff type", fileId);
        *failed = 1;
        return;
    }
    if (fileType >= DN_BLOAT_TYPES)
        ASSERT_NO_CASE(fileType);
    if (fileType == DN_BLOAT_TYPE_NONE || fileType == DN_BLOAT_TYPE_STORED)
        return;

    const DnBloatExpanders* expand = s_expanders.load();
    int result = 1;
    switch (fileType) {
        case DN_BLOAT_TYPE_IMAGE:
            if (expand && expand->imageAtex)
                result = expand->imageAtex(bytes, data, newData, state);
            break;
        case DN_BLOAT_TYPE_MAP:
            if (expand && expand->mapFile)
                result = expand->mapFile(fileId, bytes, data, nullptr, 0, 0);
            break;
        case DN_BLOAT_TYPE_MODEL:
        case DN_BLOAT_TYPE_MODEL_STEPS:
            if (expand && expand->modelFile)
                result = expand->modelFile(fileId, bytes, data, state);
            break;
        case DN_BLOAT_TYPE_ATLAS:
            if (expand && expand->mapAttx)
                (void)expand->mapAttx(bytes, data,
                                      newData);   // an atlas that stays as it is serves
            break;
    }

    if (state && *state)
        return;   // not finished: judged when the last call ends
    if (!result) {
        *failed = 1;
        return;
    }
    // An expansion appends to the stored content; anything else is a fault of the expander.
    uint32_t count = newData->Count();
    if (count && (count < bytes || memcmp(newData->Ptr(), data, bytes) != 0))
        LogMsg(2, "Bloating mismatch %#x type %u", fileId, fileType);
}

const FileCliExpandProcs* DnBloatGetFileCliProcs() {
    static const FileCliExpandProcs s_procs = {DnBloatGetFlags, DnBloat};
    return &s_procs;
}
