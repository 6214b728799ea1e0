// qv/ui/UiInt.h: what the shell's units share: the preferences they read and write by index.
#pragma once
#include <cstdint>

enum : uint32_t {
    UI_PREF_FLAG_RATING_NOTICE = 18,
    UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,   // "LanguageAudioMatchText"
    UI_PREF_FLAG_WINDOWED = 46,                    // "Windowed"
    UI_PREF_FLAG_VERTICAL_SYNC = 65,               // "VerticalSync"
    UI_PREF_FLAG_WARN_URL = 67,                    // "WarnOnUrlLaunchGeneric"
    UI_PREF_FLAG_WARN_URL_WIKI = 68,               // "WarnOnUrlLaunchWiki"
    UI_PREF_FLAG_WINDOWED_FULLSCREEN = 83,         // "WindowedFullscreen"
};

enum : uint32_t {
    UI_PREF_ENUM_MULTI_SAMPLE = 1,
    UI_PREF_ENUM_SHADER_QUALITY = 3,
    UI_PREF_ENUM_UI_SCALE = 6,
    UI_PREF_ENUM_FPS_LIMIT = 7,
};

enum : uint32_t {
    UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE = 3,   // "DistrictLastVisitedLanguage"
    UI_PREF_VALUE_DISTRICT_LAST_TERRITORY = 4,
    UI_PREF_VALUE_DISTRICT_LANGUAGE = 5,
    UI_PREF_VALUE_DISTRICT_TERRITORY = 6,
    UI_PREF_VALUE_FULLSCREEN_GAMMA = 8,
    UI_PREF_VALUE_LANGUAGE = 10,
    UI_PREF_VALUE_LANGUAGE_AUDIO = 11,
    UI_PREF_VALUE_LAST_DEVICE = 12,
    UI_PREF_VALUE_REFRESH = 13,
    UI_PREF_VALUE_SCREEN_SIZE_X = 14,
    UI_PREF_VALUE_SCREEN_SIZE_Y = 15,
    UI_PREF_VALUE_TEX_FILTER_MODE = 23,
    UI_PREF_VALUE_WINDOW_POS_X = 30,
    UI_PREF_VALUE_WINDOW_POS_Y = 31,
    UI_PREF_VALUE_WINDOW_SIZE_X = 32,
    UI_PREF_VALUE_WINDOW_SIZE_Y = 33,
    UI_PREF_VALUE_CAMERA_FOV = 36,
    UI_PREF_VALUE_CAMERA_ROTATION_SPEED = 37,
    UI_PREF_VALUE_SCREEN_BORDERLESS = 38,
};

// Territories and district languages as the districts count them.
constexpr int32_t UI_LAST_TERRITORY = 6;
constexpr int32_t UI_TERRITORY_INTERNATIONAL = -2;
constexpr int32_t UI_DISTRICT_LANGUAGES = 11;
constexpr uint32_t UI_MAP_KIND_INTERNATIONAL_ONLY = 19;

// The Game frame's procedure (qv/ui/UiGame.h has the rest).
struct FrameMsgHdr;
uint32_t UiGameProc(const FrameMsgHdr* hdr, void* payload, void* out);
