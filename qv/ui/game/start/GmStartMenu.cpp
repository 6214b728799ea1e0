// The start menu: the HUD's button (the bar), the popup it opens with one entry per shown item,
// and the shortcut icons that an entry dragged onto the game view leaves there. An icon's
// placement lives in the item's window preference, so it comes back with every game view.
//
// Transitions of the menu:
// 1. Closed -> open: a press on the bar, message 81 or key command 303 (StartMenuBarToggle), all
//    through StartMenuBarToggleMenu.
// 2. Open -> closed: the same toggles, choosing an enabled item (the bar's notification 7), an
//    entry dragged out (6) or a cancel (8). Choosing a disabled item leaves it open.
// 3. A press on the bar that moves 4 or more while held tracks the entry under the mouse
//    (message 71 to the menu); releasing it chooses that entry (message 70).
//
// Frame coordinates grow upward: "above" the bar is a larger y.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDragModel.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/const/ConstKey.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/ui/game/GmWnd.h"

namespace {

// Each bit is a condition that can only take something away; an item with no bits is shown and
// enabled everywhere. StartMenuIsItemShown tests 0x1, 0x2, 0x10, 0x80, 0x100 and 0x200, which hide
// the item. StartMenuIsItemEnabled tests the rest, which leave it in the menu but grey.
enum : uint32_t {
    FLAG_DEVELOPER = 0x1,
    FLAG_DEVELOPER_OR_GM = 0x2,
    FLAG_NOT_MAP_TYPE_4 = 0x4,
    FLAG_NOT_SEALED_DECK = 0x8,
    FLAG_GAME_MAP = 0x10,
    FLAG_NOT_OBSERVING = 0x40,
    FLAG_PLAYER = 0x80,
    FLAG_OBSERVER = 0x100,
    FLAG_OUTPOST = 0x200,
    FLAG_OUTPOST_ONLY = 0x400,
    FLAG_MAP_40000 = 0x800,
    FLAG_NOT_MAP_80000 = 0x1000,
    FLAG_SCORES = 0x2000,
};

// One row of ITEMS: label text, key command, window preference, cell in the icon art and condition
// bits. The row's index is the item number, which is also the entry's child code in the menu.
struct StartMenuItem {
    uint32_t text;
    uint32_t key;
    uint32_t pref;
    uint32_t cell;
    uint32_t flags;
};
// The order is fixed, since MENU_ORDER and the special cases for items 2 and 14 refer to rows by
// index. Rows 10 and 11 share key 194 and preference 45, and rows 13 and 14 share key 191 and
// preference 47. Their conditions exclude each other (player or observer, map 1 or map 0), so no
// more than one of a pair is shown at a time, and the pair shares one shortcut placement.
constexpr StartMenuItem ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 2, 0x48}, {844, 138, 36, 0, 0x48},     {35893, 143, 37, 3, 0x40},
    {846, 135, 38, 9, 0},    {847, 185, 39, 8, 0},        {848, 186, 40, 7, 0},
    {69098, 228, 41, 17, 0}, {849, 139, 42, 1, 0x48},     {850, 140, 43, 6, 0},
    {851, 182, 44, 12, 0x4}, {852, 194, 45, 14, 0x480},   {853, 194, 45, 15, 0x100},
    {854, 141, 46, 11, 0},   {855, 191, 47, 13, 0x10},    {47732, 191, 47, 13, 0x1200},
    {856, 142, 49, 5, 0x40}, {1151, 189, 50, 10, 0x2000},
};
constexpr uint32_t SEALED_DECK_TEXT = 78943;
constexpr uint32_t BAR_LABEL_TEXT = 842;

// Equal to START_MENU_ITEMS, so one comparison with that count tells separators from items, both
// in MENU_ORDER and among the child codes.
constexpr uint32_t SEPARATOR = 17;
// Top to bottom. The 17 items and 3 separators give MENU_CHILDREN = 20, which sizes
// StartMenuState::codes. An item missing from this list gets no entry.
constexpr uint32_t MENU_ORDER[] = {3,  12, 6, SEPARATOR, 16,        13, 14, 5, 4, SEPARATOR,
                                   10, 11, 9, 8,         SEPARATOR, 15, 2,  0, 7, 1};
constexpr uint32_t MENU_CHILDREN = std::size(MENU_ORDER);

// Art files and cursors.
enum : uint32_t {
    ART_MENU = 143778,
    ART_BAR = 143780,
    ART_ICONS = 143781,
    CURSOR_HAND = 8957,
    CURSOR_REMOVE = 9075,
    CURSOR_DRAG = 89820,
    CURSOR_OVER = 134684,
};

// Child codes count separately under each parent: 0 is the menu under the bar but the icon under
// an entry. The two ICON_STYLE bits are part of the 0x1800300 that CreateEntry passes, and
// StartMenuIconProc tests them to tell an entry's icon from a shortcut on the view.
enum : uint32_t {
    MENU_CHILD = 0,
    MENU_ENTRY_CHILD_ICON = 0,
    ENTRY_CHILD_SELECTION = 1,
    ENTRY_CHILD_LABEL = 2,
    ENTRY_CHILD_KEY = 3,
    DRAG_ENTRY = 9,
    DRAG_SHORTCUT = 10,
    ICON_STYLE_NO_TIP = 0x800000,
    ICON_STYLE_IN_ENTRY = 0x1000000,
    MSG_ACTIVATE_OR_CANCEL = 15,   // 1 activate, 2 cancel; out u32* handled
};

// Notifications inside the menu, and from the bar and icons to the view.
enum : uint32_t {
    // A number here means something only together with its sender. From the bar 9 is a placement
    // and 10 a choice; from an icon 9 is a removal and 10 a hover change. Some of these values
    // also serve as drag results, so renumbering one affects the drag code too.
    NOTIFY_MENU_CLOSING = FRAME_NOTIFY_DESTROYING,
    NOTIFY_DROPPED = 6,
    NOTIFY_CHOSEN = 7,
    NOTIFY_CANCELLED = 8,
    NOTIFY_VIEW_PLACE = 9,
    NOTIFY_VIEW_CHOOSE = 10,
    NOTIFY_ICON_HOVER = 10,
    NOTIFY_ICON_REMOVE = 9,
    NOTIFY_ICON_MOVE = 11,
};

// Squares of the distances, so no root is needed: 4 units for the bar and the entries, 8 for an
// icon.
constexpr float DRAG_START_SQUARED = 16;
constexpr float ICON_DRAG_START_SQUARED = 64;
constexpr float MENU_MIN_WIDTH = 180;
constexpr float MENU_OVERLAP = 15;
constexpr float ICON_SIDE = 24;
constexpr float ENTRY_ICON_SIDE = 21;
constexpr float SHORTCUT_GRAB = 12;
constexpr uint32_t LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t DISABLED_COLOUR = 0xFFA0A0A0;
constexpr uint32_t BAR_LABEL_COLOUR = 0xFFF0F0F0;

