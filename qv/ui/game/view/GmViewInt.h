// qv/ui/game/view/GmViewInt.h: the game view's module state, its child codes and the calls between
// the view's units (frame, floating dialogs, UI messages, keys, pointer and selection, walking).
// Game view thread; private to qv/ui/game and its tests. One view exists at a time.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "qv/ui/game/msg/GmBroadcast.h"

// ---------------------------------------------------------------------------------------------
// Module state

enum : uint32_t {
    GM_VIEW_FLAG_MOUSE_MOVED = 0x1,      // moved since the last hover highlight change
    GM_VIEW_FLAG_HOVER_FORCED = 0x2,     // another window forces the hover highlight
    GM_VIEW_FLAG_SKILL_LOG = 0x4,        // skill activity messages are registered
    GM_VIEW_FLAG_EXAMINE = 0x8,          // selecting an agent sends "/.examine %u"
    GM_VIEW_FLAG_MATCH_CREATED = 0x10,   // the map's match frame exists
    GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC = 0x20,
    GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL = 0x40,
    GM_VIEW_FLAG_CLICK_NO_ACTION = 0x80,   // flag preference 21 off
    GM_VIEW_FLAG_MOUSE_OVER = 0x100,
    GM_VIEW_FLAG_DRAG_OVER = 0x200,        // a drag of kind 15 is over the view
    GM_VIEW_FLAG_NO_GROUND_WALK = 0x400,   // flag preference 23 off
    GM_VIEW_FLAG_REFLECT_AGENTS = 0x800,
    GM_VIEW_FLAG_POST_PROCESS = 0x1000,
    GM_VIEW_FLAG_NAMES_FIRST = 0x4000,           // flag preference 89
    GM_VIEW_FLAG_NAMES_SECOND = 0x8000,          // flag preference 90
    GM_VIEW_FLAG_ACTIONS_SUPPRESSED = 0x10000,   // key command 208 held
    GM_VIEW_FLAG_QUICK_TOGGLE = 0x20000,         // developer quick toggle of concise descriptions
    GM_VIEW_FLAG_CINEMATIC_PENDING = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP_SHOWN = 0x80000,
};

// Show types: one bit each in a child's hide mask; a child is shown when its mask is 0.
enum : uint32_t {
    SHOW_TYPE_USER = 0,
    SHOW_TYPE_CINEMATIC = 1,
    SHOW_TYPE_WORLD_MAP = 2,
    SHOW_TYPE_CUSTOMIZE = 3,
    SHOW_TYPES = 4,
};

// Agent filters of the view's picking: what the developer's click, the player's click and the
// hover cursor take, and under a drag the gadgets that may accept the drop. The player's filter
// passes over the own character, which the observer's takes.
enum : uint32_t {
    PICK_DEVELOPER = 0xDB,
    PICK_OBSERVER = 0x40026DB,
    PICK_NOT_FOCUS = 0x2000000,
    PICK_PLAYER = PICK_OBSERVER | PICK_NOT_FOCUS,
    PICK_DROP_TARGET = 0x200,
};

constexpr uint32_t CONTROL_DIRECTLY_MAPPED_TERM = 134;

struct GmViewState {
    FrameId frame;   // the view, 0 while none exists
    uint32_t flags;
    uint8_t hideMasks[CONTROL_DIRECTLY_MAPPED_TERM];
    // Camera output of the last render.
    Vector3 eye;
    Vector3 target;
    float fov;
    uint32_t size[2];   // {width, height} of the last layout
    Vector2 pointer;    // last mouse position, -1..1 across the view
    uint32_t lastPointerTarget;
    uint32_t cursorAgentType;   // agent type under the cursor (cursor shape)
    uint32_t hoverFrame;        // frame counter of the hover test
    float hintCounter;
    uint32_t tradePromptTime;   // ms; now - 60000 at creation
    // The trade button has a partner to offer: it shows only then, whatever the masks allow.
    bool tradeOffered;
    uint32_t spawnedPartyFrames;
    // Developer key state.
    uint32_t devMapPoint;      // 0 at creation
    int32_t devEffectPreset;   // -1 at creation
    uint32_t devHighDetail;    // 0 at creation
    uint32_t devRenderer;      // 1 at creation
    uint32_t overlayFilter;    // the agent overlay filter last applied
    uint32_t nameFilter;       // the name display filter last applied
};

