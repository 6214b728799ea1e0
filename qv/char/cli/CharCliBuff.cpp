// The buff facet. The server drives it with messages 62 to 67; a duplicate or a missing record
// is logged and changes nothing, and so is an extension of a maintained buff, since only timed
// buffs run out. Timed buffs are not counted down here: their readers compare the start time
// and the duration with the clock.
#include "qv/char/cli/CharCliBuff.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "base/rtl/Time.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliBuffInt.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Keeps, for each agent, one list of buffs it maintains and one of buffs it carries, inside a list
// of states sorted by agent. A receive stub copies a record into words and calls the matching Buff
// function, which finds the agent's state, then the buff's slot by id, changes the list and tells
// the UI. Source and target lists are changed by separate messages, and nothing here ties one to
// the other. The records live in vectors, so an insertion or removal can move them, and pointers
// must not be kept across a later change.
static CharCliBuffs& CharBuffs() {
    return CharCliCtx().buffs;
}

// Returns the agent's state or the place where it belongs, so one search serves both lookup and
// insertion. With states for agents 3, 7 and 9, a search for 5 lands on 7; callers must compare
// the agent before using the result.
static std::vector<CharCliBuffState>::iterator CharBuffLowerBound(CharCliBuffs& buffs,
                                                                  uint32_t agent) {
    return std::lower_bound(buffs.states.begin(), buffs.states.end(), agent,
                            [](const CharCliBuffState& s, uint32_t a) { return s.agent < a; });
}

static CharCliBuffState* CharBuffFind(uint32_t agent) {
    CharCliBuffs& buffs = CharBuffs();
    auto it = CharBuffLowerBound(buffs, agent);
    return it != buffs.states.end() && it->agent == agent ? &*it : nullptr;
}

// Inserting at the lower bound keeps the states sorted. The insertion may shift or reallocate
// them, so references obtained earlier are no longer valid; the one returned here holds until the
// next insertion or removal in states.
static CharCliBuffState& CharBuffFindOrCreate(uint32_t agent) {
    CharCliBuffs& buffs = CharBuffs();
    auto it = CharBuffLowerBound(buffs, agent);
    if (it == buffs.states.end() || it->agent != agent)
        it = buffs.states.insert(it, CharCliBuffState{agent, {}, {}});
    return *it;
}

// The record of the buff id in a list sorted by it, or where it would go.
template <typename Record>
static typename std::vector<Record>::iterator CharBuffSlot(std::vector<Record>& list,
                                                           uint32_t buffId) {
    return std::lower_bound(list.begin(), list.end(), buffId,
                            [](const Record& r, uint32_t id) { return r.BuffId < id; });
}

template <typename Record>
static Record* CharBuffFindId(std::vector<Record>& list, uint32_t buffId) {
    auto it = CharBuffSlot(list, buffId);
    return it != list.end() && it->BuffId == buffId ? &*it : nullptr;
}

static void BuffSourceAdd(uint32_t target, uint32_t source, uint32_t skill, uint32_t value,
                          uint32_t buffId) {
    // Creating the state ahead of the duplicate test adds nothing in the duplicate case: a buff
    // can be found there only if the state already existed.
    CharCliBuffState& state = CharBuffFindOrCreate(source);
    auto it = CharBuffSlot(state.sources, buffId);
    if (it != state.sources.end() && it->BuffId == buffId) {
        LogMsg(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", source,
               skill);
        return;
    }
    // The old iterator is invalid after the insertion, so it is replaced by the one insert
    // returns, and the UI is given the address of the stored record.
    it = state.sources.insert(it, CharCliBuffSource{skill, value, buffId, target});
    CharCliUi::Send<UI_MSG_BUFF_SOURCE_ADDED>({source, &*it});
}

// Removes the buff from the agent's source or target list; true when it was there.
template <typename Record>
static bool CharBuffRemove(std::vector<Record> CharCliBuffState::*list, uint32_t agent,
                           uint32_t buffId, const char* operation) {
    CharCliBuffState* state = CharBuffFind(agent);
    if (!state) {
        LogMsg(2, "%s (agent %d, buffId %d): No BuffState exists for agent", operation, agent,
               buffId);
        return false;
    }
    auto it = CharBuffSlot(state->*list, buffId);
    if (it == (state->*list).end() || it->BuffId != buffId) {
        LogMsg(2, "%s (agent %d, buffId %d): BuffId is not on agent", operation, agent, buffId);
        return false;
    }
    (state->*list).erase(it);
    return true;
}

static void BuffSourceRemove(uint32_t source, uint32_t buffId) {
    if (!CharBuffRemove(&CharCliBuffState::sources, source, buffId, "BuffSourceRemove"))
        return;
    CharCliUi::Send<UI_MSG_BUFF_SOURCE_REMOVED>({source, buffId});
}

static void BuffTargetAdd(uint32_t target, const CharCliBuffTarget& buff) {
    CharCliBuffState& state = CharBuffFindOrCreate(target);
    auto it = CharBuffSlot(state.targets, buff.BuffId);
    if (it != state.targets.end() && it->BuffId == buff.BuffId) {
        LogMsg(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
               target, buff.skill, buff.BuffId);
        return;
    }
    it = state.targets.insert(it, buff);
    CharCliUi::Send<UI_MSG_BUFF_TARGET_ADDED>({target, &*it});
}

