// The navigation bar of the store's shopping states and its cart panel: the cart, checkout and
// leave buttons, and the panel of the cart's products that slides open under the bar. The same
// panel, compact and without buttons, lists the cart on the checkout page. The cart lives in the
// store frame; the panel and its rows follow its broadcasts.
#include <algorithm>

#include "base/rtl/Math.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlView.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StorePrice.h"
#include "qv/ui/store/StoreShopCart.h"

namespace {

// Shows the cart as rows in a panel that a bar of three buttons slides open and shut. Rows and
// panel keep no copy of the cart: they listen for its broadcasts and read it again. Edits go the
// other way, from a row's controls straight into the cart, whose broadcasts then make the panel
// add, drop or update rows. The panel only notifies its parent about checkout, closing and whether
// the cart is empty; the bar turns that into button states, its own notifications and the target
// of the opening spring. Procs at the end route messages to the instances.
constexpr float NAV_FADE_SECONDS = 0.125f, ROW_FADE_SECONDS = 0.25f;

// ---- A row of the cart panel ----

enum : uint32_t {
    // Child codes must stay distinct within a row, as both FrameGetChild and OnChildNotify tell
    // the controls apart by them.
    ROW_CHILD_REMOVE = 0,
    ROW_CHILD_QUANTITY = 1,
    ROW_CHILD_NAME = 2,
    ROW_CHILD_PRICE = 3,
    ROW_CHILD_DIVIDER = 4,
    ROW_TEXT_REMOVE = 40824,
    ROW_TEXT_QUANTITY_LABEL = 34888,
    // Limits the edit field, sizes the buffer it is read into and bounds the loop of ReadQuantity,
    // so a typed quantity reaches 999 at most.
    ROW_QUANTITY_CHARS = 3,
    ROW_EDIT_DIGITS = 0x800000,
    ROW_STYLE_BUTTON = 0x20300,
    ROW_STYLE_PRICE = 0x8300,
    ROW_NAME_COLOR = 0xFFF0F0F0,
    ROW_NAME_ZERO_COLOR = 0xFFFF0000,
    ROW_DIVIDER_ART = 200559,
    ROW_DIVIDER_SIZE = 16,
};

// The products shown at half price beside their full price while on sale.
bool HalfPriced(uint32_t index) {
    // These are positions in the store table, the same index that ConstStoreGetData takes, so the
    // list must follow if that table is reordered. For example 12 and 14 are half price, but 13 is
    // not.
    return (index >= 7 && index <= 12) || index == 14 || index == 17 ||
           (index >= 31 && index <= 36) || index == 63;
}

// Declared ahead because the row's OnCreate passes it to FrameCreate before the art it draws is
// defined.
uint32_t StoreDividerProc(const FrameMsgHdr* hdr, void* payload, void* out);

// One product of the cart. It holds only a store index; name, price and quantity are looked up by
// it. The row outlives its cart entry by the length of a fade, and during that time its index is
// STORE_INDEX_NONE.
class CStoreCartRow final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The pointer is not an address: AddRow packs the store index itself into it.
        m_index = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        const FrameId self = ThisFrame();
        FrameCreate(self, ROW_STYLE_BUTTON, ROW_CHILD_REMOVE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(ROW_TEXT_REMOVE)), nullptr);
        StoreCreateField(self, ROW_CHILD_QUANTITY, ROW_EDIT_DIGITS, ROW_QUANTITY_CHARS,
                         TextEncode(ROW_TEXT_QUANTITY_LABEL));
        // A plain text: the product text control's frame would box the name in.
        FrameCreate(self, 0, ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameCreate(self, ROW_STYLE_PRICE, ROW_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        FrameCreate(self, 0, ROW_CHILD_DIVIDER, StoreDividerProc, nullptr, nullptr);
        for (uint32_t msgId : s_rowMessages)
            FrameMsgRegister(self, msgId);
        // These calls write into the child frames, so they must follow the FrameCreate calls
        // above.
        ShowName();
        ShowPrice();
        if (const CStoreShopCart* cart = StoreCart())
            ShowCount(cart->GetQuantity(m_index));
    }

    void OnDestroy() override {
        for (uint32_t msgId : s_rowMessages)
            FrameMsgUnregister(ThisFrame(), msgId);
    }

    // Both controls report with the same notification and are told apart by child code. Removing
    // leaves the row frame alone; the panel fades it out when the cart's removal broadcast
    // arrives.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != STORE_NOTIFY_PRESSED)
            return;
        const FrameId self = ThisFrame();
        CStoreShopCart* cart = StoreCart();
        if (notify->childCode == ROW_CHILD_REMOVE) {
            // The row stays on screen while it fades, so its controls are disabled first to keep a
            // second press or a late edit from reaching the cart.
            FrameEnable(FrameGetChild(self, ROW_CHILD_REMOVE), 0);
            FrameEnable(FrameGetChild(self, ROW_CHILD_QUANTITY), 0);
            if (cart && cart->FindIndex(m_index) != STORE_NOT_IN_CART)
                cart->Remove(m_index);
            StorePlayClick();
        } else if (notify->childCode == ROW_CHILD_QUANTITY) {
            // One more than the digit limit, for the terminating zero.
            char16_t typed[ROW_QUANTITY_CHARS + 1] = {};
            CtlEditGetText(FrameGetChild(self, ROW_CHILD_QUANTITY), typed, ROW_QUANTITY_CHARS + 1);
            const uint32_t quantity = ReadQuantity(typed);
            if (cart && cart->FindIndex(m_index) != STORE_NOT_IN_CART)
                cart->SetQuantity(m_index, quantity);
            // Uses the typed number, so the name's colour follows the edit even if the cart no
            // longer holds the product.
            ColourName(quantity);
        }
    }

    // The edit's digits as a decimal number; none is 0.
    static uint32_t ReadQuantity(const char16_t* typed) {
        // Reading stops at the first character that is not a digit. "12" gives 0 * 10 + 1 = 1,
        // then 1 * 10 + 2 = 12; "7a" gives 7.
        uint32_t value = 0;
        for (uint32_t i = 0; i < ROW_QUANTITY_CHARS && typed[i] >= u'0' && typed[i] <= u'9'; ++i)
            value = value * 10 + uint32_t(typed[i] - u'0');
        return value;
    }

    // An added or removed product only makes the row read its price again. A replacement concerns
    // just the row that shows the old index: with 14 replaced by 17, row 14 takes over 17 with its
    // name and price, and the other rows return unchanged.
    void OnStoreMsg(uint32_t msgId, void* payload) {
        if (m_index == STORE_INDEX_NONE)
            return;   // on its way out
        if (msgId == STORE_MSG_CART_REPLACED) {
            const auto* replaced = FrameBroadcastRead<STORE_MSG_CART_REPLACED>(payload);
            if (replaced->oldIndex != m_index)
                return;
            // Must come before ShowName and ShowPrice, which both look the product up by m_index.
            m_index = replaced->newIndex;
            ShowName();
        }
        ShowPrice();
    }

    // Writes the quantity into the edit field and sets the name's colour to match. OnCreate calls
    // it once; later the panel sends the count through STORE_CART_ROW_MSG_COUNT.
    void ShowCount(uint32_t count) {
        const FrameId quantity = FrameGetChild(ThisFrame(), ROW_CHILD_QUANTITY);
        // A 32-bit number has at most ten digits, so twelve characters hold it with its
        // terminator.
        char16_t digits[12];
        StrPrintf(digits, 12, u"%u", unsigned(count));
        CtlEditSetText(quantity, digits);
        ColourName(count);
    }

    uint32_t Index() const { return m_index; }
    // Once forgotten, the row ignores broadcasts and no longer answers FindRow with its product,
    // so the same product can get a new row while this one fades.
    void Forget() { m_index = STORE_INDEX_NONE; }

    // A half line below and beside the row's content, the divider across the bottom; the price,
    // the remove button and the quantity field at the right in a compact row, with the name in
    // what is left; in a full row the price and the name on top, the field and the button below.
    void OnResize(FrameMsgLayout* layout) override { Arrange(layout->clientW, layout->clientH); }

    // The height the layout takes: a compact row is one line of its tallest control, a full row
    // the price or name over the quantity field; both with the divider and half a line.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const FrameId self = ThisFrame();
        auto height = [&](uint32_t child) {
            return FrameGetIdealSizeUnbounded(FrameGetChild(self, child)).y;
        };
        // Half a font line is the spacing unit here and in Arrange; the two must agree or the
        // controls will not fit the height reported.
        const float f = FrameGetFontHeight(self) / 2;
        float content = std::max(height(ROW_CHILD_PRICE), height(ROW_CHILD_NAME));
        const float controls = std::max(height(ROW_CHILD_QUANTITY), height(ROW_CHILD_REMOVE));
        // With price 20, name 16, controls 24 and a font height of 16, a compact row takes max(20,
        // 24) + 8 + 16 = 48 and a full row 20 + 24 + 8 + 16 = 68.
        content = FrameTestStyles(self, STORE_BUTTON_TAB) ? std::max(content, controls)
                                                          : content + controls;
        // The row takes whatever width is offered; a width that is not positive is reported as 0.
        query->size->x = query->availW > 0 ? query->availW : 0;
        query->size->y = content + f + float(ROW_DIVIDER_SIZE);
    }

