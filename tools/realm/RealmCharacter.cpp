// The realm's role-playing character on its game server.
#include "tools/realm/RealmCharacter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/rtl/Log.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/net/cli/tests/support/GcTestAuthServer.h"
#include "qv/net/cli/tests/support/GcTestServer.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmPath.h"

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
};

constexpr uint32_t ATTRIBS = 51;
constexpr uint32_t ATTRIB_RANK_MAX = 12;
constexpr uint32_t BAR_SLOTS = 8;
constexpr uint32_t SKILL_TYPE_SEPARATE_USE = 14;   // used with 37, every other type with 68
constexpr uint32_t SKILL_RECHARGE_NONE = 0x7FFFFFFF;
constexpr uint32_t SKILL_ENERGY_MAX = 25;
constexpr uint32_t TEXT_PLAYER_NAME = 2729;   // the client's own text for a plain name
constexpr uint32_t TEXT_PIECE_CHARS = 122;
constexpr uint32_t CHAT_LINE_CHARS = 138;
constexpr uint32_t VALUE_POOL_RANGE = 41;
constexpr uint32_t VALUE_POOL2_RANGE = 42;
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

uint32_t Bits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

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
        case CMD_LEAVE:
        case CMD_LAGGING:
        case CMD_CAUGHT_UP:
            return 4;
        default:
            return 0;
    }
}

bool Inside(float x, float y) {
    return x >= REALM_CHAR_MAP_X0 && x < REALM_CHAR_MAP_X1 && y >= REALM_CHAR_MAP_Y0 &&
           y < REALM_CHAR_MAP_Y1;
}

uint32_t Cell(float at, float low, float high) {
    const float cell = (at - low) * float(REALM_CHAR_EXPLORED_CELLS) / (high - low);
    return std::min(uint32_t(std::max(cell, 0.0f)), REALM_CHAR_EXPLORED_CELLS - 1);
}

// Whether a character with these professions may hold ranks in the attribute.
bool AttributeFits(uint32_t attribute) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    if (!profession)
        return false;
    if (profession == REALM_CHAR_PROFESSION)
        return true;
    return profession == REALM_CHAR_SECOND_PROFESSION && !(ConstAttribIsPrimary(attribute) & 1);
}

uint32_t SkillEnergy(const ConstSkillData& row) {
    return row.energyIndex ? ConstSkillGetEnergy(row.energyIndex) : 0;
}

// The bar: the profession's first skills that recharge, cost no adrenaline and little energy.
std::vector<uint32_t> BarSkills() {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < BAR_SLOTS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        if (!row || row->profession != REALM_CHAR_PROFESSION || row->type == 0 || row->type == 17 ||
            row->adrenaline || row->recharge == 0 || row->recharge >= SKILL_RECHARGE_NONE ||
            row->recharge > 60 || SkillEnergy(*row) > SKILL_ENERGY_MAX)
            continue;
        skills.push_back(skill);
    }
    return skills;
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

std::u16string RealmCharCodedLiteral(const std::u16string& text) {
    TextBuffer buffer;
    TextEncodeParamsToBuffer(&buffer, TEXT_PLAYER_NAME, TEXT_PARAM_STR_FIRST, text.c_str(), 0);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharCodedId(uint32_t stringId) {
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, stringId);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharGreeting() {
    return RealmCharCodedLiteral(std::u16string(u"Welcome to the realm, ") + REALM_ROLE_CHARACTER +
                                 u".");
}

CRealmCharacter::CRealmCharacter(CGcTestServer& server)
    : m_link(std::make_shared<Link>()), m_ranks(ATTRIBS), m_explored(EXPLORED_WORDS) {
    m_link->character = this;
    for (uint32_t id : {CMD_ATTRIB_LOWER, CMD_ATTRIB_RAISE, CMD_SKILL_USE_14, CMD_STEER, CMD_GO_TO,
                        CMD_TURN, CMD_SKILL_USE, CMD_SYNC, CMD_MOVE_TO, CMD_CHAT_LINE, CMD_LEAVE,
                        CMD_LAGGING, CMD_CAUGHT_UP})
        server.OnMessage(id, [link = m_link](CGcTestConn& conn, const GcTestMessage& msg) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->character)
                link->character->OnMessage(conn, msg);
        });
    bool first = true;
    for (uint32_t attribute = 0; attribute < ATTRIBS; ++attribute)
        if (AttributeFits(attribute)) {
            m_ranks[attribute] = first ? 4 : 0;
            first = false;
        }
    for (uint32_t skill : BarSkills())
        m_bar.push_back(Slot{skill});
    m_timer = std::thread([this] { TimerLoop(); });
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
    m_moveTime = m_poolTime = Now();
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
}

