// The realm map's sky: the colour ramp, the dome's clouds, the sun and the cloud layer's texture,
// painted here as one-level textures and served plain under their own ids.
#include <cmath>
#include <set>

#include "base/rtl/FileId.h"
#include "tools/realm/Realm.h"
#include "net/filecli/srv/FcServer.h"

namespace {

// Side in texels of the four textures. Clouds starts at 4 cells and doubles to 32, so even its
// finest cell is still 2 texels wide.
constexpr uint32_t SIZE = 64;

// Clamps each channel to 0..1 before scaling, so callers may overshoot a little; 0.5 becomes 128.
// Alpha goes in the top byte.
uint32_t Argb(float a, float r, float g, float b) {
    auto byte = [](float v) {
        return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Smooth value noise that wraps every `period` texels, for clouds that tile.
float Noise(uint32_t seed, float x, float y, uint32_t period) {
    // The modulo makes the lattice wrap: at the last cell, ix + 1 hashes as column 0, so the right
    // edge blends into the left without a seam. Values lie in 0..1.
    auto hash = [&](uint32_t ix, uint32_t iy) {
        uint32_t h = (ix % period) * 374761393u + (iy % period) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float fx = std::floor(x), fy = std::floor(y);
    const uint32_t ix = uint32_t(fx), iy = uint32_t(fy);
    const float tx = x - fx, ty = y - fy;
    // Smoothstep weights have zero slope at both ends of a cell, which hides the lattice lines
    // that plain linear blending would show.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
    const float bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Sums four octaves, each with twice the cells and half the weight of the one before. The weights
// 0.5, 0.25, 0.125 and 0.0625 keep the sum within 0..0.9375. Passing the octave's own cell count
// as the period keeps every octave tiling.
float Clouds(uint32_t seed, uint32_t x, uint32_t y) {
    float sum = 0, scale = 0.5f;
    for (uint32_t octave = 0, cells = 4; octave < 4; ++octave, cells *= 2, scale *= 0.5f)
        sum +=
            scale * Noise(seed + octave, float(x) * cells / SIZE, float(y) * cells / SIZE, cells);
    return sum;
}

// Zenith at v = 0, horizon at v = 1 (the dome's rings).
std::vector<uint32_t> Ramp(const float zenith[3], const float horizon[3]) {
    std::vector<uint32_t> argb(SIZE * SIZE);
    for (uint32_t y = 0; y < SIZE; ++y) {
        // Dividing by SIZE - 1 makes the last row exactly the horizon colour. The power holds the
        // zenith colour for longer: halfway down, t is only about 0.18.
        const float t = std::pow(float(y) / (SIZE - 1), 2.5f);
        for (uint32_t x = 0; x < SIZE; ++x)
            argb[y * SIZE + x] = Argb(1, zenith[0] + (horizon[0] - zenith[0]) * t,
                                      zenith[1] + (horizon[1] - zenith[1]) * t,
                                      zenith[2] + (horizon[2] - zenith[2]) * t);
    }
    return argb;
}

// White puffs whose alpha is the noise above a threshold.
std::vector<uint32_t> Puffs(uint32_t seed, float threshold, float strength) {
    std::vector<uint32_t> argb(SIZE * SIZE);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            const float c = Clouds(seed, x, y);
            // With threshold 0.4 and strength 3, noise of 0.5 gives alpha 0.3, and anything from
            // about 0.73 up is opaque.
            const float a = std::fmin(1.0f, std::fmax(0.0f, (c - threshold) * strength));
            const float shade = 0.72f + 0.28f * c;   // greyer undersides
            argb[y * SIZE + x] = Argb(a, shade, shade, shade + 0.02f);
        }
    return argb;
}

// A disc that is opaque out to radius 0.35, then fades to nothing at radius 1, the middle of an
// edge, so the corners stay clear. Squaring softens the rim: at 0.675 core is 0.5 and alpha 0.25.
std::vector<uint32_t> Sun() {
    std::vector<uint32_t> argb(SIZE * SIZE);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            const float dx = (float(x) + 0.5f) / SIZE * 2 - 1,
                        dy = (float(y) + 0.5f) / SIZE * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float core = d < 0.35f ? 1.0f : std::fmax(0.0f, 1 - (d - 0.35f) / 0.65f);
            argb[y * SIZE + x] = Argb(core * core, 1, 0.97f, 0.85f);
        }
    return argb;
}

// The return reads up to a terminating zero, which has to fall within the three units.
std::u16string Path(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

}   // namespace

// RealmAddEnvironment serves exactly these ids, so an id added here also needs a case in
// RealmEnvContent, or it is served empty.
std::vector<uint32_t> RealmEnvFileIds() {
    return {REALM_ENV_SKY_RAMP, REALM_ENV_SKY_CLOUDS, REALM_ENV_SUN, REALM_ENV_CLOUDS};
}

std::vector<uint8_t> RealmEnvContent(uint32_t fileId) {
    static const float dayZenith[3] = {0.16f, 0.36f, 0.70f}, dayHorizon[3] = {0.78f, 0.86f, 0.92f};
    switch (fileId) {
        case REALM_ENV_SKY_RAMP:
            return RealmTextureOf(Ramp(dayZenith, dayHorizon), SIZE, false);
        case REALM_ENV_SKY_CLOUDS:
            // Each octave adds one to the seed, so this uses 7 to 10 and the cloud layer 19 to 22;
            // the two patterns share no octave.
            return RealmTextureOf(Puffs(7, 0.4f, 3.0f), SIZE, true);
        case REALM_ENV_SUN:
            return RealmTextureOf(Sun(), SIZE, true);
        case REALM_ENV_CLOUDS:
            return RealmTextureOf(Puffs(19, 0.42f, 3.0f), SIZE, true);
        default:
            return {};
    }
}

EnvWriterLook RealmEnvLook() {
    return {Path(REALM_ENV_SKY_RAMP), Path(REALM_ENV_SKY_CLOUDS), Path(REALM_ENV_SUN),
            Path(REALM_ENV_CLOUDS)};
}

void RealmAddEnvironment(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    for (uint32_t fileId : RealmEnvFileIds()) {
        // An id already in known is skipped whole, so it is neither listed in dep nor added to the
        // server twice.
        if (!known.insert(fileId).second)
            continue;
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, RealmEnvContent(fileId));
    }
}
