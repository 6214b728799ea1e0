// engine/dialog/DlgMsg.cpp: the message box.
#include "engine/dialog/DlgMsg.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/event/Event.h"

namespace {

// The icons of every message box, from DlgMsgSetImageList to the event context's quit. Only the
// interface's event context touches it.
HFrameImageList s_imageList = nullptr;

// Every dialog button: minimum width 4.5 x height, no box, and size changes lay the dialog out.
constexpr uint32_t BTN_STYLES = 0x200000 | CTL_BTN_STYLE_NO_BOX | 0x300;
// For a box with a single button, which then takes both the default and the cancel role.
constexpr uint32_t BOTH_KEYS = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_CANCEL;
// Any of these bits gives the box an icon child; DlgMsgCreate decides which image it shows.
constexpr uint32_t ICON_STYLES = DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_2;
constexpr float BTN_WIDTH_MIN = 120.0f;
constexpr float ICON_SIZE = 56.0f;
constexpr float INSET = 10.0f;
constexpr float ICON_TEXT_GAP = 20.0f;
// The gap below the text is CHECK_SPACING when a check box follows and PLAIN_SPACING when the
// buttons do.
constexpr float CHECK_SPACING = 16.0f;
constexpr float PLAIN_SPACING = 14.0f;

// Laid out right to left in this order.
constexpr uint32_t s_btnOrder[] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_BTN_5, DLG_MSG_CHILD_BTN_4,
                                   DLG_MSG_CHILD_BTN_6};
// Shared by DlgMsgLayout and DlgMsgIdealSize, so the buttons are measured the way they are placed.
constexpr uint32_t BTN_FLAGS = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM;

// The child code of one button and the key styles added to BTN_STYLES for it.
struct BtnSpec {
    uint32_t code;
    uint32_t keys;
};

// The buttons of a style word; returns their count.
uint32_t DlgMsgButtons(uint32_t styles, BtnSpec* out) {
    const bool b2 = styles & DLG_MSG_STYLE_BTN_2, b4 = styles & DLG_MSG_STYLE_BTN_4,
               b5 = styles & DLG_MSG_STYLE_BTN_5, b6 = styles & DLG_MSG_STYLE_BTN_6;
    // The combinations are tried in order and the first match wins, so buttons 5 and 2 together
    // hide any 4 or 6 in the same word. At most three entries are written, which is the room the
    // caller must give.
    if (b5 && b2) {
        out[0] = {DLG_MSG_CHILD_BTN_5, CTL_BTN_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN_2, CTL_BTN_STYLE_CANCEL};
        return 2;
    }
    // Must come before the test for 6 and 4 alone, which would match as well and lose button 2.
    if (b6 && b4 && b2) {
        out[0] = {DLG_MSG_CHILD_BTN_6, CTL_BTN_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN_4, 0};
        out[2] = {DLG_MSG_CHILD_BTN_2, CTL_BTN_STYLE_CANCEL};
        return 3;
    }
    if (b6 && b4) {
        out[0] = {DLG_MSG_CHILD_BTN_6, CTL_BTN_STYLE_DEFAULT};
        // With no button 2 in the box, button 4 takes over the cancel role.
        out[1] = {DLG_MSG_CHILD_BTN_4, CTL_BTN_STYLE_CANCEL};
        return 2;
    }
    // Any other word gives one button, so a box is never without one: 5 if its bit is set,
    // otherwise 2, even for a word with no button bits or with 6 alone.
    out[0] = {b5 ? DLG_MSG_CHILD_BTN_5 : DLG_MSG_CHILD_BTN_2, BOTH_KEYS};
    return 1;
}

FrameId DlgMsgPage(FrameId frameId) {
    // The text child is a scrolling view, and the text control is the page inside it. Text has to
    // be set on the page.
    return CtlViewGetPage(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT));
}

