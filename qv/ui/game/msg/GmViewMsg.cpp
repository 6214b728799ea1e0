// The game view's answers to the UI broadcasts of the client modules and the windows: floating
// dialogs, texts over agents, camera changes, selection, notices and HUD queues. Every payload
// comes from another module; those that carry the server's values (hero AI modes, account
// features, agent ids) are checked here, as the server's data never ends the program.
#include "qv/ui/game/view/GmViewInt.h"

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

namespace {

// UI message ids (0x10000000 + n) as the game view reads them.
enum : uint32_t {
    MSG_ACCOUNT_FEATURE = 0x10000001,
    MSG_VIEW_CREATED = 0x10000007,
    MSG_VIEW_REMOVED = 0x10000008,
    MSG_TEXT_STATE = 0x10000009,
    MSG_NPC_LINE = 0x1000000c,
    MSG_FLOAT_TEXT = 0x1000000d,
    MSG_FLOAT_TEXT_END = 0x1000000e,
    MSG_NUMBER_MODEL = 0x1000000f,
    MSG_NUMBER_MODEL_END = 0x10000010,
    MSG_TEXT_MODEL = 0x10000011,
    MSG_TEXT_MODEL_END = 0x10000012,
    MSG_ANIM_MONITOR = 0x10000015,
    MSG_MONOLOGUE = 0x10000017,
    MSG_MONOLOGUE_END = 0x10000018,
    MSG_MARKER = 0x10000019,
    MSG_MARKER_END = 0x1000001a,
    MSG_MARKER_CHANGE = 0x1000001b,
    MSG_MARKER_UPDATE = 0x1000001c,
    MSG_TARGET_CHANGED = 0x10000020,
    MSG_CONTROLLED = 0x10000021,
    MSG_FOCUS_AGENT = 0x10000022,
    MSG_SKILL_CANCELED = 0x10000023,
    MSG_SKILL_WARMUP = 0x10000027,
    MSG_ANNOUNCEMENT = 0x10000028,
    MSG_MAP_LABEL = 0x10000029,
    MSG_SCREEN_EFFECT = 0x10000034,
    MSG_HERO_ACTIVATED = 0x10000038,
    MSG_HERO_AI_MODE = 0x1000003a,
    MSG_INV_ACCOUNT = 0x10000040,
    MSG_AUTO_TOURN = 0x10000041,
    MSG_FEAT_BOARD = 0x10000042,
    MSG_HAIR_STYLE = 0x10000043,
    MSG_MERCENARY_ROSTER = 0x10000044,
    MSG_GROUP_CHANGED = 0x10000048,
    MSG_CHAR_RESET = 0x1000004f,
    MSG_SKILL_CAPTURE = 0x10000052,
    MSG_BUFF_ADDED = 0x10000055,
    MSG_BUFF_REMOVED = 0x10000057,
    MSG_STATISTIC = 0x10000066,
    MSG_VOTE = 0x1000006d,
    MSG_CAMERA_QUERY = 0x1000006e,
    MSG_MARKER_FOCUS = 0x1000006f,
    MSG_SHAKE = 0x10000070,
    MSG_SHAKE_SMOOTH = 0x10000071,
    MSG_SHAKE_AGENT = 0x10000072,
    MSG_SHAKE_POINT = 0x10000073,
    MSG_CINEMATIC_START = 0x10000075,
    MSG_CINEMATIC_END = 0x10000079,
    MSG_DISPLAY_LINE = 0x1000007e,
    MSG_SPEECH_LINE = 0x1000007f,
    VIEW_MSG_PLAYER_LINE = 0x10000081,
    MSG_PLAYER_FLAGS = 0x1000008a,
    MSG_DIED = 0x1000008b,
    MSG_REVIVED = 0x1000008c,
    MSG_WHISPER_NAME = 0x10000090,
    MSG_NOTIFY_TEXT = 0x100000a0,
    MSG_GADGET_DIALOG = 0x100000a2,
    MSG_SKILL_PLACE = 0x100000a3,
    MSG_NPC_INTERACT = 0x100000a4,
    MSG_SELECT_AGENT = 0x100000b1,
    MSG_SELECT_PLAYER = 0x100000b2,
    MSG_GUILD_HALL_A = 0x100000c9,
    MSG_GUILD_HALL_B = 0x100000ca,
    MSG_GUILD_INVITE = 0x100000d3,
    MSG_HINT = 0x100000df,
    MSG_HINT_WITHDRAW = 0x100000e0,
    MSG_BAG_ADDED = 0x100000e1,
    MSG_PARTY_CHANGED = 0x10000112,
    MSG_PARTY_NOTICE = 0x10000117,
    MSG_PARTY_WINDOW_CHOICE = 0x10000129,
    VIEW_MSG_PREF_FLAG = 0x1000013f,
    MSG_TRADE_START = 0x10000160,
    MSG_AUTO_TOURN_TOGGLE = 0x1000016a,
    MSG_PARTY_BATTLE_KIND = 0x10000187,
    MSG_DECK_BUILDER = 0x1000018d,
    MSG_DYE = 0x10000190,
    VIEW_MSG_EXAMINE = 0x10000191,
    VIEW_MSG_EXAMINE_MODE = 0x10000192,
    MSG_HAIR_STYLE_CHAT = 0x10000193,
    MSG_HELP_GUIDE = 0x10000196,
    MSG_ACTIONS_SUPPRESSED = 0x1000019b,
    MSG_PARTY_BATTLE = 0x100001a3,
    MSG_PARTY_SEARCH_TOGGLE = 0x100001a8,
    MSG_TEMPLATE_CLOSE = 0x100001b4,
    MSG_TEMPLATE_QUERY = 0x100001b5,
    MSG_TEMPLATE_MANAGE = 0x100001b7,
    MSG_HOVER_NAME = 0x10000185,
    MSG_OVERLAY = 0x1000001f,
    MSG_VENDOR = 0x100000b3,
    MSG_UNLOCK_HERO = 0x100000bc,
    MSG_UNLOCK_PVP = 0x100000be,
    MSG_UNLOCK_MISSION = 0x100000c0,
    MSG_UNLOCK_SKILL = 0x100000c1,
    MSG_QUEST_COMPLETE_FIRST = 0x10000150,
    MSG_QUEST_COMPLETE_LAST = 0x10000154,
    MSG_PARTY_ENTRY = 0x1000012e,
    MSG_PARTY_SEARCH_CLOSED = 0x10000128,
    MSG_TEMPLATE_LOAD = 0x100001b6,
    MSG_TEMPLATE_SAVE = 0x100001b8,
    MSG_TEMPLATE_CODE = 0x100001b9,
    MSG_TRADE_WITH_AGENT = 0x100001a0,
    MSG_PARTY_ENTRY_STATE = 0x10000116,
    MSG_PLAYER_JOINED = 0x10000121,
    MSG_HERO_REMOVED = 0x1000011d,
    MSG_COMMANDER_CLOSE = 0x10000197,
    MSG_COMMANDER_OPEN = 0x10000198,
    MSG_COMMANDER_TOGGLE = 0x10000199,
    MSG_PET_CLOSE = 0x100001aa,
    MSG_PET_QUERY = 0x100001ac,
    MSG_PET_OPEN = 0x100001ad,
    MSG_PET_TOGGLE = 0x100001af,
    VIEW_MSG_QUEST_ADDED = 0x10000149,
    MSG_ATTRIB_REMOVED = 0x1000002d,
    MSG_ATTRIB_CHANGED = 0x10000030,
    MSG_USE_ITEM_ON_AGENT = 0x1000019d,
    MSG_MOVE_ITEM = 0x1000019e,
    MSG_SKILL_TOME = 0x10000101,
    MSG_UPGRADE_DONE = 0x10000108,
    MSG_SALVAGE_DONE = 0x100000fc,
    MSG_DISTRICT = 0x100000c3,
    MSG_UPGRADE_BEGIN = 0x100001a1,
    MSG_UPGRADE_SELECTED = 0x10000106,
    MSG_UPGRADE_READY = 0x10000107,
    MSG_SALVAGE_TOOL = 0x10000100,
    MSG_SALVAGE_START = 0x100000fb,
    MSG_SALVAGE_CANCELLED = 0x100000fe,
    MSG_SALVAGE_ENDED = 0x100000ff,
    MSG_ITEM_CHANGED = 0x100000ef,
    MSG_ITEM_REMOVED = 0x100000f7,
    MSG_ITEM_ICON_A = 0x10000104,
    MSG_ITEM_ICON_B = 0x10000105,
    MSG_SCORE_SUMMARY = 0x10000158,
    MSG_BOOK = 0x100000f2,
    MSG_PICKED_UP = 0x100000f4,
    MSG_REDIRECT = 0x1000012d,
    MSG_CREDITS = 0x1000016b,
    MSG_CREDITS_ROLL = 0x10000097,
    MSG_SEARCH_REQUEST = 0x10000135,
    MSG_HERO_ADDED = 0x1000011c,
};

// Frame messages the view sends its children.
enum : uint32_t {
    CHILD_MSG_PARAM = 70,
    CHILD_MSG_QUERY = 71,
    CHILD_MSG_BAG = 72,
    CHILD_MSG_QUEUE_WITHDRAW = 74,
    CHILD_MSG_QUEUE_ADD = 75,
    CHILD_MSG_QUEUE_HAS = 77,
};

// Account features and the hero AI modes the server may name.
constexpr uint32_t ACCOUNT_FEATURES = 132;
constexpr uint32_t HERO_AI_MODES = 3;
constexpr float SHAKE_FADE_PER_UNIT = 0.0032f;

const GmMsgsWorld& MsgW() {
    return GmMsgsGetWorld();
}

uint32_t Word(const void* payload, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

float Float(const void* payload, uint32_t index) {
    float value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

bool IsGameMapWithFlag(uint32_t flag) {
    return MsgW().MissionCliGetMap() == 1 && (MsgW().MissionCliGetMapFlags() & flag);
}

void DestroyIfAny(FrameId frame) {
    if (frame)
        FrameDestroy(frame);
}

// The agent of the last NPC conversation, the upgrade under way {A, B, C, D} and the salvage
// tool {first, second}; they live with the view.
uint32_t s_lastNpcPartner;
struct {
    uint32_t a, b, c, d;
} s_upgrade;
uint32_t s_salvageTool[2];

// ---- Agent texts, speech and tags ----

void OnViewCreated(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameMsgValue(payload);
    if (const uint32_t player = MsgW().AvCharGetPlayerId(agent))
        MsgW().GmViewShowPartyTag(frame, player);
}

void OnGroupChanged(FrameId frame, void* payload, void*) {
    MsgW().GmViewShowPartyTag(frame, FrameMsgValue(payload));
}

void OnTextState(FrameId frame, void* payload, void*) {
    const uint32_t agent = Word(payload, 0);
    if (int32_t(Word(payload, 2)) >= 0 || agent >= GM_VIEW_AGENT_RANGE)
        return;
    if (FrameId marker = FrameGetChild(frame, CONTROL_AGENT_MARKER_BASE + agent))
        FrameMsgSend(marker, MSG_TEXT_STATE, payload, nullptr);
}

void OnNpcLine(FrameId frame, void* payload, void*) {
    const auto* line = static_cast<const CharCliAgentText*>(payload);
    const uint32_t code = line->value ? CONTROL_NPC_DIALOGUE_1 : CONTROL_NPC_DIALOGUE_2;
    const GmViewState* state = GmViewGetState();
    if (state->hideMasks[code] & (1u << SHOW_TYPE_CUSTOMIZE)) {
        UiMsgChatLine bubble = {11, line->text, line->name, line->agent, 0};
        FrameMsgBroadcast(MSG_SPEECH_LINE, &bubble, nullptr);
        return;
    }
    // An observer has no dialogue queues, yet the server may still send NPC lines.
    const FrameId queue = FrameGetChild(frame, code);
    if (!queue)
        return;
    UiFrameQueueEntry entry = {code == CONTROL_NPC_DIALOGUE_1 ? 0u : 0x1000u, line->agent,
                               NpcDialogueEntryProc, payload};
    FrameMsgSend(queue, CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

FFrameProc FloaterProc(uint32_t msgId) {
    switch (msgId) {
        case MSG_FLOAT_TEXT:
            return AtFloatProc;
        case MSG_NUMBER_MODEL:
            return AtModelNumberProc;
        default:
            return AtModelTextProc;
    }
}

void OnFloater(FrameId frame, uint32_t msgId, void* payload) {
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_FLOATER_BASE, Word(payload, 0), FloaterProc(msgId),
                           0, -7, payload);
}

void OnFloaterEnd(FrameId frame, void* payload, void*) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_FLOATER_BASE, FrameMsgValue(payload));
}

void OnMonologue(FrameId frame, void* payload, void*) {
    const auto* says = static_cast<const CharCliAgentSays*>(payload);
    MsgW().GmViewShowSpeech(frame, {says->agent, says->text, says->zero[0], says->zero[1]});
}

void OnMonologueEnd(FrameId frame, void* payload, void*) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_SPEECH_BASE, FrameMsgValue(payload));
}

