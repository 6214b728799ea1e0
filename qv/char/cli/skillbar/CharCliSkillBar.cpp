// The skills facet. Invariants:
//  1. Bars are sorted by agent id; a bar exists from the first 217 with the create flag (or an
//     edit that makes one) until the agent is forgotten or the facet reset.
//  2. A pending key (skill * 65536 + copy) is present exactly while its refCount is above 0.
//  3. The inventory's count records hold the skills whose copies are not one; a set known bit
//     without a record is one copy. Skill 0 is never known.
//  4. Every skill id stored in a slot is a row of the skill table: server records that name
//     another, or a slot past the bar, are logged and dropped before anything changes.
//  5. Each queued adrenaline refresh has its agent id in m_adrenalineUpdates, in queue order.
#include "qv/char/cli/skillbar/CharCliSkillBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Keeps a skill bar for each agent and the player's skill inventory, and tells the UI when they
// change. Queries read this state, bar edits send a command and change the local bar at once
// without waiting for an answer, and the server handlers overwrite it. Clock, map kind, sending,
// broadcasts and deferred calls all go through the host. Handlers find a slot by its skill and
// copy rather than by its number, and mostly ignore agents without a bar. Gained adrenaline counts
// at once, but its shown value follows in a queued callback.
constexpr uint32_t CHAR_SKILL_LOG_SEVERITY = 2;
// Taken from each other filled slot when a skill is used: 80 becomes 55, and 20 becomes 0.
constexpr uint32_t CHAR_ADRENALINE_PER_USE = 25;

// Counts the uses of one skill copy that are still open. The UI hears only of the first one added
// and the last one released.
struct CharCliPending {
    uint32_t key;
    uint32_t refCount;
};

// One agent's bar. Bit i of toggleMask belongs to slot i, and activeHotKey is a slot number or
// CHAR_HOTKEY_NONE.
struct CharCliHotKeyState {
    uint32_t agent;
    CharCliHotKey hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t toggleMask;
    std::vector<CharCliPending> pendingArray;   // sorted by key
    uint32_t activeHotKey;
};

struct CharCliSkillCount {
    uint32_t skill;
    uint32_t copies;
};

// Sorts by skill first and copy second: skill 5 copy 2 gives 327682. A copy must stay below 65536
// or it would spill into the skill.
uint32_t CharCliPendingKey(uint32_t skill, uint32_t copy) {
    return skill * 65536 + copy;
}

// now plus a duration, wrapping as the millisecond clock does; the two reserved values move to 1.
uint32_t CharCliRechargeEnd(uint32_t now, uint64_t ms) {
    // The duration is cut to 32 bits before the sum; only the sum may wrap.
    uint32_t end = now + uint32_t(std::min<uint64_t>(ms, 0xFFFFFFFF));
    // A loop, because stepping off one reserved value can land on the other. A sum that wraps to
    // exactly 0 ends at 1, which a query can tell from a ready slot.
    while (end == CHAR_RECHARGE_READY || end == CHAR_RECHARGE_NEVER)
        ++end;
    return end;
}

}   // namespace

// All state of the facet. The bars live by value in a sorted vector, so a pointer from Find or
// Insert holds only until a bar is added or removed.
struct CharCliSkills {
    CharCliSkillHost host;
    std::vector<CharCliHotKeyState> states;   // sorted by agent
    std::vector<uint32_t> serverBits;
    std::vector<uint32_t> knownBits;
    std::vector<CharCliSkillCount> m_inventoryCountSortArray;   // sorted by skill
    std::vector<uint32_t> skillAdrenalineUpdateArray;

    CharCliHotKeyState* Find(uint32_t agent) {
        auto it = std::lower_bound(
            states.begin(), states.end(), agent,
            [](const CharCliHotKeyState& state, uint32_t id) { return state.agent < id; });
        return it != states.end() && it->agent == agent ? &*it : nullptr;
    }

    // Returns the agent's bar, making an empty one at its sorted place if there is none. Adding
    // one moves the bars behind it.
    CharCliHotKeyState* Insert(uint32_t agent) {
        auto it = std::lower_bound(
            states.begin(), states.end(), agent,
            [](const CharCliHotKeyState& state, uint32_t id) { return state.agent < id; });
        if (it != states.end() && it->agent == agent)
            return &*it;
        CharCliHotKeyState state = {};
        state.agent = agent;
        // Zero is a real slot number, so the cleared state would otherwise claim that slot 0 is
        // active.
        state.activeHotKey = CHAR_HOTKEY_NONE;
        return &*states.insert(it, std::move(state));
    }

