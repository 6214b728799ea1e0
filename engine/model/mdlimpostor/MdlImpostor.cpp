// Impostors: one record per model that may use one, target sets shared by models of the same
// geometry, skeleton, facing octant and flag, the per-frame decision with its cross-fade, and the
// placement of the quad. The sheets and snapshots are MdlImpostorSheet.cpp.
#include "engine/model/mdlimpostor/MdlImpostor.h"

#include <cmath>
#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Hash.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlPose.h"
#include "engine/model/mdlimpostor/MdlImpostorInt.h"

namespace {

// Taken off each side of a target's rectangle, in the sheet's texture coordinates: the update
// moves the origin in by this much and shortens both extents by twice it, so the quad samples just
// inside its own rectangle.
constexpr float TEXTURE_INSET = 0.006f;
// One above the largest alpha the 0xFF mask in ModelImpostorSetOpacity can give, so a new record's
// first opacity call sees a change and sets the quad's colour.
constexpr uint32_t UNSET_ALPHA = 0x100;

// Unit horizontal camera directions times cos 15 degrees; direction i points at azimuth
// -22.5 - 45 i degrees.
constexpr Vector2 CAMERA_DIRECTIONS[MODEL_IMPOSTOR_ANGLES] = {
    {0.892399f, -0.369644f},  {0.369644f, -0.892399f}, {-0.369644f, -0.892399f},
    {-0.892399f, -0.369644f}, {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f},
    {0.369644f, 0.892399f},   {0.892399f, 0.369644f}};

// (x, y, 0) made unit; a zero vector stays zero.
Vector3 HorizontalUnit(float x, float y) {
    float length = std::sqrt(x * x + y * y);
    // An exact zero would divide by zero below. The zero result is passed on, and it is up to the
    // callers to choose a direction for it.
    if (length == 0.0f)
        return {0, 0, 0};
    return {x / length, y / length, 0};
}

// There is no guard for a zero length, so one component must be nonzero. SetOrientation keeps a -1
// in each quaternion it passes.
Vector4 Normalised(Vector4 q) {
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The two tilts that lean the quad of a model that is not upright; an upright one (-z up) gets
// two identity rotations.
void SetOrientation(ImpostorRecord* record, const Vector3& up, const Vector3& facing) {
    // e is the part of up across the facing and g the part along it. Both are squared with their
    // sign kept: up (0.6, 0, -0.8) with facing (1, 0, 0) gives e = 0 and g = 0.6, so signedG =
    // 0.36.
    float e = up.x * facing.y - up.y * facing.x;
    float g = up.x * facing.x + up.y * facing.y;
    float signedE = e * std::fabs(e), signedG = g * std::fabs(g);
    // With -z up this is the ordinary case. An up pointing to +z swaps the two components, so with
    // no lean it yields a half turn about y instead of the identity.
    if (up.z <= 0.0f) {
        record->tiltA = Normalised({0, signedE, 0, -1});
        record->tiltB = Normalised({0, signedG, 0, -1});
    } else {
        record->tiltA = Normalised({0, -1, 0, signedE});
        record->tiltB = Normalised({0, -1, 0, signedG});
    }
}

// Hashes the two pointer values, not what they point to. The search still compares the pointers,
// so a collision costs nothing but time.
uint32_t KeyHash(const ModelGeometry* geometry, const ModelSkeleton* skeleton) {
    const void* key[2] = {geometry, skeleton};
    return HashData(key, sizeof(key));
}

// Finds a live set with the same key and adds a reference, or builds one in a freed or new slot.
// The old targetSet of the record is overwritten without being released, so the caller must have
// released it, and numAngles must be filled in before a new set is built.
void AcquireTargetSet(ImpostorRecord* record, ModelGeometry* geometry, ModelSkeleton* skeleton,
                      const Vector3& position, const Vector3& facing, uint32_t flag) {
    ImpostorService& s = ImpostorGet();
    // A zero facing is given the octant of +y, which is 2. Passed straight to ImpostorAngleIndex,
    // (0, 0) would land in 5.
    const uint32_t octant = facing.x == 0.0f && facing.y == 0.0f
                                ? ImpostorAngleIndex(0, 1)
                                : ImpostorAngleIndex(facing.x, facing.y);
    const uint32_t hash = KeyHash(geometry, skeleton);
    // Slot 0 is the reserved dummy, so the search starts at 1.
    for (uint32_t id = 1; id < s.targetSets.Count(); ++id) {
        ImpostorTargetSet* set = s.targetSets[id];
        // A count of zero marks a set waiting in the free list. It still holds its old key, so
        // without this test a released set could be matched while its id is also up for reuse.
        if (!set->count || set->hash != hash || set->geometry != geometry ||
            set->skel != skeleton || set->octant != octant || set->flag != flag)
            continue;
        ASSERT_TEXT(set->skel == skeleton, "existing->skel == skel");
        ++set->count;
        record->targetSet = id;
        return;
    }
    uint32_t id;
    if (s.freeTargetSets.Count()) {
        id = s.freeTargetSets.Pop();
    } else {
        id = s.targetSets.Add(new ImpostorTargetSet{});
    }
    // A reused slot still holds the key, targets and stamps of its last use, so the whole set is
    // reset before it is filled.
    ImpostorTargetSet* set = s.targetSets[id];
    *set = ImpostorTargetSet{};
    set->index = id;
    set->hash = hash;
    set->geometry = geometry;
    set->skel = skeleton;
    set->octant = octant;
    set->flag = flag;
    set->count = 1;
    ASSERT_TEXT(record->numAngles, "numAngles");
    set->numAngles = record->numAngles;
    set->binaryOnly = geometry->m_layeredMtlCount == 0 ? 1 : 0;
    // Position and camera places come from the model that builds the set. Models that join later
    // share them and keep their own position in their record.
    set->position = position;
    // The snapshot model faces the set's way; a zero facing counts as +y, as for the octant.
    set->facing = facing.x == 0.0f && facing.y == 0.0f ? Vector3{0, 1, 0} : facing;
    const MdlBounds& bounds = skeleton->m_bounds[0];
    const float distance = skeleton->m_impostorDistance;
    ImpostorFrustumBounds(bounds.radius, bounds.top, bounds.bottom, distance, &set->frustum,
                          &set->depth);
    uint32_t width, height;
    ImpostorSnapshotSize(bounds.radius, bounds.top, bounds.bottom, &width, &height);
    // Camera i stands on the side of the model from which a viewer gets angle index i, so this
    // table and ImpostorAngleIndex must change together. Up is -z, hence subtracting the lift and
    // height raises the eye.
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        ImpostorTarget& target = set->targets[i];
        target.width = width;
        target.height = height;
        target.eye = {position.x + distance * CAMERA_DIRECTIONS[i].x,
                      position.y + distance * CAMERA_DIRECTIONS[i].y,
                      (position.z - IMP_CAMERA_LIFT) - IMP_CAMERA_HEIGHT};
    }
    record->targetSet = id;
}

// Drops one reference; the last frees the set's rectangles and files the set for reuse.
void ReleaseTargetSet(uint32_t targetId) {
    ImpostorService& s = ImpostorGet();
    ImpostorTargetSet* set = ImpostorTargetSetOf(targetId);
    ASSERT_TEXT(set->count, "existing->count");
    // Other records still use the set, so its rectangles must stay.
    if (--set->count)
        return;
    bool freed = false;
    for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
        if (set->targets[angle].renderTarget) {
            ImpostorFreeTarget(targetId, angle);
            freed = true;
        }
    }
    // Called once after the loop, when at least one rectangle was given back.
    if (freed)
        ImpostorSheetsFullToFree();
    s.freeTargetSets.Add(targetId);
}

}   // namespace