void OnMarker(FrameId frame, void* payload, void*) {
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_MARKER_BASE, Word(payload, 0), AtNameProc, 256, 0,
                           payload);
}

void OnMarkerEnd(FrameId frame, void* payload, void*) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_MARKER_BASE, FrameMsgValue(payload));
}

void OnMarkerChange(FrameId frame, void* payload, void*) {
    const uint32_t agent = Word(payload, 0);
    if (agent >= GM_VIEW_AGENT_RANGE)
        return;
    if (FrameId marker = FrameGetChild(frame, CONTROL_AGENT_MARKER_BASE + agent))
        FrameMsgSend(marker, MSG_MARKER_UPDATE, payload, nullptr);
}

// Chat lines of the nearby channels float over the speaker too, except in game maps that ask
// for silence over heads (map flag 0x40000).
bool SpeechBubblesAllowed(uint32_t commType, bool players) {
    const bool channel = commType == 1 || commType == 11 || (players && commType == 3);
    return channel && !IsGameMapWithFlag(0x40000);
}

void OnSpeechLine(FrameId frame, void* payload, void*) {
    const auto* line = static_cast<const UiMsgChatLine*>(payload);
    if (line->reserved || !SpeechBubblesAllowed(line->channel, false))
        return;
    MsgW().GmViewShowSpeech(frame, {line->agent, line->line, 3000, 0});
}

void OnPlayerLine(FrameId frame, void* payload, void*) {
    const auto* line = static_cast<const UiMsgChatPlayerLine*>(payload);
    if (!SpeechBubblesAllowed(line->channel, true))
        return;
    if (const uint32_t agent = MsgW().CharCliPlayerGetAgent(line->playerId))
        MsgW().GmViewShowSpeech(frame, {agent, line->line, 3000, 1});
}

// ---- Camera ----

void OnViewRemoved(FrameId, void* payload, void*) {
    MsgW().GmCamAgentRemoved(FrameMsgValue(payload));
}

void OnFocusAgent(FrameId, void* payload, void*) {
    MsgW().GmCamSetAgent(FrameMsgValue(payload));
}

void OnBuffAdded(FrameId, void* payload, void*) {
    struct Added {
        uint32_t agent;
        const CharCliBuffTarget* buff;
    };
    const auto* added = static_cast<const Added*>(payload);
    if (added->agent != MsgW().CharCliAgentGetControlled() || !added->buff)
        return;
    MsgW().GmCamBuffAdd({added->buff->skill, added->buff->value, added->buff->BuffId});
}

void OnBuffRemoved(FrameId, void* payload, void*) {
    MsgW().GmCamBuffRemove(FrameMsgValue(payload));
}

void OnCameraQuery(FrameId, void* payload, void*) {
    struct Query {
        Vector3* eye;
        Vector3* target;
        float* fov;
    };
    const auto* query = static_cast<const Query*>(payload);
    MsgW().GmCamGetView(query->eye, query->target, query->fov);
}

void OnMarkerFocus(FrameId, void* payload, void*) {
    if (payload)
        MsgW().GmCamSetMarker(Word(payload, 0));
}

void OnShake(FrameId, void* payload, void*) {
    MsgW().GmCamShake(Float(payload, 0), Float(payload, 1));
}

void OnShakeSmooth(FrameId, void* payload, void*) {
    MsgW().GmCamShakeSmooth(Float(payload, 0), Float(payload, 1), Float(payload, 2));
}

// A shake felt less the farther the focus agent stands from its source.
void ShakeFaded(float amplitude, float seconds, float distance) {
    const float faded = amplitude - distance * SHAKE_FADE_PER_UNIT;
    if (faded > 0)
        MsgW().GmCamShake(faded, seconds);
}

void OnShakeAgent(FrameId, void* payload, void*) {
    const uint32_t source = Word(payload, 2);
    const uint32_t focus = MsgW().AvGetFocusAgent();
    if (!MsgW().AvValidate(source) || !focus || !MsgW().AvValidate(focus))
        return;
    Vector3 from, to;
    MsgW().AvGetPosition(&from, source);
    MsgW().AvGetPosition(&to, focus);
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    ShakeFaded(Float(payload, 0), Float(payload, 1), std::sqrt(dx * dx + dy * dy + dz * dz));
}

void OnShakePoint(FrameId, void* payload, void*) {
    const uint32_t focus = MsgW().AvGetFocusAgent();
    if (!focus || !MsgW().AvValidate(focus))
        return;
    Vector3 at;
    MsgW().AvGetPosition(&at, focus);
    const float dx = Float(payload, 2) - at.x, dy = Float(payload, 3) - at.y;
    ShakeFaded(Float(payload, 0), Float(payload, 1), std::sqrt(dx * dx + dy * dy));
}

void OnCinematicStart(FrameId frame, void*, void*) {
    uint32_t& flags = GmMsgsFlags();
    if (flags & GM_VIEW_FLAG_CINEMATIC_PENDING) {
        flags &= ~GM_VIEW_FLAG_CINEMATIC_PENDING;
        FrameInvalidateLayout(frame);
    }
    MsgW().GmCamSetMode(0, 1);
    FrameMsgUnregister(frame, MSG_MONOLOGUE);
    MsgW().WalkStopAutorun();
    MsgW().GmViewShowGroup(frame, SHOW_TYPE_CINEMATIC, false);
    MsgW().AvOverlaysHide();
    MsgW().LabelRemoveAll();
}

void OnCinematicEnd(FrameId frame, void*, void*) {
    uint32_t& flags = GmMsgsFlags();
    MsgW().GmCamSetMode(0, 0);
    FrameMsgRegister(frame, MSG_MONOLOGUE);
    MsgW().GmViewShowGroup(frame, SHOW_TYPE_CINEMATIC, true);
    if (!(flags & GM_VIEW_FLAG_MATCH_CREATED)) {
        MsgW().MatchCreate(frame);
        flags |= GM_VIEW_FLAG_MATCH_CREATED;
    }
    MsgW().AvOverlaysShow();
    if (flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC) {
        flags &= ~GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL))
            MsgW().LabelShowMapName(frame);
    }
}

void OnDied(FrameId, void*, void*) {
    MsgW().GmCamSetMode(1, 1);
    if (MsgW().MissionCliIsObserver())
        return;
    MsgW().PostProcFadeIn(4);
    MsgW().PostProcSetEffectColor(0.4f, 0, 1);
    MsgW().SoundPlayFile(265625, 0x41);
}

