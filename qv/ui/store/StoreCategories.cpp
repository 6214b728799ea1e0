// The ways into the store's two browse categories: the "Categories" page's two tabs and the
// category banner of the start page. Both ask the store frame for a category with
// STORE_MSG_SELECT_CATEGORY; the tabs do not follow a category chosen elsewhere.
#include <algorithm>
#include <iterator>

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"

namespace {

// Sizes both tables and bounds the tab loops and the banner's clamp, so another category needs a
// row in s_categories and one in s_tabs.
constexpr uint32_t CATEGORY_COUNT = 2;
// Indexed by the category number that STORE_MSG_SELECT_CATEGORY carries, so swapping rows changes
// which texts go with a number.
struct CStoreCategoryRow {
    uint32_t nameText;
    uint32_t bannerTitle;
};
constexpr CStoreCategoryRow s_categories[CATEGORY_COUNT] = {{32943, 73494}, {32944, 73495}};

// The tabs, right to left: tab 0 shows category 1 with its art at the left edge.
struct CStoreTabRow {
    uint32_t category;
    uint32_t styles;
};
// A tab's child code is its row here, not its category: child 0 is category 1, whose name is text
// 32944.
constexpr CStoreTabRow s_tabs[CATEGORY_COUNT] = {{1, STORE_BUTTON_LEFT_TAB | 0x300},
                                                 {0, STORE_BUTTON_TAB | 0x300}};
constexpr float TAB_GAP = 50;

constexpr uint32_t CATEGORY_ART_STRIP = 200548;
constexpr uint32_t CATEGORY_STRIP_WIDTH = 256, CATEGORY_STRIP_HEIGHT = 64;
constexpr uint32_t BANNER_ART = 296979;
constexpr uint32_t BANNER_ART_SIZE = 128;
constexpr uint32_t CATEGORY_TEX_OP = 7, CATEGORY_TEX_ARGS = 18;

enum : uint32_t {
    BANNER_CHILD_BODY = 0,
    BANNER_CHILD_TITLE = 1,
    BANNER_BODY_TEXT = 73492,
    BANNER_BODY_STYLES = 0x20300,
    BANNER_TITLE_TEXT_STYLE = 8,
    BANNER_BODY_TEXT_STYLE = 1,
    BANNER_TEXT_FLAGS = 64,
    BANNER_TITLE_COLOR = 0xFFFFFFFF,
};
constexpr float BANNER_TITLE_GAP = 50;

// Shared by the banner's two ways of being pressed, the mouse and the link in the body, so both
// act alike.
void SelectCategory(uint32_t category) {
    StoreUi::Send<STORE_MSG_SELECT_CATEGORY>(category);
    StorePlayClick();
}

class CStoreCategories final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        for (uint32_t tab = 0; tab < CATEGORY_COUNT; ++tab) {
            const uint32_t name = s_categories[s_tabs[tab].category].nameText;
            FrameCreate(self, s_tabs[tab].styles, tab, StoreButtonProc,
                        const_cast<char16_t*>(TextEncode(name)), nullptr);
        }
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (params->layers & 1)
            StoreDrawArt(ThisFrame(), params, CATEGORY_ART_STRIP, CATEGORY_STRIP_WIDTH,
                         CATEGORY_STRIP_HEIGHT);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // childCode indexes s_tabs below, so a code past the last tab must not get beyond this
        // test.
        if (notify->notifyId != STORE_NOTIFY_PRESSED || notify->childCode >= CATEGORY_COUNT)
            return;
        const FrameId self = ThisFrame();
        StorePlayClick();
        // Every tab is told its state, the pressed one included, so that one at most looks
        // pressed: a press on tab 1 sends 0 to tab 0 and 1 to tab 1.
        for (uint32_t tab = 0; tab < CATEGORY_COUNT; ++tab)
            FrameMsgSend(FrameGetChild(self, tab), STORE_BUTTON_MSG_SET_PRESSED,
                         FrameMsgWord(tab == notify->childCode), nullptr);
        // The child code is translated through the table, so a press on child 0 asks for category
        // 1.
        StoreUi::Send<STORE_MSG_SELECT_CATEGORY>(s_tabs[notify->childCode].category);
    }

    // Right-aligned, tab 0 rightmost, each after a gap.
    void OnResize(FrameMsgLayout* layout) override {
        // The margins shrink from the right as tabs are placed. With a client width of 600 and
        // tabs 100 wide, tab 0 spans 450 to 550, CONSUME_X leaves 450, the next gap leaves 400,
        // and tab 1 spans 300 to 400.
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        for (uint32_t tab = 0; tab < CATEGORY_COUNT; ++tab) {
            FrameMarginsShrink(TAB_GAP, FRAME_MARGINS_RIGHT, &margins);
            FrameMarginsParams params = {};
            FrameMarginsPlace(FrameGetChild(ThisFrame(), tab),
                              FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X,
                              &margins, &params);
        }
    }
};

// Under the banner's title: a press goes through to the banner.
uint32_t StoreMouseThroughProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Returning before FrameMsgCallBase keeps the message from the text control's own class; all
    // other messages go on to it.
    if (StoreIgnoresMouse(hdr->msgId))
        return 0;
    return FrameMsgCallBase(hdr, payload, out);
}

