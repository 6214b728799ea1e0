// The attribute facet. Invariants:
// 1. The shown record of an attribute is the server's last values plus every pending change of
//    that attribute, in the order the changes were made (CharAttribSetRecord).
// 2. The shown points are the server's last points plus every pending change's points
//    (CharCliAttribSetPoints), never below 0: a change that would take them lower is clamped in
//    its stored copy, so that undoing it takes back exactly what it gave.
// 3. The server acknowledges the changes in the order they were sent (CharCliAttribAck); an
//    acknowledgement undoes its change, since the server's values carry it from then on, and
//    frees its sequence number for the next change.
// Server data that breaks these (an acknowledgement out of order, a second state, an attribute
// or rank out of range, an agent without a state) is logged and the message dropped.
#include "qv/char/cli/CharCliAttrib.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliAttribInt.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Attribute ids from the constant tables index the fixed attrib array of a state directly, so a
// table with more rows than CHAR_ATTRIBS would let an id run past the end of the array.
static_assert(uint32_t(CHAR_ATTRIBS) == uint32_t(CONST_ATTRIBS),
              "one record per row of the attribute table");
// The first profession id that CharAttribRefresh skips: ids 1 to 10 can add attributes to a list,
// while 0 and everything from 11 up add none.
static constexpr uint32_t CHAR_PROFESSION_NONE_KNOWN = 11;

static CharCliAttribs& CharAttribs() {
    return CharCliCtx().attribs;
}

// A binary search, so it depends on the states staying sorted by agent; CharAttribCreateState
// inserts at the right place and CharCliAttribForget keeps the order. The pointer goes into the
// vector, so creating or forgetting a state can leave it dangling.
static CharCliAttribState* CharAttribFind(uint32_t agent) {
    auto& states = CharAttribs().states;
    auto it = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharCliAttribState& s, uint32_t a) { return s.agent < a; });
    return it != states.end() && it->agent == agent ? &*it : nullptr;
}

// The state a server message names; null, logged, when the agent has none.
static CharCliAttribState* CharAttribFindForServer(uint32_t agent, const char* operation) {
    CharCliAttribState* state = CharAttribFind(agent);
    CharCliServerCheck(state != nullptr, operation, "attribState");
    return state;
}

// The state a window's call names, which exists by the caller's contract.
static CharCliAttribState& CharAttribGet(uint32_t agent) {
    CharCliAttribState* state = CharAttribFind(agent);
    // A missing state is the caller's error here, not bad server data, so it asserts instead of
    // logging. A window that is not sure of the state asks CharCliAttribHasState first.
    ASSERT_TEXT(state, "attribState");
    return *state;
}

// The payload points at the live record inside the state, so the record must be complete, costs
// included, before this is called. A receiver that needs the values later has to copy them.
static void CharAttribBroadcastRecord(const CharCliAttribState& state, uint32_t attribute) {
    CharCliUi::Send<UI_MSG_ATTRIB_CHANGED>({state.agent, &state.attrib[attribute]});
}

// The remainder keeps the shift below the width of the word, where a larger shift would be
// undefined. Chapter 2 gives 0x4; chapter 34 would share that bit.
static uint32_t CharAttribChapterBit(uint32_t profession) {
    return 1u << (ConstCharGetProfessionChapter(profession) % 32);
}

// Whether the agent with these professions may hold ranks in the attribute.
static bool CharAttribFits(uint32_t attribute, uint32_t primary, uint32_t secondary) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    // Profession 0 has to be refused before the comparison: an agent without a secondary
    // profession has 0 there, and an attribute that belongs to no profession would otherwise match
    // it.
    if (!profession || (profession != primary && profession != secondary))
        return false;
    // An attribute marked as primary is open only to an agent whose primary profession owns it; a
    // secondary profession gives access to the others of its attributes.
    return profession == primary || !(ConstAttribIsPrimary(attribute) & 1);
}

