// The party's commands (c2s 150 to 167 and 173) and the result codes of its requests. A request
// computes its code first: PARTY_RESULT_OK sends it and sets its pending bit, so that no second
// request goes before the server answered the first; any other code is reported and nothing is
// sent.
// 1. Enter (150), withdraw (151) and cancel (161) report in the chat and with 0x10000117.
// 2. Battles (162) and maps (163, 164) clear PARTY_FLAG_TRAVEL_PENDING and report with
//    0x10000138 {code, 8, text}.
// Leader only: the command does nothing unless the player leads the own party.
#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/comm/CommCli.h"
#include "qv/const/Const.h"
#include "qv/party/cli/PartyCliInt.h"

using PartyClient::Party;

namespace {

// Marks a code that has no text of its own. PartyCliGetErrorText puts TEXT_NO_OWN_TEXT in its
// place, so codes 2, 33, 40 and 41 read the same as code 42, which has 2599 in the table itself.
constexpr uint32_t TEXTSTRS = CONST_TEXT_NONE;
constexpr uint32_t TEXT_NO_OWN_TEXT = 2599;
constexpr uint32_t TEXT_CODE_70_PARAM = 82779;

// The position is the result code, so an entry inserted in the middle shifts all later codes to
// wrong texts. The special cases in PartyCliGetErrorText rely on it too: 46 gives 2601, 47 gives
// 2602, 68 gives 57809 and 70 gives 82876.
constexpr uint32_t RESULT_TEXTS[PARTY_RESULT_CODES] = {
    59896, 63117, TEXTSTRS, 2582,  2583,     2584,     62668, 55090, 55091, 2585,     2587,  2588,
    2589,  62670, 2590,     2591,  59836,    59837,    61676, 59897, 64065, 64066,    64067, 61677,
    59898, 59838, 59899,    61678, 59900,    64903,    68607, 80958, 2592,  TEXTSTRS, 2593,  2594,
    2595,  2596,  2597,     2598,  TEXTSTRS, TEXTSTRS, 2599,  2600,  75274, 77637,    2601,  2602,
    2603,  2604,  2605,     2606,  2607,     2608,     2609,  2610,  2611,  2612,     2613,  2614,
    2615,  57807, 57808,    2616,  51802,    2617,     51803, 2618,  57809, 2619,     82876, 83575,
    83576, 85987, 88098,    88099, 89153,    89154,    89155, 89156};

// Hands back the context it was given, so that a caller can check for the own party and use the
// context in one expression.
PartyClientContext& Own(PartyClientContext& ctx) {
    ASSERT_TEXT(ctx.m_partyClient, "m_partyClient");
    return ctx;
}

// Sends only the words given, with the command first: {cmd} goes as 4 bytes, {cmd, map, value,
// byte} as 16.
void SendWords(std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    // Checked before the copy, since a fifth word would be written past the end of the record.
    ASSERT(words.size() <= std::size(record));
    std::copy(words.begin(), words.end(), record);
    PartyCliSend(record, uint32_t(words.size() * sizeof(uint32_t)));
}

// A battle or map request refused.
void ReportTravel(PartyClientContext& ctx, uint32_t code) {
    ctx.flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    PartyCliUi::Send<PARTY_UI_MSG_TRAVEL_ANSWER>({code, 8, PartyCliGetErrorText(code)});
}

// The enter and withdraw requests: the leader, the enter flag as it must stand, nothing pending.
uint32_t EnterCode(const PartyClientContext& ctx, bool requested) {
    // Later checks overwrite earlier ones, so the last that applies wins: busy before refused,
    // refused before not leader. A member who doesn't lead and has a request pending gets
    // PARTY_RESULT_BUSY.
    uint32_t code = (ctx.flags & PARTY_FLAG_LEADER) ? PARTY_RESULT_OK : PARTY_RESULT_NOT_LEADER;
    // The cast reduces the masked bit to true or false; without it, a bit other than 1 would never
    // equal a true requested.
    if (bool(ctx.flags & PARTY_FLAG_ENTER_REQUESTED) != requested)
        code = PARTY_RESULT_REFUSED;
    if (ctx.flags & PARTY_FLAG_PENDING)
        code = PARTY_RESULT_BUSY;
    return code;
}

// Takes the code its caller computed. A refusal leaves the flags as they were, so a request still
// pending stays pending.
void Request(uint32_t code, uint32_t cmd, uint32_t pendingBit) {
    PartyClientContext& ctx = PartyCliCtx();
    if (code != PARTY_RESULT_OK)
        return PartyCliReportCode(code);
    ctx.flags |= pendingBit;
    SendWords({cmd});
}

void SendBattle(uint32_t battleId, const char16_t* text) {
    PartyClientContext& ctx = Own(PartyCliCtx());
    // The id is an index into ctx.battles, where 0 is not a valid battle and a slot may be empty.
    // The size check has to come before the access.
    const bool known = battleId && battleId < ctx.battles.size() && ctx.battles[battleId];
    const uint32_t battleCode = known ? PARTY_RESULT_OK : PARTY_RESULT_REFUSED;
    // Refused stands unless a branch below replaces it, which covers a party that has not
    // requested to enter or whose enterState is not 0. Leadership is judged before the battle, so
    // a member who names an unknown battle is told PARTY_RESULT_NOT_LEADER.
    uint32_t code = PARTY_RESULT_REFUSED;
    if (ctx.flags & PARTY_FLAG_PENDING)
        code = PARTY_RESULT_BUSY;
    else if ((ctx.flags & PARTY_FLAG_ENTER_REQUESTED) && ctx.enterState == 0)
        code = (ctx.flags & PARTY_FLAG_LEADER) ? battleCode : PARTY_RESULT_NOT_LEADER;
    if (code != PARTY_RESULT_OK)
        return ReportTravel(ctx, code);
    // Goes out at full size, 4 + 4 + 128 = 136 bytes, however short the text is; the initializer
    // zeroes the text first.
    struct {
        uint32_t id;
        uint32_t battleId;
        char16_t text[64];
    } record = {PARTY_CMD_ENTER_BATTLE, battleId, {}};
    StrCopy(record.text, text ? text : u"", 64);
    PartyCliSend(&record, sizeof record);
    ctx.flags |= PARTY_FLAG_TRAVEL_PENDING;
}

}   // namespace

