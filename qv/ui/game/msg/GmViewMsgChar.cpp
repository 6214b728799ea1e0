// The game view's answers to the UI broadcasts of the character client's, the mission client's and
// the account client's: floating dialogs, notices and chat lines, HUD queues, the merchant, heroes,
// unlocks and quest completion.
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
#include "qv/const/Const.h"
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
#include "qv/account/AccountCli.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/controls/UiCtlDistrict.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/hud/GmHudScreens.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/walk/GmWalkScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/game/social/GmSocialScreens.h"
#include "qv/ui/game/vendor/VendorScreens.h"
#include "qv/ui/game/view/GmViewScreens.h"

namespace {

// ---- Floating dialogs ----

// Messages that only open a dialog with their payload.
struct DialogRow {
    uint32_t msgId;
    uint32_t dialog;
    bool recreate;      // an open one goes first
    bool withPayload;   // the payload becomes the dialog's parameter
};
// Each id listed here also needs a Dialog<ID> row in s_charRows, which is what routes the message
// to OnDialogRow. Two ids may share a dialog, as the two for GM_DLG_HAIR_STYLE do.
const DialogRow s_dialogRows[] = {
    {UI_MSG_SERVER_TEXT, GM_DLG_ANNOUNCEMENT, true, true},
    {UI_MSG_AGENT_EVENT_FLAGS, GM_DLG_INV_ACCOUNT, true, true},
    {UI_MSG_AGENT_EVENT, GM_DLG_AUTO_TOURN, false, true},
    {UI_MSG_AGENT_EVENT_3, GM_DLG_HAIR_STYLE, false, false},
    {GM_MSG_HAIR_STYLE_CHAT, GM_DLG_HAIR_STYLE, false, false},
    {UI_MSG_MERCENARY_ROSTER, GM_DLG_MERCENARY_ROSTER, false, false},
    {UI_MSG_LISTS_SWAPPED, GM_DLG_SKILL_CAPTURE, true, true},
    {GM_MSG_DYE, GM_DLG_DYE, false, true},
    {GM_MSG_HELP, GM_DLG_HELP_GUIDE, false, false},
};

// Finds the row by a linear search and stops at the first match. An id without a row falls out of
// the loop and nothing happens.
void OnDialogRow(FrameId frame, uint32_t msgId, void* payload) {
    for (const DialogRow& row : s_dialogRows) {
        if (row.msgId != msgId)
            continue;
        // The old frame has to go before DialogShow runs, so that the new payload meets a fresh
        // dialog. Rows with recreate false leave an open dialog to DialogShow.
        if (row.recreate)
            GmViewMsgDestroyIfAny(DialogGetFrame(frame, row.dialog));
        GmViewGetScreens().DialogShow(frame, row.dialog, true, row.withPayload ? payload : nullptr);
        return;
    }
}

// The board is opened without a parameter and then receives the payload as a message. While a
// board is already open this handler does nothing, so the payload is not sent a second time from
// here.
void OnFeatBoard(FrameId frame, void* payload, void*) {
    if (DialogGetFrame(frame, GM_DLG_FEAT_BOARD))
        return;
    if (FrameId board = GmViewGetScreens().DialogShow(frame, GM_DLG_FEAT_BOARD, true, nullptr))
        FrameMsgSend(board, UI_MSG_AGENT_EVENT_VALUE, payload, nullptr);
}

// Statistic 9 reaching 2 opens the deck builder, except on map 212 and in silent game maps.
void OnStatistic(FrameId frame, void* payload, void*) {
    // The payload names only which statistic changed. Its value is read back from the character
    // client, so a change of statistic 9 to 1 or 3 opens nothing.
    if (FrameBroadcastRead<UI_MSG_STAT>(payload) != 9 || CharCliGetScreens().CharCliGetStat(9) != 2)
        return;
    if (MissionCliGetScreens().MissionCliGetMapId() == 212 ||
        (MissionCliGetScreens().MissionCliGetMapFlags() & 0x40000))
        return;
    GmViewGetScreens().DialogShow(frame, GM_DLG_DECK_BUILDER, true, nullptr);
}

void OnVote(FrameId frame, void* payload, void*) {
    // The dialog gets its own copy of the record.
    const CharCliValueText vote = *FrameBroadcastRead<UI_MSG_VOTE>(payload);
    // The parameter points at a local, which is gone once this handler returns, so the dialog must
    // not keep the pointer itself.
    GmViewGetScreens().DialogShow(frame, GM_DLG_VOTE, true, &vote);
}

void OnSkillPlace(FrameId frame, void* payload, void*) {
    GmViewGetScreens().DialogCloseNpcInteract(frame);
    GmViewGetScreens().DialogShow(frame, GM_DLG_SKILL_PLACE, true, payload);
    // The partner is recorded whatever DialogShow returned, since its result is not looked at.
    GmViewMsgNpcPartner() = FrameBroadcastRead<UI_MSG_SKILL_SHOWN>(payload)->agent;
}

void OnNpcInteract(FrameId frame, void* payload, void*) {
    const CharCliSpeech* interaction = FrameBroadcastRead<UI_MSG_SPEECH>(payload);
    // Null or empty text ends the conversation: an open dialog is destroyed, none is made, and the
    // recorded partner stays as it was.
    if (!interaction->text || !interaction->text[0]) {
        GmViewMsgDestroyIfAny(DialogGetFrame(frame, DLG_NPC_INTERACT));
        return;
    }
    GmViewGetScreens().DialogCloseNpcInteract(frame);
    GmViewGetScreens().DialogShow(frame, DLG_NPC_INTERACT, true, payload);
    GmViewMsgNpcPartner() = interaction->agent;
}

// Unlike the UI_MSG_AGENT_EVENT row, which opens the same dialog with the payload as its
// parameter, this one opens it bare and sends the payload on as GM_VIEW_CHILD_MSG_PARAM, provided
// a frame came back.
void OnPartyBattleKind(FrameId frame, void* payload, void*) {
    if (FrameId tourn = GmViewGetScreens().DialogShow(frame, GM_DLG_AUTO_TOURN, true, nullptr))
        FrameMsgSend(tourn, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
}

void OnDeckBuilder(FrameId frame, void* payload, void*) {
    // The word is read into a local because DialogToggle takes the parameter by address.
    const uint32_t agent = FrameBroadcastRead<GM_MSG_DECK_BUILDER>(payload);
    GmViewGetScreens().DialogToggle(frame, GM_DLG_DECK_BUILDER, &agent);
}

void OnAutoTournToggle(FrameId frame, void*, void*) {
    GmViewGetScreens().DialogToggle(frame, GM_DLG_AUTO_TOURN, nullptr);
}

void OnPartySearchToggle(FrameId frame, void*, void*) {
    GmViewGetScreens().DialogToggle(frame, GM_DLG_PARTY_SEARCH, nullptr);
}

// Closing is strict: the sender must name a template dialog that is open now, or the second assert
// fires. A sender that is not sure can ask with GM_MSG_TEMPLATE_QUERY first.
void OnTemplateClose(FrameId frame, void* payload, void*) {
    const uint32_t kind = FrameBroadcastRead<GM_MSG_TEMPLATE_CLOSE>(payload);
    ASSERT(kind < 7);   // the template windows name their own kinds
    const FrameId dialog = DialogGetFrame(frame, DialogFromTemplateKind(kind));
    ASSERT_TEXT(dialog, "DialogGetFrame(frame, dialog)");
    // The same DialogShow that opens dialogs closes this one, through false as its third argument.
    GmViewGetScreens().DialogShow(frame, DialogFromTemplateKind(kind), false, nullptr);
}

// Answers through the out pointer, so the sender must supply one. It receives 1 while the dialog
// of that kind exists and 0 otherwise; valid kinds are 0 to 6.
void OnTemplateQuery(FrameId frame, void* payload, void* out) {
    const uint32_t kind = FrameBroadcastRead<GM_MSG_TEMPLATE_QUERY>(payload);
    ASSERT_TEXT(out, "isShown");
    ASSERT(kind < 7);
    *FrameBroadcastReadOut<GM_MSG_TEMPLATE_QUERY>(out) =
        DialogGetFrame(frame, DialogFromTemplateKind(kind)) ? 1 : 0;
}

// The caller must make sure the window is not open yet: a second request is treated as a
// programming error and not as a refresh.
void OnTemplateManage(FrameId frame, void* payload, void*) {
    ASSERT_TEXT(!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE),
                "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
    GmViewGetScreens().DialogShow(frame, DLG_TEMPLATES_MANAGE, true, payload);
}

// ---- Notices and chat lines ----

void OnAccountFeature(FrameId, void* payload, void*) {
    const uint32_t feature = FrameBroadcastRead<ACCOUNT_UI_MSG_FEATURE>(payload)->feature;
    // The range check comes before the number is used for a lookup. An unknown feature is logged
    // and dropped, not asserted, because the number arrives in a message.
    if (feature >= GM_VIEW_ACCOUNT_FEATURES) {
        LogMsg(2, "Account feature %u is beyond the known features; ignored", feature);
        return;
    }
    const uint32_t kind = UiGetScreens().UiAccountFeatureKindOf(feature);
    if (kind >= UI_ACCOUNT_FEATURE_KINDS)
        return;   // a silent feature
    // A count of zero prints nothing. Otherwise the count fills the number slot of text 1728 and
    // the feature's name its coded slot.
    if (const uint32_t count = UiGetScreens().UiAccountFeatureGetCount(kind)) {
        CommCliGetScreens().CommCliDisplayText(
            10,
            TextEncodeParams(1728, TEXT_PARAM_NUM_FIRST, count, TEXT_PARAM_CODED_FIRST,
                             TextEncode(UiGetScreens().UiAccountFeatureGetNameTextId(kind)), 0));
    }
}

// Error lines (comm type 7) also pop up over the view, replacing the last one; the view's timer
// 0 fades it.
void OnDisplayLine(FrameId frame, void* payload, void*) {
    const CharCliChatText* line = FrameBroadcastRead<UI_MSG_CHAR_CHAT_TEXT>(payload);
    // Lines on other channels end here, and so does a line on channel 7 without text, since the
    // text becomes the creation parameter of the control.
    if (line->channel != 7 || !line->text)
        return;
    // The old notice is removed first because the new one takes the same child id, which keeps at
    // most one error on screen.
    GmViewMsgDestroyIfAny(FrameGetChild(frame, CONTROL_TXT_ERROR));
    const FrameId notice = FrameCreate(frame, 0x24020, CONTROL_TXT_ERROR, CtlTextProc,
                                       const_cast<char16_t*>(line->text), u"TxtError");
    if (!notice)
        return;
    FrameSetDepth(notice, 1);
    FrameSetTextStyle(notice, 8);
    const uint32_t color = 0xFFFC423B;
    // The color is passed by address, while the font flags below travel inside the parameter word
    // by way of FrameMsgWord.
    FrameMsgSend(notice, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
    FrameMsgSend(notice, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
    // The timer belongs to the view and not to the notice, so it outlives a replaced notice. It is
    // set again with 1.5 for each new line, giving the newest one its full time.
    FrameSetTimer(frame, 0, 1.5f);
    GmViewMsgPlayFile(230194, 0);
    FrameApplyForm(frame, u"GmView-Popup");
}

// Gives the agent's name as coded text, for use in coded parameter slots. An agent that fails
// validation or has no name yields text 3, so callers use the result without a check of their own.
const char16_t* AgentName(uint32_t agent) {
    if (AvGetScreens().AvValidate(agent))
        if (const char16_t* name = CharCliGetScreens().CharCliAgentGetName(agent))
            return name;
    return TextEncode(3);
}

void OnHeroAiMode(FrameId, void* payload, void*) {
    const CharCliHeroActive* hero = FrameBroadcastRead<UI_MSG_HERO_AI_MODE>(payload);
    static const uint32_t MODE_TEXTS[GM_VIEW_HERO_AI_MODES] = {56359, 56360, 56361};
    // The mode indexes MODE_TEXTS, so it is checked first. With the three texts listed, mode 1
    // gives 56360 and mode 3 would be logged and dropped.
    if (hero->aiMode >= GM_VIEW_HERO_AI_MODES) {
        LogMsg(2, "Hero %u has the unknown AI mode %u; ignored", hero->hero, hero->aiMode);
        return;
    }
    // The agent's name takes the first coded slot of text 1643 and the mode's text the second.
    // GmViewHeroActivated builds its line on the same text.
    const char16_t* line =
        TextEncodeParams(1643, TEXT_PARAM_CODED_FIRST, AgentName(hero->agent),
                         TEXT_PARAM_CODED_FIRST + 1, TextEncode(MODE_TEXTS[hero->aiMode]), 0);
    CommCliGetScreens().CommCliDisplayText(11, line);
}

// The channel is taken from the payload, so the sender decides where the line appears. A notice
// without text is skipped.
void OnPartyNotice(FrameId, void* payload, void*) {
    const CharCliChatText* notice = FrameBroadcastRead<UI_MSG_TRAVEL_ANSWER>(payload);
    if (notice->text)
        CommCliGetScreens().CommCliDisplayText(notice->channel, notice->text);
}

void OnSkillActivity(uint32_t msgId, uint32_t agent, uint32_t skill) {
    // The verbs stand in the order of the message ids, counted from AV_MSG_SKILL_CANCELED: that id
    // plus 1 picks " executed ". The index is not checked here, so a newly routed id needs a verb
    // at its offset.
    static const char16_t* const VERBS[] = {u" canceled ", u" executed ", u" used ",
                                            u" was interrupted while using ", u" is warming up "};
    // The line is put together from three parts: the coded agent name, the verb as a literal and
    // the skill's name text. The spaces around the words come from the verbs themselves.
    TextBuffer line;
    TextAppendCoded(&line, AgentName(agent));
    TextAppendParams(&line, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
                     VERBS[msgId - AV_MSG_SKILL_CANCELED], 0);
    // The skill comes from the server: checked.
    TextAppend(&line, skill < CONST_SKILLS ? ConstSkillGetData(skill)->nameTextId : 3);
    // The line goes out on channel 5. OnDisplayLine hears the same broadcast but takes only
    // channel 7, so skill activity never pops up as an error.
    FrameBroadcastSend<UI_MSG_CHAR_CHAT_TEXT>({5, line.Ptr()});
}

void OnExamineMode(FrameId, void*, void*) {
    if (!MissionCliGetScreens().MissionCliIsGameMaster())
        return;
    // The same message switches the mode on and off, and the text below is chosen from the flag
    // after the flip. OnPlayerFlags clears the flag when the player is no longer a game master.
    GmMsgsFlags() ^= GM_VIEW_FLAG_EXAMINE;
    const char16_t* literal = (GmMsgsFlags() & GM_VIEW_FLAG_EXAMINE) ? u"Examine mode enabled."
                                                                     : u"Examine mode disabled.";
    CommCliGetScreens().CommCliDisplayText(
        7, TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, literal, 0));
}

void OnExamine(FrameId, void*, void*) {
    if (!MissionCliGetScreens().MissionCliIsGameMaster())
        return;
    // Target 0 means that nothing is selected, and then no command is sent.
    if (const uint32_t target = AvGetScreens().AvSelectGetManual()) {
        // Fifty characters are ample: the fixed part takes 10, a 32-bit number at most 10 digits,
        // and the terminator 1, which makes 21.
        char16_t line[50];
        StrPrintf(line, std::size(line), u"/.examine %u", target);
        CommCliGetScreens().CommCliSendLine(line, 0);
    }
}

// A new quest with a name is announced as a notify text.
void OnQuestAdded(FrameId, void* payload, void*) {
    // Zeroed first, so that a lookup that fills in nothing leaves the name null and the test below
    // ends the handler.
    CharCliQuestTexts texts = {};
    CharCliGetScreens().CharCliQuestGetTexts(
        FrameBroadcastRead<UI_MSG_QUEST_ADDED>(payload)->questId, &texts);
    if (!texts.name || !texts.name[0])
        return;
    // As the mission client sends its notify texts.
    FrameBroadcastSend<UI_MSG_MISSION_TEXT>(
        {TextEncodeParams(1735, TEXT_PARAM_CODED_FIRST, texts.name, 0)});
}

// ---- HUD frames ----

// The map label is the view's child 0.
void OnMapLabel(FrameId frame, void* payload, void*) {
    const CharCliTextLine* line = FrameBroadcastRead<UI_MSG_TEXT_LINE>(payload);
    // Several payload fields are regrouped into the record that LabelShow takes; its order is
    // title, text, a, seconds, color.
    GmHudGetScreens().LabelShow(frame, 0,
                                {line->title, line->text, line->a, line->seconds, line->color});
}

// The district selector learns the new district of the map (the territory is not kept: 0).
void OnDistrict(FrameId frame, void* payload, void*) {
    if (FrameId district = FrameGetChild(frame, CONTROL_DISTRICT)) {
        // The order is fixed by the receiver: map, territory, language, district. The district
        // comes from the payload, while map and language are the mission client's current values.
        uint32_t words[4] = {MissionCliGetScreens().MissionCliGetMapId(), 0,
                             MissionCliGetScreens().MissionCliGetDistrictLanguage(),
                             FrameBroadcastRead<UI_MSG_MISSION_DISTRICT>(payload)};
        FrameMsgSend(district, GM_VIEW_CHILD_MSG_PARAM, words, nullptr);
    }
}

// The team score summary: refreshed while it exists, else made from the first summary.
void OnScoreSummary(FrameId frame, void* payload, void*) {
    if (FrameId summary = FrameGetChild(frame, CONTROL_SCORE_SUMMARY)) {
        // Later summaries travel as a message. The first one reaches ScoreSummaryProc as the
        // creation parameter, so the depth has to be set just once.
        FrameMsgSend(summary, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
        return;
    }
    if (FrameId summary =
            FrameCreate(frame, 256, CONTROL_SCORE_SUMMARY, ScoreSummaryProc, payload, nullptr))
        FrameSetDepth(summary, 3);
}

// Serves both the joined and the left message. The flag makes it a one-time action: the first of
// the two clears it, and later ones do nothing until it is set again.
void OnGuildHall(FrameId frame, void*, void*) {
    uint32_t& flags = GmMsgsFlags();
    if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL))
        return;
    flags &= ~GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL;
    // While a cinematic also holds the label back, the guild hall flag is still cleared but the
    // map name is not shown from here.
    if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC))
        GmHudGetScreens().LabelShowMapName(frame);
}