// Both costs are derived from the shown rank, pending changes included, so this has to run after
// baseValue is written and before the record is broadcast.
static void CharAttribUpdateCosts(const CharCliAttribState& state, CharCliAttrib& record) {
    // A pending raise may show one rank above the top that the server just reported.
    const uint32_t rank = std::min<uint32_t>(record.baseValue, CHAR_ATTRIB_RANK_MAX);
    record.refundCost = CharDataAttribGetRefund(rank);
    // The cost is looked up by the current rank and pays for the next one: at rank 11 it is the
    // price of rank 12. At 12, or at a predicted 13, there is no next rank and the cost is -1.
    record.raiseCost = record.baseValue < CHAR_ATTRIB_RANK_MAX
                           ? int32_t(CharDataAttribGetCost(record.baseValue))
                           : -1;
    // Only raising is closed to an attribute outside the agent's professions. The refund stays, so
    // ranks left from a former secondary profession can still be lowered.
    if (!CharAttribFits(record.attrib, CharCliAgentGetPrimaryProfession(state.agent),
                        CharCliAgentGetSecondaryProfession(state.agent)))
        record.raiseCost = -1;
}

// The sum is taken in 64 bits so that a negative result is seen instead of wrapping: 2 with a
// delta of -5 gives 0, not 4294967293.
static uint32_t CharAttribAdd(uint32_t value, int32_t delta) {
    const int64_t sum = int64_t(value) + delta;
    return sum < 0 ? 0 : uint32_t(sum);
}

// Applies the change to the record alone; a lower below rank 0 is clamped in the stored change.
static void CharAttribApplyToRecord(CharCliAttrib& record, CharCliAttribMod& mod) {
    // A lower of 1 applied at rank 0 is stored as 0, so undoing it later adds nothing. Without the
    // stored clamp the undo would hand out a rank that was never taken.
    if (mod.baseDelta < 0 && int64_t(record.baseValue) + mod.baseDelta < 0)
        mod.baseDelta = -int32_t(record.baseValue);
    // Adding a negative delta to the unsigned rank relies on wraparound and comes out right
    // because the clamp above rules out a result below 0: 5 plus -1 gives 4.
    record.baseValue += mod.baseDelta;
    record.value = CharAttribAdd(record.value, mod.baseDelta);
}

// The change must be the copy held in pending, not a temporary, because both clamps are written
// back into it for CharAttribUndoMod to read.
static void CharAttribApplyMod(CharCliAttribState& state, CharCliAttribMod& mod) {
    // With 3 points left, a change of -5 is stored as -3: the points drop to 0 and undoing the
    // change gives back 3.
    if (mod.pointsDelta < 0 && int64_t(state.attribPointsAvail) + mod.pointsDelta < 0)
        mod.pointsDelta = -int32_t(state.attribPointsAvail);
    CharAttribApplyToRecord(state.attrib[mod.attribute], mod);
    state.attribPointsAvail += mod.pointsDelta;
    CharCliUi::Send<UI_MSG_ATTRIB_POINTS>({state.agent, state.attribPointsAvail});
}

// Works for a change at any place in the queue, since it subtracts that change's own deltas and
// leaves the later ones applied. A rank of 5 with two pending raises shows 7; undoing the first
// leaves 6.
static void CharAttribUndoMod(CharCliAttribState& state, const CharCliAttribMod& mod) {
    CharCliAttrib& record = state.attrib[mod.attribute];
    record.baseValue = CharAttribAdd(record.baseValue, -mod.baseDelta);
    record.value = CharAttribAdd(record.value, -mod.baseDelta);
    state.attribPointsAvail = CharAttribAdd(state.attribPointsAvail, -mod.pointsDelta);
    CharCliUi::Send<UI_MSG_ATTRIB_POINTS>({state.agent, state.attribPointsAvail});
}