// Returns null for a code outside the table, so callers must be ready for that.
const char16_t* PartyCliGetErrorText(uint32_t code) {
    if (code >= PARTY_RESULT_CODES)
        return nullptr;
    const uint32_t textId = RESULT_TEXTS[code] == TEXTSTRS ? TEXT_NO_OWN_TEXT : RESULT_TEXTS[code];
    // May be null; codes 46, 47 and 68 then fall back to their text without parameters.
    const ConstMissionClientData* row = ConstMissionGetClientData(PartyCliMissionMapId());
    switch (code) {
        case 46:
        case 47:
            return row ? TextEncodeParams(textId, TEXT_PARAM_NUM_FIRST, row->value13,
                                          TEXT_PARAM_NUM_FIRST + 1, row->value14, 0)
                       : TextEncode(textId);
        case 68:
            // The number shown is a difference: with small[1] at 8 and small[2] at 3 the text gets
            // 5.
            return row ? TextEncodeParams(textId, TEXT_PARAM_NUM_FIRST,
                                          row->small[1] - row->small[2], 0)
                       : TextEncode(textId);
        case 70: {
            // The parameter is itself an encoded text and needs a buffer other than the one for
            // the result. Being static, it outlives the call; being thread_local, it is not shared
            // between threads.
            static thread_local TextBuffer s_nested;
            const char16_t* nested = TextEncodeToBuffer(&s_nested, TEXT_CODE_70_PARAM);
            return TextEncodeParams(textId, TEXT_PARAM_CODED_FIRST, nested, 0);
        }
        default:
            return TextEncode(textId);
    }
}

void PartyCliReportCode(uint32_t code) {
    const char16_t* text = PartyCliGetErrorText(code);
    if (text)
        CommCliDisplayText(10, text);
    // Sent even when there is no text; only the chat line is left out then.
    PartyCliUi::Send<UI_MSG_TRAVEL_ANSWER>({code, text});
}

void PartyCliRequestEnter() {
    Request(EnterCode(Own(PartyCliCtx()), false), PARTY_CMD_ENTER, PARTY_FLAG_ENTER_PENDING);
}

// Shares PARTY_FLAG_ENTER_PENDING with the enter request, so one of the two holds up the other.
// Neither changes PARTY_FLAG_ENTER_REQUESTED here.
void PartyCliWithdrawEnter() {
    Request(EnterCode(Own(PartyCliCtx()), true), PARTY_CMD_WITHDRAW, PARTY_FLAG_ENTER_PENDING);
}

// Looks at two pending bits only, so an enter request still waiting for its answer doesn't stop
// the cancel. It asks for no leadership and reports refused, not busy.
void PartyCliCancelEnter() {
    const PartyClientContext& ctx = PartyCliCtx();
    const bool busy = ctx.flags & (PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_TRAVEL_PENDING);
    Request(busy ? PARTY_RESULT_REFUSED : PARTY_RESULT_OK, PARTY_CMD_CANCEL_ENTER,
            PARTY_FLAG_CANCEL_PENDING);
}

// Once the formation has been received, it is answered from the context without asking the server.
// Until then each call sends the command again, as no pending bit is kept.
void PartyCliRequestFormation() {
    PartyClientContext& ctx = PartyCliCtx();
    if (ctx.formationReceived)
        PartyCliUi::Send<PARTY_UI_MSG_FORMATION>(&ctx.formation);
    else
        SendWords({PARTY_CMD_FORMATION});
}

void PartyCliSetMissionMode(uint32_t flag) {
    PartyClientContext& ctx = Own(PartyCliCtx());
    ctx.flags = flag ? ctx.flags | PARTY_FLAG_MISSION_MODE : ctx.flags & ~PARTY_FLAG_MISSION_MODE;
    SendWords({PARTY_CMD_MISSION_MODE, flag & 0xFF});
}

