// The pregame scene: what the camera looks at behind the screens before the game, and how it
// moves.
//  1. The camera orbits the anchor on springs: every change sets targets, the tick steps the
//     values, the draw uses the values. Framing reads the targets, so it aims at where the camera
//     is going, not where it is.
//  2. A slot holds one reference to its character model; clearing, removing or logging out
//     releases it. The creation model lives in a slot like any other.
//  3. A character whose item files are missing wears its starter outfit and waits in the
//     deferred list; timer 1 runs only while that list is not empty.
//  4. Every handle in the render lists is the list's own: emptying a list releases them.
#include "qv/ui/pregame/UiPregameScene.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/sound/Snd.h"
#include "qv/const/CharData.h"
#include "qv/const/ConstChar.h"
#include "qv/download/Download.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/param/Param.h"

namespace {

constexpr float PREGAME_PI = 3.14159265f;
constexpr float SCENE_FOV_WIDE = 1.308997f;       // 75 degrees
constexpr float PREGAME_FOV_CLOSE = 0.8726647f;   // 50 degrees
// Pitch is in radians. Because negative z is up and the eye's z is the look-at z minus r *
// sin(pitch), a positive pitch lifts the eye above the look-at point. The two limits below are
// about -14 and 54 degrees.
constexpr float PREGAME_PITCH_RAISED = 0.0190058f;
constexpr float PREGAME_PITCH_MIN = -0.24504423f;
constexpr float PREGAME_PITCH_MAX = 0.9424779f;
// The near limit of the mouse zoom doubles as the close-up mode's distance, so changing it moves
// that mode's camera too.
constexpr float PREGAME_DISTANCE_MIN = 85.0f;
constexpr float PREGAME_DISTANCE_MAX = 250.0f;
constexpr float PREGAME_DISTANCE_OVERVIEW = 120.000008f;
// A drag of 100 units turns the camera 8 degrees, and 4500 units make a full circle.
constexpr float PREGAME_TURN_PER_UNIT = 0.0013962634f;   // 0.08 degrees
// At this rate the login camera needs about 628 seconds, some ten and a half minutes, for one full
// orbit.
constexpr float PREGAME_LOGIN_TURN = 0.01f;              // radians per second
constexpr float PREGAME_ZOOM_PER_UNIT = 750.0f;
constexpr float PREGAME_FAR = 48000.0f;
constexpr float PREGAME_DEFAULT_HEIGHT = 70.0f;
constexpr float PREGAME_SMOOTH_TIME = 1.0f;
constexpr uint32_t PREGAME_CLEAR_COLOR = 0xFF111523;

// The anchor link point is looked up on the ground model, the held one on a character model.
constexpr uint32_t PREGAME_LINK_ANCHOR = 36543;
constexpr uint32_t PREGAME_LINK_HELD = 39456;
constexpr uint32_t PREGAME_IDLE_ANIMATION = 0x8985FC38;
constexpr uint32_t PREGAME_IDLE_SET = 1;
constexpr uint32_t PREGAME_STARTER_COLOR = 14;
constexpr uint32_t PREGAME_BLIT_SLOT = 5;
constexpr uint32_t PREGAME_POSTPROC_TARGET = 3;

// The pregame frame's children the scene reaches, and character select's message that names the
// shown character.
constexpr uint32_t SCENE_CHILD_SELECT = 1;
constexpr uint32_t SCENE_CHILD_PVP = 2;
constexpr uint32_t PREGAME_SELECT_MSG_SHOWN_NAME = 72;

constexpr uint32_t PREGAME_SOUND_AMBIENT = 96693;
constexpr uint32_t PREGAME_SOUND_MUSIC = 134812;   // may arrive later: timer 2 waits for it

// Composite types that only characters with statistics wear at once.
constexpr uint32_t PREGAME_CPS_TYPE_STATS_A = 17;
constexpr uint32_t PREGAME_CPS_TYPE_STATS_B = 19;

// Device metrics that choose the detail model.
constexpr uint32_t PREGAME_METRIC_EFFECTS = 9;
constexpr uint32_t PREGAME_METRIC_CAPS = 19;
constexpr uint32_t PREGAME_CAPS_HIGH_DETAIL = 0x10000;

struct PregameModelDef {
    uint32_t fileId;
    uint32_t flags;
};
// Entries are matched to the PREGAME_MODEL_* values by position alone. The assertion below catches
// a wrong count but not a swapped order, so reorder the enum and this table together.
const PregameModelDef s_models[] = {
    {301007, 0x22}, {301072, 0x22}, {300852, 0x22}, {300851, 0x22}, {229360, 0x22},
    {164377, 0x22}, {301069, 0xa2}, {301016, 0x22}, {301026, 0x22},
};
static_assert(std::size(s_models) == PREGAME_MODELS, "one file per scene model");

const uint8_t s_sceneColor[3] = {0x46, 0x49, 0x50};
const uint8_t s_sceneColor2[3] = {0x63, 0x4D, 0x34};
const uint8_t s_charColor1[3] = {0x57, 0x92, 0xB7};
const uint8_t s_charColor1b[3] = {0x8B, 0x55, 0x2B};
constexpr float PREGAME_SCENE_INTENSITY = 0.8f;
constexpr float PREGAME_SCENE_INTENSITY2 = 0.35f;
constexpr float PREGAME_CHAR1_INTENSITY = 0.553554f;
constexpr float PREGAME_CHAR1_INTENSITY2 = 0.503504f;
constexpr float PREGAME_CHAR2_INTENSITY = 0.6182184f;
const float s_charDir1[3] = {-0.263263f, -0.801802f, -0.177177f};
constexpr float PREGAME_LIGHT_ELEVATION = 0.2783089876f;

const Vector3 s_up = {0, 0, -1};   // negative z is up

// Builds a unit vector from an elevation and an azimuth of 1 radian, roughly (0.52, 0.81, 0.27).
// Its z is positive and negative z is up, so the vector points downward. The scene light and the
// second character light share it.
Vector3 SceneLightDirection() {
    float e = PREGAME_LIGHT_ELEVATION;
    return {std::cos(e) * std::cos(1.0f), std::cos(e) * std::sin(1.0f), std::sin(e)};
}

void ApplySceneLight(UiPregameScene* scene) {
    Vector3 d = SceneLightDirection();
    const float dir[3] = {d.x, d.y, d.z};
    GrLightSetDirection(scene->sceneLight, dir, 1);
    GrLightSetColor2(scene->sceneLight, s_sceneColor2, PREGAME_SCENE_INTENSITY2);
    GrLightSetColor(scene->sceneLight, s_sceneColor, PREGAME_SCENE_INTENSITY);
}

void InitSpring(SpringState* spring, float value) {
    *spring = {PREGAME_SMOOTH_TIME, value, value, 0};
}

// Moves value and target together, so the spring has no distance left to cover. Direct input uses
// this: the camera follows the mouse at once, where a mode change writes the target alone and
// glides.
void SetSpring(SpringState* spring, float value) {
    spring->value = value;
    spring->target = value;
}

// Releases each handle before dropping the count. Tick and draw fill the same lists, so whoever
// fills one has to empty it before returning, or the next user would process stale models.
void EmptyList(TArray<HGrModel>* list) {
    for (HGrModel model : *list)
        HandleRelease(model);
    list->SetCountLower(0);
}

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

uint32_t FitOption() {
    return ParamGetFlag(PARAM_FLAG_OLDFOV) ? GR_PERSPECTIVE_DIAGONAL : GR_PERSPECTIVE_VERTICAL;
}

void SetViewLookAt(const Vector3& eye, const Vector3& target) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, s_up);
}

