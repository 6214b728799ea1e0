// The impostors' snapshots: the render-target sheets with their free and full lists, the
// rectangles of the targets, the rendering of one snapshot into its rectangle, the quad, and the
// periodic pass that gives sheet space to the snapshots wanted most.
//
// 1. A target holds a rectangle exactly while its status is IMP_STATUS_ALLOCATED; the service
//    counts those targets in targetCount.
// 2. Every allocation is followed at once by a snapshot render, which gives the target its
//    material; a render that drew nothing frees the rectangle again (ImpostorRenderSnapshot's
//    callers).
// 3. A quad shows its own target's material, or dummyMtl once that target lost its rectangle,
//    until its next decision.
#include <algorithm>
#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTextureSheet.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/dx9/Ddi.h"
#include "engine/model/MdlModel.h"
#include "engine/model/mdlimpostor/MdlImpostorInt.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

// In model clock ticks. MODEL_IMPOSTOR_FULL_FADE puts 150000 ticks at 1.5 s, so this is 0.5 s.
constexpr int32_t PASS_PERIOD = 50000;
// Side of the square ModelImpostorStep tries on the free sheets. While one of them can take it,
// space does not count as short and no snapshot is made to give way.
constexpr uint32_t PROBE_SIZE = 32;
// Without this capability no sheets are made, and a reset that finds it gone releases everything.
constexpr uint32_t CAPS_RENDER_TARGET_ALPHA = 0x100000;
constexpr uint32_t CAPS_PIXEL_SHADER = 0x8000;
constexpr uint32_t SNAPSHOT_OPTIONS = 0x36;
// SNAPSHOT_OPTIONS with the creation option 0x40 added: 0x36 | 0x40 = 0x76.
constexpr uint32_t SNAPSHOT_OPTIONS_FLAGGED = 0x76;
constexpr uint32_t SNAPSHOT_SEQUENCE = 0x8985FC36;
constexpr uint32_t SNAPSHOT_EFFECT = 2;
constexpr uint32_t QUAD_RENDER_GROUP = 3;
// Must agree with the vertex array in ImpostorCreateQuad, which has five floats a vertex: three of
// position and two of coordinates.
constexpr uint32_t QUAD_FVF = 0x101;   // position and one coordinate set
constexpr uint32_t IMPOSTOR_MATERIAL_FLAGS = 64;

uint32_t Caps() {
    return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
}

// The caller owns the returned material and releases it. Only the local reference to the texture
// is dropped here.
HGrMaterial CreateWhiteMaterial() {
    const uint32_t white = 0xFFFFFFFFu;
    HGrTexture texture = GrTextureCreateSolid(&white);
    const uint32_t op = 0, flags = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    HandleReleaseSafe(texture);
    return material;
}

// The sheets' textures exist on the device before anything draws into them.
void PrepareSheets() {
    ImpostorService& s = ImpostorGet();
    // Holds the references taken from the sheets until the prepare call is done; the last loop
    // gives each one back.
    TArray<HGrTexture> textures;
    for (HGrTextureSheet sheet : s.freeSheets)
        textures.Add(GrTextureSheetGetTexture(sheet));
    for (HGrTextureSheet sheet : s.fullSheets)
        textures.Add(GrTextureSheetGetTexture(sheet));
    GrDevicePrepareTextures(nullptr, textures.Count(), textures.Ptr());
    for (HGrTexture texture : textures)
        HandleReleaseSafe(texture);
}

// Only asks and reserves nothing. Sheets in the full list are not looked at, so space freed on one
// of them counts only after ImpostorSheetsFullToFree has moved it back.
bool AnyFreeSheetFits(uint32_t width, uint32_t height) {
    for (HGrTextureSheet sheet : ImpostorGet().freeSheets) {
        if (GrTextureSheetCanFit(sheet, {width, height}))
            return true;
    }
    return false;
}

