// The game view's answers to the UI broadcasts of the agent views', the character client's and the
// cinematic client's: texts over agents, speech, markers, camera changes, screen effects and
// selection.
#include "qv/ui/game/msg/GmViewMsgInt.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/FrameForm.h"
#include "engine/services/PostProcScreens.h"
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
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/cinematic/CineCli.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/walk/GmWalkScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/ui/game/view/GmViewScreens.h"
#include "qv/ui/game/hud/GmHudScreens.h"

namespace {

// ---- Agent texts, speech and tags ----

void OnViewCreated(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameBroadcastRead<AV_MSG_VIEW_CREATED>(payload);
    // A player id of 0 means the agent is no player's character, and no party tag is shown for it.
    if (const uint32_t player = AvGetScreens().AvCharGetPlayerId(agent))
        GmViewGetScreens().GmViewShowPartyTag(frame, player);
}

void OnGroupChanged(FrameId frame, void* payload, void*) {
    GmViewGetScreens().GmViewShowPartyTag(frame, FrameBroadcastRead<UI_MSG_GROUP_CHANGED>(payload));
}

void OnTextState(FrameId frame, void* payload, void*) {
    const AvMsgStatus* status = FrameBroadcastRead<AV_MSG_STATUS>(payload);
    const uint32_t agent = status->agent;
    // The cast turns the top bit of the change mask into a sign test: 0x80000001 goes on,
    // 0x00000001 returns. The range check keeps base plus agent from running past the marker codes
    // into those of another control.
    if (int32_t(status->changed) >= 0 || agent >= GM_VIEW_AGENT_RANGE)
        return;
    if (FrameId marker = FrameGetChild(frame, CONTROL_AGENT_MARKER_BASE + agent))
        FrameMsgSend(marker, AV_MSG_STATUS, payload, nullptr);
}

void OnNpcLine(FrameId frame, void* payload, void*) {
    const CharCliAgentText* line = FrameBroadcastRead<UI_MSG_AGENT_TEXT>(payload);
    // The code picks one of two dialogue queues and is used twice below, as the index into the
    // hide masks and as the child to look up.
    const uint32_t code = line->value ? CONTROL_NPC_DIALOGUE_1 : CONTROL_NPC_DIALOGUE_2;
    const GmViewState* state = GmViewGetState();
    // While the customize group hides the chosen queue, the line is sent out as a chat line
    // instead of being queued. The view answers that message too, in OnSpeechLine, so the text can
    // still float over the speaker.
    if (state->hideMasks[code] & (1u << SHOW_TYPE_CUSTOMIZE)) {
        FrameBroadcastSend<UI_MSG_CHAR_CHAT_LINE>({11, line->text, line->name, line->agent, 0});
        return;
    }
    // An observer has no dialogue queues, yet the server may still send NPC lines.
    const FrameId queue = FrameGetChild(frame, code);
    if (!queue)
        return;
    UiFrameQueueEntry entry = {code == CONTROL_NPC_DIALOGUE_1 ? 0u : 0x1000u, line->agent,
                               NpcDialogueEntryProc, payload};
    FrameMsgSend(queue, GM_VIEW_CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

// Picks the frame procedure by the message that asked for the floater. AV_MSG_EFFECT_TEXT, the
// third message the row table sends this way, has no case of its own and takes the default.
FFrameProc FloaterProc(uint32_t msgId) {
    switch (msgId) {
        case AV_MSG_TEXT:
            return AtFloatProc;
        case AV_MSG_NUMBER:
            return AtModelNumberProc;
        default:
            return AtModelTextProc;
    }
}

// All three kinds of floater are created under the same code base, which is why OnFloaterEnd can
// remove them without knowing the kind.
void OnFloater(FrameId frame, uint32_t msgId, uint32_t agent, void* payload) {
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_FLOATER_BASE, agent, FloaterProc(msgId), 0, -7,
                           payload);
}

// The three ends of a floater carry the same agent word.
void OnFloaterEnd(FrameId frame, void* payload, void*) {
    // One handler serves three messages but reads the payload with the type of only one of them.
    // Should the declared types ever differ, the build stops here rather than the agent being
    // misread.
    static_assert(std::is_same_v<FrameBroadcastType<AV_MSG_NUMBER_MODEL_END>,
                                 FrameBroadcastType<AV_MSG_FLOAT_TEXT_END>> &&
                  std::is_same_v<FrameBroadcastType<AV_MSG_TEXT_MODEL_END>,
                                 FrameBroadcastType<AV_MSG_FLOAT_TEXT_END>>);
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_FLOATER_BASE,
                             FrameBroadcastRead<AV_MSG_FLOAT_TEXT_END>(payload));
}

// Reached only while UI_MSG_AGENT_SAYS is registered; OnCinematicStart takes the registration away
// and OnCinematicEnd restores it. The last two values come from the record, where the chat bubbles
// below pass fixed ones.
void OnMonologue(FrameId frame, void* payload, void*) {
    const CharCliAgentSays* says = FrameBroadcastRead<UI_MSG_AGENT_SAYS>(payload);
    GmViewGetScreens().GmViewShowSpeech(frame,
                                        {says->agent, says->text, says->zero[0], says->zero[1]});
}

void OnMonologueEnd(FrameId frame, void* payload, void*) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_SPEECH_BASE,
                             FrameBroadcastRead<UI_MSG_MONOLOGUE_END>(payload));
}

