// engine/controls/CtlImeCand.cpp: the candidate window. The record comes from the input method
// through the platform: its sizes and string bytes are held to what the window can show and to
// the record's own length, never asserted.
#include "engine/controls/CtlImeCand.h"
#include "engine/controls/CtlImeInt.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlInt.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/win32/OsInput.h"
#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/gr/GrDevice.h"

// Shows one page of input-method candidates as a row or a column of numbered items, with paging
// buttons, a scroll bar and a counter beside them. The child frames are created once with the
// window; each candidate record then shows, hides and refills them through CtlImeCandSet, which
// also stores the page start, highlight and direction that later messages rely on. Layout and
// ideal size read that state and the children's shown flags. Clicks and scrolling change nothing
// stored here: they go out as requests or key presses, and the window's state follows when the
// next record arrives.
static constexpr uint32_t CTL_IMECAND_MAX_PAGE = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;
static constexpr uint32_t CTL_IMECAND_BUTTON_STYLES = 0x20000;
static constexpr uint32_t CTL_IMECAND_ITEM_STYLES = 0x4300;
static constexpr uint32_t CTL_IMECAND_COUNTER_STYLES = 0x90000;
static constexpr uint32_t CTL_IMECAND_BACKGROUND = 0x80000000;
static constexpr uint32_t CTL_IMECAND_TEXT_CENTRED = 0x1;
static constexpr uint32_t CTL_IMECAND_NO_SELECTION = 0xFFFFFFFFu;

namespace {
// What is kept from the last record. m_pageStart is the index, in the whole list, of the first
// item shown; m_highlighted counts from 0 within the page, with -1 for none.
struct CtlImeCand {
    FrameId m_frameId = 0;
    uint32_t m_pageStart = 0;
    int32_t m_highlighted = -1;
    uint32_t m_vertical = 0;
};

// The side children in layout order, right to left.
struct CtlImeCandSide {
    uint32_t code;
    float CtlImeCandMetrics::*gap;   // null: none
};
}   // namespace

// The first entry ends up at the right edge. Each gap lies on the left of its child, between it
// and whatever is placed next.
static const CtlImeCandSide s_sides[] = {
    {CTL_IMECAND_CHILD_COUNTER, &CtlImeCandMetrics::counterGap},
    {CTL_IMECAND_CHILD_NEXT, nullptr},
    {CTL_IMECAND_CHILD_PREV, &CtlImeCandMetrics::prevGap},
    {CTL_IMECAND_CHILD_SCROLL, &CtlImeCandMetrics::scrollGap},
};

// Fire and forget: the result is dropped, and without a device the request is simply lost.
void CtlImeRequest(uint32_t request, uint32_t value) {
    // Without a current device the id reads DDI_INVALID_ID, not 0: ask for the device itself.
    if (!GrDeviceIsCreated())
        return;
    (void)GrDeviceWindowCommand(nullptr, request, 0, value);
}

