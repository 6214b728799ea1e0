// engine/controls/CtlEditAutoComplete.cpp: the completion edit. The candidate list is a popup view
// child of the edit whose page is a single-selection frame list of selectable texts; it exists only
// while it is open, so every open starts from the candidates as they are then.
#include "engine/controls/CtlEditAutoComplete.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlView.h"
#include "engine/event/Event.h"

// Hidden, activated on release, one line, selected by hovering.
static constexpr uint32_t CTL_EDITAC_ITEM_STYLES = 0xE001;
// A popup above the edit's other children.
static constexpr uint32_t CTL_EDITAC_LIST_STYLES = 0x20128;
// These numbers are messages of the list's page, so they go to the frame that CtlViewGetPage
// returns, not to the view around it.
static constexpr uint32_t CTL_EDITAC_LIST_MSG_REMOVE = 72;
static constexpr uint32_t CTL_EDITAC_LIST_MSG_PLACE = 81;
static constexpr uint32_t CTL_EDITAC_LIST_MSG_SORT = 84;
static constexpr uint32_t CTL_EDITAC_LIST_MSG_CLEAR_SELECTION = 86;
static constexpr uint32_t CTL_EDITAC_LIST_MSG_SELECT = 88;

namespace {
// One candidate. Its code is also the child code of its list item, which links a notification or a
// selection back to it. The generation records which SetStrings call last named the string.
struct CtlEditAutoCompleteItem {
    CtlEditAutoCompleteItem(const char16_t* str, uint32_t len, uint32_t gen, uint32_t itemCode)
        : text(str, len), generation(gen), code(itemCode) {}
    virtual ~CtlEditAutoCompleteItem() = default;
    std::u16string text;
    uint32_t generation;
    uint32_t code;
};

struct CtlEditAutoComplete {
    static constexpr FFrameProc kBaseProc = CtlEditProc;
    void Create(const FrameMsgHdr* hdr) { m_frameId = hdr->frameId; }

    // Set once in Create, because the helpers that take this state without a message header still
    // need the edit's id.
    FrameId m_frameId = 0;
    // What the field held at the last change notification, read before any completion was written.
    // Its length tells typing from deleting, and Step puts it back when the walk runs off the
    // list.
    std::u16string m_typedText;
    // Counts up and is not wound back when candidates go, so a new candidate does not take over
    // the code of one removed just before.
    uint32_t m_nextCode = 0;
    // Keyed by the case-blind hash; m_order keeps insertion order and owns the items.
    std::unordered_multimap<uint32_t, CtlEditAutoCompleteItem*> m_candidates{8};
    // Owning through pointers keeps the items' addresses fixed while the vector grows, which the
    // raw pointers in m_candidates rely on.
    std::vector<std::unique_ptr<CtlEditAutoCompleteItem>> m_order;
    // Flips between 0 and 1. One bit is enough because SetStrings drops whatever lacks the new
    // value, so all survivors agree before the next flip.
    uint32_t m_generation = 0;

    // Different strings can share a hash, so the comparison decides. It ignores case as the hash
    // does: "Foo" finds a stored "FOO".
    CtlEditAutoCompleteItem* Find(const char16_t* text) {
        auto range = m_candidates.equal_range(StrHashI(text));
        for (auto it = range.first; it != range.second; ++it)
            if (StrCmpI(it->second->text.c_str(), text) == 0)
                return it->second;
        return nullptr;
    }
};
}   // namespace

static CtlEditAutoComplete* CtlEditAutoCompleteGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlEditAutoComplete>(hdr);
}

