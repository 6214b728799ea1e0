// engine/controls/CtlPage.cpp: the page control.
//
// Pages and tabs share the control's child codes: page c is child c, its tab child ~c, so a tab
// is found from its page and back without a table. A pushed metrics class's index is kept as the
// frame's user data (0 for none: index 0 is always the frame's own bottom class), so that a later
// page can put a new class in its place.
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"

namespace {
// Runs a tabbed container through messages to CtlPageProc. Adding a page creates two child frames,
// the page and its tab button, asks the metrics query which classes to push on them, and selects
// the page if the control had no children. A tab click comes back as a child notification, whose
// code is complemented into a page code and handed to CtlPageSelect, which swaps the shown page
// and asks for a new layout. Layout and ideal size walk the child frames afresh, so the state kept
// here is just the frame and the current page code. With wrapping tabs the ideal size depends on
// the layout before it, because it counts rows from the tabs' last positions.
struct CtlPage {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    static constexpr const char* kSlotCheck = "!obj";
    void Create(const FrameMsgHdr* hdr) { m_frameId = hdr->frameId; }

    FrameId m_frameId = 0;
    // Holds a page code as a signed number. Page codes are never negative, so -1 can stand for "no
    // page yet" without matching one.
    int32_t m_currentPage = -1;
};

constexpr uint32_t CTL_PAGE_PAGE_STYLES = FRAME_STYLE_SIZE_SIZES_PARENT;
constexpr uint32_t CTL_PAGE_TAB_STYLES =
    CTL_BTN_STYLE_CLICK_ON_PRESS | FRAME_STYLE_SIZE_LAYOUTS_PARENT;
constexpr float CTL_PAGE_UNLIMITED = std::numeric_limits<float>::infinity();
}   // namespace

static CtlPage* CtlPageGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlPage>(hdr);
}

// The children in child order; copied first because procs may create or destroy frames while
// the caller walks them.
static std::vector<FrameId> CtlPageChildren(FrameId frameId) {
    std::vector<FrameId> children;
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child))
        children.push_back(child);
    return children;
}

// Hidden tabs are left out, so they take no room in a row and do not count towards the rows in the
// ideal size.
static std::vector<FrameId> CtlPageShownTabs(FrameId frameId) {
    std::vector<FrameId> tabs;
    for (FrameId child : CtlPageChildren(frameId)) {
        if (IsBtnCode(FrameGetChildCode(child)) && FrameIsShown(child))
            tabs.push_back(child);
    }
    return tabs;
}

bool CtlPageTabsHidden(FrameId frameId) {
    if (!FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB))
        return false;
    // Counts tab frames whether shown or not. CtlPageAdd shows and hides tabs according to the
    // same rule, so counting the shown ones would make the answer depend on itself.
    uint32_t tabs = 0;
    for (FrameId child : CtlPageChildren(frameId)) {
        if (IsBtnCode(FrameGetChildCode(child)))
            ++tabs;
    }
    return tabs < 2;
}

static CtlPageMetrics CtlPageQueryMetrics(FrameId frameId) {
    CtlPageMetrics metrics = {};
    // Sent to the frame rather than read from the defaults, so a class that restyles the control
    // gets to answer. Nothing is cached: the answer may differ once the tabs appear.
    FrameMsgSend(frameId, CTL_PAGE_MSG_METRICS, FrameMsgWord(CtlPageTabsHidden(frameId)), &metrics);
    return metrics;
}

// Puts proc in place of the class pushed on the frame before, or pushes it when there was none.
static void CtlPageReplaceClass(FrameId frameId, FFrameProc proc) {
    // A null proc is dropped only when nothing was pushed before. Otherwise it goes to
    // FrameSetClass at the recorded index, and the index stays in the user data for the next
    // replacement.
    if (uint32_t index = uint32_t(FrameGetUserData(frameId)))
        FrameSetClass(frameId, index, proc, 0);
    else if (proc)
        FrameSetUserData(frameId, FramePushClass(frameId, proc, 0));
}

