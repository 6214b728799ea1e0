// The model system's frame step and the per-frame update of one model: level of detail,
// placement, the wait for materials with its fade-in, and the renderer models a frame draws;
// and the stack of model views that updates measure from.
#include <cmath>
#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlEffectAnim.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlPose.h"
#include "engine/model/mdlimpostor/MdlImpostor.h"
#include "engine/model/mdlpreload/MdlPreload.h"

namespace {

// Measured in ticks against the running sum in ModelFrameStep. The sum restarts at zero, so ticks
// beyond the period are dropped and one long frame causes a single purge.
constexpr int32_t PURGE_PERIOD = 1000000;
constexpr uint32_t MODEL_VIEW_ABUSE = 10;
// Both limits are squared distances for a model of size 72: 500 * 500 and 1250 * 1250. SelectLod
// scales the measured distance by size before comparing.
constexpr float LOD_NEAR = 250000.0f;
constexpr float LOD_MIDDLE = 1562500.0f;

struct ModelGlobals {
    uint32_t clock = 0;
    int32_t purge = 0;
    int32_t impostorSuppression = 0;
    int32_t highDetail = 0;
    Vector3 wind{0, 0, 0};
    TArray<ModelView> views{2};
    // The bottom view exists from the start, because the view functions index Count() - 1 and need
    // at least one entry.
    ModelGlobals() { views.AddNew(); }
};

ModelGlobals& Globals() {
    // A function-local static is built on the first call, so callers running during static
    // initialization still find it ready.
    static ModelGlobals globals;
    return globals;
}

bool UnitLength(const Vector3& v) {
    // The tolerance applies to the squared length, so lengths from about 0.995 to 1.005 pass. A
    // NaN component fails the comparison.
    return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) <= 0.01f;
}

float SquaredLength(const Vector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Sets the instance's opacity and the renderer model's alpha together so the two stay in step. The
// effect model's alpha is left alone.
void ApplyOpacity(ModelInstance* model, uint32_t opacity) {
    IModelSetOpacity(model, opacity, 0);
    if (model->m_grModel)
        GrModelSetAlpha(model->m_grModel, opacity);
}

// The world transform of the model alone, left in transform 2.
void SetWorldTransform(const ModelInstance* model) {
    if (model->m_flags & MODEL_STATE_ORIENTED) {
        IModelLoadWorldTransform(model->m_position, model->m_forward, model->m_up, 1.0f);
    } else {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, model->m_position);
    }
    // Scale is applied here for both branches, which is why the oriented branch passes 1.0;
    // passing m_scale there would scale twice.
    if (model->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, model->m_scale);
}

// Copies whatever the world transform currently holds, so the caller must have loaded this model's
// placement first.
void StoreWorldTransform(const ModelInstance* model) {
    if (model->m_grModel)
        GrModelSetTransform(model->m_grModel, 0);
    if (model->m_grEffectModel)
        GrModelSetTransform(model->m_grEffectModel, 0);
}

// The caller releases what it is given.
void AppendModels(const ModelInstance* model, TArray<HGrModel>* out) {
    // A fully transparent main model is left out of the list, while the effect model is added
    // whatever the opacity. Each entry is a duplicated handle, so releasing the list leaves the
    // model's own handles valid.
    if (model->m_grModel && model->m_currentOpacity)
        out->Add(HandleDuplicate(model->m_grModel));
    if (model->m_grEffectModel)
        out->Add(HandleDuplicate(model->m_grEffectModel));
}

template <typename F>
void ForEachChild(ModelInstance* model, bool shownOnly, F&& visit) {
    for (MdlModelLinkPoint& point : model->m_actionPoints) {
        if (!point.children || (shownOnly && !point.shown))
            continue;
        for (ModelInstance* child : *point.children)
            visit(point, child);
    }
}

// Lists a model and its shown descendants without advancing or posing them; ModelUpdate uses it
// when nothing needs animating. Parents come before their children, and transforms stay as they
// were last stored.
void Collect(ModelInstance* model, TArray<HGrModel>* out) {
    AppendModels(model, out);
    if (!(model->m_flags & MODEL_STATE_BUILT) || !model->m_attachmentCount)
        return;
    ForEachChild(model, true,
                 [&](MdlModelLinkPoint&, ModelInstance* child) { Collect(child, out); });
}

