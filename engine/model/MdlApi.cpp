// The model operations over handles that are neither creation nor the frame update: children
// linked to link points, opacity and its spread to those children, the file's values (bounds,
// flags, names, sounds), render groups, impostor distance and the collision layers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlModel.h"

namespace {

constexpr uint32_t MARKER_LINK_POINT = 0x64B0B3FA;
constexpr float SWEEP_DEPTH = 12000.0f;
// The collision geoset indexes its vertices with u16: whole triangles up to this many vertices.
constexpr uint32_t COLLISION_VERTEX_CAP = 65535;

// Both bits go up together, so an opacity change also counts as a general change of the model.
constexpr uint32_t OPACITY_CHANGED = MODEL_STATE_CHANGED | MODEL_STATE_OPACITY_CHANGED;

// The built bit gates the opacity, link point position and impostor calls below; they leave an
// unbuilt model as it was.
bool IsBuilt(const ModelInstance* model) {
    return model->m_flags & MODEL_STATE_BUILT;
}

// Returns the first point with this id. Ids can repeat within a model, so children linked by id
// gather on the first such point, and ModelUnlink looks on that same one.
MdlModelLinkPoint* FindLinkPoint(ModelInstance* model, uint32_t id) {
    for (MdlModelLinkPoint& point : model->m_actionPoints) {
        if (point.linkId == id)
            return &point;
    }
    return nullptr;
}

// Visits only children that carry MODEL_STATE_TAKES_OPACITY, which ModelLink leaves off under
// MODEL_LINK_OWN_OPACITY. The visitor must not link or unlink on this model, because the child
// arrays are being walked.
template <typename F>
void ForEachOpacityChild(ModelInstance* model, F&& visit) {
    for (MdlModelLinkPoint& point : model->m_actionPoints) {
        if (!point.children)
            continue;
        for (ModelInstance* child : *point.children) {
            if (child->m_flags & MODEL_STATE_TAKES_OPACITY)
                visit(child);
        }
    }
}

// The world transform as the update would place the model, left in the world transform.
void LoadWorldTransform(const ModelInstance* model) {
    // A model without the oriented bit gets fixed axes, forward along +y and up along -z, and its
    // own m_forward and m_up are ignored.
    bool oriented = model->m_flags & MODEL_STATE_ORIENTED;
    IModelLoadWorldTransform(model->m_position, oriented ? model->m_forward : Vector3{0, 1, 0},
                             oriented ? model->m_up : Vector3{0, 0, -1}, model->m_scale);
}

// The model of a handle with its world transform loaded, or null.
ModelInstance* PlacedModel(HModel handle) {
    // The world transform is shared state of the graphics layer, so the collision test has to
    // follow before anything else loads another one.
    ModelInstance* model = IModelFromHandle(handle);
    if (model)
        LoadWorldTransform(model);
    return model;
}

// Sweeps start this far below the point and go up.
const Vector3 SWEEP_UP = {0, 0, 1};
// For a point at z 100 the sweep starts at z -11900, with x and y unchanged.
Vector3 SweepStart(const Vector3& point) {
    return {point.x, point.y, point.z - SWEEP_DEPTH};
}

// Shared by every model so that repeated queries allocate nothing once they have grown; the
// query is therefore not re-entrant.
struct CollisionScratch {
    std::vector<Vector3> vertices;
    std::vector<uint16_t> indices;
};
// One static object is handed out by reference, so its contents hold only until the next collision
// geoset query.
CollisionScratch& Scratch() {
    static CollisionScratch scratch;
    return scratch;
}

}   // namespace

// ---- Linking ----

void IModelUnlinkChild(ModelInstance* parent, MdlModelLinkPoint* point, ModelInstance* child) {
    // A point gets its child array only with its first child, so null here means nothing was ever
    // linked to it.
    if (!point->children)
        return;
    TArray<ModelInstance*>& children = *point->children;
    // A linear search by pointer. If the child hangs on another point or parent, the call ends
    // with no flag, count or reference touched.
    uint32_t at = 0;
    while (at < children.Count() && children[at] != child)
        ++at;
    if (at == children.Count())
        return;
    // Takes back the cloud sources that ModelLink registered. It needs both graphics models and
    // runs while the child is still surely alive.
    if (child->m_grModel && parent->m_grModel)
        MdlSetCloudSources(parent->m_geom, parent->m_grModel, child->m_geom,
                           child->m_effects.clouds, false);
    // The last child fills the gap, so removal does not keep the order: taking A out of A, B, C
    // leaves C, B.
    children[at] = children[children.Count() - 1];
    children.SetCountLower(children.Count() - 1);
    // Clearing the linked bit lets ModelLink accept this child again; the other bits cleared here
    // describe how it behaved under this parent.
    child->m_flags &= ~(MODEL_STATE_LINKED | MODEL_STATE_PARTICLE_ONLY | MODEL_STATE_OWN_UPDATE |
                        MODEL_STATE_PLAYS_PARENT_SEQUENCE | MODEL_STATE_TAKES_OPACITY);
    child->m_flags |= MODEL_STATE_CHANGED;
    --parent->m_attachmentCount;
    // Gives up the reference taken in ModelLink. It comes last because it may be the final one,
    // and the child must not be touched afterwards.
    child->DecRef();
}

