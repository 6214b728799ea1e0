// qv/ui/char/CharOffer.cpp: the store offer panel of the character select. Without promotion
// flags it advertises the first offer whose conditions on the account's store products hold;
// promotion flags from the store offer reply choose other texts and pictures. It draws and
// measures nothing until the frame has passed the reply's flags.
#include "qv/ui/char/CharOffer.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

// Codes under which Create makes the three children. SetLine and Arrange look the children up
// again by these codes, and FrameMsg uses the button's code to recognise its click.
enum : uint32_t {
    CHAR_OFFER_CHILD_BUTTON = 0,
    CHAR_OFFER_CHILD_TITLE = 1,
    CHAR_OFFER_CHILD_SUBTITLE = 2,
};

// Has every bit set, so any single flag test on it would pass. Drawing, measuring and arranging
// therefore compare with this value before they test bits.
constexpr uint32_t CHAR_OFFER_FLAGS_UNSET = 0xFFFFFFFF;
constexpr uint32_t CHAR_OFFER_NOTIFY_OPEN_STORE = 6;
constexpr uint32_t CHAR_OFFER_BUTTON_STYLES = 0x220100;
constexpr uint32_t CHAR_OFFER_BUTTON_CLASS_FLAGS = 2;
constexpr uint32_t CHAR_OFFER_TEXT_STYLES = 0x4300;
constexpr uint32_t CHAR_OFFER_TEXT_BUTTON = 60;
// An ordinary text id that goes through TextEncode like the others. Only CHAR_OFFER_NO_TEXT takes
// the separate path in SetLine.
constexpr uint32_t CHAR_OFFER_TEXT_EMPTY = 1;
constexpr uint32_t CHAR_OFFER_NO_TEXT = 0;
// Store products whose exclusion counts are read; other ids in a row never exclude.
constexpr uint32_t CHAR_OFFER_PRODUCT_FIRST = 1;
constexpr uint32_t CHAR_OFFER_PRODUCT_LAST = 134;

// ---- Choosing the offer ----

struct CharOfferExclusion {
    // Excludes the row once the account's count of the product reaches the minimum: {91, 2} still
    // lets a count of 1 through.
    uint32_t product;
    uint32_t minimum;
};

// One exclusion that applies is enough to drop the row. Only the first excludedCount entries are
// read, so that count must match the entries filled in and stay within 4.
struct CharOfferRow {
    uint32_t offer;
    uint32_t required;   // 0: none
    CharOfferExclusion excluded[4];
    uint32_t excludedCount;
};

// Row order is priority, because CharSelectOfferChoose stops at the first match. Moving a row
// changes which offer accounts see when several rows fit.
constexpr CharOfferRow s_offerRows[] = {
    {87, 0, {{91, 2}}, 1},          {61, 0, {{90, 2}}, 1},
    {58, 0, {{91, 2}}, 1},          {62, 0, {{93, 1}}, 1},
    {19, 0, {{1, 5}}, 1},           {49, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}, 4},
    {50, 0, {{29, 1}, {15, 1}}, 2}, {51, 0, {{30, 1}, {17, 1}}, 2},
    {52, 0, {{31, 1}, {18, 1}}, 2}, {53, 0, {{32, 1}}, 1},
};

// Reads the live product counts on each call. For offer 49 a single unit of product 28, 15, 17 or
// 18 is enough to return false.
bool CharOfferRowMatches(const CharOfferRow& row) {
    if (row.required && !GcGetProductCount(row.required))
        return false;
    for (uint32_t i = 0; i < row.excludedCount; ++i) {
        const CharOfferExclusion& exclusion = row.excluded[i];
        if (exclusion.product >= CHAR_OFFER_PRODUCT_FIRST &&
            exclusion.product <= CHAR_OFFER_PRODUCT_LAST &&
            GcGetProductCount(exclusion.product) >= exclusion.minimum)
            return false;
    }
    return true;
}

// ---- Texts ----

struct CharOfferTexts {
    uint32_t title;
    uint32_t subtitle;   // CHAR_OFFER_NO_TEXT: the line stays empty
};

// Gives the lines their texts at creation, before any flags are known. CHAR_OFFER_NONE has no case
// of its own and takes the default.
CharOfferTexts CharOfferGetTexts(uint32_t offer) {
    switch (offer) {
        case 19:
            return {82394, 82397};
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
            return {82393, 82396};
        case 58:
            return {87710, 82396};
        case 61:
            return {87712, 82396};
        case 62:
            return {87711, 82396};
        case 68:
            return {89043, CHAR_OFFER_NO_TEXT};
        case 87:
            return {82397, 94065};
        default:
            return {33141, CHAR_OFFER_NO_TEXT};
    }
}

