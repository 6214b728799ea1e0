// The map's frame: the per-frame update around the camera, the water's reflection pass, the
// frame's model list in draw order, and the one-off render of the whole map from a camera.
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"
#include "engine/map/cubemap/CubeMap.h"
#include "engine/map/environment/Env.h"
#include "engine/map/occluders/Occluders.h"
#include "engine/map/path/Path.h"
#include "engine/map/props/Props.h"
#include "engine/map/shore/Shore.h"
#include "engine/map/sound/MapSound.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/zones/Zones.h"
#include "engine/model/Model.h"
#include "engine/services/PostProc.h"
#include "engine/sound/Snd.h"

namespace {

// The listener stays this far from the target on the line to the eye, so that what the player
// looks at is heard as the camera's character hears it.
constexpr float LISTENER_DISTANCE = 360;
// Selected only while the sky and water models get their default light zone; MapCollectFrameModels
// goes back to zone 0 straight after.
constexpr uint32_t SKY_LIGHT_ZONE = 2;
// The reflection pass looks with this fixed up vector, while the sky of the main pass uses the one
// given to the last MapUpdate.
constexpr Vector3 UP = {0, 0, -1};   // z points down

Map* CurrentMap() {
    Map* map = MapGetCurrent();
    ASSERT_TEXT(map, "map");
    return map;
}

// An exact comparison with no tolerance, so the smallest camera move counts as a change.
bool SameVector(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Binds the tail of the list, from `first` to the end. Callers note the count, add a group, then
// bind it while its view is loaded: with 5 models and `first` 3, models 3 and 4 are bound. An
// empty tail does nothing.
void BindViewStates(const TArray<HHandle>& models, uint32_t first) {
    if (first < models.Count())
        GrModelArraySetViewState(models.Count() - first, models.Ptr() + first);
}

// Loads a look-at from `from` towards `to` into the view transform; where the two meet (an eye on
// its target) it looks along `direction`, the view's kept direction.
void LookAt(const Vector3& from, const Vector3& to, const Vector3& direction, const Vector3& up) {
    Vector3 towards = to;
    if (SameVector(from, to))
        towards = {from.x + direction.x, from.y + direction.y, from.z + direction.z};
    // Overwrites the current view transform, so both passes push it before their first LookAt and
    // pop it at the end.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, towards, up);
}

// `count` is passed on as a number of quads, not points: each quad takes four consecutive points
// of the array.
void SetOccluders(Map* map, const Vector3& eye) {
    uint32_t count = 0;
    const Vector3* points = OccludersQueryQuads(map->occluders, eye, &count);
    GrTransformAddOccluders(count, reinterpret_cast<const Vector3(*)[4]>(points));
}

// The terrain's shining chunks reflect the map's cube maps.
HHandle MapFrameNearestCube(void* context, const Vector3& point) {
    // The cast holds because MapUpdate registers this function together with map->cubeMap as its
    // context.
    return CubeMapGetNearest(static_cast<CubeMap*>(context), point);
}

}   // namespace

// Moves the map to a new camera and stores it. The reflection and collecting passes take no camera
// of their own but read the eye, target, up, view direction and reflection flag left here, so this
// runs before them in a frame.
void MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up,
               Vector3* direction) {
    ASSERT_TEXT(direction, "direction");
    Map* map = CurrentMap();
    ++map->frameCount;
    MapSoundUpdate(map->sound, target);

    Vector3 toTarget = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float d = toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z;
    // An eye on its target has no direction of its own: the view keeps the one it had.
    if (d > 0 && std::isfinite(d)) {
        // `d` goes in as the squared length and comes out as the length: for (3, 4, 0) 25 becomes
        // about 5 and the direction about (0.6, 0.8, 0).
        MathFastSqrt(&d);
        map->viewDirection = {toTarget.x / d, toTarget.y / d, toTarget.z / d};
    } else {
        // Covers a NaN or infinite distance too; the zero also keeps the listener at the eye
        // further down.
        d = 0;
    }
    *direction = map->viewDirection;

    EnvUpdate(map->environment, map->water, seconds, target, *direction);
    ShoreUpdate(map->shore, seconds, WaterGetZ(map->water), eye);

    uint32_t moved = 0, reflectionVisible = 0;
    // The water level is negated because z points down: a level of 50 is passed as z -50.
    MapVisUpdate(eye.x, eye.y, eye.z, -EnvGetWaterLevel(map->environment), &moved,
                 &reflectionVisible);
    if (reflectionVisible)
        map->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
    else
        map->renderFlags &= ~MAP_RENDER_REFLECTION_VISIBLE;
    // Taken while the camera flag is clear, as in both updates that MapRenderView makes, where the
    // camera jumps instead of moving on from the last frame.
    if (!(map->updateFlags & MAP_UPDATE_CAMERA))
        MapVisFillVisible();
    // The flag set here keeps later updates from resetting the device again.
    if (!(map->updateFlags & MAP_UPDATE_DEVICE_RESET)) {
        GrDeviceReset(nullptr);
        map->updateFlags |= MAP_UPDATE_DEVICE_RESET;
    }

    EnvLighting light;
    EnvGetLighting(map->environment, &light);
    Vector3 sun = EnvGetSunDirection(map->environment);
    if (map->terrain) {
        // The terrain takes its colours as blue, green, red bytes: a 0x00RRGGBB word's own order.
        const uint8_t sunBgr[3] = {uint8_t(light.sunColor), uint8_t(light.sunColor >> 8),
                                   uint8_t(light.sunColor >> 16)};
        // Lowest byte first, as for the sun: 0x00102030 becomes 0x30, 0x20, 0x10.
        const uint8_t ambientBgr[3] = {uint8_t(light.ambientColor),
                                       uint8_t(light.ambientColor >> 8),
                                       uint8_t(light.ambientColor >> 16)};
        TerrainSetLightConstants(map->terrain, sunBgr, light.sunIntensity, ambientBgr,
                                 light.ambientIntensity, sun);
    }
    ShoreSetLighting(map->shore, sun, light.sunColor, light.sunIntensity, light.ambientColor,
                     light.ambientIntensity);

    // The terrain leaves its tasks to the next frame when the visibility did its costly work in
    // this one, except on the first update, which must fill both.
    uint32_t runWork = (map->updateFlags & MAP_UPDATE_CAMERA) && moved ? 0 : 1;
    if (map->terrain) {
        TerrainSetCubeSource(map->terrain, MapFrameNearestCube, map->cubeMap);
        TrnUpdate(map->terrain, eye, target, runWork);
    }
    PropsSetCubeMap(map->props, map->cubeMap);
    PropsUpdateCamera(map->props, eye, target, EnvGetViewDistance(map->environment));
    ZonesUpdate(map->zones, eye, target);

    // With the target 1000 away, the listener stands 640 in front of the eye, 360 short of the
    // target. At 360 or less, or in a cinematic, it stays at the eye.
    Vector3 listener = eye;
    if (!map->inCinematic && d > LISTENER_DISTANCE)
        listener = {target.x - direction->x * LISTENER_DISTANCE,
                    target.y - direction->y * LISTENER_DISTANCE,
                    target.z - direction->z * LISTENER_DISTANCE};
    SndSetListener(&listener, direction);
    SndUpdate();

    // The comparison needs the previous camera, so the new one is stored only afterwards; during
    // the overlay refresh the map still holds the old one.
    if (!SameVector(eye, map->eye) || !SameVector(target, map->target) ||
        !SameVector(up, map->up)) {
        MapOverlaysRefreshAll(map);
        map->eye = eye;
        map->target = target;
        map->up = up;
    }
    // Set this late because the visibility fill and the choice of runWork above both test it; set
    // earlier, a first update would pass for an ordinary one.
    map->updateFlags |= MAP_UPDATE_CAMERA;
    if (MapGetPref(MAP_PREF_SHOW_VISIBILITY) == 1)
        MapVisDebugDraw();
}

