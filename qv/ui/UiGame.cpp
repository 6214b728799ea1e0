// The "Game" frame: the root frame's child 2 and the switch between the program's screens. One
// screen child lives at a time (loading, pregame, account pages, character creation, store, game
// view) beside a few modal dialogs. It answers the UI state query, turns travel requests into
// party commands or mission-client enter requests, warms a new map up before the loading screen
// goes, creates the game view when the agents report in and handles the end of a game connection.
// One Game frame per run, on the main event context's thread.
#include "qv/ui/UiGame.h"

#include <cstring>
#include <iterator>

#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/Ctl.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/Event.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/Map.h"
#include "engine/model/Model.h"
#include "engine/text/Text.h"
#include "platform/win32/Win32Window.h"
#include "qv/chat/Ct.h"
#include "qv/char/cli/CharCli.h"
#include "qv/composite/Cps.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/download/Download.h"
#include "qv/friend/Friend.h"
#include "engine/sound/Snd.h"
#include "qv/lang/LangApi.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiDistrict.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "engine/agent/Agent.h"
#include "engine/gr/GrFont.h"
#include "net/gamelib/GmLogin.h"
#include "qv/agentview/Av.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/UiPregame.h"
#include "qv/ui/UiReconnect.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/loading/Ld.h"
#include "qv/ui/store/UiStore.h"

// Styles and depths of the children.
constexpr uint32_t UI_GAME_SCREEN_STYLES = 0x80;
constexpr uint32_t UI_GAME_STORE_STYLES = 0x40;
constexpr uint32_t UI_GAME_POPUP_STYLES = 0x20;
constexpr uint32_t UI_GAME_NOTICE_STYLES = 0x288000;
constexpr uint32_t UI_GAME_QUESTION_STYLES = 0x294000;
// The exclusive end of the child codes that UiGameEnterGameView sweeps, so the last code it
// reaches is 17. A child given a higher code would survive the switch to the game view.
constexpr uint32_t UI_GAME_CHILDREN = 18;

// The pregame frame's message after the store closes (it has no use for it yet).
constexpr uint32_t UI_PREGAME_MSG_STORE_CLOSED = 82;

// Texts.
enum : uint32_t {
    UI_GAME_STRING_OK = 23,
    UI_GAME_STRING_YES = 25,
    UI_GAME_STRING_NO = 26,
    UI_GAME_STRING_ACCOUNT_NOTICE = 1260,
    UI_GAME_STRING_LANGUAGE_REFUSED = 1382,
    UI_GAME_STRING_RECONNECT_AFTER_DROP = 47342,
    UI_GAME_STRING_RECONNECT_ENTER = 47343,
    UI_GAME_STRING_RECONNECT_LOGIN = 47344,
    UI_GAME_STRING_RESUME_FAILED = 47358,
};

// URL ids.
enum : uint32_t {
    UI_GAME_URL_ACCOUNT_SITE = 48,
    UI_GAME_URL_ACCOUNT_CREATE = 26,
};

// Download modes the downloader gets from the second tick of a screen on.
enum : uint32_t {
    UI_GAME_DOWNLOAD_PREGAME = 1,
    UI_GAME_DOWNLOAD_SUSPENDED = 2,
    UI_GAME_DOWNLOAD_LOADING = 3,
    UI_GAME_DOWNLOAD_MAP = 4,
};

enum : uint32_t {
    UI_GAME_STYLE_PASSWORD_RESET = 0x2000,
    UI_GAME_STYLE_ACCOUNT_FIX = 0x4000,
    UI_GAME_STYLE_ACCOUNT_SECOND = 0x8000,
};

// Preferences and parameters.
enum : uint32_t {
    UI_GAME_PREF_FLAG_CONCISE_OFFER = 37,
    UI_GAME_PARAM_VALUE_MAP = 54,
};

constexpr uint32_t UI_GAME_TUTORIAL_MAP = 549;
constexpr uint32_t UI_GAME_MAP_NO_SCREEN = 855;
constexpr uint32_t UI_GAME_MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t UI_GAME_MAP_KIND_REPLACED = 21;
constexpr uint32_t UI_GAME_HALL_GUILD_LEVEL = 40;
constexpr uint32_t UI_GAME_GUILD_FLAG_NO_HALL = 4;
constexpr uint32_t UI_GAME_PROFESSIONS = 10;
constexpr uint32_t UI_GAME_LANGUAGES = 18;
constexpr int32_t UI_GAME_TERRITORIES = 7;
constexpr uint32_t UI_GAME_ICON_CACHE_KEEP = 100;
constexpr uint32_t UI_GAME_SOUND_FADE_MS = 500;
constexpr uint32_t UI_GAME_HEADLESS_FRAMES = 30;
constexpr uint32_t UI_GAME_RESULT_LOGOUT = 1;
constexpr uint32_t UI_GAME_DISCONNECT_DROPPED = 7;
constexpr uint32_t UI_GAME_ERROR_KIND_ENTER = 29;
constexpr uint32_t UI_GAME_ERROR_KIND_CLOSED = 31;
constexpr uint32_t UI_GAME_ACCOUNT_NAME_BYTES = 128;

// Module state: one Game frame per run, main event context thread only.
static uint32_t s_instance;
// These bits carry a transition across messages. ENTERING marks a character creation in progress
// and holds back the loading screen and the summary upload. LOGOUT_AFTER chooses the logout path
// when the game closes, and LEAVING changes the answer to the state query. Showing the pregame or
// the loading screen zeroes the whole word.
static uint32_t s_flags;
// Taken from the map load and used later, when the game view is created. Bit 0 decides who
// finishes the loading screen: clear, UiGameEnterGameView does it at once; set, it waits for
// UI_MSG_LOADING_DONE.
static uint32_t s_missionConnectFlags;
static uint32_t s_downloadMode;
static uint32_t s_downloadModeFrameCount;
// The last target given to UiGameTravel, kept so that a yes in the question dialog can repeat the
// same journey.
static UiGameTarget s_target;
// The summary last decoded or uploaded for the character. UiGameUploadSummary compares against it
// to decide whether there is anything to send, so UiGameEnterWorld resets it before decoding
// another character's.
static CharSummary s_summary;
static uint32_t s_framesDrawn;
static bool s_headlessQuit = true;

// UiGameCreate registers the frame for each of these, and UiGameOnUiMsg has a case for each. A new
// broadcast needs both an entry here and a case there.
static const uint32_t s_uiMsgs[] = {
    UI_MSG_AGENT_INIT_REPORTING, UI_MSG_MARKER_FOCUS,        UI_MSG_LOADING_DONE,
    UI_MSG_GAME_DISCONNECT,      UI_MSG_MISSION_SERVER_392,  UI_MSG_MISSION_MAP_LOAD,
    UI_MSG_MISSION_SERVER_431,   UI_MSG_LEAVE_GAME,          UI_MSG_MISSION_GAME_CLOSED,
    UI_MSG_MISSION_ENTER_RESULT, UI_MSG_MISSION_ENTER_BEGIN, UI_MSG_GAME_SKILL_FILES,
    UI_MSG_GAME_QUESTION,        UI_MSG_MISSION_NOTICE,      UI_MSG_GET_STATE,
    UI_MSG_GAME_PLAY_DEFAULT,    UI_MSG_TRAVEL_TUTORIAL,     UI_MSG_TRAVEL_LOCATION,
    UI_MSG_TRAVEL_RETURN,        UI_MSG_TRAVEL_DEFAULT,      UI_MSG_TRAVEL_DISTRICT,
};

void UiGameSetHeadlessQuit(bool quit) {
    s_headlessQuit = quit;
}

uint32_t UiGameGetFlags() {
    return s_flags;
}

void UiGameSetFlags(uint32_t flags) {
    s_flags = flags;
}

const UiGameTarget& UiGameGetTarget() {
    return s_target;
}

