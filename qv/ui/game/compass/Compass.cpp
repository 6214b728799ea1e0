// The compass frame: the square disc at the top of a frame 1.1 times as high as wide, centred on
// the agent the view follows and turned with the camera. It owns the objects that draw (face,
// mini-map, markers, targets, canvas, hero-flag ring) and places the hero flags:
//   idle (armedFlag 8) -> armed (startDrag set; the next update starts the drag, kind 0)
//   -> dragging -> idle again on a drop (CompassOnDrop), a click on the same button, the cancel
//   key, the clear key (CompassFlagKey, COMPASS_MSG_CLEAR_FLAGS) or a refused drag (message 36).
// A flag key arms its flag after 0.2 s, so that a second press within that time clears the flag
// instead (CompassFlagKey, CompassKeyTimer).
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/compass/CompassInt.h"
#include "qv/ui/game/compass/CompassWnd.h"

namespace {

// The timer's code on this frame: FRAME_MSG_TIMER compares against it, so a second timer here
// would need another value.
constexpr uint32_t KEY_TIMER = 0;
constexpr float KEY_SECONDS = 0.2f;
constexpr uint32_t PREF_FIXED_NORTH = 92;
// Compared with the squared horizontal length of the camera's look, so the square root is taken
// only for a usable look. As a length the limit is about 0.032.
constexpr float LOOK_MIN_SQUARED = 0.001f;
constexpr float TIP_OFFSET = 12;
constexpr uint32_t DRAG_KIND_FLAG = 0;
// A bit tested in the drop's modifiers, not a whole value: other bits may be set beside it.
constexpr uint32_t DROP_FLAG_CLEAR = 0x1;

// The sheet must hold the images counted below: 256 / 64 = 4 across and 512 / 64 = 8 down give 32
// cells, of which 27 are used.
constexpr uint32_t s_buttonImgDims[2] = {64, 64};
constexpr uint32_t s_buttonArtDims[2] = {256, 512};
constexpr uint32_t BUTTON_IMAGES = 27;
// Here the sheet is full: 128 / 32 = 4 across and 64 / 32 = 2 down give exactly the 8 images.
constexpr uint32_t s_flagImgDims[2] = {32, 32};
constexpr uint32_t s_flagArtDims[2] = {128, 64};
constexpr uint32_t FLAG_IMAGES = 8;

// The broadcasts registered by CompassCreate. Keep the list in step with the switch of
// CompassOnBroadcast: each entry has its case there.
constexpr uint32_t s_uiMessages[] = {
    UI_MSG_EXPLORED,
    UI_MSG_MARKER,
    UI_MSG_MINIMAP_DRAWING,
    UI_MSG_MINIMAP_POINT,
    UI_MSG_HERO_MOVE_ORDER,
    UI_MSG_SERVER_MARKER,
    PARTY_UI_MSG_PLAYER_VALUE,
    PARTY_UI_MSG_HENCHMAN_ADDED,
    PARTY_UI_MSG_HENCHMAN_REMOVED,
    PARTY_UI_MSG_HERO_ADDED,
    PARTY_UI_MSG_HERO_REMOVED,
    PARTY_UI_MSG_LEADER,
    UI_MSG_QUEST_ADDED,
    UI_MSG_QUEST_MARKER,
    UI_MSG_QUEST_ACTIVE,
    UI_MSG_QUEST_MARKER_SET,
    UI_MSG_QUEST_CLEARED,
    UI_MSG_QUEST_REMOVED,
};

// Builds a file id's archive path in a buffer of its own. The callers use a temporary, so the path
// pointer holds only until the end of the call it is passed to; do not keep it.
struct CArtPath {
    explicit CArtPath(uint32_t fileId) { BuildArchiveFilePath(fileId, path); }
    char16_t path[3];
};

// False for an infinity or a NaN in either coordinate. It keeps such pointer positions out of the
// mouse handlers and tells a quest with a point from one without.
bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Uses the size stored by the last CompassOnContent, so width and height must be set before this
// is called.
RectF CompassRect(const CompassState& state) {
    return CompassRectFromSize(state.width, state.height);
}

// Disarms, asks for a redraw and ends the running drag. The pending key flag and its timer are not
// touched; the key handlers reset the pending flag themselves.
void CancelPlacing(CompassState* state) {
    state->armedFlag = COMPASS_NO_FLAG;
    FrameContentInvalidate(state->frameId);
    FrameMouseDragCancel();
}

// Hero flags count from 1 in the order in which the enumeration yields the heroes: flag 2 is the
// second hero's. A hero without a placed flag has both coordinates infinite. With fewer heroes
// than the flag's number the loop runs out and the answer is false.
bool HeroFlagPlaced(uint32_t flag) {
    uint32_t cursor = 0;
    uint32_t index = 0;
    while (const CharCliHeroActive* hero = CharCliGetScreens().CharCliHeroEnum(&cursor)) {
        if (++index == flag)
            return !(std::isinf(hero->x) && std::isinf(hero->y));
    }
    return false;
}

// Flag 0 is the party's and is read from the server marker; the higher ones belong to heroes. An
// index past the flags is answered with false instead of being looked up.
bool CompassIsFlagPlaced(uint32_t flag) {
    if (flag == 0) {
        CharCliMarkerPos party;
        CharCliGetScreens().CharCliGetServerMarker(&party);
        return !(std::isinf(party.x) && std::isinf(party.y));
    }
    return flag < AI_COMMAND_FLAGS && HeroFlagPlaced(flag);
}

// Runs on each render update, and once with dt 0 after a content build. It first settles the
// centre and the direction, then hands the same pair to the parts, so that map, markers, targets
// and canvas agree within a frame.
void CompassUpdate(CompassState* state, float dt) {
    const FrameId frame = state->frameId;
    // The handlers that arm a flag only set startDrag; the drag itself begins here, once, because
    // the field is cleared again. This stands before the test for the face, so a request does not
    // wait for the first build.
    if (state->startDrag) {
        FrameMouseDragStart(frame, 0, FRAME_DRAG_DROP_ON_PRESS, DRAG_KIND_FLAG, nullptr, 0);
        FrameContentInvalidate(frame);
        state->startDrag = 0;
    }
    // Nothing draws before the first content build.
    if (!state->face)
        return;

    AvScreens& av = AvGetScreens();
    // The focus agent comes first, and the focus marker serves when there is no valid agent. With
    // neither, or when the marker cannot be read, the target keeps its last value and the compass
    // stays where it was.
    const uint32_t focus = av.AvGetFocusAgent();
    if (focus && av.AvValidate(focus)) {
        Vector3 position;
        av.AvGetPosition(&position, focus);
        state->centre.target[0] = position.x;
        state->centre.target[1] = position.y;
    } else if (const uint32_t marker = av.AvGetFocusMarker()) {
        float x = 0, y = 0;
        uint32_t plane = 0;
        if (CharCliGetScreens().CharCliMarkerGet(marker, &x, &y, &plane)) {
            state->centre.target[0] = x;
            state->centre.target[1] = y;
        }
    }
    // An observer's view glides to the target, which may jump when the focus changes. Otherwise
    // the centre snaps to it, and the velocity is zeroed so that later gliding starts from rest.
    if (MissionCliGetScreens().MissionCliIsObserver()) {
        MathCriticalDampStep2(&state->centre, dt);
    } else {
        for (uint32_t i = 0; i < 2; ++i) {
            state->centre.value[i] = state->centre.target[i];
            state->centre.velocity[i] = 0;
        }
    }
    const Vector2 centre = {state->centre.value[0], state->centre.value[1]};

    // Only the horizontal part of the look counts. A look of (0.3, 0.4, z) has the squared length
    // 0.25 and the length 0.5, which gives the direction (0.6, 0.8). When the camera looks almost
    // straight up or down, the last direction stays, as dividing by a tiny length would make the
    // disc spin.
    Vector3 look = {0, 0, 0};
    GmCamGetScreens().GmCamGetDirection(&look, true);
    const float lengthSquared = look.x * look.x + look.y * look.y;
    if (lengthSquared > LOOK_MIN_SQUARED) {
        const float length = std::sqrt(lengthSquared);
        state->direction = {look.x / length, look.y / length};
    }
    // With the preference set the disc is drawn for the direction (0, 1), which leaves world x and
    // y unrotated in CompassWorldToFrame. state->direction still follows the camera.
    const Vector2 drawing =
        PrefGetScreens().PrefGetFlag(PREF_FIXED_NORTH) ? Vector2{0, 1} : state->direction;

    if (state->canvas)
        CompassCanvasTick(state->canvas, centre, drawing);
    CompassModelSetDirection(state->face, drawing);
    if (state->map)
        CompassMapUpdate(state->map, centre, drawing);
    // The targets get both directions: the one the disc is drawn with and the camera's own. The
    // two differ only while north is fixed.
    if (state->targets)
        CompassTargetsUpdate(state->targets, centre, drawing, state->direction, dt);
    if (state->markers)
        CompassMarkersUpdate(state->markers, centre, drawing);
}

// Runs for each content rebuild. The first one creates the parts, as the frame's size is known
// only now; later ones give the existing parts the new rectangle. A ring that could not be had yet
// is tried again each time, and once created it stays until CompassDestroy.
void CompassOnContent(CompassState* state, const Vector2& size) {
    const FrameId frame = state->frameId;
    state->width = size.x;
    state->height = size.y;
    // Reads the width and height stored just above, so those assignments must come first. The
    // rectangle is square, so one side is enough for the ring.
    const RectF rect = CompassRect(*state);
    const float side = rect.x1 - rect.x0;

    // The ring is wanted once the party flag may be used: on explorable maps with heroes, or
    // with henchmen of the player's own party.
    if (state->aiControl)
        CompassAiControlSetSize(state->aiControl, {side, side});
    else if (CompassAiControlIsAvailable(nullptr, 0))
        state->aiControl = CompassAiControlCreate({side, side}, state->buttonImages);

    if (state->markers)
        CompassMarkersSetRect(state->markers, rect);
    else
        state->markers = CompassMarkersCreate(rect);
    if (state->face)
        CompassModelSetRect(state->face, rect);
    else
        state->face = CompassModelCreate(rect);
    if (state->map)
        CompassMapSetRect(state->map, rect);
    else
        state->map = CompassMapCreate(rect);
    if (state->targets)
        CompassTargetsSetRect(state->targets, rect);
    else
        state->targets = CompassTargetsCreate(frame, rect);
    if (state->canvas)
        CompassCanvasSetRect(state->canvas, rect);
    else
        state->canvas = CompassCanvasCreate(frame, rect, state->flagImages);

    // A second pass: by now the parts have been created or resized, and they add their content to
    // the frame being rebuilt.
    if (state->aiControl)
        CompassAiControlAddContent(state->aiControl, frame);
    if (state->markers)
        CompassMarkersAddContent(state->markers, frame);
    if (state->canvas)
        CompassCanvasAddContent(state->canvas, frame);
    // No test for null: the face was created above if it was missing, and CompassUpdate takes it
    // as the sign that the content has been built.
    CompassModelAddContent(state->face, frame);
    if (state->map)
        CompassMapAddContent(state->map, frame);
    if (state->targets)
        CompassTargetsAddContent(state->targets, frame);
    // Gives the new or resized parts their centre and direction at once, without waiting for the
    // next render update; dt 0 lets no time pass for the gliding.
    CompassUpdate(state, 0);
}

// Resets the stored marker, the highlight and the tip together. If hoveredMarker kept its old
// value, coming back to the same marker would look like no change and show no tip.
void ClearMarkerHover(CompassState* state) {
    state->hoveredMarker = 0;
    if (state->markers)
        CompassMarkersSetHovered(state->markers, 0);
    FrameClearTip(state->frameId);
}

// The marker's tip goes beside it, away from the screen's nearer edges.
void ShowMarkerTip(CompassState* state, const Vector2& markerPoint) {
    const FrameId frame = state->frameId;
    const Vector2 middle = {state->width / 2, state->height / 2};
    // The frame's middle in root coordinates, since the choice of side depends on where the
    // compass lies on the screen, not on where the marker lies in the compass.
    const Vector2 centre = FrameConvertPoint(frame, &middle, FRAME_ID_ROOT);
    const Vector2 screen = FrameGetScreenSize();
    const bool left = centre.x < screen.x / 2;
    // y grows upwards here, so a large y is the upper half.
    const bool upper = centre.y >= screen.y / 2;
    // The alignment goes with the corner: 10 on the left and 12 on the right in the lower half,
    // less 7 in the upper half, which gives 3 and 5. A marker at (40, 50) of a compass at the
    // upper left gets alignment 3 and the offset (52, 38): to the right and below.
    uint32_t alignment = left ? 10 : 12;
    Vector2 offset = {markerPoint.x + (left ? TIP_OFFSET : -TIP_OFFSET),
                      markerPoint.y + TIP_OFFSET};
    if (upper) {
        alignment -= 7;
        offset.y = markerPoint.y - TIP_OFFSET;
    }
    FrameSetTipPlacement(frame, 3, alignment, &offset);
}

// Runs while a drag is over the frame: it accepts flag drags, then updates the hover of the ring
// and of the markers.
void CompassOnDragOver(CompassState* state, const FrameDragMsg& drag) {
    // For this message result holds the address of the answer, and writing 1 there accepts the
    // drop. In the move and end messages the same field is only tested against zero.
    if (drag.type == DRAG_KIND_FLAG && drag.result)
        *reinterpret_cast<uint32_t*>(drag.result) = 1;
    const Vector2 point = {drag.x, drag.y};
    if (state->aiControl)
        CompassAiControlOnHover(state->aiControl, state->frameId, point);
    if (!state->markers)
        return;
    Vector2 markerPoint = {0, 0};
    const uint32_t marker = CompassMarkersPick(state->markers, point, &markerPoint);
    CompassMarkersSetHovered(state->markers, marker);
    // The tip is touched only when the marker changes, not on each move over the same one.
    if (marker == state->hoveredMarker)
        return;
    state->hoveredMarker = marker;
    if (!marker) {
        FrameClearTip(state->frameId);
        return;
    }
    // FIXME: marker texts arrive with the marker records of the compass markers; until then a
    // hovered marker only places the tip.
    ShowMarkerTip(state, markerPoint);
}

// Places the armed flag on a marker: the marker's own point and plane, not the pointer's.
void PlaceFlagOnMarker(const CompassState& state, uint32_t marker) {
    float x = 0, y = 0;
    uint32_t plane = 0;
    // An index outside the flags, or a marker that cannot be read, places nothing. The caller
    // disarms afterwards in either case.
    if (state.armedFlag >= AI_COMMAND_FLAGS ||
        !CharCliGetScreens().CharCliMarkerGet(marker, &x, &y, &plane))
        return;
    const AgentPoint point = {x, y, int32_t(plane), 0};
    if (state.armedFlag == 0) {
        // Flag 0 goes to the party; another flag needs its hero's agent, and with agent 0 nothing
        // is placed.
        CharCliGetScreens().CharCliPartyFlagSet(point);
    } else if (const uint32_t agent = CompassFlagHeroAgent(state.armedFlag)) {
        CharCliGetScreens().CharCliHeroFlagSet(agent, point);
    }
}

// Decides what a drop means, in this order: refused, clear by modifier, the ring's clear button, a
// flag button, and last the map itself. The order matters, as the flag button is considered only
// when none of the earlier cases holds. Without a ring the drop is ignored.
void CompassOnDrop(CompassState* state, const FrameDragMsg& drag) {
    if (!state->aiControl)
        return;
    const Vector2 point = {drag.x, drag.y};
    uint32_t clear = 0, refused = 0;
    const uint32_t button =
        CompassAiControlPick(state->aiControl, state->frameId, point, &clear, &refused);
    if (refused) {
        state->armedFlag = COMPASS_NO_FLAG;
    } else if (drag.modifiers & DROP_FLAG_CLEAR) {
        if (state->canvas)
            CompassCanvasClearFlags(state->canvas, button);
        state->armedFlag = COMPASS_NO_FLAG;
    } else if (clear) {
        if (state->canvas)
            CompassCanvasClearFlags(state->canvas, COMPASS_NO_FLAG);
        state->armedFlag = COMPASS_NO_FLAG;
    } else if (button < COMPASS_NO_FLAG) {
        // Dropping on the armed flag's own button puts it away. Dropping on another one changes
        // over: with flag 2 armed and a drop on button 3, flag 3 is armed and the next update
        // starts a new drag for it.
        if (button == state->armedFlag) {
            state->armedFlag = COMPASS_NO_FLAG;
        } else {
            state->startDrag = 1;
            state->armedFlag = button;
        }
    } else {
        Vector2 markerPoint;
        const uint32_t marker =
            state->markers ? CompassMarkersPick(state->markers, point, &markerPoint) : 0;
        // A marker under the pointer wins over the bare point, so the flag lands exactly on the
        // marker. Elsewhere the canvas turns the point into a place.
        if (marker)
            PlaceFlagOnMarker(*state, marker);
        else if (state->canvas)
            CompassCanvasBeginStrokeOrPlace(state->canvas, point, true, state->armedFlag);
        // Disarm only after the placing above, which still reads the armed flag.
        state->armedFlag = COMPASS_NO_FLAG;
    }
    FrameContentInvalidate(state->frameId);
}

// Ends a click: it acts on the ring's button under the pointer, if there is a ring, and then ends
// the canvas's stroke in any case.
void CompassOnMouseUp(CompassState* state, const Vector2& point) {
    // The click overrides a flag key still waiting for its timer; otherwise the timer would change
    // the armed flag shortly after the click.
    state->pendingKeyFlag = COMPASS_NO_FLAG;
    FrameKillTimer(state->frameId, KEY_TIMER);
    if (state->aiControl) {
        uint32_t clear = 0, refused = 0;
        const uint32_t button =
            CompassAiControlPick(state->aiControl, state->frameId, point, &clear, &refused);
        if (refused) {
            state->armedFlag = COMPASS_NO_FLAG;
        } else if (clear) {
            if (state->canvas)
                CompassCanvasClearFlags(state->canvas, COMPASS_NO_FLAG);
            state->armedFlag = COMPASS_NO_FLAG;
        } else if (button >= COMPASS_NO_FLAG) {
            // A click beside the buttons puts the armed flag away and ends its drag.
            FrameMouseDragCancel();
            state->armedFlag = COMPASS_NO_FLAG;
        } else {
            // A new drag is needed only from idle. If a flag is armed already, its drag goes on
            // and just carries the new flag.
            if (state->armedFlag == COMPASS_NO_FLAG)
                state->startDrag = 1;
            state->armedFlag = button;
        }
        FrameContentInvalidate(state->frameId);
    }
    if (state->canvas)
        CompassCanvasEndStroke(state->canvas, point);
}

// Handles a flag key, or the cancel key when keyFlag is COMPASS_NO_FLAG. A first press only starts
// the timer, and CompassKeyTimer does the arming. Pressing 2 and then 2 again after 0.1 s clears
// flag 2; pressing 2 and then 3 after 0.1 s restarts the timer for 3, and flag 2 is not armed.
void CompassFlagKey(CompassState* state, uint32_t keyFlag) {
    if (!state->aiControl)
        return;
    const FrameId frame = state->frameId;
    if (keyFlag == COMPASS_NO_FLAG) {
        FrameKillTimer(frame, KEY_TIMER);
        if (state->armedFlag != COMPASS_NO_FLAG) {
            CancelPlacing(state);
            state->pendingKeyFlag = COMPASS_NO_FLAG;
        }
        return;
    }
    ASSERT_TEXT(keyFlag < AI_COMMAND_FLAGS, "flag < AI_COMMAND_FLAGS");
    const uint32_t flag = keyFlag;
    // A flag that the ring does not offer at present is ignored before the timer or the pending
    // flag changes.
    if (!CompassAiControlIsAvailable(state->aiControl, flag))
        return;
    FrameKillTimer(frame, KEY_TIMER);
    if (flag == state->pendingKeyFlag) {
        // A second press within the timer's time: a double press clears the flag.
        if (CompassIsFlagPlaced(flag)) {
            if (state->canvas)
                CompassCanvasClearFlags(state->canvas, flag);
            // Also drops whatever flag was armed, so a double press leaves the compass idle.
            CancelPlacing(state);
        }
        state->pendingKeyFlag = COMPASS_NO_FLAG;
        return;
    }
    FrameSetTimer(frame, KEY_TIMER, KEY_SECONDS);
    state->pendingKeyFlag = flag;
}

// The time for a second press has run out, so the single press takes effect: it arms the pending
// flag, or puts it away if that flag is armed already.
void CompassKeyTimer(CompassState* state) {
    if (state->pendingKeyFlag == COMPASS_NO_FLAG)
        return;
    if (state->armedFlag == state->pendingKeyFlag) {
        CancelPlacing(state);
    } else {
        // As with a click, a drag is started only from idle; a running one takes over the new
        // flag.
        if (state->armedFlag == COMPASS_NO_FLAG)
            state->startDrag = 1;
        state->armedFlag = state->pendingKeyFlag;
        FrameContentInvalidate(state->frameId);
    }
    state->pendingKeyFlag = COMPASS_NO_FLAG;
}

// Chooses the cursor by the armed flag: 0 or none shows the party's, 2 and 3 show their own, and 1
// shares the hero 1 cursor with the flags above 3.
void CompassOnDragMove(const CompassState& state, const FrameDragMsg& drag) {
    uint32_t cursor = COMPASS_ART_CURSOR_HERO1;
    if (state.armedFlag == 0 || state.armedFlag == COMPASS_NO_FLAG)
        cursor = COMPASS_ART_CURSOR_PARTY;
    else if (state.armedFlag == 2)
        cursor = COMPASS_ART_CURSOR_HERO2;
    else if (state.armedFlag == 3)
        cursor = COMPASS_ART_CURSOR_HERO3;
    FrameSetCursor(state.frameId, CArtPath(cursor).path, 0, 0);
    // A zero result means that nothing under the pointer accepts the drop, and the refused image
    // is set after the cursor. Over the compass CompassOnDragOver has answered 1.
    if (!drag.result)
        FrameSetCursorFile(state.frameId, CArtPath(COMPASS_ART_CURSOR_REFUSED).path);
}

// Shared by the four quest messages that carry a quest record. It shows the quest's point, or
// clears the target if the quest has none.
void CompassOnQuest(CompassState* state, const CharCliMsgQuest& quest) {
    if (!state->targets)
        return;
    uint32_t active = 0, mapId = 0;
    // News of a quest other than the active one is ignored. If no active quest is reported, the
    // message's own quest is taken.
    if (CharCliGetScreens().CharCliQuestGetActive(&active, &mapId) && active != quest.questId)
        return;
    if (Finite(quest.x, quest.y))
        CompassTargetsSetQuest(state->targets, quest.questId, {quest.x, quest.y}, quest.flags);
    else
        CompassTargetsClearQuest(state->targets);
}

// heroAgent 0 stands for the party's flag. The canvas is also told whether the flag lies near a
// marker.
void CompassOnFlagMoved(CompassState* state, uint32_t heroAgent, float x, float y,
                        const void* point) {
    if (!state->canvas)
        return;
    const bool onMarker = state->markers && CompassMarkersNear(state->markers, {x, y});
    CompassCanvasOnFlagMoved(state->canvas, heroAgent, point, onMarker);
}

// The UI broadcasts; each addresses one part and is dropped while that part is absent.
void CompassOnBroadcast(CompassState* state, uint32_t msgId, void* payload) {
    switch (msgId) {
        case UI_MSG_EXPLORED:
            if (state->markers)
                CompassMarkersRefresh(state->markers);
            break;
        case UI_MSG_MARKER:
            if (state->markers)
                CompassMarkersOnChanged(state->markers, FrameBroadcastRead<UI_MSG_MARKER>(payload));
            break;
        case UI_MSG_MINIMAP_DRAWING:
            if (state->canvas)
                CompassCanvasOnStroke(state->canvas, payload);
            break;
        case UI_MSG_MINIMAP_POINT:
            if (state->canvas)
                CompassCanvasOnPing(state->canvas, payload);
            break;
        case UI_MSG_HERO_MOVE_ORDER: {
            const auto* order = FrameBroadcastRead<UI_MSG_HERO_MOVE_ORDER>(payload);
            // Hands on the address of x within the order, whereas the party's flag below hands on
            // its whole payload.
            CompassOnFlagMoved(state, order->agent, order->x, order->y, &order->x);
            break;
        }
        case UI_MSG_SERVER_MARKER: {
            const auto* flag = FrameBroadcastRead<UI_MSG_SERVER_MARKER>(payload);
            CompassOnFlagMoved(state, 0, flag->x, flag->y, flag);
            break;
        }
        case PARTY_UI_MSG_PLAYER_VALUE: {
            const auto* called = FrameBroadcastRead<PARTY_UI_MSG_PLAYER_VALUE>(payload);
            // A value of zero carries no target and is not passed on.
            if (state->canvas && called->value)
                CompassCanvasOnCalledTarget(state->canvas, called->value);
            break;
        }
        // A change of party can make the ring available, and only CompassOnContent creates it, so
        // the content is rebuilt.
        case PARTY_UI_MSG_HENCHMAN_ADDED:
        case PARTY_UI_MSG_HENCHMAN_REMOVED:
        case PARTY_UI_MSG_HERO_ADDED:
        case PARTY_UI_MSG_HERO_REMOVED:
        case PARTY_UI_MSG_LEADER:
            FrameContentInvalidate(state->frameId);
            break;
        case UI_MSG_QUEST_ADDED:
            CompassOnQuest(state, *FrameBroadcastRead<UI_MSG_QUEST_ADDED>(payload));
            break;
        case UI_MSG_QUEST_MARKER:
            CompassOnQuest(state, *FrameBroadcastRead<UI_MSG_QUEST_MARKER>(payload));
            break;
        case UI_MSG_QUEST_ACTIVE:
            CompassOnQuest(state, *FrameBroadcastRead<UI_MSG_QUEST_ACTIVE>(payload));
            break;
        case UI_MSG_QUEST_MARKER_SET:
            CompassOnQuest(state, *FrameBroadcastRead<UI_MSG_QUEST_MARKER_SET>(payload));
            break;
        case UI_MSG_QUEST_CLEARED:
            if (state->targets)
                CompassTargetsClearQuest(state->targets);
            break;
        // The removal counts only if it concerns the quest being shown; another quest's target
        // must stay.
        case UI_MSG_QUEST_REMOVED:
            if (state->targets && CompassTargetsGetQuest(state->targets) ==
                                      FrameBroadcastRead<UI_MSG_QUEST_REMOVED>(payload)->questId)
                CompassTargetsClearQuest(state->targets);
            break;
        default:
            break;
    }
}

// Sets up the images and the messages only. The parts need a rectangle, so they wait for the first
// content build.
void CompassCreate(CompassState* state, FrameId frame) {
    state->frameId = frame;
    state->buttonImages = FrameImgListCreate(2, 7, 18, s_buttonImgDims, s_buttonArtDims,
                                             CArtPath(COMPASS_ART_BUTTONS).path, BUTTON_IMAGES);
    state->flagImages = FrameImgListCreate(17, 7, 18, s_flagImgDims, s_flagArtDims,
                                           CArtPath(COMPASS_ART_FLAGS).path, FLAG_IMAGES);
    for (uint32_t msg : s_uiMessages)
        FrameMsgRegister(frame, msg);
    // Drives CompassUpdate, and with it the start of a requested drag.
    FrameMsgRegister(frame, FRAME_MSG_RENDER_UPDATE);
    FrameMouseSetFlags(frame, FRAME_MOUSE_DROP, 0);
}

// Parts may be null, as the frame can go before its first content build or without ever having a
// ring. The image lists are released last, after the ring and the canvas that were created with
// them.
void CompassDestroy(CompassState* state) {
    if (state->canvas)
        CompassCanvasDestroy(state->canvas);
    if (state->face)
        CompassModelDestroy(state->face);
    if (state->map)
        CompassMapDestroy(state->map);
    if (state->targets)
        CompassTargetsDestroy(state->targets);
    if (state->markers)
        CompassMarkersDestroy(state->markers);
    if (state->aiControl)
        CompassAiControlDestroy(state->aiControl);
    HandleReleaseSafe(state->buttonImages);
    HandleReleaseSafe(state->flagImages);
}

}   // namespace