// Hangs the child on the parent's link point and passes on the parent's state as it stands now:
// target opacity, main sequence and forced high level of detail. Each MODEL_LINK_OWN flag keeps
// one kind of state or update with the child. A null handle or an unknown link point changes
// nothing.
void ModelLink(HModel parentHandle, uint32_t linkPointId, HModel childHandle, uint32_t linkFlags) {
    ModelInstance* parent = IModelFromHandle(parentHandle);
    ModelInstance* child = IModelFromHandle(childHandle);
    if (!parent || !child)
        return;
    // A child has one parent at a time. A second link would put it in two arrays, while unlinking
    // clears the single linked bit and drops one reference.
    if (child->m_flags & MODEL_STATE_LINKED) {
        LogMsg(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    MdlModelLinkPoint* point = FindLinkPoint(parent, linkPointId);
    if (!point)
        return;
    if (!point->children)
        point->children = new TArray<ModelInstance*>(64);
    point->children->Add(child);
    child->m_flags |= MODEL_STATE_LINKED;
    // Passed to ModelSeqPlay below; a particle-only link uses 6, which is the same 2 with bit 4
    // added.
    uint32_t playFlags = 2;
    if (linkFlags & MODEL_LINK_PARTICLE_ONLY) {
        if (!IsBuilt(child)) {
            FileDisplayName name;
            FileDisplayNameInit(&name, child->m_skel->m_name);
            LogMsg(2, "Model %S: invalid model file cannot be linked", name.text);
            ASSERT_TEXT(false, "invalid model file cannot be linked");
        }
        child->m_flags |= MODEL_STATE_PARTICLE_ONLY;
        playFlags = 6;
    }
    ++parent->m_attachmentCount;
    // The parent's array holds a plain pointer, so this reference keeps the child alive until
    // IModelUnlinkChild drops it.
    child->AddRef();
    if (linkFlags & MODEL_LINK_ANIMATE_HIDDEN)
        child->m_flags |= MODEL_STATE_HIDDEN_LINK_ANIMATES;
    // The child starts from the parent's target opacity. Later changes reach it through
    // ForEachOpacityChild, which looks for the flag set here.
    if (!(linkFlags & MODEL_LINK_OWN_OPACITY)) {
        child->m_flags |= MODEL_STATE_TAKES_OPACITY;
        IModelSetOpacity(child, parent->m_targetOpacity, 1);
    }
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
        child->m_flags |= MODEL_STATE_PLAYS_PARENT_SEQUENCE;
        // With no main sequence on the parent, the child keeps what it is playing, though the flag
        // is already set.
        if (parent->m_mainPlay.sequence)
            ModelSeqPlay(childHandle, parent->m_mainPlay.sequence->id, playFlags);
    }
    if (linkFlags & MODEL_LINK_OWN_UPDATE)
        child->m_flags |= MODEL_STATE_OWN_UPDATE;
    if (child->m_grModel && parent->m_grModel)
        MdlSetCloudSources(parent->m_geom, parent->m_grModel, child->m_geom,
                           child->m_effects.clouds, true);
    parent->m_flags |= MODEL_STATE_CHANGED;
    // Copied once at link time, so a bit the parent gains later does not arrive through here.
    if (parent->m_flags & MODEL_STATE_FORCE_HIGH_LOD)
        child->m_flags |= MODEL_STATE_FORCE_HIGH_LOD;
}

void ModelUnlink(HModel parentHandle, uint32_t linkPointId, HModel childHandle) {
    ModelInstance* parent = IModelFromHandle(parentHandle);
    ModelInstance* child = IModelFromHandle(childHandle);
    // The linked bit says only that the child has some parent; whether it hangs on this point is
    // settled by the search in IModelUnlinkChild.
    if (!parent || !child || !(child->m_flags & MODEL_STATE_LINKED))
        return;
    if (MdlModelLinkPoint* point = FindLinkPoint(parent, linkPointId))
        IModelUnlinkChild(parent, point, child);
}

// ---- Link points ----

void ModelGetLinkPointPositions(HModel handle, uint32_t linkPointId, TArray<Vector3>* positions,
                                TArray<Vector3>* vectors) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !IsBuilt(model))
        return;
    // Without animation the points' own positions are not used: each match reports the model's
    // position and forward vector instead.
    bool animated = model->m_flags & MODEL_STATE_ANIMATED;
    for (const MdlModelLinkPoint& point : model->m_actionPoints) {
        if (point.linkId != linkPointId)
            continue;
        // Results are appended, one for each point with the id, and the arrays are not cleared
        // first. If both arrive empty, equal indices belong to the same point.
        positions->Add(animated ? point.position : model->m_position);
        if (vectors)
            vectors->Add(animated ? point.forward : model->m_forward);
    }
}

