// qv/char/cli/tests/support/CharCliFake.h: the character client as the screens' tests script it.
// Built, it stands in for the client until destroyed; each answer is a field, each call that
// changes something is recorded in `calls` ("use 5 2 40 0"). A test that needs more derives and
// overrides.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"

// Lifetimes of two fakes should not overlap: the destructor passes null to CharCliSetScreens
// without checking which object is set, and it does not bring back an earlier one. Fields are
// public and read at the moment of each call, so a test may change an answer between two calls.
class CCharCliFake : public CharCliScreens {
public:
    // The fields already have their defaults when this body runs, so answers are ready as soon as
    // the object is set. A derived class's members are not built yet, and a call arriving before
    // its constructor starts would reach the versions here instead of its overrides.
    CCharCliFake() { CharCliSetScreens(this); }
    // The body runs before the fields are destroyed, so the registration is dropped while they are
    // still alive. A derived class's members are already gone by then.
    virtual ~CCharCliFake() { CharCliSetScreens(nullptr); }
    // A copy would skip the registering constructor, yet its destructor would still clear the
    // registration of the original.
    CCharCliFake(const CCharCliFake&) = delete;
    CCharCliFake& operator=(const CCharCliFake&) = delete;

    uint32_t CharCliAgentGetControlled() override { return controlled; }
    // Every slot holds `skill`; 0 is an empty slot.
    bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill,
                            uint32_t* copy) override;
    uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent) override;
    uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                             uint32_t call) override;
    void CharCliVote(const char16_t* name, uint32_t reason) override;
    uint32_t CharCliScoreGetSliceCount() override { return scoreSlices; }
    uint32_t CharCliPlayerGetAgent(uint32_t player) override;
    const char16_t* CharCliPlayerGetName(uint32_t player) override;
    uint32_t CharCliPlayerFindByName(const char16_t* name) override;
    // The cursor is a position in `heroes` and moves on by one with each hero returned. With two
    // heroes a cursor from 0 yields heroes[0], then heroes[1], then null, and stays at 2. The
    // pointer leads into the vector, so adding heroes may invalidate it.
    const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor) override {
        return *cursor < heroes.size() ? &heroes[(*cursor)++] : nullptr;
    }
    void CharCliGoTo(const AgentPoint& point) override;
    void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                      uint32_t send) override;
    void CharCliTurn(float rotation) override;
    uint32_t CharCliMove(const float direction[2]) override;
    void CharCliGetMoveDirection(float out[2]) override;
    uint32_t CharCliIsHalted() override { return halted; }
    void CharCliSyncPosition() override;
    void CharCliSendMoveTo(const AgentPoint& point) override;
    void CharCliSetAutoFace(uint32_t flag) override {
        calls.push_back("auto face " + std::to_string(flag));
    }
    uint32_t CharCliIsRecentlyMoved() override { return recentlyMoved; }
    bool CharCliMarkerGet(uint32_t markerId, float* x, float* y, uint32_t* plane) override;
    // Copies the whole field, infinite coordinates included, and gives no sign of whether a test
    // has set it.
    void CharCliGetServerMarker(CharCliMarkerPos* out) override { *out = partyFlag; }
    void CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) override;
    void CharCliPartyFlagSet(const AgentPoint& point) override;
    // Both outputs are written even without an active quest; only the return value tells that
    // quest 0 means none.
    uint32_t CharCliQuestGetActive(uint32_t* questId, uint32_t* mapId) override {
        *questId = activeQuest;
        *mapId = activeQuestMap;
        return activeQuest != 0;
    }
    // This and the other bit getters return references to the fields themselves, so a test's later
    // change shows through a reference the caller kept.
    const std::vector<uint32_t>& CharCliGetMapBits() override { return mapBits; }
    const std::vector<uint32_t>& CharCliGetMapBits2() override { return mapBits2; }
    const std::vector<uint32_t>& CharCliGetMapBitsAlt() override { return mapBitsAlt; }
    const std::vector<uint32_t>& CharCliGetMapBitsAlt2() override { return mapBitsAlt2; }
    const std::vector<uint32_t>& CharCliGetBitArray5() override { return bitArray5; }
    const std::vector<uint32_t>& CharCliGetQuestDoneBits() override { return questDoneBits; }
    // Points at an array of exactly two values, and a caller must read no further.
    const uint32_t* CharCliGetExploredDims() override { return exploredDims; }
    const std::vector<uint32_t>& CharCliGetExploredBits() override { return exploredBits; }
    void CharCliSetWatchedAgent(uint32_t agent) override;
    void CharCliSetWatchedPlayer(uint32_t player) override;
    void CharCliCallTarget(uint32_t kind, uint32_t agent) override;
    void CharCliDropItem(uint32_t item, uint32_t quantity) override;
    void CharCliDropGold(uint32_t amount) override;
    void CharCliGadgetDrop(uint32_t gadget, uint32_t value) override;
    void CharCliEquipItem(uint32_t item) override;
    void CharCliHeroEquipItem(uint32_t agent, uint32_t item) override;
    void CharCliUnequipItem(uint32_t equipSlot, uint32_t bag, uint32_t slot) override;
    void CharCliHeroUnequipItem(uint32_t agent, uint32_t equipSlot, uint32_t bag,
                                uint32_t slot) override;
    // Null for every agent, as CharCliPlayerGetPlainName is for every player. A test that needs
    // such a name overrides the method.
    const char16_t* CharCliAgentGetName(uint32_t) override { return nullptr; }
    uint32_t CharCliAgentGetAllegiance(uint32_t) override { return allegiance; }
    const char16_t* CharCliPlayerGetPlainName(uint32_t) override { return nullptr; }
    uint32_t CharCliPlayerTestFlagBit11() override { return flagBit11; }
    // A stat past the end of `stats` reads as 0, so a test fills the vector only up to the highest
    // index it cares about.
    uint32_t CharCliGetStat(uint32_t stat) override {
        return stat < stats.size() ? stats[stat] : 0;
    }
    void CharCliQuestGetTexts(uint32_t, CharCliQuestTexts* out) override { *out = {}; }
    // The comma expression records the line first and then yields 0 as the result.
    uint32_t CharCliDropBundle() override { return calls.push_back("drop bundle"), 0; }
    void CharCliCancelAction() override { calls.push_back("cancel"); }
    uint32_t CharCliHeroGetAgent(uint32_t hero) override;
    uint32_t CharCliHeroFromAgent(uint32_t agent) override;
    // Null for a hero without an entry. The pointer leads into the map and stays valid while that
    // entry exists, even when others are added.
    const CharCliHeroData* CharCliHeroGetData(uint32_t hero) override {
        const auto found = heroData.find(hero);
        return found == heroData.end() ? nullptr : &found->second;
    }
    uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) override;
    uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out) override;
    // Since one `skill` fills all slots, the skill asked for is not compared: any id counts as
    // present while `skill` is nonzero.
    bool CharCliSkillBarHas(uint32_t, uint32_t) override { return skill != 0; }
    bool CharCliSkillIsCurrent(uint32_t, uint32_t) override { return false; }
    void CharCliHeroSkillToggle(uint32_t agent, uint32_t slot) override;
    void CharCliHeroStopSkill(uint32_t agent, uint32_t slot) override;
    void CharCliHeroUseSkill(uint32_t agent, uint32_t slot, uint32_t target) override;
    uint32_t CharCliAttribGetPointsAvail(uint32_t) override { return pointsAvail; }
    uint32_t CharCliAttribGetPointsMax(uint32_t) override { return pointsMax; }
    // Both numbers form the key, so the same attribute can be set differently for two agents. A
    // missing pair gives null, not a zeroed state.
    const CharCliAttrib* CharCliAttribGetState(uint32_t agent, uint32_t attribute) override {
        auto it = attributes.find({agent, attribute});
        return it == attributes.end() ? nullptr : &it->second;
    }
    // Skips titles whose words[1] is 0. The position is saved before it is advanced, so the
    // iterator is left one past the title returned. If words[1] holds 0, 3, 0 over three titles,
    // the first call returns 1 and leaves the iterator at 2; the second passes the last title and
    // returns CHAR_TITLE_ENUM_END.
    uint32_t CharCliTitleEnum(uint32_t* iterator) override {
        while (*iterator < titles.size())
            if (const uint32_t index = (*iterator)++; titles[index].words[1])
                return index;
        return CHAR_TITLE_ENUM_END;
    }
    // Uses at(), so an index beyond `titles` throws std::out_of_range instead of reading past the
    // vector.
    void CharCliTitleGet(uint32_t index, CharCliTitle* out) override { *out = titles.at(index); }
    // Looks the index up in `tiers` alone, whatever `titles` holds. When it is out of range, `out`
    // is left untouched.
    bool CharCliTitleGetTier(uint32_t index, CharCliTitleTier* out) override {
        if (index >= tiers.size())
            return false;
        *out = tiers[index];
        return true;
    }
    void CharCliExperienceGetSkillBounds(uint32_t, uint32_t* low, uint32_t* high) override {
        *low = levelStart;
        *high = levelTerm;
    }
    // The iterator is a position while the result is the stored quest value. The end is
    // 0xffffffff, so a stored 0 does not stop the walk.
    uint32_t CharCliQuestEnum(uint32_t* iterator) override {
        return *iterator < quests.size() ? quests[(*iterator)++] : 0xffffffffu;
    }
    // Here the position itself is the answer, as no list is kept: with missionQuests at 2 the
    // calls give 0, 1 and then 0xffffffff.
    uint32_t CharCliMissionQuestEnum(uint32_t* iterator) override {
        return *iterator < missionQuests ? (*iterator)++ : 0xffffffffu;
    }
    uint32_t CharCliAgentGetPrimaryProfession(uint32_t) override { return primary; }
    uint32_t CharCliAgentGetSecondaryProfession(uint32_t) override { return secondary; }
    void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) override {
        calls.push_back("create profession " + std::to_string(chapter) + " " +
                        std::to_string(profession));
    }
    uint32_t CharCliPlayerGetGroupSize(uint32_t player) override;
    bool CharCliPlayerIsGroupLeader(uint32_t player) override;
    void CharCliSendObserveAuto(uint32_t on) override {
        calls.push_back("observe auto " + std::to_string(on));
    }
    // Null when the agent has no entry in `looks`; otherwise the address of the stored value, not
    // a copy, so later changes by the test are visible through it.
    const uint32_t* CharCliAgentGetAppearanceData(uint32_t agent) override {
        const auto found = looks.find(agent);
        return found == looks.end() ? nullptr : &found->second.appearance;
    }
    // The two tests joined by || are both part of the condition, so an unknown agent or an id of 5
    // and above gives 0. The bound matches the five elements of `files`.
    uint32_t CharCliAgentGetEquipFile(uint32_t agent, uint32_t id) override {
        const auto found = looks.find(agent);
        return found == looks.end() || id >= 5 ? 0 : found->second.files[id];
    }
    // Follows the same rule as the equipment files: ids 0 to 4 of a known agent are read and
    // anything else is 0.
    uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t id) override {
        const auto found = looks.find(agent);
        return found == looks.end() || id >= 5 ? 0 : found->second.colors[id];
    }
    uint32_t CharCliGetEquipFlags() override { return equipFlags; }
    uint32_t CharCliAgentGetBundle(uint32_t) override { return bundle; }
    // "c2s 36 9 1": the world action's message, the agent and the call flag.
    void CharCliSendCoreAction36(uint32_t agent, uint32_t call) override {
        CoreAction(36, agent, call);
    }
    // Formats its own line because this message has no call flag; CoreAction would add a third
    // number. Agent 9 gives "c2s 49 9".
    void CharCliSendCoreAction49(uint32_t agent) override {
        calls.push_back("c2s 49 " + std::to_string(agent));
    }
    void CharCliSendCoreAction55(uint32_t agent, uint32_t call) override {
        CoreAction(55, agent, call);
    }
    void CharCliSendCoreAction61(uint32_t agent, uint32_t call) override {
        CoreAction(61, agent, call);
    }
    void CharCliSendCoreAction79(uint32_t agent, uint32_t call) override {
        CoreAction(79, agent, call);
    }
    // Shared by the senders that carry a call flag, so their lines have one layout: message,
    // agent, flag. It is a helper of the fake and overrides nothing.
    void CoreAction(uint32_t message, uint32_t agent, uint32_t call) {
        calls.push_back("c2s " + std::to_string(message) + " " + std::to_string(agent) + " " +
                        std::to_string(call));
    }

    uint32_t controlled = 0;
    uint32_t skill = 0;
    std::vector<uint32_t> fitting;   // the agents every skill's target kind suits
    uint32_t useResult = 0;
    uint32_t scoreSlices = 0;
    // A player absent from the map is answered with agent 0.
    std::map<uint32_t, uint32_t> playerAgents;
    std::map<uint32_t, std::u16string> playerNames;     // coded, as the client keeps them
    std::map<std::u16string, uint32_t> playersByName;   // plain name -> player
    // The order counts: enumeration follows it, and the lookups by hero or by agent take the first
    // match.
    std::vector<CharCliHeroActive> heroes;
    std::map<uint32_t, CharCliHeroData> heroData;   // the hero pool by hero id
    // A character's stored looks: appearance, equipment files and colours.
    struct Looks {
        uint32_t appearance;
        uint32_t files[5];
        uint32_t colors[5];
    };
    std::map<uint32_t, Looks> looks;
    uint32_t equipFlags = 0;
    uint32_t bundle = 0;   // every character's
    // Starts as the unit vector along x, so the direction can be read before any CharCliMove.
    float moveDirection[2] = {1, 0};
    uint32_t halted = 0;
    uint32_t recentlyMoved = 0;
    // A marker's point: x, y and the plane.
    struct Marker {
        float x, y;
        uint32_t plane;
    };
    std::map<uint32_t, Marker> markers;
    // Starts with infinite x and y. A test that wants a finite point must assign one;
    // CharCliPartyFlagSet records its call but does not change this field.
    CharCliMarkerPos partyFlag = {std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::infinity(), 0, 0};
    uint32_t activeQuest = 0;
    uint32_t activeQuestMap = 0;
    std::vector<uint32_t> mapBits;   // the unlocked maps
    std::vector<uint32_t> mapBits2, mapBitsAlt, mapBitsAlt2, bitArray5, questDoneBits;
    uint32_t exploredDims[2] = {0, 0};
    std::vector<uint32_t> exploredBits;
    uint32_t allegiance = 0;
    uint32_t flagBit11 = 0;
    std::vector<uint32_t> stats;
    std::vector<CharCliPetRecord> pets;
    uint32_t pointsAvail = 0, pointsMax = 0;
    std::map<std::pair<uint32_t, uint32_t>, CharCliAttrib> attributes;   // {agent, attribute}
    std::vector<CharCliTitle> titles;                                    // by title index
    std::vector<CharCliTitleTier> tiers;
    uint32_t levelStart = 0, levelTerm = 1000;   // every amount's experience step
    std::vector<uint32_t> quests;                // the quest log's quests in order
    uint32_t missionQuests = 0;
    uint32_t primary = 0, secondary = 0;
    // Groups by player: the members and whether the player is the first of them.
    struct Group {
        // The defaults describe a player alone: touching groups[7] gives player 7 a group of 1
        // with that player as leader. Without an entry the answers are size 0 and no leader.
        uint32_t size = 1;
        bool leader = true;
    };
    std::map<uint32_t, Group> groups;
    // Lines are appended and never removed here, so a test that checks one step alone clears the
    // list before it.
    std::vector<std::string> calls;
};