// The temporary model of a snapshot, placed at the set's origin facing its facing, posed in its
// first frame.
HModel CreateSnapshotModel(const ImpostorTargetSet* set) {
    auto* model =
        new ModelInstance(set->geometry, set->skel,
                          set->flag ? SNAPSHOT_OPTIONS_FLAGGED : SNAPSHOT_OPTIONS, set->position);
    IModelBuild(model);
    HModel handle = HandleCreate(model, "HModel", MODEL_HANDLE_KEY);
    model->m_position = set->position;
    model->m_forward = set->facing;
    // Up is negative z throughout the impostor code, which is why heights are subtracted from z in
    // the camera and quad computations below.
    model->m_up = {0, 0, -1};
    // The placement was written straight into the fields, so the model has to be told that it
    // changed and that it now has an orientation.
    model->m_flags |= MODEL_STATE_CHANGED | MODEL_STATE_ORIENTED;
    ModelSeqPlay(handle, SNAPSHOT_SEQUENCE, MODEL_PLAY_NO_FADE);
    return handle;
}

// Draws the model into the target's rectangle; false when the model gave nothing to draw.
bool RenderModel(HModel model, const ImpostorTargetSet* set, const ImpostorTarget& target) {
    TArray<HGrModel> models;
    ModelUpdate(model, 0.0f, &models, 0);
    // Leaves before any device state is touched, so this exit has nothing to restore.
    if (!models.Count())
        return false;
    GrModelArraySetViewState(models.Count(), models.Ptr());
    GrDeviceSetRenderTarget(nullptr, target.renderTarget, 1);
    // A snapshot is reused at many distances and moments, so the fog and haze of the current scene
    // must not be drawn into it. The pop below brings the fog back.
    GrDevicePushFogState(nullptr);
    GrDeviceSetFog(nullptr, 0, 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    // Debug modes other than 0 and 1 are switched off while the snapshot is drawn and put back
    // afterwards, so that they do not end up in the stored picture.
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    if (debugMode != 0 && debugMode != 1)
        GrDeviceSetDebugMode(nullptr, 0);
    // Limits the work to this target's rectangle, because the rest of the sheet holds other
    // snapshots. It is set before the clear for the same reason.
    GrDeviceSetViewport(nullptr, {target.uv[0], target.uv[1], target.uv[2], target.uv[3]});
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
    const bool glow = (Caps() & CAPS_PIXEL_SHADER) != 0;
    // With binaryOnly there is one pass, with the effect already on the model. Otherwise a plain
    // pass comes first and the effect is drawn over it in a second pass, with no clear between
    // them. Without the pixel shader capability both branches come down to a single plain pass.
    if (set->binaryOnly) {
        if (glow)
            ModelAddEffect(model, SNAPSHOT_EFFECT);
        GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
        (void)GrDeviceFlush(nullptr);
    } else {
        GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
        (void)GrDeviceFlush(nullptr);
        if (glow) {
            ModelAddEffect(model, SNAPSHOT_EFFECT);
            GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
            (void)GrDeviceFlush(nullptr);
        }
    }
    // The target and viewport go back to the defaults, not to what was set before. A snapshot must
    // therefore not be rendered while the caller is drawing into a target or viewport of its own.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetViewport(nullptr, {0, 0, 1, 1});
    GrDevicePopFogState(nullptr);
    if (debugMode != 0 && debugMode != 1)
        GrDeviceSetDebugMode(nullptr, debugMode);
    // ModelUpdate handed over a reference to each part; they are released only after the last
    // flush has drawn them.
    for (HGrModel part : models)
        HandleRelease(part);
    return true;
}

// One row of the ranking in ImpostorRebalance. It names the target by set and angle, and key is
// the number of requests that counts for it, so a higher key is wanted more.
struct CRankedTarget {
    uint32_t key;
    uint32_t targetId;
    uint32_t angle;
};

// Reads the live target, so a rectangle freed or allocated earlier in the same rebalance is seen
// at once, although the ranking itself is not rebuilt.
const ImpostorTarget& TargetOf(const CRankedTarget& entry) {
    return ImpostorGet().targetSets[entry.targetId]->targets[entry.angle];
}

// Moves the sheets for which `move` holds from one list to the tail of the other, in order.
template <typename F>
void MoveSheets(TArray<HGrTextureSheet>* from, TArray<HGrTextureSheet>* to, const char* text,
                F&& move) {
    // The index advances only when the sheet stays. Deleting entry i brings the next one into its
    // place: with A, B, C and A moved, B is now at 0 and is tested next.
    for (uint32_t i = 0; i < from->Count();) {
        HGrTextureSheet sheet = (*from)[i];
        ASSERT_TEXT(sheet, "(*curr).sheet");
        if (!move(sheet)) {
            ++i;
            continue;
        }
        ASSERT_TEXT(from->Count(), text);
        from->Delete(i);
        to->Add(sheet);
    }
}

}   // namespace