// Reads the skeleton's list, so it does not depend on the model being built. An id that occurs
// twice is appended twice.
void ModelGetLinkPointIds(HModel handle, TArray<uint32_t>* ids) {
    if (ModelInstance* model = IModelFromHandle(handle)) {
        for (const MdlLinkPoint& point : model->m_skel->m_actionPoints)
            ids->Add(point.id);
    }
}

uint32_t ModelGetLinkPoint(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_skel->m_attachLinkPoint : 0;
}

// A null handle gives 1, which leaves a size multiplied by it unchanged.
float ModelGetLinkScale(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return 1.0f;
    return model->m_skel->m_linkScale;
}

// Answers for kind 2 only, and only if exactly one point carries the marker id. In every other
// case it returns 0 and leaves position and radius as they were.
uint32_t ModelGetMarkerPoint(HModel handle, uint32_t kind, Vector3* position, float* radius) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || kind != 2)
        return 0;
    const MdlModelLinkPoint* found = nullptr;
    for (const MdlModelLinkPoint& point : model->m_actionPoints) {
        if (point.linkId != MARKER_LINK_POINT)
            continue;
        // A second match makes the marker ambiguous, so the answer is none rather than the first.
        if (found)
            return 0;
        found = &point;
    }
    if (!found)
        return 0;
    *position = found->position;
    *radius = model->m_skel->m_bounds[2].radius;
    return 1;
}

// ---- Opacity ----

void IModelSetOpacity(ModelInstance* model, uint32_t opacity, uint32_t which) {
    if (!IsBuilt(model))
        return;
    // A value of 1 for which sets the target opacity; any other value sets the current one. An
    // unchanged target ends the call before the children are visited, while an unchanged current
    // opacity still raises the flags and goes on to them.
    if (which == 1) {
        if (opacity == model->m_targetOpacity)
            return;
        model->m_targetOpacity = opacity;
    } else if (opacity != model->m_currentOpacity) {
        // Materials are reapplied only when the model passes between fully opaque, 255, and
        // anything less. From 255 to 200 crosses, from 200 to 100 does not, and from 100 back to
        // 255 crosses again.
        bool crosses = (opacity == 255) != (model->m_currentOpacity == 255);
        model->m_currentOpacity = opacity;
        if (crosses)
            IModelApplyOpacityMaterials(model);
    }
    // The flags are raised at every level, since the recursion goes through this same function for
    // children, their children and so on.
    model->m_flags |= OPACITY_CHANGED;
    ForEachOpacityChild(model,
                        [&](ModelInstance* child) { IModelSetOpacity(child, opacity, which); });
}

// Sets the target only; the current opacity is not moved by this call.
void ModelSetOpacity(HModel handle, uint32_t opacity) {
    if (ModelInstance* model = IModelFromHandle(handle))
        IModelSetOpacity(model, opacity, 1);
}

// ---- Textures and materials ----

void ModelSetEffectColor(HModel handle, uint32_t slot, const float rgba[4]) {
    if (ModelInstance* model = IModelFromHandle(handle))
        MdlTexSetEffectColor(model, slot, rgba);
}

// Either output may be null if it is not wanted. The handles returned are duplicates, so the
// caller has to release them; an empty slot gives null.
void ModelGetTexture(HModel handle, uint32_t slot, HGrTexture* texture, HGrTexture* second) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || slot >= MODEL_NUM_TEX_BLITIDS)
        return;
    if (texture)
        *texture =
            model->m_blitTextures[slot] ? HandleDuplicate(model->m_blitTextures[slot]) : nullptr;
    if (second) {
        // The first texture belongs to this model instance, while this second one comes from the
        // geometry.
        HGrTexture file = model->m_geom->m_slotTexs2[slot];
        *second = file ? HandleDuplicate(file) : nullptr;
    }
}