    // Hands the host a broadcast's declared record as the words it is made of.
    template <uint32_t Id>
    void Broadcast(const FrameBroadcastType<Id>& record) {
        using T = FrameBroadcastType<Id>;
        // The copy below needs a record that can be moved byte by byte and fills whole words with
        // no rest.
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint32_t) == 0);
        uint32_t words[sizeof(T) / sizeof(uint32_t)];
        memcpy(words, &record, sizeof words);
        // The words are on this stack frame, so the host can read them only during the call. The
        // count is in words, while Send gives its size in bytes.
        host.broadcast(host.param, Id, words, uint32_t(std::size(words)));
    }
    template <uint32_t Id>
    void Broadcast() {
        host.broadcast(host.param, Id, nullptr, 0);
    }

    void Send(std::initializer_list<uint32_t> record) {
        host.send(host.param, record.begin(), uint32_t(record.size() * sizeof(uint32_t)));
    }

    bool OnGameMap() { return host.mapKind(host.param) == CHAR_MAP_GAME; }

    // Asks the host to load the model of each effect the skill names, leaving out empty entries
    // and effects without a file. The skill must be a row of the table.
    void PreloadEffects(uint32_t skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        for (uint32_t effect : data->effects) {
            if (effect == CONST_EFFECT_NONE)
                continue;
            uint32_t fileId = ConstEffectGetData(effect)->fileId;
            if (fileId)
                host.preloadModel(host.param, fileId);
        }
    }

    bool Known(uint32_t skill) const {
        // Skill 70 is bit 6 of word 2. A skill past the stored words counts as unknown.
        return skill / 32 < knownBits.size() && (knownBits[skill / 32] >> (skill % 32) & 1);
    }

    void SetKnown(uint32_t skill, bool known) {
        // Clearing a bit past the end needs no work. Setting one grows the array, and the new
        // words start at 0.
        if (skill / 32 >= knownBits.size()) {
            if (!known)
                return;
            knownBits.resize(skill / 32 + 1);
        }
        if (known)
            knownBits[skill / 32] |= 1u << (skill % 32);
        else
            knownBits[skill / 32] &= ~(1u << (skill % 32));
    }

    CharCliSkillCount* FindCount(uint32_t skill) {
        auto it = std::lower_bound(
            m_inventoryCountSortArray.begin(), m_inventoryCountSortArray.end(), skill,
            [](const CharCliSkillCount& record, uint32_t id) { return record.skill < id; });
        return it != m_inventoryCountSortArray.end() && it->skill == skill ? &*it : nullptr;
    }

    // Replaces the number in an existing record or inserts a new one where the order by skill
    // requires it, since FindCount searches by halves.
    void SetCount(uint32_t skill, uint32_t copies) {
        if (CharCliSkillCount* record = FindCount(skill)) {
            record->copies = copies;
            return;
        }
        auto it = std::lower_bound(
            m_inventoryCountSortArray.begin(), m_inventoryCountSortArray.end(), skill,
            [](const CharCliSkillCount& record, uint32_t id) { return record.skill < id; });
        m_inventoryCountSortArray.insert(it, {skill, copies});
    }

    // Does nothing when the skill has no record. Pointers from FindCount are no longer good after
    // it.
    void RemoveCount(uint32_t skill) {
        if (CharCliSkillCount* record = FindCount(skill))
            m_inventoryCountSortArray.erase(m_inventoryCountSortArray.begin() +
                                            (record - m_inventoryCountSortArray.data()));
    }
};

// The state must not be null; callers test it first. The result points into the bar, so its
// distance from the array start is the slot number.
static CharCliHotKey* CharCliHotKeyFind(CharCliHotKeyState* state, uint32_t skill, uint32_t copy) {
    for (CharCliHotKey& hotKey : state->hotKey)
        if (hotKey.skill == skill && hotKey.copy == copy)
            return &hotKey;
    return nullptr;
}

// A skill id from the server that the skill table has no row for.
static bool CharCliSkillCheck(const char* operation, uint32_t skill) {
    if (skill < CONST_SKILLS)
        return true;
    LogMsg(CHAR_SKILL_LOG_SEVERITY, "%s: skill %u is not in the skill table", operation, skill);
    return false;
}

// For slots from the server, which are logged and dropped. Slots from the client's own calls are
// asserted instead.
static bool CharCliSlotCheck(const char* operation, uint32_t slot) {
    if (slot < CHAR_SKILL_HOTKEYS)
        return true;
    LogMsg(CHAR_SKILL_LOG_SEVERITY, "%s: slot %u is past the bar", operation, slot);
    return false;
}

CharCliSkills* CharCliSkillsCreate(const CharCliSkillHost& host) {
    CharCliSkills* skills = new CharCliSkills;
    skills->host = host;
    return skills;
}

// Queued adrenaline refreshes carry this pointer, so none may run after the object is gone.
void CharCliSkillsDestroy(CharCliSkills* skills) {
    delete skills;
}

// Drops bars and inventory but keeps the host, so the object goes on working and waits for new
// server records.
void CharCliSkillsReset(CharCliSkills* skills) {
    skills->states.clear();
    skills->serverBits.clear();
    skills->knownBits.clear();
    skills->m_inventoryCountSortArray.clear();
    // skillAdrenalineUpdateArray stays: each entry belongs to a refresh already queued, which
    // then finds no bar for its agent.
}

void CharCliSkillsForgetAgent(CharCliSkills* skills, uint32_t agent) {
    // The agent's pending uses, toggles and active slot are part of its bar and go with it.
    if (CharCliHotKeyState* state = skills->Find(agent))
        skills->states.erase(skills->states.begin() + (state - skills->states.data()));
}

// ---- queries ----

bool CharCliHotKeyGet(CharCliSkills* skills, uint32_t agent, uint32_t slot, CharCliHotKey* out) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state) {
        *out = {};
        return false;
    }
    *out = state->hotKey[slot];
    return true;
}

uint32_t CharCliHotKeyGetAdrenaline(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    CharCliHotKey hotKey;
    // The return value can be ignored: without a bar the copy comes back zeroed, so the answer is
    // 0.
    CharCliHotKeyGet(skills, agent, slot, &hotKey);
    return hotKey.adrenalineShown;
}

