// qv/ui/controls/UiCtl.h: the product's skins of the standard controls and its dialog frame. A
// skin names the engine control's procedure as its base, draws the product's art into the
// frame's content layers and answers the non-client insets; the art lists it shares are made when
// the frame system first meets the procedure and released when the frame system shuts down. Call
// on the frame system's thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"

struct FrameMsgText;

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
    // A dialog was moved or resized by its title band or its grips.
    UI_MSG_DLG_MOVED = 0x10000083,
};
struct UiMsgDlgMoved {
    FrameId frameId;
};
static_assert(sizeof(UiMsgDlgMoved) == sizeof(FrameId));
FRAME_BROADCAST_PAYLOAD(UI_MSG_DLG_MOVED, UiMsgDlgMoved);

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
    // The edit box, its conversion-mode icons and the candidate window's page buttons; the small
    // controls: hint boxes with their close buttons, separators, tab box, expand button, the
    // selection ring; the placement handles' and stat lines' header art.
    UI_ART_EDIT = 171310,               // 32 by 16
    UI_ART_EDIT_FOCUSED = 171311,       // 32 by 16
    UI_ART_IME_MODES = 171312,          // 128 by 128: 24 icons of 17 by 17, seven a row
    UI_ART_IME_ARROW_PUSHED = 171313,   // 32 by 32
    UI_ART_IME_ARROW_HOVER = 171314,
    UI_ART_IME_ARROW_CHECKED = 171315,
    UI_ART_HINT = 171316,   // 128 by 128, 32-unit cells
    UI_ART_HINT_WARNING = 171317,
    UI_ART_HINT_THIRD = 171318,
    UI_ART_HINT_CLOSE = 171319,   // 32 by 16: normal, pressed
    UI_ART_HINT_CLOSE_WARNING = 171320,
    UI_ART_HINT_CLOSE_THIRD = 171321,
    UI_ART_SEPARATOR = 171322,   // 64 by 4
    UI_ART_SEPARATOR_2 = 171323,
    UI_ART_TAB_BOX = 171324,          // 16 by 16, 5-unit corners
    UI_ART_EXPAND = 171325,           // 32 by 32: four 16 by 16 images
    UI_ART_SELECTION_RING = 171326,   // 64 by 64: the running highlight above, the band below
    UI_ART_TITLE = 171327,            // 128 by 32
};

// Input languages of the input method as the event system keeps them.
enum : uint32_t {
    UI_IME_LANG_CHT = 2,
    UI_IME_LANG_CHS = 3,
    UI_IME_LANG_NONE_TOO = 5,   // counts as no input language
};
// The conversion-mode icon an edit shows, or -1 for none: only a focused edit with an input
// language shows one. A mode above 0xffff must come with CHT or CHS (asserted).
int32_t UiCtlEditConversionIcon(bool focused, uint32_t language, uint32_t mode);

// The close button's images (normal, hover, pressed) of dialogs and tips, kept in `slot` by a class
// procedure: made at FRAME_MSG_PROC_FIRST_USE and released at FRAME_MSG_PROC_RELEASE (msgId); any
// other message leaves it alone.
void UiCtlCloseImgListHold(uint32_t msgId, HFrameImageList* slot);
// The image of a frame's close button (hit element UI_DLG_HIT_CLOSE) from the mouse: 2 pressed on
// it, 1 over it, else 0.
uint32_t UiCtlCloseImage(FrameId frameId);

// The procedure of a class over `base` whose one task is `created(frameId)`, run once the classes
// below have made the frame; every other message goes below.
template <typename TCreated>
uint32_t UiCtlOverProc(const FrameMsgHdr* hdr, void* payload, void* out, FFrameProc base,
                       TCreated created) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = base;
    } else if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameMsgCallBase(hdr, payload, out);
        created(hdr->frameId);
        return result;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A skin's label: the text in white, grey while the frame is disabled, in content layer 6.