void CheckItem(uint32_t item) {
    ASSERT_TEXT(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
}

// The string is returned by value, and the callers take c_str() of the temporary. That pointer
// lasts only to the end of the full expression, so it must not be stored.
std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return std::u16string(path, 2);
}

float Squared(float dx, float dy) {
    return dx * dx + dy * dy;
}

// ---- Shared art ----

HFrameImageList sm_imageList;   // the bar's four states, while the bar's class is set up
// Shared by entry icons and shortcut icons alike. The first icon's create message makes the list
// and the last icon's destroy message releases it, with s_menuInstanceCount as the count.
HFrameImageList s_icons;        // 18 cells of four states, while an icon frame lives
uint32_t s_menuInstanceCount;

// The state images of the bar and the icons: 0 normal, 1 mouse over or focused, 2 pressed, 3
// pressed and mouse over or focused.
uint32_t StateImage(FrameId frame, bool extraHighlight) {
    uint32_t pushed = 0;
    FrameMsgSend(frame, CTL_BTN_MSG_GET_PUSHED, nullptr, &pushed);
    // extraHighlight lets an entry light its icon while the mouse is elsewhere on the row; the bar
    // passes false.
    const bool over = FrameIsMouseOver(frame) || FrameIsFocused(frame) || extraHighlight;
    return (pushed ? 2 : 0) + (over ? 1 : 0);
}

// ---- The bar ----

struct StartMenuBarState {
    // press is the last left press in the bar's coordinates. tracking becomes 1 once that press
    // has moved far enough with the menu open, and the next press clears it. artOnLeft is
    // refreshed whenever the bar moves.
    FrameId frame;
    Vector2 press;
    uint32_t tracking;
    uint32_t artOnLeft;
};

// Where the bar lies in its parent: right of and below the parent's middle.
struct BarSide {
    bool right;
    bool below;
};
// Compares middles, strictly, so a bar exactly in the centre counts as left and above. In a parent
// of 800 by 600, a bar at x 0..84 and y 579..600 has its middle at (42, 589.5): neither right nor
// below.
BarSide GetBarSide(FrameId bar) {
    const RectF rect = FrameGetFrameRect(bar);
    const RectF parent = FrameGetFrameRect(FrameGetParent(bar));
    return {(rect.x0 + rect.x1) / 2 > (parent.x0 + parent.x1) / 2,
            (rect.y0 + rect.y1) / 2 < (parent.y0 + parent.y1) / 2};
}

// The menu is created before it is measured, because its size comes from the entries that its
// create message builds. Creating it does not place it; that happens below, in the bar's
// coordinates.
void OpenMenu(FrameId bar) {
    const FrameId menu = FrameCreate(bar, 0x300, MENU_CHILD, StartMenuProc, nullptr, nullptr);
    ASSERT(menu);
    const RectF parent = FrameGetFrameRect(FrameGetParent(bar));
    const Vector2 room = {parent.x1 - parent.x0, parent.y1 - parent.y0};
    const Vector2 size = FrameGetIdealSize(menu, &room);
    const RectF rect = FrameGetFrameRect(bar);
    const BarSide side = GetBarSide(bar);
    const float barW = rect.x1 - rect.x0, barH = rect.y1 - rect.y0;
    // Below the middle the menu rises above the bar, overlapping it by 15; else it hangs below.
    const Vector2 pos = {side.right ? barW - size.x : 0,
                         side.below ? barH - MENU_OVERLAP : MENU_OVERLAP - size.y};
    FrameSetRect(menu, &pos, &size);
    // The bar stays checked while the menu lives. The menu's own closing notification clears it in
    // BarChildNotify, so the code that destroys the menu need not.
    FrameMsgSend(bar, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(1), nullptr);
}

// Whether the menu is open is not stored anywhere: the child with code MENU_CHILD either exists or
// it doesn't.
void ToggleMenu(FrameId bar) {
    if (const FrameId menu = FrameGetChild(bar, MENU_CHILD))
        FrameDestroy(menu);
    else
        OpenMenu(bar);
}

void DrawBar(FrameId frame, const StartMenuBarState& bar, const FrameContentBuildParams& params) {
    ASSERT_TEXT(sm_imageList, "sm_imageList");
    const RectF& r = params.rect;
    // The art is drawn for a bar 21 high. At that height s is 1 and the image covers 128 by 27,
    // reaching 3 past the bar above and below; at height 42 everything doubles.
    const float s = (r.y1 - r.y0) / 21;
    const float width = 128 * s;
    RectF art = {r.x0, r.y0 - 3 * s, r.x0 + width, r.y1 + 3 * s};
    // The image is wider than the bar's ideal 84, so one side has to overhang. With a rect of
    // 0..84 the art covers 0..128 when anchored left and -44..84 when anchored right.
    if (!bar.artOnLeft)
        art = {r.x1 - width, art.y0, r.x1, art.y1};
    FrameContentAddImage(frame, &art, sm_imageList, StateImage(frame, false), params.layer,
                         params.out);
}

void DrawBarLabel(FrameId frame, const StartMenuBarState& bar, FrameMsgText* text) {
    const RectF room = {text->x0, text->y0, text->x1, text->y1};
    const float textWidth = FrameTextMeasure(frame, text->text, text->charCount, room, text->flags,
                                             text->style, 0, nullptr)
                                .x;
    float artSide = 22;
    // The art's side gives way to a long text. With x0 = 0, x1 = 84 and a text 60 wide, artSide
    // falls from 22 to 84 - 9 - 60 = 15, which leaves exactly 60 for the text. For a still wider
    // text it turns negative and the rect grows past the edge.
    artSide = std::min(artSide, text->x1 - 9 - textWidth);
    const float otherSide = 9;
    RectF rect = {text->x0, text->y0, text->x1, text->y1};
    if (bar.artOnLeft) {
        rect.x0 += artSide;
        rect.x1 -= otherSide;
    } else {
        rect.x0 += otherSide;
        rect.x1 -= artSide;
    }
    FrameContentAddText(frame, text->text, text->charCount, &rect, text->flags, text->style, 0,
                        BAR_LABEL_COLOUR, text->params, text->models, 6);
}

// A point of the bar in the open menu's coordinates, sent to it as message 70 or 71.
void SendPointToMenu(FrameId bar, uint32_t msg, float x, float y) {
    // The menu may have closed since the press, and then the point is dropped. The converted point
    // is a local, so the menu has to finish with it before the call returns.
    const FrameId menu = FrameGetChild(bar, MENU_CHILD);
    if (!menu)
        return;
    const Vector2 point = {x, y};
    Vector2 inMenu = FrameConvertPoint(bar, &point, menu);
    FrameMsgSend(menu, msg, &inMenu, nullptr);
}

