// The BMP writer's files as an independent reader sees them (a benchmark-only package: built
// when it is installed).
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <vector>

#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/ImgInt.h"

TEST(ImgBmpStb, IndependentReaderSeesTheSamePixels) {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | (i * 0x010307);
    struct Case {
        uint32_t format;
        const char16_t* name;
    };
    for (const Case& c : {Case{GR_FORMAT_XRGB_8888, u"a.bmp"}, Case{GR_FORMAT_RGB_888, u"b.bmp"},
                          Case{GR_FORMAT_RGB_565, u"c.bmp"}, Case{GR_FORMAT_RGB_555, u"d.bmp"},
                          Case{GR_FORMAT_P_8, u"e.bmp"}}) {   // that reader has no RLE8
        SCOPED_TRACE(c.format);
        const Coord2u dims = {13, 7};
        // ARGB pixels, converted into the format through the library's own blit.
        std::vector<uint32_t> argb(dims.x * dims.y);
        for (uint32_t i = 0; i < argb.size(); ++i)
            argb[i] =
                c.format == GR_FORMAT_P_8 ? palette[(i / 5) & 0xff] : 0xff000000 | (i * 0x030917);
        uint8_t** bits = GrImageAlloc(c.format, dims, 1, nullptr);
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
        if (c.format == GR_FORMAT_P_8) {
            for (uint32_t i = 0; i < argb.size(); ++i)
                bits[0][i] = uint8_t((i / 5) & 0xff);
        } else {
            GrImageBlt(bits, nullptr, c.format, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
        }
        TArray<uint8_t> file;
        ASSERT_EQ(GrImageWrite(&file, c.name, bits, palette.data(), c.format, dims, 1), 1);
        // What the library itself reads back, as ARGB.
        uint8_t** back;
        uint32_t format;
        ASSERT_EQ(GrImageRead(file.Count(), file.Ptr(), &back, nullptr, &format, nullptr, nullptr),
                  1);
        std::vector<uint32_t> ours(argb.size());
        uint8_t* oursLevels[1] = {reinterpret_cast<uint8_t*>(ours.data())};
        GrImageBlt(oursLevels, nullptr, GR_FORMAT_ARGB_8888, back, nullptr, format, dims, 1, 0);
        GrImageFree(back);
        GrImageFree(bits);

        // That reader wants the pixels of a file without a palette right after the header: it
        // gets ours with the zero gap taken out.
        std::vector<uint8_t> bytes(file.Ptr(), file.Ptr() + file.Count());
        uint32_t offset = ImgLoad32(bytes.data() + 10);
        uint32_t headerEnd = 14 + 40 + (ImgLoad32(bytes.data() + 30) == 3 ? 12 : 0);
        if (c.format != GR_FORMAT_P_8) {
            ASSERT_EQ(offset, (headerEnd + 3) & ~3u);
            bytes.erase(bytes.begin() + headerEnd, bytes.begin() + offset);
            ImgStore32(bytes.data() + 2, uint32_t(bytes.size()));
            ImgStore32(bytes.data() + 10, headerEnd);
        }
        int width, height, channels;
        uint8_t* theirs =
            stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 3);
        ASSERT_TRUE(theirs) << stbi_failure_reason();
        ASSERT_EQ(width, int(dims.x));
        ASSERT_EQ(height, int(dims.y));
        for (uint32_t i = 0; i < argb.size(); ++i) {
            uint32_t rgb = (uint32_t(theirs[3 * i]) << 16) | (uint32_t(theirs[3 * i + 1]) << 8) |
                           theirs[3 * i + 2];
            // The two readers may widen 5- and 6-bit fields differently by a level.
            for (uint32_t shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int((rgb >> shift) & 0xff), int((ours[i] >> shift) & 0xff), 4)
                    << "pixel " << i;
        }
        stbi_image_free(theirs);
    }
}