void UiCtlDrawLabel(FrameId frameId, const FrameMsgText* request);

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
// Every text field: the engine edit with the edit box skin pushed on it.
uint32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeCandNextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeCandPrevProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeCandItemProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlImeCandTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
// An edit (child 0) with a markup label beside it (child 1). Create parameter
// UiLabelledEditCreate or null; messages 70 to 81 go to the edit, its notifications 6 to 11 come
// out as the labelled edit's own.
struct UiLabelledEditCreate {
    uint32_t editStyles;
    const char16_t* labelText;   // coded, or null
};
enum : uint32_t {
    UI_LABELLED_EDIT_MSG_LABEL_SIZE = 82,   // out Vector2
    UI_LABELLED_EDIT_MSG_SET_LABEL = 83,    // coded text
};
uint32_t UiCtlLabelledEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on a frame, lets the mouse through it to what lies below.
uint32_t UiCtlNoHitProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Class flag 1: a close button; message UI_DLG_MSG_SET_TINT sets the tint.
uint32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlTipButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The hide-UI button ("HideUi"): a check button; while checked, ten seconds without input after
// a one-second delay hide the interface and the cursor, and any input shows them again. One live
// at a time: a new one destroys the old. Message 71 {flag} starts or stops it as checking does.
uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out);
constexpr uint32_t UI_HIDEUI_MSG_RUN = 71;
// How the hide-UI button hears input; tests hand in their own (null restores the event system).
struct UiHideUiInput {
    void (*registerHandler)(uint32_t eventId, FEventHandler handler);
    void (*unregisterHandler)(uint32_t eventId, FEventHandler handler);
};
void UiCtlHideUiSetInput(const UiHideUiInput* input);
// Dims its frame to 0.7 opacity until the mouse is over it or one of its children; lays the
// children out in a row.
uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A text button naming a page of the product's site; create parameter the entry index (below
// UI_URL_ENTRIES) in the pointer; message 81 {entry} changes it; a click opens the page.
constexpr uint32_t UI_URL_ENTRIES = 26;
constexpr uint32_t UI_URL_MSG_SET_ENTRY = 81;
uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlUrlGetId(uint32_t entry);
// Hint box: a framed box; class flags choose a close button and the look.
enum : uint32_t {
    UI_HINT_CLOSE = 0x1,
    UI_HINT_WARNING = 0x2,
    UI_HINT_THIRD = 0x4,
};
uint32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A check button that shows open or closed (and lit under the mouse).
uint32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Group header: an expand button and a title (create parameter: the coded title, or null).
// Style UI_GROUPHEADER_STYLE_FIXED hides the button and disables the title; a click on the title
// clicks the button.
enum : uint32_t {
    UI_GROUPHEADER_STYLE_FIXED = 0x1000,
    UI_GROUPHEADER_STYLE_NAME_NO_HIT = 0x2000,
    UI_GROUPHEADER_MSG_IS_OPEN = 70,     // out u32*
    UI_GROUPHEADER_MSG_SET_OPEN = 72,    // payload word: flag
    UI_GROUPHEADER_MSG_SET_NAME = 73,    // coded text
    UI_GROUPHEADER_NOTIFY_OPEN = 6,      // p1: 1 opened, 0 closed
    UI_GROUPHEADER_NOTIFY_DECODED = 7,   // p1: the decode parameter
};
uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The thumbnail of a mission (create parameter: the mission id in the pointer, MISSIONS for none);
// message 70 {mission id} shows another. A mission without a picture shows magenta. The mouse
// passes through it; it wants a square of the smaller offered side.
enum : uint32_t {
    UI_MISSIONIMAGE_STYLE_NO_FRAME = 0x1000,
    UI_MISSIONIMAGE_STYLE_NO_CAPTION = 0x2000,
    UI_MISSIONIMAGE_MSG_SET_MISSION = 70,    // payload word: mission id below MISSIONS
    UI_ART_MISSION_THUMB_DEFAULT = 164483,   // mission 0's picture
};
uint32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The archive file of a mission's picture, 0 for none.
uint32_t UiCtlMissionImageFileId(uint32_t missionId);
// The animated selection ring around its frame; style UI_ANIMSELECTION_STYLE_SLOW turns it slower
// in a thinner band.
constexpr uint32_t UI_ANIMSELECTION_STYLE_SLOW = 0x1000;
uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The ring's angle (0 up to 1 turn) after elapsed seconds at speed turns per second.
float UiCtlAnimSelectionAdvance(float angle, float speed, float elapsed);
// A text that fades to 0.2 while the mouse is over the sibling with the child code given by
// message 78, and back when it leaves.
constexpr uint32_t UI_TEXTSHY_MSG_WATCH = 78;
uint32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on a text link: the selection art while the mouse is over it.
uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Icon slot: toggles between pressed and released on a press of the first button and tells its
// parent; its look comes from content pieces its own class chain draws (1 pressed and 2 released
// background, 4 pressed and 5 released icon with the icon value as flags, 3 highlight). Create
// parameter the icon value in the pointer; style 0x1000 drops the background and lets the mouse
// through.
uint32_t UiCtlIconSlotProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    UI_ICONSLOT_MSG_SET_HIGHLIGHT = 70,   // payload word: flag
    UI_ICONSLOT_MSG_SET_ICON = 71,        // payload word: value
    UI_ICONSLOT_MSG_SET_PRESSED = 72,     // payload word: flag
    UI_ICONSLOT_NOTIFY_RELEASED = 6,
    UI_ICONSLOT_NOTIFY_PRESSED = 7,
};