// The frame is created under the marker base plus the agent, the place where OnTextState and
// OnMarkerChange look for it later. The record itself is handed on to the new frame.
void OnMarker(FrameId frame, void* payload, void*) {
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_MARKER_BASE,
                           FrameBroadcastRead<AV_MSG_TAG_ADDED>(payload)->agent, AtNameProc, 256, 0,
                           payload);
}

void OnMarkerEnd(FrameId frame, void* payload, void*) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_MARKER_BASE,
                             FrameBroadcastRead<AV_MSG_TAG_REMOVED>(payload));
}

// Passes the change to the agent's marker under a different message id, AV_MSG_MARKER_UPDATE, with
// the same payload. An agent out of range or without a marker is skipped.
void OnMarkerChange(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameBroadcastRead<AV_MSG_TAG_CHANGED>(payload)->agent;
    if (agent >= GM_VIEW_AGENT_RANGE)
        return;
    if (FrameId marker = FrameGetChild(frame, CONTROL_AGENT_MARKER_BASE + agent))
        FrameMsgSend(marker, AV_MSG_MARKER_UPDATE, payload, nullptr);
}

// Chat lines of the nearby channels float over the speaker too, except in game maps that ask
// for silence over heads (map flag 0x40000).
bool SpeechBubblesAllowed(uint32_t commType, bool players) {
    // Channel 3 counts only for lines said by players: it gives true from OnPlayerLine and false
    // from OnSpeechLine, while channels 1 and 11 pass from both.
    const bool channel = commType == 1 || commType == 11 || (players && commType == 3);
    return channel && !GmViewMsgInGameMapWithFlag(0x40000);
}

void OnSpeechLine(FrameId frame, void* payload, void*) {
    const CharCliChatLine* line = FrameBroadcastRead<UI_MSG_CHAR_CHAT_LINE>(payload);
    // A nonzero reserved word keeps the line from floating, whatever its channel.
    if (line->reserved || !SpeechBubblesAllowed(line->channel, false))
        return;
    GmViewGetScreens().GmViewShowSpeech(frame, {line->agent, line->line, 3000, 0});
}

