// engine/map/props/tests/PropsTestSupport.h: what the props' tests share: a placed prop of the
// chunk writer and packed name lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