// Drop menu: a button (child 0, from UiDropMenuCreate) that opens a list of entries below it. The
// parent hears 6 when the list opened and fills it with messages 70 to 72 (only while it is open),
// and hears 7 {value} when an entry was chosen.
struct UiDropMenuCreate {
    FFrameProc buttonProc;   // an icon slot or a class on it
    void* buttonParam;
};
struct UiDropMenuEntry {
    uint32_t value;
    FFrameProc entryProc;   // null: UiCtlDropMenuEntryProc, which gets &entryProc
    FFrameProc imageProc;   // or null
    void* imageParam;
    const char16_t* codedText;   // or null
};
enum : uint32_t {
    UI_DROPMENU_MSG_ADD = 70,             // UiDropMenuEntry*
    UI_DROPMENU_MSG_ADD_DISABLED = 71,    // UiDropMenuEntry*
    UI_DROPMENU_MSG_ADD_SEPARATOR = 72,   // FFrameProc or null (UiCtlArtBoxProc)
    UI_DROPMENU_MSG_GET_BUTTON = 73,      // out FrameId
    UI_DROPMENU_MSG_REFILL = 74,
    UI_DROPMENU_MSG_BUTTON_71 = 75,   // passed on to the button as its message 71
    UI_DROPMENU_NOTIFY_OPENED = 6,
    UI_DROPMENU_NOTIFY_CHOSEN = 7,   // p1: the entry's value
    UI_DROPMENU_ENTRY_NOTIFY_CHOSEN = 6,
};
uint32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Web link: a text (child 0, a text button) naming a page of the reference wiki or a numbered
// page, which it opens when clicked; its tooltip shows the page's address. Messages 70 to 75
// choose the page (each drops the previous one). Its page is available from creation on when the
// program can open web pages at all (UrlCanOpen); the windows that list links still hear
// UI_WEBLINK_NOTIFY_AVAILABLE should that change.
enum : uint32_t {
    UI_WEBLINK_MSG_URL = 70,            // payload word: URL id (1 to URL_ID_COUNT - 1)
    UI_WEBLINK_MSG_QUEST = 71,          // payload word: challenge id below 1440
    UI_WEBLINK_MSG_GUILD = 72,          // wide guild name, not empty
    UI_WEBLINK_MSG_MISSION = 73,        // const UiWebLinkMission*
    UI_WEBLINK_MSG_SKILL = 74,          // payload word: skill id
    UI_WEBLINK_MSG_PROFESSION = 75,     // payload word: profession
    UI_WEBLINK_MSG_GET_TEXT = 76,       // out TArray<char16_t>*: the display text
    UI_WEBLINK_MSG_IS_AVAILABLE = 77,   // out u32
    UI_WEBLINK_MSG_SET_TEXT = 78,       // coded string
    UI_WEBLINK_NOTIFY_AVAILABLE = 6,    // p1: the item's code, p2: flag
    UI_WEBLINK_NOTIFY_DECODED = 7,      // p1: the text's decode parameter
};
struct UiWebLinkMission {
    uint32_t missionId;   // below MISSIONS
    uint32_t mapKind;     // 0 outpost, 1 game map
};
uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The page of a web link and its address (UI_WEBLINK_URL_CHARS with the terminator).
enum : uint32_t {
    UI_WEBLINK_TYPE_URL = 0,          // value: URL id
    UI_WEBLINK_TYPE_CHALLENGE = 1,    // value: challenge id
    UI_WEBLINK_TYPE_GUILD = 2,        // guild: the name
    UI_WEBLINK_TYPE_MISSION = 3,      // value: mission id, missionMap: 0 outpost, 1 game map
    UI_WEBLINK_TYPE_SKILL = 4,        // value: skill id
    UI_WEBLINK_TYPE_PROFESSION = 5,   // value: profession
    UI_WEBLINK_TYPES = 6,             // none
    UI_WEBLINK_URL_CHARS = 256,
};
struct UiWebLinkPage {
    uint32_t linkType;
    uint32_t value;
    const char16_t* guild;
    uint32_t missionMap;
};
void UiCtlWebLinkGetUrl(const UiWebLinkPage& page, char* url);
// The address as the tooltip shows it: without "http://" or "https://" (any case), and only the
// host of a wiki page.
void UiCtlWebLinkTipText(const char* url, char* shown);

// Art box: a separator line (style 0x1000 the second look, 0x4000 vertical) or with style 0x2000
// a tab box around its rect. The mouse passes through it.
enum : uint32_t {
    UI_ARTBOX_STYLE_SECOND = 0x1000,
    UI_ARTBOX_STYLE_TAB = 0x2000,
    UI_ARTBOX_STYLE_VERTICAL = 0x4000,
};
uint32_t UiCtlArtBoxProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Placement handle of the interface customisation: a popup over the window with child code
// targetCode of its parent, which follows the handle and stores its place in the window
// preference. A double click on the handle puts back the place from when the handle was made. It
// lives while the options' customize page does and shows while that tab does
// (qv/ui/options/UiOptions.h).
struct UiPlaceCreate {
    uint32_t targetCode;
    uint32_t windowPref;
};
uint32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Stat line: a name (child 0) and a value (child 1) on one line.
enum : uint32_t {
    UI_STAT_MSG_SET_NAME = 70,     // coded text
    UI_STAT_MSG_SET_VALUE = 71,    // coded text
    UI_STAT_MSG_SET_NUMBER = 72,   // payload word: i32; text 4 {n}, or text 5 {-n} below 0
};
uint32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* payload, void* out);
void UiCtlStatSetNumber(FrameId stat, int32_t number);
// Pushed on a window: a header art with the window's title.
uint32_t UiCtlTitleArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A small check button labelled "+".
uint32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Engine text in text style 3.
uint32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The district selector (UiCtlDistrict.h).
uint32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* payload, void* out);
