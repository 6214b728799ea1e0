// The world map window and its camera. The window keeps no data of its own: it reads positions
// through the agent views, the maps through the mission client and the constant tables, and draws
// through its layers, bottom to top, with the position arrow over them.
//
// Following: the view glides (critically damped) to the follow point when the player moves, or,
// for an observer, when the followed agent nears the visible area's edge. A drag holds the
// following back: 1 second for a player, 6 for an observer, counted from the last tick of the drag
// in which the point moved.
#include "qv/ui/game/map/MapWnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/MapScreens.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/map/MapWindowInt.h"

namespace {

// Limits for the zoom kept by MapCameraSetZoom. At zoom 2 a frame 400 wide shows 200 map pixels,
// since MapCameraVisibleSize divides the frame's size by the zoom. The lower limit also keeps that
// divisor away from zero.
constexpr float ZOOM_MIN = 1.0f;
constexpr float ZOOM_MAX = 3.5f;
constexpr float ZOOM_LOCAL = 2.5f;
// Wheel delta that changes the zoom by 1, so a delta of 120 changes it by 0.5.
constexpr float WHEEL_PER_ZOOM = 240;
// Zoom change per unit of normalized mouse height. The frame is 2 units high, so a middle-button
// drag over its full height changes the zoom by 0.5.
constexpr float DRAG_ZOOM_RATE = 0.25f;
// Compared with a squared distance in map pixels, which spares a square root: the follow point
// must shift by more than 0.02 pixels in one tick to count as moved.
constexpr float MOVED_SQUARED = 0.0004f;
constexpr float HOLD_PLAYER = 1;
constexpr float HOLD_OBSERVER = 6;
constexpr float OBSERVER_EDGE = 0.125f;
constexpr uint32_t STYLE_NORMALIZED_MOUSE = FRAME_STYLE_CLIP;
constexpr uint32_t MOUSE_FLAGS_STATE = FRAME_MOUSE_MIDDLE | FRAME_MOUSE_WHEEL;
constexpr uint32_t MOUSE_FLAGS = FRAME_MOUSE_DROP;
constexpr uint32_t MAP_MODIFIER_CTRL = 2, MAP_MODIFIER_SHIFT = 4;
constexpr uint32_t MAP_BUTTON_LEFT = 1, MAP_BUTTON_MIDDLE = 2;
constexpr uint32_t MAP_DRAG_FLAG = 0;

constexpr uint32_t ART_DRAG_CURSOR = 89821;
constexpr int32_t DRAG_CURSOR_HOT = 6;
constexpr uint32_t ARROW_FVF = 0x1 | GR_FVF_TEXCOORDS(1);
constexpr uint32_t CALLOUT_FVF = 0x1;
constexpr uint32_t CALLOUT_COLOR = 0x60000000;
constexpr uint32_t TEXT_TITLE = 699;
constexpr uint32_t TEXT_TITLE_WITH_MAP = 55784;

// Registered one by one in MapWindowOnCreate. The window acts on none of them itself;
// MapWindowProc hands them to the layers.
constexpr uint32_t s_mapWindowMessages[] = {
    UI_MSG_EXPLORED,      UI_MSG_HERO_MOVE_ORDER,
    UI_MSG_SERVER_MARKER, GUILD_UI_MSG_TABLE_COMPLETE,
    UI_MSG_QUEST_ADDED,   UI_MSG_QUEST_CLEARED,
    UI_MSG_QUEST_MARKER,  UI_MSG_QUEST_ACTIVE,
    UI_MSG_QUEST_REMOVED, UI_MSG_QUEST_MARKER_SET,
};
// The layers hear every UI message up to the last one.
constexpr uint32_t UI_MSG_LAST_FOR_LAYERS = TRADE_UI_MSG_DONE;

// False for an empty or reversed rectangle, as when MapCameraInit falls back to a single point for
// a map without a rectangle of its own.
bool RectHasArea(const MapRect& rect) {
    return rect.x0 < rect.x1 && rect.y0 < rect.y1;
}

// ---- The two cameras ----

class CMapCameraFollow final : public MapCamera {
public:
    // The zoom lives in the game's shared screens, not in the camera, so a change made there takes
    // effect here at the next call.
    float GetZoom() override { return GmGetScreens().GmMapGetZoom(); }
    uint32_t IsFloating() override { return 1; }
    // Sets where the view should go, after clamping. Without jump only the target changes and the
    // damping step in MapWindowTick carries the value there over the next ticks; with jump the
    // value is set too, so the view is there at once.
    void SetCenter(const Vector2& point, bool jump) override {
        const Vector2 target = MapCameraClampCenter(*this, point);
        damp.target[0] = target.x;
        damp.target[1] = target.y;
        if (jump) {
            damp.value[0] = target.x;
            damp.value[1] = target.y;
        }
    }
};

// The world map control's child: the current map at scale 1, its centre pinned to the map.
class CMapCameraFixed final : public MapCamera {
public:
    // Cuts the view to what is left of the frame on the screen, then moves the centre to the
    // middle of the part still shown. Sizes convert one to one because this camera's zoom is 1.
    void Fit(Vector2* size, Vector2* centre) override {
        const RectF rect = FrameGetFrameRect(frameId);
        const Vector2 screen = FrameGetScreenSize();
        const RectF shown = {std::max(rect.x0, 0.0f), std::max(rect.y0, 0.0f),
                             std::min(rect.x1, screen.x), std::min(rect.y1, screen.y)};
        const Vector2 fitted = {std::max(shown.x1 - shown.x0, 0.0f),
                                std::max(shown.y1 - shown.y0, 0.0f)};
        if (fitted.x < size->x) {
            const float d = size->x - fitted.x;
            // Cut at the left edge, the part still shown is the right one, so the centre moves
            // right by half the loss. With 200 wanted and 150 on the screen it moves by 25.
            centre->x += rect.x0 < 1 ? d / 2 : -d / 2;
        }
        if (fitted.y < size->y) {
            const float e = size->y - fitted.y;
            // The sign is the reverse of the x case because frame y runs up and map y runs down:
            // losing the bottom of the frame leaves the upper part, which has smaller map y.
            centre->y += rect.y0 < 1 ? -e / 2 : e / 2;
        }
        *size = fitted;
    }
    float GetZoom() override { return 1.0f; }
    uint32_t IsFloating() override { return 0; }
    // Ignores both arguments: every caller that recentres, whether by drag, layout or follow, gets
    // the middle of the current map, with value and target equal so that nothing glides.
    void SetCenter(const Vector2&, bool) override {
        const Vector2 middle = {float(mapRect.x0 + mapRect.x1) / 2,
                                float(mapRect.y0 + mapRect.y1) / 2};
        const Vector2 target = MapCameraClampCenter(*this, middle);
        damp.target[0] = damp.value[0] = target.x;
        damp.target[1] = damp.value[1] = target.y;
    }
};

// Chooses the map pixel rectangles that the conversions and the clamp depend on. mapRect places
// the current map and anchors the world conversions; clampRect bounds the area the view may show.
// Must run before any layer is created or any centre is set.
void MapCameraInit(MapCamera* camera, FrameId frame) {
    camera->frameId = frame;
    MissionCliScreens& mission = MissionCliGetScreens();
    const ConstMissionClientData* row = ConstMissionGetClientData(mission.MissionCliGetMapId());
    camera->world = row ? row->world : 0;
    if (MapUsesLocalImage()) {
        const RectF world = MapGetScreens().MapGetRect();
        // A map with its own image gets a rectangle starting at 0, 0, with one pixel per 96 world
        // units: 9700 units give 101 pixels. The maximum with 0 comes before the cast because
        // converting a negative float to unsigned is undefined.
        const MapRect local = {0, 0,
                               uint32_t(std::max(std::floor((world.x1 - world.x0) / 96), 0.0f)),
                               uint32_t(std::max(std::floor((world.y1 - world.y0) / 96), 0.0f))};
        camera->mapRect = camera->clampRect = local;
    } else {
        MapRect rect = {};
        if (row) {
            MapMissionRect(&rect, mission.MissionCliGetMapId());
            // An all-zero rectangle means none was found, so the map shrinks to its position as a
            // point. Such a rectangle has no area, which also keeps the arrow from being drawn.
            if (rect.x0 == 0 && rect.y0 == 0 && rect.x1 == 0 && rect.y1 == 0)
                rect = {row->position.x, row->position.y, row->position.x, row->position.y};
        }
        camera->mapRect = rect;
        const ConstWorldData& data = *ConstWorldGetData(camera->world);
        // The whole world bounds the view only if the map truly overlaps it; touching edges do not
        // count. A point map fails as well: at x 500 in a world from 0 to 1000 the test is 500 <
        // 500, so the view is bound to the point itself.
        const bool overlap = std::max(data.x0, rect.x0) < std::min(data.x1, rect.x1) &&
                             std::max(data.y0, rect.y0) < std::min(data.y1, rect.y1);
        camera->clampRect = overlap ? MapRect{data.x0, data.y0, data.x1, data.y1} : rect;
    }
    const MapRect& r = camera->mapRect;
    // The middle of the map stands in as the follow point until an agent or a marker supplies one.
    camera->followPoint = {float(r.x0 + r.x1) / 2, float(r.y0 + r.y1) / 2};
    camera->damp = {1.0f, {}, {}, {}};
}

// ---- The arrow and the callout ----

HGrModel ArrowCreate(bool observer) {
    char16_t path[3];
    BuildArchiveFilePath(observer ? MAP_WINDOW_ART_ARROW_OBSERVER : MAP_WINDOW_ART_ARROW, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 16);
    const uint32_t op = 7, arg = 402;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 992, 0);
    HandleReleaseSafe(texture);
    const float t0 = 1.0f / 64, t1 = 63.0f / 64;
    struct Vertex {
        // The quad reaches 20.5 above the origin and 11.5 below it, so the arrow turns about a
        // point 4.5 below its middle. The texture coordinates stay 1/64 inside the edges.
        float x, y, z, u, v;
    } vertices[4] = {{-16, 20.5f, 0, t0, t0},
                     {16, 20.5f, 0, t1, t0},
                     {-16, -11.5f, 0, t0, t1},
                     {16, -11.5f, 0, t1, t1}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeometry geoset = GrGeosetCreate(4, ARROW_FVF, vertices, 6, indices, 0);
    HGrModel arrow = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleRelease(geoset);
    HandleReleaseSafe(material);
    return arrow;
}

// Recomputes the arrow's place, heading, size and opacity from the current view. It runs at the
// end of each tick, after the camera has moved, because the transforms set here are those of that
// moment.
void MapWindowUpdateArrow(MapWindowState* state) {
    MapCamera& camera = *state->camera;
    if (!state->arrow)
        return;
    const bool observer = MissionCliGetScreens().MissionCliIsObserver();
    GmCamScreens& gameCamera = GmCamGetScreens();
    // A player's arrow stands on the follow point; an observer's stands at the camera's eye, which
    // need not be near the followed agent.
    Vector2 position = camera.followPoint;
    if (observer) {
        Vector3 eye = {}, target = {};
        float fov = 0;
        gameCamera.GmCamGetView(&eye, &target, &fov);
        position = MapWorldToMapPixel(camera.mapRect, {eye.x, eye.y});
    }
    Vector3 look = {0, 1, 0};
    gameCamera.GmCamGetDirection(&look, observer);
    // Holds the squared horizontal length first, then its reciprocal root, written in place. A
    // view straight up or down has length 0 and keeps the default heading of 0, 1, avoiding a
    // division by zero.
    float length = look.x * look.x + look.y * look.y;
    Vector2 unit = {0, 1};
    if (length > 0) {
        MathFastRecipSqrt(&length);
        unit = {look.x * length, look.y * length};
    }
    MapCameraApplyTransforms(camera);
    GrModelArraySetViewState(1, &state->arrow);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Map pixels are drawn at (x, -y), so y is negated here to agree with
    // MapCameraApplyTransforms.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {position.x, -position.y, 0});
    // Rotation built straight from the unit heading without any trigonometry. A heading of 0, 1
    // gives the identity, the arrow as it was modelled.
    const float row0[4] = {unit.y, unit.x, 0, 0}, row1[4] = {-unit.x, unit.y, 0, 0},
                row2[4] = {0, 0, 1, 0};
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Cancels the zoom of the projection so the arrow keeps its size on the screen: at zoom 2 the
    // 32-unit quad covers 16 map pixels, which show as 32.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1 / camera.GetZoom());
    GrModelSetTransform(state->arrow, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const float alpha = FrameGetOpacity(state->frameId) * state->arrowAlpha * 255;
    // Opacity goes into the top byte over white, so the texture keeps its colours. Half opacity
    // gives 127.5, cut to 127; the clamp keeps the value within one byte before the shift.
    GrModelSetColor(state->arrow, uint32_t(std::clamp(alpha, 0.0f, 255.0f)) << 24 | 0xFFFFFF);
}

// The callout from the window's edges to the anchor (the map's place on the world map).
void MapWindowBuildCallout(MapWindowState* state, const RectF& frame) {
    // Joins the anchor to the frame edges that face it with one or two triangles. The anchor
    // arrives in the parent's coordinates and must be converted before it can be compared with the
    // frame.
    const FrameId parent = FrameGetParent(state->frameId);
    const Vector2 p = FrameConvertPoint(parent, &state->anchor, state->frameId);
    const float left = frame.x0 + 5, right = frame.x1 - 4, low = frame.y0 + 4, high = frame.y1 + 3;
    const bool aboveOrBelow = p.y > high || p.y < low;
    const bool leftOrRight = p.x > right || p.x < left;
    // An anchor inside the window needs no callout, and leaving here also avoids building geometry
    // with no indices.
    if (!aboveOrBelow && !leftOrRight)
        return;
    const bool rightHalf = p.x >= (frame.x0 + frame.x1) / 2;
    const bool upperHalf = p.y >= (frame.y0 + frame.y1) / 2;
    const float nearX = rightHalf ? right : left, farX = rightHalf ? left : right;
    const float nearY = upperHalf ? high : low, farY = upperHalf ? low : high;
    // Vertex 0 is the anchor, 1 the corner nearest to it, 2 and 3 the neighbouring corners along
    // the horizontal and the vertical edge. For a frame from 0 to 100 both ways and an anchor at
    // 150, 50, only the right edge faces it: the triangle is (150, 50), (96, 103), (96, 4).
    float vertices[4][3] = {{p.x, p.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}};
    uint16_t indices[6];
    uint32_t count = 0;
    for (uint16_t index : {0, 2, 1}) {
        if (aboveOrBelow)
            indices[count++] = index;
    }
    for (uint16_t index : {0, 1, 3}) {
        if (leftOrRight)
            indices[count++] = index;
    }
    HGrGeometry geoset = GrGeosetCreate(4, CALLOUT_FVF, vertices, count, indices, 0);
    const HGrTexture texture = GrTextureCreateSolid(&CALLOUT_COLOR);
    const uint32_t op = 7, arg = 0;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 992, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model) {
        GrModelResetTransform(model, 0);
        FrameContentAddModels(state->frameId, 1, &model, 0);
        HandleRelease(model);
    }
    HandleRelease(geoset);
    HandleReleaseSafe(material);
    HandleReleaseSafe(texture);
}

// ---- Life ----

void MapWindowBuildLayers(MapWindowState* state) {
    MapCamera* camera = state->camera;
    MissionCliScreens& mission = MissionCliGetScreens();
    std::vector<MapLayer*>& layers = state->layers;
    if (MapUsesLocalImage()) {
        MapCameraSetZoom(*camera, ZOOM_LOCAL);
        layers.push_back(MapWindowLocalImageLayerCreate(camera));
    } else {
        layers.push_back(MapWindowViewLayerCreate(camera));
    }
    if (mission.MissionCliGetMap() != 0) {
        PartyCliScreens& party = PartyCliGetScreens();
        const uint32_t partyId = party.PartyCliGetPartyId();
        uint32_t cursor = 0;
        // Starting from cursor 0, one call is enough to tell whether there is any hero at all.
        const bool heroes = CharCliGetScreens().CharCliHeroEnum(&cursor) != nullptr;
        if ((party.PartyCliIsLeader() && party.PartyCliGetHenchmanCount(partyId)) || heroes)
            layers.push_back(MapWindowHeroFlagLayerCreate(camera));
    }
    layers.push_back(MapWindowMarkerLayerCreate(camera, state->frameId));
    if (mission.MissionCliIsObserver())
        layers.push_back(MapWindowAgentLayerCreate(camera, state->frameId));
    // A layer factory may return null. Removing those entries once here is what lets every later
    // loop call its layers without a check.
    std::erase(layers, nullptr);
}

// Second half of creation: needs the camera for the arrow and the first centring, so MapWindowProc
// calls it after both the camera and the layers exist.
void MapWindowOnCreate(MapWindowState* state) {
    const FrameId frame = state->frameId;
    const ConstMissionClientData* row =
        ConstMissionGetClientData(MissionCliGetScreens().MissionCliGetMapId());
    if (row && row->nameTextId) {
        const char16_t* title = TextEncode(TEXT_TITLE);
        const char16_t* name = TextEncode(row->nameTextId);
        FrameSetTitle(frame, TextEncodeParams(TEXT_TITLE_WITH_MAP, TEXT_PARAM_CODED_FIRST, title,
                                              TEXT_PARAM_CODED_FIRST + 1, name, 0));
    } else {
        FrameSetTitle(frame, TextEncode(TEXT_TITLE));
    }
    FrameMouseSetFlags(frame, MOUSE_FLAGS, 0);
    FrameMsgRegister(frame, FRAME_MSG_RENDER_UPDATE);
    for (uint32_t msgId : s_mapWindowMessages)
        FrameMsgRegister(frame, msgId);
    state->arrow = ArrowCreate(MissionCliGetScreens().MissionCliIsObserver());
    MapWindowUpdateArrow(state);
    // The frame has no size yet, so this clamps as if the view were a single point. The layout
    // message clamps the target again with the real size.
    state->camera->SetCenter(MapCameraUpdateFollowPoint(*state->camera), true);
}

// Layers go before the camera because each holds a pointer to it. The state owns all of them and
// goes last.
void MapWindowDestroy(MapWindowState* state) {
    HandleReleaseSafe(state->arrow);
    for (MapLayer* layer : state->layers)
        delete layer;
    delete state->camera;
    delete state;
}

// ---- Tick and input ----

void MapWindowTick(MapWindowState* state, float dt) {
    MapCamera& camera = *state->camera;
    const Vector2 p = MapCameraUpdateFollowPoint(camera);
    const float dx = p.x - state->lastFollow.x, dy = p.y - state->lastFollow.y;
    const bool moved = dx * dx + dy * dy > MOVED_SQUARED;
    state->lastFollow = p;
    if (state->followHold != 0)
        state->followHold = std::max(0.0f, state->followHold - dt);
    MathCriticalDampStep2(&camera.damp, dt);
    const bool observer = MissionCliGetScreens().MissionCliIsObserver();
    bool recentre = false;
    // While dragging, the view is never recentred. An observer's hold restarts on every tick of
    // the drag, a player's only on ticks in which the follow point moved.
    if (state->dragging) {
        if (moved)
            state->followHold = observer ? HOLD_OBSERVER : HOLD_PLAYER;
        else if (observer)
            state->followHold = HOLD_OBSERVER;
    } else if (observer) {
        const Vector2 size = MapCameraVisibleSize(camera);
        const Vector2 centre = MapCameraCenter(camera);
        // Margin taken from the shorter side. With 200 by 160 pixels visible it is 20, so the
        // followed agent may be up to 80 from the centre in x and 60 in y before the view goes
        // after it.
        const float m = std::min(size.x, size.y) * OBSERVER_EDGE;
        const bool inside = p.x > centre.x - size.x / 2 + m && p.x < centre.x + size.x / 2 - m &&
                            p.y > centre.y - size.y / 2 + m && p.y < centre.y + size.y / 2 - m;
        recentre = !inside;
    } else {
        recentre = moved;
    }
    // Comparing with exactly 0 works because the countdown above stops at 0.0 and never passes it.
    if (recentre && state->followHold == 0)
        camera.SetCenter(p, false);
    for (MapLayer* layer : state->layers)
        layer->Tick(dt);
    MapWindowUpdateArrow(state);
}

// Must follow each zoom change made through MapCameraSetZoom after creation, as that function
// knows only the camera and cannot reach the layers.
void MapWindowZoomChanged(MapWindowState* state) {
    for (MapLayer* layer : state->layers)
        layer->OnZoomChanged();
}

void MapWindowPress(MapWindowState* state, const FrameMouseMsg& mouse) {
    MapCamera& camera = *state->camera;
    const uint32_t both = MAP_MODIFIER_CTRL | MAP_MODIFIER_SHIFT;
    // Both modifiers must be held, and the press is then used up: no layer sees it and no drag
    // begins.
    if (MissionCliGetScreens().MissionCliIsDeveloper() && (mouse.modifiers & both) == both) {
        const Vector2 world =
            MapCameraMapToWorld(camera, MapCameraFrameToMap(camera, {mouse.x, mouse.y}));
        CharCliGetScreens().CharCliSendMoveTo({world.x, world.y, 0, 0});
        return;
    }
    // Topmost layer first, so what is drawn above gets the press before what it covers. A drag
    // starts only if every layer declines.
    for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it) {
        if ((*it)->OnPress(mouse))
            return;
    }
    state->dragging = 1;
    state->dragLast = {mouse.x, mouse.y};
    char16_t path[3];
    BuildArchiveFilePath(ART_DRAG_CURSOR, path);
    FrameSetCursor(state->frameId, path, DRAG_CURSOR_HOT, DRAG_CURSOR_HOT);
}

