// TGA, PSD and JPEG files as an independent reader sees them, the JPEG files made by the imaging
// library stand-in loaded at run time.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// RGB bytes of a file as the independent reader decodes it; empty when it refuses the file.
std::vector<uint8_t> StbRgb(const TArray<uint8_t>& file, Coord2u dims) {
    // The caller's dims are checked against the decoded size, and a mismatch also gives an empty
    // result. Tests therefore assert the byte count before indexing, so a refused file or a wrong
    // size stops them there.
    int width, height, channels;
    // The final 3 makes the reader return three bytes per pixel whether or not the file stores
    // alpha, so one comparison serves both formats.
    uint8_t* pixels =
        stbi_load_from_memory(file.Ptr(), int(file.Count()), &width, &height, &channels, 3);
    std::vector<uint8_t> rgb;
    if (pixels && width == int(dims.x) && height == int(dims.y))
        rgb.assign(pixels, pixels + size_t(width) * height * 3);
    stbi_image_free(pixels);
    return rgb;
}

// A path of this system for a POSIX one.
std::u16string WinPath(const char* posix) {
    // Characters are widened one by one, so only ASCII paths come through intact: "/a/b" becomes
    // "Z:\a\b".
    std::u16string path = u"Z:";
    for (const char* c = posix; *c; ++c)
        path += *c == '/' ? u'\\' : char16_t(*c);
    return path;
}

class ImgJpegStb : public testing::Test {
protected:
    void SetUp() override { ImgJpegResetLibrary(m_path.c_str()); }
    void TearDown() override { ImgJpegResetLibrary(u"gdiplus.dll"); }
    std::u16string m_path = WinPath(QV_GDIPLUS_PATH);
};

}   // namespace

TEST(ImgFileStb, WrittenTgaAndPsdReadAlike) {
    const Coord2u dims = {13, 7};
    std::vector<uint32_t> argb(dims.x * dims.y);
    // The last product, 90 * 0x030917, carries into bit 24. The alpha of 0xff already has that bit
    // set, so every pixel stays opaque.
    for (uint32_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xff000000 | (i * 0x030917);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
    for (const char16_t* name : {u"a.tga", u"a.psd"}) {
        for (uint32_t format : {GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888}) {
            SCOPED_TRACE(format);
            uint8_t** bits = GrImageAlloc(format, dims, 1, nullptr);
            GrImageBlt(bits, nullptr, format, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
            TArray<uint8_t> file;
            ASSERT_EQ(GrImageWrite(&file, name, bits, nullptr, format, dims, 1), 1);
            GrImageFree(bits);
            std::vector<uint8_t> rgb = StbRgb(file, dims);
            ASSERT_EQ(rgb.size(), argb.size() * 3);
            for (uint32_t i = 0; i < argb.size(); ++i) {
                uint32_t got =
                    (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
                // Both formats keep eight bits per channel and neither file type is lossy here, so
                // the match must be exact.
                EXPECT_EQ(got, argb[i] & 0xffffff) << "pixel " << i;
            }
        }
    }
}

TEST_F(ImgJpegStb, SmoothImageDecodesCloseToTheOriginal) {
    const Coord2u dims = {64, 48};
    std::vector<uint32_t> xrgb(dims.x * dims.y);
    // The peaks are 252, 235 and 238, so no channel wraps and the gradients stay smooth. The top
    // byte 0x55 is filler that the XRGB write has to ignore.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            xrgb[y * dims.x + x] = ImgArgb(0x55, x * 4, y * 5, 128 + (x + y));
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(xrgb.data())};
    TArray<uint8_t> file;
    // The same pixels labelled as ARGB are refused: the result depends on the format, not on the
    // alpha values.
    EXPECT_EQ(GrImageWrite(&file, u"a.jpg", bits, nullptr, GR_FORMAT_ARGB_8888, dims, 1), 0);
    // The stand-in writes in 1 KiB pieces: several of them make the whole file.
    ASSERT_EQ(GrImageWrite(&file, u"a.jpg", bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1), 1);
    EXPECT_GT(file.Count(), 1024u);
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_EQ(file[0], 0xff);
    EXPECT_EQ(file[1], 0xd8);
    std::vector<uint8_t> rgb = StbRgb(file, dims);
    ASSERT_EQ(rgb.size(), xrgb.size() * 3);
    double squares = 0;
    for (uint32_t i = 0; i < xrgb.size(); ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            double diff = double(rgb[3 * i + c]) - double((xrgb[i] >> (16 - 8 * c)) & 0xff);
            squares += diff * diff;
        }
    // The mean runs over 64 * 48 * 3 = 9216 samples. The limit of 38 dB allows a mean squared
    // error of about 10.3, or roughly 3 levels per sample.
    double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (xrgb.size() * 3)));
    EXPECT_GE(psnr, 38.0);
}

TEST_F(ImgJpegStb, MissingLibraryRefusesEveryWrite) {
    // Replaces the path that SetUp chose; TearDown still restores the usual name.
    ImgJpegResetLibrary(u"Z:\\no\\such\\folder\\gdiplus.dll");
    uint32_t pixel = 0;
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(&pixel)};
    TArray<uint8_t> file;
    // The second attempt checks that a failed load is still refused when the writer is called
    // again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(GrImageWrite(&file, u"a.jpg", bits, nullptr, GR_FORMAT_XRGB_8888, {1, 1}, 1), 0);
    EXPECT_EQ(file.Count(), 0u);
}
