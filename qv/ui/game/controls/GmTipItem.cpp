// The item tooltips: one or two title and body pairs of markup text over the product's tip, and
// the stack tip's line of whole stacks. The texts come from the item client's composer and are
// composed again when the item changes; PvP items, unlocks and elements keep theirs.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/account/AccountCli.h"
#include "qv/agentview/AvScreens.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

// Serves seven tooltip procedures through one message handler. Each procedure passes its kind,
// which fixes how many parameter words are read, which text children exist and how they are
// measured and placed. Create copies the words into a CTipItem held in the frame's param slot,
// makes the children and then fills them, so later refills work from that copy. Measure and Place
// walk the same children with the same gaps and have to change together. Size queries and item
// changes end here; other messages go on through FrameMsgCallBase.
enum class ETipKind : uint32_t { Element, Item, Pvp, Unlock, Pair, Count, Stack };

// A body's code is its title's code minus one. SetPair and GmTipItemMeasure rely on this to reach
// the body from titleCode, so the pairs 1/0 and 3/2 must keep that distance.
enum : uint32_t {
    TIP_CHILD_BODY = 0,
    TIP_CHILD_TITLE = 1,
    TIP_CHILD_SECOND_BODY = 2,   // the stack tip's line, or the second item's body
    TIP_CHILD_SECOND_TITLE = 3,
};

enum : uint32_t {
    TIP_TEXT_NONE = 1,
    TIP_TEXT_ELEMENT = 2457,
    TIP_TEXT_ELEMENT_FLAGGED = 2458,
    TIP_TEXT_STACKS = 1060,   // {name, whole stacks, stack size}
    TIP_TEXT_PART = 1061,     // {name, stack size}
};

// TIP_PLACE stacks the children: each one goes to the top left of the remaining rectangle and
// takes its height off it, so the order of the calls in Place is the order on screen.
constexpr uint32_t TIP_TEXT_STYLES = 768;
constexpr int32_t TIP_TITLE_TEXT_STYLE = 7;
constexpr float TIP_GAP = 5;
constexpr uint32_t TIP_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t TIP_LEVEL_UNKNOWN = 255;

// Allocated in Create, owned through the frame's param slot and deleted on FRAME_MSG_DESTROY. The
// meaning of words depends on the kind: the id comes first and, except for elements, the flags
// come last. A three-word kind has its second item, count or stack size in between.
struct CTipItem {
    FrameId frame = 0;
    uint32_t words[3] = {};
};

// Gives null when the frame has no slot or the slot is empty, which is the state before Create and
// after destruction.
CTipItem* Tip(const FrameMsgHdr* hdr) {
    return static_cast<CTipItem*>(hdr->param ? *hdr->param : nullptr);
}

// Used both for how many words Create copies from the caller and for where the flags sit. A new
// kind that falls into the default makes Create read three words, so its callers must supply that
// many.
uint32_t WordCount(ETipKind kind) {
    switch (kind) {
        case ETipKind::Element:
            return 1;
        case ETipKind::Item:
        case ETipKind::Pvp:
        case ETipKind::Unlock:
            return 2;
        default:
            return 3;
    }
}

FrameId MakeText(FrameId tip, uint32_t code, uint32_t styles) {
    const FrameId text = FrameCreate(tip, styles, code, CtlTextMlProc, nullptr, nullptr);
    FrameMouseSetFlags(text, 0, 0xFFFFFFFFu);
    return text;
}

// Both children are written on each call, with the TIP_TEXT_NONE text in place of a null, so a
// refill that yields no name or no info also replaces the text shown before.
void SetPair(FrameId tip, uint32_t titleCode, const char16_t* name, const char16_t* info) {
    const FrameId title = FrameGetChild(tip, titleCode);
    CtlTextMlSetCodedText(title, name ? name : TextEncode(TIP_TEXT_NONE));
    FrameSetTextStyle(title, TIP_TITLE_TEXT_STYLE);
    CtlTextMlSetCodedText(FrameGetChild(tip, titleCode - 1),
                          info ? info : TextEncode(TIP_TEXT_NONE));
}