void OnRevived(FrameId, void*, void*) {
    MsgW().GmCamSetMode(1, 0);
    MsgW().WalkStopAutorun();
    if (MsgW().MissionCliIsObserver())
        return;
    MsgW().PostProcFadeOut(1);
    MsgW().SoundPlayFile(265626, 0x41);
}

}   // namespace

// The screen effect presets: {a0, a1, b0, b1, b2, c, colour}.
struct GmScreenEffect {
    float a0, a1, b0, b1, b2, c;
    uint32_t rgb;
};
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

void GmViewApplyScreenEffect(uint32_t index, float strength) {
    const GmScreenEffect& e = s_screenEffects[index];
    const GmMsgsWorld& w = GmMsgsGetWorld();
    w.PostProcSetEffectA(e.a0 * strength, 1 + (e.a1 - 1) * strength);
    w.PostProcSetEffectColor(e.c * strength, e.rgb, 1);
    w.PostProcSetDistortion(e.b0 * strength, e.b1, e.b2);
    w.PostProcFadeIn(1);
}

namespace {

void OnScreenEffect(FrameId, void* payload, void*) {
    const uint32_t index = Word(payload, 0);
    const float strength = Float(payload, 1);
    if (!MsgW().PostProcGetSetting() || index >= std::size(s_screenEffects))
        return;
    if (strength == 0) {
        MsgW().PostProcFadeOut(1);
        return;
    }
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
    const bool trading = trade && FrameMsgSend(trade, CHILD_MSG_QUERY, nullptr, nullptr);
    const bool otherPlayer = agent && MsgW().AvValidate(agent) && MsgW().AvCharGetPlayerId(agent) &&
                             agent != MsgW().CharCliAgentGetControlled() &&
                             MsgW().AvCharGetAllegiance(agent) != 3;
    GmViewOfferTrade(frame, !trading && otherPlayer);
}

void OnTargetChanged(FrameId frame, void* payload, void*) {
    const uint32_t agent = Word(payload, 0);
    UpdateTradeButton(frame, agent);
    if (Word(payload, 1)) {
        GmMsgsFlags() &= ~GM_VIEW_FLAG_MOUSE_MOVED;
        MsgW().AvSelectSetHighlight(agent);
    }
    if (Word(payload, 5))
        MsgW().GmCamSetSecondAgent(0);
    if ((GmMsgsFlags() & GM_VIEW_FLAG_EXAMINE) && MsgW().MissionCliIsGameMaster() && agent) {
        char16_t line[50];
        StrPrintf(line, std::size(line), u"/.examine %u", agent);
        MsgW().CommCliSendChat(line);
    }
}

void OnSelectAgent(FrameId, void* payload, void*) {
    MsgW().GmViewSelectAgent(*static_cast<const UiMsgGameSelect*>(payload));
}

void OnSelectPlayer(FrameId, void* payload, void*) {
    MsgW().GmViewSelectPlayer(*static_cast<const UiMsgGameSelect*>(payload));
}

void OnHoverName(FrameId, void* payload, void*) {
    const uint32_t agent = FrameMsgValue(payload);
    if (!agent) {
        GmMsgsFlags() &= ~GM_VIEW_FLAG_HOVER_FORCED;
        return;
    }
    GmMsgsFlags() |= GM_VIEW_FLAG_HOVER_FORCED;
    MsgW().AvSelectSetHighlight(agent);
}

void OnCharReset(FrameId frame, void*, void*) {
    if (MsgW().AvSelectGetManual() != s_lastNpcPartner)
        MsgW().DialogCloseNpcInteract(frame);
    MsgW().WalkStop();
}

void OnControlled(FrameId, void* payload, void*) {
    MsgW().WalkSetPlayer(FrameMsgValue(payload));
}

// ---- Floating dialogs ----

// Messages that only open a dialog with their payload.
struct DialogRow {
    uint32_t msgId;
    uint32_t dialog;
    bool recreate;      // an open one goes first
    bool withPayload;   // the payload becomes the dialog's parameter
};
const DialogRow s_dialogRows[] = {
    {MSG_ANNOUNCEMENT, GM_DLG_ANNOUNCEMENT, true, true},
    {MSG_INV_ACCOUNT, GM_DLG_INV_ACCOUNT, true, true},
    {MSG_AUTO_TOURN, GM_DLG_AUTO_TOURN, false, true},
    {MSG_HAIR_STYLE, GM_DLG_HAIR_STYLE, false, false},
    {MSG_HAIR_STYLE_CHAT, GM_DLG_HAIR_STYLE, false, false},
    {MSG_MERCENARY_ROSTER, GM_DLG_MERCENARY_ROSTER, false, false},
    {MSG_SKILL_CAPTURE, GM_DLG_SKILL_CAPTURE, true, true},
    {MSG_DYE, GM_DLG_DYE, false, true},
    {MSG_HELP_GUIDE, GM_DLG_HELP_GUIDE, false, false},
};

void OnDialogRow(FrameId frame, uint32_t msgId, void* payload) {
    for (const DialogRow& row : s_dialogRows) {
        if (row.msgId != msgId)
            continue;
        if (row.recreate)
            DestroyIfAny(DialogGetFrame(frame, row.dialog));
        MsgW().DialogShow(frame, row.dialog, true, row.withPayload ? payload : nullptr);
        return;
    }
}

void OnFeatBoard(FrameId frame, void* payload, void*) {
    if (DialogGetFrame(frame, GM_DLG_FEAT_BOARD))
        return;
    if (FrameId board = MsgW().DialogShow(frame, GM_DLG_FEAT_BOARD, true, nullptr))
        FrameMsgSend(board, MSG_FEAT_BOARD, payload, nullptr);
}

// Statistic 9 reaching 2 opens the deck builder, except on map 212 and in silent game maps.
void OnStatistic(FrameId frame, void* payload, void*) {
    if (FrameMsgValue(payload) != 9 || MsgW().CharCliGetStat(9) != 2)
        return;
    if (MsgW().MissionCliGetMapId() == 212 || (MsgW().MissionCliGetMapFlags() & 0x40000))
        return;
    MsgW().DialogShow(frame, GM_DLG_DECK_BUILDER, true, nullptr);
}

void OnVote(FrameId frame, void* payload, void*) {
    const uint32_t words[2] = {Word(payload, 0), Word(payload, 1)};
    MsgW().DialogShow(frame, GM_DLG_VOTE, true, words);
}

void OnSkillPlace(FrameId frame, void* payload, void*) {
    MsgW().DialogCloseNpcInteract(frame);
    MsgW().DialogShow(frame, GM_DLG_SKILL_PLACE, true, payload);
    s_lastNpcPartner =
        Word(payload, 1);   // {skill, agent, known}, as the character client sends it
}

void OnNpcInteract(FrameId frame, void* payload, void*) {
    struct Interaction {
        uint32_t kind;
        uint32_t agent;
        const char16_t* text;
    };
    const auto* interaction = static_cast<const Interaction*>(payload);
    if (!interaction->text || !interaction->text[0]) {
        DestroyIfAny(DialogGetFrame(frame, DLG_NPC_INTERACT));
        return;
    }
    MsgW().DialogCloseNpcInteract(frame);
    MsgW().DialogShow(frame, DLG_NPC_INTERACT, true, payload);
    s_lastNpcPartner = interaction->agent;
}

void OnPartyBattleKind(FrameId frame, void* payload, void*) {
    if (FrameId tourn = MsgW().DialogShow(frame, GM_DLG_AUTO_TOURN, true, nullptr))
        FrameMsgSend(tourn, CHILD_MSG_PARAM, payload, nullptr);
}

void OnDeckBuilder(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameMsgValue(payload);
    MsgW().DialogToggle(frame, GM_DLG_DECK_BUILDER, &agent);
}

void OnAutoTournToggle(FrameId frame, void*, void*) {
    MsgW().DialogToggle(frame, GM_DLG_AUTO_TOURN, nullptr);
}

void OnPartySearchToggle(FrameId frame, void*, void*) {
    MsgW().DialogToggle(frame, GM_DLG_PARTY_SEARCH, nullptr);
}

void OnTemplateClose(FrameId frame, void* payload, void*) {
    const uint32_t kind = FrameMsgValue(payload);
    ASSERT(kind < 7);   // the template windows name their own kinds
    const FrameId dialog = DialogGetFrame(frame, DialogFromTemplateKind(kind));
    ASSERT_TEXT(dialog, "DialogGetFrame(frame, dialog)");
    MsgW().DialogShow(frame, DialogFromTemplateKind(kind), false, nullptr);
}

void OnTemplateQuery(FrameId frame, void* payload, void* out) {
    const uint32_t kind = FrameMsgValue(payload);
    ASSERT_TEXT(out, "isShown");
    ASSERT(kind < 7);
    *static_cast<uint32_t*>(out) = DialogGetFrame(frame, DialogFromTemplateKind(kind)) ? 1 : 0;
}

void OnTemplateManage(FrameId frame, void* payload, void*) {
    ASSERT_TEXT(!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE),
                "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
    MsgW().DialogShow(frame, DLG_TEMPLATES_MANAGE, true, payload);
}

// ---- Notices and chat lines ----

void OnAccountFeature(FrameId, void* payload, void*) {
    const uint32_t feature = Word(payload, 0);
    if (feature >= ACCOUNT_FEATURES) {
        LogMsg(2, "Account feature %u is beyond the known features; ignored", feature);
        return;
    }
    const uint32_t kind = MsgW().UiAccountFeatureKindOf(feature);
    if (kind >= UI_ACCOUNT_FEATURE_KINDS)
        return;   // a silent feature
    if (const uint32_t count = MsgW().UiAccountFeatureGetCount(kind)) {
        MsgW().CommCliDisplayText(
            10, TextEncodeParams(1728, TEXT_PARAM_NUM_FIRST, count, TEXT_PARAM_CODED_FIRST,
                                 TextEncode(MsgW().UiAccountFeatureGetNameTextId(kind)), 0));
    }
}

// Error lines (comm type 7) also pop up over the view, replacing the last one; the view's timer
// 0 fades it.
void OnDisplayLine(FrameId frame, void* payload, void*) {
    const auto* line = static_cast<const UiMsgChatText*>(payload);
    if (line->channel != 7 || !line->text)
        return;
    DestroyIfAny(FrameGetChild(frame, CONTROL_TXT_ERROR));
    const FrameId notice = FrameCreate(frame, 0x24020, CONTROL_TXT_ERROR, CtlTextProc,
                                       const_cast<char16_t*>(line->text), u"TxtError");
    if (!notice)
        return;
    FrameSetDepth(notice, 1);
    FrameSetTextStyle(notice, 8);
    const uint32_t color = 0xFFFC423B;
    FrameMsgSend(notice, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
    FrameMsgSend(notice, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
    FrameSetTimer(frame, 0, 1.5f);
    MsgW().SoundPlayFile(230194, 0);
    FrameApplyForm(frame, u"GmView-Popup");
}

const char16_t* AgentName(uint32_t agent) {
    if (MsgW().AvValidate(agent))
        if (const char16_t* name = MsgW().CharCliAgentGetName(agent))
            return name;
    return TextEncode(3);
}

void OnHeroAiMode(FrameId, void* payload, void*) {
    const auto* hero = static_cast<const CharCliHeroActive*>(payload);
    static const uint32_t MODE_TEXTS[HERO_AI_MODES] = {56359, 56360, 56361};
    if (hero->aiMode >= HERO_AI_MODES) {
        LogMsg(2, "Hero %u has the unknown AI mode %u; ignored", hero->hero, hero->aiMode);
        return;
    }
    const char16_t* line =
        TextEncodeParams(1643, TEXT_PARAM_CODED_FIRST, AgentName(hero->agent),
                         TEXT_PARAM_CODED_FIRST + 1, TextEncode(MODE_TEXTS[hero->aiMode]), 0);
    MsgW().CommCliDisplayText(11, line);
}

void OnPartyNotice(FrameId, void* payload, void*) {
    const auto* notice = static_cast<const UiMsgChatText*>(payload);
    if (notice->text)
        MsgW().CommCliDisplayText(notice->channel, notice->text);
}

void OnSkillActivity(FrameId, uint32_t msgId, void* payload) {
    static const char16_t* const VERBS[] = {u" canceled ", u" executed ", u" used ",
                                            u" was interrupted while using ", u" is warming up "};
    const uint32_t agent = Word(payload, 0);
    TextBuffer line;
    TextAppendCoded(&line, AgentName(agent));
    TextAppendParams(&line, 8, TEXT_PARAM_STR_FIRST, VERBS[msgId - MSG_SKILL_CANCELED], 0);
    const uint32_t skill = Word(payload, 1);   // from the server: checked
    TextAppend(&line, skill < CONST_SKILLS ? ConstSkillGetData(skill)->nameTextId : 3);
    UiMsgChatText text = {5, line.Ptr()};
    FrameMsgBroadcast(MSG_DISPLAY_LINE, &text, nullptr);
}

void OnExamineMode(FrameId, void*, void*) {
    if (!MsgW().MissionCliIsGameMaster())
        return;
    GmMsgsFlags() ^= GM_VIEW_FLAG_EXAMINE;
    const char16_t* literal = (GmMsgsFlags() & GM_VIEW_FLAG_EXAMINE) ? u"Examine mode enabled."
                                                                     : u"Examine mode disabled.";
    MsgW().CommCliDisplayText(7, TextEncodeParams(8, TEXT_PARAM_STR_FIRST, literal, 0));
}

void OnExamine(FrameId, void*, void*) {
    if (!MsgW().MissionCliIsGameMaster())
        return;
    if (const uint32_t target = MsgW().AvSelectGetManual()) {
        char16_t line[50];
        StrPrintf(line, std::size(line), u"/.examine %u", target);
        MsgW().CommCliSendChat(line);
    }
}

// A new quest with a name is announced as a notify text.
void OnQuestAdded(FrameId, void* payload, void*) {
    CharCliQuestTexts texts = {};
    MsgW().CharCliQuestGetTexts(Word(payload, 0), &texts);
    if (!texts.name || !texts.name[0])
        return;
    // As the mission client sends its notify texts: a record holding the text.
    struct {
        const char16_t* text;
    } notice = {TextEncodeParams(1735, TEXT_PARAM_CODED_FIRST, texts.name, 0)};
    FrameMsgBroadcast(MSG_NOTIFY_TEXT, &notice, nullptr);
}

// ---- HUD frames ----

void OnMapLabel(FrameId frame, void* payload, void*) {
    MsgW().LabelShow(frame, payload);
}

// The district selector learns the new district of the map (the territory is not kept: 0).
void OnDistrict(FrameId frame, void* payload, void*) {
    if (FrameId district = FrameGetChild(frame, CONTROL_DISTRICT)) {
        uint32_t words[4] = {MsgW().MissionCliGetMapId(), 0, MsgW().MissionCliGetDistrictLanguage(),
                             FrameMsgValue(payload)};
        FrameMsgSend(district, CHILD_MSG_PARAM, words, nullptr);
    }
}

// The team score summary: refreshed while it exists, else made from the first summary.
void OnScoreSummary(FrameId frame, void* payload, void*) {
    if (FrameId summary = FrameGetChild(frame, CONTROL_SCORE_SUMMARY)) {
        FrameMsgSend(summary, CHILD_MSG_PARAM, payload, nullptr);
        return;
    }
    if (FrameId summary =
            FrameCreate(frame, 256, CONTROL_SCORE_SUMMARY, ScoreSummaryProc, payload, nullptr))
        FrameSetDepth(summary, 3);
}

void OnGuildHall(FrameId frame, void*, void*) {
    uint32_t& flags = GmMsgsFlags();
    if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL))
        return;
    flags &= ~GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL;
    if (!(flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC))
        MsgW().LabelShowMapName(frame);
}

void OnNotifyText(FrameId frame, void* payload, void*) {
    if (FrameId queue = FrameGetChild(frame, CONTROL_NOTIFY_TEXT)) {
        UiFrameQueueEntry entry = {0, 0, NotifyTextProc, payload};
        FrameMsgSend(queue, CHILD_MSG_QUEUE_ADD, &entry, nullptr);
    }
}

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
    const uint32_t code = static_cast<const UiMsgHint*>(payload)->hintId;
    FrameId queued = 0;
    FrameMsgSend(queue, CHILD_MSG_QUEUE_HAS, FrameMsgWord(code), &queued);
    if (queued)
        return;
    UiFrameQueueEntry entry = {0, code, HintProc, payload};
    FrameMsgSend(queue, CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

void OnHintWithdraw(FrameId frame, void* payload, void*) {
    if (HintsHidden())
        return;
    if (FrameId queue = FrameGetChild(frame, CONTROL_HINT))
        FrameMsgSend(queue, CHILD_MSG_QUEUE_WITHDRAW, payload, nullptr);
}

void OnWhisperName(FrameId frame, void* payload, void*) {
    if (FrameId chat = FrameGetChild(frame, CONTROL_CHAT))
        FrameMsgSend(chat, CHILD_MSG_QUEUE_ADD, payload, nullptr);
}

// A carried bag was placed: the merchant's lists start showing it.
void OnBagAdded(FrameId, void* payload, void*) {
    const uint32_t pref = MsgW().VnBagGetPrefFlag(Word(payload, 1));
    if (pref != 93)
        MsgW().PrefSetFlag(pref, 1);
}

// A second trade start while the dialog is open replaces it: the server's new payload wins.
void OnTradeStart(FrameId frame, void* payload, void*) {
    struct TradeStart {
        uint32_t prompt;
        uint32_t player;
    };
    const auto* start = static_cast<const TradeStart*>(payload);
    if (FrameId open = DialogGetFrame(frame, DLG_TRADE)) {
        LogMsg(2, "A trade started while the trade dialog is open; it starts again");
        FrameDestroy(open);
    }
    if (MsgW().CharCliPlayerGetAgent(start->player))
        if (const char16_t* name = MsgW().CharCliPlayerGetPlainName(start->player))
            MsgW().GmFriendAddRecent(4, name);
    const char16_t* form;
    if (start->prompt) {
        MsgW().SoundPlayFile(230194, 0);
        form = u"GmView-Trade-Prompt";
    } else {
        MsgW().DialogShow(frame, DLG_INVENTORY, true, nullptr);
        GmViewOfferTrade(frame, false);
        form = u"GmView-Trade";
    }
    MsgW().DialogShow(frame, DLG_TRADE, true, payload);
    FrameApplyForm(frame, form);
}

void OnActionsSuppressed(FrameId, void*, void* out) {
    ASSERT_TEXT(out, "suppressingActions");
    *static_cast<uint32_t*>(out) = (GmMsgsFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) ? 1 : 0;
}

void OnPlayerFlags(FrameId frame, void*, void*) {
    FrameKeyUnregisterAll(frame);
    GmViewRegisterKeys(frame);
    GmViewCreateShortcuts(frame);
    if (!MsgW().MissionCliIsGameMaster())
        GmMsgsFlags() &= ~GM_VIEW_FLAG_EXAMINE;
}

void FollowPref(uint32_t flag, bool set) {
    if (set)
        GmMsgsFlags() |= flag;
    else
        GmMsgsFlags() &= ~flag;
}

void OnPrefFlag(FrameId, void* payload, void*) {
    const uint32_t pref = Word(payload, 0);
    const uint32_t value = Word(payload, 1);
    switch (pref) {
        case 17:
            MsgW().AvSetNameOption(value);
            break;
        case 57:
            MsgW().AvSelectSetAutoNearest(value);
            break;
        case 58:
            MsgW().AvSelectSetAutoClosest(value);
            break;
        case 59:
            MsgW().GmViewApplyOverlayFilter();
            break;
        case 21:
            FollowPref(GM_VIEW_FLAG_CLICK_NO_ACTION, value == 0);
            break;
        case 22:
            MsgW().GmCamSetInvertY(value);
            break;
        case 23:
            FollowPref(GM_VIEW_FLAG_NO_GROUND_WALK, value == 0);
            break;
        case 66:
            MsgW().WalkSetDoubleTap(value != 0);
            break;
        case 89:
            FollowPref(GM_VIEW_FLAG_NAMES_FIRST, value != 0);
            MsgW().GmViewSetNameFilter();
            break;
        case 90:
            FollowPref(GM_VIEW_FLAG_NAMES_SECOND, value != 0);
            MsgW().GmViewSetNameFilter();
            break;
        default:
            break;
    }
}

// ---- Vendor ----

// The merchant frame: child 72 for every kind but 6 (an NPC interaction, child 73). Kinds 8 and 9
// are the big merchant; a reopen flag starts the conversation over with the agent.
void OnVendor(FrameId frame, void* payload, void*) {
    const uint32_t kind = Word(payload, 0);
    const uint32_t agent = Word(payload, 1);
    const uint32_t dialog = kind == 6 ? uint32_t(DLG_VENDOR_NPC_INTERACT) : uint32_t(DLG_VENDOR);
    if (Word(payload, 3)) {
        DestroyIfAny(DialogGetFrame(frame, dialog));
        s_lastNpcPartner = agent;
        MsgW().DialogCloseNpcInteract(frame);
    }
    if (kind == 6) {
        MsgW().DialogShow(frame, DLG_VENDOR_NPC_INTERACT, true, payload);
        return;
    }
    const bool big = kind == 8 || kind == 9;
    if (FrameId open = DialogGetFrame(frame, DLG_VENDOR)) {
        if (FrameGetUserData(open) || !big) {
            FrameMsgSend(open, CHILD_MSG_PARAM, payload, nullptr);
            return;
        }
        FrameDestroy(open);   // a small merchant gives way to the big one
    }
    const FrameId vendor = MsgW().DialogShow(frame, DLG_VENDOR, true, nullptr);
    if (!vendor)
        return;
    FrameSetUserData(vendor, big ? 1 : 0);
    if (big) {
        FrameApplyForm(frame, u"GmView-Vendor-Big");
        FrameSetClassFlags(vendor, UiCtlDlgProc, 4, 0);
    } else {
        FrameApplyForm(frame, u"GmView-Vendor");
        DialogApplyWindowPref(vendor, true, true, 92);
    }
    FrameSetTitle(vendor, AgentName(agent));
    FrameMsgSend(vendor, CHILD_MSG_PARAM, payload, nullptr);
}

// ---- Heroes ----

void OnHeroActivated(FrameId, void* payload, void*) {
    const auto* hero = static_cast<const CharCliHeroActive*>(payload);
    GmViewHeroActivated(hero->hero, hero->agent);
    if (GmViewHeroHasNote(hero->hero, MsgW().MissionCliGetMapFlags()))
        MsgW().CommCliDisplayText(GM_COMM_NOTICE, GmViewHeroNoteText());
}

// ---- HUD frames ----

void OnOverlay(FrameId frame, void* payload, void*) {
    DestroyIfAny(FrameGetChild(frame, CONTROL_OVERLAY));
    const FrameId overlay = FrameCreate(frame, 128, CONTROL_OVERLAY, OverlayProc, payload, nullptr);
    ASSERT_TEXT(overlay, "overlay");
    FrameSetDepth(overlay, 1);
    FrameFade(overlay, 0.5f, 0, 0.25f, 5);
}

// The unlock blurbs share one queue, made on the first of them.
void ShowUnlock(FrameId frame, uint32_t kind, void* payload) {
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
    Unlock unlock = {kind, payload};
    UiFrameQueueEntry entry = {0, 0, UnlockBlurbProc, &unlock};
    FrameMsgSend(queue, CHILD_MSG_QUEUE_ADD, &entry, nullptr);
}

template <uint32_t KIND>
void OnUnlock(FrameId frame, void* payload, void*) {
    if (KIND == 2 && !Word(payload, 0))
        return;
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
    FrameMsgSend(complete, msgId, payload, nullptr);
}

template <uint32_t ID>
void QuestComplete(FrameId frame, void* payload, void*) {
    OnQuestComplete(frame, ID, payload);
}

// ---- Party members ----

void AddRecentPartyMember(uint32_t player) {
    if (MsgW().CharCliPlayerGetAgent(player) == MsgW().CharCliAgentGetControlled() &&
        MsgW().CharCliAgentGetControlled())
        return;
    if (const char16_t* name = MsgW().CharCliPlayerGetPlainName(player))
        MsgW().GmFriendAddRecent(3, name);
}

void OnPlayerJoined(FrameId, void* payload, void*) {
    AddRecentPartyMember(Word(payload, 0));
}

// The entry request ended: the leader's battle dialog goes.
void OnPartyEntryState(FrameId frame, void* payload, void*) {
    if (!Word(payload, 0) && MsgW().PartyCliIsLeader())
        DestroyIfAny(DialogGetFrame(frame, GM_DLG_PARTY_BATTLE));
}

// ---- Party ----

void OnPartyEntry(FrameId frame, void* payload, void*) {
    if (MsgW().MissionCliGetMap() != 0 || !(MsgW().MissionCliGetMapFlags() & 0x80000))
        return;
    const bool requested = Word(payload, 0) != 0;
    GmViewSetShown(frame, CONTROL_PARTY_MAIN, !requested, SHOW_TYPE_USER);
    if (!requested && MsgW().PartyCliIsEnterRequested() && !FrameGetChild(frame, 6) &&
        MsgW().PartyCliIsLeader())
        MsgW().DialogShow(frame, GM_DLG_PARTY_BATTLE, true, nullptr);
}

void OnPartyBattle(FrameId frame, void* payload, void*) {
    if (MsgW().PartyCliIsLeader())
        MsgW().DialogShow(frame, GM_DLG_PARTY_BATTLE, FrameMsgValue(payload) != 0, nullptr);
}

void OnPartyWindowChoice(FrameId frame, void*, void*) {
    GmViewDestroyChild(frame, CONTROL_PARTY_MAIN);
    MsgW().GmViewShowPartyWindow(frame, true);
    GmViewSetShown(frame, CONTROL_PARTY_MAIN, MsgW().PrefGetFlag(36) != 0, SHOW_TYPE_USER);
    MsgW().DialogShow(frame, DLG_MAP_WINDOW, true, nullptr);
}

void OnPartyChanged(FrameId frame, void* payload, void*) {
    const uint32_t party = FrameMsgValue(payload);
    for (uint32_t i = 0, count = MsgW().PartyCliGetPlayerCount(party); i < count; ++i)
        AddRecentPartyMember(MsgW().PartyCliGetPlayerId(party, i));
    GmViewDestroyChild(frame, CONTROL_PARTY_MAIN);
    MsgW().GmViewShowPartyWindow(frame, true);
    MsgW().GmHeroCommanderRefresh();
}

void OnPartySearchClosed(FrameId frame, void* payload, void*) {
    if (!Word(payload, 0))
        return;
    MsgW().PrefSetWindowVisible(73, 0);
    DestroyIfAny(DialogGetFrame(frame, GM_DLG_PARTY_SEARCH));
}

// ---- Templates ----

// The load and save requests name the skill (0) or equipment (1) kind.
void ShowTemplate(FrameId frame, uint32_t kind, void* payload) {
    const uint32_t dialog = DialogFromTemplateKind(kind);
    if (!DialogGetFrame(frame, dialog))
        MsgW().DialogShow(frame, dialog, true, payload);
}

void OnTemplateLoad(FrameId frame, void* payload, void*) {
    if (MsgW().MissionCliGetMap() == 1)
        return;
    const uint32_t which = Word(payload, 0);
    ASSERT(which < 2);   // the template windows send 0 or 1
    ShowTemplate(frame, which ? 2 : 3, payload);
}

void OnTemplateSave(FrameId frame, void* payload, void*) {
    const uint32_t which = Word(payload, 0);
    ASSERT(which < 2);
    ShowTemplate(frame, which ? 5 : 6, payload);
}

void OnTemplateCode(FrameId frame, void* payload, void*) {
    const uint32_t dialog = DialogFromTemplateKind(Word(payload, 1) ? 0 : 1);
    if (DialogGetFrame(frame, dialog))
        MsgW().DialogShow(frame, dialog, false, nullptr);
    MsgW().DialogShow(frame, dialog, true, payload);
}

// ---- Customisation ----

void OnPrefWindow(FrameId frame, void* payload, void*) {
    const uint32_t pref = static_cast<const PrefMsgWindow*>(payload)->pref;
    GmViewCustomizeInfo info = {};
    GmViewGetCustomizeInfo(frame, &info);
    for (uint32_t i = info.codeCount; i-- > 0;) {
        if (info.windowPrefs[i] == pref) {
            GmViewApplyCustomize(frame, i);
            return;
        }
    }
}

// The options' customize page asks for the windows it lists, with a record of its own as payload.
void OnCollectWindows(FrameId frame, void* payload, void*) {
    auto* collect = static_cast<UiOptionsCollect*>(payload);
    GmViewCustomizeInfo info = {};
    GmViewGetCustomizeInfo(frame, &info);
    ASSERT_TEXT(collect, "collect");
    if (!collect)
        return;
    collect->placeholderParent = info.frame;
    collect->count = info.codeCount;
    collect->childCodes = info.codes;
    collect->neverHidden = info.neverHidden;
    collect->windowPrefs = info.windowPrefs;
    collect->firstPlaceholderCode = info.codeTerm;
}

// ---- Trade with an agent ----

void OnTradeWithAgent(FrameId frame, void* payload, void*) {
    const uint32_t agent = FrameMsgValue(payload);
    ASSERT_TEXT(MsgW().AvValidate(agent), "AvValidate(targetAgentId)");
    if (FrameId trade = DialogGetFrame(frame, DLG_TRADE)) {
        const uint32_t player = MsgW().AvCharGetPlayerId(agent);
        ASSERT_TEXT(player, "targetPlayerId");
        if (FrameMsgSend(trade, CHILD_MSG_BAG, nullptr, nullptr) == player) {
            FrameMsgSend(trade, CHILD_MSG_PARAM, payload, nullptr);
            return;
        }
        FrameDestroy(trade);
        MsgW().TradeCliCancel();
    }
    MsgW().TradeCliRequest(agent);
}

// ---- Hero commanders ----

constexpr uint32_t DLG_AGENT_COMMANDER_FIRST = 0;   // commander slot n is dialog row n

const GmHeroCommanderRecord* CommanderOf(uint32_t hero) {
    const GmHeroCommanderRecord* commander = MsgW().GmHeroCommanderFindByHero(hero);
    ASSERT_TEXT(commander, "commander");
    ASSERT_TEXT(commander->slotIndex < DLG_AGENT_COMMANDERS,
                "commander->slotIndex < DLG_AGENT_COMMANDERS");
    return commander;
}

void CloseCommander(FrameId frame, const GmHeroCommanderRecord* commander) {
    if (FrameId dialog = DialogGetFrame(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex))
        FrameClose(dialog);
}

void OpenCommander(FrameId frame, uint32_t hero, const GmHeroCommanderRecord* commander) {
    const uint32_t agent = MsgW().CharCliHeroGetAgent(hero);
    ASSERT_TEXT(agent, "heroData->agentId");
    const FrameId dialog =
        MsgW().DialogShow(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex, true, nullptr);
    if (dialog)
        FrameMsgSend(dialog, CHILD_MSG_PARAM, FrameMsgWord(agent), nullptr);
}

void OnCommanderClose(FrameId frame, void* payload, void*) {
    CloseCommander(frame, CommanderOf(FrameMsgValue(payload)));
}

void OnCommanderOpen(FrameId frame, void* payload, void*) {
    const uint32_t hero = FrameMsgValue(payload);
    OpenCommander(frame, hero, CommanderOf(hero));
}

void OnCommanderToggle(FrameId frame, void* payload, void*) {
    const uint32_t hero = FrameMsgValue(payload);
    const GmHeroCommanderRecord* commander = MsgW().GmHeroCommanderFindByHero(hero);
    if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS)
        return;
    if (DialogGetFrame(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex))
        CloseCommander(frame, commander);
    else
        OpenCommander(frame, hero, commander);
}

// A hero of the local player left the party: its commander closes and goes.
void OnHeroRemoved(FrameId, void* payload, void*) {
    const uint32_t hero = Word(payload, 2);
    if (Word(payload, 1) != MsgW().MissionCliGetPlayerId())
        return;
    FrameMsgBroadcast(MSG_COMMANDER_CLOSE, FrameMsgWord(hero), nullptr);
    MsgW().GmHeroCommanderRemove(hero);
}

// ---- Pet commanders ----

constexpr uint32_t DLG_PET_OWN = 30;      // the controlled character's pet
constexpr uint32_t DLG_PET_HEROES = 31;   // + the owning hero's commander slot
constexpr uint32_t DLG_PET_LAST = 37;

void OnPetClose(FrameId frame, void* payload, void*) {
    const uint32_t pet = FrameMsgValue(payload);
    for (uint32_t dialog = DLG_PET_OWN; dialog <= DLG_PET_LAST; ++dialog) {
        const FrameId open = DialogGetFrame(frame, dialog);
        if (open && FrameMsgSend(open, CHILD_MSG_PARAM, nullptr, nullptr) == pet)
            FrameClose(open);
    }
}

void OnPetOpen(FrameId frame, void* payload, void*) {
    const uint32_t pet = FrameMsgValue(payload);
    CharCliPetRecord record;
    const bool success = MsgW().CharCliPetFind(pet, &record);
    ASSERT_TEXT(success, "success");
    uint32_t dialog = DLG_PET_OWN;
    if (record.owner != MsgW().CharCliAgentGetControlled()) {
        const GmHeroCommanderRecord* commander =
            MsgW().GmHeroCommanderFindByHero(MsgW().CharCliHeroFromAgent(record.owner));
        if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS)
            return;
        dialog = DLG_PET_HEROES + commander->slotIndex;
    }
    MsgW().DialogShow(frame, dialog, true, &pet);
}

