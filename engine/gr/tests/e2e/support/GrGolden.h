// engine/gr/tests/e2e/support/GrGolden.h: end-to-end tests compare what the device drew with a
// committed image. Test code only.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/Img.h"

// The frame (XRGB 8888, dims large) must equal goldenDir / name pixel for pixel. A missing image is
// written into goldenDir for a person to look at and commit; a differing frame is written to
// outputDir / name. Both fail.
testing::AssertionResult GrGoldenMatches(const std::vector<uint32_t>& pixels, Coord2u dims,
                                         const std::filesystem::path& goldenDir,
                                         const std::filesystem::path& outputDir, const char* name);

// Pieces of the tests' scenes, whose camera sits at the origin looking along +z.
// A device of the real back end on the software device, headless, with fresh counters and
// transforms, validated in windowed mode at size, and the camera's projection set (a vertical
// field of view of 1.5); null when it cannot be made.
HGrDevice GrGoldenOpenDevice(Coord2u size);
// A 4 x 4 ARGB texture of one level made of 2 x 2 blocks: blocks[by * 2 + bx].
HGrTexture GrGoldenBlockTexture(const uint32_t blocks[4]);
// A quad over rect at depth z, facing the camera, its normal towards it, v = 0 at the top; with a
// vertex colour when diffuse is non-zero.
HGrGeoset GrGoldenQuad(const RectF& rect, float z, uint32_t diffuse);
// A model of one geometry and material in the current view, placed by the identity.
HGrModel GrGoldenModel(HGrGeoset geoset, HGrMaterial material);

// A test on a device of GrGoldenOpenDevice. Handles given to Keep are released after the drawing
// queued on the device, newest first, and before the device.
class CGrGoldenTest : public testing::Test {
protected:
    explicit CGrGoldenTest(Coord2u size) : m_size(size) {}

    void SetUp() override {
        m_device = GrGoldenOpenDevice(m_size);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override;

    HHandle Keep(HHandle handle) {
        EXPECT_TRUE(handle);
        m_handles.push_back(handle);
        return handle;
    }

    Coord2u m_size;
    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};
