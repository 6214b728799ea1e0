// Morale per agent, the pets the server reports, each agent's professions, and the member lists
// kept on the group leaders' player entries.
#include <algorithm>
#include <iterator>

#include "base/rtl/Log.h"
#include "net/msg/Msg.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliMsg.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Answered by the primary and secondary getters for an agent with no professions entry, which
// keeps "no entry" apart from an entry that holds 0.
constexpr uint32_t CHAR_PROFESSION_NONE = 11;

CharCliFacetState& Facets() {
    return CharCliCtx().facets;
}

// ---- Pets ----
std::vector<CharCliPetEntry>::iterator PetLower(uint32_t agent) {
    // Gives the place where the agent's entry is or would be inserted, so a caller must still
    // check for the end and for a matching agent.
    return CharCliSortedLower(Facets().pets, agent, &CharCliPetEntry::agent);
}

// The result points into the sorted vector and is null for an unknown agent. Adding or erasing a
// pet can move the entries, so don't hold the pointer across either.
CharCliPetEntry* PetFind(uint32_t agent) {
    return CharCliSortedFind(Facets().pets, agent, &CharCliPetEntry::agent);
}

// The name goes out as a pointer into the entry's own string, good until that pet is renamed,
// moved within the vector or erased.
void PetCopy(const CharCliPetEntry& pet, CharCliPetRecord* out) {
    *out = {pet.agent, pet.owner, pet.name.c_str(), pet.value1, pet.value2, pet.aiMode, pet.target};
}

bool PetErase(uint32_t agent) {
    return CharCliSortedErase(Facets().pets, agent, &CharCliPetEntry::agent);
}

// A second report for the same agent is logged and dropped; the values already held stay as they
// are.
void PetAdd(uint32_t agent, uint32_t owner, std::u16string name, uint32_t value1, uint32_t value2,
            uint32_t aiMode) {
    auto it = PetLower(agent);
    if (it != Facets().pets.end() && it->agent == agent) {
        LogMsg(2, "PetAdd (agent %d, aiMode %d): Pet already added", int(agent), int(aiMode));
        return;
    }
    // Inserting at the lower bound keeps the vector sorted by agent, which the binary lookups
    // depend on. The last field, the target, starts at 0 until CharCliPetSetTarget fills it.
    Facets().pets.insert(it, {agent, owner, std::move(name), value1, value2, aiMode, 0});
    CharCliUi::Send<UI_MSG_PET_ADDED>({agent, aiMode});
}

void PetRemove(uint32_t agent) {
    if (!PetErase(agent)) {
        LogMsg(2, "PetRemove (agent %d): Pet not added", int(agent));
        return;
    }
    // Sent after the erase, so a receiver that looks the pet up no longer finds it.
    CharCliUi::Send<UI_MSG_PET_REMOVED>(agent);
}

void PetRename(uint32_t agent, std::u16string name) {
    CharCliPetEntry* pet = PetFind(agent);
    if (!pet) {
        LogMsg(2, "PetRename (agent %d): Pet data not reported", int(agent));
        return;
    }
    pet->name = std::move(name);
    CharCliUi::Send<UI_MSG_PET_NAME>(agent);
}

// ---- Professions ----
std::vector<CharCliProfessions>::iterator ProfLower(uint32_t agent) {
    return CharCliSortedLower(Facets().professions, agent, &CharCliProfessions::agent);
}

CharCliProfessions* ProfFind(uint32_t agent) {
    return CharCliSortedFind(Facets().professions, agent, &CharCliProfessions::agent);
}

// Updates an existing entry but doesn't create one, so CharCliProfessionsSet must have run for the
// agent first; otherwise the bits are logged and lost.
void OnProfessionSecondaryBits(uint32_t agent, uint32_t bits) {
    CharCliProfessions* prof = ProfFind(agent);
    if (!prof) {
        LogMsg(2,
               "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort "
               "array",
               int(agent), int(bits));
        return;
    }
    prof->secondaryBits = bits;
    CharCliUi::Send<UI_MSG_SECONDARY_BITS>({agent, bits});
}