// The slot the camera frames: the shown one, else the creation slot.
uint32_t FramedSlot(const UiPregameScene* scene) {
    uint32_t slot = scene->shownSlot != PREGAME_NO_SLOT ? scene->shownSlot : scene->m_charCreation;
    // PREGAME_NO_SLOT is the largest uint32_t, so this one range test also covers the case where
    // neither a shown nor a creation slot is set.
    return slot < scene->m_charSlots.Count() ? slot : PREGAME_NO_SLOT;
}

// Null means either that no slot is framed or that the framed slot is empty; callers have to test
// for it.
CharSelectModel* FramedModel(const UiPregameScene* scene) {
    uint32_t slot = FramedSlot(scene);
    return slot == PREGAME_NO_SLOT ? nullptr : scene->m_charSlots[slot].model;
}

// Places the model on the anchor, so it must run after PregameSceneCreate has read the anchor from
// the ground model; before that, position and direction are zero.
void SetIdle(CharSelectModel* model, const UiPregameScene* scene) {
    model->SetPosition(scene->anchorPosition, scene->anchorDirection);
    const uint32_t idle = PREGAME_IDLE_ANIMATION;
    model->SetSequenceSet(PREGAME_IDLE_SET, 1, &idle);
    model->RandomizePhase();
}

// With filterStats, a character whose statsFlag is clear goes without the two statistics types.
// PregameSceneApplySummary asks for that filter; the deferred dressing in PregameSceneOnTimer does
// not.
void WearItems(CharSelectModel* model, const CharSummary& summary, bool filterStats) {
    for (const CharSummary::Item& item : summary.items) {
        if (filterStats && !summary.statsFlag) {
            uint32_t type = CpsGetType(item.compositeId);
            if (type == PREGAME_CPS_TYPE_STATS_A || type == PREGAME_CPS_TYPE_STATS_B)
                continue;
        }
        // Ids that are not items are skipped, by the same test PregameSceneItemFilesPresent uses
        // to collect the files it checks.
        if (CpsIdIsItem(item.compositeId))
            model->SetItem(item.compositeId, item.color, item.flags);
    }
}

HModel CreateSceneModel(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return ModelCreate(path, {0, 0, 0}, flags, nullptr);
}

// The handle is given up right after the start, so nothing in the scene can later stop or change
// this one sound.
void PlayFile(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    if (HHandle sound = SndPlay(path, flags))
        HandleRelease(sound);
}

}   // namespace

UiPregameScene::UiPregameScene() {
    InitSpring(&pitch, 0);
    lookOffset = {PREGAME_SMOOTH_TIME, {-50, 75}, {-50, 75}, {0, 0}};
    InitSpring(&distance, 100);
    InitSpring(&fov, SCENE_FOV_WIDE);
    InitSpring(&yaw, 0);
    ModelSetMaterialMode(1);
    // The mode is still PREGAME_MODE_LOGIN here, so framing sets the fixed look offset and returns
    // before it touches the frame, which does not exist yet.
    PregameSceneFrameCamera(this, 1);
}

// Scene models and lights are not released here; PregameSceneDestroy does that. Once it has run,
// the slot array and both lists are empty, so nothing is released twice.
UiPregameScene::~UiPregameScene() {
    PregameSceneFreeDeferred(this);
    for (UiPregameSlot& slot : m_charSlots) {
        if (slot.model)
            slot.model->Release();
    }
    EmptyList(&listA);
    EmptyList(&listB);
}