// Fills slot 0 of both arrays with a dummy, so real ids start at 1 and 0 can mean no impostor or
// no target set.
ImpostorService::ImpostorService() {
    impostors.Add(new ImpostorRecord{});
    targetSets.Add(new ImpostorTargetSet{});
    targetSets[0]->numAngles = MODEL_IMPOSTOR_ANGLES;
}

// At exit the renderer may be gone before us: the records go, the renderer's objects with the
// process.
ImpostorService::~ImpostorService() {
    for (ImpostorRecord* record : impostors)
        delete record;
    for (ImpostorTargetSet* set : targetSets)
        delete set;
}

ImpostorService& ImpostorGet() {
    static ImpostorService service;
    return service;
}

// Checks that the id is nonzero and in range, not that the record is live: the id of a destroyed
// impostor passes until its slot is reused.
ImpostorRecord* ImpostorRecordOf(uint32_t impostorId) {
    ImpostorService& s = ImpostorGet();
    ASSERT_TEXT(impostorId, "impostorId");
    ASSERT_TEXT(impostorId < s.impostors.Count(), "impostorId < m_impostors.Count()");
    return s.impostors[impostorId];
}

ImpostorTargetSet* ImpostorTargetSetOf(uint32_t targetId) {
    ImpostorService& s = ImpostorGet();
    ASSERT_TEXT(targetId, "targetId");
    ASSERT_TEXT(targetId < s.targetSets.Count(), "targetId < m_targetSetRef.Count()");
    return s.targetSets[targetId];
}

