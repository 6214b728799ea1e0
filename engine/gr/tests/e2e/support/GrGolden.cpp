#include "engine/gr/tests/e2e/support/GrGolden.h"

#include <fstream>
#include <iterator>
#include <string>

#include "base/rtl/Array.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"

// The frame (XRGB 8888) as the image library's BMP file; empty when it is refused.
static std::vector<uint8_t> GrGoldenBmpBytes(const std::vector<uint32_t>& pixels, Coord2u dims) {
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    TArray<uint8_t> out;
    if (!ImgWriteBmp(bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1, &out))
        return {};
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

static bool GrGoldenWriteFile(const std::filesystem::path& path,
                              const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return false;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

testing::AssertionResult GrGoldenMatches(const std::vector<uint32_t>& pixels, Coord2u dims,
                                         const std::filesystem::path& goldenDir,
                                         const std::filesystem::path& outputDir, const char* name) {
    const std::filesystem::path golden = goldenDir / name;
    const std::vector<uint8_t> actual = GrGoldenBmpBytes(pixels, dims);
    std::ifstream file(golden, std::ios::binary);
    if (!file) {
        if (!GrGoldenWriteFile(golden, actual))
            return testing::AssertionFailure()
                   << "no golden image " << golden << ", and it could not be written";
        return testing::AssertionFailure()
               << "no golden image: wrote " << golden << "; look at it and commit it";
    }
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u goldenDims = {};
    std::string why;
    if (GrImageRead(uint32_t(expected.size()), expected.data(), &bits, nullptr, &format,
                    &goldenDims, &levels) != 1) {
        why = "the golden image cannot be read";
    } else if (format != GR_FORMAT_XRGB_8888 || goldenDims.x != dims.x || goldenDims.y != dims.y) {
        why = "the golden image has another format or size";
    } else {
        const auto* want = reinterpret_cast<const uint32_t*>(bits[0]);
        uint32_t differ = 0, first = 0;
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            if ((want[i] ^ pixels[i]) & 0xFFFFFF && !differ++)
                first = i;
        if (differ)
            why = std::to_string(differ) + " pixels differ, the first at (" +
                  std::to_string(first % dims.x) + ", " + std::to_string(first / dims.x) + ")";
    }
    GrImageFree(bits);
    if (why.empty())
        return testing::AssertionSuccess();
    const std::filesystem::path written = outputDir / name;
    if (!GrGoldenWriteFile(written, actual))
        return testing::AssertionFailure() << why << "; the frame could not be written";
    return testing::AssertionFailure() << why << " from " << golden << "; the frame is " << written;
}