static void BuffTargetExtendTimed(uint32_t target, uint32_t value, uint32_t buffId,
                                  float duration) {
    CharCliBuffState* state = CharBuffFind(target);
    if (!state) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
               target, buffId);
        return;
    }
    CharCliBuffTarget* buff = CharBuffFindId(state->targets, buffId);
    if (!buff) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", target,
               buffId);
        return;
    }
    if (buff->sourceAgent) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): !buffTarget->sourceAgent", target,
               buffId);
        return;
    }
    // The new duration replaces the old one and counts from now; it is not added to what was left.
    // A 10 second buff extended to 20 after 4 seconds has 20 left, not 26.
    buff->duration = duration;
    buff->startTime = TimeGetMs();
    CharCliUi::Send<UI_MSG_BUFF_EXTENDED>({buffId, value, duration});
}

static void BuffTargetRemove(uint32_t target, uint32_t buffId) {
    if (CharBuffRemove(&CharCliBuffState::targets, target, buffId, "BuffTargetRemove"))
        CharCliUi::Send<UI_MSG_BUFF_TARGET_REMOVED>(buffId);
}

void CharCliBuffReset(CharCliBuffs& buffs) {
    buffs.states.clear();
}

// Drops both lists of the agent with one erase and sends nothing to the UI; an agent without a
// state is skipped without a log line. Buffs that other agents' lists record for this agent stay
// there.
void CharCliBuffForget(CharCliBuffs& buffs, uint32_t agent) {
    auto it = CharBuffLowerBound(buffs, agent);
    if (it != buffs.states.end() && it->agent == agent)
        buffs.states.erase(it);
}

// ---- API ----
const CharCliBuffSource* CharCliAgentEnumSourceBuffs(uint32_t agent, uint32_t* cursor) {
    const CharCliBuffState* state = CharBuffFind(agent);
    return state ? CharCliEnumNext(state->sources, cursor) : nullptr;
}

const CharCliBuffTarget* CharCliAgentEnumTargetBuffs(uint32_t agent, uint32_t* cursor) {
    const CharCliBuffState* state = CharBuffFind(agent);
    return state ? CharCliEnumNext(state->targets, cursor) : nullptr;
}

// ---- Message stubs ----

static float CharBuffFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof value);
    return value;
}

static int CharBuffRecvSourceAdd(const void* record, void*) {
    uint32_t w[6];
    CharCliWords(record, w);
    BuffSourceAdd(w[1], w[2], w[3], w[4], w[5]);
    return 1;
}

static int CharBuffRecvSourceRemove(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    BuffSourceRemove(w[1], w[2]);
    return 1;
}

static int CharBuffRecvTargetAdd(const void* record, void*) {
    uint32_t w[6];
    CharCliWords(record, w);
    // The braces follow the order of the struct's fields, not of the words: the source agent is
    // word 2 yet comes fourth. Duration and start time are zero because a maintained buff has no
    // clock.
    BuffTargetAdd(w[1], CharCliBuffTarget{w[3], w[4], w[5], w[2], 0.0f, 0});
    return 1;
}

static int CharBuffRecvTimedAdd(const void* record, void*) {
    uint32_t w[6];
    CharCliWords(record, w);
    // No source agent is sent here, so skill, value and id sit one word earlier than in the
    // maintained form. Source agent 0 is what later lets BuffTargetExtendTimed accept the buff,
    // and the clock starts on receipt.
    BuffTargetAdd(w[1], CharCliBuffTarget{w[2], w[3], w[4], 0, CharBuffFloat(w[5]), TimeGetMs()});
    return 1;
}

static int CharBuffRecvTimedExtend(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    BuffTargetExtendTimed(w[1], w[2], w[3], CharBuffFloat(w[4]));
    return 1;
}

static int CharBuffRecvTargetRemove(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    BuffTargetRemove(w[1], w[2]);
    return 1;
}

static const MsgRecvEntry s_buffMsgs[] = {
    R(CHAR_MSG_BUFF_SOURCE_ADD_DEF, CharBuffRecvSourceAdd),
    R(CHAR_MSG_BUFF_SOURCE_REMOVE_DEF, CharBuffRecvSourceRemove),
    R(CHAR_MSG_BUFF_TARGET_ADD_DEF, CharBuffRecvTargetAdd),
    R(CHAR_MSG_BUFF_TIMED_ADD_DEF, CharBuffRecvTimedAdd),
    R(CHAR_MSG_BUFF_TIMED_EXTEND_DEF, CharBuffRecvTimedExtend),
    R(CHAR_MSG_BUFF_TARGET_REMOVE_DEF, CharBuffRecvTargetRemove),
};

const MsgRecvEntry* CharCliBuffMsgTable(uint32_t* count) {
    return CharCliRecvTable(s_buffMsgs, count);
}

#include "qv/char/cli/CharCliFieldsEnd.h"
