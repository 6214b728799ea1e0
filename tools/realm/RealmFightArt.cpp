// The fight's art. The blob darkens most at its centre and fades out at its edge; a ring is a
// band near the texture's edge, the dashed one broken into sixteen dashes; the prints are four
// columns and two rows of soles with their heels, the left foot's in the top row, on mid-grey.
#include "tools/realm/RealmFightArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/FileId.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelRealm.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmUiArt.h"

namespace {

constexpr uint32_t ART_SIDE = 64;
constexpr uint32_t PRINT_SIDE = 128;
constexpr float PRINT_GROUND = 128;            // twice it, over 255, leaves the ground as it is
constexpr uint32_t PRINT_TRODDEN = 0x2A2018;   // the deepest print: the ground at a third

// Distance from the texture's centre, 0 there and 1 at the middle of an edge.
float Radius(uint32_t x, uint32_t y, uint32_t side) {
    const float half = float(side) / 2;
    const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<uint32_t> Blob() {
    std::vector<uint32_t> pixels(ART_SIDE * ART_SIDE);
    for (uint32_t y = 0; y < ART_SIDE; ++y)
        for (uint32_t x = 0; x < ART_SIDE; ++x) {
            const float r = Radius(x, y, ART_SIDE);
            pixels[y * ART_SIDE + x] =
                RealmArtArgb(0.7f * (1 - std::clamp(r, 0.0f, 1.0f)), 0x000000);
        }
    return pixels;
}

std::vector<uint32_t> Ring(bool dashed) {
    std::vector<uint32_t> pixels(ART_SIDE * ART_SIDE);
    for (uint32_t y = 0; y < ART_SIDE; ++y)
        for (uint32_t x = 0; x < ART_SIDE; ++x) {
            const float r = Radius(x, y, ART_SIDE);
            float alpha = 1 - std::fabs(r - 0.85f) / 0.1f;
            const float turn = std::atan2(float(y) - 31.5f, float(x) - 31.5f) / (2 * 3.1415927f);
            if (dashed && int(std::floor(turn * 32)) % 2)
                alpha = 0;
            pixels[y * ART_SIDE + x] = RealmArtArgb(alpha, 0xFFFFFF);
        }
    return pixels;
}

// Inside an ellipse centred at (cx, cy) with half axes a and b: 1 at its middle, 0 outside.
float Ellipse(float x, float y, float cx, float cy, float a, float b) {
    const float dx = (x - cx) / a, dy = (y - cy) / b;
    return std::clamp(1.5f * (1 - std::sqrt(dx * dx + dy * dy)), 0.0f, 1.0f);
}

std::vector<uint32_t> Prints() {
    std::vector<uint32_t> pixels(PRINT_SIDE * PRINT_SIDE);
    const float cellW = float(PRINT_SIDE) / REALM_ART_PRINT_COLUMNS;
    const float cellH = float(PRINT_SIDE) / REALM_ART_PRINT_ROWS;
    for (uint32_t y = 0; y < PRINT_SIDE; ++y)
        for (uint32_t x = 0; x < PRINT_SIDE; ++x) {
            const uint32_t column = uint32_t(float(x) / cellW), row = uint32_t(float(y) / cellH);
            // Local to the cell, 0..1; the toes at the top. Each column is a little different.
            const float u = (float(x) + 0.5f) / cellW - float(column);
            const float v = (float(y) + 0.5f) / cellH - float(row);
            const float lean = (row == 0 ? -0.06f : 0.06f) * (1 - v);
            const float width = 0.28f + 0.02f * float(column);
            const float sole = Ellipse(u, v, 0.5f + lean, 0.33f, width, 0.24f);
            const float heel = Ellipse(u, v, 0.5f, 0.76f, width * 0.8f, 0.14f);
            // The prints multiply the ground by twice the texel (their material's texture op
            // 14), with no regard to alpha: mid-grey leaves the ground as it is, and the print
            // darkens it towards trodden earth.
            const float depth = 0.8f * std::max(sole, heel);
            uint32_t rgb = 0;
            for (const uint32_t shift : {16u, 8u, 0u}) {
                const float trodden = float((PRINT_TRODDEN >> shift) & 0xFF);
                const float channel = PRINT_GROUND + (trodden - PRINT_GROUND) * depth;
                rgb |= uint32_t(std::lround(channel)) << shift;
            }
            pixels[y * PRINT_SIDE + x] = RealmArtArgb(depth, rgb);
        }
    return pixels;
}

}   // namespace

std::vector<uint32_t> RealmFightArtFileIds() {
    return {REALM_ART_BLOB,   REALM_ART_RING,          REALM_ART_RING_DASHED, REALM_ART_CURSOR,
            REALM_ART_PRINTS, REALM_ART_PRINTS_SHADED, REALM_ART_STEP_DUST,   REALM_ART_HIT_SPARKS,
            REALM_ART_HURT,   REALM_ART_POOL_CHANGE,   REALM_ART_CAST_END};
}

std::vector<uint32_t> RealmFightArtPixels(uint32_t fileId, uint32_t* side) {
    *side = ART_SIDE;
    switch (fileId) {
        case REALM_ART_BLOB:
            return Blob();
        case REALM_ART_RING:
        case REALM_ART_RING_DASHED:
            return Ring(fileId == REALM_ART_RING_DASHED);
        case REALM_ART_PRINTS:
        case REALM_ART_PRINTS_SHADED:
            *side = PRINT_SIDE;
            return Prints();
        default:
            *side = 0;
            return {};
    }
}

std::vector<uint8_t> RealmFightArtContent(uint32_t fileId) {
    // The models wear the effect prop's texture.
    char16_t path[3];
    BuildArchiveFilePath(REALM_MODEL_EFFECT_PROP + 1, path);
    switch (fileId) {
        case REALM_ART_CURSOR:   // a flat marker on the ground
            return MdwWriteCompressed(ModelRealmBoxProp({{0, 0, -1, 6, 6, 1}, {0, 0, -3, 2, 2, 3}},
                                                        {0, 8.0f, 6.0f, 0.0f}, path));
        case REALM_ART_STEP_DUST:
            return MdwWriteCompressed(ModelRealmDust(path));
        case REALM_ART_HIT_SPARKS:   // placed where the blow lands
            return MdwWriteCompressed(ModelRealmSparks(path));
        case REALM_ART_HURT:   // these stand at the character's feet: a glow at its chest
        case REALM_ART_POOL_CHANGE:
        case REALM_ART_CAST_END:
            return MdwWriteCompressed(ModelRealmCastGlow(path));
        default:
            break;
    }
    uint32_t side = 0;
    const std::vector<uint32_t> pixels = RealmFightArtPixels(fileId, &side);
    return pixels.empty() ? std::vector<uint8_t>{} : RealmTextureOf(pixels, side, true);
}