void CRealmCharacter::Place(float x, float y, float facing) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_x = m_goalX = x;
    m_y = m_goalY = y;
    m_facing = facing;
    m_walking = false;
}

uint32_t CRealmCharacter::AgentTime() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.SentTime();
}

RealmAgentPoint CRealmCharacter::WandererAt(uint32_t time) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents.WandererAt(time);
}

RealmCharState CRealmCharacter::State() const {
    std::lock_guard<std::mutex> hold(m_lock);
    RealmCharState state;
    uint64_t walkedMs = 0;
    WalkedTo(Now(), &state.x, &state.y, &walkedMs);
    state.plane = m_plane;
    state.facing = m_facing;
    state.pool0 = Pool0(Now()) * REALM_CHAR_POOL_RANGE;
    state.points = m_points;
    state.ranks = m_ranks;
    for (const Slot& slot : m_bar)
        state.bar.push_back(slot.skill);
    state.refused = m_refused;
    state.handled = m_handled;
    return state;
}

void CRealmCharacter::WalkedTo(uint64_t now, float* x, float* y, uint64_t* walkedMs) const {
    *x = m_x;
    *y = m_y;
    *walkedMs = 0;
    if (!m_walking)
        return;
    const float dx = m_goalX - m_x, dy = m_goalY - m_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const uint64_t elapsed = now - std::min(now, m_walkTime);
    const float step = REALM_CHAR_SPEED * float(elapsed) / 1000.0f;
    if (step >= distance) {
        *x = m_goalX;
        *y = m_goalY;
        *walkedMs = uint64_t(distance / REALM_CHAR_SPEED * 1000.0f);
    } else {
        *x = m_x + dx * step / distance;
        *y = m_y + dy * step / distance;
        *walkedMs = elapsed;
    }
}

// The walk goes on up to now. The time it took is the character's, not idle time: a later move
// may cover only the distance the idle time since allows.
void CRealmCharacter::Walk(uint64_t now) {
    if (!m_walking)
        return;
    uint64_t walkedMs = 0;
    WalkedTo(now, &m_x, &m_y, &walkedMs);
    m_moveTime = std::min(now, std::max(m_moveTime, m_walkTime) + walkedMs);
    m_walkTime = now;
    m_walking = m_x != m_goalX || m_y != m_goalY;
}

float CRealmCharacter::Pool0(uint64_t now) const {
    const float seconds = float(now - std::min(now, m_poolTime)) / 1000.0f;
    return std::min(1.0f, m_pool0 + REALM_CHAR_POOL_RATE * seconds);
}

void CRealmCharacter::Refuse(const char* operation, const char* reason) {
    ++m_refused;
    LogMsg(2, "%s: %s", operation, reason);
}