// The level of the agent that carries the item, 0 when none is known.
uint32_t OwnerLevel(uint32_t item) {
    // Each lookup depends on the one before it: item to inventory, inventory to agent, agent to
    // level. A zero on the way skips the remaining calls and ends as TIP_LEVEL_UNKNOWN, which is
    // returned as 0, just like a level of 255 reported for a found agent.
    const uint32_t inventory = ItemCliGetScreens().ItemCliGetOwnerInventoryId(item);
    const uint32_t agent = inventory ? GmItemInventoryGetAgent(inventory) : 0;
    const uint32_t level = agent ? AvGetScreens().AvCharGetLevel(agent) : TIP_LEVEL_UNKNOWN;
    return level == TIP_LEVEL_UNKNOWN ? 0 : level;
}

// Composes one title and body pair for id and writes it to titleCode and the code below. The id is
// passed separately from tip because a pair tip calls this once per item with the same flags.
// Elements don't come through here; Fill sends them to SetElementTexts.
void GmTipItemSetTexts(const CTipItem& tip, ETipKind kind, uint32_t titleCode, uint32_t id) {
    const char16_t* name = nullptr;
    const char16_t* info = nullptr;
    // The flags are the last word of the kind: words[1] for an Item tip with two words, words[2]
    // for a Pair tip with three.
    const uint32_t flags = tip.words[WordCount(kind) - 1];
    switch (kind) {
        case ETipKind::Item: {
            // The owner is looked up only when the frame carries the style; without it the
            // composer gets level 0, the same value as for an owner whose level is unknown.
            const uint32_t level =
                FrameTestStyles(tip.frame, GM_TIP_ITEM_STYLE_OWNER_LEVEL) ? OwnerLevel(id) : 0;
            ItemCliGetScreens().ItemCliGetNameAndInfo(id, flags, 0, level, &name, &info);
            break;
        }
        case ETipKind::Pvp:
            ItemCliGetScreens().ItemCliPvpItemGetName(id, flags, &name, &info);
            break;
        case ETipKind::Unlock:
            AccountCliUnlockGetName(id, flags, &name, &info);
            break;
        case ETipKind::Count:
            // The count kind hands its middle word to the composer, where the other item kinds
            // pass 0.
            ItemCliGetScreens().ItemCliGetNameAndInfo(id, flags, tip.words[1], 0, &name, &info);
            break;
        default:
            ItemCliGetScreens().ItemCliGetNameAndInfo(id, flags, 0, 0, &name, &info);
            break;
    }
    SetPair(tip.frame, titleCode, name, info);
}

void SetElementTexts(const CTipItem& tip) {
    const uint32_t element = tip.words[0];
    const ConstItemElement* row = ConstItemGetElement(element);
    const char16_t* name = ItemCliGetScreens().ItemCliGetElementName(element);
    // Only the lowest bit of kind picks the body: a kind of 3 gives the flagged text, a kind of 2
    // the plain one.
    const uint32_t body = (row->kind & 0x1) ? TIP_TEXT_ELEMENT_FLAGGED : TIP_TEXT_ELEMENT;
    SetPair(tip.frame, TIP_CHILD_TITLE, name, TextEncode(body));
}

// Needs a stack size above zero because it divides by it; Create asserts that. The quantity is
// read afresh on each call, so the line follows the item when it changes.
void SetStackLine(const CTipItem& tip) {
    const uint32_t item = tip.words[0];
    const uint32_t stackSize = tip.words[1];
    const uint32_t quantity = ItemCliGetScreens().ItemCliGetQuantity(item);
    const char16_t* name = ItemCliGetScreens().ItemCliGetName(item, tip.words[2], 0);
    if (!name)
        name = TextEncode(TIP_TEXT_NONE);
    // Integer division drops the remainder. With a stack size of 250, a quantity of 520 gives 2
    // and the text with whole stacks, while 249 gives 0 and the text that names only the stack
    // size. The final 0 ends the parameter list.
    const char16_t* line =
        quantity / stackSize >= 1
            ? TextEncodeParams(TIP_TEXT_STACKS, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST,
                               quantity / stackSize, TEXT_PARAM_NUM_FIRST + 1, stackSize, 0)
            : TextEncodeParams(TIP_TEXT_PART, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST,
                               stackSize, 0);
    CtlTextMlSetCodedText(FrameGetChild(tip.frame, TIP_CHILD_SECOND_BODY), line);
}

