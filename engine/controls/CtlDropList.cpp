// engine/controls/CtlDropList.cpp: the drop-down list's items, their decoding, sorting and the
// selection; the open list (a multi-column list child, CTL_LIST) with its placement, and the mouse,
// keys and type-ahead that pick from it.
//
// Transitions of the open list:
// - closed -> open: CtlDropListDoOpen (message 79, a press on the control, Down or Right).
// - open -> closed: CtlDropListDoClose (message 73, 72, a press on the control, Escape, Enter,
//   focus lost, hidden, a row picked); the list's own destruction (an ephemeral popup goes on a
//   press elsewhere) reaches the control as notification 3, which tells the parent (7).
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlList.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"

namespace {
// Keeps an ordered array of items, each with its source text and, once the decoder answers, a
// display text, and names the chosen one by index. A request number joins each answer to its item,
// after which the items are sorted again if an order test is set. Opening creates a child frame
// filled from the items, and the existence of that child is what counts as being open. The user's
// picks pass through one routine that stores, highlights and notifies. The wrappers at the end
// send messages that the procedure answers.
constexpr uint32_t CTL_DROPLIST_NO_OFFSET = 0xFFFFFFFFu;
constexpr uint32_t CTL_DROPLIST_TYPE_AHEAD = 32;   // characters the type-ahead buffer holds
constexpr uint32_t CTL_DROPLIST_TIMER_TYPE_AHEAD = 0;
constexpr float CTL_DROPLIST_TYPE_AHEAD_SECONDS = 1.0f;
constexpr uint32_t CTL_DROPLIST_LIST_STYLES = 0x128;   // an ephemeral popup that sizes with us
constexpr uint32_t KEY_PAD_ENTER = 105;

// Both texts share one array, so the offset also marks where the source ends. A source "ab" is
// stored as a, b, 0; when it decodes to "Hi", the offset becomes 3 and H, i, 0 follow.
struct CCtlDropListItem {
    // Renewed at each decode, so an answer to an earlier request no longer matches. It also
    // identifies the item while sorting moves it.
    uint32_t request = 0;
    uint32_t offset = CTL_DROPLIST_NO_OFFSET;   // where the display text begins in text
    uint32_t data = 0;
    std::vector<char16_t> text;   // the source text, then the display text, each terminated
    // Nonzero has the text decoded again when the font is set; an item with 0 keeps the display
    // text it first got.
    uint32_t coded = 0;

    bool Decoded() const { return offset != CTL_DROPLIST_NO_OFFSET; }
    // Points into the item's own array, so it holds only until the text changes.
    const char16_t* Display() const { return Decoded() ? text.data() + offset : u""; }
};

struct CCtlDropList {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr, void* createParam);

    std::vector<CCtlDropListItem> items;
    char16_t typeAhead[CTL_DROPLIST_TYPE_AHEAD] = {};
    // The buffer is counted, not terminated: with 32 characters in it there is no room for a zero.
    uint32_t typeAheadLength = 0;
    // An index into items, or -1 for none. Drawing indexes the array with it unchecked but for the
    // sign, so whatever reorders or empties the items must put it right.
    int32_t selection = -1;
    // Upper limit for the open list's height, given to the list when it is asked for its ideal
    // size.
    float dropHeight = 2000.0f;
    FCtlDropListSort sortFunc = nullptr;
};

// Shared by every drop list, so that a late answer can never name another list's newer item.
uint32_t s_nextRequest = 0;
}   // namespace

static CCtlDropList* CtlDropListGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlDropList>(hdr);
}

// The item must already be in the control's array, because the answer is looked up there.
static void CtlDropListDecode(FrameId frameId, CCtlDropListItem* item) {
    // The number and the cleared offset must be in place before the decoder is called: an answer
    // within the call is matched by the first and ignored if the second says the item is decoded.
    item->request = ++s_nextRequest;
    item->offset = CTL_DROPLIST_NO_OFFSET;
    // The decoder may answer within the call and grow the text: it reads its own copy.
    const std::vector<char16_t> source = item->text;
    FrameDecodeText(frameId, source.data(), item->request);
}

