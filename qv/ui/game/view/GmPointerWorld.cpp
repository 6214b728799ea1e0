// The pointer handling's calls into the program's modules.
#include "base/rtl/Time.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/party/PartyWnd.h"
#include "qv/ui/game/view/GmPointerInt.h"

namespace {

// The mission client does not count the game map's parties yet: no party frame is torn off.
uint32_t PartyCount() {
    return 0;
}

void SetWatchedAgent(uint32_t agent) {
    CharCliSendView64(agent);
}

// This takes a player id where SetWatchedAgent takes an agent id. The two go out through different
// sends, so the ids must not be swapped.
void SetWatchedPlayer(uint32_t player) {
    CharCliSendView66(player);
}

void DropItem(uint32_t item, uint32_t quantity) {
    CharCliSendView42Ex(item, quantity);
}

void DropGold(uint32_t amount) {
    CharCliSendView45(amount);
}

void GadgetDrop(uint32_t gadget, uint32_t value) {
    CharCliSendView80(gadget, value);
}

// An item the item client has no data for reads as flags 0, so callers see no flag set and need no
// null test of their own.
uint32_t PointerItemFlags(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

// The entries match the fields of GmPointerWorld by position alone. Two functions of the same
// signature, such as DropItem and GadgetDrop, would still compile if swapped and would send the
// wrong request, so a field added or moved there needs the same change here.
const GmPointerWorld POINTER_PROGRAM_WORLD = {
    MissionCliIsObserver,
    MissionCliIsDeveloper,
    MissionCliGetMap,
    MissionCliGetMapId,
    MissionCliGetMapType,
    MissionCliGetMapFlags,
    MissionCliGetMapWorld,
    PartyCount,
    AvIsCinematic,
    AvPick,
    AvValidate,
    AvSelectSetManual,
    AvSelectGetTarget,
    AvSelectGetHighlight,
    AvGetType,
    AvGadgetGetFlags,
    AvCharGetPlayerId,
    AvCharGetAllegiance,
    AvCharGetFlags,
    CharCliAgentGetControlled,
    CharCliPlayerGetAgent,
    SetWatchedAgent,
    SetWatchedPlayer,
    CharCliCallTarget,
    DropItem,
    DropGold,
    GadgetDrop,
    GmPlayerIsWatchable,
    GmAgentIsWatchable,
    GmCoreActionGetDefault,
    GmCoreActionDo,
    GmItemMove,
    GmChatIsAnnounceKeyDown,
    StartMenuIsItemAvailable,
    StartMenuPlaceShortcut,
    StartMenuRemoveShortcut,
    ItemCliValidate,
    ItemCliGetQuantity,
    ItemCliGetName,
    PointerItemFlags,
    ItemCliBagItemGetSlot,
    ItemCliGetBagItemCount,
    ItemCliGetGold,
    ItemCliSalvageMaterials,
    ItemCliSalvageAccept,
    ItemCliSalvageCancel,
    PartyCliIsEnterRequested,
    PartyCliIsLeader,
    PartyCliGetPartyId,
    PartyCliTestFlag100,
    GmCamNoteTarget,
    GmCamNoteClick,
    GmCamSetAgent,
    GmCamSetMode,
    GmCamMouseMove,
    GmCamZoom,
    GmCamSetRotationRate,
    WalkPressGround,
    WalkPressBoth,
    WalkMouseMove,
    WalkSetMouseButtons,
    WalkReleaseLeft,
    WalkSetAnalog,
    DialogShow,
    DialogToggle,
    DialogCloseNpcInteract,
    DialogApplyWindowPref,
    GmViewSetShown,
    GmViewShowGroup,
    PrefGetFlag,
    PrefSetFlag,
    FrameKeySetFocus,
    FrameMouseLockCursor,
    FrameMsgBroadcast,
    EventQuit,
    TimeGetMs,
    GmMapWorldProc,
    PtFrameProc,
    GmConfirmDlgProc,
    GmItemSplitProc,
    UiCtlDlgMsgProc,
    UiCtlDlgProc,
};

// This is never null: it starts at the program's table and GmPointerSetWorld falls back to that
// table, so GmPointerGetWorld can dereference it without a test.
const GmPointerWorld* s_pointerWorld = &POINTER_PROGRAM_WORLD;

}   // namespace

// A reference kept across a GmPointerSetWorld call still names the earlier table, so fetch it
// again after a switch.
const GmPointerWorld& GmPointerGetWorld() {
    return *s_pointerWorld;
}

// Only the pointer is stored. A table handed over must stay alive until another one, or null,
// replaces it.
void GmPointerSetWorld(const GmPointerWorld* world) {
    s_pointerWorld = world ? world : &POINTER_PROGRAM_WORLD;
}
