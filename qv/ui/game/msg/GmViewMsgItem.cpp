// The game view's answers to the UI broadcasts of the item client's and the inventory's: items used
// and moved, icons, upgrades and salvage.
#include "qv/ui/game/msg/GmViewMsgInt.h"

#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliBuff.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/game/view/GmViewHeroes.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/book/BookWnd.h"
#include "qv/ui/game/party/PartyWnd.h"
#include "qv/ui/game/score/ScoreWnd.h"
#include "qv/pref/Pref.h"
#include "qv/ui/options/UiOptions.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/item/ItemCli.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/ui/controls/UiCtlScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/controls/GmItemHelpers.h"
#include "qv/ui/game/view/GmViewScreens.h"

namespace {

// The upgrade under way {A, B, C, D} and the salvage tool {first, second}.
struct {
    // OnUpgradeBegin fills a, b and c, OnUpgradeSelected fills d, and OnUpgradeReady reads all
    // four, so the three broadcasts have to come in that order.
    uint32_t a, b, c, d;
} s_upgrade;
// Written by OnSalvageTool and read by GmViewSalvage, which looks up the type of the first word
// and hands both to the salvage dialog.
uint32_t s_salvageTool[2];

// ---- Items ----

void OnUseItemOnAgent(FrameId, void* payload, void*) {
    const GmMsgUseItemOnAgent* use = FrameBroadcastRead<GM_MSG_USE_ITEM_ON_AGENT>(payload);
    const uint32_t item = use->item;
    const uint32_t agent = use->agent;
    // Zero stands for no item and no agent here, so neither may reach the equip call.
    ASSERT_TEXT(item, "msg.sourceItemId");
    ASSERT_TEXT(agent, "msg.targetAgentId");
    GmGetScreens().GmItemEquipOnAgent(item, agent);
}

// A split move asks how many first (a single item has nothing to split); a plain one moves the
// whole stack.
void OnMoveItem(FrameId frame, void* payload, void*) {
    const GmMsgMoveItem* move = FrameBroadcastRead<GM_MSG_MOVE_ITEM>(payload);
    const uint32_t item = move->item;
    const uint32_t quantity = ItemCliGetScreens().ItemCliGetQuantity(item);
    // A split of 1 falls through to the plain move with quantity 1, a plain move of 5 takes all 5,
    // and a split of 5 goes on to the prompt.
    if (!move->split || quantity < 2) {
        // With a quantity of 0 there is nothing to move, and no request is made.
        if (quantity)
            GmGetScreens().GmItemMoveToBag({item, quantity, move->bag, move->slot});
        return;
    }
    // A prompt left from an earlier split goes first, since the new one takes the same child code.
    GmViewMsgDestroyIfAny(FrameGetChild(frame, CONTROL_STACK_SPLIT_B));
    // This record is a local passed by address, so the prompt has to take what it needs from it
    // before this function returns.
    const GmItemSplitParam split = {item, TextEncode(32942), TextEncode(32945)};
    const FrameId prompt = FrameCreate(frame, 48, CONTROL_STACK_SPLIT_B, GmItemSplitProc,
                                       const_cast<GmItemSplitParam*>(&split), nullptr);
    const uint32_t target[2] = {move->bag, move->slot};
    // The create parameter has no room for the destination, so bag and slot follow in a message of
    // their own, in that order.
    FrameMsgSend(prompt, GM_ITEM_SPLIT_MSG_SET_SLOT, const_cast<uint32_t*>(target), nullptr);
}

// A skill tome in use: the dialog starts over, titled with the tome's name.
void OnSkillTome(FrameId frame, void* payload, void*) {
    // The old dialog goes before the item is checked, so a tome that fails validation leaves no
    // dialog of an earlier one behind.
    GmViewMsgDestroyIfAny(DialogGetFrame(frame, GM_DLG_SKILL_TOME));
    const ItemCliMsgSkillTome* tome = FrameBroadcastRead<ITEM_UI_MSG_SKILL_TOME>(payload);
    const uint32_t item = tome->item;
    if (!ItemCliGetScreens().ItemCliValidate(item))
        return;
    const uint32_t words[3] = {item, tome->second, tome->third};
    // The name is looked up only if a dialog came back, and a null name leaves the title as it
    // was.
    const FrameId dialog = GmViewGetScreens().DialogShow(frame, GM_DLG_SKILL_TOME, true, words);
    if (const char16_t* name = dialog ? ItemCliGetScreens().ItemCliGetName(item, 3, 0) : nullptr)
        FrameSetTitle(dialog, name);
}

// A table row holds a bare function pointer with no room for context, so the dialog to close is a
// template argument and each dialog gets its own instance.
template <uint32_t DIALOG>
void OnItemDialogDone(FrameId frame, void*, void*) {
    GmViewMsgDestroyIfAny(DialogGetFrame(frame, DIALOG));
}

// An item that left a bag {inventory, item, bag slot, slot} or went (its id alone) drops its
// cached icon; a new look loads it again.
void OnItemLeftBag(FrameId, void* payload, void*) {
    UiCtlGetScreens().UiIconCacheRemove(
        FrameBroadcastRead<ITEM_UI_MSG_BAG_ITEM_REMOVED>(payload)->item);
}

void OnItemRemoved(FrameId, void* payload, void*) {
    UiCtlGetScreens().UiIconCacheRemove(FrameBroadcastRead<ITEM_UI_MSG_ITEM_GONE>(payload));
}

// Both name the item alone.
static_assert(std::is_same_v<FrameBroadcastType<ITEM_UI_MSG_ITEM_CHANGED>,
                             FrameBroadcastType<ITEM_UI_MSG_ITEM_ICON_B>>);
// Serves both messages but reads them through the first one's type, which the assertion above
// keeps valid.
void OnItemIconChanged(FrameId, void* payload, void*) {
    UiCtlGetScreens().UiIconItemChanged(FrameBroadcastRead<ITEM_UI_MSG_ITEM_CHANGED>(payload));
}

// The payload goes on unread, and without the message id, for both attribute messages.
void OnAttribute(FrameId, void* payload, void*) {
    GmGetScreens().GmSkillListOnAttribute(payload);
}

// ---- Upgrades and salvage ----

void OnUpgradeBegin(FrameId, void* payload, void*) {
    // The values are stored before the request because the later upgrade broadcasts do not bring
    // a, item and c again.
    const GmMsgUpgradeBegin* begin = FrameBroadcastRead<GM_MSG_UPGRADE_BEGIN>(payload);
    s_upgrade.a = begin->a;
    s_upgrade.b = begin->item;
    s_upgrade.c = begin->c;
    ItemCliGetScreens().ItemCliUpgradeStart(
        s_upgrade.b, ItemCliGetScreens().ItemCliGetOwnerInventoryId(s_upgrade.b));
}

void OnUpgradeSelected(FrameId, void* payload, void*) {
    // The selection is kept for the dialog that OnUpgradeReady opens; the client call itself takes
    // a and c from the begin message.
    s_upgrade.d = FrameBroadcastRead<ITEM_UI_MSG_UPGRADE_SELECTED>(payload)->selected;
    ItemCliGetScreens().ItemCliUpgradeSelect(s_upgrade.a, s_upgrade.c);
}

void OnUpgradeReady(FrameId frame, void*, void*) {
    // The dialog's words run b, a, d, c, which is not the order of the struct's fields.
    const uint32_t words[4] = {s_upgrade.b, s_upgrade.a, s_upgrade.d, s_upgrade.c};
    GmViewGetScreens().DialogShow(frame, GM_DLG_INV_UPGRADE, true, words);
}

// Has to arrive before the salvage starts, because the start message names the item and not the
// tool.
void OnSalvageTool(FrameId, void* payload, void*) {
    const ItemCliMsgSalvageTool* tool = FrameBroadcastRead<ITEM_UI_MSG_SALVAGE_TOOL>(payload);
    s_salvageTool[0] = tool->first;
    s_salvageTool[1] = tool->second;
}

void OnSalvageStart(FrameId frame, void* payload, void*) {
    GmViewSalvage(frame, FrameBroadcastRead<ITEM_UI_MSG_SALVAGE_START>(payload)->item);
}

// Answers both the cancelled and the ended broadcast, and clears the client's salvage in either
// case.
void OnSalvageEnded(FrameId, void*, void*) {
    ItemCliGetScreens().ItemCliSalvageCancel();
}

// A handler is not told which message called it, so ids can share one only where the payload is
// read alike or not at all.
const GmViewMsgRow s_itemRows[] = {
    {UI_MSG_ATTRIB_LIST_REMOVED, OnAttribute},
    {UI_MSG_ATTRIB_CHANGED, OnAttribute},
    {GM_MSG_USE_ITEM_ON_AGENT, OnUseItemOnAgent},
    {GM_MSG_MOVE_ITEM, OnMoveItem},
    {ITEM_UI_MSG_SKILL_TOME, OnSkillTome},
    {ITEM_UI_MSG_UPGRADE_DONE, OnItemDialogDone<GM_DLG_INV_UPGRADE>},
    {ITEM_UI_MSG_SALVAGE_DONE, OnItemDialogDone<GM_DLG_SALVAGE>},
    {GM_MSG_UPGRADE_BEGIN, OnUpgradeBegin},
    {ITEM_UI_MSG_UPGRADE_SELECTED, OnUpgradeSelected},
    {ITEM_UI_MSG_UPGRADE_READY, OnUpgradeReady},
    {ITEM_UI_MSG_SALVAGE_TOOL, OnSalvageTool},
    {ITEM_UI_MSG_SALVAGE_START, OnSalvageStart},
    {ITEM_UI_MSG_SALVAGE_CANCELLED, OnSalvageEnded},
    {ITEM_UI_MSG_SALVAGE_ENDED, OnSalvageEnded},
    {ITEM_UI_MSG_BAG_ITEM_REMOVED, OnItemLeftBag},
    {ITEM_UI_MSG_ITEM_GONE, OnItemRemoved},
    {ITEM_UI_MSG_ITEM_CHANGED, OnItemIconChanged},
    {ITEM_UI_MSG_ITEM_ICON_B, OnItemIconChanged},
};

}   // namespace