// The line names a player and not an agent, so the agent is looked up first. If the lookup gives 0
// there is no one to float the text over and nothing is shown. The last value of the speech record
// is 1 here and 0 for the agent lines above.
void OnPlayerLine(FrameId frame, void* payload, void*) {
    const CharCliChatPlayerLine* line = FrameBroadcastRead<UI_MSG_CHAR_CHAT_PLAYER_LINE>(payload);
    if (!SpeechBubblesAllowed(line->channel, true))
        return;
    if (const uint32_t agent = CharCliGetScreens().CharCliPlayerGetAgent(line->playerId))
        GmViewGetScreens().GmViewShowSpeech(frame, {agent, line->line, 3000, 1});
}

// ---- Camera ----

void OnViewRemoved(FrameId, void* payload, void*) {
    GmCamGetScreens().GmCamAgentRemoved(FrameBroadcastRead<AV_MSG_VIEW_DESTROYED>(payload));
}

void OnFocusAgent(FrameId, void* payload, void*) {
    GmCamGetScreens().GmCamSetAgent(FrameBroadcastRead<AV_MSG_FOCUS>(payload));
}

// Only buffs on the controlled agent reach the camera, and a record without a buff is dropped
// before its members are read.
void OnBuffAdded(FrameId, void* payload, void*) {
    const CharCliMsgBuffAdded* added = FrameBroadcastRead<UI_MSG_BUFF_TARGET_ADDED>(payload);
    if (added->agent != CharCliGetScreens().CharCliAgentGetControlled() || !added->buff)
        return;
    GmCamGetScreens().GmCamBuffAdd({added->buff->skill, added->buff->value, added->buff->BuffId});
}

// Unlike OnBuffAdded this compares no agent: the payload goes straight to the camera as the buff
// to remove.
void OnBuffRemoved(FrameId, void* payload, void*) {
    GmCamGetScreens().GmCamBuffRemove(FrameBroadcastRead<UI_MSG_BUFF_TARGET_REMOVED>(payload));
}

// The answer travels back through the members of the query record, which the camera fills in. The
// handler's out parameter stays unused.
void OnCameraQuery(FrameId, void* payload, void*) {
    const CineMsgCameraQuery* query = FrameBroadcastRead<UI_MSG_CINE_CAMERA_QUERY>(payload);
    GmCamGetScreens().GmCamGetView(query->eye, query->target, query->fov);
}

// The payload may be null here, in which case the camera keeps the marker it has.
void OnMarkerFocus(FrameId, void* payload, void*) {
    if (const AvMsgFocusMarker* marker = FrameBroadcastRead<AV_MSG_FOCUS_MARKER>(payload))
        GmCamGetScreens().GmCamSetMarker(marker->marker);
}

void OnShake(FrameId, void* payload, void*) {
    const CharCliMsgShake* shake = FrameBroadcastRead<UI_MSG_VIEW_POINT>(payload);
    GmCamGetScreens().GmCamShake(shake->amplitude, shake->seconds);
}

void OnShakeSmooth(FrameId, void* payload, void*) {
    const CineMsgShakeSmooth* shake = FrameBroadcastRead<UI_MSG_CINE_SHAKE_SMOOTH>(payload);
    GmCamGetScreens().GmCamShakeSmooth(shake->amplitude, shake->period, shake->seconds);
}

// A shake felt less the farther the focus agent stands from its source.
void ShakeFaded(float amplitude, float seconds, float distance) {
    // The loss is linear in the distance, so a shake of amplitude A dies out at A /
    // GM_VIEW_SHAKE_FADE_PER_UNIT units and nothing is sent to the camera from there on. Only the
    // amplitude fades; the duration stays as given.
    const float faded = amplitude - distance * GM_VIEW_SHAKE_FADE_PER_UNIT;
    if (faded > 0)
        GmCamGetScreens().GmCamShake(faded, seconds);
}

