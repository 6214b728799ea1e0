// The realm's role-playing character on its game server.
#include "tools/realm/RealmCharacter.h"

#include <bit>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/text/Text.h"
#include "engine/agent/AgentMsg.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/comm/CommCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/realm/RealmAccountFeatures.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmCharacterInt.h"
#include "tools/realm/RealmPath.h"

// The agents of the map are told apart by their ids: the characters' bodies, made ones too, share
// none with the world's own agents.
static_assert(REALM_CHAR_AGENT != REALM_CHAR_SECOND_AGENT);
static_assert(REALM_CHAR_SECOND_AGENT != REALM_GUARD_AGENT &&
              REALM_CHAR_SECOND_AGENT != REALM_WANDERER_AGENT);
// Made characters take ids counting up from these bases (see PlayerOf and AgentOf), so a base
// above the gate's and the creation's ids keeps the whole run clear of them.
static_assert(REALM_CHAR_MADE_AGENT > REALM_GATE_AGENT &&
              REALM_CHAR_MADE_AGENT > REALM_CREATE_AGENT &&
              REALM_CHAR_MADE_PLAYER > REALM_CREATE_PLAYER);

// The order matters: the link and the bodies are ready before the first command handler is
// registered, and the timer thread starts last because its first pass already walks the bodies,
// the agent world and the scene. The handlers capture the shared link and not this object, so they
// may stay registered with the server after the character is destroyed.
CRealmCharacter::CRealmCharacter(CGcChannelServer& server)
    : m_link(std::make_shared<Link>()),
      m_explored(EXPLORED_WORDS),
      m_tourney(server),
      m_guild(server) {
    m_link->character = this;
    // Made stops adding at this same total, so emplace_back never reallocates and a Body keeps its
    // address for the life of the object.
    m_bodies.reserve(REALM_CHARACTERS + REALM_CHAR_MADE_MAX);
    m_bodies.resize(REALM_CHARACTERS);
    for (uint32_t character = 0; character < REALM_CHARACTERS; ++character) {
        Body& body = m_bodies[character];
        body.player = PlayerOf(character);
        body.agent = AgentOf(character);
        const bool second = character == REALM_CHAR_SECOND;
        body.name = second ? REALM_PVP_CHARACTER : REALM_ROLE_CHARACTER;
        body.appearance = RealmCharOwnAppearance(second);
        body.x = second ? REALM_CHAR_SECOND_START_X : REALM_CHAR_START_X;
        body.y = second ? REALM_CHAR_SECOND_START_Y : REALM_CHAR_START_Y;
        // StartSheet reads the profession out of the appearance, so the appearance must be set
        // before it, and the outfit, which is chosen by that profession, after it.
        StartSheet(body);
        body.outfit =
            RealmStarterWorld(body.profession, second ? REALM_PVP_FIRST_DYE : REALM_ROLE_FIRST_DYE);
    }
    // Each id listed here has its case in OnMessage. An id added here without one would fall to
    // the default there: counted as handled and otherwise ignored.
    for (uint32_t id : std::initializer_list<uint32_t>{
             CHAR_CMD_ATTRIB_LOWER, CHAR_CMD_ATTRIB_RAISE, CHAR_CMD_USE_SKILL_SEPARATE,
             CHAR_CMD_STEER, CHAR_CMD_GO_TO, CHAR_CMD_TURN, CHAR_CMD_USE_SKILL,
             CHAR_CMD_SYNC_POSITION, CHAR_CMD_MOVE_TO, COMM_CMD_LINE, GC_GAME_CMD_LEAVE,
             AGENT_CMD_LAGGING, AGENT_CMD_CAUGHT_UP, CHAR_CMD_VOTE})
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            // The link's lock is held for the whole call, so the destructor cannot get past
            // clearing the pointer while a command is running. The order is the link's lock first,
            // then m_lock inside the called method; taking them the other way round could
            // deadlock.
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->character)
                link->character->OnMessage(conn, msg);
        });
    for (uint32_t id : CRealmItems::Commands())
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->character)
                link->character->OnItemMessage(conn, msg);
        });
    for (uint32_t id : CRealmParty::Commands())
        server.OnMessage(id, [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->character)
                link->character->OnPartyMessage(conn, msg);
        });
    m_party.SetTourney(&m_tourney);
    m_agents.SetScene(&m_scene);
    // TimerLoop takes m_lock at once and runs everything due, so nothing it uses may be set up
    // after this line.
    m_timer = std::thread([this] { TimerLoop(); });
}