static CtlImeCandMetrics CtlImeCandGetMetrics(FrameId frameId) {
    CtlImeCandMetrics metrics = {CtlImeCandNextProc,
                                 CtlImeCandPrevProc,
                                 CtlImeCandItemProc,
                                 CtlScrollProc,
                                 CtlTextProc,
                                 2,
                                 0,
                                 6,
                                 16,
                                 60,
                                 24};
    // Sent to the window itself, so a handler for this message can replace procs and sizes;
    // unanswered, the defaults above stand. Nothing is cached: each caller asks again.
    FrameMsgSend(frameId, CTL_IMECAND_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

static float CtlImeCandGap(const CtlImeCandMetrics& metrics, const CtlImeCandSide& side) {
    return side.gap ? metrics.*side.gap : 0;
}

// Item codes run without a break from CHILD_CANDIDATE_FIRST, so code minus that constant is the
// place on the page. CtlImeCandSet and CtlImeCandOnNotify both convert this way. The procs are
// read from the metrics only here, so a later change to them does not affect existing children.
static void CtlImeCandCreateChildren(CtlImeCand* cand) {
    const FrameId frameId = cand->m_frameId;
    const CtlImeCandMetrics metrics = CtlImeCandGetMetrics(frameId);
    FrameCreate(frameId, CTL_IMECAND_BUTTON_STYLES, CTL_IMECAND_CHILD_NEXT, metrics.nextProc,
                nullptr, nullptr);
    FrameCreate(frameId, CTL_IMECAND_BUTTON_STYLES, CTL_IMECAND_CHILD_PREV, metrics.prevProc,
                nullptr, nullptr);
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
        FrameCreate(frameId, CTL_IMECAND_ITEM_STYLES, code, metrics.itemProc, nullptr, nullptr);
    FrameCreate(frameId, 0, CTL_IMECAND_CHILD_SCROLL, metrics.scrollProc, nullptr, nullptr);
    FrameCreate(frameId, CTL_IMECAND_COUNTER_STYLES, CTL_IMECAND_CHILD_COUNTER, metrics.counterProc,
                nullptr, nullptr);
}

// Sends the message only if the item's present state, read with message 74, differs from the one
// wanted; a missing item is skipped.
static void CtlImeCandHighlight(FrameId item, uint32_t msgId) {
    const uint32_t want = msgId == CTL_TEXTSEL_MSG_SELECT;
    if (item && CtlMsgQuery74(item) != want)
        CtlMsgSend(item, msgId);
}

// Applies a record in a fixed order: items, paging controls, counter, highlight, then layout. The
// old highlight and direction in cand are compared with the new ones, so each is overwritten only
// after its comparison.
static void CtlImeCandSet(CtlImeCand* cand, const FrameMsgImeCandidates* list) {
    const FrameId frameId = cand->m_frameId;
    const uint32_t* w = list->header;
    const CtlImeCandMetrics metrics = CtlImeCandGetMetrics(frameId);
    const uint32_t vertical = w[CTL_IMECAND_WORD_VERTICAL];
    const float numberWidth = vertical ? metrics.columnNumberWidth : metrics.rowNumberWidth;
    // An input method may offer longer pages than the window has items for: it shows ten, while
    // its own page size still counts the pages.
    const uint32_t imePageSize = w[CTL_IMECAND_WORD_PAGE_SIZE];
    const uint32_t pageSize = std::min(imePageSize, CTL_IMECAND_MAX_PAGE);
    const uint32_t curPageSize = std::min(w[CTL_IMECAND_WORD_CUR_PAGE_SIZE], CTL_IMECAND_MAX_PAGE);
    const uint32_t count = w[CTL_IMECAND_WORD_COUNT];
    const uint32_t pageStart = w[CTL_IMECAND_WORD_PAGE_START];
    const uint32_t selection = w[CTL_IMECAND_WORD_SELECTION];
    const bool selected = selection != CTL_IMECAND_NO_SELECTION;

    // A running reader: each Next yields the following string, so strings must be taken in item
    // order and only for items that show one.
    CCtlImeStrings strings(list->list, w[CTL_IMECAND_WORD_BYTES]);
    uint32_t number = w[CTL_IMECAND_WORD_FIRST_NUMBER];
    std::u16string text;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code, ++number) {
        const FrameId item = FrameGetChild(frameId, code);
        // Shown follows the full page size, enabled the number of candidates really on this page.
        // With a page size of 9 and 4 candidates on the last page, nine items show, of which the
        // last five are disabled and blank.
        const bool shown = code < pageSize + CHILD_CANDIDATE_FIRST;
        const bool enabled = shown && code < curPageSize + CHILD_CANDIDATE_FIRST;
        FrameShow(item, shown);
        FrameEnable(item, enabled);
        CtlMsgSet77(item, selected ? 1u : 0u);
        // The tenth number is displayed as 0: numbering from 1 gives 1 to 9, then 0.
        CtlTextSelectableSetNumber(item, int32_t(number == 10 ? 0 : number), numberWidth);
        if (enabled && strings.Next(&text))
            CtlMsgSet79(item, text.c_str());
        else
            CtlMsgSet79(item, static_cast<const char16_t*>(nullptr));
        // If the window was destroyed during these calls, cand was deleted with it, so nothing
        // below may run.
        if (!FrameIsValid(frameId))
            return;
    }

    const FrameId next = FrameGetChild(frameId, CTL_IMECAND_CHILD_NEXT);
    const FrameId prev = FrameGetChild(frameId, CTL_IMECAND_CHILD_PREV);
    const FrameId scroll = FrameGetChild(frameId, CTL_IMECAND_CHILD_SCROLL);
    // Buttons serve a row and the bar a column, never both; a record without a selection gets
    // neither.
    const bool buttons = selected && !vertical, bar = selected && vertical;
    FrameShow(next, buttons);
    FrameShow(prev, buttons);
    FrameShow(scroll, bar);
    if (buttons) {
        // The sum is 64-bit so that a huge page start cannot wrap round to a small value. With
        // page start 18, 9 candidates on the page and a count of 27, 27 < 27 fails and Next is
        // disabled.
        FrameEnable(next, uint64_t(pageStart) + curPageSize < count);
        FrameEnable(prev, pageStart > 0);
    }
    if (bar) {
        // An empty list still gives the bar a range of one position.
        const auto position = [](uint32_t value) {
            // The bar works in signed positions, so larger counts and page starts stop at
            // INT32_MAX. A count of 30 gives the range 0 to 29.
            return int32_t(std::min<uint32_t>(value, INT32_MAX));
        };
        CtlScrollRange range = {0, std::max(position(count) - 1, 0)};
        CtlMsgSet79(scroll, &range);
        CtlMsgSet77(scroll, imePageSize);
        CtlMsgSet78(scroll, position(pageStart));
    }

    const FrameId counter = FrameGetChild(frameId, CTL_IMECAND_CHILD_COUNTER);
    FrameShow(counter, !vertical);
    if (!vertical) {
        // Room for the longest text: two ten-digit numbers, the slash and the terminator take 22
        // bytes.
        char text8[32];
        if (selected) {
            // With a selection the counter gives the candidate's place: index 4 of 30 reads
            // "5/30". The addition cannot wrap, since the one value that would is
            // CTL_IMECAND_NO_SELECTION.
            snprintf(text8, sizeof(text8), "%u/%u", selection + 1, count);
        } else {
            const uint32_t perPage = std::max(imePageSize, 1u);   // no division by an empty page
            // Without a selection it counts pages, rounding the total up: page start 18, page size
            // 9 and count 30 give 18 / 9 + 1 = 3 and (30 + 8) / 9 = 4, so "3/4".
            snprintf(text8, sizeof(text8), "%u/%u", pageStart / perPage + 1,
                     uint32_t((uint64_t(count) + perPage - 1) / perPage));
        }
        // The text holds only digits and a slash, so widening byte by byte yields correct UTF-16.
        const std::u16string counterText(text8, text8 + strlen(text8));
        CtlTextSetText(counter, counterText.c_str());
    }

    int32_t highlighted = -1;
    // The >= test must come first, as the subtraction is unsigned. Selection 20 on a page starting
    // at 18 highlights place 2; a selection off the page, or past the last item, highlights none.
    if (selected && selection >= pageStart && selection - pageStart < curPageSize)
        highlighted = int32_t(selection - pageStart);
    // Places on the page are compared, not candidates: if the page turns and the selection keeps
    // its place, no message is sent. Otherwise the old item is deselected before the new one is
    // selected.
    if (highlighted != cand->m_highlighted) {
        if (cand->m_highlighted >= 0)
            CtlImeCandHighlight(
                FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + uint32_t(cand->m_highlighted)),
                CTL_TEXTSEL_MSG_DESELECT);
        if (highlighted >= 0)
            CtlImeCandHighlight(
                FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + uint32_t(highlighted)),
                CTL_TEXTSEL_MSG_SELECT);
        cand->m_highlighted = highlighted;
    }
    // The word counts as a flag, so two different non-zero values are the same direction.
    // m_vertical must still hold the previous record's value here.
    if ((vertical != 0) != (cand->m_vertical != 0))
        FrameInvalidateLayout(frameId);
    cand->m_pageStart = pageStart;
    cand->m_vertical = vertical;
}