// The rows have static storage, so the pointer stays good after the return, and the count follows
// the array as rows are added.
GmViewMsgRows GmViewMsgItemRows() {
    return {s_itemRows, std::size(s_itemRows)};
}

void GmViewMsgItemReset() {
    s_upgrade = {};
    s_salvageTool[0] = s_salvageTool[1] = 0;
}

// once; others ask first (confirmations 98 and 99) or open the salvage dialog; items that cannot
// be salvaged say so and end the salvage.
void GmViewSalvage(FrameId frame, uint32_t item) {
    constexpr uint32_t FORMULA_NONE = 1498;
    constexpr uint32_t TOOL_EXPERT = 3;
    const uint32_t flags = ItemCliGetScreens().ItemCliGetDataFlags(item);
    // Plain means a formula other than 1498 and neither 0x1000 nor 0x100 set.
    const bool plain =
        ItemCliGetScreens().ItemCliGetFormula(item) != FORMULA_NONE && !(flags & 0x1100);
    // An item that is not plain still passes with one of the bits 0x4000000, 0x100000 or 0x10000:
    // flags 0x1000 end here, flags 0x11000 go on.
    if (!plain && !(flags & 0x4110000)) {
        CommCliGetScreens().CommCliDisplayText(7, TextEncode(2516));
        ItemCliGetScreens().ItemCliSalvageCancel();
        return;
    }
    const char16_t* name = ItemCliGetScreens().ItemCliGetName(item, 3, 0);
    // The code is both the dialog's child code and the key by which an earlier confirmation is
    // found and destroyed. Without a name the text is encoded with no parameter.
    auto confirm = [&](uint32_t code, uint32_t textId) {
        GmViewMsgDestroyIfAny(FrameGetChild(frame, code));
        const char16_t* text =
            name ? TextEncodeParams(textId, TEXT_PARAM_CODED_FIRST, name, 0) : TextEncode(textId);
        GmViewGetScreens().GmViewShowMessageDialog(frame, code, 0x254030, text);
    };
    // The expert tool skips the salvage dialog. Flags 0x20000 or 0x400000 ask first; other flags,
    // 0x800000 among them, go straight to materials.
    if (ItemCliGetScreens().ItemCliGetToolType(s_salvageTool[0]) == TOOL_EXPERT) {
        if (!(flags & 0x420000))
            ItemCliGetScreens().ItemCliSalvageMaterials();
        else
            confirm(CONTROL_SALVAGE_CONFIRM_A, 31618);
        return;
    }
    // For other tools the masks join to 0x4D30000, and a plain item with none of those bits gives
    // materials at once. 0x800000 is tested before the dialog, so flags 0x820000 ask for
    // confirmation while 0x20000 opens the dialog.
    if (plain && !(flags & (0x4110000 | 0x800000 | 0x420000)))
        ItemCliGetScreens().ItemCliSalvageMaterials();
    else if (flags & 0x800000)
        confirm(CONTROL_SALVAGE_CONFIRM_B, 44178);
    else
        GmViewGetScreens().DialogShow(frame, GM_DLG_SALVAGE, true, s_salvageTool);
}