// ---- Stubs ----
int RecvMorale(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // Creates the entry on the first report and overwrites it later. The word is read as signed,
    // so 0xFFFFFFF6 is stored as -10, while the UI message carries the raw word.
    Facets().morale[w[1]] = int32_t(w[2]);
    CharCliUi::Send<UI_MSG_MORALE>({w[1], w[2]});
    return 1;
}

// The second field decides whether the manual selection follows the observed agent; at 0 the
// selection stays as it was.
int RecvObserveAgent(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The selection changes first, so that the first team order already weighs it.
    if (w[2])
        AvSelectSetManual(w[1]);
    CharCliObserveAgent(w[1]);
    return 1;
}

int RecvObserveMarker(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // Selects agent 0 in place of a real one before the observer turns to the marker.
    AvSelectSetManual(0);
    CharCliObserveMarker(w[1]);
    return 1;
}

int RecvPetAdd(const void* record, void*) {
    // Must match the record byte for byte: three words take 12 bytes and the name slot 64, so
    // value1 sits at offset 76.
    struct Msg {
        uint32_t id, agent, owner;
        char16_t name[32];
        uint32_t value1, value2, aiMode;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    PetAdd(msg.agent, msg.owner, CharCliSlotText(msg.name), msg.value1, msg.value2, msg.aiMode);
    return 1;
}

int RecvPetRemove(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    PetRemove(w[1]);
    return 1;
}

int RecvPetRename(const void* record, void*) {
    struct Msg {
        uint32_t id, agent;
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    PetRename(msg.agent, CharCliSlotText(msg.name));
    return 1;
}

int RecvSecondaryBits(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    OnProfessionSecondaryBits(w[1], w[2]);
    return 1;
}

int RecvProfessions(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    CharCliProfessionsSet(w[1], w[2], w[3], w[4]);
    // Runs after the new professions are stored, so the refresh can read them.
    CharCliAttribRefreshList(w[1]);
    return 1;
}

const MsgRecvEntry s_moraleMsgs[] = {
    R(CHAR_MSG_MORALE_DEF, RecvMorale),
    R(CHAR_MSG_OBSERVE_AGENT_DEF, RecvObserveAgent),
    R(CHAR_MSG_OBSERVE_MARKER_DEF, RecvObserveMarker),
    R(CHAR_MSG_PET_ADD_DEF, RecvPetAdd),
    R(CHAR_MSG_PET_REMOVE_DEF, RecvPetRemove),
    R(CHAR_MSG_PET_RENAME_DEF, RecvPetRename),
    R(CHAR_MSG_PROFESSION_BITS_DEF, RecvSecondaryBits),
    R(CHAR_MSG_PROFESSIONS_DEF, RecvProfessions),
};

}   // namespace

const MsgRecvEntry* CharCliMoraleMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_moraleMsgs));
    return s_moraleMsgs;
}

// Looks up with find rather than the index operator, so asking about an unknown agent gives 0
// without adding an entry.
int32_t CharCliMoraleGet(uint32_t agent) {
    const auto& morale = Facets().morale;
    auto it = morale.find(agent);
    return it != morale.end() ? it->second : 0;
}

// The cursor is an index that the caller starts at 0. With three pets it goes to 1, 2 and 3, and
// the fourth call returns 0 and leaves out untouched. A pet added or removed between calls shifts
// the indexes, so one may be repeated or skipped.
uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) {
    const auto& pets = Facets().pets;
    if (*cursor >= pets.size())
        return 0;
    PetCopy(pets[(*cursor)++], out);
    return 1;
}

uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out) {
    const CharCliPetEntry* pet = PetFind(agent);
    if (!pet)
        return 0;
    PetCopy(*pet, out);
    return 1;
}

// An agent with no pet entry is ignored without a log line, and no UI message goes out.
void CharCliPetSetAiMode(uint32_t agent, uint32_t mode) {
    if (CharCliPetEntry* pet = PetFind(agent)) {
        pet->aiMode = mode;
        CharCliUi::Send<UI_MSG_PET_AI_MODE>({agent, mode});
    }
}

