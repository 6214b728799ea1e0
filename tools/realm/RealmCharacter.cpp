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
#include "qv/char/cli/CharCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/tests/support/GcTestAuthServer.h"
#include "qv/net/cli/tests/support/GcTestServer.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmPath.h"

// The agents of the map are told apart by their ids: the characters' bodies, made ones too, share
// none with the world's own agents.
static_assert(REALM_CHAR_AGENT != REALM_CHAR_SECOND_AGENT);
static_assert(REALM_CHAR_SECOND_AGENT != REALM_GUARD_AGENT &&
              REALM_CHAR_SECOND_AGENT != REALM_WANDERER_AGENT);
static_assert(REALM_CHAR_MADE_AGENT > REALM_GATE_AGENT &&
              REALM_CHAR_MADE_AGENT > REALM_CREATE_AGENT &&
              REALM_CHAR_MADE_PLAYER > REALM_CREATE_PLAYER);

namespace {

// Client-to-server ids the character answers.
enum : uint32_t {
    CMD_LAGGING = 10,
    CMD_CAUGHT_UP = 11,
    CMD_ATTRIB_LOWER = 12,
    CMD_ATTRIB_RAISE = 13,
    CMD_SKILL_USE_14 = 37,
    CMD_STEER = 59,
    CMD_GO_TO = 60,
    CMD_TURN = 62,
    CMD_SKILL_USE = 68,
    CMD_SYNC = 69,
    CMD_MOVE_TO = 70,
    CMD_CHAT_LINE = 98,
    CMD_LEAVE = 8,
    CMD_VOTE = 190,
};

constexpr uint32_t VOTE_NAME_CHARS = 32;
constexpr uint32_t VOTE_REASONS = 6;

constexpr uint32_t ATTRIBS = 51;
constexpr uint32_t ATTRIB_RANK_MAX = 12;
constexpr uint32_t BAR_SLOTS = 8;
constexpr uint32_t SKILL_TYPE_SEPARATE_USE = 14;   // used with 37, every other type with 68
constexpr uint32_t SKILL_RECHARGE_NONE = 0x7FFFFFFF;
constexpr uint32_t SKILL_ENERGY_MAX = 25;
constexpr uint32_t TEXT_PLAYER_NAME = 2729;   // the client's own text for a plain name
constexpr uint32_t TEXT_PIECE_CHARS = 122;
constexpr uint32_t TEXT_CHAT_LINE = 1643;   // the sender's name as an anchor, then the line
constexpr uint32_t CHAT_LINE_CHARS = 138;
constexpr uint32_t VALUE_POOL_RANGE = 41;
constexpr uint32_t VALUE_POOL2_RANGE = 42;
constexpr uint32_t VALUE_TEAM_COLOR = 66;
constexpr uint32_t FLOAT_POOL_FRACTION = 33;
constexpr uint32_t FLOAT_POOL2_FRACTION = 34;
constexpr uint32_t FLOAT_POOL_RATE = 43;
constexpr uint32_t FLOAT_POOL2_RATE = 44;
constexpr uint32_t FLOAT_POOL_ADD = 52;
constexpr uint32_t EXPLORED_WORDS = REALM_CHAR_EXPLORED_CELLS * REALM_CHAR_EXPLORED_CELLS / 32;

// Texts the realm names by id; the client shows them through its string files.
constexpr uint32_t TEXT_QUEST_NAME = 1001;
constexpr uint32_t TEXT_QUEST_GOAL = 1002;
constexpr uint32_t TEXT_QUEST_PLACE = 1003;
constexpr uint32_t TEXT_MARKER = 1004;
constexpr uint32_t TEXT_TITLE = 1005;
constexpr uint32_t TEXT_TITLE_RANK = 1006;
constexpr uint32_t REALM_QUEST = 7;
constexpr uint32_t REALM_MARKER = 4;
constexpr uint32_t REALM_TITLE = 2;

float Float(const GcTestMessage& msg, uint32_t offset) {
    const uint32_t word = GcTestWord(msg, offset);
    float value;
    memcpy(&value, &word, 4);
    return value;
}

// The native record size of each command, which the fields read below rely on: the id word, 4
// bytes a field, 8 a position, 2 a character of a text slot.
uint32_t CommandBytes(uint32_t id) {
    switch (id) {
        case CMD_ATTRIB_LOWER:
        case CMD_ATTRIB_RAISE:
            return 16;
        case CMD_SKILL_USE_14:
        case CMD_SKILL_USE:
            return 20;
        case CMD_STEER:
            return 28;
        case CMD_GO_TO:
        case CMD_SYNC:
        case CMD_MOVE_TO:
            return 16;
        case CMD_TURN:
            return 12;
        case CMD_CHAT_LINE:
            return 8 + CHAT_LINE_CHARS * 2;
        case CMD_VOTE:
            return 8 + VOTE_NAME_CHARS * 2;
        case CMD_LEAVE:
        case CMD_LAGGING:
        case CMD_CAUGHT_UP:
            return 4;
        default:
            return 0;
    }
}

// Moves (x, y) `distance` along the walk's points in turn; how many of them it passed, and
// `*walked` the distance it covered.
size_t Follow(float* x, float* y, const std::vector<RealmAgentPoint>& walk, float distance,
              float* walked) {
    *walked = 0;
    for (size_t i = 0; i < walk.size(); ++i) {
        const float dx = walk[i].x - *x, dy = walk[i].y - *y;
        const float leg = std::sqrt(dx * dx + dy * dy);
        if (distance >= leg) {
            *x = walk[i].x;
            *y = walk[i].y;
            distance -= leg;
            *walked += leg;
            continue;
        }
        *x += dx * distance / leg;
        *y += dy * distance / leg;
        *walked += distance;
        return i;
    }
    return walk.size();
}

// The look of the account's own characters as character select shows it: the role character's
// profession 2 and sex 1, the PvP character's 6 and 0. The body takes its model and its sheet
// from them.
uint32_t RealmCharOwnAppearance(bool second) {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION,
                                  second ? REALM_CHAR_PVP_PROFESSION : REALM_CHAR_PROFESSION) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, second ? 0 : 1);
}