// The server's values of one attribute with the unacknowledged changes on top.
static void CharAttribSetRecord(CharCliAttribState& state, uint32_t attribute, uint32_t baseValue,
                                uint32_t value) {
    CharCliAttrib& record = state.attrib[attribute];
    record.attrib = attribute;
    record.baseValue = baseValue;
    record.value = value;
    // Replays the queue from the oldest change on, because the clamp of one change depends on the
    // rank the earlier ones left. A server rank of 4 with two pending raises is shown as 6.
    for (CharCliAttribMod& mod : state.pending)
        if (mod.attribute == attribute)
            CharAttribApplyToRecord(record, mod);
    CharAttribUpdateCosts(state, record);
}

// Keeps the list ascending and free of duplicates. The result tells CharAttribRefresh whether the
// attribute is new, and so whether its record still has to be set up and announced.
static bool CharAttribListInsert(CharCliAttribState& state, uint32_t attribute) {
    auto it = std::lower_bound(state.list.begin(), state.list.end(), attribute);
    if (it != state.list.end() && *it == attribute)
        return false;
    state.list.insert(it, attribute);
    return true;
}

// Released numbers are used again before new ones are drawn: after 0, 1 and 2 are taken and 0 is
// released, the next change gets 0. The numbers therefore say nothing about age; the order of
// pending does.
static uint32_t CharAttribTakeSequence(CharCliAttribState& state) {
    if (state.freeSequences.empty())
        return state.nextSequence++;
    const uint32_t sequence = state.freeSequences.back();
    state.freeSequences.pop_back();
    return sequence;
}

// The one path by which a player's change enters the prediction. The callers have checked the rank
// and the cost; here the change is queued, applied, shown and then sent.
static void CharAttribChange(CharCliAttribState& state, uint32_t attribute, int32_t baseDelta,
                             int32_t pointsDelta, uint32_t cmd) {
    const uint32_t sequence = CharAttribTakeSequence(state);
    state.pending.push_back({sequence, attribute, baseDelta, pointsDelta});
    // Passes the queued element itself, so that a clamp lands in the copy that will be undone. The
    // costs are refreshed only afterwards, because they depend on the new rank.
    CharAttribApplyMod(state, state.pending.back());
    CharAttribUpdateCosts(state, state.attrib[attribute]);
    CharAttribBroadcastRecord(state, attribute);
    const uint32_t record[4] = {cmd, state.agent, sequence, attribute};
    CharCliSend(record, CharCliCmdGetBytes(cmd));
}

static void CharAttribRaise(uint32_t agent, uint32_t attribute) {
    CharCliAttribState& state = CharAttribGet(agent);
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    const int32_t cost = state.attrib[attribute].raiseCost;
    // A cost of -1 marks a rank that cannot be raised, and 0 is what a zeroed record holds before
    // the server's values fill it; both end here. The sign test also keeps the cast to unsigned
    // from turning -1 into a huge price.
    if (cost <= 0 || uint32_t(cost) > state.attribPointsAvail)
        return;
    CharAttribChange(state, attribute, 1, -cost, CHAR_CMD_ATTRIB_RAISE);
}

static void CharAttribLower(uint32_t agent, uint32_t attribute) {
    CharCliAttribState& state = CharAttribGet(agent);
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    const CharCliAttrib& record = state.attrib[attribute];
    if (!record.baseValue)
        return;
    // The refund is read for the rank being given up, before the change lowers it. The attribute
    // need not fit the agent's professions, so leftover ranks can be returned.
    CharAttribChange(state, attribute, -1, int32_t(record.refundCost), CHAR_CMD_ATTRIB_LOWER);
}