// Mirrors the stored camera in the water plane, gathers the models that the preference and the
// water's flags allow, and hands them to the water. The view transform is restored at the end but
// the ModelViewSet camera is not, so the caller sets its own again before the main pass.
void MapRenderWaterReflection(float seconds, uint32_t extraCount, const HHandle* extras) {
    Map* map = CurrentMap();
    if (!(map->renderFlags & MAP_RENDER_REFLECTION_VISIBLE) ||
        !EnvGetQueries().EnvGetWaterReflection(map->environment))
        return;
    const uint32_t waterFlags = EnvGetQueries().EnvGetWaterFlags(map->environment);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const float h = WaterGetZ(map->water);
    const Vector3& eye = map->eye;
    const Vector3& target = map->target;
    // The mirrored eye is as far below the water as the real one is above it: with water at -50
    // and the eye at -200, z becomes 100, 150 from the surface either way.
    const Vector3 mirrorEye = {eye.x, eye.y, 2 * h - eye.z};
    const Vector3 mirrorTarget = {target.x, target.y, 2 * h - target.z};
    // The mirror turns the view direction's z over.
    const Vector3& view = map->viewDirection;
    const Vector3 mirrorDirection = {view.x, view.y, -view.z};
    LookAt(mirrorEye, mirrorTarget, mirrorDirection, UP);
    ModelViewSet(mirrorEye, mirrorDirection);

    TArray<HHandle>& models = map->renderModels;
    // The list is shared with MapRenderView, so each user must leave it empty.
    ASSERT_TEXT(!models.Count(), "!map->renderModels.Count()");
    // Level 0 reflects the sky alone. Level 1 adds terrain if the water has flag 4; level 2 also
    // adds the extras for flag 1 and props and zones for flag 2. Level 3 takes them all whatever
    // the flags.
    const uint32_t level = MapGetPref(MAP_PREF_REFLECTIONS);
    if (level >= 2) {
        if (extraCount && ((waterFlags & 1) || level == 3))
            for (uint32_t i = 0; i < extraCount; ++i)
                models.Add(extras[i]);
        if ((waterFlags & 2) || level == 3) {
            PropsRenderFrame(map->props, 1, seconds, map->frameCount, &models, nullptr);
            ZonesCollectModels(map->zones, 1, seconds, EnvGetWindFactor(map->environment),
                               map->frameCount, &models);
        }
    }
    if ((level >= 1 && (waterFlags & 4)) || level == 3)
        if (map->terrain)
            TrnCollectModels(map->terrain, MAP_VIS_REFLECT, &models);
    SetOccluders(map, eye);
    // Must come before the next LookAt, which replaces the mirrored view with the sky's.
    BindViewStates(models, 0);

    // The sky is centred on the camera horizontally.
    LookAt({0, 0, 2 * h - eye.z}, {target.x - eye.x, target.y - eye.y, 2 * h - target.z},
           mirrorDirection, UP);
    const uint32_t sky = models.Count();
    EnvCollectModels(map->environment, eye, &models);
    BindViewStates(models, sky);

    WaterRenderReflection(map->water, models.Count(), models.Ptr());
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Appends the frame's models in draw order and returns whether the water reflection is visible.
// `extra` and `clear` may be null. The first binding starts at index 0, so models already in the
// list are bound again too.
bool MapCollectFrameModels(float seconds, TArray<HHandle>* models, TArray<HHandle>* extra,
                           uint32_t* clear, uint32_t* clearColor) {
    ASSERT_TEXT(models, "models");
    ASSERT_TEXT(!clear || clearColor, "!clear || clearColor");
    Map* map = CurrentMap();
    const bool reflection = (map->renderFlags & MAP_RENDER_REFLECTION_VISIBLE) != 0;
    const bool showVisibility = MapGetPref(MAP_PREF_SHOW_VISIBILITY) == 1;
    const float wind = EnvGetWindFactor(map->environment);
    PropsRenderFrame(map->props, 0, seconds, map->frameCount, models, extra);
    ZonesCollectModels(map->zones, 0, seconds, wind, map->frameCount, models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlaysCollect(map, seconds, models);
    if (map->terrain)
        TrnCollectModels(map->terrain, MAP_VIS_NORMAL, models);
    if (reflection)
        ShoreCollectModels(map->shore, models);
    if (showVisibility)
        MapVisDebugCollectLines(models);
    PathAddDisplayModel(map->path, models);
    OccludersCollectModels(map->occluders, models);
    SetOccluders(map, map->eye);
    BindViewStates(*models, 0);
    if (extra)
        BindViewStates(*extra, 0);

    // Sky and water: seen from the camera's height only, so they never come nearer.
    const Vector3& eye = map->eye;
    const Vector3& target = map->target;
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Eye and target shift by the same amount, so the direction is unchanged: eye (500, 700, -200)
    // and target (600, 700, -150) become (0, 0, -200) and (100, 0, -150).
    LookAt({0, 0, eye.z}, {target.x - eye.x, target.y - eye.y, target.z}, map->viewDirection,
           map->up);
    const uint32_t sky = models->Count();
    EnvCollectModels(map->environment, eye, models);
    if (reflection)
        WaterCollectModels(map->water, models);
    BindViewStates(*models, sky);
    EnvSelectLightZone(map->environment, SKY_LIGHT_ZONE);
    if (sky < models->Count())
        GrModelArraySetDefaultLightZone(models->Count() - sky, models->Ptr() + sky);
    // The selection is state kept beyond this call, so zone 0 is put back for whoever comes next.
    EnvSelectLightZone(map->environment, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    // Added after the last binding, so the quad gets neither the sky's view state nor its light
    // zone here.
    if (showVisibility)
        MapVisDebugCollectQuad(models);
    if (clear) {
        *clear = reflection ? 1 : 0;
        // `clearColor` is written only when a clear is asked for. The fog bytes come blue first:
        // 0x30, 0x20, 0x10 give 0xFF102030.
        if (reflection) {
            uint8_t fog[3];
            EnvGetFogColor(map->environment, fog);
            *clearColor = 0xFF000000u | uint32_t(fog[2]) << 16 | uint32_t(fog[1]) << 8 | fog[0];
        }
    }
    return reflection;
}

// Borrows the live map for one picture: moves it to the given camera, renders, and moves it back.
// Both updates pass zero seconds, yet each still advances frameCount and sets the sound listener.
void MapRenderView(const Vector3& eye, const Vector3& target, const Vector3& up) {
    Map* map = CurrentMap();
    // Copies, because the MapUpdate below overwrites the map's own values.
    const Vector3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    // Makes the update treat the camera as new, so that visibility and terrain do their work now
    // instead of leaving it to a next frame.
    map->updateFlags &= ~MAP_UPDATE_CAMERA;
    ASSERT_TEXT(!map->renderModels.Count(), "!map->renderModels.Count()");
    Vector3 direction;
    MapUpdate(0, eye, target, up, &direction);
    ModelDisableImpostors(1);
    ModelForceBasicMaterials(1);
    MapRenderWaterReflection(0, 0, nullptr);
    // Replaces the mirrored camera that the reflection pass may have left set.
    ModelViewSet(eye, direction);
    // Overlays stay out of the picture. The flags are saved after MapUpdate, so restoring them
    // keeps the reflection bit it has just set.
    const uint32_t renderFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    uint32_t clear = 0, clearColor = 0;
    MapCollectFrameModels(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->renderFlags = renderFlags;
    ModelDisableImpostors(0);
    ModelForceBasicMaterials(0);
    PostProcRender(map->renderModels.Ptr(), map->renderModels.Count(), nullptr, 0, clear,
                   clearColor);
    // The way back is a jump as well, so it needs the same full update.
    map->updateFlags &= ~MAP_UPDATE_CAMERA;
    map->renderModels.SetCount(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, &direction);
}
