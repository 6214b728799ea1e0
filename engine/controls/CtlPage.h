// engine/controls/CtlPage.h: the page control: a tabbed container whose pages are child frames
// made from the caller's procs, each with a tab button along the top (in one row, or wrapping into
// several), a page area below the tabs, and an ideal size taken from its pages. A deriving class
// restyles the tabs by answering the metrics query. Call on the frame system's thread; the control
// owns its pages and tabs.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Styles (CTL_STYLE_TAB_STOP of Ctl.h applies too).
constexpr uint32_t CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;   // no tab row below two tabs
constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_HEIGHT = 0x8000;   // ideal height of the current page
constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_WIDTH = 0x10000;   // ideal width of the current page
constexpr uint32_t CTL_PAGE_STYLE_MULTIROW = 0x20000;         // tabs keep their widths and wrap

// Messages.
enum : uint32_t {
    CTL_PAGE_MSG_ADD_PAGE = 70,         // payload CtlPageItem*, out FrameId*
    CTL_PAGE_MSG_DISABLE_TAB = 71,      // payload u32 page code
    CTL_PAGE_MSG_ENABLE_TAB = 72,       // payload u32 page code
    CTL_PAGE_MSG_GET_CURRENT = 73,      // out u32*, -1 while no page is shown
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74,   // payload u32 page code, out FrameId* (0 if none)
    CTL_PAGE_MSG_GET_PAGE_CODE = 75,    // payload u32 button code, out u32*
    CTL_PAGE_MSG_IS_ENABLED = 76,       // payload u32 page code, out u32*
    CTL_PAGE_MSG_SHOW_PAGE = 77,        // payload u32 page code; no notification
    CTL_PAGE_MSG_METRICS = 78,          // payload u32 tabs hidden, out CtlPageMetrics*
};

// Notifications to the parent.
enum : uint32_t {
    CTL_PAGE_NOTIFY_PAGE_CHANGED = 6,   // a tab click; p1 the new page code
    CTL_PAGE_NOTIFY_PAGE_NOTIFY = 7,    // p1 const CtlPageNotify*
};

// p1 of notification 7: what a page told the control.
struct CtlPageNotify {
    uint32_t pageCode;
    uint32_t notifyId;
    uintptr_t p1;
};

struct CtlPageItem {
    const char16_t* title;   // coded
    uint32_t styles;         // the page frame's styles
    uint32_t code;           // page code, >= 0 as a signed number
    FFrameProc proc;
    void* createParam;
};

// The answer to message 78. The sender fills it with zeros; the control's own answer is the
// defaults below. The classes are pushed on every page and every tab (null for none).
struct CtlPageMetrics {
    FFrameProc pageClass;
    FFrameProc btnClass;
    float tabX;          // 0: x of the first tab
    float tabGap;        // 1: space after each tab
    float pageGap;       // 0: space between the lowest tab row and the pages
    float tabHeight;     // 20
    float minTabWidth;   // 0
};

// Pages have their page code as child code, their tab the complement of it.
inline bool IsBtnCode(uint32_t code) {
    return int32_t(code) < 0;
}

uint32_t CtlPageProc(const FrameMsgHdr* hdr, void* payload, void* out);

// True when CTL_PAGE_STYLE_HIDE_SINGLE_TAB is set and the control has fewer than two tabs.
bool CtlPageTabsHidden(FrameId frameId);

FrameId CtlPageAddPage(FrameId frameId, const CtlPageItem* item);
FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode);
uint32_t CtlPageGetPageCode(FrameId frameId, uint32_t btnCode);
uint32_t CtlPageIsEnabled(FrameId frameId, uint32_t pageCode);
