// qv/pref/Pref.h: the preference store. PrefInitialize runs on the entry thread before the main
// event context exists; everything else on that context's thread (which also runs the delayed
// writes). A preference is named by its kind and its index within the kind. Getters and setters
// assert that the store is initialised and that the index is in range.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

enum : uint32_t {
    PREF_FLAGS = 93,
    PREF_ENUMS = 8,
    PREF_STRINGS = 3,
    PREF_VALUES = 41,
    PREF_STRING_CHARS = 256,   // one string buffer, the terminator included
};

// Flags read at start-up.
enum : uint32_t {
    PREF_FLAG_CHAT_FILTER_STRICT = 2,   // with flag 3: the chat filter level
    PREF_FLAG_CHAT_FILTER_OFF = 3,
    PREF_FLAG_POST_PROCESS = 44,            // "PostProcess"
    PREF_FLAG_CONCISE_DESCRIPTIONS = 50,    // the skills' concise descriptions
    PREF_FLAG_SOUND_EAX = 54,               // "SoundEax"
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,      // "SoundGlobalFocus"
    PREF_FLAG_SOUND_HARDWARE_3D = 56,       // "SoundHardware3d"
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,   // "SoundOptimizeStereo"
    PREF_FLAG_NO_LOD = 84,                  // "NoLod"
};

enum : uint32_t {
    PREF_ENUM_CHAR_SORT_ORDER = 0,   // "CharSortOrder"
    PREF_ENUM_REFLECTIONS = 2,       // "Reflections"
    PREF_ENUM_SHADOW_QUALITY = 4,    // "ShadowQuality"
    PREF_ENUM_TERRAIN_QUALITY = 5,   // "TerrainQuality"
};

enum : uint32_t {
    PREF_STRING_EMAIL = 0,                     // "Email"
    PREF_STRING_SLOT_ORDER = 1,                // "SlotOrder"
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,   // "SecurityCharacterName"
};

enum : uint32_t {
    PREF_VALUE_SOUND_QUALITY = 19,    // "SoundQuality"
    PREF_VALUE_TERRITORY = 21,        // "Territory"
    PREF_VALUE_TEXTURE_LOD = 22,      // "TextureLod"
    PREF_VALUE_VOL_BACKGROUND = 24,   // "VolBackground"
    PREF_VALUE_VOL_DIALOG = 25,       // "VolDialog"
    PREF_VALUE_VOL_EFFECT = 26,       // "VolEffect"
    PREF_VALUE_VOL_MUSIC = 27,        // "VolMusic"
    PREF_VALUE_VOL_UI = 28,           // "VolUi"
    PREF_VALUE_VOL_MASTER = 39,       // "VolMaster"
};

// Broadcasts of changes (FrameMsgBroadcast); payload two words: {u32 pref, u32 index} for enums,
// {u32 pref, u32 value} for flags and values, {u32 pref, pointer to the stored PrefWindow} for
// windows (PrefMsgWindow).
enum : uint32_t {
    UI_MSG_PREF_ENUM = 0x1000013e,
    UI_MSG_PREF_FLAG = 0x1000013f,
    UI_MSG_PREF_VALUE = 0x10000140,
    UI_MSG_PREF_WINDOW = 0x10000141,
};

struct PrefMsgWord {
    uint32_t pref;
    uint32_t value;
};
static_assert(sizeof(PrefMsgWord) == 8);

struct PrefWindow;
struct FramePosition;

struct PrefMsgWindow {
    uint32_t pref;
    const PrefWindow* window;
};
static_assert(sizeof(PrefMsgWindow) == 2 * sizeof(void*));

FRAME_BROADCAST_PAYLOAD(UI_MSG_PREF_ENUM, PrefMsgWord);   // {pref, index}
FRAME_BROADCAST_PAYLOAD(UI_MSG_PREF_FLAG, PrefMsgWord);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PREF_VALUE, PrefMsgWord);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PREF_WINDOW, PrefMsgWindow);

