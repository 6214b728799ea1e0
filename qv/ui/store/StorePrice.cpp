// The store's prices: the price text, the summary panel and the confirmation page.
#include "qv/ui/store/StorePrice.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Str.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"

namespace {

// Turns price records and purchase replies into coded texts and lays them out in frames. A reply
// reaches StoreConfirmProc, whose page writes the order number into its own text and passes the
// same reply on to the panel. The panel splits it into one StorePrice per row and sends each to a
// price text control, where StorePriceText picks the currency's form. The frames are created
// without figures, so a page or panel has amounts to show only after its set message has arrived.
// Each Set ends by invalidating size and layout, because new texts and hidden rows change both.
enum : uint32_t {
    PRICE_CURRENCY_BOTH = 0,   // the amounts of the comma and the pound currencies side by side
    PRICE_CURRENCY_COMMA = 2,
    PRICE_CURRENCY_POUND = 3,
    PRICE_TEXT_AMOUNT = 33142,
    PRICE_TEXT_AMOUNT_COMMA = 34889,
    PRICE_TEXT_AMOUNT_POUND = 34891,
    PRICE_TEXT_BESIDE = 2,
    PRICE_TEXT_REDUCED = 78936,
    PRICE_TEXT_ORDER = 34894,
    PRICE_TEXT_CONTINUE = 38394,
    PRICE_TEXT_CLOSE = 38393,
    PRICE_PARAM_LITERAL = TEXT_PARAM_STR_FIRST,
    PRICE_PARAM_FORMER = TEXT_PARAM_CODED_FIRST,
    PRICE_PARAM_NOW = TEXT_PARAM_CODED_FIRST + 1,
    PRICE_PARAM_NUMBER = TEXT_PARAM_NUM_FIRST,
    PRICE_STYLE_LABEL = 0x8300,
    PRICE_STYLE_PANEL = 0x300,
    PRICE_STYLE_BUTTON = 0x20300,
};

// Room for the printed number with its terminator, counted in char16_t units and not in bytes, as
// StrPrintf is given it beside a char16_t array.
constexpr uint32_t PRICE_AMOUNT_CHARS = 32;

// ---- The summary panel ----

constexpr uint32_t PRICE_PANEL_ROWS = 5;
// Ties a label, a price control and one figure of the summary together. Both child codes live in
// the same panel, so they must stay distinct: the prices use 0 to 4 and the labels 5 to 9.
struct CStorePanelRow {
    uint32_t labelChild, labelText, priceChild;
    uint32_t amount;     // index into the summary's amounts
    bool whenPositive;   // shown only while the amount is above 0
};
// Top to bottom.
constexpr CStorePanelRow s_panelRows[PRICE_PANEL_ROWS] = {
    {7, 34880, 2, 0, false}, {6, 34885, 1, 1, true},  {5, 34893, 0, 2, true},
    {8, 34883, 3, 3, true},  {9, 34881, 4, 4, false},
};

class CStorePricePanel final : public UiCtlInstance {
public:
    // The labels get their final text here, while the price controls start with a null create
    // parameter and stay without a price until Set sends them one.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        for (const CStorePanelRow& row : s_panelRows) {
            FrameCreate(self, 0, row.priceChild, StorePriceTextProc, nullptr, nullptr);
            FrameCreate(self, PRICE_STYLE_LABEL, row.labelChild, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(row.labelText)), nullptr);
        }
    }

    // Fills the five price controls from one summary and decides which rows are visible. OnResize
    // and OnGetContentSize later read that visibility back from the labels, so a label and its
    // price must be shown or hidden together.
    void Set(const GcPurchaseResult& summary) {
        const FrameId self = ThisFrame();
        // The currency comes from the reply and indexes price.amounts below; the clamp to the last
        // currency keeps that write inside the array.
        const uint32_t currency = std::min(summary.words[1], NET_SHOP_CURS - 1);
        for (const CStorePanelRow& row : s_panelRows) {
            // Zeroed for each row, so former stays 0 and StorePriceText takes its plain form
            // without a former price.
            StorePrice price = {};
            price.currency = currency;
            price.amounts[currency] = summary.figures[row.amount];
            const FrameId text = FrameGetChild(self, row.priceChild);
            FrameMsgSend(text, STORE_PRICE_MSG_SET, &price, nullptr);
            // Rows without whenPositive stay visible even at 0. A row with it and a figure of 0 or
            // below disappears, though its price text has still been updated.
            const uint32_t shown = !row.whenPositive || summary.figures[row.amount] > 0;
            FrameShow(text, shown);
            FrameShow(FrameGetChild(self, row.labelChild), shown);
        }
        FrameInvalidateSize(self);
        FrameInvalidateLayout(self);
    }

    // The widest label fixes the label column; each shown row puts its price right-aligned at
    // its label's height; hidden rows take no room.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float line = FrameGetFontHeight(self);
        // The vertical axis runs upward from the bottom edge, so the rows start at the client
        // height and each one subtracts its own height.
        float top = layout->clientH;
        for (const CStorePanelRow& row : s_panelRows) {
            const FrameId label = FrameGetChild(self, row.labelChild);
            const FrameId price = FrameGetChild(self, row.priceChild);
            if (!FrameIsShown(label))
                continue;
            const Vector2 labelSize = FrameGetIdealSizeUnbounded(label);
            const Vector2 priceSize = FrameGetIdealSizeUnbounded(price);
            // The font height is the least a row may take, so a row with an empty text keeps a
            // full line. A label of 12 and a price of 14 with a line of 16 give a row of 16.
            const float height = std::max({labelSize.y, priceSize.y, line});
            top -= height;
            const Vector2 labelPos = {0, top}, labelExtent = {labelSize.x, height};
            FrameSetRect(label, &labelPos, &labelExtent);
            // In a panel 200 wide, a price 60 wide starts at 140 and so ends at the right edge.
            const Vector2 pricePos = {layout->clientW - priceSize.x, top};
            const Vector2 priceExtent = {priceSize.x, height};
            FrameSetRect(price, &pricePos, &priceExtent);
        }
    }

    // Measures the same shown rows with the same height rule as OnResize, so a change to one must
    // be made in the other. Half a line is added as spare height: three rows of 16 with a font
    // height of 16 give 8 + 48 = 56.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const FrameId self = ThisFrame();
        float width = 0, height = FrameGetFontHeight(self) / 2;
        for (const CStorePanelRow& row : s_panelRows) {
            const FrameId label = FrameGetChild(self, row.labelChild);
            if (!FrameIsShown(label))
                continue;
            const Vector2 labelSize = FrameGetIdealSizeUnbounded(label);
            const Vector2 priceSize =
                FrameGetIdealSizeUnbounded(FrameGetChild(self, row.priceChild));
            // The width must hold the widest single row, its label and price side by side; the two
            // are measured as a pair and not as separate columns.
            width = std::max(width, labelSize.x + priceSize.x);
            height += std::max({labelSize.y, priceSize.y, FrameGetFontHeight(self)});
        }
        query->size->x = width;
        query->size->y = height;
    }
};

