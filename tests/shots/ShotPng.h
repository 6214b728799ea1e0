// tests/shots/ShotPng.h: screenshots as RGBA images, read from and written to PNG files, and the
// comparison of a screenshot with its golden image. Test programs only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Rows from the top, 4 bytes a pixel: red, green, blue, alpha.
struct ShotImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The largest image either side accepts: a file that claims more is refused before anything is
// allocated for it.
constexpr uint32_t SHOT_MAX_SIDE = 8192;

// Reads a PNG file of any colour type as RGBA; false (with the reason in *error) when the file
// is missing, is no PNG, is damaged or is larger than SHOT_MAX_SIDE on a side.
bool ShotPngRead(const std::string& path, ShotImage* image, std::string* error);
// Writes the image as an 8-bit RGBA PNG; false when the file cannot be written or the image's
// pixels do not match its size.
bool ShotPngWrite(const std::string& path, const ShotImage& image);

// How a screenshot differs from its golden image.
struct ShotDifference {
    bool sameSize = false;
    uint64_t pixels = 0;      // of the golden image
    uint64_t differing = 0;   // pixels with any channel beyond the tolerance
    uint32_t largest = 0;     // the largest channel difference seen
};

// Compares every channel of every pixel (alpha too). With diff, it also makes the difference
// image: the golden image faded, with every differing pixel in bright red.
ShotDifference ShotCompare(const ShotImage& golden, const ShotImage& actual, uint32_t tolerance,
                           ShotImage* diff);
// Whether the share of pixels within the tolerance reaches minShare (0.999: 99.9 %).
bool ShotMatches(const ShotDifference& difference, double minShare);