uint32_t CharCliHotKeyGetToggle(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    // With a mask of binary 101, slot 2 gives 1 and slot 1 gives 0.
    return state ? state->toggleMask >> slot & 1 : 0;
}

uint32_t CharCliHotKeyIsPending(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state)
        return 0;
    // The key is built from what the slot holds now, so a pending use follows its skill when slots
    // are swapped.
    uint32_t key = CharCliPendingKey(state->hotKey[slot].skill, state->hotKey[slot].copy);
    for (const CharCliPending& pending : state->pendingArray)
        if (pending.key == key)
            return 1;
    return 0;
}

uint32_t CharCliHotKeyIsActive(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    return state && state->activeHotKey == slot;
}

uint32_t CharCliHotKeyGetRecharge(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    CharCliHotKey hotKey;
    if (!CharCliHotKeyGet(skills, agent, slot, &hotKey) || hotKey.rechargeEnd == 0)
        return 0;
    // The largest positive signed number, so a disabled slot reads as the longest possible wait.
    if (hotKey.rechargeEnd == CHAR_RECHARGE_NEVER)
        return 0x7FFFFFFF;
    // Unsigned subtraction stays right across a clock wrap: an end of 100 at time 0xFFFFFFF0
    // leaves 116. An end already passed gives a number that is negative when read as signed.
    uint32_t left = hotKey.rechargeEnd - skills->host.now(skills->host.param);
    // Until the server's 229 the slot stays recharging, however late that comes.
    return int32_t(left) > 0 ? left : 1;
}

uint32_t CharCliSkillInvIsKnown(CharCliSkills* skills, uint32_t skill) {
    return skills->Known(skill) ? 1 : 0;
}

// 0 for an unknown skill, whatever the count records say, since the known bit is tested first.
uint32_t CharCliSkillInvGetCopies(CharCliSkills* skills, uint32_t skill) {
    if (!skills->Known(skill))
        return 0;
    const CharCliSkillCount* record = skills->FindCount(skill);
    return record ? record->copies : 1;
}

// Steps through the known skills in rising order. The caller starts the cursor at 0 and passes it
// back unchanged; a return of 0 ends the walk and leaves the outputs as they were.
uint32_t CharCliSkillInvEnum(CharCliSkills* skills, uint32_t* cursor, uint32_t* skill,
                             uint32_t* copies) {
    for (uint32_t bit = *cursor; bit / 32 < skills->knownBits.size(); ++bit) {
        uint32_t word = skills->knownBits[bit / 32] >> (bit % 32);
        if (!word) {
            // Moves to the last bit of this word so that the loop's step enters the next one: bit
            // 40 becomes 63, then 64.
            bit |= 31;   // the rest of this word is clear
            continue;
        }
        // The word is already shifted by the start bit, so the zeros count from there. Starting at
        // bit 33 with skill 37 known, four zeros lead to 37.
        bit += std::countr_zero(word);
        *skill = bit;
        *copies = CharCliSkillInvGetCopies(skills, bit);
        // Both hold because the inventory handlers refuse skill 0 and store no count of 0.
        ASSERT(*skill);
        ASSERT(*copies);
        *cursor = bit + 1;
        return 1;
    }
    return 0;
}

// ---- bar edits ----

static bool CharCliHotKeyEditRefused(CharCliSkills* skills, uint32_t* mapKind) {
    *mapKind = skills->host.mapKind(skills->host.param);
    // Bars cannot be edited on a game map unless the synth flag is set. Callers return the map
    // kind for a refusal and 0 for an edit they made.
    return *mapKind == CHAR_MAP_GAME &&
           !(skills->host.clientFlags(skills->host.param) & CHAR_CLIENT_FLAG_SYNTH);
}

uint32_t CharCliHotKeyAssign(CharCliSkills* skills, uint32_t agent, uint32_t slot, uint32_t skill,
                             uint32_t copy) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    uint32_t mapKind = 0;
    if (CharCliHotKeyEditRefused(skills, &mapKind))
        return mapKind;
    // The command goes out even when the agent has no bar here; only the local change and the
    // broadcast need one.
    skills->Send({CHAR_CMD_HOTKEY_ASSIGN, agent, slot, skill, copy});
    if (CharCliHotKeyState* state = skills->Find(agent)) {
        // The zeros drop the adrenaline and recharge of the skill that was in the slot, and the
        // toggle bit cleared below belonged to it too.
        state->hotKey[slot] = {0, 0, 0, skill, copy};
        state->toggleMask &= ~(1u << slot);
        skills->Broadcast<UI_MSG_HOTKEY_BAR>({agent});
    }
    return 0;
}

