// The props' frame: candidates chosen from the partition by view distance and visibility,
// animated with a small speed spread, faded while they hide the player, and their render models
// gathered.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrModel.h"
#include "engine/map/MapVis.h"
#include "engine/map/props/PropsInt.h"
#include "engine/services/PostProc.h"

namespace {

constexpr float PROPS_SPEED_FACTORS[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr float PROPS_FADE_MIN_TOP = 36.0f;

}   // namespace

void PropsReleaseModels(TArray<HGrModel>* models) {
    for (HGrModel model : *models)
        HandleRelease(model);
    // Emptying the array keeps the handles just released from being released again by the next
    // pass.
    models->SetCount(0);
}

void PropsUpdateCamera(Props* props, const Vector3& eye, const Vector3& target,
                       float viewDistance) {
    ASSERT_TEXT(props, "props");
    props->eye = eye;
    props->eyeToTarget = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const Vector3& v = props->eyeToTarget;
    props->distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // With eye on target there is no direction: the last one stays, and nothing fades.
    props->directionKnown = props->distance > 0;
    if (props->directionKnown)
        props->direction = {v.x / props->distance, v.y / props->distance, v.z / props->distance};
    // The search radius in partition cells, rounded up so a partly reached cell counts: a distance
    // of 4000 over 1536 gives 3.
    const uint32_t radius =
        MathCeilToUnsigned(std::min(props->viewDistance, viewDistance) / PROPS_CELL_UNITS);
    const uint32_t* term = nullptr;
    const uint32_t* normal = MapVisGetLevelData(MAP_VIS_NORMAL, 3, &term);
    // The level data holds two words per row, so the distance to its terminator is halved. The
    // same row count serves the reflection data.
    const uint32_t rows = uint32_t(term - normal) / 2;
    const uint32_t* reflect = MapVisGetLevelData(MAP_VIS_REFLECT, 3, nullptr);
    props->mainList.SetCount(0);
    props->reflectList.SetCount(0);
    props->partition.CollectVisible(eye, radius, normal, reflect, rows);
    // A prop can be tagged in several cells. Writing this query's stamp into its owner slot admits
    // it once per list without clearing marks between queries; slot 0 serves the main list and
    // slot 1 the reflection list.
    const uint32_t stamp = ++props->queryStamp;
    for (uint32_t i = 0; i < props->partition.ResultCount(); ++i) {
        IPartition::Cell* cell = props->partition.Result(i);
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            auto* prop = static_cast<IProps::Prop*>(tag->object);
            if ((cell->visFlags & 1) && prop->entry.owner[0] != stamp) {
                prop->entry.owner[0] = stamp;
                props->mainList.Add(prop);
            }
            if ((cell->visFlags & 2) && prop->entry.owner[1] != stamp) {
                prop->entry.owner[1] = stamp;
                props->reflectList.Add(prop);
            }
        }
    }
    // Global props join both lists without any distance or visibility test.
    for (IProps::Prop* prop : props->globalProps) {
        props->mainList.Add(prop);
        props->reflectList.Add(prop);
    }
}

void PropsFadeStep(bool blocking, float seconds, float* opacity, float* hold) {
    float& o = *opacity;
    float& h = *hold;
    // From full opacity and a hold of 1.5, a blocking prop stays opaque for 1.5 seconds, then
    // falls to 0.2 in another 0.4. The exact comparison with 0 works because the countdown below
    // is clamped there.
    if (blocking && h == 0) {
        o -= 2 * seconds;
        if (o <= 0.2f)
            o = 0.2f;
    } else if (blocking) {
        h -= seconds;
        if (h < 0)
            h = 0;
    } else if (h < 0.5f) {
        // Once free after a full fade, the prop waits half a second and regains full opacity in
        // about 0.2 more. The hold returns to 1.5 only at full opacity, so blocking again before
        // that leaves just 0.5 seconds of delay.
        h = std::min(h + seconds, 0.5f);
    } else {
        o += 4 * seconds;
        if (o >= 1) {
            o = 1;
            h = 1.5f;
        }
    }
}