void CRealmCharacter::Enter(CGcTestConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_moveTime == 0)
        m_moveTime = m_poolTime = Now();
    const uint32_t agent = REALM_CHAR_AGENT;
    CGcTestRecord(48)
        .Text(REALM_ACCOUNT_NAME, 32)
        .U32(1)
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .SendOn(conn);
    CGcTestRecord(87).U32(REALM_CHAR_PLAYER).Text(REALM_ROLE_CHARACTER, 32).SendOn(conn);
    CGcTestRecord(88)
        .U32(REALM_CHAR_PLAYER)
        .U32(agent)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Text(REALM_ROLE_CHARACTER, 32)
        .SendOn(conn);
    CGcTestRecord(241).U32(REALM_CHAR_TEAM).SendOn(conn);
    CGcTestRecord(182)
        .U32(agent)
        .U32(REALM_CHAR_PROFESSION)
        .U32(REALM_CHAR_SECOND_PROFESSION)
        .U32(0)
        .SendOn(conn);

    // Attributes: the state with its points, then every attribute the professions hold, as three
    // runs (ids, base values, values).
    CGcTestRecord(55).U32(agent).U32(m_points).U32(REALM_CHAR_POINTS_MAX).SendOn(conn);
    std::vector<uint32_t> ids;
    for (uint32_t attribute = 0; attribute < ATTRIBS && ids.size() < 16; ++attribute)
        if (AttributeFits(attribute))
            ids.push_back(attribute);
    std::vector<uint32_t> runs = ids;
    for (int run = 0; run < 2; ++run)
        for (uint32_t attribute : ids)
            runs.push_back(m_ranks[attribute]);
    CGcTestRecord(58)
        .U32(agent)
        .Counted(uint32_t(runs.size()), runs.data(), uint32_t(runs.size() * 4), 48 * 4)
        .SendOn(conn);

    // Pools: ranges first, so that the fractions and rates apply to them.
    CGcTestRecord(158).U32(VALUE_POOL_RANGE).U32(agent).U32(REALM_CHAR_POOL_RANGE).SendOn(conn);
    CGcTestRecord(158).U32(VALUE_POOL2_RANGE).U32(agent).U32(REALM_CHAR_POOL2_RANGE).SendOn(conn);
    const float pool0 = Pool0(Now());
    for (auto [kind, value] :
         {std::pair{FLOAT_POOL_FRACTION, pool0},
          std::pair{FLOAT_POOL2_FRACTION, REALM_CHAR_POOL2_FRACTION},
          std::pair{FLOAT_POOL_RATE, REALM_CHAR_POOL_RATE}, std::pair{FLOAT_POOL2_RATE, 0.0f}})
        CGcTestRecord(161).U32(kind).U32(agent).U32(Bits(value)).SendOn(conn);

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
        .U32(Bits(REALM_CHAR_START_X + 600))
        .U32(Bits(REALM_CHAR_START_Y - 400))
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
        .U32(Bits(REALM_CHAR_START_X + 600))
        .U32(Bits(REALM_CHAR_START_Y - 400))
        .U32(0)
        .U32(1)
        .U32(0)
        .U32(0)
        .Text(RealmCharCodedId(TEXT_MARKER), 8)
        .SendOn(conn);

    // The explored map: the cells around the start, then the server marks cells as it walks.
    MarkAround();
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
    for (const Slot& slot : m_bar) {
        skills.push_back(slot.skill);
        copies.push_back(0);
    }
    CGcTestRecord(217)
        .U32(agent)
        .Counted(uint32_t(skills.size()), skills.data(), uint32_t(skills.size() * 4), 32)
        .Counted(uint32_t(copies.size()), copies.data(), uint32_t(copies.size() * 4), 32)
        .U32(1)
        .SendOn(conn);

    SendCoded(conn, RealmCharGreeting());
    CGcTestRecord(95).U32(REALM_CHAR_CHAT_CHANNEL).Text(u"Realm", 32).Text(u"", 6).SendOn(conn);

    if (std::find(m_entered.begin(), m_entered.end(), &conn) == m_entered.end())
        m_entered.push_back(&conn);
    m_agents.Enter(conn, Now(), m_x, m_y, m_plane, m_facing);
    m_changed.notify_all();   // the agent world's ticks begin
}

