// Overlays on the ground: textured discs and rectangles that follow the terrain or a prop's
// walkable layer, with layers that pulse, breathe and spin on the list's clock. The agents'
// decals (selection rings, shadows, target marks) are drawn this way.
#include "engine/map/MapOverlay.h"

#include <cmath>
#include <numbers>

#include "base/rtl/Assert.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/MapInt.h"
#include "engine/map/path/Path.h"
#include "engine/map/props/Props.h"
#include "engine/map/terrain/TrnQuery.h"
#include "engine/model/Model.h"

namespace {

// Keeps textured patches lying on the ground and supplies their models to the frame. Setters that
// change an overlay's shape or place only raise MAP_OVERLAY_REBUILD; MapOverlaysCollect then has
// RebuildPatch fetch the triangles through QueryGround and make the model, and Animate set alpha
// and texture transforms from the list's clock. Textures are projected from the camera-space
// position, so the transforms must be set again whenever the camera has moved. The map's list
// links overlays without owning them: the handles do, and either side may go first.
constexpr uint32_t OVERLAY_KEY = HandleKey("ovrl");
constexpr float MIN_SIZE = 1;
constexpr float LIFT = -0.5f;   // half a unit above the ground, z pointing down
constexpr uint32_t MATERIAL_FLAGS = 0x40;
constexpr uint32_t MATERIAL_SORT = 4;
// Layer flags of a stage: texture coordinates clamped and transformed; MAP_OVERLAY_LAYER_TINT
// modulates its texture by the model's colour and alpha.
constexpr uint32_t STAGE_FLAGS = 0x980;
constexpr uint32_t STAGE_FLAGS_TINT = 0x99a;
constexpr uint32_t STAGE_OP = 7;            // translucent over what lies below
constexpr int32_t STAGE_COORDINATES = -1;   // generated from the camera-space position
constexpr double TWO_PI = 2 * std::numbers::pi;

// In the order of the MAP_OVERLAY_PULSE_DEPTH to MAP_OVERLAY_SPIN_RATE indices: a pulse down to
// half alpha every two seconds, breathing by a tenth twice a second, and an eighth of a turn per
// second. A value has an effect only where the layer's matching flag is set.
constexpr float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0, 0.5f, 0.1f, 0, 2.0f, 0.7853982f};

// Alpha is passed apart from the colour so that a pulse can replace it, and must fit in a byte:
// {255, 128, 0} with alpha 64 packs to 0x40FF8000.
uint32_t Argb(const uint8_t color[4], uint32_t alpha) {
    return alpha << 24 | uint32_t(color[0]) << 16 | uint32_t(color[1]) << 8 | color[2];
}

// The hash describes the geoset's vertices and so is reset with it; the next query then starts as
// for a new overlay.
void DropPatch(MapOverlay* overlay) {
    HandleReleaseAndClear(&overlay->model);
    HandleReleaseAndClear(&overlay->geoset);
    overlay->hash = 0;
}

// A side or radius below one unit would make the texture scale huge, or infinite at zero.
RectF Widened(RectF rect) {
    // Only the far side moves, so a reversed or empty rectangle also comes out one unit wide: x0 =
    // 2, x1 = 1.5 becomes 2 to 3.
    if (rect.x1 - rect.x0 < MIN_SIZE)
        rect.x1 = rect.x0 + MIN_SIZE;
    if (rect.y1 - rect.y0 < MIN_SIZE)
        rect.y1 = rect.y0 + MIN_SIZE;
    return rect;
}

void SetRectForm(MapOverlay* overlay, const RectF& given) {
    const RectF rect = Widened(given);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    overlay->rect = rect;
    // Half the diagonal, so a circle about the rectangle's centre reaches its corners: 30 by 40
    // gives 25.
    overlay->radius = std::sqrt(w * w + h * h) / 2;
    overlay->scaleU = 1 / w;
    // Negative, so the texture runs against y: with h = 10 the edge at y0 lies at -5 from the
    // centre and gets 0.5 + 0.5 = 1, the edge at y1 gets 0.
    overlay->scaleV = -1 / h;
    overlay->flags = (overlay->flags & ~MAP_OVERLAY_DISC) | MAP_OVERLAY_REBUILD;
}