// Turns the menu's notifications into the bar's own to the view, and is where the menu gets
// destroyed after a choice, a drop or a cancel.
void BarChildNotify(FrameId frame, const FrameNotify* notify) {
    if (notify->childCode != MENU_CHILD)
        return;
    const FrameId menu = notify->childId;
    switch (notify->notifyId) {
        case NOTIFY_MENU_CLOSING:
            // Runs for every way the menu goes away, including a toggle.
            FrameMsgSend(frame, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(0), nullptr);
            break;
        case NOTIFY_DROPPED: {
            const uint32_t item = uint32_t(notify->p1);
            const auto* point = reinterpret_cast<const Vector2*>(notify->p2);
            // The last link of a chain: the entry converted the point to the menu's coordinates,
            // the menu to the bar's, and here it becomes the bar's parent's. Each level converts
            // only to its direct parent.
            Vector2 inParent = FrameConvertPoint(frame, point, FrameGetParent(frame));
            // Both drop and the point it refers to live on this stack frame, so the receiver may
            // use them only during the notification.
            GmViewShortcutPlace drop = {item, &inParent};
            FrameMsgNotify(frame, NOTIFY_VIEW_PLACE, reinterpret_cast<uintptr_t>(&drop), 0);
            FrameDestroy(menu);
            break;
        }
        case NOTIFY_CHOSEN: {
            const uint32_t item = uint32_t(notify->p1);
            if (StartMenuIsItemEnabled(item)) {
                FrameMsgNotify(frame, NOTIFY_VIEW_CHOOSE, item, 0);
                // Acting on the choice may already have closed the menu, so the id is checked
                // before it is used again.
                if (FrameIsValid(menu))
                    FrameDestroy(menu);
            }
            break;
        }
        case NOTIFY_CANCELLED:
            FrameDestroy(menu);
            break;
        default:
            break;
    }
}

// ---- The menu ----

struct StartMenuState {
    // codes lists the children from top to bottom, and layout, measuring and hit testing all walk
    // it. highlighted is the item last lit by a tracked press, or START_MENU_NO_ITEM.
    // separatorCode is the next unused code from 17 up, so a code of 17 or more always means a
    // separator.
    FrameId frame;
    uint32_t highlighted;
    uint32_t separatorCode;
    uint32_t codes[MENU_CHILDREN];   // the children in order
    uint32_t count;
};

// Which items appear is settled here once, when the menu is created; a later change of map or role
// shows up at the next opening. Disabled items are still built. Each step of MENU_ORDER adds at
// most one child, so codes cannot overflow.
void BuildMenu(FrameId frame, StartMenuState* menu) {
    for (uint32_t entry : MENU_ORDER) {
        if (entry == SEPARATOR) {
            // Each separator needs its own child code, so the three get 17, 18 and 19.
            const uint32_t code = menu->separatorCode++;
            FrameCreate(frame, 0x300, code, UiCtlArtBoxProc, nullptr, nullptr);
            menu->codes[menu->count++] = code;
        } else if (StartMenuIsItemShown(entry)) {
            FrameCreate(frame, 0x300, entry, StartMenuItemProc, FrameMsgWord(entry), nullptr);
            // Using the item number as the child code lets the menu read the item straight from
            // childCode in a child's notification.
            menu->codes[menu->count++] = entry;
        }
    }
}

// The menu's art and insets face the bar: the thick edge toward it.
RectF MirrorForBar(FrameId menu, RectF values) {
    // The values are given for a bar to the left and above. For one to the right and below, {4,
    // 10, 10, 24} becomes {10, 24, 4, 10}: the 24 moves from the top edge to the bottom.
    const FrameId bar = FrameGetParent(menu);
    const BarSide side = GetBarSide(bar);
    if (side.right)
        std::swap(values.x0, values.x1);
    if (side.below)
        std::swap(values.y0, values.y1);
    return values;
}

void DrawMenu(FrameId frame, const FrameContentBuildParams& params) {
    RectF rect = params.rect;
    // The art is turned by passing the rect with its edges swapped. It goes in unswapped for a bar
    // to the left and below, while MirrorForBar starts from left and above, which is why the two
    // functions test side.below in opposite senses.
    const BarSide side = GetBarSide(FrameGetParent(frame));
    if (side.right)
        std::swap(rect.x0, rect.x1);
    if (!side.below)
        std::swap(rect.y0, rect.y1);
    const uint32_t dims[2] = {128, 128};
    FrameContentAddArtFrame(frame, &rect, UiArtPath(ART_MENU).path, dims, 7, 18, params.layer,
                            params.out);
}

void SetEntryHighlight(FrameId menu, uint32_t item, uint32_t flag) {
    // START_MENU_NO_ITEM is a normal argument here: the hover code passes it when the mouse comes
    // from or goes to a separator or empty space.
    if (item >= START_MENU_ITEMS)
        return;
    if (const FrameId entry = FrameGetChild(menu, item))
        FrameMsgSend(entry, START_MENU_MSG_CHOOSE_AT, FrameMsgWord(flag), nullptr);
}

// The entry under a point of the menu; START_MENU_NO_ITEM over a separator or nothing.
uint32_t HitTest(FrameId menu, const StartMenuState* state, Vector2 point) {
    // Child rects and the menu's rect are in the same outer space, so subtracting the menu's
    // corner brings them into the coordinates of the point.
    const RectF origin = FrameGetFrameRect(menu);
    for (uint32_t i = 0; i < state->count; ++i) {
        const FrameId child = FrameGetChild(menu, state->codes[i]);
        if (!child)
            continue;
        RectF r = FrameGetFrameRect(child);
        r = {r.x0 - origin.x0, r.y0 - origin.y0, r.x1 - origin.x0, r.y1 - origin.y0};
        // Left and top inclusive: with y upward the top is the larger y.
        if (point.x >= r.x0 && point.x < r.x1 && point.y > r.y0 && point.y <= r.y1)
            return state->codes[i] < START_MENU_ITEMS ? state->codes[i] : START_MENU_NO_ITEM;
    }
    return START_MENU_NO_ITEM;
}

// ---- An entry ----

struct StartMenuItemState {
    // dragging is 1 from the start of a drag until its end message, and keeps the release from
    // also counting as a choice.
    Vector2 press;
    uint32_t dragging;
    FrameId frame;
    uint32_t m_item;
};