static void CtlPageSelect(CtlPage* page, uint32_t code, bool notify) {
    ASSERT(!IsBtnCode(code));
    // Clicking the tab of the current page ends here, with no new layout and no notification.
    if (int32_t(code) == page->m_currentPage)
        return;
    const FrameId frameId = page->m_frameId;
    FrameId newPage = FrameGetChild(frameId, code);
    ASSERT_TEXT(newPage, "pageFrame");
    // Nothing is hidden on the first selection. Later, the old page and tab are looked up by code,
    // and either may be gone by then.
    if (page->m_currentPage >= 0) {
        const uint32_t old = uint32_t(page->m_currentPage);
        if (FrameId oldPage = FrameGetChild(frameId, old))
            FrameShow(oldPage, 0);
        if (FrameId oldTab = FrameGetChild(frameId, ~old)) {
            CtlMsgSet71(oldTab, 0u);
            FrameSetDepth(oldTab, -1);
        }
    }
    FrameShow(newPage, 1);
    if (FrameId newTab = FrameGetChild(frameId, ~code)) {
        CtlMsgSet71(newTab, 1u);
        // The current tab has depth 1 and the others -1, the depth CtlPageAdd gives a new tab.
        // Both sides of the switch must set it, or two tabs would share the front depth.
        FrameSetDepth(newTab, 1);
    }
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    // With these styles the ideal size follows the current page alone, so a switch can change it.
    // Without them it is the largest over all pages, which a switch leaves as it was.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT | CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
        FrameInvalidateSize(frameId);
    // Stored before the activation and the notification, so a handler that asks for the current
    // page from within either gets the new one.
    page->m_currentPage = int32_t(code);
    // Showing frames and messaging tabs can run other procs, so the page is checked again before
    // it is activated.
    if (FrameIsValid(newPage))
        FrameActivate(newPage);
    if (notify)
        FrameMsgNotify(frameId, CTL_PAGE_NOTIFY_PAGE_CHANGED, code, 0);
}

static FrameId CtlPageAdd(CtlPage* page, const CtlPageItem* item) {
    ASSERT(item);
    ASSERT_TEXT(!IsBtnCode(item->code), "!IsBtnCode(item.code)");
    const FrameId frameId = page->m_frameId;
    // Must be read before the two frames are created; afterwards the control has children and this
    // would be false for the first page too.
    const bool first = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0) == 0;

    FrameId pageId = FrameCreate(frameId, item->styles | CTL_PAGE_PAGE_STYLES, item->code,
                                 item->proc, item->createParam, nullptr);
    // Pages start hidden, and CtlPageSelect is what shows them. A page added later therefore does
    // not cover the current one.
    FrameShow(pageId, 0);
    // The complement sets the sign bit, which is how IsBtnCode tells tabs from pages: page 0 has
    // tab 0xFFFFFFFF, page 3 has tab 0xFFFFFFFC.
    FrameId tabId = FrameCreate(frameId, CTL_PAGE_TAB_STYLES, ~item->code, CtlBtnProc,
                                const_cast<char16_t*>(item->title), nullptr);
    FrameSetDepth(tabId, -1);

    // Asked after the tab exists, because the query reports whether tabs are hidden by counting
    // them. With the hiding style, the second page brings the count to 2, so the answer is already
    // the one for visible tabs.
    const CtlPageMetrics metrics = CtlPageQueryMetrics(frameId);
    if (metrics.btnClass)
        FrameSetUserData(tabId, FramePushClass(tabId, metrics.btnClass, 0));
    if (metrics.pageClass)
        FrameSetUserData(pageId, FramePushClass(pageId, metrics.pageClass, 0));

    const bool hideSingle = FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) != 0;
    if (first) {
        // No notification: the parent is told of page changes made by clicks, not of those it
        // causes by adding pages.
        CtlPageSelect(page, item->code, false);
        if (hideSingle)
            FrameShow(tabId, 0);
    } else if (hideSingle) {
        // The earlier pages were made while the tabs were hidden: they take the classes of a
        // control that shows its tabs.
        for (FrameId child : CtlPageChildren(frameId)) {
            // The two new frames already got their classes from this answer. The others come from
            // a copied list, so one may have been destroyed by a proc run earlier in the loop.
            if (child == pageId || child == tabId || !FrameIsValid(child))
                continue;
            if (IsBtnCode(FrameGetChildCode(child))) {
                CtlPageReplaceClass(child, metrics.btnClass);
                // Checked again because replacing the class may have run code that destroyed the
                // tab.
                if (FrameIsValid(child))
                    FrameShow(child, 1);
            } else {
                CtlPageReplaceClass(child, metrics.pageClass);
            }
        }
    }
    // CtlPageSelect asks for this as well, but it runs here for the first page only; a later page
    // needs it to get its tab placed.
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    return pageId;
}

