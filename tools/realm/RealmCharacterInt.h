// tools/realm/RealmCharacterInt.h: what the files of the realm's character share: the ids of the
// values and texts it tells the client, and the small helpers of its movement, skills and chat.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qv/char/cli/CharCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmCharacter.h"

constexpr uint32_t VOTE_NAME_CHARS = 32;
constexpr uint32_t VOTE_REASONS = 6;

constexpr uint32_t ATTRIBS = 51;
constexpr uint32_t ATTRIB_RANK_MAX = 12;
constexpr uint32_t BAR_SLOTS = 8;
constexpr uint32_t SKILL_TYPE_SEPARATE_USE = 14;   // CHAR_CMD_USE_SKILL_SEPARATE's skills
constexpr uint32_t SKILL_RECHARGE_NONE = 0x7FFFFFFF;
constexpr uint32_t SKILL_ENERGY_MAX = 25;
constexpr uint32_t TEXT_PLAYER_NAME = 2729;   // the client's own text for a plain name
constexpr uint32_t TEXT_PIECE_CHARS = 122;
constexpr uint32_t TEXT_CHAT_LINE = 1643;   // the sender's name as an anchor, then the line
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

inline float Float(const GcClientMessage& msg, uint32_t offset) {
    const uint32_t word = GcRecordWord(msg, offset);
    float value;
    memcpy(&value, &word, 4);
    return value;
}

// Moves (x, y) `distance` along the walk's points in turn; how many of them it passed, and
// `*walked` the distance it covered.
inline size_t Follow(float* x, float* y, const std::vector<RealmAgentPoint>& walk, float distance,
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
inline uint32_t RealmCharOwnAppearance(bool second) {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION,
                                  second ? REALM_CHAR_PVP_PROFESSION : REALM_CHAR_PROFESSION) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, second ? 0 : 1);
}

inline float WalkLength(float x, float y, const std::vector<RealmAgentPoint>& walk) {
    float walked = 0;
    Follow(&x, &y, walk, INFINITY, &walked);
    return walked;
}

inline bool Inside(float x, float y) {
    return x >= REALM_CHAR_MAP_X0 && x < REALM_CHAR_MAP_X1 && y >= REALM_CHAR_MAP_Y0 &&
           y < REALM_CHAR_MAP_Y1;
}

inline uint32_t Cell(float at, float low, float high) {
    const float cell = (at - low) * float(REALM_CHAR_EXPLORED_CELLS) / (high - low);
    return std::min(uint32_t(std::max(cell, 0.0f)), REALM_CHAR_EXPLORED_CELLS - 1);
}

// Whether a character of this profession (and the second profession all have) may hold ranks in
// the attribute.
inline bool AttributeFits(uint32_t attribute, uint32_t primary) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    if (!profession)
        return false;
    if (profession == primary)
        return true;
    return profession == REALM_CHAR_SECOND_PROFESSION && !(ConstAttribIsPrimary(attribute) & 1);
}

inline uint32_t SkillEnergy(const ConstSkillData& row) {
    return row.energyIndex ? ConstSkillGetEnergy(row.energyIndex) : 0;
}

// A coded text in chat pieces: the words without the final terminator, at most 121 a piece.
inline void SendCoded(CGcChannelConn& conn, const std::u16string& coded) {
    const size_t words = coded.size();
    for (size_t at = 0; at < words; at += TEXT_PIECE_CHARS - 1)
        CGcRecord(CHAR_MSG_CHAT_PIECE)
            .Text(coded.substr(at, TEXT_PIECE_CHARS - 1), TEXT_PIECE_CHARS)
            .SendOn(conn);
}