void MapWindowMove(MapWindowState* state, const FrameMouseMsg& mouse) {
    MapCamera& camera = *state->camera;
    if (!state->dragging) {
        for (MapLayer* layer : state->layers)
            layer->OnHover(mouse);
        return;
    }
    const Vector2 now = {mouse.x, mouse.y};
    if (mouse.buttonState & MAP_BUTTON_LEFT) {
        // Both points are converted before the centre changes, so their difference is the pure
        // mouse travel in map pixels. At zoom 2 in a frame 400 wide, moving from x 0 to 0.1 shifts
        // the centre 10 pixels left and the map stays under the pointer. The jump keeps the
        // damping from lagging behind the hand.
        const Vector2 a = MapCameraFrameToMap(camera, state->dragLast);
        const Vector2 b = MapCameraFrameToMap(camera, now);
        const Vector2 centre = MapCameraCenter(camera);
        camera.SetCenter({centre.x + a.x - b.x, centre.y + a.y - b.y}, true);
    }
    if (mouse.buttonState & MAP_BUTTON_MIDDLE) {
        MapCameraSetZoom(camera, camera.GetZoom() + (now.y - state->dragLast.y) * DRAG_ZOOM_RATE);
        MapWindowZoomChanged(state);
    }
    // Updated after both uses, so each move applies just the travel since the previous one. With
    // both buttons down, one move pans and zooms.
    state->dragLast = now;
}

