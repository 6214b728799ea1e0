// The shores: their chunk, the window of cells around the camera and the waves.
#include "engine/map/shore/Shore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsChunk.h"

namespace {

constexpr float SHORE_PI = 3.14159265358979323846f;
constexpr uint32_t SHORE_END_TAG = 255;
constexpr uint32_t SHORE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | 0x100;
constexpr uint32_t SORT_SHORE = 6;
constexpr uint32_t LAYER_FLAGS = 0x2962;   // modulated by the vertex colour and alpha, clamped v
constexpr uint32_t OP_TRANSLUCENT = 7;
constexpr int32_t HALF = SHORE_GRID / 2;   // five cells before the camera's, four after
constexpr uint32_t VIS_LEVEL = 4;
constexpr int32_t SHORE_VIS_CENTRE = 12;
constexpr uint32_t VIS_CELLS = 25;

// One shoreline as read from the chunk. The bounds enclose its points and decide which cells it is
// built into; the texture size stays 0 until a cell first needs it.
struct ShoreChain {
    float frequency = 0;
    RectF bounds = {};
    float depth = 0;
    uint32_t loop = 0;
    float alpha = 0;
    uint32_t textureWidth = 0, textureHeight = 0;
    std::u16string texture;
    std::vector<Vector2> points;
};

// The strips of one map cell. Entry k of periods belongs to submodel k of both models, and the
// second model is a clone of the first that shows the same strips at another phase of the wave.
struct ShoreCell {
    std::vector<float> periods;
    HHandle models[2] = {};
};

// A range of cells that excludes x1 and y1, so x1 - x0 is its width and equal corners mean empty.
struct Rect4 {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Contains(int32_t i, int32_t j) const { return i >= x0 && i < x1 && j >= y0 && j < y1; }
    bool operator==(const Rect4&) const = default;
};

}   // namespace

struct Shore {
    std::vector<ShoreChain> chains;
    RectF rect = {};
    Vector3 camera = {};
    // The cells now held in the grid, in map cell indices, and below it the limits of the map in
    // the same indices.
    Rect4 active;
    Rect4 bounds;
    ShoreCell grid[SHORE_GRID * SHORE_GRID];
    // The map cell stored in grid[0]. It has to equal the low corner of active whenever cells are
    // looked up through CellAt by their map index.
    int32_t origin[2] = {};
    double time = 0;
    uint8_t colour[3] = {255, 255, 255};   // blue, green, red
    uint32_t materialFlags = 1;   // bit 0: the two-stage material not tried; bit 1: it validated
    TArray<HHandle> frameModels;
};

namespace {

// Turns a map cell index into its slot of the grid. The unsigned comparison also catches cells
// before the origin, whose negative offset becomes a huge number.
ShoreCell& CellAt(Shore* shore, int32_t i, int32_t j) {
    const int32_t ox = i - shore->origin[0], oy = j - shore->origin[1];
    ASSERT_TEXT(uint32_t(ox) < SHORE_GRID, "offset.x < m_gridDims.x");
    ASSERT_TEXT(uint32_t(oy) < SHORE_GRID, "offset.y < m_gridDims.y");
    return shore->grid[ox + int32_t(SHORE_GRID) * oy];
}

void ReleaseCell(ShoreCell& cell) {
    for (HHandle& model : cell.models) {
        HandleReleaseSafe(model);
        model = nullptr;
    }
    cell.periods.clear();
}

void TextureSize(ShoreChain& chain) {
    // A width other than 0 means the size is known, so the file is asked once per chain and not
    // once per cell.
    if (chain.textureWidth)
        return;
    Coord2u dims = {0, 0};
    if (!GrImageReadFile(chain.texture.c_str(), nullptr, nullptr, nullptr, &dims, nullptr) ||
        !dims.x) {
        LogMsg(2, "Could not get texture dimensions for shore texture.\n");
        dims = {SHORE_DEFAULT_TEXTURE, SHORE_DEFAULT_TEXTURE};
    }
    chain.textureWidth = dims.x;
    chain.textureHeight = dims.y;
}

// Makes a strip's material in one of two forms. While materialFlags is not 0 the two-stage form is
// made; the first one is also validated on the device, and if it fails the flags drop to 0, so
// this strip and later ones get the single-layer form below.
HHandle StripMaterial(Shore* shore, HHandle texture, int32_t slot) {
    if (shore->materialFlags) {
        // One pass: the surf texture, then the vertex colour and alpha over it.
        const uint32_t blend = OP_TRANSLUCENT, stages = 2;
        const uint32_t args[2] = {GR_STAGE_ARG_TEXTURE_COLOR | GR_STAGE_ARG_TEXTURE_ALPHA,
                                  GR_STAGE_ARG_DIFFUSE_COLOR | GR_STAGE_ARG_DIFFUSE_ALPHA};
        const HHandle textures[2] = {texture, nullptr};
        const uint32_t ops[2] = {0, 13};
        const uint32_t flags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_CLAMP_V, 0};
        const int32_t arrays[2] = {0, 0};
        const int32_t slots[2] = {slot, -1};
        HHandle material = GrMaterialCreatePasses(1, &blend, &stages, 2, args, textures, ops, ops,
                                                  flags, arrays, slots, 0, SORT_SHORE);
        // Bit 0 is cleared before the result is known, so validation happens once per Shore and
        // bit 1 then carries the answer.
        if (shore->materialFlags & 1) {
            shore->materialFlags &= ~1u;
            if (material && GrDeviceValidateMaterial(nullptr, material)) {
                shore->materialFlags |= 2;
            } else {
                HandleReleaseSafe(material);
                material = nullptr;
                shore->materialFlags &= ~2u;
            }
        }
        if (material)
            return material;
    }
    const uint32_t op = OP_TRANSLUCENT, flags = LAYER_FLAGS;
    const int32_t array = 0;
    return GrMaterialCreate(1, &texture, &op, &flags, &array, &slot, 0, SORT_SHORE);
}