// The range is half open. Submodels below the geoset count are the geosets, and SelectLod treats
// those from there to the submodel count as clouds.
void SetSubmodelsVisible(ModelInstance* model, uint32_t first, uint32_t end, uint32_t visible) {
    for (uint32_t i = first; i < end; ++i)
        GrModelSetSubmodelVisible(model->m_grModel, i, visible);
}

// Picks the detail level from distance and size, then applies the hide flags. The current level is
// kept as one bit (1, 2 or 4) in m_drawBits, so geosets are swapped only when the level changes.
void SelectLod(ModelInstance* model, uint32_t flags) {
    if (!(model->m_flags & MODEL_STATE_BUILT))
        return;
    const ModelGlobals& g = Globals();
    ModelGeometry* geom = model->m_geom;
    uint32_t geosets = geom->m_geosets.count;
    if (!(flags & MODEL_UPDATE_KEEP_LOD)) {
        const MdlBounds& bounds = model->m_skel->m_bounds[0];
        // The larger of height and diameter, so both tall and wide models count as big.
        float size = std::fmax(bounds.top - bounds.bottom, 2.0f * bounds.radius);
        Vector3 d = {model->m_position.x - ModelViewGetTop().eye.x,
                     model->m_position.y - ModelViewGetTop().eye.y,
                     model->m_position.z - ModelViewGetTop().eye.z};
        // Bigger models keep detail farther out. At distance 600 the square is 360000: size 72
        // leaves it unchanged and gives level 2, while size 144 halves it to 180000 and gives
        // level 1.
        float v = SquaredLength(d) * (72.0f / size);
        uint32_t level = v < LOD_NEAR ? 1 : v < LOD_MIDDLE ? 2 : 4;
        if (g.highDetail || (model->m_flags & MODEL_STATE_FORCE_HIGH_LOD))
            level = 1;
        if (!(model->m_drawBits & level)) {
            uint32_t index = level == 1 ? 0 : level == 2 ? 1 : 2;
            TArray<HGrGeometry> handles;
            for (uint32_t i = 0; i < geosets; ++i) {
                // Geosets with this bit set are dropped at the coarsest level and shown again at
                // the other two.
                if (geom->m_geosets.records[i][2] & 1)
                    GrModelSetSubmodelVisible(model->m_grModel, i, level != 4);
                // Handles are stored three per geoset, finest first, so geoset 2 at level 2 uses
                // entry 2 * 3 + 1 = 7.
                handles.Add(geom->m_grGeosets[i * 3 + index]);
            }
            GrModelSetGeosets(model->m_grModel, geosets, handles.Ptr());
            // Without this mark, Animate would take its early return for a model that is otherwise
            // at rest.
            model->m_flags |= MODEL_STATE_CHANGED;
            model->m_drawBits = (model->m_drawBits & ~MODEL_DRAW_LOD_MASK) | level;
        }
    }
    // This changes the local copy of the flags, so the caller's flags, which go on to Animate, are
    // unaffected.
    if (model->m_flags & MODEL_STATE_HIDE_GEOSETS)
        flags |= MODEL_UPDATE_HIDE_GEOSETS;
    uint32_t submodels = GrModelGetSubmodelCount(model->m_grModel);
    // Hiding is repeated on each call that asks for it, while showing again happens once, guarded
    // by the draw bit. The geoset pass has to follow the level switch above, which may have made
    // some geosets visible.
    if (flags & MODEL_UPDATE_HIDE_CLOUDS) {
        SetSubmodelsVisible(model, geosets, submodels, 0);
        model->m_drawBits |= MODEL_DRAW_CLOUDS_HIDDEN;
    } else if (model->m_drawBits & MODEL_DRAW_CLOUDS_HIDDEN) {
        SetSubmodelsVisible(model, geosets, submodels, 1);
        model->m_drawBits &= ~MODEL_DRAW_CLOUDS_HIDDEN;
    }
    if (flags & MODEL_UPDATE_HIDE_GEOSETS) {
        SetSubmodelsVisible(model, 0, geosets, 0);
        model->m_drawBits |= MODEL_DRAW_GEOSETS_HIDDEN;
    } else if (model->m_drawBits & MODEL_DRAW_GEOSETS_HIDDEN) {
        SetSubmodelsVisible(model, 0, geosets, 1);
        model->m_drawBits &= ~MODEL_DRAW_GEOSETS_HIDDEN;
    }
}

