// The golden comparison every drawing test relies on: PNG files read and written exactly, one
// tolerance rule, the update switch, and what a mismatch leaves for a person to look at.
#include "base/testing/TestGolden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/Testing.h"

namespace fs = std::filesystem;

namespace {

TestImage Gradient(uint32_t width, uint32_t height) {
    TestImage image;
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

// Moves one channel of the first `count` pixels by `by`, away from the nearer end.
void Change(TestImage* image, uint32_t count, int by, uint32_t channel) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t& value = image->rgba[size_t(i) * 4 + channel];
        value = uint8_t(value >= 128 ? value - by : value + by);
    }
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

TEST(TestGolden, ImageSurvivesWriteAndReadExactly) {
    CTestScratch scratch;
    const fs::path path = scratch.Posix("a.png");
    const TestImage image = Gradient(37, 5);   // an odd width: rows are not padded
    ASSERT_TRUE(TestPngWrite(path, image));
    TestImage back;
    std::string error;
    ASSERT_TRUE(TestPngRead(path, &back, &error)) << error;
    EXPECT_EQ(back.width, 37u);
    EXPECT_EQ(back.height, 5u);
    EXPECT_EQ(back.rgba, image.rgba);

    // An image whose pixels do not fill its size is not written.
    TestImage cut = image;
    cut.rgba.pop_back();
    EXPECT_FALSE(TestPngWrite(scratch.Posix("cut.png"), cut));
    EXPECT_FALSE(TestPngWrite(scratch.Posix("none.png"), TestImage{}));
}

// A frame's alpha is not what it shows: every pixel comes out opaque, red from bits 16 to 23.
TEST(TestGolden, AFrameBecomesAnOpaqueImage) {
    const uint32_t frame[2] = {0x00112233, 0x80A0B0C0};
    const TestImage image = TestImageFromXrgb(frame, 2, 1);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{0x11, 0x22, 0x33, 255, 0xA0, 0xB0, 0xC0, 255}));
}

// Files from the tree are checked before anything is allocated for them.
TEST(TestGolden, MissingDamagedAndOversizedFilesAreRefused) {
    CTestScratch scratch;
    ASSERT_TRUE(TestPngWrite(scratch.Posix("good.png"), Gradient(16, 16)));
    const std::vector<uint8_t> bytes = scratch.Read("good.png");

    std::vector<uint8_t> notPng = bytes;
    notPng[1] = 'X';
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> huge = bytes;
    SetWidth(&huge, TEST_IMAGE_MAX_SIDE + 1);
    std::vector<uint8_t> giant = bytes;
    SetWidth(&giant, 0x7fffffff);
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    for (const Case& c : {Case{"not a PNG", notPng}, Case{"truncated", truncated},
                          Case{"too wide", huge}, Case{"absurd width", giant}}) {
        SCOPED_TRACE(c.name);
        scratch.Write("bad.png", c.content);
        TestImage image;
        std::string error;
        EXPECT_FALSE(TestPngRead(scratch.Posix("bad.png"), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.rgba.empty());
    }
    TestImage image;
    std::string error;
    EXPECT_FALSE(TestPngRead(scratch.Posix("missing.png"), &image, &error));
}

// Every channel within the tolerance, on all pixels but one in a thousand; the difference image
// marks exactly the pixels beyond it.
TEST(TestGolden, ComparisonCountsPixelsBeyondTheToleranceInAnyChannel) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint32_t changed;   // pixels changed, one channel each
        int by;             // how much
        uint32_t channel;
        bool matches;
    };
    for (const Case& c : {
             Case{"identical", 100, 20, 0, 0, 0, true},
             Case{"all within the tolerance", 100, 20, 2000, 4, 1, true},
             Case{"two beyond in 2000", 100, 20, 2, 5, 0, true},
             Case{"three beyond in 2000", 100, 20, 3, 5, 2, false},
             Case{"alpha counts", 100, 20, 3, 40, 3, false},
             Case{"one beyond in a small image", 16, 16, 1, 5, 1, false},
             Case{"one within in a small image", 16, 16, 1, 4, 1, true},
         }) {
        SCOPED_TRACE(c.name);
        const TestImage golden = Gradient(c.width, c.height);
        TestImage actual = golden;
        Change(&actual, c.changed, c.by, c.channel);
        TestImage diff;
        const TestImageDifference difference = TestImageCompare(golden, actual, &diff);
        const uint64_t pixels = uint64_t(c.width) * c.height;
        EXPECT_TRUE(difference.sameSize);
        EXPECT_EQ(difference.pixels, pixels);
        EXPECT_EQ(difference.differing, c.by > 4 ? c.changed : 0u);
        EXPECT_EQ(difference.largest, c.changed ? uint32_t(c.by) : 0u);
        EXPECT_EQ(TestImageMatches(difference), c.matches);
        ASSERT_EQ(diff.rgba.size(), golden.rgba.size());
        uint32_t red = 0;
        for (size_t p = 0; p < pixels; ++p)
            red += diff.rgba[p * 4] == 255 && diff.rgba[p * 4 + 1] == 0 ? 1 : 0;
        EXPECT_EQ(red, difference.differing);
    }

    // Another size never matches, however alike the pixels.
    const TestImageDifference other =
        TestImageCompare(Gradient(100, 20), Gradient(100, 19), nullptr);
    EXPECT_FALSE(other.sameSize);
    EXPECT_FALSE(TestImageMatches(other));
}