// Whether a drop point of the window lies on the current map; its world point then.
bool MapWindowDropPoint(MapWindowState* state, const FrameDragMsg& drag, Vector2* world) {
    MapCamera& camera = *state->camera;
    *world = MapCameraMapToWorld(camera, MapCameraFrameToMap(camera, {drag.x, drag.y}));
    const RectF rect = MapGetScreens().MapGetRect();
    // The lower edges belong to the map and the upper ones do not. The world point is written even
    // when the answer is false.
    return world->x >= rect.x0 && world->x < rect.x1 && world->y >= rect.y0 && world->y < rect.y1;
}

}   // namespace

// ---- The camera's conversions ----

MapCamera* MapCameraCreate(FrameId frame, bool fixed) {
    MapCamera* camera = fixed ? static_cast<MapCamera*>(new CMapCameraFixed)
                              : static_cast<MapCamera*>(new CMapCameraFollow);
    MapCameraInit(camera, frame);
    return camera;
}

Vector2 MapCameraCenter(const MapCamera& camera) {
    return {camera.damp.value[0], camera.damp.value[1]};
}

Vector2 MapCameraVisibleSize(MapCamera& camera) {
    const float zoom = camera.GetZoom();
    return {camera.width / zoom, camera.height / zoom};
}

// Keeps the visible area inside clampRect on each axis. With bounds 0 to 1000 and 200 visible, a
// wish for 950 becomes 900; with 1200 visible there is no room to move and the result is the
// middle, 500.
Vector2 MapCameraClampCenter(MapCamera& camera, const Vector2& point) {
    const Vector2 visible = MapCameraVisibleSize(camera);
    const MapRect& c = camera.clampRect;
    const auto axis = [](float value, float visibleSide, uint32_t lo, uint32_t hi) {
        if (visibleSide < float(hi) - float(lo)) {
            value = std::min(value, float(hi) - visibleSide / 2);
            return std::max(value, float(lo) + visibleSide / 2);
        }
        return (float(lo) + float(hi)) / 2;
    };
    return {axis(point.x, visible.x, c.x0, c.x1), axis(point.y, visible.y, c.y0, c.y1)};
}