// The attributes the panel shows: those of the agent's professions that its chapters allow,
// and any other that still has ranks.
static void CharAttribRefresh(CharCliAttribState& state) {
    const uint32_t agent = state.agent;
    const uint32_t primary = CharCliAgentGetPrimaryProfession(agent);
    const uint32_t secondary = CharCliAgentGetSecondaryProfession(agent);
    // For an agent other than the controlled one no chapter is filtered out. Only the controlled
    // agent is held to the account's access, with a separate mask when bit 0 of its profession
    // flags is set.
    uint32_t mask = 0xFFFFFFFF;
    if (agent && agent == CharCliAgentGetControlled()) {
        const CharCliOuterProcs& outer = CharCliOuter();
        mask = CharCliAgentGetProfessionFlags(agent) & 1 ? outer.MissionCliGetChapterAccessPvp()
                                                         : outer.MissionCliGetChapterAccess();
    }
    // Runs from the back so that erasing an entry does not move the ones still to be visited. The
    // removals come before the additions below.
    for (size_t i = state.list.size(); i-- > 0;) {
        const uint32_t attribute = state.list[i];
        const uint32_t profession = ConstAttribGetProfession(attribute);
        const bool shown = CharAttribFits(attribute, primary, secondary) &&
                           (mask & CharAttribChapterBit(profession));
        // The ranks looked at are the shown ones, so a pending raise is enough to keep an
        // attribute listed. The bonus rank counts as well: base 0 with value 1 stays.
        const CharCliAttrib& record = state.attrib[attribute];
        if (shown || record.baseValue || record.value)
            continue;
        state.list.erase(state.list.begin() + ptrdiff_t(i));
        CharCliUi::Send<UI_MSG_ATTRIB_LIST_REMOVED>({agent, attribute});
    }
    // If both professions are the same, the second pass finds each attribute already in the list
    // and adds nothing.
    for (const uint32_t profession : {primary, secondary}) {
        if (!profession || profession >= CHAR_PROFESSION_NONE_KNOWN ||
            !(mask & CharAttribChapterBit(profession)))
            continue;
        uint32_t cursor = 0;
        for (uint32_t attribute;
             (attribute = ConstAttribNextOfProfession(profession, &cursor)) < CHAR_ATTRIBS;) {
            // A primary attribute of the secondary profession is passed over, the same rule
            // CharAttribFits applies; listing it would show an attribute that the removal loop
            // drops on the next refresh.
            if (profession != primary && (ConstAttribIsPrimary(attribute) & 1))
                continue;
            if (!CharAttribListInsert(state, attribute))
                continue;
            // The server has given no ranks for a newly listed attribute, so it starts from 0, but
            // pending changes of it are still put on top and its costs are worked out.
            CharAttribSetRecord(state, attribute, 0, 0);
            CharAttribBroadcastRecord(state, attribute);
        }
    }
}

// ---- Server updates ----
static void CharAttribAck(uint32_t agent, uint32_t sequence) {
    CharCliAttribState* state = CharAttribFind(agent);
    if (!state)
        return;
    // The empty test has to come first, because front() on an empty vector is undefined. Only the
    // oldest change may be acknowledged; any other sequence number leaves the queue as it is.
    if (!CharCliServerCheck(!state->pending.empty(), "CharCliAttribAck", "index < m_count") ||
        !CharCliServerCheck(state->pending.front().sequence == sequence, "CharCliAttribAck",
                            "mod->sequence == sequence"))
        return;
    // Copied out because the erase below destroys the queue's element, while its sequence number
    // is still needed for the free stack.
    const CharCliAttribMod mod = state->pending.front();
    CharAttribUndoMod(*state, mod);
    state->pending.erase(state->pending.begin());
    state->freeSequences.push_back(mod.sequence);
}

static void CharAttribCreateState(uint32_t agent, uint32_t points, uint32_t pointsMax) {
    auto& states = CharAttribs().states;
    auto it = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharCliAttribState& s, uint32_t a) { return s.agent < a; });
    if (!CharCliServerCheck(it == states.end() || it->agent != agent, "CharCliAttribCreateState",
                            "!attribState"))
        return;
    // Zero initialization makes the first sequence number 0 and gives every record a raise cost of
    // 0 and rank 0, so neither raising nor lowering does anything until the server sends values.
    CharCliAttribState state = {};
    state.agent = agent;
    state.attribPointsAvail = points;
    state.attribPointsMax = pointsMax;
    states.insert(it, std::move(state));
}