// Also receives what OnQuestAdded broadcasts. The entry's code is 0 and the queue is not asked for
// duplicates, so the same text can be queued twice, unlike a hint.
void OnNotifyText(FrameId frame, void* payload, void*) {
    if (FrameId queue = FrameGetChild(frame, CONTROL_NOTIFY_TEXT)) {
        UiFrameQueueEntry entry = {0, 0, NotifyTextProc, payload};
        FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_ADD, &entry, nullptr);
    }
}

// hideMasks has a mask for each control with a bit for each show type. Just the customize bit
// counts here; hints hidden for another reason are still queued.
bool HintsHidden() {
    return GmViewGetState()->hideMasks[CONTROL_HINT] & (1u << SHOW_TYPE_CUSTOMIZE);
}

void OnHint(FrameId frame, void* payload, void*) {
    if (HintsHidden())
        return;
    // An observer has no hint queue, yet the server may still send hints.
    const FrameId queue = FrameGetChild(frame, CONTROL_HINT);
    if (!queue)
        return;
    const uint32_t code = FrameBroadcastRead<UI_MSG_HINT>(payload)->hintId;
    // Starts at 0 so that a queue that leaves the answer untouched reads as not holding the hint.
    FrameId queued = 0;
    FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_HAS, FrameMsgWord(code), &queued);
    if (queued)
        return;
    // The entry carries the hint id as its code, the same number the QUEUE_HAS question uses, so a
    // hint sent twice while the first still waits is queued once.
    UiFrameQueueEntry entry = {0, code, HintProc, payload};
    FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