// The widest a tab may be so that the shown tabs fit in one row of width avail: the widest tabs
// shrink step by step to the next smaller width, or all to the average when that is wider. When
// the gaps alone exceed the row, no cap can make it fit: once no tab can shrink further, or the
// cap has reached 0, the cap is 0.
static float CtlPageTabCap(const std::vector<float>& widths, float avail, float gap) {
    // An infinite cap leaves the widths alone, so the first pass tests whether the tabs fit as
    // they are. Returning it for an empty list also avoids the division by zero below.
    float cap = CTL_PAGE_UNLIMITED;
    if (widths.empty())
        return cap;
    const float average = avail / float(widths.size());
    // Example: widths 100, 60 and 40, avail 150, gap 1. Uncapped the sum is 203, and a cap of 100
    // changes nothing. A cap of 60 gives 163, still too wide, and the next width down is 40. The
    // average, 50, lies above that, so 50 is returned and the tabs become 50, 50 and 40.
    for (;;) {
        float sum = 0.0f;
        float below = -1.0f;   // the largest width below the cap, -1 for none
        for (float width : widths) {
            sum += std::min(width, cap) + gap;
            if (width < cap)
                below = std::max(below, width);
        }
        if (sum <= avail)
            return cap;
        // No width lies between the average and the cap here, so cutting to the average touches
        // just the tabs already at the cap.
        if (average > below)
            return average;
        if (below <= 0.0f)
            return 0.0f;
        // The new cap is strictly smaller than the last one, so the loop ends after at most one
        // pass per distinct width beyond the first.
        cap = below;
    }
}

// Places the tabs from the top edge down, then gives the pages what is left. y grows upwards: with
// height 200 and two rows of 20, the rows sit at 180 and 160, and without a page gap the pages get
// 0 to 160.
static void CtlPageLayout(FrameId frameId, const FrameMsgLayout* layout) {
    const float width = layout->clientW, height = layout->clientH;
    float pageHeight = height;
    if (!CtlPageTabsHidden(frameId)) {
        const CtlPageMetrics metrics = CtlPageQueryMetrics(frameId);
        const bool multirow = FrameTestStyles(frameId, CTL_PAGE_STYLE_MULTIROW) != 0;
        const std::vector<FrameId> tabs = CtlPageShownTabs(frameId);
        std::vector<float> ideal;
        for (FrameId tab : tabs)
            ideal.push_back(FrameGetIdealSizeUnbounded(tab).x);
        const float cap =
            multirow ? CTL_PAGE_UNLIMITED
                     : CtlPageTabCap(ideal, std::max(0.0f, width - metrics.tabX), metrics.tabGap);
        float x = metrics.tabX, y = height - metrics.tabHeight;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The minimum is applied after the cap and wins over it, so many tabs in one row can
            // run past the right edge.
            const float w = std::max(std::min(ideal[i], cap), metrics.minTabWidth);
            // Example with width 100, gap 1 and tabs of 40: they start at 0 and 41, and the third
            // would end at 82 + 40 + 1 = 123, so it opens a new row.
            if (multirow && x + w + metrics.tabGap > width) {
                x = metrics.tabX;
                y -= metrics.tabHeight;
            }
            if (!FrameIsValid(tabs[i]))
                continue;
            const Vector2 pos = {x, y}, size = {w, metrics.tabHeight};
            FrameSetRect(tabs[i], &pos, &size);
            x += w + metrics.tabGap;
        }
        // y is now the bottom of the lowest row. The clamp covers a control too short for its
        // tabs.
        pageHeight = std::max(0.0f, y - metrics.pageGap);
    }
    const Vector2 pos = {0.0f, 0.0f}, size = {width, pageHeight};
    const bool multirow = FrameTestStyles(frameId, CTL_PAGE_STYLE_MULTIROW) != 0;
    // Hidden pages get the same rectangle as the shown one.
    for (FrameId child : CtlPageChildren(frameId)) {
        if (IsBtnCode(FrameGetChildCode(child)) || !FrameIsValid(child))
            continue;
        FrameSetRect(child, &pos, &size);
        // The number of tab rows may have changed the height the control wants.
        if (multirow)
            FrameInvalidateSize(frameId);
    }
}