// ---- Targets ----

void UiGameTargetNone(UiGameTarget* target) {
    *target = {{0, 0, 0, 0}, 0, -1, MISSIONS, UI_GAME_TERRITORY_KEEP, UI_GAME_TARGET_NONE};
}

// District 0, language -1 and UI_GAME_TERRITORY_KEEP leave the choice of district open;
// UiGameTargetDistrict fills in all three.
void UiGameTargetMap(UiGameTarget* target, uint32_t map) {
    *target = {{0, 0, 0, 0}, 0, -1, map, UI_GAME_TERRITORY_KEEP, UI_GAME_TARGET_MAP};
}

void UiGameTargetDistrict(UiGameTarget* target, uint32_t map, uint32_t district, int32_t language,
                          int32_t territory) {
    *target = {{0, 0, 0, 0}, district, language, map, territory, UI_GAME_TARGET_MAP};
}

// The map field is set to MISSIONS, the value for no map, since the four location words alone name
// the destination.
void UiGameTargetLocation(UiGameTarget* target, const uint32_t location[4]) {
    *target = {{location[0], location[1], location[2], location[3]},
               0,
               -1,
               MISSIONS,
               UI_GAME_TERRITORY_KEEP,
               UI_GAME_TARGET_LOCATION};
}

// Looks at the four location words and not at the kind, so a map target also answers true.
bool UiGameTargetIsNoLocation(const UiGameTarget& target) {
    return !target.location[0] && !target.location[1] && !target.location[2] && !target.location[3];
}

// ---- Helpers ----

static void UiGameNarrow(const char16_t* text, char* out, uint32_t bytes) {
    // A null text gives an empty string. The bound i + 1 < bytes keeps room for the terminator, so
    // a 128-byte buffer holds at most 127 characters, and bytes must be at least 1. Each UTF-16
    // unit outside ASCII becomes one '?', so a surrogate pair becomes two.
    uint32_t i = 0;
    for (; text && text[i] && i + 1 < bytes; ++i)
        out[i] = text[i] < 0x80 ? char(text[i]) : '?';
    out[i] = 0;
}

// The account name goes to the mission client and, narrowed, to the crash report.
static void UiGameSetAccountName(const char16_t* name) {
    MissionCliSetPendingText(name);
    char narrow[UI_GAME_ACCOUNT_NAME_BYTES];
    UiGameNarrow(name, narrow, sizeof narrow);
    ErrReportSetAccountName(narrow);
}

// A code with no child is ignored, so callers use this both to close a dialog that may be gone and
// to clear the slot before creating a new child under the same code.
static void UiGameDestroyChild(FrameId game, uint32_t code) {
    if (FrameId child = FrameGetChild(game, code))
        FrameDestroy(child);
}

// The first word is 1 when a session starts and 0 when it ends; the second word is 0 in both
// cases.
static void UiGameBroadcastChat(uint32_t a) {
    uint32_t words[2] = {a, 0};
    FrameMsgBroadcast(UI_MSG_CHAT_START, words, nullptr);
}

// The answer starts at 0, so a query that no frame answers reads as no.
static uint32_t UiGameQuery(uint32_t msg) {
    uint32_t answer = 0;
    FrameMsgBroadcast(msg, nullptr, &answer);
    return answer;
}

// Without a pregame frame nothing is sent and the result is 0, so callers need not check which
// screen is up.
static uint32_t UiGameSendToPregame(FrameId game, uint32_t msg, void* payload) {
    if (FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        return FrameMsgSend(pregame, msg, payload, nullptr);
    return 0;
}

// The downloader gets the mode from the screen's second tick on, once the screen's first frame
// has been drawn.
static void UiGameSetDownloadMode(FrameId game, uint32_t mode) {
    // The mode is held back and the count restarted. A second call before the hand-over replaces
    // the waiting mode, so the downloader gets the later one after two further ticks.
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameMsgRegister(game, FRAME_MSG_TICK);
}

static void UiGameOnTick(FrameId game) {
    ASSERT(s_downloadModeFrameCount < 2);
    // The first tick makes the count 1 and returns; the second makes it 2 and hands the mode over.
    if (++s_downloadModeFrameCount < 2)
        return;
    DownloadSetMode(s_downloadMode);
    if (s_downloadMode == UI_GAME_DOWNLOAD_PREGAME)
        DownloadRequestManifests();
    // The frame must stop listening here: a third tick would find the count at 2 and fail the
    // assertion above.
    FrameMsgUnregister(game, FRAME_MSG_TICK);
}

static void UiGameEnableScreens(FrameId game, uint32_t enable) {
    // These are the screens that can lie behind a wait dialog. UiGameTravel disables them, and the
    // wait dialog's notification 3 or 7 enables them again in UiGameOnChild.
    for (uint32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, CONTROL_GAME_VIEW}) {
        if (FrameId child = FrameGetChild(game, code))
            FrameEnable(child, enable);
    }
}

static void UiGameOpenWait(FrameId game, uint32_t code) {
    UiGameDestroyChild(game, code);
    FrameCreate(game, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

// The parameter block lives on this stack, so UiReconnectProc has to take what it needs while it
// is being created. The countdown is 1 after a refused enter request and 0 after a dropped
// connection or at login.
static void UiGameOpenReconnect(FrameId game, uint32_t code, uint32_t countdown,
                                uint32_t stringId) {
    UiReconnectParams param = {countdown, TextEncode(stringId)};
    UiGameDestroyChild(game, code);
    FrameCreate(game, UI_GAME_POPUP_STYLES, code, UiReconnectProc, &param, nullptr);
}

// ---- Screens ----

// The pregame frame's procedure; tests of the Game frame alone put their own in.
static FFrameProc s_pregameProc = UiPregameProc;   // main event context thread only

void UiGameSetPregameProcForTest(FFrameProc proc) {
    // Null puts the real pregame procedure back, so a test can undo its own replacement.
    s_pregameProc = proc ? proc : UiPregameProc;
}

void UiGameShowPregame(FrameId game) {
    s_flags = 0;
    UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_PREGAME);
    // This removes every child, open dialogs included. A message box meant to be seen over the
    // pregame must therefore be created after this function returns, as UiGameOnDisconnect and
    // UiGameResumeAfterReconnect do.
    FrameDestroyChildren(game);
    const char16_t* pending = MissionCliGetPendingText();
    FrameId pregame = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_PREGAME, s_pregameProc,
                                  const_cast<char16_t*>(pending), nullptr);
    const UiStartupSettings* settings = UiGetStartupSettings();
    // The automatic login needs an account name, a start-up password and a start-up character.
    // With any of them empty the pregame is shown and nothing is submitted.
    if (pending && pending[0] && settings->password[0] && settings->character[0]) {
        UiPregameMsgPassword login = {pending, settings->password, settings->character};
        FrameMsgSend(pregame, UI_PREGAME_MSG_SUBMIT_PASSWORD, &login, nullptr);
    }
    FrameMsgBroadcast(UI_MSG_RATING_TIMER_OFF, nullptr, nullptr);
}

// Unlike UiGameLogoutToPregame, this does not call GcLogout, keeps the chat log and gives the new
// pregame no account name, so no automatic login is submitted either.
void UiGameBackToPregame(FrameId game) {
    FriendSetPlayerStatus(0);
    UiGameBroadcastChat(0);
    s_flags = 0;
    UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(game);
    FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_PREGAME, s_pregameProc, nullptr,
                nullptr);
}

// The session is ended before the screen changes, because UiGameShowPregame may submit a new login
// straight away, and a logout after that would act on the new one.
void UiGameLogoutToPregame(FrameId game) {
    CtChatLogReset();
    FriendSetPlayerStatus(0);
    GcLogout();
    UiGameBroadcastChat(0);
    UiGameShowPregame(game);
}