private:
    void ShowName() {
        // The index is unsigned, so this one bound keeps the lookup inside the table; anything
        // past the end shows the last row's name.
        const ConstStoreData* row = ConstStoreGetData(std::min(m_index, CONST_STORE_ROWS - 1));
        if (const FrameId name = FrameGetChild(ThisFrame(), ROW_CHILD_NAME))
            FrameMsgSend(name, CTLTEXT_MSG_SET_CODED_TEXT,
                         const_cast<char16_t*>(TextEncode(row->nameTextId)), nullptr);
    }

    // Sends the price control the amounts, the currency and, for a product on sale, the former
    // price to show beside them. Outside a sale the former price stays 0.
    void ShowPrice() {
        const CStoreShopCart* cart = StoreCart();
        const FrameId price = FrameGetChild(ThisFrame(), ROW_CHILD_PRICE);
        if (!cart || !price)
            return;
        StorePrice shown = cart->GetPrice(m_index);
        // Clamped because it indexes the amounts array below.
        const uint32_t currency = std::min(cart->GetCurrency(), NET_SHOP_CURS - 1);
        shown.currency = currency;
        shown.former = 0;
        if (cart->IsOnSale(m_index, 1)) {
            // The full price has to be saved here, since the half-price branch overwrites the
            // whole structure.
            const float full = shown.amounts[currency];
            if (HalfPriced(m_index)) {
                shown = cart->GetHalfPrice(m_index);
                // The assignment above replaced every field, so the clamped currency must be set
                // again.
                shown.currency = currency;
                shown.former = full;
            } else {
                // Here the amount shown stays the one from GetPrice, and the former price is
                // worked back from it.
                shown.former = cart->GetOriginalPrice(full);
            }
        }
        FrameMsgSend(price, STORE_PRICE_MSG_SET, &shown, nullptr);
    }

    void ColourName(uint32_t quantity) {
        const uint32_t color = quantity ? ROW_NAME_COLOR : ROW_NAME_ZERO_COLOR;
        if (const FrameId name = FrameGetChild(ThisFrame(), ROW_CHILD_NAME))
            FrameMsgSend(name, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
    }

    // Children are placed one after another into a shrinking rectangle, so the order of the calls
    // is the layout. Each placement that consumes space leaves less for those after it.
    void Arrange(float w, float h) {
        const FrameId self = ThisFrame();
        const float f = FrameGetFontHeight(self) / 2;
        RectF margins = {0, 0, w, h};
        FrameMarginsShrink(f, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsShrink(f, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
        auto place = [&](uint32_t child, uint32_t flags, FrameMarginsParams* params) {
            FrameMarginsPlace(FrameGetChild(self, child), flags, &margins, params);
        };
        FrameMarginsParams divider = {
            FrameMarginsParams::INPUT_HEIGHT, 0, ROW_DIVIDER_SIZE, 0, 0, 0, 0};
        // Placed first and consuming its height, so that nothing later overlaps the divider.
        place(ROW_CHILD_DIVIDER,
              FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &divider);
        // Stays zero if the field gives no answer, which leaves just the edit's own width and the
        // gap.
        Vector2 label = {0, 0};
        FrameMsgSend(FrameGetChild(self, ROW_CHILD_QUANTITY), UI_LABELLED_EDIT_MSG_LABEL_SIZE,
                     nullptr, &label);
        // The field holds its label, half a line and 40 for the digits: a label 60 wide with a
        // font height of 16 gives 60 + 8 + 40 = 108.
        FrameMarginsParams field = {
            FrameMarginsParams::INPUT_WIDTH, label.x + f + 40, 0, 0, 0, 0, 0};
        const uint32_t atRight =
            FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X;
        if (FrameTestStyles(self, STORE_BUTTON_TAB)) {
            FrameMarginsParams params = {};
            place(ROW_CHILD_PRICE, atRight, &params);
            FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
            place(ROW_CHILD_REMOVE, atRight, &params);
            FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
            place(ROW_CHILD_QUANTITY, atRight, &field);
            FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
            // Comes last because it fills the width that the three controls at the right have
            // left.
            place(ROW_CHILD_NAME, FRAME_MARGINS_FILL_X | FRAME_MARGINS_CENTER, &params);
            return;
        }
        // Kept so that the lower line can start again from the full width after the price and name
        // have used up the upper one.
        const RectF full = margins;
        FrameMarginsParams price = {}, name = {};
        place(ROW_CHILD_PRICE, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X,
              &price);
        FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
        place(ROW_CHILD_NAME, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, &name);
        // Only the horizontal edges are restored; the bottom edge already excludes the divider.
        margins.x0 = full.x0;
        margins.x1 = full.x1;
        // The lower line starts under the taller of the two, whose heights are read back from
        // their placements.
        FrameMarginsShrink(std::max(price.h, name.h), FRAME_MARGINS_TOP, &margins);
        place(ROW_CHILD_QUANTITY, atRight, &field);
        FrameMarginsShrink(f, FRAME_MARGINS_RIGHT, &margins);
        FrameMarginsParams button = {};
        place(ROW_CHILD_REMOVE, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER, &button);
    }

    static constexpr uint32_t s_rowMessages[] = {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED,
                                                 STORE_MSG_CART_REPLACED};
    uint32_t m_index = STORE_INDEX_NONE;
};

// A divider across a row.
constexpr StoreArtDesc s_divider = {ROW_DIVIDER_ART,
                                    ROW_DIVIDER_SIZE,
                                    ROW_DIVIDER_SIZE,
                                    {0, 0, ROW_DIVIDER_SIZE, ROW_DIVIDER_SIZE}};
// Gives the divider one square of art, with the same size for the texture, the part drawn and the
// height that Arrange reserves.
uint32_t StoreDividerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreArtPartProc(s_divider, hdr, payload, out);
}

// ---- The cart panel ----

enum : uint32_t {
    // Codes of the panel's own children. The rows are not among them: they belong to the list page
    // inside the view and are numbered separately.
    PANEL_CHILD_VIEW = 0,
    PANEL_CHILD_CHECKOUT = 1,
    PANEL_CHILD_CLOSE = 2,
    PANEL_TEXT_CHECKOUT = 38536,
    PANEL_TEXT_CLOSE = 40,
    PANEL_STYLE_BUTTON = 0x20300,
    PANEL_STYLE_VIEW_COMPACT = 0x20300,
    PANEL_STYLE_VIEW = 0xa0300,
    PANEL_NOTIFY_CART = 70,   // p1: the cart is not empty
    PANEL_NOTIFY_CHECKOUT = 71,
    PANEL_NOTIFY_CLOSE = 72,
};

// Keeps one row per product in step with the cart. The STORE_BUTTON_TAB style marks the compact
// form, which has no buttons and passes the same style to its rows.
class CStoreCartPanel final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        // Must be set before the first AddRow, which picks the row style by it, and before the
        // view and buttons are chosen.
        m_compact = FrameTestStyles(self, STORE_BUTTON_TAB) != 0;
        CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
        FrameCreate(self, m_compact ? PANEL_STYLE_VIEW_COMPACT : PANEL_STYLE_VIEW, PANEL_CHILD_VIEW,
                    UiCtlViewProc, &page, nullptr);
        const CStoreShopCart* cart = StoreCart();
        // Products already in the cart sent their broadcasts before this panel existed, so their
        // rows are built from the cart here. The view must exist by now, as AddRow asks it for the
        // list.
        if (cart)
            for (uint32_t i = 0; i < cart->GetCount(); ++i)
                AddRow(cart->GetIndexAt(i));
        if (!m_compact) {
            const bool empty = !cart || cart->GetCount() == 0;
            FrameCreate(self, PANEL_STYLE_BUTTON | (empty ? uint32_t(FRAME_STYLE_DISABLED) : 0u),
                        PANEL_CHILD_CHECKOUT, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(PANEL_TEXT_CHECKOUT)), nullptr);
            FrameCreate(self, PANEL_STYLE_BUTTON, PANEL_CHILD_CLOSE, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(PANEL_TEXT_CLOSE)), nullptr);
        }
        for (uint32_t msgId : s_panelMessages)
            FrameMsgRegister(self, msgId);
    }

    void OnDestroy() override {
        for (uint32_t msgId : s_panelMessages)
            FrameMsgUnregister(ThisFrame(), msgId);
    }

    // Follows one cart broadcast, then sets the checkout button again, since each of the handled
    // changes can alter what CanCheckOut answers.
    void OnStoreMsg(uint32_t msgId, void* payload) {
        const CStoreShopCart* cart = StoreCart();
        // Read from the cart and not from the message, so it relies on the cart having changed
        // before it broadcasts.
        const bool notEmpty = cart && cart->GetCount() != 0;
        switch (msgId) {
            case STORE_MSG_CART_ADDED:
                AddRow(FrameBroadcastRead<STORE_MSG_CART_ADDED>(payload));
                if (!m_compact)
                    FrameMsgNotify(ThisFrame(), PANEL_NOTIFY_CART, notEmpty, 0);
                break;
            case STORE_MSG_CART_REMOVED:
                RemoveRow(FrameBroadcastRead<STORE_MSG_CART_REMOVED>(payload));
                FrameMsgNotify(ThisFrame(), PANEL_NOTIFY_CART, notEmpty, 0);
                break;
            case STORE_MSG_CART_COUNT: {
                const auto* count = FrameBroadcastRead<STORE_MSG_CART_COUNT>(payload);
                // Rows do not register for count changes themselves; the panel finds the one
                // concerned and passes the number on. Without a live row the message has no
                // effect.
                if (const FrameId row = FindRow(count->index))
                    FrameMsgSend(row, STORE_CART_ROW_MSG_COUNT, FrameMsgWord(count->count),
                                 nullptr);
                break;
            }
            default:
                return;
        }
        // The compact panel has no such child, and the test then skips the update.
        if (const FrameId checkout = FrameGetChild(ThisFrame(), PANEL_CHILD_CHECKOUT))
            FrameEnable(checkout, cart && cart->CanCheckOut());
    }

    // The panel neither checks out nor hides itself; it plays the click and leaves the action to
    // its parent.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != STORE_NOTIFY_PRESSED)
            return;
        if (notify->childCode == PANEL_CHILD_CHECKOUT) {
            StorePlayClick();
            FrameMsgNotify(ThisFrame(), PANEL_NOTIFY_CHECKOUT, 0, 0);
        } else if (notify->childCode == PANEL_CHILD_CLOSE) {
            StorePlayClick();
            FrameMsgNotify(ThisFrame(), PANEL_NOTIFY_CLOSE, 0, 0);
        }
    }

    // The list over the buttons, which stand at the bottom, checkout left and close right.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        if (!m_compact) {
            FrameMarginsParams params = {};
            FrameMarginsPlace(FrameGetChild(self, PANEL_CHILD_CHECKOUT),
                              FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &margins, &params);
            // Checkout above consumes nothing, so both buttons share the bottom line; this
            // placement takes that line away, and the list then fills what remains.
            FrameMarginsPlace(FrameGetChild(self, PANEL_CHILD_CLOSE),
                              FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_Y,
                              &margins, &params);
        }
        FrameMarginsParams params = {};
        FrameMarginsPlace(FrameGetChild(self, PANEL_CHILD_VIEW),
                          FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, &params);
    }

    // The row frames of the list.
    FrameId List() const {
        // Stays 0 when the view does not answer, and AddRow and FindRow both test for that.
        FrameId page = 0;
        FrameMsgSend(FrameGetChild(ThisFrame(), PANEL_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr,
                     &page);
        return page;
    }

private:
    void AddRow(uint32_t index) {
        const FrameId list = List();
        if (!list)
            return;
        // The counter gives every row a fresh child code, so a new row never shares one with a row
        // that is still fading out.
        const FrameId row =
            FrameCreate(list, m_compact ? uint32_t(STORE_BUTTON_TAB) : 0u, m_nextCode++,
                        StoreCartRowProc, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
        FrameFade(row, 0.0f, 1.0f, ROW_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }

    // The row is first made to forget its product and only then faded. Without that order it would
    // keep answering for the index, and reacting to broadcasts, until the fade destroys it. An
    // index without a row is ignored.
    void RemoveRow(uint32_t index) {
        if (const FrameId row = FindRow(index)) {
            FrameMsgSend(row, STORE_CART_ROW_MSG_GONE, nullptr, nullptr);
            FrameFade(row, 1.0f, 0.0f, ROW_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
        }
    }

    // The live row of a store index, or 0.
    FrameId FindRow(uint32_t index) const {
        const FrameId list = List();
        for (FrameId row = list ? FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0) : 0; row;
             row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row)) {
            // Preset so that a child which does not answer cannot match by a leftover value.
            uint32_t shown = STORE_INDEX_NONE;
            FrameMsgSend(row, STORE_CART_ROW_MSG_INDEX, nullptr, &shown);
            // Rows being destroyed are passed over, so that a count or removal reaches the current
            // row of a product added again.
            if (shown == index && !FrameIsDestroying(row))
                return row;
        }
        return 0;
    }

    static constexpr uint32_t s_panelMessages[] = {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED,
                                                   STORE_MSG_CART_COUNT};
    uint32_t m_nextCode = 0;
    bool m_compact = false;
};

// ---- The navigation bar ----

enum : uint32_t {
    // FrameGetChild and OnChildNotify find the bar's children by these codes; Arrange has its own
    // order for the buttons.
    NAV_CHILD_CART = 0,
    NAV_CHILD_CHECKOUT = 1,
    NAV_CHILD_LEAVE = 2,
    NAV_CHILD_PANEL = 3,
    NAV_TEXT_CART = 32947,
    NAV_TEXT_CHECKOUT = 38536,
    NAV_TEXT_LEAVE = 38551,
    NAV_STYLE_CART = 0x4300,
    NAV_STYLE_CHECKOUT = 0x8300,
    NAV_STYLE_LEAVE = 0x2300,
    NAV_STYLE_PANEL = 0x300,
    NAV_PANEL_DEPTH = 2,
};
constexpr float NAV_OPEN_SMOOTH = 0.25f, NAV_FADE_AT = 0.15f;
constexpr float NAV_PANEL_RIGHT = 385, NAV_PANEL_WIDTH = 375, NAV_PANEL_HEIGHT = 370;
constexpr float NAV_PANEL_TOP = -61, NAV_BUTTON_HEIGHT = 32;

// Owns the buttons and the sliding panel. Events only set the target of m_open; OnPreDraw alone
// moves the panel towards it, frame by frame. Checkout and leaving are passed up as notifications.
class CStoreNavBar final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        FrameCreate(self, NAV_STYLE_CART, NAV_CHILD_CART, StoreButtonProc,
                    const_cast<char16_t*>(TextEncode(NAV_TEXT_CART)), nullptr);
        FrameCreate(self, uint32_t(NAV_STYLE_CHECKOUT) | FRAME_STYLE_DISABLED, NAV_CHILD_CHECKOUT,
                    StoreButtonProc, const_cast<char16_t*>(TextEncode(NAV_TEXT_CHECKOUT)), nullptr);
        FrameCreate(self, NAV_STYLE_LEAVE, NAV_CHILD_LEAVE, StoreButtonProc,
                    const_cast<char16_t*>(TextEncode(NAV_TEXT_LEAVE)), nullptr);
        // The bar's own create parameter is handed on to the panel unchanged.
        const FrameId panel = FrameCreate(self, NAV_STYLE_PANEL, NAV_CHILD_PANEL,
                                          StoreCartPanelProc, createParam, nullptr);
        FramePushClass(panel, StoreDialogArtProc, 0);
        FrameSetDepth(panel, NAV_PANEL_DEPTH);
        // Matches the spring, which starts closed; the first fade-in makes the panel visible.
        FrameSetOpacity(panel, 0.0f);
        FrameMsgRegister(self, FRAME_MSG_RENDER_UPDATE);
        FrameMsgRegister(self, STORE_MSG_BROWSE_SHOWN);
    }

    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
        FrameMsgUnregister(ThisFrame(), STORE_MSG_BROWSE_SHOWN);
    }

    // Returning to browsing closes the panel through the spring and stops the cart button's pulse.
    void BrowseShown() {
        m_open.target = 0;
        Pulse(0);
    }

    void Pulse(uint32_t on) {
        FrameMsgSend(FrameGetChild(ThisFrame(), NAV_CHILD_CART), STORE_BUTTON_MSG_PULSE,
                     FrameMsgWord(on), nullptr);
    }

    // The cart button's rectangle in the bar's coordinates: {position, position + size}.
    void CartRect(RectF* rect) const {
        Vector2 pos = {0, 0}, size = {0, 0};
        FrameGetPosSize(FrameGetChild(ThisFrame(), NAV_CHILD_CART), &pos, &size, nullptr, nullptr);
        *rect = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }

    // Presses the actual button instead of sending STORE_NOTIFY_NAV_CLOSE from here.
    void PressLeave() {
        FrameMsgSend(FrameGetChild(ThisFrame(), NAV_CHILD_LEAVE), STORE_BUTTON_MSG_PRESS, nullptr,
                     nullptr);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        switch (notify->childCode) {
            case NAV_CHILD_CART:
                // Toggles the target and not the current position, so a press while the panel is
                // still moving turns it round.
                if (notify->notifyId == STORE_NOTIFY_PRESSED)
                    m_open.target = m_open.target > 0 ? 0.0f : 1.0f;
                break;
            case NAV_CHILD_CHECKOUT:
                if (notify->notifyId == STORE_NOTIFY_PRESSED)
                    FrameMsgNotify(self, STORE_NOTIFY_NAV_CHECKOUT, 0, 0);
                break;
            case NAV_CHILD_LEAVE:
                if (notify->notifyId == STORE_NOTIFY_PRESSED)
                    FrameMsgNotify(self, STORE_NOTIFY_NAV_CLOSE, 0, 0);
                break;
            case NAV_CHILD_PANEL:
                // One notification drives the pulse, the checkout button and the panel together: a
                // filled cart slides the panel open, and an emptied one closes it.
                if (notify->notifyId == PANEL_NOTIFY_CART) {
                    const uint32_t notEmpty = notify->p1 != 0;
                    Pulse(notEmpty);
                    const FrameId checkout = FrameGetChild(self, NAV_CHILD_CHECKOUT);
                    FrameEnable(checkout, notEmpty);
                    FrameContentInvalidate(checkout);
                    m_open.target = notEmpty ? 1.0f : 0.0f;
                } else if (notify->notifyId == PANEL_NOTIFY_CHECKOUT) {
                    // The panel's checkout button ends in the same notification as the bar's own,
                    // so the parent handles one case.
                    FrameMsgNotify(self, STORE_NOTIFY_NAV_CHECKOUT, 0, 0);
                } else if (notify->notifyId == PANEL_NOTIFY_CLOSE) {
                    m_open.target = 0;
                    FrameContentInvalidate(FrameGetChild(self, NAV_CHILD_CART));
                }
                break;
            default:
                break;
        }
    }

    // The panel slides open under the bar and fades in and out around its last part.
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        const FrameId self = ThisFrame();
        // The fades below compare the positions before and after this step, so the old one must be
        // saved first.
        const float before = m_open.value;
        MathCriticalDampStep(&m_open, update->elapsed);
        Vector2 size = {0, 0};
        FrameGetPosSize(self, nullptr, &size, nullptr, nullptr);
        const FrameId panel = FrameGetChild(self, NAV_CHILD_PANEL);
        // One edge stands still while the panel grows: position plus height is -61 at any opening,
        // for example -246 + 185 at 0.5 and -431 + 370 at 1. Across, a bar 1000 wide puts the
        // panel from 615 to 990.
        const Vector2 pos = {size.x - NAV_PANEL_RIGHT,
                             NAV_PANEL_TOP - NAV_PANEL_HEIGHT * m_open.value};
        const Vector2 extent = {NAV_PANEL_WIDTH, NAV_PANEL_HEIGHT * m_open.value};
        FrameSetRect(panel, &pos, &extent);
        // A fade starts only in the frame that crosses 0.15 in the direction of the target: 0.14
        // to 0.18 while opening, or 0.16 to 0.13 while closing. The exact comparisons hold because
        // the target is set to nothing but 0 or 1. A panel turned round before 0.15 was never
        // shown and needs no fade.
        if (m_open.target == 0 && before >= NAV_FADE_AT && m_open.value < NAV_FADE_AT)
            FrameFade(panel, 1.0f, 0.0f, NAV_FADE_SECONDS, 0);
        else if (m_open.target == 1 && before <= NAV_FADE_AT && m_open.value > NAV_FADE_AT)
            FrameFade(panel, 0.0f, 1.0f, NAV_FADE_SECONDS, 0);
    }

    // The leave, cart and checkout buttons from the right edge, half a line apart.
    void OnResize(FrameMsgLayout* layout) override {
        Arrange(layout->clientW, layout->clientH, nullptr);
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        Vector2 size = {0, NAV_BUTTON_HEIGHT};
        Arrange(query->availW, query->availH, &size);
        *query->size = size;
    }

