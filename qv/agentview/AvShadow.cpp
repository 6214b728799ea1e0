// Characters' shadows on the ground: a round blob, or a silhouette drawn each frame from the sun's
// side into a small texture. The few silhouette textures go to the shadows nearest the focus; a
// shadow that changes between the two fades out, changes, and fades back in.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/map/environment/Env.h"
#include "qv/agentview/AvInt.h"
#include "qv/pref/Pref.h"

namespace {
// Decides which characters get a drawn silhouette and which a plain blob, and keeps their ground
// overlays sized, tinted and faded. AvShadowProximity ranks the listed shadows and queues those
// whose group must change, AvShadowUpdate fades them out and draws the silhouettes, and
// AvShadowFinishTransition swaps the textures and starts the fade in. Textures sit in one flat
// array: a shadow holds an index into it, and the indices not in use wait in the free list of
// their group. AvShadowInit sets the sun geometry and creates the textures that the rest relies
// on.
constexpr uint32_t SHADOW_KEY = HandleKey("shdw");
constexpr uint32_t BLOB_FILE = 9087;
constexpr uint32_t BLOB_TEXTURE_FLAGS = 32;
constexpr uint32_t OVERLAY_OPTION = 10;
// Caps the half-width of a blob or silhouette, and is also the scaled radius from which a model
// gets nothing but a blob.
constexpr float TOO_WIDE = 150.0f;
constexpr float TOO_TALL = 200.0f;
// Counted in calls of FitArea, not in seconds.
constexpr uint32_t STEADY_FRAMES = 500;
// Change of a shadow's fade value per second: a full fade at 4.0 takes a quarter of a second.
constexpr float FADE_RATE = 4.0f;
constexpr float SHADOW_NEAR_DISTANCE = 1000.0f;
constexpr uint32_t INTERMEDIATE_DIM = 256;

// A pool of equal-sized silhouette textures. A lower group number serves the nearer shadows.
struct Group {
    uint32_t count, width, height;
};
constexpr Group GROUPS_2[] = {{1, 128, 128}};
constexpr Group GROUPS_3[] = {{9, 128, 128}};
constexpr Group GROUPS_4[] = {{32, 256, 256}};

struct Shadow;

// Shared state of the shadows. The arrays freeIndices and claims run parallel to groups, while
// textures is flat across the groups.
struct ShadowUnit {
    TArray<Group> groups;
    TArray<HGrTexture> textures;
    // For each group, the positions in textures that no shadow holds.
    TArray<TArray<int32_t>> freeIndices;
    // For each group, how many free textures AvShadowCreate must leave alone because shadows in
    // transition are due to take them.
    TArray<uint32_t> claims;
    // Shadows competing for textures. Models too large for a silhouette are left out.
    TArray<Shadow*> list;
    TArray<Shadow*> transitions;
    // Sine, cosine and cotangent of the sun's clamped elevation; cotE is the length of shadow
    // thrown per unit of height.
    float sinE = 1.0f, cosE = 0.0f, cotE = 0.0f;
    HGrTexture blob = nullptr;
    // Silhouettes are first drawn here and then copied by the quad into the shadow's own texture,
    // so both must exist for a silhouette to be rendered.
    HGrTexture intermediate = nullptr;
    HGrModel quad = nullptr;
    // Render models of the character being handled. Their handles must be given back through
    // ReleaseScratch.
    TArray<HGrModel> scratch;
    bool initialized = false;
    uint32_t detail = 0;
};
ShadowUnit s_shadow;   // main context thread only

// One character's shadow. A group and index of -1 mean a blob; otherwise index names the texture
// it holds and group the free list that texture goes back to.
struct Shadow : CRefObject {
    float extent = 0.0f;
    float height = 0.0f;
    // Largest area measured since the last change of size; FitArea shrinks to it after a steady
    // spell.
    float seenExtent = 0.0f;
    float seenHeight = 0.0f;
    uint32_t steadyFrames = 0;
    // Fade value, 1 for fully shown and 0 for gone. The rate is subtracted over time, so a
    // positive rate fades out and a negative one fades in.
    float value = 1.0f;
    float rate = 0.0f;
    HMapOverlay overlay = nullptr;
    Vector3 position = {};
    float sortKey = 0.0f;
    // Asks for a new size at the next opportunity, because the area kept belongs to the other kind
    // of shadow or to an earlier moment.
    bool refit = false;
    int32_t group = -1;
    int32_t index = -1;
    // Group to move to once faded out; -1 means becoming a blob, and is also the value at rest.
    int32_t target = -1;
    bool m_inProximityTransition = false;
    uint32_t pinned = 0;
    bool listed = false;