void OnPetToggle(FrameId frame, void* payload, void* out) {
    uint32_t open = 0;
    FrameMsgBroadcast(MSG_PET_QUERY, payload, &open);
    if (open)
        OnPetClose(frame, payload, out);
    else
        OnPetOpen(frame, payload, out);
}

// ---- Items ----

void OnUseItemOnAgent(FrameId, void* payload, void*) {
    const uint32_t item = Word(payload, 0);
    const uint32_t agent = Word(payload, 1);
    ASSERT_TEXT(item, "msg.sourceItemId");
    ASSERT_TEXT(agent, "msg.targetAgentId");
    MsgW().GmItemUseOnAgent(item, agent);
}

// A split move asks how many first; a plain one moves the whole stack.
void OnMoveItem(FrameId frame, void* payload, void*) {
    const uint32_t item = Word(payload, 0);
    const uint32_t bag = Word(payload, 1);
    const uint32_t slot = Word(payload, 2);
    if (!Word(payload, 3)) {
        MsgW().GmItemMove(item, MsgW().ItemCliGetQuantity(item), bag, slot);
        return;
    }
    DestroyIfAny(FrameGetChild(frame, CONTROL_STACK_SPLIT_B));
    struct Split {
        uint32_t item, bag, slot;
        const char16_t* title;
        const char16_t* message;
    } split = {item, bag, slot, TextEncode(32942), TextEncode(32945)};
    FrameCreate(frame, 48, CONTROL_STACK_SPLIT_B, GmItemSplitProc, &split, nullptr);
}

