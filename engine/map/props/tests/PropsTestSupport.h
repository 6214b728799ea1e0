// engine/map/props/tests/PropsTestSupport.h: what the props' tests share: a placed prop of the
// chunk writer and packed name lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "tools/map/PropsWriter.h"

inline PropsWriterProp PropsTestAt(float x, float y, uint16_t name = 0, uint8_t flags = 0) {
    PropsWriterProp prop;
    prop.name = name;
    prop.x = x;
    prop.y = y;
    prop.flags = flags;
    return prop;
}

// Names each ended by a 0 character, the list by an empty name.
inline std::u16string PropsTestNames(const std::vector<std::u16string>& names) {
    std::u16string packed;
    for (const std::u16string& name : names)
        packed += name + u'\0';
    return packed + u'\0';
}

// Both visibility kinds' level 3 made empty, and one bit of it set: (x, y) of the window centred
// on the eye's chunk, one bit a partition cell.
inline void PropsTestClearVisibility() {
    MapVisInitGrids();
    for (uint32_t type : {MAP_VIS_NORMAL, MAP_VIS_REFLECT}) {
        const uint32_t* term = nullptr;
        uint32_t* level = const_cast<uint32_t*>(MapVisGetLevelData(type, 3, &term));
        for (uint32_t* word = level; word != term; ++word)
            *word = 0;
    }
}
inline void PropsTestSetVisBit(uint32_t type, uint32_t x, uint32_t y) {
    uint32_t* level = const_cast<uint32_t*>(MapVisGetLevelData(type, 3, nullptr));
    level[y * 2 + x / 32] |= 1u << (x % 32);
}