GmViewState* GmViewGetState();

// ---------------------------------------------------------------------------------------------
// Child codes of the view (the Game frame's child CONTROL_GAME_VIEW, qv/ui/UiGame.h)

enum : uint32_t {
    CONTROL_ANIM_MONITOR = 0,
    CONTROL_CINEMATIC_EFFECTS = 1,
    CONTROL_SKILL_POPUP_A = 2,
    CONTROL_SKILL_POPUP_B = 3,
    CONTROL_TXT_ERROR = 4,
    CONTROL_PERF = 7,
    CONTROL_QUEST_COMPLETE = 8,
    CONTROL_OVERLAY = 9,
    CONTROL_BOOK = 10,
    CONTROL_BUNDLE = 11,
    CONTROL_CHAT = 12,
    CONTROL_COMPASS = 13,
    CONTROL_DAMAGE_MONITOR = 14,
    CONTROL_CLOCK = 15,
    CONTROL_DEV_A = 16,
    CONTROL_DEV_TEXT = 17,
    CONTROL_DIALOG_FIRST = 18,   // floating dialog n: 18 + n
    CONTROL_DIALOG_LAST = 74,
    CONTROL_EFFECTS = 75,
    CONTROL_DISTRICT = 76,
    CONTROL_DOWNLOAD_STATUS = 77,
    CONTROL_LEVEL_PROGRESS = 79,
    CONTROL_MISSION_PROGRESS = 84,
    CONTROL_MISSION_STATUS = 85,
    CONTROL_OBSERVE_AUTO = 86,
    CONTROL_LEAVE_OBSERVER = 87,
    CONTROL_OBSERVED_PARTIES = 88,
    CONTROL_PARTY_MAIN = 89,
    CONTROL_REDIRECT = 90,
    CONTROL_ITEM_DROP_CONFIRM = 91,
    CONTROL_NPC_DIALOGUE_1 = 92,
    CONTROL_NPC_DIALOGUE_2 = 93,
    CONTROL_BLURB = 94,
    CONTROL_HINT = 95,
    CONTROL_NOTIFY_TEXT = 96,
    CONTROL_UNLOCK_BLURB = 97,
    CONTROL_SALVAGE_CONFIRM_A = 98,
    CONTROL_SALVAGE_CONFIRM_B = 99,
    CONTROL_SCORE_SUMMARY = 100,
    CONTROL_SKILL_BAR = 101,
    CONTROL_SKILL_MONITOR = 102,
    CONTROL_SKILL_UPKEEP = 103,
    CONTROL_SKILL_WARMUP = 104,
    CONTROL_GOLD_DROP = 105,
    CONTROL_STACK_SPLIT_A = 106,
    CONTROL_STACK_SPLIT_B = 107,
    CONTROL_STAT_ENERGY = 108,
    CONTROL_STAT_HEALTH = 109,
    CONTROL_START_MENU_BAR = 110,
    CONTROL_TARGET = 111,
    CONTROL_BTN_TRADE = 112,
    CONTROL_WEAPON_BAR = 113,
    CONTROL_SHORTCUT_FIRST = 114,   // start menu shortcut icons: 114 + item (< 17)
    CONTROL_SHORTCUT_LAST = 130,
    CONTROL_WORLD_MAP = 133,
    CONTROL_PARTY_SPAWNED = 134,   // observers' spawned party frames, all with this code
};

// Frames tied to an agent: base + agent id, the id below GM_VIEW_AGENT_RANGE.
enum : uint32_t {
    CONTROL_AGENT_FLOATER_BASE = 0x1000000,   // floating numbers and texts
    CONTROL_AGENT_SPEECH_BASE = 0x2000000,    // speech bubbles
    CONTROL_AGENT_MARKER_BASE = 0x3000000,    // agent text markers
    CONTROL_AGENT_PARTY_TAG_BASE = 0x4000000,
    GM_VIEW_AGENT_RANGE = 0x1000000,
};

// ---------------------------------------------------------------------------------------------
// The view frame (GmView.cpp)

uint32_t GmViewProc(const FrameMsgHdr* hdr, void* payload, void* out);

