// qv/ui/pregame/UiPregameScene.h: the 3D backdrop of the login screen, character select and
// character creation: scene models, lights, the orbiting camera, the account's characters on the
// anchor and the two sounds. The pregame frame owns the one scene record and feeds it its messages.
// Main event context thread only.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrLight.h"
#include "engine/model/Model.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharSummary.h"

// Camera modes; each allows the mouse some of pitch, yaw and zoom.
enum : uint32_t {
    PREGAME_MODE_LOGIN = 0,
    PREGAME_MODE_CREATE_OVERVIEW = 1,
    PREGAME_MODE_CREATE_CLOSEUP = 2,
    PREGAME_MODE_CHAR_SELECT = 3,
    PREGAME_MODES = 4,
};

// The scene models, in the order they are created.
enum : uint32_t {
    PREGAME_MODEL_GROUND,       // the anchor's link points
    PREGAME_MODEL_HELD,         // at the shown character's hand
    PREGAME_MODEL_DETAIL_LOW,   // devices without the effects the high detail needs
    PREGAME_MODEL_DETAIL_HIGH,
    PREGAME_MODEL_POSTPROC,   // shows post-processing target 3
    PREGAME_MODEL_PEDESTAL,   // at the anchor, scaled like the creation model
    PREGAME_MODEL_SKY,        // around the camera, drawn last; may be absent
    PREGAME_MODEL_BACKDROP_A,
    PREGAME_MODEL_BACKDROP_B,
    PREGAME_MODELS,
};

enum : uint32_t {
    PREGAME_TIMER_DEFERRED = 1,   // dresses characters whose item files arrived
    PREGAME_TIMER_SOUND = 2,      // starts the second sound once its file is there
};

constexpr uint32_t PREGAME_NAME_CHARS = 20;
constexpr uint32_t PREGAME_NO_SLOT = uint32_t(-1);

struct UiPregameSlot {
    CharSelectModel* model;   // the slot holds one reference; null for an empty slot
    char16_t name[PREGAME_NAME_CHARS];
};

// A character dressed in its starter outfit until its item files are present.
struct UiPregameDeferred {
    TLink link;
    uint32_t slot;
    CharSummary summary;
};

struct UiPregameScene {
    UiPregameScene();
    ~UiPregameScene();
    UiPregameScene(const UiPregameScene&) = delete;
    UiPregameScene& operator=(const UiPregameScene&) = delete;

    FrameId frameId = 0;
    HGrLight sceneLight = nullptr;
    HGrLightZone charZone = nullptr;
    HGrLight charLight1 = nullptr;
    HGrLight charLight2 = nullptr;
    HModel models[PREGAME_MODELS] = {};
    HGrTexture postProcTexture = nullptr;   // cached render target 3, shown by the scene model

    uint32_t mode = PREGAME_MODE_LOGIN;
    SpringState pitch;
    SpringState2 lookOffset;   // horizontal, height
    SpringState distance;
    SpringState fov;
    SpringState yaw;

    Vector3 eye = {0, 0, 0};   // the pose of the last draw, for the sound listener
    Vector3 lookAt = {0, 0, 0};
    float windClock = 0;
    float height = 70;      // the framed character now
    float heightMin = 70;   // at the smallest body size
    float heightMax = 70;   // at the largest body size
    Vector3 anchorPosition = {0, 0, 0};
    Vector3 anchorDirection = {0, 0, 0};

    TArray<UiPregameSlot> m_charSlots{5};
    uint32_t m_createSlot = PREGAME_NO_SLOT;
    uint32_t m_charCreation = PREGAME_NO_SLOT;
    uint32_t shownSlot = PREGAME_NO_SLOT;
    uint32_t savedShownSlot = PREGAME_NO_SLOT;
    TList<UiPregameDeferred> m_listDeferred{LIST_LINK_OFFSET(UiPregameDeferred, link)};

    TArray<HGrModel> listA{64};
    TArray<HGrModel> listB{64};
};

// The pregame frame's scene while the frame exists, else null.
UiPregameScene* PregameSceneGet();

// FRAME_MSG_CREATE and FRAME_MSG_DESTROY of the pregame frame. Creation also makes the frame's
// children.
void PregameSceneCreate(UiPregameScene* scene, FrameId frameId, void* createParam);
void PregameSceneDestroy(UiPregameScene* scene);
// FRAME_MSG_RENDER_UPDATE.
void PregameSceneTick(UiPregameScene* scene, float seconds);
// FRAME_MSG_CACHE_VIEWPORT: wind, camera pose, sound listener, device flush and the scene's
// drawing.
void PregameSceneOnDraw(UiPregameScene* scene, float seconds);
void PregameSceneUpdateWind(UiPregameScene* scene, float seconds);
void PregameSceneDraw(UiPregameScene* scene, float seconds);
// The eye and look-at point from the springs' targets or from their values.
void PregameSceneComputeCamera(const UiPregameScene* scene, bool useTargets, Vector3* eye,
                               Vector3* lookAt);
// Aims the look offset so that the framed character fits the view.
void PregameSceneFrameCamera(UiPregameScene* scene, uint32_t refresh);
void PregameSceneSetMode(UiPregameScene* scene, uint32_t mode);
// The capability bits of a mode: 1 pitch, 2 yaw, 4 zoom.
uint32_t PregameSceneModeCaps(uint32_t mode);
void PregameSceneZoom(UiPregameScene* scene, float delta);
// Mouse drag with held buttons (FRAME_MSG_MOUSE_MOVE_LOCKED).
void PregameSceneOnMouseMove(UiPregameScene* scene, float dx, float dy, uint32_t buttonState);
// FRAME_MSG_TIMER.
void PregameSceneOnTimer(UiPregameScene* scene, uint32_t code);

// Character slots.
void PregameSceneAddSlot(UiPregameScene* scene, const GcCharacterEntry* entry,
                         CharSelectModel* model);
void PregameSceneApplySummary(UiPregameScene* scene, uint32_t index, const CharSummary& summary);
bool PregameSceneItemFilesPresent(const CharSummary& summary, uint32_t request);
void PregameSceneRemoveDeferred(UiPregameScene* scene, uint32_t index);
void PregameSceneFreeDeferred(UiPregameScene* scene);
// Releases the slot's model and forgets its name and its deferred dressing.
void PregameSceneClearSlot(UiPregameScene* scene, uint32_t index);
void PregameSceneShowSlot(UiPregameScene* scene, uint32_t index, uint32_t notify);
// The slot with that name (an empty name matches an empty slot), or PREGAME_NO_SLOT.
uint32_t PregameSceneFindSlot(const UiPregameScene* scene, const char16_t* name);
void PregameScenePlaceHeldModel(UiPregameScene* scene, const CharSelectModel* charModel);

// The creation model.
void PregameSceneBeginCreation(UiPregameScene* scene);
void PregameSceneGetCreationExtent(UiPregameScene* scene, float out[2]);

// Made by the pregame frame at the scene's creation: the children, the form and the messages it
// receives.
void PregameCreateChildren(UiPregameScene* scene, void* createParam);