// ---- The confirmation page ----

enum : uint32_t {
    CONFIRM_CHILD_CONTINUE = 0,
    CONFIRM_CHILD_CLOSE = 1,
    CONFIRM_CHILD_TEXT = 2,
    CONFIRM_CHILD_PANEL = 3,
};

// The page owns no figures: it forwards the reply to its children and turns the presses of its two
// buttons into notifications for whoever holds the page.
class CStoreConfirmFrame final : public UiCtlInstance {
public:
    // The text child is created empty because the order number is known only from the reply; the
    // button captions are fixed here.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        FrameCreate(self, PRICE_STYLE_PANEL, CONFIRM_CHILD_TEXT, UiCtlTextProc, nullptr, nullptr);
        FrameCreate(self, PRICE_STYLE_PANEL, CONFIRM_CHILD_PANEL, StorePricePanelProc, nullptr,
                    nullptr);
        FrameCreate(self, PRICE_STYLE_BUTTON, CONFIRM_CHILD_CONTINUE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(PRICE_TEXT_CONTINUE)), nullptr);
        FrameCreate(self, PRICE_STYLE_BUTTON, CONFIRM_CHILD_CLOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(PRICE_TEXT_CLOSE)), nullptr);
    }

    // The reply must not be null, since its order number is read at once. The whole record then
    // goes to the panel, which takes its currency and figures from it.
    void Set(const GcPurchaseResult* reply) {
        const FrameId self = ThisFrame();
        const char16_t* text =
            TextEncodeParams(PRICE_TEXT_ORDER, PRICE_PARAM_NUMBER, reply->words[2], 0);
        FrameMsgSend(FrameGetChild(self, CONFIRM_CHILD_TEXT), CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(text), nullptr);
        FrameMsgSend(FrameGetChild(self, CONFIRM_CHILD_PANEL), STORE_PANEL_MSG_SET,
                     const_cast<GcPurchaseResult*>(reply), nullptr);
        FrameInvalidateSize(self);
        FrameInvalidateLayout(self);
    }

    // Maps the buttons to the page's own notifications: Continue becomes STORE_NOTIFY_SECOND and
    // Close becomes STORE_NOTIFY_PRESSED. Presses of other children are dropped without a click
    // sound.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != STORE_NOTIFY_PRESSED)
            return;
        if (notify->childCode == CONFIRM_CHILD_CONTINUE)
            FrameMsgNotify(ThisFrame(), STORE_NOTIFY_SECOND, 0, 0);
        else if (notify->childCode == CONFIRM_CHILD_CLOSE)
            FrameMsgNotify(ThisFrame(), STORE_NOTIFY_PRESSED, 0, 0);
        else
            return;
        StorePlayClick();
    }

    // The text at the top, the panel below it, the two buttons at the bottom.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float w = layout->clientW, h = layout->clientH;
        const FrameId text = FrameGetChild(self, CONFIRM_CHILD_TEXT);
        const FrameId panel = FrameGetChild(self, CONFIRM_CHILD_PANEL);
        const Vector2 bounds = {w, h};
        const Vector2 textSize = FrameGetIdealSize(text, &bounds);
        const Vector2 textPos = {0, h - textSize.y}, textExtent = {w, textSize.y};
        FrameSetRect(text, &textPos, &textExtent);
        const Vector2 panelSize = FrameGetIdealSize(panel, &bounds);
        // Positions are lower edges measured from the bottom. With a height of 400, a text of 40
        // sits at 360 and a panel of 100 below it at 260.
        const Vector2 panelPos = {0, textPos.y - panelSize.y}, panelExtent = {w, panelSize.y};
        FrameSetRect(panel, &panelPos, &panelExtent);
        for (uint32_t child : {CONFIRM_CHILD_CONTINUE, CONFIRM_CHILD_CLOSE}) {
            const FrameId button = FrameGetChild(self, child);
            const Vector2 size = FrameGetIdealSize(button, &bounds);
            // Continue sits at the left edge and Close ends at the right one: in a page 300 wide,
            // a button of 80 starts at 220.
            const Vector2 pos = {child == CONFIRM_CHILD_CONTINUE ? 0 : w - size.x, 0};
            FrameSetRect(button, &pos, &size);
        }
    }
};

}   // namespace

