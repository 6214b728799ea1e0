// The screenshots' PNG files and their comparison with a golden image.
#include "tests/shots/ShotPng.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/testing/Testing.h"

namespace {

ShotImage Gradient(uint32_t width, uint32_t height) {
    ShotImage image;
    image.width = width;
    image.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            image.rgba.push_back(uint8_t(x * 7));
            image.rgba.push_back(uint8_t(y * 13));
            image.rgba.push_back(uint8_t(x ^ y));
            image.rgba.push_back(uint8_t(255 - x));
        }
    }
    return image;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG's 32-bit big-endian word at `at`, rewritten.
void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Gives the file another width in its header, with the header's check sum mended so that only
// the size can refuse it.
void SetWidth(std::vector<uint8_t>* bytes, uint32_t width) {
    PutWord(bytes, 16, width);
    uint32_t crc = 0xffffffff;
    for (size_t i = 12; i < 29; ++i) {   // the chunk's type and its 13 bytes of data
        crc ^= (*bytes)[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    PutWord(bytes, 29, ~crc);
}

TEST(ShotPngTest, ImageSurvivesWriteAndReadExactly) {
    CTestScratch scratch;
    const std::string path = scratch.Posix("a.png").string();
    const ShotImage image = Gradient(37, 5);   // an odd width: rows are not padded
    ASSERT_TRUE(ShotPngWrite(path, image));
    ShotImage back;
    std::string error;
    ASSERT_TRUE(ShotPngRead(path, &back, &error)) << error;
    EXPECT_EQ(back.width, 37u);
    EXPECT_EQ(back.height, 5u);
    EXPECT_EQ(back.rgba, image.rgba);

    // An image whose pixels do not fill its size is not written.
    ShotImage cut = image;
    cut.rgba.pop_back();
    EXPECT_FALSE(ShotPngWrite(scratch.Posix("cut.png").string(), cut));
    EXPECT_FALSE(ShotPngWrite(scratch.Posix("none.png").string(), ShotImage{}));
}

// Files from the tree are checked before anything is allocated for them.
TEST(ShotPngTest, MissingDamagedAndOversizedFilesAreRefused) {
    CTestScratch scratch;
    const std::string good = scratch.Posix("good.png").string();
    ASSERT_TRUE(ShotPngWrite(good, Gradient(16, 16)));
    const std::vector<uint8_t> bytes = ReadBytes(good);

    std::vector<uint8_t> notPng(bytes.begin(), bytes.end());
    notPng[1] = 'X';
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> huge = bytes;
    SetWidth(&huge, SHOT_MAX_SIDE + 1);
    std::vector<uint8_t> giant = bytes;
    SetWidth(&giant, 0x7fffffff);
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    for (const Case& c : {Case{"not a PNG", notPng}, Case{"truncated", truncated},
                          Case{"too wide", huge}, Case{"absurd width", giant}}) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Posix("bad.png").string();
        WriteBytes(path, c.content);
        ShotImage image;
        std::string error;
        EXPECT_FALSE(ShotPngRead(path, &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.rgba.empty());
    }
    ShotImage image;
    std::string error;
    EXPECT_FALSE(ShotPngRead(scratch.Posix("missing.png").string(), &image, &error));
}

// Every channel within the tolerance on 99.9 % of the pixels matches; the difference image
// marks exactly the pixels beyond it.
TEST(ShotPngTest, ComparisonCountsPixelsBeyondTheToleranceInAnyChannel) {
    const ShotImage golden = Gradient(100, 20);   // 2000 pixels: 2 may differ at 99.9 %
    struct Case {
        const char* name;
        uint32_t changed;   // pixels changed, one channel each
        int by;             // how much
        uint32_t channel;
        bool matches;
    };
    for (const Case& c : {Case{"identical", 0, 0, 0, true}, Case{"all within 4", 2000, 4, 1, true},
                          Case{"two beyond", 2, 5, 0, true}, Case{"three beyond", 3, 5, 2, false},
                          Case{"alpha counts", 3, 40, 3, false}}) {
        SCOPED_TRACE(c.name);
        ShotImage actual = golden;
        for (uint32_t i = 0; i < c.changed; ++i) {
            uint8_t& value = actual.rgba[size_t(i) * 4 + c.channel];
            value = uint8_t(value >= 128 ? value - c.by : value + c.by);
        }
        ShotImage diff;
        ShotDifference difference = ShotCompare(golden, actual, 4, &diff);
        EXPECT_TRUE(difference.sameSize);
        EXPECT_EQ(difference.pixels, 2000u);
        EXPECT_EQ(difference.differing, c.by > 4 ? c.changed : 0u);
        EXPECT_EQ(difference.largest, c.changed ? uint32_t(c.by) : 0u);
        EXPECT_EQ(ShotMatches(difference, 0.999), c.matches);
        ASSERT_EQ(diff.rgba.size(), golden.rgba.size());
        uint32_t red = 0;
        for (size_t p = 0; p < 2000; ++p)
            red += diff.rgba[p * 4] == 255 && diff.rgba[p * 4 + 1] == 0 ? 1 : 0;
        EXPECT_EQ(red, difference.differing);
    }

    // Another size never matches, however alike the pixels.
    ShotDifference other = ShotCompare(golden, Gradient(100, 19), 4, nullptr);
    EXPECT_FALSE(other.sameSize);
    EXPECT_FALSE(ShotMatches(other, 0.0));
}

}   // namespace