uint32_t CharCliHotKeyAssignBar(CharCliSkills* skills, uint32_t agent, uint32_t count,
                                const uint32_t* skillIds) {
    uint32_t mapKind = 0;
    if (CharCliHotKeyEditRefused(skills, &mapKind))
        return mapKind;
    // Skills past the length of the bar are neither sent nor stored.
    uint32_t sent = std::min<uint32_t>(count, CHAR_SKILL_HOTKEYS);
    uint32_t record[3 + CHAR_SKILL_HOTKEYS] = {CHAR_CMD_HOTKEY_ASSIGN_BAR, agent, sent};
    std::copy(skillIds, skillIds + sent, record + 3);
    // The record keeps the array's full slot whatever the count: the connection packs it by the
    // message's definition, which has room for every skill, and refuses a shorter record.
    skills->host.send(skills->host.param, record, sizeof(record));
    if (CharCliHotKeyState* state = skills->Find(agent)) {
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
            // Each slot is emptied first, so those at or past the count end up with no skill.
            state->hotKey[i] = {};
            if (i >= sent)
                continue;
            // Repeated skills are told apart by copy: 0, 1, 2 ... in slot order.
            uint32_t copy = 0;
            // Skills 7, 9, 7 get copies 0, 0, 1, which keeps the two 7s distinct for lookups by
            // skill and copy.
            for (uint32_t j = 0; j < i; ++j)
                copy += skillIds[j] == skillIds[i];
            state->hotKey[i].skill = skillIds[i];
            state->hotKey[i].copy = copy;
        }
        state->toggleMask = 0;
        skills->Broadcast<UI_MSG_HOTKEY_BAR>({agent});
    }
    return 0;
}

// Exchanges two slots with everything they hold, adrenaline and recharge included, and tells the
// server in terms of skills.
void CharCliHotKeySwap(CharCliSkills* skills, uint32_t agent, uint32_t slot1, uint32_t slot2) {
    ASSERT_TEXT(slot1 < CHAR_SKILL_HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERT_TEXT(slot2 < CHAR_SKILL_HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state)
        return;
    CharCliHotKey& one = state->hotKey[slot1];
    CharCliHotKey& two = state->hotKey[slot2];
    // Two skills make a swap that names both. One skill and an empty slot make a move to the other
    // slot's number. Two empty slots send nothing.
    if (one.skill && two.skill)
        skills->Send({CHAR_CMD_HOTKEY_SWAP, agent, one.skill, one.copy, two.skill, two.copy});
    else if (one.skill)
        skills->Send({CHAR_CMD_HOTKEY_MOVE, agent, one.skill, one.copy, slot2});
    else if (two.skill)
        skills->Send({CHAR_CMD_HOTKEY_MOVE, agent, two.skill, two.copy, slot1});
    // Must follow the sends: one and two refer to the slots themselves, so after the swap they
    // would name the wrong skills and targets.
    std::swap(one, two);
    // Both bits are read before either is cleared. With slots 1 and 4 and a mask of binary 00010,
    // the result is 10000.
    uint32_t bit1 = state->toggleMask >> slot1 & 1;
    uint32_t bit2 = state->toggleMask >> slot2 & 1;
    state->toggleMask &= ~((1u << slot1) | (1u << slot2));
    state->toggleMask |= bit1 << slot2 | bit2 << slot1;
    skills->Broadcast<UI_MSG_HOTKEY_BAR>({agent});
}

// Sends the skill and copy in the slot rather than its number, and only on a game map. Nothing
// changes locally until the server answers.
void CharCliHotKeyHeroUse(CharCliSkills* skills, uint32_t agent, uint32_t slot, uint32_t target) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state || !skills->OnGameMap())
        return;
    const CharCliHotKey& hotKey = state->hotKey[slot];
    skills->Send({CHAR_CMD_HERO_USE_SKILL, agent, hotKey.skill, hotKey.copy, target});
}

void CharCliHotKeyHeroStop(CharCliSkills* skills, uint32_t agent, uint32_t slot) {
    ASSERT_TEXT(slot < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state || !skills->OnGameMap())
        return;
    const CharCliHotKey& hotKey = state->hotKey[slot];
    skills->Send({CHAR_CMD_HERO_STOP_SKILL, agent, hotKey.skill, hotKey.copy});
}

// Counts one more open use of a skill copy. The agent needs a bar, or the use is dropped.
void CharCliHotKeyPendingAdd(CharCliSkills* skills, uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state)
        return;
    uint32_t key = CharCliPendingKey(skill, copy);
    auto it =
        std::lower_bound(state->pendingArray.begin(), state->pendingArray.end(), key,
                         [](const CharCliPending& pending, uint32_t k) { return pending.key < k; });
    if (it != state->pendingArray.end() && it->key == key) {
        // The UI already shows this copy as pending, so a further use only raises the count and is
        // not announced.
        ++it->refCount;
        return;
    }
    // The search stopped at the first larger key, so inserting there keeps the array sorted for
    // the next search.
    state->pendingArray.insert(it, {key, 1});
    skills->Broadcast<UI_MSG_HOTKEY_PENDING>({agent, skill, copy, 1});
}

// ---- the bar from the server ----

void CharCliSkillsOnHotKeyToggle(CharCliSkills* skills, const CharCliMsgHotKeyToggle* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state || !CharCliSlotCheck("CharCliHotKeySetToggle", msg->slot))
        return;
    // The message may carry any nonzero number; the mask and the broadcast need exactly 1.
    uint32_t bit = msg->bit ? 1 : 0;
    state->toggleMask = (state->toggleMask & ~(1u << msg->slot)) | bit << msg->slot;
    skills->Broadcast<UI_MSG_HOTKEY_TOGGLE>({msg->agent, msg->slot, bit});
}

void CharCliSkillsOnHotKeyToggleMask(CharCliSkills* skills, const CharCliMsgHotKeyToggleMask* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    // Only slots that differ are announced. Going from binary 0011 to 0110 changes slots 0 and 2,
    // so slot 0 is reported as 0 and slot 2 as 1.
    uint32_t changed = state->toggleMask ^ msg->mask;
    state->toggleMask = msg->mask;
    for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot)
        if (changed >> slot & 1)
            skills->Broadcast<UI_MSG_HOTKEY_TOGGLE>({msg->agent, slot, msg->mask >> slot & 1});
}