    ~Shadow() override;
};

// Does not keep the order of the array, which is harmless for the list because SortAround sorts it
// again before its order is used.
void RemoveFrom(TArray<Shadow*>* array, Shadow* shadow) {
    for (uint32_t i = 0; i < array->Count(); ++i)
        if ((*array)[i] == shadow) {
            array->DeleteUnordered(i);
            return;
        }
}

// Takes a free texture of the group, or -1 for the blob group. The caller must know that one is
// free, which is why group changes return their textures before taking new ones.
int32_t TakeIndex(int32_t group) {
    if (group < 0)
        return -1;
    TArray<int32_t>& free = s_shadow.freeIndices[uint32_t(group)];
    ASSERT_TEXT(free.Count(), "m_freeIndices[group].Count()");
    return free.Pop();
}

// Does nothing for a blob. It leaves the shadow's own fields alone, so the caller must overwrite
// the index afterwards, or a second return would put the same texture on the free list twice.
void ReturnIndex(int32_t group, int32_t index) {
    if (group < 0 || index < 0)
        return;
    ASSERT_TEXT(uint32_t(group) < s_shadow.freeIndices.Count(), "group < m_freeIndices.Count()");
    ASSERT_TEXT(uint32_t(index) < s_shadow.textures.Count(), "index < m_texture.Count()");
    s_shadow.freeIndices[uint32_t(group)].Add(index);
}

Shadow::~Shadow() {
    HandleReleaseSafe(overlay);
    ReturnIndex(group, index);
    if (listed)
        RemoveFrom(&s_shadow.list, this);
    if (m_inProximityTransition)
        RemoveFrom(&s_shadow.transitions, this);
}

// Callers use the result without a test, so the handle must be a live shadow handle.
Shadow* ShadowGet(HShadow handle) {
    return static_cast<Shadow*>(HandleGet(handle, SHADOW_KEY));
}

// The blob's art loads with the map's first shadow.
HGrTexture BlobTexture() {
    if (!s_shadow.blob) {
        char16_t path[3];
        BuildArchiveFilePath(BLOB_FILE, path);
        s_shadow.blob = GrTextureCreateFromFile(path, BLOB_TEXTURE_FLAGS);
    }
    return s_shadow.blob;
}

HGrTexture TextureOf(const Shadow* shadow) {
    return shadow->index >= 0 ? s_shadow.textures[uint32_t(shadow->index)] : BlobTexture();
}

// The overlay may still be missing, since FitArea creates none for an empty area; it then picks up
// the right texture when it is created.
void SetOverlayTexture(Shadow* shadow) {
    if (shadow->overlay)
        MapOverlaySetLayerTexture(shadow->overlay, 0, TextureOf(shadow));
}

void BlobOverlay(Shadow* shadow, HModel model) {
    float radius = 0.0f, top = 0.0f, bottom = 0.0f;
    ModelGetBounds(model, 1, &radius, &top, &bottom);
    // A blob covers three quarters of the model's scaled radius: radius 40 at scale 1 gives 30,
    // and the cap keeps huge models at 150.
    radius = std::min(0.75f * ModelGetScale(model) * radius, TOO_WIDE);
    if (shadow->overlay) {
        MapOverlaySetRadius(shadow->overlay, radius);
    } else {
        const uint32_t option = OVERLAY_OPTION;
        HGrTexture blob = BlobTexture();
        shadow->overlay = MapOverlayCreateCircle(radius, 1, &blob, &option);
    }
}

// Sizes the silhouette's area from the render models about to be drawn; a standing character's
// area shrinks back to what it really used after a while.
void FitArea(Shadow* shadow, const TArray<HGrModel>& models) {
    float extent = 0.0f, z[2] = {INFINITY, -INFINITY};
    GrModelsMeasureExtent(models.Count(), models.Ptr(), &shadow->position, &extent, z);
    extent = std::min(extent, TOO_WIDE);
    // Heights grow downwards, so z[0], the smallest z, is the highest point. With nothing to
    // measure it stays infinite, and the height becomes 0.
    const float height = std::isfinite(z[0]) ? std::min(shadow->position.z - z[0], TOO_TALL) : 0;
    // Forgetting the old size makes the measurement below count as growth, so the new area applies
    // at once instead of after the steady spell.
    if (shadow->refit) {
        shadow->extent = 0.0f;
        shadow->height = 0.0f;
        shadow->refit = false;
    }
    bool changed = false;
    // Growth takes effect immediately with a margin of 10, so that small movements do not resize
    // the overlay each frame. An extent of 42 over a kept 40 sets 52, and the next change comes
    // only beyond that.
    if (extent > shadow->extent) {
        shadow->extent = extent + 10.0f;
        changed = true;
    }
    if (height > shadow->height) {
        shadow->height = height + 10.0f;
        changed = true;
    }
    if (!changed) {
        shadow->seenExtent = std::max(shadow->seenExtent, extent);
        shadow->seenHeight = std::max(shadow->seenHeight, height);
        // Without growth the frames are counted, and at the 500th the area drops to the largest
        // one seen during the spell.
        if (++shadow->steadyFrames < STEADY_FRAMES)
            return;
        shadow->extent = shadow->seenExtent;
        shadow->height = shadow->seenHeight;
    }
    shadow->seenExtent = 0.0f;
    shadow->seenHeight = 0.0f;
    shadow->steadyFrames = 0;
    const float a = shadow->extent;
    // The area reaches a to every side and stretches along +x, away from the sun, by the length of
    // the thrown shadow. With a = 40, a height of 60 and the sun at 45 degrees it runs from -40 to
    // 100.
    const RectF rect = {-a, -a, a + shadow->height * s_shadow.cotE, a};
    if (shadow->overlay) {
        MapOverlaySetRect(shadow->overlay, rect);
    } else if (rect.x1 > rect.x0 && rect.y1 > rect.y0) {
        const uint32_t option = OVERLAY_OPTION;
        HGrTexture texture = TextureOf(shadow);
        shadow->overlay = MapOverlayCreateRect(rect, 1, &texture, &option);
    }
}

// Advances the model by the given seconds and gathers its render models, so a frame's time must be
// passed here just once. Zero gathers without moving the animation.
void CollectModels(HModel model, float seconds) {
    s_shadow.scratch.SetCountLower(0);
    ModelUpdate(model, seconds, &s_shadow.scratch, 6);
}

void ReleaseScratch() {
    for (HGrModel model : s_shadow.scratch)
        HandleRelease(model);
    s_shadow.scratch.SetCountLower(0);
}

// Sort keys around the focus position: the pinned shadow first, then by distance.
void SortAround(const Vector3& focus) {
    for (Shadow* shadow : s_shadow.list) {
        const float dx = shadow->position.x - focus.x;
        const float dy = shadow->position.y - focus.y;
        const float dz = shadow->position.z - focus.z;
        // The small addition keeps a shadow standing exactly on the focus behind the pinned one,
        // whose key is 0.
        shadow->sortKey = shadow->pinned ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::sort(s_shadow.list.begin(), s_shadow.list.end(),
              [](const Shadow* a, const Shadow* b) { return a->sortKey < b->sortKey; });
}

// Starts the fade-out; the group and texture stay as they are until AvShadowFinishTransition,
// because the old image is still on screen while it fades.
void EnterTransition(Shadow* shadow, int32_t target) {
    ASSERT_TEXT(shadow->m_inProximityTransition == false, "m_inProximityTransition == false");
    shadow->target = target;
    shadow->value = 1.0f;
    shadow->rate = FADE_RATE;
    shadow->m_inProximityTransition = true;
    s_shadow.transitions.Add(shadow);
}

// Drops the queued changes and shows the shadows in full again, with the group and texture they
// had before.
void CancelTransitions() {
    for (Shadow* shadow : s_shadow.transitions) {
        shadow->target = -1;
        shadow->m_inProximityTransition = false;
        shadow->value = 1.0f;
        shadow->rate = 0.0f;
    }
    s_shadow.transitions.SetCountLower(0);
}

// Every shadow on the list becomes a blob and gives its texture back.
void AllToBlobs() {
    for (Shadow* shadow : s_shadow.list) {
        ReturnIndex(shadow->group, shadow->index);
        shadow->group = -1;
        shadow->index = -1;
        shadow->refit = true;
        SetOverlayTexture(shadow);
    }
}

void FreeGroups() {
    for (HGrTexture texture : s_shadow.textures)
        HandleRelease(texture);
    s_shadow.textures.Release();
    s_shadow.freeIndices.Release();
    s_shadow.claims.Release();
    s_shadow.groups.Release();
}

bool CanRenderToTextures() {
    return GrDeviceIsCreated() &&
           (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS) != 0;
}

// Rebuilds the pools for a detail level. Live shadows are moved to the blob first, because the
// textures they show are about to be released. Levels 0 and 1, or a device that cannot render to
// textures, leave no groups, and the shadows then remain blobs.
void InstallGroups(uint32_t detail) {
    if (s_shadow.initialized) {
        AllToBlobs();
        CancelTransitions();
    }
    FreeGroups();
    if (!CanRenderToTextures())
        return;
    const Group* groups = nullptr;
    uint32_t count = 0;
    switch (detail) {
        case 2:
            groups = GROUPS_2, count = 1;
            break;
        case 3:
            groups = GROUPS_3, count = 1;
            break;
        case 4:
            groups = GROUPS_4, count = 1;
            break;
        default:
            return;
    }
    for (uint32_t g = 0; g < count; ++g) {
        s_shadow.groups.Add(groups[g]);
        // An index is the texture's position in the flat array, so a second group would continue
        // where the first one stops.
        TArray<int32_t>& free = s_shadow.freeIndices[s_shadow.freeIndices.Add(TArray<int32_t>())];
        for (uint32_t i = 0; i < groups[g].count; ++i) {
            free.Add(int32_t(s_shadow.textures.Count()));
            s_shadow.textures.Add(
                GrTextureCreateRenderTarget({groups[g].width, groups[g].height}, false));
        }
        // Claiming the whole pool makes newly created shadows start as blobs until
        // AvShadowProximity has ranked them and set the real claims. A pinned shadow goes through
        // ReassignNow and does not wait.
        s_shadow.claims.Add(groups[g].count);
    }
    GrDevicePrepareTextures(nullptr, s_shadow.textures.Count(), s_shadow.textures.Ptr());
}

// Safe to repeat, since an existing texture is kept. Without render targets nothing is created,
// and RenderSilhouette skips its drawing.
void CreateIntermediate() {
    if (s_shadow.intermediate || !CanRenderToTextures())
        return;
    s_shadow.intermediate =
        GrTextureCreateRenderTarget({INTERMEDIATE_DIM, INTERMEDIATE_DIM}, false);
    const uint32_t texOp = 0, layerFlags = 256;
    HGrMaterial material =
        GrMaterialCreate(1, &s_shadow.intermediate, &texOp, &layerFlags, nullptr, nullptr, 0, 0);
    constexpr float texel = 1.0f / 1024.0f;
    const RectF rect = {-texel, -texel, texel, texel};
    s_shadow.quad = GrModelCreateQuad(&rect, texel, 1, material);
    HandleReleaseSafe(material);
    if (s_shadow.quad) {
        // The quad takes its view state under identity transforms, so it is placed directly in
        // screen space and needs no camera when it copies the image.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrModelSetViewState(s_shadow.quad);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
}

void FreeIntermediate() {
    HandleReleaseSafe(s_shadow.quad);
    HandleReleaseSafe(s_shadow.intermediate);
    s_shadow.quad = nullptr;
    s_shadow.intermediate = nullptr;
}

// Requires an overlay. The tint follows the light of the map, and fade scales it down to 0 for a
// shadow that must not be seen.
void SetColour(Shadow* shadow, float fade) {
    EnvLighting light = {};
    MapGetLighting(0, &light);
    auto channel = [](uint32_t colour, uint32_t shift) { return float((colour >> shift) & 0xFF); };
    // These are the Rec. 709 luma weights, which shows the packing: blue in the low byte, green in
    // the middle, red above.
    const float luma = 0.072169f * channel(light.ambientColor, 0) +
                       0.71516f * channel(light.ambientColor, 8) +
                       0.212671f * channel(light.ambientColor, 16);
    // Bright ambient light lowers the darkness, and the cap of 0.75 limits how much of the sun's
    // colour is taken away. A sun channel of 200 at full darkness and fade 1 gives 255 - 150 =
    // 105. The clamp in shade catches results outside a byte.
    const float darkness =
        std::min(0.75f, light.sunIntensity + 1.0f - luma * light.ambientIntensity / 255.0f);
    auto shade = [&](uint32_t shift) {
        const float c = (255.0f - channel(light.sunColor, shift) * darkness) * fade;
        return uint8_t(MathRoundToUnsigned(std::clamp(c, 0.0f, 255.0f)));
    };
    const uint8_t colour[4] = {shade(16), shade(8), shade(0), 255};
    MapOverlaySetColor(shadow->overlay, colour);
}

// Draws the character as the sun sees it. There is no early return after the fog state is pushed
// and the models are collected, so the release and the pop at the end are reached even when the
// drawing is skipped; an added return would break that.
void RenderSilhouette(Shadow* shadow, HModel model, int32_t plane, float seconds) {
    const Vector3 p = shadow->position;
    const float facing[2] = {0.0f, 1.0f};
    if (shadow->overlay)
        MapOverlaySetPosition(shadow->overlay, {p.x, p.y, uint32_t(plane), 0}, facing);
    GrDevicePushFogState(nullptr);
    GrDeviceSetFog(nullptr, 0xFFFFFFFF, 0.0009765625f, 1.0009765625f);
    CollectModels(model, seconds);
    FitArea(shadow, s_shadow.scratch);
    if (shadow->overlay && s_shadow.intermediate && s_shadow.quad) {
        const float a = shadow->extent;
        // Half the width of the ground area as seen along the sun's rays, which makes the image
        // fit the overlay's rectangle. With a = 40, a height of 80 and 45 degrees the rectangle is
        // 160 wide; 160 * 0.7071 / 2 is 56.57, the same as 28.28 + 28.28 here. Changing this
        // formula means changing the rectangle in FitArea too.
        const float w = a * s_shadow.sinE + s_shadow.cosE * shadow->height / 2.0f;
        // The camera aims at half the body's height. The ray through that point meets the ground
        // at height / 2 * cotE, the middle of the overlay's rectangle.
        const float c = p.z - shadow->height / 2.0f;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-w, -a, w, a}, 25000.0f);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW,
                          {p.x - 12500.0f * s_shadow.cosE, p.y, c - 12500.0f * s_shadow.sinE},
                          {p.x, p.y, c}, {0.0f, 1.0f, 0.0f});
        GrModelArraySetViewState(s_shadow.scratch.Count(), s_shadow.scratch.Ptr());
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrDeviceSetRenderTarget(nullptr, s_shadow.intermediate, 0);
        GrDeviceClear(nullptr, GR_CLEAR_COLOR, 0);
        // The viewport leaves about one hundredth free at every edge, some 2.6 texels of 256, so a
        // cleared border surrounds the silhouette.
        GrDeviceSetViewport(nullptr, {0.0101562f, 0.0101562f, 0.9898437f, 0.9898437f});
        GrDeviceRenderModels(nullptr, s_shadow.scratch.Count(), s_shadow.scratch.Ptr(), 0);
        // The image must be complete before the quad reads it, and the queued drawing must be out
        // before the target changes.
        GrDeviceFlush(nullptr);
        HGrTexture target = MapOverlayGetLayerTexture(shadow->overlay, 0);
        GrDeviceSetRenderTarget(nullptr, target, 0);
        GrDeviceRenderModels(nullptr, 1, &s_shadow.quad, 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        // Fetching the layer's texture gave a handle of its own, which is dropped here after the
        // target has been switched away from it.
        HandleReleaseSafe(target);
    }
    ReleaseScratch();
    GrDevicePopFogState(nullptr);
}

// The pinned shadow's creation reassigns at once, without fades.
void ReassignNow(const Vector3& around) {
    CancelTransitions();
    ASSERT_TEXT(s_shadow.transitions.Count() == 0, "s_transitionArray.Count() == 0");
    SortAround(around);
    TArray<Shadow*> changed;
    uint32_t next = 0;
    auto change = [&](Shadow* shadow, int32_t group) {
        if (shadow->group == group)
            return;
        // Textures are returned for all the changed shadows before the loop at the end takes new
        // ones. With a single texture, the pinned shadow could not receive it while the former
        // holder still had it.
        ReturnIndex(shadow->group, shadow->index);
        // A blob has no silhouette area worth keeping, so the next FitArea measures from zero.
        if (shadow->group < 0)
            shadow->refit = true;
        shadow->group = group;
        shadow->index = -1;
        changed.Add(shadow);
    };
    for (uint32_t g = 0; g < s_shadow.groups.Count(); ++g)
        for (uint32_t i = 0; i < s_shadow.groups[g].count && next < s_shadow.list.Count(); ++i)
            change(s_shadow.list[next++], int32_t(g));
    while (next < s_shadow.list.Count())
        change(s_shadow.list[next++], -1);
    for (Shadow* shadow : changed) {
        shadow->index = TakeIndex(shadow->group);
        SetOverlayTexture(shadow);
    }
}
}   // namespace