// A fresh sheet of the body's profession: full pools, the first attribute it holds at rank 4, the
// profession's bar.
void CRealmCharacter::StartSheet(Body& body) {
    // The bar is appended to and not cleared, so this is meant for a body that has no sheet yet; a
    // second call would double its skills.
    body.profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, body.appearance);
    ASSERT(RealmCharProfessionPlays(body.profession));   // checked before a body is made
    body.ranks.assign(ATTRIBS, 0);
    // The lowest-numbered attribute that fits the profession gets the rank; the break leaves the
    // others at 0.
    for (uint32_t attribute = 0; attribute < ATTRIBS; ++attribute)
        if (AttributeFits(attribute, body.profession)) {
            body.ranks[attribute] = 4;
            break;
        }
    for (uint32_t skill : RealmCharBarSkills(body.profession))
        body.bar.push_back(Slot{skill});
}

// Commands are cut off first: taking the link's lock waits for a running handler, and later ones
// find a null character. The stop flag is set under m_lock so that the timer thread cannot miss it
// between testing the flag and starting to wait. The join comes after that lock is released, since
// the thread needs it to wake and leave its loop.
CRealmCharacter::~CRealmCharacter() {
    {
        std::lock_guard<std::mutex> hold(m_link->lock);
        m_link->character = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_timer.join();
}

// Times taken from the previous clock mean nothing on the new one, so the bodies' walk and pool
// times are stamped again. Now() already reads the new clock here, because m_clock is assigned
// first. With a clock set, TimerLoop no longer schedules the agent world, the round and the items;
// the owner calls Tick for them.
void CRealmCharacter::SetClock(std::function<uint64_t()> clock) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_clock = std::move(clock);
    const uint64_t now = Now();
    for (Body& body : m_bodies)
        body.moveTime = body.poolTime = now;
}

// Indexes below REALM_CHARACTERS are the two fixed sorts, the second character and the rest; from
// there on ids count up from the made base, so index REALM_CHARACTERS + 2 gives
// REALM_CHAR_MADE_PLAYER + 2. Whether such a body exists is not checked.
uint32_t CRealmCharacter::PlayerOf(uint32_t character) {
    if (character >= REALM_CHARACTERS)
        return REALM_CHAR_MADE_PLAYER + (character - REALM_CHARACTERS);
    return character == REALM_CHAR_SECOND ? REALM_CHAR_SECOND_PLAYER : REALM_CHAR_PLAYER;
}

uint32_t CRealmCharacter::AgentOf(uint32_t character) {
    if (character >= REALM_CHARACTERS)
        return REALM_CHAR_MADE_AGENT + (character - REALM_CHARACTERS);
    return character == REALM_CHAR_SECOND ? REALM_CHAR_SECOND_AGENT : REALM_CHAR_AGENT;
}

// Gives the body index for a roster id, adding a body the first time the id is seen. A repeated id
// returns the index it already has, and the name, look and outfit passed with it are then ignored.
// That lookup comes before the limit, so a known character is still found when the table is full.
// REALM_CHAR_NONE answers a look of no playable profession, which counts as a refusal, and a full
// table, which does not.
uint32_t CRealmCharacter::Made(const uint8_t id[16], const std::u16string& name,
                               uint32_t appearance, std::vector<RealmWornPiece> outfit) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The search skips the fixed characters, which are not given an id.
    for (size_t at = REALM_CHARACTERS; at < m_bodies.size(); ++at)
        if (!memcmp(m_bodies[at].id, id, sizeof m_bodies[at].id))
            return uint32_t(at);
    // The look comes from the roster, which took it from a client: its profession is checked
    // again before it picks a sheet.
    if (!RealmCharProfessionPlays(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance))) {
        Refuse("RealmCharacter", "a made character whose look names no profession");
        return REALM_CHAR_NONE;
    }
    if (m_bodies.size() >= REALM_CHARACTERS + REALM_CHAR_MADE_MAX)
        return REALM_CHAR_NONE;
    // The size before the append is the new body's index, from which its player and agent ids
    // follow.
    const auto character = uint32_t(m_bodies.size());
    Body& body = m_bodies.emplace_back();
    memcpy(body.id, id, sizeof body.id);
    body.player = PlayerOf(character);
    body.agent = AgentOf(character);
    body.name = name;
    body.appearance = appearance;
    body.outfit = std::move(outfit);
    body.x = REALM_CHAR_START_X;
    body.y = REALM_CHAR_START_Y;
    StartSheet(body);
    return character;
}

