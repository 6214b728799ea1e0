// qv/ui/char/CharSummary.cpp: the unpacked character summary over the mission client's codec.
// Summary bytes come from the authentication server: the codec checks them, and a record that
// fails leaves the place fields at their defaults so that no screen shows a stale location.
#include "qv/ui/char/CharSummary.h"

#include "base/rtl/Assert.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"

static_assert(NET_CHARACTER_SUMMARY_MAX == CHAR_SUMMARY_MAX_BYTES);

namespace {

// Bytes of the appearance-only record that the server sends before a character was ever played.
constexpr uint32_t CHAR_SUMMARY_APPEARANCE_ONLY_BYTES = 8;
// Maps whose place a summary does not keep (a guild hall, say): the previous place stays.
constexpr uint32_t CHAR_SUMMARY_MAP_KEEPS_PLACE = 0x400;

uint32_t GetU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t CharSummaryTableMapFlags(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->flags;
}

FCharSummaryMapFlags s_mapFlags = CharSummaryTableMapFlags;   // main context thread only

}   // namespace

bool CharSummaryDecodeValid(CharSummary* summary, uint32_t bytes, const uint8_t* data) {
    ASSERT(summary);
    uint32_t outOfDate = 0;
    return summary->Decode(bytes, data, &outOfDate) && !outOfDate;
}

void CharSummarySetMapFlagsReader(FCharSummaryMapFlags reader) {
    s_mapFlags = reader ? reader : CharSummaryTableMapFlags;
}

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

bool CharSummary::Decode(uint32_t bytes, const uint8_t* data, uint32_t* outOfDate) {
    if (outOfDate)
        *outOfDate = 0;
    if (bytes == CHAR_SUMMARY_APPEARANCE_ONLY_BYTES || (bytes == 1 && data[0] == 0)) {
        appearance = bytes == 1 ? 0 : GetU32(data);
        mapId = 0;
        tag = CHAR_SUMMARY_DEFAULT_TAG;
        for (uint32_t& word : location)
            word = 0;
        return true;
    }
    CharSummaryData record;
    if (!MissionCliCharSummaryUnpack(bytes, data, &record, outOfDate)) {
        appearance = 0;
        chapter = 1;
        level = 0;
        mapId = 0;
        tag = CHAR_SUMMARY_DEFAULT_TAG;
        secondary = 0;
        for (uint32_t& word : location)
            word = 0;
        return false;
    }
    appearance = record.word0;
    chapter = record.nibble1;
    for (uint32_t i = 0; i < 4; ++i)
        location[i] = record.words[i];
    items.SetCount(record.componentCount);
    for (uint32_t i = 0; i < record.componentCount; ++i)
        items[i] = {record.compositeId[i], record.color[i], record.extra[i]};
    level = record.bits5;
    mapId = record.word16;
    tag = record.word32;
    isPvp = record.flagA;
    secondary = record.nibble4;
    statsFlag = record.flagB;
    return true;
}

void CharSummary::Encode(TArray<uint8_t>* out) const {
    ASSERT(out);
    ASSERT(items.Count() <= CHAR_SUMMARY_COMPONENTS);   // Update never stores more
    CharSummaryData record = {};
    record.word0 = appearance;
    record.nibble1 = chapter;
    for (uint32_t i = 0; i < 4; ++i)
        record.words[i] = location[i];
    record.componentCount = items.Count();
    for (uint32_t i = 0; i < items.Count(); ++i) {
        record.compositeId[i] = items[i].compositeId;
        record.color[i] = items[i].color;
        record.extra[i] = items[i].flags;
    }
    record.bits5 = level;
    record.word16 = mapId;
    record.word32 = tag;
    record.flagA = isPvp;
    record.nibble4 = secondary;
    record.flagB = statsFlag;
    MissionCliCharSummaryPack(record, out);
}

bool CharSummary::Update(uint32_t newIsPvp, uint32_t locationValid, uint32_t newMapId,
                         uint32_t newTag, const uint32_t newLocation[4], uint32_t newAppearance,
                         uint32_t newChapter, uint32_t itemCount, const uint32_t* compositeIds,
                         const uint32_t* colors, const uint32_t* itemFlags, uint32_t newSecondary,
                         uint32_t newLevel, uint32_t newStatsFlag) {
    ASSERT(newLocation);
    // The record holds at most what the summary bytes can carry.
    ASSERT(itemCount <= CHAR_SUMMARY_COMPONENTS);
    ASSERT(!itemCount || (compositeIds && colors && itemFlags));

    bool same = newIsPvp == isPvp && newAppearance == appearance && newLevel == level &&
                newChapter == chapter && newSecondary == secondary && itemCount == items.Count();
    if (same && locationValid) {
        same = newMapId == mapId && newTag == tag;
        for (uint32_t i = 0; same && i < 4; ++i)
            same = newLocation[i] == location[i];
    }
    for (uint32_t i = 0; same && i < itemCount; ++i) {
        same = items[i].compositeId == compositeIds[i] && items[i].color == colors[i] &&
               items[i].flags == itemFlags[i];
    }
    if (same)
        return false;

    if (locationValid &&
        (newMapId >= MISSIONS || !(s_mapFlags(newMapId) & CHAR_SUMMARY_MAP_KEEPS_PLACE))) {
        for (uint32_t i = 0; i < 4; ++i)
            location[i] = newLocation[i];
        mapId = newMapId;
        tag = newTag;
    }
    appearance = newAppearance;
    level = newLevel;
    secondary = newSecondary;
    // PvP characters belong to no campaign; the stored 0 keeps differing from a live 1, so every
    // later update of such a character is uploaded again.
    chapter = newIsPvp && newChapter == 1 ? 0 : newChapter;
    isPvp = newIsPvp;
    statsFlag = newStatsFlag;
    items.SetCount(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i] = {compositeIds[i], colors[i], itemFlags[i]};
    return true;
}

bool CharSummary::GetItem(uint32_t index, uint32_t* compositeId, uint32_t* color,
                          uint32_t* flags) const {
    ASSERT(compositeId);
    ASSERT(color);
    if (index >= items.Count()) {
        *compositeId = 0;
        *color = 0;
        if (flags)
            *flags = 0;
        return false;
    }
    *compositeId = items[index].compositeId;
    *color = items[index].color;
    if (flags)
        *flags = items[index].flags;
    return true;
}

uint32_t CharSummary::GetPrimaryProfession() const {
    return CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance);
}

bool CharSummary::HasLocation() const {
    return location[0] || location[1] || location[2] || location[3];
}
