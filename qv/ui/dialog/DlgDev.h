// qv/ui/dialog/DlgDev.h: the developers' dialogs: the sound dialog, which tunes the sound
// system's distance model and each sound category's volume live (what it sets lives in the sound
// system and is stored nowhere; one at a time), and the text dialog, which shows every text style
// and named colour. Call on the frame system's thread.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/Frame.h"

// Child codes: the distance sliders and the first category row's slider (each category row is a
// name, a slider and a value, three codes apart).
enum : uint32_t {
    DLG_DEV_SOUND_FALLOFF = 1,    // 0..1000: hundredths of the fall-off
    DLG_DEV_SOUND_MIN_DIST = 4,   // 0..100 percent
    DLG_DEV_SOUND_MAX_DIST = 7,   // 1..10000 percent
    DLG_DEV_SOUND_UNIT = 10,      // 1..500
    DLG_DEV_SOUND_CATEGORY_FIRST = 15,
    DLG_DEV_SOUND_CATEGORIES = 23,
};
uint32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The text dialog ("DevText"): child 1 a scrolled list of the text styles, each a sample and its
// description; child 0 the named colours.
uint32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A style's description: its kind, font, effects, colour and height.
std::string DlgDevTextDescribeStyle(uint32_t style);
// "    * Effects: %#x" and, when any, the names of the bits.
std::string DlgDevTextEffects(uint32_t flags);