void OnShakeAgent(FrameId, void* payload, void*) {
    const AvMsgShake* shake = FrameBroadcastRead<AV_MSG_SHAKE>(payload);
    const uint32_t source = shake->agent;
    const uint32_t focus = AvGetScreens().AvGetFocusAgent();
    // Both agents must still have a view before their positions are read, and without a focus
    // agent there is no one to feel the shake.
    if (!AvGetScreens().AvValidate(source) || !focus || !AvGetScreens().AvValidate(focus))
        return;
    Vector3 from, to;
    AvGetScreens().AvGetPosition(&from, source);
    AvGetScreens().AvGetPosition(&to, focus);
    // The distance is taken in all three axes, so a source high above the focus agent is felt
    // less: offsets of 3, 4 and 12 give 13.
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    ShakeFaded(shake->amplitude, shake->seconds, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void OnShakePoint(FrameId, void* payload, void*) {
    const uint32_t focus = AvGetScreens().AvGetFocusAgent();
    if (!focus || !AvGetScreens().AvValidate(focus))
        return;
    Vector3 at;
    AvGetScreens().AvGetPosition(&at, focus);
    const CharCliMsgShakePlace* shake = FrameBroadcastRead<UI_MSG_VIEW_PLACE>(payload);
    // Only x and y count here, unlike in OnShakeAgent: offsets of 3 and 4 give 5 at whatever
    // height the focus agent stands.
    const float dx = shake->x - at.x, dy = shake->y - at.y;
    ShakeFaded(shake->amplitude, shake->seconds, std::sqrt(dx * dx + dy * dy));
}

// Puts the view into its cinematic state; OnCinematicEnd undoes the camera mode, the speech
// registration, the hidden group and the overlays. A step of that kind added here needs its
// counterpart there, or it outlasts the cinematic.
void OnCinematicStart(FrameId frame, void*, void*) {
    uint32_t& flags = GmMsgsFlags();
    // The layout is invalidated only when the pending flag was really set, as clearing it is what
    // changes the layout.
    if (flags & GM_VIEW_FLAG_CINEMATIC_PENDING) {
        flags &= ~GM_VIEW_FLAG_CINEMATIC_PENDING;
        FrameInvalidateLayout(frame);
    }
    GmCamGetScreens().GmCamSetMode(0, 1);
    // Stops monologues from reaching OnMonologue during the cinematic. The row stays in the table,
    // so registering the message again is enough to bring them back.
    FrameMsgUnregister(frame, UI_MSG_AGENT_SAYS);
    GmWalkGetScreens().WalkStopAutorun();
    GmViewGetScreens().GmViewShowGroup(frame, SHOW_TYPE_CINEMATIC, false);
    AvGetScreens().AvOverlaysHide();
    GmHudGetScreens().LabelRemoveAll();
}

void OnCinematicEnd(FrameId frame, void*, void*) {
    // This is a reference into the view's state, so the changes below are stored at once and a
    // flag changed by one of the calls in between is seen by the later tests.
    uint32_t& flags = GmMsgsFlags();
    GmCamGetScreens().GmCamSetMode(0, 0);
    FrameMsgRegister(frame, UI_MSG_AGENT_SAYS);
    GmViewGetScreens().GmViewShowGroup(frame, SHOW_TYPE_CINEMATIC, true);
    // The flag makes sure the match display is created once, and a later cinematic finds it set
    // and skips the creation.
    if (!(flags & GM_VIEW_FLAG_MATCH_CREATED)) {
        GmHudGetScreens().MatchCreate(frame);
        flags |= GM_VIEW_FLAG_MATCH_CREATED;
    }
    AvGetScreens().AvOverlaysShow();
    // A map name label held back for the cinematic is shown now. The request is cleared even if
    // the guild hall flag keeps the label from showing here, so the next cinematic does not find
    // it again.
    if (flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC) {
        flags &= ~GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL))
            GmHudGetScreens().LabelShowMapName(frame);
    }
}