// Writes all texts of the tip. The children must exist already, since they are looked up by code,
// and a kind with a second child needs its own case here.
void Fill(const CTipItem& tip, ETipKind kind) {
    switch (kind) {
        case ETipKind::Element:
            SetElementTexts(tip);
            break;
        case ETipKind::Pair:
            GmTipItemSetTexts(tip, kind, TIP_CHILD_TITLE, tip.words[0]);
            GmTipItemSetTexts(tip, kind, TIP_CHILD_SECOND_TITLE, tip.words[1]);
            break;
        case ETipKind::Stack:
            GmTipItemSetTexts(tip, kind, TIP_CHILD_TITLE, tip.words[0]);
            SetStackLine(tip);
            break;
        default:
            GmTipItemSetTexts(tip, kind, TIP_CHILD_TITLE, tip.words[0]);
            break;
    }
}

// The param slot has to be present and still empty, as the new object is stored there. The payload
// points to a pointer to the caller's words, and the copy made here means the caller's array isn't
// needed afterwards.
void Create(const FrameMsgHdr* hdr, void* payload, ETipKind kind) {
    ASSERT(hdr->param);
    ASSERT_TEXT(!*hdr->param, "!obj");
    const auto* words = *static_cast<const uint32_t* const*>(payload);
    ASSERT_TEXT(words, "msg.createParam");
    auto* tip = new CTipItem;
    tip->frame = hdr->frameId;
    std::copy_n(words, WordCount(kind), tip->words);
    *hdr->param = tip;
    // An element id of 0 passes, while each other kind must name something in its first word.
    if (kind != ETipKind::Element)
        ASSERT_TEXT(tip->words[0], "itemId");
    if (kind == ETipKind::Stack)
        ASSERT_TEXT(tip->words[1], "m_stackSize");

    MakeText(tip->frame, TIP_CHILD_TITLE, TIP_TEXT_STYLES);
    MakeText(tip->frame, TIP_CHILD_BODY, TIP_TEXT_STYLES);
    if (kind == ETipKind::Pair) {
        MakeText(tip->frame, TIP_CHILD_SECOND_TITLE, TIP_TEXT_STYLES);
        MakeText(tip->frame, TIP_CHILD_SECOND_BODY, TIP_TEXT_STYLES);
    } else if (kind == ETipKind::Stack) {
        // The stack line is a lone text under the second body's code; no title is made for it, so
        // SetPair must not be used on the second pair of a stack tip.
        MakeText(tip->frame, TIP_CHILD_SECOND_BODY, 0);
    }
    Fill(*tip, kind);
    // Registered after the first fill. PvP and unlock tips register too, but OnItemChanged ignores
    // the message for them.
    if (kind != ETipKind::Element)
        FrameMsgRegister(tip->frame, ITEM_UI_MSG_ITEM_CHANGED);
}

// The broadcast can concern another item, so the id is compared before anything is composed again.
void OnItemChanged(const CTipItem& tip, ETipKind kind, uint32_t item) {
    switch (kind) {
        case ETipKind::Item:
        case ETipKind::Count:
            if (item == tip.words[0])
                GmTipItemSetTexts(tip, kind, TIP_CHILD_TITLE, item);
            break;
        case ETipKind::Pair:
            // Two separate tests rather than an else, so both halves are refreshed when the pair
            // shows the same item twice.
            if (item == tip.words[0])
                GmTipItemSetTexts(tip, kind, TIP_CHILD_TITLE, item);
            if (item == tip.words[1])
                GmTipItemSetTexts(tip, kind, TIP_CHILD_SECOND_TITLE, item);
            break;
        case ETipKind::Stack:
            if (item == tip.words[0])
                Fill(tip, kind);
            break;
        default:
            break;   // PvP items, unlocks and elements are no items of the client
    }
}

// A title and body pair within max: the body keeps a gap below the title when it has height.
Vector2 GmTipItemMeasure(FrameId tip, uint32_t titleCode, Vector2 max) {
    // The title is measured first and the body is offered the height it leaves. With a maximum
    // height of 100, a title of 14 and a body of 40 the result is 14 + 5 + 40 = 59; an empty body
    // leaves it at 14. Clamping the title's height first keeps the body's maximum from going
    // negative.
    const Vector2 title = FrameGetIdealSize(FrameGetChild(tip, titleCode), &max);
    float width = std::min(title.x, max.x);
    float height = std::min(title.y, max.y);
    const Vector2 bodyMax = {max.x, max.y - height};
    const Vector2 body = FrameGetIdealSize(FrameGetChild(tip, titleCode - 1), &bodyMax);
    if (body.y != 0)
        height = std::min(height + TIP_GAP, max.y);
    width = std::min(std::max(width, body.x), max.x);
    height = std::min(height + body.y, max.y);
    return {width, height};
}