void OnHintWithdraw(FrameId frame, void* payload, void*) {
    if (HintsHidden())
        return;
    // The payload is handed on unread; the queue itself finds the hint to take back.
    if (FrameId queue = FrameGetChild(frame, CONTROL_HINT))
        FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_WITHDRAW, payload, nullptr);
}

void OnWhisperName(FrameId frame, void* payload, void*) {
    // The chat frame gets the raw payload here and not a UiFrameQueueEntry, although the message
    // id is the one the queues use. What the id carries depends on the receiving frame.
    if (FrameId chat = FrameGetChild(frame, CONTROL_CHAT))
        FrameMsgSend(chat, GM_VIEW_CHILD_MSG_QUEUE_ADD, payload, nullptr);
}

// A carried bag was placed: the merchant's lists start showing it.
void OnBagAdded(FrameId, void* payload, void*) {
    const uint32_t bagSlot = FrameBroadcastRead<ITEM_UI_MSG_BAG_ADDED>(payload)->bagSlot;
    const uint32_t pref = VendorGetScreens().VnBagGetPrefFlag(bagSlot);
    // A slot that maps to 93 has no flag to set and is skipped. Any other result is taken as the
    // preference to switch on.
    if (pref != 93)
        PrefGetScreens().PrefSetFlag(pref, 1);
}

