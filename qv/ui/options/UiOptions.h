// qv/ui/options/UiOptions.h: the options window's pages (the window itself is UiOptionsProc of
// UiShell.h). Each page is a product control that writes its settings through at once; there is
// no apply button. Main event context thread only.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"

// Styles of the options window.
enum : uint32_t {
    UI_OPTIONS_STYLE_OUTSIDE_GAME = 0x1000,   // no key bindings or customize page
    UI_OPTIONS_STYLE_CUSTOMIZE = 0x2000,      // opened by the customize key: tab 4 first
};

// The window's children and its tabs.
enum : uint32_t {
    UI_OPTIONS_CHILD_VERSION = 0,
    UI_OPTIONS_CHILD_TABS = 1,
};
enum : uint32_t {
    UI_OPTIONS_TAB_GENERAL = 0,
    UI_OPTIONS_TAB_GRAPHICS = 1,
    UI_OPTIONS_TAB_SOUND = 2,
    UI_OPTIONS_TAB_KEYS = 3,
    UI_OPTIONS_TAB_CUSTOMIZE = 4,
    UI_OPTIONS_TABS = 5,
};

// Window preferences of the window's placement.
enum : uint32_t {
    UI_OPTIONS_PREF_WINDOW_GAME = 69,
    UI_OPTIONS_PREF_WINDOW_OUTSIDE = 70,
};

// UI broadcasts.
enum : uint32_t {
    // The customize page collects the game's movable windows: a UiOptionsCollect, zeroed by the
    // page and filled by the window that answers (the game view); without an answer the count
    // stays 0 and the page lists nothing.
    UI_MSG_OPTIONS_COLLECT_WINDOWS = 0x10000169,
    // The customize page closed: its window placement handles go with it.
    UI_MSG_OPTIONS_CUSTOMIZE_CLOSED = 0x10000174,
    // 1 while the customize tab is the one shown.
    UI_MSG_OPTIONS_CUSTOMIZE_SHOWN = 0x10000175,
    UI_MSG_OPTIONS_DECODE_AGAIN = 0x1000013d,
};
struct UiOptionsCollect {
    FrameId placeholderParent;   // the windows' parent, which also takes their handles
    uint32_t count;
    const uint32_t* childCodes;      // count child codes of the windows under placeholderParent
    const uint32_t* neverHidden;     // the answerer's own, 0-terminated; the page does not read it
    const uint32_t* windowPrefs;     // count window preferences, one per window
    uint32_t firstPlaceholderCode;   // the handle of window i takes this child code + i
};
// The receiver fills the page's record through the payload pointer.
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPTIONS_COLLECT_WINDOWS, UiOptionsCollect*);
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPTIONS_CUSTOMIZE_CLOSED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPTIONS_CUSTOMIZE_SHOWN, uint32_t);
FRAME_BROADCAST_PAYLOAD(UI_MSG_OPTIONS_DECODE_AGAIN, uint32_t);   // the chat filter level

// The pages.
uint32_t UiOptCustomizeProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiOptSoundProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Children of the sound page.
enum : uint32_t {
    UI_OPT_SOUND_HEADER = 0,
    UI_OPT_SOUND_SLIDER_MASTER = 2,
    UI_OPT_SOUND_SLIDER_MUSIC = 4,
    UI_OPT_SOUND_SLIDER_BACKGROUND = 6,
    UI_OPT_SOUND_SLIDER_EFFECTS = 8,
    UI_OPT_SOUND_SLIDER_DIALOG = 10,
    UI_OPT_SOUND_SLIDER_UI = 12,
    UI_OPT_SOUND_CHECK_BACKGROUND_OFF = 13,   // ticked while background sound (C) is off
    UI_OPT_SOUND_SLIDER_QUALITY = 17,
    UI_OPT_SOUND_CHECK_STEREO = 18,   // option B
    UI_OPT_SOUND_DEVICE = 19,
    UI_OPT_SOUND_CHECK_HARDWARE_3D = 20,    // option D
    UI_OPT_SOUND_CHECK_ROOM_EFFECTS = 21,   // option A, only with D
    UI_OPT_SOUND_BTN_DEFAULTS = 22,
    UI_OPT_SOUND_MUSIC_STATUS = 23,
};

// Children of the customize page.
enum : uint32_t {
    UI_OPT_CUSTOMIZE_BTN_DEFAULTS = 0,
    UI_OPT_CUSTOMIZE_BTN_UNDO = 1,
};

// Children of the key bindings page (game only; one at a time).
uint32_t UiOptKeysProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    UI_OPT_KEYS_CHILD_COMMANDS = 2,   // item values: the commands
    UI_OPT_KEYS_CHILD_BOUND = 5,      // the keys that give the selected command
    UI_OPT_KEYS_CHILD_MEANING = 7,    // what the captured key gives now
    UI_OPT_KEYS_CHILD_CAPTURE = 8,
    UI_OPT_KEYS_BTN_BIND = 9,
    UI_OPT_KEYS_BTN_UNBIND = 10,
    UI_OPT_KEYS_BTN_DEFAULTS = 11,
    UI_OPT_KEYS_BTN_UNDO = 12,
};

// The general page; a non-zero create parameter locks the chat filter.
uint32_t UiOptGeneralProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    UI_OPT_GENERAL_TEXT_LANGUAGE = 30,     // item data: the language
    UI_OPT_GENERAL_SECOND_LANGUAGE = 31,   // item 0 (data 0xffff) follows the text language
    UI_OPT_GENERAL_SLIDER_FLOATER = 33,
    UI_OPT_GENERAL_SLIDER_FOV = 34,
    UI_OPT_GENERAL_SLIDER_ROTATION = 35,
};

// The graphics page, with its Advanced panel as child 0.
uint32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    UI_OPT_GRAPHICS_RESOLUTION = 11,   // item data: the index of the resolution item
    UI_OPT_GRAPHICS_REFRESH = 12,      // item data: the rate, 0 the default
    UI_OPT_GRAPHICS_QUALITY = 14,
    UI_OPT_GRAPHICS_CONFIRM = 8,   // the countdown of a full-screen change
    UI_OPT_GRAPHICS_ADVANCED = 0,
    UI_OPT_ADVANCED_GAMMA = 21,
};