float WalkLength(float x, float y, const std::vector<RealmAgentPoint>& walk) {
    float walked = 0;
    Follow(&x, &y, walk, INFINITY, &walked);
    return walked;
}

bool Inside(float x, float y) {
    return x >= REALM_CHAR_MAP_X0 && x < REALM_CHAR_MAP_X1 && y >= REALM_CHAR_MAP_Y0 &&
           y < REALM_CHAR_MAP_Y1;
}

uint32_t Cell(float at, float low, float high) {
    const float cell = (at - low) * float(REALM_CHAR_EXPLORED_CELLS) / (high - low);
    return std::min(uint32_t(std::max(cell, 0.0f)), REALM_CHAR_EXPLORED_CELLS - 1);
}

// Whether a character of this profession (and the second profession all have) may hold ranks in
// the attribute.
bool AttributeFits(uint32_t attribute, uint32_t primary) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    if (!profession)
        return false;
    if (profession == primary)
        return true;
    return profession == REALM_CHAR_SECOND_PROFESSION && !(ConstAttribIsPrimary(attribute) & 1);
}

uint32_t SkillEnergy(const ConstSkillData& row) {
    return row.energyIndex ? ConstSkillGetEnergy(row.energyIndex) : 0;
}

// A coded text in chat pieces: the words without the final terminator, at most 121 a piece.
void SendCoded(CGcTestConn& conn, const std::u16string& coded) {
    const size_t words = coded.size();
    for (size_t at = 0; at < words; at += TEXT_PIECE_CHARS - 1)
        CGcTestRecord(92)
            .Text(coded.substr(at, TEXT_PIECE_CHARS - 1), TEXT_PIECE_CHARS)
            .SendOn(conn);
}

}   // namespace

void RealmCharSendLine(CGcTestConn& conn, const std::u16string& coded, const std::u16string& name) {
    SendCoded(conn, coded);
    CGcTestRecord(95).U32(REALM_CHAR_CHAT_CHANNEL).Text(name, 32).Text(u"", 6).SendOn(conn);
}

bool RealmCharProfessionPlays(uint32_t profession) {
    return profession > 0 && profession < CHAR_PROFESSIONS;
}

std::vector<uint32_t> RealmCharBarSkills(uint32_t profession) {
    std::vector<uint32_t> skills = {REALM_SCENE_SKILL};
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < BAR_SLOTS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        if (skill == REALM_SCENE_SKILL || !row || row->profession != profession || row->type == 0 ||
            row->type == 17 || row->adrenaline || row->recharge == 0 ||
            row->recharge >= SKILL_RECHARGE_NONE || row->recharge > 60 ||
            SkillEnergy(*row) > SKILL_ENERGY_MAX)
            continue;
        skills.push_back(skill);
    }
    return skills;
}

std::u16string RealmCharCodedLiteral(const std::u16string& text) {
    TextBuffer buffer;
    TextEncodeParamsToBuffer(&buffer, TEXT_PLAYER_NAME, TEXT_PARAM_STR_FIRST, text.c_str(), 0);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharCodedChatLine(const std::u16string& name, const std::u16string& text) {
    TextBuffer buffer;
    TextEncodeParamsToBuffer(&buffer, TEXT_CHAT_LINE, TEXT_PARAM_CODED_FIRST,
                             RealmCharCodedLiteral(name).c_str(), TEXT_PARAM_CODED_FIRST + 1,
                             RealmCharCodedLiteral(text).c_str(), 0);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharCodedId(uint32_t stringId) {
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, stringId);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharGreeting(const std::u16string& name) {
    return RealmCharCodedLiteral(u"Welcome to the realm, " + name + u".");
}

CRealmCharacter::CRealmCharacter(CGcTestServer& server)
    : m_link(std::make_shared<Link>()), m_explored(EXPLORED_WORDS) {
    m_link->character = this;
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
        StartSheet(body);
        body.outfit =
            RealmStarterWorld(body.profession, second ? REALM_PVP_FIRST_DYE : REALM_ROLE_FIRST_DYE);
    }
    for (uint32_t id : {CMD_ATTRIB_LOWER, CMD_ATTRIB_RAISE, CMD_SKILL_USE_14, CMD_STEER, CMD_GO_TO,
                        CMD_TURN, CMD_SKILL_USE, CMD_SYNC, CMD_MOVE_TO, CMD_CHAT_LINE, CMD_LEAVE,
                        CMD_LAGGING, CMD_CAUGHT_UP, CMD_VOTE})
        server.OnMessage(id, [link = m_link](CGcTestConn& conn, const GcTestMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->character)
                link->character->OnMessage(conn, msg);
        });
    m_agents.SetScene(&m_scene);
    m_timer = std::thread([this] { TimerLoop(); });
}