// Picks the 45 degree sector from the signs and the larger component, so the vector need not be
// unit length. (0.6, 0.8) gives 2 and (1, 0) gives 4; equal magnitudes go with y, and y = 0 counts
// as negative. The update passes the direction from eye to model, so index 0, around azimuth
// 157.5, is seen by a viewer at -22.5, where camera 0 stands.
uint32_t ImpostorAngleIndex(float x, float y) {
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 2 : 1;
        return x >= 0 ? 5 : 6;
    }
    if (y > 0)
        return x >= 0 ? 3 : 0;
    return x >= 0 ? 4 : 7;
}

// Radius 30 and height 80 give 32 by 32. Radius 60 and height 20 give 64 by 32, since 60 exceeds 2
// * 20; radius 20 and height 100 give 32 by 64, since 100 exceeds 4 * 20. Exactly 45 and 90 still
// count as small.
void ImpostorSnapshotSize(float radius, float top, float bottom, uint32_t* width,
                          uint32_t* height) {
    const float h = std::fabs(top - bottom);
    *width = *height = 32;
    if (!(radius > 45.0f) && !(h > 90.0f))
        return;
    *width = *height = 64;
    if (radius > 2.0f * h)
        *height = 32;
    else if (h > 4.0f * radius)
        *width = 32;
}

// Returns a nonzero id to be given back through ModelImpostorDestroy. The vertical part of the
// facing is ignored.
uint32_t ModelImpostorCreate(ModelGeometry* geometry, ModelSkeleton* skeleton,
                             const Vector3& position, float facingX, float facingY, float facingZ,
                             const Vector3& up, uint32_t angleCount, uint32_t flag) {
    (void)facingZ;
    ImpostorService& s = ImpostorGet();
    uint32_t id;
    if (s.freeImpostors.Count())
        id = s.freeImpostors.Pop();
    else
        id = s.impostors.Add(new ImpostorRecord{});
    ASSERT_TEXT(id, "newIndex");
    ImpostorRecord* record = s.impostors[id];
    *record = ImpostorRecord{};
    record->index = id;
    record->numAngles = angleCount;
    record->alpha = UNSET_ALPHA;
    record->position = position;
    record->clock = -1;
    // -1 means no decision yet: the first update sets the fade straight to full or to zero instead
    // of easing in.
    record->fade = -1;
    const Vector3 facing = HorizontalUnit(facingX, facingY);
    SetOrientation(record, up, facing);
    // Needs numAngles, set above, because a newly built set takes its angle count from the record.
    AcquireTargetSet(record, geometry, skeleton, position, facing, flag);
    ImpostorCreateQuad(id, skeleton);
    return id;
}

// Id 0 is accepted and returns 0. Otherwise the target set reference and the quad are released and
// the id is filed for reuse, so the caller must drop it.
uint32_t ModelImpostorDestroy(uint32_t impostorId) {
    if (!impostorId)
        return 0;
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    // A second destroy would file the id twice, and two later models would then share one record.
    ASSERT_TEXT(!record->free, "!free");
    if (record->targetSet)
        ReleaseTargetSet(record->targetSet);
    record->targetSet = 0;
    HandleReleaseSafe(record->quad);
    record->quad = nullptr;
    record->material = nullptr;
    ASSERT_TEXT(record->index == impostorId, "m_impostors[impostorId]->index == impostorId");
    record->free = true;
    ImpostorGet().freeImpostors.Add(impostorId);
    return 1;
}