// Runs the fade-in for a model that had to wait for its materials; otherwise it brings the current
// opacity to the target. A zero m_fadeStart means the fade has not begun.
void FadeIn(ModelInstance* model) {
    uint32_t clock = Globals().clock;
    if (model->m_fadeStart && (model->m_drawBits & MODEL_DRAW_FADE_PENDING)) {
        // Unsigned subtraction keeps the elapsed time right when the clock wraps past zero.
        int32_t elapsed = int32_t(clock - model->m_fadeStart);
        float f = 1.0f;
        if (elapsed < MODEL_FADE_TICKS)
            f = float(elapsed) / float(MODEL_FADE_TICKS);
        else
            model->m_drawBits &= ~MODEL_DRAW_FADE_PENDING;
        // The target is scaled by the elapsed share and truncated: target 255 halfway through
        // gives 127. The step that clears the pending bit uses f = 1, so the fade ends on the full
        // target.
        ApplyOpacity(model, uint32_t(255.0f * (float(model->m_targetOpacity) / 255.0f) * f));
    } else if (model->m_targetOpacity != model->m_currentOpacity && !model->m_impostorId) {
        // Models with an impostor are skipped because UpdateImpostor may have set a partial
        // opacity that this would overwrite.
        ApplyOpacity(model, model->m_targetOpacity);
    }
}

// The parent's skeleton pass leaves the link point's transform in the child's slot 0; children
// whose class asks for it follow only the parent's position (0x40) or its placement (0x80).
void PlaceChild(const ModelInstance* parent, ModelInstance* child, uint32_t classFlags) {
    // The result is left in the world transform for the Animate call that follows. The class
    // branches below replace that transform, and when both bits are set the 0x80 placement wins
    // because it runs last.
    if (child->m_grModel)
        GrModelLoadTransform(child->m_grModel, 0);
    if (child->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->m_scale);
    // SelectLod measures a child's distance from this position, so it must be set before that
    // call.
    child->m_position = parent->m_position;
    if (classFlags & 0x40) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, parent->m_position);
        if (child->m_grModel)
            GrModelSetTransform(child->m_grModel, 0);
    }
    if (classFlags & 0x80) {
        IModelLoadWorldTransform(parent->m_position, parent->m_forward, parent->m_up, 1.0f);
        if (child->m_grModel)
            GrModelSetTransform(child->m_grModel, 0);
    }
}

// Advances one model and then its children. Without a list it stops after the sequences and leaves
// posing and fading to a later pass that has one. It returns the state bits so a parent can tell
// whether a child still needs animating.
uint32_t Animate(ModelInstance* model, int32_t ticks, TArray<HGrModel>* out, uint32_t flags) {
    uint32_t& state = model->m_flags;
    if (state & MODEL_STATE_SOUNDS_FOLLOW)
        IModelMoveSounds(model);
    // A model that is unbuilt or at rest has nothing to advance, but it is still listed with the
    // transform the caller left loaded.
    if (!(state & MODEL_STATE_BUILT) || !(state & (MODEL_STATE_CHANGED | MODEL_STATE_DYNAMIC))) {
        if (out) {
            StoreWorldTransform(model);
            AppendModels(model, out);
        }
        return state;
    }
    // Cleared before the work so that a mark set during this pass survives to the next frame.
    // Without a list it stays set, so the next drawing pass still poses the model.
    if (out)
        state &= ~MODEL_STATE_CHANGED;
    float fraction = IModelAdvanceSequences(model, ticks);
    // A particle-only model rests once its clouds and its children's hold nothing.
    if ((state & MODEL_STATE_PARTICLE_ONLY) && !(state & MODEL_STATE_CHANGED)) {
        if (IModelGetCloudActivity(model, 1) == 0.0f)
            return state;
        // Clouds that still hold something keep the model marked, so the next frame updates it
        // again.
        state |= MODEL_STATE_CHANGED;
    }
    if (!out)
        return state;
    // A model whose materials are ready on its first listed pass never gets the pending bit and
    // appears at its target opacity at once. One that had to wait is marked pending, and its fade
    // starts from the clock of the frame that finds the materials ready.
    if (!(model->m_drawBits & MODEL_DRAW_MATERIALS_READY)) {
        state |= MODEL_STATE_ANIMATED_ONCE_WITH_LIST;
        if (ModelMaterialsReady(model)) {
            model->m_fadeStart = Globals().clock;
            model->m_drawBits |= MODEL_DRAW_MATERIALS_READY;
        } else {
            model->m_drawBits |= MODEL_DRAW_FADE_PENDING;
        }
    }
    // Runs before AppendModels, which tests the current opacity when deciding whether to list the
    // model.
    FadeIn(model);
    if (!(flags & MODEL_UPDATE_NOT_SELF) && (model->m_drawBits & MODEL_DRAW_MATERIALS_READY))
        AppendModels(model, out);
    IModelPose(model, fraction);
    IModelAnimateEffects(model, ticks, flags);
    state |= MODEL_STATE_ANIMATED;
    if (!model->m_attachmentCount)
        return state;
    uint32_t children = 0;
    ForEachChild(model, false, [&](MdlModelLinkPoint& point, ModelInstance* child) {
        // Children under a hidden link point are skipped unless their own state or class bit 0x4
        // keeps them animating. Those with the own-update state are neither placed nor listed
        // here.
        uint32_t classFlags = child->m_skel->m_wordC & 0xFF;
        if (!point.shown && !(child->m_flags & MODEL_STATE_HIDDEN_LINK_ANIMATES) &&
            !(classFlags & 0x4))
            return;
        if (child->m_flags & MODEL_STATE_OWN_UPDATE)
            return;
        // While clouds are hidden, children with any class bit in 0xF2 are still posed but kept
        // out of the list. The flag passes down to their own children too.
        uint32_t childFlags = flags | ((flags & MODEL_UPDATE_HIDE_CLOUDS) && (classFlags & 0xF2)
                                           ? uint32_t(MODEL_UPDATE_NOT_SELF)
                                           : 0);
        // The order matters: placement supplies the position SelectLod measures, and a level
        // change there sets the mark Animate tests.
        PlaceChild(model, child, classFlags);
        SelectLod(child, childFlags);
        children |= Animate(child, ticks, out, childFlags);
    });
    // A child that still needs animating keeps its parent marked; otherwise the parent could come
    // to rest and the child would no longer be reached through it.
    if (children & MODEL_STATE_ANIMATE_MASK)
        state |= MODEL_STATE_CHANGED;
    return state;
}