// A fresh sheet of the body's profession: full pools, the first attribute it holds at rank 4, the
// profession's bar.
void CRealmCharacter::StartSheet(Body& body) {
    body.profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, body.appearance);
    ASSERT(RealmCharProfessionPlays(body.profession));   // checked before a body is made
    body.ranks.assign(ATTRIBS, 0);
    for (uint32_t attribute = 0; attribute < ATTRIBS; ++attribute)
        if (AttributeFits(attribute, body.profession)) {
            body.ranks[attribute] = 4;
            break;
        }
    for (uint32_t skill : RealmCharBarSkills(body.profession))
        body.bar.push_back(Slot{skill});
}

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

void CRealmCharacter::SetClock(std::function<uint64_t()> clock) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_clock = std::move(clock);
    const uint64_t now = Now();
    for (Body& body : m_bodies)
        body.moveTime = body.poolTime = now;
}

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

uint32_t CRealmCharacter::Made(const uint8_t id[16], const std::u16string& name,
                               uint32_t appearance, std::vector<RealmWornPiece> outfit) {
    std::lock_guard<std::mutex> hold(m_lock);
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

CRealmCharacter::Body* CRealmCharacter::BodyOf(const CGcTestConn& conn) {
    for (Body& body : m_bodies)
        if (body.conn == &conn)
            return &body;
    return nullptr;
}

uint64_t CRealmCharacter::Now() const {
    if (m_clock)
        return m_clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void CRealmCharacter::Tick() {
    std::lock_guard<std::mutex> hold(m_lock);
    SendDue(Now());
    m_agents.Tick(Now());
    TellWalks(Now());
    TellGate(Now());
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

void CRealmCharacter::Describe(uint32_t character, uint32_t level, uint32_t secondary,
                               uint32_t chapter, bool pvp) {
    std::lock_guard<std::mutex> hold(m_lock);
    Body& body = m_bodies.at(character);
    body.level = level;
    body.secondary = secondary;
    body.chapter = chapter;
    body.pvp = pvp;
}

void CRealmCharacter::OnLeft(FLeft left) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_left = std::move(left);
}

uint32_t CRealmCharacter::AgentTime() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.SentTime();
}

void CRealmCharacter::SetScene(bool enabled) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_scene.SetEnabled(enabled);
}

RealmAgentPoint CRealmCharacter::WandererAt(uint32_t time) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.WandererAt(time);
}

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
    state.refused = m_refused;
    state.handled = m_handled;
    state.hits = m_hits;
    state.votes = m_votes;
    return state;
}

void CRealmCharacter::WalkedTo(const Body& body, uint64_t now, float* x, float* y,
                               uint64_t* walkedMs, size_t* passed) const {
    *x = body.x;
    *y = body.y;
    *walkedMs = 0;
    *passed = 0;
    if (body.path.empty())
        return;
    const uint64_t elapsed = now - std::min(now, body.walkTime);
    float walked = 0;
    *passed = Follow(x, y, body.path, REALM_CHAR_SPEED * float(elapsed) / 1000.0f, &walked);
    *walkedMs =
        *passed == body.path.size() ? uint64_t(walked / REALM_CHAR_SPEED * 1000.0f) : elapsed;
}

// The walk goes on up to now. The time it took is the character's, not idle time: a later move
// may cover only the distance the idle time since allows.
void CRealmCharacter::Walk(Body& body, uint64_t now) {
    if (body.path.empty())
        return;
    uint64_t walkedMs = 0;
    size_t passed = 0;
    WalkedTo(body, now, &body.x, &body.y, &walkedMs, &passed);
    body.moveTime = std::min(now, std::max(body.moveTime, body.walkTime) + walkedMs);
    body.walkTime = now;
    body.path.erase(body.path.begin(), body.path.begin() + ptrdiff_t(passed));
    body.told -= std::min(body.told, passed);
}

void CRealmCharacter::TellWalks(uint64_t now) {
    for (Body& body : m_bodies) {
        if (!body.conn || body.path.empty())
            continue;
        float x, y;
        uint64_t walkedMs = 0;
        size_t passed = 0;
        WalkedTo(body, now, &x, &y, &walkedMs, &passed);
        // A walk that passed several points since (or arrived) tells the latest.
        const size_t next = std::min(passed, body.path.size() - 1);
        if (next >= body.told) {
            m_agents.MoveAgent(body.agent, body.path[next].x, body.path[next].y, body.plane);
            body.told = next + 1;
        }
    }
}

RealmAgentMover CRealmCharacter::Mover(const Body& body, uint64_t now) const {
    RealmAgentMover mover;
    mover.agent = body.agent;
    mover.classValue = CHAR_CLASS_PLAYER_BASE + body.player;
    mover.plane = body.plane;
    mover.facing = body.facing;
    uint64_t walkedMs = 0;
    size_t passed = 0;
    WalkedTo(body, now, &mover.x, &mover.y, &walkedMs, &passed);
    mover.walking = passed < body.path.size();
    if (mover.walking)
        mover.to = body.path[passed];
    return mover;
}