// Turns a child's notification into a request to the input method. It leaves cand unchanged,
// because the resulting page comes back as a new record.
static void CtlImeCandOnNotify(CtlImeCand* cand, const FrameNotify* notify) {
    const uint32_t code = notify->childCode;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (notify->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATE) {
            // The request takes an index into the whole list: the third item of a page starting at
            // 18 selects 18 + 2 = 20. Selection goes out before the window is asked to close.
            CtlImeRequest(CTL_IME_REQUEST_SELECT, cand->m_pageStart + code - CHILD_CANDIDATE_FIRST);
            CtlImeRequest(CTL_IME_REQUEST_CLOSE_CANDIDATES, 0);
        }
        return;
    }
    if (code == CTL_IMECAND_CHILD_NEXT || code == CTL_IMECAND_CHILD_PREV) {
        // The input method turns its page on the key; no release follows.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            if (code == CTL_IMECAND_CHILD_NEXT)
                OsInputPressPageDown();
            else
                OsInputPressPageUp();
        }
        return;
    }
    if (code != CTL_IMECAND_CHILD_SCROLL)
        return;
    const FrameId scroll = notify->childId;
    // Worked out in 64 bits, since an unsigned page start plus a page may exceed int32_t and a
    // step back from 0 is negative.
    const int64_t start = cand->m_pageStart;
    const int64_t page = CtlMsgQuery72(scroll);
    int64_t want;
    switch (notify->notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            want = start + 1;
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            want = start - 1;
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            // A page step keeps one candidate in common with the old page: from 0 with a page of 9
            // it goes to 8, and paging back from 8 returns to 0.
            want = start + page - 1;
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            want = start - page + 1;
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            // Read as signed, so a negative position stays negative instead of becoming a huge
            // one.
            want = int32_t(notify->p1);
            break;
        default:
            return;
    }
    // Message 78 takes an int32_t; clamping first keeps the cast below from changing the value.
    want = std::clamp<int64_t>(want, INT32_MIN, INT32_MAX);
    CtlMsgSet78(scroll, int32_t(want));
    if (!FrameIsValid(scroll))
        return;
    // The page requested is the value read back from the bar with message 73, not want itself. It
    // can only be read while the bar exists, hence the check above.
    CtlImeRequest(CTL_IME_REQUEST_SELECT_PAGE, CtlMsgQuery73(scroll));
}