// A second trade start while the dialog is open replaces it: the server's new payload wins.
void OnTradeStart(FrameId frame, void* payload, void*) {
    const TradeMsgStart* start = FrameBroadcastRead<TRADE_UI_MSG_START>(payload);
    if (FrameId open = DialogGetFrame(frame, DLG_TRADE)) {
        LogMsg(2, "A trade started while the trade dialog is open; it starts again");
        FrameDestroy(open);
    }
    // The partner joins the recent list only if the player has an agent and a plain name;
    // otherwise the trade goes on without that entry.
    if (CharCliGetScreens().CharCliPlayerGetAgent(start->player))
        if (const char16_t* name = CharCliGetScreens().CharCliPlayerGetPlainName(start->player))
            GmSocialGetScreens().GmFriendAddRecent(4, name);
    const char16_t* form;
    // A prompt just plays the sound and picks its own form. The inventory and the offer are opened
    // only for a trade that starts at once.
    if (start->prompt) {
        GmViewMsgPlayFile(230194, 0);
        form = u"GmView-Trade-Prompt";
    } else {
        GmViewGetScreens().DialogShow(frame, DLG_INVENTORY, true, nullptr);
        GmViewOfferTrade(frame, false);
        form = u"GmView-Trade";
    }
    GmViewGetScreens().DialogShow(frame, DLG_TRADE, true, payload);
    // The form is applied last, when the dialogs it arranges have been shown.
    FrameApplyForm(frame, form);
}