void ModelBlitTexture(HModel handle, uint32_t slot) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || slot >= MODEL_NUM_TEX_BLITIDS)
        return;
    HGrTexture source = model->m_geom->m_slotTexs[slot];
    // Copies the geometry's texture for the slot over the instance's own one, replacing what was
    // drawn there; both have to exist.
    if (model->m_blitTextures[slot] && source)
        GrTextureBltWhole(model->m_blitTextures[slot], {0, 0}, source, 0);
}

// ---- Other queries and settings ----

void ModelGetBounds(HModel handle, uint32_t set, float* radius, float* top, float* bottom) {
    // Sets 0 to 2 are valid. On a null model or a larger set the three outputs keep their old
    // values.
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !ASSERT_CHECK_TEXT(set < 3, "set < 3"))
        return;
    const MdlBounds& bounds = model->m_skel->m_bounds[set];
    *radius = bounds.radius;
    *top = bounds.top;
    *bottom = bounds.bottom;
}

uint32_t ModelGetFileFlags(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_geom->m_classFlags : 0;
}

uint32_t ModelGetSkeletonClassFlags(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_skel->m_wordC : 0;
}

void ModelGetFileName(HModel handle, uint32_t destChars, char16_t* dest) {
    ModelInstance* model = IModelFromHandle(handle);
    // With no model or no room, dest is not written at all, so the caller cannot count on a
    // terminator there.
    if (!model || !destChars)
        return;
    StrCopy(dest, model->m_skel->m_name, destChars);
}

// Appends the names whose event record carries the key. They are pointers into the skeleton's name
// table, not copies, so they must not be freed or used after that table is gone.
void ModelGetSoundFiles(HModel handle, uint32_t key, TArray<const char16_t*>* files) {
    ASSERT_TEXT(files, "files");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !files)
        return;
    // The sound block holds m_soundEventCount records of one size first, with the file event
    // records right behind them. The first group is skipped to reach the second.
    const ModelSkeleton* skel = model->m_skel;
    const uint8_t* events =
        skel->m_soundBlock.Ptr() + size_t(skel->m_soundEventCount) * MDL_SOUND_EVENT_BYTES;
    for (uint32_t i = 0; i < skel->m_soundFileEventCount; ++i) {
        const uint8_t* event = events + size_t(i) * MDL_SOUND_FILE_EVENT_BYTES;
        // Each record has the name index at byte 0 and the key at byte 8, both little endian. An
        // index beyond the name table is passed over.
        uint32_t name = BytesGetLe32(event);
        if (BytesGetLe32(event + 8) == key && name < skel->m_soundNames.count)
            files->Add(skel->m_soundNames.names[name]);
    }
}

uint32_t ModelIsAnimated(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model && (model->m_flags & MODEL_STATE_ANIMATED) ? 1 : 0;
}

void ModelSetRenderGroup(HModel handle, uint32_t group) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    // A model may have either graphics model, both or none, and the group goes to each that
    // exists.
    if (model->m_grModel)
        GrModelSetRenderGroup(model->m_grModel, group);
    if (model->m_grEffectModel)
        GrModelSetRenderGroup(model->m_grEffectModel, group);
}

void ModelSetImpostorDistance(HModel handle, float distance) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !(model->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) ||
        !IsBuilt(model))
        return;
    // Zero asks for the skeleton's own distance, and the infinity test below then applies to that
    // value too.
    if (distance == 0.0f)
        distance = model->m_skel->m_impostorDistance;
    // Stored as a square that keeps its sign: 30 becomes 900 and -30 becomes -900. Whoever reads
    // the field must compare it with squared distances.
    model->m_impostorDistance = distance * std::fabs(distance);
    // An infinite distance turns the impostor off. A finite one turns it on only if the model has
    // an impostor id.
    if (distance >= std::numeric_limits<float>::infinity()) {
        model->m_flags = (model->m_flags & ~MODEL_STATE_IMPOSTOR) | MODEL_STATE_CHANGED;
    } else if (model->m_impostorId) {
        model->m_flags |= MODEL_STATE_IMPOSTOR;
    }
}

// ---- Collision ----