// Returns 1 when the quad carries a material and can be drawn, 0 when it cannot. *out becomes 1 as
// soon as the near test is passed, even if the result is then 0; on the near return it is left
// untouched.
uint32_t ModelImpostorUpdate(uint32_t impostorId, const Vector3& eye, float distanceSquared,
                             int32_t now, uint32_t flags, uint32_t* out) {
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    ImpostorTargetSet* set = ImpostorTargetSetOf(record->targetSet);
    const Vector3 d = {record->position.x - eye.x, record->position.y - eye.y,
                       record->position.z - eye.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    Vector2 dir = {d.x, d.y};
    float scale = dir.x * dir.x + dir.y * dir.y;
    // With the eye straight above or below the model there is no horizontal direction; dir stays
    // zero and the index falls to 5.
    if (scale > 0.0f) {
        MathFastRecipSqrt(&scale);
        dir = {dir.x * scale, dir.y * scale};
    }
    const uint32_t angle = ImpostorAngleIndex(dir.x, dir.y);
    uint32_t room = 0;
    const uint32_t status = ImpostorGetTargetStatus(record->targetSet, angle, &room);
    const bool far = d2 >= distanceSquared;
    // Distance alone is not enough: the angle must already have a rectangle or there must be room
    // for one. Otherwise the fade runs back towards the model itself.
    const bool wanted = far && (room || status == IMP_STATUS_ALLOCATED);

    if (record->fade == -1) {
        record->fade = wanted ? MODEL_IMPOSTOR_FULL_FADE : 0;
        record->clock = now;
    }
    // Time passed since the last step is added when wanted and subtracted when not, then clamped:
    // 16 units take a fade of 100 to 116 or to 84. The difference is taken in 64 bits so it cannot
    // overflow. With NO_STEP the clock stays put too, so the next step covers the whole gap.
    if (!(flags & MODEL_IMPOSTOR_NO_STEP)) {
        const int64_t elapsed = int64_t(now) - int64_t(record->clock);
        int64_t fade = record->fade + (wanted ? elapsed : -elapsed);
        fade = fade < 0 ? 0 : fade > MODEL_IMPOSTOR_FULL_FADE ? MODEL_IMPOSTOR_FULL_FADE : fade;
        record->fade = int32_t(fade);
        record->clock = now;
    }
    if ((flags & MODEL_IMPOSTOR_NEAR_RETURNS) && !far)
        return 0;
    ImpostorTarget& target = set->targets[angle];
    // Requests are counted per target and per time value: the first model to arrive with a new now
    // restarts the count, and others sharing the set add to it. A near model still counts while
    // its fade has not reached zero.
    if (!(flags & MODEL_IMPOSTOR_NO_STEP) && (far || record->fade != 0)) {
        if (target.stamp != now) {
            target.stamp = now;
            target.requests = 0;
        }
        ++target.requests;
    }
    *out = 1;
    if (status == IMP_STATUS_NOT_AVAILABLE && !room) {
        // Wanted without room: the next periodic pass weighs the requests against the sheets'
        // space, which nothing else would make it do once they are full.
        if (far)
            ImpostorGet().pending = 1;
        return 0;
    }
    if (!record->quad)
        ImpostorCreateQuad(impostorId, set->skel);
    // The rectangle must exist before the snapshot is drawn into it. If the drawing fails it is
    // given back, so no target keeps space without a picture.
    if (status == IMP_STATUS_NOT_AVAILABLE && ImpostorAllocTarget(record->targetSet, angle) &&
        !ImpostorRenderSnapshot(record->targetSet, angle, set->flag))
        ImpostorFreeTarget(record->targetSet, angle);
    // No material: no rectangle could be had, or the model had nothing to draw yet; it is drawn
    // as itself and asks again next frame.
    if (!target.mtl)
        return 0;
    // The texture transform is set together with the material, so an unchanged material means both
    // are still in place.
    if (target.mtl == record->material)
        return 1;
    GrModelSetMaterial(record->quad, 0, target.mtl);
    record->material = target.mtl;
    // The v axis is flipped by the negative scale. For uv {0.25, 0.5, 0.5, 0.75} the translation
    // is (0.256, 0.494) and the scale (0.238, -0.238).
    const float e = TEXTURE_INSET;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {target.uv[0] + e, 1.0f - (target.uv[1] + e), 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {target.uv[2] - target.uv[0] - 2 * e,
                                             -(target.uv[3] - target.uv[1] - 2 * e), 1});
    GrModelSetTextureTransform(record->quad, 0);
    return 1;
}

// Gives -1 until the first ModelImpostorUpdate has made its decision.
int32_t ModelImpostorGetFade(uint32_t impostorId) {
    return ImpostorRecordOf(impostorId)->fade;
}

// The record keeps ownership of the quad: ModelImpostorDestroy releases it, so the handle must not
// be used after that.
HGrModel ModelImpostorGetModel(uint32_t impostorId) {
    return ImpostorRecordOf(impostorId)->quad;
}

// Splits the opacity between quad and model. At opacity 255 and half the full fade, 127.5 is cut
// to 127 for the quad and 128 goes to remaining, so the two still add up to 255. Returns 1 once
// the fade is full.
uint32_t ModelImpostorSetOpacity(uint32_t impostorId, float opacity, uint8_t* remaining) {
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    const uint32_t alpha =
        uint32_t(int32_t(opacity * float(record->fade) / float(MODEL_IMPOSTOR_FULL_FADE))) & 0xFF;
    *remaining = uint8_t(uint32_t(int32_t(opacity - float(alpha))) & 0xFF);
    if (alpha != record->alpha) {
        record->alpha = alpha;
        if (record->quad)
            GrModelSetSubmodelColor(record->quad, 0, 0x00FFFFFFu | alpha << 24);
    }
    return record->fade >= MODEL_IMPOSTOR_FULL_FADE ? 1 : 0;
}

void ModelImpostorSetTransform(uint32_t impostorId, const float rows[3][4],
                               const Vector2& viewDirection, const float& scale) {
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    float placed[3][4];
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j)
            placed[i][j] = rows[i][j];
    }
    // The caller's rows supply the rotation; their translation column is replaced by the position
    // in the record.
    placed[0][3] = record->position.x;
    placed[1][3] = record->position.y;
    placed[2][3] = record->position.z;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, placed[0], placed[1], placed[2]);
    // A copy is changed, so the sign flip for a positive view y does not build up in the record
    // from call to call.
    Vector4 tiltA = record->tiltA;
    if (viewDirection.y > 0)
        tiltA.y = -tiltA.y;
    float tilt[3][4];
    // The blend weight is the square of the view's y, so it is the same for both signs: 0.6 and
    // -0.6 both give 0.36.
    QuatNlerpToRows(tiltA, record->tiltB, viewDirection.y * viewDirection.y, tilt);
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (!record->quad)
        ImpostorCreateQuad(impostorId, ImpostorTargetSetOf(record->targetSet)->skel);
    GrModelSetTransform(record->quad, 0);
}