// The disc's square, placed at the left and the top of the frame, as y grows upwards. With the
// aspect 1.1, a frame of 200 by 220 gives a side of 200 and the rectangle (0, 20, 200, 220); one
// of 150 by 220 gives (0, 70, 150, 220).
RectF CompassRectFromSize(float w, float h) {
    // A frame taller than the aspect keeps the disc square: its right edge follows the side.
    const float side = std::fmin(w, h / COMPASS_ASPECT);
    return {0, h - side, side, h};
}

// The largest size of the compass's aspect that fits the space offered, cutting whichever
// dimension is in excess: 300 by 220 becomes 200 by 220, and 100 by 220 becomes 100 by 110. A
// space that already fits comes back unchanged.
Vector2 CompassProposeSize(float w, float h) {
    if (h < COMPASS_ASPECT * w)
        return {h / COMPASS_ASPECT, h};
    if (w < h / COMPASS_ASPECT)
        return {w, COMPASS_ASPECT * w};
    return {w, h};
}

// Turns the world so that direction points to the top of the rectangle; direction must have the
// length 1. A point COMPASS_RANGE_UNITS straight ahead of the centre gets x in the middle and y at
// 0.5 + COMPASS_RANGE_RADIUS of the height. Points farther off are not clamped and may fall
// outside.
Vector2 CompassWorldToFrame(const RectF& rect, const Vector2& centre, const Vector2& direction,
                            const Vector2& world) {
    // The offset from the centre as a fraction of the rectangle's side, before turning.
    const float e = (world.x - centre.x) * COMPASS_RANGE_RADIUS / COMPASS_RANGE_UNITS;
    const float f = (world.y - centre.y) * COMPASS_RANGE_RADIUS / COMPASS_RANGE_UNITS;
    return {rect.x0 + (e * direction.y - f * direction.x + 0.5f) * (rect.x1 - rect.x0),
            rect.y0 + (e * direction.x + f * direction.y + 0.5f) * (rect.y1 - rect.y0)};
}