void ImpostorCreateSheets(uint32_t count, uint32_t width, uint32_t height) {
    ImpostorService& s = ImpostorGet();
    // Sheets may be created only once, or again after ImpostorReleaseAll has emptied the lists.
    ASSERT_TEXT(!s.freeSheets.Count(), "!m_freeSheetCount");
    // Leaves enabled at 0, which ModelImpostorIsEnabled reports as no impostors on this device.
    if (!(Caps() & CAPS_RENDER_TARGET_ALPHA))
        return;
    s.sheetWidth = width;
    s.sheetHeight = height;
    s.enabled = 1;
    s.pending = 1;
    for (uint32_t i = 0; i < count; ++i)
        s.freeSheets.Add(GrTextureSheetCreate({width, height}));
    PrepareSheets();
    // Has to exist before the first rectangle is given up: ImpostorFreeTarget asserts it and puts
    // it on the quads.
    s.dummyMtl = CreateWhiteMaterial();
}

// Releases the device objects only. The records and target sets stay in their arrays under the
// same ids, emptied of handles, so ids held by models remain valid. The loops also pass over the
// reserved entry 0.
void ImpostorReleaseAll() {
    ImpostorService& s = ImpostorGet();
    for (ImpostorTargetSet* set : s.targetSets) {
        for (ImpostorTarget& target : set->targets) {
            HandleReleaseSafe(target.mtl);
            HandleReleaseSafe(target.renderTarget);
            target.mtl = nullptr;
            target.renderTarget = nullptr;
            target.status = IMP_STATUS_NOT_AVAILABLE;
        }
    }
    for (ImpostorRecord* record : s.impostors) {
        HandleReleaseSafe(record->quad);
        record->quad = nullptr;
        // Borrowed from a target or from dummyMtl, both of which are released here, so it is only
        // forgotten.
        record->material = nullptr;
    }
    for (HGrTextureSheet sheet : s.freeSheets)
        HandleRelease(sheet);
    for (HGrTextureSheet sheet : s.fullSheets)
        HandleRelease(sheet);
    s.freeSheets.SetCountLower(0);
    s.fullSheets.SetCountLower(0);
    // Targets were emptied directly instead of through ImpostorFreeTarget, so the count is reset
    // in one go.
    s.targetCount = 0;
    s.enabled = 0;
    HandleReleaseSafe(s.dummyMtl);
    s.dummyMtl = nullptr;
}