void DlgMsgCreate(FrameId frameId, uint32_t styles, const char16_t* text) {
    if (styles & ICON_STYLES)
        FrameCreate(frameId, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    CtlViewChildDesc page = {0, CtlTextMlProc, nullptr};
    FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | 0x300, DLG_MSG_CHILD_TEXT, CtlViewProc,
                &page, nullptr);
    BtnSpec buttons[3];
    const uint32_t count = DlgMsgButtons(styles, buttons);
    for (uint32_t i = 0; i < count; ++i)
        FrameCreate(frameId, BTN_STYLES | buttons[i].keys, buttons[i].code, CtlBtnProc, nullptr,
                    nullptr);
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(frameId, CTL_BTN_STYLE_TOGGLE | 0x300, DLG_MSG_CHILD_CHECK, CtlBtnProc, nullptr,
                    nullptr);
    // With null text the page is still created and stays empty until DLG_MSG_MSG_SET_TEXT.
    if (text)
        CtlTextMlSetCodedText(DlgMsgPage(frameId), text);
    const FrameId icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON);
    // Without an image list the icon child gets no image here, but it exists and still takes its
    // room in the layout.
    if (icon && s_imageList) {
        // When several icon bits are set, 2 goes before 0 and 0 before 1: bits 0 and 1 together
        // show image 0.
        const uint32_t index = (styles & DLG_MSG_STYLE_ICON_2)   ? 2
                               : (styles & DLG_MSG_STYLE_ICON_0) ? 0
                                                                 : 1;
        Vector2 texDims = {};
        Vector2 texPos = {};
        const HGrMaterial material = FrameImgListGetImage(s_imageList, index, &texDims, &texPos);
        const Vector2 dims = FrameImgListGetImgDims(s_imageList);
        CtlImgImage image = {material, texDims.x, texDims.y, texPos.x, texPos.y, dims.x, dims.y};
        FrameMsgSend(icon, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        if (material)
            HandleRelease(material);   // the icon keeps its own reference
    }
}

void DlgMsgCreated(FrameId frameId) {
    DlgMsgProcs procs = {};
    // Asks through a message so that a class above this one can supply procedures for the
    // children. The struct starts zeroed, so without an answer nothing is pushed.
    FrameMsgSend(frameId, DLG_MSG_MSG_GET_PROCS, nullptr, &procs);
    // Walks the whole range of codes from button 2 to button 6 and skips those with no child in
    // this box.
    for (uint32_t code = DLG_MSG_CHILD_BTN_2; code <= DLG_MSG_CHILD_BTN_6 && procs.buttonProc;
         ++code) {
        if (FrameId child = FrameGetChild(frameId, code))
            FramePushClass(child, procs.buttonProc, 0);
    }
    if (procs.textProc)
        FramePushClass(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT), procs.textProc, 0);
}

