// qv/ui/Ui.h: the UI shell's services that every screen calls: the start-up settings, the UI
// state, URLs, territory names, edge placement and the UI context. Main event context thread
// only. Starting and stopping the UI is qv/ui/UiShell.h's.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/char/cli/CharCliBroadcast.h"

enum : uint32_t {
    UI_EMAIL_CHARS = 256,
    UI_PASSWORD_CHARS = 256,
    UI_CHARACTER_CHARS = 20,
};

// What the start-up read from the switches and the preferences for the UI; copied whole by
// UiInitialize. Volumes are percent.
struct UiStartupSettings {
    uint32_t flags;
    uint32_t soundFlagA;   // "SoundEax"
    uint32_t soundFlagB;   // "SoundOptimizeStereo"
    char16_t email[UI_EMAIL_CHARS];
    uint32_t safeDisplay;   // 1 when Alt, Ctrl and Shift were all held: open in 800 x 600
    uint32_t postProcess;
    uint32_t soundFlagC;   // "SoundGlobalFocus"
    uint32_t soundFlagD;   // "SoundHardware3d"
    char16_t password[UI_PASSWORD_CHARS];
    char16_t character[UI_CHARACTER_CHARS];
    uint32_t mapPref1;   // "Reflections"
    uint32_t shadowPref;
    uint32_t mapPref2;         // "TerrainQuality"
    uint32_t deviceMetric13;   // "TextureLod"
    uint32_t mapPref3;         // "NoLod"
    uint32_t masterVolume;
    uint32_t volume3;
    uint32_t volume0;
    uint32_t volume4;
    uint32_t volume1;
    uint32_t volume2;
    uint32_t soundQuality;
};

// UI states (UiGetState).
enum : uint32_t {
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_FLAGGED = 9,
    UI_STATE_NONE = 10,
};

// UI broadcasts of the shell, with their declared payloads below.
enum : uint32_t {
    UI_MSG_CHAT_START = 0x10000050,
    UI_MSG_LEAVE_GAME = 0x1000009b,
    // Asked before the game is left: out u32, non-zero keeps the default away (the character
    // creation answers whether the player cancelled it).
    UI_MSG_GAME_LEAVE_QUERY = 0x10000167,
    UI_MSG_RATING_TIMER_ON = 0x10000142,
    UI_MSG_RATING_TIMER_OFF = 0x10000143,
    UI_MSG_GET_STATE = 0x10000170,
    // An enter request was cancelled or failed (the Game frame tells the screens).
    UI_MSG_GAME_ENTER_FAILED = 0x10000171,
    UI_MSG_URL_OPEN = 0x1000017b,
    UI_MSG_URL_DECLINED = 0x1000017c,
    UI_MSG_URL_OPENED = 0x1000017d,
    UI_MSG_CHAPTER_ACCESS = 0x1000017e,
    UI_MSG_GET_CHAPTER_ACCESS = 0x10000180,
};

// Chat texts as the comm client shows them; the texts are coded unless called wide.
// The chat lines are the character client's broadcasts (CharCliBroadcast.h).
using UiMsgChatText = CharCliChatText;
using UiMsgChatLine = CharCliChatLine;
using UiMsgChatNamedLine = CharCliChatNamedLine;
using UiMsgChatPlayerLine = CharCliChatPlayerLine;

// keepLogin 1: back to character selection once the game connection ends; 0: log out.
struct UiMsgLeaveGame {
    uint32_t leave;
    uint32_t keepLogin;
};
static_assert(sizeof(UiMsgLeaveGame) == 8);

// The chat starts with a session ({0, 0}: the play session ends).
struct UiMsgChatStart {
    uint32_t a, b;
};
static_assert(sizeof(UiMsgChatStart) == 8);

FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAT_START, UiMsgChatStart);
FRAME_BROADCAST_PAYLOAD(UI_MSG_LEAVE_GAME, UiMsgLeaveGame);
FRAME_BROADCAST_QUERY(UI_MSG_GAME_LEAVE_QUERY, FrameNoPayload, uint32_t);
FRAME_BROADCAST_PAYLOAD(UI_MSG_RATING_TIMER_ON, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_RATING_TIMER_OFF, FrameNoPayload);
FRAME_BROADCAST_QUERY(UI_MSG_GET_STATE, FrameNoPayload, uint32_t);   // UI_STATE_*
FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_ENTER_FAILED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_URL_OPEN, const char*);   // the narrow URL
FRAME_BROADCAST_PAYLOAD(UI_MSG_URL_DECLINED, const char*);
FRAME_BROADCAST_PAYLOAD(UI_MSG_URL_OPENED, const char*);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAPTER_ACCESS, uint32_t);   // the chapter access bits
FRAME_BROADCAST_QUERY(UI_MSG_GET_CHAPTER_ACCESS, FrameNoPayload, uint32_t);

// 10 (UI_STATE_NONE) when no frame answers.
uint32_t UiGetState();
// The copy UiInitialize took; zero before it.
const UiStartupSettings* UiGetStartupSettings();
// For UiInitialize: replaces the copy.
void UiSetStartupSettings(const UiStartupSettings& settings);

// Once per rendered frame of the root and of the game view: the downloads, the text cache (by the
// frame's milliseconds) and the network queue's flush period.
void UiRunFrameServices(uint32_t elapsedMs);

// Plays an interface sound (an archive file name); loud non-null plays it louder.
void UiPlaySound(const char16_t* fileName, const void* loud);
// The skill's icon file, or its alternative icon where the account's territory shows those.
uint32_t UiSkillGetIconFile(uint32_t skill);

// The string id of a territory's name; 100298 (no text) for an unknown one.
uint32_t UiTerritoryGetTextId(int32_t territory);

// URL requests go to the root frame as a broadcast, which may ask the player first.
void UiOpenUrl(uint32_t urlId);
void UiOpenUrlA(const char* url);
void UiOpenUrlW(const char16_t* url);
// 1 when the URL points into the reference wiki.
uint32_t UiIsWikiUrl(const char* url);

// Placement flags (FrameSetRectAnchored) that keep a frame at the parent edges nearest to it:
// 2 left or 8 right, 4 top or 16 bottom, and no flag on an axis where its centre is nearer the
// parent's centre (unless keepEdges).
uint32_t UiEdgeFlagsNearest(const float pos[2], const float size[2], const float parentSize[2],
                            uint32_t keepEdges);

// The mapping of a value preference, which the game view fills; both outputs start at zero.
void UiPrefGetMapping(uint32_t pref, const int32_t** mapping, uint32_t* size);

// The UI context: the account it belongs to and the play-time clock. The game-UI context lives
// and dies with it; the layer above hands in its create and destroy calls (null: none).
// An upcall, so a table: the UI context calls the game UI above it.
struct UiContextHooks {
    void (*gameCreate)();
    void (*gameDestroy)();
    void (*gameUpdate)();   // the account changed
};
void UiContextSetHooks(const UiContextHooks* hooks);
void UiContextCreate();
void UiContextDestroy();   // nothing without a context
struct UiContext {
    uint32_t accountKey[4];
    uint32_t playStart;        // whole minutes (TimeGetMinutes)
    uint32_t lastPlayNotice;   // minutes
};
UiContext* UiContextGet();
void UiContextSetAccount(const uint32_t key[4]);

// ---- Not built yet: stand-ins (UiHudStub.cpp) ----
// The procedure behind the stand-ins of windows not built yet: it records the window's creation
// (with its child code) and the control messages it receives as calls of `name`, titles the
// window by its name, and answers like a plain frame.
uint32_t UiStandInProc(const char* name, const FrameMsgHdr* hdr, void* payload, void* out);
