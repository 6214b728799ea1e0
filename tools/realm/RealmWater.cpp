/*
 * Paints the water, foam and particle textures in code as square ARGB pictures and serves them as
 * texture files. RealmAddWater drives it: it gathers the file ids, maps each to its base id, and
 * asks RealmWaterContent for the bytes, which picks a painter and its settings by id and encodes
 * the result. Nothing is cached, so each request for content paints its picture again.
 */
#include "tools/realm/RealmWater.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "net/filecli/srv/FcServer.h"
#include "tools/atex/AtexTool.h"
#include "tools/realm/Realm.h"

namespace {

// These numbers go through RealmFileId to become file ids, while the three particle constants
// below are file ids already.
constexpr uint32_t NOISE_BASE = 0x9201, NOISE_COUNT = 4, FOAM_BASE = 0x9210;
constexpr uint32_t FLASH_FILE = 158346, SPHERE_FILE = 277110, SMOKE_FILE = 33265;

uint32_t WaterArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t Byte(float v) {
    // Clamping comes first because converting an out-of-range float to an unsigned integer is
    // undefined; the added half rounds to nearest, so 0.5 gives 128.
    return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Soft grey speckles around the middle grey the water's default noise has.
std::vector<uint32_t> WaterNoise(uint32_t seed, uint32_t size) {
    CRandom random;
    random.Seed(int32_t(seed));
    std::vector<float> coarse(64);
    for (float& v : coarse)
        v = random.Float();
    std::vector<uint32_t> argb(size * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float fx = float(x) * 8 / float(size), fy = float(y) * 8 / float(size);
            const uint32_t x0 = uint32_t(fx) % 8, y0 = uint32_t(fy) % 8;
            const float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
            // Indices wrap at 8, so the picture tiles without a seam: at size 64, x = 60 gives fx
            // = 7.5 and blends columns 7 and 0 equally.
            auto at = [&](uint32_t i, uint32_t j) { return coarse[(j % 8) * 8 + i % 8]; };
            const float v = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
                            (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
            // A v from 0 to 1 gives greys from 89 to 166.
            const uint32_t g = Byte(0.35f + 0.3f * v);
            argb[y * size + x] = WaterArgb(255, g, g, g);
        }
    return argb;
}

// Surf: white crests across the band (v from the shore at 0 to the open water at 1), thinning
// out towards the water, broken along the shore.
std::vector<uint32_t> Foam(uint32_t size) {
    std::vector<uint32_t> argb(size * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float u = float(x) / float(size), v = float(y) / float(size);
            // Crests peak at v = 0, 1/3 and 2/3; the squared fade below leaves them at most 1,
            // 0.44 and 0.11 of full opacity.
            const float crest = 0.5f + 0.5f * std::cos(v * 6.2831853f * 3);
            // Four whole waves over u let the foam repeat along the shore, and the v term slants
            // the gaps.
            const float broken = 0.75f + 0.25f * std::sin(u * 6.2831853f * 4 + v * 9);
            const float a = crest * broken * (1 - v) * (1 - v);
            argb[y * size + x] = WaterArgb(Byte(a), 255, 255, 255);
        }
    return argb;
}

// A round glow: white fading to clear, softer for smoke.
std::vector<uint32_t> Glow(uint32_t size, float power, uint32_t grey) {
    std::vector<uint32_t> argb(size * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2 - 1;
            const float dy = (float(y) + 0.5f) / float(size) * 2 - 1;
            // Without the cap, corner texels would have r above 1 and pow would get a negative
            // base.
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // Only alpha falls off. Halfway out, powers 1, 2 and 4 leave alpha 128, 64 and 16.
            argb[y * size + x] = WaterArgb(Byte(std::pow(1 - r, power)), grey, grey, grey);
        }
    return argb;
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& argb, uint32_t size, bool alpha) {
    return RealmTextureOf(argb, size, alpha);
}

}   // namespace

// The particles are stored under their own ids, the rest as realm files.
uint32_t RealmWaterBaseId(uint32_t fileId) {
    const std::vector<uint32_t> particles = RealmFireworkFileIds();
    if (std::find(particles.begin(), particles.end(), fileId) != particles.end())
        return fileId;
    // Undoes RealmFileId, which holds only while that adds a constant offset; the id itself is not
    // checked.
    return fileId - RealmFileId(0);
}

std::vector<uint32_t> RealmWaterNoiseFileIds() {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < NOISE_COUNT; ++i)
        ids.push_back(RealmFileId(NOISE_BASE + i));
    return ids;
}

uint32_t RealmWaterFoamFileId() {
    return RealmFileId(FOAM_BASE);
}

std::vector<uint32_t> RealmFireworkFileIds() {
    return {FLASH_FILE, SPHERE_FILE, SMOKE_FILE};
}

std::vector<uint8_t> RealmWaterContent(uint32_t fileId) {
    for (uint32_t i = 0; i < NOISE_COUNT; ++i)
        if (fileId == RealmFileId(NOISE_BASE + i))
            return Encode(WaterNoise(NOISE_BASE + i, 64), 64, false);
    if (fileId == RealmWaterFoamFileId())
        return Encode(Foam(128), 128, true);
    switch (fileId) {
        case FLASH_FILE:
            return Encode(Glow(64, 2, 255), 64, true);
        case SPHERE_FILE:
            return Encode(Glow(64, 4, 255), 64, true);
        case SMOKE_FILE:
            return Encode(Glow(64, 1, 0xC0), 64, true);
        default:
            return {};
    }
}

void RealmAddWater(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    std::vector<uint32_t> files = RealmWaterNoiseFileIds();
    files.push_back(RealmWaterFoamFileId());
    for (uint32_t fileId : RealmFireworkFileIds())
        files.push_back(fileId);
    for (uint32_t fileId : files) {
        const uint32_t baseId = RealmWaterBaseId(fileId);
        // Skipping before the assertion lets a base id that is already known pass without a second
        // row or file.
        if (!known.insert(baseId).second)
            continue;
        ASSERT(!server.m_files.count(fileId));   // no other realm file has this id
        dep.insert(dep.end(), {fileId, baseId, 0});
        server.AddFile(fileId, RealmWaterContent(fileId));
    }
}