void SetDiscForm(MapOverlay* overlay, float radius) {
    const float r = std::max(radius, MIN_SIZE);
    overlay->radius = r;
    overlay->rect = {-r, -r, r, r};
    // Maps the diameter to one texture width: for r = 10 the scale is 0.05, and offsets -10 and 10
    // become 0 and 1 once Animate adds the half.
    overlay->scaleU = overlay->scaleV = 0.5f / r;
    overlay->flags |= MAP_OVERLAY_DISC | MAP_OVERLAY_REBUILD;
}

// Makes one material stage per layer, in layer order. It overwrites the material handle without
// releasing it, so a caller replacing a material must release the old one first.
void BuildMaterial(MapOverlay* overlay) {
    const uint32_t count = overlay->layers.Count();
    TArray<HHandle> textures;
    TArray<uint32_t> ops, flags;
    TArray<int32_t> coordinates, transforms;
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayLayer& layer = overlay->layers[i];
        textures.Add(layer.texture);
        ops.Add((layer.flags & MAP_OVERLAY_LAYER_STAGE) | STAGE_OP);
        flags.Add(layer.flags & MAP_OVERLAY_LAYER_TINT ? STAGE_FLAGS_TINT : STAGE_FLAGS);
        coordinates.Add(STAGE_COORDINATES);
        // Stage i reads texture transform i, the slot Animate fills for the same layer.
        transforms.Add(int32_t(i));
    }
    overlay->material =
        GrMaterialCreate(count, textures.Ptr(), ops.Ptr(), flags.Ptr(), coordinates.Ptr(),
                         transforms.Ptr(), MATERIAL_FLAGS, MATERIAL_SORT);
}

// Checks only the layers whose pulse or scale flag is set. The comparisons are written as a
// negated "in range", so a NaN depth or rate is refused too.
bool Validated(const MapOverlay& overlay) {
    const float* pulse = nullptr;
    for (const MapOverlayLayer& layer : overlay.layers) {
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_PULSE) {
            if (!(p[MAP_OVERLAY_PULSE_DEPTH] > 0 && p[MAP_OVERLAY_PULSE_DEPTH] <= 1 &&
                  p[MAP_OVERLAY_PULSE_RATE] >= 0))
                return false;
            // The pulse sets the whole model's alpha: its layers must agree on it.
            for (uint32_t k = MAP_OVERLAY_PULSE_DEPTH; pulse && k <= MAP_OVERLAY_PULSE_RATE; ++k)
                if (p[k] != pulse[k])
                    return false;
            pulse = p;
        }
        if ((layer.flags & MAP_OVERLAY_LAYER_SCALE) &&
            !(p[MAP_OVERLAY_SCALE_DEPTH] > 0 && p[MAP_OVERLAY_SCALE_DEPTH] <= 1 &&
              p[MAP_OVERLAY_SCALE_RATE] >= 0))
            return false;
    }
    return true;
}

HMapOverlay Create(uint32_t layerCount, const HHandle* textures, const uint32_t* layerFlags,
                   MapOverlay* overlay) {
    // The layers take their own duplicates of the textures, so the caller keeps its handles. They
    // must be filled before BuildMaterial, which reads them.
    for (uint32_t i = 0; i < layerCount; ++i) {
        MapOverlayLayer layer;
        layer.texture = textures[i] ? HandleDuplicate(textures[i]) : nullptr;
        layer.flags = layerFlags ? layerFlags[i] : 0;
        std::copy(std::begin(DEFAULT_PARAMS), std::end(DEFAULT_PARAMS), layer.params);
        overlay->layers.Add(layer);
    }
    BuildMaterial(overlay);
    // Without a map the overlay waits unlinked: nothing would draw it.
    if (Map* map = MapGetCurrent())
        map->overlays.list.LinkTail(overlay);
    return HandleCreate(overlay, "HMapOverlay", OVERLAY_KEY);
}

