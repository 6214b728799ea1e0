// qv/pref/PrefConst.h: the definitions of every preference (names, stable keys, locations, value
// tables, ranges, defaults) and the window record the store keeps. Any thread: the tables are
// constant; the clamp procedures of the two languages ask the system for the user's language.
#pragma once
#include <cstdint>

#include "engine/event/Event.h"   // KEYS: the key-binding table has an entry per key token
#include "qv/pref/Pref.h"

enum : uint32_t {
    PREF_WINDOWS = 102,
};

// Where a preference is kept between sessions.
enum : uint32_t {
    PREF_LOCATION_ACCT = 0,    // the account's record on the authentication server
    PREF_LOCATION_CHAR = 1,    // the current character's record on the game server
    PREF_LOCATION_LOCAL = 2,   // the profile section "Prefs" of the local preferences file
    PREF_LOCATION_COUNT = 3,
};

// Window record flags.
enum : uint32_t {
    PREF_WINDOW_SHOWN = 0x1,
    PREF_WINDOW_DEFAULT_PLACEMENT = 0x2,
    PREF_WINDOW_ANCHOR_LEFT = 0x4,
    PREF_WINDOW_ANCHOR_BOTTOM = 0x8,
    PREF_WINDOW_ANCHOR_RIGHT = 0x10,
    PREF_WINDOW_ANCHOR_TOP = 0x20,
};

struct PrefWindow {
    uint32_t flags;   // PREF_WINDOW_*
    float left;
    float bottom;
    float right;
    float top;
};

struct PrefFlagInfo {
    const char16_t* name;   // key of the local profile; null outside PREF_LOCATION_LOCAL
    uint32_t key;           // identifies the flag inside the account and character records
    uint32_t location;
};

struct PrefEnumInfo {
    const char16_t* name;
    uint32_t count;
    const int32_t* values;   // count values; the store keeps the choice index
    uint32_t key;
    uint32_t location;
};

enum : uint32_t {
    PREF_STRING_CASE_INSENSITIVE = 0x1,
};

// Returns the text to store: text itself or a normalised copy in scratch (chars units).
using FPrefNormalise = const char16_t* (*)(const char16_t* text, unsigned chars, char16_t* scratch);

struct PrefStringInfo {
    const char16_t* name;
    uint32_t flags;                 // PREF_STRING_*
    FPrefNormalise normaliseProc;   // null: stored as given
    uint32_t key;
    uint32_t location;
};

enum : uint32_t {
    PREF_VALUE_CHECK_CLIENT = 0x1,   // PrefSetValue asserts that the caller's value needs no clamp
};

struct PrefValueMapping {
    uint32_t value;
    uint32_t code;   // what the records and the profile store
};

using FPrefClamp = uint32_t (*)(uint32_t pref, uint32_t value);
// The table of a mapped value; its first pair is the default.
using FPrefGetMapping = void (*)(uint32_t pref, const PrefValueMapping** table, uint32_t* count);

struct PrefValueInfo {
    const char16_t* name;
    uint32_t flags;   // PREF_VALUE_*
    uint32_t key;
    uint32_t location;
    FPrefClamp clampProc;             // null: any value is kept
    FPrefGetMapping getMappingProc;   // null: the stored code is the value
};

enum : uint32_t {
    PREF_WINDOW_INFO_SHOWN = 0x1,   // shown by default
};

struct PrefWindowInfo {
    const char16_t* name;   // null in every row
    uint32_t key;
    uint32_t location;
    uint32_t flags;   // PREF_WINDOW_INFO_*
};

// The row of a preference; each asserts the index.
const PrefFlagInfo* PrefGetFlagInfo(uint32_t pref);
const PrefEnumInfo* PrefGetEnumInfo(uint32_t pref);
const PrefStringInfo* PrefGetStringInfo(uint32_t pref);
const PrefValueInfo* PrefGetValueInfo(uint32_t pref);
const PrefWindowInfo* PrefGetWindowInfo(uint32_t pref);

// From *index on, the first row of the location: copied to out, its index left in *index, 1.
// None left: 0 with *index at the row count. Step *index by one to continue.
int PrefFlagNextInLocation(uint32_t location, uint32_t* index, PrefFlagInfo* out);
int PrefEnumNextInLocation(uint32_t location, uint32_t* index, PrefEnumInfo* out);
int PrefStringNextInLocation(uint32_t location, uint32_t* index, PrefStringInfo* out);
int PrefValueNextInLocation(uint32_t location, uint32_t* index, PrefValueInfo* out);
int PrefWindowNextInLocation(uint32_t location, uint32_t* index, PrefWindowInfo* out);

// The row with the key: copied to out, its index in *index, 1. None: 0 with *index at the row
// count.
int PrefFlagFindByKey(uint32_t key, uint32_t* index, PrefFlagInfo* out);
int PrefValueFindByKey(uint32_t key, uint32_t* index, PrefValueInfo* out);
int PrefWindowFindByKey(uint32_t key, uint32_t* index, PrefWindowInfo* out);

// The shared clamp: below the preference's minimum or above its maximum gives the minimum.
uint32_t IPrefClampValue(uint32_t pref, uint32_t value);
// The text language: out of range asks the system; an unsupported language gives English.
uint32_t IPrefClampLanguage(uint32_t pref, uint32_t value);
// The spoken language: an invalid one gives the default for the user's language.
uint32_t IPrefClampAudioLanguage(uint32_t pref, uint32_t value);

// The default record of a window: placement by the frame, shown when its row says so.
void PrefGetWindowDefault(uint32_t pref, PrefWindow* out);

// Graphics defaults from the display's capability bits, its video memory in bytes and two device
// metrics (1 and 1 when they come from the adapter rather than an open device): {0: for the
// caller, 1: flag PostProcess, 2: enum Reflections, 3: enum ShadowQuality, 4: enum
// TerrainQuality, 5: value TextureLod}.
void PrefCalcGraphicsDefaults(uint32_t caps, uint32_t vram, uint32_t metric20, uint32_t metric21,
                              uint32_t out[6]);

// The default of every flag, enum (as its choice index) and value. graphics: the six defaults
// above. The languages come from the system through their clamp procedures. Preferences that no
// reset sets default to 0.
struct PrefDefaults {
    uint32_t flags[PREF_FLAGS];
    uint32_t enums[PREF_ENUMS];
    uint32_t values[PREF_VALUES];
};
void PrefGetDefaults(const uint32_t graphics[6], PrefDefaults* out);

// An enum choice index read from storage: kept when the enum's table has it, else the default.
uint32_t PrefEnumIndexOrDefault(uint32_t pref, uint32_t index, const PrefDefaults& defaults);
// The position of value in the enum's table; 0 when absent.
uint32_t PrefEnumIndexOfValue(uint32_t pref, int32_t value);