void UiGameOpenAccountCreate(FrameId game, uint32_t styles, const void* param) {
    const int32_t territory = InstallGetTerritory();
    // For this language and territory pair the account is created on a web page. Returning here
    // leaves the pregame as it was, since no account page will open that could later show it
    // again.
    if (UiLanguageGetEffective(0) == 7 && (territory == 5 || territory == 6)) {
        UiOpenUrl(UI_GAME_URL_ACCOUNT_CREATE);
        return;
    }
    // Word 0 is sent while another page covers the pregame; UiGameOnChild sends word 1 when that
    // page notifies 6. Each new page opened this way needs both halves.
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    UiGameDestroyChild(game, UI_GAME_CHILD_ACCOUNT_CREATE);
    FrameCreate(game, styles, UI_GAME_CHILD_ACCOUNT_CREATE, UiAccountCreateProc,
                const_cast<void*>(param), nullptr);
}

void UiGameOpenAccountEdit(FrameId game, uint32_t styles) {
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    UiGameDestroyChild(game, UI_GAME_CHILD_ACCOUNT_EDIT);
    FrameCreate(game, styles, UI_GAME_CHILD_ACCOUNT_EDIT, UiAccountEditProc, nullptr, nullptr);
}

static void UiGameOpenCharCreate(FrameId game) {
    // The wait dialog closes even when ENTERING has been cleared in the meantime; in that case the
    // reply opens no creation screen.
    UiGameDestroyChild(game, UI_GAME_CHILD_ENTER_WAIT);
    if (!(s_flags & UI_GAME_FLAG_ENTERING))
        return;
    DownloadCancelAll();
    UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_SUSPENDED);
    UiGameSendToPregame(game, UI_PREGAME_MSG_BEGIN_CREATION, nullptr);
    ASSERT_TEXT(!FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE), "!createFrame");
    // No other screen is up at this point, so the state query is passed on to the pregame. It can
    // answer with the preparing state because UI_PREGAME_MSG_BEGIN_CREATION was sent first; moving
    // that message below this line would trip the assertion.
    ASSERT(UiGetState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // The pregame stays alive beside the creation screen, which receives its frame id here.
    // UiGameOnDisconnect relies on this when it returns from a cancelled creation.
    UiCharCreateParam param = {(s_flags & UI_GAME_FLAG_PVP_CREATE) ? 1u : 0u,
                               FrameGetChild(game, UI_GAME_CHILD_PREGAME)};
    FrameId create = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_CHAR_CREATE,
                                 UiCharCreateProc, &param, nullptr);
    FrameSetDepth(create, 1);
}

static void UiGameStartLoading(FrameId game, const MissionEnterBegin& begin) {
    // During character creation the pregame and the creation screen have to survive the enter
    // request; going on would destroy both below.
    if (s_flags & UI_GAME_FLAG_ENTERING)
        return;
    s_flags = 0;
    // The download indicator stays off until UiGameEnterGameView allows it again.
    UiDownloadIndicatorAllow(0);
    FrameDestroyChildren(game);
    LdParam param = {begin.mapId, begin.sameMap, begin.serverDriven};
    FrameId loading = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_LOADING, LdFrameProc,
                                  &param, nullptr);
    FrameSetDepth(loading, 0);
    UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_LOADING);
}

// The pregame's scene stops drawing while the store covers it and starts again when the store
// closes: a suspended frame gets no 3D draw message from the frame cache.
static void UiGameSuspendPregame(FrameId game, uint32_t run) {
    if (FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        FrameSetDrawNotify(pregame, run);
}

static void UiGameOpenStore(FrameId game, const UiStoreParam* param) {
    DownloadCancelAll();
    UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_SUSPENDED);
    // Undone in UiGameOnChild when the store notifies 6, which also shows the pregame screen
    // again.
    UiGameSuspendPregame(game, 0);
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    // A null parameter opens the store with a zeroed block. The copy is made before the old store
    // is destroyed, so it does not depend on what the caller's pointer refers to afterwards.
    UiStoreParam copy = param ? *param : UiStoreParam{};
    UiGameDestroyChild(game, UI_GAME_CHILD_STORE);
    FrameCreate(game, UI_GAME_STORE_STYLES, UI_GAME_CHILD_STORE, UiStoreProc, &copy, nullptr);
}

// ---- The map ----

static void UiGameWarmUpMap(FrameId game, const MissionMapLoad& load) {
    // Drops a mode still waiting for its second tick. Otherwise the loading mode set by
    // UiGameStartLoading could arrive later and replace the map mode set on the next line.
    FrameMsgUnregister(game, FRAME_MSG_TICK);
    DownloadSetMode(UI_GAME_DOWNLOAD_MAP);
    SndStopAll(UI_GAME_SOUND_FADE_MS);

    uintptr_t map = MapCreate(load.path);
    // Written before the early return so that the sender also learns of a failure; the result
    // pointer may be null.
    if (load.result)
        *load.result = map ? 1 : 0;
    if (!map)
        return;

    // Kept for UiGameEnterGameView, which runs on a later message and no longer has the load
    // record.
    s_missionConnectFlags = load.connectFlags;
    MapSetId(load.mapId);
    SndSetMusicMap(load.mapId);
    SndSetMusicVars(load.map == MISSION_MAP_OUTPOST ? 1 : 0, 0);
    // The rectangle is that of the map just created, so this has to follow MapCreate.
    AgSetWorldRect(MapGetRect());
    AvResetViews();

    // One update, reflection and model pass for time 0 so that the first frame after the loading
    // screen finds every cache filled.
    const float ground[2] = {load.x, load.y};
    Vector3 eye, target;
    // The orbit pose for the arrival point and facing makes this pass look at the part of the map
    // the player is about to see.
    GmCameraGetOrbitPose(ground, load.facing, &eye, &target);
    // Up is negative z here, so a greater height has a smaller z.
    const Vector3 up = {0.0f, 0.0f, -1.0f};
    const Vector3 direction = MapUpdate(0.0f, eye, target, up);
    // Switched off again after the models are collected. An early return added between the two
    // calls would leave the setting on for the game view.
    ModelForceBasicMaterials(1);
    MapRenderWaterReflection(0.0f);
    // The view takes the reverse of the direction MapUpdate returned, so the update has to come
    // first.
    ModelViewSet(eye, {-direction.x, -direction.y, -direction.z});
    MapCollectFrameModels(0.0f);
    ModelForceBasicMaterials(0);
    GrDeviceFlush(nullptr);
}

static void UiGameRememberDistrict() {
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMapType();
    // In these maps the district says nothing about the player's own choice of language and
    // territory, so the stored preferences stay as they are.
    if (type == UI_GAME_MAP_TYPE_GUILD_HALL || type == UI_MAP_KIND_INTERNATIONAL_ONLY)
        return;
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = GcGetTerritory();
    // Both come from the game server: a value out of range is not stored.
    if (language >= UI_GAME_LANGUAGES ||
        (territory >= UI_GAME_TERRITORIES || territory < UI_GAME_TERRITORY_INTERNATIONAL ||
         territory == -1)) {
        LogMsg(2, "UiGameEnterGameView: district language %u or territory %d out of range",
               language, territory);
        return;
    }
    // Language 3 with territory 2 updates all four preferences. Language 3 with territory -2
    // updates just this pair, so the other pair still holds the last district that was not
    // international.
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE, language);
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_TERRITORY, uint32_t(territory));
    if (territory != UI_GAME_TERRITORY_INTERNATIONAL) {
        PrefSetValue(UI_PREF_VALUE_DISTRICT_LANGUAGE, language);
        PrefSetValue(UI_PREF_VALUE_DISTRICT_TERRITORY, uint32_t(territory));
    }
}