// The impostor decision of a model with an impostor: true when the impostor is drawn in its
// place (alone, or with the real model fading out when flag 1 asks for that).
bool UpdateImpostor(ModelInstance* model, TArray<HGrModel>* out, uint32_t flags) {
    const ModelView& view = ModelViewGetTop();
    // Horizontal direction from the eye to the model, normalized: an offset of (3, 4) has squared
    // length 25 and becomes about (0.6, 0.8). Directly above or below the eye it stays zero, which
    // avoids a reciprocal root of zero.
    Vector2 d = {model->m_position.x - view.eye.x, model->m_position.y - view.eye.y};
    float scale = d.x * d.x + d.y * d.y;
    if (scale > 0.0f) {
        MathFastRecipSqrt(&scale);
        d = {d.x * scale, d.y * scale};
    }
    uint32_t past = 0;
    const uint32_t show =
        ModelImpostorUpdate(model->m_impostorId, view.eye, model->m_impostorDistance,
                            int32_t(Globals().clock), flags, &past);
    const int32_t fade = ModelImpostorGetFade(model->m_impostorId);
    // The impostor is no longer needed and its fade is over, so the target opacity is restored in
    // case the fade left a partial one.
    if (past && fade == 0) {
        if (model->m_targetOpacity != model->m_currentOpacity)
            ApplyOpacity(model, model->m_targetOpacity);
        return false;
    }
    // Until the real model's materials are ready the impostor is not used either, and the caller
    // goes on with the normal update.
    if (!show || !((model->m_drawBits & MODEL_DRAW_MATERIALS_READY) || ModelMaterialsReady(model)))
        return false;
    if (!out)
        return true;
    HGrModel quad = ModelImpostorGetModel(model->m_impostorId);
    ASSERT_TEXT(quad, "impostor");
    out->Add(HandleDuplicate(quad));
    ModelImpostorSetTransform(model->m_impostorId, view.facingRows, d, model->m_scale);
    if (flags & MODEL_UPDATE_KEEP_IMPOSTOR_OPACITY)
        return true;
    uint8_t remaining = 0;
    // A false result means the real model still shows: it takes the remaining opacity, and
    // returning false lets ModelUpdate list it beside the impostor already added.
    if (!ModelImpostorSetOpacity(model->m_impostorId, float(model->m_targetOpacity), &remaining)) {
        ApplyOpacity(model, remaining);
        return false;
    }
    return true;
}

}   // namespace

uint32_t ModelGetClock() {
    return Globals().clock;
}

int32_t ModelGetImpostorSuppression() {
    return Globals().impostorSuppression;
}