class CStoreCategoryBanner final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The category number travels in the pointer value itself and is never dereferenced. Null
        // gives category 0, and a number past the end is held to the last row, 5 becoming 1, so
        // m_category can index s_categories.
        m_category =
            std::min(uint32_t(reinterpret_cast<uintptr_t>(createParam)), CATEGORY_COUNT - 1);
        const FrameId self = ThisFrame();
        const FrameId title = FrameCreate(
            self, 0, BANNER_CHILD_TITLE, CtlTextMlProc,
            const_cast<char16_t*>(TextEncode(s_categories[m_category].bannerTitle)), nullptr);
        FrameSetTextStyle(title, BANNER_TITLE_TEXT_STYLE);
        // The colour is passed by address, and an enumerator has none, hence the local copy.
        const uint32_t white = BANNER_TITLE_COLOR;
        FrameMsgSend(title, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&white), nullptr);
        CtlMsgSendValue(title, CTLTEXTML_MSG_SET_TEXT_EFFECTS, BANNER_TEXT_FLAGS);
        // Only the title lets the mouse through. The body must keep its own mouse handling, or its
        // link could not report the click that OnChildNotify waits for.
        FramePushClass(title, StoreMouseThroughProc, 0);
        const FrameId body =
            FrameCreate(self, BANNER_BODY_STYLES, BANNER_CHILD_BODY, CtlTextMlProc,
                        const_cast<char16_t*>(TextEncode(BANNER_BODY_TEXT)), nullptr);
        FrameSetTextStyle(body, BANNER_BODY_TEXT_STYLE);
        CtlMsgSendValue(body, CTLTEXTML_MSG_SET_TEXT_EFFECTS, BANNER_TEXT_FLAGS);
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & 1))
            return;
        const uint32_t dims[2] = {BANNER_ART_SIZE, BANNER_ART_SIZE};
        FrameContentAddArtFrame(ThisFrame(), &params->clientRect, UiArtPath(BANNER_ART).path, dims,
                                CATEGORY_TEX_OP, CATEGORY_TEX_ARGS, 0, nullptr);
    }

    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button == 0)
            SelectCategory(m_category);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode == BANNER_CHILD_BODY &&
            notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            SelectCategory(m_category);
    }

    void OnResize(FrameMsgLayout* layout) override {
        Arrange(layout->clientW, layout->clientH, nullptr);
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        Arrange(query->availW, query->availH, query->size);
    }

private:
    // Half a line, the title at the top in the middle, the body beside it past a gap, half a line;
    // measuring walks the same.
    void Arrange(float w, float h, Vector2* measured) {
        const FrameId self = ThisFrame();
        const float half = FrameGetFontHeight(self) / 2;
        // Measuring opens the bottom edge to -10000, so the available height does not limit the
        // result while the width still does. Placing uses the real client area.
        RectF margins = measured ? RectF{0, -10000, w, h} : RectF{0, 0, w, h};
        Vector2 occupied = {0, 0};
        const FrameId title = FrameGetChild(self, BANNER_CHILD_TITLE);
        const FrameId body = FrameGetChild(self, BANNER_CHILD_BODY);
        const uint32_t titleFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER;
        const uint32_t bodyFlags = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
        FrameMarginsParams titlePlaced = {};
        if (measured) {
            FrameMarginsMeasureInset(half, FRAME_MARGINS_TOP, &margins, &occupied);
            FrameMarginsMeasure(title, titleFlags, &margins, &occupied, &titlePlaced);
            FrameMarginsParams bodyPlaced = {};
            FrameMarginsMeasure(body, bodyFlags, &margins, &occupied, &bodyPlaced);
            // The closing half line is only needed when measuring; it adds the space under the
            // content to the reported size.
            FrameMarginsMeasureInset(half, FRAME_MARGINS_TOP, &margins, &occupied);
            *measured = occupied;
            return;
        }
        FrameMarginsShrink(half, FRAME_MARGINS_TOP, &margins);
        // The title has to be placed before the body, whose left edge is worked out from the x and
        // width returned in titlePlaced.
        FrameMarginsPlace(title, titleFlags, &margins, &titlePlaced);
        // With a title 200 wide placed at x 200, left is 200 + 200 + 50 = 450, and the left margin
        // moves in by that much. The clamp below keeps the inset from going negative.
        const float left = titlePlaced.x + titlePlaced.w + BANNER_TITLE_GAP;
        FrameMarginsShrink(std::max(0.0f, left - margins.x0), FRAME_MARGINS_LEFT, &margins);
        FrameMarginsParams bodyPlaced = {};
        FrameMarginsPlace(body, bodyFlags, &margins, &bodyPlaced);
    }

    uint32_t m_category = 0;
};

}   // namespace

uint32_t StoreCategories(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CStoreCategories>(hdr, payload, out);
}

// The creator passes the category number as the create parameter; see OnCreate for how it is read.
uint32_t StoreCategoryBanner(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CStoreCategoryBanner>(hdr, payload, out);
}
