// Who is who: players, monster classes, per-agent info, display entries, the agent set and the
// agent value pairs, and the names every window prints. The workers here take server data,
// which is checked and refused (logged) rather than asserted.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/agentview/Av.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliMsg.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Keeps the tables of players, monster classes and agents, answers lookups on them and applies
// server messages to them. The workers find or grow a record, write it, then tell the agent views,
// the party client or the UI; the getters read the same shared context. A class id joins the two
// sides: its base bits choose the player or the monster table and the rest is the index. The
// display list and the agent set must stay sorted by agent, because they are searched by
// bisection. Many getters return pointers into the tables, which hold only until the record
// changes.
static const uint32_t s_noClassData[CHAR_CLASS_DATA_WORDS] = {};

// The players' own name string: text 2729 with the plain name as its literal parameter.
static constexpr uint32_t CHAR_TEXT_PLAYER_NAME = 2729;
static constexpr uint32_t CHAR_TEXT_UNKNOWN_AGENT = 3;
// Slot S[p] holds what the agent views show as prop p; the views show slot i as prop V[i].
static const uint32_t s_propToSlot[CHAR_EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
// The inverse of s_propToSlot, and both must change together: prop 3 reads slot 4, and slot 4 is
// shown as prop 3.
static const uint32_t s_slotToProp[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
static constexpr uint32_t ITEM_TYPE_BUNDLE = 6;
static constexpr uint32_t CHAR_SLOT_COSTUME_BODY = 7, CHAR_SLOT_COSTUME_HAT = 8;

// A player id is a bare index. Base bits in it mean that a class id was passed by mistake.
static void CharCliAssertPlayerId(uint32_t playerId) {
    ASSERT(!(playerId & CHAR_CLASS_BASE_MASK));
}

// Reads without growing the table; null means that the id lies beyond it.
static const CharCliPlayer* CharCliPlayerPeek(uint32_t playerId) {
    const auto& players = CharCliCtx().players;
    return playerId < players.size() ? &players[playerId] : nullptr;
}

static const CharCliAgentInfo* CharCliAgentInfoPeek(uint32_t agent) {
    const auto& info = CharCliCtx().agentInfo;
    return agent < info.size() ? &info[agent] : nullptr;
}

// ---- Players ----
uint32_t CharCliPlayerGetAgent(uint32_t playerId) {
    CharCliAssertPlayerId(playerId);
    const CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliPlayerGetAgent");
    return player ? player->agent : 0;
}

const uint32_t* CharCliPlayerGetInfo(uint32_t playerId) {
    CharCliAssertPlayerId(playerId);
    const CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliPlayerGetInfo");
    // A refused id gives the shared zero words, so callers can read the result without a null
    // test.
    return player ? player->data : s_noClassData;
}

const char16_t* CharCliPlayerGetName(uint32_t playerId) {
    CharCliAssertPlayerId(playerId);
    const CharCliContext& context = CharCliCtx();
    // The cached own name takes precedence over the record. The test for a nonzero id keeps player
    // 0 from matching when no local player is known and the mission client answers 0.
    if (playerId && playerId == CharCliOuter().MissionCliGetPlayerId() && !context.ownName.empty())
        return context.ownName.c_str();
    const CharCliPlayer* player = CharCliPlayerPeek(playerId);
    return player ? player->codedName.c_str() : nullptr;
}

const char16_t* CharCliPlayerGetPlainName(uint32_t playerId) {
    CharCliAssertPlayerId(playerId);
    const CharCliPlayer* player = CharCliPlayerPeek(playerId);
    return player ? player->plainName.c_str() : nullptr;
}

const char16_t* CharCliPlayerGetPlainNameAlt(uint32_t playerId) {
    return CharCliPlayerGetPlainName(playerId);
}

// Compares plain names, not coded ones, and returns the lowest matching id. The search starts at 1
// because 0 is the answer for no match. Players who left keep their names and can still be found.
uint32_t CharCliPlayerFindByName(const char16_t* name) {
    if (!name)
        return 0;
    const auto& players = CharCliCtx().players;
    for (uint32_t id = 1; id < players.size(); ++id) {
        if (players[id].plainName == name)
            return id;
    }
    return 0;
}

CharCliGroup CharCliPlayerGetGroupMembers(uint32_t playerId) {
    const auto& players = CharCliCtx().players;
    ASSERT(playerId < players.size());
    // Any member may be asked about: the group is stored in the leader's record, so the lookup
    // goes through the leader first. The returned members pointer refers to that record's own list
    // and goes stale when the list changes.
    const uint32_t leader = players[playerId].leader;
    ASSERT(leader < players.size());
    const CharCliPlayer& entry = players[leader];
    return {entry.groupOwner, entry.groupValue, entry.members.data(),
            uint32_t(entry.members.size())};
}

uint32_t CharCliPlayerGetGroupSize(uint32_t playerId) {
    return CharCliPlayerGetGroupMembers(playerId).memberCount;
}

bool CharCliPlayerIsGroupLeader(uint32_t playerId) {
    const CharCliGroup group = CharCliPlayerGetGroupMembers(playerId);
    // The leader is taken to be the first entry of the member list, so the order of that list
    // matters. An empty group has no leader.
    return group.memberCount && group.members[0] == playerId;
}

uint32_t CharCliPlayerGetTitle(uint32_t playerId) {
    const CharCliPlayer* player = CharCliPlayerPeek(playerId);
    return player ? player->title : 0;
}

uint32_t CharCliPlayerTestFlagBit11() {
    const CharCliPlayer* player = CharCliPlayerPeek(CharCliOuter().MissionCliGetPlayerId());
    // Word 4 holds the flags that CharCliOnPlayerSet stored; 0x800 is bit 11. The answer is 0 when
    // the local player has no record.
    return player && (player->data[4] & 0x800) ? 1 : 0;
}

const char16_t* CharCliGetOwnName() {
    const CharCliContext& context = CharCliCtx();
    return context.ownName.empty() ? nullptr : context.ownName.c_str();
}

const CharCliAccountData* CharCliGetAccountData() {
    return CharCliCtx().acctNameData;
}

// ---- Agents ----
static CharCliCharacter* CharCliCharacterOf(uint32_t agent) {
    uint32_t def = 0;
    uintptr_t owner = 0;
    const uint32_t found = AgentGetDefInfo(agent, &def, &owner);
    ASSERT_TEXT(found, "result");
    ASSERT_TEXT(def == QV_AGENTDEF_CHAR, "targetDef == QV_AGENTDEF_CHAR");
    return reinterpret_cast<CharCliCharacter*>(owner);
}

// The definition must be checked before the cast, because the owner value is a CharCliCharacter
// only for character agents.
CharCliCharacter* CharCliCharacterFind(uint32_t agent) {
    uint32_t def = 0;
    uintptr_t owner = 0;
    if (!AgentGetDefInfo(agent, &def, &owner) || def != QV_AGENTDEF_CHAR)
        return nullptr;
    return reinterpret_cast<CharCliCharacter*>(owner);
}

// Every path returns a readable block. An index beyond its table, or a base that is neither
// monster nor player, gives the zero words.
const uint32_t* CharCliClassGetData(uint32_t classId) {
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    const CharCliContext& context = CharCliCtx();
    if (base == CHAR_CLASS_MONSTER_BASE)
        return index < context.monsterClasses.size() ? context.monsterClasses[index].data
                                                     : s_noClassData;
    // The class came with the agent from the server: one of another kind has no data.
    if (!CharCliServerCheck(base == CHAR_CLASS_PLAYER_BASE, "CharCliClassGetData",
                            "baseClass == CHAR_CLASS_PLAYER_BASE"))
        return s_noClassData;
    return index < context.players.size() ? context.players[index].data : s_noClassData;
}

const uint32_t* CharCliAgentGetClassData(uint32_t agent) {
    const CharCliCharacter* character = CharCliCharacterOf(agent);
    // A second class, when set, hides the base class here; CharCliAgentGetBaseClassData ignores
    // it.
    return CharCliClassGetData(character->m_secondClass ? character->m_secondClass
                                                        : character->m_class);
}

const uint32_t* CharCliAgentGetBaseClassData(uint32_t agent) {
    return CharCliClassGetData(CharCliCharacterOf(agent)->m_class);
}

uint32_t CharCliAgentGetLookWord(uint32_t agent) {
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    // The agent's own word counts only if its top byte is set: 0x01000000 is used, while
    // 0x00FFFFFF falls back to word 2 of the class data.
    if (info && (info->lookWord >> 24))
        return info->lookWord;
    return CharCliAgentGetClassData(agent)[2];
}

uint32_t CharCliAgentGetLevel(uint32_t agent) {
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    // A level given for the agent itself comes first; 0 means none was given.
    if (info && info->level)
        return info->level;
    const CharCliCharacter* character = CharCliCharacterOf(agent);
    const uint32_t classId =
        character->m_secondClass ? character->m_secondClass : character->m_class;
    const uint32_t* data = CharCliClassGetData(classId);
    // The two tables keep the level in different words: 6 for players, where CharCliOnPlayerSet
    // writes it, and 7 for monsters. The base tested must be that of the class actually read, so a
    // player with a monster second class uses word 7.
    return (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE ? data[6] : data[7];
}

const uint32_t* CharCliAgentGetAppearanceData(uint32_t agent) {
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    ASSERT(info);
    // An appearance of 0 is reported as null, meaning that the agent has none.
    return info->appearance ? &info->appearance : nullptr;
}

uint32_t CharCliAgentGetEquipFile(uint32_t agent, uint32_t id) {
    ASSERT(id < CHAR_EQUIP_LOOKS);
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    ASSERT(info);
    return info->equipFile[id];
}

uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t id) {
    ASSERT(id < CHAR_EQUIP_LOOKS);
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    ASSERT(info);
    return info->equipColor[id];
}

uint32_t CharCliAgentGetProp(uint32_t agent, uint32_t prop) {
    if (prop >= CHAR_EQUIP_SLOTS)
        ASSERT_NO_CASE(prop);
    // Props and slots are numbered differently, so prop 3 reads the item in slot 4.
    return CharCliCharacterOf(agent)->m_itemId[s_propToSlot[prop]];
}

uint32_t CharCliAgentGetBundle(uint32_t agent) {
    const CharCliCharacter* character = CharCliCharacterFind(agent);
    // A bundle is held in slot 0 like a weapon, and only the weapon type tells them apart.
    if (!character || character->m_weaponType != ITEM_TYPE_BUNDLE)
        return 0;
    return character->m_itemId[0];
}

// The caller starts with the iterator at 0 and calls until the result is 0. With three words and
// only part 1 hidden, the calls yield word 0, then word 2, then the end. The word is written only
// when the result is 1.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* iterator, uint32_t* word) {
    const CharCliCharacter* character = CharCliCharacterOf(agent);
    const uint32_t classId =
        character->m_secondClass ? character->m_secondClass : character->m_class;
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return 0;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    const auto& classes = CharCliCtx().monsterClasses;
    if (index >= classes.size())
        return 0;
    const std::vector<uint32_t>& words = classes[index].composite;
    for (uint32_t i = *iterator; i < words.size(); ++i) {
        if (character->m_hiddenParts & (1u << (i % 32)))
            continue;
        *word = words[i];
        *iterator = i + 1;
        return 1;
    }
    *iterator = uint32_t(words.size());
    return 0;
}

// Gives the agent's entry or, if it has none, the place where one must be inserted to keep the
// list sorted. Callers must still compare the agent.
static std::vector<CharCliDisplay>::iterator CharCliDisplayLower(uint32_t agent) {
    auto& displays = CharCliCtx().displays;
    return std::lower_bound(displays.begin(), displays.end(), agent,
                            [](const CharCliDisplay& d, uint32_t a) { return d.agent < a; });
}

const CharCliDisplay* CharCliDisplayFind(uint32_t agent) {
    auto it = CharCliDisplayLower(agent);
    return it != CharCliCtx().displays.end() && it->agent == agent ? &*it : nullptr;
}

uint32_t CharCliAgentHasDisplay(uint32_t agent) {
    return CharCliDisplayFind(agent) ? 1 : 0;
}

const CharCliMonsterClass* CharCliAgentGetMonsterClass(uint32_t agent) {
    const CharCliDisplay* display = CharCliDisplayFind(agent);
    ASSERT(display);
    ASSERT(display->agent == agent);
    // Uses the base class, so a second class does not change the result. The agent must have a
    // display entry and be a monster; an index beyond the table gives null.
    const uint32_t classId = CharCliCharacterOf(agent)->m_class;
    ASSERT_TEXT((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE,
                "baseClass == CHAR_CLASS_MONSTER_BASE");
    const auto& classes = CharCliCtx().monsterClasses;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    return index < classes.size() ? &classes[index] : nullptr;
}

// Start with the iterator at 0; the result 0 ends the walk. The iterator is a plain index, so
// removing an earlier agent during a walk makes it skip one.
uint32_t CharCliAgentSetEnum(uint32_t* iterator) {
    const auto& set = CharCliCtx().agentSet;
    if (*iterator >= set.size())
        return 0;
    return set[(*iterator)++];
}

const uint32_t* CharCliAgentPairGetValue(uint32_t agent) {
    // The pairs are unsorted, since removal moves the last one into the gap, so the search must be
    // linear.
    for (const auto& pair : CharCliCtx().agentPairs) {
        if (pair.first == agent)
            return &pair.second;
    }
    return nullptr;
}

// The name of any character, in this order: the own cached name for the controlled character;
// the name the server gave the agent (a lone terminator is no name); a hero's name; text 3 for
// an agent that is not known; the class's name.
const char16_t* CharCliAgentGetName(uint32_t agent) {
    const CharCliContext& context = CharCliCtx();
    // The test for a nonzero agent keeps agent 0 from taking the own name while no character is
    // controlled.
    if (!context.ownName.empty() && agent && agent == CharCliAgentGetControlled())
        return context.ownName.c_str();
    const CharCliAgentInfo* info = CharCliAgentInfoPeek(agent);
    if (info && !info->name.empty())
        return info->name.c_str();
    if (const CharCliHeroActive* hero = CharCliHeroFindByAgent(agent)) {
        ASSERT_TEXT(hero->hero, "hero->hero");   // the pool takes heroes 1 to 37 only
        return TextEncode(ConstHeroGetClientData(hero->hero)->textIds[0]);
    }
    if (!AgentIsValid(agent))
        return TextEncode(CHAR_TEXT_UNKNOWN_AGENT);
    // The base class names the character, so a second class does not change its name. The validity
    // test above must come first, because CharCliCharacterOf asserts on an unknown agent.
    const uint32_t classId = CharCliCharacterOf(agent)->m_class;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    if ((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE) {
        const auto& classes = context.monsterClasses;
        return index < classes.size() ? classes[index].name.c_str() : u"";
    }
    if (!CharCliServerCheck((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE,
                            "CharCliAgentGetName", "baseClass == CHAR_CLASS_PLAYER_BASE"))
        return u"";
    const CharCliPlayer* player = CharCliPlayerPeek(index);
    return player ? player->codedName.c_str() : u"";
}

// ---- Workers ----
// The server's name becomes a literal parameter: what a literal cannot hold is dropped here, on
// receipt, and the plain name keeps the same letters as the coded one.
static void CharCliPlayerSetNames(CharCliPlayer& player, const char16_t* name,
                                  const char* operation) {
    std::u16string& plain = player.plainName;
    plain = name;
    // The cleaning works in the buffer and returns how many units it dropped, and the resize cuts
    // that tail: 10 units with 2 dropped leave 8. It must run before the encoding below, which
    // takes the cleaned text.
    plain.resize(plain.size() - TextCleanLiteral(plain.data(), operation));
    player.codedName =
        TextEncodeParams(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_STR_FIRST, plain.c_str(), 0);
}

// Monster, agent and own names come as coded strings, which the windows nest in texts of their own:
// one that does not validate would end the program there, so it is dropped (no name) here.
const char16_t* CharCliCodedName(const char16_t* name, const char* operation) {
    // An empty name passes as it is. The result is the caller's own pointer or a literal, so it
    // must be copied before the message buffer goes.
    if (!name[0] || TextValidateCoded(name))
        return name;
    LogMsg(2, "%s: name is no coded string", operation);
    return u"";
}

void CharCliOnPlayerName(uint32_t playerId, const char16_t* name) {
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliOnPlayerName");
    if (!player)
        return;
    // A name alone ties the player to no agent, so the agent and the class data are reset. Title
    // and group stay.
    player->agent = 0;
    std::fill(std::begin(player->data), std::end(player->data), 0u);
    CharCliPlayerSetNames(*player, name, "CharCliOnPlayerName");
}

void CharCliOnPlayerSet(uint32_t playerId, uint32_t agent, uint32_t appearance, uint32_t a,
                        uint32_t flags, const char16_t* name) {
    // Checked before the record is touched, so a refused message changes nothing.
    if (agent >= CHAR_AGENT_ID_LIMIT) {
        LogMsg(2, "CharCliOnPlayerSet: agent %u refused", agent);
        return;
    }
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliOnPlayerSet");
    if (!player)
        return;
    const uint32_t slot3 = CharDataAppearanceGet(3, appearance);
    player->agent = agent;
    // Readers depend on these positions: word 3 is the appearance, 4 the flags, 5 the primary
    // profession taken from the appearance, and 6 the level that CharCliAgentGetLevel reads.
    const uint32_t data[CHAR_CLASS_DATA_WORDS] = {0, 0, 0, appearance, flags | 0x8, slot3, a, 0};
    std::copy(std::begin(data), std::end(data), player->data);
    CharCliPlayerSetNames(*player, name, "CharCliOnPlayerSet");
    // Agent 0 means that the player has no character here, so there is no view to update.
    if (agent)
        CharCliViewSetLook(agent, slot3, a);
}

// The look of a player's record on its view: the primary profession (the secondary stays) and
// the level.
void CharCliViewSetLook(uint32_t agent, uint32_t slot3, uint32_t a) {
    uint32_t primary = 0;
    uint32_t secondary = 0;
    // The view sets both professions in one call, so the current secondary is read first and
    // handed back unchanged.
    AvCharGetProfessions(agent, &primary, &secondary);
    AvCharSetProfessions(agent, slot3, secondary);
    AvCharSetLevel(agent, uint8_t(a));
}

void CharCliOnPlayerLeft(uint32_t playerId) {
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliOnPlayerLeft");
    if (!player)
        return;
    // Must precede the reset of the record, which loses the agent id.
    if (player->agent)
        CharCliAgentLeave(player->agent);
    // The names stay, so that chat lines of a player who left still resolve.
    CharCliPlayer kept{};
    kept.plainName = std::move(player->plainName);
    kept.codedName = std::move(player->codedName);
    *player = std::move(kept);
}

// Removes what is kept per agent in the displays, view data, pools, agent info and agent set.
// Skills, attributes, buffs and pairs are cleared by CharCliOnAgentForget instead.
void CharCliAgentLeave(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    if (const CharCliDisplay* display = CharCliDisplayFind(agent)) {
        const CharCliOuterProcs& outer = CharCliOuter();
        if (outer.MissionCliGetMap() == 1) {
            // Party ids are asked for by n = 0, 1, 2 and so on until 0 comes back. The display
            // entry must still exist here, since it supplies the team token; it is erased only
            // after the loop.
            for (uint32_t n = 0;; ++n) {
                const uint32_t party = outer.MissionCliTeamGetPartyId(display->teamToken, n);
                if (!party)
                    break;
                outer.PartyCliClearTeamAgent(party, agent);
            }
        }
        context.displays.erase(CharCliDisplayLower(agent));
    }
    AvCharResetData(agent);
    context.pools.erase(agent);
    if (agent < context.agentInfo.size())
        context.agentInfo[agent] = CharCliAgentInfo{};
    auto it = std::lower_bound(context.agentSet.begin(), context.agentSet.end(), agent);
    if (it != context.agentSet.end() && *it == agent) {
        context.agentSet.erase(it);
        // Sent only for an agent that was in the set, and after its removal, so a listener walking
        // the set no longer meets it.
        CharCliUi::Send<UI_MSG_AGENT_GONE>(agent);
    }
}

void CharCliOnMonsterClass(uint32_t index, const uint32_t words[CHAR_CLASS_DATA_WORDS],
                           const char16_t* name) {
    CharCliMonsterClass* entry = CharCliMonsterClassGrow(index, "CharCliOnMonsterClass");
    if (!entry)
        return;
    std::copy(words, words + CHAR_CLASS_DATA_WORDS, entry->data);
    entry->name = CharCliCodedName(name, "CharCliOnMonsterClass");
    // New class data drops the old composite, so a composite message has to follow its class
    // message to take effect.
    entry->composite.clear();
}

void CharCliOnMonsterComposite(uint32_t index, uint32_t count, const uint32_t* words) {
    // The count is checked before the words are copied. A count of 0 is accepted and empties the
    // composite.
    if (!CharCliServerCheck(count <= MONSTER_COMPOSITE_MAX_DWORDS, "CharCliOnMonsterComposite",
                            "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS"))
        return;
    CharCliMonsterClass* entry = CharCliMonsterClassGrow(index, "CharCliOnMonsterComposite");
    if (!entry)
        return;
    entry->composite.assign(words, words + count);
}

void CharCliOnAgentName(uint32_t agent, const char16_t* name) {
    CharCliAgentInfo* info = CharCliAgentInfoGrow(agent, "CharCliOnAgentName");
    if (!info)
        return;
    name = CharCliCodedName(name, "CharCliOnAgentName");
    // An empty stored name counts as changed, so the first name is announced even if it is empty
    // itself. Repeating a known name sends nothing.
    const bool changed = info->name.empty() || info->name != name;
    info->name = name;
    // Only agents with a display entry are announced; for others the name is just stored.
    if (changed && CharCliDisplayFind(agent)) {
        CharCliUi::Send<UI_MSG_AGENT_NAME>({agent, info->name.c_str()});
    }
}

void CharCliOnDisplay(uint32_t agent, uint32_t teamToken, uint32_t classId) {
    if (agent >= CHAR_AGENT_ID_LIMIT) {
        LogMsg(2, "CharCliOnDisplay: agent %u refused", agent);
        return;
    }
    auto it = CharCliDisplayLower(agent);
    // The first entry wins: a repeated message neither changes the token or class nor tells the
    // parties again. CharCliAgentLeave has to remove the entry before new values are taken.
    if (it != CharCliCtx().displays.end() && it->agent == agent)
        return;
    CharCliCtx().displays.insert(it, CharCliDisplay{agent, teamToken, classId});
    const CharCliOuterProcs& outer = CharCliOuter();
    if (outer.MissionCliGetMap() != 1)
        return;
    // Mirrors the loop in CharCliAgentLeave, so each party told of the agent here can be told to
    // clear it there.
    for (uint32_t n = 0;; ++n) {
        const uint32_t party = outer.MissionCliTeamGetPartyId(teamToken, n);
        if (!party)
            break;
        outer.PartyCliSetTeamAgent(party, agent);
    }
}

void CharCliOnAgentPair(uint32_t agent, uint32_t value) {
    auto& pairs = CharCliCtx().agentPairs;
    auto it =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == agent; });
    if (it != pairs.end())
        it->second = value;
    else
        pairs.emplace_back(agent, value);
    // Sent even when the value is the same as before.
    CharCliUi::Send<UI_MSG_AGENT_PAIR>({agent, value});
}

void CharCliOnAgentForget(uint32_t agent) {
    CharCliSkillsForgetAgent(CharCliCtx().skills, agent);
    CharCliAttribForget(CharCliCtx().attribs, agent);
    CharCliBuffForget(CharCliCtx().buffs, agent);
    CharCliHeroForget(CharCliCtx().heroes, agent);
    CharCliFacetsForgetAgent(agent);
    auto& pairs = CharCliCtx().agentPairs;
    auto it =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == agent; });
    // The last pair fills the gap, which avoids shifting the rest but gives up their order.
    if (it != pairs.end()) {
        *it = pairs.back();
        pairs.pop_back();
    }
}

