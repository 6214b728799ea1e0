// qv/ui/char/CharSelectPendingStub.cpp: least forms of the info panel, sort control, slot order,
// offer panel, card carousel, character summary and character model that the character select
// uses; each records its calls (platform/stub/Stub.h). They go when the real ones join the tree.
#include <algorithm>

#include "base/rtl/Str.h"
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharSelectPending.h"
#include "qv/ui/char/CharSummary.h"

// Records the create message as "create" and messages from 70 up to but not including 0x10000000
// by number, then hands every message to the base, whose result it returns. A broadcast such as
// UI_MSG_CHAR_SELECT_OFFER (0x1000017F) lies above the range and leaves no record. A proc that
// answers a message itself must return before it gets here.
static uint32_t CharSelectStubCall(const char* name, const FrameMsgHdr* hdr, void* payload,
                                   void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create");
    else if (hdr->msgId >= 70 && hdr->msgId < 0x10000000)
        StubRecordf(name, "%u", hdr->msgId);
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CharSelectInfoProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE && payload) {
        // The create payload starts with the pointer given as create parameter, hence the extra
        // dereference to reach the name.
        const auto* name = static_cast<const char16_t*>(*static_cast<void**>(payload));
        StubRecordf("CharSelectInfoProc", "create %s", StubText(name).c_str());
        return FrameMsgCallBase(hdr, payload, out);
    }
    // Answered here and not through CharSelectStubCall, so the call leaves one record that carries
    // the name as well as the number.
    if (hdr->msgId == 75) {
        StubRecordf("CharSelectInfoProc", "75 %s",
                    StubText(static_cast<const char16_t*>(payload)).c_str());
        return 0;
    }
    return CharSelectStubCall("CharSelectInfoProc", hdr, payload, out);
}

uint32_t CharSelectInfoBackProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CharSelectSortProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CharSelectStubCall("CharSelectSortProc", hdr, payload, out);
}

uint32_t CharSelectOfferProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == 70) {
        StubRecordf("CharSelectOfferProc", "70 %#x", FrameMsgValue(payload));
        return 0;
    }
    return CharSelectStubCall("CharSelectOfferProc", hdr, payload, out);
}

// Rebuilds the list from nothing: characters whose state is 0, sorted by name, then zero entries
// up to the slot count. With a product count of 2 there are 4 slots, so 3 characters are followed
// by one empty slot. With 5 characters nothing is added and the list is longer than slotCount, so
// callers can't take the two as equal.
void CharSelectBuildList(TArray<CharSelectSlot>* list, uint32_t* charCount, uint32_t* slotCount) {
    list->SetCount(0);
    GcCharacterEntry entry;
    for (uint32_t i = 0; GcGetCharacter(i, &entry); ++i) {
        if (!entry.state)
            list->Add({-1, entry});
    }
    *charCount = list->Count();
    *slotCount = GcGetProductCount(1) + 2;
    // Sorts before the empty slots are added, since their empty names would otherwise take part in
    // the sort and not stay at the end.
    std::sort(list->begin(), list->end(), [](const CharSelectSlot& a, const CharSelectSlot& b) {
        return StrCmp(a.entry.name, b.entry.name, GC_NAME_CHARS) < 0;
    });
    while (list->Count() < *slotCount)
        list->Add({-1, {}});
}

// Only records the call: the list keeps the name order that CharSelectBuildList gave it, whatever
// the sort order.
void CharSelectOrderList(uint32_t sortOrder, TArray<CharSelectSlot>* list) {
    StubRecordf("CharSelectOrderList", "%u %u", sortOrder, list->Count());
}

void CharSelectRemoveFromSavedOrder(const char16_t* name) {
    StubRecordf("CharSelectRemoveFromSavedOrder", "%s", StubText(name).c_str());
}

// The carousel keeps its card count and selection in its instance slot.
namespace {
struct StubCarousel {
    uint32_t cards;
    int32_t selected;
};
}   // namespace

