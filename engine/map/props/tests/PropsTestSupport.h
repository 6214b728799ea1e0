// engine/map/props/tests/PropsTestSupport.h: what the props' tests share: a placed prop of the
// chunk writer, packed name lists and a fixture that imports one written chunk.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/props/PropsInt.h"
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

// One chunk of props written, stripped, bloated again and imported over a map of 16 x 16 chunks
// (partition cells of 1536 units, two to a chunk); null, with a failure, if any step fails.
inline Props* PropsTestImport(const PropsWriterChunk& chunk, const std::u16string& names) {
    static constexpr RectF MAP_RECT = {-24576, -24576, 24576, 24576};
    TArray<uint8_t> stripped, bloated;
    PropsWriteStripped(chunk, &stripped);
    if (!PropsBloat(stripped.Count(), stripped.Ptr(), names.c_str(), nullptr, &bloated)) {
        ADD_FAILURE() << "the chunk does not bloat";
        return nullptr;
    }
    Props* props = PropsImport(MAP_RECT, bloated.Count(), bloated.Ptr(), names.c_str(), 0);
    EXPECT_NE(props, nullptr);
    return props;
}

// The props of one imported chunk, destroyed at the end.
class PropsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_props)
            PropsDestroy(m_props);
    }
    void Load(const PropsWriterChunk& chunk,
              const std::u16string& names = PropsTestNames({u"tree.mdl"})) {
        m_props = PropsTestImport(chunk, names);
        ASSERT_NE(m_props, nullptr);
    }

    Props* m_props = nullptr;
};