// Within the same octant just the position changes, while the target set and tilts stay as they
// are. Crossing into another octant swaps the set and recomputes the tilts.
void ModelImpostorSetPlacement(uint32_t impostorId, const Vector3& position, float facingX,
                               float facingY, float facingZ, const Vector3& up) {
    (void)facingZ;
    ImpostorRecord* record = ImpostorRecordOf(impostorId);
    record->position = position;
    Vector3 facing = HorizontalUnit(facingX, facingY);
    if (facing.x == 0.0f && facing.y == 0.0f)
        facing = {0, 1, 0};
    ImpostorTargetSet* set = ImpostorTargetSetOf(record->targetSet);
    if (ImpostorAngleIndex(facing.x, facing.y) == set->octant)
        return;
    // Copied out before the release: if this was the last reference, the set goes to the free list
    // and the acquire below may wipe and refill that very slot.
    ModelGeometry* geometry = set->geometry;
    ModelSkeleton* skeleton = set->skel;
    const uint32_t flag = set->flag;
    ReleaseTargetSet(record->targetSet);
    AcquireTargetSet(record, geometry, skeleton, position, facing, flag);
    SetOrientation(record, up, facing);
}

uint32_t ModelImpostorIsEnabled() {
    return ImpostorGet().enabled;
}