// Literal and coded texts take the same way through the decoder; the coded flag matters only
// later, when the font is set.
static void CtlDropListAppend(FrameId frameId, CCtlDropList* prop, const char16_t* text,
                              uint32_t data, uint32_t coded) {
    ASSERT(text);
    CCtlDropListItem item;
    for (const char16_t* p = text; *p; ++p)
        item.text.push_back(*p);
    item.text.push_back(0);
    item.data = data;
    item.coded = coded;
    // Stored first and decoded afterwards, so that an immediate answer finds the item.
    prop->items.push_back(std::move(item));
    CtlDropListDecode(frameId, &prop->items.back());
}

// True when a has to move behind b, which sortFunc says with a nonzero answer; on 0 the pair stays
// as it is.
static bool CtlDropListAfter(const CCtlDropList* prop, const CCtlDropListItem& a,
                             const CCtlDropListItem& b) {
    // An item still waiting for its text keeps its place among the others.
    if (!a.Decoded() || !b.Decoded())
        return false;
    return prop->sortFunc(a.Display(), a.data, b.Display(), b.data) != 0;
}

// The selection follows the item it named, so that a text arriving late never changes which item
// the user sees chosen.
static void CtlDropListSort(CCtlDropList* prop) {
    ASSERT(prop->sortFunc);
    const bool selected = prop->selection >= 0;
    // The request number is used to find the item again because texts and data values may repeat
    // between items.
    const uint32_t selectedRequest = selected ? prop->items[size_t(prop->selection)].request : 0;
    std::vector<CCtlDropListItem>& items = prop->items;
    // Insertion sort: the order test need not be a strict ordering (items without text compare
    // with nothing), which a library sort may not survive.
    for (size_t i = 1; i < items.size(); ++i) {
        // Each item moves forward until its neighbour need not follow it. A waiting item stops
        // this: in B, waiting, A the A stays last, and the sort that runs when the waiting text
        // arrives can then settle the order.
        for (size_t j = i; j > 0 && CtlDropListAfter(prop, items[j - 1], items[j]); --j)
            std::swap(items[j - 1], items[j]);
    }
    if (selected) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].request == selectedRequest)
                prop->selection = int32_t(i);
        }
    }
}

// Both are needed because the items decide the drawn text and also the ideal width, which follows
// the widest one.
static void CtlDropListInvalidate(FrameId frameId) {
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// An answer for an item since cleared, or for a request since replaced, finds no match and is
// dropped.
static void CtlDropListOnDecoded(FrameId frameId, CCtlDropList* prop,
                                 const FrameMsgTextDecoded* decoded) {
    for (CCtlDropListItem& item : prop->items) {
        if (item.request != decoded->param)
            continue;
        // A second answer for the same request would stack two display texts.
        if (item.Decoded())
            return;
        item.offset = uint32_t(item.text.size());
        // A null text still ends in a terminator, so the item counts as decoded with an empty
        // display text.
        for (const char16_t* p = decoded->text; p && *p; ++p)
            item.text.push_back(*p);
        item.text.push_back(0);
        // Sorting needs the new text in place, and it moves items about, so the item reference is
        // not used after it.
        if (prop->sortFunc)
            CtlDropListSort(prop);
        CtlDropListInvalidate(frameId);
        return;
    }
}

static void CtlDropListOnFontSet(FrameId frameId, CCtlDropList* prop) {
    for (CCtlDropListItem& item : prop->items) {
        // Items still waiting are passed over, as their request is already under way.
        if (!item.coded || !item.Decoded())
            continue;
        // The offset equals the length of the source with its terminator, so only the source
        // remains: with offset 3, the first three characters.
        item.text.resize(item.offset);
        CtlDropListDecode(frameId, &item);
    }
}

// Does nothing when closed. The close notification and the release of the keys are not done here
// but when the child reports its destruction.
static void CtlDropListDoClose(FrameId frameId) {
    const FrameId list = FrameGetChild(frameId, CTL_LIST);
    if (list)
        FrameDestroy(list);
}

// Asked by message so that a class layered over the control can answer instead. Fields nobody
// fills stay zero, which means the default list procedure and no offsets.
static CtlDropListPlacement CtlDropListQueryPlacement(FrameId frameId) {
    CtlDropListPlacement placement = {};
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_PLACEMENT, nullptr, &placement);
    return placement;
}