float CRealmCharacter::Pool0(const Body& body, uint64_t now) {
    const float seconds = float(now - std::min(now, body.poolTime)) / 1000.0f;
    return std::min(1.0f, body.pool0 + REALM_CHAR_POOL_RATE * seconds);
}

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

void CRealmCharacter::SendPlayer(CGcTestConn& conn, const Body& body) const {
    CGcTestRecord(87).U32(body.player).Text(body.name, 32).SendOn(conn);
    CGcTestRecord(88)
        .U32(body.player)
        .U32(body.agent)
        .U32(m_appearances ? body.appearance : 0)
        .U32(body.level)
        .U32(body.pvp ? REALM_CHAR_PLAYER_FLAG_PVP : 0)
        .U32(0)
        .Text(body.name, 32)
        .SendOn(conn);
}

void CRealmCharacter::SendOutfit(CGcTestConn& conn, const Body& body) {
    // The slot of the equipment message that the agent's view shows as each equip slot.
    static constexpr uint32_t s_messageSlot[REALM_CREATE_EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    for (const RealmWornPiece& piece : body.outfit) {
        const RealmStarter& starter = RealmStarterOf(piece.starterType);
        const uint32_t item =
            REALM_CHAR_WORN_ITEM + body.player * ITEM_STARTER_TYPES + piece.starterType;
        RealmSendItem(conn, ITEM_MSG_ITEM, item, piece.file, starter.itemType, piece.dye);
        CGcTestRecord(CHAR_MSG_EQUIP_ONE)
            .U32(body.agent)
            .U32(s_messageSlot[starter.equipSlot])
            .U32(item)
            .SendOn(conn);
    }
    // The emblem on the outfit's chest, in the body's team colour.
    CGcTestRecord(158)
        .U32(VALUE_TEAM_COLOR)
        .U32(body.agent)
        .U32(RealmCharTeamColor(body.player))
        .SendOn(conn);
}

void CRealmCharacter::Enter(CGcTestConn& conn, uint32_t character) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (character >= m_bodies.size() || BodyOf(conn))
        return Refuse("RealmCharacter", "an entry of no character, or a second one");
    Body& body = m_bodies[character];
    if (body.conn) {
        // The character plays on one connection at a time: the newer one takes it over.
        CGcTestConn* old = body.conn;
        OnLeave(*old);
        old->Drop();
    }
    body.hintAt = 0;   // an earlier entry's hint went with it
    if (body.poolTime == 0)
        body.poolTime = Now();
    if (body.moveTime == 0)
        body.moveTime = Now();
    const uint32_t agent = body.agent;
    CGcTestRecord(48)
        .Text(REALM_ACCOUNT_NAME, 32)
        .U32(1)
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .SendOn(conn);
    SendPlayer(conn, body);
    for (const Body& other : m_bodies)
        if (other.conn) {
            SendPlayer(conn, other);
            if (!other.conn->Closed())
                SendPlayer(*other.conn, body);
        }
    CGcTestRecord(241).U32(REALM_CHAR_TEAM).SendOn(conn);
    CGcTestRecord(182).U32(agent).U32(body.profession).U32(body.secondary).U32(0).SendOn(conn);
    CGcTestRecord(123).U32(body.chapter).SendOn(conn);

    // Attributes: the state with its points, then every attribute the professions hold, as three
    // runs (ids, base values, values).
    CGcTestRecord(55).U32(agent).U32(body.points).U32(REALM_CHAR_POINTS_MAX).SendOn(conn);
    std::vector<uint32_t> ids;
    for (uint32_t attribute = 0; attribute < ATTRIBS && ids.size() < 16; ++attribute)
        if (AttributeFits(attribute, body.profession))
            ids.push_back(attribute);
    std::vector<uint32_t> runs = ids;
    for (int run = 0; run < 2; ++run)
        for (uint32_t attribute : ids)
            runs.push_back(body.ranks[attribute]);
    CGcTestRecord(58)
        .U32(agent)
        .Counted(uint32_t(runs.size()), runs.data(), uint32_t(runs.size() * 4), 48 * 4)
        .SendOn(conn);

    // Pools: ranges first, so that the fractions and rates apply to them.
    CGcTestRecord(158).U32(VALUE_POOL_RANGE).U32(agent).U32(REALM_CHAR_POOL_RANGE).SendOn(conn);
    CGcTestRecord(158).U32(VALUE_POOL2_RANGE).U32(agent).U32(REALM_CHAR_POOL2_RANGE).SendOn(conn);
    const float pool0 = Pool0(body, Now());
    for (auto [kind, value] :
         {std::pair{FLOAT_POOL_FRACTION, pool0},
          std::pair{FLOAT_POOL2_FRACTION, REALM_CHAR_POOL2_FRACTION},
          std::pair{FLOAT_POOL_RATE, REALM_CHAR_POOL_RATE}, std::pair{FLOAT_POOL2_RATE, 0.0f}})
        CGcTestRecord(161).U32(kind).U32(agent).U32(std::bit_cast<uint32_t>(value)).SendOn(conn);

    CGcTestRecord stats(232);
    for (uint32_t stat = 0; stat < 15; ++stat)
        stats.U32(100 + stat * 7);
    stats.SendOn(conn);
    for (uint32_t id = 233; id <= 236; ++id)
        CGcTestRecord(id).U32(1000 * (id - 232)).SendOn(conn);

    CGcTestRecord title(245);
    title.U32(REALM_TITLE);
    for (uint32_t w = 0; w < 8; ++w)
        title.U32(w + 1);
    title.Text(RealmCharCodedId(TEXT_TITLE), 8)
        .Text(RealmCharCodedId(TEXT_TITLE_RANK), 8)
        .SendOn(conn);

    CGcTestRecord(72)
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
    CGcTestRecord(75)
        .U32(REALM_QUEST)
        .Text(RealmCharCodedLiteral(u"Follow the ridge to the old watchtower."), 128)
        .Text(RealmCharCodedLiteral(u"Speak with the keeper there."), 128)
        .SendOn(conn);
    CGcTestRecord(140)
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
    std::optional<std::vector<uint8_t>> data =
        ExploredEncode(REALM_CHAR_EXPLORED_CELLS, REALM_CHAR_EXPLORED_CELLS, m_explored);
    if (data)
        for (const std::vector<uint32_t>& message :
             ExploredMessages(REALM_CHAR_EXPLORED_CELLS, REALM_CHAR_EXPLORED_CELLS, *data)) {
            CGcTestRecord record(message[0]);
            for (size_t i = 1; i < message.size(); ++i)
                record.U32(message[i]);
            if (message[0] == 137)   // the chunk's whole slot
                record.Zeros(uint32_t(2 + EXPLORED_CHUNK_WORDS - message.size()) * 4);
            record.SendOn(conn);
        }

    // The skill bar, copies 0.
    std::vector<uint32_t> skills, copies;
    for (const Slot& slot : body.bar) {
        skills.push_back(slot.skill);
        copies.push_back(0);
    }
    CGcTestRecord(217)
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
    body.conn = &conn;
    m_agents.Enter(conn, Now(), Mover(body, Now()), others);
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
    m_changed.notify_all();   // the agent world's ticks begin
}