void GmViewSetShown(FrameId frame, uint32_t controlCode, bool show, uint32_t showType);
// Show type 1: codes 10..133; show type 2: 11..131.
void GmViewShowGroup(FrameId frame, uint32_t showType, bool show);
// Offers or withdraws the trade button (child CONTROL_BTN_TRADE); it shows while offered and not
// hidden by its mask.
void GmViewOfferTrade(FrameId frame, bool offered);
void GmViewGetSize(uint32_t* width, uint32_t* height);
void GmViewSetCamera(FrameId frame, const Vector3& eye, const Vector3& target, float fov);
// Applies the name display filter from view flags 0x4000 and 0x8000.
void GmViewSetNameFilter();
// Applies the agent overlay filter from flag preference 59 and the map.
void GmViewApplyOverlayFilter();
// The start menu shortcut icons of the items that have one and no icon yet, items 16 down to 0.
void GmViewCreateShortcuts(FrameId frame);

struct GmViewCustomizeInfo {
    FrameId frame;
    uint32_t codeCount;            // 26 playing, 9 observing
    const uint32_t* codes;         // child codes
    const uint32_t* neverHidden;   // child codes that can never be hidden, 0-terminated
    const uint32_t* windowPrefs;   // window preference per element
    uint32_t codeTerm;             // CONTROL_DIRECTLY_MAPPED_TERM + 1
};
void GmViewGetCustomizeInfo(FrameId frame, GmViewCustomizeInfo* create);
void GmViewApplyCustomize(FrameId frame, uint32_t customizeIndex);

// Agent-tied frames: an agent id of GM_VIEW_AGENT_RANGE or more is logged and dropped (it comes
// from the server). Create returns 0 then.
FrameId GmViewCreateAgentFrame(FrameId frame, uint32_t rangeBegin, uint32_t agent, FFrameProc proc,
                               uint32_t styles, int32_t depth, const void* param);
void GmViewDestroyAgentFrames(FrameId frame, uint32_t rangeBegin, uint32_t agent);

// The speech bubble over an agent (replaces an existing one); flag 1 for players' lines.
struct GmViewSpeech {
    uint32_t agent;
    const char16_t* text;
    uint32_t milliseconds;
    uint32_t flag;
};
void GmViewShowSpeech(FrameId frame, const GmViewSpeech& speech);
// The party tag over a player's agent (group leaders other than the local player).
void GmViewShowPartyTag(FrameId frame, uint32_t player);

// ---------------------------------------------------------------------------------------------
// Floating dialogs (GmDialog.cpp)

enum : uint32_t {
    DLG_AGENT_COMMANDERS = 7,   // rows 0..6
    DLG_INVENTORY = 17,
    DLG_INV_AGGREGATE = 19,
    DLG_INV_EQUIP_SET = 21,
    DLG_MAP_WINDOW = 23,
    DLG_NPC_INTERACT = 25,
    DLG_PARTY_MINIONS = 28,
    DLG_PVP_ITEM_CREATE = 38,
    DLG_SELECT_MISSION = 42,
    DLG_TEMPLATES_MANAGE = 50,
    DLG_TRADE = 53,
    DLG_VENDOR = 54,
    DLG_VENDOR_NPC_INTERACT = 55,
    DLG_COUNT = 57,
};

FrameId DialogShow(FrameId frame, uint32_t dialog, bool show, const void* param);
FrameId DialogToggle(FrameId frame, uint32_t dialog, const void* param);
inline FrameId DialogGetFrame(FrameId frame, uint32_t dialog) {
    return FrameGetChild(frame, dialog + CONTROL_DIALOG_FIRST);
}
void DialogCloseNpcInteract(FrameId frame);
void DialogCloseAll(FrameId frame);
void DialogSaveWindowPref(FrameId dialogFrame, uint32_t windowPref);
void DialogApplyWindowPref(FrameId dialogFrame, bool widthApplies, bool heightApplies,
                           uint32_t windowPref);
void DialogReopenRemembered(FrameId frame);
// Template dialog kind (< 7) to its dialog.
uint32_t DialogFromTemplateKind(uint32_t templatesDialog);
// The view's share of the dialogs' frame messages: key bindings changed (titles and key texts
// again), a dialog (or the party window) moved, a dialog's notification.
void DialogRefreshTitles(FrameId frame);
void DialogMoved(FrameId dialogFrame, uint32_t partyWindowPref);
// The answer to a dialog's notification (the Inventory asks whether InvAggregate is open).
uint32_t DialogNotify(FrameId frame, const FrameNotify& notify);