// A skill tome in use: the dialog starts over, titled with the tome's name.
void OnSkillTome(FrameId frame, void* payload, void*) {
    DestroyIfAny(DialogGetFrame(frame, GM_DLG_SKILL_TOME));
    const uint32_t item = Word(payload, 0);
    if (!MsgW().ItemCliValidate(item))
        return;
    const uint32_t words[3] = {item, Word(payload, 1), Word(payload, 2)};
    const FrameId tome = MsgW().DialogShow(frame, GM_DLG_SKILL_TOME, true, words);
    if (const char16_t* name = tome ? MsgW().ItemCliGetName(item) : nullptr)
        FrameSetTitle(tome, name);
}

template <uint32_t DIALOG>
void OnItemDialogDone(FrameId frame, void*, void*) {
    DestroyIfAny(DialogGetFrame(frame, DIALOG));
}

// An item that left a bag {inventory, item, bag slot, slot} or went (its id alone) drops its
// cached icon; a new look loads it again.
void OnItemLeftBag(FrameId, void* payload, void*) {
    MsgW().UiIconCacheRemove(Word(payload, 1));
}

void OnItemRemoved(FrameId, void* payload, void*) {
    MsgW().UiIconCacheRemove(FrameMsgValue(payload));
}

void OnItemIconChanged(FrameId, void* payload, void*) {
    MsgW().UiIconItemChanged(FrameMsgValue(payload));
}