static void CtlPageIdealSize(const CtlPage* page, const FrameMsgIdealSize* query) {
    const FrameId frameId = page->m_frameId;
    const Vector2 max = {query->availW, query->availH};
    Vector2 size = {0.0f, 0.0f}, current = {0.0f, 0.0f};
    for (FrameId child : CtlPageChildren(frameId)) {
        const uint32_t code = FrameGetChildCode(child);
        if (IsBtnCode(code))
            continue;
        const Vector2 ideal = FrameGetIdealSize(child, &max);
        size.x = std::max(size.x, ideal.x);
        size.y = std::max(size.y, ideal.y);
        if (int32_t(code) == page->m_currentPage)
            current = ideal;
    }
    // Example: a current page of 100 x 50 beside one of 80 x 90 gives 100 x 90, and fitting the
    // height makes that 100 x 50. Without a current page the fitted side is 0.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT))
        size.y = current.y;
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_WIDTH))
        size.x = current.x;
    const CtlPageMetrics metrics = CtlPageQueryMetrics(frameId);
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_MULTIROW)) {
        // Whole rows between the lowest and the highest tab, as the last layout placed them.
        int32_t low = 0, high = 0, tallest = 0;
        bool any = false;
        for (FrameId tab : CtlPageShownTabs(frameId)) {
            Vector2 pos, dims;
            FrameGetPosSize(tab, &pos, &dims, nullptr, nullptr);
            low = any ? std::min(low, int32_t(pos.y)) : int32_t(pos.y);
            high = any ? std::max(high, int32_t(pos.y)) : int32_t(pos.y);
            tallest = std::max(tallest, int32_t(dims.y));
            any = true;
        }
        // Adds the rows beyond the first; the line for visible tabs below adds that one. Tabs at y
        // 180 and 140 with height 20 give 40 / 20 = 2 here, so three rows in all. The test also
        // keeps the division from a zero height when no tab is shown.
        if (tallest > 0)
            size.y += float((high - low) / tallest) * metrics.tabHeight;
    }
    if (!CtlPageTabsHidden(frameId))
        size.y += metrics.tabHeight;
    *query->size = size;
}

static void CtlPageChildNotify(CtlPage* page, const FrameNotify* notify) {
    if (!IsBtnCode(notify->childCode)) {
        // Lives on the stack, so the pointer handed to the parent is good only until
        // FrameMsgNotify returns; a parent that needs the data later must copy it.
        CtlPageNotify note = {notify->childCode, notify->notifyId, notify->p1};
        FrameMsgNotify(page->m_frameId, CTL_PAGE_NOTIFY_PAGE_NOTIFY,
                       reinterpret_cast<uintptr_t>(&note), 0);
    } else if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        CtlPageSelect(page, ~notify->childCode, true);
    }
}