private:
    // Does two jobs so that both use the same buttons: with measured set it only adds up widths,
    // and without it the buttons are placed.
    void Arrange(float w, float h, Vector2* measured) {
        const FrameId self = ThisFrame();
        const float f = FrameGetFontHeight(self);
        RectF margins = {0, 0, w, h};
        // Starts with one full line for the two half-line gaps between three buttons. Ideal widths
        // of 80, 70 and 100 with a font height of 16 give 16 + 250 = 266.
        float widths = f;
        // The order runs from the right edge inwards, each button consuming its width.
        for (uint32_t child : {NAV_CHILD_LEAVE, NAV_CHILD_CART, NAV_CHILD_CHECKOUT}) {
            const FrameId button = FrameGetChild(self, child);
            FrameMarginsParams params = {
                FrameMarginsParams::INPUT_HEIGHT, 0, NAV_BUTTON_HEIGHT, 0, 0, 0, 0};
            if (measured) {
                widths += FrameGetIdealSizeUnbounded(button).x;
                continue;
            }
            FrameMarginsPlace(button,
                              FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X,
                              &margins, &params);
            FrameMarginsShrink(f / 2, FRAME_MARGINS_RIGHT, &margins);
        }
        if (measured)
            measured->x = widths;
    }

    // All zero after the smoothing time: the panel starts closed, at rest and with no wish to
    // open.
    SpringState m_open = {NAV_OPEN_SMOOTH, 0, 0, 0};
};

}   // namespace

