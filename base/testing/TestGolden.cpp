// PNG files through libpng's simplified interface, which reports a damaged file as an error
// instead of jumping out of the caller.
#include "base/testing/TestGolden.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and sets alpha to opaque
// whatever the top byte holds: 0x00FF8040 becomes 255, 128, 64, 255. The rows must follow each
// other without padding.
TestImage TestImageFromXrgb(const uint32_t* pixels, uint32_t width, uint32_t height) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        image.rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
        image.rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        image.rgba[i * 4 + 2] = uint8_t(pixels[i]);
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

// Reads in libpng's two steps, the header and then the pixels, with the size check between them.
// On failure the error text is set and the image is left untouched.
bool TestPngRead(const std::filesystem::path& path, TestImage* image, std::string* error) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    // Checked before the pixel buffer is allocated, so that a header claiming a huge size cannot
    // ask for the memory.
    if (!png.width || !png.height || png.width > TEST_IMAGE_MAX_SIDE ||
        png.height > TEST_IMAGE_MAX_SIDE) {
        *error = "image of " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                 " pixels refused";
        png_image_free(&png);
        return false;
    }
    // Makes libpng convert whatever the file stores to 8-bit RGBA. It must come before
    // PNG_IMAGE_SIZE, which works out the byte count from the format.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    image->width = png.width;
    image->height = png.height;
    image->rgba = std::move(pixels);
    return true;
}

bool TestPngWrite(const std::filesystem::path& path, const TestImage& image) {
    // libpng takes only a pointer to the pixels, so a vector shorter than its width and height
    // claim would be read past its end.
    if (!image.width || !image.height || image.width > TEST_IMAGE_MAX_SIDE ||
        image.height > TEST_IMAGE_MAX_SIDE ||
        image.rgba.size() != size_t(image.width) * image.height * 4)
        return false;
    // A failure here needs no report of its own: without the directory the write below fails and
    // returns false.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    bool written = png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr);
    png_image_free(&png);
    return written;
}

// Counts the pixels that differ beyond the tolerance and, if asked, paints them red over a
// darkened golden. When the sizes differ, every golden pixel counts as differing and the diff
// stays all zeros.
TestImageDifference TestImageCompare(const TestImage& golden, const TestImage& actual,
                                     TestImage* diff) {
    TestImageDifference result;
    result.pixels = uint64_t(golden.width) * golden.height;
    // The byte counts are checked along with the sides, because the loop below indexes both
    // vectors by the golden's pixel count.
    result.sameSize = golden.width == actual.width && golden.height == actual.height &&
                      golden.rgba.size() == result.pixels * 4 &&
                      actual.rgba.size() == golden.rgba.size();
    if (diff) {
        diff->width = golden.width;
        diff->height = golden.height;
        diff->rgba.assign(golden.rgba.size(), 0);
    }
    if (!result.sameSize) {
        result.differing = result.pixels;
        return result;
    }
    for (uint64_t pixel = 0; pixel < result.pixels; ++pixel) {
        const uint8_t* want = &golden.rgba[pixel * 4];
        const uint8_t* got = &actual.rgba[pixel * 4];
        uint32_t largest = 0;
        for (int channel = 0; channel < 4; ++channel)
            largest = std::max(largest, uint32_t(std::abs(int(want[channel]) - int(got[channel]))));
        // Taken over all pixels, so it also shows differences that stay within the tolerance.
        result.largest = std::max(result.largest, largest);
        const bool differs = largest > TEST_GOLDEN_TOLERANCE;
        // The count is 0 only at the first outlier, so the position is stored once, in row order:
        // pixel 25 of an image 10 wide gives x 5 and y 2.
        if (differs && !result.differing++) {
            result.firstX = uint32_t(pixel % golden.width);
            result.firstY = uint32_t(pixel / golden.width);
        }
        if (diff) {
            uint8_t* out = &diff->rgba[pixel * 4];
            if (differs) {
                out[0] = 255;
                out[1] = out[2] = 0;
            } else {
                // A quarter of the golden's brightness shows where things stand.
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = uint8_t(want[channel] / 4);
            }
            out[3] = 255;
        }
    }
    return result;
}

bool TestImageMatches(const TestImageDifference& difference) {
    // An image of no pixels does not match. Multiplying avoids the rounding of a division: if the
    // constant were 1000, an image of 1999 pixels could have one outlier but not two.
    return difference.sameSize && difference.pixels &&
           difference.differing * TEST_GOLDEN_PIXELS_PER_OUTLIER <= difference.pixels;
}

std::filesystem::path TestGoldenOutputDir() {
    return QV_GOLDEN_OUTPUT_DIR;
}

// The golden's path below the source tree (only its name when it lies elsewhere), with another
// extension.
static std::filesystem::path TestGoldenOutputPath(const std::filesystem::path& golden,
                                                  const std::filesystem::path& outputDir,
                                                  const char* extension) {
    std::filesystem::path below =
        golden.lexically_normal().lexically_relative(QV_GOLDEN_SOURCE_DIR);
    // The relative path is empty when none can be formed and starts with ".." for a golden outside
    // the source tree; joined as it is, the latter would lead out of the output directory.
    if (below.empty() || *below.begin() == "..")
        below = golden.filename();
    // Only the last extension goes: "a.png" becomes "a.actual.png".
    below.replace_extension(extension);
    return outputDir / below;
}

testing::AssertionResult TestGoldenMatches(const TestImage& actual,
                                           const std::filesystem::path& golden,
                                           const std::filesystem::path& outputDir) {
    TestImage want;
    std::string error;
    const bool read = TestPngRead(golden, &want, &error);
    TestImage diff;
    // This also runs when the golden could not be read; the result is then not used, since each
    // later use of it depends on read.
    const TestImageDifference difference = TestImageCompare(want, actual, &diff);
    if (read && TestImageMatches(difference))
        return testing::AssertionSuccess();

    // Reached only after a mismatch or a failed read, so a golden that matches within the
    // tolerance is not rewritten. Only the exact value "1" turns the update on, and the check then
    // succeeds with the new golden.
    const char* update = getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!TestPngWrite(golden, actual))
            return testing::AssertionFailure()
                   << "the golden " << golden << " could not be written";
        printf("[ golden ] rewrote %s: look at it before committing it\n", golden.c_str());
        return testing::AssertionSuccess();
    }

    const std::filesystem::path actualPath = TestGoldenOutputPath(golden, outputDir, ".actual.png");
    const std::filesystem::path diffPath = TestGoldenOutputPath(golden, outputDir, ".diff.png");
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!read) {
        failure << "the golden " << golden << " cannot be read (" << error
                << "); QV_UPDATE_GOLDEN=1 writes it";
    } else if (!difference.sameSize) {
        failure << "the image is " << actual.width << " x " << actual.height << ", the golden "
                << golden << " " << want.width << " x " << want.height;
    } else {
        failure << "the image differs from the golden " << golden << ": " << difference.differing
                << " of " << difference.pixels << " pixels beyond " << TEST_GOLDEN_TOLERANCE
                << ", the first at (" << difference.firstX << ", " << difference.firstY
                << "), largest difference " << difference.largest;
    }
    failure << "\n  actual: " << actualPath.string();
    // A failed write is added to the message, so that the mismatch itself is still reported.
    if (!TestPngWrite(actualPath, actual))
        failure << " (could not be written)";
    // With an unread golden or another size the diff holds no comparison, so no file is written
    // for it.
    if (read && difference.sameSize) {
        failure << "\n  difference: " << diffPath.string();
        if (!TestPngWrite(diffPath, diff))
            failure << " (could not be written)";
    }
    return failure;
}