uint32_t CtlPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // CtlClassProc gets the message first, and a message it answers goes no further.
    if (const auto answer = CtlClassProc<CtlPage>(hdr, payload, out))
        return *answer;
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            CtlPageChildNotify(CtlPageGet(hdr), static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_LAYOUT:
            CtlPageLayout(frameId, static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlPageIdealSize(CtlPageGet(hdr), static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case CTL_PAGE_MSG_ADD_PAGE: {
            FrameId pageId = CtlPageAdd(CtlPageGet(hdr), static_cast<const CtlPageItem*>(payload));
            // The caller may leave out the result here, unlike in the queries below, which assert
            // that there is one.
            if (out)
                *static_cast<FrameId*>(out) = pageId;
            break;
        }
        case CTL_PAGE_MSG_DISABLE_TAB:
        case CTL_PAGE_MSG_ENABLE_TAB: {
            const uint32_t code = FrameMsgValue(payload);
            ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
            FrameId tab = FrameGetChild(frameId, ~code);
            ASSERT_TEXT(tab, "btnFrame");
            // Acts on the tab alone. The page stays as it is, and neither showing it by message
            // nor its being current is affected.
            FrameEnable(tab, hdr->msgId == CTL_PAGE_MSG_ENABLE_TAB);
            break;
        }
        case CTL_PAGE_MSG_GET_CURRENT:
            ASSERT_TEXT(out, "code");
            *static_cast<uint32_t*>(out) = uint32_t(CtlPageGet(hdr)->m_currentPage);
            break;
        case CTL_PAGE_MSG_GET_PAGE_FRAME: {
            ASSERT_TEXT(out, "itemFrame");
            const uint32_t code = FrameMsgValue(payload);
            ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
            *static_cast<FrameId*>(out) = FrameGetChild(frameId, code);
            break;
        }
        case CTL_PAGE_MSG_GET_PAGE_CODE: {
            ASSERT_TEXT(out, "pageCode");
            const uint32_t code = FrameMsgValue(payload);
            ASSERT_TEXT(IsBtnCode(code), "IsBtnCode(btnCode)");
            *static_cast<uint32_t*>(out) = ~code;
            break;
        }
        case CTL_PAGE_MSG_IS_ENABLED: {
            ASSERT_TEXT(out, "isEnabled");
            const uint32_t code = FrameMsgValue(payload);
            ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
            FrameId tab = FrameGetChild(frameId, ~code);
            ASSERT_TEXT(tab, "btnFrame");
            *static_cast<uint32_t*>(out) = FrameIsEnabled(tab) ? 1 : 0;
            break;
        }
        case CTL_PAGE_MSG_SHOW_PAGE:
            CtlPageSelect(CtlPageGet(hdr), FrameMsgValue(payload), false);
            break;
        case CTL_PAGE_MSG_METRICS: {
            auto* metrics = static_cast<CtlPageMetrics*>(out);
            ASSERT(metrics);
            *metrics = {nullptr, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
            // Returns without calling the base class, so these defaults stand as the answer; the
            // other cases go on to the base.
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

FrameId CtlPageAddPage(FrameId frameId, const CtlPageItem* item) {
    // Stays 0 if the message goes unanswered, as do the results of the wrappers below.
    FrameId pageId = 0;
    FrameMsgSend(frameId, CTL_PAGE_MSG_ADD_PAGE, const_cast<CtlPageItem*>(item), &pageId);
    return pageId;
}

FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode) {
    FrameId pageId = 0;
    FrameMsgSend(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgWord(pageCode), &pageId);
    return pageId;
}

uint32_t CtlPageGetPageCode(FrameId frameId, uint32_t btnCode) {
    uint32_t pageCode = 0;
    FrameMsgSend(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, FrameMsgWord(btnCode), &pageCode);
    return pageCode;
}

uint32_t CtlPageIsEnabled(FrameId frameId, uint32_t pageCode) {
    uint32_t enabled = 0;
    FrameMsgSend(frameId, CTL_PAGE_MSG_IS_ENABLED, FrameMsgWord(pageCode), &enabled);
    return enabled;
}
