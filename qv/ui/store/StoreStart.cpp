// The store's start page: the welcome text, the feature tile the store's offer chooses (a press on
// it jumps to the offered item) and the two start lists, each under its category's banner. The
// lists take only the products that may be paid by phone, which none may: they stay empty.
#include <algorithm>
#include <iterator>

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StoreShopCart.h"

namespace {

// The START_CHILD codes are given to FrameCreate when the page is built and to FrameGetChild when
// it is laid out, so both places must use the same one. START_LISTS bounds the loop that creates
// the lists as well as the list number each accepts.
enum : uint32_t {
    START_CHILD_TILE = 0,
    START_CHILD_WELCOME = 1,
    START_CHILD_LISTS = 2,
    START_CHILD_TEXT = 4,
    START_TEXT = 73491,
    START_TEXT_FLAGS = 64,
    START_TEXT_STYLE = 9,
    START_STYLE_VIEW = 0x20300,
    START_LISTS = 2,
    WELCOME_CHILD_TEXT = 0,
    WELCOME_TEXT = 73493,
    WELCOME_ART = 296979,
    WELCOME_ART_SIZE = 128,
    LIST_CHILD_BANNER = 0,
    LIST_CHILD_ROW = 1,
    LIST_TILE_STYLES_FIRST = 0x6300,
    LIST_TILE_STYLES_SECOND = 0x2300,
    LIST_SKIP = 100,
    MASK_B_SHOWCASE = 0x20000,
};
// An object and not an enumerator because SET_TEXT_COLOR is sent a pointer to the colour.
constexpr uint32_t START_TEXT_COLOR = 0xFFFFFFFF;

// The offer flags' choices, each the first row whose flag the cart's offer holds (a row marked
// `showcase` only while the account's second mask lacks the showcase bit).
struct CStoreOfferRow {
    // Tested with a bitwise and against the cart's offer flags, so a row matches whatever other
    // flags are set beside its own.
    uint32_t flag;
    bool withoutShowcase;
    uint32_t value;
};

// The feature tile's variant.
constexpr CStoreOfferRow s_tileVariants[] = {
    {4, false, 1},        {8, false, 4},        {32, false, 7},       {64, false, 8},
    {0x40000, false, 20}, {256, true, 10},      {128, false, 9},      {0x80000, false, 21},
    {256, false, 10},     {512, false, 11},     {1024, false, 12},    {0x4000, false, 16},
    {0x8000, false, 17},  {0x10000, false, 18}, {0x20000, false, 19},
};
// Used when no row matches. It is also the variant of flag 1024, so the tile number alone does not
// tell whether an offer was found.
constexpr uint32_t START_TILE_DEFAULT = 12;

// The item the feature tile offers.
constexpr CStoreOfferRow s_tileItems[] = {
    {32, false, 73},   {8, false, 61},       {64, false, 76},      {0x40000, false, 95},
    {256, true, 17},   {128, false, 79},     {0x80000, false, 98}, {512, false, 83},
    {1024, false, 87}, {0x20000, false, 92},
};

// The second start list by the first matching offer flag; the last row serves without one.
constexpr uint32_t START_LIST_LENGTH = 6;
// The array has a fixed length, so a shorter list is filled up with LIST_SKIP, which Fill passes
// over.
struct CStoreListRow {
    uint32_t flag;
    uint32_t indices[START_LIST_LENGTH];
};
// Order decides between flags set together: an offer of 0x1800 holds both 0x800 and 0x1000 and
// gets the 0x800 row. The row of flag 0 must stay last, because StoreListCandidates takes the last
// element as its fallback.
constexpr CStoreListRow s_secondLists[] = {
    {0x800, {87, 49, 50, 51, 52, 53}},   {0x1000, {70, 79, 98, 100, 100, 100}},
    {0x2000, {19, 61, 87, 89, 58, 49}},  {0x4000, {59, 58, 87, 89, 61, 19}},
    {0x10000, {19, 87, 88, 89, 61, 58}}, {0, {61, 58, 49, 87, 89, 19}},
};
// The length is taken with std::size, so this list can grow or shrink without another change and
// needs no LIST_SKIP.
constexpr uint32_t s_firstList[] = {67, 63, 64, 0, 1, 2,  3,  4,  5,  31, 32, 33, 34, 35,
                                    36, 65, 7,  8, 9, 10, 11, 12, 66, 14, 16, 17, 18};

// The value of the first row the cart's offer matches, or `none` (also outside a store).
template <size_t N>
uint32_t StoreOfferChoice(const CStoreOfferRow (&rows)[N], uint32_t none) {
    const CStoreShopCart* cart = StoreCart();
    if (!cart)
        return none;
    const bool showcase = (cart->GetAccount().maskBLow & MASK_B_SHOWCASE) != 0;
    // Rows are tried in table order. In s_tileVariants an offer of 384 (256 and 128) gives 10 to
    // an account without the showcase bit; with the bit the first 256 row is passed over and 128
    // gives 9. An offer of 256 alone still gives 10 to such an account, through the second 256 row
    // further down.
    for (const CStoreOfferRow& row : rows)
        if (cart->TestOfferFlags(row.flag) && !(row.withoutShowcase && showcase))
            return row.value;
    return none;
}

// A markup text of the store's look: white, its effects and text style given.
FrameId StoreCreateMarkup(FrameId parent, uint32_t code, uint32_t styles, uint32_t textId,
                          uint32_t textStyle) {
    // The create parameter is an untyped, non-const pointer, hence the cast on the encoded text.
    const FrameId text = FrameCreate(parent, styles, code, CtlTextMlProc,
                                     const_cast<char16_t*>(TextEncode(textId)), nullptr);
    FrameSetTextStyle(text, textStyle);
    FrameMsgSend(text, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&START_TEXT_COLOR),
                 nullptr);
    CtlMsgSendValue(text, CTLTEXTML_MSG_SET_TEXT_EFFECTS, START_TEXT_FLAGS);
    return text;
}