void CRealmCharacter::OnMessage(CGcTestConn& conn, const GcTestMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_handled;
    if (std::find(m_entered.begin(), m_entered.end(), &conn) == m_entered.end())
        return Refuse("RealmCharacter", "a command before entering");
    if (msg.record.size() != CommandBytes(msg.id))
        return Refuse("RealmCharacter", "a record of the wrong size");
    switch (msg.id) {
        case CMD_STEER:
        case CMD_GO_TO:
        case CMD_SYNC:
        case CMD_MOVE_TO:
            return OnMove(conn, msg);
        case CMD_TURN:
            return OnTurn(msg);
        case CMD_SKILL_USE_14:
        case CMD_SKILL_USE:
            return OnSkill(conn, msg);
        case CMD_ATTRIB_LOWER:
        case CMD_ATTRIB_RAISE:
            return OnAttribute(conn, msg);
        case CMD_CHAT_LINE:
            return OnChat(conn, msg);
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
// walking distance since the last accepted move; a go-to (60) and a move-to (70) name where it is
// to go, and the copy walks there at the character's speed. Every point lies on the map, on the
// character's plane and on the ground the path maps let it walk.
void CRealmCharacter::OnMove(CGcTestConn& conn, const GcTestMessage& msg) {
    static const char s_op[] = "RealmCharacterMove";
    const float x = Float(msg, 4), y = Float(msg, 8);
    const uint32_t plane = GcTestWord(msg, 12);
    if (!std::isfinite(x) || !std::isfinite(y))
        return Refuse(s_op, "a point that is no number");
    if (!Inside(x, y))
        return Refuse(s_op, "a point off the map");
    if (plane != m_plane)
        return Refuse(s_op, "a point on another plane");
    if (!RealmPathIsWalkable(x, y))
        return Refuse(s_op, "a point off the walkable ground");
    if (msg.id == CMD_STEER) {
        const float dx = Float(msg, 16), dy = Float(msg, 20);
        const uint32_t moveType = GcTestWord(msg, 24);
        if (!std::isfinite(dx) || !std::isfinite(dy) || moveType < 1 || moveType > 8)
            return Refuse(s_op, "a steering direction outside the rules");
    }
    const uint64_t now = Now();
    Walk(now);
    const float reach = REALM_CHAR_SPEED * float(now - std::min(now, m_moveTime)) / 1000.0f;
    const float dx = x - m_x, dy = y - m_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (msg.id == CMD_STEER || msg.id == CMD_SYNC) {
        if (distance > reach + REALM_CHAR_MOVE_SLACK)
            return Refuse(s_op, "a move faster than the character walks");
        m_x = x;
        m_y = y;
    } else if (distance <= reach) {
        m_x = x;
        m_y = y;
    } else {
        m_x += dx * reach / distance;
        m_y += dy * reach / distance;
    }
    m_moveTime = now;
    // A go-to or a move-to walks on from there to its point; a steer or a sync ends any walk.
    m_walking = (msg.id == CMD_GO_TO || msg.id == CMD_MOVE_TO) && (m_x != x || m_y != y);
    m_goalX = x;
    m_goalY = y;
    m_walkTime = now;
    MarkExplored(conn);
    // A go-to heads for its point; a steer and a sync for where the client says it stands.
    if (msg.id == CMD_GO_TO)
        m_agents.MovePlayer(x, y, plane);
    else if (msg.id == CMD_STEER || msg.id == CMD_SYNC)
        m_agents.MovePlayer(m_x, m_y, m_plane);
}

void CRealmCharacter::Gone(CGcTestConn& conn) {
    std::lock_guard<std::mutex> hold(m_lock);
    OnLeave(conn);
}

void CRealmCharacter::OnLeave(CGcTestConn& conn) {
    m_agents.Leave(conn);
    m_entered.erase(std::remove(m_entered.begin(), m_entered.end(), &conn), m_entered.end());
}

// Turning: an angle in [-pi, pi] and a factor in [-1, 1].
void CRealmCharacter::OnTurn(const GcTestMessage& msg) {
    const float angle = Float(msg, 4), factor = Float(msg, 8);
    if (!(std::fabs(angle) <= 3.1415927f) || !(std::fabs(factor) <= 1.0f))
        return Refuse("RealmCharacterTurn", "an angle or factor outside the rules");
    m_facing = angle;
}

// Marks the 3 x 3 cells around the character, as the client does for 139; true when one of them
// was new.
bool CRealmCharacter::MarkAround() {
    const uint32_t cx = Cell(m_x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1);
    const uint32_t cy = Cell(m_y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1);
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

void CRealmCharacter::MarkExplored(CGcTestConn& conn) {
    if (MarkAround())
        CGcTestRecord(139)
            .U32(Cell(m_x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1))
            .U32(Cell(m_y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1))
            .SendOn(conn);
}

// A skill use {skill, copy, target, value}: a skill of the bar (copy 0), sent with the id its type
// takes, whose slot is ready and whose energy pool 0 holds. The use is settled, pool 0 drains by
// the energy, and the slot recharges; the end follows when the recharge is over.
void CRealmCharacter::OnSkill(CGcTestConn& conn, const GcTestMessage& msg) {
    static const char s_op[] = "RealmCharacterSkill";
    const uint32_t skill = GcTestWord(msg, 4), copy = GcTestWord(msg, 8);
    auto slot =
        std::find_if(m_bar.begin(), m_bar.end(), [&](const Slot& s) { return s.skill == skill; });
    if (slot == m_bar.end() || copy != 0)
        return Refuse(s_op, "a skill that is not on the bar");
    const ConstSkillData& row = *ConstSkillGetData(skill);
    if ((row.type == SKILL_TYPE_SEPARATE_USE) != (msg.id == CMD_SKILL_USE_14))
        return Refuse(s_op, "a skill used with the other command");
    const uint64_t now = Now();
    if (slot->readyAt > now)
        return Refuse(s_op, "a skill that is recharging");
    const uint32_t energy = SkillEnergy(row);
    const float pool = Pool0(now);
    if (pool * REALM_CHAR_POOL_RANGE < float(energy))
        return Refuse(s_op, "a skill that costs more energy than the pool holds");
    const uint32_t agent = REALM_CHAR_AGENT;
    CGcTestRecord(225).U32(agent).U32(skill).U32(copy).SendOn(conn);
    if (energy) {
        const float drain = float(energy) / float(REALM_CHAR_POOL_RANGE);
        m_pool0 = pool - drain;
        m_poolTime = now;
        CGcTestRecord(161).U32(FLOAT_POOL_ADD).U32(agent).U32(Bits(-drain)).SendOn(conn);
    }
    CGcTestRecord(228).U32(agent).U32(skill).U32(copy).U32(row.recharge).SendOn(conn);
    slot->readyAt = now + uint64_t(row.recharge) * 1000;
    slot->ending = true;
    m_changed.notify_all();
}

// Sends the ends of the recharges that are over, to every entered connection.
void CRealmCharacter::SendDue(uint64_t now) {
    for (Slot& slot : m_bar) {
        if (!slot.ending || slot.readyAt > now)
            continue;
        slot.ending = false;
        slot.readyAt = 0;
        for (CGcTestConn* conn : m_entered)
            if (!conn->Closed())
                CGcTestRecord(229).U32(REALM_CHAR_AGENT).U32(slot.skill).U32(0).SendOn(*conn);
    }
}

void CRealmCharacter::TimerLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stopping) {
        const uint64_t now = Now();
        SendDue(now);
        m_agents.Tick(now);
        uint64_t next = m_clock ? UINT64_MAX : m_agents.NextTick();
        for (const Slot& slot : m_bar)
            if (slot.ending)
                next = std::min(next, slot.readyAt);
        if (next == UINT64_MAX)
            m_changed.wait(hold);
        else
            m_changed.wait_for(hold, std::chrono::milliseconds(next - std::min(next, now)));
    }
}

void CRealmCharacter::SendAttribute(CGcTestConn& conn, uint32_t attribute) const {
    CGcTestRecord(59)
        .U32(REALM_CHAR_AGENT)
        .U32(attribute)
        .U32(m_ranks[attribute])
        .U32(m_ranks[attribute])
        .SendOn(conn);
}

// An attribute change {agent, sequence, attribute}: a raise the points pay for below the highest
// rank, or a lower above rank 0, of an attribute the professions hold. The answer is the value,
// the points and the acknowledgement; a refused change is acknowledged with the value unchanged.
void CRealmCharacter::OnAttribute(CGcTestConn& conn, const GcTestMessage& msg) {
    static const char s_op[] = "RealmCharacterAttribute";
    const uint32_t agent = GcTestWord(msg, 4), sequence = GcTestWord(msg, 8);
    const uint32_t attribute = GcTestWord(msg, 12);
    if (agent != REALM_CHAR_AGENT)
        return Refuse(s_op, "a change for another agent");
    const bool known = attribute < ATTRIBS && AttributeFits(attribute);
    bool done = false;
    if (known && msg.id == CMD_ATTRIB_RAISE) {
        const uint32_t rank = m_ranks[attribute];
        const uint32_t cost = rank < ATTRIB_RANK_MAX ? CharDataAttribGetCost(rank) : 0;
        if (rank < ATTRIB_RANK_MAX && cost <= m_points) {
            m_points -= cost;
            ++m_ranks[attribute];
            done = true;
        }
    } else if (known && m_ranks[attribute] > 0) {
        --m_ranks[attribute];
        m_points += CharDataAttribGetRefund(m_ranks[attribute]);
        done = true;
    }
    if (!done)
        Refuse(s_op, known ? "a change the points or ranks do not allow"
                           : "an attribute the professions do not hold");
    if (known)
        SendAttribute(conn, attribute);
    if (done)
        CGcTestRecord(56).U32(agent).U32(m_points).SendOn(conn);
    CGcTestRecord(54).U32(agent).U32(sequence).SendOn(conn);
}

// A chat line {value, text}: a terminated line of text characters goes to every connection on the
// map as the player's line on the local channel.
void CRealmCharacter::OnChat(CGcTestConn&, const GcTestMessage& msg) {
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
    const std::u16string coded = RealmCharCodedLiteral(line);
    for (CGcTestConn* conn : m_entered) {
        if (conn->Closed())
            continue;
        SendCoded(*conn, coded);
        CGcTestRecord(93).U32(REALM_CHAR_PLAYER).U32(REALM_CHAR_CHAT_CHANNEL).SendOn(*conn);
    }
}