namespace charcli_fake {

// Puts one space between words, as in {"call", "1", "9"} giving "call 1 9". The separator depends
// on the line being non-empty, so an empty first word leaves no leading space, while an empty word
// further on leaves two spaces in a row.
inline std::string Words(std::initializer_list<std::string> words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

inline std::string N(uint32_t value) {
    return std::to_string(value);
}

// Joined by commas without spaces, so a point remains a single word within a recorded line.
inline std::string Point(const AgentPoint& point) {
    return std::to_string(point.x) + "," + std::to_string(point.y) + "," +
           std::to_string(point.plane);
}

}   // namespace charcli_fake

// The copy output is a constant 0, and both outputs are written even for an empty slot, when the
// result is false.
inline bool CCharCliFake::CharCliSkillBarGet(uint32_t, uint32_t, uint32_t* skillOut,
                                             uint32_t* copy) {
    *skillOut = skill;
    *copy = 0;
    return skill != 0;
}

// The target type is ignored: an agent listed in `fitting` suits any type, and with the list empty
// every agent is refused.
inline uint32_t CCharCliFake::CharCliTestTarget(uint32_t, uint32_t targetAgent) {
    return std::find(fitting.begin(), fitting.end(), targetAgent) != fitting.end() ? 1 : 0;
}

// The line is recorded whatever `useResult` holds, so a test can script the answer and still see
// the attempt.
inline uint32_t CCharCliFake::CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                                              uint32_t call) {
    calls.push_back(charcli_fake::Words({"use", charcli_fake::N(agent), charcli_fake::N(hotKey),
                                         charcli_fake::N(target), charcli_fake::N(call)}));
    return useResult;
}

