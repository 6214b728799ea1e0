// engine/controls/CtlImeCand.h: the input method's candidate window, which an edit control hosts
// as its child while the input method offers conversions: a page of numbered candidates in a row
// (with page buttons and a page counter) or a column (with a scroll bar). Clicks become
// input-method requests. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Words of the candidate record header (FrameMsgImeCandidates::header). The strings of the page
// follow it, each with its terminator, in `CTL_IMECAND_WORD_BYTES` bytes.
enum : uint32_t {
    CTL_IMECAND_WORD_VERTICAL = 0,
    CTL_IMECAND_WORD_COUNT = 1,
    CTL_IMECAND_WORD_FIRST_NUMBER = 2,   // the number beside the page's first candidate
    CTL_IMECAND_WORD_SELECTION = 3,      // among all candidates, 0xFFFFFFFF for none
    CTL_IMECAND_WORD_PAGE_START = 4,
    CTL_IMECAND_WORD_PAGE_SIZE = 5,
    CTL_IMECAND_WORD_CUR_PAGE_SIZE = 6,
    CTL_IMECAND_WORD_BYTES = 7,
};

// Children by child code.
enum : uint32_t {
    CTL_IMECAND_CHILD_NEXT = 0,
    CTL_IMECAND_CHILD_PREV = 1,
    CHILD_CANDIDATE_FIRST = 2,
    CHILD_CANDIDATE_TERM = 12,
    CTL_IMECAND_CHILD_SCROLL = 13,
    CTL_IMECAND_CHILD_COUNTER = 14,
};

enum : uint32_t {
    CTL_IMECAND_MSG_SET_CANDIDATES = 70,   // const FrameMsgImeCandidates*
    CTL_IMECAND_MSG_METRICS = 71,          // out CtlImeCandMetrics*, prefilled with the defaults
};

// Input-method requests, carried by the render device to the thread that owns the game window.
enum : uint32_t {
    CTL_IME_REQUEST_OFF = 0,
    CTL_IME_REQUEST_ON = 1,
    CTL_IME_REQUEST_CLOSE_CANDIDATES = 2,
    CTL_IME_REQUEST_SELECT = 3,
    CTL_IME_REQUEST_SELECT_PAGE = 4,
    CTL_IME_REQUEST_CANCEL = 5,
    CTL_IME_REQUEST_COMPLETE = 6,
};

// How a deriving class restyles the window: the procs its children are made from (read once,
// when the window is created) and the gaps and widths of its layout.
struct CtlImeCandMetrics {
    FFrameProc nextProc;
    FFrameProc prevProc;
    FFrameProc itemProc;
    FFrameProc scrollProc;
    FFrameProc counterProc;
    float prevGap;
    float scrollGap;
    float counterGap;
    float rowNumberWidth;
    float columnMinWidth;
    float columnNumberWidth;
};

uint32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The default children: push buttons labelled ">" and "<", and a selectable text whose number
// is centred.
uint32_t CtlImeCandNextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CtlImeCandPrevProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The input-method request as the edit and its windows send it: to the current device, and
// nothing while no device is current.
void CtlImeRequest(uint32_t request, uint32_t value);