// Null means the connection has not entered or has left already. Enter sets the body's connection
// only near its end and OnLeave clears it early, so during those two calls this finds nothing for
// part of the way.
CRealmCharacter::Body* CRealmCharacter::BodyOf(const CGcChannelConn& conn) {
    for (Body& body : m_bodies)
        if (body.conn == &conn)
            return &body;
    return nullptr;
}

// Milliseconds on the owner's clock when one is set, else on the steady clock, which does not jump
// when the system time is changed. Call it with m_lock held, since SetClock replaces m_clock under
// that lock.
uint64_t CRealmCharacter::Now() const {
    if (m_clock)
        return m_clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The way in for an owner that drives time itself: it does in one call what the timer thread does
// on each pass.
void CRealmCharacter::Tick() {
    std::lock_guard<std::mutex> hold(m_lock);
    RunDue(Now());
}

// Everything due by `now`: recharges and hints, the agent world, walks, the gate and the round,
// reservations.
void CRealmCharacter::RunDue(uint64_t now) {
    // The one time value goes to every step, so that they all judge the same moment even if the
    // clock moves on meanwhile.
    SendDue(now);
    m_agents.Tick(now);
    TellWalks(now);
    TellGate(now);
    m_items.Tick(now);
}

// The gate opens and closes for each character by where its walk took it; the first pass through
// it shows the character the realm's cinematic.
void CRealmCharacter::TellGate(uint64_t now) {
    for (const Body& body : m_bodies)
        if (body.conn && !body.conn->Closed()) {
            const RealmAgentMover at = Mover(body, now);
            if (m_gate.Near(*body.conn, at.x, at.y))
                RealmCineStart(*body.conn, body.agent, body.name);
            m_round.Tell(*body.conn, at.x, at.y, now);
        }
}

// Dropping the path and the told mark keeps an unfinished walk from carrying the body away from
// its new place. Nothing is sent to any connection here, and an unknown index throws from at().
void CRealmCharacter::Place(float x, float y, float facing, uint32_t character, uint32_t plane) {
    std::lock_guard<std::mutex> hold(m_lock);
    Body& body = m_bodies.at(character);
    body.x = x;
    body.y = y;
    body.plane = plane;
    body.facing = facing;
    body.path.clear();
    body.told = 0;
}

// Only stores the values; SendPlayer and Enter read them, so they should be set before the
// character enters.
void CRealmCharacter::Describe(uint32_t character, uint32_t level, uint32_t secondary,
                               uint32_t chapter, bool pvp) {
    std::lock_guard<std::mutex> hold(m_lock);
    Body& body = m_bodies.at(character);
    body.level = level;
    body.secondary = secondary;
    body.chapter = chapter;
    body.pvp = pvp;
}

// OnLeave calls this function while m_lock is held. It must not call back into the public methods
// that take the lock, since the mutex is not recursive.
void CRealmCharacter::OnLeft(FLeft left) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_left = std::move(left);
}

// The world time last told to the connections, which moves in steps of REALM_AGENT_TICK_MS. At 250
// ms after the world's start it is still 200.
uint32_t CRealmCharacter::AgentTime() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.SentTime();
}

void CRealmCharacter::SetScene(bool enabled) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_scene.SetEnabled(enabled);
}

// The time is world time, as AgentTime gives it, not the owner's clock. A time before the oldest
// kept leg gives that leg's starting point.
RealmAgentPoint CRealmCharacter::WandererAt(uint32_t time) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.WandererAt(time);
}