void CharCliSkillsOnHotKeyActive(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    // A skill copy that is not on the bar leaves the present active slot as it is.
    CharCliHotKey* hotKey = CharCliHotKeyFind(state, msg->skill, msg->copy);
    if (!hotKey)
        return;
    uint32_t slot = uint32_t(hotKey - state->hotKey);
    if (state->activeHotKey == slot)
        return;
    if (state->activeHotKey != CHAR_HOTKEY_NONE) {
        // The old slot is announced as off before the new one as on, so the UI does not see two
        // active slots at once.
        const CharCliHotKey& old = state->hotKey[state->activeHotKey];
        skills->Broadcast<UI_MSG_HOTKEY_ACTIVE>({msg->agent, old.skill, old.copy, 0});
    }
    state->activeHotKey = slot;
    skills->Broadcast<UI_MSG_HOTKEY_ACTIVE>({msg->agent, msg->skill, msg->copy, 1});
}

void CharCliSkillsOnHotKeyInactive(CharCliSkills* skills, const CharCliMsgAgent* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state || state->activeHotKey == CHAR_HOTKEY_NONE)
        return;
    // The slot's content is not touched by the reset below, so the reference can still name the
    // skill for the broadcast.
    const CharCliHotKey& old = state->hotKey[state->activeHotKey];
    state->activeHotKey = CHAR_HOTKEY_NONE;
    skills->Broadcast<UI_MSG_HOTKEY_ACTIVE>({msg->agent, old.skill, old.copy, 0});
}

void CharCliSkillsOnHotKeySet(CharCliSkills* skills, const CharCliMsgHotKeyServerSet* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    // The agent is tested first, so a record for an agent without a bar is dropped without a log
    // line.
    if (!state || !CharCliSlotCheck("CharCliHotKeyServerSet", msg->slot) ||
        !CharCliSkillCheck("CharCliHotKeyServerSet", msg->skill))
        return;
    state->hotKey[msg->slot] = {0, 0, 0, msg->skill, msg->copy};
    // Models are needed only where skills are used, so other kinds of map skip the loading.
    if (skills->OnGameMap())
        skills->PreloadEffects(msg->skill);
    skills->Broadcast<UI_MSG_HOTKEY_BAR>({msg->agent});
}

void CharCliSkillsOnHotKeyBar(CharCliSkills* skills, const CharCliMsgHotKeyServerBar* msg) {
    uint32_t count = std::min<uint32_t>(msg->skillCount, CHAR_SKILL_HOTKEYS);
    // Each skill is checked before the bar is touched, so one bad id leaves the old bar whole.
    for (uint32_t i = 0; i < count; ++i)
        if (!CharCliSkillCheck("CharCliHotKeyServerBar", msg->skills[i]))
            return;
    CharCliHotKeyState* state = skills->Find(msg->agent);
    // Without the create flag an unknown agent is ignored. With it, an agent that already has a
    // bar starts afresh and keeps none of its old slot values.
    if (!state) {
        if (!msg->create)
            return;
        state = skills->Insert(msg->agent);
        ASSERT_TEXT(state, "hotKeyState");
    }
    // A skill copy that stays on the bar keeps its adrenaline and recharge, whatever its slot.
    CharCliHotKey old[CHAR_SKILL_HOTKEYS];
    auto bySkillCopy = [](const CharCliHotKey& a, const CharCliHotKey& b) {
        return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
    };
    // The old slots are copied before the bar is cleared and sorted so that they can be searched
    // below. On create the array stays unfilled, and the same flag keeps the search from reading
    // it.
    if (!msg->create) {
        memcpy(old, state->hotKey, sizeof(old));
        std::sort(old, old + CHAR_SKILL_HOTKEYS, bySkillCopy);
    }
    // Toggles and the active slot go by slot number and the skills may have moved, so both start
    // over.
    state->activeHotKey = CHAR_HOTKEY_NONE;
    state->toggleMask = 0;
    memset(state->hotKey, 0, sizeof(state->hotKey));
    for (uint32_t i = 0; i < count; ++i) {
        CharCliHotKey& hotKey = state->hotKey[i];
        hotKey.skill = msg->skills[i];
        // The message may list fewer copies than skills; the rest are copy 0.
        hotKey.copy = i < msg->copyCount ? msg->copies[i] : 0;
        if (!msg->create) {
            const CharCliHotKey* found =
                std::lower_bound(old, old + CHAR_SKILL_HOTKEYS, hotKey, bySkillCopy);
            // lower_bound gives only the nearest place, so skill and copy must both match. If
            // skill 40 copy 0 moves from slot 2 to slot 5 with 30 adrenaline, slot 5 has the 30.
            if (found != old + CHAR_SKILL_HOTKEYS && found->skill == hotKey.skill &&
                found->copy == hotKey.copy)
                hotKey = *found;
        }
        if (hotKey.skill && skills->OnGameMap())
            skills->PreloadEffects(hotKey.skill);
    }
    skills->Broadcast<UI_MSG_HOTKEY_BAR>({msg->agent});
}

// ---- adrenaline ----