// ---- The welcome panel ----

uint32_t StoreWelcomeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId self = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED:
            // The panel keeps no id for this text; it can be found again by WELCOME_CHILD_TEXT.
            FrameShow(
                StoreCreateMarkup(self, WELCOME_CHILD_TEXT, 0, WELCOME_TEXT, START_TEXT_STYLE), 0);
            break;
        case FRAME_MSG_CONTENT_REBUILD:
            // The payload has this type for the rebuild message alone, so the cast belongs inside
            // this case.
            StoreDrawArt(self, static_cast<const FrameContentLayersParams*>(payload), WELCOME_ART,
                         WELCOME_ART_SIZE, WELCOME_ART_SIZE);
            break;
        default:
            break;
    }
    // The handled messages break instead of returning, so they too go on to the default handling.
    return FrameDefProc(hdr, payload, out);
}

// ---- A start list ----

// The row layout of the lists: each item at the sum of the ideal widths before it, along the top;
// measured as the sum of the widths by the largest height.
void StoreRowLayout(const TArray<FrameId>* items, FrameMsgLayout*) {
    float x = 0;
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const FrameId item = (*items)[i];
        // The size is asked without bounds and the layout message is not looked at: items are
        // neither wrapped nor shrunk to the row's width. Widths of 100, 80 and 60 put the items at
        // x 0, 100 and 180.
        const Vector2 size = FrameGetIdealSizeUnbounded(item);
        const Vector2 pos = {x, 0};
        FrameSetRect(item, &pos, &size);
        x += size.x;
    }
}

void StoreRowMeasure(const TArray<FrameId>* items, FrameMsgIdealSize* query) {
    // Starting from zero makes an empty row measure 0 by 0, so a list without products takes no
    // room beyond its banner.
    Vector2 total = {0, 0};
    for (uint32_t i = 0; i < items->Count(); ++i) {
        // This must be the same query StoreRowLayout makes, or the row would be measured at a size
        // its items do not fill. Items of 100 by 40 and 80 by 60 measure 180 by 60.
        const Vector2 size = FrameGetIdealSizeUnbounded((*items)[i]);
        total.x += size.x;
        total.y = std::max(total.y, size.y);
    }
    *query->size = total;
}

// The candidates of a list, in order.
const uint32_t* StoreListCandidates(uint32_t list, const CStoreShopCart& cart, uint32_t* count) {
    // The first list is the same for every offer; the flags choose the second one alone.
    if (list == 0) {
        *count = uint32_t(std::size(s_firstList));
        return s_firstList;
    }
    // The fallback is set before the search, so chosen is valid even when no flag matches.
    const CStoreListRow* chosen = &s_secondLists[std::size(s_secondLists) - 1];
    for (const CStoreListRow& row : s_secondLists)
        if (row.flag && cart.TestOfferFlags(row.flag)) {
            chosen = &row;
            break;
        }
    *count = START_LIST_LENGTH;
    // The count covers the LIST_SKIP fillers too, so the caller has to filter them. The pointer
    // leads into a constant table and stays valid after the call.
    return chosen->indices;
}