// ---------------------------------------------------------------------------------------------
// UI messages and keys (GmViewMsg.cpp, GmViewKeys.cpp)

// Creation step 7: registers the view for its UI messages (not 60, 61, 63, 67: the frame does).
void GmViewRegisterMessages(FrameId frame);
// Every message the frame does not handle itself: true when handled (*result then answers it).
bool GmViewOnMessage(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result);

void GmViewRegisterKeys(FrameId frame);
void GmViewRegisterDevKeys(FrameId frame);
// Frame messages 30 and 32.
void GmViewKeyDown(FrameId frame, const FrameMsgKey* key);
void GmViewKeyUp(FrameId frame, const FrameMsgKey* key);
bool GmViewDevKeyDown(FrameId frame, uint32_t token, uint32_t modifiers);
void GmViewSelectPartyMember(uint32_t member);
void GmViewCyclePartyMember(bool forward);
void GmViewHeroFlagCommand(FrameId frame, uint32_t key);
void GmViewHeroSkillKey(uint32_t commanderSlot, uint32_t skillSlot);
void GmViewChatWhisperTo(FrameId frame, const char16_t* name);

// ---------------------------------------------------------------------------------------------
// Pointer, selection and drops (GmViewPointer.cpp); selections travel as UiMsgGameSelect
// (GmBroadcast.h).

// Frame messages 16, 34, 38, 40, 42, 43, 44, 45 and 46 from children that are not floating
// dialogs: true when handled (*result then answers it).
bool GmViewOnPointer(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result);
void GmViewMouseDown(FrameId frame, const FrameMouseMsg* mouse);
void GmViewDragQuery(const FrameDragMsg* drag);
void GmViewChildNotify(FrameId frame, const FrameNotify* notify);
void GmViewSelectAgent(const UiMsgGameSelect& select);
void GmViewSelectPlayer(const UiMsgGameSelect& select);
void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags);
void GmViewDoStartMenuItem(FrameId frame, uint32_t item);
void GmViewShowLeaveObserver(FrameId frame);
void GmViewShowPartyBattle(FrameId frame, bool show);
void GmViewDropItem(FrameId frame, uint32_t item);
void GmViewToggleWorldMap(FrameId frame);
void GmViewShowWorldMap(FrameId frame, bool show);
bool GmViewIsWorldMapShown(FrameId frame);
void GmViewShowPartyWindow(FrameId frame, bool show);
void GmViewTogglePartyWindow(FrameId frame);
bool GmViewDestroyChild(FrameId frame, uint32_t controlCode);
// A message dialog under the view with the confirm and cancel buttons (notifying 11 and 9).
FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t styles, const char16_t* text);

// ---------------------------------------------------------------------------------------------
// Walking (GmWalk.cpp)

enum : uint32_t {
    KEYSTATES = 7,
};

struct WalkTarget {
    float x;
    float y;
    uint32_t plane;
    uint32_t w;
};

void WalkUpdate(float elapsed);
void WalkKeyDown(uint32_t keyCommand, uint32_t* handled);
void WalkKeyUp(uint32_t keyCommand, uint32_t* handled);
void WalkRegisterKeys(FrameId frame);
void WalkPressGround(const Vector2& pointer);
void WalkPressBoth();
void WalkMouseMove(const Vector2& pointer);
void WalkSetMouseButtons(uint32_t buttonMask, uint32_t press);
void WalkReleaseLeft();
void WalkSetAnalog(const Vector2& walk);
void WalkSetDoubleTap(bool on);
void WalkSetPlayer(uint32_t player);
void WalkReset();
void WalkStop();
void WalkStopAutorun();
void WalkGoToPosition(const WalkTarget& position);
void WalkGoTo(const WalkTarget& target);
void WalkMoveDirection(const Vector3& position, const Vector2& direction, float distance,
                       int32_t forward, int32_t strafe, bool send);
void WalkStopMove();
void WalkSetRotation(float rate);
void WalkDevGoToMapPoint(uint32_t index);
void WalkDevGoToScreenPoint(const Vector2& pointer);