static void CharCliSkillAdrenalineShow(void* arg) {
    CharCliSkills* skills = static_cast<CharCliSkills*>(arg);
    ASSERT_TEXT(skills->skillAdrenalineUpdateArray.size(),
                "context->skillAdrenalineUpdateArray.Count()");
    // Each queued call takes exactly one entry, oldest first. It is removed before the bar is
    // looked up, so a forgotten agent still uses up its own entry and the later calls stay
    // matched.
    uint32_t agent = skills->skillAdrenalineUpdateArray.front();
    skills->skillAdrenalineUpdateArray.erase(skills->skillAdrenalineUpdateArray.begin());
    CharCliHotKeyState* state = skills->Find(agent);
    if (!state)
        return;
    // Copies the values as they are now. With two gains queued, the first call already shows both
    // and the second finds nothing new.
    for (CharCliHotKey& hotKey : state->hotKey)
        hotKey.adrenalineShown = hotKey.adrenaline;
    skills->Broadcast<UI_MSG_ADRENALINE_SHOWN>({agent});
}

void CharCliSkillsOnAdrenalineGain(CharCliSkills* skills, const CharCliMsgAdrenalineGain* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    bool gained = false;
    for (CharCliHotKey& hotKey : state->hotKey) {
        uint32_t cost = ConstSkillGetData(hotKey.skill)->adrenaline;
        // Only ready slots whose skill has an adrenaline cost gain; a recharging or disabled one
        // gets none.
        if (hotKey.rechargeEnd != CHAR_RECHARGE_READY || !cost)
            continue;
        // The sum is made in 64 bits so that a large amount cannot wrap past the cap: with a cost
        // of 150, 140 plus 25 gives 150.
        hotKey.adrenaline =
            uint32_t(std::min<uint64_t>(cost, uint64_t(hotKey.adrenaline) + msg->amount));
        gained = true;
    }
    // If no slot took part, no refresh is queued and the UI hears nothing.
    if (!gained)
        return;
    skills->Broadcast<UI_MSG_ADRENALINE_GAINED>({msg->agent, 25.0f});
    // The entry has to be there before the callback is queued, because the callback asserts that
    // the array is not empty.
    skills->skillAdrenalineUpdateArray.push_back(msg->agent);
    skills->host.queueCallback(skills->host.param, CharCliSkillAdrenalineShow, skills);
}

void CharCliSkillsOnAdrenalineReset(CharCliSkills* skills, const CharCliMsgAgent* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    // Both values change together, so the UI can be told at once with no queued refresh.
    for (CharCliHotKey& hotKey : state->hotKey)
        hotKey.adrenaline = hotKey.adrenalineShown = 0;
    skills->Broadcast<UI_MSG_ADRENALINE_SHOWN>({msg->agent});
}

void CharCliSkillsOnAdrenalineSet(CharCliSkills* skills, const CharCliMsgAgentSkillValue* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    CharCliHotKey* hotKey = state ? CharCliHotKeyFind(state, msg->skill, msg->copy) : nullptr;
    if (!hotKey)
        return;
    hotKey->adrenaline = hotKey->adrenalineShown = msg->value;
    skills->Broadcast<UI_MSG_ADRENALINE_SHOWN>({msg->agent});
}

void CharCliSkillsOnAdrenalineUse(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    // Stops at 0, because an unsigned subtraction below it would wrap to a huge number.
    auto spend = [](uint32_t value) {
        return value <= CHAR_ADRENALINE_PER_USE ? 0 : value - CHAR_ADRENALINE_PER_USE;
    };
    for (CharCliHotKey& hotKey : state->hotKey) {
        if (!hotKey.skill)
            continue;
        if (hotKey.skill == msg->skill && hotKey.copy == msg->copy) {
            // The used copy loses everything. Another copy of the same skill counts as a different
            // slot and loses only the fixed part.
            hotKey.adrenaline = hotKey.adrenalineShown = 0;
        } else {
            // The two values are lowered apart, as the shown one may lag behind while a refresh is
            // queued: 50 and 25 become 25 and 0.
            hotKey.adrenaline = spend(hotKey.adrenaline);
            hotKey.adrenalineShown = spend(hotKey.adrenalineShown);
        }
    }
    skills->Broadcast<UI_MSG_ADRENALINE_SHOWN>({msg->agent});
}

// ---- recharge ----

// Both adrenaline values go; the refresh is announced only when the player saw some.
static void CharCliHotKeyDrain(CharCliSkills* skills, CharCliHotKey* hotKey, uint32_t agent) {
    // Has to be read before the line below clears it.
    bool shown = hotKey->adrenalineShown != 0;
    hotKey->adrenaline = hotKey->adrenalineShown = 0;
    if (shown)
        skills->Broadcast<UI_MSG_ADRENALINE_SHOWN>({agent});
}

void CharCliSkillsOnRechargeStart(CharCliSkills* skills, const CharCliMsgAgentSkillValue* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    CharCliHotKey* hotKey = state ? CharCliHotKeyFind(state, msg->skill, msg->copy) : nullptr;
    if (!hotKey)
        return;
    CharCliHotKeyDrain(skills, hotKey, skills->host.controlledAgent(skills->host.param));
    uint32_t now = skills->host.now(skills->host.param);
    // Seconds become milliseconds in 64 bits: 8 gives 8000, and 5000000 gives five thousand
    // million, which 32 bits could not hold and CharCliRechargeEnd cuts down. A value of 0 means
    // ready at once.
    hotKey->rechargeEnd = msg->value ? CharCliRechargeEnd(now, uint64_t(msg->value) * 1000) : 0;
    // At the start the total and the remaining time are the same, so one number fills both fields.
    const float seconds = float(msg->value);
    skills->Broadcast<UI_MSG_HOTKEY_RECHARGE>(
        {msg->agent, msg->skill, msg->copy, seconds, seconds});
}