Vector2 MapCameraFrameToMap(MapCamera& camera, const Vector2& normalized) {
    const Vector2 visible = MapCameraVisibleSize(camera);
    const Vector2 centre = MapCameraCenter(camera);
    // Half the visible size matches one normalized unit, and y changes sign because the mouse
    // counts up and the map counts down. With centre 500, 300 and 200 by 100 visible, the corner
    // 1, 1 is map point 600, 250.
    return {centre.x + normalized.x * visible.x / 2, centre.y - normalized.y * visible.y / 2};
}

// The top edge of mapRect matches the world's largest y, so y is measured down from y1 while x is
// measured up from x0.
Vector2 MapCameraMapToWorld(const MapCamera& camera, const Vector2& map) {
    const RectF world = MapGetScreens().MapGetRect();
    return {(map.x - float(camera.mapRect.x0)) * MAP_UNITS_PER_PIXEL + world.x0,
            world.y1 - (map.y - float(camera.mapRect.y0)) * MAP_UNITS_PER_PIXEL};
}

RectF MapCameraVisibleRect(MapCamera& camera) {
    Vector2 size = MapCameraVisibleSize(camera);
    Vector2 centre = MapCameraCenter(camera);
    // Fit changes these local copies only; the camera's own centre and size stay whole for the
    // clamp and the mouse conversions.
    camera.Fit(&size, &centre);
    return {centre.x - size.x / 2, centre.y - size.y / 2, centre.x + size.x / 2,
            centre.y + size.y / 2};
}