// Gives 0 for a missing child as well as a hidden one, so callers skip both alike and neither
// takes up room.
static FrameId CtlImeCandShownSide(FrameId frameId, const CtlImeCandSide& side) {
    const FrameId child = FrameGetChild(frameId, side.code);
    return child && FrameIsShown(child) ? child : 0;
}

// Side children are placed first, from the right edge inwards, and the items share what is left.
// In a width of 300, a counter 40 wide with a gap of 6 sits at 260 and leaves 254; a Next button
// 20 wide then sits at 234 and, having no gap, leaves 234.
static void CtlImeCandLayout(CtlImeCand* cand, const FrameMsgLayout* layout) {
    const FrameId frameId = cand->m_frameId;
    const CtlImeCandMetrics metrics = CtlImeCandGetMetrics(frameId);
    const float height = layout->clientH;
    float free = layout->clientW;
    for (const CtlImeCandSide& side : s_sides) {
        const FrameId child = CtlImeCandShownSide(frameId, side);
        if (!child)
            continue;
        const Vector2 max = {free, height};
        const float width = FrameGetIdealSize(child, &max).x;
        const Vector2 pos = {free - width, 0}, size = {width, height};
        FrameSetRect(child, &pos, &size);
        // Held at zero so that the children after this one are not offered a negative width.
        free = std::max(0.0f, free - width - CtlImeCandGap(metrics, side));
    }
    // A column is filled from the top down with y growing upwards, so the first item's lower edge
    // is at height minus its own height. A row runs from x = 0.
    float x = 0, top = height;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId item = FrameGetChild(frameId, code);
        if (!item || !FrameIsShown(item))
            continue;
        if (cand->m_vertical) {
            const Vector2 max = {free, top};
            const float itemH = FrameGetIdealSize(item, &max).y;
            const Vector2 pos = {0, top - itemH}, size = {free, itemH};
            FrameSetRect(item, &pos, &size);
            top -= itemH;
        } else {
            const Vector2 max = {free, height};
            const float itemW = FrameGetIdealSize(item, &max).x;
            const Vector2 pos = {x, 0}, size = {itemW, height};
            FrameSetRect(item, &pos, &size);
            // Once the row is full, x stays at the edge of the free width, so no later item starts
            // beyond it, under the side children.
            x = std::min(x + itemW, free);
        }
    }
}