void CharCliOnSecondClass(uint32_t agent, uint32_t n) {
    CharCliCharacter* character = CharCliCharacterFind(agent);
    if (!CharCliServerCheck(character != nullptr, "CharCliOnSecondClass", "not a character"))
        return;
    if (!CharCliServerCheck(n < CHAR_MONSTER_CLASS_LIMIT, "CharCliOnSecondClass",
                            "monster class refused"))
        return;
    // n is a bare monster index, and 0 removes the second class. Storing 0 makes the class getters
    // fall back to the base class.
    character->m_secondClass = n ? CHAR_CLASS_MONSTER_BASE + n : 0;
    if (character->m_secondClass)
        AvCharSetCostume(agent, character->m_secondClass);
    else
        AvCharClearCostume(agent);
}

// Moves the player into the leader's group (leader 0 included).
void CharCliOnGroupJoin(uint32_t playerId, uint32_t leaderId) {
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliOnGroupJoin");
    if (!player || !CharCliPlayerGrow(leaderId, "CharCliOnGroupJoin"))
        return;
    // Growing for the leader may move the records, so from here they are reached by index; the
    // earlier player pointer serves only as a null test.
    auto& players = CharCliCtx().players;
    const uint32_t old = players[playerId].leader;
    // Joining the present group again is no change. Going on would remove and add the player,
    // altering the member order and sending a needless message.
    if (old == leaderId)
        return;
    if (old)
        CharCliGroupRemoveMember(players[old], playerId);
    players[playerId].leader = leaderId;
    CharCliGroupAddMember(players[leaderId], playerId);
    CharCliUi::Send<UI_MSG_GROUP_CHANGED>(playerId);
}