void MapCameraApplyTransforms(MapCamera& camera) {
    const RectF rect = MapCameraVisibleRect(camera);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the lower left corner of the visible area to the origin: a map point drawn at (x, -y)
    // lands at (x - x0, y1 - y), so the bottom edge is 0 and the top edge is h.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-rect.x0, rect.y1, 0});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // A frame without size, or one wholly off the screen, gives no range to project, so the
    // projection stays the identity.
    if (w > 0 && h > 0)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, w, h}, 1.0f);
}

Vector2 MapCameraUpdateFollowPoint(MapCamera& camera) {
    AvScreens& av = AvGetScreens();
    const uint32_t focus = av.AvGetFocusAgent();
    // The focus agent wins over the marker, but only while it validates; a stale id falls through
    // to the marker branch.
    if (focus && av.AvValidate(focus)) {
        Vector3 position = {};
        av.AvGetPosition(&position, focus);
        camera.followPoint = MapWorldToMapPixel(camera.mapRect, {position.x, position.y});
    } else if (const uint32_t marker = av.AvGetFocusMarker()) {
        float x = 0, y = 0;
        uint32_t plane = 0;
        if (CharCliGetScreens().CharCliMarkerGet(marker, &x, &y, &plane))
            camera.followPoint = MapWorldToMapPixel(camera.mapRect, {x, y});
    }
    return camera.followPoint;
}