// The camera changes mode for observers too, but the darkened screen and the played file are for a
// player's own death only. The colour is black (0) at strength 0.4.
void OnDied(FrameId, void*, void*) {
    GmCamGetScreens().GmCamSetMode(1, 1);
    if (MissionCliGetScreens().MissionCliIsObserver())
        return;
    PostProcGetScreens().PostProcFadeIn(4);
    PostProcGetScreens().PostProcSetEffectColor(0.4f, 0, 1);
    GmViewMsgPlayFile(265625, 0x41);
}

// Ends the camera mode OnDied began. This and the autorun stop come before the observer test and
// so happen for everyone; the screen fades back only for those it was darkened for.
void OnRevived(FrameId, void*, void*) {
    GmCamGetScreens().GmCamSetMode(1, 0);
    GmWalkGetScreens().WalkStopAutorun();
    if (MissionCliGetScreens().MissionCliIsObserver())
        return;
    PostProcGetScreens().PostProcFadeOut(1);
    GmViewMsgPlayFile(265626, 0x41);
}

}   // namespace

// The screen effect presets: {a0, a1, b0, b1, b2, c, colour}.
struct GmScreenEffect {
    // The letters group the values by the call they go to: a to PostProcSetEffectA, b to
    // PostProcSetDistortion, c with the colour to PostProcSetEffectColor.
    float a0, a1, b0, b1, b2, c;
    uint32_t rgb;
};
// The position of a row is the index the message carries, so rows must not be reordered.
// OnScreenEffect takes its bound from the size of this array.
static const GmScreenEffect s_screenEffects[9] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2, 0.75f, 0x005CFF},
    {0.8f, 1.02f, 0.04f, 0.75757f, 1, 0, 0xFFFFFF},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1, 0x439500},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1, 0x7878FC},
    {0.8f, 1.02f, 0.04f, 1.2f, 2, 1, 0x1CF0F8},
    {0.9f, 1.04f, 0.04f, 0.75757f, 1, 0, 0xFFFFFF},
    {0.7f, 1.04f, 0.02f, 1.6f, 1, 0.75f, 0x125FED},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1, 0x439500},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1, 0x7878FC},
};

// The index is not checked here, so each caller has to keep it inside the table, as OnScreenEffect
// does.
void GmViewApplyScreenEffect(uint32_t index, float strength) {
    const GmScreenEffect& e = s_screenEffects[index];
    PostProcScreens& postProc = PostProcGetScreens();
    // The second value is neutral at 1 and not at 0, so only its distance from 1 is scaled. Preset
    // 1 at strength 0.5 gives 0.8 * 0.5 = 0.4 and 1 + 0.02 * 0.5 = 1.01.
    postProc.PostProcSetEffectA(e.a0 * strength, 1 + (e.a1 - 1) * strength);
    postProc.PostProcSetEffectColor(e.c * strength, e.rgb, 1);
    // Only the first distortion value follows the strength; the other two are passed on as the
    // preset has them.
    postProc.PostProcSetDistortion(e.b0 * strength, e.b1, e.b2);
    postProc.PostProcFadeIn(1);
}

