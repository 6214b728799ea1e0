/*
 * Checks captured frames against stored BMP images and builds the pieces of the small scenes those
 * frames show. A comparison encodes the frame through the image library, reads the golden file
 * back through the same library and compares decoded pixels, so the two files' bytes are not
 * compared. The scene helpers build a device, a texture, a quad and a model; a test hands the
 * resulting handles to the fixture, whose teardown releases them before the device. The device has
 * to be opened first, because opening it resets the global transforms that the model helper works
 * with.
 */
#include "engine/gr/tests/e2e/support/GrGolden.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/rtl/Array.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"

// The frame (XRGB 8888) as the image library's BMP file; empty when it is refused.
static std::vector<uint8_t> GrGoldenBmpBytes(const std::vector<uint32_t>& pixels, Coord2u dims) {
    // One pointer per mip level; a frame has a single level.
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    TArray<uint8_t> out;
    if (!ImgWriteBmp(bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1, &out))
        return {};
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Empty bytes mean the encoder refused the frame, so nothing is created on disk: an empty file
// would count as an existing golden image on the next run. Missing parent directories are created
// first.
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
    // The run that creates the image still fails, so a new image cannot pass unseen; the next run
    // finds the file and compares.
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
        // The mask drops the unused top byte, and the counter moves on only for a real difference,
        // so the first index is stored once. In a 4 x 2 frame with only index 5 changed, differ is
        // 1 and the position is (5 % 4, 5 / 4) = (1, 1).
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            if ((want[i] ^ pixels[i]) & 0xFFFFFF && !differ++)
                first = i;
        if (differ)
            why = std::to_string(differ) + " pixels differ, the first at (" +
                  std::to_string(first % dims.x) + ", " + std::to_string(first / dims.x) + ")";
    }
    // The comparison above reads through bits, so the image is freed only after the message has
    // been composed.
    GrImageFree(bits);
    if (why.empty())
        return testing::AssertionSuccess();
    const std::filesystem::path written = outputDir / name;
    if (!GrGoldenWriteFile(written, actual))
        return testing::AssertionFailure() << why << "; the frame could not be written";
    return testing::AssertionFailure() << why << " from " << golden << "; the frame is " << written;
}

// Integer division maps each texel to its block: texel (3, 1) takes 1 / 2 * 2 + 3 / 2 = block 1,
// and texel (1, 2) takes block 2.
HGrTexture GrGoldenBlockTexture(const uint32_t blocks[4]) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texels[y * 4 + x] = blocks[y / 2 * 2 + x / 2];
    HGrTexture texture =
        GrTextureCreate({bits, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS});
    GrImageFree(bits);
    return texture;
}

HGrGeoset GrGoldenQuad(const RectF& rect, float z, uint32_t diffuse) {
    struct Corner {
        float x, y, u, v;
    };
    // Wound clockwise on screen, the front face.
    const Corner corners[4] = {{rect.x0, rect.y0, 0, 1},
                               {rect.x0, rect.y1, 0, 0},
                               {rect.x1, rect.y1, 1, 0},
                               {rect.x1, rect.y0, 1, 1}};
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
    if (diffuse)
        fvf |= GR_FVF_DIFFUSE;
    // The words follow the format's order: position, normal, optional colour, texture coordinates.
    // That makes 8 words a vertex without a colour and 9 with one, and it must stay in step with
    // fvf.
    std::vector<uint32_t> words;
    auto put = [&words](float f) {
        uint32_t w;
        memcpy(&w, &f, 4);
        words.push_back(w);
    };
    for (const Corner& c : corners) {
        put(c.x), put(c.y), put(z);
        put(0), put(0), put(-1);
        if (diffuse)
            words.push_back(diffuse);
        put(c.u), put(c.v);
    }
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, fvf, words.data(), 6, indices, 0);
}

HGrModel GrGoldenModel(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetViewState(model);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);   // world slots start as zero
    return model;
}

// The headless switch and the software device's configuration come before the device is created. A
// device that fails validation is released here, so a null result leaves the caller nothing to
// free.
HGrDevice GrGoldenOpenDevice(Coord2u size) {
    Win32WindowSetHeadless(true);
    Soft9Configure(Soft9DefaultConfig());
    Soft9LogEnable(false);
    GrTestResetPerf();
    GrTestResetTransforms();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, size.x);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, size.y);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(device) != 1) {
        HandleRelease(device);
        return nullptr;
    }
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    return device;
}

// GoogleTest calls this even when SetUp failed, hence the null checks. The last line undoes any
// configuration a test made, so the next one starts from the defaults.
void CGrGoldenTest::TearDown() {
    if (m_device)
        GrDeviceFlush(m_device);
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
        HandleRelease(*it);
    if (m_device)
        HandleRelease(m_device);
    Soft9Configure(Soft9DefaultConfig());
}