void ModelGetCollisionGeoset(HModel handle, const Vector3& point, uint32_t layer, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed) {
    // Layers count from 1. The caller keeps geoset and checksum between calls and passes them back
    // in, so on entry geoset must be null or a handle the caller owns, which this function may
    // release.
    ASSERT_TEXT(layer, "layer");
    ASSERT_TEXT(geoset, "geoset");
    ASSERT_TEXT(checksum, "checksum");
    ASSERT_TEXT(changed, "geosetChanged");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    const ModelGeometry* geom = model->m_geom;
    // The subtraction is unsigned, so layer 0 wraps to 4294967295 and fails this check along with
    // layers that are too high.
    if (!ASSERT_CHECK_TEXT(layer - 1 < geom->m_collisionCount, "layer < m_collisionCount"))
        return;
    // Must come before the triangles are collected and their points transformed, as
    // GR_TRANSFORM_WORLD below reads what is loaded here.
    LoadWorldTransform(model);
    CollisionScratch& scratch = Scratch();
    // Clearing a vector keeps its capacity, which is what spares later queries an allocation.
    scratch.vertices.clear();
    const Vector3 origin = SweepStart(point);
    GrGeosetCollectTriangles(geom->m_collisionGeosets[layer - 1], &origin, &SWEEP_UP, radius,
                             &scratch.vertices);
    *changed = 1;
    if (scratch.vertices.empty()) {
        *checksum = 0;
        // With no triangles the old geoset is dropped and the caller ends with null and checksum
        // 0; changed stays 1 even if there was none before.
        HandleReleaseSafe(*geoset);
        *geoset = nullptr;
        return;
    }
    // 65535 is 3 times 21845, so the cut never splits a triangle, and the highest index, 65534,
    // still fits u16.
    if (scratch.vertices.size() > COLLISION_VERTEX_CAP)
        scratch.vertices.resize(COLLISION_VERTEX_CAP);
    const uint32_t count = uint32_t(scratch.vertices.size());
    GrTransformPoints(GR_TRANSFORM_WORLD, false, count, scratch.vertices.data());
    // The hash starts from the vertex count and mixes in the raw bits of the transformed
    // coordinates, so it is taken after the move to world space.
    uint32_t h = count;
    for (const Vector3& v : scratch.vertices)
        h = (h << 4) ^ std::bit_cast<uint32_t>(v.z) ^ std::bit_cast<uint32_t>(v.x) ^
            std::bit_cast<uint32_t>(v.y);
    // A matching checksum counts only while a geoset exists; then the caller's handle stays as it
    // is and nothing is created.
    if (h == *checksum && *geoset) {
        *changed = 0;
        return;
    }
    HandleReleaseSafe(*geoset);
    // Vertices are not shared between triangles, so the indices are simply 0, 1, 2 and on. The
    // list only grows: once 300 entries are filled, a query with 90 vertices uses the first 90.
    if (scratch.indices.size() < count) {
        scratch.indices.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            scratch.indices[i] = uint16_t(i);
    }
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, scratch.vertices.data(), count,
                             scratch.indices.data(), 0);
    *checksum = h;
}

// Returns the first layer in order that is hit, which need not be the nearest of all layers. The
// layer reported counts from 1, as the other collision calls expect, and 0 means a miss.
uint32_t ModelCollideRay(HModel handle, const Vector3& origin, const Vector3& direction,
                         float radius, float* dist, uint32_t* layer) {
    ASSERT_TEXT(dist, "dist");
    ASSERT_TEXT(layer, "layer");
    ModelInstance* model = PlacedModel(handle);
    if (!model)
        return 0;
    const ModelGeometry* geom = model->m_geom;
    for (uint32_t i = 0; i < geom->m_collisionCount; ++i) {
        // The test works on a copy, so the caller's distance changes only on a hit.
        float d = *dist;
        if (GrGeosetRayDistanceCylinder(geom->m_collisionGeosets[i], &origin, &direction, radius,
                                        &d)) {
            *dist = d;
            *layer = i + 1;
            return 1;
        }
    }
    *layer = 0;
    return 0;
}

uint32_t ModelGetCollisionHeight(HModel handle, const Vector3& point, uint32_t layer, float radius,
                                 float* height) {
    ASSERT_TEXT(height, "height");
    ASSERT_TEXT(layer, "layer");
    ModelInstance* model = PlacedModel(handle);
    if (!model)
        return 0;
    const ModelGeometry* geom = model->m_geom;
    // Here too layer 0 wraps to the highest value and is turned away, but without an assertion.
    if (layer - 1 >= geom->m_collisionCount)
        return 0;
    const Vector3 origin = SweepStart(point);
    // Infinity as the starting distance puts no finite bound on the upward sweep.
    float d = std::numeric_limits<float>::infinity();
    if (!GrGeosetRayDistanceCylinder(geom->m_collisionGeosets[layer - 1], &origin, &SWEEP_UP,
                                     radius, &d))
        return 0;
    *height = origin.z + d;
    // SWEEP_UP has length 1, so the distance adds straight onto the start: for a point at z 100
    // the start is -11900, and a hit after 12050 gives height 150, which may lie above the point.
    return 1;
}