void UiGameEnterGameView(FrameId game) {
    // Both callers in UiGameOnUiMsg check for a view first, since either of two messages may be
    // the one that creates it.
    ASSERT_TEXT(!FrameGetChild(game, CONTROL_GAME_VIEW),
                "!FrameGetChild(frame, CONTROL_GAME_VIEW)");
    // Clears pages and dialogs left over from before the game; codes without a child are skipped.
    // A child whose code lies in this range cannot stay open beside the game view.
    for (uint32_t code = UI_GAME_CHILD_ACCOUNT_CREATE; code < UI_GAME_CHILDREN; ++code)
        UiGameDestroyChild(game, code);
    // The connect flags travel as the parameter word itself and not as a pointer to the variable.
    FrameId view = FrameCreate(game, UI_GAME_SCREEN_STYLES, CONTROL_GAME_VIEW, GmView,
                               FrameMsgWord(s_missionConnectFlags), nullptr);
    FrameSetDepth(view, -1);

    // With bit 0 clear the view's creation ends the loading. With it set, the loading screen stays
    // until UI_MSG_LOADING_DONE arrives.
    if (!(s_missionConnectFlags & 1)) {
        // A report without a loading screen (a second report, or one after the screen went)
        // leaves nothing to tell; the game view stands either way.
        if (FrameId loading = FrameGetChild(game, UI_GAME_CHILD_LOADING))
            FrameMsgSend(loading, LD_MSG_DONE, nullptr, nullptr);
        else
            LogMsg(2,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
                   "(s_flags = %u) (s_missionConnectFlags = %u)",
                   s_flags, s_missionConnectFlags);
    }
    UiDownloadIndicatorAllow(1);
    UiGameRememberDistrict();
}

// ---- Travel ----

void UiGameTravel(FrameId game, const UiGameTarget& target, uint32_t flag) {
    if (FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        FrameMouseDragCancel();
    // Stored before anything is sent, so it is in place when a question about this journey comes
    // back. The question handler passes s_target itself, which makes this a harmless
    // self-assignment.
    s_target = target;

    // An observer or a player in PvP mode takes the lower path although connected. On the party
    // path no wait dialog opens and the screens stay enabled.
    if (MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliIsPvpMode()) {
        switch (target.kind) {
            case UI_GAME_TARGET_MAP:
                PartyCliTravelToMap(target.map, target.territory, target.district, target.language,
                                    flag);
                break;
            case UI_GAME_TARGET_LOCATION:
                PartyCliTravelToLocation(target.location, flag);
                break;
            case UI_GAME_TARGET_DEFAULT:
                PartyCliTravelKind2(flag);
                break;
            default:
                break;
        }
        return;
    }

    // UiGameOnConnectResult closes this dialog whether the request succeeded or not.
    UiGameOpenWait(game, UI_GAME_CHILD_TRAVEL_WAIT);
    UiGameEnableScreens(game, 0);
    switch (target.kind) {
        case UI_GAME_TARGET_MAP: {
            const ConstMissionClientData* data = ConstMissionGetClientData(target.map);
            const uint32_t kind = data ? data->type : 0;
            // Map types 2, 14 and 18 count as PvP when the game type is looked up: type 14 gives
            // 1, type 4 gives 0. A map without client data has type 0 here and gives 0 too.
            const uint32_t pvp = kind == 2 || kind == 14 || kind == 18 ? 1 : 0;
            MissionCliRedirect(MissionCliGetGameType(target.map, pvp), target.map, target.territory,
                               target.district, uint32_t(target.language));
            break;
        }
        case UI_GAME_TARGET_LOCATION:
            MissionCliEnterGame(2, target.location);
            break;
        case UI_GAME_TARGET_DEFAULT:
            // Map 0 with the territory kept, district 0 and no language; the -1 is carried as
            // 0xffffffff.
            MissionCliRedirect(1, 0, UI_GAME_TERRITORY_KEEP, 0, uint32_t(-1));
            break;
        default:
            break;
    }
}

// A null pointer counts as no location, so callers can pass one straight through.
static bool UiGameLocationIsZero(const uint32_t location[4]) {
    return !location || (!location[0] && !location[1] && !location[2] && !location[3]);
}

// Picks the destination from the first source that has one: the given map, the given location, the
// reset switch, the map parameter, the character's summary and finally map 0. Map and location
// come first so that a caller's explicit choice outranks the switches and what the character's
// record says.
void UiGameEnterWorld(FrameId game, uint32_t map, const uint32_t location[4], uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary) {
    UiGameBroadcastChat(1);
    // Status 4 is turned into 1: a created character and the default start both pass 4 and so
    // appear with status 1. Other values go through unchanged.
    FriendSetPlayerStatus(status == 4 ? 1 : status);
    // Without this reset a missing or undecodable summary would leave the previous character's
    // data for the next comparison.
    s_summary.Init();
    const bool valid = summary && s_summary.Decode(summaryBytes, summary);

    UiGameTarget target;
    const uint32_t paramMap = ParamGetValue(UI_GAME_PARAM_VALUE_MAP);
    if (map != MISSIONS) {
        UiGameTargetMap(&target, map);
    } else if (!UiGameLocationIsZero(location)) {
        UiGameTargetLocation(&target, location);
    } else if (ParamGetFlag(PARAM_FLAG_RESETMAP)) {
        UiGameTargetMap(&target, 0);
    } else if (paramMap && paramMap != MISSIONS) {
        UiGameTargetMap(&target, paramMap);
    } else if (valid) {
        // A stored location outranks the stored map. UiGameUploadSummary writes one for a
        // character standing in a guild hall that qualifies.
        if (!UiGameLocationIsZero(s_summary.location)) {
            UiGameTargetLocation(&target, s_summary.location);
        } else {
            // These defaults stand when the stored map id is out of range, because the preferred
            // district is looked up for valid ids alone.
            int32_t territory = UI_GAME_TERRITORY_KEEP;
            int32_t language = -1;
            if (s_summary.mapId < MISSIONS)
                UiGetPreferredDistrict(s_summary.mapId, &territory, &language);
            // The preferred district is used if the account may join its territory. Otherwise the
            // journey keeps the map and drops the district, language and territory.
            if (s_summary.mapId < MISSIONS &&
                TerritoryCanJoin(int32_t(GcGetAccountTerritory()), territory))
                UiGameTargetDistrict(&target, s_summary.mapId, 0, language, territory);
            else
                UiGameTargetMap(&target, s_summary.mapId);
        }
    } else {
        UiGameTargetMap(&target, 0);
    }

    // A last check on map targets from whichever source. An id at or above MISSIONS, a map without
    // client data and a map of type 21 all become map 0, and any chosen district is dropped with
    // them.
    if (target.kind == UI_GAME_TARGET_MAP) {
        const ConstMissionClientData* data =
            target.map < MISSIONS ? ConstMissionGetClientData(target.map) : nullptr;
        if (!data || data->type == UI_GAME_MAP_KIND_REPLACED)
            UiGameTargetMap(&target, 0);
    }
    UiGameTravel(game, target, 0);
}

// ---- Results and the end of a game ----

static void UiGameOnConnectResult(FrameId game, const MissionEnterResult& result) {
    UiGameDestroyChild(game, UI_GAME_CHILD_TRAVEL_WAIT);
    // Result 0 is success. The creation's own wait dialog is left standing then, since
    // UiGameOpenCharCreate closes it when the creation screen can open.
    if (!result.result)
        return;
    UiGameDestroyChild(game, UI_GAME_CHILD_ENTER_WAIT);
    // Results 5 and 187 offer a reconnect if a resume record exists for the character. This must
    // come before the record is deleted below, as the dialog's answer may still need it.
    if ((result.result == 5 || result.result == 187) &&
        MissionCliHasResumeRecord(MissionCliGetCharacterGuid())) {
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT, 1, UI_GAME_STRING_RECONNECT_ENTER);
        return;
    }
    MissionCliDeleteResumeRecord();
    if (result.result == UI_GAME_RESULT_LOGOUT) {
        if (!(s_flags & UI_GAME_FLAG_ENTERING))
            UiGameLogoutToPregame(game);
    } else if (result.result == 106 || result.result == 116) {
        UiGameOpenAccountEdit(game, UI_GAME_STYLE_ACCOUNT_FIX);
        UiMsgBoxCreate(game, UI_GAME_CHILD_MSGBOX, TextEncode(UI_GAME_STRING_ACCOUNT_NOTICE), 1, 0);
    } else {
        // Other results go into a zeroed record for the error box. That box's notification 6 logs
        // out and 7 retries the request, both handled in UiGameOnChild.
        GcMapServerResult record = {};
        record.error = result.result;
        record.c = result.extra;
        record.gameAddress = result.target;
        UiErrorBoxCreateForResult(game, UI_GAME_CHILD_CREATE_WAIT_B, UI_GAME_ERROR_KIND_ENTER,
                                  &record);
    }
}

