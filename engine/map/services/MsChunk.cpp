// Chunk bodies come from downloaded files: every read is bounded by the end pointer, and a length
// is compared with what remains rather than added to the cursor, so no sum can wrap.
#include "engine/map/services/MsChunk.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

// The tag byte and the four bytes of the u32 length.
constexpr uint32_t RECORD_LONG_HEADER = 5;

bool MsChunkHeaderFits(uint32_t stage, const uint8_t* cursor, const uint8_t* end) {
    ASSERT(cursor <= end);
    return size_t(end - cursor) >= (stage == MAP_STAGE_STRIP ? 1u : RECORD_LONG_HEADER);
}

}   // namespace

bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                    uint32_t* bytes) {
    ASSERT(cursor && *cursor && end && tag);
    ASSERT(stage < MAP_STAGES);
    const uint8_t* at = *cursor;
    // The cursor stays put here and moves in the other outcomes, which is how the callers below
    // tell a missing header from a body that overruns end.
    if (!MsChunkHeaderFits(stage, at, end))
        return false;
    *tag = at[0];
    if (stage == MAP_STAGE_STRIP) {
        ASSERT_TEXT(!bytes, "bytes == NULL");
        *cursor = at + 1;
        return true;
    }
    uint32_t length = BytesGetLe32(at + 1);
    *cursor = at + RECORD_LONG_HEADER;
    if (bytes)
        *bytes = length;
    // A body that is too long still leaves the cursor past its header and the length stored, so
    // MsChunkSkipRecord can decide where to go.
    return length <= size_t(end - *cursor);
}

bool MsChunkReadRecord(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                       uint32_t* bytes) {
    ASSERT_TEXT(tag < 256, "tag < 256");
    if (stage == MAP_STAGE_STRIP)
        ASSERT_TEXT(!bytes, "bytes == NULL");
    uint32_t found;
    uint32_t length;
    const uint8_t* before = *cursor;
    bool fits =
        MsChunkReadTag(stage, cursor, end, &found, stage == MAP_STAGE_STRIP ? nullptr : &length);
    // This test has to come before found and length are used: neither is set when the header did
    // not fit.
    if (*cursor == before)
        return false;   // the header did not fit
    if (found != tag)
        return false;
    if (bytes)
        *bytes = length;
    return fits;
}

bool MsChunkSkipRecord(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    uint32_t tag;
    uint32_t length;
    const uint8_t* before = *cursor;
    bool fits = MsChunkReadTag(stage, cursor, end, &tag, &length);
    if (*cursor == before)
        return false;
    // With the body cut short there is no next record, so the cursor goes to end rather than by a
    // length that would carry it beyond.
    if (!fits) {
        *cursor = end;
        return false;
    }
    *cursor += length;
    return true;
}

void MsChunkWriteRecord(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthOffset,
                        TArray<uint8_t>* buffer) {
    ASSERT_TEXT(tag < 256, "tag < 256");
    ASSERT(buffer);
    ASSERT(stage < MAP_STAGES);
    if (stage == MAP_STAGE_STRIP) {
        buffer->Add(uint8_t(tag));
        return;
    }
    // The length field follows the tag byte: with 10 bytes in the buffer the tag lands at 10 and
    // the length at 11.
    if (lengthOffset)
        *lengthOffset = buffer->Count() + 1;
    uint8_t header[RECORD_LONG_HEADER];
    header[0] = uint8_t(tag);
    BytesPutLe32(header + 1, length);
    buffer->Append(header, RECORD_LONG_HEADER);
}

void MsChunkEndRecord(uint32_t stage, uint32_t lengthOffset, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERT(buffer);
    ASSERT(lengthOffset + 4 <= buffer->Count());
    // The length counts only what follows its own four bytes: offset 11 in a buffer of 35 gives 35
    // - 11 - 4 = 20.
    BytesPutLe32(buffer->Ptr() + lengthOffset, buffer->Count() - lengthOffset - 4);
}
