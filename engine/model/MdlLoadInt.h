// engine/model/MdlLoadInt.h: the bounded cursor the model file readers walk their chunks with.
// Private to the readers of engine/model.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/rtl/Bytes.h"
#include "engine/model/MdlLoad.h"

// Sizes are counted in 64 bits: a count times a record size from a file never wraps.
class CMdlCursor {
public:
    CMdlCursor(const uint8_t* data, const uint8_t* end) : m_pos(data), m_end(end) {}

    uint64_t Left() const { return uint64_t(m_end - m_pos); }
    bool Has(uint64_t bytes) const { return bytes <= Left(); }
    const uint8_t* Pos() const { return m_pos; }
    // The next bytes, or null (the cursor unmoved) when they run past the end.
    const uint8_t* Take(uint64_t bytes) {
        if (!Has(bytes))
            return nullptr;
        const uint8_t* at = m_pos;
        m_pos += bytes;
        return at;
    }

private:
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

inline float MdlGetF32(const uint8_t* p) {
    return BytesGetLeF32(p);
}
inline Vector3 MdlGetVector3(const uint8_t* p) {
    return {MdlGetF32(p), MdlGetF32(p + 4), MdlGetF32(p + 8)};
}

// Sizes of the file's records that the readers keep packed and the build reads again.
constexpr uint32_t MDL_CLOUD_BYTES = 88;
constexpr uint32_t MDL_EMITTER_BYTES = 80;
constexpr uint32_t MDL_CLOTH_HEADER_BYTES = 46;
constexpr uint32_t MDL_LIGHTNING_BYTES = 48;
constexpr uint32_t MDL_LIGHTNING_SOURCE_BYTES = 24;
constexpr uint32_t MDL_LIGHTNING_TARGET_BYTES = 16;
constexpr uint32_t MDL_STREAK_BYTES = 16;
constexpr uint32_t MDL_STREAK_EMITTER_BYTES = 84;
// Sound events: a column of 4-byte sequence indices, then their bodies; then the file events.
constexpr uint32_t MDL_SOUND_EVENT_HEAD_BYTES = 4;
constexpr uint32_t MDL_SOUND_EVENT_BODY_BYTES = 18;
constexpr uint32_t MDL_SOUND_EVENT_BYTES = MDL_SOUND_EVENT_HEAD_BYTES + MDL_SOUND_EVENT_BODY_BYTES;
constexpr uint32_t MDL_SOUND_FILE_EVENT_BYTES = 12;

// 1 + the position of the table whose id matches, 0 when none does (or id is 0).
inline uint32_t MdlTableIndex(const MdlRecords& tables, uint32_t id) {
    if (!id)
        return 0;
    for (uint32_t i = 0; i < tables.count; ++i) {
        if (BytesGetLe32(tables.records[i]) == id)
            return i + 1;
    }
    return 0;
}

// The size of a cloth record the reader has taken (header and tail).
uint64_t MdlClothRecordBytes(const uint8_t* record);

// Tail bytes of a variable record from its header; UINT64_MAX refuses the record.
using FMdlTailBytes = uint64_t (*)(const uint8_t* header);
constexpr uint64_t MDL_BAD_RECORD = ~uint64_t(0);

// Takes count records of headerBytes plus tail into out; false (nothing kept) when one runs
// past the end or is refused.
[[nodiscard]] bool MdlTakeRecords(CMdlCursor* cursor, uint32_t count, uint32_t headerBytes,
                                  FMdlTailBytes tailBytes, MdlRecords* out);
// Seconds from a file as ticks of 1/100000 s, truncated toward zero and held inside i32.
int32_t MdlSecondsToTicks(float seconds);
