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
    uint32_t bits = BytesGetLe32(p);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}
inline Vector3 MdlGetVector3(const uint8_t* p) {
    return {MdlGetF32(p), MdlGetF32(p + 4), MdlGetF32(p + 8)};
}

// Tail bytes of a variable record from its header; UINT64_MAX refuses the record.
using FMdlTailBytes = uint64_t (*)(const uint8_t* header);
constexpr uint64_t MDL_BAD_RECORD = ~uint64_t(0);

// Takes count records of headerBytes plus tail into out; false (nothing kept) when one runs
// past the end or is refused.
[[nodiscard]] bool MdlTakeRecords(CMdlCursor* cursor, uint32_t count, uint32_t headerBytes,
                                  FMdlTailBytes tailBytes, MdlRecords* out);
// Seconds from a file as ticks of 1/100000 s, truncated toward zero and held inside i32.
int32_t MdlSecondsToTicks(float seconds);