void AvShadowInit() {
    EnvLighting light = {};
    if (MapIsCreated())
        MapGetLighting(1, &light);
    // Keeps the sun between 40 and 85 degrees. The sine stays well above zero for the division
    // below, and a shadow is at most about 1.19 times as long as its character is tall.
    const float e = std::clamp(light.sunAngle, 0.69813174f, 1.4835298f);
    s_shadow.sinE = std::sin(e);
    s_shadow.cosE = std::cos(e);
    s_shadow.cotE = s_shadow.cosE / s_shadow.sinE;
    // The lower levels draw no silhouettes and need no drawing texture.
    if (s_shadow.detail >= 2)
        CreateIntermediate();
    InstallGroups(s_shadow.detail);
    s_shadow.initialized = true;
}

// The order matters: shadows still alive move to the blob while the free lists exist, the pools go
// next, and the blob is released last because moving the shadows may load it. The detail level is
// kept for the next AvShadowInit.
void AvShadowShutdown() {
    CancelTransitions();
    AllToBlobs();
    FreeGroups();
    HandleReleaseSafe(s_shadow.blob);
    s_shadow.blob = nullptr;
    FreeIntermediate();
    s_shadow.scratch.Release();
    s_shadow.transitions.Release();
    s_shadow.initialized = false;
}

