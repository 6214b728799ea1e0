// base/testing/TestGolden.h: what a drawing test compares with a committed golden PNG, and how.
// One rule for every test: each channel within TEST_GOLDEN_TOLERANCE of the golden, on all pixels
// but at most one in TEST_GOLDEN_PIXELS_PER_OUTLIER. Test programs only (target qv_golden, on
// libpng); call from the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Rows from the top, 4 bytes a pixel: red, green, blue, alpha.
struct TestImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The largest side either way: a file that claims more is refused before anything is allocated
// for it.
constexpr uint32_t TEST_IMAGE_MAX_SIDE = 8192;

// The largest difference of a channel that still counts as the same pixel: what rounding in a
// blend or a filter may move.
constexpr uint32_t TEST_GOLDEN_TOLERANCE = 4;
// Pixels beyond the tolerance allowed: one in this many (none in a smaller image). A full screen
// may keep a blinking caret or the glint running round a chosen card in another phase (a few
// hundred pixels); a small frame's few stray pixels are less than a changed glyph.
constexpr uint32_t TEST_GOLDEN_PIXELS_PER_OUTLIER = 1000;

// A captured frame of 32-bit pixels (0xAARRGGBB, rows from the top) as an opaque image: what the
// frame's alpha holds is not part of what it shows.
TestImage TestImageFromXrgb(const uint32_t* pixels, uint32_t width, uint32_t height);

// Reads a PNG file of any colour type as RGBA; false (with the reason in *error) when the file is
// missing, is no PNG, is damaged or is larger than TEST_IMAGE_MAX_SIDE on a side.
bool TestPngRead(const std::filesystem::path& path, TestImage* image, std::string* error);
// Writes the image as an 8-bit RGBA PNG; false when the file cannot be written or the image's
// pixels do not fill its size.
bool TestPngWrite(const std::filesystem::path& path, const TestImage& image);

// How an image differs from its golden.
struct TestImageDifference {
    bool sameSize = false;
    uint64_t pixels = 0;      // of the golden
    uint64_t differing = 0;   // pixels with any channel beyond the tolerance
    uint32_t largest = 0;     // the largest channel difference seen
    uint32_t firstX = 0;      // the first differing pixel, in reading order
    uint32_t firstY = 0;
};

// Compares every channel of every pixel (alpha too). With diff, it also makes the difference
// image: the golden faded to a quarter, with every pixel beyond the tolerance in bright red.
TestImageDifference TestImageCompare(const TestImage& golden, const TestImage& actual,
                                     TestImage* diff);
// Whether the difference keeps within the rule.
bool TestImageMatches(const TestImageDifference& difference);

// Where TestGoldenMatches writes what it saw: a folder of the build tree.
std::filesystem::path TestGoldenOutputDir();

// The image must match the golden PNG file. With QV_UPDATE_GOLDEN=1 in the environment a golden
// that is missing or does not match is rewritten from the image instead, and the check passes (a
// matching golden is left as it is). On a mismatch the image and the difference image go to
// outputDir, at the golden's path below the source tree with ".actual.png" and ".diff.png" for its
// extension; the failure names the golden and both files.
testing::AssertionResult TestGoldenMatches(
    const TestImage& actual, const std::filesystem::path& golden,
    const std::filesystem::path& outputDir = TestGoldenOutputDir());