int32_t ModelGetHighDetailCount() {
    return Globals().highDetail;
}

Vector3 ModelGetWind() {
    return Globals().wind;
}

void ModelBuildRows(const Vector3& p, const Vector3& f, const Vector3& u, float scale,
                    float rows[3][4]) {
    // The side axis is forward cross up. The axes are not normalized here, so their lengths carry
    // into the matrix. Forward (0, 1, 0) with up (0, 0, -1) gives side (-1, 0, 0), and the signs
    // below turn that into an unrotated matrix with the position in the fourth column.
    Vector3 c = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float r[3][4] = {{-c.x * scale, c.y * scale, -c.z * scale, p.x},
                           {-f.x * scale, f.y * scale, -f.z * scale, p.y},
                           {-u.x * scale, u.y * scale, -u.z * scale, p.z}};
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            rows[i][j] = r[i][j];
}

void IModelLoadWorldTransform(const Vector3& position, const Vector3& forward, const Vector3& up,
                              float scale) {
    float rows[3][4];
    ModelBuildRows(position, forward, up, scale, rows);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// Preloading and impostors step before the clock advances, so impostors get the previous frame's
// time here, while model updates that follow read the new one.
void ModelFrameStep(float seconds) {
    ModelGlobals& g = Globals();
    ModelPreloadStep();
    ModelImpostorStep(int32_t(g.clock));
    int32_t ticks = MdlSecondsToTicks(seconds);
    g.clock += uint32_t(ticks);
    g.purge += ticks;
    if (g.purge >= PURGE_PERIOD) {
        g.purge = 0;
        MdlPurgeExpired();
    }
    ModelMtlSetPurge(ticks);
}

// Updates one root model. An impostor that fully replaces the model ends the update early;
// otherwise the level of detail is chosen, and the model is either just listed or placed and
// animated. An unknown handle does nothing.
void ModelUpdate(HModel handle, float seconds, TArray<HGrModel>* out, uint32_t flags) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    int32_t ticks = MdlSecondsToTicks(seconds);
    if ((model->m_flags & MODEL_STATE_IMPOSTOR) && ModelImpostorIsEnabled()) {
        if (!Globals().impostorSuppression) {
            if (UpdateImpostor(model, out, flags))
                return;
        } else if (model->m_targetOpacity != model->m_currentOpacity) {
            // With impostors suppressed, a half-finished impostor fade would leave the model
            // partly transparent, and FadeIn skips models with an impostor, so the target is
            // restored here.
            ApplyOpacity(model, model->m_targetOpacity);
        }
    }
    // Comes before the state test because a level change marks the model as changed.
    SelectLod(model, flags);
    if (!(model->m_flags & MODEL_STATE_ANIMATE_MASK)) {
        if (out)
            Collect(model, out);
        return;
    }
    if (out) {
        SetWorldTransform(model);
        StoreWorldTransform(model);
    }
    Animate(model, ticks, out, flags);
}

void ModelSetPositionUp(HModel handle, const Vector3& position, const Vector3& forward,
                        const Vector3& up) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    model->m_position = position;
    // If either vector fails, both are replaced, since a good one paired with a default might not
    // be perpendicular to it. The default pair gives an unrotated model.
    if (UnitLength(forward) && UnitLength(up)) {
        model->m_forward = forward;
        model->m_up = up;
    } else {
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
               double(forward.x), double(forward.y), double(forward.z),
               double(SquaredLength(forward)), double(up.x), double(up.y), double(up.z),
               double(SquaredLength(up)));
        model->m_forward = {0, 1, 0};
        model->m_up = {0, 0, -1};
    }
    model->m_flags |= MODEL_STATE_CHANGED | MODEL_STATE_ORIENTED;
    IModelTellImpostor(model);
}

void ModelSetPosition(HModel handle, const Vector3& position, const Vector3& forward) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    if (!UnitLength(forward))
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward.x),
               double(forward.y), double(forward.z));
    model->m_position = position;
    model->m_forward = forward;
    model->m_up = {0, 0, -1};
    model->m_flags |= MODEL_STATE_CHANGED | MODEL_STATE_ORIENTED;
    IModelTellImpostor(model);
}

void ModelSetPoint(HModel handle, const Vector3& position) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    model->m_position = position;
    // Clearing the oriented bit makes SetWorldTransform use translation alone. The axes are still
    // reset, because PlaceChild and the impostor read them directly.
    model->m_forward = {0, 1, 0};
    model->m_up = {0, 0, -1};
    model->m_flags = (model->m_flags & ~MODEL_STATE_ORIENTED) | MODEL_STATE_CHANGED;
    IModelTellImpostor(model);
}

