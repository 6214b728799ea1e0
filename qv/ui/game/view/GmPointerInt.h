// qv/ui/game/view/GmPointerInt.h: the calls the game view's pointer, selection and drop handling
// makes into the modules around it. In the program they reach the modules; tests hand over a table
// that scripts the answers and records the calls. Private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmViewInt.h"

// Frame message 16: the analog stick's walk vector and rotation rate.
enum : uint32_t {
    GM_VIEW_MSG_ANALOG = 16,
};
struct GmViewAnalog {
    Vector2 walk;
    Vector2 rotation;
};

// Notify data of a party frame torn off (notify 7 of codes 89 and 134): the party and the
// rectangle of its entry.
struct GmViewPartyTearOff {
    uint32_t party;
    RectF rect;
};
// Notify data of the stack split prompts (106, 107) and the start menu's placements (110, 114 to
// 130).
struct GmViewItemQuantity {
    uint32_t item;
    uint32_t quantity;
};
struct GmViewShortcutPlace {
    uint32_t item;
    const void* placement;
};

struct GmPointerWorld {
    // Mission client.
    bool (*MissionCliIsObserver)();
    bool (*MissionCliIsDeveloper)();
    uint32_t (*MissionCliGetMap)();   // 1 game map, 0 outpost
    uint32_t (*MissionCliGetMapId)();
    uint32_t (*MissionCliGetMapType)();
    uint32_t (*MissionCliGetMapFlags)();
    uint32_t (*MissionCliGetMapWorld)();   // the world map's create parameter
    uint32_t (*MissionCliGetPartyCount)();
    bool (*AvIsCinematic)();
    // Agent views.
    uint32_t (*AvPick)(uint32_t filter, const Vector2& screenPoint);
    uint32_t (*AvValidate)(uint32_t agent);
    void (*AvSelectSetManual)(uint32_t agent);
    uint32_t (*AvSelectGetTarget)();
    uint32_t (*AvSelectGetHighlight)();
    uint32_t (*AvGetType)(uint32_t agent);
    uint32_t (*AvGadgetGetFlags)(uint32_t agent);
    uint32_t (*AvCharGetPlayerId)(uint32_t agent);
    uint32_t (*AvCharGetAllegiance)(uint32_t agent);
    uint32_t (*AvCharGetFlags)(uint32_t agent);
    // Character client: the watched agent or player (c2s 64, 66), the party call (33), drops of
    // items (42), gold (45) and onto gadgets (80).
    uint32_t (*CharCliAgentGetControlled)();
    uint32_t (*CharCliPlayerGetAgent)(uint32_t player);
    void (*CharCliSetWatchedAgent)(uint32_t agent);
    void (*CharCliSetWatchedPlayer)(uint32_t player);
    void (*CharCliCallTarget)(uint32_t kind, uint32_t agent);
    void (*CharCliDropItem)(uint32_t item, uint32_t quantity);
    void (*CharCliDropGold)(uint32_t amount);
    void (*CharCliGadgetDrop)(uint32_t gadget, uint32_t value);
    // Game-UI API and the windows of the skill, item and agent windows.
    uint32_t (*GmPlayerIsWatchable)(uint32_t player);
    uint32_t (*GmAgentIsWatchable)(uint32_t agent);
    uint32_t (*GmCoreActionGetDefault)(uint32_t agent);
    void (*GmCoreActionDo)(uint32_t action, uint32_t agent, bool singleClick);
    void (*GmItemMove)(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
    // HUD.
    bool (*GmChatIsAnnounceKeyDown)();
    uint32_t (*StartMenuIsItemAvailable)(uint32_t item);
    void (*StartMenuPlaceShortcut)(uint32_t item, FrameId view, uint32_t controlCode,
                                   const void* placement);
    void (*StartMenuRemoveShortcut)(uint32_t item, FrameId view, uint32_t controlCode);
    // Item client.
    uint32_t (*ItemCliValidate)(uint32_t item);
    uint32_t (*ItemCliGetQuantity)(uint32_t item);
    const char16_t* (*ItemCliGetName)(uint32_t item);
    uint32_t (*ItemCliGetDataFlags)(uint32_t item);   // the definition's flags, 0 unknown
    uint32_t (*ItemCliBagItemGetSlot)(uint32_t item);
    uint32_t (*ItemCliGetBagItemCount)(uint32_t item);
    uint32_t (*ItemCliGetGold)();
    void (*ItemCliSalvageMaterials)();
    void (*ItemCliSalvageAccept)();
    void (*ItemCliSalvageCancel)();
    // Party client.
    bool (*PartyCliIsEnterRequested)();
    bool (*PartyCliIsLeader)();
    uint32_t (*PartyCliGetPartyId)();
    bool (*PartyCliTestFlag100)();
    // Camera.
    void (*GmCamNoteTarget)();
    void (*GmCamNoteClick)();
    void (*GmCamSetAgent)(uint32_t agent);
    void (*GmCamSetMode)(uint32_t mode, uint32_t on);
    void (*GmCamMouseMove)(uint32_t flags, const Vector2& delta);
    void (*GmCamZoom)(int32_t steps);
    void (*GmCamSetRotationRate)(const Vector2& rate);
    // Walking.
    void (*WalkPressGround)(const Vector2& pointer);
    void (*WalkPressBoth)();
    void (*WalkMouseMove)(const Vector2& pointer);
    void (*WalkSetMouseButtons)(uint32_t buttonMask, uint32_t press);
    void (*WalkReleaseLeft)();
    void (*WalkSetAnalog)(const Vector2& walk);
    // The view's floating dialogs and show masks.
    FrameId (*DialogShow)(FrameId frame, uint32_t dialog, bool show, const void* param);
    FrameId (*DialogToggle)(FrameId frame, uint32_t dialog, const void* param);
    void (*DialogCloseNpcInteract)(FrameId frame);
    void (*DialogApplyWindowPref)(FrameId dialogFrame, bool widthApplies, bool heightApplies,
                                  uint32_t windowPref);
    void (*GmViewSetShown)(FrameId frame, uint32_t controlCode, bool show, uint32_t showType);
    void (*GmViewShowGroup)(FrameId frame, uint32_t showType, bool show);
    // Preferences, focus, the mouse lock, broadcasts, the program's end and the clock.
    uint32_t (*PrefGetFlag)(uint32_t pref);
    void (*PrefSetFlag)(uint32_t pref, uint32_t value);
    uint32_t (*FrameKeySetFocus)(FrameId frame);
    void (*FrameMouseLockCursor)(uint32_t button);
    void (*FrameMsgBroadcast)(uint32_t msgId, void* payload, void* out);
    void (*EventQuit)();
    uint32_t (*TimeGetMs)();
    // Procedures of the windows the view creates: world map (133), party frame (89, 134), the
    // two-text prompt (105), the stack split prompt (106), the message dialog (87, 91) and the
    // product's dialog skin pushed onto the prompts.
    FFrameProc worldMapProc;
    FFrameProc partyFrameProc;
    FFrameProc confirmProc;
    FFrameProc itemSplitProc;
    FFrameProc messageDialogProc;
    FFrameProc dialogSkinProc;
};
const GmPointerWorld& GmPointerGetWorld();
void GmPointerSetWorld(const GmPointerWorld* world);   // null: the program's modules again