// Caps the width at GM_TIP_ITEM_MAX_WIDTH even when more is available, then adds what the kind
// shows below the first pair.
Vector2 Measure(FrameId tip, ETipKind kind, const FrameMsgIdealSize& query) {
    const Vector2 max = {std::min(query.availW, float(GM_TIP_ITEM_MAX_WIDTH)), query.availH};
    Vector2 size = GmTipItemMeasure(tip, TIP_CHILD_TITLE, max);
    const float font = FrameGetFontHeight(tip);
    if (kind == ETipKind::Pair) {
        // The second pair may use only the height the first one left. Half a font height separates
        // them: with a font of 12, pairs of 59 and 45 give 59 + 6 + 45 = 110.
        const Vector2 secondMax = {max.x, std::max(0.0f, max.y - size.y)};
        const Vector2 second = GmTipItemMeasure(tip, TIP_CHILD_SECOND_TITLE, secondMax);
        return {std::max(size.x, second.x), size.y + font / 2 + second.y};
    }
    if (kind == ETipKind::Stack) {
        // A full font height stands above the stack line. It is added and clamped before the line
        // is measured, so the height offered to the line can't fall below zero.
        size.y = std::min(size.y + font, max.y);
        const Vector2 lineMax = {max.x, max.y - size.y};
        const Vector2 line = FrameGetIdealSize(FrameGetChild(tip, TIP_CHILD_SECOND_BODY), &lineMax);
        size.x = std::min(std::max(size.x, line.x), max.x);
        size.y = std::min(size.y + line.y, max.y);
    }
    return size;
}

// The margins rectangle shrinks from the top with each placement and each gap, so moving one call
// shifts everything after it.
void Place(FrameId tip, ETipKind kind, const FrameMsgLayout& layout) {
    RectF margins = {0, 0, layout.clientW, layout.clientH};
    FrameMarginsPlace(FrameGetChild(tip, TIP_CHILD_TITLE), TIP_PLACE, &margins, nullptr);
    FrameMarginsShrink(TIP_GAP, FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(FrameGetChild(tip, TIP_CHILD_BODY), TIP_PLACE, &margins, nullptr);
    const float font = FrameGetFontHeight(tip);
    if (kind == ETipKind::Pair) {
        FrameMarginsShrink(font / 2, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(FrameGetChild(tip, TIP_CHILD_SECOND_TITLE), TIP_PLACE, &margins, nullptr);
        FrameMarginsShrink(TIP_GAP, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(FrameGetChild(tip, TIP_CHILD_SECOND_BODY), TIP_PLACE, &margins, nullptr);
    } else if (kind == ETipKind::Stack) {
        FrameMarginsShrink(font, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(FrameGetChild(tip, TIP_CHILD_SECOND_BODY), TIP_PLACE, &margins, nullptr);
    }
}

// Creation, layout and destruction do their own part first and then fall through to the base
// procedure below the switch.
uint32_t TipItemProc(ETipKind kind, const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            Create(hdr, payload, kind);
            break;
        case FRAME_MSG_DESTROY:
            // The slot is cleared along with the delete, so an item change that arrives later
            // finds no tip and is ignored.
            delete Tip(hdr);
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_LAYOUT:
            Place(hdr->frameId, kind, *static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = Measure(hdr->frameId, kind, *query);
            // Returning here keeps the base procedure from answering the size query a second time.
            return 0;
        }
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (const CTipItem* tip = Tip(hdr))
                OnItemChanged(*tip, kind, FrameBroadcastRead<ITEM_UI_MSG_ITEM_CHANGED>(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

}   // namespace

// Takes one word, the element.
uint32_t GmTipItemElementProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Element, hdr, payload, out);
}

// Takes {item, flags}. With GM_TIP_ITEM_STYLE_OWNER_LEVEL on the frame, the texts are composed for
// the level of the item's owner.
uint32_t GmTipItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Item, hdr, payload, out);
}

uint32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Pvp, hdr, payload, out);
}

uint32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Unlock, hdr, payload, out);
}

// Takes {first item, second item, flags}; the flags apply to both items.
uint32_t GmTipItemPairProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Pair, hdr, payload, out);
}

// Takes {item, count, flags}.
uint32_t GmTipItemCountProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Count, hdr, payload, out);
}

// Takes {item, stack size, flags}; neither the item nor the stack size may be zero.
uint32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return TipItemProc(ETipKind::Stack, hdr, payload, out);
}
