// qv/ui/char/CharOrder.cpp: the character select's slot list and its three orders.
// The saved order ("SlotOrder") is a byte string packed two bytes to a wide character, low byte
// first and ended by a zero byte: byte k is 1 + the slot of the k-th character in name order. It
// is read from the preference file, so any byte may be wrong: a repeated or out-of-range slot is
// dropped, the characters without one take the free slots in name order, and the repair is saved.
#include "qv/ui/char/CharOrder.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"
#include "qv/ui/char/CharSummary.h"

namespace {

// Store product 1 buys character slots beyond the two every account has.
constexpr uint32_t CHAR_ORDER_SLOT_PRODUCT = 1;
constexpr uint32_t CHAR_ORDER_FREE_SLOTS = 2;

bool CharOrderNameLess(const CharSelectSlot& a, const CharSelectSlot& b) {
    return StrCmp(a.characterInfo.name, b.characterInfo.name, GC_NAME_CHARS) < 0;
}

bool CharOrderHasName(const CharSelectSlot& slot) {
    return slot.characterInfo.name[0] != 0;
}

// The sort-by-type key: named first, then readable summaries, then PvP characters, then names.
struct CharOrderTypeKey {
    uint32_t unnamed;
    uint32_t invalid;
    uint32_t notPvp;
    const CharSelectSlot* slot;
};

CharOrderTypeKey CharOrderGetTypeKey(const CharSelectSlot& slot) {
    CharSummary summary;
    const GcCharacterEntry& entry = slot.characterInfo;
    const bool valid = CharSummaryDecodeValid(&summary, entry.summaryBytes, entry.summary);
    return {CharOrderHasName(slot) ? 0u : 1u, valid ? 0u : 1u, valid && summary.isPvp ? 0u : 1u,
            &slot};
}

bool CharOrderTypeLess(const CharOrderTypeKey& a, const CharOrderTypeKey& b) {
    if (a.unnamed != b.unnamed)
        return a.unnamed < b.unnamed;
    if (a.invalid != b.invalid)
        return a.invalid < b.invalid;
    if (a.notPvp != b.notPvp)
        return a.notPvp < b.notPvp;
    return CharOrderNameLess(*a.slot, *b.slot);
}

void CharOrderSortByType(TArray<CharSelectSlot>* list) {
    std::vector<CharOrderTypeKey> keys;
    keys.reserve(list->Count());
    for (const CharSelectSlot& slot : *list)
        keys.push_back(CharOrderGetTypeKey(slot));
    std::stable_sort(keys.begin(), keys.end(), CharOrderTypeLess);
    TArray<CharSelectSlot> sorted;
    sorted.SetCount(list->Count());
    for (uint32_t i = 0; i < list->Count(); ++i)
        sorted[i] = *keys[i].slot;
    *list = std::move(sorted);
}

// The saved order's bytes up to its zero byte.
std::vector<uint8_t> CharOrderReadSaved() {
    std::vector<uint8_t> bytes;
    const char16_t* saved = PrefGetString(PREF_STRING_SLOT_ORDER);
    for (uint32_t i = 0; saved && i < PREF_STRING_CHARS; ++i) {
        const uint8_t low = uint8_t(saved[i]);
        const uint8_t high = uint8_t(saved[i] >> 8);
        if (!low)
            break;
        bytes.push_back(low);
        if (!high)
            break;
        bytes.push_back(high);
    }
    return bytes;
}

}   // namespace

uint32_t CharSelectGetSlotCount() {
    return GcGetProductCount(CHAR_ORDER_SLOT_PRODUCT) + CHAR_ORDER_FREE_SLOTS;
}

void CharSelectBuildList(TArray<CharSelectSlot>* list, uint32_t* charCount, uint32_t* slotCount) {
    ASSERT(list);
    uint32_t count = 0;
    GcCharacterEntry entry;
    for (uint32_t i = 0; GcGetCharacter(i, &entry); ++i) {
        if (entry.state)
            continue;   // hidden from the list (a character being deleted, say)
        list->Add({-1, entry});
        ++count;
    }
    const uint32_t slots = CharSelectGetSlotCount();
    if (charCount)
        *charCount = count;
    if (slotCount)
        *slotCount = slots;
    if (list->Count() > 1)
        std::stable_sort(list->begin(), list->end(), CharOrderNameLess);
    while (list->Count() < slots)
        list->Add({-1, {}});
}

bool CharSelectApplySavedOrder(TArray<CharSelectSlot>* list) {
    ASSERT(list);
    const uint32_t n = list->Count();
    const std::vector<uint8_t> saved = CharOrderReadSaved();
    const uint32_t used = std::min(uint32_t(saved.size()), n);
    std::vector<bool> taken(n, false);
    bool fault = false;
    for (uint32_t k = 0; k < used; ++k) {
        const int32_t position = int32_t(int8_t(saved[k])) - 1;
        if (position >= 0 && uint32_t(position) < n && !taken[position]) {
            (*list)[k].index = position;
            taken[position] = true;
        } else {
            fault = true;
        }
    }
    // The rest take the free positions in list order; there are exactly as many as records left.
    uint32_t next = 0;
    for (CharSelectSlot& slot : *list) {
        if (slot.index != -1)
            continue;
        while (next < n && taken[next])
            ++next;
        ASSERT(next < n);
        slot.index = int32_t(next++);
    }
    return !fault;
}

void CharSelectSaveOrder(const TArray<CharSelectSlot>& list) {
    const uint32_t n = list.Count();
    std::vector<uint8_t> bytes((n + 3) & ~1u, 0);   // n + 2 rounded up: room for the zero end
    for (uint32_t slotIndex = 0; slotIndex < n && CharOrderHasName(list[slotIndex]); ++slotIndex) {
        ASSERT_TEXT(list[slotIndex].index >= 0 && uint32_t(list[slotIndex].index) <= n,
                    "characterList[slotIndex].index <= characterList.Count()");
        bytes[slotIndex] = uint8_t(list[slotIndex].index + 1);
    }
    std::vector<char16_t> text(bytes.size() / 2 + 1, 0);
    for (size_t i = 0; i < bytes.size() / 2; ++i)
        text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    PrefSetString(PREF_STRING_SLOT_ORDER, text.data());
}

void CharSelectOrderList(uint32_t sortOrder, TArray<CharSelectSlot>* list) {
    ASSERT(list);
    switch (sortOrder) {
        case CHAR_SORT_BY_NAME:
            return;
        case CHAR_SORT_BY_TYPE:
            CharOrderSortByType(list);
            return;
        default:
            if (!CharSelectApplySavedOrder(list))
                CharSelectSaveOrder(*list);
            std::stable_sort(list->begin(), list->end(),
                             [](const CharSelectSlot& a, const CharSelectSlot& b) {
                                 return uint32_t(a.index) < uint32_t(b.index);
                             });
            return;
    }
}

void CharSelectRemoveFromSavedOrder(const char16_t* name) {
    ASSERT(name);
    TArray<CharSelectSlot> list;
    CharSelectSlot deleted = {-1, {}};
    StrCopy(deleted.characterInfo.name, name, GC_NAME_CHARS);
    list.Add(deleted);
    CharSelectBuildList(&list, nullptr, nullptr);
    (void)CharSelectApplySavedOrder(&list);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (!StrCmp(list[i].characterInfo.name, name, GC_NAME_CHARS)) {
            list.Delete(i);
            break;
        }
    }
    CharSelectSaveOrder(list);
}
