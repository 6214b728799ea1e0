// The floating dialogs of the game view: one table names each movable window's procedure, form,
// styles, title, key and window preference; opening, closing and moving a dialog keep its open
// state and placement in that preference so that the dialogs left open come back with the next
// map.
#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstKey.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/attributes/AttribWnd.h"
#include "qv/ui/game/autotourn/AtnWnd.h"
#include "qv/ui/game/feat/FeatWnd.h"
#include "qv/ui/game/guild/GuildWnd.h"
#include "qv/ui/game/inventory/InvWnd.h"
#include "qv/ui/game/map/MapWnd.h"
#include "qv/ui/game/observe/ObWnd.h"
#include "qv/ui/game/party/PartyWnd.h"
#include "qv/ui/game/pvpitem/PvpItemWnd.h"
#include "qv/ui/game/quest/QuestWnd.h"
#include "qv/ui/game/score/ScoreWnd.h"
#include "qv/ui/game/templates/TempltWnd.h"
#include "qv/ui/game/vendor/VendorWnd.h"

namespace {

// Row value for a dialog without a key command. The commands in the table run from 138 to 297, so
// 298 collides with none of them.
constexpr uint32_t NO_KEY = 298;
// Cannot be 0, because item 0 is real and belongs to the InvAggregate row; the items in the table
// run from 0 to 16.
constexpr uint32_t NO_ITEM = 17;
// Tested with < and >=, not with equality, so a row preference at or above 102 counts as having no
// stored window. The real ones in the table run from 51 to 101.
constexpr uint32_t NO_PREF = 102;

enum : uint32_t {
    // Opening and closing the dialog writes its visible state to the row's window preference.
    REMEMBER_OPEN = 0x1,
    // Lets DialogReopenRemembered bring back a row that has no start menu item. Without this bit
    // such a row records its open state but is skipped there.
    REMEMBER_WITHOUT_ITEM = 0x2,
};

// The two bits of dialogFlags that this file reads itself; the whole word also goes to
// UiCtlDlgProc. 0x59 contains both bits, so such a dialog gets its stored width and height back,
// while 0x41 and 0x63 contain neither and take only the stored position.
enum : uint32_t {
    DLG_FLAG_WIDTH = 0x8,
    DLG_FLAG_HEIGHT = 0x10,
};

// A row's index is the dialog number, and the index plus CONTROL_DIALOG_FIRST is the child code of
// its frame. Inserting or moving a row therefore renumbers the dialogs after it, and the DLG_
// constants and templateToDialogMap must follow; the static_assert below notices a wrong count but
// not a wrong order.
struct FloatingDialog {
    FFrameProc proc;
    const char16_t* name;
    uint32_t dialogFlags;
    uint32_t styles;
    uint32_t remember;
    // Text id. CONST_TEXT_NONE or above means SetTitles leaves the frame's title alone.
    uint32_t title;
    uint32_t keyCommand;
    uint32_t startMenuItem;
    uint32_t windowPref;
};

// clang-format off
const FloatingDialog s_floatingDialogs[] = {
    {AgentCommanderDlgProc, u"AgentCommander0", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 220, NO_ITEM, 51},
    {AgentCommanderDlgProc, u"AgentCommander1", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 221, NO_ITEM, 52},
    {AgentCommanderDlgProc, u"AgentCommander2", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 222, NO_ITEM, 53},
    {AgentCommanderDlgProc, u"AgentCommander3", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 294, NO_ITEM, 94},
    {AgentCommanderDlgProc, u"AgentCommander4", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 295, NO_ITEM, 95},
    {AgentCommanderDlgProc, u"AgentCommander5", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 296, NO_ITEM, 96},
    {AgentCommanderDlgProc, u"AgentCommander6", 0x63, 0x20, 0x1, CONST_TEXT_NONE, 297, NO_ITEM, 97},
    {AnnouncementDlgProc, u"Announcement", 0x59, 0x20, 0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {AttributesDlgProc, u"Attributes", 0x59, 0x20, 0x1, 706, 138, 1, 54},
    {AutoTournDlgProc, u"AutoTourn", 0x59, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, 55},
    {DeckBuilderDlgProc, u"DeckBuilder", 0x59, 0x20, 0x1, CONST_TEXT_NONE, 143, 2, 56},
    {DyeDlgProc, u"Dye", 0x59, 0x20, 0, 56399, NO_KEY, NO_ITEM, 57},
    {FeatBoardDlgProc, u"FeatBoard", 0x59, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
    {FriendsDlgProc, u"Friends", 0x59, 0x20, 0x1, 1343, 185, 4, 58},
    {GuildDlgProc, u"Guild", 0x59, 0x20, 0x1, 1344, 186, 5, 59},
    {HairStyleDlgProc, u"HairStyle", 0x41, 0x20, 0, 84433, NO_KEY, NO_ITEM, 60},
    {HelpGuideDlgProc, u"HelpGuide", 0x59, 0x20, 0x1, 69097, 228, 6, 61},
    {InventoryDlgProc, u"Inventory", 0x41, 0x20, 0x1, CONST_TEXT_NONE, 139, 7, 62},
    {InvAccountDlgProc, u"InvAccount", 0x41, 0x20, 0, 795, NO_KEY, NO_ITEM, 63},
    {InvAggregateDlgProc, u"InvAggregate", 0x59, 0x20, 0x1, 843, 184, 0, 64},
    // A popup like the others; its open state is not kept.
    {InvAuxiliaryDlgProc, u"InvAuxiliary", 0x41, 0x20, 0, 802, NO_KEY, NO_ITEM, 65},
    {InvEquipSetDlgProc, u"InvEquipSet", 0x41, 0x20, 0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {InvUpgradeDlgProc, u"InvUpgrade", 0x41, 0x30, 0, 39909, NO_KEY, NO_ITEM, 91},
    {MapWindowProc, u"MapWindow", 0x59, 0x20, 0x1, CONST_TEXT_NONE, 182, 9, 66},
    {MercenaryRosterDlgProc, u"MercenaryRoster", 0x41, 0x20, 0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {NpcInteractDlgProc, u"NPCInteract", 0x1, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
    {ObserveSelectDlgProc, u"ObserveSelect", 0x59, 0x20, 0x1, 827, 194, 10, 68},
    {PartyBattleDlgProc, u"PartyBattle", 0x59, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, 71},
    {PartyMinionsDlgProc, u"PartyMinions", 0x59, 0x20, 0x3, 88052, 253, NO_ITEM, 93},
    {PartySearchDlgProc, u"PartySearch", 0x59, 0x20, 0x1, 52266, 191, 14, 73},
    {PetCommanderDlgProc, u"PetCommanderPlayer", 0x63, 0x20, 0, CONST_TEXT_NONE, 223, NO_ITEM, 74},
    {PetCommanderDlgProc, u"PetCommanderHero0", 0x63, 0x20, 0, CONST_TEXT_NONE, 224, NO_ITEM, 75},
    {PetCommanderDlgProc, u"PetCommanderHero1", 0x63, 0x20, 0, CONST_TEXT_NONE, 225, NO_ITEM, 76},
    {PetCommanderDlgProc, u"PetCommanderHero2", 0x63, 0x20, 0, CONST_TEXT_NONE, 226, NO_ITEM, 77},
    {PetCommanderDlgProc, u"PetCommanderHero3", 0x63, 0x20, 0, CONST_TEXT_NONE, 254, NO_ITEM, 98},
    {PetCommanderDlgProc, u"PetCommanderHero4", 0x63, 0x20, 0, CONST_TEXT_NONE, 255, NO_ITEM, 99},
    {PetCommanderDlgProc, u"PetCommanderHero5", 0x63, 0x20, 0, CONST_TEXT_NONE, 256, NO_ITEM, 100},
    {PetCommanderDlgProc, u"PetCommanderHero6", 0x63, 0x20, 0, CONST_TEXT_NONE, 257, NO_ITEM, 101},
    {PvpItemCreateDlgProc, u"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, NO_ITEM, 78},
    {QuestDlgProc, u"Quest", 0x59, 0x20, 0x1, 1116, 142, 15, 79},
    {SalvageDlgProc, u"Salvage", 0x41, 0x30, 0, 38526, NO_KEY, NO_ITEM, 80},
    {ScoreChartDlgProc, u"ScoreChart", 0x59, 0x20, 0x1, 1151, 189, 16, 81},
    {SelectMissionDlgProc, u"SelectMission", 0x59, 0x20, 0, 836, NO_KEY, NO_ITEM, 83},
    {SkillCaptureDlgProc, u"DlgSkillCapture", 0x59, 0x20, 0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {SkillPlaceDlgProc, u"DlgSkillPlace", 0x1, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
    {SkillTomeDlgProc, u"SkillTome", 0x59, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, 84},
    {TempltCodeDlgProc, u"TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, NO_ITEM, NO_PREF},
    {TempltCodeDlgProc, u"TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, NO_ITEM, NO_PREF},
    {TempltLoadDlgProc, u"TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, NO_ITEM, 85},
    {TempltLoadDlgProc, u"TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, NO_ITEM, 85},
    {TempltManageDlgProc, u"TempltManage", 0x59, 0x20, 0, 54203, 211, NO_ITEM, 87},
    {TempltSaveDlgProc, u"TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, NO_ITEM, 88},
    {TempltSaveDlgProc, u"TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, NO_ITEM, 89},
    {TradeDlgProc, u"DlgTrade", 0x41, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, 90},
    {VendorDlgProc, u"Vendor", 0x59, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
    {VendorDlgProc, u"NPCInteract", 0x41, 0x20, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
    {VoteDlgProc, u"Vote", 0, 0x30, 0, CONST_TEXT_NONE, NO_KEY, NO_ITEM, NO_PREF},
};
// clang-format on
static_assert(std::size(s_floatingDialogs) == DLG_COUNT);

// Row numbers in s_floatingDialogs, from TempltCodeEquip at 46 to TempltSaveSkill at 52. They are
// plain numbers, so a row added or removed above the template rows shifts them without any compile
// error here.
constexpr uint32_t templateToDialogMap[] = {46, 47, 48, 49, 50, 51, 52};

// Child codes that are no floating dialog but place themselves like one.
constexpr uint32_t GM_PREF_WINDOW_VENDOR = 92;
// Has to stay equal to the windowPref of the InvAggregate row, because DialogNotify clears that
// dialog's remembered state through this constant and not through the table.
constexpr uint32_t GM_PREF_WINDOW_INV_AGGREGATE = 64;

void SetRememberedOpen(uint32_t windowPref, bool open) {
    if (windowPref < NO_PREF)
        PrefSetWindowVisible(windowPref, open);
}

// Shared by DialogShow for a new dialog and DialogRefreshTitles for the open ones. A row without a
// title or a key command leaves that part of the frame as it is.
void SetTitles(FrameId dialogFrame, const FloatingDialog& row) {
    if (row.title < CONST_TEXT_NONE)
        FrameSetTitle(dialogFrame, TextEncode(row.title));
    if (row.keyCommand != NO_KEY) {
        uint32_t index = 0, osKey = 0;
        // A single call starting from index 0, so only the first key found for the command is
        // shown. If none is found the hotkey text is not touched.
        if (FrameKeyEnumOsKeys(row.keyCommand, &index, &osKey))
            FrameSetHotkeyText(dialogFrame, ConstKeyGetNameText(osKey));
    }
}

// True only for an agent that is valid, belongs to a player other than the own one and does not
// have allegiance 3. The zero and validity tests come first so that the later lookups run only on
// an agent the view knows.
bool IsTradePartnerCandidate(uint32_t agent) {
    AvScreens& views = AvGetScreens();
    if (!agent || !views.AvValidate(agent))
        return false;
    const uint32_t player = views.AvCharGetPlayerId(agent);
    return player && player != MissionCliGetScreens().MissionCliGetPlayerId() &&
           CharCliGetScreens().CharCliAgentGetAllegiance(agent) != 3;
}

}   // namespace

// Opens, refreshes or closes one dialog and returns its frame, or 0 when it is closed or could not
// be created. An open dialog shown again without param is only activated; with param it is
// destroyed and built anew, because param is handed over at creation.
FrameId DialogShow(FrameId frame, uint32_t dialog, bool show, const void* param) {
    ASSERT_TEXT(dialog < std::size(s_floatingDialogs), "dialog < arrsize(s_floatingDialogs)");
    const FloatingDialog& row = s_floatingDialogs[dialog];
    // Written before the early returns, so closing a dialog that is not open still clears its
    // remembered state.
    if (row.remember & REMEMBER_OPEN)
        SetRememberedOpen(row.windowPref, show);
    const uint32_t controlCode = dialog + CONTROL_DIALOG_FIRST;
    if (const FrameId open = FrameGetChild(frame, controlCode)) {
        if (!show) {
            FrameDestroy(open);
            return 0;
        }
        if (!param) {
            FrameActivate(open);
            return open;
        }
        FrameDestroy(open);
    } else if (!show) {
        return 0;
    }
    // The code is used below as the index into hideMasks, so it has to stay under the end of the
    // directly mapped codes.
    ASSERT_TEXT(controlCode < CONTROL_DIRECTLY_MAPPED_TERM,
                "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    const FrameId created =
        FrameCreate(frame, row.styles, controlCode, row.proc, const_cast<void*>(param), row.name);
    if (!created)
        return 0;
    // A nonzero mask for this code hides the dialog right after creation. The frame still exists,
    // so DialogGetFrame can find it and DialogToggle would close it.
    if (GmViewGetState()->hideMasks[controlCode])
        FrameShow(created, 0);
    FramePushClass(created, UiCtlDlgProc, row.dialogFlags);
    SetTitles(created, row);
    // The form is applied to the parent, not to the new dialog. The stored placement is set after
    // it, so the form cannot overwrite the position the player left.
    FrameApplyForm(frame, u"GmView-Dialog");
    if (row.windowPref < NO_PREF)
        DialogApplyWindowPref(created, row.dialogFlags & DLG_FLAG_WIDTH,
                              row.dialogFlags & DLG_FLAG_HEIGHT, row.windowPref);
    return created;
}

// Decides by whether the frame exists, not by whether it is visible. When the dialog is open,
// param is ignored and the result is 0.
FrameId DialogToggle(FrameId frame, uint32_t dialog, const void* param) {
    return DialogShow(frame, dialog, !DialogGetFrame(frame, dialog), param);
}

// Destroys both NPC dialogs outright, whereas DialogCloseAll uses FrameClose, which a dialog may
// refuse. The two have separate rows and child codes although both rows carry the name
// NPCInteract.
void DialogCloseNpcInteract(FrameId frame) {
    for (uint32_t dialog : {DLG_NPC_INTERACT, DLG_VENDOR_NPC_INTERACT}) {
        const FloatingDialog& row = s_floatingDialogs[dialog];
        if (row.remember & REMEMBER_OPEN)
            SetRememberedOpen(row.windowPref, false);
        if (const FrameId open = DialogGetFrame(frame, dialog))
            FrameDestroy(open);
    }
}

// Writes no remembered state itself. The chat frame is told with message 70 even if no dialog was
// open.
void DialogCloseAll(FrameId frame) {
    for (uint32_t dialog = 0; dialog < DLG_COUNT; ++dialog) {
        // The trade dialog stays open; it is the one row this loop passes over.
        if (dialog == DLG_TRADE)
            continue;
        // A dialog may refuse; the others close all the same.
        if (const FrameId open = DialogGetFrame(frame, dialog))
            FrameClose(open);
    }
    if (const FrameId chat = FrameGetChild(frame, CONTROL_CHAT))
        FrameMsgSend(chat, 70, nullptr, nullptr);
}

// Performs no range check on windowPref, so callers must rule out NO_PREF first, as DialogMoved
// does for table rows.
void DialogSaveWindowPref(FrameId dialogFrame, uint32_t windowPref) {
    FramePosition position;
    FrameGetPosition(dialogFrame, &position);
    PrefWindow window;
    PrefWindowFromPosition(windowPref, &position, &window);
    PrefSetWindow(windowPref, window);
}

// Reverses DialogSaveWindowPref. The position is set as a whole first and the sizes that do not
// apply are zeroed afterwards; in the other order the stored size would come back. For flags 0x41
// both bit tests give 0, so width and height both end as 0.
void DialogApplyWindowPref(FrameId dialogFrame, bool widthApplies, bool heightApplies,
                           uint32_t windowPref) {
    PrefWindow window;
    PrefGetWindow(windowPref, &window);
    FramePosition position;
    PrefWindowToPosition(&window, &position);
    FrameSetPosition(dialogFrame, &position);
    // The dialog's own size stands where the stored one does not apply.
    if (!widthApplies)
        FrameSetWidth(dialogFrame, 0);
    if (!heightApplies)
        FrameSetHeight(dialogFrame, 0);
}

// Reopens each dialog that passes all four tests below. A skipped row keeps its stored state, so a
// later call can still reopen it.
void DialogReopenRemembered(FrameId frame) {
    for (uint32_t dialog = 0; dialog < DLG_COUNT; ++dialog) {
        const FloatingDialog& row = s_floatingDialogs[dialog];
        if (!(row.remember & REMEMBER_OPEN))
            continue;
        // The AgentCommander rows, with 0x1 and no item, stop here. PartyMinions has 0x3 and goes
        // on despite having no item.
        if (row.startMenuItem == NO_ITEM && !(row.remember & REMEMBER_WITHOUT_ITEM))
            continue;
        if (row.windowPref >= NO_PREF || !PrefGetWindowVisible(row.windowPref))
            continue;
        // A dialog whose start menu item is not available now stays closed even though it was left
        // open.
        if (row.startMenuItem != NO_ITEM && !StartMenuIsItemAvailable(row.startMenuItem))
            continue;
        DialogShow(frame, dialog, true, nullptr);
    }
}

// Takes a template dialog kind from 0 to 6 and returns a dialog number fit for DialogShow. Kind 2,
// for example, gives 48, the TempltLoadEquip row.
uint32_t DialogFromTemplateKind(uint32_t templatesDialog) {
    ASSERT_TEXT(templatesDialog < std::size(templateToDialogMap),
                "templatesDialog < arrsize(templateToDialogMap)");
    return templateToDialogMap[templatesDialog];
}

// Needed only for dialogs already open, since DialogShow sets title and hotkey text on each new
// one.
void DialogRefreshTitles(FrameId frame) {
    for (uint32_t dialog = 0; dialog < DLG_COUNT; ++dialog)
        if (const FrameId open = DialogGetFrame(frame, dialog))
            SetTitles(open, s_floatingDialogs[dialog]);
}

// Picks the preference by the frame's child code and ignores codes outside the three cases. The
// party window is no row of the table, so its preference comes from the caller.
void DialogMoved(FrameId dialogFrame, uint32_t partyWindowPref) {
    const uint32_t code = FrameGetChildCode(dialogFrame);
    if (code == CONTROL_PARTY_MAIN) {
        DialogSaveWindowPref(dialogFrame, partyWindowPref);
    } else if (code == uint32_t(DLG_VENDOR) + CONTROL_DIALOG_FIRST) {
        // The Vendor row carries NO_PREF, so the general branch below would save nothing; this
        // case has to come before it.
        DialogSaveWindowPref(dialogFrame, GM_PREF_WINDOW_VENDOR);
    } else if (code >= CONTROL_DIALOG_FIRST && code <= CONTROL_DIALOG_LAST) {
        const uint32_t pref = s_floatingDialogs[code - CONTROL_DIALOG_FIRST].windowPref;
        // Quest, with preference 79, is saved; Announcement, with NO_PREF, is dropped.
        if (pref < NO_PREF)
            DialogSaveWindowPref(dialogFrame, pref);
    }
}

// Handles what a child dialog reports to the game view. The result is 0 except for the inventory's
// query 8. A child code below CONTROL_DIALOG_FIRST wraps to a huge number and matches no case, but
// with notification 1 it would trip the assert in DialogShow.
uint32_t DialogNotify(FrameId frame, const FrameNotify& notify) {
    const uint32_t dialog = notify.childCode - CONTROL_DIALOG_FIRST;
    // Closing goes through DialogShow rather than FrameDestroy so that the remembered state is
    // cleared too.
    if (notify.notifyId == 1) {
        DialogShow(frame, dialog, false, nullptr);
        return 0;
    }
    switch (dialog) {
        case DLG_INVENTORY:
            if (notify.notifyId == 7) {
                SetRememberedOpen(GM_PREF_WINDOW_INV_AGGREGATE, false);
                if (const FrameId aggregate = DialogGetFrame(frame, DLG_INV_AGGREGATE))
                    FrameDestroy(aggregate);
            } else if (notify.notifyId == 8) {
                // A question, not a command: the inventory learns whether the aggregate view is
                // open.
                return DialogGetFrame(frame, DLG_INV_AGGREGATE) ? 1 : 0;
            } else if (notify.notifyId == 9) {
                DialogToggle(frame, DLG_INV_EQUIP_SET, nullptr);
            } else if (notify.notifyId == 10) {
                // Both conditions must hold, map 0 and the player flag; otherwise the request is
                // dropped silently.
                if (MissionCliGetScreens().MissionCliGetMap() == 0 && CharCliPlayerTestFlagBit11())
                    DialogToggle(frame, DLG_PVP_ITEM_CREATE, nullptr);
            }
            break;
        case DLG_INV_AGGREGATE:
            // The aggregate view reaches the inventory only through here: 2 is passed on as
            // message 70 and 3 as 71, and both are lost if the inventory is closed.
            if (notify.notifyId == 2 || notify.notifyId == 3)
                if (const FrameId inventory = DialogGetFrame(frame, DLG_INVENTORY))
                    FrameMsgSend(inventory, notify.notifyId == 2 ? 70 : 71, nullptr, nullptr);
            break;
        case DLG_MAP_WINDOW:
            if (notify.notifyId == 6)
                if (const FrameId compass = FrameGetChild(frame, CONTROL_COMPASS))
                    FrameMsgSend(compass, 71, reinterpret_cast<void*>(notify.p1), nullptr);
            break;
        case DLG_SELECT_MISSION:
            if (const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN)) {
                if (notify.notifyId == 3) {
                    FrameMsgSend(party, 73, nullptr, nullptr);
                } else if (notify.notifyId == 6) {
                    // The array lives on the stack, so the party frame must read it while handling
                    // the message and may not keep the pointer.
                    uintptr_t words[2] = {notify.p1, notify.p2};
                    FrameMsgSend(party, 71, words, nullptr);
                }
            }
            break;
        case DLG_TRADE:
            if (notify.notifyId == 3) {
                // Without a trade button there is nothing to offer. With one, the offer depends on
                // whether the manually selected agent is another player.
                if (FrameGetChild(frame, CONTROL_BTN_TRADE))
                    GmViewOfferTrade(frame, IsTradePartnerCandidate(AvSelectGetManual()));
            } else if (notify.notifyId == 6) {
                GmViewGetState()->tradePromptTime = TimeGetMs();
            } else if (notify.notifyId == 7) {
                // Opened before the trade form is applied, so the inventory frame exists by then.
                // Going through DialogShow also records the inventory as open.
                DialogShow(frame, DLG_INVENTORY, true, nullptr);
                FrameApplyForm(frame, u"GmView-Trade");
                GmViewOfferTrade(frame, false);
            }
            break;
        default:
            break;
    }
    return 0;
}