void CreateEntry(FrameId frame, uint32_t item) {
    // 0x1800300 includes ICON_STYLE_NO_TIP and ICON_STYLE_IN_ENTRY: the label already names the
    // item, and the icon then sets the cursors meant for an entry.
    const FrameId icon = FrameCreate(frame, 0x1800300, MENU_ENTRY_CHILD_ICON, StartMenuIconProc,
                                     FrameMsgWord(item), nullptr);
    ASSERT(icon);
    FrameMouseSetFlags(icon, 16, 0);
    const FrameId selection =
        FrameCreate(frame, 0x80, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
    ASSERT(selection);
    // LayoutEntry stretches the selection over the whole row, so it overlaps the icon and both
    // texts and gets a depth of its own.
    FrameSetDepth(selection, -1);
    // Sampled once, for the colours only. BarChildNotify asks again when the item is chosen, so a
    // state that changes while the menu is open is still respected.
    const bool enabled = StartMenuIsItemEnabled(item);
    const FrameId label = FrameCreate(frame, 0x22300, ENTRY_CHILD_LABEL, CtlTextProc,
                                      const_cast<char16_t*>(StartMenuGetText(item)), nullptr);
    ASSERT(label);
    FrameSetTextStyle(label, 7);
    FrameMsgSend(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
    const uint32_t colour = enabled ? LABEL_COLOUR : DISABLED_COLOUR;
    FrameMsgSend(label, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&colour), nullptr);
    uint32_t osKey = START_MENU_NO_KEY;
    StartMenuGetKey(item, nullptr, &osKey);
    // An unbound command gets no key child at all, so LayoutEntry and MeasureEntry have to cope
    // without one.
    if (osKey < START_MENU_NO_KEY) {
        const FrameId key = FrameCreate(frame, 0x24300, ENTRY_CHILD_KEY, CtlTextProc,
                                        const_cast<char16_t*>(ConstKeyGetNameText(osKey)), nullptr);
        ASSERT(key);
        FrameSetTextStyle(key, 7);
        FrameMsgSend(key, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
        // An enabled item's key text keeps the control's own colour; only the grey is set
        // explicitly.
        if (!enabled)
            FrameMsgSend(key, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&DISABLED_COLOUR),
                         nullptr);
    }
}

// Reached from the entry's own mouse-over, from the menu's message 70 during a tracked press, and
// from the icon's hover notification. Selection and icon are lit together so that the row reads as
// one, wherever the mouse is on it.
void SetItemHighlight(FrameId frame, uint32_t flag) {
    const FrameId selection = FrameGetChild(frame, ENTRY_CHILD_SELECTION);
    ASSERT_TEXT(selection, "selectionFrameId");
    FrameMsgSend(selection, 70, FrameMsgWord(flag), nullptr);
    if (const FrameId icon = FrameGetChild(frame, MENU_ENTRY_CHILD_ICON))
        FrameMsgSend(icon, START_MENU_ICON_MSG_HIGHLIGHT, FrameMsgWord(flag), nullptr);
}

void LayoutEntry(FrameId frame, float w, float h) {
    const FrameId icon = FrameGetChild(frame, MENU_ENTRY_CHILD_ICON);
    const FrameId label = FrameGetChild(frame, ENTRY_CHILD_LABEL);
    ASSERT_TEXT(icon, "iconFrameId");
    ASSERT_TEXT(label, "labelFrameId");
    // Centres the 21-unit icon and rounds down to a whole unit: in a row 24 high, floor(1.5) puts
    // it at y = 1.
    const Vector2 iconPos = {0, std::floor((h - ENTRY_ICON_SIDE) / 2)};
    const Vector2 iconSize = {ENTRY_ICON_SIDE, ENTRY_ICON_SIDE};
    FrameSetRect(icon, &iconPos, &iconSize);
    if (const FrameId selection = FrameGetChild(frame, ENTRY_CHILD_SELECTION)) {
        const Vector2 pos = {0, 0}, size = {w, h};
        FrameSetRect(selection, &pos, &size);
    }
    // The label starts at 28, the 24-wide icon column plus a gap of 4 that MeasureEntry also
    // counts. The width is held at zero when the row is narrower than that. With y upward, h - 24
    // keeps the label at the row's top.
    const Vector2 labelSize = {std::max(0.f, w - 28), 24};
    const Vector2 labelPos = {28, h - 24};
    FrameSetRect(label, &labelPos, &labelSize);
    if (const FrameId key = FrameGetChild(frame, ENTRY_CHILD_KEY)) {
        const float kw = FrameGetIdealSizeUnbounded(key).x;
        // Keys up to 26 wide are centred 13 from the right edge, so short names line up in a
        // column; wider ones end 4 from the edge. In a row of 180, a key of 10 starts at 162 and a
        // key of 40 at 136.
        const float x = kw <= 26 ? w - 13 - kw / 2 : w - kw - 4;
        const Vector2 pos = {x, 0}, size = {kw, h};
        FrameSetRect(key, &pos, &size);
    }
}

Vector2 MeasureEntry(FrameId frame) {
    // Must agree with LayoutEntry's spacing. A label of 100 and a key of 10 give 24 + 104 + 30 =
    // 158; a key of 40 gives 24 + 104 + 48 = 176. The height is always 24.
    Vector2 size = {ICON_SIDE, ICON_SIDE};
    if (const FrameId label = FrameGetChild(frame, ENTRY_CHILD_LABEL))
        size.x += FrameGetIdealSizeUnbounded(label).x + 4;
    if (const FrameId key = FrameGetChild(frame, ENTRY_CHILD_KEY)) {
        const float kw = FrameGetIdealSizeUnbounded(key).x;
        size.x += kw <= 26 ? 30 : kw + 8;
    } else {
        // The narrow key column is reserved even without a key.
        size.x += 30;
    }
    return size;
}

// ---- Dragging an item ----

HGrModel BuildIconModel(uint32_t imageBase, Vector2 size, Vector2 offset) {
    ASSERT_TEXT(s_icons, "s_icons");
    Vector2 texDims, texPos;
    // Fetched only to learn whether the image is available; the handle is given back at once, and
    // the model is built from the texture instead.
    HGrMaterial page = FrameImgListGetImage(s_icons, imageBase, &texDims, &texPos);
    if (!page)
        return nullptr;
    HandleRelease(page);
    Vector2 imgDims, imgPos;
    HGrTexture texture = FrameImgListGetImageTexture(s_icons, imageBase, &imgDims, &imgPos);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, arg = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 9);
    // Our reference goes before the material is tested, so it is dropped whether or not the
    // creation succeeded.
    HandleRelease(texture);
    if (!material)
        return nullptr;
    // The offset moves the origin inside the quad. BeginDrag's size 24 and offset 12 give {-12,
    // -12, 12, 12}, centred on the origin.
    const RectF rect = {-offset.x, -offset.y, size.x - offset.x, size.y - offset.y};
    const Vector2 texA = {imgPos.x, imgPos.y};
    // Only seven eighths of the cell along each axis goes onto the quad, 21 parts of 24.
    const Vector2 texB = {imgPos.x + imgDims.x * 0.875f, imgPos.y + imgDims.y * 0.875f};
    HGrModel model = FrameModelQuad(&rect, &texA, &texB, material);
    HandleRelease(material);
    if (model) {
        GrModelSetColor(model, 0x80808080);
    }
    return model;
}

// source is the frame that later handles the drag's move and end messages; icon supplies the
// picture. They differ for an entry and are the same frame for an icon dragged by itself. If no
// model can be built, the drag still runs without one.
void BeginDrag(FrameId source, FrameId icon, uint32_t type, const uint32_t* item) {
    StartMenuIconModelRequest request = {{ICON_SIDE, ICON_SIDE}, {ICON_SIDE / 2, ICON_SIDE / 2}};
    HGrModel model = nullptr;
    FrameMsgSend(icon, START_MENU_ICON_MSG_BUILD_MODEL, &request, &model);
    const Vector2 size = {ICON_SIDE, ICON_SIDE}, grab = {0, 0};
    FrameDragBegin(0, CtlDragModelProc, model ? &model : nullptr, &size, &grab);
    if (model)
        HandleRelease(model);
    FrameMouseDragStart(source, 0, 0, type, item, sizeof(*item));
}

