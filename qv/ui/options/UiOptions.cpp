// The options window: a version line over a tab control of five pages, the last two only in the
// game. It remembers the tab last chosen for the program's run and its placement in one window
// preference for the game and one for the screens before it.
#include "qv/ui/options/UiOptions.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Product.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlView.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

// Runs the options window. On creation it builds the version line and the tabs, picks the page to
// show and restores a stored placement; afterwards UiOptionsProc follows tab changes, stores the
// placement when a move or resize ends, and lays out the two children. The window's styles steer
// this: one marks it as opened outside the game, which disables the game-only tabs and selects the
// other placement record, and another makes it open on the customize page.
constexpr uint32_t UI_OPTIONS_STRING_VERSION = 1346;   // 1: build, 7: product abbreviation
constexpr uint32_t UI_OPTIONS_VERSION_FONT_FLAGS = 16;
constexpr uint32_t UI_OPTIONS_TABS_STYLES = CTL_PAGE_STYLE_MULTIROW;
// A stored placement: anchored at the left and bottom edges, with or without the shown bit.
constexpr uint32_t UI_OPTIONS_STORED_PLACEMENT =
    PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM;

// A gameOnly page keeps its tab outside the game, but the tab is disabled and the real page
// procedure is not used.
struct UiOptionsTab {
    uint32_t titleId;
    FFrameProc proc;
    bool gameOnly;
};
// The position is the page's code, so the order has to match the UI_OPTIONS_TAB_ constants; the
// scrolling test in UiOptionsCreate also relies on the sound page ending the scrolled group.
const UiOptionsTab s_tabs[UI_OPTIONS_TABS] = {
    {38697, UiOptGeneralProc, false},  {38700, UiOptGraphicsProc, false},
    {38701, UiOptSoundProc, false},    {38699, UiOptKeysProc, true},
    {38698, UiOptCustomizeProc, true},
};

// Kept for the program's run.
uint32_t s_lastTab = UI_OPTIONS_TAB_GENERAL;

// Used for both reading and storing, so a window gets back the placement saved under the same
// circumstances.
uint32_t UiOptionsWindowPref(FrameId window) {
    return FrameTestStyles(window, UI_OPTIONS_STYLE_OUTSIDE_GAME) ? UI_OPTIONS_PREF_WINDOW_OUTSIDE
                                                                  : UI_OPTIONS_PREF_WINDOW_GAME;
}

// Sends 0 for the other tabs as well, so receivers also learn when the customize page is left.
void UiOptionsBroadcastCustomize(uint32_t tab) {
    FrameBroadcastSend<UI_MSG_OPTIONS_CUSTOMIZE_SHOWN>(tab == UI_OPTIONS_TAB_CUSTOMIZE ? 1u : 0u);
}