void CharCliOnPlayerTitle(uint32_t playerId, uint32_t value) {
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliOnPlayerTitle");
    if (!player)
        return;
    player->title = value;
    CharCliUi::Send<UI_MSG_PLAYER_TITLE>({playerId, value});
}

// The aura a costume item wears (CONST_AURAS: none): slot 7 finds the item's composite in the
// costume bodies, slot 8 in the costume hats.
static uint32_t CharCliCostumeAura(uint32_t slot, uint32_t item) {
    CharCliItemLook look = {};
    // An empty slot and an item without data both mean no aura.
    if (!item || !CharCliOuter().ItemCliGetData(item, &look))
        return CONST_AURAS;
    if (slot == CHAR_SLOT_COSTUME_BODY) {
        // A set number of 0 means that the composite belongs to no costume, hence the test before
        // the item is read.
        const uint32_t set = ConstCostumeFindBodySet(look.fileId, 0);
        return set ? ConstCostumeGetBodyItem(set)->aura : CONST_AURAS;
    }
    const uint32_t set = ConstCostumeFindHatSet(look.fileId, 0);
    return set ? ConstCostumeGetHatItem(set)->aura : CONST_AURAS;
}

// Equipment slot `slot` of the agent's character becomes item (0 = empty).
void CharCliOnEquip(uint32_t agent, uint32_t slot, uint32_t item) {
    CharCliCharacter* character = CharCliCharacterFind(agent);
    if (!CharCliServerCheck(character != nullptr, "CharCliOnEquip", "not a character"))
        return;
    // Read before the slot is overwritten; the bundle messages and the old aura both depend on it.
    const uint32_t previous = character->m_itemId[slot];
    CharCliCharacterSetItem(character, slot, item);
    if (slot == 0 && item != previous) {
        const CharCliOuterProcs& outer = CharCliOuter();
        // Replacing one bundle with another sends only the taken message; dropped is sent when the
        // new item is no bundle. The same item again sends neither.
        if (item && outer.ItemCliGetType(item) == ITEM_TYPE_BUNDLE) {
            CharCliUi::Send<UI_MSG_BUNDLE_TAKEN>({agent, item});
        } else if (previous && outer.ItemCliGetType(previous) == ITEM_TYPE_BUNDLE) {
            CharCliUi::Send<UI_MSG_BUNDLE_DROPPED>({agent});
        }
    }
    if (slot == CHAR_SLOT_COSTUME_BODY || slot == CHAR_SLOT_COSTUME_HAT) {
        // The old aura goes off before the new one goes on. If both items have aura 5, the calls
        // are 5 off, then 5 on, and it stays lit; the reverse order would leave it dark.
        const uint32_t before = CharCliCostumeAura(slot, previous);
        if (before != CONST_AURAS)
            CharCliViewHandler("aura", agent, {double(before), 0.0});
        const uint32_t after = CharCliCostumeAura(slot, item);
        if (after != CONST_AURAS)
            CharCliViewHandler("aura", agent, {double(after), 1.0});
    }
    // The views number equipment by prop, so the slot is translated first: slot 3 is announced as
    // prop 5.
    if (item)
        CharCliViewHandler("equip", agent, {double(s_slotToProp[slot]), double(item)});
    else
        CharCliViewHandler("unequip", agent, {double(s_slotToProp[slot])});
}

