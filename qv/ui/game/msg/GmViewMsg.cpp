// The game view's answers to the UI broadcasts of the client modules and the windows: the
// registration, the dispatch over the tables of the GmViewMsg*.cpp files (one a sender) and the
// windows the view opens for the modules. Every payload comes from another module; those that
// carry the server's values (hero AI modes, account features, agent ids) are checked where they
// are read, as the server's data never ends the program.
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
#include "qv/agentview/AvBroadcast.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/UiGame.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/game/view/GmViewScreens.h"

namespace {

uint32_t s_lastNpcPartner;

// ---- Windows the view opens for the modules ----

// The developer's animation monitor listens to the reports itself once it exists; the first one
// reaches it through the view, which made it.
void OnAnimMonitor(FrameId frame, void* payload, void*) {
    if (FrameGetChild(frame, CONTROL_ANIM_MONITOR))
        return;
    const FrameId monitor =
        FrameCreate(frame, 0, CONTROL_ANIM_MONITOR, GmAnimMonitorProc, nullptr, u"AnimMonitor");
    if (!monitor)
        return;
    FrameApplyForm(frame, u"GmView");
    FrameMsgSend(monitor, AV_MSG_ANIM_MONITOR, payload, nullptr);
}

void OnBook(FrameId frame, void* payload, void*) {
    GmViewGetScreens().DialogCloseNpcInteract(frame);
    FrameId book = FrameGetChild(frame, CONTROL_BOOK);
    if (!book) {
        book = FrameCreate(frame, 32, CONTROL_BOOK, BookReaderProc, nullptr, u"Book");
        if (!book)
            return;
        FrameApplyForm(frame, u"GmView");
    }
    FrameMsgSend(book, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
}

void OnRedirect(FrameId frame, void*, void*) {
    GmViewMsgDestroyIfAny(FrameGetChild(frame, CONTROL_REDIRECT));
    const FrameId redirect =
        FrameCreate(frame, 0, CONTROL_REDIRECT, PtRedirectProc, nullptr, u"DlgRedirect");
    if (!redirect)
        return;
    FramePushClass(redirect, UiCtlTipProc, 0);
    FrameSetDepth(redirect, 2);
    FrameApplyForm(frame, u"GmView-Popup");
}

// The credits under a child code, unless they are there already (0 then).
FrameId NewCredits(FrameId frame, uint32_t styles, uint32_t code) {
    if (FrameGetChild(frame, code))
        return 0;
    return FrameCreate(frame, styles, code, GmCtlCreditsProc, nullptr, nullptr);
}

// The credits of the last chapter in a dialog of their own.
void OnCredits(FrameId frame, void*, void*) {
    const FrameId credits = NewCredits(frame, 0x1020, CONTROL_SKILL_POPUP_B);
    if (!credits)
        return;
    FramePushClass(credits, UiCtlDlgProc, 89);
    const int32_t size[2] = {300, 300};
    FrameSetDefaultSize(credits, size);
    const Vector2 position = {362, 234}, extent = {300, 300};
    FrameSetRect(credits, &position, &extent);
    FrameMsgSend(credits, GM_VIEW_CHILD_MSG_PARAM, FrameMsgWord(5), nullptr);
}

// The credits of a chapter rolling over the view.
void OnCreditsRoll(FrameId frame, void* payload, void*) {
    const FrameId roll = NewCredits(frame, 128, CONTROL_SKILL_POPUP_A);
    if (!roll)
        return;
    FrameSetDepth(roll, -4);
    const uint32_t window = FrameBroadcastRead<UI_MSG_MISSION_SKILL_WINDOW>(payload)->value;
    FrameMsgSend(roll, GM_VIEW_CHILD_MSG_PARAM, FrameMsgWord(window), nullptr);
}

// The first item picked up in the home world opens the inventory once; bundles and gold do not.
void OnPickedUp(FrameId frame, void* payload, void*) {
    constexpr uint32_t PREF_FIRST_PICK_UP = 48;
    if (!PrefGetScreens().PrefGetFlag(PREF_FIRST_PICK_UP))
        return;
    if (MissionCliGetScreens().MissionCliGetMapWorld() == 1) {
        const uint32_t type =
            ItemCliGetScreens().ItemCliGetType(FrameBroadcastRead<AV_MSG_ITEM_PICKED_UP>(payload));
        if (type == 6 || type == 20)
            return;
        if (const FrameId inventory =
                GmViewGetScreens().DialogShow(frame, DLG_INVENTORY, true, nullptr))
            FrameMsgSend(inventory, GM_VIEW_CHILD_MSG_BAG, FrameMsgWord(0), nullptr);
    }
    PrefGetScreens().PrefSetFlag(PREF_FIRST_PICK_UP, 0);
}

void OnGuildInvite(FrameId, void* payload, void*) {
    const GuildInvitation* invite = FrameBroadcastRead<GUILD_UI_MSG_INVITE>(payload);
    const char16_t* line;
    switch (invite->kind) {
        case 0:
            line = TextEncodeParams(32919, TEXT_PARAM_STR_FIRST, invite->guildName, 0);
            break;
        case 1:
        case 2:
            line = TextEncodeParams(invite->kind == 1 ? 1844 : 32920, TEXT_PARAM_STR_FIRST,
                                    invite->tag, TEXT_PARAM_STR_FIRST + 1, invite->guildName, 0);
            break;
        default:
            return;
    }
    CommCliGetScreens().CommCliDisplayText(GM_COMM_NOTICE, line);
}

// The party client names only search parties it holds.
void OnSearchRequest(FrameId, void* payload, void*) {
    const PartySearchEntry* searchParty = PartyCliGetScreens().PartyCliGetSearchParty(
        FrameBroadcastRead<PARTY_UI_MSG_SEARCH_REQUEST>(payload)->value);
    ASSERT_TEXT(searchParty, "searchParty");
    CommCliGetScreens().CommCliDisplayText(
        7, TextEncodeParams(57793, TEXT_PARAM_STR_FIRST, searchParty->leaderName, 0));
}

void OnHeroAdded(FrameId, void* payload, void*) {
    const PartyCliHeroAdded* added = FrameBroadcastRead<PARTY_UI_MSG_HERO_ADDED>(payload);
    GmGetScreens().GmSkillListRefresh();
    if (added->hero && added->hero->ownerPlayer == MissionCliGetScreens().MissionCliGetPlayerId())
        GmGetScreens().GmHeroCommanderAdd(added->hero->heroId);
}

// The gadget client's dialog message has no settled meaning: it is dropped.
void OnIgnored(FrameId, void*, void*) {}

// The UI messages this file answers; with the other files' tables, every UI message the view
// answers. Registration skips those sent directly or registered on demand (SkillActivity, the
// party pair chosen by observing).
const GmViewMsgRow s_viewRows[] = {
    {GADGET_UI_MSG_TEXT, OnIgnored},
    {AV_MSG_ANIM_MONITOR, OnAnimMonitor},
    {ITEM_UI_MSG_BOOK, OnBook},
    {PARTY_UI_MSG_REDIRECT, OnRedirect},
    {UI_MSG_GAME_CREDITS, OnCredits},
    {UI_MSG_MISSION_SKILL_WINDOW, OnCreditsRoll},
    {AV_MSG_ITEM_PICKED_UP, OnPickedUp},
    {GUILD_UI_MSG_INVITE, OnGuildInvite},
    {PARTY_UI_MSG_SEARCH_REQUEST, OnSearchRequest},
    {PARTY_UI_MSG_HERO_ADDED, OnHeroAdded},
};

const GmViewMsgRows s_tables[] = {
    GmViewMsgAgentRows(),
    GmViewMsgCharRows(),
    GmViewMsgPartyRows(),
    GmViewMsgItemRows(),
    {s_viewRows, std::size(s_viewRows)},
};

const GmViewMsgRow* FindRow(uint32_t msgId) {
    for (const GmViewMsgRows& table : s_tables)
        for (size_t i = 0; i < table.count; ++i)
            if (table.rows[i].msgId == msgId)
                return &table.rows[i];
    return nullptr;
}

}   // namespace

uint32_t& GmViewMsgNpcPartner() {
    return s_lastNpcPartner;
}

uint32_t& GmMsgsFlags() {
    GmViewState* state = GmViewGetState();
    ASSERT(state);   // the view's state lives from the module's start-up on
    return state->flags;
}

void GmViewRegisterMessages(FrameId frame) {
    s_lastNpcPartner = 0;
    GmViewMsgItemReset();
    for (const GmViewMsgRows& table : s_tables) {
        for (size_t i = 0; i < table.count; ++i) {
            const uint32_t msgId = table.rows[i].msgId;
            if (msgId >= AV_MSG_SKILL_CANCELED && msgId <= AV_MSG_SKILL_TIMES)
                continue;
            if (msgId == PARTY_UI_MSG_WINDOW_CHOICE || msgId == PARTY_UI_MSG_CHANGED)
                continue;
            if (msgId == AV_MSG_ANIM_MONITOR)   // sent to the view directly
                continue;
            FrameMsgRegister(frame, msgId);
        }
    }
    FrameMsgRegister(frame, MissionCliGetScreens().MissionCliIsObserver()
                                ? PARTY_UI_MSG_WINDOW_CHOICE
                                : PARTY_UI_MSG_CHANGED);
}

void GmViewSetSkillLog(FrameId frame, bool on) {
    for (uint32_t id = AV_MSG_SKILL_CANCELED; id <= AV_MSG_SKILL_TIMES; ++id) {
        if (on)
            FrameMsgRegister(frame, id);
        else
            FrameMsgUnregister(frame, id);
    }
}

bool GmViewOnMessage(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    if (hdr->msgId < FRAME_MSG_BROADCAST_FIRST)
        return false;
    const GmViewMsgRow* row = FindRow(hdr->msgId);
    if (!row)
        return false;
    row->handler(hdr->frameId, payload, out);
    *result = 0;
    return true;
}