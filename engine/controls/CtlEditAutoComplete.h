// engine/controls/CtlEditAutoComplete.h: an edit that knows a set of candidate strings. While the
// user types, a popup list under the field shows the candidates that begin with the typed text
// (ignoring case), the first one is written into the field with its untyped rest selected, Up and
// Down walk the shown candidates, and activating one puts it into the field. Every edit message
// and style works as usual. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/CtlEdit.h"

// The list opens as soon as the edit gains the focus and stays open (with every candidate shown)
// while the field is empty; without it the list opens only when the field holds text.
constexpr uint32_t CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES = 0x4000000;

enum : uint32_t {
    CHILD_CANDIDATE_LIST = 0,
};

enum : uint32_t {
    CTL_EDITAC_MSG_SET_STRINGS = 82,   // CtlEditAutoCompleteStrings
    CTL_EDITAC_MSG_LOOK = 83,          // out: CtlEditAutoCompleteLook, prefilled with the defaults
};

// Strings one after another, each with its terminator; length counts the whole block's characters.
struct CtlEditAutoCompleteStrings {
    const char16_t* block;
    uintptr_t reserved;
    uint32_t length;
};

// Asked from the class chain so that a deriving class can restyle the list.
struct CtlEditAutoCompleteLook {
    FFrameProc itemProc;
    FFrameProc listProc;
    float offsetX;
    float widthAdjust;
    float gapAbove;
    float offsetY;
    float maxHeight;
};

uint32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Message 82: replaces the candidates by the strings of the block.
void CtlEditAutoCompleteSetStrings(FrameId frameId, const char16_t* block, uint32_t length);