// The order matters: the ground model must exist before its link points are read, and the anchor
// must be known before the pedestal is placed and the children are made, since character models
// are put on the anchor as they are added.
void PregameSceneCreate(UiPregameScene* scene, FrameId frameId, void* createParam) {
    scene->frameId = frameId;
    SndStopAll(500);
    FrameSetUiElement(frameId, 0);
    FrameMsgRegister(frameId, FRAME_MSG_RENDER_UPDATE);
    FrameMouseSetFlags(frameId, FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL, 0);

    ModelViewSet({0, 0, 0}, {0, 1, 0});
    for (uint32_t index = 0; index < PREGAME_MODELS; ++index)
        scene->models[index] = CreateSceneModel(s_models[index].fileId, s_models[index].flags);

    scene->sceneLight = GrLightCreate(0, s_sceneColor, PREGAME_SCENE_INTENSITY);
    ApplySceneLight(scene);
    // The two character lights belong to this zone, apart from the scene light. PregameSceneTick
    // assigns the zone to the characters' render models.
    scene->charZone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT);
    scene->charLight1 =
        GrLightCreateInZone(scene->charZone, 0, s_charColor1, PREGAME_CHAR1_INTENSITY);
    GrLightSetColor2(scene->charLight1, s_charColor1b, PREGAME_CHAR1_INTENSITY2);
    GrLightSetDirection(scene->charLight1, s_charDir1, 1);
    scene->charLight2 =
        GrLightCreateInZone(scene->charZone, 0, s_sceneColor, PREGAME_CHAR2_INTENSITY);
    Vector3 d = SceneLightDirection();
    const float dir[3] = {d.x, d.y, d.z};
    GrLightSetDirection(scene->charLight2, dir, 1);

    PostProcReset();
    PostProcSetBloom(0.5f, 1);

    // The ground model's link point marks where the characters stand and which way they face.
    ModelUpdate(scene->models[PREGAME_MODEL_GROUND], 0, &scene->listA, 0);
    // This update was made with zero seconds, ahead of reading the link points. Its render models
    // are not drawn, so they are released straight away.
    EmptyList(&scene->listA);
    TArray<Vector3> positions;
    TArray<Vector3> vectors;
    ModelGetLinkPointPositions(scene->models[PREGAME_MODEL_GROUND], PREGAME_LINK_ANCHOR, &positions,
                               &vectors);
    // Dropping z before normalizing keeps the facing horizontal, so characters stand upright even
    // if the link point is tilted.
    for (Vector3& vector : vectors) {
        vector.z = 0;
        MathNormalize3d(&vector);
    }
    // A ground model without the link point leaves the anchor at the origin with a zero direction.
    scene->anchorPosition = positions.Count() ? positions[0] : Vector3{0, 0, 0};
    scene->anchorDirection = vectors.Count() ? vectors[0] : Vector3{0, 0, 0};
    ModelSetPosition(scene->models[PREGAME_MODEL_PEDESTAL], scene->anchorPosition,
                     scene->anchorDirection);

    PregameCreateChildren(scene, createParam);

    const uint32_t music = PREGAME_SOUND_MUSIC;
    // The file is requested before timer 2 is armed with no delay. PregameSceneOnTimer then plays
    // it if it is already there, or looks again every second.
    DownloadRequest(1, &music, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY);
    PlayFile(PREGAME_SOUND_AMBIENT, 0x41);
    FrameSetTimer(frameId, PREGAME_TIMER_SOUND, 0);

    GrDeviceSetFog(nullptr, PREGAME_CLEAR_COLOR, 1190, 13503);
    GrDeviceSetHazeRange(nullptr, 4999, 5000);
}

void PregameSceneDestroy(UiPregameScene* scene) {
    for (HModel& model : scene->models)
        HandleReleaseAndClear(&model);
    HandleReleaseAndClear(&scene->sceneLight);
    HandleReleaseAndClear(&scene->charLight1);
    HandleReleaseAndClear(&scene->charLight2);
    HandleReleaseAndClear(&scene->charZone);
    // The texture is a cached copy of what the post-processing returned, taken without a
    // reference, so it is forgotten and not released.
    scene->postProcTexture = nullptr;
    PregameSceneFreeDeferred(scene);
    for (UiPregameSlot& slot : scene->m_charSlots) {
        if (slot.model)
            slot.model->Release();
        // Clearing the pointer and then the count leaves the destructor, which walks the same
        // array, nothing to release again.
        slot.model = nullptr;
    }
    scene->m_charSlots.SetCountLower(0);
    EmptyList(&scene->listA);
    EmptyList(&scene->listB);
}

// With yaw 0, pitch 0, distance 100, offset {0, 35} and the anchor at the origin, the look-at
// point is (0, 0, -35) and the eye (0, 100, -35). The horizontal offset runs along the yaw, so the
// login value of -50 puts the look-at point on the far side of the anchor and the eye 50 units
// from it.
void PregameSceneComputeCamera(const UiPregameScene* scene, bool useTargets, Vector3* eye,
                               Vector3* lookAt) {
    float y = useTargets ? scene->yaw.target : scene->yaw.value;
    float p = useTargets ? scene->pitch.target : scene->pitch.value;
    float r = useTargets ? scene->distance.target : scene->distance.value;
    const float* offset = useTargets ? scene->lookOffset.target : scene->lookOffset.value;
    const Vector3& a = scene->anchorPosition;
    *lookAt = {a.x + offset[0] * std::sin(y), a.y + offset[0] * std::cos(y), a.z - offset[1]};
    *eye = {lookAt->x + r * std::sin(y) * std::cos(p), lookAt->y + r * std::cos(y) * std::cos(p),
            lookAt->z - r * std::sin(p)};
}