void CRealmCharacter::Arrived(CGcTestConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Body* body = BodyOf(conn)) {
        body->hintAt = Now() + REALM_CHAR_HINT_DELAY_MS;
        m_changed.notify_all();
    }
}

void CRealmCharacter::OnMessage(CGcTestConn& conn, const GcTestMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_handled;
    Body* body = BodyOf(conn);
    if (!body)
        return Refuse("RealmCharacter", "a command before entering");
    if (msg.record.size() != CommandBytes(msg.id))
        return Refuse("RealmCharacter", "a record of the wrong size");
    switch (msg.id) {
        case CMD_STEER:
        case CMD_GO_TO:
        case CMD_SYNC:
        case CMD_MOVE_TO:
            return OnMove(*body, msg);
        case CMD_TURN:
            return OnTurn(*body, msg);
        case CMD_SKILL_USE_14:
        case CMD_SKILL_USE:
            return OnSkill(*body, msg);
        case CMD_ATTRIB_LOWER:
        case CMD_ATTRIB_RAISE:
            return OnAttribute(*body, msg);
        case CMD_CHAT_LINE:
            return OnChat(*body, msg);
        case CMD_VOTE:
            return OnVote(*body, msg);
        case CMD_LEAVE:
            return OnLeave(conn);
        case CMD_LAGGING:
            LogMsg(1, "RealmCharacter: the client's agent clock lags");
            return;
        case CMD_CAUGHT_UP:
            LogMsg(1, "RealmCharacter: the client's agent clock caught up");
            return;
        default:
            return;
    }
}

// A steer (59) and a sync (69) report where the character stands, which must be within the
// walking distance along the ground since the last accepted move; a go-to (60) and a move-to (70)
// name where it is to go, and the copy walks there along the path code's walk at the character's
// speed. Every point lies on the map, on the character's plane and on the ground the path maps
// let it walk, and the ground gives a walk to it from where the copy stands.
void CRealmCharacter::OnMove(Body& body, const GcTestMessage& msg) {
    const float x = Float(msg, 4), y = Float(msg, 8);
    const uint32_t plane = GcTestWord(msg, 12);
    if (!std::isfinite(x) || !std::isfinite(y))
        return Correct(body, "a point that is no number");
    if (!Inside(x, y))
        return Correct(body, "a point off the map");
    if (plane != body.plane)
        return Correct(body, "a point on another plane");
    if (!RealmPathIsWalkable(x, y))
        return Correct(body, "a point off the walkable ground");
    if (msg.id == CMD_STEER) {
        const float dx = Float(msg, 16), dy = Float(msg, 20);
        const uint32_t moveType = GcTestWord(msg, 24);
        if (!std::isfinite(dx) || !std::isfinite(dy) || moveType < 1 || moveType > 8)
            return Correct(body, "a steering direction outside the rules");
    }
    const uint64_t now = Now();
    Walk(body, now);
    std::vector<RealmAgentPoint> walk = {{x, y}};
    if (x != body.x || y != body.y)
        walk = RealmPathFind({body.x, body.y}, {x, y});
    if (walk.empty())
        return Correct(body, "a point the ground gives no walk to");
    const bool report = msg.id == CMD_STEER || msg.id == CMD_SYNC;
    if (report) {
        const float reach = REALM_CHAR_SPEED * float(now - std::min(now, body.moveTime)) / 1000.0f;
        if (WalkLength(body.x, body.y, walk) > reach + REALM_CHAR_MOVE_SLACK)
            return Correct(body, "a move faster than the character walks");
        body.x = x;
        body.y = y;
        walk.clear();
    }
    // A go-to's walk starts as it arrives, whatever time passed idle before it: the client's copy
    // set out when it sent it (the reports' slack covers the way between).
    body.moveTime = now;
    body.path = std::move(walk);
    body.walkTime = now;
    MarkExplored(body);
    // A go-to heads for its walk's next point; a steer and a sync for where the client says it
    // stands.
    const RealmAgentPoint heading =
        body.path.empty() ? RealmAgentPoint{body.x, body.y} : body.path[0];
    body.told = body.path.empty() ? 0 : 1;
    m_agents.MoveAgent(body.agent, heading.x, heading.y, body.plane);
}