// Before AvShadowInit the intermediate texture is not created here; AvShadowInit does that from
// the stored level.
void AvShadowSetDetail(uint32_t detail) {
    ASSERT_TEXT(detail <= 4, "No valid case for switch variable 'value'");
    if (detail == s_shadow.detail)
        return;
    s_shadow.detail = detail;
    if (detail < 2)
        FreeIntermediate();
    else if (s_shadow.initialized)
        CreateIntermediate();
    InstallGroups(detail);
}

uint32_t AvShadowGetDetail() {
    return s_shadow.detail;
}

// The handle owns the shadow. A large model, such as radius 80 at scale 2, reaches the limit of
// 150 and returns early without joining the list, so it remains a blob for life and no transition
// touches it.
HShadow AvShadowCreate(HModel model, const Vector3& position, uint32_t pinned) {
    auto* shadow = new Shadow;
    shadow->position = position;
    shadow->pinned = pinned;
    HShadow handle = HandleCreate(shadow, "HShadow", SHADOW_KEY);

    float radius = 0.0f, top = 0.0f, bottom = 0.0f;
    ModelGetBounds(model, 0, &radius, &top, &bottom);
    const float scale = ModelGetScale(model);
    if (scale * radius >= TOO_WIDE || scale * (top - bottom) >= TOO_TALL) {
        BlobOverlay(shadow, model);
        return handle;
    }
    for (uint32_t g = 0; g < s_shadow.groups.Count(); ++g)
        if (s_shadow.freeIndices[g].Count() > s_shadow.claims[g]) {
            shadow->group = int32_t(g);
            shadow->index = TakeIndex(shadow->group);
            break;
        }
    s_shadow.list.Add(shadow);
    shadow->listed = true;
    if (shadow->group < 0) {
        BlobOverlay(shadow, model);
    } else {
        // Zero seconds measures the current pose. The group and index must be set before this,
        // because FitArea creates the overlay with the shadow's own texture.
        CollectModels(model, 0.0f);
        FitArea(shadow, s_shadow.scratch);
        ReleaseScratch();
    }
    // The new shadow is already listed, so the ranking includes it and its key of 0 puts it first.
    if (pinned)
        ReassignNow(position);
    return handle;
}