// Builds one cell from scratch: each chain that overlaps it may add a strip, and the strips become
// the submodels of one model and its clone. The cell must already lie in the grid's window, as
// CellAt asserts.
void BuildCell(Shore* shore, int32_t i, int32_t j) {
    ShoreCell& cell = CellAt(shore, i, j);
    ReleaseCell(cell);
    const RectF r = {shore->rect.x0 + SHORE_CELL * float(i), shore->rect.y0 + SHORE_CELL * float(j),
                     shore->rect.x0 + SHORE_CELL * float(i + 1),
                     shore->rect.y0 + SHORE_CELL * float(j + 1)};
    std::vector<HHandle> geosets, materials;
    std::vector<ShoreVertex> vertices;
    std::vector<uint16_t> indices;
    for (ShoreChain& chain : shore->chains) {
        if (!(chain.bounds.x0 < r.x1 && r.x0 < chain.bounds.x1 && chain.bounds.y0 < r.y1 &&
              r.y0 < chain.bounds.y1))
            continue;
        TextureSize(chain);
        const ShoreStripInput input = {r,
                                       uint32_t(chain.points.size()),
                                       chain.points.data(),
                                       chain.depth,
                                       chain.loop != 0,
                                       chain.textureWidth,
                                       chain.textureHeight,
                                       chain.alpha};
        if (!ShoreBuildStrip(input, &vertices, &indices))
            continue;
        // The geoset is created with the adopt flags, so it gets heap copies of its own while the
        // two vectors are used again for the next chain.
        auto* v = static_cast<ShoreVertex*>(MEMALLOC(vertices.size() * sizeof(ShoreVertex), 0));
        memcpy(v, vertices.data(), vertices.size() * sizeof(ShoreVertex));
        auto* x = static_cast<uint16_t*>(MEMALLOC(indices.size() * sizeof(uint16_t), 0));
        memcpy(x, indices.data(), indices.size() * sizeof(uint16_t));
        const HHandle geoset =
            GrGeosetCreate(uint32_t(vertices.size()), SHORE_FVF, v, uint32_t(indices.size()), x,
                           GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
        const HHandle texture = GrTextureCreateFromFile(chain.texture.c_str(), 0);
        // The slot is the strip's index among those kept, not the chain's index, because
        // ShoreUpdate sets the texture transforms by that same layer number.
        const HHandle material = StripMaterial(shore, texture, int32_t(geosets.size()));
        HandleReleaseSafe(texture);
        if (!geoset || !material) {
            HandleReleaseSafe(geoset);
            HandleReleaseSafe(material);
            // Skipping before the three lists grow keeps geosets, materials and periods in step.
            continue;
        }
        geosets.push_back(geoset);
        materials.push_back(material);
        // A frequency too small for its period to be a number stands as still as frequency 0.
        const float period = chain.frequency != 0 ? 1.0f / chain.frequency : 0.0f;
        cell.periods.push_back(std::isfinite(period) ? period : 0.0f);
    }
    // A cell without strips keeps null models, which ShoreUpdate and ShoreCollectModels pass over.
    if (geosets.empty())
        return;
    cell.models[0] =
        GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
    // The second model has to be separate, since ShoreUpdate gives the two different colours and
    // texture offsets in the same frame.
    cell.models[1] = cell.models[0] ? GrModelClone(cell.models[0]) : nullptr;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (HHandle model : cell.models)
        if (model)
            GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Drops the references held by this function once the models have been made, or have failed to
    // be.
    for (HHandle h : geosets)
        HandleRelease(h);
    for (HHandle h : materials)
        HandleRelease(h);
    if (!cell.models[0])
        cell.periods.clear();
}

// Moves the store's contents by (dx, dy) cells so that kept cells land at their new index.
void ShiftStore(Shore* shore, int32_t dx, int32_t dy) {
    const int32_t n = int32_t(SHORE_GRID);
    // Kept cells are swapped through a second grid, as moving them in place could overwrite one
    // not yet moved. With dx = 1 slot 0 takes what was in slot 1, and the last column is left
    // empty.
    ShoreCell moved[SHORE_GRID * SHORE_GRID];
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const int32_t sx = x + dx, sy = y + dy;
            if (sx >= 0 && sx < n && sy >= 0 && sy < n)
                std::swap(moved[x + n * y], shore->grid[sx + n * sy]);
        }
    for (int32_t k = 0; k < n * n; ++k) {
        // What is still in the old grid had no place in the new one, so its models are released
        // before the slot is refilled.
        ReleaseCell(shore->grid[k]);
        std::swap(shore->grid[k], moved[k]);
    }
    shore->origin[0] += dx;
    shore->origin[1] += dy;
}