// The ground's triangles under the overlay, or false when there are none (the old patch stays).
bool QueryGround(Map* map, MapOverlay* overlay, bool* changed) {
    const PathPoint& p = overlay->position;
    uint32_t changedFlag = 0;
    if (p.plane) {
        uint32_t propIndex = 0, propLayer = 0;
        PathGetQueries().PathGetProp(map->path, p.plane, &propIndex, &propLayer);
        // The path maps and the props come from different chunks: a plane naming a prop the
        // props do not hold has no model to lie on.
        if (!map->props || propIndex >= PropsGetQueries().PropsGetCount(map->props))
            return false;
        HHandle model = PropsGetModel(map->props, propIndex);
        if (!model)
            return false;
        float altitude = 0;
        if (!MapQueryAltitude(p, overlay->radius, &altitude, nullptr))
            return false;
        // A prop's surface is queried by radius for both forms. For a rectangle the patch can
        // therefore be larger than the shape, and the clamped texture coordinates decide what
        // shows outside it.
        ModelGetCollisionGeoset(model, {p.x, p.y, altitude}, propLayer + 1, overlay->radius,
                                &overlay->geoset, &overlay->hash, &changedFlag);
        *changed = changedFlag != 0;
    } else if (!map->terrain) {
        return false;
    } else if (overlay->flags & MAP_OVERLAY_DISC) {
        TrnQueryCircleGeometry(map->terrain, {p.x, p.y, overlay->radius}, &overlay->geoset,
                               &overlay->hash, changed);
    } else {
        const RectF& r = overlay->rect;
        // The corners go round the rectangle in order, then are turned about the position and
        // moved there. With sin = 1 and cos = 0 the local corner (10, 0) lands at (p.x, p.y + 10).
        const Vector2 local[4] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
        Vector2 quad[4];
        for (uint32_t i = 0; i < 4; ++i)
            quad[i] = {p.x + overlay->cos * local[i].x - overlay->sin * local[i].y,
                       p.y + overlay->sin * local[i].x + overlay->cos * local[i].y};
        TrnQueryQuadGeometry(map->terrain, quad, &overlay->geoset, &overlay->hash, changed);
    }
    return overlay->geoset != nullptr;
}

void RebuildPatch(Map* map, MapOverlay* overlay) {
    bool changed = true;
    // An unchanged patch keeps its model, sparing its re-creation when the camera moves over the
    // same ground. Without a model one is built even if the patch is unchanged.
    if (!QueryGround(map, overlay, &changed) || (!changed && overlay->model))
        return;
    HandleReleaseAndClear(&overlay->model);
    const uint32_t color = Argb(overlay->color, overlay->color[3]);
    overlay->model = GrModelCreate(1, &overlay->geoset, &overlay->material, nullptr, &color);
    if (!overlay->model)
        return;
    // The patch is already in world coordinates, so the model's transform holds the lift alone.
    // The push and pop keep the caller's world transform intact.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, LIFT});
    GrModelSetTransform(overlay->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A sine between -1 and 1 with the rate in cycles per second. The phase is in seconds, as it is
// added to the clock before the rate applies: at rate 0.5 a phase of 0.5 starts a quarter cycle
// ahead.
float Wave(double t, float phase, float rate) {
    return float(std::sin((t + double(phase)) * TWO_PI * double(rate)));
}

void Animate(const MapOverlay& overlay, double t) {
    for (uint32_t i = 0; i < overlay.layers.Count(); ++i) {
        const MapOverlayLayer& layer = overlay.layers[i];
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_PULSE) {
            // Runs from 1 down to 1 - depth, so the overlay's own alpha is the maximum. With the
            // default parameters, t = 0.5 makes the wave 1 and the factor 0.5, and alpha 255
            // becomes 128.
            const float factor =
                1 - (Wave(t, p[MAP_OVERLAY_PULSE_PHASE], p[MAP_OVERLAY_PULSE_RATE]) + 1) *
                        p[MAP_OVERLAY_PULSE_DEPTH] / 2;
            const uint32_t alpha = uint32_t(std::lround(float(overlay.color[3]) * factor));
            GrModelSetColor(overlay.model, Argb(overlay.color, alpha));
        }
        float s = overlay.sin, c = overlay.cos;
        // Spinning replaces the overlay's rotation for this layer instead of adding to it. Only
        // the texture turns; the ground patch stays as queried.
        if (layer.flags & MAP_OVERLAY_LAYER_SPIN) {
            const double angle = t * double(p[MAP_OVERLAY_SPIN_RATE]);
            s = float(std::sin(angle));
            c = float(std::cos(angle));
        }
        float su = overlay.userScale * overlay.scaleU, sv = overlay.userScale * overlay.scaleV;
        if (layer.flags & MAP_OVERLAY_LAYER_SCALE) {
            // Factors above 1 spread the coordinates and so shrink the image. With depth 0.1, k
            // runs from 1 to 2 / 1.8 = 1.11, which draws the texture at between full and nine
            // tenths of its size.
            const float k =
                2 / (2 - (Wave(t, p[MAP_OVERLAY_SCALE_PHASE], p[MAP_OVERLAY_SCALE_RATE]) + 1) *
                             p[MAP_OVERLAY_SCALE_DEPTH]);
            su *= k;
            sv *= k;
        }
        // World point -> turned about the overlay's centre -> 0..1 across it.
        const RectF& r = overlay.rect;
        const float row0[4] = {c, -s, 0, 0}, row1[4] = {s, c, 0, 0}, row2[4] = {0, 0, 1, 0};
        // The steps apply to a point in the reverse of the call order. The inverse view,
        // multiplied last, acts first and brings the generated camera-space coordinates back to
        // the world; the half added by the first call comes last and moves the centre to the
        // middle of the texture.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0, {su, sv, 1}, {0.5f, 0.5f, 0});
        GrTransformMultiplyRows(GR_TRANSFORM_TEXTURE0, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {-(overlay.position.x + (r.x0 + r.x1) / 2),
                                                     -(overlay.position.y + (r.y0 + r.y1) / 2), 0});
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(overlay.model, i);
    }
}

}   // namespace