// Leader only. The party must be in the list the command refers to: sent for a cancelled invite,
// received for one accepted or declined.
static void Answer(uint32_t party, PARTY_LIST list, uint32_t cmd) {
    PartyClientContext& ctx = Own(PartyCliCtx());
    if (!PartyCliIsLeader())
        return;
    const std::vector<Party*>& parties = list == PARTY_LIST_SENT ? ctx.sent : ctx.received;
    const bool found = std::any_of(parties.begin(), parties.end(),
                                   [party](const Party* p) { return p->partyId == party; });
    ASSERT_TEXT(found, "found");
    SendWords({cmd, party});
}

void PartyCliAcceptInvite(uint32_t party) {
    Answer(party, PARTY_LIST_RECEIVED, PARTY_CMD_ACCEPT);
}

void PartyCliCancelInvite(uint32_t party) {
    Answer(party, PARTY_LIST_SENT, PARTY_CMD_CANCEL_INVITE);
}

void PartyCliDeclineInvite(uint32_t party) {
    Answer(party, PARTY_LIST_RECEIVED, PARTY_CMD_DECLINE);
}

// Leader only; for others it returns without a report.
static void LeaderSends(uint32_t cmd, uint32_t value) {
    Own(PartyCliCtx());
    if (PartyCliIsLeader())
        SendWords({cmd, value});
}

void PartyCliInviteAgent(uint32_t agent) {
    LeaderSends(PARTY_CMD_INVITE_AGENT, agent);
}

void PartyCliInvitePlayer(uint32_t playerId) {
    LeaderSends(PARTY_CMD_INVITE_PLAYER, playerId);
}

void PartyCliKickAgent(uint32_t agent) {
    LeaderSends(PARTY_CMD_KICK_AGENT, agent);
}

void PartyCliKickPlayer(uint32_t playerId) {
    LeaderSends(PARTY_CMD_KICK_PLAYER, playerId);
}

void PartyCliInviteByName(const char16_t* name) {
    Own(PartyCliCtx());
    if (!PartyCliIsLeader())
        return;
    struct {
        uint32_t id;
        char16_t name[20];
    } record = {PARTY_CMD_INVITE_NAME, {}};
    StrCopy(record.name, name ? name : u"", 20);
    PartyCliSend(&record, sizeof record);
}

// Counts players, heroes and henchmen together: one player with one hero makes 2 and may leave, a
// player alone sends nothing.
void PartyCliLeave() {
    const Party& own = *Own(PartyCliCtx()).m_partyClient;
    if (own.players.size() + own.heroes.size() + own.henchmen.size() >= 2)
        SendWords({PARTY_CMD_LEAVE});
}

void PartyCliEnterBattle(uint32_t battleId, const char16_t* text) {
    SendBattle(battleId, text);
}

// Takes the first battle of the tournament. If there is none, battleId stays 0, which SendBattle
// never accepts as a known battle.
void PartyCliEnterTournament(uint32_t tournamentId) {
    uint32_t index = 0, battleId = 0;
    while (const PartyBattle* battle = PartyCliNextBattle(&index))
        if (battle->tournamentId == tournamentId) {
            battleId = battle->battleId;
            break;
        }
    SendBattle(battleId, u"");
}

void PartyCliEnterMap(uint32_t map, uint32_t value, uint32_t byte) {
    PartyClientContext& ctx = Own(PartyCliCtx());
    // A nonzero enterState outranks missing leadership, and a pending request outranks both.
    // Unlike SendBattle, this doesn't require PARTY_FLAG_ENTER_REQUESTED.
    uint32_t code = ctx.enterState                    ? PARTY_RESULT_REFUSED
                    : (ctx.flags & PARTY_FLAG_LEADER) ? PARTY_RESULT_OK
                                                      : PARTY_RESULT_NOT_LEADER;
    if (ctx.flags & PARTY_FLAG_PENDING)
        code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_OK)
        return ReportTravel(ctx, code);
    // Without a map the shorter command goes, and value is dropped.
    if (map == PARTY_MAP_NONE)
        SendWords({PARTY_CMD_ENTER_NO_MAP, byte & 0xFF});
    else
        SendWords({PARTY_CMD_ENTER_MAP, map, value, byte & 0xFF});
    ctx.flags |= PARTY_FLAG_TRAVEL_PENDING;
}

void PartyCliEnterMapNone(uint32_t byte) {
    PartyCliEnterMap(PARTY_MAP_NONE, 0, byte);
}

void PartyCliAdvance() {
    PartyClientContext& ctx = PartyCliCtx();
    // Of the bits in 0xA7, 0x80 and 0x20 must be set and the low three clear; other bits don't
    // matter. Otherwise it returns without a report, unlike the battle and map requests.
    if ((ctx.flags & 0xA7) != 0xA0 || ctx.enterState != 0)
        return;
    ctx.flags |= PARTY_FLAG_TRAVEL_PENDING;
    SendWords({PARTY_CMD_ADVANCE});
}

void PartyCliSetReady(uint32_t ready) {
    Own(PartyCliCtx());
    SendWords({PARTY_CMD_READY, ready & 0xFF});
}