// Sets up a trial view from the spring targets, measures how much height it shows at the anchor,
// then picks the look height for the framed character. It overwrites the frame's projection and
// the view transform; PregameSceneDraw sets its own again before drawing.
void PregameSceneFrameCamera(UiPregameScene* scene, uint32_t refresh) {
    // Login looks at a fixed offset whatever characters exist, so nothing is measured.
    if (scene->mode == PREGAME_MODE_LOGIN) {
        scene->lookOffset.target[0] = -50;
        scene->lookOffset.target[1] = 75;
        return;
    }
    // This is a fixed trial offset for the measurement, replaced at the end. Without it the
    // visible height would depend on the result of the previous call.
    scene->lookOffset.target[0] = 0;
    scene->lookOffset.target[1] = 35;
    Vector3 eye, lookAt;
    PregameSceneComputeCamera(scene, true, &eye, &lookAt);
    FrameSetView3d(scene->frameId, scene->fov.target, PREGAME_FAR, FitOption());
    SetViewLookAt(eye, lookAt);

    // How much of the world's height the view spans at the anchor's distance.
    Vector3 bottom, top, dirBottom, dirTop;
    // The viewport's bottom and top centre are turned into world points, and with the eye they
    // give the two rays that bound the view vertically.
    GrTransformUnprojectPoint(&bottom, 0, -1, false);
    GrTransformUnprojectPoint(&top, 0, 1, false);
    MathNormalizeCopyUnchecked3d(&dirBottom, Sub(bottom, eye));
    MathNormalizeCopyUnchecked3d(&dirTop, Sub(top, eye));
    const Vector3& a = scene->anchorPosition;
    // Both rays are followed for the length h, the horizontal distance from the bottom point to
    // the anchor. As z grows downward, bottom minus top gives a positive height.
    float h = std::sqrt((bottom.x - a.x) * (bottom.x - a.x) + (bottom.y - a.y) * (bottom.y - a.y));
    float visible = (h * dirBottom.z + bottom.z) - (h * dirTop.z + top.z);

    if (CharSelectModel* model = FramedModel(scene)) {
        // Composites still pending are finished first so that the measurement sees the current
        // body. PregameSceneShowSlot passes 0 and skips this.
        if (refresh)
            CpsProcessPending();
        float extremes[2] = {0, 0};
        float current = 0;
        model->MeasureHeights(extremes, &current);
        // Two zero extremes mean the model gave no measurement, so a standard height stands in and
        // the view still aims at body height.
        if (extremes[0] == 0 && extremes[1] == 0)
            extremes[0] = extremes[1] = current = PREGAME_DEFAULT_HEIGHT;
        scene->heightMin = extremes[0];
        scene->heightMax = extremes[1];
        scene->height = current;
    }

    // In the overview the largest body must fit. With 80 visible and heightMax 70, 64 < 70 gives y
    // = 38, so the view's top edge is at 78, a tenth of the view above the head. With 100 visible,
    // y is 35, half the body. Elsewhere the current height counts: height 70 with 60 visible gives
    // y = 40, which puts the top edge exactly at the head. In both cases the two formulas agree at
    // the switching point, so the camera does not jump.
    float y;
    if (scene->mode == PREGAME_MODE_CREATE_OVERVIEW)
        y = 0.8f * visible < scene->heightMax ? scene->heightMax - 0.4f * visible
                                              : 0.5f * scene->heightMax;
    else
        y = scene->height > visible ? scene->height - 0.5f * visible : 0.5f * scene->height;
    // Just the target is written; PregameSceneTick moves the value towards it.
    scene->lookOffset.target[0] = 0;
    scene->lookOffset.target[1] = y;
}

// By mode: login allows nothing, the overview yaw alone, the close-up and character select all
// three. An unknown mode allows nothing.
uint32_t PregameSceneModeCaps(uint32_t mode) {
    static const uint32_t s_caps[PREGAME_MODES] = {0, 2, 7, 7};
    return mode < PREGAME_MODES ? s_caps[mode] : 0;
}

// Sets spring targets, so the camera glides to the new pose. Login and the overview leave the yaw
// alone; at login PregameSceneTick turns it.
void PregameSceneSetMode(UiPregameScene* scene, uint32_t mode) {
    switch (mode) {
        case PREGAME_MODE_LOGIN:
            scene->pitch.target = 0;
            scene->distance.target = 100;
            scene->fov.target = SCENE_FOV_WIDE;
            break;
        case PREGAME_MODE_CREATE_OVERVIEW:
            scene->pitch.target = PREGAME_PITCH_RAISED;
            scene->distance.target = PREGAME_DISTANCE_OVERVIEW;
            scene->fov.target = SCENE_FOV_WIDE;
            break;
        case PREGAME_MODE_CREATE_CLOSEUP:
            scene->pitch.target = PREGAME_PITCH_RAISED;
            scene->distance.target = PREGAME_DISTANCE_MIN;
            scene->fov.target = PREGAME_FOV_CLOSE;
            scene->yaw.target = 0;
            break;
        case PREGAME_MODE_CHAR_SELECT:
            scene->fov.target = SCENE_FOV_WIDE;
            // This reads the mode being left, which is why scene->mode is assigned after the
            // switch. Coming from creation, the pitch, distance and yaw the player had are kept.
            if (scene->mode == PREGAME_MODE_LOGIN) {
                scene->pitch.target = PREGAME_PITCH_RAISED;
                scene->distance.target = 100;
                scene->yaw.target = 0;
            }
            break;
        default:
            break;
    }
    // The framing below depends on the mode, so the new one must be stored first.
    scene->mode = mode;
    PregameSceneFrameCamera(scene, 1);
}

void PregameSceneZoom(UiPregameScene* scene, float delta) {
    if (!(PregameSceneModeCaps(scene->mode) & 4))
        return;
    // Starts from the current value and not the target, so a zoom during a glide takes over from
    // where the camera is. From 240, a delta of 20 stops at 250.
    float distance = scene->distance.value + delta;
    if (distance < PREGAME_DISTANCE_MIN)
        distance = PREGAME_DISTANCE_MIN;
    else if (distance > PREGAME_DISTANCE_MAX)
        distance = PREGAME_DISTANCE_MAX;
    SetSpring(&scene->distance, distance);
}

