// The round's steps, told with the mission client's clock, progress bar and score line messages
// (s2c 381 to 385, 414 to 416, 420 to 423), then the round's reward (77), a mission it opens (152),
// the experience it gives (237) and a skill it unlocks on the account (28), all decided here: the
// client only walks to the marked point.
#include "tools/realm/RealmRound.h"

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "qv/char/cli/CharCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "tools/realm/RealmAccountFeatures.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"

namespace {

// The bound passed with the texts of the clock, the bar and the score line alike.
constexpr uint32_t CLOCK_TEXT_CHARS = 122;
constexpr uint32_t BAR_FILL = 0xFF40C040;
constexpr uint32_t BAR_BORDER = 0xFFE0D0A0;
constexpr float BAR_RATE = 0.1f;
// The reward: experience, skill points and gold as the reward message orders them.
constexpr uint32_t REWARD_EXPERIENCE = 250;
constexpr uint32_t REWARD_SKILL_POINTS = 7;
constexpr uint32_t REWARD_GOLD = 0;
constexpr uint32_t STAT_EXPERIENCE = 0;
constexpr uint32_t SCORE_TIMER = 0x2;

// The steps, each due a time after the start.
enum : uint32_t {
    // Labels only: the time and order of sending come from s_steps, and a connection's progress is
    // an index into that table, not one of these values.
    STEP_START,
    STEP_HALFWAY,
    STEP_RESUME,
    STEP_END,
    STEP_REWARD,
    STEP_UNLOCK,
    STEP_BAR_GONE,
};

struct RealmRoundStep {
    uint64_t atMs;
    uint32_t step;
};
// Times count from the connection's own start. With 3 seconds and a pause of 250 ms they fall at
// 0, 1500, 1750, 3000, 3500, 4000 and 5000 ms. The rows must stay in rising order: Tell stops at
// the first row not yet due and NextDue looks at one row per connection, so an earlier time placed
// further down would go out late.
const RealmRoundStep s_steps[] = {
    {0, STEP_START},
    {REALM_ROUND_SECONDS * 500, STEP_HALFWAY},
    {REALM_ROUND_SECONDS * 500 + REALM_ROUND_PAUSE_MS, STEP_RESUME},
    {REALM_ROUND_SECONDS * 1000, STEP_END},
    {REALM_ROUND_SECONDS * 1000 + 500, STEP_REWARD},
    {REALM_ROUND_SECONDS * 1000 + 1000, STEP_UNLOCK},
    {REALM_ROUND_SECONDS * 1000 + 2000, STEP_BAR_GONE},
};

// Sets the bar's rate and position together. Both floats travel as their raw 32 bits, since the
// record takes words; a plain conversion would turn 0.6 into 0.
void SendBar(CGcChannelConn& conn, float rate, float position) {
    CGcRecord(MISSION_MSG_PROGRESS_CHANGE)
        .U32(REALM_ROUND_BAR)
        .U32(0)
        .U32(std::bit_cast<uint32_t>(rate))
        .U32(std::bit_cast<uint32_t>(position))
        .U32(BAR_FILL)
        .U32(BAR_BORDER)
        .SendOn(conn);
}

// The score line's timer stops at the elapsed ms the server counts, or runs on from where it
// stopped.
void SendScoreTimer(CGcChannelConn& conn, uint32_t msgId, uint32_t elapsedMs) {
    CGcRecord(msgId).U32(REALM_ROUND_SCORE).U32(elapsedMs).SendOn(conn);
}

// Keeps no state, so nothing here stops a step from going out twice; that rests on Tell moving
// next on after each one.
void SendStep(CGcChannelConn& conn, uint32_t step) {
    switch (step) {
        case STEP_START:
            CGcRecord(MISSION_MSG_CLOCK_CREATE)
                .Text(RealmCharCodedLiteral(u"Hold the shrine"), CLOCK_TEXT_CHARS)
                .U32(1)   // the tooltip look
                .U32(0)
                .U32(REALM_ROUND_SECONDS * 1000)
                .SendOn(conn);
            // The bar and the score line are created under the ids that the later steps name, so
            // this step has to go out first.
            CGcRecord(MISSION_MSG_PROGRESS_CREATE)
                .U32(REALM_ROUND_BAR)
                .Text(RealmCharCodedLiteral(u"Shrine"), CLOCK_TEXT_CHARS)
                .Text(RealmCharCodedLiteral(u"The shrine fills while you stand by it."),
                      CLOCK_TEXT_CHARS)
                .U32(0)
                .U32(std::bit_cast<uint32_t>(BAR_RATE))
                .U32(std::bit_cast<uint32_t>(0.2f))
                .U32(BAR_FILL)
                .U32(BAR_BORDER)
                .SendOn(conn);
            CGcRecord(MISSION_MSG_SCORE_SET)
                .U32(REALM_ROUND_SCORE)
                .U32(SCORE_TIMER)
                .U32(REALM_ROUND_SECONDS * 1000)
                .Text(RealmCharCodedLiteral(u"Shrine held"), CLOCK_TEXT_CHARS)
                .U32(0)
                .Text(u"", CLOCK_TEXT_CHARS)
                .U32(0)
                .U32(0)
                .U32(0)
                .SendOn(conn);
            break;
        case STEP_HALFWAY:
            CGcRecord(MISSION_MSG_CLOCK_TEXT)
                .Text(RealmCharCodedLiteral(u"Almost there"), CLOCK_TEXT_CHARS)
                .U32(1)
                .SendOn(conn);
            // Twice the first rate, from a fixed position that is not worked out from the time
            // passed.
            SendBar(conn, BAR_RATE * 2, 0.6f);
            // The keeper counts the shrine's half: its line stands still a moment.
            SendScoreTimer(conn, MISSION_MSG_SCORE_STOP, REALM_ROUND_SECONDS * 500);
            break;
        case STEP_RESUME:
            SendScoreTimer(conn, MISSION_MSG_SCORE_START, 0);
            break;
        case STEP_END:
            CGcRecord(MISSION_MSG_CLOCK_REMOVE).SendOn(conn);
            // Rate 0 holds the bar at full until STEP_BAR_GONE takes it away 2 seconds later.
            SendBar(conn, 0, 1);
            SendScoreTimer(conn, MISSION_MSG_SCORE_STOP, REALM_ROUND_SECONDS * 1000);
            break;
        case STEP_REWARD:
            CGcRecord(CHAR_MSG_REWARD)
                .U32(REWARD_EXPERIENCE)
                .U32(REWARD_SKILL_POINTS)
                .U32(REWARD_GOLD)
                .SendOn(conn);
            // Both messages use the same constant, so the experience in the reward and in the stat
            // change stay equal when it is edited.
            CGcRecord(CHAR_MSG_STAT_DELTA).U32(STAT_EXPERIENCE).U32(REWARD_EXPERIENCE).SendOn(conn);
            break;
        case STEP_UNLOCK:
            CGcRecord(CHAR_MSG_BIT5).U32(REALM_ENTRY_MAP).U32(0).SendOn(conn);
            RealmAccountFeaturesRoundDone(conn);
            break;
        case STEP_BAR_GONE:
            CGcRecord(MISSION_MSG_PROGRESS_REMOVE).U32(REALM_ROUND_BAR).SendOn(conn);
            CGcRecord(MISSION_MSG_SCORE_REMOVE).U32(REALM_ROUND_SCORE).SendOn(conn);
            break;
        default:
            break;
    }
}

}   // namespace

