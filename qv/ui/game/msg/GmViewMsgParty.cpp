// The game view's answers to the UI broadcasts of the party client's and the party windows': party
// members, entry and search, templates, the options' customisation, trades with an agent and the
// hero and pet commanders.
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
#include "qv/ui/controls/UiCtlDistrict.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/pref/PrefScreens.h"
#include "qv/trade/cli/TradeCliScreens.h"
#include "qv/ui/game/social/GmSocialScreens.h"
#include "qv/ui/game/view/GmViewScreens.h"

namespace {

// ---- Party members ----

void AddRecentPartyMember(uint32_t player) {
    // Leaves out the local player. The second test matters when no agent is controlled: a player
    // without an agent would then compare as 0 == 0 and be taken for the local one.
    if (CharCliGetScreens().CharCliPlayerGetAgent(player) ==
            CharCliGetScreens().CharCliAgentGetControlled() &&
        CharCliGetScreens().CharCliAgentGetControlled())
        return;
    // A player whose name is not known is left out of the recent list.
    if (const char16_t* name = CharCliGetScreens().CharCliPlayerGetPlainName(player))
        GmSocialGetScreens().GmFriendAddRecent(3, name);
}

void OnPlayerJoined(FrameId, void* payload, void*) {
    AddRecentPartyMember(FrameBroadcastRead<PARTY_UI_MSG_PLAYER_JOINED>(payload)->value);
}

// The entry request ended: the leader's battle dialog goes.
void OnPartyEntryState(FrameId frame, void* payload, void*) {
    // A nonzero value leaves the dialog open, as does a party that someone else leads.
    if (!FrameBroadcastRead<PARTY_UI_MSG_ENTER_WAIT>(payload)->value &&
        PartyCliGetScreens().PartyCliIsLeader())
        GmViewMsgDestroyIfAny(DialogGetFrame(frame, GM_DLG_PARTY_BATTLE));
}

// ---- Party ----

void OnPartyEntry(FrameId frame, void* payload, void*) {
    // Answered only in map 0 with flag 0x80000 set; elsewhere the party window stays as it is.
    if (MissionCliGetScreens().MissionCliGetMap() != 0 ||
        !(MissionCliGetScreens().MissionCliGetMapFlags() & 0x80000))
        return;
    const bool requested = FrameBroadcastRead<UI_MSG_TRAVEL_RESULT>(payload)->value != 0;
    // The party window is hidden while a request stands and comes back when the value is 0.
    GmViewSetShown(frame, CONTROL_PARTY_MAIN, !requested, SHOW_TYPE_USER);
    // The battle dialog opens for the leader if the client still holds an entry request although
    // this value is 0, and child 6 does not exist.
    if (!requested && PartyCliGetScreens().PartyCliIsEnterRequested() && !FrameGetChild(frame, 6) &&
        PartyCliGetScreens().PartyCliIsLeader())
        GmViewGetScreens().DialogShow(frame, GM_DLG_PARTY_BATTLE, true, nullptr);
}

void OnPartyBattle(FrameId frame, void* payload, void*) {
    // The broadcast's value becomes the show flag, so one message serves both ways; members who do
    // not lead ignore it.
    if (PartyCliGetScreens().PartyCliIsLeader())
        GmViewGetScreens().DialogShow(frame, GM_DLG_PARTY_BATTLE,
                                      FrameBroadcastRead<GM_MSG_PARTY_BATTLE>(payload) != 0,
                                      nullptr);
}

void OnPartyWindowChoice(FrameId frame, void*, void*) {
    // The window is built anew, not updated, and the old one has to go first to free its child
    // code. Flag 36 is applied after the new window exists, since there would be no child to show
    // or hide before.
    GmViewDestroyChild(frame, CONTROL_PARTY_MAIN);
    GmViewGetScreens().GmViewShowPartyWindow(frame, true);
    GmViewSetShown(frame, CONTROL_PARTY_MAIN, PrefGetScreens().PrefGetFlag(36) != 0,
                   SHOW_TYPE_USER);
    GmViewGetScreens().DialogShow(frame, DLG_MAP_WINDOW, true, nullptr);
}

void OnPartyChanged(FrameId frame, void* payload, void*) {
    const uint32_t party = FrameBroadcastRead<PARTY_UI_MSG_CHANGED>(payload);
    // The count is read once, before the loop. Every member goes through AddRecentPartyMember,
    // which passes over the local player, so the whole party can be handed to it.
    for (uint32_t i = 0, count = PartyCliGetScreens().PartyCliGetPlayerCount(party); i < count; ++i)
        AddRecentPartyMember(PartyCliGetScreens().PartyCliGetPlayerId(party, i));
    GmViewDestroyChild(frame, CONTROL_PARTY_MAIN);
    GmViewGetScreens().GmViewShowPartyWindow(frame, true);
    // The commanders are refreshed last, once the party window has been rebuilt.
    GmGetScreens().GmHeroCommanderRefresh();
}

void OnPartySearchClosed(FrameId frame, void* payload, void*) {
    if (!FrameBroadcastRead<PARTY_UI_MSG_SEARCH_CLOSED>(payload)->value)
        return;
    // The stored visibility is cleared along with the frame, so the preference agrees with what is
    // on screen.
    PrefGetScreens().PrefSetWindowVisible(73, 0);
    GmViewMsgDestroyIfAny(DialogGetFrame(frame, GM_DLG_PARTY_SEARCH));
}

// ---- Templates ----

// The load and save requests name the skill (0) or equipment (1) kind.
void ShowTemplate(FrameId frame, uint32_t kind, void* payload) {
    // The kind here is the number DialogFromTemplateKind maps, not the payload's 0 or 1: 2 or 3
    // come from a load, 5 or 6 from a save.
    const uint32_t dialog = DialogFromTemplateKind(kind);
    // A dialog that is already open stays as it is and does not receive the new payload.
    if (!DialogGetFrame(frame, dialog))
        GmViewGetScreens().DialogShow(frame, dialog, true, payload);
}

void OnTemplateLoad(FrameId frame, void* payload, void*) {
    // Loading is turned away in map 1; OnTemplateSave has no such test.
    if (MissionCliGetScreens().MissionCliGetMap() == 1)
        return;
    const uint32_t which = FrameBroadcastRead<GM_MSG_TEMPLATE_LOAD>(payload)->which;
    ASSERT(which < 2);   // the template windows send 0 or 1
    // The order is reversed: which 0 gives kind 3 and which 1 gives kind 2.
    ShowTemplate(frame, which ? 2 : 3, payload);
}

void OnTemplateSave(FrameId frame, void* payload, void*) {
    const uint32_t which = FrameBroadcastRead<GM_MSG_TEMPLATE_SAVE>(payload)->which;
    ASSERT(which < 2);
    // Reversed as for loading: 0 gives kind 6 and 1 gives kind 5.
    ShowTemplate(frame, which ? 5 : 6, payload);
}

void OnTemplateCode(FrameId frame, void* payload, void*) {
    const uint32_t type = FrameBroadcastRead<GM_MSG_TEMPLATE_CODE>(payload)->type;
    // A type of 0 gives kind 1 and a nonzero type gives kind 0.
    const uint32_t dialog = DialogFromTemplateKind(type ? 0 : 1);
    // Unlike ShowTemplate, an open dialog is put away and shown again, so that it starts from the
    // code in this payload.
    if (DialogGetFrame(frame, dialog))
        GmViewGetScreens().DialogShow(frame, dialog, false, nullptr);
    GmViewGetScreens().DialogShow(frame, dialog, true, payload);
}

// ---- Customisation ----

void OnPrefWindow(FrameId frame, void* payload, void*) {
    const uint32_t pref = FrameBroadcastRead<UI_MSG_PREF_WINDOW>(payload)->pref;
    GmViewCustomizeInfo info = {};
    GmViewGetCustomizeInfo(frame, &info);
    // Runs from the last entry to the first: a count of 3 visits 2, 1, 0, and a count of 0 visits
    // nothing. The test comes before the decrement, so the unsigned index does not wrap inside the
    // body. If two entries share a preference the later one wins, and a preference that is not
    // listed changes nothing.
    for (uint32_t i = info.codeCount; i-- > 0;) {
        if (info.windowPrefs[i] == pref) {
            GmViewApplyCustomize(frame, i);
            return;
        }
    }
}

// The options' customize page asks for the windows it lists, with a record of its own as payload.
void OnCollectWindows(FrameId frame, void* payload, void*) {
    UiOptionsCollect* collect = FrameBroadcastRead<UI_MSG_OPTIONS_COLLECT_WINDOWS>(payload);
    GmViewCustomizeInfo info = {};
    GmViewGetCustomizeInfo(frame, &info);
    ASSERT_TEXT(collect, "collect");
    // Keeps a null record from being written to even where the assertion lets execution go on.
    if (!collect)
        return;
    // The answer goes into the sender's own record, not through the out pointer. The count is the
    // one that bounds windowPrefs in OnPrefWindow.
    collect->placeholderParent = info.frame;
    collect->count = info.codeCount;
    collect->childCodes = info.codes;
    collect->neverHidden = info.neverHidden;
    collect->windowPrefs = info.windowPrefs;
    collect->firstPlaceholderCode = info.codeTerm;
}

// ---- Trade with an agent ----

void OnTradeWithAgent(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameBroadcastRead<GM_MSG_TRADE_WITH_AGENT>(payload);
    ASSERT_TEXT(AvGetScreens().AvValidate(agent), "AvValidate(targetAgentId)");
    // An open trade dialog decides the path: the same partner keeps it, another partner replaces
    // it, and with none open the request goes out directly.
    if (FrameId trade = DialogGetFrame(frame, DLG_TRADE)) {
        const uint32_t player = AvGetScreens().AvCharGetPlayerId(agent);
        ASSERT_TEXT(player, "targetPlayerId");
        // The dialog's reply to this message is compared with a player id, so agent ids must be
        // turned into player ids first. On a match the payload is passed on to the open dialog and
        // no new request is made.
        if (FrameMsgSend(trade, GM_VIEW_CHILD_MSG_BAG, nullptr, nullptr) == player) {
            FrameMsgSend(trade, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
            return;
        }
        // The old dialog and the old trade both end before the new agent is asked.
        FrameDestroy(trade);
        TradeCliGetScreens().TradeCliCancel();
    }
    TradeCliGetScreens().TradeCliRequest(agent);
}

// ---- Hero commanders ----

constexpr uint32_t DLG_AGENT_COMMANDER_FIRST = 0;   // commander slot n is dialog row n

// For messages that require a commander to exist; OnCommanderToggle does its own lookup because
// there a missing one is allowed.
const GmHeroCommanderRecord* CommanderOf(uint32_t hero) {
    const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderFindByHero(hero);
    ASSERT_TEXT(commander, "commander");
    // The slot is used directly as a dialog row, so one past the commanders' range would reach
    // some other dialog.
    ASSERT_TEXT(commander->slotIndex < DLG_AGENT_COMMANDERS,
                "commander->slotIndex < DLG_AGENT_COMMANDERS");
    return commander;
}

void CloseCommander(FrameId frame, const GmHeroCommanderRecord* commander) {
    // With no dialog open in that slot there is nothing to close.
    if (FrameId dialog = DialogGetFrame(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex))
        FrameClose(dialog);
}

void OpenCommander(FrameId frame, uint32_t hero, const GmHeroCommanderRecord* commander) {
    // A hero can be commanded only through its agent, so an id of 0 is an error here.
    const uint32_t agent = CharCliGetScreens().CharCliHeroGetAgent(hero);
    ASSERT_TEXT(agent, "heroData->agentId");
    // The dialog is shown without a parameter and learns its agent from the message that follows,
    // which carries the id itself in place of a pointer.
    const FrameId dialog = GmViewGetScreens().DialogShow(
        frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex, true, nullptr);
    if (dialog)
        FrameMsgSend(dialog, GM_VIEW_CHILD_MSG_PARAM, FrameMsgWord(agent), nullptr);
}

void OnCommanderClose(FrameId frame, void* payload, void*) {
    CloseCommander(frame, CommanderOf(FrameBroadcastRead<GM_MSG_COMMANDER_CLOSE>(payload)));
}

void OnCommanderOpen(FrameId frame, void* payload, void*) {
    const uint32_t hero = FrameBroadcastRead<GM_MSG_COMMANDER_OPEN>(payload);
    OpenCommander(frame, hero, CommanderOf(hero));
}

void OnCommanderToggle(FrameId frame, void* payload, void*) {
    const uint32_t hero = FrameBroadcastRead<GM_MSG_COMMANDER_TOGGLE>(payload);
    const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderFindByHero(hero);
    // A hero without a commander, or with a slot beyond the dialog rows, is ignored without an
    // assertion.
    if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS)
        return;
    // Whether to close or open is decided by the dialog's existence, so no separate state has to
    // be kept in step.
    if (DialogGetFrame(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex))
        CloseCommander(frame, commander);
    else
        OpenCommander(frame, hero, commander);
}

// A hero of the local player left the party: its commander closes and goes.
void OnHeroRemoved(FrameId, void* payload, void*) {
    const PartyHero* removed = FrameBroadcastRead<PARTY_UI_MSG_HERO_REMOVED>(payload);
    const uint32_t hero = removed->heroId;
    // Heroes of other players are passed over, since the close that follows asserts that a
    // commander exists.
    if (removed->ownerPlayer != MissionCliGetScreens().MissionCliGetPlayerId())
        return;
    // The close must come before the removal: OnCommanderClose finds the slot through the
    // commander's record and asserts that it is there.
    FrameBroadcastSend<GM_MSG_COMMANDER_CLOSE>(hero);
    GmGetScreens().GmHeroCommanderRemove(hero);
}

// ---- Pet commanders ----

constexpr uint32_t DLG_PET_OWN = 30;      // the controlled character's pet
constexpr uint32_t DLG_PET_HEROES = 31;   // + the owning hero's commander slot
// Slot 0 gives row 31 and slot 6 gives row 37, the last that OnPetClose searches; more commander
// slots would need a higher bound.
constexpr uint32_t DLG_PET_LAST = 37;

// The pet messages carry one record: the toggle hands its payload on as the close or the open.
static_assert(
    std::is_same_v<FrameBroadcastType<GM_MSG_PET_TOGGLE>, FrameBroadcastType<GM_MSG_PET_CLOSE>> &&
    std::is_same_v<FrameBroadcastType<GM_MSG_PET_TOGGLE>, FrameBroadcastType<GM_MSG_PET_OPEN>> &&
    std::is_same_v<FrameBroadcastType<GM_MSG_PET_TOGGLE>, FrameBroadcastType<GM_MSG_PET_QUERY>>);

void OnPetClose(FrameId frame, void* payload, void*) {
    const uint32_t pet = FrameBroadcastRead<GM_MSG_PET_CLOSE>(payload);
    // Each open pet dialog is asked which pet it shows, with a null payload, and closed on a
    // match. The pet's record is not needed, so this works even when the client can no longer find
    // the pet.
    for (uint32_t dialog = DLG_PET_OWN; dialog <= DLG_PET_LAST; ++dialog) {
        const FrameId open = DialogGetFrame(frame, dialog);
        if (open && FrameMsgSend(open, GM_VIEW_CHILD_MSG_PARAM, nullptr, nullptr) == pet)
            FrameClose(open);
    }
}

void OnPetOpen(FrameId frame, void* payload, void*) {
    const uint32_t pet = FrameBroadcastRead<GM_MSG_PET_OPEN>(payload);
    CharCliPetRecord record;
    const bool success = CharCliGetScreens().CharCliPetFind(pet, &record);
    // The record is read right after this, so an unknown pet must not get past here.
    ASSERT_TEXT(success, "success");
    uint32_t dialog = DLG_PET_OWN;
    // A pet of the controlled character uses row 30. Otherwise the owner is taken for a hero and
    // its slot picks the row: slot 2 gives 33.
    if (record.owner != CharCliGetScreens().CharCliAgentGetControlled()) {
        const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderFindByHero(
            CharCliGetScreens().CharCliHeroFromAgent(record.owner));
        // An owner without a usable commander slot has no row for its pet, and nothing opens.
        if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS)
            return;
        dialog = DLG_PET_HEROES + commander->slotIndex;
    }
    // The pet id is passed by the address of a local, so the dialog has to read it before this
    // function returns.
    GmViewGetScreens().DialogShow(frame, dialog, true, &pet);
}