// Under the control, or above it when below would leave the screen.
static void CtlDropListPlace(FrameId frameId, const CCtlDropList* prop) {
    const FrameId list = FrameGetChild(frameId, CTL_LIST);
    if (!list)
        return;
    const CtlDropListPlacement placement = CtlDropListQueryPlacement(frameId);
    Vector2 controlSize = {};
    FrameGetPosSize(frameId, nullptr, &controlSize, nullptr, nullptr);
    const Vector2 max = {controlSize.x, prop->dropHeight};
    Vector2 size = FrameGetIdealSize(list, &max);
    // The width comes from the control, not from the list's ideal size: a control 120 wide with
    // leftInset 10 and extraWidth 4 gives a list 114 wide.
    size.x = controlSize.x - placement.leftInset + placement.extraWidth;
    // The y axis points up from the control's lower edge, so a list 200 high with belowOffset 0
    // starts at -200 and its top touches the control.
    Vector2 pos = {placement.leftInset, placement.belowOffset - size.y};
    const Vector2 root = FrameConvertPoint(frameId, &pos, 0);
    // Below 0 in root coordinates is off the lower edge of the screen. With the control at 150,
    // that list would start at -50, so it goes on top of the control instead.
    if (root.y < 0)
        pos.y = controlSize.y + placement.aboveOffset;
    FrameSetRect(list, &pos, &size);
}

// Does nothing when already open, and does not tell the parent: the key and mouse paths send the
// open notification themselves, so opening by message stays silent.
static void CtlDropListDoOpen(FrameId frameId, CCtlDropList* prop) {
    if (FrameGetChild(frameId, CTL_LIST))
        return;
    const CtlDropListPlacement placement = CtlDropListQueryPlacement(frameId);
    const CtlListCreate create = {1, nullptr, nullptr};
    const FrameId list = FrameCreate(frameId, CTL_DROPLIST_LIST_STYLES, CTL_LIST,
                                     placement.proc ? placement.proc : CtlDropListDefListProc,
                                     const_cast<CtlListCreate*>(&create), nullptr);
    // Layered over whichever procedure the placement named, so a skin's list follows the pointer
    // too.
    FramePushClass(list, CtlDropListHoverProc, 0);
    const uint32_t rowFlag = FrameTestStyles(frameId, CTL_DROPLIST_STYLE_ROW_FLAG)
                                 ? uint32_t(CtlListItem::FORMAT_TEXT_FLAG)
                                 : 0u;
    // The list's format bit 0 makes a row unselectable, so literal items do not set it: every
    // row must stay pickable.
    for (const auto& item : prop->items) {
        // Rows go in by item order because a picked row number is used directly as an item index.
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_FORMAT | CtlListItem::FIELD_TEXT;
        row.format = rowFlag;
        // This is the start of the array, hence the source text and not the display text, so an
        // item still waiting for its answer gets a row as well.
        row.text = item.text.data();
        FrameMsgSend(list, CTL_LIST_MSG_INSERT, &row, nullptr);
    }
    // Has to follow the inserts, since the row it names must exist.
    if (prop->selection >= 0)
        FrameMsgSend(list, CTL_LIST_MSG_SELECT, FrameMsgWord(uintptr_t(prop->selection)), nullptr);
    // Comes after the rows are in, because the list's ideal height is asked for here.
    CtlDropListPlace(frameId, prop);
    if (FrameTestStyles(frameId, CTL_DROPLIST_STYLE_KEYBOARD)) {
        // Paired with the unregistering done when the list reports its destruction, so each
        // opening must lead to that report before the next one.
        FrameKeyRegisterCapture(frameId, FRAME_KEY_PRECEDENCE);
        FrameKeySetFocus(frameId);
    }
}

// A choice of the user's: shown, highlighted in an open list and told to the parent. The parent
// may destroy the control while it hears of it.
static void CtlDropListChoose(FrameId frameId, CCtlDropList* prop, int32_t index) {
    // Choosing the current item again sends no notification; Enter on it merely closes the list.
    if (index == prop->selection)
        return;
    // Stored before any message goes out, so a parent that asks for the selection while being
    // notified gets the new one.
    prop->selection = index;
    FrameContentInvalidate(frameId);
    if (const FrameId list = FrameGetChild(frameId, CTL_LIST))
        FrameMsgSend(list, CTL_LIST_MSG_SELECT, FrameMsgWord(uintptr_t(index)), nullptr);
    // Kept last: prop may be gone once this returns.
    FrameMsgNotify(frameId, CTL_DROPLIST_NOTIFY_SELECT, uintptr_t(intptr_t(index)), 0);
}