void PregameSceneOnMouseMove(UiPregameScene* scene, float dx, float dy, uint32_t buttonState) {
    uint32_t caps = PregameSceneModeCaps(scene->mode);
    // The right button wins: while it is held, the return below keeps a middle drag from zooming
    // as well.
    if (buttonState & FRAME_MOUSE_RIGHT) {
        if ((caps & 2) && dx != 0) {
            float yaw = scene->yaw.value + dx * PREGAME_TURN_PER_UNIT;
            // Keeps the yaw within half a turn of zero, so a later glide to yaw 0 takes the short
            // way round. For example 3.14 plus a drag of 10 units is about 3.154 and becomes
            // -3.129. One correction is enough for a drag of up to a full circle.
            if (yaw > PREGAME_PI)
                yaw -= 2 * PREGAME_PI;
            else if (yaw < -PREGAME_PI)
                yaw += 2 * PREGAME_PI;
            SetSpring(&scene->yaw, yaw);
        }
        if ((caps & 1) && dy != 0) {
            // A positive dy lowers the pitch, and in the middle drag below it moves the eye
            // closer.
            float pitch = scene->pitch.value - dy * PREGAME_TURN_PER_UNIT;
            if (pitch < PREGAME_PITCH_MIN)
                pitch = PREGAME_PITCH_MIN;
            else if (pitch > PREGAME_PITCH_MAX)
                pitch = PREGAME_PITCH_MAX;
            SetSpring(&scene->pitch, pitch);
        }
        return;
    }
    if ((buttonState & FRAME_MOUSE_MIDDLE) && dy != 0)
        PregameSceneZoom(scene, -dy * PREGAME_ZOOM_PER_UNIT);
}

// Targets are brought up to date first, then the springs are stepped, then composites and models
// are advanced. Nothing is drawn here.
void PregameSceneTick(UiPregameScene* scene, float seconds) {
    if (CharSelectModel* model = FramedModel(scene)) {
        float extremes[2] = {0, 0};
        float current = 0;
        model->MeasureHeights(extremes, &current);
        // Follows a change in body size: moving from 70 to 72 places the held model anew and
        // reframes, which also stores the new height. The margin of one unit keeps small
        // differences from reframing on each tick.
        if (std::fabs(current - scene->height) > 1.0f) {
            PregameScenePlaceHeldModel(scene, model);
            PregameSceneFrameCamera(scene, 1);
        }
    }
    ApplySceneLight(scene);
    if (scene->mode == PREGAME_MODE_LOGIN) {
        float yaw = scene->yaw.value + seconds * PREGAME_LOGIN_TURN;
        // The login turn adds to the yaw and does not subtract, so the upper end alone needs
        // wrapping.
        if (yaw > PREGAME_PI)
            yaw -= 2 * PREGAME_PI;
        SetSpring(&scene->yaw, yaw);
    }
    MathCriticalDampStep(&scene->pitch, seconds);
    MathCriticalDampStep2(&scene->lookOffset, seconds);
    MathCriticalDampStep(&scene->distance, seconds);
    MathCriticalDampStep(&scene->fov, seconds);
    MathCriticalDampStep(&scene->yaw, seconds);

    CpsProcessPending();
    ModelFrameStep(seconds);
    PostProcSetBloom(0.5f, 1);
    PostProcUpdate(seconds);

    // Every slot with a model is advanced, shown or not, so a character is up to date when it
    // comes into view.
    for (UiPregameSlot& slot : scene->m_charSlots) {
        if (!slot.model)
            continue;
        slot.model->ApplyHighlight();
        slot.model->Update(seconds, &scene->listA);
    }
    // The light zone is set on the render models themselves. The list serves just to reach them
    // and is emptied below, because PregameSceneDraw builds its own content in the same list.
    if (scene->listA.Count())
        GrModelArraySetLightZone(scene->listA.Count(), scene->listA.Ptr(), scene->charZone);
    EmptyList(&scene->listA);
}

// Two sines of different speed make a slowly wandering direction, which is then scaled to a
// constant strength of 5.6. For a vector of length 0.5, scale goes from 0.25 to 2 and then 11.2,
// and 0.5 * 11.2 is 5.6.
void PregameSceneUpdateWind(UiPregameScene* scene, float seconds) {
    scene->windClock += seconds;
    float t = scene->windClock;
    Vector3 v = {std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0};
    float scale = v.x * v.x + v.y * v.y;
    if (scale > 0) {
        MathFastRecipSqrt(&scale);
        scale *= 5.6f;
    }
    // Both sines at zero give no direction: no wind rather than an infinite one.
    ModelSetWind(v.x * scale, v.y * scale, 0);
}

void PregameSceneOnDraw(UiPregameScene* scene, float seconds) {
    PregameSceneUpdateWind(scene, seconds);
    // The pose comes from the springs' values and is stored in the scene, because both the sound
    // listener and PregameSceneDraw read it from there. Calling PregameSceneDraw alone would reuse
    // the previous pose.
    PregameSceneComputeCamera(scene, false, &scene->eye, &scene->lookAt);
    Vector3 forward;
    MathNormalizeCopy3d(&forward, Sub(scene->lookAt, scene->eye));
    SndSetListener(&scene->eye, &forward);
    if (GrDeviceIsCreated())
        GrDeviceFlush(nullptr);
    PregameSceneDraw(scene, seconds);
}