void MapCameraSetZoom(MapCamera& camera, float zoom) {
    GmGetScreens().GmMapSetZoom(std::clamp(zoom, ZOOM_MIN, ZOOM_MAX));
    // A new zoom changes the visible size and so the range allowed for the centre. Setting the
    // target again clamps it anew, and the jump ends any glide in progress.
    camera.SetCenter({camera.damp.target[0], camera.damp.target[1]}, true);
}

// Entry point for all of the window's messages. The state is kept in the slot hdr->param points
// to: filled on create, emptied on destroy, and checked before use in between. Render updates
// drive MapWindowTick, mouse messages change the centre and zoom, and the viewport message draws
// the result.
uint32_t MapWindowProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* state = static_cast<MapWindowState*>(hdr->param ? *hdr->param : nullptr);
    const uint32_t msgId = hdr->msgId;
    if (msgId >= FRAME_MSG_BROADCAST_FIRST) {
        if (state && msgId <= UI_MSG_LAST_FOR_LAYERS) {
            for (MapLayer* layer : state->layers)
                layer->OnUiMessage(msgId, payload);
        }
        return 0;
    }
    switch (msgId) {
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= STYLE_NORMALIZED_MOUSE;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT(!state);
            state = new MapWindowState;
            *hdr->param = state;
            state->frameId = hdr->frameId;
            FrameMouseSetFlags(hdr->frameId, MOUSE_FLAGS_STATE, 0);
            // The camera comes first because the layers are given its pointer, and the layers come
            // before MapWindowOnCreate.
            state->camera = MapCameraCreate(hdr->frameId, hdr->styles & MAP_WINDOW_STYLE_FIXED);
            MapWindowBuildLayers(state);
            MapWindowOnCreate(state);
            return 0;
        case FRAME_MSG_DESTROY:
            if (state)
                MapWindowDestroy(state);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    if (!state)
        return 0;
    MapCamera& camera = *state->camera;
    switch (msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // Only content layer 0 carries the callout, and only the fixed camera has one; a
            // floating window has no place on a parent map to point at.
            if ((params->layers & 1) && !camera.IsFloating())
                MapWindowBuildCallout(state, params->frameRect);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            MapWindowPress(state, *static_cast<const FrameMouseMsg*>(payload));
            return 0;
        case FRAME_MSG_DROP: {
            Vector2 world;
            if (MapWindowDropPoint(state, *static_cast<const FrameDragMsg*>(payload), &world))
                FrameMsgNotify(state->frameId, MAP_WINDOW_NOTIFY_DROP, uintptr_t(&world), 0);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            auto* drag = static_cast<FrameDragMsg*>(payload);
            if (drag->type == MAP_DRAG_FLAG) {
                Vector2 world;
                // The same test as for the drop itself, so an accepted hover and the later
                // notification agree. Other drag types leave the result untouched.
                drag->result = MapWindowDropPoint(state, *drag, &world) ? 1 : 0;
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE:
            MapWindowMove(state, *static_cast<const FrameMouseMsg*>(payload));
            return 0;
        case FRAME_MSG_MOUSE_UP:
            // Ends the drag on any button's release. A press taken by a layer never set the flag,
            // so the cursor is left alone then.
            if (state->dragging) {
                state->dragging = 0;
                FrameClearCursor(state->frameId);
            }
            return 0;
        case FRAME_MSG_MOUSE_WHEEL: {
            // The signed wheel delta travels in the button field; the cast restores negative
            // values, so that -120 lowers the zoom by 0.5.
            const auto delta = int32_t(static_cast<const FrameMouseMsg*>(payload)->button);
            MapCameraSetZoom(camera, camera.GetZoom() + float(delta) / WHEEL_PER_ZOOM);
            MapWindowZoomChanged(state);
            return 0;
        }
        case FRAME_MSG_CACHE_VIEWPORT:
            // Two full passes, so whatever a layer draws in DrawOver lies above the plain drawing
            // of every layer, not just its own.
            for (MapLayer* layer : state->layers)
                layer->Draw();
            for (MapLayer* layer : state->layers)
                layer->DrawOver();
            if (state->arrow && RectHasArea(camera.mapRect))
                GrDeviceRenderModels(nullptr, 1, &state->arrow, 0);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            // The size must be stored before recentring, as the clamp reads it through
            // MapCameraVisibleSize.
            camera.width = layout->clientW;
            camera.height = layout->clientH;
            camera.SetCenter({camera.damp.target[0], camera.damp.target[1]}, true);
            return 0;
        }
        case FRAME_MSG_RENDER_UPDATE:
            MapWindowTick(state, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        case MAP_WINDOW_MSG_SET_ANCHOR:
            // Copied, so the sender's point need not outlive the message. The next rebuild of
            // content layer 0 uses it.
            state->anchor = *static_cast<const Vector2*>(payload);
            return 0;
        default:
            return 0;
    }
}