// A snapshot that leaves the body unchanged: WalkedTo works out the position at this moment into
// the state, and the pool is its fraction times the range. An unknown index throws from at().
RealmCharState CRealmCharacter::State(uint32_t character) const {
    std::lock_guard<std::mutex> hold(m_lock);
    RealmCharState state;
    const Body& body = m_bodies.at(character);
    uint64_t walkedMs = 0;
    size_t passed = 0;
    WalkedTo(body, Now(), &state.x, &state.y, &walkedMs, &passed);
    state.plane = body.plane;
    state.facing = body.facing;
    state.pool0 = Pool0(body, Now()) * REALM_CHAR_POOL_RANGE;
    state.points = body.points;
    state.ranks = body.ranks;
    for (const Slot& slot : body.bar)
        state.bar.push_back(slot.skill);
    // These four counters belong to the whole realm, so they read the same whichever character is
    // asked for.
    state.refused = m_refused;
    state.handled = m_handled;
    state.hits = m_hits;
    state.votes = m_votes;
    return state;
}

// The pool is not stepped as time passes but worked out from the fraction stored at poolTime. With
// poolTime 1000 and now 3500 it has gained 2.5 times the rate per second, stopping at 1. With now
// 900 the inner min makes the elapsed time 0, where a plain unsigned subtraction would wrap to a
// huge one. Whoever stores a new pool0 must stamp poolTime with it, or the time before is counted
// twice.
float CRealmCharacter::Pool0(const Body& body, uint64_t now) {
    const float seconds = float(now - std::min(now, body.poolTime)) / 1000.0f;
    return std::min(1.0f, body.pool0 + REALM_CHAR_POOL_RATE * seconds);
}

// Returns nothing so that a handler can end with "return Refuse(...)". The connection stays open.
// The caller holds m_lock, which guards the counter.
void CRealmCharacter::Refuse(const char* operation, const char* reason) {
    ++m_refused;
    LogMsg(2, "%s: %s", operation, reason);
}

// A move the realm does not take: its sender's copies of the agent, which may have gone where the
// move said, are put back where the server's copy is.
void CRealmCharacter::Correct(Body& body, const char* reason) {
    Refuse("RealmCharacterMove", reason);
    if (body.conn)
        m_agents.Correct(*body.conn, Mover(body, Now()));
}

void CRealmCharacter::SetAppearances(bool sent) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_appearances = sent;
}

// Ties the player id to its agent id, name and look for one connection. Enter sends it in both
// directions, before the agents themselves are created. With appearances switched off the look
// goes out as 0.
void CRealmCharacter::SendPlayer(CGcChannelConn& conn, const Body& body) const {
    CGcRecord(CHAR_MSG_PLAYER_NAME).U32(body.player).Text(body.name, 32).SendOn(conn);
    CGcRecord(CHAR_MSG_PLAYER_SET)
        .U32(body.player)
        .U32(body.agent)
        .U32(m_appearances ? body.appearance : 0)
        .U32(body.level)
        .U32(body.pvp ? REALM_CHAR_PLAYER_FLAG_PVP : 0)
        .U32(0)
        .Text(body.name, 32)
        .SendOn(conn);
}