// A row of the open list picked: it becomes the selection and the list closes.
static void CtlDropListPick(FrameId frameId, CCtlDropList* prop, int32_t row) {
    // A row outside the items, such as -1, changes nothing but still closes the list.
    if (row >= 0 && size_t(row) < prop->items.size())
        CtlDropListChoose(frameId, prop, row);
    // The notification sent by the choice may have destroyed the control, so its id is checked
    // before further use.
    if (FrameIsValid(frameId))
        CtlDropListDoClose(frameId);
}

// The open list's row under a point of the control, -1 for none.
static int32_t CtlDropListRowAt(FrameId frameId, float x, float y) {
    const FrameId list = FrameGetChild(frameId, CTL_LIST);
    if (!list)
        return -1;
    const Vector2 point = {x, y};
    // The mouse messages handled by the control carry its own coordinates, while the hit test
    // expects those of the list.
    const Vector2 inList = FrameConvertPoint(frameId, &point, list);
    // The row starts at -1, so a hit test that finds nothing reports none.
    CtlListHit hit = {inList.x, inList.y, -1, -1};
    FrameMsgSend(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    return hit.row;
}

// Chooses the first item that begins with the characters typed so far: S and then T within a
// second look for "ST". Without a match the selection stays and the buffer keeps its characters.
// Beyond 32, further characters are dropped.
static void CtlDropListTypeAhead(FrameId frameId, CCtlDropList* prop, char16_t ch) {
    if (prop->typeAheadLength < CTL_DROPLIST_TYPE_AHEAD)
        prop->typeAhead[prop->typeAheadLength++] = ch;
    // One timer at a time: an older one would empty the buffer under a quick typist.
    FrameKillTimer(frameId, CTL_DROPLIST_TIMER_TYPE_AHEAD);
    // Each key starts the full second again; when it runs out, the timer message empties the
    // buffer.
    FrameSetTimer(frameId, CTL_DROPLIST_TIMER_TYPE_AHEAD, CTL_DROPLIST_TYPE_AHEAD_SECONDS);
    for (uint32_t i = 0; i < prop->items.size(); ++i) {
        // One more than the buffer holds, so that a full prefix of 32 characters fits with its
        // terminator.
        char16_t text[CTL_DROPLIST_TYPE_AHEAD + 1];
        CtlDropListGetItemText(frameId, i, text, CTL_DROPLIST_TYPE_AHEAD + 1);
        // Comparing only the typed length makes this a prefix test. Letter case is ignored. An
        // undecoded item gives an empty text and so does not match.
        if (!StrCmpI(text, prop->typeAhead, prop->typeAheadLength)) {
            CtlDropListChoose(frameId, prop, int32_t(i));
            return;
        }
    }
}

// Only keys that stand for a character take part in type-ahead: a modifier, Tab or a function
// key would spoil the buffer, and Tab must still move the focus.
static char16_t CtlDropListKeyChar(uint32_t token) {
    if (token == KEY_SPACE)
        return u' ';
    // The cast relies on digit and letter tokens being equal to their character codes.
    if ((token >= KEY_0 && token <= KEY_0 + 9) || (token >= KEY_A && token < KEY_A + 26))
        return char16_t(token);
    return 0;
}

// Assumes the key is used and clears the flag on the paths that leave it alone; the caller then
// hands such a key to the base procedure. Nothing touches prop after a choice, as the parent may
// have destroyed the control.
static void CtlDropListKey(FrameId frameId, CCtlDropList* prop, uint32_t token,
                           uint32_t* consumed) {
    ASSERT(consumed);
    *consumed = 1;
    const bool open = CtlDropListIsOpen(frameId);
    const int32_t count = int32_t(prop->items.size());
    switch (token) {
        case KEY_ESCAPE:
            if (open)
                CtlDropListDoClose(frameId);
            else
                *consumed = 0;
            return;
        case KEY_ENTER:
        case KEY_PAD_ENTER:
            if (!open) {
                *consumed = 0;
                return;
            }
            // The row the pointer highlighted counts as picked; keys already chose theirs.
            CtlDropListPick(frameId, prop,
                            int32_t(CtlMsgSendQuery(FrameGetChild(frameId, CTL_LIST),
                                                    CTL_LIST_MSG_GET_SELECTION)));
            return;
        case KEY_DOWN:
        case KEY_RIGHT:
            // The first press only opens the list and leaves the selection as it was; later ones
            // move it.
            if (!open) {
                CtlDropListDoOpen(frameId, prop);
                FrameMsgNotify(frameId, CTL_DROPLIST_NOTIFY_OPEN, 0, 0);
            } else if (count) {
                // With five items, Down goes from -1 to 0, and from 4 it stays at 4, where the
                // choice finds no change and sends nothing.
                CtlDropListChoose(frameId, prop, std::min(prop->selection + 1, count - 1));
            }
            return;
        case KEY_LEFT:
        case KEY_UP:
            // With five items, Up goes from -1 to 4 and stops at 0. An open but empty list still
            // uses up the key.
            if (!open)
                *consumed = 0;
            else if (count)
                CtlDropListChoose(
                    frameId, prop,
                    prop->selection < 0 ? count - 1 : std::max(prop->selection - 1, 0));
            return;
        default:
            break;
    }
    const char16_t ch = CtlDropListKeyChar(token);
    // Characters count only while the list is open and the control has the keyboard style;
    // otherwise the key is passed on.
    if (ch && open && FrameTestStyles(frameId, CTL_DROPLIST_STYLE_KEYBOARD))
        CtlDropListTypeAhead(frameId, prop, ch);
    else
        *consumed = 0;
}

// Measures every decoded item rather than the selected one, so the width does not change with the
// selection. Without texts it is a square of the font height. A waiting item is counted later,
// when its answer invalidates the size.
static void CtlDropListIdealSize(FrameId frameId, const CCtlDropList* prop,
                                 const FrameMsgIdealSize* query) {
    const float height = FrameGetFontHeight(frameId);
    Vector2 size = {height, height};
    const RectF rect = {0.0f, 0.0f, query->availW, query->availH};
    for (const CCtlDropListItem& item : prop->items) {
        if (!item.Decoded())
            continue;
        const Vector2 text =
            FrameTextMeasure(frameId, item.Display(), uint32_t(-1), rect, FRAME_TEXT_SINGLE_LINE,
                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        size.x = std::max(size.x, text.x);
    }
    *query->size = size;
}

static void CtlDropListContentUpdate(FrameId frameId, const CCtlDropList* prop,
                                     const FrameContentLayersParams* params) {
    // Nothing is drawn for a selected item that is still waiting; its answer invalidates the
    // content and brings this back.
    if (prop->selection < 0 || !prop->items[size_t(prop->selection)].Decoded())
        return;
    FrameContentTextDesc desc = {prop->items[size_t(prop->selection)].Display(),
                                 uint32_t(-1),
                                 {0.0f, 0.0f, params->clientSize.x, params->clientSize.y},
                                 FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE,
                                 0,
                                 0,
                                 nullptr,
                                 nullptr};
    // Sent to the control itself instead of drawn here, so a class layered over it can draw the
    // text its own way.
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_DRAW_TEXT, &desc, nullptr);
}

// Returns true for a message of the control's own, which then does not reach the base. The count,
// selection and item queries write their answers through payload, not through the procedure's out
// parameter.
static bool CtlDropListCtlMsg(const FrameMsgHdr* hdr, CCtlDropList* prop, void* payload) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTL_DROPLIST_MSG_ADD_ITEM:
        case CTL_DROPLIST_MSG_ADD_LITERAL_ITEM: {
            ASSERT_TEXT(payload, "msg");
            const auto* msg = static_cast<const CtlDropListAdd*>(payload);
            CtlDropListAppend(frameId, prop, msg->text, msg->data,
                              hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
            return true;
        }
        case CTL_DROPLIST_MSG_CLEAR:
            // The list goes before the items do, since its rows stand for them.
            CtlDropListDoClose(frameId);
            prop->items.clear();
            prop->selection = -1;
            CtlDropListInvalidate(frameId);
            return true;
        case CTL_DROPLIST_MSG_CLOSE:
            CtlDropListDoClose(frameId);
            return true;
        case CTL_DROPLIST_MSG_OPEN:
            CtlDropListDoOpen(frameId, prop);
            return true;
        case CTL_DROPLIST_MSG_PLACEMENT:
            return true;   // the engine's own list: plain, flush with the control
        case CTL_DROPLIST_MSG_SET_DROP_HEIGHT:
            ASSERT_TEXT(payload, "height");
            prop->dropHeight = *static_cast<const float*>(payload);
            // A list already open takes the new limit at the next layout, which places it again.
            if (CtlDropListIsOpen(frameId))
                FrameInvalidateLayout(frameId);
            return true;
        case CTL_DROPLIST_MSG_DRAW_TEXT:
            FrameContentAddTextDesc(frameId, static_cast<const FrameContentTextDesc*>(payload));
            return true;
        case CTL_DROPLIST_MSG_GET_COUNT:
            ASSERT_TEXT(payload, "count");
            *static_cast<uint32_t*>(payload) = uint32_t(prop->items.size());
            return true;
        case CTL_DROPLIST_MSG_GET_SELECTION:
            ASSERT_TEXT(payload, "selection");
            *static_cast<int32_t*>(payload) = prop->selection;
            return true;
        case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
            ASSERT_TEXT(payload, "msg");
            const auto* msg = static_cast<const CtlDropListText*>(payload);
            ASSERT_TEXT(msg->index < prop->items.size(), "msg->index < prop->items.Count()");
            // With no room for even a terminator the buffer is left alone, and it may then be
            // null.
            if (!msg->maxChars)
                return true;
            ASSERT(msg->buffer);
            const char16_t* text = prop->items[msg->index].Display();
            uint32_t i = 0;
            // Keeps one place for the terminator: maxChars 4 turns "Apple" into "App". An
            // undecoded item gives an empty string.
            for (; i + 1 < msg->maxChars && text[i]; ++i)
                msg->buffer[i] = text[i];
            msg->buffer[i] = 0;
            return true;
        }
        case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
            ASSERT_TEXT(payload, "msg");
            auto* msg = static_cast<CtlDropListData*>(payload);
            ASSERT_TEXT(msg->index < prop->items.size(), "msg->index < prop->items.Count()");
            msg->data = prop->items[msg->index].data;
            return true;
        }
        case CTL_DROPLIST_MSG_SET_SELECTION: {
            uint32_t selection = FrameMsgValue(payload);
            ASSERT_TEXT(selection == uint32_t(-1) || selection < prop->items.size(),
                        "selection == (unsigned)-1 || selection < prop->items.Count()");
            // Here -1 asks for the last item. In an empty list 0 - 1 wraps round to the same -1,
            // which leaves nothing selected.
            if (selection == uint32_t(-1))
                selection = uint32_t(prop->items.size()) - 1;
            if (int32_t(selection) != prop->selection) {
                // Unlike a choice by the user, this neither notifies the parent nor moves the
                // highlight of an open list.
                prop->selection = int32_t(selection);
                FrameContentInvalidate(frameId);
            }
            return true;
        }
        case CTL_DROPLIST_MSG_SET_SORT: {
            // The payload is the function pointer itself, not the address of one. Null ends the
            // sorting and leaves the present order.
            const auto sortFunc = reinterpret_cast<FCtlDropListSort>(payload);
            prop->sortFunc = sortFunc;
            if (sortFunc) {
                CtlDropListSort(prop);
                FrameContentInvalidate(frameId);
            }
            return true;
        }
        case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
            ASSERT_TEXT(payload, "msg");
            const auto* msg = static_cast<const CtlDropListData*>(payload);
            ASSERT_TEXT(msg->index == uint32_t(-1) || msg->index < prop->items.size(),
                        "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
            ASSERT_TEXT(!prop->items.empty(), "index < m_count");
            // An index of -1 means the last place, which in a sorted list need not hold the item
            // added last.
            const size_t index = msg->index == uint32_t(-1) ? prop->items.size() - 1 : msg->index;
            prop->items[index].data = msg->data;
            return true;
        }
        default:
            return false;
    }
}

