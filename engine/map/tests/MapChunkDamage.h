// Damaged copies of chunk bodies for the readers' tests: one byte changed, or the body cut short.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

struct MapChunkDamage {
    const char* what;
    uint32_t at;   // the byte to change, or the length to cut the body to
    int value;     // the byte's new value; -1 cuts
};

inline TArray<uint8_t> MapChunkDamaged(const TArray<uint8_t>& good, const MapChunkDamage& damage) {
    TArray<uint8_t> body = good;
    if (damage.value < 0)
        body.SetCount(damage.at);
    else
        body[damage.at] = uint8_t(damage.value);
    return body;
}
