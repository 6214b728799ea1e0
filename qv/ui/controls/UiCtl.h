// qv/ui/controls/UiCtl.h: the product's skins of the standard controls and its dialog frame. A
// skin names the engine control's procedure as its base, draws the product's art into the
// frame's content layers and answers the non-client insets; the art lists it shares are made when
// the frame system first meets the procedure and released when the frame system shuts down. Call
// on the frame system's thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameImgList.h"

// Class flags of UiCtlDlgProc (the flags it is pushed with).
enum : uint32_t {
    UI_DLG_CLOSE_BUTTON = 0x1,
    UI_DLG_NO_CANCEL_KEY = 0x2,   // the cancel key does not close it
    UI_DLG_NO_MOVED_BROADCAST = 0x4,
    // Sizing grips in the corner on the right below the title band, which either one brings:
    // the width grip alone sizes by the right edge, the height grip alone by the bottom edge,
    // both by the corner.
    UI_DLG_GRIP_WIDTH = 0x8,
    UI_DLG_GRIP_HEIGHT = 0x10,
    UI_DLG_THIN_BORDER = 0x20,
    UI_DLG_TITLE_BAND = 0x40,
    UI_DLG_TRANSLUCENT = 0x80,
};

// Class flag of UiCtlBtnProc: the button is a check box.
constexpr uint32_t UI_BTN_CHECK_BOX = 0x1;
// Style of a button that draws the skin's background art.
constexpr uint32_t UI_BTN_STYLE_ART = 0x20000;

// Class flags of UiCtlFrameArtProc: which art it draws.
enum : uint32_t {
    UI_FRAME_ART_NO_INSETS = 0x1,
    UI_FRAME_ART_BORDER_2 = 0x2,
    UI_FRAME_ART_BORDER_4 = 0x4,
    UI_FRAME_ART_WIDE = 0x8,   // insets 4, 9, 4, 10
    UI_FRAME_ART_BORDER_10 = 0x10,
    UI_FRAME_ART_TINTED = 0x20,   // art tinted 0x80ffffff
};

// Messages.
enum : uint32_t {
    UI_DLG_MSG_SET_TINT = 0x7fffffff,   // payload ARGB word; 0 removes the tint
    UI_DLGMSG_MSG_GET_PROCS = 70,       // the message box's question for its children's skins
    UI_BULLET_MSG_SET_LIT = 74,         // payload word: 1 the first bullet, 0 the second
    UI_DROPLIST_MSG_GET_POPUP = 75,     // out UiDropListPopup
};

// The list a skinned drop list drops: its class and the offsets of its rectangle.
struct UiDropListPopup {
    FFrameProc proc;
    float x0, x1, y0, y1;
};

// UI broadcasts.
enum : uint32_t {
    // A dialog was moved or resized by its title band or its grips; payload UiMsgDlgMoved*.
    UI_MSG_DLG_MOVED = 0x10000083,
};
struct UiMsgDlgMoved {
    FrameId frameId;
};

// Non-client elements the dialog frame answers to hit tests (FRAME_MSG_FRAME_HIT).
enum : uint32_t {
    UI_DLG_HIT_CLOSE = 2,
    UI_DLG_HIT_GRIP_BOTH = 6,   // the bottom-right corner
    UI_DLG_HIT_GRIP_RIGHT = 9,
    UI_DLG_HIT_GRIP_BOTTOM = 10,
    UI_DLG_HIT_TITLE = 12,
};

// The preference flag that keeps the cancel key from closing dialogs.
constexpr uint32_t UI_PREF_FLAG_CANCEL_KEY_OFF = 69;
// The cancel key's token.
constexpr uint32_t UI_DLG_CANCEL_KEY = 9;