// Moves the window so that it surrounds cell (cx, cy), clipped to the map, and builds only the
// cells that were not held before. Five cells to each side of cx = 2 would be -3..7, which the
// map's edge cuts to 0..7.
void Recentre(Shore* shore, int32_t cx, int32_t cy) {
    Rect4 n = {std::max(cx - HALF, shore->bounds.x0), std::max(cy - HALF, shore->bounds.y0),
               std::min(cx + HALF, shore->bounds.x1), std::min(cy + HALF, shore->bounds.y1)};
    // Every empty window becomes the same zero rectangle, so the comparison below sees no change
    // between two of them.
    if (n.Empty())
        n = {};
    if (n == shore->active)
        return;
    const Rect4 a = shore->active;
    const Rect4 in = {std::max(a.x0, n.x0), std::max(a.y0, n.y0), std::min(a.x1, n.x1),
                      std::min(a.y1, n.y1)};
    if (!a.Empty() && !in.Empty()) {
        // Leaving cells are looked up by their old index, so this must run before ShiftStore
        // changes the origin.
        for (int32_t j = a.y0; j < a.y1; ++j)
            for (int32_t i = a.x0; i < a.x1; ++i)
                if (!in.Contains(i, j))
                    ReleaseCell(CellAt(shore, i, j));
        // The shift is the distance between the two low corners, which brings the origin to the
        // new corner; the cells entering the window can then be found and built.
        ShiftStore(shore, n.x0 - a.x0, n.y0 - a.y0);
        for (int32_t j = n.y0; j < n.y1; ++j)
            for (int32_t i = n.x0; i < n.x1; ++i)
                if (!in.Contains(i, j))
                    BuildCell(shore, i, j);
    } else {
        // Nothing can be kept: this is the first window, a jump beyond the old one, or an empty
        // window. Everything is released and the origin is set outright.
        for (ShoreCell& cell : shore->grid)
            ReleaseCell(cell);
        shore->origin[0] = n.x0;
        shore->origin[1] = n.y0;
        for (int32_t j = n.y0; j < n.y1; ++j)
            for (int32_t i = n.x0; i < n.x1; ++i)
                BuildCell(shore, i, j);
    }
    shore->active = n;
}

int32_t CellOf(float v, float origin) {
    // Rounding down, not towards zero, keeps positions before the origin in negative cells: half a
    // cell before it gives -1, not 0. The starting camera of ShoreCreate depends on this to differ
    // from every cell inside the map.
    return int32_t(std::floor((v - origin) / SHORE_CELL));
}