// Promotion flags in the order in which they decide, with their picture.
struct CharOfferPromotion {
    uint32_t flag;
    uint32_t title;   // CHAR_OFFER_NO_TEXT: decided by the switched offer instead
    uint32_t subtitle;
    bool swapped;   // the first text goes to the subtitle line
    uint32_t picture;
};

constexpr uint32_t CHAR_OFFER_WIDE_FLAG = 0x4;
// When several flags are set, the earlier row wins, whatever the size of its bit: flags 0x28
// contain 0x20 and 0x8 and give title 90032, as the 0x20 row comes first. A picture of 0 makes
// DrawPicture take the picture of the switched offer.
constexpr CharOfferPromotion s_promotions[] = {
    {CHAR_OFFER_WIDE_FLAG, 78771, 78769, false, 347724},
    {0x20, 90032, CHAR_OFFER_TEXT_EMPTY, false, 357496},
    {0x8, 88095, CHAR_OFFER_TEXT_EMPTY, false, 350610},
    {0x40, 92292, CHAR_OFFER_TEXT_EMPTY, false, 361131},
    {0x40000, 97696, CHAR_OFFER_TEXT_EMPTY, false, 373559},
    {0x80, 92301, CHAR_OFFER_TEXT_EMPTY, false, 368342},
    {0x80000, 97847, CHAR_OFFER_TEXT_EMPTY, false, 375814},
    {0x100, 92305, CHAR_OFFER_TEXT_EMPTY, false, 353692},
    {0x200, 93070, CHAR_OFFER_TEXT_EMPTY, false, 365006},
    {0x800, 88094, 94065, true, 0},
    {0x1000, 88094, CHAR_OFFER_TEXT_EMPTY, true, 0},
    {0x2000, 88094, 88093, true, 0},
    {0x4000, 94706, 94707, true, 369579},
    {0x8000, 94706, 94707, true, 369577},
    {0x10000, 94706, 94707, true, 369573},
    {0x20000, 96311, CHAR_OFFER_TEXT_EMPTY, false, 371690},
};

// The promotion of the flags, or null.
const CharOfferPromotion* CharOfferFindPromotion(uint32_t flags) {
    // The result points into the static table, so callers may keep it and must not free it. Flags
    // without a known bit, 0 included, give null.
    for (const CharOfferPromotion& promotion : s_promotions) {
        if (flags & promotion.flag)
            return &promotion;
    }
    return nullptr;
}

// Promotions that name one of the table's offers for their picture.
uint32_t CharOfferSwitchedOffer(uint32_t flags, uint32_t offer) {
    // Drawing, measuring and arranging all pass the offer through here, so that they agree on it.
    // The tests keep the order of s_promotions: flags 0x1800 give 87, not 68. Without these flags
    // the account's own offer comes back unchanged.
    if (flags & 0x800)
        return 87;
    if (flags & 0x1000)
        return 68;
    if (flags & 0x2000)
        return 61;
    return offer;
}

// ---- Pictures and sizes ----

constexpr uint32_t CHAR_OFFER_TEX_OP = 7;
constexpr uint32_t CHAR_OFFER_TEX_ARGS = 18;
constexpr uint32_t CHAR_OFFER_LAYER = 1;
constexpr uint32_t CHAR_OFFER_ART = 256;
constexpr uint32_t CHAR_OFFER_WIDE_ART = 512;
// Start of the wide crop: 249 + 263 = 512, so it ends exactly at the right edge of the wide art.
constexpr uint32_t CHAR_OFFER_WIDE_X = 249;
constexpr uint32_t CHAR_OFFER_WIDE_W = 263;
constexpr uint32_t CHAR_OFFER_WIDE_H = 392;
// Leaves the same border on both sides of the 256 art: 6 + 244 + 6 = 256.
constexpr uint32_t CHAR_OFFER_PROMOTION_X = 6;
constexpr uint32_t CHAR_OFFER_PROMOTION_W = 244;

// Promotions drawn 244 wide that the layout treats alike.
constexpr uint32_t CHAR_OFFER_NARROW_FLAGS =
    0x20 | 0x8 | 0x40 | 0x40000 | 0x80 | 0x80000 | 0x100 | 0x200 | 0x20000;

// The margin is cut from the left and the right of the art, never from its height.
struct CharOfferPicture {
    uint32_t fileId;
    uint32_t margin;
};