void CharCliSkillsOnRechargeDone(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    // Clears the wait that CharCliHotKeyGetRecharge otherwise holds at 1 once its time is up. No
    // broadcast goes out.
    if (CharCliHotKey* hotKey = state ? CharCliHotKeyFind(state, msg->skill, msg->copy) : nullptr)
        hotKey->rechargeEnd = CHAR_RECHARGE_READY;
}

void CharCliSkillsOnDisable(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    CharCliHotKey* hotKey = state ? CharCliHotKeyFind(state, msg->skill, msg->copy) : nullptr;
    if (!hotKey)
        return;
    CharCliHotKeyDrain(skills, hotKey, msg->agent);
    // No clock ends this state. It lasts until a record such as CharCliSkillsOnRechargeDone or a
    // newly set slot replaces it.
    hotKey->rechargeEnd = CHAR_RECHARGE_NEVER;
    constexpr float never = INFINITY;
    skills->Broadcast<UI_MSG_HOTKEY_RECHARGE>({msg->agent, msg->skill, msg->copy, never, never});
}

void CharCliSkillsOnRechargeTimed(CharCliSkills* skills, const CharCliMsgRechargeTimed* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    CharCliHotKey* hotKey = state ? CharCliHotKeyFind(state, msg->skill, msg->copy) : nullptr;
    if (!hotKey)
        return;
    // Only an exact 0 makes the slot ready. A tiny wait such as 0.0004 rounds to 0 milliseconds
    // but still waits for the server to end it.
    if (msg->remaining == 0.0f) {
        hotKey->rechargeEnd = CHAR_RECHARGE_READY;
    } else {
        // The duration is rounded alone, in double precision: a server's hours-long recharge
        // (or a negative or not-a-number one) neither trips the float rounding's range nor
        // wraps before it is clamped.
        double ms = std::round(double(msg->remaining) * 1000.0);
        // The negated test also catches NaN, which fails each comparison. It and negative times
        // become 0, and 1.5 seconds become 1500.
        uint64_t clamped = !(ms > 0) ? 0 : ms >= 4294967295.0 ? 0xFFFFFFFF : uint64_t(ms);
        hotKey->rechargeEnd = CharCliRechargeEnd(skills->host.now(skills->host.param), clamped);
    }
    // Total and remaining differ here, so the UI can start a recharge that is already partly over.
    skills->Broadcast<UI_MSG_HOTKEY_RECHARGE>(
        {msg->agent, msg->skill, msg->copy, float(msg->total), msg->remaining});
}

// ---- pending uses ----

void CharCliSkillsOnPendingAdd(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    // The controlled character's own uses were added when the client sent them.
    if (msg->agent == skills->host.controlledAgent(skills->host.param))
        return;
    CharCliHotKeyPendingAdd(skills, msg->agent, msg->skill, msg->copy);
}

// Takes back one use added by CharCliHotKeyPendingAdd. A release without a matching use is logged
// and changes nothing.
void CharCliSkillsOnPendingRelease(CharCliSkills* skills, const CharCliMsgAgentSkill* msg) {
    CharCliHotKeyState* state = skills->Find(msg->agent);
    if (!state)
        return;
    uint32_t key = CharCliPendingKey(msg->skill, msg->copy);
    auto it =
        std::lower_bound(state->pendingArray.begin(), state->pendingArray.end(), key,
                         [](const CharCliPending& pending, uint32_t k) { return pending.key < k; });
    if (it == state->pendingArray.end() || it->key != key) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY,
               "CharCliHotKeyPendingRelease: Pending skill %u copy %d not found", msg->skill,
               int32_t(msg->copy));
        return;
    }
    // Tested before the decrement, which would wrap a count of 0 to the largest number and keep
    // the entry for good.
    if (!it->refCount) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY,
               "CharCliHotKeyPendingRelease: skill %u copy %d has no use left", msg->skill,
               int32_t(msg->copy));
        return;
    }
    // Other uses of the same copy are still open, so the entry stays and the UI is not told.
    if (--it->refCount)
        return;
    state->pendingArray.erase(it);
    // The skill and copy come from the message, since the entry was erased one line above.
    skills->Broadcast<UI_MSG_HOTKEY_PENDING>({msg->agent, msg->skill, msg->copy, 0});
}

// ---- the skill inventory ----

void CharCliSkillsOnServerBits(CharCliSkills* skills, const CharCliMsgSkillWords* msg) {
    // The count is cut to the size of the message's array, so the copy cannot read past it.
    uint32_t count = std::min<uint32_t>(msg->count, std::size(msg->words));
    skills->serverBits.assign(msg->words, msg->words + count);
}

void CharCliSkillsOnKnownBits(CharCliSkills* skills, const CharCliMsgSkillWords* msg) {
    uint32_t count = std::min<uint32_t>(msg->count, std::size(msg->words));
    skills->knownBits.assign(msg->words, msg->words + count);
    // The count is tested first because an empty message leaves no word 0 to look at. Clearing the
    // bit keeps CharCliSkillInvEnum's assertion on the skill true.
    if (count && (skills->knownBits[0] & 1)) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY, "CharCliSkillInvSetBits: skill 0 cannot be known");
        skills->knownBits[0] &= ~1u;
    }
    skills->Broadcast<UI_MSG_SKILL_INV_BITS>();
}

