// qv/ui/dialog/DlgDev.h: the developers' sound dialog, which tunes the sound system's distance
// model and each sound category's volume live; what it sets lives in the sound system and is
// stored nowhere. One at a time. Call on the frame system's thread.
#pragma once
#include <cstdint>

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