CharOfferPicture CharOfferGetPicture(uint32_t offer) {
    switch (offer) {
        case 19:
            return {344382, 48};
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
            return {344380, 48};
        case 58:
            return {350614, 48};
        case 61:
            return {350610, 48};
        case 62:
            return {350612, 48};
        case 68:
            return {354845, 6};
        case 87:
            return {369091, 6};
        default:
            return {344384, 20};
    }
}

// Must give the same margin as CharOfferGetPicture for the offers listed there, or the panel's
// size would no longer fit the part of the art it shows. Margins 6, 20 and 48 leave widths of 244,
// 216 and 160.
uint32_t CharOfferMeasureMargin(uint32_t offer) {
    switch (offer) {
        case 68:
        case 69:
        case 71:
        case 72:
        case 87:
        case 90:
        case 91:
            return 6;
        case CHAR_OFFER_NONE:
            return 20;
        default:
            return 48;
    }
}

constexpr float CHAR_OFFER_INSET = 15;
constexpr float CHAR_OFFER_WIDE_LEFT = 20;
constexpr float CHAR_OFFER_WIDE_BOTTOM = 110;
// Both placements consume height from the margins they are given, so children placed one after
// another stack instead of overlapping: downwards from the top with this one, upwards from the
// bottom with the next.
constexpr uint32_t CHAR_OFFER_PLACE_TOP =
    FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER;
constexpr uint32_t CHAR_OFFER_PLACE_BOTTOM =
    FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_CENTER | FRAME_MARGINS_BOTTOM;