// One class serves both start lists. The number in its create parameter picks the banner, the
// candidates and the tile style; the layout is shared.
class CStoreStartList final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The list number travels inside the pointer value itself. It is held to 0 or 1, so a
        // larger value such as 5 becomes the second list and a null parameter the first.
        m_list = std::min(uint32_t(reinterpret_cast<uintptr_t>(createParam)), START_LISTS - 1);
        const FrameId self = ThisFrame();
        FrameCreate(self, 0, LIST_CHILD_BANNER, StoreCategoryBanner,
                    reinterpret_cast<void*>(uintptr_t(m_list)), nullptr);
        const FrameId row =
            FrameCreate(self, 0, LIST_CHILD_ROW, CtlFrameListProc, nullptr, nullptr);
        // Layout and measure are set as a pair and before Fill, so they are in place once the row
        // has items to arrange.
        FrameMsgSend(row, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<void*>(StoreRowLayout),
                     nullptr);
        FrameMsgSend(row, CTL_FRAMELIST_MSG_SET_MEASURE, reinterpret_cast<void*>(StoreRowMeasure),
                     nullptr);
        Fill(row);
    }

    // The banner across the top at its height, the row under it.
    void OnResize(FrameMsgLayout* layout) override {
        Arrange(layout->clientW, layout->clientH, nullptr);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // Passing the query's size makes Arrange measure and return without moving a child.
        Arrange(query->availW, query->availH, query->size);
    }

private:
    void Fill(FrameId row) {
        const CStoreShopCart* cart = StoreCart();
        // Without a store there is no cart to ask, and the list keeps its banner over an empty
        // row.
        if (!cart)
            return;
        const uint32_t region = StoreRegion();
        uint32_t count = 0;
        const uint32_t* candidates = StoreListCandidates(m_list, *cart, &count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = candidates[i];
            // The filler names no store row, so it has to be dropped before the table lookup
            // below.
            if (index == LIST_SKIP)
                continue;
            // The result is used without a test, so each index in the candidate tables must have a
            // store row.
            const ConstStoreData* data = ConstStoreGetData(index);
            // Region 0 fits every region; another value must equal the store's own. The phone test
            // comes on top of that, so a product of the right region is still left out when the
            // cart refuses it.
            if ((data->region != region && data->region != 0) || !cart->CanPayByPhone(index))
                continue;
            // The store index is both the item's number in the list and the tile's create
            // parameter, so an index should stand once in a list.
            CtlFrameListAddItem(row, m_list == 0 ? LIST_TILE_STYLES_FIRST : LIST_TILE_STYLES_SECOND,
                                index, StoreProductTile, reinterpret_cast<void*>(uintptr_t(index)));
        }
    }

    // Measuring and placing share this method so that both work from the same child sizes. A
    // non-null measured asks for the size alone.
    void Arrange(float w, float h, Vector2* measured) {
        const FrameId self = ThisFrame();
        const FrameId banner = FrameGetChild(self, LIST_CHILD_BANNER);
        const FrameId row = FrameGetChild(self, LIST_CHILD_ROW);
        const Vector2 room = {w, h};
        const Vector2 bannerSize = FrameGetIdealSize(banner, &room);
        const Vector2 rowSize = FrameGetIdealSize(row, &room);
        // The wider child sets the width and the heights add up: a banner of 300 by 40 over a row
        // of 240 by 120 measures 300 by 160.
        if (measured) {
            *measured = {std::max(bannerSize.x, rowSize.x), bannerSize.y + rowSize.y};
            return;
        }
        // Y grows upwards, so the top edge is at h. With h 200, a banner 40 high and a row 120
        // high, the banner sits at y 160 and the row at 40; spare height is left below.
        const Vector2 bannerPos = {0, h - bannerSize.y}, bannerExtent = {w, bannerSize.y};
        FrameSetRect(banner, &bannerPos, &bannerExtent);
        const Vector2 rowPos = {0, h - bannerSize.y - rowSize.y}, rowExtent = {w, rowSize.y};
        FrameSetRect(row, &rowPos, &rowExtent);
    }

    uint32_t m_list = 0;
};