namespace {

void OnScreenEffect(FrameId, void* payload, void*) {
    const CharCliMsgScaled* effect = FrameBroadcastRead<UI_MSG_SERVER_VALUE_SCALED>(payload);
    const uint32_t index = effect->index;
    const float strength = effect->strength;
    // The index comes from the payload, so one past the table is dropped here before it can be
    // used to read a preset.
    if (!PostProcGetScreens().PostProcGetSetting() || index >= std::size(s_screenEffects))
        return;
    // Strength 0 is the request to end the effect: it fades out and the preset is not applied.
    if (strength == 0) {
        PostProcGetScreens().PostProcFadeOut(1);
        return;
    }
    // Preset 0 takes the strength as it is, the others its square, which softens weak effects: 0.5
    // stays 0.5 for preset 0 and becomes 0.25 for preset 3, while 1 is the same for both.
    GmViewApplyScreenEffect(index, index ? strength * strength : strength);
}

// ---- Selection ----

// The trade button offers a trade with another player's character that is not hostile, unless
// a trade is already in progress.
void UpdateTradeButton(FrameId frame, uint32_t agent) {
    const FrameId button = FrameGetChild(frame, CONTROL_BTN_TRADE);
    if (!button)
        return;
    const FrameId trade = DialogGetFrame(frame, DLG_TRADE);
    // An open trade window alone does not count as trading; the window is asked, and only a
    // nonzero answer does.
    const bool trading = trade && FrameMsgSend(trade, GM_VIEW_CHILD_MSG_QUERY, nullptr, nullptr);
    // The order matters: agent 0 and agents without a view drop out before the calls that look
    // them up. The result is passed on when false as well, which withdraws an offer made for the
    // previous target.
    const bool otherPlayer = agent && AvGetScreens().AvValidate(agent) &&
                             AvGetScreens().AvCharGetPlayerId(agent) &&
                             agent != CharCliGetScreens().CharCliAgentGetControlled() &&
                             CharCliGetScreens().CharCliAgentGetAllegiance(agent) != 3;
    GmViewOfferTrade(frame, !trading && otherPlayer);
}

void OnTargetChanged(FrameId frame, void* payload, void*) {
    const AvMsgSelection* selection = FrameBroadcastRead<AV_MSG_SELECTION>(payload);
    const uint32_t agent = selection->target;
    // Done for every selection message, even if the target is the same, since a trade may have
    // begun or ended since the last one.
    UpdateTradeButton(frame, agent);
    if (selection->targetChanged) {
        GmMsgsFlags() &= ~GM_VIEW_FLAG_MOUSE_MOVED;
        AvGetScreens().AvSelectSetHighlight(agent);
    }
    if (selection->manualChanged)
        GmCamGetScreens().GmCamSetSecondAgent(0);
    // In examine mode a game master's new selection is sent as a chat command, for agent 1234 as
    // "/.examine 1234". The text takes at most 20 characters and the terminator, as a 32-bit
    // number has up to 10 digits, so 50 is ample.
    if ((GmMsgsFlags() & GM_VIEW_FLAG_EXAMINE) && MissionCliGetScreens().MissionCliIsGameMaster() &&
        agent) {
        char16_t line[50];
        StrPrintf(line, std::size(line), u"/.examine %u", agent);
        CommCliGetScreens().CommCliSendLine(line, 0);
    }
}

void OnSelectAgent(FrameId, void* payload, void*) {
    GmViewGetScreens().GmViewSelectAgent(*FrameBroadcastRead<GM_MSG_SELECT_AGENT>(payload));
}

void OnSelectPlayer(FrameId, void* payload, void*) {
    GmViewGetScreens().GmViewSelectPlayer(*FrameBroadcastRead<GM_MSG_SELECT_PLAYER>(payload));
}

void OnHoverName(FrameId, void* payload, void*) {
    const uint32_t agent = FrameBroadcastRead<GM_MSG_HOVER_NAME>(payload);
    // Agent 0 means the pointer left the name. Only the flag is dropped; the highlight is left as
    // it stands.
    if (!agent) {
        GmMsgsFlags() &= ~GM_VIEW_FLAG_HOVER_FORCED;
        return;
    }
    GmMsgsFlags() |= GM_VIEW_FLAG_HOVER_FORCED;
    AvGetScreens().AvSelectSetHighlight(agent);
}

void OnCharReset(FrameId frame, void*, void*) {
    // The NPC windows stay open if the manual selection is still the NPC the view last recorded as
    // partner. Walking stops in either case.
    if (AvGetScreens().AvSelectGetManual() != GmViewMsgNpcPartner())
        GmViewGetScreens().DialogCloseNpcInteract(frame);
    GmWalkGetScreens().WalkStop();
}

void OnControlled(FrameId, void* payload, void*) {
    GmWalkGetScreens().WalkSetPlayer(FrameBroadcastRead<UI_MSG_CHAR_CONTROLLED>(payload));
}

// A row's handler is not told which message it answers, so each message gets its own instance with
// the id built in. The id also selects the payload type, and the cast brings the agent to one type
// for all three.
template <uint32_t ID>
void Floater(FrameId frame, void* payload, void*) {
    OnFloater(frame, ID, uint32_t(FrameBroadcastRead<ID>(payload)->agent), payload);
}
// The rows serve both the registration and the dispatch in GmViewMsg.cpp, so a new row is enough
// to have a message registered and answered, save for the ids registration skips. FindRow takes
// the first match and searches this table first, so a message listed again in another table would
// be answered here.
const GmViewMsgRow s_agentRows[] = {
    {AV_MSG_VIEW_CREATED, OnViewCreated},
    {AV_MSG_VIEW_DESTROYED, OnViewRemoved},
    {AV_MSG_STATUS, OnTextState},
    {UI_MSG_AGENT_TEXT, OnNpcLine},
    {AV_MSG_TEXT, Floater<AV_MSG_TEXT>},
    {AV_MSG_FLOAT_TEXT_END, OnFloaterEnd},
    {AV_MSG_NUMBER, Floater<AV_MSG_NUMBER>},
    {AV_MSG_NUMBER_MODEL_END, OnFloaterEnd},
    {AV_MSG_EFFECT_TEXT, Floater<AV_MSG_EFFECT_TEXT>},
    {AV_MSG_TEXT_MODEL_END, OnFloaterEnd},
    {UI_MSG_AGENT_SAYS, OnMonologue},
    {UI_MSG_MONOLOGUE_END, OnMonologueEnd},
    {AV_MSG_TAG_ADDED, OnMarker},
    {AV_MSG_TAG_REMOVED, OnMarkerEnd},
    {AV_MSG_TAG_CHANGED, OnMarkerChange},
    {AV_MSG_SELECTION, OnTargetChanged},
    {UI_MSG_CHAR_CONTROLLED, OnControlled},
    {AV_MSG_FOCUS, OnFocusAgent},
    {UI_MSG_SERVER_VALUE_SCALED, OnScreenEffect},
    {UI_MSG_GROUP_CHANGED, OnGroupChanged},
    {UI_MSG_CHAR_STOPPED, OnCharReset},
    {UI_MSG_BUFF_TARGET_ADDED, OnBuffAdded},
    {UI_MSG_BUFF_TARGET_REMOVED, OnBuffRemoved},
    {UI_MSG_CINE_CAMERA_QUERY, OnCameraQuery},
    {AV_MSG_FOCUS_MARKER, OnMarkerFocus},
    {UI_MSG_VIEW_POINT, OnShake},
    {UI_MSG_CINE_SHAKE_SMOOTH, OnShakeSmooth},
    {AV_MSG_SHAKE, OnShakeAgent},
    {UI_MSG_VIEW_PLACE, OnShakePoint},
    {UI_MSG_CINE_BEGIN, OnCinematicStart},
    {UI_MSG_CINE_END, OnCinematicEnd},
    {UI_MSG_CHAR_CHAT_LINE, OnSpeechLine},
    {UI_MSG_CHAR_CHAT_PLAYER_LINE, OnPlayerLine},
    {AV_MSG_DYING_SHOWN, OnDied},
    {AV_MSG_RISEN, OnRevived},
    {GM_MSG_SELECT_AGENT, OnSelectAgent},
    {GM_MSG_SELECT_PLAYER, OnSelectPlayer},
    {GM_MSG_HOVER_NAME, OnHoverName},
};

}   // namespace

// The result points at the static array and stays valid for the whole run. The table list in
// GmViewMsg.cpp calls this during its own initialization, which works because the rows hold only
// constants and function addresses.
GmViewMsgRows GmViewMsgAgentRows() {
    return {s_agentRows, std::size(s_agentRows)};
}