void UiOptionsCreate(FrameId window) {
    const FrameId version =
        FrameCreate(window, 0, UI_OPTIONS_CHILD_VERSION, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(version, TextEncodeParams(UI_OPTIONS_STRING_VERSION, 1, ProductGetBuildId(),
                                                  7, ProductGetAbbrev(), 0));
    FrameMsgSend(version, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(UI_OPTIONS_VERSION_FONT_FLAGS),
                 nullptr);

    const FrameId tabs = FrameCreate(window, UI_OPTIONS_TABS_STYLES, UI_OPTIONS_CHILD_TABS,
                                     UiCtlPageProc, nullptr, nullptr);
    const bool outside = FrameTestStyles(window, UI_OPTIONS_STYLE_OUTSIDE_GAME) != 0;
    for (uint32_t code = 0; code < UI_OPTIONS_TABS; ++code) {
        const UiOptionsTab& tab = s_tabs[code];
        const bool absent = tab.gameOnly && outside;
        // The first three pages are taller than the window: each scrolls in a view of its own
        // (the view exists before the call returns, so the description may live on the stack).
        CtlViewChildDesc page = {0, tab.proc, nullptr};
        // Starts as a page placed directly in the tab control, which is how the last two pages
        // stay in the game; the branches below replace the procedure for the other cases.
        CtlPageItem item = {TextEncode(tab.titleId), 0, code, tab.proc, nullptr};
        if (absent) {
            // An empty page is still added, so that the page codes remain equal to the table
            // positions.
            item.proc = FrameDefProc;
        } else if (code <= UI_OPTIONS_TAB_SOUND) {
            item.styles = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
            item.proc = UiCtlViewProc;
            item.createParam = &page;
        }
        CtlPageAddPage(tabs, &item);
        if (absent)
            FrameMsgSend(tabs, CTL_PAGE_MSG_DISABLE_TAB, FrameMsgWord(code), nullptr);
    }

    uint32_t tab = UI_OPTIONS_TAB_CUSTOMIZE;
    // The remembered tab may be disabled here: if the key page was chosen in the game and the
    // window is opened outside it, the general page is shown instead.
    if (!FrameTestStyles(window, UI_OPTIONS_STYLE_CUSTOMIZE))
        tab = CtlPageIsEnabled(tabs, s_lastTab) ? s_lastTab : UI_OPTIONS_TAB_GENERAL;
    FrameMsgSend(tabs, CTL_PAGE_MSG_SHOW_PAGE, FrameMsgWord(tab), nullptr);
    UiOptionsBroadcastCustomize(tab);

    PrefWindow stored;
    PrefGetWindow(UiOptionsWindowPref(window), &stored);
    // The shown bit is masked off before comparing. A record with other anchors is ignored, and
    // the window stays where it was created.
    if ((stored.flags & ~PREF_WINDOW_SHOWN) == UI_OPTIONS_STORED_PLACEMENT) {
        FramePosition position;
        PrefWindowToPosition(&stored, &position);
        FrameSetPosition(window, &position);
    }
}

void UiOptionsStorePlacement(FrameId window) {
    const uint32_t pref = UiOptionsWindowPref(window);
    FramePosition position;
    FrameGetPosition(window, &position);
    PrefWindow record;
    PrefWindowFromPosition(pref, &position, &record);
    PrefSetWindow(pref, record);
}

// Heights count up from the bottom edge. With a client height of 400 and a version line of 20, the
// line sits at 380 and the tabs fill 0 to 380.
void UiOptionsLayout(FrameId window, const FrameMsgLayout* layout) {
    const FrameId version = FrameGetChild(window, UI_OPTIONS_CHILD_VERSION);
    const Vector2 avail = {layout->clientW, 0};
    // The line is measured at the full client width, and only the resulting height is used.
    const Vector2 versionSize = {layout->clientW, FrameGetIdealSize(version, &avail).y};
    const Vector2 top = {0, layout->clientH - versionSize.y};
    FrameSetRect(version, &top, &versionSize);
    const Vector2 bottom = {0, 0};
    const Vector2 tabsSize = {layout->clientW, top.y};
    FrameSetRect(FrameGetChild(window, UI_OPTIONS_CHILD_TABS), &bottom, &tabsSize);
}

}   // namespace

uint32_t UiOptionsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId window = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The default handling of creation runs before the children are added, and its result
            // is what the caller gets.
            const uint32_t result = FrameDefProc(hdr, payload, out);
            UiOptionsCreate(window);
            return result;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode != UI_OPTIONS_CHILD_TABS ||
                notify->notifyId != CTL_PAGE_NOTIFY_PAGE_CHANGED)
                break;
            const uint32_t tab = uint32_t(notify->p1);
            // A window opened for customizing starts on that page by request, so its tabs do not
            // replace the remembered one.
            if (!FrameTestStyles(window, UI_OPTIONS_STYLE_CUSTOMIZE))
                s_lastTab = tab;
            UiOptionsBroadcastCustomize(tab);
            return 0;
        }
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_RESIZE_END:
            // Stored once the move or resize has ended, not at each step; the message then still
            // goes to the default procedure.
            UiOptionsStorePlacement(window);
            break;
        case FRAME_MSG_LAYOUT:
            UiOptionsLayout(window, static_cast<const FrameMsgLayout*>(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