void CharCliSkillsOnAddCopies(CharCliSkills* skills, const CharCliMsgSkillCopies* msg) {
    // A count of 0 must not pass: it would be stored for a known skill, and copies - 1 below would
    // wrap.
    if (!msg->copies || !msg->skill) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY, "CharCliSkillInvAddCopies: skill %u with %u copies",
               msg->skill, msg->copies);
        return;
    }
    skills->SetKnown(msg->skill, true);
    skills->SetCount(msg->skill, msg->copies);
    // The message carries the new total, so the newest copy has the index one below it: 3 copies
    // report copy 2.
    skills->Broadcast<UI_MSG_SKILL_INV_ADDED>({msg->skill, msg->copies - 1, 0xFFFFFFFF});
}

void CharCliSkillsOnSetCopies(CharCliSkills* skills, const CharCliMsgSkillCopies* msg) {
    if (!msg->skill) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY, "CharCliSkillInvSetCopies: skill 0 cannot be known");
        return;
    }
    // Zero copies make the skill unknown. One copy needs just the known bit, so its record is
    // removed rather than set.
    skills->SetKnown(msg->skill, msg->copies != 0);
    if (msg->copies > 1)
        skills->SetCount(msg->skill, msg->copies);
    else
        skills->RemoveCount(msg->skill);
}

void CharCliSkillsOnRemove(CharCliSkills* skills, const CharCliMsgSkillCopies* msg) {
    skills->SetKnown(msg->skill, false);
    uint32_t copies = 1;
    if (const CharCliSkillCount* record = skills->FindCount(msg->skill)) {
        // Taken before RemoveCount, which makes the record pointer stale.
        copies = record->copies;
        skills->RemoveCount(msg->skill);
    }
    // Reported from the highest copy down: 3 copies give 2, 1, 0, so the copies still to be
    // reported keep their numbers.
    for (uint32_t copy = copies; copy-- > 0;)
        skills->Broadcast<UI_MSG_SKILL_INV_REMOVED>({msg->skill, copy});
}

// Turns one copy of the source skill into the first copy of the target, in the inventory and on
// the controlled character's bar. The rules are all tested before anything changes.
void CharCliSkillsOnReplaceCopy(CharCliSkills* skills, const CharCliMsgSkillReplace* msg) {
    uint32_t target = msg->targetSkill;
    uint32_t source = msg->sourceSkill;
    uint32_t sourceCopy = msg->sourceCopy;
    const CharCliSkillCount* sourceRecord = skills->FindCount(source);
    // Copied out because the record may be erased further down while the number is still needed.
    uint32_t copies = sourceRecord ? sourceRecord->copies : 1;
    const char* broken = nullptr;
    // The first broken rule is the one logged. The table check on the target matters because its
    // id goes into a bar slot and to PreloadEffects, which reads its row.
    if (target == source)
        broken = "targetSkill != sourceSkill";
    else if (int32_t(sourceCopy) < 0)
        broken = "sourceSkillCopy >= 0";
    else if (!target || target >= CONST_SKILLS)
        broken = "targetSkill is a skill";
    else if (skills->FindCount(target))
        broken = "!m_inventoryCountSortArray.Find(targetSkill)";
    else if (sourceCopy >= copies)
        broken = "(unsigned)sourceSkillCopy < copies";
    if (broken) {
        LogMsg(CHAR_SKILL_LOG_SEVERITY, "CharCliSkillInvReplaceCopy: %u from %u copy %d breaks %s",
               target, source, int32_t(sourceCopy), broken);
        return;
    }
    skills->SetKnown(target, true);
    skills->Broadcast<UI_MSG_SKILL_INV_ADDED>({target, 0, 0xFFFFFFFF});
    // The last copy takes the known bit with it; otherwise the count just drops by one.
    if (copies < 2) {
        skills->RemoveCount(source);
        skills->SetKnown(source, false);
    } else {
        skills->SetCount(source, copies - 1);
    }
    skills->Broadcast<UI_MSG_SKILL_INV_REMOVED>({source, sourceCopy});

    uint32_t controlled = skills->host.controlledAgent(skills->host.param);
    // Only the controlled character's bar is renumbered; bars of other agents are left alone.
    if (CharCliHotKeyState* state = skills->Find(controlled)) {
        for (CharCliHotKey& hotKey : state->hotKey) {
            if (hotKey.skill != source)
                continue;
            // With 3 source copies and copy 1 replaced, copy 0 stays, copy 1 becomes the target
            // with empty adrenaline and recharge, and copy 2 becomes copy 1. That keeps the copy
            // numbers without a gap.
            if (hotKey.copy == sourceCopy)
                hotKey = {0, 0, 0, target, 0};
            else if (hotKey.copy > sourceCopy)
                --hotKey.copy;
        }
        skills->PreloadEffects(target);
        skills->Broadcast<UI_MSG_HOTKEY_BAR>({controlled});
    }
    // Sent last, when the inventory and the bar both hold the new skill.
    skills->Broadcast<UI_MSG_SKILL_REPLACED>({target});
}
