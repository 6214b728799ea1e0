// qv/char/cli/CharCliFacets.h: what the character client keeps for the quest log, the world map
// and the compass (quests, the mission list, map markers, map bit sets, the explored map), the
// controlled player's statistics, faction points, titles and visibility flags, morale, pets,
// professions, the observer and the score history. Main context thread; records and texts that
// the getters hand out stay valid until the next server message or reset.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/char/cli/CharCli.h"

// ---- Quest log ----
constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr uint32_t CHAR_CHALLENGE_FLAG_MARKER_SET = 2;
constexpr uint32_t CHAR_QUEST_ENUM_END = 0xFFFFFFFF;

// A place on the map; {+inf, +inf, 0, 0} is none.
struct CharCliMarkerPos {
    float x, y;
    uint32_t plane, extra;
};

struct CharCliQuestTexts {
    const char16_t* name;
    const char16_t* second;
    uint32_t flags;
};
struct CharCliQuestDescription {
    const char16_t* description;
    const char16_t* second;
    const char16_t* third;
    uint32_t value;
};
struct CharCliMissionEntry {
    const char16_t* text;
    uint32_t flags;
};

// *iterator starts at 0; returns the next quest id, CHAR_QUEST_ENUM_END after the last.
uint32_t CharCliQuestEnum(uint32_t* iterator);
void CharCliQuestGetTexts(uint32_t questId, CharCliQuestTexts* out);   // the quest exists
uint32_t CharCliQuestGetDescription(uint32_t questId, CharCliQuestDescription* out);
// 1 with the active quest's id, marker and map when it is in the log, else 0, no marker and no
// map. Each output may be null.
uint32_t CharCliQuestGetActive(uint32_t* questId, CharCliMarkerPos* marker, uint32_t* mapId);
const std::vector<uint32_t>& CharCliGetQuestDoneBits();
// Commands about the quest log: abandon and challenge-request a quest that is in the log, clear
// the active quest (its id becomes 0xFFFFFFFF) or make a quest the active one.
void CharCliQuestAbandon(uint32_t questId);
void CharCliQuestChallengeRequest(uint32_t questId);
void CharCliQuestClearActive();
void CharCliQuestSetActive(uint32_t questId);
uint32_t CharCliMissionQuestEnum(uint32_t* iterator);
void CharCliMissionGet(uint32_t id, CharCliMissionEntry* out);   // the id is in the list

// ---- Map markers, map bits and the explored map ----
// Marker ids, like title and tier indexes, are refused from 65536 up.
constexpr uint32_t CHAR_MARKER_ID_LIMIT = 0x10000;
struct CharCliMarker {
    uint32_t markerId;
    float x, y;
    uint32_t plane, extra;
    uint32_t a, b, c;
    const char16_t* text;
};
uint32_t CharCliMarkerEnum(uint32_t* iterator, CharCliMarker* out);
uint32_t CharCliMarkerGet(uint32_t markerId, CharCliMarker* out);
// A map's two status bits in the first and the second pair: first array's bit * 2 + second's.
uint32_t CharCliMapTestBits(uint32_t mapId);
uint32_t CharCliMapTestBitsAlt(uint32_t mapId);
const std::vector<uint32_t>& CharCliGetMapBits();
const std::vector<uint32_t>& CharCliGetMapBits2();
const std::vector<uint32_t>& CharCliGetMapBitsAlt();
const std::vector<uint32_t>& CharCliGetMapBitsAlt2();
const std::vector<uint32_t>& CharCliGetBitArray5();
const std::vector<uint32_t>& CharCliGetBitArray6();
// The explored map: dims[0] columns (a multiple of 32) by dims[1] rows; cell (x, y) is bit
// x + y * dims[0], least significant first in each word.
const uint32_t* CharCliGetExploredDims();
const std::vector<uint32_t>& CharCliGetExploredBits();
void CharCliGetServerMarker(CharCliMarkerPos* out);

// ---- Statistics, faction points, titles and visibility flags ----
constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_STATS_VIS = 8;
constexpr uint32_t CHAR_TITLE_LIMIT = 0x10000;
constexpr uint32_t CHAR_TITLE_WORDS = 8;
constexpr uint32_t CHAR_TITLE_ENUM_END = 0xFFFFFFFF;

struct CharCliTitle {
    uint32_t words[CHAR_TITLE_WORDS];   // word 1: the track value, 0 when not held
    const char16_t* firstText;          // null when absent
    const char16_t* secondText;
};
struct CharCliTitleTier {
    uint32_t flags;   // bit 0: the rank is shown in tenths
    uint32_t rank;
    const char16_t* text;
};

uint32_t CharCliGetStat(uint32_t stat);   // stat < CHAR_STATS
// 4 when statistics 1 and 3 are equal, 1 when 3 is greater, 0 when 1 is.
uint32_t CharCliFactionCompare();
uint32_t CharCliGetFactionPoints0();
uint32_t CharCliGetFactionPoints1();
uint32_t CharCliGetFactionPoints2();
uint32_t CharCliGetFactionPoints3();
// CharCliTestVisibility (bit < CHAR_STATS_VIS) and CharCliGetEquipFlags are in CharCli.h.
uint32_t CharCliTitleEnum(uint32_t* iterator);
CharCliTitle CharCliTitleGet(uint32_t index);   // index inside the array
const char16_t* CharCliTitleGetFirstText(uint32_t index);
const char16_t* CharCliTitleGetSecondText(uint32_t index);
uint32_t CharCliTitleGetValue(uint32_t index);
CharCliTitleTier CharCliTitleGetTier(uint32_t index);   // index inside the array
uint32_t CharCliTitleGetTierCount();
// Coded strings in the thread's scratch buffers.
const char16_t* CharCliTitleGetRankText(uint32_t tier, uint32_t sexFlag, uint32_t withRank);
const char16_t* CharCliTitleFormatRank(uint32_t flags, uint32_t rank);
void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* low, uint32_t* high);

// ---- Morale, pets, professions, groups and the observer ----
struct CharCliPetRecord {
    uint32_t agent;
    uint32_t owner;
    const char16_t* name;
    uint32_t value1, value2;
    uint32_t aiMode;
    uint32_t target;
};
int32_t CharCliMoraleGet(uint32_t agent);
// *cursor starts at 0; 1 with the next pet, 0 after the last.
uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out);
uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out);
void CharCliPetSetAiMode(uint32_t agent, uint32_t mode);
void CharCliPetSetTarget(uint32_t agent, uint32_t target);
// The professions and their flags are read through CharCli.h; the secondary professions open to
// an agent are 0 without a record.
uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent);
uint32_t CharCliProfessionsHas(uint32_t agent, uint32_t profession);
void CharCliObserveAgent(uint32_t agent);
void CharCliObserveMarker(uint32_t marker);

// ---- Score history ----
// The next kind at or after *cursor that holds slices, moving the cursor past it; 0 when none is
// left (so kind 0 is never returned).
uint32_t CharCliScoreEnumKinds(uint32_t* cursor);
void CharCliScoreGetColumn(uint32_t kind, uint32_t column, std::vector<uint32_t>* out);
uint32_t CharCliScoreGetSliceCount();