// Both values lie above the 1000 at which fading begins, which keeps the divisor in AvShadowUpdate
// positive.
float AvShadowDistanceMax() {
    return PrefGetEnumValue(4) == 4 ? 2500.0f : 1500.0f;
}

// Returns true only if a silhouette was rendered, in which case the model has been advanced by
// seconds * speed here. On false the model was not updated.
bool AvShadowUpdate(HShadow handle, HModel model, const Vector3& position, int32_t plane,
                    float seconds, float speed, float cameraDistance, float far) {
    Shadow* shadow = ShadowGet(handle);
    shadow->position = position;
    ASSERT_TEXT(cameraDistance < far, "distance < SHADOW_DISTANCE_MAX");
    float fade = 1.0f;
    if (cameraDistance > SHADOW_NEAR_DISTANCE)
        fade = (far - cameraDistance) / (far - SHADOW_NEAR_DISTANCE);
    if (shadow->rate != 0.0f) {
        shadow->value = std::clamp(shadow->value - shadow->rate * seconds, 0.0f, 1.0f);
        if (shadow->value == 0.0f || shadow->value == 1.0f)
            shadow->rate = 0.0f;
    }
    // A finished fade-out stays out: a dead character's shadow must not return once its rate
    // stops, nor a switching shadow show for the frame before its new texture.
    fade = std::min(fade, shadow->value);
    // Faded out: the update pass may now change its texture.
    if (shadow->m_inProximityTransition && (shadow->value == 0.0f || shadow->rate == 0.0f))
        shadow->m_inProximityTransition = false;
    // The colour is set before the early return below, so that a shadow reaching 0 really
    // disappears instead of keeping its last tint.
    if (shadow->overlay)
        SetColour(shadow, fade);
    if (fade == 0.0f)
        return false;
    if (shadow->group < 0) {
        if (shadow->refit) {
            // A shadow that has turned into a blob still has the silhouette's size, or no overlay
            // at all; BlobOverlay settles both before the position is set.
            shadow->refit = false;
            BlobOverlay(shadow, model);
        }
        const float facing[2] = {0.0f, 1.0f};
        MapOverlaySetPosition(shadow->overlay, {position.x, position.y, uint32_t(plane), 0},
                              facing);
        return false;
    }
    RenderSilhouette(shadow, model, plane, seconds * speed);
    return true;
}