static void CharAttribSetPoints(uint32_t agent, uint32_t points) {
    CharCliAttribState* state = CharAttribFindForServer(agent, "CharCliAttribSetPoints");
    if (!state)
        return;
    state->attribPointsAvail = points;
    // Starts again from the server's figure and takes the queue off in order. With 10 points and
    // pending costs of 6 and 7, the first leaves 4 and the second is cut to 4, leaving 0.
    for (CharCliAttribMod& mod : state->pending) {
        if (mod.pointsDelta < 0 && int64_t(state->attribPointsAvail) + mod.pointsDelta < 0)
            mod.pointsDelta = -int32_t(state->attribPointsAvail);
        state->attribPointsAvail += mod.pointsDelta;
    }
    CharCliUi::Send<UI_MSG_ATTRIB_POINTS>({agent, points});
}

static void CharAttribSetPointsMax(uint32_t agent, uint32_t value) {
    CharCliAttribState* state = CharAttribFindForServer(agent, "CharCliAttribSetPointsMax");
    if (!state)
        return;
    state->attribPointsMax = value;
    CharCliUi::Send<UI_MSG_ATTRIB_POINTS_MAX>({agent, value});
}

// The attribute is tested first and a failure ends the check, so a bad message is logged for one
// reason at a time. Rank 12 itself is accepted; the rank with bonuses has no limit here.
static bool CharAttribCheckValues(const char* operation, uint32_t attribute, uint32_t baseValue) {
    return CharCliServerCheck(attribute < CHAR_ATTRIBS, operation,
                              "attrib < arrsize(attribState->attrib)") &&
           CharCliServerCheck(baseValue <= CHAR_ATTRIB_RANK_MAX, operation, "rank out of range");
}

static void CharAttribSetAll(uint32_t agent, uint32_t n, const uint32_t* attributes,
                             const uint32_t* baseValues, const uint32_t* values) {
    CharCliAttribState* state = CharAttribFindForServer(agent, "CharCliAttribSetAll");
    if (!state)
        return;
    // Everything is checked before anything is touched, so one bad entry drops the whole message
    // and the old values stay, instead of leaving a half replaced state.
    for (uint32_t i = 0; i < n; ++i)
        if (!CharAttribCheckValues("CharCliAttribSetAll", attributes[i], baseValues[i]))
            return;
    for (const CharCliAttribMod& mod : state->pending) {
        state->freeSequences.push_back(mod.sequence);
        CharAttribUndoMod(*state, mod);
    }
    state->pending.clear();
    // An attribute the message does not name falls back to rank 0. CharAttribRefresh at the end
    // lists those the professions still allow and fills in their costs.
    std::fill(std::begin(state->attrib), std::end(state->attrib), CharCliAttrib{});
    state->list.clear();
    for (uint32_t i = 0; i < n; ++i) {
        CharAttribListInsert(*state, attributes[i]);
        CharAttribSetRecord(*state, attributes[i], baseValues[i], values[i]);
        CharAttribBroadcastRecord(*state, attributes[i]);
    }
    CharAttribRefresh(*state);
}

static void CharAttribSet(uint32_t agent, uint32_t attribute, uint32_t baseValue, uint32_t value) {
    CharCliAttribState* state = CharAttribFindForServer(agent, "CharCliAttribSet");
    if (!state || !CharAttribCheckValues("CharCliAttribSet", attribute, baseValue))
        return;
    // Listed first whatever its profession; the refresh at the end takes it out again if it has no
    // ranks and does not belong in the panel.
    CharAttribListInsert(*state, attribute);
    CharAttribSetRecord(*state, attribute, baseValue, value);
    CharAttribBroadcastRecord(*state, attribute);
    CharAttribRefresh(*state);
}

void CharCliAttribRefreshList(uint32_t agent) {
    if (CharCliAttribState* state = CharAttribFindForServer(agent, "CharCliAttribRefreshList"))
        CharAttribRefresh(*state);
}

bool CharCliAttribHasState(uint32_t agent) {
    return CharAttribFind(agent) != nullptr;
}

void CharCliAttribReset(CharCliAttribs& attribs) {
    attribs.states.clear();
}