// Holds the eye inside the map's rectangle and rebuilds only when it enters another cell. An eye
// far outside thus keeps the window at the nearest edge, and a change of height alone does
// nothing.
void Follow(Shore* shore, const Vector3& eye) {
    const RectF& r = shore->rect;
    const float x = std::clamp(eye.x, r.x0, r.x1), y = std::clamp(eye.y, r.y0, r.y1);
    if (x == shore->camera.x && y == shore->camera.y)
        return;
    const int32_t oldX = CellOf(shore->camera.x, r.x0), oldY = CellOf(shore->camera.y, r.y0);
    shore->camera = {x, y, eye.z};
    const int32_t cx = CellOf(x, r.x0), cy = CellOf(y, r.y0);
    if (cx != oldX || cy != oldY)
        Recentre(shore, cx, cy);
}

// Copies one value out of the chunk and moves the cursor past it; if too few bytes remain, neither
// changes. The memcpy allows values at any alignment.
template <typename T>
bool Take(const uint8_t** cursor, const uint8_t* end, T* out) {
    if (size_t(end - *cursor) < sizeof(T))
        return false;
    memcpy(out, *cursor, sizeof(T));
    *cursor += sizeof(T);
    return true;
}

// Far beyond any map, yet small enough that a strip's corners, their differences and squares stay
// numbers: a coordinate or depth past it (or no number at all) marks a damaged chunk.
bool Measurable(float value) {
    return std::fabs(value) <= 1e7f;
}

// Reads one chain: flags, depth, alpha, frequency, point count, the points and a texture index.
// False means that the chunk is damaged, and the caller then gives up the whole shore.
bool ReadChain(Shore* shore, const uint8_t** cursor, const uint8_t* end,
               const std::vector<std::u16string>& names) {
    ShoreChain chain;
    uint32_t flags, count, texture;
    if (!Take(cursor, end, &flags) || !Take(cursor, end, &chain.depth) ||
        !Take(cursor, end, &chain.alpha) || !Take(cursor, end, &chain.frequency) ||
        !Take(cursor, end, &count))
        return false;
    // The range is tested in the negated form so that an alpha that is not a number fails as well.
    if (!(chain.alpha >= 0 && chain.alpha <= 1) || !Measurable(chain.depth) ||
        !std::isfinite(chain.frequency))
        return false;
    // Dividing what remains avoids a product that could wrap, and it runs before the resize so
    // that a false count cannot ask for a huge allocation. With 20 bytes left and 8 to a point, a
    // count of 3 is refused since only 2 fit.
    if (count > size_t(end - *cursor) / sizeof(Vector2))
        return false;
    chain.points.resize(count);
    if (count)
        memcpy(chain.points.data(), *cursor, count * sizeof(Vector2));
    *cursor += count * sizeof(Vector2);
    // The index comes after the points and is read for short chains too, so the cursor always ends
    // at the next chain.
    if (!Take(cursor, end, &texture))
        return false;
    // The index comes from the file: one past the names is a damaged chunk, not a misuse.
    if (texture >= names.size())
        return false;
    chain.loop = flags & 1;
    chain.texture = names[texture];
    // A chain needs a segment; a shorter one has nothing to draw.
    if (count < 2)
        return true;
    // The box starts from the first point; starting from zeros would stretch it to the map's
    // origin.
    chain.bounds = {chain.points[0].x, chain.points[0].y, chain.points[0].x, chain.points[0].y};
    for (const Vector2& p : chain.points) {
        if (!Measurable(p.x) || !Measurable(p.y))
            return false;
        chain.bounds.x0 = std::min(chain.bounds.x0, p.x);
        chain.bounds.y0 = std::min(chain.bounds.y0, p.y);
        chain.bounds.x1 = std::max(chain.bounds.x1, p.x);
        chain.bounds.y1 = std::max(chain.bounds.y1, p.y);
    }
    shore->chains.push_back(std::move(chain));
    return true;
}

}   // namespace

// Makes a shore without chains. Rounding to the nearest whole cell keeps a small float error in
// the rectangle from losing the last one.
Shore* ShoreCreate(const RectF& rect) {
    auto* shore = new Shore;
    shore->rect = rect;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    shore->bounds = {0, 0, int32_t(std::lround(w / SHORE_CELL)),
                     int32_t(std::lround(h / SHORE_CELL))};
    // Outside the map, so that the first update builds the window.
    shore->camera = {rect.x0 - w, rect.y1 + h, 0};
    return shore;
}