void UiGameLeave() {
    // No summary is uploaded during character creation or when a frame answers the leave query
    // with non-zero. The upload has to come before the controlled player is cleared, since it
    // describes that player.
    if (!(s_flags & UI_GAME_FLAG_ENTERING) && !UiGameQuery(UI_MSG_GAME_LEAVE_QUERY))
        UiGameUploadSummary(MISSIONS, 0);
    CpsSetControlledPlayer(nullptr);
    // This function runs at a disconnect and again when the Game frame is destroyed; the test lets
    // the second call find the map already gone.
    if (MapIsCreated()) {
        AvResetViews();
        MapDestroy();
    }
    GrFontFlushCaches();
}

// Takes the game down first and then decides what to show. Example: reason 7 with a resume record
// opens the reconnect dialog and stops there. Reason 7 without one, and with no flags set, goes
// back to the pregame and adds the error box.
void UiGameOnDisconnect(FrameId game, uint32_t reason) {
    // The view goes before UiGameLeave destroys the map that it displays.
    UiGameDestroyChild(game, CONTROL_GAME_VIEW);
    GmSkillIconCacheTrim();
    DistrictCountsExpire();
    UiGameLeave();

    // Either another frame takes care of the end of the connection, or the next enter request is
    // already running and will bring its own screen.
    if (UiGameQuery(UI_MSG_GAME_CLOSE_QUERY) || MissionCliIsEnterPending())
        return;
    if (UiGameQuery(UI_MSG_GAME_LEAVE_QUERY)) {
        // Character creation was cancelled while its request ran: back to the pregame's list.
        FrameId create = FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE);
        ASSERT_TEXT(create, "createFrame");
        FrameDestroy(create);
        FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
        ASSERT_TEXT(pregame, "pregameFrame");
        FrameMsgSend(pregame, UI_PREGAME_MSG_CREATION_ENDED, nullptr, nullptr);
        UiGameSetDownloadMode(game, UI_GAME_DOWNLOAD_PREGAME);
    } else if (reason == UI_GAME_DISCONNECT_DROPPED &&
               MissionCliHasResumeRecord(MissionCliGetCharacterGuid())) {
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT, 0, UI_GAME_STRING_RECONNECT_AFTER_DROP);
        return;
    } else if (s_flags & (UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_LOGOUT_AFTER)) {
        s_flags &= ~(UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_LOGOUT_AFTER);
        UiGameLogoutToPregame(game);
    } else {
        UiGameBackToPregame(game);
    }
    // Reasons 0 and 1 show no error. The box is created last because the paths back to the pregame
    // destroy all children.
    if (reason != 0 && reason != 1) {
        uint32_t record[128] = {reason};   // zero past the code, as long as any result record
        UiErrorBoxCreateForResult(game, UI_GAME_CHILD_CLOSED_BOX, UI_GAME_ERROR_KIND_CLOSED,
                                  record);
    }
}

// The summary the account's character list shows: the controlled player's look and where the
// character stands. Sent only when it changed.
void UiGameUploadSummary(uint32_t map, uint32_t value) {
    CpsSummary look;
    if (!CpsGetSummary(&look))
        return;
    // The look comes from the game server's data: a summary the list could not show is not sent.
    if (look.count > CPS_SUMMARY_COMPONENTS) {
        LogMsg(2, "UiGameUploadSummary: %u components", look.count);
        return;
    }
    // Values up to and including 10 pass; 11 and above are refused.
    if (CharDataAppearanceGet(3, look.appearance) > UI_GAME_PROFESSIONS) {
        LogMsg(2, "Character summary profession invalid");
        return;
    }
    for (uint32_t i = 0; i < look.count; ++i) {
        if (!CpsIdIsItem(look.compositeIds[i])) {
            LogMsg(2, "Character summary item invalid");
            return;
        }
    }

    uint32_t location[4] = {};
    uint32_t shown = 1;
    if (map == MISSIONS) {
        map = MissionCliGetMapId();
        if (map == MISSIONS)
            return;
        value = MissionCliGetItemFileValue();
        const uint32_t type = MissionCliGetMapType();
        // The conditional applies to the whole condition: shown is 1 when the map is not
        // MISSION_MAP_GAME and its type is non-zero.
        shown = MissionCliGetMap() != MISSION_MAP_GAME && type ? 1 : 0;
        // The hall's location is stored when the guild level is at least 40, a hall guild exists
        // and it lacks flag 4. With the location left at zero, the next login uses the map id
        // instead.
        if (type == UI_GAME_MAP_TYPE_GUILD_HALL &&
            GuildCliGetGuildLevel() >= UI_GAME_HALL_GUILD_LEVEL) {
            const uint32_t hallGuild = GuildCliGetHallGuildId();
            if (hallGuild && !GuildCliGuildHasFlag(hallGuild, UI_GAME_GUILD_FLAG_NO_HALL))
                GuildCliGetHallLocation(location);
        }
    }

    uint32_t secondary = 0;
    uint32_t level = 0;
    const uint32_t agent = CharCliAgentGetControlled();
    // Without a valid controlled agent, the secondary profession and the level are sent as 0.
    if (AvValidate(agent)) {
        uint32_t primary;
        AvCharGetProfessions(agent, &primary, &secondary);
        level = CharCliAgentGetLevel(agent);
    }

    // Update returns false when the new values match those in s_summary, which ends the upload
    // here.
    if (!s_summary.Update(CharCliPlayerTestFlagBit11(), shown, map, value, location,
                          look.appearance, CharCliGetValue123(), look.count, look.compositeIds,
                          look.dyes, look.materials, secondary, level, CharCliTestVisibility(3)))
        return;
    TArray<uint8_t> bytes;
    s_summary.Encode(&bytes);
    if (bytes.Count() > CHAR_SUMMARY_MAX_BYTES)
        return;
    GcCharacterEntry current;
    GcFindCharacter(nullptr, &current);
    GcSetCharacterSummary(MissionCliGetCharacterName(), MissionCliGetCharacterGuid(), bytes.Count(),
                          bytes.Ptr());
}

// ---- Login ----