// Removing keeps the remaining states in order, which the binary search needs. An agent without a
// state is no error, and its pending changes go with the state.
void CharCliAttribForget(CharCliAttribs& attribs, uint32_t agent) {
    auto& states = attribs.states;
    states.erase(std::remove_if(states.begin(), states.end(),
                                [&](const CharCliAttribState& s) { return s.agent == agent; }),
                 states.end());
}

// ---- API ----
void CharCliAttribIncrease(uint32_t agent, uint32_t attribute) {
    CharAttribRaise(agent, attribute);
}

void CharCliAttribDecrease(uint32_t agent, uint32_t attribute) {
    CharAttribLower(agent, attribute);
}

const CharCliAttrib* CharCliAttribGetState(uint32_t agent, uint32_t attribute) {
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    return &CharAttribGet(agent).attrib[attribute];
}

uint32_t CharCliAttribGetPointsAvail(uint32_t agent) {
    return CharAttribGet(agent).attribPointsAvail;
}

uint32_t CharCliAttribGetPointsMax(uint32_t agent) {
    return CharAttribGet(agent).attribPointsMax;
}

// The cursor counts positions in the list, not attribute ids, and moves on with each record
// returned. A refresh between two calls can shift the positions, so a walk should be finished in
// one go.
const CharCliAttrib* CharCliAttribGetList(uint32_t agent, uint32_t* cursor) {
    const CharCliAttribState& state = CharAttribGet(agent);
    if (*cursor >= state.list.size())
        return nullptr;
    return &state.attrib[state.list[(*cursor)++]];
}

// ---- Message stubs ----

static int CharAttribRecvAck(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharAttribAck(w[1], w[2]);
    return 1;
}

static int CharAttribRecvCreate(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharAttribCreateState(w[1], w[2], w[3]);
    return 1;
}

static int CharAttribRecvPoints(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharAttribSetPoints(w[1], w[2]);
    return 1;
}

static int CharAttribRecvPointsMax(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharAttribSetPointsMax(w[1], w[2]);
    return 1;
}

static int CharAttribRecvSetAll(const void* record, void*) {
    // Read in place instead of being copied into words like the other messages: a count followed
    // by room for 48 words, enough for 16 attributes of three words each.
    struct Msg {
        uint32_t id, agent, count, words[48];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (!CharCliServerCheck(msg.count <= std::size(msg.words), "CharCliAttribSetAll",
                            "count out of range"))
        return 1;
    // The words are three arrays one after the other, not triples. A count of 6 gives two
    // attributes: their ids in words 0 and 1, base ranks in 2 and 3, ranks with bonuses in 4 and
    // 5.
    const uint32_t n = msg.count / 3;
    CharAttribSetAll(msg.agent, n, msg.words, msg.words + n, msg.words + 2 * n);
    return 1;
}

static int CharAttribRecvSet(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    CharAttribSet(w[1], w[2], w[3], w[4]);
    return 1;
}

// Pairs each message definition with the stub that unpacks it. The stubs return 1 even when the
// message was logged and dropped.
static const MsgRecvEntry s_attribMsgs[] = {
    R(CHAR_MSG_ATTRIB_ACK_DEF, CharAttribRecvAck),
    R(CHAR_MSG_ATTRIB_CREATE_DEF, CharAttribRecvCreate),
    R(CHAR_MSG_ATTRIB_POINTS_DEF, CharAttribRecvPoints),
    R(CHAR_MSG_ATTRIB_POINTS_MAX_DEF, CharAttribRecvPointsMax),
    R(CHAR_MSG_ATTRIB_SET_ALL_DEF, CharAttribRecvSetAll),
    R(CHAR_MSG_ATTRIB_SET_DEF, CharAttribRecvSet),
};

const MsgRecvEntry* CharCliAttribMsgTable(uint32_t* count) {
    return CharCliRecvTable(s_attribMsgs, count);
}

#include "qv/char/cli/CharCliFieldsEnd.h"