void OnActionsSuppressed(FrameId, void*, void* out) {
    ASSERT_TEXT(out, "suppressingActions");
    *FrameBroadcastReadOut<GM_MSG_ACTIONS_SUPPRESSED>(out) =
        (GmMsgsFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) ? 1 : 0;
}

void OnPlayerFlags(FrameId frame, void*, void*) {
    // The old keys are dropped before the set is registered anew, because this message can come
    // repeatedly and would otherwise pile registrations up.
    FrameKeyUnregisterAll(frame);
    GmViewRegisterKeys(frame);
    GmViewCreateShortcuts(frame);
    // The mode has to be cleared here: OnExamineMode turns everyone but a game master away, so a
    // player who lost that status could not switch it off.
    if (!MissionCliGetScreens().MissionCliIsGameMaster())
        GmMsgsFlags() &= ~GM_VIEW_FLAG_EXAMINE;
}

void FollowPref(uint32_t flag, bool set) {
    if (set)
        GmMsgsFlags() |= flag;
    else
        GmMsgsFlags() &= ~flag;
}

// Carries a changed preference over to the state that depends on it, at once and without a
// restart. Preferences not listed need nothing from the view and fall to the default.
void OnPrefFlag(FrameId, void* payload, void*) {
    const PrefMsgWord* change = FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload);
    const uint32_t pref = change->pref;
    const uint32_t value = change->value;
    switch (pref) {
        case 17:
            AvGetScreens().AvSetNameOption(value);
            break;
        case 57:
            AvGetScreens().AvSelectSetAutoNearest(value);
            break;
        case 58:
            AvGetScreens().AvSelectSetAutoClosest(value);
            break;
        case 59:
            GmViewGetScreens().GmViewApplyOverlayFilter();
            break;
        case 21:
            // The flag is the negative of the preference: value 0 sets it and 1 clears it.
            // Preference 23 below is turned round in the same way, while 89 and 90 are followed
            // directly.
            FollowPref(GM_VIEW_FLAG_CLICK_NO_ACTION, value == 0);
            break;
        case 22:
            GmCamGetScreens().GmCamSetInvertY(value);
            break;
        case 23:
            FollowPref(GM_VIEW_FLAG_NO_GROUND_WALK, value == 0);
            break;
        case 66:
            GmWalkGetScreens().WalkSetDoubleTap(value != 0);
            break;
        case 89:
            // The flag is written before GmViewSetNameFilter is called, since that call takes no
            // value and has to find the new state already stored.
            FollowPref(GM_VIEW_FLAG_NAMES_FIRST, value != 0);
            GmViewGetScreens().GmViewSetNameFilter();
            break;
        case 90:
            FollowPref(GM_VIEW_FLAG_NAMES_SECOND, value != 0);
            GmViewGetScreens().GmViewSetNameFilter();
            break;
        default:
            break;
    }
}