// Dresses one body in one connection's view. The body must be an element of m_bodies and not a
// copy, because its index is taken from its address.
void CRealmCharacter::SendOutfit(CGcChannelConn& conn, const Body& body) const {
    // The slot of the equipment message that the agent's view shows as each equip slot.
    static constexpr uint32_t s_messageSlot[REALM_CREATE_EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    // True when the wearer is the receiver, which holds only once Enter has set body.conn; Enter
    // therefore sets it before dressing anyone.
    const bool own = body.conn == &conn;
    for (const RealmWornPiece& piece : body.outfit) {
        const RealmStarter& starter = RealmStarterOf(piece.starterType);
        // With its items the hand holds the sword: the held piece's composite in its colour by
        // the item's own id. A connection told its own items knows them from their details.
        const uint32_t item = m_itemsTold && starter.equipSlot == 0
                                  ? CRealmItems::SwordOf(uint32_t(&body - m_bodies.data()))
                                  : CRealmItems::WornItem(body.player, piece.starterType);
        // The details are left out in one case: the receiver is the wearer and was told its items
        // by m_items. Other connections have not heard of this item id, so they need the details
        // before the equip record below names it.
        if (!own || !m_itemsTold)
            RealmSendItem(conn, ITEM_MSG_ITEM, item, piece.file, starter.itemType, piece.dye);
        // The table turns an equip slot into the message's slot: 3 goes out as 4, and 5 as 3. A
        // starter's equip slot must stay below REALM_CREATE_EQUIP_SLOTS, the table's length.
        CGcRecord(CHAR_MSG_EQUIP_ONE)
            .U32(body.agent)
            .U32(s_messageSlot[starter.equipSlot])
            .U32(item)
            .SendOn(conn);
    }
    // The emblem on the outfit's chest, in the body's team colour.
    CGcRecord(CHAR_MSG_AGENT_VALUE)
        .U32(VALUE_TEAM_COLOR)
        .U32(body.agent)
        .U32(RealmCharTeamColor(body.player))
        .SendOn(conn);
}

// Tells a connection the whole world from one character's side, under one hold of the lock so that
// no tick or command falls in between. Players and the character's own sheet go first, then the
// agents, then the items and outfits that refer to those agents, and last the gate, round, guild,
// account features and party. An unknown index, or a connection that already plays a body, is
// refused before anything is sent.
void CRealmCharacter::Enter(CGcChannelConn& conn, uint32_t character) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (character >= m_bodies.size() || BodyOf(conn))
        return Refuse("RealmCharacter", "an entry of no character, or a second one");
    Body& body = m_bodies[character];
    if (body.conn) {
        // The character plays on one connection at a time: the newer one takes it over.
        CGcChannelConn* old = body.conn;
        // Leaving comes before the drop, while the old connection can still be sent its removals.
        // It also clears body.conn, so a later Gone for that connection finds no body and does not
        // throw out the newcomer.
        OnLeave(*old);
        old->Drop();
    }
    body.hintAt = 0;   // an earlier entry's hint went with it
    // Zero means never stamped. Left so, Pool0 would count all the time since the clock's zero and
    // most likely show a full pool whatever was stored.
    if (body.poolTime == 0)
        body.poolTime = Now();
    if (body.moveTime == 0)
        body.moveTime = Now();
    const uint32_t agent = body.agent;
    CGcRecord(CHAR_MSG_ACCOUNT)
        .Text(REALM_ACCOUNT_NAME, 32)
        .U32(1)
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .SendOn(conn);
    SendPlayer(conn, body);
    // The body's own connection is still null here, so the loop meets only the other characters.
    // Each side learns of the other's player.
    for (const Body& other : m_bodies)
        if (other.conn) {
            SendPlayer(conn, other);
            if (!other.conn->Closed())
                SendPlayer(*other.conn, body);
        }
    CGcRecord(CHAR_MSG_TEAM_TOKEN).U32(REALM_CHAR_TEAM).SendOn(conn);
    CGcRecord(CHAR_MSG_PROFESSIONS)
        .U32(agent)
        .U32(body.profession)
        .U32(body.secondary)
        .U32(0)
        .SendOn(conn);
    CGcRecord(CHAR_MSG_VALUE123).U32(body.chapter).SendOn(conn);

    // Attributes: the state with its points, then every attribute the professions hold, as three
    // runs (ids, base values, values).
    CGcRecord(CHAR_MSG_ATTRIB_CREATE)
        .U32(agent)
        .U32(body.points)
        .U32(REALM_CHAR_POINTS_MAX)
        .SendOn(conn);
    std::vector<uint32_t> ids;
    // At most 16 attributes, because the three runs share a field of 48 words.
    for (uint32_t attribute = 0; attribute < ATTRIBS && ids.size() < 16; ++attribute)
        if (AttributeFits(attribute, body.profession))
            ids.push_back(attribute);
    std::vector<uint32_t> runs = ids;
    // Both passes add the same ranks, so base values and values are equal. Five attributes make 15
    // words: five ids, five bases, five values.
    for (int run = 0; run < 2; ++run)
        for (uint32_t attribute : ids)
            runs.push_back(body.ranks[attribute]);
    CGcRecord(CHAR_MSG_ATTRIB_SET_ALL)
        .U32(agent)
        .Counted(uint32_t(runs.size()), runs.data(), uint32_t(runs.size() * 4), 48 * 4)
        .SendOn(conn);

    // Pools: ranges first, so that the fractions and rates apply to them.
    CGcRecord(CHAR_MSG_AGENT_VALUE)
        .U32(VALUE_POOL_RANGE)
        .U32(agent)
        .U32(REALM_CHAR_POOL_RANGE)
        .SendOn(conn);
    CGcRecord(CHAR_MSG_AGENT_VALUE)
        .U32(VALUE_POOL2_RANGE)
        .U32(agent)
        .U32(REALM_CHAR_POOL2_RANGE)
        .SendOn(conn);
    const float pool0 = Pool0(body, Now());
    for (auto [kind, value] :
         {std::pair{FLOAT_POOL_FRACTION, pool0},
          std::pair{FLOAT_POOL2_FRACTION, REALM_CHAR_POOL2_FRACTION},
          std::pair{FLOAT_POOL_RATE, REALM_CHAR_POOL_RATE}, std::pair{FLOAT_POOL2_RATE, 0.0f}})
        CGcRecord(CHAR_MSG_AGENT_FLOAT)
            .U32(kind)
            .U32(agent)
            .U32(std::bit_cast<uint32_t>(value))
            .SendOn(conn);

    // Stat n is 100 + 7n, from 100 up to 198, so no two of the fifteen are alike.
    CGcRecord stats(CHAR_MSG_STATS);
    for (uint32_t stat = 0; stat < 15; ++stat)
        stats.U32(100 + stat * 7);
    stats.SendOn(conn);
    // Counts through the ids, so the three faction messages must have consecutive numbers; each
    // value is 1000 more than the one before.
    for (uint32_t id = CHAR_MSG_FACTION0; id <= CHAR_MSG_FACTION2; ++id)
        CGcRecord(id).U32(1000 * (id - CHAR_MSG_STATS)).SendOn(conn);

    CGcRecord title(CHAR_MSG_TITLE);
    title.U32(REALM_TITLE);
    for (uint32_t w = 0; w < 8; ++w)
        title.U32(w + 1);
    title.Text(RealmCharCodedId(TEXT_TITLE), 8)
        .Text(RealmCharCodedId(TEXT_TITLE_RANK), 8)
        .SendOn(conn);

    // The quest's point is 600 along x and -400 along y from the first character's start,
    // whichever character enters, and the marker below is set on the same point. Coordinates
    // travel as the bit patterns of floats.
    CGcRecord(CHAR_MSG_QUEST_ADD)
        .U32(REALM_QUEST)
        .U32(std::bit_cast<uint32_t>(REALM_CHAR_START_X + 600))
        .U32(std::bit_cast<uint32_t>(REALM_CHAR_START_Y - 400))
        .U32(0)
        .U32(0)
        .U32(0)
        .Text(RealmCharCodedId(TEXT_QUEST_NAME), 8)
        .Text(RealmCharCodedId(TEXT_QUEST_GOAL), 8)
        .Text(RealmCharCodedId(TEXT_QUEST_PLACE), 8)
        .U32(1)
        .SendOn(conn);
    CGcRecord(CHAR_MSG_QUEST_DESCRIPTION)
        .U32(REALM_QUEST)
        .Text(RealmCharCodedLiteral(u"Follow the ridge to the old watchtower."), 128)
        .Text(RealmCharCodedLiteral(u"Speak with the keeper there."), 128)
        .SendOn(conn);
    CGcRecord(CHAR_MSG_MARKER_SET)
        .U32(REALM_MARKER)
        .U32(std::bit_cast<uint32_t>(REALM_CHAR_START_X + 600))
        .U32(std::bit_cast<uint32_t>(REALM_CHAR_START_Y - 400))
        .U32(0)
        .U32(1)
        .U32(0)
        .U32(0)
        .Text(RealmCharCodedId(TEXT_MARKER), 8)
        .SendOn(conn);

    // The explored map: the cells around the start, then the server marks cells as it walks.
    MarkAround(body);
    // The explored cells belong to the realm and not to a body, so a character also receives what
    // the others uncovered. When encoding yields nothing, no map messages are sent and the entry
    // goes on.
    std::optional<std::vector<uint8_t>> data =
        ExploredEncode(REALM_CHAR_EXPLORED_CELLS, REALM_CHAR_EXPLORED_CELLS, m_explored);
    if (data)
        for (const std::vector<uint32_t>& message :
             ExploredMessages(REALM_CHAR_EXPLORED_CELLS, REALM_CHAR_EXPLORED_CELLS, *data)) {
            // Word 0 of each message is its id; the rest are its fields in order.
            CGcRecord record(message[0]);
            for (size_t i = 1; i < message.size(); ++i)
                record.U32(message[i]);
            // A full chunk message is the id, one more word and EXPLORED_CHUNK_WORDS of data. With
            // only five data words the size is 7, so EXPLORED_CHUNK_WORDS - 5 zero words fill the
            // slot. A longer message would make the unsigned subtraction wrap.
            if (message[0] == CHAR_MSG_EXPLORED_CHUNK)   // the chunk's whole slot
                record.Zeros(uint32_t(2 + EXPLORED_CHUNK_WORDS - message.size()) * 4);
            record.SendOn(conn);
        }

    // The skill bar, copies 0.
    std::vector<uint32_t> skills, copies;
    // Two parallel lists, one entry per slot. Each has a field of 32 bytes, room for eight slots.
    for (const Slot& slot : body.bar) {
        skills.push_back(slot.skill);
        copies.push_back(0);
    }
    CGcRecord(CHAR_MSG_HOTKEY_BAR)
        .U32(agent)
        .Counted(uint32_t(skills.size()), skills.data(), uint32_t(skills.size() * 4), 32)
        .Counted(uint32_t(copies.size()), copies.data(), uint32_t(copies.size() * 4), 32)
        .U32(1)
        .SendOn(conn);

    RealmCharSendLine(conn, RealmCharGreeting(body.name), u"Realm");

    std::vector<RealmAgentMover> others;
    for (const Body& other : m_bodies)
        if (other.conn)
            others.push_back(Mover(other, Now()));
    // Set after the others are listed, so that the body is not among them, and before SendOutfit,
    // which tells the wearer by it.
    body.conn = &conn;
    m_agents.Enter(conn, Now(), Mover(body, Now()), others);
    // The items must be told before the outfit, because SendOutfit then sends the wearer bare item
    // ids without details.
    if (m_itemsTold)
        m_items.Enter(conn, character, body.name, body.player, body.agent, body.outfit, Now());
    // Dressed once their agents are there.
    SendOutfit(conn, body);
    for (const Body& other : m_bodies)
        if (other.conn && &other != &body) {
            SendOutfit(conn, other);
            if (!other.conn->Closed())
                SendOutfit(*other.conn, body);
        }
    m_gate.Enter(conn);
    m_round.Enter(conn);
    m_guild.Enter(conn, body.name);
    RealmAccountFeaturesEnter(conn);
    m_party.Enter(conn, body.player, body.name);
    m_changed.notify_all();   // the agent world's ticks begin
}

