// qv/ui/game/GmWnd.h: the skill, item and agent windows the game view and the game-UI context use:
// HUD children, floating dialogs and the skill list state (the skill icons' texture cache is
// qv/ui/game/controls/GmCtlSkillImage.h). Game view thread. Not built yet: recording stand-ins
// (GmWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t GmBundleProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmEffectProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The selection highlight behind a list entry: control message 70 {flag} the mouse-over state,
// 71 {flag} the selected state.
uint32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The character action button: create parameter GmCharActionCreate; the player picks one of the
// offered actions, which the parent hears as notification 9 with the action number.
struct GmCharActionCreate {
    uint32_t actions;   // bit n offers action n (six actions)
    const char16_t* name;
};
uint32_t GmCharActionProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The core-action button at the left of a status bar that shows actions.
uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The character doll (GmDoll.cpp): one character model in 3D, built from a packed appearance or
// handed as a composite, dressed with nine item slots, turned and zoomed by the mouse. Created as a
// child (no create parameter) or pushed on a frame, then driven by the messages below.
enum : uint32_t {
    GM_DOLL_STYLE_BACKGROUND = 0x1000,   // message 72's background colour
    GM_DOLL_STYLE_HALF = 0x2000,         // half-resolution composite textures
    GM_DOLL_STYLE_NORMALISE = 0x4000,    // 72 units high, nearer default camera
    GM_DOLL_STYLE_DEPTH_PASS = 0x8000,
    GM_DOLL_STYLE_KIND_7 = 0x10000,     // composite kind 7 in place of 6
    GM_DOLL_STYLE_NO_ITEMS = 0x20000,   // item slots are ignored
};
enum : uint32_t {
    GM_DOLL_MSG_HOLD_ANIMATION = 70,     // const float* seconds of still pose
    GM_DOLL_MSG_SET_APPEARANCE = 71,     // FrameMsgWord: packed appearance
    GM_DOLL_MSG_BACKGROUND_COLOR = 72,   // const u32[2] {ARGB, snap}
    GM_DOLL_MSG_HIDE_PARTS = 73,         // FrameMsgWord: hidden part mask
    GM_DOLL_MSG_SHOW_COMPOSITE = 74,     // const HComposite* or null
    GM_DOLL_MSG_SHOW_COMPOSITE_NARROW = 75,
    GM_DOLL_MSG_SET_ITEM = 76,             // const GmDollItem*
    GM_DOLL_MSG_SET_CONTROL = 77,          // const GmDollControl*
    GM_DOLL_MSG_SET_OPACITY = 78,          // const float* 0..1
    GM_DOLL_MSG_SET_EMBLEM = 79,           // const CpsTabard* or null
    GM_DOLL_MSG_SET_TEAM_COLOR = 80,       // FrameMsgWord
    GM_DOLL_MSG_SET_FLAGS = 81,            // const u32[2] {clear, set}
    GM_DOLL_MSG_SET_FRAMING = 82,          // const u32[2] {framing row < 14, snap}
    GM_DOLL_MSG_SET_COMPOSITE_ITEM = 83,   // const u32[3] {composite id, flags, dye}
};
enum : uint32_t {
    GM_DOLL_NOTIFY_MOUSE_DOWN = 6,   // p1: const FrameMouseMsg*
    GM_DOLL_NOTIFY_HOVER = 7,        // p1: the hover word
};
struct GmDollItem {
    uint32_t item;
    uint32_t slot;   // 0..8
    uint32_t dye;
};
struct GmDollControl {
    uint32_t rotation;
    uint32_t rotateCursor;
    uint32_t zoomFraming;   // 14: no zoom
};
uint32_t GmDollProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The colour grid (GmCtlColorPick.cpp): one swatch per colour, one of them selected; a click
// notifies the parent 6 with the swatch's index. Item dye colours, or palette colours.
struct GmCtlColorPickCreate {
    const uint32_t* colors;
    uint32_t palette;       // nonzero: palette colours
    uint32_t firstSwatch;   // nonzero: swatch 0 shows no colour
    uint32_t count;
    uint32_t rows;
    uint32_t selected;   // an index, or -1 for none
};
struct GmCtlColorPickColors {
    const uint32_t* colors;
    uint32_t selected;
};
enum : uint32_t {
    GM_COLOR_PICK_MSG_GET = 70,          // out u32*: the selected index
    GM_COLOR_PICK_MSG_SET = 71,          // FrameMsgWord: select (and click) that swatch
    GM_COLOR_PICK_MSG_SET_COLORS = 72,   // const GmCtlColorPickColors*
};
uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AgentCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t DeckBuilderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t DyeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t HairStyleDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t NpcInteractDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t MercenaryRosterDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PetCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillCaptureDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillPlaceDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillTomeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t TradeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The entry of the NPC dialogue queues.
uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The animation monitor ("AnimMonitor", a developer's window of the agents' animations) and the
// credits of a chapter: a dialog with style 0x1000, else a roll; message 70 fills it with a
// chapter.
uint32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlCreditsProc(const FrameMsgHdr* hdr, void* payload, void* out);

void GmSkillListResetAll();
void GmSkillListResetFilters();
// The skill list follows a change of the party's heroes.
void GmSkillListRefresh();
// Uses the skill of a skill bar slot (< 8) of the controlled character (agent 0, or another than
// the controlled one, does nothing): GmSkillUseHotkey with the result dropped.
void GmSkillUse(uint32_t agent, uint32_t slot);
// Uses the skill in the controlled agent's hotkey slot (< 8) on the target it suits, telling the
// party when the call key is held; the character client's result, 0 for an empty slot.
uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t hotkeyIndex);
// The hero commander records of the game-UI context (GmContext::heroCommanders), in slot order
// from *cursor = 0 (null at the end), by slot or by hero; one goes, or all follow the party's
// heroes again.
struct GmHeroCommanderRecord;
const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor);
const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot);
const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero);
void GmHeroCommanderAdd(uint32_t hero);
void GmHeroCommanderRemove(uint32_t hero);
void GmHeroCommanderRefresh();
// Hands the attribute messages to the skill list control.
void GmSkillListOnAttribute(const void* payload);
// The confirmation prompt (the stack split prompt is qv/ui/game/controls/GmItemHelpers.h; the
// world actions on agents qv/ui/game/agent/GmCoreAction.h).
uint32_t GmConfirmDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