void CRealmCharacter::Gone(CGcTestConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    OnLeave(conn);
}

// The character leaves the world where its copy stands now, and the others' character clients
// forget its player's agent before it goes.
void CRealmCharacter::OnLeave(CGcTestConn& conn) {
    Body* body = BodyOf(conn);
    if (!body)
        return;
    Walk(*body, Now());
    body->path.clear();
    body->told = 0;
    body->conn = nullptr;
    if (m_left)
        m_left(uint32_t(body - m_bodies.data()), body->x, body->y, body->plane, body->facing);
    for (const Body& other : m_bodies)
        if (other.conn && !other.conn->Closed())
            CGcTestRecord(89).U32(body->player).SendOn(*other.conn);
    m_agents.Leave(conn);
    m_gate.Leave(conn);
    m_round.Leave(conn);
}

// Turning: an angle in [-pi, pi] and a factor in [-1, 1].
void CRealmCharacter::OnTurn(Body& body, const GcTestMessage& msg) {
    const float angle = Float(msg, 4), factor = Float(msg, 8);
    if (!(std::fabs(angle) <= 3.1415927f) || !(std::fabs(factor) <= 1.0f))
        return Refuse("RealmCharacterTurn", "an angle or factor outside the rules");
    body.facing = angle;
}

// Marks the 3 x 3 cells around the character, as the client does for 139; true when one of them
// was new.
bool CRealmCharacter::MarkAround(const Body& body) {
    const uint32_t cx = Cell(body.x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1);
    const uint32_t cy = Cell(body.y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1);
    const uint32_t last = REALM_CHAR_EXPLORED_CELLS - 1;
    bool fresh = false;
    for (uint32_t y = cy ? cy - 1 : 0; y <= std::min(cy + 1, last); ++y)
        for (uint32_t x = cx ? cx - 1 : 0; x <= std::min(cx + 1, last); ++x) {
            const uint32_t bit = x + y * REALM_CHAR_EXPLORED_CELLS;
            fresh |= !(m_explored[bit / 32] >> (bit % 32) & 1);
            m_explored[bit / 32] |= 1u << (bit % 32);
        }
    return fresh;
}

void CRealmCharacter::MarkExplored(const Body& body) {
    if (MarkAround(body) && !body.conn->Closed())
        CGcTestRecord(139)
            .U32(Cell(body.x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1))
            .U32(Cell(body.y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1))
            .SendOn(*body.conn);
}

// A skill use {skill, copy, target, value}: a skill of the bar (copy 0), sent with the id its type
// takes, whose slot is ready and whose energy pool 0 holds. The use is settled, pool 0 drains by
// the energy, and the slot recharges; the end follows when the recharge is over.
void CRealmCharacter::OnSkill(Body& body, const GcTestMessage& msg) {
    CGcTestConn& conn = *body.conn;
    static const char s_op[] = "RealmCharacterSkill";
    const uint32_t skill = GcTestWord(msg, 4), copy = GcTestWord(msg, 8);
    auto slot = std::find_if(body.bar.begin(), body.bar.end(),
                             [&](const Slot& s) { return s.skill == skill; });
    if (slot == body.bar.end() || copy != 0)
        return Refuse(s_op, "a skill that is not on the bar");
    const ConstSkillData& row = *ConstSkillGetData(skill);
    if ((row.type == SKILL_TYPE_SEPARATE_USE) != (msg.id == CMD_SKILL_USE_14))
        return Refuse(s_op, "a skill used with the other command");
    const uint64_t now = Now();
    if (slot->readyAt > now)
        return Refuse(s_op, "a skill that is recharging");
    const uint32_t energy = SkillEnergy(row);
    const float pool = Pool0(body, now);
    if (pool * REALM_CHAR_POOL_RANGE < float(energy))
        return Refuse(s_op, "a skill that costs more energy than the pool holds");
    // A skill that takes no target goes to no one, whatever agent the message names: only a
    // target that passed the checks is hit.
    const bool targeted = ConstSkillGetTargetKind(row) != 0;
    const uint32_t target = targeted ? GcTestWord(msg, 12) : 0;
    if (targeted)
        if (const char* why = TargetRefusal(body, target, now))
            return Refuse(s_op, why);
    const uint32_t agent = body.agent;
    CGcTestRecord(225).U32(agent).U32(skill).U32(copy).SendOn(conn);
    if (energy) {
        const float drain = float(energy) / float(REALM_CHAR_POOL_RANGE);
        body.pool0 = pool - drain;
        body.poolTime = now;
        CGcTestRecord(161)
            .U32(FLOAT_POOL_ADD)
            .U32(agent)
            .U32(std::bit_cast<uint32_t>(-drain))
            .SendOn(conn);
    }
    CGcTestRecord(228).U32(agent).U32(skill).U32(copy).U32(row.recharge).SendOn(conn);
    if (target == REALM_WANDERER_AGENT) {
        m_agents.CastAtWanderer(agent, skill);
        ++m_hits;
    }
    slot->readyAt = now + uint64_t(row.recharge) * 1000;
    slot->ending = true;
    m_changed.notify_all();
}