// Reads a bloated chunk: signature, version, chain count, the chains and an end record. Any
// failure gives null, with nothing left allocated. The caller owns the result and frees it with
// ShoreDestroy.
Shore* ShoreLoad(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names) {
    ASSERT_TEXT(!bytes || body, "!bloatDataLength || bloatData");
    std::vector<std::u16string> list;
    // The names are packed one after another, each ended by a 0, with an empty one closing the
    // list. A null pointer gives an empty list, and then any chain fails on its texture index.
    for (const char16_t* name = names; name && *name; name += list.back().size() + 1)
        list.emplace_back(name);
    Shore* shore = ShoreCreate(rect);
    const uint8_t* cursor = static_cast<const uint8_t*>(body);
    const uint8_t* end = cursor + bytes;
    uint32_t signature, version, count, recordBytes;
    // The order matters: each value is read only if those before it were accepted, so count is set
    // whenever the loop looks at it.
    bool ok = Take(&cursor, end, &signature) && signature == SHORE_SIGNATURE &&
              Take(&cursor, end, &version) && version == SHORE_VERSION &&
              Take(&cursor, end, &count);
    for (uint32_t c = 0; ok && c < count; ++c)
        ok = ReadChain(shore, &cursor, end, list);
    ok = ok && MsChunkReadRecord(MAP_STAGE_BLOAT, &cursor, end, SHORE_END_TAG, &recordBytes);
    if (!ok) {
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(Shore* shore) {
    if (!shore)
        return;
    for (ShoreCell& cell : shore->grid)
        ReleaseCell(cell);
    delete shore;
}

// Gives the opacity and texture shift of a wave at phase g, from 0 to 1. In the first half alpha
// rises from 0.5 to 0.9, mostly near the end, and shift from -1 to 0.0625. In the second alpha
// falls to 0 while shift goes back only to about -0.25. Both halves meet at g = 0.5 with 0.9 and
// 0.0625.
void ShoreWave(float g, float* alpha, float* shift) {
    float s;
    if (g < 0.5f) {
        *alpha = 0.4f * std::pow(2 * g, 8.0f) + 0.5f;
        s = std::sin(g * SHORE_PI);
    } else {
        *alpha = 0.9f * std::cos((g - 0.5f) * SHORE_PI);
        s = std::cos((g - 0.5f) * SHORE_PI / 2);
    }
    *shift = 1.0625f * s - 1;
}

// Advances the waves by one frame. The window follows the eye first, so cells that have just come
// in get their transforms and colours in the same call.
void ShoreUpdate(Shore* shore, float seconds, float waterZ, const Vector3& eye) {
    ASSERT_TEXT(shore, "shore");
    Follow(shore, eye);
    // The sum is a double, so small frame times still count after a long run.
    shore->time += seconds;
    const uint32_t rgb =
        uint32_t(shore->colour[2]) << 16 | uint32_t(shore->colour[1]) << 8 | shore->colour[0];
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    const Rect4& a = shore->active;
    for (int32_t j = a.y0; j < a.y1; ++j)
        for (int32_t i = a.x0; i < a.x1; ++i) {
            ShoreCell& cell = CellAt(shore, i, j);
            if (!cell.models[0])
                continue;
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            // The strips follow the water's height only up to 0: -30 stays -30, while 5 becomes 0.
            GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, std::min(waterZ, 0.0f)});
            for (HHandle model : cell.models)
                if (model)
                    GrModelSetTransform(model, 0);
            for (uint32_t layer = 0; layer < cell.periods.size(); ++layer) {
                const double p = cell.periods[layer];
                // The second model runs half a period behind the first in the cycle: with a period
                // of 4 at time 5 the phases are 0.25 and 0.75. A period of 0 holds both at 0.5,
                // where the wave is at its most opaque.
                const float phases[2] = {
                    p ? float(std::fmod(shore->time / p, 1.0)) : 0.5f,
                    p ? float(std::fmod((shore->time + p / 2) / p, 1.0)) : 0.5f};
                const float uOffsets[2] = {0, -0.65f};
                for (uint32_t m = 0; m < 2; ++m) {
                    if (!cell.models[m])
                        continue;
                    float alpha, shift;
                    ShoreWave(phases[m], &alpha, &shift);
                    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
                    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {uOffsets[m], shift, 0});
                    GrModelSetTextureTransform(cell.models[m], layer);
                    // The clamp keeps the value within the one byte it has at the top of the
                    // colour: an alpha of 0.9 gives 229.
                    const uint32_t a8 = uint32_t(std::floor(std::clamp(255 * alpha, 0.0f, 255.0f)));
                    GrModelSetSubmodelColor(cell.models[m], layer, a8 << 24 | rgb);
                }
            }
        }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Computes the colour that the next ShoreUpdate gives the strips. Only the z part of the direction