void CharCliPetSetTarget(uint32_t agent, uint32_t target) {
    if (CharCliPetEntry* pet = PetFind(agent)) {
        pet->target = target;
        CharCliUi::Send<UI_MSG_PET_TARGET>({agent, target});
    }
}

uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) {
    const CharCliProfessions* prof = ProfFind(agent);
    return prof ? prof->primary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) {
    const CharCliProfessions* prof = ProfFind(agent);
    return prof ? prof->secondary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent) {
    const CharCliProfessions* prof = ProfFind(agent);
    return prof ? prof->secondaryBits : 0;
}

uint32_t CharCliAgentGetProfessionFlags(uint32_t agent) {
    const CharCliProfessions* prof = ProfFind(agent);
    return prof ? prof->flags : 0;
}

// Creates or updates the entry. An existing one keeps its secondaryBits, which arrive by a message
// of their own; a new one starts them at 0.
void CharCliProfessionsSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    auto it = ProfLower(agent);
    // The iterator is taken again from insert, since growing the vector invalidates the old one.
    if (it == Facets().professions.end() || it->agent != agent)
        it = Facets().professions.insert(it, {agent, 0, 0, 0, 0});
    it->primary = primary;
    it->secondary = secondary;
    // Reduced to 0 or 1, so a wire value of 8 is stored as 1.
    it->flags = flag ? 1 : 0;
    CharCliUi::Send<UI_MSG_PROFESSIONS>({agent, primary, secondary});
}

// Without an entry the answer is 0 even for profession 11, although the getters report 11 for such
// an agent.
uint32_t CharCliProfessionsHas(uint32_t agent, uint32_t profession) {
    const CharCliProfessions* prof = ProfFind(agent);
    return prof && (prof->primary == profession || prof->secondary == profession) ? 1 : 0;
}

void CharCliFacetsForgetAgent(uint32_t agent) {
    CharCliSortedErase(Facets().professions, agent, &CharCliProfessions::agent);
    // Uses PetErase instead of PetRemove because an agent without a pet is an ordinary case here
    // and needs no log line.
    if (PetErase(agent))
        CharCliUi::Send<UI_MSG_PET_REMOVED>(agent);
}

// ---- Groups ----
void CharCliGroupAddMember(CharCliPlayer& leader, uint32_t playerId) {
    // Duplicates are not checked: a player added twice is listed twice, and one removal takes out
    // one of the two.
    leader.members.push_back(playerId);
}

// Fills the gap with the last member instead of shifting, so order is not kept: removing 4 from 4,
// 7, 9 leaves 9, 7. An id that is not listed changes nothing.
void CharCliGroupRemoveMember(CharCliPlayer& leader, uint32_t playerId) {
    auto& members = leader.members;
    auto it = std::find(members.begin(), members.end(), playerId);
    if (it != members.end()) {
        *it = members.back();
        members.pop_back();
    }
}

void CharCliGroupSet(uint32_t playerId, uint32_t value) {
    CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliGroupSet");
    if (!player)
        return;
    // The player becomes the owner of its own group, which marks it as the leader.
    player->groupOwner = playerId;
    player->groupValue = value;
    // A copy: a receiver may change the group while hearing of it.
    const std::vector<uint32_t> members = player->members;
    for (uint32_t member : members)
        CharCliUi::Send<UI_MSG_GROUP_CHANGED>(member);
}

// Clears the facets without sending UI messages, so no pet is announced as removed.
void CharCliFacetsReset(CharCliFacetState& facets) {
    facets.quest = CharCliQuestState{};
    // A flush still queued with the agent views finds the statistics zero and settles its mark.
    const uint32_t pendingStat = facets.stats.pendingStat;
    facets.stats = CharCliStatsState{};
    facets.stats.pendingStat = pendingStat;
    facets.morale.clear();
    facets.pets.clear();
    facets.professions.clear();
    CharCliObserverReset(facets.observer);
    facets.score = CharCliScoreState{};
}

#include "qv/char/cli/CharCliFieldsEnd.h"