// Answers the panel's private messages and routes the cart's broadcasts. Without an instance these
// are swallowed with 0, and an index query leaves the caller's preset value as it was.
uint32_t StoreCartRowProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* row = hdr->param && *hdr->param ? static_cast<CStoreCartRow*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case STORE_CART_ROW_MSG_INDEX:
            if (row && out)
                *static_cast<uint32_t*>(out) = row->Index();
            return 0;
        case STORE_CART_ROW_MSG_COUNT:
            if (row)
                row->ShowCount(FrameMsgValue(payload));
            return 0;
        case STORE_CART_ROW_MSG_GONE:
            if (row)
                row->Forget();
            return 0;
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_REPLACED:
            if (row)
                row->OnStoreMsg(hdr->msgId, payload);
            return 0;
        default:
            return UiCtlInstanceClassProc<CStoreCartRow>(hdr, payload, out);
    }
}

// Cart broadcasts reach the panel object only while it exists; otherwise they go to the class proc
// with everything else.
uint32_t StoreCartPanelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if ((hdr->msgId == STORE_MSG_CART_ADDED || hdr->msgId == STORE_MSG_CART_REMOVED ||
         hdr->msgId == STORE_MSG_CART_COUNT) &&
        hdr->param && *hdr->param) {
        static_cast<CStoreCartPanel*>(*hdr->param)->OnStoreMsg(hdr->msgId, payload);
        return 0;
    }
    return UiCtlInstanceClassProc<CStoreCartPanel>(hdr, payload, out);
}

// Lets the store frame query and steer the bar by messages, without knowing its class. Requests
// that come without an instance do nothing.
uint32_t StoreNavBar(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* bar = hdr->param && *hdr->param ? static_cast<CStoreNavBar*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CLIENT_HIT:
            return 0;   // the bar itself lets the mouse through to what lies below
        case STORE_NAV_MSG_CART_RECT:
            // The caller may pass its rectangle as the result or as the payload; the result wins.
            if (bar)
                bar->CartRect(static_cast<RectF*>(out ? out : payload));
            return 0;
        case STORE_NAV_MSG_PRESS_CLOSE:
            if (bar)
                bar->PressLeave();
            return 0;
        case STORE_NAV_MSG_PULSE:
            if (bar)
                bar->Pulse(FrameMsgValue(payload) != 0);
            return 0;
        case STORE_MSG_BROWSE_SHOWN:
            if (bar)
                bar->BrowseShown();
            return 0;
        default:
            return UiCtlInstanceClassProc<CStoreNavBar>(hdr, payload, out);
    }
}