// An amount of 9.95 becomes "9,95" inside the comma text for currency 2 and "9.95" inside the
// pound text for currency 3. Other currencies use the general amount text.
const char16_t* StoreFormatAmount(uint32_t currency, float amount) {
    char16_t number[PRICE_AMOUNT_CHARS];
    StrPrintf(number, PRICE_AMOUNT_CHARS, u"%.2f", double(amount));
    uint32_t text = PRICE_TEXT_AMOUNT;
    if (currency == PRICE_CURRENCY_COMMA) {
        // Stops at the string's length, because the rest of the buffer has not been written.
        std::replace(number, number + StrLen(number), u'.', u',');
        text = PRICE_TEXT_AMOUNT_COMMA;
    } else if (currency == PRICE_CURRENCY_POUND) {
        text = PRICE_TEXT_AMOUNT_POUND;
    }
    return TextEncodeParams(text, PRICE_PARAM_LITERAL, number, 0);
}

// With currency 3, an amount of 2.99 and a former price of 5.99, both are formatted as pounds and
// joined in the reduced text. The pair form ignores the former price.
const char16_t* StorePriceText(const StorePrice& price) {
    const uint32_t currency = price.currency;
    if (currency >= NET_SHOP_CURS || currency == PRICE_CURRENCY_BOTH) {
        // Server figures outside the currencies show as the pair, never as a read past the row.
        const char16_t* comma =
            TextConcat(StoreFormatAmount(PRICE_CURRENCY_COMMA, price.amounts[PRICE_CURRENCY_COMMA]),
                       PRICE_TEXT_BESIDE);
        return TextConcatCoded(
            comma, StoreFormatAmount(PRICE_CURRENCY_POUND, price.amounts[PRICE_CURRENCY_POUND]));
    }
    const char16_t* now = StoreFormatAmount(currency, price.amounts[currency]);
    // A former price of 0 or below means there is none, which is what PriceOf in the cart leaves
    // in the record.
    if (price.former <= 0)
        return now;
    return TextEncodeParams(PRICE_TEXT_REDUCED, PRICE_PARAM_FORMER,
                            StoreFormatAmount(currency, price.former), PRICE_PARAM_NOW, now, 0);
}

// Builds on the markup text control: the class query names it as the base and swaps the price
// record for the coded text that the base expects as its create parameter. Messages not handled
// here go to that base.
uint32_t StorePriceTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlTextMlProc;
            const auto* price = static_cast<const StorePrice*>(query->createParam);
            query->baseCreateParam =
                price ? const_cast<char16_t*>(StorePriceText(*price)) : nullptr;
            return 0;
        }
        // The payload is dereferenced unchecked, so the sender must pass a valid StorePrice.
        case STORE_PRICE_MSG_SET:
            CtlTextMlSetCodedText(hdr->frameId,
                                  StorePriceText(*static_cast<const StorePrice*>(payload)));
            return 0;
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

// hdr->param points at the slot holding the panel object. Both the pointer and the slot are
// tested, so a set message that finds no object goes to the general class procedure instead of
// through a null pointer.
uint32_t StorePricePanelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == STORE_PANEL_MSG_SET && hdr->param && *hdr->param) {
        static_cast<CStorePricePanel*>(*hdr->param)
            ->Set(*static_cast<const GcPurchaseResult*>(payload));
        return 0;
    }
    return UiCtlInstanceClassProc<CStorePricePanel>(hdr, payload, out);
}

// Works like StorePricePanelProc, with the slot holding the page object; the reply is handed over
// as a pointer, and Set relies on it being there.
uint32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == STORE_CONFIRM_MSG_REPLY && hdr->param && *hdr->param) {
        static_cast<CStoreConfirmFrame*>(*hdr->param)
            ->Set(static_cast<const GcPurchaseResult*>(payload));
        return 0;
    }
    return UiCtlInstanceClassProc<CStoreConfirmFrame>(hdr, payload, out);
}