// Builds the string from a range of 16-bit units, each narrowed to a char. ASCII names come out as
// they are, but U+0141 would be recorded as "A", so tests should vote with ASCII names. The name
// must be non-null and end in 0 for its length to be found.
inline void CCharCliFake::CharCliVote(const char16_t* name, uint32_t reason) {
    calls.push_back(charcli_fake::Words(
        {"vote", std::string(name, name + std::char_traits<char16_t>::length(name)),
         charcli_fake::N(reason)}));
}

inline uint32_t CCharCliFake::CharCliPlayerGetAgent(uint32_t player) {
    auto found = playerAgents.find(player);
    return found == playerAgents.end() ? 0 : found->second;
}

inline uint32_t CCharCliFake::CharCliPlayerGetGroupSize(uint32_t player) {
    auto found = groups.find(player);
    return found == groups.end() ? 0 : found->second.size;
}

// The entry is read only after the lookup has succeeded, so an unknown player is simply no leader.
inline bool CCharCliFake::CharCliPlayerIsGroupLeader(uint32_t player) {
    auto found = groups.find(player);
    return found != groups.end() && found->second.leader;
}

// Null when no name is stored. The pointer belongs to the string in the map and is valid until
// that string is changed or removed.
inline const char16_t* CCharCliFake::CharCliPlayerGetName(uint32_t player) {
    auto found = playerNames.find(player);
    return found == playerNames.end() ? nullptr : found->second.c_str();
}

