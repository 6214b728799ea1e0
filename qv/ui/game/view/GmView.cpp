// The game view: the frame that draws the world behind the HUD while the player is in a map. It
// creates the HUD children under fixed child codes, keeps which of them each reason (the player's
// choice, a cinematic, the world map, the HUD customisation) hides, runs the camera, the agent
// views and the map each frame, and hands UI messages, keys and the mouse to the units beside it.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrScreens.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/model/Model.h"
#include "engine/services/PostProc.h"
#include "engine/sound/SndScreens.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/chat/CtScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/ui/game/view/GmViewHeroes.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/compass/CompassWnd.h"
#include "qv/ui/game/observe/ObWnd.h"

namespace {

// One instance serves the whole program. ViewCreate zeroes it for each new view, and the units
// beside this one reach it through GmViewGetState, so nothing stored here outlives a change of
// view.
GmViewState s_view;
// The models of the frame, gathered at the render and drawn through the post-processing pass.
// The map lends its models for the frame; the agent views hand over references of their own,
// which the view holds until the next render.
TArray<HGrModel> s_models;
TArray<HGrModel> s_agentModels;
// Whether and with what the map asks the frame to be cleared first.
uint32_t s_clear, s_clearColor;

constexpr float GM_VIEW_FAR = 48000;
constexpr uint32_t GM_VIEW_STYLE_3D = 0x40;
// In milliseconds, one minute. ViewCreate dates the last trade prompt this far back, so a new view
// starts as if its latest prompt were already a minute old.
constexpr uint32_t GM_VIEW_TRADE_PROMPT_AGE = 60000;
constexpr uint32_t GM_PARAM_FLAG_PERSPECTIVE_PLAIN = 21;
constexpr uint32_t GM_PARAM_FLAG_PERF = 22;

// Flag preferences the view reads.
enum : uint32_t {
    GM_PREF_NAMES_OVER_AGENTS = 17,
    GM_PREF_CLICK_ACTS = 21,
    GM_PREF_INVERT_Y = 22,
    GM_PREF_GROUND_WALK = 23,
    GM_PREF_OBSERVE_AUTO = 24,
    GM_PREF_SELECT_OPTION_A = 57,
    GM_PREF_SELECT_OPTION_B = 58,
    GM_PREF_OVERLAYS = 59,
    GM_PREF_DOUBLE_TAP = 66,
    GM_PREF_NAMES_FIRST = 89,
    GM_PREF_NAMES_SECOND = 90,
};

// Which HUD children a player sees, which an observer.
enum : uint32_t {
    HUD_ALL = 0,
    HUD_PLAYER = 1,
    HUD_OBSERVER = 2,
};
// What a HUD child needs besides its creation.
enum : uint32_t {
    HUD_NOTE_NONE = 0,
    HUD_NOTE_PERF,             // only with the command-line flag
    HUD_NOTE_DISTRICT,         // only in outposts with a district number
    HUD_NOTE_QUEUE,            // a frame queue; the parameter is its priority
    HUD_NOTE_BLURB,            // a queue with its permanent entry
    HUD_NOTE_AGENT_70,         // message 70 with the controlled agent
    HUD_NOTE_AGENT_71,         // message 71 with the controlled agent
    HUD_NOTE_SKILL_BAR,        // styles by the map kind, message 71 with the controlled agent
    HUD_NOTE_TRADE,            // created hidden, text parameter
    HUD_NOTE_WEAPON_BAR,       // not in sealed-deck game maps
    HUD_NOTE_MISSION_STATUS,   // a placement container around the mission status
};

// One row of the table below. CreateHudChild skips the title when it is CONST_TEXT_NONE and leaves
// the depth alone when it is 0. What param means depends on note: a number for the frame queues, a
// text id for the trade button, and unused for the others.
struct HudChild {
    uint32_t code;
    const char16_t* form;
    FFrameProc proc;
    uint32_t title;
    uint32_t styles;
    int32_t depth;
    uint32_t who;
    uint32_t note;
    uint32_t param;
};

// ViewCreate walks the rows from top to bottom, so their order is the creation order. One
// procedure may serve several rows and is then told apart by its styles: GmEffectProc runs both
// Effects (0x1000) and SkillUpkeep (0x3000). A code listed here also indexes hideMasks, so it must
// stay below CONTROL_DIRECTLY_MAPPED_TERM.
const HudChild HUD_CHILDREN[] = {
    {CONTROL_PERF, u"Perf", PerfProc, CONST_TEXT_NONE, 0, 8, HUD_ALL, HUD_NOTE_PERF, 0},
    {CONTROL_BUNDLE, u"Bundle", GmBundleProc, 734, 0, 2, HUD_PLAYER, HUD_NOTE_NONE, 0},
    {CONTROL_CHAT, u"Chat", GmChatProc, 845, 0, 0, HUD_ALL, HUD_NOTE_NONE, 0},
    {CONTROL_COMPASS, u"Compass", CompassProc, 735, 0, -1, HUD_PLAYER, HUD_NOTE_NONE, 0},
    {CONTROL_DAMAGE_MONITOR, u"DamageMonitor", GmDamageMonitorProc, 51742, 0, 1, HUD_ALL,
     HUD_NOTE_NONE, 0},
    {CONTROL_CLOCK, u"StClock", StClockProc, 78872, 0x800, 9, HUD_ALL, HUD_NOTE_NONE, 0},
    {CONTROL_EFFECTS, u"Effects", GmEffectProc, 737, 0x1000, -2, HUD_PLAYER, HUD_NOTE_AGENT_70, 0},
    {CONTROL_DISTRICT, u"District", UiCtlDistrictProc, 736, 0x2000, 0, HUD_ALL, HUD_NOTE_DISTRICT,
     0},
    {CONTROL_DOWNLOAD_STATUS, u"DnStat", DnStatProc, 57883, 0, 0, HUD_ALL, HUD_NOTE_NONE, 0},
    {CONTROL_LEVEL_PROGRESS, u"LevelProgress", LevelProgressProc, 739, 0, 0, HUD_PLAYER,
     HUD_NOTE_NONE, 0},
    {CONTROL_MISSION_PROGRESS, u"MissionProgress", MissionProgressProc, 742, 0, 0, HUD_PLAYER,
     HUD_NOTE_NONE, 0},
    {CONTROL_MISSION_STATUS, u"MissionStatus", UiPlacementContainerProc, 59866, 0, 4, HUD_ALL,
     HUD_NOTE_MISSION_STATUS, 0},
    {CONTROL_OBSERVE_AUTO, u"ObserveAuto", ObserveAutoProc, 743, 0, 0, HUD_OBSERVER, HUD_NOTE_NONE,
     0},
    {CONTROL_OBSERVED_PARTIES, u"ObservedPartiesHud", ObservedPartiesHudProc, 744, 0, -3,
     HUD_OBSERVER, HUD_NOTE_NONE, 0},
    {CONTROL_NPC_DIALOGUE_1, u"NpcDialogue1", UiFrameQueueProc, 731, 0, 0, HUD_PLAYER,
     HUD_NOTE_QUEUE, 3},
    {CONTROL_NPC_DIALOGUE_2, u"NpcDialogue2", UiFrameQueueProc, 732, 0, 0, HUD_PLAYER,
     HUD_NOTE_QUEUE, 3},
    {CONTROL_BLURB, u"Blurb", UiFrameQueueProc, 733, 0, 0, HUD_ALL, HUD_NOTE_BLURB, 0},
    {CONTROL_HINT, u"Hint", UiFrameQueueProc, 741, 0, 0, HUD_PLAYER, HUD_NOTE_QUEUE, 2},
    {CONTROL_NOTIFY_TEXT, u"NotifyText", UiFrameQueueProc, 51771, 0, 0, HUD_ALL, HUD_NOTE_QUEUE, 0},
    {CONTROL_SKILL_BAR, u"SkillBar", GmSkillBarProc, 745, 0, 0, HUD_PLAYER, HUD_NOTE_SKILL_BAR, 0},
    {CONTROL_SKILL_MONITOR, u"SkillMonitor", GmSkillMonitorProc, 746, 0, 1, HUD_ALL, HUD_NOTE_NONE,
     0},
    {CONTROL_SKILL_UPKEEP, u"SkillUpkeep", GmEffectProc, 748, 0x3000, 0, HUD_PLAYER,
     HUD_NOTE_AGENT_70, 0},
    {CONTROL_SKILL_WARMUP, u"SkillWarmup", GmSkillWarmupProc, 747, 0, 1, HUD_PLAYER, HUD_NOTE_NONE,
     0},
    {CONTROL_STAT_ENERGY, u"StatEnergy", GmAgentStatusProc, 738, 0x92000, 1, HUD_PLAYER,
     HUD_NOTE_AGENT_70, 0},
    {CONTROL_STAT_HEALTH, u"StatHealth", GmAgentStatusProc, 740, 0xa2000, 1, HUD_PLAYER,
     HUD_NOTE_AGENT_70, 0},
    {CONTROL_START_MENU_BAR, u"StartMenuBar", StartMenuBarProc, 749, 32, 7, HUD_ALL, HUD_NOTE_NONE,
     0},
    {CONTROL_TARGET, u"Target", GmAgentSelectionProc, 750, 0, 0, HUD_ALL, HUD_NOTE_NONE, 0},
    {CONTROL_BTN_TRADE, u"BtnTrade", UiCtlTipButtonProc, 39368, 0x20000, 0, HUD_PLAYER,
     HUD_NOTE_TRADE, 1094},
    {CONTROL_WEAPON_BAR, u"WeaponBar", GmWeaponBarProc, 752, 0, 0, HUD_PLAYER, HUD_NOTE_WEAPON_BAR,
     0},
};

// The HUD customisation: element child codes and their window preferences, by mode.
constexpr uint32_t CUSTOMIZE_PLAY_CODES[] = {11,  12,  13,  14,  15,  76,  77,  75,  79,
                                             84,  85,  92,  93,  94,  95,  96,  101, 102,
                                             103, 104, 110, 108, 109, 111, 112, 113};
// Paired by index with the codes above: index 0 ties code 11 to window preference 3, index 8 ties
// code 79 to preference 29. An entry inserted in one list but not at the same place in the other
// would shift the saved placement of each element after it.
constexpr uint32_t CUSTOMIZE_PLAY_PREFS[] = {3, 4,  7,  8,  6,  10, 11, 12, 29, 14, 15, 0,  1,
                                             2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
// The closing 0 ends the scan in GmViewApplyCustomize and must stay last. The same holds for the
// observer's list below.
constexpr uint32_t CUSTOMIZE_PLAY_NEVER_HIDDEN[] = {11, 85, 110, 0};
constexpr uint32_t CUSTOMIZE_OBSERVE_CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
// No number here also occurs in the player's list, so the two modes keep separate layouts. Code
// 12, for example, uses preference 4 for a player and 5 for an observer.
constexpr uint32_t CUSTOMIZE_OBSERVE_PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
constexpr uint32_t CUSTOMIZE_OBSERVE_NEVER_HIDDEN[] = {110, 0};
// The lengths 26 and 9 are also written out in ViewCreate and GmViewGetCustomizeInfo. When a list
// grows, these checks fail first, and those two places must change along with them.
static_assert(std::size(CUSTOMIZE_PLAY_CODES) == 26 && std::size(CUSTOMIZE_PLAY_PREFS) == 26);
static_assert(std::size(CUSTOMIZE_OBSERVE_CODES) == 9 && std::size(CUSTOMIZE_OBSERVE_PREFS) == 9);

bool IsGameMap() {
    return MissionCliGetScreens().MissionCliGetMap() == 1;
}

bool IsObserver() {
    return MissionCliGetScreens().MissionCliIsObserver();
}

// Maps where no party tags show: the first world, game maps, some map types and flags.
bool PartyTagsHidden() {
    // Any one of the conditions is enough. The flag mask 0x80010 covers two separate bits, and
    // either of them hides the tags.
    MissionCliScreens& mission = MissionCliGetScreens();
    const uint32_t type = mission.MissionCliGetMapType();
    return mission.MissionCliGetMapWorld() == 1 || IsGameMap() || type == 19 || type == 13 ||
           (mission.MissionCliGetMapFlags() & 0x80010);
}

// The masks only take away: a child that hides itself until it has something to show (the
// trade button) stays hidden when they clear.
void ShowChild(FrameId child, uint32_t code) {
    // A missing child is no error: its mask is already stored, and CreateHudChild applies it if
    // the frame is created later.
    if (child)
        FrameShow(child, s_view.hideMasks[code] == 0 &&
                             (code != CONTROL_BTN_TRADE || s_view.tradeOffered));
}

// The handles are released before the list is emptied, since the list is the only record of the
// references the view owns. Entries that s_models borrowed from the map must not be released this
// way.
void ReleaseAgentModels() {
    for (HGrModel model : s_agentModels)
        HandleRelease(model);
    s_agentModels.SetCount(0);
}

// ---- Camera ----

bool CameraStored() {
    // Eye and target are both zero after ViewCreate clears the state, so this stays false until
    // GmCamUpdate has written two different points. It also keeps out a look-at with no direction,
    // which an equal eye and target would give.
    return s_view.eye.x != s_view.target.x || s_view.eye.y != s_view.target.y ||
           s_view.eye.z != s_view.target.z;
}

}   // namespace

void GmViewCreateShortcuts(FrameId frame) {
    // The decrement inside the test lets the unsigned counter run from 16 down to 0 without
    // wrapping. An item whose child code already exists is passed over, so the function can be
    // called again to add just the missing shortcuts.
    for (uint32_t item = 17; item-- > 0;) {
        const uint32_t code = CONTROL_SHORTCUT_FIRST + item;
        if (StartMenuItemHasShortcut(item) && !FrameGetChild(frame, code) &&
            StartMenuIsItemShown(item))
            StartMenuCreateShortcut(item, frame, code);
    }
}

void GmViewApplyOverlayFilter() {
    // The default 0x404 is widened only when the preference is on, the map is a game map and its
    // flag 0x40000 is set. Both wide values still contain the bits of 0x404, and the player's
    // differs from the observer's by the single bit 0x2000000.
    uint32_t filter = 0x404;
    if (PrefGetFlag(GM_PREF_OVERLAYS) && IsGameMap() &&
        (MissionCliGetScreens().MissionCliGetMapFlags() & 0x40000))
        filter = IsObserver() ? 0x800249F : 0xA00249F;
    s_view.overlayFilter = filter;
    AvSetNameMaskB(filter);
}

namespace {

// ---- Creation ----

void CreateHudChild(FrameId frame, const HudChild& hud) {
    const bool observer = IsObserver();
    // A row meant for the other kind of viewer ends here without a frame. Later lookups by its
    // code then find no child, which ShowChild and GmViewApplyCustomize accept.
    if ((hud.who == HUD_PLAYER && observer) || (hud.who == HUD_OBSERVER && !observer))
        return;
    uint32_t styles = hud.styles;
    void* param = nullptr;
    // This first switch settles what must be known before the frame exists: whether to create it
    // at all, its styles and its creation parameter. The second switch, after FrameCreate, sends
    // what needs a live child.
    switch (hud.note) {
        case HUD_NOTE_PERF:
            if (!ParamGetFlag(GM_PARAM_FLAG_PERF))
                return;
            break;
        case HUD_NOTE_DISTRICT:
            if (IsGameMap() || !MissionCliGetScreens().MissionCliGetDistrict())
                return;
            break;
        case HUD_NOTE_QUEUE:
        case HUD_NOTE_BLURB:
            param = FrameMsgWord(hud.param);
            break;
        case HUD_NOTE_SKILL_BAR:
            // These replace the styles of the table row, which are 0 for the skill bar. The two
            // values differ only by bit 0x2000, set outside game maps.
            styles = IsGameMap() ? 0xc000 : 0xe000;
            break;
        case HUD_NOTE_TRADE:
            param = const_cast<char16_t*>(TextEncode(hud.param));
            break;
        case HUD_NOTE_WEAPON_BAR:
            if (IsGameMap() && MissionCliGetScreens().MissionCliIsSealedDeckMap())
                return;
            break;
        default:
            break;
    }
    const FrameId child = FrameCreate(frame, styles, hud.code, hud.proc, param, hud.form);
    if (!child)
        return;
    if (hud.depth)
        FrameSetDepth(child, hud.depth);
    if (hud.title != CONST_TEXT_NONE)
        FrameSetTitle(child, TextEncode(hud.title));
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    switch (hud.note) {
        case HUD_NOTE_AGENT_70:
            FrameMsgSend(child, 70, FrameMsgWord(controlled), nullptr);
            break;
        case HUD_NOTE_AGENT_71:
        case HUD_NOTE_SKILL_BAR:
            FrameMsgSend(child, 71, FrameMsgWord(controlled), nullptr);
            break;
        case HUD_NOTE_DISTRICT: {
            MissionCliScreens& mission = MissionCliGetScreens();
            // Word 0 carries the map id and word 3 the district, with the two between left at
            // zero. The district cannot be 0 here, because the first switch already turned that
            // case away.
            uint32_t district[4] = {mission.MissionCliGetMapId(), 0, 0,
                                    mission.MissionCliGetDistrict()};
            FrameMsgSend(child, 70, district, nullptr);
            break;
        }
        case HUD_NOTE_BLURB: {
            UiFrameQueueEntry entry = {0, 0, GmBlurbEntryProc, nullptr};
            FrameMsgSend(child, UI_FRAME_QUEUE_MSG_ADD, &entry, nullptr);
            break;
        }
        case HUD_NOTE_MISSION_STATUS:
            UiPlacementContainerAdd(child, MissionStatusProc);
            break;
        default:
            break;
    }
    // This catches up with a reason to hide that was recorded before the child existed. Without
    // it, a child created while its mask is set would appear until the next GmViewSetShown for its
    // code.
    if (s_view.hideMasks[hud.code])
        FrameShow(child, 0);
}

// Rebuilds the whole mask from the two name flags, so a flag switched off takes its bits away.
// With both flags set in an outpost the result is 0x2000001 | 0x6A0 = 0x20006A1; an observer in a
// game map gets 0x2008 | 0x8000693 = 0x800269B. With neither flag it is 0.
void ApplyNameFilter() {
    uint32_t filter = 0;
    const bool game = IsGameMap();
    if (s_view.flags & GM_VIEW_FLAG_NAMES_SECOND)
        filter |= game ? 0x2008 : 0x2000001;
    if (s_view.flags & GM_VIEW_FLAG_NAMES_FIRST) {
        if (!game)
            filter |= 0x6A0;
        else
            filter |= IsObserver() ? 0x8000693 : 0xA000693;
    }
    s_view.nameFilter = filter;
    AvSetNameMaskA(filter);
}

// An outpost reminds of the guild invitations waiting: membership, alliance, then guest.
void TellGuildInvitations() {
    static const struct {
        uint32_t textId;
        uint32_t kind;
    } NOTICES[] = {{32923, 2}, {32921, 0}, {32922, 1}};
    // The table order is the order the notices appear in, and a kind whose counter is 0 gives no
    // line.
    for (const auto& notice : NOTICES)
        if (const uint32_t count = GuildCliGetScreens().GuildCliGetContextCounter(notice.kind))
            CommCliGetScreens().CommCliDisplayText(
                GM_COMM_NOTICE, TextEncodeParams(notice.textId, TEXT_PARAM_NUM_FIRST, count, 0));
}

// Runs on the frame's create message. The order matters throughout: the state is cleared before
// anything writes to it, the HUD children come before the form and the saved window preferences
// that place them, and the flags are complete before the name filter and the map label read them.
// Bit 0 of connectFlags says that the map opens with a cinematic.
void ViewCreate(FrameId frame, uint32_t connectFlags) {
    const bool observer = IsObserver();
    const bool game = IsGameMap();
    MissionCliScreens& mission = MissionCliGetScreens();
    AvScreens& views = AvGetScreens();
    const uint32_t mapType = mission.MissionCliGetMapType();
    const uint32_t mapFlags = mission.MissionCliGetMapFlags();
    CtGetScreens().CtChatEditActivate();
    FrameSetUiElement(frame, 0);

    // This wipes flags, hide masks, the camera and the trade offer of the previous view. Anything
    // set in s_view before this line would be lost. GmViewState must stay a plain structure that
    // may be cleared bytewise.
    std::memset(&s_view, 0, sizeof(s_view));
    s_view.frame = frame;
    s_view.tradePromptTime = TimeGetMs() - GM_VIEW_TRADE_PROMPT_AGE;
    // For these two fields zero is not the starting value, so they are set by hand after the
    // clearing.
    s_view.devEffectPreset = -1;
    s_view.devRenderer = 1;
    AvSelectSetAutoNearest(PrefGetFlag(GM_PREF_SELECT_OPTION_A));
    AvSelectSetAutoClosest(PrefGetFlag(GM_PREF_SELECT_OPTION_B));
    AvSetNameOption(PrefGetFlag(GM_PREF_NAMES_OVER_AGENTS));
    GmViewApplyOverlayFilter();
    UiIconInitOverlays();
    AtInitialize();
    // The reset forgets the agent followed on the last map: the focus agent is taken after it,
    // or a focus set before the view came would leave the camera with no controller.
    GmCamReset();
    GmCamSetAgent(views.AvGetFocusAgent());
    // An observer's mode depends on the preference whatever the map, and a player outside a game
    // map gets the outpost mode. A player in a game map matches neither branch and keeps the mode
    // GmCamReset left.
    if (observer)
        GmCamSetMode(
            PrefGetFlag(GM_PREF_OBSERVE_AUTO) ? GM_CAM_MODE_OBSERVE_AUTO : GM_CAM_MODE_OBSERVE, 1);
    else if (!game)
        GmCamSetMode(GM_CAM_MODE_OUTPOST, 1);
    if (observer && !PrefGetFlag(GM_PREF_OBSERVE_AUTO))
        CharCliGetScreens().CharCliSendObserveAuto(0);
    GmCamSetInvertY(PrefGetFlag(GM_PREF_INVERT_Y));
    GmSkillListResetFilters();
    WalkReset();
    WalkSetDoubleTap(PrefGetFlag(GM_PREF_DOUBLE_TAP) != 0);
    // The preferences say what is allowed while the view's flags say what is forbidden, hence the
    // negation here and in the next test. A flag left at zero means that the behaviour is on.
    if (!PrefGetFlag(GM_PREF_GROUND_WALK))
        s_view.flags |= GM_VIEW_FLAG_NO_GROUND_WALK;
    if (!PrefGetFlag(GM_PREF_CLICK_ACTS))
        s_view.flags |= GM_VIEW_FLAG_CLICK_NO_ACTION;
    // DrawWorld reads this flag to decide whether agent models are handed to the water reflection.
    // Outside game maps the map's bit 0x20000 is ignored.
    if (game && (mapFlags & 0x20000))
        s_view.flags |= GM_VIEW_FLAG_REFLECT_AGENTS;

    ASSERT_TEXT(!FrameGetChild(frame, CONTROL_PARTY_MAIN),
                "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");

    // GmViewShowPartyTag makes the same test for each player; doing it here as well saves the
    // agent search on maps without tags. Agents without a player id are skipped, and the call
    // itself sorts out who leads a group.
    if (!PartyTagsHidden()) {
        TArray<uint32_t> agents;
        views.AvFindAgents(observer ? 256 : 0x2000100, &agents);
        for (uint32_t agent : agents)
            if (const uint32_t player = views.AvCharGetPlayerId(agent))
                GmViewShowPartyTag(frame, player);
    }

    for (const HudChild& hud : HUD_CHILDREN)
        CreateHudChild(frame, hud);
    GmViewCreateShortcuts(frame);

    DialogReopenRemembered(frame);

    // The form goes on once the children exist and before the customisation loop, so a position
    // from the player's window preferences is set last and wins over the form's.
    FrameApplyForm(frame, u"GmView");
    const uint32_t count = observer ? 9 : 26;
    // Each index is applied even when its element has no frame on this map. The hide bit is
    // recorded all the same and takes effect if the child is created later.
    for (uint32_t index = 0; index < count; ++index)
        GmViewApplyCustomize(frame, index);
    // The trade button waits hidden for a trade partner, whatever the customisation shows.
    GmViewOfferTrade(frame, false);
    GmViewRegisterKeys(frame);
    GmViewRegisterMessages(frame);
    FrameMsgRegister(frame, UI_MSG_DLG_MOVED);
    FrameMsgRegister(frame, FRAME_MSG_TICK);
    FrameMsgRegister(frame, FRAME_MSG_RENDER_BEGIN);
    FrameMsgRegister(frame, FRAME_MSG_RENDER_UPDATE);
    FrameMsgRegister(frame, FRAME_MSG_KEY_REMAP);
    FrameMouseSetFlags(frame, 47, 0);

    if (mapType == 4)
        s_view.flags |= GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL;
    FrameId effects;
    // Both branches create the effects frame under the same code, and the cinematic one adds style
    // 0x1000 to 0x80. Only the other branch calls MatchCreate; after a cinematic start
    // GM_VIEW_FLAG_MATCH_CREATED stays clear, which records that the call has not been made.
    if (connectFlags & 1) {
        // The map starts in a cinematic: the HUD stays hidden until it ends.
        s_view.flags |= GM_VIEW_FLAG_CINEMATIC_PENDING | GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        GmViewShowGroup(frame, SHOW_TYPE_CINEMATIC, false);
        effects = FrameCreate(frame, 0x1080, CONTROL_CINEMATIC_EFFECTS, GmCinematicEffectsProc,
                              nullptr, nullptr);
    } else {
        s_view.flags &= ~GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        if (!(s_view.flags & GM_VIEW_FLAG_MATCH_CREATED)) {
            MatchCreate(frame);
            s_view.flags |= GM_VIEW_FLAG_MATCH_CREATED;
        }
        effects = FrameCreate(frame, 128, CONTROL_CINEMATIC_EFFECTS, GmCinematicEffectsProc,
                              nullptr, nullptr);
    }
    if (effects)
        FrameSetDepth(effects, 5);

    // The two name flags have to be in place before ApplyNameFilter, which reads s_view.flags and
    // not the preferences.
    if (PrefGetFlag(GM_PREF_NAMES_FIRST))
        s_view.flags |= GM_VIEW_FLAG_NAMES_FIRST;
    if (PrefGetFlag(GM_PREF_NAMES_SECOND))
        s_view.flags |= GM_VIEW_FLAG_NAMES_SECOND;
    ApplyNameFilter();
    // The map name shows at once only if neither reason to postpone it was set above: a cinematic
    // at the start, or map type 4.
    if (!(s_view.flags &
          (GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC | GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL)))
        LabelShowMapName(frame);

    if (!game)
        TellGuildInvitations();
    GmViewHeroesAnnounce();

    if (mapType != 14)
        HelpGuideRememberMap(mission.MissionCliGetMapId(), mission.MissionCliGetMap());
}

// Undoes ViewCreate. The broadcast goes out while s_view.frame still names this frame, and the
// frame is cleared last. Flags and hide masks keep their old values until the next ViewCreate
// wipes them.
void ViewDestroy() {
    if (!IsObserver())
        SndGetScreens().SndPlay(u"265626", 0x41);
    CtGetScreens().CtChatEditDeactivate();
    WalkReset();
    GmCamReset();
    AtDestroy();
    UiIconShutdown();
    FrameBroadcastSend<UI_MSG_LEAVE_GAME>({0, 0});
    s_view.size[0] = s_view.size[1] = 0;
    ReleaseAgentModels();
    // These entries include agent handles that were just released, so the list is emptied with
    // them. CacheViewport then finds a count of 0 and draws nothing.
    s_models.SetCount(0);
    s_view.frame = 0;
}

// ---- Frame ----

void Tick(const FrameMsgTick& tick) {
    if (!IsObserver())
        WalkUpdate(tick.dt);
    // The agents' views and the mission's progress bars, which fill on their own, move on.
    AvGetScreens().AvUpdate(tick.dt);
    MissionCliGetScreens().MissionCliProgressTick(tick.dt);
    // Counts down in the tick's time unit and stops at zero: 0.05 left with a step of 0.1 gives 0,
    // not -0.05.
    s_view.hintCounter = std::fmax(s_view.hintCounter - tick.dt, 0.0f);
}

void RenderBegin(FrameId frame, const FrameMsgRenderBegin& begin) {
    // The frame time arrives in seconds and the services take whole milliseconds, rounded to the
    // nearest: 0.0167 becomes 17.
    UiGetScreens().UiRunFrameServices(uint32_t(std::lround(begin.dt * 1000.0f)));
    // The results go straight into the shared state. From here on GmViewProc sets this same camera
    // again before each message it handles, so picking between two renders agrees with the
    // picture.
    GmCamUpdate(begin.dt, &s_view.eye, &s_view.target, &s_view.fov);
    if (CameraStored() && s_view.fov != 0.0f)
        GmViewSetCamera(frame, s_view.eye, s_view.target, s_view.fov);
    AvGetScreens().AvSetCamera(s_view.eye, s_view.target);
    AtAvoidUpdate();
    // The sender may pass no result array. When it does, it needs room for two words: a random
    // number and a zero.
    if (begin.result) {
        begin.result[0] = RandUnsigned();
        begin.result[1] = 0;
    }
}

void UpdateCursor(FrameId frame) {
    AvScreens& views = AvGetScreens();
    if (views.AvIsCinematic())
        return;
    // The counter is tested before it is raised, so the pick runs on calls 0, 4, 8 and so on,
    // which spares three of four picks. Calls during a cinematic return earlier and do not count.
    if (s_view.hoverFrame++ % 4)
        return;
    if (!(s_view.flags & GM_VIEW_FLAG_MOUSE_OVER))
        return;
    // While something is dragged over the view, only agents fit to receive a drop are picked.
    // PICK_OBSERVER is the base filter for players as well; they merely add the bit that leaves
    // out the focus agent.
    uint32_t filter = (s_view.flags & GM_VIEW_FLAG_DRAG_OVER) ? PICK_DROP_TARGET : PICK_OBSERVER;
    if (!IsObserver())
        filter |= PICK_NOT_FOCUS;
    const uint32_t agent = views.AvPick(filter, s_view.pointer);
    const uint32_t type = agent ? views.AvGetType(agent) : 0;
    if (type == s_view.cursorAgentType)
        return;
    s_view.cursorAgentType = type;
    if (!agent)
        FrameClearCursor(frame);   // the default cursor over nothing
    else if (CharCliGetScreens().CharCliAgentGetAllegiance(agent) == 3)
        FrameSetCursorFile(frame, u"t$");
    else
        FrameSetCursorFile(frame, u"r$");
}

// Gathers the models of one frame; the drawing through post-processing follows in CacheViewport,
// on its own message. The steps build on each other: the map update yields the direction for the
// model view, and the agents are collected before the reflection and the map's collection, which
// both take them.
void DrawWorld(FrameId frame, float elapsed) {
    UpdateCursor(frame);
    // Without a map or a camera nothing is gathered, and the lists of the last render stay as they
    // are, still holding their references.
    if (!MapIsCreated() || !CameraStored())
        return;
    CpsProcessPending();
    ModelFrameStep(elapsed);
    Vector3 direction;
    MapUpdate(elapsed, s_view.eye, s_view.target, {0, 0, -1}, &direction);
    ModelViewSet(s_view.eye, direction);
    // AvCollect fills this list anew, so the references of the last render go back first;
    // otherwise they would be lost and never released.
    ReleaseAgentModels();
    uint32_t first = 0, count = 0;
    // Apart from filling the list, the call marks a run inside it by first and count. Only that
    // run gets the default light zone.
    AvCollect(elapsed, &s_agentModels, &first, &count);
    if (count)
        GrModelArraySetDefaultLightZone(count, s_agentModels.Ptr() + first);
    // The push and pop keep the main view intact, so whatever the reflection does to the model
    // view is undone before the frame's own models are collected.
    ModelViewPush();
    MapRenderWaterReflection(
        elapsed, (s_view.flags & GM_VIEW_FLAG_REFLECT_AGENTS) ? s_agentModels.Count() : 0,
        s_agentModels.Ptr());
    ModelViewPop();
    // Until this line s_models still lists agent handles released above, so nothing before it may
    // use the list. Afterwards the map's models go in first and the agents' behind them.
    s_models.SetCount(0);
    s_clear = s_clearColor = 0;
    const bool post =
        MapCollectFrameModels(elapsed, &s_models, &s_agentModels, &s_clear, &s_clearColor);
    for (HGrModel model : s_agentModels)
        s_models.Add(model);
    // The answer is kept as a flag because PostProcRender is called from CacheViewport, in a later
    // message. It is rewritten at each render, so one frame's answer does not stick.
    if (post)
        s_view.flags |= GM_VIEW_FLAG_POST_PROCESS;
    else
        s_view.flags &= ~GM_VIEW_FLAG_POST_PROCESS;
    GrDeviceFlush(nullptr);
}

void CacheViewport() {
    if (s_view.flags & GM_VIEW_FLAG_CINEMATIC_PENDING)
        return;
    // The world is left out only while the world map is really visible. If some reason hides the
    // world map's own frame, its mask is not zero and the world is drawn again.
    if ((s_view.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) && !s_view.hideMasks[CONTROL_WORLD_MAP])
        return;
    if (!s_models.Count())
        return;
    // The pass clears the colour only when the map asked for it, with the map's colour.
    const uint32_t flags = s_clear ? 1u : 0u;
    // Bit 0 asks for the clear and bit 1 for post-processing, so a map that wants both passes 3.
    // The colour goes along in any case.
    PostProcRender(s_models.Ptr(), s_models.Count(), nullptr, 0,
                   flags | ((s_view.flags & GM_VIEW_FLAG_POST_PROCESS) ? 2u : 0u), s_clearColor);
}

void ViewLayout(FrameId frame, const FrameMsgLayout& layout) {
    const float width = layout.clientW, height = layout.clientH;
    if (const FrameId summary = FrameGetChild(frame, CONTROL_SCORE_SUMMARY)) {
        // The summary is centred, at most 40% of the width, and ends 95 above the lower edge, or
        // 195 in a cinematic. In a 1000 by 800 client area an ideal size of 300 by 200 lands at x
        // 350, y 505, and in a cinematic at y 405. An ideal width of 500 is cut to 400.
        const Vector2 most = {0.4f * width, height};
        Vector2 size = FrameGetIdealSize(summary, &most);
        size.x = std::fmin(size.x, 0.4f * width);
        const float bottom = height - 95 - (AvGetScreens().AvIsCinematic() ? 100.0f : 0.0f);
        const Vector2 pos = {(width - size.x) / 2, bottom - size.y};
        FrameSetRect(summary, &pos, &size);
    }
    const bool windowed = GrGetScreens().GrDeviceIsWindowed();
    FrameApplyForm(frame, windowed ? u"GmView-Windowed" : u"GmView-FullScreen");
    // GmViewGetSize hands out these rounded values. They are 0 until the first layout and again
    // after the view is destroyed.
    s_view.size[0] = uint32_t(std::lround(width));
    s_view.size[1] = uint32_t(std::lround(height));
}

// Code 0 fades out the error text and code 1 finishes the opening of the world map. Each expects
// its child to exist still when the timer fires, so whoever destroys that child early has the
// timer to think of.
void Timer(FrameId frame, const FrameMsgTimer& timer) {
    if (timer.code == 0) {
        const FrameId error = FrameGetChild(frame, CONTROL_TXT_ERROR);
        ASSERT_TEXT(error, "error");
        if (error)
            FrameFade(error, 1.0f, 0.0f, 1.5f, 0);
    } else if (timer.code == 1) {
        const FrameId worldMap = FrameGetChild(frame, CONTROL_WORLD_MAP);
        ASSERT_TEXT(worldMap, "worldMapFrameId");
        if (!worldMap)
            return;
        FrameSetUserData(worldMap, 2);
        // The flag makes CacheViewport stop drawing the world, and the group call then hides the
        // HUD under the world map's own bit, independent of other reasons.
        s_view.flags |= GM_VIEW_FLAG_WORLD_MAP_SHOWN;
        GmViewShowGroup(frame, SHOW_TYPE_WORLD_MAP, false);
    }
}

// Agent ids come from the server: one past the range would name another range's frame, so it is
// logged and dropped.
bool AgentInRange(uint32_t rangeBegin, uint32_t agent) {
    if (agent < GM_VIEW_AGENT_RANGE)
        return true;
    LogMsg(2, "Game view: agent id %u is out of range for frame range 0x%x", agent, rangeBegin);
    return false;
}

// The window preference that places the party window, which is no floating dialog.
constexpr uint32_t GM_PREF_WINDOW_PARTY = 72;

}   // namespace

// Hands out the live state, not a copy. The pointer stays valid for the whole run, but the
// contents are zeroed with each new view, so callers must not rely on values from the last one.
GmViewState* GmViewGetState() {
    return &s_view;
}

// Each reason owns one bit of the code's mask, and the child shows only when no bit is left. If
// reasons 0 and 2 both hide it, the mask is 5; showing it for reason 0 leaves 4, and it stays
// hidden. The masks are bytes, so there is room for at most eight reasons.
void GmViewSetShown(FrameId frame, uint32_t controlCode, bool show, uint32_t showType) {
    ASSERT_TEXT(controlCode < CONTROL_DIRECTLY_MAPPED_TERM,
                "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERT_TEXT(showType < SHOW_TYPES, "showType < SHOW_TYPES");
    const uint8_t bit = uint8_t(1u << showType);
    if (show)
        s_view.hideMasks[controlCode] &= uint8_t(~bit);
    else
        s_view.hideMasks[controlCode] |= bit;
    ShowChild(FrameGetChild(frame, controlCode), controlCode);
}

// The offer is kept apart from the masks: the button appears only when a trade is offered and no
// reason hides it. An offer made during a cinematic therefore shows once the cinematic's bit is
// cleared.
void GmViewOfferTrade(FrameId frame, bool offered) {
    s_view.tradeOffered = offered;
    ShowChild(FrameGetChild(frame, CONTROL_BTN_TRADE), CONTROL_BTN_TRADE);
}

void GmViewShowGroup(FrameId frame, uint32_t showType, bool show) {
    uint32_t first, last;
    switch (showType) {
        case SHOW_TYPE_CINEMATIC:
            first = 10;
            last = 133;
            break;
        case SHOW_TYPE_WORLD_MAP:
            first = 11;
            last = 131;
            break;
        default:
            ASSERT_NO_CASE(showType);
            return;
    }
    // Codes without a frame get the bit too, so a child created during the cinematic or under the
    // world map starts hidden. Showing must use the same type as hiding, or the bit stays behind.
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetShown(frame, code, show, showType);
    // Several children can share the code CONTROL_PARTY_SPAWNED, and FrameGetChild returns a
    // single frame, so the siblings are walked instead. They follow the mask of the main party
    // window.
    if (IsObserver()) {
        const bool shown = s_view.hideMasks[CONTROL_PARTY_MAIN] == 0;
        for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
                FrameShow(child, shown);
    }
}

void GmViewGetSize(uint32_t* width, uint32_t* height) {
    *width = s_view.size[0];
    *height = s_view.size[1];
}

// Sets the view transform and then the perspective, in that order, because the corner check below
// unprojects through both. The field of view must not be 0; the callers in this file test that
// first.
void GmViewSetCamera(FrameId frame, const Vector3& eye, const Vector3& target, float fov) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    ASSERT_TEXT(fov != 0.0f, "fov != 0.0f");
    // Cinematics and the command-line flag select perspective mode 0, ordinary play mode 2.
    const bool plain =
        AvGetScreens().AvIsCinematic() || ParamGetFlag(GM_PARAM_FLAG_PERSPECTIVE_PLAIN);
    FrameSetView3d(frame, fov, GM_VIEW_FAR, plain ? 0 : 2);

    Vector3 corners[8];
    Vector3 low = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, high = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (uint32_t i = 0; i < 8; ++i) {
        // The three low bits of i choose the corner: bit 0 the side in x, bit 1 the side in y, bit
        // 2 the depth. For i = 5 that gives x = 1, y = -1 and the depth argument true.
        GrTransformUnprojectPoint(&corners[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                  (i & 4) != 0);
        low = {std::fmin(low.x, corners[i].x), std::fmin(low.y, corners[i].y),
               std::fmin(low.z, corners[i].z)};
        high = {std::fmax(high.x, corners[i].x), std::fmax(high.y, corners[i].y),
                std::fmax(high.z, corners[i].z)};
    }
    constexpr float LIMIT = 1000000.0f;
    // A NaN corner counts as beyond the limit too.
    const bool valid = low.x >= -LIMIT && low.y >= -LIMIT && low.z >= -LIMIT && high.x <= LIMIT &&
                       high.y <= LIMIT && high.z <= LIMIT;
    if (valid)
        return;
    LogMsg(2, "Invalid frustum:");
    LogMsg(2, "Fov = %f", double(fov));
    LogMsg(2, "Position = %f, %f, %f", double(eye.x), double(eye.y), double(eye.z));
    LogMsg(2, "Target = %f, %f, %f", double(target.x), double(target.y), double(target.z));
    LogMsg(2, "Fov = %f", double(fov));
    for (uint32_t i = 0; i < 8; ++i)
        LogMsg(2, "Point %u: %f, %f, %f", i, double(corners[i].x), double(corners[i].y),
               double(corners[i].z));
    // A rejected camera leaves the view transform at identity. The reset comes after the logging
    // and does not touch the perspective set above.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

// Units that change the name flags through GmViewGetState call this afterwards; changing the flags
// alone does not move the agents' name mask.
void GmViewSetNameFilter() {
    ApplyNameFilter();
}

// The pointers refer to constant tables of this unit, so the receiver must not free them and may
// keep them. Codes and windowPrefs run in step for codeCount entries, while neverHidden has no
// count and ends at its 0.
void GmViewGetCustomizeInfo(FrameId frame, GmViewCustomizeInfo* create) {
    ASSERT_TEXT(create, "create");
    const bool observer = IsObserver();
    create->frame = frame;
    create->codeCount = observer ? 9 : 26;
    create->codes = observer ? CUSTOMIZE_OBSERVE_CODES : CUSTOMIZE_PLAY_CODES;
    create->neverHidden = observer ? CUSTOMIZE_OBSERVE_NEVER_HIDDEN : CUSTOMIZE_PLAY_NEVER_HIDDEN;
    create->windowPrefs = observer ? CUSTOMIZE_OBSERVE_PREFS : CUSTOMIZE_PLAY_PREFS;
    create->codeTerm = CONTROL_DIRECTLY_MAPPED_TERM + 1;
}

void GmViewApplyCustomize(FrameId frame, uint32_t customizeIndex) {
    GmViewCustomizeInfo create;
    GmViewGetCustomizeInfo(frame, &create);
    ASSERT_TEXT(customizeIndex < create.codeCount, "customizeIndex < create.codeCount");
    if (customizeIndex >= create.codeCount)
        return;
    const uint32_t code = create.codes[customizeIndex];
    const uint32_t pref = create.windowPrefs[customizeIndex];
    PrefWindow window;
    PrefGetWindow(pref, &window);
    // The saved position needs a frame to go to, but the visibility below is recorded with or
    // without one.
    if (const FrameId child = FrameGetChild(frame, code)) {
        FramePosition position;
        PrefWindowToPosition(&window, &position);
        FrameSetPosition(child, &position);
    }
    bool neverHidden = false;
    for (const uint32_t* never = create.neverHidden; *never; ++never)
        neverHidden |= *never == code;
    // Elements on the never-hidden list ignore the preference's shown flag: index 0 for a player
    // is code 11, which stays shown even with the flag off. Only the customisation's bit is
    // written, so a cinematic or the world map can still hide such an element.
    GmViewSetShown(frame, code, neverHidden || (window.flags & PREF_WINDOW_SHOWN),
                   SHOW_TYPE_CUSTOMIZE);
}

// The child code is rangeBegin plus the agent id, which is how GmViewDestroyAgentFrames finds the
// frame again. The result is 0 when the id is out of range or the creation fails.
FrameId GmViewCreateAgentFrame(FrameId frame, uint32_t rangeBegin, uint32_t agent, FFrameProc proc,
                               uint32_t styles, int32_t depth, const void* param) {
    if (!AgentInRange(rangeBegin, agent))
        return 0;
    const FrameId child =
        FrameCreate(frame, styles, rangeBegin + agent, proc, const_cast<void*>(param), nullptr);
    if (child && depth)
        FrameSetDepth(child, depth);
    return child;
}

void GmViewDestroyAgentFrames(FrameId frame, uint32_t rangeBegin, uint32_t agent) {
    if (!AgentInRange(rangeBegin, agent))
        return;
    // More than one child may carry the code, so the lookup repeats until it finds none. The loop
    // ends only because a destroyed frame is no longer found under its code.
    while (const FrameId child = FrameGetChild(frame, rangeBegin + agent))
        FrameDestroy(child);
}

// An agent has one speech at a time: the old frame goes first, so a new line replaces the last one
// and does not stack on it.
void GmViewShowSpeech(FrameId frame, const GmViewSpeech& speech) {
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_SPEECH_BASE, speech.agent);
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_SPEECH_BASE, speech.agent, AtMonologProc, 0, -7,
                           &speech);
}

// Serves for adding, refreshing and removing. The old tag is destroyed before the checks, so a
// player who no longer leads a group loses it and gets no new one. The player's own character
// never gets a tag here.
void GmViewShowPartyTag(FrameId frame, uint32_t player) {
    if (PartyTagsHidden())
        return;
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t agent = client.CharCliPlayerGetAgent(player);
    GmViewDestroyAgentFrames(frame, CONTROL_AGENT_PARTY_TAG_BASE, agent);
    if (!agent || !AvGetScreens().AvValidate(agent) || !client.CharCliPlayerIsGroupLeader(player) ||
        player == MissionCliGetScreens().MissionCliGetPlayerId())
        return;
    const uint32_t size = client.CharCliPlayerGetGroupSize(player);
    // The tag's three words are the player, the group size and a colour: 0xFFFFFFFF for a group of
    // one, 0xFF00FFFF for any other size.
    const uint32_t tag[3] = {player, size, size == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu};
    GmViewCreateAgentFrame(frame, CONTROL_AGENT_PARTY_TAG_BASE, agent, AtPartyProc, 256, -7, tag);
}

// The view's message entry. Messages that belong to the view itself end in the switch; the rest go
// to the key, pointer and message units in that order, and what none of them claims reaches
// FrameDefProc.
uint32_t GmViewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    const uint32_t msgId = hdr->msgId;
    // Answered ahead of everything else, as the query concerns the frame class and needs neither a
    // camera nor the view's state. The style is added to those already there.
    if (msgId == FRAME_MSG_CLASS_QUERY) {
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= GM_VIEW_STYLE_3D;
        return 0;
    }
    // Every handler (picking, projecting points) works with the current camera.
    if (frame && s_view.frame == frame && CameraStored() && s_view.fov != 0.0f)
        GmViewSetCamera(frame, s_view.eye, s_view.target, s_view.fov);
    switch (msgId) {
        case FRAME_MSG_CREATE:
            ViewCreate(frame, FrameMsgValue(*static_cast<void**>(payload)));
            return 0;
        case FRAME_MSG_DESTROY:
            ViewDestroy();
            return 0;
        case FRAME_MSG_CACHE_VIEWPORT:
            CacheViewport();
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            // The world is the view's content: the frame's plain background would cover it.
            return 0;
        case FRAME_MSG_LAYOUT:
            // The view places its own children first and then passes the message on, so the
            // default layout still runs.
            ViewLayout(frame, *static_cast<const FrameMsgLayout*>(payload));
            return FrameDefProc(hdr, payload, out);
        case FRAME_MSG_TIMER:
            Timer(frame, *static_cast<const FrameMsgTimer*>(payload));
            return 0;
        case FRAME_MSG_RENDER_BEGIN:
            RenderBegin(frame, *static_cast<const FrameMsgRenderBegin*>(payload));
            return 0;
        case FRAME_MSG_TICK:
            Tick(*static_cast<const FrameMsgTick*>(payload));
            return 0;
        case FRAME_MSG_KEY_REMAP:
            DialogRefreshTitles(frame);
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            DrawWorld(frame, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        case UI_MSG_DLG_MOVED: {
            const UiMsgDlgMoved* moved = FrameBroadcastRead<UI_MSG_DLG_MOVED>(payload);
            // The broadcast reports any dialog, so only direct children of this view are handled.
            if (moved && FrameGetParent(moved->frameId) == frame)
                DialogMoved(moved->frameId, GM_PREF_WINDOW_PARTY);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Notifications from the dialog code range end with DialogNotify. Those from other
            // children leave the switch and go on to the pointer and message units.
            if (notify->childCode >= CONTROL_DIALOG_FIRST &&
                notify->childCode <= CONTROL_DIALOG_LAST) {
                return DialogNotify(frame, *notify);
            }
            break;
        }
        default:
            break;
    }
    uint32_t result = 0;
    if (msgId == FRAME_MSG_KEY_DOWN) {
        GmViewKeyDown(frame, static_cast<const FrameMsgKey*>(payload));
        return 0;
    }
    if (msgId == FRAME_MSG_KEY_UP) {
        GmViewKeyUp(frame, static_cast<const FrameMsgKey*>(payload));
        return 0;
    }
    // The pointer unit is asked first, so a message it claims never reaches GmViewOnMessage. Each
    // returns true when it has handled the message and may set result, which otherwise stays 0.
    if (GmViewOnPointer(hdr, payload, out, &result))
        return result;
    if (GmViewOnMessage(hdr, payload, out, &result))
        return result;
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmView(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmViewProc(hdr, payload, out);
}