// The relation of a character agent to the local player: 1 own side, 2 neutral animals, 3
// hostile, 4 to 6 allied monsters by their class flags.
uint32_t CharCliAgentGetAllegiance(uint32_t agent) {
    (void)CharCliAgentInfoGrow(agent, "CharCliAgentGetAllegiance");
    const uint32_t token = AgentGetTeamToken(agent);
    // The team decides first, and class flags are read only for characters on the local player's
    // team. Of the others, one token gives 2, two give 6 and the rest count as hostile.
    if (token != CharCliCtx().playerTeamToken) {
        if (token == 0x616E696D)
            return 2;
        if (token == 0x6E6F6E63 || token == 0x6E6F6E6E)
            return 6;
        return 3;
    }
    const CharCliCharacter* character = CharCliCharacterOf(agent);
    if (character->IsPlayer())
        return 1;
    // Taken from the base class, so a second class does not alter the relation.
    const uint32_t flags = CharCliClassGetData(character->m_class)[4];
    // The order of the tests settles mixed flags: 0x210 gives 1 because this test comes first, and
    // 0x300 gives 6 because 0x200 is tested before 0x100.
    if (flags & 0x30)
        return 1;
    if (flags & 0x200)
        return 6;
    if (flags & 0x100)
        return 5;
    return 4;
}