// The lookup builds a string key from the pointer, so the name must not be null. The match is
// exact, including case, and 0 means no such player.
inline uint32_t CCharCliFake::CharCliPlayerFindByName(const char16_t* name) {
    auto found = playersByName.find(name);
    return found == playersByName.end() ? 0 : found->second;
}

inline void CCharCliFake::CharCliGoTo(const AgentPoint& point) {
    calls.push_back("go to " + charcli_fake::Point(point));
}

inline void CCharCliFake::CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                                       uint32_t send) {
    calls.push_back(charcli_fake::Words({"steer", std::to_string(direction[0] * scale),
                                         std::to_string(direction[1] * scale), std::to_string(a),
                                         std::to_string(b), charcli_fake::N(send)}));
}

// std::to_string writes a float with six decimals, so an expected line must read "turn 1.500000",
// not "turn 1.5".
inline void CCharCliFake::CharCliTurn(float rotation) {
    calls.push_back("turn " + std::to_string(rotation));
}

// Leaves no line in `calls`; a test checks the move through `moveDirection` instead. The direction
// is stored as given, without normalising, and the result is a constant 0.
inline uint32_t CCharCliFake::CharCliMove(const float direction[2]) {
    moveDirection[0] = direction[0];
    moveDirection[1] = direction[1];
    return 0;
}