// Turns a child's notification into the dialog's own for its parent. A button click or a link
// click is passed on and then closes the box, unless DLG_MSG_STYLE_KEEP_OPEN is set; the check box
// reports its new state and leaves the box open.
void DlgMsgChildNotify(FrameId frameId, uint32_t styles, const FrameNotify* notify) {
    // Ids below FRAME_NOTIFY_EX are not passed on to the parent.
    if (notify->notifyId < FRAME_NOTIFY_EX)
        return;
    uint32_t id = 0;
    uintptr_t p1 = 0;
    switch (notify->childCode) {
        case DLG_MSG_CHILD_TEXT:
            if (notify->notifyId != CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                return;
            id = DLG_MSG_NOTIFY_LINK;
            // The link's value goes along to the parent; for the buttons p1 stays 0.
            p1 = notify->p1;
            break;
        case DLG_MSG_CHILD_CHECK:
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameMsgNotify(frameId, DLG_MSG_NOTIFY_CHECK,
                               notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
            // Returns rather than breaks, because breaking would go on to the code that closes the
            // box.
            return;
        case DLG_MSG_CHILD_BTN_2:
        case DLG_MSG_CHILD_BTN_4:
        case DLG_MSG_CHILD_BTN_5:
        case DLG_MSG_CHILD_BTN_6:
            if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
                return;
            id = notify->childCode == DLG_MSG_CHILD_BTN_2   ? DLG_MSG_NOTIFY_BTN_2
                 : notify->childCode == DLG_MSG_CHILD_BTN_4 ? DLG_MSG_NOTIFY_BTN_4
                 : notify->childCode == DLG_MSG_CHILD_BTN_5 ? DLG_MSG_NOTIFY_BTN_5
                                                            : DLG_MSG_NOTIFY_BTN_6;
            break;
        default:
            return;
    }
    FrameMsgNotify(frameId, id, p1, 0);
    // The parent may have destroyed the dialog while handling the notification.
    if (FrameIsValid(frameId) && !FrameIsDestroying(frameId) && !(styles & DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(frameId);
}

FrameMarginsParams DlgMsgBtnParams() {
    // Sets only a minimum width, so a long label can still make its button wider than 120.
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    params.inputW = BTN_WIDTH_MIN;
    return params;
}

FrameMarginsParams DlgMsgIconParams() {
    FrameMarginsParams params = {};
    // Width and height are both fixed, so the icon takes 56 by 56 whatever the size of its image.
    params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    params.inputW = ICON_SIZE;
    params.inputH = ICON_SIZE;
    return params;
}

// Works on m, the area still free, from which each placed child and each shrink takes its part.
// The order is buttons, icon, check box, text, so the text gets what the others leave.
// DlgMsgIdealSize goes through the same steps, and a change to one needs the same change in the
// other.
void DlgMsgLayout(FrameId frameId, const FrameMsgLayout* layout) {
    const float w = layout->clientW, h = layout->clientH;
    RectF m = {0, 0, w, h};
    float btnH = 0;
    // Each button takes width from the right edge, so the first in the order ends up rightmost: a
    // box with 6, 4 and 2 reads 6, 4, 2 from left to right.
    for (uint32_t code : s_btnOrder) {
        if (FrameId btn = FrameGetChild(frameId, code)) {
            FrameMarginsParams params = DlgMsgBtnParams();
            FrameMarginsPlace(btn, BTN_FLAGS, &m, &params);
            // FrameMarginsPlace leaves the placed height in params.h; the tallest button sets the
            // height of the row.
            btnH = std::max(btnH, params.h);
        }
    }
    // Placing the buttons used up width, but the content above them may span the whole client
    // area, so m starts over and loses only the row's height.
    m = {0, 0, w, h};
    FrameMarginsShrink(btnH, FRAME_MARGINS_BOTTOM, &m);
    FrameId icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON);
    if (icon) {
        FrameMarginsParams params = DlgMsgIconParams();
        FrameMarginsPlace(icon, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                          &m, &params);
        FrameMarginsShrink(INSET, FRAME_MARGINS_LEFT, &m);
    }
    float spacing = PLAIN_SPACING;
    if (FrameId check = FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) {
        // Space is taken from the bottom up: first the gap above the buttons, then the check box,
        // then the gap below the text. The icon has already used its width, so the check box
        // starts to the right of it.
        FrameMarginsShrink(INSET, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(check,
                          FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &m,
                          nullptr);
        spacing = CHECK_SPACING;
    }
    FrameMarginsShrink(spacing, FRAME_MARGINS_BOTTOM, &m);
    FrameMarginsShrink(INSET, FRAME_MARGINS_TOP, &m);
    if (icon)
        FrameMarginsShrink(ICON_TEXT_GAP, FRAME_MARGINS_RIGHT, &m);
    FrameMarginsPlace(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT),
                      FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                      nullptr);
}

Vector2 DlgMsgIdealSize(FrameId frameId, uint32_t styles, float availH) {
    FrameId icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON);
    // The width to measure in, which the text wraps to: 360, or 560 for a wide box, and 40 more
    // with an icon, so a wide box with an icon measures in 600.
    const float wm = ((styles & DLG_MSG_STYLE_WIDE) ? 560.0f : 360.0f) + (icon ? 40.0f : 0.0f);
    RectF m = {0, 0, wm, availH};

    Vector2 buttons = {0, 0};
    for (uint32_t code : s_btnOrder) {
        if (FrameId btn = FrameGetChild(frameId, code)) {
            FrameMarginsParams params = DlgMsgBtnParams();
            // Measuring shrinks m as placing would and also adds the child's extent to the running
            // size.
            FrameMarginsMeasure(btn, BTN_FLAGS, &m, &buttons, &params);
        }
    }
    m = {0, 0, wm, availH};
    FrameMarginsShrink(buttons.y, FRAME_MARGINS_BOTTOM, &m);

    Vector2 iconSize = {0, 0};
    if (icon) {
        FrameMarginsParams params = DlgMsgIconParams();
        FrameMarginsMeasure(icon, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                            &m, &iconSize, &params);
        FrameMarginsMeasureInset(INSET, FRAME_MARGINS_LEFT, &m, &iconSize);
    }

    Vector2 checkGroup = {0, 0};
    float spacing = PLAIN_SPACING;
    if (FrameId check = FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) {
        FrameMarginsMeasureInset(INSET, FRAME_MARGINS_BOTTOM, &m, &checkGroup);
        FrameMarginsMeasure(check,
                            FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &m,
                            &checkGroup, nullptr);
        spacing = CHECK_SPACING;
    }
    // The gap is counted in checkGroup even when there is no check box, so its height is then 14
    // and not 0.
    FrameMarginsMeasureInset(spacing, FRAME_MARGINS_BOTTOM, &m, &checkGroup);

    Vector2 text = {0, 0};
    FrameMarginsMeasureInset(INSET, FRAME_MARGINS_TOP, &m, &text);
    if (icon)
        FrameMarginsMeasureInset(ICON_TEXT_GAP, FRAME_MARGINS_RIGHT, &m, &text);
    FrameMarginsMeasure(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT),
                        FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &text,
                        nullptr);

    Vector2 size;
    // The text and icon stand side by side, so their widths add up; the button row and the check
    // group need only fit. With text 300, icon 66, buttons 250 and check group 120 the width is
    // 366.
    size.x = std::max({text.x + iconSize.x, buttons.x, checkGroup.x});
    // The taller of text and icon counts, plus what lies below: text 80, icon 56, check group 14
    // and buttons 30 give 124, which the minimum then raises to 130.
    size.y = std::max(text.y, iconSize.y) + checkGroup.y + buttons.y;
    size.x = std::max(size.x, 330.0f);
    size.y = std::max(size.y, 130.0f);
    return size;
}

void DlgMsgSetLabel(FrameId frameId, uint32_t code, const void* payload) {
    FrameId child = FrameGetChild(frameId, code);
    // A box created without this child ignores the message.
    if (!child)
        return;
    CtlBtnSetCodedText(child, static_cast<const char16_t*>(payload));
    // A new label can change the child's size, so the dialog's content has to be worked out again.
    FrameContentInvalidate(frameId);
}

void DlgMsgOnQuit(const EvtHandlerHdr*, const void*) {
    if (s_imageList) {
        HandleRelease(s_imageList);
        // Cleared so that neither a second quit nor a later DlgMsgSetImageList releases the same
        // handle again.
        s_imageList = nullptr;
    }
}

}   // namespace