// result is what the frame under the mouse wrote in reply to FRAME_MSG_DRAG_OVER, and 0 means
// nobody took it. The bar writes 9 and an icon writes 10, the same values as the two drag types
// compared here. Other results leave the cursor as it is.
void SetDragCursor(FrameId frame, uintptr_t result) {
    if (result == 0) {
        FrameSetCursor(frame, ArchivePath(CURSOR_DRAG).c_str(), 0, 0);
    } else if (result == DRAG_ENTRY || result == DRAG_SHORTCUT) {
        FrameSetCursor(frame, ArchivePath(CURSOR_REMOVE).c_str(), 0, 0);
    }
}

// The drop point less the grab, in the coordinates of the frame the notification goes to.
Vector2 DropPoint(FrameId from, const FrameDragMsg* drag, FrameId to) {
    // The 12 is half an icon side, so the result is the icon's corner with the icon centred on the
    // mouse: a drop at (100, 50) gives (88, 38).
    const Vector2 point = {drag->x - SHORTCUT_GRAB, drag->y - SHORTCUT_GRAB};
    return FrameConvertPoint(from, &point, to);
}

// ---- A shortcut icon ----

struct StartMenuIconState {
    // imageBase is the first of the item's four state images. highlight is set by the entry around
    // the icon and stays 0 for an icon that is never sent that message.
    Vector2 press;
    uint32_t dragging;
    FrameId frame;
    uint32_t highlight;
    uint32_t imageBase;
    uint32_t m_item;
};

void PlaceIconTip(FrameId frame) {
    const RectF rect = FrameGetFrameRect(frame);
    const RectF parent = FrameGetFrameRect(FrameGetParent(frame));
    // Starts with the pair for an icon to the left and not below the middle. An icon whose left
    // edge is past the middle takes 12 and 5, and one wholly below the middle swaps the pair, so
    // the four quarters give 10/3, 12/5, 3/10 and 5/12.
    uint32_t placement = 10, alignment = 3;
    if (rect.x0 > (parent.x0 + parent.x1) / 2)
        placement = 12, alignment = 5;
    if (rect.y1 < (parent.y0 + parent.y1) / 2)
        std::swap(placement, alignment);
    const Vector2 offset = {0, 0};
    FrameSetTipPlacement(frame, placement, alignment, &offset);
}

void ResetPref(uint32_t pref) {
    // The default-placement flag is what StartMenuItemHasShortcut reads as "no shortcut", so
    // writing this record makes the item forget its icon.
    PrefWindow record = {PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT, 0, 0, 0, 0};
    PrefSetWindow(pref, record);
}

}   // namespace

// ---- Items ----

uint32_t StartMenuGetWindowPref(uint32_t item) {
    CheckItem(item);
    return ITEMS[item].pref;
}

const char16_t* StartMenuGetText(uint32_t item) {
    CheckItem(item);
    // Item 2 changes its label on such a map. It lacks FLAG_NOT_SEALED_DECK, so it stays usable
    // there while items 0, 1 and 7 turn grey.
    if (item == 2 && MissionCliGetScreens().MissionCliIsSealedDeckMap())
        return TextEncode(SEALED_DECK_TEXT);
    return TextEncode(ITEMS[item].text);
}

bool StartMenuIsItemShown(uint32_t item) {
    CheckItem(item);
    const uint32_t flags = ITEMS[item].flags;
    MissionCliScreens& w = MissionCliGetScreens();
    if ((flags & FLAG_DEVELOPER) && !w.MissionCliIsDeveloper())
        return false;
    if ((flags & FLAG_DEVELOPER_OR_GM) && !w.MissionCliIsDeveloper() && !w.MissionCliIsGameMaster())
        return false;
    // With the FLAG_OUTPOST test below, this splits items 13 and 14: map value 1 shows the first,
    // 0 the second, and any other value neither.
    if ((flags & FLAG_GAME_MAP) && w.MissionCliGetMap() != 1)
        return false;
    if ((flags & FLAG_OUTPOST) && w.MissionCliGetMap() != 0)
        return false;
    if ((flags & FLAG_OBSERVER) && !w.MissionCliIsObserver())
        return false;
    if ((flags & FLAG_PLAYER) && w.MissionCliIsObserver())
        return false;
    return true;
}

bool StartMenuIsItemEnabled(uint32_t item) {
    CheckItem(item);
    const uint32_t flags = ITEMS[item].flags;
    MissionCliScreens& w = MissionCliGetScreens();
    const bool gameMap = w.MissionCliGetMap() == 1;
    const uint32_t mapFlags = w.MissionCliGetMapFlags();
    // The 0x40000 bit counts only while the map value is 1.
    const bool scoredMap = gameMap && (mapFlags & 0x40000);
    if ((flags & FLAG_MAP_40000) && !scoredMap)
        return false;
    if ((flags & FLAG_OUTPOST_ONLY) && w.MissionCliGetMap() != 0)
        return false;
    if ((flags & FLAG_NOT_OBSERVING) && w.MissionCliIsObserver())
        return false;
    if ((flags & FLAG_NOT_MAP_TYPE_4) && w.MissionCliGetMapType() == 4)
        return false;
    if ((flags & FLAG_NOT_MAP_80000) && (mapFlags & 0x80000))
        return false;
    // Either reason is enough: being on a scored map now, or having score slices to look at.
    if ((flags & FLAG_SCORES) && !scoredMap && !CharCliGetScreens().CharCliScoreGetSliceCount())
        return false;
    // The sealed deck test applies only on map value 1; elsewhere the flag does not disable the
    // item.
    if ((flags & FLAG_NOT_SEALED_DECK) && gameMap && w.MissionCliIsSealedDeckMap())
        return false;
    return true;
}

uint32_t StartMenuIsItemAvailable(uint32_t item) {
    if (!StartMenuIsItemShown(item) || !StartMenuIsItemEnabled(item))
        return 0;
    // Item 14 also needs a party, which the menu itself does not check: without one its entry can
    // still look enabled.
    return item != 14 || PartyCliGetScreens().PartyCliGetPartyId() != 0;
}

void StartMenuGetKey(uint32_t item, uint32_t* keyCommand, uint32_t* osKey) {
    CheckItem(item);
    if (keyCommand)
        *keyCommand = ITEMS[item].key;
    if (osKey) {
        uint32_t index = 0, key = START_MENU_NO_KEY;
        // Takes the first bound key. If there is none, the value is set again rather than trusting
        // what the call left in it.
        if (!FrameKeyEnumOsKeys(ITEMS[item].key, &index, &key))
            key = START_MENU_NO_KEY;
        *osKey = key;
    }
}

uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor) {
    // *cursor is the number of matches already handed out, so a caller starts at 0 and calls again
    // for the next one. For key 191 the results are 13, then 14, then START_MENU_NO_ITEM, after
    // which the cursor stays put.
    uint32_t seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (ITEMS[item].key != keyCommand)
            continue;
        if (seen++ == *cursor) {
            ++*cursor;
            return item;
        }
    }
    return START_MENU_NO_ITEM;
}

bool StartMenuItemHasShortcut(uint32_t item) {
    CheckItem(item);
    PrefWindow record;
    PrefGetWindow(StartMenuGetWindowPref(item), &record);
    // The preference is the lasting record of a shortcut; no icon frame has to exist for this to
    // be true.
    return !(record.flags & PREF_WINDOW_DEFAULT_PLACEMENT);
}

void StartMenuCreateShortcut(uint32_t item, FrameId view, uint32_t controlCode) {
    CheckItem(item);
    // The control code has to be free first, so an icon already there is replaced. Unlike
    // StartMenuPlaceShortcut, this only reads the preference.
    if (const FrameId old = FrameGetChild(view, controlCode))
        FrameDestroy(old);
    const FrameId icon =
        FrameCreate(view, 0, controlCode, StartMenuIconProc, FrameMsgWord(item), nullptr);
    ASSERT(icon);
    PrefWindow record;
    PrefGetWindow(StartMenuGetWindowPref(item), &record);
    FramePosition position;
    PrefWindowToPosition(&record, &position);
    FrameSetPosition(icon, &position);
}

void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode,
                            const void* placement) {
    CheckItem(item);
    // Copied before the old icon is destroyed, so nothing below depends on the caller's storage.
    const Vector2 point = *static_cast<const Vector2*>(placement);
    if (const FrameId old = FrameGetChild(view, controlCode))
        FrameDestroy(old);
    const FrameId icon =
        FrameCreate(view, 0, controlCode, StartMenuIconProc, FrameMsgWord(item), nullptr);
    ASSERT(icon);
    const Vector2 size = FrameGetIdealSizeUnbounded(icon);
    const RectF area = FrameGetFrameRect(view);
    const float pos[2] = {point.x, point.y}, dims[2] = {size.x, size.y};
    const float parent[2] = {area.x1 - area.x0, area.y1 - area.y0};
    // The icon is tied to the view's nearest edges, and its position is read back only afterwards,
    // so the preference stores the anchored form and not the raw drop point.
    FrameSetRectAnchored(icon, &point, &size, UiEdgeFlagsNearest(pos, dims, parent, 0));
    FramePosition position;
    FrameGetPosition(icon, &position);
    const uint32_t pref = StartMenuGetWindowPref(item);
    PrefWindow record;
    PrefWindowFromPosition(pref, &position, &record);
    // Clearing the default flag is what makes this a shortcut; left set, StartMenuItemHasShortcut
    // would deny it and the icon would not count as placed.
    record.flags = (record.flags | PREF_WINDOW_SHOWN) & ~PREF_WINDOW_DEFAULT_PLACEMENT;
    PrefSetWindow(pref, record);
}

void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) {
    CheckItem(item);
    if (const FrameId icon = FrameGetChild(view, controlCode))
        FrameDestroy(icon);
    // Done even when no icon frame exists, so the stored placement goes in either case.
    ResetPref(StartMenuGetWindowPref(item));
}