// QV_UPDATE_GOLDEN as the test sets it, and as it was before afterwards.
class TestGoldenFiles : public testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv("QV_UPDATE_GOLDEN"))
            m_saved = value;
        unsetenv("QV_UPDATE_GOLDEN");
    }
    void TearDown() override {
        if (m_saved)
            setenv("QV_UPDATE_GOLDEN", m_saved->c_str(), 1);
        else
            unsetenv("QV_UPDATE_GOLDEN");
    }

    CTestScratch m_scratch;
    std::optional<std::string> m_saved;
};

TEST_F(TestGoldenFiles, AMismatchNamesTheGoldenAndLeavesTheImageAndItsDifferenceAside) {
    const fs::path golden = m_scratch.Posix("golden") / "frame.png";
    const fs::path out = m_scratch.Posix("out");
    const TestImage image = Gradient(16, 16);
    ASSERT_TRUE(TestPngWrite(golden, image));
    EXPECT_TRUE(TestGoldenMatches(image, golden, out));
    EXPECT_FALSE(fs::exists(out));

    TestImage within = image;
    Change(&within, 256, 4, 0);
    EXPECT_TRUE(TestGoldenMatches(within, golden, out));

    TestImage beyond = image;
    Change(&beyond, 1, 5, 2);
    const testing::AssertionResult differ = TestGoldenMatches(beyond, golden, out);
    EXPECT_FALSE(differ);
    const std::string message = differ.message();
    for (const fs::path& named : {golden, out / "frame.actual.png", out / "frame.diff.png"}) {
        EXPECT_NE(message.find(named.string()), std::string::npos) << named << "\n" << message;
        EXPECT_TRUE(fs::exists(named)) << named;
    }
    EXPECT_NE(message.find("1 of 256 pixels beyond 4, the first at (0, 0)"), std::string::npos)
        << message;
    TestImage written;
    std::string error;
    ASSERT_TRUE(TestPngRead(out / "frame.actual.png", &written, &error)) << error;
    EXPECT_EQ(written.rgba, beyond.rgba);
    // Nothing is written beside the golden, and the golden stays as it was.
    EXPECT_EQ(std::distance(fs::directory_iterator(golden.parent_path()), {}), 1);
    ASSERT_TRUE(TestPngRead(golden, &written, &error)) << error;
    EXPECT_EQ(written.rgba, image.rgba);

    // Another size fails and keeps the image, with no difference image to make.
    fs::remove_all(out);
    const testing::AssertionResult size = TestGoldenMatches(Gradient(16, 8), golden, out);
    EXPECT_FALSE(size);
    EXPECT_TRUE(fs::exists(out / "frame.actual.png"));
    EXPECT_FALSE(fs::exists(out / "frame.diff.png"));
}

// A golden of the source tree leaves what the test saw at its own path below the output folder,
// which is the build tree's: never beside the golden.
TEST_F(TestGoldenFiles, AMissingGoldenFailsAndItsImageGoesBelowTheOutputFolder) {
    const fs::path golden =
        fs::path(QV_GOLDEN_TEST_SOURCE_DIR) / "engine" / "none" / "golden" / "never.png";
    ASSERT_FALSE(fs::exists(golden.parent_path()));
    const testing::AssertionResult missing =
        TestGoldenMatches(Gradient(4, 4), golden, m_scratch.Folder());
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("QV_UPDATE_GOLDEN=1"), std::string::npos)
        << missing.message();
    EXPECT_TRUE(fs::exists(m_scratch.Posix("engine/none/golden/never.actual.png")));
    EXPECT_FALSE(fs::exists(golden.parent_path()));

    const fs::path output = TestGoldenOutputDir().lexically_normal();
    const fs::path build = fs::path(QV_GOLDEN_TEST_BUILD_DIR).lexically_normal();
    EXPECT_EQ(output.lexically_relative(build).begin()->string(), "golden-actual") << output;
}

TEST_F(TestGoldenFiles, TheUpdateSwitchWritesAMissingOrDifferingGoldenAndKeepsAMatchingOne) {
    const fs::path golden = m_scratch.Posix("golden") / "frame.png";
    const fs::path out = m_scratch.Posix("out");
    setenv("QV_UPDATE_GOLDEN", "1", 1);
    const TestImage first = Gradient(8, 8);
    EXPECT_TRUE(TestGoldenMatches(first, golden, out));
    TestImage read;
    std::string error;
    ASSERT_TRUE(TestPngRead(golden, &read, &error)) << error;
    EXPECT_EQ(read.rgba, first.rgba);

    TestImage changed = first;
    Change(&changed, 1, 60, 0);
    EXPECT_TRUE(TestGoldenMatches(changed, golden, out));
    ASSERT_TRUE(TestPngRead(golden, &read, &error)) << error;
    EXPECT_EQ(read.rgba, changed.rgba);

    // Within the tolerance the golden keeps its pixels.
    TestImage near = changed;
    Change(&near, 64, 1, 1);
    EXPECT_TRUE(TestGoldenMatches(near, golden, out));
    ASSERT_TRUE(TestPngRead(golden, &read, &error)) << error;
    EXPECT_EQ(read.rgba, changed.rgba);
    EXPECT_FALSE(fs::exists(out));

    // Without the switch the new golden is what is compared.
    unsetenv("QV_UPDATE_GOLDEN");
    EXPECT_TRUE(TestGoldenMatches(changed, golden, out));
    EXPECT_FALSE(TestGoldenMatches(first, golden, out));
}

}   // namespace
