// PNG files through libpng's simplified interface, which reports a damaged file as an error
// instead of jumping out of the caller.
#include "tests/shots/ShotPng.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>

// Moves RGBA images to and from PNG files and measures how far a screenshot strays from its golden
// image. Reading and writing share one size limit and the same tightly packed 4-byte layout, so a
// written image reads back byte for byte. ShotCompare turns two such images into counts, and
// ShotMatches turns those counts into a verdict.
bool ShotPngRead(const std::string& path, ShotImage* image, std::string* error) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    // Only the header has been read here. The limit caps the buffer below at 8192 * 8192 * 4
    // bytes, 256 MiB.
    if (!png.width || !png.height || png.width > SHOT_MAX_SIDE || png.height > SHOT_MAX_SIDE) {
        *error = "image of " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                 " pixels refused";
        png_image_free(&png);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which derives the byte count from it; libpng converts
    // other colour types to it.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    // The caller's image is touched only from here on, so a failed read leaves it as it was.
    image->width = png.width;
    image->height = png.height;
    image->rgba = std::move(pixels);
    return true;
}

bool ShotPngWrite(const std::string& path, const ShotImage& image) {
    if (!image.width || !image.height || image.width > SHOT_MAX_SIDE ||
        image.height > SHOT_MAX_SIDE || image.rgba.size() != size_t(image.width) * image.height * 4)
        return false;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    bool written = png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr);
    png_image_free(&png);
    return written;
}

ShotDifference ShotCompare(const ShotImage& golden, const ShotImage& actual, uint32_t tolerance,
                           ShotImage* diff) {
    ShotDifference result;
    result.pixels = uint64_t(golden.width) * golden.height;
    // The buffer lengths count too: the loop below indexes both by golden's pixel count.
    result.sameSize = golden.width == actual.width && golden.height == actual.height &&
                      golden.rgba.size() == result.pixels * 4 &&
                      actual.rgba.size() == golden.rgba.size();
    if (diff) {
        diff->width = golden.width;
        diff->height = golden.height;
        diff->rgba.assign(golden.rgba.size(), 0);
    }
    if (!result.sameSize) {
        // Every golden pixel counts as differing, while largest stays 0 and diff stays all zero.
        result.differing = result.pixels;
        return result;
    }
    for (uint64_t pixel = 0; pixel < result.pixels; ++pixel) {
        const uint8_t* want = &golden.rgba[pixel * 4];
        const uint8_t* got = &actual.rgba[pixel * 4];
        uint32_t largest = 0;
        for (int channel = 0; channel < 4; ++channel)
            largest = std::max(largest, uint32_t(std::abs(int(want[channel]) - int(got[channel]))));
        result.largest = std::max(result.largest, largest);
        // The tolerance itself still passes: with 4, a difference of 4 is accepted and 5 is not.
        bool differs = largest > tolerance;
        result.differing += differs ? 1 : 0;
        if (diff) {
            uint8_t* out = &diff->rgba[pixel * 4];
            if (differs) {
                out[0] = 255;
                out[1] = out[2] = 0;
            } else {
                // A quarter of the golden pixel's brightness shows where things stand.
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = uint8_t(want[channel] / 4);
            }
            out[3] = 255;
        }
    }
    return result;
}

bool ShotMatches(const ShotDifference& difference, double minShare) {
    // An empty image never matches, which also keeps the division below from being 0 / 0.
    if (!difference.sameSize || !difference.pixels)
        return false;
    // With 2000 pixels, 2 differing give 0.999 and 3 give 0.9985, so a minShare of 0.999 admits
    // only the first.
    double within = double(difference.pixels - difference.differing) / double(difference.pixels);
    return within >= minShare;
}