// ---- Vendor ----

// The merchant frame: child 72 for every kind but 6 (an NPC interaction, child 73). Kinds 8 and 9
// are the big merchant; a reopen flag starts the conversation over with the agent.
void OnVendor(FrameId frame, void* payload, void*) {
    const CharCliDialog* step = FrameBroadcastRead<UI_MSG_DIALOG>(payload);
    const uint32_t kind = step->kind;
    const uint32_t agent = step->agent;
    const uint32_t dialog = kind == 6 ? uint32_t(DLG_VENDOR_NPC_INTERACT) : uint32_t(DLG_VENDOR);
    // Only the dialog that belongs to this kind is destroyed, so a reopen with kind 6 leaves an
    // open DLG_VENDOR alone.
    if (step->flag) {
        GmViewMsgDestroyIfAny(DialogGetFrame(frame, dialog));
        GmViewMsgNpcPartner() = agent;
        GmViewGetScreens().DialogCloseNpcInteract(frame);
    }
    if (kind == 6) {
        GmViewGetScreens().DialogShow(frame, DLG_VENDOR_NPC_INTERACT, true, payload);
        return;
    }
    const bool big = kind == 8 || kind == 9;
    if (FrameId open = DialogGetFrame(frame, DLG_VENDOR)) {
        // The frame's user data tells whether it was made big. A big frame is reused for all kinds
        // that get here, and a small one for small kinds; just small to big needs a new frame. For
        // example, kind 8 arriving at a small frame destroys it, while kind 1 arriving at a big
        // one merely sends the payload.
        if (FrameGetUserData(open) || !big) {
            FrameMsgSend(open, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
            return;
        }
        FrameDestroy(open);   // a small merchant gives way to the big one
    }
    const FrameId vendor = GmViewGetScreens().DialogShow(frame, DLG_VENDOR, true, nullptr);
    if (!vendor)
        return;
    // Remembers the size for the reuse test above, which runs when the next step arrives.
    FrameSetUserData(vendor, big ? 1 : 0);
    if (big) {
        FrameApplyForm(frame, u"GmView-Vendor-Big");
        FrameSetClassFlags(vendor, UiCtlDlgProc, 4, 0);
    } else {
        FrameApplyForm(frame, u"GmView-Vendor");
        DialogApplyWindowPref(vendor, true, true, 92);
    }
    FrameSetTitle(vendor, AgentName(agent));
    // The payload follows as a message and not as the parameter of DialogShow, so a new frame is
    // filled in the same way as a reused one.
    FrameMsgSend(vendor, GM_VIEW_CHILD_MSG_PARAM, payload, nullptr);
}

// ---- Heroes ----

void OnHeroActivated(FrameId, void* payload, void*) {
    const CharCliHeroActive* hero = FrameBroadcastRead<UI_MSG_HERO_ACTIVATED>(payload);
    // The reminder about attribute points is handled first, so its line comes before the hero's
    // note when both apply.
    GmViewHeroActivated(hero->hero, hero->agent);
    if (GmViewHeroHasNote(hero->hero, MissionCliGetScreens().MissionCliGetMapFlags()))
        CommCliGetScreens().CommCliDisplayText(GM_COMM_NOTICE, GmViewHeroNoteText());
}

// ---- HUD frames ----

void OnOverlay(FrameId frame, void* payload, void*) {
    GmViewMsgDestroyIfAny(FrameGetChild(frame, CONTROL_OVERLAY));
    const FrameId overlay = FrameCreate(frame, 128, CONTROL_OVERLAY, OverlayProc, payload, nullptr);
    // Creation must succeed here, whereas most handlers in this table just give up quietly when
    // they get no frame.
    ASSERT_TEXT(overlay, "overlay");
    FrameSetDepth(overlay, 1);
    FrameFade(overlay, 0.5f, 0, 0.25f, 5);
}

// The unlock blurbs share one queue, made on the first of them.
void ShowUnlock(FrameId frame, uint32_t kind, void* payload) {
    // The queue stays for later unlocks, so creation and layout happen once as long as it exists.
    FrameId queue = FrameGetChild(frame, CONTROL_UNLOCK_BLURB);
    if (!queue) {
        queue = FrameCreate(frame, 0x1000, CONTROL_UNLOCK_BLURB, UiFrameQueueProc, FrameMsgWord(1),
                            u"UnlockBlurb");
        FrameApplyForm(frame, u"GmView-Popup");
        if (!queue)
            return;
    }
    struct Unlock {
        uint32_t type;
        const void* data;
    };
    // Pairs the payload with its kind so that one blurb procedure can serve all unlocks. This
    // record and the entry are locals, so their addresses hold only for the length of the send.
    Unlock unlock = {kind, payload};
    UiFrameQueueEntry entry = {0, 0, UnlockBlurbProc, &unlock};
    FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

template <uint32_t KIND>
void OnUnlock(FrameId frame, void* payload, void*) {
    // The payload may be read as UI_MSG_MAP_BIT5 for kind 2 alone; the other kinds carry records
    // of their own, which are passed on unread.
    if constexpr (KIND == 2) {   // a map bit unlocks only with its first word set
        if (!FrameBroadcastRead<UI_MSG_MAP_BIT5>(payload)->a)
            return;
    }
    ShowUnlock(frame, KIND, payload);
}

// The quest complete frame registers for the five messages itself once it exists: only the
// message that creates it is handed on.
void OnQuestComplete(FrameId frame, uint32_t msgId, void* payload) {
    if (FrameGetChild(frame, CONTROL_QUEST_COMPLETE))
        return;
    const FrameId complete =
        FrameCreate(frame, 128, CONTROL_QUEST_COMPLETE, QuestCompleteProc, nullptr, nullptr);
    if (!complete)
        return;
    FrameSetDepth(complete, 6);
    // The message is sent under its own id, so the new frame handles it just as it will the later
    // broadcasts.
    FrameMsgSend(complete, msgId, payload, nullptr);
}

// Handlers are not told which message called them. The template fixes the id at compile time, so
// one function can serve several rows; Dialog and SkillActivity below do the same.
template <uint32_t ID>
void QuestComplete(FrameId frame, void* payload, void*) {
    OnQuestComplete(frame, ID, payload);
}

template <uint32_t ID>
void Dialog(FrameId frame, void* payload, void*) {
    OnDialogRow(frame, ID, payload);
}
// An interrupted cast names only its agent, in the payload word: its line names no skill.
template <uint32_t ID>
void SkillActivity(FrameId, void* payload, void*) {
    // The branch must be decided at compile time, because the payload of AV_MSG_CAST_ENDED is a
    // plain word and the member access in the other branch would not compile for it.
    if constexpr (ID == AV_MSG_CAST_ENDED) {
        // CONST_SKILLS is one past the last valid skill, so the range check in OnSkillActivity
        // fails on purpose and text 3 stands in for the name.
        OnSkillActivity(ID, FrameBroadcastRead<ID>(payload), CONST_SKILLS);
    } else {
        const auto* activity = FrameBroadcastRead<ID>(payload);
        OnSkillActivity(ID, activity->agent, activity->skill);
    }
}
// Binds each message id to its handler. A handler added above stays unreached until it has a row
// here, and a Dialog<ID> row also needs its entry in s_dialogRows.
const GmViewMsgRow s_charRows[] = {
    {ACCOUNT_UI_MSG_FEATURE, OnAccountFeature},
    {AV_MSG_SKILL_CANCELED, SkillActivity<AV_MSG_SKILL_CANCELED>},
    {AV_MSG_SKILL_CANCELED + 1, SkillActivity<AV_MSG_SKILL_CANCELED + 1>},
    {AV_MSG_SKILL_CANCELED + 2, SkillActivity<AV_MSG_SKILL_CANCELED + 2>},
    {AV_MSG_SKILL_CANCELED + 3, SkillActivity<AV_MSG_SKILL_CANCELED + 3>},
    {AV_MSG_SKILL_TIMES, SkillActivity<AV_MSG_SKILL_TIMES>},
    {UI_MSG_SERVER_TEXT, Dialog<UI_MSG_SERVER_TEXT>},
    {UI_MSG_TEXT_LINE, OnMapLabel},
    {UI_MSG_HERO_AI_MODE, OnHeroAiMode},
    {UI_MSG_AGENT_EVENT_FLAGS, Dialog<UI_MSG_AGENT_EVENT_FLAGS>},
    {UI_MSG_AGENT_EVENT, Dialog<UI_MSG_AGENT_EVENT>},
    {UI_MSG_AGENT_EVENT_VALUE, OnFeatBoard},
    {UI_MSG_AGENT_EVENT_3, Dialog<UI_MSG_AGENT_EVENT_3>},
    {UI_MSG_MERCENARY_ROSTER, Dialog<UI_MSG_MERCENARY_ROSTER>},
    {UI_MSG_LISTS_SWAPPED, Dialog<UI_MSG_LISTS_SWAPPED>},
    {UI_MSG_STAT, OnStatistic},
    {UI_MSG_VOTE, OnVote},
    {UI_MSG_CHAR_CHAT_TEXT, OnDisplayLine},
    {UI_MSG_MISSION_PLAYER_FLAGS, OnPlayerFlags},
    {GM_MSG_WHISPER_NAME, OnWhisperName},
    {UI_MSG_MISSION_TEXT, OnNotifyText},
    {UI_MSG_SKILL_SHOWN, OnSkillPlace},
    {UI_MSG_SPEECH, OnNpcInteract},
    {GUILD_UI_MSG_HALL_JOINED, OnGuildHall},
    {GUILD_UI_MSG_HALL_LEFT, OnGuildHall},
    {UI_MSG_HINT, OnHint},
    {UI_MSG_SERVER_VALUE_122, OnHintWithdraw},
    {ITEM_UI_MSG_BAG_ADDED, OnBagAdded},
    {UI_MSG_TRAVEL_ANSWER, OnPartyNotice},
    {UI_MSG_PREF_FLAG, OnPrefFlag},
    {TRADE_UI_MSG_START, OnTradeStart},
    {UI_MSG_GAME_AUTO_TOURN_TOGGLE, OnAutoTournToggle},
    {GM_MSG_STATUS_BUTTON_2, OnPartyBattleKind},
    {GM_MSG_DECK_BUILDER, OnDeckBuilder},
    {GM_MSG_DYE, Dialog<GM_MSG_DYE>},
    {GM_MSG_EXAMINE, OnExamine},
    {GM_MSG_EXAMINE_MODE, OnExamineMode},
    {GM_MSG_HAIR_STYLE_CHAT, Dialog<GM_MSG_HAIR_STYLE_CHAT>},
    {GM_MSG_HELP, Dialog<GM_MSG_HELP>},
    {GM_MSG_ACTIONS_SUPPRESSED, OnActionsSuppressed},
    {GM_MSG_PARTY_SEARCH_TOGGLE, OnPartySearchToggle},
    {GM_MSG_TEMPLATE_CLOSE, OnTemplateClose},
    {GM_MSG_TEMPLATE_QUERY, OnTemplateQuery},
    {GM_MSG_TEMPLATE_MANAGE, OnTemplateManage},
    {UI_MSG_DIALOG, OnVendor},
    {UI_MSG_HERO_ACTIVATED, OnHeroActivated},
    {AV_MSG_HIDDEN_NUMBER, OnOverlay},
    {ACCOUNT_UI_MSG_UNLOCK_HERO, OnUnlock<0>},
    {ACCOUNT_UI_MSG_UNLOCK_PVP, OnUnlock<1>},
    {UI_MSG_MAP_BIT5, OnUnlock<2>},
    {ACCOUNT_UI_MSG_UNLOCK_SKILL, OnUnlock<3>},
    {UI_MSG_QUEST_REWARD, QuestComplete<UI_MSG_QUEST_REWARD>},
    {UI_MSG_QUEST_REWARD + 1, QuestComplete<UI_MSG_QUEST_REWARD + 1>},
    {UI_MSG_QUEST_REWARD + 2, QuestComplete<UI_MSG_QUEST_REWARD + 2>},
    {UI_MSG_QUEST_REWARD + 3, QuestComplete<UI_MSG_QUEST_REWARD + 3>},
    {UI_MSG_MAP_BIT6, QuestComplete<UI_MSG_MAP_BIT6>},
    {UI_MSG_QUEST_ADDED, OnQuestAdded},
    {UI_MSG_MISSION_DISTRICT, OnDistrict},
    {UI_MSG_SERVER_TEXT_PAIR, OnScoreSummary},
};

}   // namespace

// Hands out a view of the static table, not a copy: the rows live as long as the program and the
// caller must not free them.
GmViewMsgRows GmViewMsgCharRows() {
    return {s_charRows, std::size(s_charRows)};
}

// A hero that joins with many unspent attribute points reminds the player of them, naming the
// key of the attributes window.
void GmViewHeroActivated(uint32_t hero, uint32_t agent) {
    const uint32_t unspent = CharCliGetScreens().CharCliAttribGetPointsAvail(agent);
    // Both limits must be passed: at least 10 points, and more than half of the maximum. With 10
    // unspent, a maximum of 19 gives a reminder (20 > 19) and a maximum of 20 does not; 9 never
    // does.
    if (unspent <= 9 || unspent * 2 <= CharCliGetScreens().CharCliAttribGetPointsMax(agent))
        return;
    // One call from a zeroed cursor fetches just the first key bound to 143. If none is bound,
    // CONST_TEXT_NONE takes its place in the sentence.
    uint32_t cursor = 0, osKey = 0;
    const char16_t* keyName = FrameKeyEnumOsKeys(143, &cursor, &osKey)
                                  ? ConstKeyGetNameText(osKey)
                                  : TextEncode(CONST_TEXT_NONE);
    TextBuffer reminder;
    TextAppendParams(&reminder, 56362, TEXT_PARAM_NUM_FIRST, unspent, TEXT_PARAM_CODED_FIRST,
                     keyName, 0);
    const CharCliHeroData* data = CharCliGetScreens().CharCliHeroGetData(hero);
    // The hero's own name is preferred when its data exists, has a look and is not empty. It is a
    // plain string and goes in a string slot, while the fallback from AgentName is coded. The
    // reminder keeps the second slot in both cases, so one text serves both.
    const char16_t* line = data && data->hasLook && data->name[0]
                               ? TextEncodeParams(1643, TEXT_PARAM_STR_FIRST, data->name,
                                                  TEXT_PARAM_CODED_FIRST + 1, reminder.Ptr(), 0)
                               : TextEncodeParams(1643, TEXT_PARAM_CODED_FIRST, AgentName(agent),
                                                  TEXT_PARAM_CODED_FIRST + 1, reminder.Ptr(), 0);
    CommCliGetScreens().CommCliDisplayText(11, line);
}

// Salvage of an item with the stored tool: plain items of a plain tool break into materials at
