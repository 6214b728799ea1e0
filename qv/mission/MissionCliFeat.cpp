// Feat records: lists of texts that the server sends on request, entry by entry, and that serve
// further requests for a minute. Main event context thread only.
#include "base/rtl/Str.h"
#include "qv/mission/MissionCliInt.h"

namespace {

// The first key goes above the low 16 bits and the second is or-ed in as it is: 2 and 5 give
// 0x20005. Two pairs cannot share a record as long as both keys stay below 0x10000.
uint32_t FeatKey(uint32_t firstKey, uint32_t secondKey) {
    return firstKey << 16 | secondKey;
}

// A lookup only, it creates no record. The pointer survives later insertions, as unordered_map
// does not move its elements.
MissionFeatRecord* FeatFind(uint32_t firstKey, uint32_t secondKey) {
    auto& records = MissionCliCtx().feats.records;
    auto it = records.find(FeatKey(firstKey, secondKey));
    return it == records.end() ? nullptr : &it->second;
}

void FeatBroadcastReady(uint32_t firstKey, uint32_t secondKey) {
    MissionSend<UI_MSG_MISSION_FEAT_READY>(MissionFacet(), {firstKey, secondKey});
}

}   // namespace

// The entry's texts are copied into one buffer of its own: the main text, then each sub-text.
void MissionFeatAdd(const MissionFeatEntry& in, const char16_t* const* subTexts) {
    const uint32_t key = FeatKey(in.firstKey, in.secondKey);
    // A new record starts zeroed, so its replyTime of 0 marks it as not answered yet.
    auto [it, created] = MissionCliCtx().feats.records.try_emplace(key);
    MissionFeatRecord& record = it->second;
    if (created) {
        record.key = key;
        record.firstKey = in.firstKey;
        record.secondKey = in.secondKey;
    } else if (record.complete) {
        record.entries.clear();   // a new answer begins
        record.complete = 0;
    }
    auto entry = std::make_unique<MissionFeatEntry>();
    entry->firstKey = in.firstKey;
    entry->value = in.value;
    entry->secondKey = in.secondKey;
    entry->index = in.index;
    entry->value2 = in.value2;
    entry->subTextCount =
        in.subTextCount < MISSION_FEAT_SUB_TEXTS ? in.subTextCount : MISSION_FEAT_SUB_TEXTS;
    // Offsets and not pointers, because the buffer may move while it grows past the reserved
    // estimate. The pointers are taken only after the last append: "ab" with one sub-text "c"
    // gives a, b, 0, c, 0 and the offsets 0 and 3.
    std::vector<size_t> offsets;
    entry->buffer.reserve(entry->subTextCount * 20 + 32);
    auto append = [&](const char16_t* text) {
        offsets.push_back(entry->buffer.size());
        for (const char16_t* c = text; *c; ++c)
            entry->buffer.push_back(*c);
        entry->buffer.push_back(0);
    };
    append(in.text ? in.text : u"");
    for (uint32_t i = 0; i < entry->subTextCount; ++i)
        append(subTexts[i] ? subTexts[i] : u"");
    entry->text = entry->buffer.data() + offsets[0];
    for (uint32_t i = 0; i < MISSION_FEAT_SUB_TEXTS; ++i)
        entry->subTexts[i] =
            i < entry->subTextCount ? entry->buffer.data() + offsets[i + 1] : nullptr;
    // Entries may arrive in any order: index 4 in an empty record makes five slots, the first four
    // null. An index sent twice replaces the earlier entry.
    if (record.entries.size() <= in.index)
        record.entries.resize(in.index + 1);
    record.entries[in.index] = std::move(entry);
}

void MissionFeatComplete(uint32_t firstKey, uint32_t secondKey) {
    MissionFeatRecord* record = FeatFind(firstKey, secondKey);
    // A pair for which no entry ever came has no record, and its completion ends here without a
    // broadcast.
    if (!record)
        return;
    if (record->complete)
        record->entries.clear();   // no entry came since: the new answer is empty
    record->complete = 1;
    record->replyTime = MissionFacet().Now();
    FeatBroadcastReady(firstKey, secondKey);
}

void MissionCliFeatRequest(uint32_t firstKey, uint32_t secondKey) {
    const MissionFeatRecord* record = FeatFind(firstKey, secondKey);
    // The unsigned difference stays right when the millisecond counter wraps: 0x10 less 0xFFFFFFF0
    // is 32 ms.
    if (record && record->replyTime &&
        MissionFacet().Now() - record->replyTime < MISSION_FEAT_REPLY_MS) {
        FeatBroadcastReady(firstKey, secondKey);
        return;
    }
    const uint32_t command[] = {MISSION_CMD_FEAT_REQUEST, firstKey, secondKey};
    MissionFacet().Send(command, sizeof command);
}

const MissionFeatEntry* MissionCliFeatGetEntry(uint32_t firstKey, uint32_t secondKey,
                                               uint32_t index) {
    const MissionFeatRecord* record = FeatFind(firstKey, secondKey);
    if (!record || index >= record->entries.size())
        return nullptr;
    // Null for a gap too. The record keeps ownership, so the pointer lasts until that index is
    // replaced or the next answer clears the list.
    return record->entries[index].get();
}