static void UiGameOnLogin(FrameId game, const GcLoginResult* login) {
    if (!login)
        return;
    uint32_t key[4];
    memcpy(key, login->accountId, sizeof key);
    // The context changes account before the old preferences are cleared and the new account's
    // data is loaded below. The pregame hears of the login after that, so it finds the new
    // account's preferences in place.
    UiContextSetAccount(key);
    PrefResetAccountAndCharacter();
    GuildCliReset();
    char16_t name[GC_EMAIL_CHARS];
    memcpy(name, login->accountName, sizeof name);
    // The copied record need not end in a zero, so the last character is forced to one before the
    // name is read as a string.
    name[GC_EMAIL_CHARS - 1] = 0;
    UiGameSetAccountName(name);

    uint32_t bytes = 0;
    const void* data = GcGetAccountData(&bytes);
    PrefSetAccountData(bytes, data);
    UiGameSendToPregame(game, UI_PREGAME_MSG_LOGGED_IN, const_cast<GcLoginResult*>(login));

    const int32_t territory = int32_t(GcGetAccountTerritory());
    // An account with no territory and neither access mask set is sent to the account page to
    // complete its data.
    if (territory == -1 && !login->accessMaskA && !login->accessMaskB)
        UiGameOpenAccountEdit(game, UI_GAME_STYLE_ACCOUNT_FIX);
    InstallSetTerritory(uint32_t(territory));
    PrefSetValue(PREF_VALUE_TERRITORY, uint32_t(territory));

    const int32_t chosen = UiLanguageGetChosen(0);
    uint32_t reason = 0;
    // A negative choice means that none was made, and there is nothing to validate. A refused
    // language falls back to the default in every case, but the player is told just when the
    // account is the reason.
    if (chosen >= 0 && !UiLanguageValidate(uint32_t(chosen), 0, &reason)) {
        UiLanguageResetDefault();
        if (reason == UI_LANGUAGE_REFUSED_ACCOUNT)
            UiMsgBoxCreate(0, 0,
                           TextEncodeParams(UI_GAME_STRING_LANGUAGE_REFUSED, TEXT_PARAM_CODED_FIRST,
                                            TextEncode(LangGetNameTextId(uint32_t(chosen))), 0),
                           1, 0);
    }

    uint8_t guid[MISSION_GUID_BYTES];
    memcpy(guid, login->characterId, sizeof guid);
    // This dialog has a code of its own because the player is still in the pregame: declining
    // forgets the record without logging out, unlike the dialog after a dropped connection.
    if (MissionCliHasResumeRecord(guid))
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT_LOGIN, 0, UI_GAME_STRING_RECONNECT_LOGIN);
    if (PrefGetFlag(UI_GAME_PREF_FLAG_CONCISE_OFFER)) {
        UiGameDestroyChild(game, UI_GAME_CHILD_CONCISE_OFFER);
        FrameCreate(game, 0, UI_GAME_CHILD_CONCISE_OFFER, UiConciseTextOfferProc, nullptr, nullptr);
    }
}

// ---- Notifications ----

static void UiGameResumeAfterReconnect(FrameId game) {
    if (MissionCliResume())
        return;
    CtChatLogReset();
    FriendSetPlayerStatus(0);
    GcLogout();
    UiGameBroadcastChat(0);
    UiGameShowPregame(game);
    // Created after UiGameShowPregame, which would otherwise destroy it with the other children.
    UiMsgBoxCreate(game, UI_GAME_CHILD_CLOSED_BOX, TextEncode(UI_GAME_STRING_RESUME_FAILED), 1, 0);
}

static void UiGameOnPregameNotify(FrameId game, const FrameNotify& notify) {
    switch (notify.notifyId) {
        case 6:
            UiGameOpenAccountCreate(game, 0, reinterpret_cast<const void*>(notify.p1));
            break;
        case 7:
            UiGameOpenAccountEdit(game, 0);
            break;
        case 8:
            UiGameOpenAccountCreate(game, UI_GAME_STYLE_ACCOUNT_SECOND, nullptr);
            break;
        case 9:
            UiGameOpenAccountEdit(game, UI_GAME_STYLE_PASSWORD_RESET);
            break;
        case 10:
            UiGameOpenStore(game, reinterpret_cast<const UiStoreParam*>(notify.p1));
            break;
        case 11: {
            // The login screen hands over a pointer to its pointer to the login record.
            const auto* record = reinterpret_cast<const GcLoginResult* const*>(notify.p1);
            UiGameOnLogin(game, record ? *record : nullptr);
            break;
        }
        case 12: {
            // The play record: {character id, name, summary bytes, summary, status}.
            const auto* play = reinterpret_cast<const CharSelectPlayRecord*>(notify.p1);
            if (!play)
                break;
            MissionCliSetCharacterGuid(play->characterId);
            char16_t name[GC_NAME_CHARS];
            memcpy(name, play->name, sizeof name);
            name[GC_NAME_CHARS - 1] = 0;
            MissionCliSetCharacterName(name);
            // The byte count is capped at GC_SUMMARY_MAX, so the decoder is never told of more
            // bytes than that.
            const uint32_t bytes =
                play->summaryBytes < GC_SUMMARY_MAX ? play->summaryBytes : GC_SUMMARY_MAX;
            UiGameEnterWorld(game, MISSIONS, nullptr, play->statusOverride, bytes, play->summary);
            break;
        }
        case 13:
            UiGameSetAccountName(reinterpret_cast<const char16_t*>(notify.p1));
            break;
        case 14: {
            UiGameOpenWait(game, UI_GAME_CHILD_ENTER_WAIT);
            // Set before the request goes out. If the enter began without this bit,
            // UiGameStartLoading would destroy the pregame and the wait dialog.
            s_flags |= UI_GAME_FLAG_ENTERING;
            // The same word is both the PvP choice and the parameter of the enter request. The bit
            // is cleared explicitly, since an earlier creation may have left it set.
            if (notify.p1)
                s_flags |= UI_GAME_FLAG_PVP_CREATE;
            else
                s_flags &= ~UI_GAME_FLAG_PVP_CREATE;
            MissionCliEnterDefault(reinterpret_cast<const void*>(notify.p1));
            break;
        }
        default:
            break;
    }
}

static void UiGameOnCharCreateNotify(FrameId game, const FrameNotify& notify) {
    switch (notify.notifyId) {
        case 6:
            UiGameLogoutToPregame(game);
            break;
        case 7: {
            s_flags &= ~UI_GAME_FLAG_ENTERING;
            // A leave value of 0 makes this frame's own handler ignore the broadcast, so neither
            // LEAVING nor LOGOUT_AFTER is set.
            UiMsgLeaveGame leave = {0, 0};
            FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
            break;
        }
        case 8: {
            // Cleared before UiGameEnterWorld so that the coming enter request may replace the
            // creation screen with the loading screen.
            s_flags &= ~UI_GAME_FLAG_ENTERING;
            const auto* created = reinterpret_cast<const UiCharCreated*>(notify.p1);
            if (!created)
                break;
            uint8_t guid[MISSION_GUID_BYTES];
            memcpy(guid, created->summaryWords, sizeof guid);
            MissionCliSetCharacterGuid(guid);
            char16_t name[GC_NAME_CHARS];
            memcpy(name, created->name, sizeof name);
            name[GC_NAME_CHARS - 1] = 0;
            MissionCliSetCharacterName(name);
            const uint32_t bytes = created->summaryBytes < sizeof created->summary
                                       ? created->summaryBytes
                                       : uint32_t(sizeof created->summary);
            // If mapWord is MISSIONS, the destination comes from the switches or the new
            // character's summary, as in UiGameEnterWorld.
            UiGameEnterWorld(game, created->mapWord, nullptr, 4, bytes, created->summary);
            break;
        }
        default:
            break;
    }
}