// Why a skill that takes a target may not go to this one, or null: the target is an agent of the
// world (the wanderer, the fight's guard, a character in the world), alive, and within the skill
// range of where the caster's copy stands. Which kinds of agent suit the skill is the client's
// choice; the realm keeps no allegiances.
const char* CRealmCharacter::TargetRefusal(Body& body, uint32_t target, uint64_t now) {
    Walk(body, now);
    RealmAgentPoint at;
    if (target == REALM_WANDERER_AGENT) {
        if (m_scene.WandererDead())
            return "a target that is dead";
        at = m_agents.WandererAt(m_agents.SentTime());
    } else if (target == REALM_GUARD_AGENT && m_scene.Enabled()) {
        at = RealmGuardPoint();
    } else {
        auto other = std::find_if(m_bodies.begin(), m_bodies.end(), [&](const Body& b) {
            return b.agent == target && b.conn && !b.conn->Closed();
        });
        if (other == m_bodies.end())
            return "a target that is not in the world";
        if (&*other == &body)
            return nullptr;
        size_t passed;
        uint64_t walked;
        WalkedTo(*other, now, &at.x, &at.y, &walked, &passed);
    }
    if (std::hypot(at.x - body.x, at.y - body.y) > REALM_CHAR_SKILL_RANGE)
        return "a target out of the skill's range";
    return nullptr;
}

// Sends the arrival hints that are due, and the ends of the recharges that are over to the
// connections that play the bars; a body out of the world finds its slots ready when it enters.
void CRealmCharacter::SendDue(uint64_t now) {
    for (Body& body : m_bodies) {
        if (body.hintAt && body.hintAt <= now) {
            body.hintAt = 0;
            if (body.conn && !body.conn->Closed())
                CGcTestRecord(121)
                    .U32(REALM_CHAR_HINT_ID)
                    .Text(RealmCharCodedId(REALM_CHAR_HINT_TEXT), 8)
                    .U32(REALM_CHAR_HINT_SECONDS)
                    .U32(0)
                    .U32(0)
                    .SendOn(*body.conn);
        }
        for (Slot& slot : body.bar) {
            if (!slot.ending || slot.readyAt > now)
                continue;
            slot.ending = false;
            slot.readyAt = 0;
            if (body.conn && !body.conn->Closed())
                CGcTestRecord(229).U32(body.agent).U32(slot.skill).U32(0).SendOn(*body.conn);
        }
    }
}

void CRealmCharacter::TimerLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stopping) {
        const uint64_t now = Now();
        SendDue(now);
        m_agents.Tick(now);
        TellWalks(now);
        TellGate(now);
        uint64_t next = m_clock ? UINT64_MAX : std::min(m_agents.NextTick(), m_round.NextDue());
        for (const Body& body : m_bodies) {
            if (body.hintAt)
                next = std::min(next, body.hintAt);
            for (const Slot& slot : body.bar)
                if (slot.ending)
                    next = std::min(next, slot.readyAt);
        }
        if (next == UINT64_MAX)
            m_changed.wait(hold);
        else
            m_changed.wait_for(hold, std::chrono::milliseconds(next - std::min(next, now)));
    }
}

void CRealmCharacter::SendAttribute(CGcTestConn& conn, const Body& body, uint32_t attribute) {
    CGcTestRecord(59)
        .U32(body.agent)
        .U32(attribute)
        .U32(body.ranks[attribute])
        .U32(body.ranks[attribute])
        .SendOn(conn);
}