void StartMenuBarToggle(FrameId bar) {
    FrameMsgSend(bar, START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
}

// ---- Procedures ----

uint32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Null until the create message fills the slot, so the class query, first-use and release
    // cases must not touch it.
    auto* bar = static_cast<StartMenuBarState*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = UiCtlBtnProc;
            query->baseCreateParam = const_cast<char16_t*>(TextEncode(BAR_LABEL_TEXT));
            *query->styles |= 0x38000;
            return 0;
        }
        case FRAME_MSG_PROC_FIRST_USE: {
            ASSERT_TEXT(!sm_imageList, "!sm_imageList");
            // Four state images of 128 by 27 take 108 of the art's 128 in height.
            const uint32_t imgDims[2] = {128, 27}, artDims[2] = {128, 128};
            sm_imageList =
                FrameImgListCreate(2, 7, 0, imgDims, artDims, UiArtPath(ART_BAR).path, 4);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            ASSERT_TEXT(sm_imageList, "sm_imageList");
            HandleReleaseAndClear(&sm_imageList);
            break;
        case FRAME_MSG_CREATE:
            bar = new StartMenuBarState{};
            bar->frame = frame;
            *hdr->param = bar;
            FrameMouseSetFlags(frame, 8, 0);
            break;
        case FRAME_MSG_DESTROY:
            delete bar;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind == 0 && params->layer == 0)
                DrawBar(frame, *bar, *params);
            // Returning here for every kind and layer keeps the base button from drawing its own
            // face over or under the art.
            return 0;
        }
        case FRAME_MSG_INSETS:
            ASSERT_TEXT(out, "clientBorder");
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // The base goes first, and it may end in the bar's destruction, so the frame is
            // checked before the menu is toggled.
            FrameMsgCallBase(hdr, payload, out);
            if (mouse->button == 0 && FrameIsValid(frame)) {
                ToggleMenu(frame);
                bar->press = {mouse->x, mouse->y};
                // A new press starts untracked, so a plain click opens the menu and its release
                // chooses nothing.
                bar->tracking = 0;
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if ((mouse->buttonState & FRAME_MOUSE_LEFT) && FrameGetChild(frame, MENU_CHILD)) {
                // The threshold holds only until tracking starts; after that every move is passed
                // on, even back near the press. A move of (3, 2) gives 13 and is ignored, while
                // (4, 0) gives 16 and starts it.
                if (!bar->tracking &&
                    Squared(mouse->x - bar->press.x, mouse->y - bar->press.y) < DRAG_START_SQUARED)
                    break;
                SendPointToMenu(frame, START_MENU_MSG_HOVER_AT, mouse->x, mouse->y);
                bar->tracking = 1;
            }
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            FrameMsgCallBase(hdr, payload, out);
            if (mouse->button == 0 && bar->tracking && FrameIsValid(frame))
                SendPointToMenu(frame, START_MENU_MSG_CHOOSE_AT, mouse->x, mouse->y);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            // In this message result is the address to write the answer to; in the drag-move and
            // drag-end messages the same field holds the answer itself. Only shortcut drags are
            // taken, so dropping an icon on the bar removes it.
            if (drag->type == DRAG_SHORTCUT && drag->result)
                *reinterpret_cast<uint32_t*>(drag->result) = NOTIFY_ICON_REMOVE;
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            BarChildNotify(frame, static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_MOVED: {
            const RectF rect = FrameGetFrameRect(frame);
            const RectF parent = FrameGetFrameRect(FrameGetParent(frame));
            // Judged by the bar's left edge, not by its middle as in GetBarSide. The redraw is
            // requested only when the side really changes.
            const uint32_t artOnLeft = rect.x0 < (parent.x0 + parent.x1) / 2 ? 1 : 0;
            if (artOnLeft != bar->artOnLeft) {
                bar->artOnLeft = artOnLeft;
                FrameContentInvalidate(frame);
            }
            break;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {84, 21};
            return 0;
        case CTL_BTN_MSG_DRAW_LABEL:
            DrawBarLabel(frame, *bar, static_cast<FrameMsgText*>(payload));
            return 0;
        case START_MENU_BAR_MSG_TOGGLE:
            ToggleMenu(frame);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t StartMenuProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* menu = static_cast<StartMenuState*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= 0x28;
            return 0;
        case FRAME_MSG_CREATE:
            menu = new StartMenuState{};
            menu->frame = frame;
            menu->highlighted = START_MENU_NO_ITEM;
            // The state is complete and stored in the slot before BuildMenu runs, since BuildMenu
            // appends to it.
            menu->separatorCode = SEPARATOR;
            *hdr->param = menu;
            FrameMouseSetFlags(frame, 0, uint32_t(-1));
            BuildMenu(frame, menu);
            return 0;
        case FRAME_MSG_DESTROY:
            delete menu;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind == 0 && params->layer == 0)
                DrawMenu(frame, *params);
            return 0;
        }
        case FRAME_MSG_INSETS:
            // {left 4, top 24, right 10, bottom 10} with the bar below: as a rect of y upward.
            *static_cast<RectF*>(out) = MirrorForBar(frame, {4, 10, 10, 24});
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            const uint32_t item = notify->childCode;
            // Separators have codes from 17 up and nothing to report.
            if (item >= START_MENU_ITEMS)
                return 0;
            if (notify->notifyId == NOTIFY_DROPPED) {
                // The entry sends its point in p1; the menu passes the item in p1 and the point in
                // p2, the layout that BarChildNotify reads.
                const auto* point = reinterpret_cast<const Vector2*>(notify->p1);
                Vector2 inBar = FrameConvertPoint(frame, point, FrameGetParent(frame));
                FrameMsgNotify(frame, NOTIFY_DROPPED, item, reinterpret_cast<uintptr_t>(&inBar));
            } else if (notify->notifyId == NOTIFY_CHOSEN) {
                FrameMsgNotify(frame, NOTIFY_CHOSEN, item, 0);
            } else if (notify->notifyId == NOTIFY_CANCELLED) {
                FrameMsgNotify(frame, NOTIFY_CANCELLED, 0, 0);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            // y grows upward, so the first child hangs from the client's top and each next one
            // goes below it: with a client height of 100 and rows of 24, they land at y 76 and 52.
            float top = layout->clientH;
            for (uint32_t i = 0; i < menu->count; ++i) {
                const FrameId child = FrameGetChild(frame, menu->codes[i]);
                // Hidden children are left out here and in the ideal size alike, so that the
                // heights add up.
                if (!child || !FrameIsShown(child))
                    continue;
                const Vector2 room = {layout->clientW, 0};
                const float h = FrameGetIdealSize(child, &room).y;
                top -= h;
                const Vector2 pos = {0, top}, size = {layout->clientW, h};
                FrameSetRect(child, &pos, &size);
            }
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 room = {MENU_MIN_WIDTH, 0};
            Vector2 size = {0, 0};
            for (uint32_t i = 0; i < menu->count; ++i) {
                const FrameId child = FrameGetChild(frame, menu->codes[i]);
                if (!child || !FrameIsShown(child))
                    continue;
                // A separator stretches across whatever the entries need.
                const bool separator = menu->codes[i] >= START_MENU_ITEMS;
                // Separators are measured at the minimum width and add height only; the widest
                // entry decides the menu's width, which is never under 180.
                const Vector2 childSize =
                    separator ? FrameGetIdealSize(child, &room) : FrameGetIdealSizeUnbounded(child);
                if (!separator)
                    size.x = std::max(size.x, childSize.x);
                size.y += childSize.y;
            }
            size.x = std::max(size.x, MENU_MIN_WIDTH);
            *ideal->size = size;
            return 0;
        }
        case START_MENU_MSG_CHOOSE_AT: {
            // Sent for disabled items too: the bar decides whether the choice counts, and a point
            // over a separator or outside the rows chooses nothing.
            const uint32_t item = HitTest(frame, menu, *static_cast<const Vector2*>(payload));
            if (item < START_MENU_ITEMS)
                FrameMsgNotify(frame, NOTIFY_CHOSEN, item, 0);
            return 0;
        }
        case START_MENU_MSG_HOVER_AT: {
            const uint32_t item = HitTest(frame, menu, *static_cast<const Vector2*>(payload));
            // Moves within one row send nothing, so the entries hear only of changes.
            if (item != menu->highlighted) {
                SetEntryHighlight(frame, menu->highlighted, 0);
                SetEntryHighlight(frame, item, 1);
                menu->highlighted = item;
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t StartMenuItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* entry = static_cast<StartMenuItemState*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // the selection child draws the highlight
        case FRAME_MSG_CREATE: {
            const uint32_t item = FrameMsgValue(*static_cast<void* const*>(payload));
            ASSERT_TEXT(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
            entry = new StartMenuItemState{};
            entry->frame = frame;
            entry->m_item = item;
            *hdr->param = entry;
            CreateEntry(frame, item);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete entry;
            *hdr->param = nullptr;
            return 0;
        case MSG_ACTIVATE_OR_CANCEL: {
            const uint32_t action = FrameMsgValue(payload);
            // The out value tells the sender that the message was handled; other actions go on to
            // the default procedure.
            if (action == 1 || action == 2) {
                FrameMsgNotify(frame, action == 1 ? NOTIFY_CHOSEN : NOTIFY_CANCELLED, 0, 0);
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
                return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button == 0) {
                entry->dragging = 0;
                entry->press = {mouse->x, mouse->y};
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
        case START_MENU_MSG_CHOOSE_AT:
            // Both messages carry the highlight word as payload, so they share one path.
            SetItemHighlight(frame, FrameMsgValue(payload));
            return 0;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if ((mouse->buttonState & FRAME_MOUSE_LEFT) && !entry->dragging &&
                Squared(mouse->x - entry->press.x, mouse->y - entry->press.y) >=
                    DRAG_START_SQUARED) {
                entry->dragging = 1;
                BeginDrag(frame, FrameGetChild(frame, MENU_ENTRY_CHILD_ICON), DRAG_ENTRY,
                          &entry->m_item);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_UP:
            // Choosing happens on release, and only if the press did not turn into a drag.
            if (!entry->dragging)
                FrameMsgNotify(frame, NOTIFY_CHOSEN, 0, 0);
            return 0;
        case FRAME_MSG_DRAG_END: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            FrameDragEnd();
            FrameClearCursor(frame);
            entry->dragging = 0;
            // Nonzero means some frame accepted the drop. The point goes up in the menu's
            // coordinates; with no taker the menu simply stays open.
            if (drag->result) {
                Vector2 point = DropPoint(frame, drag, FrameGetParent(frame));
                FrameMsgNotify(frame, NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&point), 0);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            SetDragCursor(frame, static_cast<const FrameDragMsg*>(payload)->result);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode != MENU_ENTRY_CHILD_ICON)
                return 0;
            // The icon takes its own presses and drags: they stand for the entry's.
            if (notify->notifyId == NOTIFY_ICON_HOVER) {
                // A hover over the icon lights the whole row.
                SetItemHighlight(frame, uint32_t(notify->p1));
            } else if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameMsgNotify(frame, NOTIFY_CHOSEN, 0, 0);
            } else if (notify->notifyId == NOTIFY_ICON_MOVE) {
                // Dropped on the view: the point, less the grab, arrives in the entry's terms.
                const auto* point = reinterpret_cast<const Vector2*>(notify->p1);
                // The icon has already converted its point to the entry's coordinates, so one more
                // step brings it to the menu's, just as for a drag of the entry itself. The icon's
                // removal notification is not passed on, so dropping it back on the bar changes
                // nothing.
                Vector2 inMenu = FrameConvertPoint(frame, point, FrameGetParent(frame));
                FrameMsgNotify(frame, NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&inMenu), 0);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LayoutEntry(frame, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = MeasureEntry(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* icon = static_cast<StartMenuIconState*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            *query->styles |= 0x20000;
            query->baseProc = UiCtlBtnProc;
            query->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const uint32_t item = FrameMsgValue(*static_cast<void* const*>(payload));
            ASSERT_TEXT(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
            if (s_menuInstanceCount++ == 0) {
                ASSERT_TEXT(!s_icons, "!s_icons");
                // A row of 256 holds ten whole cells of 24, so 72 images, 18 cells in four states,
                // take eight rows, 192 high.
                const uint32_t imgDims[2] = {24, 24}, artDims[2] = {256, 256};
                s_icons =
                    FrameImgListCreate(3, 1, 0, imgDims, artDims, UiArtPath(ART_ICONS).path, 72);
            }
            icon = new StartMenuIconState{};
            icon->frame = frame;
            icon->m_item = item;
            // Item 9 uses cell 12, so its images are 48 to 51; StateImage adds the 0 to 3.
            icon->imageBase = ITEMS[item].cell * 4;
            *hdr->param = icon;
            FrameContentInvalidate(frame);
            FrameMouseSetFlags(frame, 8, 0);
            // Only shortcuts on the view get a tip, as they have no label beside them.
            if (!FrameTestStyles(frame, ICON_STYLE_NO_TIP))
                FrameSetTip(frame, 0, UiTipTextProc, const_cast<char16_t*>(StartMenuGetText(item)),
                            0);
            break;
        }
        case FRAME_MSG_DESTROY:
            ASSERT_TEXT(s_menuInstanceCount, "s_instanceCount");
            // The shared art goes with the last icon, whether that was in the menu or on the view.
            if (--s_menuInstanceCount == 0 && s_icons)
                HandleReleaseAndClear(&s_icons);
            delete icon;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (s_icons && (params->layers & (1u << 5))) {
                // The cell is drawn larger than the client area, by 24/21 in width and 3 below. A
                // client of 21 by 21 therefore gets the full 24 by 24 cell, overhanging to the
                // right and at the bottom.
                const RectF rect = {0, -3, params->clientSize.x * 24 / 21, params->clientSize.y};
                FrameContentAddImage(frame, &rect, s_icons,
                                     icon->imageBase + StateImage(frame, icon->highlight != 0), 5,
                                     nullptr);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button == 0) {
                icon->press = {mouse->x, mouse->y};
                icon->dragging = 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_OVER: {
            const uint32_t over = FrameMsgValue(payload);
            // Only an icon inside an entry changes the cursor; a shortcut on the view leaves it
            // alone.
            if (FrameTestStyles(frame, ICON_STYLE_IN_ENTRY)) {
                if (over)
                    FrameSetCursor(frame, ArchivePath(CURSOR_OVER).c_str(), 7, 14);
                else
                    FrameSetCursor(frame, ArchivePath(CURSOR_HAND).c_str(), 0, 0);
            }
            FrameMsgNotify(frame, NOTIFY_ICON_HOVER, over, 0);
            FrameContentInvalidate(frame);
            break;
        }
        case FRAME_MSG_DRAG_END: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            FrameDragEnd();
            FrameClearCursor(frame);
            // Cleared before notifying, because the receiver may replace or remove this very icon,
            // and icon must not be used after that.
            icon->dragging = 0;
            // 10 stands for a move and 9 for a removal; with any other result the icon stays where
            // it was.
            if (drag->result == NOTIFY_VIEW_CHOOSE) {
                Vector2 point = DropPoint(frame, drag, FrameGetParent(frame));
                FrameMsgNotify(frame, NOTIFY_ICON_MOVE, reinterpret_cast<uintptr_t>(&point), 0);
            } else if (drag->result == NOTIFY_ICON_REMOVE) {
                FrameMsgNotify(frame, NOTIFY_ICON_REMOVE, 0, 0);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            SetDragCursor(frame, static_cast<const FrameDragMsg*>(payload)->result);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragMsg*>(payload);
            // Writes 10, the value the drag-end case reads as a move, so dropping on top of
            // another shortcut still places the icon there.
            if (drag->type == DRAG_SHORTCUT && drag->result)
                *reinterpret_cast<uint32_t*>(drag->result) = DRAG_SHORTCUT;
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // An icon needs twice the entry's distance before it drags: (6, 5) gives 61 and is
            // still a click, (8, 0) gives 64 and starts the drag.
            if ((mouse->buttonState & FRAME_MOUSE_LEFT) && !icon->dragging &&
                Squared(mouse->x - icon->press.x, mouse->y - icon->press.y) >=
                    ICON_DRAG_START_SQUARED) {
                icon->dragging = 1;
                BeginDrag(frame, frame, DRAG_SHORTCUT, &icon->m_item);
            }
            // The base button still sees the move, as it does the press and release from which its
            // click notification comes.
            break;
        }
        case FRAME_MSG_MOVED:
            PlaceIconTip(frame);
            break;
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {ICON_SIDE, ICON_SIDE};
            return 0;
        case START_MENU_ICON_MSG_BUILD_MODEL: {
            const auto* request = static_cast<const StartMenuIconModelRequest*>(payload);
            *static_cast<HGrModel*>(out) =
                BuildIconModel(icon->imageBase, request->size, request->offset);
            return 0;
        }
        case START_MENU_ICON_MSG_HIGHLIGHT:
            // Kept apart from the mouse state, so the icon can look lit while the mouse is
            // elsewhere on its row.
            icon->highlight = FrameMsgValue(payload);
            FrameContentInvalidate(frame);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