// Allocates its state on create, frees it on destroy and answers the carousel messages from it. It
// raises no UI_CARDSELECT_NOTIFY_SELECT, so selecting a card by message reaches the selector as
// state only.
uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (!hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    auto* carousel = static_cast<StubCarousel*>(*hdr->param);
    // Before create and after destroy the slot is null. Those messages go to the base, which lets
    // the cases below use carousel unchecked.
    if (!carousel && hdr->msgId != FRAME_MSG_CREATE)
        return FrameMsgCallBase(hdr, payload, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            *hdr->param = new StubCarousel{0, -1};
            StubRecordf("UiCardSelectProc", "create");
            return 0;
        case FRAME_MSG_DESTROY:
            delete carousel;
            *hdr->param = nullptr;
            return FrameMsgCallBase(hdr, payload, out);
        case UI_CARDSELECT_MSG_ADD_CARD:
            // The record holds the count after the addition, so the first card gives "70 1".
            // Material and texture coordinates are ignored.
            ++carousel->cards;
            StubRecordf("UiCardSelectProc", "70 %u", carousel->cards);
            return 0;
        case UI_CARDSELECT_MSG_CLEAR:
            carousel->cards = 0;
            // The old index would refer to a card that is gone.
            carousel->selected = -1;
            StubRecordf("UiCardSelectProc", "71");
            return 0;
        case UI_CARDSELECT_MSG_GET_SELECTED:
            *static_cast<int32_t*>(out) = carousel->selected;
            return 0;
        // Every index counts as visible, so the selector tries a portrait for each card that holds
        // a character.
        case UI_CARDSELECT_MSG_IS_VISIBLE:
            *static_cast<uint32_t*>(out) = 1;
            return 0;
        case UI_CARDSELECT_MSG_RESTART_FADE:
            StubRecordf("UiCardSelectProc", "76");
            return 0;
        case UI_CARDSELECT_MSG_SELECT:
            // The selector sends uint32_t(-1) for no selection; the cast turns it back into -1,
            // recorded as "77 -1".
            carousel->selected = int32_t(FrameMsgValue(payload));
            StubRecordf("UiCardSelectProc", "77 %d", carousel->selected);
            return 0;
        case UI_CARDSELECT_MSG_SET_MATERIAL: {
            const auto* msg = static_cast<const UiCardSelectMsgSetMaterial*>(payload);
            StubRecordf("UiCardSelectProc", "78 %u", msg->index);
            return 0;
        }
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

// Character summary: the codec does the work.
void CharSummary::Init() {
    appearance = 0;
    chapter = 1;
    for (uint32_t& word : location)
        word = 0;
    items.SetCount(0);
    level = 0;
    mapId = 0;
    tag = CHAR_SUMMARY_DEFAULT_TAG;
    isPvp = 0;
    secondary = 0;
    statsFlag = 0;
}

// Takes only appearance, chapter and mapId from the unpacked record; the other fields keep what
// they held. The codec writes outOfDate, which is passed through untouched.
bool CharSummary::Decode(uint32_t bytes, const uint8_t* data, uint32_t* outOfDate) {
    CharSummaryData unpacked{};
    if (!MissionCliCharSummaryUnpack(bytes, data, &unpacked, outOfDate)) {
        // Clears the map on failure so that a summary object used twice does not keep the place of
        // the earlier record.
        mapId = 0;
        return false;
    }
    appearance = unpacked.word0;
    chapter = unpacked.nibble1;
    mapId = unpacked.word16;
    return true;
}

// Character model: a counted shell without a composite.
static CharSelectModel* s_activeModel;

CharSelectModel::CharSelectModel() {
    StubRecord("CharSelectModel");
}

CharSelectModel::~CharSelectModel() {
    StubRecord("~CharSelectModel");
    // Keeps CharSelectModelGetActive from returning a pointer to a destroyed model.
    if (s_activeModel == this)
        s_activeModel = nullptr;
}

void CharSelectModel::AddRef() {
    ++m_refCount;
}

void CharSelectModel::Release() {
    // The last release destroys the object, so neither this method nor the caller may touch it
    // afterwards.
    if (--m_refCount == 0)
        delete this;
}

uint32_t CharSelectModel::SetAppearance(uint32_t value) {
    appearance = value;
    StubRecordf("CharSelectModel::SetAppearance", "%#x", value);
    return 0;
}

void CharSelectModel::GetModels(TArray<HGrModel>* list) const {
    (void)list;
}

void CharSelectModel::GetLinkPointPositions(uint32_t linkPointId, TArray<Vector3>* positions,
                                            TArray<Vector3>* vectors) const {
    (void)linkPointId;
    (void)positions;
    (void)vectors;
}

CharSelectModel* CharSelectModelGetActive() {
    return s_activeModel;
}