void CCtlDropList::Create(const FrameMsgHdr* hdr, void* createParam) {
    // Create-time items are coded, like those added by message 70, with data 0.
    for (const auto* p = static_cast<const char16_t*>(createParam); p && *p;) {
        // The parameter is a run of terminated strings closed by an empty one: "A", 0, "B", 0, 0
        // gives two items.
        CtlDropListAppend(hdr->frameId, this, p, 0, 1);
        while (*p)
            ++p;
        ++p;
    }
    // The first item starts as the selection, and the parent is not notified of it.
    selection = items.empty() ? -1 : 0;
    // Asks for the font message, on which the coded items are decoded again.
    FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
}

uint32_t CtlDropListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The shared class code sees each message first, and an answer from it ends the handling; the
    // state is fetched only after that.
    if (const auto answer = CtlClassProc<CCtlDropList>(hdr, payload, out))
        return *answer;
    CCtlDropList* prop = CtlDropListGet(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind != 0)
                break;
            // The button square on the right, lit while the list is open, and the field.
            const RectF& r = params->rect;
            // The square's side is the control's height: in a rectangle 120 wide and 20 high it
            // covers x from 100 to 120, and the field the rest.
            const float h = r.y1 - r.y0;
            const uint32_t square = CtlDropListIsOpen(hdr->frameId) ? 0xff8080ffu : 0xff404040u;
            CtlContentAddSolid(hdr->frameId, {r.x1 - h, r.y0, r.x1, r.y1}, square, params->layer,
                               nullptr);
            CtlContentAddSolid(hdr->frameId, {r.x0, r.y0, r.x1 - h, r.y1}, 0xff202020u,
                               params->layer, nullptr);
            return 0;
        }
        case FRAME_MSG_INSETS:
            if (out)
                *static_cast<RectF*>(out) = {0.0f, 0.0f, 16.0f, 0.0f};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD:
            CtlDropListContentUpdate(hdr->frameId, prop,
                                     static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_KEY_DOWN: {
            uint32_t consumed = 0;
            CtlDropListKey(hdr->frameId, prop, static_cast<const FrameMsgKey*>(payload)->token,
                           &consumed);
            // A used key must not go on to the base, and the control may already be gone after its
            // notifications.
            if (consumed)
                return 0;
            break;
        }
        case FRAME_MSG_FOCUS:
            if (!FrameMsgValue(payload))
                CtlDropListDoClose(hdr->frameId);
            break;
        case FRAME_MSG_SHOW:
            if (!FrameMsgValue(payload))
                CtlDropListDoClose(hdr->frameId);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0) {
                if (CtlDropListIsOpen(hdr->frameId)) {
                    CtlDropListDoClose(hdr->frameId);
                } else {
                    CtlDropListDoOpen(hdr->frameId, prop);
                    FrameMsgNotify(hdr->frameId, CTL_DROPLIST_NOTIFY_OPEN, 0, 0);
                    // The parent may destroy the control on hearing of the opening, and the base
                    // must not be called for a dead frame.
                    if (!FrameIsValid(hdr->frameId))
                        return 0;
                }
            }
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            // A press on the control dragged into the list highlights the row it is over.
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // Only the list's highlight moves during the drag; the control's own selection waits
            // for the release.
            if (mouse->buttonState & FRAME_MOUSE_LEFT) {
                const int32_t row = CtlDropListRowAt(hdr->frameId, mouse->x, mouse->y);
                if (row >= 0)
                    FrameMsgSend(FrameGetChild(hdr->frameId, CTL_LIST), CTL_LIST_MSG_SELECT,
                                 FrameMsgWord(uintptr_t(row)), nullptr);
            }
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button != 0)
                break;
            const int32_t row = CtlDropListRowAt(hdr->frameId, mouse->x, mouse->y);
            // A release over the control itself hits no row, so a list opened by a plain click
            // stays open.
            if (row >= 0) {
                CtlDropListPick(hdr->frameId, prop, row);
                if (!FrameIsValid(hdr->frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotify*>(payload);
            if (note->childCode != CTL_LIST)
                break;
            if (note->notifyId == FRAME_NOTIFY_DESTROYING) {
                // Here rather than where the control closes it: the frame system also takes an
                // ephemeral list away on a press elsewhere, and the keys must come free then too.
                if (FrameTestStyles(hdr->frameId, CTL_DROPLIST_STYLE_KEYBOARD))
                    FrameKeyUnregisterCapture(hdr->frameId);
                // Every way of closing ends in the child's destruction, so this one place tells
                // the parent.
                FrameMsgNotify(hdr->frameId, CTL_DROPLIST_NOTIFY_CLOSE, 0, 0);
            }
            if (!FrameIsValid(hdr->frameId))
                return 0;
            // The square's colour depends on whether the list exists, and a new list needs its
            // place, so both are refreshed.
            if (note->notifyId == FRAME_NOTIFY_CREATED ||
                note->notifyId == FRAME_NOTIFY_DESTROYING) {
                FrameContentInvalidate(hdr->frameId);
                FrameInvalidateLayout(hdr->frameId);
            }
            if (note->notifyId == CTL_LIST_NOTIFY_ACTIVATE ||
                note->notifyId == CTL_LIST_NOTIFY_CONTEXT) {
                // The first notification parameter carries the address of a structure, from which
                // only the row is used.
                const auto* activate = reinterpret_cast<const CtlListNotifyActivate*>(note->p1);
                ASSERT(activate);
                CtlDropListPick(hdr->frameId, prop, activate->row);
                if (!FrameIsValid(hdr->frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_LAYOUT:
            CtlDropListPlace(hdr->frameId, prop);
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlDropListIdealSize(hdr->frameId, prop,
                                 static_cast<const FrameMsgIdealSize*>(payload));
            return 0;
        case FRAME_MSG_TEXT_STYLE:
            CtlDropListInvalidate(hdr->frameId);
            break;
        case FRAME_MSG_TIMER:
            // Setting the length to 0 is enough, as characters beyond it are never compared.
            if (static_cast<const FrameMsgTimer*>(payload)->code == CTL_DROPLIST_TIMER_TYPE_AHEAD)
                prop->typeAheadLength = 0;
            break;
        case FRAME_MSG_TEXT_DECODED:
            CtlDropListOnDecoded(hdr->frameId, prop,
                                 static_cast<const FrameMsgTextDecoded*>(payload));
            break;
        case FRAME_MSG_FONT_SET:
            CtlDropListOnFontSet(hdr->frameId, prop);
            break;
        default:
            // Ids below FRAME_MSG_EX skip the control's own messages, and an id unknown there goes
            // on to the base.
            if (hdr->msgId >= FRAME_MSG_EX && CtlDropListCtlMsg(hdr, prop, payload))
                return 0;
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Used when the placement names no list procedure: a list of the ordinary class whose background
// is replaced by opaque black.
uint32_t CtlDropListDefListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlListProc;
            return 0;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind != 0)
                break;
            CtlContentAddSolid(hdr->frameId, params->rect, 0xff000000u, params->layer, params->out);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CtlDropListHoverProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
        const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
        // With a button held the control does the highlighting itself. Moving the highlight does
        // not change the control's selection, which is why Enter asks the list for its row.
        if (!mouse->buttonState) {
            CtlListHit hit = {mouse->x, mouse->y, -1, -1};
            FrameMsgSend(hdr->frameId, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
            if (hit.row >= 0)
                FrameMsgSend(hdr->frameId, CTL_LIST_MSG_SELECT, FrameMsgWord(uintptr_t(hit.row)),
                             nullptr);
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CtlDropListAddItem(FrameId frameId, const char16_t* text, uint32_t data) {
    CtlDropListAdd msg = {text, data};
    return FrameMsgSend(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &msg, nullptr);
}

uint32_t CtlDropListAddLiteralItem(FrameId frameId, const char16_t* text, uint32_t data) {
    CtlDropListAdd msg = {text, data};
    return FrameMsgSend(frameId, CTL_DROPLIST_MSG_ADD_LITERAL_ITEM, &msg, nullptr);
}

uint32_t CtlDropListClose(FrameId frameId) {
    return FrameMsgSend(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

uint32_t CtlDropListOpen(FrameId frameId) {
    return FrameMsgSend(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

uint32_t CtlDropListGetCount(FrameId frameId) {
    // The value returned if no procedure answers the message.
    uint32_t count = 0;
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_GET_COUNT, &count, nullptr);
    return count;
}

int32_t CtlDropListGetSelection(FrameId frameId) {
    int32_t selection = -1;
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    return selection;
}

// The index must be below the item count, and a longer text is cut to maxChars - 1 characters.
void CtlDropListGetItemText(FrameId frameId, uint32_t index, char16_t* buffer, uint32_t maxChars) {
    CtlDropListText msg = {index, maxChars, buffer};
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &msg, nullptr);
}

uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    CtlDropListData msg = {index, 0};
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &msg, nullptr);
    return msg.data;
}

// The index is signed so that a caller can pass -1, which becomes the unsigned value meaning the
// last item.
void CtlDropListSetItemData(FrameId frameId, int32_t index, uint32_t data) {
    CtlDropListData msg = {uint32_t(index), data};
    FrameMsgSend(frameId, CTL_DROPLIST_MSG_SET_ITEM_DATA, &msg, nullptr);
}

bool CtlDropListIsOpen(FrameId frameId) {
    ASSERT(frameId);
    return FrameGetChild(frameId, CTL_LIST) != 0;
}