// Separate from Enter and to be called after it: without a body this does nothing, and the team
// entry uses the party id that m_party.Enter set up.
void CRealmCharacter::EnterContests(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (const Body* body = BodyOf(conn)) {
        m_teams.Enter(conn, {m_party.State(body->player).partyId, REALM_CHAR_TEAM,
                             RealmCharTeamColor(body->player), body->name});
        m_tourney.Enter(conn);
    }
}

// Sets when the hint falls due, with 0 standing for none, and wakes the timer thread, which may be
// in a longer wait or one without an end.
void CRealmCharacter::Arrived(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Body* body = BodyOf(conn)) {
        body->hintAt = Now() + REALM_CHAR_HINT_DELAY_MS;
        m_changed.notify_all();
    }
}

// The counter rises before the checks, so refused commands count as handled too. A record must
// have exactly the size defined for its id; that is what lets the handlers read fields at fixed
// places without checking the length again.
void CRealmCharacter::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_handled;
    Body* body = BodyOf(conn);
    if (!body)
        return Refuse("RealmCharacter", "a command before entering");
    // The fields below are read at their places in the client's definition of the id.
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id))
        return Refuse("RealmCharacter", "a record of the wrong size");
    switch (msg.id) {
        case CHAR_CMD_STEER:
        case CHAR_CMD_GO_TO:
        case CHAR_CMD_SYNC_POSITION:
        case CHAR_CMD_MOVE_TO:
            return OnMove(*body, msg);
        case CHAR_CMD_TURN:
            return OnTurn(*body, msg);
        case CHAR_CMD_USE_SKILL_SEPARATE:
        case CHAR_CMD_USE_SKILL:
            return OnSkill(*body, msg);
        case CHAR_CMD_ATTRIB_LOWER:
        case CHAR_CMD_ATTRIB_RAISE:
            return OnAttribute(*body, msg);
        case COMM_CMD_LINE:
            return OnChat(*body, msg);
        case CHAR_CMD_VOTE:
            return OnVote(*body, msg);
        case GC_GAME_CMD_LEAVE:
            // A leave by command and a closed connection (Gone) end in the same place; whichever
            // comes second finds no body and does nothing.
            return OnLeave(conn);
        case AGENT_CMD_LAGGING:
            LogMsg(1, "RealmCharacter: the client's agent clock lags");
            return;
        case AGENT_CMD_CAUGHT_UP:
            LogMsg(1, "RealmCharacter: the client's agent clock caught up");
            return;
        default:
            return;
    }
}