// The two answers are independent: *room is worked out for the target's size even when it already
// holds a rectangle.
uint32_t ImpostorGetTargetStatus(uint32_t targetId, uint32_t angle, uint32_t* room) {
    const ImpostorTargetSet* set = ImpostorTargetSetOf(targetId);
    ASSERT_TEXT(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    const ImpostorTarget& target = set->targets[angle];
    *room = AnyFreeSheetFits(target.width, target.height) ? 1 : 0;
    return target.status;
}

// Takes the first free sheet, in list order, that accepts the target's size. On false the target
// is unchanged. On true the caller must render the snapshot next, and free the rectangle if that
// fails, since an allocated target is expected to have a material.
bool ImpostorAllocTarget(uint32_t targetId, uint32_t angle) {
    ImpostorService& s = ImpostorGet();
    ImpostorTarget& target = ImpostorTargetSetOf(targetId)->targets[angle];
    ASSERT_TEXT(target.status == IMP_STATUS_NOT_AVAILABLE,
                "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    for (HGrTextureSheet sheet : s.freeSheets) {
        ImgRect rect = {};
        // For example, a rectangle from (64, 0) to (128, 128) on a 256 by 256 sheet gives uv 0.25,
        // 0, 0.5, 0.5. RenderModel uses the same four values as its viewport.
        HGrTexture texture = GrTextureSheetAlloc(sheet, {target.width, target.height}, &rect);
        if (!texture)
            continue;
        // The sheet's own size, not a fixed one, so that any sheet maps its rectangles right.
        target.uv[0] = float(rect.x0) / float(s.sheetWidth);
        target.uv[1] = float(rect.y0) / float(s.sheetHeight);
        target.uv[2] = float(rect.x1) / float(s.sheetWidth);
        target.uv[3] = float(rect.y1) / float(s.sheetHeight);
        ASSERT_TEXT(!target.renderTarget, "!impostor->renderTarget");
        target.renderTarget = texture;
        target.status = IMP_STATUS_ALLOCATED;
        ++s.targetCount;
        // Space was used up, so the next periodic pass has to look at the sheets again.
        s.pending = 1;
        return true;
    }
    return false;
}

// Takes the rectangle away from a target that has one. Its material may already be null, as it is
// after a render that drew nothing.
void ImpostorFreeTarget(uint32_t targetId, uint32_t angle) {
    ImpostorService& s = ImpostorGet();
    ImpostorTarget& target = ImpostorTargetSetOf(targetId)->targets[angle];
    ASSERT_TEXT(target.renderTarget, "m_targetSetRef[targetId]->targets[angle].renderTarget");
    ASSERT_TEXT(s.targetCount, "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERT_TEXT(s.dummyMtl, "s_dummyMtl");
    // The quads are switched to dummyMtl before the target's material is released, because
    // record->material only borrows it. The match is by set, not by angle.
    for (ImpostorRecord* record : s.impostors) {
        if (record->free || record->targetSet != targetId || !record->quad ||
            record->material == s.dummyMtl)
            continue;
        const uint32_t submodels = GrModelGetSubmodelCount(record->quad);
        for (uint32_t i = 0; i < submodels; ++i)
            GrModelSetMaterial(record->quad, i, s.dummyMtl);
        record->material = s.dummyMtl;
    }
    HandleReleaseSafe(target.mtl);
    HandleRelease(target.renderTarget);
    target.mtl = nullptr;
    target.renderTarget = nullptr;
    target.status = IMP_STATUS_NOT_AVAILABLE;
    // Forgets the old demand, so the target has to be asked for anew to rank again.
    target.requests = 0;
    --s.targetCount;
}

// Finds the smallest view frustum that holds the model's bounding box as the snapshot camera sees
// it. The rectangle is measured on the plane at *depth, the depth of the farthest corner, and the
// two values belong together.
void ImpostorFrustumBounds(float radius, float top, float bottom, float distance, RectF* frustum,
                           float* depth) {
    // The world transform stack serves only as a calculator here; the pop restores the caller's
    // matrix.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformLookAt(GR_TRANSFORM_WORLD,
                      {distance * IMP_HORIZONTAL, 0, -(IMP_CAMERA_LIFT + IMP_CAMERA_HEIGHT)},
                      {0, 0, -IMP_CAMERA_LIFT}, {0, 0, -1});
    Vector3 corners[8];
    // The bits of i choose the corner: bit 0 the sign of x, bit 1 the sign of y, bit 2 top or
    // bottom. Corner 5 is (radius, -radius, -top).
    for (uint32_t i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? radius : -radius, (i & 2) ? radius : -radius,
                      (i & 4) ? -top : -bottom};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // A file may give bounds that reach behind the snapshot camera; those corners are taken at
    // a unit's depth so that the frustum stays finite.
    float far = 1.0f;
    for (Vector3& corner : corners) {
        corner.z = std::max(corner.z, 1.0f);
        far = std::max(far, corner.z);
    }
    RectF rect = {0, 0, 0, 0};
    // Each corner is pushed along its line of sight to the far plane. With far at 400, a corner at
    // x 50 and depth 200 lands at x 100, so near corners widen the rectangle more than distant
    // ones.
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = corners[i].x * far / corners[i].z;
        const float y = corners[i].y * far / corners[i].z;
        if (!i || x < rect.x0)
            rect.x0 = x;
        if (!i || y < rect.y0)
            rect.y0 = y;
        if (!i || x > rect.x1)
            rect.x1 = x;
        if (!i || y > rect.y1)
            rect.y1 = y;
    }
    // Nor may it be empty, which would make the projection divide by zero.
    constexpr float MIN_HALF_EXTENT = 0.5f;
    if (rect.x1 - rect.x0 < 2 * MIN_HALF_EXTENT) {
        const float centre = (rect.x0 + rect.x1) / 2;
        rect.x0 = centre - MIN_HALF_EXTENT;
        rect.x1 = centre + MIN_HALF_EXTENT;
    }
    if (rect.y1 - rect.y0 < 2 * MIN_HALF_EXTENT) {
        const float centre = (rect.y0 + rect.y1) / 2;
        rect.y0 = centre - MIN_HALF_EXTENT;
        rect.y1 = centre + MIN_HALF_EXTENT;
    }
    *frustum = rect;
    *depth = far;
}