void PregameSceneDraw(UiPregameScene* scene, float seconds) {
    const Vector3& eye = scene->eye;
    const Vector3& lookAt = scene->lookAt;
    FrameSetView3d(scene->frameId, scene->fov.value, PREGAME_FAR, FitOption());

    HGrTexture target = PostProcGetRenderTarget(PREGAME_POSTPROC_TARGET);
    // The render target can change between draws, so it is compared on each one, and the model is
    // given the texture when it differs.
    if (target != scene->postProcTexture) {
        scene->postProcTexture = target;
        ModelSetBlitTexture(scene->models[PREGAME_MODEL_POSTPROC], PREGAME_BLIT_SLOT, target);
    }

    SetViewLookAt(eye, lookAt);
    Vector3 centre, ray;
    GrTransformUnprojectPoint(&centre, 0, 0, false);
    GrTransformUnprojectDir(&ray, 0, 0);
    ModelViewSet(centre, ray);

    TArray<HGrModel>& listA = scene->listA;
    TArray<HGrModel>& listB = scene->listB;
    ModelUpdate(scene->models[PREGAME_MODEL_GROUND], seconds, &listA, 0);
    // This model goes into the second list, which is handed to the post-processing separately. It
    // is left out while there is no target to show.
    if (scene->postProcTexture)
        ModelUpdate(scene->models[PREGAME_MODEL_POSTPROC], seconds, &listB, 0);
    ModelUpdate(scene->models[PREGAME_MODEL_BACKDROP_A], seconds, &listA, 0);
    ModelUpdate(scene->models[PREGAME_MODEL_BACKDROP_B], seconds, &listA, 0);
    // The high detail model needs both the capability bit and an effects level above 1; otherwise
    // the low one is drawn. The two are not drawn together.
    bool high = (GrDeviceGetMetric(nullptr, PREGAME_METRIC_CAPS) & PREGAME_CAPS_HIGH_DETAIL) &&
                GrDeviceGetMetric(nullptr, PREGAME_METRIC_EFFECTS) > 1;
    ModelUpdate(scene->models[high ? PREGAME_MODEL_DETAIL_HIGH : PREGAME_MODEL_DETAIL_LOW], seconds,
                &listA, 0);

    uint32_t shown = scene->shownSlot;
    // PREGAME_NO_SLOT fails the range test. Just the shown slot is drawn, so a creation model
    // appears once its slot is made the shown one; being framed is not enough.
    if (shown < scene->m_charSlots.Count() && scene->m_charSlots[shown].model) {
        ModelUpdate(scene->models[PREGAME_MODEL_PEDESTAL], seconds, &listA, 0);
        ModelUpdate(scene->models[PREGAME_MODEL_HELD], seconds, &listA, 0);
        // Collects the render models without advancing them, as the tick has already done so.
        scene->m_charSlots[shown].model->GetModels(&listA);
    }

    // The view state must be set on these models now, before the view is replaced for the sky.
    if (listA.Count())
        GrModelArraySetViewState(listA.Count(), listA.Ptr());
    if (listB.Count())
        GrModelArraySetViewState(listB.Count(), listB.Ptr());

    // The sky turns with the camera but never moves with it.
    uint32_t first = listA.Count();
    if (scene->models[PREGAME_MODEL_SKY])
        ModelUpdate(scene->models[PREGAME_MODEL_SKY], seconds, &listA, 0);
    // Subtracting the eye's x and y from both points keeps the viewing direction and puts the eye
    // over the origin. An eye at (0, 100, -50) looking at (0, 0, -35) becomes (0, 0, -50) looking
    // at (0, -100, -35). The height stays as it is.
    SetViewLookAt({0, 0, eye.z}, {lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z});
    if (listA.Count() > first)
        GrModelArraySetViewState(listA.Count() - first, listA.Ptr() + first);

    PostProcRender(listA.Ptr(), listA.Count(), listB.Ptr(), listB.Count(), 1, PREGAME_CLEAR_COLOR);
    EmptyList(&listA);
    EmptyList(&listB);
}

// Adds one slot per call, even for a null entry or model, which gives an empty slot. A given model
// gets a reference of the slot's own, so the caller still has to release its own.
void PregameSceneAddSlot(UiPregameScene* scene, const GcCharacterEntry* entry,
                         CharSelectModel* model) {
    if (!entry || !model) {
        scene->m_charSlots.Add(UiPregameSlot{nullptr, {}});
        return;
    }
    model->AddRef();
    UiPregameSlot slot = {model, {}};
    StrCopy(slot.name, entry->name, PREGAME_NAME_CHARS);
    uint32_t index = scene->m_charSlots.Add(slot);
    SetIdle(model, scene);

    CharSummary summary;
    // The byte count comes from the server: a count past the record decodes nothing.
    bool valid = entry->summaryBytes <= GC_SUMMARY_MAX &&
                 summary.Decode(entry->summaryBytes, entry->summary);
    // A bad summary is logged and the slot stays in the list, so the character can still be
    // chosen.
    if (!valid) {
        // A UTF-16 unit takes at most three bytes in UTF-8, so four per unit leave room for the
        // longest name and its terminator.
        char name[4 * PREGAME_NAME_CHARS];
        StrToUtf8(name, slot.name, sizeof name);
        LogMsg(2,
               "Character summary invalid for '%s'.  Please log in with this character to "
               "correct the problem.",
               name);
    }
    // Races 0 to 2 are accepted; any other value falls back to appearance 0.
    uint32_t race = CharDataAppearanceGet(CHAR_APPEARANCE_RACE, summary.appearance);
    model->SetAppearance(race < 3 ? summary.appearance : 0);
    PregameSceneApplySummary(scene, index, summary);
}