// Item and party commands do not pass through OnMessage: their own parts receive the connection
// and the record, though they count in the same handled total.
void CRealmCharacter::OnItemMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_handled;
    m_items.OnMessage(conn, msg);
}

void CRealmCharacter::OnPartyMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_handled;
    m_party.OnMessage(conn, msg);
}

// The party knows characters by player id, while the items below go by the character's index.
RealmPartyState CRealmCharacter::Party(uint32_t character) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_party.State(PlayerOf(character));
}

void CRealmCharacter::SetRedirect(CRealmParty::FRedirect redirect) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_party.SetRedirect(std::move(redirect));
}

bool CRealmCharacter::SetItemsFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.SetFolder(folder);
}

// Enter reads this once for its connection and does not go back to characters already in, so set
// it before they enter.
void CRealmCharacter::SetItems(bool told) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_itemsTold = told;
}

RealmItemsState CRealmCharacter::Items(uint32_t character) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.State(character);
}

void CRealmCharacter::Gone(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    OnLeave(conn);
}

// The character leaves the world where its copy stands now, and the others' character clients
// forget its player's agent before it goes.
void CRealmCharacter::OnLeave(CGcChannelConn& conn) {
    // The body itself stays in m_bodies with its place, pool and sheet, ready for the next entry;
    // only the connection and the walk are dropped.
    Body* body = BodyOf(conn);
    if (!body)
        return;
    // Brings the position up to this moment while the path is still there. Clearing the path first
    // would lose the last stretch walked, and the callback below would report an old place.
    Walk(*body, Now());
    body->path.clear();
    body->told = 0;
    // From here BodyOf no longer finds the body and the loop below passes over it, so the leaver
    // is not told of its own going.
    body->conn = nullptr;
    if (m_left)
        m_left(uint32_t(body - m_bodies.data()), body->x, body->y, body->plane, body->facing);
    for (const Body& other : m_bodies)
        if (other.conn && !other.conn->Closed())
            CGcRecord(CHAR_MSG_PLAYER_LEFT).U32(body->player).SendOn(*other.conn);
    m_agents.Leave(conn);
    m_items.Leave(conn);
    m_gate.Leave(conn);
    m_round.Leave(conn);
    m_guild.Leave(conn);
    m_teams.Leave(conn);
    m_party.Leave(conn);
}