// counts, as for level ground. With z = 0.5, a sun byte of 255, an ambient byte of 51 and both
// intensities 1, the result is 0.5 + 0.2 = 0.7, stored as 178.
void ShoreSetLighting(Shore* shore, const Vector3& direction, uint32_t sunColor, float sunIntensity,
                      uint32_t ambientColor, float ambientIntensity) {
    ASSERT_TEXT(shore, "shore");
    for (uint32_t c = 0; c < 3; ++c) {
        const float diffuse = float((sunColor >> (8 * c)) & 0xFF) / 255.0f * sunIntensity;
        const float ambient = float((ambientColor >> (8 * c)) & 0xFF) / 255.0f * ambientIntensity;
        const float v = std::floor((direction.z * diffuse + ambient) * 255.0f);
        // A negative z can take the sum below 0 and strong light can take it above 255; both are
        // cut before the conversion to a byte.
        shore->colour[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
}

// Appends the models of the visible cells in the window to the caller's list, which is not emptied
// first. No references are added, and a later ShoreUpdate may release these models when the window
// moves.
void ShoreCollectModels(Shore* shore, TArray<HHandle>* models) {
    ASSERT_TEXT(shore, "shore");
    const RectF& r = shore->rect;
    // 32 steps of 96 units make one column of 3072: a camera 10000 units from the edge is at step
    // 104, so in column 3. Rows are counted from the y1 edge downwards.
    const int32_t column = int32_t(std::floor((shore->camera.x - r.x0) / 96)) / 32;
    const int32_t row = int32_t(std::floor((r.y1 - shore->camera.y) / 96)) / 32;
    shore->frameModels.SetCount(0);
    const uint32_t* term;
    const uint32_t* bits = MapVisGetLevelData(MAP_VIS_NORMAL, VIS_LEVEL, &term);
    // The level holds 25 rows, so its size in words gives the words per row. Without data this is
    // 0 and no model is collected.
    const uint32_t rowWords = bits && term > bits ? uint32_t(term - bits) / VIS_CELLS : 0;
    const Rect4& a = shore->active;
    for (int32_t j = a.y1 - 1; j >= a.y0; --j)
        for (int32_t i = a.x0; i < a.x1; ++i) {
            // The visibility window is centred on the camera, so a cell in the camera's own column
            // is at bit 12.
            const int32_t bx = i - column + SHORE_VIS_CENTRE;
            // Cells count up from y0 but visibility rows count down from y1, so j is flipped
            // first: on a map 16 cells high, j = 15 is row 0.
            const int32_t by = (shore->bounds.y1 - 1 - j) - row + SHORE_VIS_CENTRE;
            if (!rowWords || bx < 0 || by < 0 || bx >= int32_t(VIS_CELLS) ||
                by >= int32_t(VIS_CELLS))
                continue;
            if (!((bits[uint32_t(by) * rowWords + uint32_t(bx) / 32] >> (bx % 32)) & 1))
                continue;
            ShoreCell& cell = CellAt(shore, i, j);
            for (HHandle model : cell.models)
                if (model)
                    shore->frameModels.Add(model);
        }
    for (uint32_t k = 0; k < shore->frameModels.Count(); ++k)
        models->Add(shore->frameModels[k]);
}

uint32_t ShoreGetChainCount(const Shore* shore) {
    return uint32_t(shore->chains.size());
}

void ShoreGetActive(const Shore* shore, int32_t active[4]) {
    active[0] = shore->active.x0;
    active[1] = shore->active.y0;
    active[2] = shore->active.x1;
    active[3] = shore->active.y1;
}

// Gives a cell's two models, without adding references, and its number of strips. The window is
// tested first because CellAt asserts on cells outside the grid; for those the answer is 0 and two
// nulls.
uint32_t ShoreGetCellLayers(const Shore* shore, int32_t i, int32_t j, HHandle models[2]) {
    models[0] = models[1] = nullptr;
    if (!shore->active.Contains(i, j))
        return 0;
    const ShoreCell& cell = CellAt(const_cast<Shore*>(shore), i, j);
    models[0] = cell.models[0];
    models[1] = cell.models[1];
    return uint32_t(cell.periods.size());
}
