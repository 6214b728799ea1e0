// The golden-image comparison every end-to-end test relies on: a frame that differs must fail
// and be kept for a person to look at, never pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/gr/tests/e2e/support/GrGolden.h"

TEST(GrGolden, AMissingImageIsWrittenOnceAndADifferingFrameIsKeptAside) {
    const std::filesystem::path scratch =
        std::filesystem::path(testing::TempDir()) / ("gr-golden-" + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    const std::filesystem::path golden = scratch / "golden", actual = scratch / "actual";
    constexpr Coord2u dims = {4, 2};
    std::vector<uint32_t> pixels = {0xFF000000, 0xFF112233, 0xFF445566, 0xFF778899,
                                    0xFFAABBCC, 0xFFDDEEFF, 0xFF102030, 0xFF405060};

    EXPECT_FALSE(GrGoldenMatches(pixels, dims, golden, actual, "frame.bmp"));
    EXPECT_TRUE(std::filesystem::exists(golden / "frame.bmp"));
    EXPECT_TRUE(GrGoldenMatches(pixels, dims, golden, actual, "frame.bmp"));
    EXPECT_FALSE(std::filesystem::exists(actual / "frame.bmp"));

    // Alpha is not part of the frame; one colour channel of one pixel is.
    pixels[0] = 0x00000000;
    EXPECT_TRUE(GrGoldenMatches(pixels, dims, golden, actual, "frame.bmp"));
    pixels[5] ^= 1;
    testing::AssertionResult differ = GrGoldenMatches(pixels, dims, golden, actual, "frame.bmp");
    EXPECT_FALSE(differ);
    EXPECT_NE(std::string(differ.message()).find("1 pixels differ, the first at (1, 1)"),
              std::string::npos)
        << differ.message();
    EXPECT_TRUE(std::filesystem::exists(actual / "frame.bmp"));

    // A golden image of another size never matches.
    EXPECT_FALSE(GrGoldenMatches(pixels, {2, 4}, golden, actual, "frame.bmp"));
    std::filesystem::remove_all(scratch);
}