void ImpostorCreateQuad(uint32_t impostorId, const ModelSkeleton* skeleton) {
    ImpostorService& s = ImpostorGet();
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    const ImpostorTargetSet* set = ImpostorTargetSetOf(record->targetSet);
    const MdlBounds& bounds = skeleton->m_bounds[0];
    // Scales the frustum rectangle from its depth to the model's horizontal distance, so the quad
    // covers what the snapshot shows. With a distance of 1000 and a depth of 1200 the factor is
    // about 0.805, and an edge at -100 becomes -80.5. Depths from ImpostorFrustumBounds are at
    // least 1, so the division holds.
    const float a = skeleton->m_impostorDistance * IMP_HORIZONTAL / set->depth;
    const float x0 = a * set->frustum.x0, x1 = a * set->frustum.x1;
    // Middle of the bounds, negated because up is negative z: top 180 and bottom 0 give -90.
    const float centre = -(bounds.top + bounds.bottom) / 2;
    const float halfHeight = a * (set->frustum.y1 - set->frustum.y0) / 2;
    const float zA = centre + halfHeight, zB = centre - halfHeight;
    float vertices[4][5] = {
        {x0, 0, zB, 1, 1}, {x1, 0, zB, 0, 1}, {x0, 0, zA, 1, 0}, {x1, 0, zA, 0, 0}};
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, QUAD_FVF, vertices, 6, indices, 0);
    // A quad can be made while there are no sheets and so no dummyMtl. It then gets a white
    // material of its own, and the local reference to that is released at the end.
    HGrMaterial temporary = s.dummyMtl ? nullptr : CreateWhiteMaterial();
    HGrMaterial material = s.dummyMtl ? s.dummyMtl : temporary;
    record->quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT_TEXT(record->quad, "grImpostor");
    GrModelSetRenderGroup(record->quad, QUAD_RENDER_GROUP);
    HandleReleaseSafe(geoset);
    // A skeleton without a name gets file id 0; the top two bits are set in either case.
    const uint32_t fileId = skeleton->m_name ? ExtractArchiveFileId(skeleton->m_name, nullptr) : 0;
    GrModelSetOwnerId(record->quad, fileId | 0xC0000000u);
    HandleReleaseSafe(temporary);
}