// Reads the placement from the instance, so setters must store the position and axes before
// calling it.
void IModelTellImpostor(const ModelInstance* model) {
    if (model->m_impostorId)
        ModelImpostorSetPlacement(model->m_impostorId, model->m_position, model->m_forward.x,
                                  model->m_forward.y, model->m_forward.z, model->m_up);
}

void ModelSetScale(HModel handle, float scale) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    ASSERT_TEXT(scale > 0, "scale>0");
    ASSERT_TEXT(scale < 10000.0f, "scale<10000.0f");
    model->m_scale = scale;
    model->m_flags |= MODEL_STATE_CHANGED;
}

float ModelGetScale(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_scale : 1.0f;
}

// Suppression is a count, so nested requests work as long as each disable is matched by an enable.
// The step applied is returned.
int32_t ModelDisableImpostors(uint32_t flag) {
    int32_t step = flag ? 1 : -1;
    Globals().impostorSuppression += step;
    return step;
}

// Also a count: SelectLod forces the finest level while it is nonzero, so calls must be paired.
void ModelForceHighLod(uint32_t flag) {
    Globals().highDetail += flag ? 1 : -1;
}

void ModelSetWind(float x, float y, float z) {
    Globals().wind = {x, y, z};
}

// Checks the materials the submodels refer to. A missing set, an index out of range or an empty
// entry counts as ready, so none of them can hold a model back forever.
bool ModelMaterialsReady(ModelInstance* model) {
    if (ModelBasicMaterialsForced())
        return true;
    const ModelMtlSet* set = model->m_iOpaqueMtls;
    if (!set)
        return true;
    for (uint32_t index : model->m_submodelMaterials) {
        if (index < set->mtlCount && set->mtls[index] && !GrMaterialIsReady(set->mtls[index]))
            return false;
    }
    return true;
}

// ---- Model views ----

const ModelView& ModelViewGetTop() {
    const TArray<ModelView>& views = Globals().views;
    ASSERT(views.Count());
    return views[views.Count() - 1];
}

uint32_t ModelViewGetCount() {
    return Globals().views.Count();
}

void ModelViewSet(const Vector3& eye, const Vector3& dir) {
    TArray<ModelView>& views = Globals().views;
    ModelView& view = views[views.Count() - 1];
    view.eye = eye;
    Vector3 q = {-dir.x, -dir.y, -dir.z};
    // The eye is already updated, but for a view straight up or down the old rows are kept: no
    // horizontal direction exists and the division below would be by zero.
    if (q.x == 0 && q.y == 0)
        return;
    float horizontal = std::sqrt(q.x * q.x + q.y * q.y);
    float rx = q.y / horizontal, ry = -q.x / horizontal;
    float length = std::sqrt(SquaredLength(q));
    if (length > 0)
        q = {q.x / length, q.y / length, q.z / length};
    // The columns are the horizontal right vector, the reversed view direction and their cross
    // product. Upright rows turn about z alone and ignore pitch. For dir (0, -1, 0), q is (0, 1,
    // 0), rx is 1 and ry is 0, so both come out unrotated.
    const float facing[3][4] = {
        {rx, q.x, ry * q.z, 0}, {ry, q.y, -rx * q.z, 0}, {0, q.z, rx * q.y - ry * q.x, 0}};
    const float upright[3][4] = {{rx, -ry, 0, 0}, {ry, rx, 0, 0}, {0, 0, 1, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            view.facingRows[i][j] = facing[i][j];
            view.uprightRows[i][j] = upright[i][j];
        }
    }
}

void ModelViewPush() {
    TArray<ModelView>& views = Globals().views;
    // Copied to a local first, so Add is not handed a reference into the array it may be growing.
    // The new view starts equal to the one below it.
    ModelView top = views[views.Count() - 1];
    views.Add(top);
    // Allows at most nine views, which exposes pushes without a matching pop.
    ASSERT_TEXT(views.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelViewPop() {
    TArray<ModelView>& views = Globals().views;
    // The bottom view must stay, since ModelViewGetTop and ModelViewSet rely on an entry being
    // there.
    ASSERT_TEXT(views.Count() > 1, "s_modelView.Count()");
    views.SetCountLower(views.Count() - 1);
}
