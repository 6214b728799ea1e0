// The realm's ground cover. Model space: x to the side, y forward, z down, standing on z = 0.
#include "tools/model/ModelGround.h"

#include <cmath>

namespace {

constexpr uint8_t MATERIAL_BOTH_FACES = 0x1;
constexpr uint16_t LAYER_OPAQUE_ALPHA = 0x20;
constexpr uint8_t LAYER_OP_MODULATE = 4;
constexpr uint32_t CLASS_LIGHT_MAPPED = 0x1000;

// Quads of width w and height h standing on the origin, turned by angle (radians) each, with the
// whole texture on each.
MdwModel Crossed(const std::u16string& textureName, float w, float h,
                 std::initializer_list<float> angles) {
    MdwModel m;
    MdwLayeredMtl mtl;
    mtl.flags = MATERIAL_BOTH_FACES;
    MdwLayer layer;
    layer.flags = LAYER_OPAQUE_ALPHA;
    layer.op = LAYER_OP_MODULATE;
    mtl.layers.push_back(layer);
    m.geometry.layeredMtls.push_back(mtl);
    m.geometry.classFlags = CLASS_LIGHT_MAPPED;
    m.textureNames = {textureName};
    MdwGeoset g;
    g.texCoords.resize(1);
    for (float angle : angles) {
        const float c = std::cos(angle) * w / 2, s = std::sin(angle) * w / 2;
        const uint16_t base = uint16_t(g.positions.size() / 3);
        const float corners[4][3] = {{-c, -s, 0}, {-c, -s, -h}, {c, s, 0}, {c, s, -h}};
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            g.positions.insert(g.positions.end(), corners[k], corners[k] + 3);
            const float tip = (k & 1) ? -1.0f : 0.0f;
            g.normals.insert(g.normals.end(), {0, 0, tip});
            g.texCoords[0].insert(g.texCoords[0].end(), uv[k], uv[k] + 2);
        }
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            g.indices[0].push_back(uint16_t(base + i));
    }
    m.geometry.geosets.push_back(g);
    m.skeleton.cylinders.push_back({0, w / 2, h, 0.0f});
    return m;
}

uint32_t Pixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

}   // namespace

MdwModel ModelGroundGrass(const std::u16string& textureName) {
    return Crossed(textureName, 28.0f, 26.0f, {0.3f, 1.35f, 2.4f});
}

MdwModel ModelGroundFlower(const std::u16string& textureName) {
    return Crossed(textureName, 16.0f, 22.0f, {0.8f, 2.37f});
}

// Blades of several heights, leaning a little, lighter towards their tips.
std::vector<uint32_t> ModelGroundGrassTexture() {
    constexpr uint32_t n = MODEL_GROUND_TEXTURE_SIZE;
    std::vector<uint32_t> pixels(n * n, 0);
    const uint32_t tops[12] = {6, 14, 2, 10, 18, 4, 12, 8, 16, 3, 11, 7};
    for (uint32_t blade = 0; blade < 12; ++blade) {
        const uint32_t root = (blade * 8 + 3) % 31;
        for (uint32_t y = tops[blade]; y < n; ++y) {
            // The upper part of a blade leans towards its side.
            const uint32_t lean = y < n / 2 ? (n / 2 - y) / 6 : 0;
            const uint32_t x = (blade & 1 ? root + lean : root + n - lean) % n;
            const uint32_t light = (n - y) * 4;
            pixels[y * n + x] = Pixel(255, 30 + light / 2, 110 + light, 20 + light / 3);
        }
    }
    return pixels;
}

// A stem with two leaves and a yellow-hearted red blossom on top.
std::vector<uint32_t> ModelGroundFlowerTexture() {
    constexpr uint32_t n = MODEL_GROUND_TEXTURE_SIZE;
    std::vector<uint32_t> pixels(n * n, 0);
    for (uint32_t y = 9; y < n; ++y)
        pixels[y * n + n / 2] = Pixel(255, 40, 120, 30);
    for (uint32_t k = 0; k < 3; ++k) {
        pixels[(20 + k) * n + n / 2 - 1 - k] = Pixel(255, 50, 140, 40);
        pixels[(24 + k) * n + n / 2 + 1 + k] = Pixel(255, 50, 140, 40);
    }
    for (uint32_t y = 1; y < 12; ++y)
        for (uint32_t x = 10; x < 22; ++x) {
            const int dx = int(x) - int(n / 2), dy = int(y) - 6;
            const int r2 = dx * dx + dy * dy;
            if (r2 <= 20)
                pixels[y * n + x] = r2 <= 3 ? Pixel(255, 250, 220, 40) : Pixel(255, 220, 40, 60);
        }
    return pixels;
}