static void UiGameOnChild(FrameId game, const FrameNotify& notify) {
    const uint32_t id = notify.notifyId;
    switch (notify.childCode) {
        case UI_GAME_CHILD_ACCOUNT_CREATE:
            if (id == 6)
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
            break;
        case UI_GAME_CHILD_ACCOUNT_EDIT:
            if (id == 6)
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
            else if (id == 7)
                UiOpenUrl(UI_GAME_URL_ACCOUNT_SITE);
            break;
        case UI_GAME_CHILD_CHAR_CREATE:
            UiGameOnCharCreateNotify(game, notify);
            break;
        case UI_GAME_CHILD_STORE:
            if (id == 6) {
                UiGameSuspendPregame(game, 1);
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
                UiGameSendToPregame(game, UI_PREGAME_MSG_STORE_CLOSED, nullptr);
            }
            break;
        case UI_GAME_CHILD_PREGAME:
            UiGameOnPregameNotify(game, notify);
            break;
        case UI_GAME_CHILD_ENTER_WAIT:
            // Notification 7 cancels the request, enables the screens and closes the dialog; 3
            // just enables the screens, so they do not stay disabled when the dialog ends another
            // way.
            if (id == 7) {
                MissionCliCancelEnter();
                UiGameEnableScreens(game, 1);
                FrameDestroy(notify.childId);
            } else if (id == 3) {
                UiGameEnableScreens(game, 1);
            }
            break;
        case UI_GAME_CHILD_RECONNECT:
            if (id == 7) {
                MissionCliDeleteResumeRecord();
                UiGameLogoutToPregame(game);
            } else if (id == 6) {
                // The dialog is closed first, as a failed resume shows the pregame and destroys
                // whatever children are left.
                FrameDestroy(notify.childId);
                UiGameResumeAfterReconnect(game);
            }
            break;
        case UI_GAME_CHILD_RECONNECT_LOGIN:
            if (id == 7) {
                FrameDestroy(notify.childId);
                MissionCliDeleteResumeRecord();
            } else if (id == 6) {
                FrameDestroy(notify.childId);
                GcCharacterEntry current;
                // The character is looked up afresh because nothing has been chosen in the pregame
                // yet; the mission client needs its id and name before it resumes.
                GcFindCharacter(nullptr, &current);
                MissionCliSetCharacterGuid(current.characterId);
                MissionCliSetCharacterName(current.name);
                // A resume does not pass through UiGameEnterWorld, so the chat session and the
                // player status are started here.
                UiGameBroadcastChat(1);
                FriendSetPlayerStatus(1);
                if (!MissionCliResume())
                    UiMsgBoxCreate(game, UI_GAME_CHILD_CLOSED_BOX,
                                   TextEncode(UI_GAME_STRING_RESUME_FAILED), 1, 0);
            }
            break;
        case UI_GAME_CHILD_QUESTION:
            // Yes repeats the stored journey with flag 0. No reports a failed enter, so that
            // screens waiting for the journey can recover.
            if (id == DLG_MSG_NOTIFY_BTN_6)
                UiGameTravel(game, s_target, 0);
            else if (id == DLG_MSG_NOTIFY_BTN_4)
                FrameMsgBroadcast(UI_MSG_GAME_ENTER_FAILED, nullptr, nullptr);
            break;
        case UI_GAME_CHILD_TRAVEL_WAIT:
            if (id == 7) {
                MissionCliCancelEnter();
                UiGameEnableScreens(game, 1);
                FrameDestroy(notify.childId);
                // Unlike the creation's wait dialog, a cancelled journey is also announced to the
                // other screens.
                FrameMsgBroadcast(UI_MSG_GAME_ENTER_FAILED, nullptr, nullptr);
            } else if (id == 3) {
                UiGameEnableScreens(game, 1);
            }
            break;
        case UI_GAME_CHILD_CREATE_WAIT_A:
            if (id == 6)
                UiGameLogoutToPregame(game);
            else if (id == 7)
                UiGameBackToPregame(game);
            break;
        case UI_GAME_CHILD_CREATE_WAIT_B:
            if (id == 6) {
                UiGameLogoutToPregame(game);
                FrameMsgBroadcast(UI_MSG_GAME_ENTER_FAILED, nullptr, nullptr);
            } else if (id == 7) {
                // A retry opens the wait dialog again and disables the screens, the same state in
                // which UiGameTravel left them for the first attempt.
                UiGameOpenWait(game, UI_GAME_CHILD_TRAVEL_WAIT);
                UiGameEnableScreens(game, 0);
                MissionCliRetryEnter();
            }
            break;
        default:
            break;
    }
}

// ---- Dialog classes of children 11 and 12 ----

// A message box class: its styles, its buttons {message, text id} and the create parameter's
// coded text; the dialog skin goes on top.
struct UiGameBoxButton {
    uint32_t msgId;
    uint32_t textId;
};