void OnAttribute(FrameId, void* payload, void*) {
    MsgW().GmSkillListOnAttribute(payload);
}

// ---- Upgrades and salvage ----

void OnUpgradeBegin(FrameId, void* payload, void*) {
    s_upgrade.a = Word(payload, 1);
    s_upgrade.b = Word(payload, 2);
    s_upgrade.c = Word(payload, 3);
    MsgW().ItemCliUpgradeStart(s_upgrade.b, MsgW().ItemCliGetOwnerInventoryId(s_upgrade.b));
}

void OnUpgradeSelected(FrameId, void* payload, void*) {
    s_upgrade.d = Word(payload, 1);
    MsgW().ItemCliUpgradeSelect(s_upgrade.a, s_upgrade.c);
}

void OnUpgradeReady(FrameId frame, void*, void*) {
    const uint32_t words[4] = {s_upgrade.b, s_upgrade.a, s_upgrade.d, s_upgrade.c};
    MsgW().DialogShow(frame, GM_DLG_INV_UPGRADE, true, words);
}

void OnSalvageTool(FrameId, void* payload, void*) {
    s_salvageTool[0] = Word(payload, 0);
    s_salvageTool[1] = Word(payload, 1);
}

void OnSalvageStart(FrameId frame, void* payload, void*) {
    GmViewSalvage(frame, Word(payload, 0));
}

void OnSalvageEnded(FrameId, void*, void*) {
    MsgW().ItemCliSalvageCancel();
}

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
    FrameMsgSend(monitor, MSG_ANIM_MONITOR, payload, nullptr);
}

