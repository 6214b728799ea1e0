// engine/map/terrain/tests/TrnTestSupport.h: what the terrain's and the map's tests share: a
// 64 x 64-cell terrain as the map writer makes it, and grounds of random coefficient blocks.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/TrnCodec.h"
#include "engine/map/terrain/TrnShadow.h"
#include "tools/map/TrnWriter.h"

// A 64 x 64-cell terrain as the map writer makes it, over the map rectangle that fits it.
struct CStripped {
    uint32_t dimsX = 64, dimsY = 64;
    std::vector<float> heights;
    std::vector<uint8_t> tiles, quarter, shadowImages, shadowMasks;
    uint8_t types[3] = {3, 17, 31}, values[3] = {0x85 & 0x7F, 30, 127};
    TrnStrippedTerrain input;
    TArray<uint8_t> bytes;
    TArray<float> decoded;

    // dims cells a side, or dims by rows when rows is given.
    explicit CStripped(uint32_t seed = 1, bool shadows = false, uint32_t dims = 64,
                       uint32_t rows = 0) {
        dimsX = dims;
        dimsY = rows ? rows : dims;
        std::mt19937 random(seed);
        heights.resize(dimsX * dimsY);
        for (uint32_t y = 0; y < dimsY; ++y)
            for (uint32_t x = 0; x < dimsX; ++x)
                heights[y * dimsX + x] = -900.0f +
                                         500.0f * std::sin(x * 0.2f) * std::cos(y * 0.13f) +
                                         float(random() % 1000) / 37.0f;
        tiles.resize(dimsX * dimsY);
        for (uint8_t& t : tiles)
            t = uint8_t(random() % 3);
        quarter.resize(dimsX / 4 * dimsY);
        for (uint8_t& q : quarter)
            q = uint8_t(random());
        input.dimsX = dimsX;
        input.dimsY = dimsY;
        input.heights = heights.data();
        input.tileIds = tiles.data();
        input.tileTypes = types;
        input.tileValues = values;
        input.tileCount = 3;
        input.quarterMap = quarter.data();
        if (shadows) {
            uint32_t blocks = dimsX / 32 * dimsY / 32;
            shadowImages.resize(blocks * SHADOW_IMAGE_BYTES);
            shadowMasks.resize(blocks * SHADOW_MASK_BYTES);
            for (uint8_t& b : shadowImages)
                b = random() % 8 ? 0 : uint8_t(random());
            for (uint8_t& b : shadowMasks)
                b = uint8_t(random());
            input.shadowImages = shadowImages.data();
            input.shadowMasks = shadowMasks.data();
        }
    }
    RectF Rect() const {
        float w = float(dimsX * 96) / 2, h = float(dimsY * 96) / 2;
        return {-w, -h, w, h};
    }
    void Write() {
        bytes.SetCount(0);
        ASSERT_TRUE(TrnWriteStripped(input, &bytes, &decoded));
    }
};

// The terrain's constant tables, built once for every test of the program.
inline void TrnTestTables() {
    static const bool built = [] {
        TrnTablesBuild1();
        TrnTablesBuild2();
        TrnTablesBuild3();
        return true;
    }();
    (void)built;
}

inline bool TrnTestBloat(const RectF& rect, const TArray<uint8_t>& stripped,
                         TArray<uint8_t>* bloated) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    bloated->SetCount(0);
    bool ok = TerrainBloat(rect, stripped.Count(), stripped.Ptr(), &progress, bloated);
    MsProgressFree(&progress);
    return ok;
}

inline Terrain* TrnTestImport(const RectF& rect, const TArray<uint8_t>& bloated, uint32_t flags = 0,
                              const char16_t* deps = u"") {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Terrain* terrain =
        TerrainCreateFromData(rect, flags, bloated.Count(), bloated.Ptr(), deps, &progress);
    MsProgressFree(&progress);
    return terrain;
}

// Writes the map, bloats it and imports the result; null (with a failure recorded) when any
// step fails.
inline Terrain* TrnTestOpen(CStripped* map, uint32_t flags = 0, const char16_t* deps = u"") {
    map->Write();
    TArray<uint8_t> bloated;
    EXPECT_TRUE(TrnTestBloat(map->Rect(), map->bytes, &bloated));
    return TrnTestImport(map->Rect(), bloated, flags, deps);
}

// Random coefficients for `blocks` blocks of 64 sub-blocks: dc terms well below the ground.
inline std::vector<int32_t> TrnTestCoefficients(uint32_t seed, uint32_t blocks) {
    std::mt19937 random(seed);
    std::vector<int32_t> coefficients(size_t(blocks) * 64 * 16);
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = i % 16 ? int32_t(random() % 1200) - 600 : int32_t(random() % 3000) - 2000;
    return coefficients;
}

// Every height of the terrain is the integer transform of its sub-block's coefficients.
inline void TrnTestExpectTransform(const Terrain* terrain, const std::vector<int32_t>& coefficients,
                                   uint32_t blocksX) {
    for (uint32_t block = 0; block < coefficients.size() / (64 * 16); ++block)
        for (uint32_t cell = 0; cell < 64; ++cell) {
            int32_t samples[16];
            TrnHeightTransform(&coefficients[(block * 64 + cell) * 16], samples);
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t x = block % blocksX * 32 + cell % 8 * 4 + i % 4;
                uint32_t y = block / blocksX * 32 + cell / 8 * 4 + i / 4;
                ASSERT_EQ(TrnMapGetHeight(terrain, x, y), float(samples[i])) << x << ", " << y;
            }
        }
}
