// engine/controls/CtlImeInt.h: what the input-method windows share inside this folder. Not
// included outside engine/controls.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// Walks strings that stand one after another, each with its terminator, in a record of `bytes`
// bytes from the input method: a string that runs into the end of the record ends there, and
// once the bytes are used up there are no more strings. The record need not be aligned.
class CCtlImeStrings {
public:
    CCtlImeStrings(const void* strings, uint32_t bytes)
        : m_bytes(static_cast<const uint8_t*>(strings)), m_units(strings ? bytes / 2 : 0) {}

    bool Next(std::u16string* out) {
        if (m_pos >= m_units)
            return false;
        out->clear();
        for (; m_pos < m_units; ++m_pos) {
            char16_t unit;
            memcpy(&unit, m_bytes + size_t(m_pos) * 2, 2);
            if (!unit) {
                ++m_pos;
                break;
            }
            out->push_back(unit);
        }
        return true;
    }

private:
    const uint8_t* m_bytes;
    uint32_t m_units;
    uint32_t m_pos = 0;
};