void OnBook(FrameId frame, void* payload, void*) {
    MsgW().DialogCloseNpcInteract(frame);
    FrameId book = FrameGetChild(frame, CONTROL_BOOK);
    if (!book) {
        book = FrameCreate(frame, 32, CONTROL_BOOK, BookReaderProc, nullptr, u"Book");
        if (!book)
            return;
        FrameApplyForm(frame, u"GmView");
    }
    FrameMsgSend(book, CHILD_MSG_PARAM, payload, nullptr);
}

void OnRedirect(FrameId frame, void*, void*) {
    DestroyIfAny(FrameGetChild(frame, CONTROL_REDIRECT));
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
    FrameMsgSend(credits, CHILD_MSG_PARAM, FrameMsgWord(5), nullptr);
}

// The credits of a chapter rolling over the view.
void OnCreditsRoll(FrameId frame, void* payload, void*) {
    const FrameId roll = NewCredits(frame, 128, CONTROL_SKILL_POPUP_A);
    if (!roll)
        return;
    FrameSetDepth(roll, -4);
    FrameMsgSend(roll, CHILD_MSG_PARAM, FrameMsgWord(Word(payload, 0)), nullptr);
}

// The first item picked up in the home world opens the inventory once; bundles and gold do not.
void OnPickedUp(FrameId frame, void* payload, void*) {
    constexpr uint32_t PREF_FIRST_PICK_UP = 48;
    if (!MsgW().PrefGetFlag(PREF_FIRST_PICK_UP))
        return;
    if (MsgW().MissionCliGetMapWorld() == 1) {
        const uint32_t type = MsgW().ItemCliGetType(FrameMsgValue(payload));
        if (type == 6 || type == 20)
            return;
        if (const FrameId inventory = MsgW().DialogShow(frame, DLG_INVENTORY, true, nullptr))
            FrameMsgSend(inventory, CHILD_MSG_BAG, FrameMsgWord(0), nullptr);
    }
    MsgW().PrefSetFlag(PREF_FIRST_PICK_UP, 0);
}

void OnGuildInvite(FrameId, void* payload, void*) {
    const auto* invite = static_cast<const GuildInvitation*>(payload);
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
    MsgW().CommCliDisplayText(GM_COMM_NOTICE, line);
}

// The party client names only search parties it holds.
void OnSearchRequest(FrameId, void* payload, void*) {
    const PartySearchEntry* searchParty = MsgW().PartyCliGetSearchParty(Word(payload, 0));
    ASSERT_TEXT(searchParty, "searchParty");
    MsgW().CommCliDisplayText(
        7, TextEncodeParams(57793, TEXT_PARAM_STR_FIRST, searchParty->leaderName, 0));
}

void OnHeroAdded(FrameId, void* payload, void*) {
    const auto* added = static_cast<const PartyCliHeroAdded*>(payload);
    MsgW().GmSkillListRefresh();
    if (added->hero && added->hero->ownerPlayer == MsgW().MissionCliGetPlayerId())
        MsgW().GmHeroCommanderAdd(added->hero->heroId);
}

// The gadget client's dialog message has no settled meaning: it is dropped.
void OnIgnored(FrameId, void*, void*) {}

using FMsgHandler = void (*)(FrameId frame, void* payload, void* out);
struct MsgRow {
    uint32_t msgId;
    FMsgHandler handler;
};

template <uint32_t ID>
void Floater(FrameId frame, void* payload, void*) {
    OnFloater(frame, ID, payload);
}
template <uint32_t ID>
void Dialog(FrameId frame, void* payload, void*) {
    OnDialogRow(frame, ID, payload);
}
template <uint32_t ID>
void SkillActivity(FrameId frame, void* payload, void*) {
    OnSkillActivity(frame, ID, payload);
}

// Every UI message the view answers. Registration skips those sent directly or registered on
// demand (SkillActivity, the party pair chosen by observing).
const MsgRow s_rows[] = {
    {MSG_ACCOUNT_FEATURE, OnAccountFeature},
    {MSG_VIEW_CREATED, OnViewCreated},
    {MSG_VIEW_REMOVED, OnViewRemoved},
    {MSG_TEXT_STATE, OnTextState},
    {MSG_NPC_LINE, OnNpcLine},
    {MSG_FLOAT_TEXT, Floater<MSG_FLOAT_TEXT>},
    {MSG_FLOAT_TEXT_END, OnFloaterEnd},
    {MSG_NUMBER_MODEL, Floater<MSG_NUMBER_MODEL>},
    {MSG_NUMBER_MODEL_END, OnFloaterEnd},
    {MSG_TEXT_MODEL, Floater<MSG_TEXT_MODEL>},
    {MSG_TEXT_MODEL_END, OnFloaterEnd},
    {MSG_MONOLOGUE, OnMonologue},
    {MSG_MONOLOGUE_END, OnMonologueEnd},
    {MSG_MARKER, OnMarker},
    {MSG_MARKER_END, OnMarkerEnd},
    {MSG_MARKER_CHANGE, OnMarkerChange},
    {MSG_TARGET_CHANGED, OnTargetChanged},
    {MSG_CONTROLLED, OnControlled},
    {MSG_FOCUS_AGENT, OnFocusAgent},
    {MSG_SKILL_CANCELED, SkillActivity<MSG_SKILL_CANCELED>},
    {MSG_SKILL_CANCELED + 1, SkillActivity<MSG_SKILL_CANCELED + 1>},
    {MSG_SKILL_CANCELED + 2, SkillActivity<MSG_SKILL_CANCELED + 2>},
    {MSG_SKILL_CANCELED + 3, SkillActivity<MSG_SKILL_CANCELED + 3>},
    {MSG_SKILL_WARMUP, SkillActivity<MSG_SKILL_WARMUP>},
    {MSG_ANNOUNCEMENT, Dialog<MSG_ANNOUNCEMENT>},
    {MSG_MAP_LABEL, OnMapLabel},
    {MSG_SCREEN_EFFECT, OnScreenEffect},
    {MSG_HERO_AI_MODE, OnHeroAiMode},
    {MSG_INV_ACCOUNT, Dialog<MSG_INV_ACCOUNT>},
    {MSG_AUTO_TOURN, Dialog<MSG_AUTO_TOURN>},
    {MSG_FEAT_BOARD, OnFeatBoard},
    {MSG_HAIR_STYLE, Dialog<MSG_HAIR_STYLE>},
    {MSG_MERCENARY_ROSTER, Dialog<MSG_MERCENARY_ROSTER>},
    {MSG_GROUP_CHANGED, OnGroupChanged},
    {MSG_CHAR_RESET, OnCharReset},
    {MSG_SKILL_CAPTURE, Dialog<MSG_SKILL_CAPTURE>},
    {MSG_BUFF_ADDED, OnBuffAdded},
    {MSG_BUFF_REMOVED, OnBuffRemoved},
    {MSG_STATISTIC, OnStatistic},
    {MSG_VOTE, OnVote},
    {MSG_CAMERA_QUERY, OnCameraQuery},
    {MSG_MARKER_FOCUS, OnMarkerFocus},
    {MSG_SHAKE, OnShake},
    {MSG_SHAKE_SMOOTH, OnShakeSmooth},
    {MSG_SHAKE_AGENT, OnShakeAgent},
    {MSG_SHAKE_POINT, OnShakePoint},
    {MSG_CINEMATIC_START, OnCinematicStart},
    {MSG_CINEMATIC_END, OnCinematicEnd},
    {MSG_DISPLAY_LINE, OnDisplayLine},
    {MSG_SPEECH_LINE, OnSpeechLine},
    {VIEW_MSG_PLAYER_LINE, OnPlayerLine},
    {MSG_PLAYER_FLAGS, OnPlayerFlags},
    {MSG_DIED, OnDied},
    {MSG_REVIVED, OnRevived},
    {MSG_WHISPER_NAME, OnWhisperName},
    {MSG_NOTIFY_TEXT, OnNotifyText},
    {MSG_GADGET_DIALOG, OnIgnored},
    {MSG_SKILL_PLACE, OnSkillPlace},
    {MSG_NPC_INTERACT, OnNpcInteract},
    {MSG_SELECT_AGENT, OnSelectAgent},
    {MSG_SELECT_PLAYER, OnSelectPlayer},
    {MSG_GUILD_HALL_A, OnGuildHall},
    {MSG_GUILD_HALL_B, OnGuildHall},
    {MSG_HINT, OnHint},
    {MSG_HINT_WITHDRAW, OnHintWithdraw},
    {MSG_BAG_ADDED, OnBagAdded},
    {MSG_PARTY_NOTICE, OnPartyNotice},
    {VIEW_MSG_PREF_FLAG, OnPrefFlag},
    {MSG_TRADE_START, OnTradeStart},
    {MSG_AUTO_TOURN_TOGGLE, OnAutoTournToggle},
    {MSG_HOVER_NAME, OnHoverName},
    {MSG_PARTY_BATTLE_KIND, OnPartyBattleKind},
    {MSG_DECK_BUILDER, OnDeckBuilder},
    {MSG_DYE, Dialog<MSG_DYE>},
    {VIEW_MSG_EXAMINE, OnExamine},
    {VIEW_MSG_EXAMINE_MODE, OnExamineMode},
    {MSG_HAIR_STYLE_CHAT, Dialog<MSG_HAIR_STYLE_CHAT>},
    {MSG_HELP_GUIDE, Dialog<MSG_HELP_GUIDE>},
    {MSG_ACTIONS_SUPPRESSED, OnActionsSuppressed},
    {MSG_PARTY_SEARCH_TOGGLE, OnPartySearchToggle},
    {MSG_TEMPLATE_CLOSE, OnTemplateClose},
    {MSG_TEMPLATE_QUERY, OnTemplateQuery},
    {MSG_TEMPLATE_MANAGE, OnTemplateManage},
    {MSG_TEMPLATE_LOAD, OnTemplateLoad},
    {MSG_TEMPLATE_SAVE, OnTemplateSave},
    {MSG_TEMPLATE_CODE, OnTemplateCode},
    {MSG_VENDOR, OnVendor},
    {MSG_HERO_ACTIVATED, OnHeroActivated},
    {MSG_OVERLAY, OnOverlay},
    {MSG_UNLOCK_HERO, OnUnlock<0>},
    {MSG_UNLOCK_PVP, OnUnlock<1>},
    {MSG_UNLOCK_MISSION, OnUnlock<2>},
    {MSG_UNLOCK_SKILL, OnUnlock<3>},
    {MSG_QUEST_COMPLETE_FIRST, QuestComplete<MSG_QUEST_COMPLETE_FIRST>},
    {MSG_QUEST_COMPLETE_FIRST + 1, QuestComplete<MSG_QUEST_COMPLETE_FIRST + 1>},
    {MSG_QUEST_COMPLETE_FIRST + 2, QuestComplete<MSG_QUEST_COMPLETE_FIRST + 2>},
    {MSG_QUEST_COMPLETE_FIRST + 3, QuestComplete<MSG_QUEST_COMPLETE_FIRST + 3>},
    {MSG_QUEST_COMPLETE_LAST, QuestComplete<MSG_QUEST_COMPLETE_LAST>},
    {MSG_PARTY_ENTRY, OnPartyEntry},
    {MSG_PARTY_BATTLE, OnPartyBattle},
    {MSG_PARTY_WINDOW_CHOICE, OnPartyWindowChoice},
    {MSG_PARTY_CHANGED, OnPartyChanged},
    {MSG_PARTY_SEARCH_CLOSED, OnPartySearchClosed},
    {UI_MSG_PREF_WINDOW, OnPrefWindow},
    {UI_MSG_OPTIONS_COLLECT_WINDOWS, OnCollectWindows},
    {MSG_TRADE_WITH_AGENT, OnTradeWithAgent},
    {MSG_PLAYER_JOINED, OnPlayerJoined},
    {MSG_PARTY_ENTRY_STATE, OnPartyEntryState},
    {MSG_HERO_REMOVED, OnHeroRemoved},
    {MSG_COMMANDER_CLOSE, OnCommanderClose},
    {MSG_COMMANDER_OPEN, OnCommanderOpen},
    {MSG_COMMANDER_TOGGLE, OnCommanderToggle},
    {MSG_PET_CLOSE, OnPetClose},
    {MSG_PET_OPEN, OnPetOpen},
    {MSG_PET_TOGGLE, OnPetToggle},
    {VIEW_MSG_QUEST_ADDED, OnQuestAdded},
    {MSG_ATTRIB_REMOVED, OnAttribute},
    {MSG_ATTRIB_CHANGED, OnAttribute},
    {MSG_USE_ITEM_ON_AGENT, OnUseItemOnAgent},
    {MSG_MOVE_ITEM, OnMoveItem},
    {MSG_SKILL_TOME, OnSkillTome},
    {MSG_UPGRADE_DONE, OnItemDialogDone<GM_DLG_INV_UPGRADE>},
    {MSG_SALVAGE_DONE, OnItemDialogDone<GM_DLG_SALVAGE>},
    {MSG_DISTRICT, OnDistrict},
    {MSG_UPGRADE_BEGIN, OnUpgradeBegin},
    {MSG_UPGRADE_SELECTED, OnUpgradeSelected},
    {MSG_UPGRADE_READY, OnUpgradeReady},
    {MSG_SALVAGE_TOOL, OnSalvageTool},
    {MSG_SALVAGE_START, OnSalvageStart},
    {MSG_SALVAGE_CANCELLED, OnSalvageEnded},
    {MSG_SALVAGE_ENDED, OnSalvageEnded},
    {MSG_ITEM_CHANGED, OnItemLeftBag},
    {MSG_ITEM_REMOVED, OnItemRemoved},
    {MSG_ITEM_ICON_A, OnItemIconChanged},
    {MSG_ITEM_ICON_B, OnItemIconChanged},
    {MSG_SCORE_SUMMARY, OnScoreSummary},
    {MSG_ANIM_MONITOR, OnAnimMonitor},
    {MSG_BOOK, OnBook},
    {MSG_REDIRECT, OnRedirect},
    {MSG_CREDITS, OnCredits},
    {MSG_CREDITS_ROLL, OnCreditsRoll},
    {MSG_PICKED_UP, OnPickedUp},
    {MSG_GUILD_INVITE, OnGuildInvite},
    {MSG_SEARCH_REQUEST, OnSearchRequest},
    {MSG_HERO_ADDED, OnHeroAdded},
};

