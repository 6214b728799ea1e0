// qv/pref/Pref.h: the preference store. PrefInitialize runs on the entry thread before the main
// event context exists; everything else on that context's thread. A preference is named by its
// kind and its index within the kind.
#pragma once
#include <cstdint>

enum : uint32_t {
    PREF_FLAGS = 93,
    PREF_ENUMS = 8,
    PREF_STRINGS = 3,
    PREF_VALUES = 41,
    PREF_STRING_CHARS = 256,   // one string buffer, the terminator included
};

// Flags read at start-up.
enum : uint32_t {
    PREF_FLAG_POST_PROCESS = 44,           // "PostProcess"
    PREF_FLAG_SOUND_EAX = 54,              // "SoundEax"
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,     // "SoundGlobalFocus"
    PREF_FLAG_SOUND_HARDWARE_3D = 56,      // "SoundHardware3d"
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,  // "SoundOptimizeStereo"
    PREF_FLAG_NO_LOD = 84,                 // "NoLod"
};

enum : uint32_t {
    PREF_ENUM_REFLECTIONS = 2,       // "Reflections"
    PREF_ENUM_SHADOW_QUALITY = 4,    // "ShadowQuality"
    PREF_ENUM_TERRAIN_QUALITY = 5,   // "TerrainQuality"
};

enum : uint32_t {
    PREF_STRING_EMAIL = 0,                     // "Email"
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,   // "SecurityCharacterName"
};

enum : uint32_t {
    PREF_VALUE_SOUND_QUALITY = 19,   // "SoundQuality"
    PREF_VALUE_TERRITORY = 21,       // "Territory"
    PREF_VALUE_TEXTURE_LOD = 22,     // "TextureLod"
    PREF_VALUE_VOL_BACKGROUND = 24,  // "VolBackground"
    PREF_VALUE_VOL_DIALOG = 25,      // "VolDialog"
    PREF_VALUE_VOL_EFFECT = 26,      // "VolEffect"
    PREF_VALUE_VOL_MUSIC = 27,       // "VolMusic"
    PREF_VALUE_VOL_UI = 28,          // "VolUi"
    PREF_VALUE_VOL_MASTER = 39,      // "VolMaster"
};

// Resets every preference to its default and reads the local preferences.
void PrefInitialize();
// Saves the local preferences now when they changed since the last save.
void PrefFlushLocal();

uint32_t PrefGetFlag(uint32_t pref);
// The enum's value at its stored choice.
uint32_t PrefGetEnumValue(uint32_t pref);
uint32_t PrefGetValue(uint32_t pref);
// The preference's buffer of PREF_STRING_CHARS units; null before PrefInitialize.
const char16_t* PrefGetString(uint32_t pref);
