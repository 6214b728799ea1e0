// engine/controls/CtlImeReading.h: the input method's reading window, which an edit control hosts
// as its child while the input method spells out what is being composed: up to 20 reading strings
// side by side or one per line, the selected line highlighted. It only shows. Call on the frame
// system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Words of the reading record (FrameMsgImeReading::words). The strings follow it, each with its
// terminator, in `CTL_IMEREADING_WORD_BYTES` bytes.
enum : uint32_t {
    CTL_IMEREADING_WORD_HORIZONTAL = 0,
    CTL_IMEREADING_WORD_COUNT = 1,
    CTL_IMEREADING_WORD_SELECTION = 2,
    CTL_IMEREADING_WORD_BYTES = 3,
};

constexpr uint32_t CTL_IMEREADING_MAX_STRINGS = 20;

enum : uint32_t {
    CTL_IMEREADING_MSG_SET = 70,         // const FrameMsgImeReading*
    CTL_IMEREADING_MSG_DRAW_TEXT = 71,   // text-draw request (FrameMsgText), sent to itself
};

// Content kinds (message 1).
enum : uint32_t {
    CTL_IMEREADING_KIND_BACKGROUND = 0,
    CTL_IMEREADING_KIND_SELECTION = 1,
};

uint32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* payload, void* out);
