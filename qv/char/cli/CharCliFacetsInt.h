// qv/char/cli/CharCliFacetsInt.h: the state behind CharCliFacets.h, held in the character
// client's context. Private to qv/char/cli.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/agent/Agent.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliFacets.h"

// Accumulators that the server fills piece by piece stop growing here.
constexpr size_t CHAR_ACCUM_LIMIT_BYTES = size_t(1) << 20;

struct CharCliChallenge {
    uint32_t id;
    uint32_t flags;
    std::u16string name, second, third;
    uint32_t value;
    CharCliMarkerPos marker;
    uint32_t mapId;
    std::u16string description, description2;
};

struct CharCliMission {
    uint32_t id;
    std::u16string text;
    uint32_t flags;
};

struct CharCliMarkerEntry {
    uint32_t id;   // 0: empty
    float x, y;
    uint32_t plane, extra, a, b, c;
    std::u16string text;
};

// The map bit arrays: the first pair, the second pair, the fifth and the sixth.
enum : uint32_t {
    CHAR_BITS_PAIR1_A,
    CHAR_BITS_PAIR1_B,
    CHAR_BITS_PAIR2_A,
    CHAR_BITS_PAIR2_B,
    CHAR_BITS_FIFTH,
    CHAR_BITS_SIXTH,
    CHAR_BITS_ARRAYS,
};

struct CharCliQuestState {
    std::vector<CharCliChallenge> challenges;   // sorted by id
    uint32_t activeQuest = 0;
    std::vector<uint32_t> doneBits;
    std::vector<CharCliMarkerEntry> markers;   // by marker id
    std::vector<uint32_t> bits[CHAR_BITS_ARRAYS];
    uint32_t mapDims[2] = {};
    std::vector<uint32_t> mapBits;
    // The explored map while it arrives: its header's dimensions, the bytes announced and how
    // many came.
    uint32_t accumDims[2] = {};
    std::vector<uint8_t> accumData;
    uint32_t accumOffset = 0;
    bool accumHeaded = false;
    CharCliMarkerPos serverMarker = {INFINITY, INFINITY, 0, 0};
};

struct CharCliTitleEntry {
    uint32_t words[CHAR_TITLE_WORDS];
    std::u16string first, second;   // empty: absent
};
struct CharCliTierEntry {
    uint32_t flags, rank;
    std::u16string text;
};

struct CharCliStatsState {
    uint32_t shown[CHAR_STATS] = {};
    uint32_t value[CHAR_STATS] = {};
    uint32_t pendingStat = 0;
    uint32_t faction[4] = {};
    uint32_t visibility = 0;
    std::vector<CharCliTitleEntry> titles;
    std::vector<CharCliTierEntry> tiers;
};

struct CharCliPetEntry {
    uint32_t agent, owner;
    std::u16string name;
    uint32_t value1, value2, aiMode, target;
};

struct CharCliProfessions {
    uint32_t agent, primary, secondary, secondaryBits, flags;
};

// Follows an agent or a map marker and orders the teams by how much of their action is near it,
// every 5 seconds of agent time.
struct CharCliObserver : public AgentTimer {
    void Fire() override;

    struct Weight {
        float weight;
        uint32_t teamToken;
    };
    std::vector<Weight> tokens;   // sorted by team token between updates
    bool armed = false;
    uint32_t due = 0;
    uint32_t agent = 0;
    uint32_t marker = 0;
};

struct CharCliScoreState {
    std::vector<std::vector<std::array<uint32_t, 3>>> kinds;
    uint32_t timeSliceCount = 0;
    std::vector<uint32_t> scoreData;   // the accumulated values of message 190
};

struct CharCliFacetState {
    CharCliQuestState quest;
    CharCliStatsState stats;
    std::unordered_map<uint32_t, int32_t> morale;
    std::vector<CharCliPetEntry> pets;             // sorted by agent
    std::vector<CharCliProfessions> professions;   // sorted by agent
    CharCliObserver observer;
    CharCliScoreState score;
};

// A group's member list, on its leader's player entry: appended without a duplicate test;
// removal moves the last member into the gap.
struct CharCliPlayer;
void CharCliGroupAddMember(CharCliPlayer& leader, uint32_t playerId);
void CharCliGroupRemoveMember(CharCliPlayer& leader, uint32_t playerId);

// Empties every facet here (CharCliReset); the context's destruction frees them.
void CharCliFacetsReset(CharCliFacetState& facets);
// Message 247: the agent's professions and pet go, silently when absent.
void CharCliFacetsForgetAgent(uint32_t agent);
void CharCliObserverReset(CharCliObserver& observer);
void CharCliObserverUpdate();

// The receive tables of these facets.
const MsgRecvEntry* CharCliQuestMsgTable(uint32_t* count);
const MsgRecvEntry* CharCliStatsMsgTable(uint32_t* count);
const MsgRecvEntry* CharCliMoraleMsgTable(uint32_t* count);
const MsgRecvEntry* CharCliScoreMsgTable(uint32_t* count);

// Where the statistics flush is queued: the agent views' deferred events, or a test's queue.
using FCharCliDefer = void (*)(void (*fn)(void* arg), void* arg);
void CharCliSetDeferProc(FCharCliDefer proc);   // null: AvRunAfterSequences

// The sorted arrays of these facets, keyed by one u32 field: where a key is or would go, and its
// entry or null, and whether an erase found it.
template <typename T>
typename std::vector<T>::iterator CharCliSortedLower(std::vector<T>& array, uint32_t key,
                                                     uint32_t T::*field) {
    return std::lower_bound(array.begin(), array.end(), key,
                            [field](const T& entry, uint32_t k) { return entry.*field < k; });
}
template <typename T>
T* CharCliSortedFind(std::vector<T>& array, uint32_t key, uint32_t T::*field) {
    auto it = CharCliSortedLower(array, key, field);
    return it != array.end() && (*it).*field == key ? &*it : nullptr;
}
template <typename T>
bool CharCliSortedErase(std::vector<T>& array, uint32_t key, uint32_t T::*field) {
    T* entry = CharCliSortedFind(array, key, field);
    if (entry)
        array.erase(array.begin() + (entry - array.data()));
    return entry != nullptr;
}

// A text slot of a native record, up to its terminator or the slot's end.
template <size_t N>
std::u16string CharCliSlotText(const char16_t (&slot)[N]) {
    std::u16string text(slot, N);
    return text.substr(0, text.find(u'\0'));
}

// Word w's bit of an array that may be shorter: 0 past its end.
inline uint32_t CharCliBitTest(const std::vector<uint32_t>& bits, uint32_t bit) {
    const uint32_t word = bit / 32;
    return word < bits.size() ? (bits[word] >> (bit % 32)) & 1 : 0;
}
// Sets or clears a bit, growing the array with zero words; false (logged) for a bit past the
// limit.
bool CharCliBitSet(std::vector<uint32_t>& bits, uint32_t bit, bool on, const char* operation);