// Text colours of the skins.
enum : uint32_t {
    UI_COLOR_TEXT = 0xffffffff,
    UI_COLOR_TEXT_DISABLED = 0xffa0a0a0,
    UI_COLOR_TITLE = 0xffdcdcdc,
    UI_COLOR_TEXT_HIGHLIGHT = 0xffffeab8,
    UI_COLOR_TEXT_SELECTABLE = 0xfff0f0f0,
};

// Art files of the skins.
enum : uint32_t {
    UI_ART_DLG_TITLE = 171001,
    UI_ART_DLG_BODY = 171002,          // no grips
    UI_ART_DLG_BODY_TINTED = 171003,   // grips and a tint
    UI_ART_DLG_BODY_GRIP_WIDTH = 171004,
    UI_ART_DLG_BODY_GRIPS = 171005,   // both grips
    UI_ART_DLG_BODY_GRIP_HEIGHT = 171006,
    UI_ART_DLG_WINDOW = 171007,   // without a title band
    UI_ART_DLG_CLOSE = 171008,    // 64 by 16: normal, hover, pressed
    UI_ART_BTN = 171010,          // push button: normal, pressed, default, default pressed
    UI_ART_BTN_PRESSED = 171011,
    UI_ART_BTN_DEFAULT = 171012,
    UI_ART_BTN_DEFAULT_PRESSED = 171013,
    UI_ART_BTN_DISABLED = 171014,
    UI_ART_CHECK = 171015,   // check box background: normal, pressed, disabled
    UI_ART_CHECK_PRESSED = 171016,
    UI_ART_CHECK_DISABLED = 171017,
    UI_ART_BTN_HIGHLIGHT = 171018,   // 32 by 32, added while the mouse is over a button
    UI_ART_CHECK_IMAGES = 171019,    // 128 by 16: six check images
    UI_ART_TEXT = 171020,            // 512 by 32
    UI_ART_FRAME = 171021,           // frame art and its borders
    UI_ART_FRAME_BORDER_2 = 171022,
    UI_ART_FRAME_BORDER_4 = 171023,
    UI_ART_FRAME_BORDER_10 = 171024,
    UI_ART_BULLETS = 171025,   // 32 by 16: two bullets
    UI_ART_TAB = 171026,       // 64 by 32
    UI_ART_TAB_SELECTED = 171027,
    UI_ART_DROPLIST = 171028,   // 64 by 32: closed, open, disabled
    UI_ART_DROPLIST_OPEN = 171029,
    UI_ART_DROPLIST_DISABLED = 171030,
    UI_ART_DROPLIST_ARROW = 171031,   // 16 by 16
    UI_ART_DROPLIST_POPUP = 171032,   // 32 by 32
    UI_ART_TIP = 171033,              // 128 by 128: 32-unit cells
    UI_ART_TIP_TINTED = 171034,
};

// The close button's images (normal, hover, pressed) of dialogs and tips; the caller releases it.
HFrameImageList UiCtlCloseImgListCreate();

uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A message box class on UiCtlDlgMsgProc. Its class query: adds the class's styles and names
// UiCtlDlgMsgProc as the base. Its creation: sets each button {set message, text id}, then the
// message's coded text, then puts the dialog skin (UiCtlDlgProc) on top.
struct UiCtlDlgMsgButton {
    uint32_t msgId;
    uint32_t textId;
};
void UiCtlDlgMsgClassQuery(FrameMsgClassQuery* query, uint32_t styles);
void UiCtlDlgMsgCreate(FrameId frameId, const UiCtlDlgMsgButton* buttons, size_t count,
                       const char16_t* text);
uint32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlTextPaddedProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlFrameArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlListProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlSelectableTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlTabProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Class flag 1: a close button; message UI_DLG_MSG_SET_TINT sets the tint.
uint32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlTipButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Later product controls, stand-ins until they are built: the hide-UI toggle (a toggle button),
// the focus fade, the URL link (create parameter the URL id) and the link art.
uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The district choice of outposts: message 70 {map id, territory, language, district}.
uint32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* payload, void* out);
