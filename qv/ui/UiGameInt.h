// qv/ui/UiGameInt.h: what the Game frame's units share: its state, which lives in the instance
// slot of its class, the steps the units call one another through, and its constants. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/char/CharSummary.h"

struct UiStoreParam;

// The Game frame's state, in the instance slot of its class from its creation to its destruction
// (CtlClassProc).
struct UiGameFrame {
    void Create(const FrameMsgHdr* hdr);
    void Destroy();

    FrameId frame = 0;
    uint32_t flags = 0;   // UI_GAME_FLAG_*
    // Copied from the map being loaded: bit 0 clear means that a loading screen waits to be told
    // when the agents report in; the game view gets it as its create parameter.
    uint32_t missionConnectFlags = 0;
    uint32_t downloadMode = 0;   // UI_GAME_DOWNLOAD_*, handed over from the screen's second tick
    uint32_t downloadModeFrameCount = 0;
    UiGameTarget target = {};   // the last travel target
    CharSummary summary;        // what the account's character list was last sent
    uint32_t framesDrawn = 0;
};

// The Game frame's class message that answers its state (out UiGameFrame*).
constexpr uint32_t UI_GAME_MSG_FRAME = 71;

// The state of the Game frame `game`.
UiGameFrame& UiGameFrameOf(FrameId game);

// Styles and depths of the children.
constexpr uint32_t UI_GAME_SCREEN_STYLES = 0x80;
constexpr uint32_t UI_GAME_STORE_STYLES = 0x40;
constexpr uint32_t UI_GAME_POPUP_STYLES = 0x20;
constexpr uint32_t UI_GAME_NOTICE_STYLES = 0x288000;
constexpr uint32_t UI_GAME_QUESTION_STYLES = 0x294000;
constexpr uint32_t UI_GAME_CHILDREN = 18;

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

// ---- Children and dialogs (UiGameChildren.cpp) ----
// The account name goes to the mission client and, narrowed, to the crash report.
void UiGameSetAccountName(const char16_t* name);
void UiGameDestroyChild(FrameId game, uint32_t code);
// UI_MSG_CHAT_START {a, 0}.
void UiGameBroadcastChat(uint32_t a);
// Broadcasts a query with an out u32 and returns the answer.
template <uint32_t Id>
uint32_t UiGameQuery() {
    uint32_t answer = 0;
    FrameBroadcastAsk<Id>(&answer);
    return answer;
}
uint32_t UiGameSendToPregame(FrameId game, uint32_t msg, void* payload);
void UiGameSetDownloadMode(UiGameFrame& g, uint32_t mode);
void UiGameOnTick(UiGameFrame& g);
void UiGameEnableScreens(FrameId game, uint32_t enable);
void UiGameOpenWait(FrameId game, uint32_t code);
void UiGameOpenReconnect(FrameId game, uint32_t code, uint32_t countdown, uint32_t stringId);
void UiGameShowPregame(UiGameFrame& g);
void UiGameBackToPregame(UiGameFrame& g);
void UiGameLogoutToPregame(UiGameFrame& g);
void UiGameOpenCharCreate(UiGameFrame& g);
void UiGameSuspendPregame(FrameId game, uint32_t run);
void UiGameOpenStore(UiGameFrame& g, const UiStoreParam* param);
void UiGameOnChild(UiGameFrame& g, const FrameNotify& notify);
// The dialog classes of children 11 (a notice with OK) and 12 (a question with Yes and No); the
// create parameter is the coded text.
uint32_t UiGameNoticeProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiGameQuestionProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Targets and travel (UiGameTravel.cpp) ----
void UiGameStartLoading(UiGameFrame& g, const MissionEnterBegin& begin);
void UiGameWarmUpMap(UiGameFrame& g, const MissionMapLoad& load);
void UiGameEnterGameView(UiGameFrame& g);
void UiGameTravel(UiGameFrame& g, const UiGameTarget& target, uint32_t flag);
void UiGameEnterWorld(UiGameFrame& g, uint32_t map, const uint32_t location[4], uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary);
void UiGameOnConnectResult(UiGameFrame& g, const MissionEnterResult& result);
void UiGameLeave(UiGameFrame& g);
void UiGameOnDisconnect(UiGameFrame& g, uint32_t reason);
void UiGameUploadSummary(UiGameFrame& g, uint32_t map, uint32_t value);