// ---- The start page ----

class CStoreStartFrame final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateMarkup(self, START_CHILD_TEXT, 0, START_TEXT, START_TEXT_STYLE);
        FrameCreate(self, 0, START_CHILD_WELCOME, StoreWelcomeProc, nullptr, nullptr);
        // The variant is chosen once, as the page is created; later changes to the offer flags do
        // not reach this tile.
        const uint32_t variant = StoreOfferChoice(s_tileVariants, START_TILE_DEFAULT);
        FrameCreate(self, 0, START_CHILD_TILE, StoreFeatureTile,
                    reinterpret_cast<void*>(uintptr_t(variant)), nullptr);
        // The view's page is itself a frame list, which is what lets the start lists be added to
        // it as items below.
        CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
        const FrameId view =
            FrameCreate(self, START_STYLE_VIEW, START_CHILD_LISTS, UiCtlViewProc, &page, nullptr);
        // Starts at 0 so that a view that gives no page is noticed; the start lists are then not
        // created.
        FrameId lists = 0;
        FrameMsgSend(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &lists);
        if (lists)
            for (uint32_t list = 0; list < START_LISTS; ++list)
                CtlFrameListAddItem(lists, 0, list, StoreStartListProc,
                                    reinterpret_cast<void*>(uintptr_t(list)));
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != START_CHILD_TILE || notify->notifyId != STORE_NOTIFY_PRESSED)
            return;
        // The offer is looked up again at the press, in a table of its own. It has no row for some
        // tile flags, such as 4, and then the press does nothing.
        const uint32_t item = StoreOfferChoice(s_tileItems, STORE_INDEX_NONE);
        if (item == STORE_INDEX_NONE)
            return;
        // The low byte of the row's kind is the category. It is selected before the item is shown,
        // and item is a local, so the second send does not depend on this frame's state.
        StoreUi::Send<STORE_MSG_SELECT_CATEGORY>(ConstStoreGetData(item)->kind & 0xFF);
        StoreUi::Send<STORE_MSG_SHOW_ITEM>(item);
    }

    // The text along the top, the welcome panel and the feature tile side by side under it, the
    // lists in the rest.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float w = layout->clientW, h = layout->clientH;
        // Half the font height is the gap between the parts, so the spacing follows the text size.
        const float f = FrameGetFontHeight(self) / 2;
        const FrameId text = FrameGetChild(self, START_CHILD_TEXT);
        const Vector2 room = {w, h};
        const float textH = FrameGetIdealSize(text, &room).y;
        const Vector2 textPos = {0, h - textH}, textSize = {w, textH};
        FrameSetRect(text, &textPos, &textSize);
        const float bandTop = h - textH - f;
        // The band takes a quarter of the width but at most half the height left under the text.
        // At 800 by 600 with a text 50 high and a gap of 10, bandTop is 540 and bandH the smaller
        // of 200 and 265. The welcome panel is then about 267 wide, the tile gets 523 and the
        // lists 330 in height. The max with 0 keeps sizes from going negative in a small window.
        const float bandH = std::min(w / 4, std::max(0.0f, bandTop - f) / 2);
        const float welcomeW = std::min(w / 3, bandH * 2);
        const Vector2 welcomePos = {0, bandTop - bandH}, welcomeSize = {welcomeW, bandH};
        FrameSetRect(FrameGetChild(self, START_CHILD_WELCOME), &welcomePos, &welcomeSize);
        const Vector2 tilePos = {welcomeW + f, bandTop - bandH},
                      tileSize = {std::max(0.0f, w - welcomeW - f), bandH};
        FrameSetRect(FrameGetChild(self, START_CHILD_TILE), &tilePos, &tileSize);
        const Vector2 listsPos = {0, 0}, listsSize = {w, std::max(0.0f, bandTop - bandH - f)};
        FrameSetRect(FrameGetChild(self, START_CHILD_LISTS), &listsPos, &listsSize);
    }
};

}   // namespace

uint32_t StoreStartProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CStoreStartFrame>(hdr, payload, out);
}

// The start page adds this proc once per list, with the list's number as create parameter.
uint32_t StoreStartListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CStoreStartList>(hdr, payload, out);
}