void AvShadowFadeOut(HShadow handle, float seconds) {
    Shadow* shadow = ShadowGet(handle);
    shadow->value = 1.0f;
    // Two seconds give a rate of 0.5. The test avoids dividing by zero.
    shadow->rate = seconds != 0.0f ? 1.0f / seconds : 0.0f;
}

void AvShadowProximity(uint32_t focusAgent) {
    // One batch at a time: a new ranking waits until the previous transitions are finished, so
    // their targets and claims remain true.
    if (s_shadow.transitions.Count() || !s_shadow.list.Count())
        return;
    const AgentView* focus = focusAgent ? ManagerFindAgent(focusAgent) : nullptr;
    SortAround(focus ? focus->m_position : Vector3{});
    uint32_t next = 0;
    for (uint32_t g = 0; g < s_shadow.groups.Count(); ++g) {
        // Claims are counted afresh from the shadows about to enter the group. Those already in it
        // keep their texture and need no claim.
        s_shadow.claims[g] = 0;
        for (uint32_t i = 0; i < s_shadow.groups[g].count && next < s_shadow.list.Count(); ++i) {
            Shadow* shadow = s_shadow.list[next++];
            if (shadow->group != int32_t(g)) {
                EnterTransition(shadow, int32_t(g));
                s_shadow.claims[g] += 1;
            }
        }
    }
    // Shadows past the last group's places fade towards the blob, and those that are blobs already
    // stay untouched.
    for (; next < s_shadow.list.Count(); ++next)
        if (s_shadow.list[next]->group >= 0)
            EnterTransition(s_shadow.list[next], -1);
}

void AvShadowFinishTransition() {
    TArray<Shadow*>& moving = s_shadow.transitions;
    // The first entry decides for the whole batch, which was queued in one pass with the same
    // rate.
    if (!moving.Count() || moving[0]->m_inProximityTransition)
        return;
    for (Shadow* shadow : moving) {
        // Two passes, because shadows trade textures with each other. If the nearer one enters as
        // the farther one leaves, the texture must be back on the free list before it can be
        // taken.
        ReturnIndex(shadow->group, shadow->index);
        shadow->index = -1;
        shadow->refit = true;
    }
    for (Shadow* shadow : moving) {
        shadow->index = TakeIndex(shadow->target);
        shadow->group = shadow->target;
        shadow->target = -1;
        // The new texture starts invisible, and the negative rate brings it in at 4 per second.
        shadow->value = 0.0f;
        shadow->rate = -FADE_RATE;
        shadow->m_inProximityTransition = false;
        SetOverlayTexture(shadow);
    }
    moving.SetCountLower(0);
}

int32_t AvShadowGetGroup(HShadow handle) {
    return ShadowGet(handle)->group;
}