inline void CCharCliFake::CharCliGetMoveDirection(float out[2]) {
    out[0] = moveDirection[0];
    out[1] = moveDirection[1];
}

inline void CCharCliFake::CharCliSyncPosition() {
    calls.push_back("sync");
}

// For an unknown marker the three outputs keep whatever the caller had in them, so they may be
// used only after a true result.
inline bool CCharCliFake::CharCliMarkerGet(uint32_t markerId, float* x, float* y, uint32_t* plane) {
    auto found = markers.find(markerId);
    if (found == markers.end())
        return false;
    *x = found->second.x;
    *y = found->second.y;
    *plane = found->second.plane;
    return true;
}

// Records the request without touching `heroes` or `markers`, so later queries answer as before.
inline void CCharCliFake::CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) {
    calls.push_back("hero flag " + std::to_string(agent) + " " + charcli_fake::Point(point));
}

inline void CCharCliFake::CharCliPartyFlagSet(const AgentPoint& point) {
    calls.push_back("party flag " + charcli_fake::Point(point));
}

inline void CCharCliFake::CharCliSendMoveTo(const AgentPoint& point) {
    calls.push_back("move to " + charcli_fake::Point(point));
}

// Written in the message form that CoreAction uses, so watching agent 9 reads "c2s 64 9". The
// number 66 in the player's line keeps the two watch calls apart.
inline void CCharCliFake::CharCliSetWatchedAgent(uint32_t agent) {
    calls.push_back("c2s 64 " + charcli_fake::N(agent));
}

inline void CCharCliFake::CharCliSetWatchedPlayer(uint32_t player) {
    calls.push_back("c2s 66 " + charcli_fake::N(player));
}