void OnPetToggle(FrameId frame, void* payload, void* out) {
    // Starts at 0, so a query that nobody answers counts as closed and the toggle opens the
    // dialog.
    uint32_t open = 0;
    FrameBroadcastAsk<GM_MSG_PET_QUERY>(FrameBroadcastRead<GM_MSG_PET_TOGGLE>(payload), &open);
    if (open)
        OnPetClose(frame, payload, out);
    else
        OnPetOpen(frame, payload, out);
}

// A broadcast reaches a handler here through its row, so a new answer needs one as well as its
// function.
const GmViewMsgRow s_partyRows[] = {
    {GM_MSG_TEMPLATE_LOAD, OnTemplateLoad},
    {GM_MSG_TEMPLATE_SAVE, OnTemplateSave},
    {GM_MSG_TEMPLATE_CODE, OnTemplateCode},
    {UI_MSG_TRAVEL_RESULT, OnPartyEntry},
    {GM_MSG_PARTY_BATTLE, OnPartyBattle},
    {PARTY_UI_MSG_WINDOW_CHOICE, OnPartyWindowChoice},
    {PARTY_UI_MSG_CHANGED, OnPartyChanged},
    {PARTY_UI_MSG_SEARCH_CLOSED, OnPartySearchClosed},
    {UI_MSG_PREF_WINDOW, OnPrefWindow},
    {UI_MSG_OPTIONS_COLLECT_WINDOWS, OnCollectWindows},
    {GM_MSG_TRADE_WITH_AGENT, OnTradeWithAgent},
    {PARTY_UI_MSG_PLAYER_JOINED, OnPlayerJoined},
    {PARTY_UI_MSG_ENTER_WAIT, OnPartyEntryState},
    {PARTY_UI_MSG_HERO_REMOVED, OnHeroRemoved},
    {GM_MSG_COMMANDER_CLOSE, OnCommanderClose},
    {GM_MSG_COMMANDER_OPEN, OnCommanderOpen},
    {GM_MSG_COMMANDER_TOGGLE, OnCommanderToggle},
    {GM_MSG_PET_CLOSE, OnPetClose},
    {GM_MSG_PET_OPEN, OnPetOpen},
    {GM_MSG_PET_TOGGLE, OnPetToggle},
};

}   // namespace

// Hands out the static table itself, not a copy, with a count that follows its length.
GmViewMsgRows GmViewMsgPartyRows() {
    return {s_partyRows, std::size(s_partyRows)};
}