// Styles and buttons are template arguments, so each box is its own frame procedure and needs no
// state. The button arrays must have static storage, since their address is part of the type of
// the instance.
template <uint32_t STYLES, const UiGameBoxButton* BUTTONS, size_t COUNT>
static uint32_t UiGameBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            *query->styles |= STYLES;
            query->baseProc = UiCtlDlgMsgProc;
            break;
        }
        case FRAME_MSG_CREATE: {
            const FrameId frameId = hdr->frameId;
            for (size_t i = 0; i < COUNT; ++i)
                FrameMsgSend(frameId, BUTTONS[i].msgId,
                             const_cast<char16_t*>(TextEncode(BUTTONS[i].textId)), nullptr);
            // The create payload points at the parameter, hence the extra dereference to reach the
            // coded text.
            FrameMsgSend(frameId, DLG_MSG_MSG_SET_TEXT, *static_cast<void**>(payload), nullptr);
            FramePushClass(frameId, UiCtlDlgProc, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

static constexpr UiGameBoxButton s_noticeButtons[] = {{DLG_MSG_MSG_SET_BTN_5, UI_GAME_STRING_OK}};
static constexpr UiGameBoxButton s_questionButtons[] = {
    {DLG_MSG_MSG_SET_BTN_4, UI_GAME_STRING_NO}, {DLG_MSG_MSG_SET_BTN_6, UI_GAME_STRING_YES}};
static constexpr FFrameProc UiGameNoticeProc =
    UiGameBoxProc<UI_GAME_NOTICE_STYLES, s_noticeButtons, std::size(s_noticeButtons)>;
static constexpr FFrameProc UiGameQuestionProc =
    UiGameBoxProc<UI_GAME_QUESTION_STYLES, s_questionButtons, std::size(s_questionButtons)>;

// ---- The procedure ----

static uint32_t UiGameGetStateOf(FrameId game, void* out) {
    // The order is the priority. The creation screen, the store and the account page can stand
    // beside a live pregame, and the game view beside a loading screen that is still closing, so
    // the first match must be the one the player is in. The pregame is asked after all of these.
    static const struct {
        uint32_t code;
        uint32_t state;
    } s_states[] = {
        {UI_GAME_CHILD_CHAR_CREATE, UI_STATE_CHAR_CREATE},
        {UI_GAME_CHILD_STORE, UI_STATE_STORE},
        {CONTROL_GAME_VIEW, UI_STATE_GAME},
        {UI_GAME_CHILD_LOADING, UI_STATE_LOADING},
        {UI_GAME_CHILD_ACCOUNT_EDIT, UI_STATE_ACCOUNT_EDIT},
    };
    auto* state = static_cast<uint32_t*>(out);
    ASSERT(state);
    for (const auto& entry : s_states) {
        FrameId child = FrameGetChild(game, entry.code);
        // A child that is being destroyed no longer counts, so a query made during a change of
        // screens does not report the old one.
        if (!child || FrameIsDestroying(child))
            continue;
        *state = entry.state;
        if (entry.state == UI_STATE_GAME && (s_flags & UI_GAME_FLAG_LEAVING))
            *state = UI_STATE_GAME_FLAGGED;
        return 0;
    }
    FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    if (pregame && !FrameIsDestroying(pregame)) {
        // The pregame writes its own sub-state, such as login or character selection, straight
        // into the caller's variable.
        FrameMsgSend(pregame, UI_PREGAME_MSG_GET_STATE, nullptr, state);
        return 0;
    }
    *state = UI_STATE_NONE;
    return 0;
}

static void UiGameCreate(FrameId game) {
    FriendStart();
    MissionCliRegisterEvents();
    // The district counts answer over the same connection's life as the mission client's.
    DistrictCountsCreate();
    ASSERT(!MapIsCreated());
    for (uint32_t msg : s_uiMsgs)
        FrameMsgRegister(game, msg);
    FrameMsgRegister(game, FRAME_MSG_RENDER_BEGIN);
    // This has to precede UiGameShowPregame, which reads the pending text back as the account name
    // for the login screen.
    UiGameSetAccountName(UiGetStartupSettings()->email);
    GmSkillIconCacheAcquire();
    s_framesDrawn = 0;
    s_missionConnectFlags = 0;
    UiGameTargetNone(&s_target);
    s_summary.Init();
    UiGameShowPregame(game);
}

static void UiGameDestroy() {
    // Runs while the mission client's events and the other services are still up, because leaving
    // may upload a last summary.
    UiGameLeave();
    MissionCliUnregisterEvents();
    DistrictCountsDestroy();
    FriendStop();
    GmSkillIconCacheRelease();
}

// Without a display nobody could close the window: a headless run ends once the interface has
// been drawn for a while.
static void UiGameOnRender() {
    // Testing for equality makes this fire on the 30th frame and not again on later ones.
    if (++s_framesDrawn == UI_GAME_HEADLESS_FRAMES && s_headlessQuit && Win32WindowIsHeadless()) {
        LogMsg(1, "The interface is up; a headless run ends here");
        EventQuit();
    }
}

static void UiGameOnUiMsg(FrameId game, uint32_t msgId, void* payload, void* out) {
    switch (msgId) {
        case UI_MSG_AGENT_INIT_REPORTING:
            // The report comes from the game server: a second one finds the view up already.
            if (FrameGetChild(game, CONTROL_GAME_VIEW))
                LogMsg(2, "UiGameProc: agent report while the game view is up");
            else
                UiGameEnterGameView(game);
            break;
        case UI_MSG_MARKER_FOCUS:
            if (!FrameGetChild(game, CONTROL_GAME_VIEW))
                UiGameEnterGameView(game);
            break;
        case UI_MSG_LOADING_DONE:
            if (s_missionConnectFlags & 1) {
                if (FrameId loading = FrameGetChild(game, UI_GAME_CHILD_LOADING))
                    FrameMsgSend(loading, LD_MSG_DONE, nullptr, nullptr);
            }
            break;
        case UI_MSG_GAME_DISCONNECT:
            // This just asks for the disconnect. The screens are taken down when
            // UI_MSG_MISSION_GAME_CLOSED arrives with the reason.
            MissionCliDisconnect();
            break;
        case UI_MSG_MISSION_SERVER_392:
            UiGameOpenCharCreate(game);
            break;
        case UI_MSG_MISSION_MAP_LOAD:
            UiGameWarmUpMap(game, *static_cast<const MissionMapLoad*>(payload));
            break;
        case UI_MSG_MISSION_SERVER_431: {
            const auto* words = static_cast<const uint32_t*>(payload);
            // The first word is the map and the third the value; the second is not used here.
            UiGameUploadSummary(words[0], words[2]);
            break;
        }
        case UI_MSG_LEAVE_GAME: {
            const auto* leave = static_cast<const UiMsgLeaveGame*>(payload);
            if (!leave->leave)
                break;
            // Keeping the login also clears a logout requested earlier, so the later of two
            // requests decides. The flags take effect when the connection closes.
            if (leave->keepLogin)
                s_flags = (s_flags & ~UI_GAME_FLAG_LOGOUT_AFTER) | UI_GAME_FLAG_LEAVING;
            else
                s_flags |= UI_GAME_FLAG_LOGOUT_AFTER | UI_GAME_FLAG_LEAVING;
            break;
        }
        case UI_MSG_MISSION_NOTICE: {
            // The payload points at a pointer to the text; a null text leaves a notice that is
            // already open untouched.
            const auto* text = *static_cast<const char16_t* const*>(payload);
            if (text) {
                UiGameDestroyChild(game, UI_GAME_CHILD_NOTICE);
                FrameCreate(game, 0, UI_GAME_CHILD_NOTICE, UiGameNoticeProc,
                            const_cast<char16_t*>(text), nullptr);
            }
            break;
        }
        case UI_MSG_MISSION_GAME_CLOSED:
            UiGameOnDisconnect(game, *static_cast<const uint32_t*>(payload));
            break;
        case UI_MSG_MISSION_ENTER_BEGIN:
            UiGameStartLoading(game, *static_cast<const MissionEnterBegin*>(payload));
            break;
        case UI_MSG_MISSION_ENTER_RESULT:
            UiGameOnConnectResult(game, *static_cast<const MissionEnterResult*>(payload));
            break;
        case UI_MSG_GAME_SKILL_FILES: {
            const auto* files = static_cast<const UiMsgSkillFiles*>(payload);
            GmSkillIconCachePreload(files->count, files->fileIds);
            break;
        }
        case UI_MSG_GAME_QUESTION: {
            const auto* question = static_cast<const UiMsgGameQuestion*>(payload);
            if (question->text) {
                UiGameDestroyChild(game, UI_GAME_CHILD_QUESTION);
                FrameCreate(game, 0, UI_GAME_CHILD_QUESTION, UiGameQuestionProc,
                            const_cast<char16_t*>(question->text), nullptr);
            }
            break;
        }
        case UI_MSG_GET_STATE:
            UiGameGetStateOf(game, out);
            break;
        case UI_MSG_GAME_PLAY_DEFAULT: {
            const UiStartupSettings* settings = UiGetStartupSettings();
            UiGameSetAccountName(settings->email);
            MissionCliSetCharacterName(settings->character);
            // With no summary to decode, the destination is the reset switch's map, the map
            // parameter's or map 0.
            UiGameEnterWorld(game, MISSIONS, nullptr, 4, 0, nullptr);
            break;
        }
        case UI_MSG_TRAVEL_TUTORIAL: {
            UiGameTarget target;
            UiGameTargetMap(&target, UI_GAME_TUTORIAL_MAP);
            UiGameTravel(game, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_LOCATION: {
            UiGameTarget target;
            UiGameTargetLocation(&target, static_cast<const uint32_t*>(payload));
            UiGameTravel(game, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_RETURN: {
            const uint32_t map = MissionCliGetPlayerMapId();
            if (map == MISSIONS)
                break;
            UiGameTarget target;
            UiGameTargetMap(&target, map);
            UiGameTravel(game, target, 0);
            break;
        }
        case UI_MSG_TRAVEL_DEFAULT: {
            UiGameTarget target;
            UiGameTargetNone(&target);
            // Starting from UiGameTargetNone fills every field; the kind alone then tells
            // UiGameTravel to use the default journey.
            target.kind = UI_GAME_TARGET_DEFAULT;
            UiGameTravel(game, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_DISTRICT: {
            const auto* district = static_cast<const UiMsgTravelDistrict*>(payload);
            UiGameTarget target;
            UiGameTargetDistrict(&target, district->map, district->district, district->language,
                                 district->territory);
            UiGameTravel(game, target, 1);
            break;
        }
        default:
            break;
    }
}

uint32_t UiGameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId game = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            ASSERT(!s_instance++);
            UiGameCreate(game);
            return 0;
        case FRAME_MSG_DESTROY:
            UiGameDestroy();
            ASSERT(!--s_instance);
            // Breaks out instead of returning, so FrameDefProc still sees the destroy message.
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            UiGameOnChild(game, *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_TICK:
            UiGameOnTick(game);
            return 0;
        case FRAME_MSG_RENDER_BEGIN:
            UiGameOnRender();
            return 0;
        default:
            // Ids from 0x10000000 up are the interface's own broadcasts. They end here with 0 even
            // when UiGameOnUiMsg has no case for them; the remaining frame messages go to the
            // default procedure.
            if (hdr->msgId >= 0x10000000) {
                UiGameOnUiMsg(game, hdr->msgId, payload, out);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