const MsgRow* FindRow(uint32_t msgId) {
    for (const MsgRow& row : s_rows)
        if (row.msgId == msgId)
            return &row;
    return nullptr;
}

}   // namespace

uint32_t& GmMsgsFlags() {
    GmViewState* state = GmViewGetState();
    ASSERT(state);   // the view's state lives from the module's start-up on
    return state->flags;
}

void GmViewRegisterMessages(FrameId frame) {
    s_lastNpcPartner = 0;
    s_upgrade = {};
    s_salvageTool[0] = s_salvageTool[1] = 0;
    for (const MsgRow& row : s_rows) {
        if (row.msgId >= MSG_SKILL_CANCELED && row.msgId <= MSG_SKILL_WARMUP)
            continue;
        if (row.msgId == MSG_PARTY_WINDOW_CHOICE || row.msgId == MSG_PARTY_CHANGED)
            continue;
        if (row.msgId == MSG_ANIM_MONITOR)   // sent to the view directly
            continue;
        FrameMsgRegister(frame, row.msgId);
    }
    FrameMsgRegister(frame,
                     MsgW().MissionCliIsObserver() ? MSG_PARTY_WINDOW_CHOICE : MSG_PARTY_CHANGED);
}

void GmViewSetSkillLog(FrameId frame, bool on) {
    for (uint32_t id = MSG_SKILL_CANCELED; id <= MSG_SKILL_WARMUP; ++id) {
        if (on)
            FrameMsgRegister(frame, id);
        else
            FrameMsgUnregister(frame, id);
    }
}

// A hero that joins with many unspent attribute points reminds the player of them, naming the
// key of the attributes window.
void GmViewHeroActivated(uint32_t hero, uint32_t agent) {
    const uint32_t unspent = MsgW().CharCliAttribGetPointsAvail(agent);
    if (unspent <= 9 || unspent * 2 <= MsgW().CharCliAttribGetPointsMax(agent))
        return;
    uint32_t cursor = 0, osKey = 0;
    const char16_t* keyName =
        FrameKeyEnumOsKeys(143, &cursor, &osKey) ? ConstKeyGetNameText(osKey) : TextEncode(100298);
    TextBuffer reminder;
    TextAppendParams(&reminder, 56362, TEXT_PARAM_NUM_FIRST, unspent, TEXT_PARAM_CODED_FIRST,
                     keyName, 0);
    const CharCliHeroData* data = MsgW().CharCliHeroGetData(hero);
    const char16_t* line = data && data->hasLook && data->name[0]
                               ? TextEncodeParams(1643, TEXT_PARAM_STR_FIRST, data->name,
                                                  TEXT_PARAM_CODED_FIRST + 1, reminder.Ptr(), 0)
                               : TextEncodeParams(1643, TEXT_PARAM_CODED_FIRST, AgentName(agent),
                                                  TEXT_PARAM_CODED_FIRST + 1, reminder.Ptr(), 0);
    MsgW().CommCliDisplayText(11, line);
}

// Salvage of an item with the stored tool: plain items of a plain tool break into materials at
// once; others ask first (confirmations 98 and 99) or open the salvage dialog; items that cannot
// be salvaged say so and end the salvage.
void GmViewSalvage(FrameId frame, uint32_t item) {
    constexpr uint32_t FORMULA_NONE = 1498;
    constexpr uint32_t TOOL_EXPERT = 3;
    const uint32_t flags = MsgW().ItemCliGetFlags(item);
    const bool plain = MsgW().ItemCliGetFormula(item) != FORMULA_NONE && !(flags & 0x1100);
    if (!plain && !(flags & 0x4110000)) {
        MsgW().CommCliDisplayText(7, TextEncode(2516));
        MsgW().ItemCliSalvageCancel();
        return;
    }
    const char16_t* name = MsgW().ItemCliGetName(item);
    auto confirm = [&](uint32_t code, uint32_t textId) {
        DestroyIfAny(FrameGetChild(frame, code));
        const char16_t* text =
            name ? TextEncodeParams(textId, TEXT_PARAM_CODED_FIRST, name, 0) : TextEncode(textId);
        MsgW().GmViewShowMessageDialog(frame, code, 0x254030, text);
    };
    if (MsgW().ItemCliGetToolType(s_salvageTool[0]) == TOOL_EXPERT) {
        if (!(flags & 0x420000))
            MsgW().ItemCliSalvageMaterials();
        else
            confirm(CONTROL_SALVAGE_CONFIRM_A, 31618);
        return;
    }
    if (plain && !(flags & (0x4110000 | 0x800000 | 0x420000)))
        MsgW().ItemCliSalvageMaterials();
    else if (flags & 0x800000)
        confirm(CONTROL_SALVAGE_CONFIRM_B, 44178);
    else
        MsgW().DialogShow(frame, GM_DLG_SALVAGE, true, s_salvageTool);
}

bool GmViewOnMessage(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    if (hdr->msgId < 0x10000000)
        return false;
    const MsgRow* row = FindRow(hdr->msgId);
    if (!row)
        return false;
    row->handler(hdr->frameId, payload, out);
    *result = 0;
    return true;
}