// Mirrors CtlImeCandLayout and must change along with it. A column takes the widest item, at least
// columnMinWidth, and the sum of the heights; a row takes the sum of the widths and the tallest
// item. Row items of 50 and 60 plus a counter of 40 with a gap of 6 give 156.
static void CtlImeCandIdealSize(const CtlImeCand* cand, const FrameMsgIdealSize* ideal) {
    const FrameId frameId = cand->m_frameId;
    const CtlImeCandMetrics metrics = CtlImeCandGetMetrics(frameId);
    Vector2 size = {cand->m_vertical ? metrics.columnMinWidth : 0.0f, 0};
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId item = FrameGetChild(frameId, code);
        if (!item || !FrameIsShown(item))
            continue;
        const Vector2 max = {ideal->availW, 0};
        const Vector2 itemSize = FrameGetIdealSize(item, &max);
        if (cand->m_vertical) {
            size.x = std::max(size.x, itemSize.x);
            size.y += itemSize.y;
        } else {
            size.x += itemSize.x;
            size.y = std::max(size.y, itemSize.y);
        }
    }
    for (const CtlImeCandSide& side : s_sides) {
        const FrameId child = CtlImeCandShownSide(frameId, side);
        if (!child)
            continue;
        const Vector2 max = {ideal->availW - size.x, ideal->availH};
        // Side children add width only; their height does not count, since layout gives them the
        // window's height.
        size.x += CtlImeCandGap(metrics, side) + FrameGetIdealSize(child, &max).x;
    }
    *ideal->size = size;
}

uint32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED: {
            // The state is stored before the children are created, so that a message arriving
            // during their creation finds it.
            auto* cand = CtlInstanceStore(hdr, new CtlImeCand());
            cand->m_frameId = frameId;
            CtlImeCandCreateChildren(cand);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The slot is tested and then cleared, so the state is deleted once and a destroy
            // without stored state does nothing.
            if (hdr->param && *hdr->param) {
                delete static_cast<CtlImeCand*>(*hdr->param);
                *hdr->param = nullptr;
            }
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & 1u)
                CtlContentAddSolid(frameId, params->clientRect, CTL_IMECAND_BACKGROUND, 0, nullptr);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            CtlImeCandOnNotify(CtlInstanceState<CtlImeCand>(hdr),
                               static_cast<const FrameNotify*>(payload));
            // Handling a click or a scroll may destroy this window, and the base must not be
            // called for a frame that is gone. CTL_IMECAND_MSG_SET_CANDIDATES below has the same
            // check.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_LAYOUT:
            CtlImeCandLayout(CtlInstanceState<CtlImeCand>(hdr),
                             static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlImeCandIdealSize(CtlInstanceState<CtlImeCand>(hdr),
                                static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case CTL_IMECAND_MSG_SET_CANDIDATES:
            CtlImeCandSet(CtlInstanceState<CtlImeCand>(hdr),
                          static_cast<const FrameMsgImeCandidates*>(payload));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Shared by both paging buttons. The base class has to be named before the base call, whereas the
// label is set after it, once the button has handled its own creation; the frame is checked first
// in case it did not survive that.
static uint32_t CtlImeCandButton(const FrameMsgHdr* hdr, void* payload, void* out,
                                 const char16_t* label) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
    const uint32_t result = FrameMsgCallBase(hdr, payload, out);
    if (hdr->msgId == FRAME_MSG_CREATED && FrameIsValid(hdr->frameId))
        CtlBtnSetText(hdr->frameId, label);
    return result;
}

uint32_t CtlImeCandNextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CtlImeCandButton(hdr, payload, out, u">");
}

uint32_t CtlImeCandPrevProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CtlImeCandButton(hdr, payload, out, u"<");
}

// A selectable text whose number is drawn with one extra flag. The flag has to be added before the
// base call, because the base receives the same record.
uint32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextSelectableProc;
    if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER)
        static_cast<FrameMsgText*>(payload)->flags |= CTL_IMECAND_TEXT_CENTRED;
    return FrameMsgCallBase(hdr, payload, out);
}