// Create picks the offer and its texts, then the panel waits with size zero for
// CHAR_OFFER_MSG_SET_FLAGS. That message stores the flags, changes the texts if a promotion
// applies and invalidates content and layout, after which the frame messages draw, measure and
// arrange from m_flags and m_offer.
class CCharSelectOffer : public CCtlInstance {
public:
    void Create(const FrameMsgHdr* hdr, void*) override {
        m_frameId = hdr->frameId;
        // The offer is chosen once per frame. Product counts that change later have no effect on a
        // panel that already exists.
        m_offer = CharSelectOfferChoose();
        const FrameId button = FrameCreate(m_frameId, CHAR_OFFER_BUTTON_STYLES,
                                           CHAR_OFFER_CHILD_BUTTON, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(button, TextEncode(CHAR_OFFER_TEXT_BUTTON));
        FramePushClass(button, UiCtlBtnProc, CHAR_OFFER_BUTTON_CLASS_FLAGS);
        FrameCreate(m_frameId, CHAR_OFFER_TEXT_STYLES, CHAR_OFFER_CHILD_TITLE, CtlTextProc, nullptr,
                    nullptr);
        FrameCreate(m_frameId, CHAR_OFFER_TEXT_STYLES, CHAR_OFFER_CHILD_SUBTITLE, CtlTextProc,
                    nullptr, nullptr);
        const CharOfferTexts texts = CharOfferGetTexts(m_offer);
        // The lines can be filled only after both text children exist, since SetLine finds them by
        // code and silently skips a missing one.
        SetLine(CHAR_OFFER_CHILD_TITLE, texts.title);
        SetLine(CHAR_OFFER_CHILD_SUBTITLE, texts.subtitle);
    }

    bool FrameMsg(const FrameMsgHdr* hdr, void* payload, void*, uint32_t* result) override {
        switch (hdr->msgId) {
            case FRAME_MSG_CONTENT_REBUILD: {
                const auto* params = static_cast<const FrameContentLayersParams*>(payload);
                if ((params->layers & 1) && m_flags != CHAR_OFFER_FLAGS_UNSET)
                    DrawPicture(params->frameRect);
                return false;
            }
            // A press with button 0 on the panel itself sends the same notification as a click on
            // its button. It returns false, so the message does not count as handled here.
            case FRAME_MSG_MOUSE_DOWN:
                if (static_cast<const FrameMouseMsg*>(payload)->button == 0)
                    FrameMsgNotify(m_frameId, CHAR_OFFER_NOTIFY_OPEN_STORE, 0, 0);
                return false;
            case FRAME_MSG_CHILD_NOTIFY: {
                const auto* notify = static_cast<const FrameNotify*>(payload);
                // Both the child and the notification id must match. Anything else returns false
                // and leaves the result untouched.
                if (notify->childCode == CHAR_OFFER_CHILD_BUTTON &&
                    notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    FrameMsgNotify(m_frameId, CHAR_OFFER_NOTIFY_OPEN_STORE, 0, 0);
                    *result = 0;
                    return true;
                }
                return false;
            }
            // Answered as handled even before the flags arrive; Arrange then returns without
            // placing any child.
            case FRAME_MSG_LAYOUT:
                Arrange(static_cast<const FrameMsgLayout*>(payload));
                *result = 0;
                return true;
            case FRAME_MSG_IDEAL_SIZE:
                *static_cast<const FrameMsgIdealSize*>(payload)->size = Measure();
                *result = 0;
                return true;
            default:
                return false;
        }
    }

    bool CtlMsg(const FrameMsgHdr* hdr, void* payload, void*, uint32_t* result) override {
        if (hdr->msgId != CHAR_OFFER_MSG_SET_FLAGS)
            return false;
        // Stored before the invalidations, because the redraw and the new layout read it.
        m_flags = FrameMsgValue(payload);
        if (const CharOfferPromotion* promotion = CharOfferFindPromotion(m_flags)) {
            // With flag 0x800 the row is swapped: 88094 goes to the subtitle line and 94065 to the
            // title line. Without a matching promotion both lines keep the texts they have.
            SetLine(promotion->swapped ? CHAR_OFFER_CHILD_SUBTITLE : CHAR_OFFER_CHILD_TITLE,
                    promotion->title);
            SetLine(promotion->swapped ? CHAR_OFFER_CHILD_TITLE : CHAR_OFFER_CHILD_SUBTITLE,
                    promotion->subtitle);
        }
        // Both calls are needed, as the flags decide the picture as well as the panel's size and
        // the places of its children.
        FrameContentInvalidate(m_frameId);
        FrameInvalidateLayout(m_frameId);
        *result = 0;
        return true;
    }

private:
    void SetLine(uint32_t code, uint32_t textId) {
        const FrameId child = FrameGetChild(m_frameId, code);
        if (!child)
            return;
        if (textId == CHAR_OFFER_NO_TEXT)
            CtlTextSetText(child, u"");
        else
            CtlTextSetCodedText(child, TextEncode(textId));
    }

    void DrawPicture(const RectF& rect) {
        uint32_t artSize = CHAR_OFFER_ART;
        uint32_t fileId = 0;
        // Starts as the crop of a 244 wide promotion. The wide promotion and the plain offers
        // overwrite what differs, and the vertical origin stays 0 for all of them.
        uint32_t origin[2] = {CHAR_OFFER_PROMOTION_X, 0};
        uint32_t area[2] = {CHAR_OFFER_PROMOTION_W, CHAR_OFFER_ART};
        const CharOfferPromotion* promotion = CharOfferFindPromotion(m_flags);
        // A promotion without a picture of its own falls through to the offer branch, where its
        // flag selects offer 87, 68 or 61.
        if (promotion && promotion->picture) {
            fileId = promotion->picture;
            if (promotion->flag == CHAR_OFFER_WIDE_FLAG) {
                artSize = CHAR_OFFER_WIDE_ART;
                origin[0] = CHAR_OFFER_WIDE_X;
                area[0] = CHAR_OFFER_WIDE_W;
                area[1] = CHAR_OFFER_WIDE_H;
            }
        } else {
            const CharOfferPicture picture =
                CharOfferGetPicture(CharOfferSwitchedOffer(m_flags, m_offer));
            fileId = picture.fileId;
            // Offer 19 has margin 48, so the crop starts at x 48 and is 256 - 96 = 160 wide; the
            // height stays 256.
            origin[0] = picture.margin;
            area[0] = CHAR_OFFER_ART - 2 * picture.margin;
        }
        const uint32_t dims[2] = {artSize, artSize};
        FrameContentAddArt(m_frameId, &rect, UiArtPath(fileId).path, dims, origin, area,
                           CHAR_OFFER_TEX_OP, CHAR_OFFER_TEX_ARGS, CHAR_OFFER_LAYER, nullptr);
    }

    // Returns the size of the picture's crop. The wide flag is tested before the narrow ones, as
    // in Arrange, so a mix of both is sized and laid out as wide. With flags 0 and CHAR_OFFER_NONE
    // the size is 216 by 256.
    Vector2 Measure() const {
        if (m_flags == CHAR_OFFER_FLAGS_UNSET)
            return {0, 0};
        if (m_flags & CHAR_OFFER_WIDE_FLAG)
            return {float(CHAR_OFFER_WIDE_W), float(CHAR_OFFER_WIDE_H)};
        if (m_flags & CHAR_OFFER_NARROW_FLAGS)
            return {float(CHAR_OFFER_PROMOTION_W), float(CHAR_OFFER_ART)};
        const uint32_t margin = CharOfferMeasureMargin(CharOfferSwitchedOffer(m_flags, m_offer));
        return {float(CHAR_OFFER_ART - 2 * margin), float(CHAR_OFFER_ART)};
    }

    // Shrinks one rectangle step by step and places the children into what is left, so the order
    // of the calls decides the result. The insets must come first and the button before the texts.
    void Arrange(const FrameMsgLayout* layout) {
        if (m_flags == CHAR_OFFER_FLAGS_UNSET)
            return;
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsShrink(CHAR_OFFER_INSET, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsShrink(CHAR_OFFER_INSET, FRAME_MARGINS_TOP, &margins);
        uint32_t placement = CHAR_OFFER_PLACE_BOTTOM;
        bool titleFirst = false;
        if (m_flags & CHAR_OFFER_WIDE_FLAG) {
            FrameMarginsShrink(CHAR_OFFER_WIDE_LEFT, FRAME_MARGINS_LEFT, &margins);
            FrameMarginsShrink(CHAR_OFFER_INSET, FRAME_MARGINS_RIGHT, &margins);
            // Adds to the inset already taken, so the wide picture keeps 15 + 110 = 125 free at
            // the bottom, below the button too.
            FrameMarginsShrink(CHAR_OFFER_WIDE_BOTTOM, FRAME_MARGINS_BOTTOM, &margins);
            placement = CHAR_OFFER_PLACE_TOP;
            titleFirst = true;
        } else if (m_flags & CHAR_OFFER_NARROW_FLAGS) {
            // Flag 0x100 raises the bottom inset to 30 and leaves the left side alone; the other
            // narrow promotions move the content 15 to the right.
            FrameMarginsShrink(CHAR_OFFER_INSET,
                               (m_flags & 0x100) ? FRAME_MARGINS_BOTTOM : FRAME_MARGINS_LEFT,
                               &margins);
        } else {
            const uint32_t offer = CharOfferSwitchedOffer(m_flags, m_offer);
            // Offer 19 puts its texts at the top but keeps the subtitle first, so the subtitle
            // stands above the title. Offers 49 to 53 have the title on top.
            if (offer == 19) {
                placement = CHAR_OFFER_PLACE_TOP;
            } else if (offer >= 49 && offer <= 53) {
                placement = CHAR_OFFER_PLACE_TOP;
                titleFirst = true;
            } else {
                FrameMarginsShrink(CHAR_OFFER_INSET, FRAME_MARGINS_LEFT, &margins);
            }
        }
        // The button goes to the bottom even when the texts go to the top. Placing it first keeps
        // bottom texts above it.
        if (const FrameId button = FrameGetChild(m_frameId, CHAR_OFFER_CHILD_BUTTON))
            FrameMarginsPlace(button, CHAR_OFFER_PLACE_BOTTOM, &margins, nullptr);
        FrameMarginsShrink(FrameGetFontHeight(m_frameId) / 2, FRAME_MARGINS_BOTTOM, &margins);
        // The first child placed gets the outer position. Stacking from the bottom therefore
        // starts with the subtitle, which leaves the title above it.
        const uint32_t order[2] = {titleFirst ? CHAR_OFFER_CHILD_TITLE : CHAR_OFFER_CHILD_SUBTITLE,
                                   titleFirst ? CHAR_OFFER_CHILD_SUBTITLE : CHAR_OFFER_CHILD_TITLE};
        for (uint32_t code : order) {
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameMarginsPlace(child, placement, &margins, nullptr);
        }
    }

    FrameId m_frameId = 0;
    // Written only in Create. A promotion that stands for another offer is worked out on each use
    // and never stored here.
    uint32_t m_offer = CHAR_OFFER_NONE;
    uint32_t m_flags = CHAR_OFFER_FLAGS_UNSET;
};

}   // namespace

uint32_t CharSelectOfferChoose() {
    // With two of product 91 and one of product 90, row 87 is excluded (2 >= 2) but row 61 is not
    // (1 < 2), so the result is 61.
    for (const CharOfferRow& row : s_offerRows) {
        if (CharOfferRowMatches(row))
            return row.offer;
    }
    return CHAR_OFFER_NONE;
}

bool CharSelectOfferRequest() {
    // Only these territories have the store that the offers advertise.
    if (GcGetAccountTerritory() > 3)
        return false;
    // True means only that the request went out. The reply's flags must still reach the panel
    // through CHAR_OFFER_MSG_SET_FLAGS before it shows anything.
    GcRequestPurchaseInfo();
    return true;
}

uint32_t CharSelectOfferProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CtlInstanceProc<CCharSelectOffer>(hdr, payload, out);
}