void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERT(imageList);
    // Duplicated before the old one goes, in case they are the same list.
    const HFrameImageList previous = s_imageList;
    // The dialog holds a reference of its own; the caller keeps the one it passed in and must
    // release it itself.
    s_imageList = HandleDuplicate(imageList);
    if (previous)
        HandleRelease(previous);
    // Unregistering first keeps a single registration however often the list is replaced.
    EventUnregisterHandler(EVENT_QUIT, DlgMsgOnQuit);
    EventRegisterHandler(EVENT_QUIT, DlgMsgOnQuit, 0);
}

// Cases that break do their own work and then hand the message to the base class at the end. The
// class query returns at once, since it is what names that base class.
uint32_t DlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlDefDlgProc;
            *query->styles |= 0x30;   // a modal popup
            return 0;
        }
        case FRAME_MSG_CREATE:
            // The payload points to the creation parameter, which is itself the text pointer,
            // hence the double step.
            DlgMsgCreate(frameId, hdr->styles,
                         static_cast<const char16_t*>(*static_cast<void**>(payload)));
            break;
        case FRAME_MSG_CREATED:
            // Runs after FRAME_MSG_CREATE has made the children, which must exist before classes
            // can be pushed on them.
            DlgMsgCreated(frameId);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            DlgMsgChildNotify(frameId, hdr->styles, static_cast<const FrameNotify*>(payload));
            // Handling the click may have destroyed the dialog, and a frame that is gone must not
            // be passed to the base class.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_LAYOUT:
            DlgMsgLayout(frameId, static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = DlgMsgIdealSize(frameId, hdr->styles, ideal->availH);
            break;
        }
        case DLG_MSG_MSG_GET_CHECKED:
            // Without this style the check box was not created, so there is no state to read.
            ASSERT(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK));
            ASSERT_TEXT(out, "isChecked");
            *static_cast<uint32_t*>(out) = CtlMsgGet72(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK));
            break;
        case DLG_MSG_MSG_SET_TEXT:
            CtlTextMlSetCodedText(DlgMsgPage(frameId), static_cast<const char16_t*>(payload));
            FrameContentInvalidate(frameId);
            break;
        case DLG_MSG_MSG_SET_BTN_2:
            DlgMsgSetLabel(frameId, DLG_MSG_CHILD_BTN_2, payload);
            break;
        case DLG_MSG_MSG_SET_CHECKED:
            ASSERT(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK));
            CtlMsgSet71(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK), FrameMsgValue(payload));
            break;
        case DLG_MSG_MSG_SET_CHECK_TEXT:
            DlgMsgSetLabel(frameId, DLG_MSG_CHILD_CHECK, payload);
            break;
        case DLG_MSG_MSG_SET_BTN_4:
            DlgMsgSetLabel(frameId, DLG_MSG_CHILD_BTN_4, payload);
            break;
        case DLG_MSG_MSG_SET_BTN_5:
            DlgMsgSetLabel(frameId, DLG_MSG_CHILD_BTN_5, payload);
            break;
        case DLG_MSG_MSG_SET_BTN_6:
            DlgMsgSetLabel(frameId, DLG_MSG_CHILD_BTN_6, payload);
            break;
        case DLG_MSG_MSG_SET_ICON:
            // The icon child is made only at creation, so this message can change an icon but
            // cannot add one to a box without it.
            if (FrameId icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON)) {
                FrameMsgSend(icon, CTL_IMG_MSG_SET_IMAGE, payload, nullptr);
                FrameContentInvalidate(frameId);
            }
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