// Needs a target that holds a rectangle and has no material. On false the rectangle is still
// allocated and the caller must free it.
bool ImpostorRenderSnapshot(uint32_t targetId, uint32_t angle, uint32_t flag) {
    ASSERT_TEXT(targetId != 0, "targetId != 0");
    ImpostorTargetSet* set = ImpostorTargetSetOf(targetId);
    ImpostorTarget& target = set->targets[angle];
    ASSERT_TEXT(target.status != IMP_STATUS_NOT_AVAILABLE,
                "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    (void)flag;   // the set's own flag chose the model's options
    HModel model = CreateSnapshotModel(set);
    // Both matrices are pushed so that the caller's camera is back after the snapshot; they are
    // popped whether or not anything was drawn.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, set->frustum, set->depth);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const Vector3& p = set->position;
    // The aim point is the set's origin raised by the lift, so an origin at z 0 is viewed at z
    // -76. ImpostorFrustumBounds assumes the same lift, and the two must change together.
    GrTransformLookAt(GR_TRANSFORM_VIEW, target.eye, {p.x, p.y, p.z - IMP_CAMERA_LIFT}, {0, 0, -1});
    // The snapshot keeps its own level of detail: its options force the highest.
    const bool drawn = RenderModel(model, set, target);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    HandleRelease(model);
    if (!drawn) {
        LogMsg(2, "Impostor: nothing to draw for a snapshot of '%S'",
               set->skel->m_name ? set->skel->m_name : u"");
        return false;
    }
    ASSERT_TEXT(!target.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    const uint32_t transform = 0;
    target.mtl =
        GrMaterialCreateBinary(g_amatImpostorMaterial.size, g_amatImpostorMaterial.bytes, 1,
                               &target.renderTarget, 1, &transform, IMPOSTOR_MATERIAL_FLAGS);
    // A material that could not be made is reported like an empty snapshot, so the callers free
    // the rectangle in that case too.
    return target.mtl != nullptr;
}

// Takes full sheets out of the list that ImpostorAllocTarget searches.
void ImpostorSheetsFreeToFull() {
    ImpostorService& s = ImpostorGet();
    MoveSheets(&s.freeSheets, &s.fullSheets, "m_freeSheetCount",
               [](HGrTextureSheet sheet) { return GrTextureSheetIsFull(sheet) != 0; });
}

// Needed after rectangles are freed, since a sheet in the full list is not offered to allocations
// even when it has space again.
void ImpostorSheetsFullToFree() {
    ImpostorService& s = ImpostorGet();
    MoveSheets(&s.fullSheets, &s.freeSheets, "m_fullSheetCount",
               [](HGrTextureSheet sheet) { return GrTextureSheetIsFull(sheet) == 0; });
}

// Shares out the sheet space by demand. All targets are ranked by this frame's requests, those
// ranked past the number of rectangles now held lose theirs, and better ranked ones without a
// rectangle take over the space. The caller should have found the sheets short of space first.
void ImpostorRebalance(int32_t now) {
    ImpostorService& s = ImpostorGet();
    TArray<CRankedTarget> entries;
    for (uint32_t id = 0; id < s.targetSets.Count(); ++id) {
        const ImpostorTargetSet* set = s.targetSets[id];
        ASSERT_TEXT(set->numAngles == MODEL_IMPOSTOR_ANGLES,
                    "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
        for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
            const ImpostorTarget& target = set->targets[angle];
            // Only requests stamped with this very clock value count, and only while an impostor
            // uses the set. A target last wanted in an earlier frame ranks as 0, however often it
            // was wanted then.
            const uint32_t key = target.stamp == now && set->count ? target.requests : 0;
            entries.Add({key, id, angle});
        }
    }
    // Equal keys come out in no particular order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(),
              [](const CRankedTarget& a, const CRankedTarget& b) { return a.key > b.key; });
    // The first K entries are the ones the space should serve; the targets past them give up
    // their rectangles, the unwanted ones first.
    const int64_t keep = int64_t(s.targetCount) - 1;
    // Signed and wider than the counts, because with no rectangle held keep is -1 and the walk may
    // run down to it. keep is fixed before the first target is freed, so it does not move as
    // targetCount falls.
    int64_t i = int64_t(entries.Count()) - 1;
    while (i > keep && entries[uint32_t(i)].key == 0) {
        if (TargetOf(entries[uint32_t(i)]).renderTarget)
            ImpostorFreeTarget(entries[uint32_t(i)].targetId, entries[uint32_t(i)].angle);
        --i;
    }
    ImpostorSheetsFullToFree();
    // Nothing that was requested ranks past the line, so no wanted snapshot has to give way.
    if (i == keep)
        return;
    for (int64_t j = 0; j < keep; ++j) {
        const CRankedTarget& wanted = entries[uint32_t(j)];
        // Set 0 is the reserved dummy and is never rendered; targets that already have a rectangle
        // need nothing.
        if (!wanted.targetId || TargetOf(wanted).renderTarget)
            continue;
        bool won = false;
        // Continues from where the last winner stopped, from the least wanted upwards. Rectangles
        // differ in size and lie on different sheets, so several losers may have to go before one
        // winner fits.
        for (; i > keep && !won; --i) {
            const CRankedTarget& loser = entries[uint32_t(i)];
            if (!TargetOf(loser).renderTarget)
                continue;
            ImpostorFreeTarget(loser.targetId, loser.angle);
            // The loser's sheet may be in the full list, where the allocation on the next line
            // would not find it.
            ImpostorSheetsFullToFree();
            won = ImpostorAllocTarget(wanted.targetId, wanted.angle);
        }
        // The losers have run out, so the targets further down the ranking cannot be served
        // either.
        if (!won)
            return;
        const uint32_t flag = s.targetSets[wanted.targetId]->flag;
        if (!ImpostorRenderSnapshot(wanted.targetId, wanted.angle, flag))
            ImpostorFreeTarget(wanted.targetId, wanted.angle);
        ImpostorSheetsFreeToFull();
    }
}

// Brings the snapshots back after a device reset. Targets keep their rectangles and are drawn
// again into them, since the contents of render targets do not survive a reset.
void ImpostorDeviceReset() {
    ImpostorService& s = ImpostorGet();
    if (!(Caps() & CAPS_RENDER_TARGET_ALPHA)) {
        ImpostorReleaseAll();
        return;
    }
    // Starts at 1 to pass over the reserved entry, for which ImpostorRenderSnapshot would assert.
    for (uint32_t id = 1; id < s.targetSets.Count(); ++id) {
        ImpostorTargetSet* set = s.targetSets[id];
        for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
            ImpostorTarget& target = set->targets[angle];
            if (target.status == IMP_STATUS_NOT_AVAILABLE)
                continue;
            ASSERT_TEXT(target.mtl, "m_targetSetRef[id]->targets[angle].mtl");
            // Must go before the new render, which asserts that the target has no material.
            HandleReleaseSafe(target.mtl);
            target.mtl = nullptr;
            if (!ImpostorRenderSnapshot(id, angle, set->flag))
                ImpostorFreeTarget(id, angle);
        }
    }
}