static std::u16string CtlEditAutoCompleteText(FrameId frameId) {
    uint32_t length = 0;
    FrameMsgSend(frameId, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    // One more than the length leaves room for the terminator. The zero fill makes an empty field
    // come back as an empty string.
    std::vector<char16_t> buffer(size_t(length) + 1, u'\0');
    CtlEditGetText(frameId, buffer.data(), length + 1);
    return buffer.data();
}

// Reads the text from the item's frame instead of the stored candidate, since an item's text
// arrives through decoding. Callers may get an empty string.
static std::u16string CtlEditAutoCompleteItemText(FrameId itemId) {
    TArray<char16_t> text;
    CtlTextSelectableGetText(itemId, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// Prefix test ignoring case: typed "ab" matches "Abacus" but not "a", which the size check turns
// away. An empty typed text matches any candidate.
static bool CtlEditAutoCompleteMatches(const std::u16string& text, const std::u16string& typed) {
    return text.size() >= typed.size() &&
           StrCmpI(text.c_str(), typed.c_str(), unsigned(typed.size())) == 0;
}

// Gives 0 while the list is closed, and callers use that as the test for an open list.
static FrameId CtlEditAutoCompletePage(FrameId editId) {
    FrameId listId = FrameGetChild(editId, CHILD_CANDIDATE_LIST);
    return listId ? CtlViewGetPage(listId) : 0;
}

static CtlEditAutoCompleteLook CtlEditAutoCompleteGetLook(FrameId editId) {
    // The defaults must be in place before the send, as this class's own handler leaves them
    // untouched: plain selectable texts in a plain view, no offsets, at most 100 high.
    CtlEditAutoCompleteLook look = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameMsgSend(editId, CTL_EDITAC_MSG_LOOK, nullptr, &look);
    return look;
}

static void CtlEditAutoCompleteAddItem(FrameId pageId, const CtlEditAutoCompleteLook& look,
                                       CtlEditAutoCompleteItem* item) {
    CtlFrameListAddItem(pageId, CTL_EDITAC_ITEM_STYLES, item->code, look.itemProc,
                        const_cast<char16_t*>(item->text.c_str()));
}

// Builds the popup from m_order. The caller must know that no list is open, as the edit has a
// single child code for it.
static void CtlEditAutoCompleteCreateList(CtlEditAutoComplete* ac) {
    ASSERT_TEXT(!FrameGetChild(ac->m_frameId, CHILD_CANDIDATE_LIST),
                "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    CtlEditAutoCompleteLook look = CtlEditAutoCompleteGetLook(ac->m_frameId);
    FrameId listId = FrameCreate(ac->m_frameId, CTL_EDITAC_LIST_STYLES, CHILD_CANDIDATE_LIST,
                                 look.listProc, nullptr, nullptr);
    CtlViewSetPage(listId, 0, CtlFrameListSelectProc, nullptr);
    FrameSetDepth(listId, -1);
    FrameId pageId = CtlViewGetPage(listId);
    // Items start hidden and may have no text yet. ListNotify moves each to its place and decides
    // whether it shows once its text is decoded.
    for (const auto& item : ac->m_order)
        CtlEditAutoCompleteAddItem(pageId, look, item.get());
    FrameMsgSend(pageId, CTL_EDITAC_LIST_MSG_SORT,
                 reinterpret_cast<void*>(&CtlTextSelectableSortByText), nullptr);
}

static void CtlEditAutoCompleteDestroyList(FrameId editId) {
    if (FrameId listId = FrameGetChild(editId, CHILD_CANDIDATE_LIST))
        FrameDestroy(listId);
}

// Replaces the candidates by marking and sweeping: strings in the block get the new generation,
// then whatever still has the old one is dropped. Candidates in both sets keep their code and list
// item, so an open list is updated without being rebuilt.
static void CtlEditAutoCompleteSetStringsInt(CtlEditAutoComplete* ac,
                                             const CtlEditAutoCompleteStrings* msg) {
    const uint32_t newGeneration = ac->m_generation ^ 1;
    FrameId pageId = CtlEditAutoCompletePage(ac->m_frameId);
    CtlEditAutoCompleteLook look = {};
    if (pageId)
        look = CtlEditAutoCompleteGetLook(ac->m_frameId);
    // The length bounds the walk: a last string without its terminator ends at the block's end.
    const char16_t* block = msg->block;
    // A null block counts as empty, which removes all candidates.
    const uint32_t total = block ? msg->length : 0;
    uint32_t pos = 0;
    // For "ab", terminator, "cd" with length 5, the first pass takes 2 characters and moves pos to
    // 3, the second takes 2 and moves it to 6, which ends the walk.
    while (pos < total) {
        uint32_t len = 0;
        while (pos + len < total && block[pos + len])
            ++len;
        std::u16string text(block + pos, len);
        pos += len + 1;
        // Two terminators in a row give an empty string, which is no candidate.
        if (text.empty())
            continue;
        // Covers both a string kept from the previous set and a repeat within this block. The
        // first spelling stays, even if the new one differs in case.
        if (CtlEditAutoCompleteItem* found = ac->Find(text.c_str())) {
            found->generation = newGeneration;
            continue;
        }
        auto item = std::make_unique<CtlEditAutoCompleteItem>(text.c_str(), len, newGeneration,
                                                              ac->m_nextCode++);
        // Taken before the move below, which leaves item null.
        CtlEditAutoCompleteItem* raw = item.get();
        ac->m_candidates.emplace(StrHashI(raw->text.c_str()), raw);
        ac->m_order.push_back(std::move(item));
        if (pageId)
            CtlEditAutoCompleteAddItem(pageId, look, raw);
    }
    // The map must be swept while the dropped items still exist, because the test reads the
    // generation through its raw pointers.
    for (auto it = ac->m_candidates.begin(); it != ac->m_candidates.end();) {
        if (it->second->generation != newGeneration)
            it = ac->m_candidates.erase(it);
        else
            ++it;
    }
    // Survivors move to kept in their old order. After the swap, kept holds the old vector and
    // frees the dropped items on return, so their codes are still valid for the remove messages.
    std::vector<std::unique_ptr<CtlEditAutoCompleteItem>> kept;
    for (auto& item : ac->m_order) {
        if (item->generation == newGeneration) {
            kept.push_back(std::move(item));
            continue;
        }
        if (pageId)
            CtlMsgSendValue(pageId, CTL_EDITAC_LIST_MSG_REMOVE, item->code);
    }
    ac->m_order.swap(kept);
    ac->m_generation = newGeneration;
}

// Runs when the user changes the text: closes, opens or refilters the list, then completes the
// field. Without the focus it just records the text.
static void CtlEditAutoCompleteUpdate(const FrameMsgHdr* hdr, CtlEditAutoComplete* ac) {
    const FrameId editId = hdr->frameId;
    std::u16string typed = CtlEditAutoCompleteText(editId);
    if (typed.empty() && !(hdr->styles & CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES)) {
        CtlEditAutoCompleteDestroyList(editId);
    } else if (FrameIsFocused(editId)) {
        FrameId pageId = CtlEditAutoCompletePage(editId);
        if (!pageId) {
            // Its items show as their texts finish decoding.
            CtlEditAutoCompleteCreateList(ac);
            pageId = CtlEditAutoCompletePage(editId);
        } else {
            for (const auto& item : ac->m_order) {
                FrameId itemId = CtlFrameListGetItemFrameId(pageId, item->code);
                if (!itemId)
                    continue;
                std::u16string text = CtlEditAutoCompleteItemText(itemId);
                // An item without text is left as it is; the decoded notification settles it
                // later.
                if (!text.empty())
                    CtlFrameListShowItem(pageId, item->code,
                                         CtlEditAutoCompleteMatches(text, typed) ? 1 : 0);
            }
        }
        // Completes only when the text grew, or deleting would bring the rest straight back.
        // Typing "ab" after "a" with "Abacus" shown first writes "Abacus" and selects from 2 to 6.
        // Deleting that rest leaves "ab" again, and 2 is not above 2.
        if (typed.size() > ac->m_typedText.size()) {
            FrameId firstId = 0;
            CtlFrameListFindShownItem(pageId, CTL_FRAMELIST_REL_FIRST, 0, &firstId, nullptr);
            if (firstId) {
                std::u16string text = CtlEditAutoCompleteItemText(firstId);
                if (text.size() >= typed.size()) {
                    // Setting the text by message sends no change notification, so this does not
                    // run Update again. The field also takes on the candidate's own case.
                    CtlEditSetText(editId, text.c_str());
                    CtlEditSetSelection(editId, uint32_t(text.size()), uint32_t(typed.size()));
                }
            }
        } else {
            CtlMsg86(pageId);
        }
    }
    // Stores the text as typed, not the completed one, so the next comparison measures what the
    // user entered.
    ac->m_typedText = typed;
}

// Moves the selection one shown item and copies its text into the field. With A and B shown,
// repeated Down gives A, B, the typed text, then A again; Up runs the other way.
static void CtlEditAutoCompleteStep(CtlEditAutoComplete* ac, bool forward) {
    const FrameId editId = ac->m_frameId;
    FrameId listId = FrameGetChild(editId, CHILD_CANDIDATE_LIST);
    if (!listId)
        return;
    FrameId pageId = CtlViewGetPage(listId);
    FrameId itemId = 0;
    uint32_t code = 0;
    uint32_t selected = 0;
    if (CtlFrameListGetSelection(pageId, &selected)) {
        CtlFrameListFindShownItem(pageId,
                                  forward ? CTL_FRAMELIST_REL_AFTER : CTL_FRAMELIST_REL_BEFORE,
                                  selected, &itemId, &code);
        // Past the last item in this direction the selection is dropped and the typed text
        // returns, so the next press starts from an end of the list.
        if (!itemId) {
            CtlMsg86(pageId);
            CtlEditSetText(editId, ac->m_typedText.c_str());
            return;
        }
    } else {
        CtlFrameListFindShownItem(
            pageId, forward ? CTL_FRAMELIST_REL_FIRST : CTL_FRAMELIST_REL_LAST, 0, &itemId, &code);
        if (!itemId)
            return;
    }
    CtlMsgSendValue(pageId, CTL_EDITAC_LIST_MSG_SELECT, code);
    CtlEditSetText(editId, CtlEditAutoCompleteItemText(itemId).c_str());
    if (CtlFrameListGetSelection(pageId, &selected)) {
        // The item's rectangle comes in root coordinates; the view wants it in its page's.
        RectF rect;
        CtlFrameListGetItemRect(pageId, selected, &rect);
        RectF page = FrameGetClientRect(pageId);
        // An item at y 130 to 150 on a page starting at y 100 becomes 30 to 50.
        rect = {rect.x0 - page.x0, rect.y0 - page.y0, rect.x1 - page.x0, rect.y1 - page.y0};
        CtlViewShowRect(listId, &rect);
    }
}

// The page wraps an item's notification in its own: p1 of the outer one points to the inner, whose
// childCode is the candidate's code and childId the item's frame.
static void CtlEditAutoCompleteListNotify(CtlEditAutoComplete* ac, const FrameNotify* notify) {
    if (notify->childCode != CHILD_CANDIDATE_LIST || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto* item = reinterpret_cast<const FrameNotify*>(notify->p1);
    ASSERT(item);
    const FrameId editId = ac->m_frameId;
    if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATE) {
        // Copied out first, because destroying the list takes the item's frame with it.
        std::u16string text = CtlEditAutoCompleteItemText(item->childId);
        CtlEditSetText(editId, text.c_str());
        // Cursor at the end and the other bound at 0 select the whole text, so further typing
        // replaces it.
        CtlEditSetSelection(editId, uint32_t(text.size()), 0);
        CtlEditAutoCompleteDestroyList(editId);
    } else if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED && item->p1 == 0) {
        FrameId pageId = CtlEditAutoCompletePage(editId);
        if (!pageId)
            return;
        // The sort at creation could not count on this text, so the item is put in order now that
        // it is known.
        CtlMsgSendValue(pageId, CTL_EDITAC_LIST_MSG_PLACE, item->childCode);
        std::u16string text = CtlEditAutoCompleteItemText(item->childId);
        CtlFrameListShowItem(
            pageId, item->childCode,
            CtlEditAutoCompleteMatches(text, CtlEditAutoCompleteText(editId)) ? 1 : 0);
    }
}

// Puts the list on the low-y side of the edit, or on the far side when it would pass y 0. An edit
// at y 30, 20 high, with a list 100 high and default look: 30 - 100 is -70, so the list goes to 30
// + 20 = 50.
static void CtlEditAutoCompletePlace(FrameId editId) {
    FrameId listId = FrameGetChild(editId, CHILD_CANDIDATE_LIST);
    if (!listId)
        return;
    CtlEditAutoCompleteLook look = CtlEditAutoCompleteGetLook(editId);
    RectF edit = FrameGetFrameRect(editId);
    const float editW = edit.x1 - edit.x0;
    const float editH = edit.y1 - edit.y0;
    // Clamped at 0 because a deriving class's offset or adjustment may exceed the edit's width.
    const float width = std::max(0.0f, editW - look.offsetX + look.widthAdjust);
    const Vector2 max = {width, look.maxHeight};
    const float height = FrameGetIdealSize(listId, &max).y;
    float x = edit.x0 + look.offsetX;
    float y = edit.y0 + look.offsetY - height;
    if (y < 0.0f)
        y = edit.y0 + editH + look.gapAbove;
    // Positions are given relative to the edit's client rectangle.
    RectF client = FrameGetClientRect(editId);
    const Vector2 pos = {x - client.x0, y - client.y0};
    const Vector2 size = {width, height};
    FrameSetRect(listId, &pos, &size);
}

// Handles what the completion needs and passes the rest to the plain edit. Cases that break also
// reach the base, while those returning 0 stop here.
uint32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CtlEditAutoComplete>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t token = static_cast<const FrameMsgKey*>(payload)->token;
            // Both keys are consumed even with no list open, so the base edit does not see them.
            if (token == KEY_DOWN || token == KEY_UP) {
                CtlEditAutoCompleteStep(CtlEditAutoCompleteGet(hdr), token == KEY_DOWN);
                return 0;
            }
            break;
        }
        // Losing the focus closes the list. Gaining it opens one just under the show-all style;
        // otherwise the list waits for a change of the text.
        case FRAME_MSG_FOCUS:
            if (!FrameMsgValue(payload))
                CtlEditAutoCompleteDestroyList(hdr->frameId);
            else if ((hdr->styles & CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES) &&
                     !FrameGetChild(hdr->frameId, CHILD_CANDIDATE_LIST))
                CtlEditAutoCompleteCreateList(CtlEditAutoCompleteGet(hdr));
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            CtlEditAutoCompleteListNotify(CtlEditAutoCompleteGet(hdr),
                                          static_cast<const FrameNotify*>(payload));
            break;
        // The field is completed before the base gets the notification, so whatever it does next
        // finds the completed text.
        case FRAME_MSG_NOTIFY:
            if (static_cast<const FrameNotify*>(payload)->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                CtlEditAutoCompleteUpdate(hdr, CtlEditAutoCompleteGet(hdr));
            break;
        case FRAME_MSG_LAYOUT:
            CtlEditAutoCompletePlace(hdr->frameId);
            break;
        case CTL_EDITAC_MSG_SET_STRINGS:
            ASSERT(payload);
            CtlEditAutoCompleteSetStringsInt(
                CtlEditAutoCompleteGet(hdr),
                static_cast<const CtlEditAutoCompleteStrings*>(payload));
            return 0;
        // Answering without touching out keeps the defaults; a deriving class changes the look by
        // handling this message ahead of this proc.
        case CTL_EDITAC_MSG_LOOK:
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The handler copies the strings it keeps, so the block need not outlive the call.
void CtlEditAutoCompleteSetStrings(FrameId frameId, const char16_t* block, uint32_t length) {
    CtlEditAutoCompleteStrings msg = {block, 0, length};
    FrameMsgSend(frameId, CTL_EDITAC_MSG_SET_STRINGS, &msg, nullptr);
}