MapOverlay::~MapOverlay() {
    // Leaves the map's list before anything is released, so a collection cannot meet a dead
    // overlay.
    link.Unlink();
    DropPatch(this);
    HandleReleaseAndClear(&material);
    for (MapOverlayLayer& layer : layers)
        HandleReleaseAndClear(&layer.texture);
}

MapOverlayList::MapOverlayList() : list(LIST_LINK_OFFSET(MapOverlay, link)) {}

// The handles keep their overlays; without the map they have no ground to lie on.
MapOverlayList::~MapOverlayList() {
    while (MapOverlay* overlay = list.Head()) {
        // Patch and model come from this map's ground and are dropped with it. The overlay object,
        // its layers and its material live on until the handle goes.
        DropPatch(overlay);
        list.Unlink(overlay);
    }
}

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay) {
    // The key makes the cast below valid: it is the one Create gave to HandleCreate.
    CRefObject* object = HandleGet(overlay, OVERLAY_KEY);
    ASSERT_TEXT(object, "overlay");
    return static_cast<MapOverlay*>(object);
}

void MapOverlaysRefreshAll(Map* map) {
    map->overlays.refreshAll = 1;
}

void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models) {
    MapOverlayList& overlays = map->overlays;
    overlays.time += double(seconds);
    // With no overlays the clock restarts, so the first one created afterwards begins its waves
    // near zero.
    if (!overlays.list.Head())
        overlays.time = 0;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    for (MapOverlay* overlay = overlays.list.Head(); overlay;
         overlay = overlays.list.Next(overlay)) {
        // Skipped before the rebuild flag is looked at, so a change made to an invisible overlay
        // stays pending and is built at the first collection that draws it.
        if ((overlay->flags & MAP_OVERLAY_HIDDEN) || !overlay->color[3])
            continue;
        if ((overlay->flags & MAP_OVERLAY_REBUILD) || overlays.refreshAll) {
            // Cleared before the attempt and not set again if no ground is found: the overlay then
            // waits for its next change or a general refresh instead of querying every frame.
            overlay->flags &= ~MAP_OVERLAY_REBUILD;
            RebuildPatch(map, overlay);
        }
        if (overlay->model) {
            Animate(*overlay, overlays.time);
            models->Add(overlay->model);
        }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    overlays.refreshAll = 0;
}

HMapOverlay MapOverlayCreateRect(const RectF& rect, uint32_t layerCount, const HHandle* textures,
                                 const uint32_t* layerFlags) {
    ASSERT_TEXT(rect.x1 > rect.x0 && rect.y1 > rect.y0, "!MathRectIsEmpty(rect)");
    auto* overlay = new MapOverlay;
    SetRectForm(overlay, rect);
    // SetRectForm has just raised the flag, but the overlay has no position yet. The first
    // MapOverlaySetPosition raises it again.
    overlay->flags &= ~MAP_OVERLAY_REBUILD;
    return Create(layerCount, textures, layerFlags, overlay);
}

HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HHandle* textures,
                                   const uint32_t* layerFlags) {
    auto* overlay = new MapOverlay;
    SetDiscForm(overlay, radius);
    overlay->flags &= ~MAP_OVERLAY_REBUILD;
    return Create(layerCount, textures, layerFlags, overlay);
}

HHandle MapOverlayGetLayerTexture(HMapOverlay handle, uint32_t layer) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    ASSERT_TEXT(layer < overlay->layers.Count(), "index < m_count");
    HHandle texture = overlay->layers[layer].texture;
    // The caller receives its own duplicate and has to release it.
    return texture ? HandleDuplicate(texture) : nullptr;
}