void ModelImpostorStep(int32_t now) {
    ImpostorService& s = ImpostorGet();
    // The frame step also runs where no device was made (tools, tests of other units).
    const uint32_t resets = GrDeviceIsCreated() ? GrDeviceGetResetCount(nullptr) : s.resetCount;
    if (resets != s.resetCount) {
        s.resetCount = resets;
        ImpostorDeviceReset();
    }
    // Added in 64 bits so that a clock near the top of int32 does not overflow. With the last pass
    // at 100000, a clock of 150000 still waits and 150001 goes on.
    if (int64_t(now) <= int64_t(s.lastPass) + PASS_PERIOD)
        return;
    s.lastPass = now;
    if (!s.pending)
        return;
    // Both lists are put right before the probe, which looks only at the free one. Space given up
    // since the last pass returns its sheet to use here.
    ImpostorSheetsFreeToFull();
    ImpostorSheetsFullToFree();
    if (AnyFreeSheetFits(PROBE_SIZE, PROBE_SIZE)) {
        s.pending = 0;
        return;
    }
    ImpostorRebalance(now);
    // Cleared after the rebalance because the allocations made in it set pending again.
    s.pending = 0;
}

// A snapshot larger than IMP_SHEET_SIZE in either direction cannot be placed on these sheets.
void ModelImpostorCreateSheets() {
    ImpostorCreateSheets(IMP_SHEETS, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
}

void ModelImpostorReleaseAll() {
    ImpostorReleaseAll();
}