// Holds m_lock except while waiting, so a notify sent under the lock cannot fall between working
// out the next time and starting to wait. Each pass runs what is due, then sleeps until the
// earliest thing still to come.
void CRealmCharacter::TimerLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stopping) {
        const uint64_t now = Now();
        RunDue(now);
        // Under an owner's clock the agent world, the round and the items are left out, but hints
        // and recharges still count toward the wait.
        uint64_t next = m_clock
                            ? UINT64_MAX
                            : std::min({m_agents.NextTick(), m_round.NextDue(), m_items.NextDue()});
        for (const Body& body : m_bodies) {
            if (body.hintAt)
                next = std::min(next, body.hintAt);
            for (const Slot& slot : body.bar)
                if (slot.ending)
                    next = std::min(next, slot.readyAt);
        }
        // The largest value means nothing is scheduled, and it would not fit the signed duration
        // of a timed wait, so the thread sleeps until notified. Otherwise, with next 5000 and now
        // 4960 it waits 40 ms; with next 4900, already past, the min makes the wait 0 instead of
        // wrapping. Waking early does no harm, since the loop just works out the times again.
        if (next == UINT64_MAX)
            m_changed.wait(hold);
        else
            m_changed.wait_for(hold, std::chrono::milliseconds(next - std::min(next, now)));
    }
}