// The way back from a frame point to the world, using the opposite rotation. It undoes
// CompassWorldToFrame as long as COMPASS_SIDE_UNITS equals COMPASS_RANGE_UNITS /
// COMPASS_RANGE_RADIUS, so change these together. The rectangle must not be empty, as its sides
// are divisors. Its middle gives the centre itself.
Vector2 CompassFrameToWorld(const RectF& rect, const Vector2& centre, const Vector2& direction,
                            const Vector2& point) {
    const float nx = (point.x - rect.x0) / (rect.x1 - rect.x0) - 0.5f;
    const float ny = (point.y - rect.y0) / (rect.y1 - rect.y0) - 0.5f;
    return {centre.x + COMPASS_SIDE_UNITS * (direction.y * nx + direction.x * ny),
            centre.y + COMPASS_SIDE_UNITS * (direction.y * ny - direction.x * nx)};
}

// The frame's message handler. The state hangs on the frame's parameter slot from create to
// destroy, and the cases between rely on it being there. Handled messages return 0; the rest go to
// FrameDefProc.
uint32_t CompassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* state = static_cast<CompassState*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    // Broadcasts are tested for a missing state, since they may arrive while the frame has none.
    if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST) {
        if (state)
            CompassOnBroadcast(state, hdr->msgId, payload);
        return 0;
    }
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background: the parts draw everything
        case FRAME_MSG_CREATE:
            state = new CompassState;
            *hdr->param = state;
            CompassCreate(state, frame);
            return 0;
        case FRAME_MSG_DESTROY:
            if (state) {
                CompassDestroy(state);
                delete state;
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_CONTENT_REBUILD:
            CompassOnContent(state,
                             static_cast<const FrameContentLayersParams*>(payload)->clientSize);
            return 0;
        // Claims the pointer for the ring's buttons and the markers first, then asks the canvas.
        // Without a canvas the result is left as the sender set it.
        case FRAME_MSG_CLIENT_HIT: {
            const auto* hit = static_cast<const FrameMsgHitTest*>(payload);
            const Vector2 point = {hit->x, hit->y};
            Vector2 markerPoint;
            if ((state->aiControl && CompassAiControlHitTest(state->aiControl, point)) ||
                (state->markers && CompassMarkersPick(state->markers, point, &markerPoint)))
                *hit->result = 1;
            else if (state->canvas)
                *hit->result = CompassCanvasHitTest(state->canvas, point) ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            const Vector2 point = {mouse->x, mouse->y};
            if (mouse->button != 0 || !Finite(mouse->x, mouse->y))
                return 0;
            // A press on the ring must not begin a stroke beneath it; its buttons act on release,
            // in CompassOnMouseUp.
            if (state->aiControl && CompassAiControlHitTest(state->aiControl, point))
                return 0;
            if (state->canvas)
                CompassCanvasBeginStrokeOrPlace(state->canvas, point, false, state->armedFlag);
            return 0;
        }
        // A value of zero means that the pointer has left the frame, so the ring drops its hover.
        case FRAME_MSG_MOUSE_OVER:
            if (!FrameMsgValue(payload) && state->aiControl)
                CompassAiControlOnLeave(state->aiControl, frame, 0);
            return 0;
        case FRAME_MSG_DRAG_END: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            if (drag->type != DRAG_KIND_FLAG)
                return 0;
            FrameClearCursor(frame);
            ClearMarkerHover(state);
            // Nobody took the drop, so the flag is put away. After an accepted drop armedFlag must
            // stay as it is: CompassOnDrop may just have armed another button's flag.
            if (!drag->result) {
                state->armedFlag = COMPASS_NO_FLAG;
                FrameContentInvalidate(frame);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            CompassOnDragMove(*state, *static_cast<const FrameDragMsg*>(payload));
            return 0;
        case FRAME_MSG_DROP:
            CompassOnDrop(state, *static_cast<const FrameDragMsg*>(payload));
            return 0;
        case FRAME_MSG_DRAG_HOVER:
            if (!FrameMsgValue(payload))
                ClearMarkerHover(state);
            return 0;
        case FRAME_MSG_DRAG_OVER:
            CompassOnDragOver(state, *static_cast<const FrameDragMsg*>(payload));
            return 0;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            const Vector2 point = {mouse->x, mouse->y};
            if (!Finite(mouse->x, mouse->y))
                return 0;
            if (state->aiControl)
                CompassAiControlOnHover(state->aiControl, frame, point);
            if (state->canvas)
                CompassCanvasContinueStroke(state->canvas, point);
            return 0;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (Finite(mouse->x, mouse->y))
                CompassOnMouseUp(state, {mouse->x, mouse->y});
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = CompassProposeSize(ideal->availW, ideal->availH);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == KEY_TIMER)
                CompassKeyTimer(state);
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            CompassUpdate(state, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        // Tells the sender whether the drop was the compass's. The answer is taken before the flag
        // is disarmed, and out may be null here.
        case COMPASS_MSG_DROP_IN_WORLD: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            const uint32_t consumed = state->armedFlag != COMPASS_NO_FLAG;
            if (out)
                *static_cast<uint32_t*>(out) = consumed;
            if (consumed) {
                if (state->canvas)
                    CompassCanvasDropFlagInWorld(state->canvas, {drag->x, drag->y},
                                                 state->armedFlag);
                state->armedFlag = COMPASS_NO_FLAG;
            }
            return 0;
        }
        // Like the drop in the world, but the payload is a bare position and no answer is given.
        case COMPASS_MSG_DROP_AT:
            if (state->armedFlag != COMPASS_NO_FLAG) {
                if (state->canvas)
                    CompassCanvasPlaceFlagAt(state->canvas, *static_cast<const Vector2*>(payload),
                                             state->armedFlag);
                state->armedFlag = COMPASS_NO_FLAG;
            }
            return 0;
        // This query and the two further down write through out without a test, so the sender must
        // supply it.
        case COMPASS_MSG_IS_ARMED:
            *static_cast<uint32_t*>(out) = state->armedFlag != COMPASS_NO_FLAG;
            return 0;
        case COMPASS_MSG_SET_PATH:
            if (state->canvas) {
                const auto* path = static_cast<const CompassPath*>(payload);
                CompassCanvasSetPath(state->canvas, path->count, path->points);
            }
            return 0;
        case COMPASS_MSG_FLAG_KEY:
            CompassFlagKey(state, FrameMsgValue(payload));
            return 0;
        // Takes back the placed flags and also ends a placement under way.
        case COMPASS_MSG_CLEAR_FLAGS:
            if (state->canvas)
                CompassCanvasClearFlags(state->canvas, COMPASS_NO_FLAG);
            CancelPlacing(state);
            return 0;
        case COMPASS_MSG_GET_ARMED:
            *static_cast<uint32_t*>(out) = state->armedFlag;
            return 0;
        case COMPASS_MSG_IS_PLACED:
            *static_cast<uint32_t*>(out) = CompassIsFlagPlaced(FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