// Assigning a fresh Seen, not merely inserting one, lets a connection that enters again play the
// round from its start.
void CRealmRound::Enter(CGcChannelConn& conn) {
    m_seen[&conn] = Seen{};
}

// The position counts only until the round starts; walking off afterwards does not stop it. A
// connection that Enter did not register is ignored.
void CRealmRound::Tell(CGcChannelConn& conn, float x, float y, uint64_t now) {
    auto it = m_seen.find(&conn);
    if (it == m_seen.end())
        return;
    Seen& seen = it->second;
    if (!seen.started) {
        // A distance of exactly the range still starts the round: at (-2310, 1320) the offsets are
        // 90 and 120, which make 150.
        if (std::hypot(x - REALM_ROUND_X, y - REALM_ROUND_Y) > REALM_ROUND_RANGE)
            return;
        seen.started = true;
        seen.start = now;
    }
    // A late call catches up: when one comes at 0 ms and the next at 1800 ms, the second sends
    // both the halfway and the resume step, in order. After the last row started stays set, so the
    // round does not play again before another Enter.
    for (; seen.next < std::size(s_steps) && seen.start + s_steps[seen.next].atMs <= now;
         ++seen.next)
        SendStep(conn, s_steps[seen.next].step);
}

// The map is keyed by the connection's address, so an entry left behind would keep its due time in
// NextDue.
void CRealmRound::Leave(CGcChannelConn& conn) {
    m_seen.erase(&conn);
}

// A connection that has not reached the point adds no time here, so its start depends on Tell
// being called as it moves. Only Tell moves a due step on; until then the same time is returned.
uint64_t CRealmRound::NextDue() const {
    uint64_t next = UINT64_MAX;
    for (const auto& [conn, seen] : m_seen)
        if (seen.started && seen.next < std::size(s_steps))
            next = std::min(next, seen.start + s_steps[seen.next].atMs);
    return next;
}