namespace IProps {

// Whether the prop stands between the camera and the player, by its render models of this frame.
bool Blocks(Props* props, const Prop* prop) {
    const PropModelData* data = prop->modelData;
    if (props->fadeDisabled || (data->flags & PropModelData::NO_FADE) ||
        !(data->top > PROPS_FADE_MIN_TOP))
        return false;
    const Vector3& u = props->direction;
    const float squared = u.x * u.x + u.y * u.y + u.z * u.z;
    if (squared < 0.8f || squared > 1.2f) {
        LogMsg(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u.x), double(u.y),
               double(u.z), double(props->eye.x), double(props->eye.y), double(props->eye.z),
               double(props->distance));
        ASSERT_REPORT_TEXT(false, "Props::UpdateOpacity");
    }
    float t0, t1;
    // A flat circle test against the line from eye to target rules out most props before the
    // costlier ray tests.
    if (!MathIntersectSegmentCircle2d({prop->position.x, prop->position.y, data->radius},
                                      {props->eye.x, props->eye.y},
                                      {props->eyeToTarget.x, props->eyeToTarget.y}, &t0, &t1))
        return false;
    // Reads the slice of grModels gathered for this prop, so it must run after ModelUpdate has
    // filled it in the same main pass. The distance is reset for each model because the call
    // receives its address.
    for (uint32_t i = 0; i < prop->grCount; ++i) {
        float distance = props->distance;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], &props->eye, &u, 0, &distance,
                                0))
            return true;
    }
    return false;
}

void UpdateOpacity(Props* props, float seconds, Prop* prop) {
    if (!props->directionKnown)
        return;
    const float before = prop->opacity;
    PropsFadeStep(Blocks(props, prop), seconds, &prop->opacity, &prop->fadeHold);
    const float o = prop->opacity;
    // The model is told only of real changes. Opacity is scaled to 0 to 255, so the floor of 0.2
    // becomes 51.
    if (o != before)
        ModelSetOpacity(prop->model, MathRoundToUnsigned(o * 255));
}

}   // namespace IProps

uint32_t PropsRenderFrame(Props* props, uint32_t mode, float seconds, uint32_t frameCount,
                          TArray<HHandle>* models, TArray<HHandle>* extra) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(models, "models");
    // A changed render target must be handed again to the models already made, which were given
    // the earlier one.
    if (HGrTexture target = PostProcGetRenderTarget(3); target != props->postTarget) {
        props->postTarget = target;
        for (IProps::Prop* prop : props->propArray)
            if ((prop->flags & PROP_FLAG_POST_TARGET) && prop->model)
                ModelSetBlitTexture(prop->model, 5, target);
    }
    if (mode == 1) {
        PropsReleaseModels(&props->reflectModels);
        for (IProps::Prop* prop : props->reflectList) {
            if (!prop->model)
                PropsMakeModel(props, prop);
            // A prop can appear in both passes of one frame. Whichever pass comes first advances
            // its animation; the other updates it with zero time, so it does not run at double
            // speed.
            ModelUpdate(prop->model, prop->lastFrame == frameCount ? 0 : seconds,
                        &props->reflectModels, 2);
            prop->lastFrame = frameCount;
        }
        models->Append(props->reflectModels);
        return 0;
    }
    ++props->frameStamp;
    PropsReleaseModels(&props->grModels);
    uint32_t k = frameCount % 7;
    for (IProps::Prop* prop : props->mainList) {
        if (!prop->model)
            PropsMakeModel(props, prop);
        // The prop's models are noted as a start and a count, which stay right while grModels
        // grows during the loop.
        prop->grIndex = props->grModels.Count();
        const float t = prop->lastFrame == frameCount ? 0 : seconds * PROPS_SPEED_FACTORS[k];
        ModelUpdate(prop->model, t, &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frameCount;
        prop->frameStamp = props->frameStamp;
        IProps::UpdateOpacity(props, seconds, prop);
        models->Append(props->grModels.Ptr() + prop->grIndex, prop->grCount);
        // The models list receives the handles held by grModels, which the next main pass
        // releases. The extra list gets duplicates, with references of their own.
        if (extra && (prop->flags & PROP_FLAG_POST_TARGET))
            for (uint32_t i = 0; i < prop->grCount; ++i)
                extra->Add(HandleDuplicate(props->grModels[prop->grIndex + i]));
        k = (k + 1) % 7;
    }
    return props->mainList.Count();
}
