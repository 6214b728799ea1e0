// engine/map/services/MsChunk.h: the tagged records inside map chunk bodies, and the map's
// stages. In the Stripped stage a record header is its tag byte; in the Raw and Bloated stages
// the tag is followed by the u32 length of the body. Any thread; no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

enum : uint32_t {
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOAT = 2,
    MAP_STAGES = 3,
};

// Reads the next record header and tests its tag. Stripped: true when the tag byte is there and
// equals tag (bytes must be null). Other stages: the cursor moves past the 5-byte header even on
// a wrong tag; true when the tag matches and the whole body lies before end. A header that does
// not fit leaves the cursor and gives false.
bool MsChunkReadRecord(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                       uint32_t* bytes);
// Reads the next record header whatever its tag.
bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                    uint32_t* bytes);
// Skips a whole record; not in the Stripped stage, which stores no length.
bool MsChunkSkipRecord(uint32_t stage, const uint8_t** cursor, const uint8_t* end);
// Appends a record header. With lengthOffset (not Stripped) the offset of the length field is
// stored, for MsChunkEndRecord to close the record once its body is appended.
void MsChunkWriteRecord(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthOffset,
                        TArray<uint8_t>* buffer);
void MsChunkEndRecord(uint32_t stage, uint32_t lengthOffset, TArray<uint8_t>* buffer);