// The kind comes before the agent, so kind 1 on agent 9 is "call 1 9".
inline void CCharCliFake::CharCliCallTarget(uint32_t kind, uint32_t agent) {
    calls.push_back(charcli_fake::Words({"call", charcli_fake::N(kind), charcli_fake::N(agent)}));
}

inline void CCharCliFake::CharCliDropItem(uint32_t item, uint32_t quantity) {
    calls.push_back(
        charcli_fake::Words({"drop", charcli_fake::N(item), charcli_fake::N(quantity)}));
}

inline void CCharCliFake::CharCliDropGold(uint32_t amount) {
    calls.push_back("gold " + charcli_fake::N(amount));
}

inline void CCharCliFake::CharCliGadgetDrop(uint32_t gadget, uint32_t value) {
    calls.push_back(
        charcli_fake::Words({"gadget", charcli_fake::N(gadget), charcli_fake::N(value)}));
}

// The equip requests as their messages go out: "c2s 46 item", "c2s 78 agent slot bag slot".
inline void CCharCliFake::CharCliEquipItem(uint32_t item) {
    calls.push_back("c2s 46 " + charcli_fake::N(item));
}

// The message and its number go in as one word, which Words leaves whole: agent 9 and item 30 give
// "c2s 47 9 30".
inline void CCharCliFake::CharCliHeroEquipItem(uint32_t agent, uint32_t item) {
    calls.push_back(charcli_fake::Words({"c2s 47", charcli_fake::N(agent), charcli_fake::N(item)}));
}

// Has no agent in its line, unlike the hero's request below, which puts the agent before the same
// three numbers.
inline void CCharCliFake::CharCliUnequipItem(uint32_t equipSlot, uint32_t bag, uint32_t slot) {
    calls.push_back(charcli_fake::Words(
        {"c2s 77", charcli_fake::N(equipSlot), charcli_fake::N(bag), charcli_fake::N(slot)}));
}

inline void CCharCliFake::CharCliHeroUnequipItem(uint32_t agent, uint32_t equipSlot, uint32_t bag,
                                                 uint32_t slot) {
    calls.push_back(
        charcli_fake::Words({"c2s 78", charcli_fake::N(agent), charcli_fake::N(equipSlot),
                             charcli_fake::N(bag), charcli_fake::N(slot)}));
}

// Takes the first hero with this id from `heroes`; 0 means that none matched.
inline uint32_t CCharCliFake::CharCliHeroGetAgent(uint32_t hero) {
    for (const CharCliHeroActive& active : heroes)
        if (active.hero == hero)
            return active.agent;
    return 0;
}

// Reverses CharCliHeroGetAgent, but the answer without a match is 38 and not 0, so a test for zero
// does not detect a miss.
inline uint32_t CCharCliFake::CharCliHeroFromAgent(uint32_t agent) {
    for (const CharCliHeroActive& active : heroes)
        if (active.agent == agent)
            return active.hero;
    return 38;
}

// Copies the pet out before returning 1 and advances the cursor past it. At the end it returns 0
// and changes neither the cursor nor `out`.
inline uint32_t CCharCliFake::CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) {
    if (*cursor >= pets.size())
        return 0;
    *out = pets[(*cursor)++];
    return 1;
}

// The comma expression copies the first matching pet and then returns 1; without a match `out` is
// not written.
inline uint32_t CCharCliFake::CharCliPetFind(uint32_t agent, CharCliPetRecord* out) {
    for (const CharCliPetRecord& pet : pets)
        if (pet.agent == agent)
            return *out = pet, 1;
    return 0;
}

// Only records the request; no skill state is kept, so a repeated toggle adds the same line again.
inline void CCharCliFake::CharCliHeroSkillToggle(uint32_t agent, uint32_t slot) {
    calls.push_back(
        charcli_fake::Words({"hero toggle", charcli_fake::N(agent), charcli_fake::N(slot)}));
}

inline void CCharCliFake::CharCliHeroStopSkill(uint32_t agent, uint32_t slot) {
    calls.push_back(
        charcli_fake::Words({"hero stop", charcli_fake::N(agent), charcli_fake::N(slot)}));
}

// The order is agent, slot, target: "hero use 9 2 40" is agent 9 using slot 2 on agent 40.
inline void CCharCliFake::CharCliHeroUseSkill(uint32_t agent, uint32_t slot, uint32_t target) {
    calls.push_back(charcli_fake::Words(
        {"hero use", charcli_fake::N(agent), charcli_fake::N(slot), charcli_fake::N(target)}));
}