// ---- Life cycle ----
// Resets every preference to its default and reads the local preferences (unless the switch
// "prefresetlocal" is on). Once; later calls do nothing.
void PrefInitialize();
// After an account logged in: drops pending account and character writes and resets them, and
// every window record, to their defaults.
void PrefResetAccountAndCharacter();
// Applies the account's record as the authentication server delivered it; damaged parts are
// dropped.
void PrefSetAccountData(uint32_t bytes, const void* data);
// Hands the key table to the frame tree's key remapping when this thread has a frame tree. The
// store hands it every change of the table itself; the UI calls this once its tree exists.
void PrefApplyKeys();
// Applies the current character's record from the game server.
void PrefSetCharacterData(uint32_t bytes, const void* data);
// What sends the character's record to the game server (the character client's
// CharCliSetPrefData), handed over once at start-up, before PrefInitialize: the store sits below
// the character client. Until then the character's record is built but not sent.
void PrefSetCharacterDataSender(void (*send)(uint32_t bytes, const void* data));
// Saves the local preferences now when a write of them is pending (shut-down).
void PrefFlushLocal();
// Sends the account's and the character's records now when a write of them is pending and an
// account's record is held (shut-down, while the servers are still connected).
void PrefFlushAccount();
// Schedules a write of the location: 3 s (volatility 0) or 30 s (volatility 1) after its first
// unflushed change. Nothing is scheduled while an event record plays back.
void PrefMarkDirty(uint32_t location, uint32_t volatility);
// Whether the data archive that holds the local profile is open (it is the default archive of
// the file objects). Until it is, the local preferences are neither read nor written.
void PrefSetArchiveOpen(uint32_t open);
// Writes the local preferences to their profile now.
void PrefSaveLocal();
// Graphics defaults {for the caller, PostProcess, Reflections, ShadowQuality, TerrainQuality,
// TextureLod}; fromDevice: from the current device's mode, else from adapter 0 of the default
// interface (no device needed).
void PrefGetRecommendedGraphics(uint32_t fromDevice, uint32_t out[6]);

// ---- Getters ----
uint32_t PrefGetFlag(uint32_t pref);
// The stored choice index.
uint32_t PrefGetEnum(uint32_t pref);
// The enum's value at its stored choice.
uint32_t PrefGetEnumValue(uint32_t pref);
// The preference's buffer of PREF_STRING_CHARS units; null before PrefInitialize.
const char16_t* PrefGetString(uint32_t pref);
uint32_t PrefGetValue(uint32_t pref);
// What the records and the profile keep for the value (its mapping's code when it has one).
uint32_t PrefGetValueStored(uint32_t pref);
void PrefGetWindow(uint32_t pref, PrefWindow* out);
uint32_t PrefGetWindowVisible(uint32_t pref);
uint32_t PrefIsWindowDefault(uint32_t pref);
// The key-binding table (117 entries); null before PrefInitialize.
const uint32_t* PrefGetKeys();
// 0 off, 1 normal, 2 strict, 3 forced by the account's territory.
uint32_t PrefGetChatFilterLevel();

// ---- Setters of the UI ----
// Only the truth of value counts: a change from one non-zero value to another is none.
void PrefSetFlag(uint32_t pref, uint32_t value);
// A value missing from the enum's table selects its first entry.
void PrefSetEnumValue(uint32_t pref, uint32_t value);
// At most PREF_STRING_CHARS - 1 units are kept.
void PrefSetString(uint32_t pref, const char16_t* text);
// The caller's value must be within the preference's range; broadcasts even when unchanged.
void PrefSetValue(uint32_t pref, uint32_t value);
void PrefSetWindow(uint32_t pref, const PrefWindow& record);
void PrefSetWindowVisible(uint32_t pref, uint32_t shown);
void PrefResetWindow(uint32_t pref);
// The stored record of pref with the frame's placement (flags and edges) put in; the shown bit
// stays. And back: the placement a record describes.
void PrefWindowFromPosition(uint32_t pref, const FramePosition* position, PrefWindow* out);
void PrefWindowToPosition(const PrefWindow* record, FramePosition* out);
// count must be 117.
void PrefSetKeys(uint32_t count, const uint32_t* table);
void PrefSetChatFilterLevel(uint32_t level);