// Dresses the slot's model at once if all item files are present; otherwise it requests them and
// queues a copy of the summary for the timer. The slot must already hold a model.
void PregameSceneApplySummary(UiPregameScene* scene, uint32_t index, const CharSummary& summary) {
    CharSelectModel* model = scene->m_charSlots[index].model;
    ASSERT(model);
    if (PregameSceneItemFilesPresent(summary, 1)) {
        WearItems(model, summary, true);
        return;
    }
    // The timer is armed just for the first entry. Arming it for later ones too would push back
    // the check of those already waiting.
    if (!scene->m_listDeferred.Head())
        FrameSetTimer(scene->frameId, PREGAME_TIMER_DEFERRED, 1.0f);
    auto* deferred = new UiPregameDeferred;
    deferred->slot = index;
    deferred->summary = summary;
    scene->m_listDeferred.LinkTail(deferred);
    uint32_t chapter = summary.chapter;
    // The starter outfit needs a chapter: the summary's own, else the one of the primary
    // profession, else 1.
    if (!chapter)
        chapter = ConstCharGetProfessionChapter(summary.GetPrimaryProfession());
    if (!chapter)
        chapter = 1;
    model->DressStarter(chapter, PREGAME_STARTER_COLOR);
}

// True if every file the items need exists, so a character without items passes. A nonzero request
// also asks for the download of the files; the timer passes 0, so its repeated checks do not
// request them again.
bool PregameSceneItemFilesPresent(const CharSummary& summary, uint32_t request) {
    TArray<uint32_t> ids;
    for (const CharSummary::Item& item : summary.items) {
        if (CpsIdIsItem(item.compositeId))
            ids.Add(item.compositeId);
    }
    TArray<uint32_t> files;
    CpsGetManifestFiles(ids.Ptr(), ids.Count(), &files);
    if (request && files.Count())
        DownloadRequest(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
    for (uint32_t file : files) {
        // A file id of zero counts as missing.
        if (!file || FileIdExists(nullptr, file, 0) <= 0)
            return false;
    }
    return true;
}

// Deletes the first entry for the slot and stops, since the deleted entry can no longer lead to
// the next one.
void PregameSceneRemoveDeferred(UiPregameScene* scene, uint32_t index) {
    for (UiPregameDeferred* entry = scene->m_listDeferred.Head(); entry;
         entry = scene->m_listDeferred.Next(entry)) {
        if (entry->slot == index) {
            delete entry;
            break;
        }
    }
    // PregameSceneOnTimer asserts that the list is not empty, so the timer has to go with the last
    // entry.
    if (!scene->m_listDeferred.Head())
        FrameKillTimer(scene->frameId, PREGAME_TIMER_DEFERRED);
}

// Relies on deletion taking the entry off the list through its link; otherwise the head would not
// change and the loop would not end. The timer is left alone.
void PregameSceneFreeDeferred(UiPregameScene* scene) {
    while (UiPregameDeferred* entry = scene->m_listDeferred.Head())
        delete entry;
}

// The slot stays in the array, so the indexes of the others remain valid. shownSlot and
// m_charCreation are not changed, even if they name this slot.
void PregameSceneClearSlot(UiPregameScene* scene, uint32_t index) {
    UiPregameSlot& slot = scene->m_charSlots[index];
    if (slot.model)
        slot.model->Release();
    slot.model = nullptr;
    slot.name[0] = 0;
    // A waiting entry must go with the model, because the timer asserts that the slot of each
    // entry has one.
    PregameSceneRemoveDeferred(scene, index);
}

void PregameSceneOnTimer(UiPregameScene* scene, uint32_t code) {
    if (code == PREGAME_TIMER_DEFERRED) {
        ASSERT_TEXT(scene->m_listDeferred.Head(), "m_listDeferred.Head()");
        UiPregameDeferred* entry = scene->m_listDeferred.Head();
        while (entry) {
            // The successor is read first because the entry may be deleted below.
            UiPregameDeferred* next = scene->m_listDeferred.Next(entry);
            if (PregameSceneItemFilesPresent(entry->summary, 0)) {
                CharSelectModel* model = scene->m_charSlots[entry->slot].model;
                ASSERT(model);
                // Takes off the starter outfit before the real items go on, so no piece of it
                // stays in a place the items leave free.
                model->ClearItems();
                WearItems(model, entry->summary, false);
                delete entry;
            }
            entry = next;
        }
        // The timer is armed again for each further check; when the last character is dressed it
        // is simply not renewed.
        if (scene->m_listDeferred.Head())
            FrameSetTimer(scene->frameId, PREGAME_TIMER_DEFERRED, 1.0f);
    } else if (code == PREGAME_TIMER_SOUND) {
        if (FileIdExists(nullptr, PREGAME_SOUND_MUSIC, 0) > 0)
            PlayFile(PREGAME_SOUND_MUSIC, 0x43);
        else
            FrameSetTimer(scene->frameId, PREGAME_TIMER_SOUND, 1.0f);
    }
}

// Showing the slot that is already shown does nothing and sends no message. A nonzero notify tells
// character select the new name.
void PregameSceneShowSlot(UiPregameScene* scene, uint32_t index, uint32_t notify) {
    ASSERT_TEXT(index == PREGAME_NO_SLOT || index < scene->m_charSlots.Count(),
                "index == -1 || index < m_charSlots.Count()");
    if (index == scene->shownSlot)
        return;
    // Must be set before the framing below, which finds its model through shownSlot.
    scene->shownSlot = index;
    if (index != PREGAME_NO_SLOT && scene->m_charSlots[index].model)
        PregameScenePlaceHeldModel(scene, scene->m_charSlots[index].model);
    PregameSceneFrameCamera(scene, 0);
    FrameId select = FrameGetChild(scene->frameId, 1);
    if (notify && select) {
        // A null name says that nobody is shown. Otherwise the pointer leads into the slot itself,
        // so it is good only as long as the slot stays where it is.
        const char16_t* name = index == PREGAME_NO_SLOT ? nullptr : scene->m_charSlots[index].name;
        FrameMsgSend(select, FRAME_MSG_EX + 2, const_cast<char16_t*>(name), nullptr);
    }
}

// A null name is looked up as an empty one. The creation slot has an empty name as well, so that
// search can return it and not just a slot without a model. The first match wins.
uint32_t PregameSceneFindSlot(const UiPregameScene* scene, const char16_t* name) {
    const char16_t* key = name ? name : u"";
    for (uint32_t index = 0; index < scene->m_charSlots.Count(); ++index) {
        if (!StrCmp(scene->m_charSlots[index].name, key, PREGAME_NAME_CHARS))
            return index;
    }
    return PREGAME_NO_SLOT;
}

// Puts the held model at the character's link point, turned horizontally. Without the link point
// it goes 60 units above the origin. The position is a snapshot, so it is taken again when another
// slot is shown or the height changes.
void PregameScenePlaceHeldModel(UiPregameScene* scene, const CharSelectModel* charModel) {
    ASSERT(charModel);
    TArray<Vector3> positions;
    TArray<Vector3> vectors;
    charModel->GetLinkPointPositions(PREGAME_LINK_HELD, &positions, &vectors);
    Vector3 position = positions.Count() ? positions[0] : Vector3{0, 0, -60};
    Vector3 direction = {0, 1, 0};
    if (vectors.Count()) {
        direction = {vectors[0].x, vectors[0].y, 0};
        MathNormalize3d(&direction);
    }
    ModelSetPosition(scene->models[PREGAME_MODEL_HELD], position, direction);
}

// Does nothing until m_createSlot is set. A repeated call hides the two children again but keeps
// the existing creation model.
void PregameSceneBeginCreation(UiPregameScene* scene) {
    if (scene->m_createSlot == PREGAME_NO_SLOT)
        return;
    for (uint32_t code : {SCENE_CHILD_PVP, SCENE_CHILD_SELECT}) {
        if (FrameId child = FrameGetChild(scene->frameId, code)) {
            FrameEnable(child, 0);
            FrameShow(child, 0);
        }
    }
    if (scene->m_charCreation != PREGAME_NO_SLOT)
        return;
    ASSERT_TEXT(scene->m_createSlot < scene->m_charSlots.Count(),
                "m_createSlot < m_charSlots.Count()");
    uint32_t slot = scene->m_createSlot;
    // The wanted slot may hold a character. Then the first empty one is taken; with slots 0 to 2
    // all full, a new slot 3 is added.
    if (scene->m_charSlots[slot].model) {
        slot = PREGAME_NO_SLOT;
        for (uint32_t index = 0; index < scene->m_charSlots.Count(); ++index) {
            if (!scene->m_charSlots[index].model) {
                slot = index;
                break;
            }
        }
        // No free slot: a new one, so that no character's model is lost.
        if (slot == PREGAME_NO_SLOT)
            slot = scene->m_charSlots.Add(UiPregameSlot{nullptr, {}});
    }
    scene->m_charCreation = slot;
    ASSERT_TEXT(scene->m_charCreation != PREGAME_NO_SLOT, "m_charCreation != (unsigned)-1");
    ASSERT_TEXT(scene->m_charCreation < scene->m_charSlots.Count(),
                "m_charCreation < m_charSlots.Count()");

    auto* model = new CharSelectModel;
    // This is the slot's reference, given back when the slot is cleared or the scene is destroyed.
    model->AddRef();
    model->MakeActive();
    SetIdle(model, scene);
    // The reference is taken after any Add above, which may move the array's elements.
    UiPregameSlot& created = scene->m_charSlots[slot];
    created.model = model;
    created.name[0] = 0;
    // With no shown slot, FramedSlot falls back to the creation slot. This is set directly, so
    // character select gets no message and the camera is not reframed here.
    scene->shownSlot = PREGAME_NO_SLOT;
}

// Gives the vertical range on screen between the heads of the smallest and the largest body, in
// projected coordinates, for the pose the camera is heading to. Both values are 0 without a
// creation model or a measurement. Like the framing, it overwrites the view and projection.
void PregameSceneGetCreationExtent(UiPregameScene* scene, float out[2]) {
    out[0] = out[1] = 0;
    if (scene->m_charCreation == PREGAME_NO_SLOT)
        return;
    ASSERT_TEXT(scene->m_charCreation < scene->m_charSlots.Count(),
                "m_charCreation < m_charSlots.Count()");
    CharSelectModel* model = scene->m_charSlots[scene->m_charCreation].model;
    ASSERT_TEXT(model, "m_charSlots[m_charCreation].model");
    float extremes[2] = {0, 0};
    float current = 0;
    model->MeasureHeights(extremes, &current);
    if (extremes[0] == 0 && extremes[1] == 0)
        return;
    Vector3 eye, lookAt;
    PregameSceneComputeCamera(scene, true, &eye, &lookAt);
    FrameSetView3d(scene->frameId, scene->fov.target, PREGAME_FAR, FitOption());
    SetViewLookAt(eye, lookAt);
    const Vector3& a = scene->anchorPosition;
    // Heights are subtracted because negative z is up.
    Vector3 points[2] = {{a.x, a.y, a.z - extremes[0]}, {a.x, a.y, a.z - extremes[1]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    float projected[2][4];
    for (uint32_t i = 0; i < 2; ++i) {
        projected[i][0] = points[i].x;
        projected[i][1] = points[i].y;
        projected[i][2] = points[i].z;
        projected[i][3] = 1;
    }
    GrTransformProjectVectors(2, projected);
    float y[2];
    // Divides by w for the perspective; a zero w gives 0 and no division.
    for (uint32_t i = 0; i < 2; ++i)
        y[i] = projected[i][3] != 0 ? projected[i][1] / projected[i][3] : 0;
    // Sorted by value, so the caller gets the lower number first whichever body size produced it.
    out[0] = std::fmin(y[0], y[1]);
    out[1] = std::fmax(y[0], y[1]);
}