// An attribute change {agent, sequence, attribute}: a raise the points pay for below the highest
// rank, or a lower above rank 0, of an attribute the professions hold. The answer is the value,
// the points and the acknowledgement; a refused change is acknowledged with the value unchanged.
void CRealmCharacter::OnAttribute(Body& body, const GcTestMessage& msg) {
    CGcTestConn& conn = *body.conn;
    static const char s_op[] = "RealmCharacterAttribute";
    const uint32_t agent = GcTestWord(msg, 4), sequence = GcTestWord(msg, 8);
    const uint32_t attribute = GcTestWord(msg, 12);
    if (agent != body.agent)
        return Refuse(s_op, "a change for another agent");
    const bool known = attribute < ATTRIBS && AttributeFits(attribute, body.profession);
    bool done = false;
    if (known && msg.id == CMD_ATTRIB_RAISE) {
        const uint32_t rank = body.ranks[attribute];
        const uint32_t cost = rank < ATTRIB_RANK_MAX ? CharDataAttribGetCost(rank) : 0;
        if (rank < ATTRIB_RANK_MAX && cost <= body.points) {
            body.points -= cost;
            ++body.ranks[attribute];
            done = true;
        }
    } else if (known && body.ranks[attribute] > 0) {
        --body.ranks[attribute];
        body.points += CharDataAttribGetRefund(body.ranks[attribute]);
        done = true;
    }
    if (!done)
        Refuse(s_op, known ? "a change the points or ranks do not allow"
                           : "an attribute the professions do not hold");
    if (known)
        SendAttribute(conn, body, attribute);
    if (done)
        CGcTestRecord(56).U32(agent).U32(body.points).SendOn(conn);
    CGcTestRecord(54).U32(agent).U32(sequence).SendOn(conn);
}

// A chat line {value, text}: a terminated line of text characters. Without a designator it goes
// to every connection on the map as the player's line on the local channel; with one, to its
// channel under the sender's name; a whisper only to the character it names.
void CRealmCharacter::OnChat(Body& body, const GcTestMessage& msg) {
    static const char s_op[] = "RealmCharacterChat";
    std::u16string line;
    bool terminated = false;
    for (uint32_t i = 0; i < CHAT_LINE_CHARS; ++i) {
        char16_t c;
        memcpy(&c, msg.record.data() + 8 + i * 2, 2);
        if (!c) {
            terminated = true;
            break;
        }
        line += c;
    }
    if (!terminated || line.empty())
        return Refuse(s_op, "a line that is empty or not terminated");
    if (std::any_of(line.begin(), line.end(), [](char16_t c) { return c < STRING_CHAR_FIRST; }))
        return Refuse(s_op, "a line with control characters");
    // A channel's designator: the line goes to that channel under the sender's name; a whisper
    // ('"', the name, ',', the text) only to the character of that name.
    static const std::u16string s_designators = u"%!@#$\"";
    static const uint32_t s_channels[] = {0, 3, 9, 11, 12, REALM_CHAR_WHISPER_CHANNEL};
    const size_t designator = s_designators.find(line[0]);
    if (designator == std::u16string::npos) {
        const std::u16string coded = RealmCharCodedLiteral(line);
        for (const Body& other : m_bodies) {
            if (!other.conn || other.conn->Closed())
                continue;
            SendCoded(*other.conn, coded);
            CGcTestRecord(93).U32(body.player).U32(REALM_CHAR_CHAT_CHANNEL).SendOn(*other.conn);
        }
        return;
    }
    const uint32_t channel = s_channels[designator];
    std::u16string text = line.substr(1);
    const Body* only = nullptr;
    if (channel == REALM_CHAR_WHISPER_CHANNEL) {
        const size_t comma = text.find(u',');
        if (comma == std::u16string::npos || comma == 0 || comma > REALM_CHAR_NAME_CHARS)
            return Refuse(s_op, "a whisper without a name");
        const std::u16string name = text.substr(0, comma);
        text = text.substr(comma + 1);
        for (const Body& other : m_bodies)
            if (other.conn && !other.conn->Closed() && name == other.name)
                only = &other;
        if (!only)
            return Refuse(s_op, "a whisper to no character on the map");
    }
    if (text.empty())
        return Refuse(s_op, "a line without text");
    const std::u16string coded = RealmCharCodedChatLine(body.name, text);
    for (const Body& other : m_bodies) {
        if (!other.conn || other.conn->Closed() || (only && &other != only))
            continue;
        SendCoded(*other.conn, coded);
        CGcTestRecord(93).U32(body.player).U32(channel).SendOn(*other.conn);
    }
}

// A vote {name, reason} against another character on the map: the realm has no party to ask, so
// it logs a vote that names a character there for a reason that exists, and refuses the rest.
void CRealmCharacter::OnVote(const Body& body, const GcTestMessage& msg) {
    static const char s_op[] = "RealmCharacterVote";
    std::u16string name;
    bool terminated = false;
    for (uint32_t i = 0; i < VOTE_NAME_CHARS; ++i) {
        char16_t c;
        memcpy(&c, msg.record.data() + 4 + i * 2, 2);
        if (!c) {
            terminated = true;
            break;
        }
        name += c;
    }
    const uint32_t reason = GcTestWord(msg, 4 + VOTE_NAME_CHARS * 2);
    if (!terminated || name.empty() || name.size() >= REALM_CHAR_NAME_CHARS)
        return Refuse(s_op, "a name that is empty, too long or not terminated");
    if (reason >= VOTE_REASONS)
        return Refuse(s_op, "a reason that is none");
    const Body* target = nullptr;
    for (const Body& other : m_bodies)
        if (&other != &body && other.conn && !other.conn->Closed() && name == other.name)
            target = &other;
    if (!target)
        return Refuse(s_op, "a vote on no other character on the map");
    ++m_votes;
    LogMsgW(1, u"RealmCharacterVote: %s votes on %s for reason %u", body.name.c_str(),
            target->name.c_str(), reason);
}