void MapOverlayHide(HMapOverlay handle) {
    MapOverlayFromHandle(handle)->flags |= MAP_OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay handle) {
    MapOverlayFromHandle(handle)->flags &= ~MAP_OVERLAY_HIDDEN;
}

// Needs no rebuild, since colour is a property of the model. On a pulsing overlay the next Animate
// replaces the alpha set here by the pulsed one.
void MapOverlaySetColor(HMapOverlay handle, const uint8_t color[4]) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    if (std::equal(color, color + 4, overlay->color))
        return;
    std::copy(color, color + 4, overlay->color);
    if (overlay->model)
        GrModelSetColor(overlay->model, Argb(overlay->color, overlay->color[3]));
}

void MapOverlaySetAlpha(HMapOverlay handle, uint8_t alpha) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    if (overlay->color[3] == alpha)
        return;
    // Alpha 0 takes the overlay out of the collection just as hiding does, but leaves
    // MAP_OVERLAY_HIDDEN alone, so showing it does not bring it back.
    overlay->color[3] = alpha;
    if (overlay->model)
        GrModelSetColor(overlay->model, Argb(overlay->color, alpha));
}

void MapOverlaySetLayerParams(HMapOverlay handle, uint32_t count,
                              const MapOverlayLayerParam* params) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(params[i].layer < overlay->layers.Count(),
                    "ptr->layerIndex < m_layerArray.Count()");
        ASSERT_TEXT(params[i].param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        overlay->layers[params[i].layer].params[params[i].param] = params[i].value;
    }
    // Checked after the whole batch, because pulsing layers must agree on depth, phase and rate:
    // to change them on two such layers, pass all the values in one call.
    ASSERT_TEXT(Validated(*overlay), "validated");
}

// The rotation is given as sine, then cosine, and is used as it stands, so the pair must have unit
// length or the patch is scaled too. Repeating the current position and rotation costs no ground
// query.
void MapOverlaySetPosition(HMapOverlay handle, const PathPoint& position, const float rotation[2]) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    const PathPoint& p = overlay->position;
    // The first position counts even where it equals the zeros an overlay starts with.
    if (overlay->placed && p.x == position.x && p.y == position.y && p.plane == position.plane &&
        p.extra == position.extra && overlay->sin == rotation[0] && overlay->cos == rotation[1])
        return;
    overlay->placed = true;
    overlay->position = position;
    overlay->sin = rotation[0];
    overlay->cos = rotation[1];
    overlay->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetScale(HMapOverlay handle, float scale) {
    ASSERT_TEXT(scale <= 1.0f, "scale <= 1.0f");
    ASSERT_TEXT(scale > 0.0f, "scale > 0.0f");
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    // Stored inverted because it multiplies texture coordinates: a scale of 0.5 becomes 2, and the
    // texture covers the middle half of the shape. The rectangle or radius used for the ground
    // query does not change.
    overlay->userScale = 1 / scale;
    overlay->flags |= MAP_OVERLAY_REBUILD;
}

// Unlike MapOverlayCreateRect this accepts an empty rectangle, which is widened to one unit. It
// also turns a disc into a rectangle, as MapOverlaySetRadius does the reverse.
void MapOverlaySetRect(HMapOverlay handle, const RectF& rect) {
    SetRectForm(MapOverlayFromHandle(handle), rect);
}

void MapOverlaySetRadius(HMapOverlay handle, float radius) {
    SetDiscForm(MapOverlayFromHandle(handle), radius);
}

void MapOverlaySetLayerTexture(HMapOverlay handle, uint32_t layer, HHandle texture) {
    MapOverlay* overlay = MapOverlayFromHandle(handle);
    ASSERT_TEXT(layer < overlay->layers.Count(), "layerIndex < m_layerArray.Count()");
    HandleReleaseAndClear(&overlay->layers[layer].texture);
    // The material was built from the old texture, so it is replaced as a whole. An existing model
    // is switched to the new one below and needs no new patch to show it.
    HandleReleaseAndClear(&overlay->material);
    overlay->layers[layer].texture = texture ? HandleDuplicate(texture) : nullptr;
    BuildMaterial(overlay);
    if (overlay->model)
        GrModelSetMaterialAll(overlay->model, overlay->material);
    overlay->flags |= MAP_OVERLAY_REBUILD;
}
