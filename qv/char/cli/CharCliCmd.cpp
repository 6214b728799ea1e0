// The character client's commands to the game server: the client-to-server table and the senders
// of the windows' commands. Each sender fills the native record {u32 id, fields in order} of its
// definition; the byte count always comes from the table, so a record and its definition cannot
// drift apart.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "net/msg/Msg.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliHeroInt.h"
#include "qv/char/cli/CharCliInt.h"

#define U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define POS MSG_FIELD(MSG_FIELD_WORD2, 0, 1)
#define TEXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
#define U8S(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
#define U32S(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)

static const uint32_t s_cmdAttribLower[] = {CHAR_CMD_ATTRIB_LOWER, U32, U32, U32};
static const uint32_t s_cmdAttribRaise[] = {CHAR_CMD_ATTRIB_RAISE, U32, U32, U32};
static const uint32_t s_cmd14[] = {14, U32, U32S(16), U32S(16)};
static const uint32_t s_cmd15[] = {15, U32};
static const uint32_t s_cmd16[] = {16, U32};
static const uint32_t s_cmd17[] = {17};
static const uint32_t s_cmd18[] = {18, U32, U8};
static const uint32_t s_cmd19[] = {19, U32, U32};
static const uint32_t s_cmd20[] = {20, U32, U32};
static const uint32_t s_cmd21[] = {21, U32};
static const uint32_t s_cmd22[] = {22, U32};
static const uint32_t s_cmd23[] = {23, U32, U32};
static const uint32_t s_cmd24[] = {24, U32, POS, U32};
static const uint32_t s_cmd25[] = {25, POS, U32};
static const uint32_t s_cmd26[] = {26, U32, U32, U32, U32};
static const uint32_t s_cmd27[] = {27, U32, U32, U32};
static const uint32_t s_cmd28[] = {28, U16};
static const uint32_t s_cmd29[] = {29, U16};
static const uint32_t s_cmdObserveAuto[] = {CHAR_CMD_OBSERVE_AUTO, U8};
static const uint32_t s_cmd31[] = {31, U32, U32};
static const uint32_t s_cmd32[] = {32, U32, U32};
static const uint32_t s_cmd33[] = {33, U8, U32};
static const uint32_t s_cmd34[] = {34, U32, U32};
static const uint32_t s_cmd35[] = {35, U32, U32, U32};
static const uint32_t s_cmd36[] = {36, U32, U8};
static const uint32_t s_cmdUseSkillSeparate[] = {CHAR_CMD_USE_SKILL_SEPARATE, U32, U32, U32, U8};
static const uint32_t s_cmd38[] = {38};
static const uint32_t s_cmd39[] = {39, U32};
static const uint32_t s_cmd40[] = {40, U32};
static const uint32_t s_cmd41[] = {41, U32, U32S(16)};
static const uint32_t s_cmd42[] = {42, U32, U8};
static const uint32_t s_cmd44[] = {44};
static const uint32_t s_cmd45[] = {45, U32};
static const uint32_t s_cmd46[] = {46, U32};
static const uint32_t s_cmd47[] = {47, U32, U32};
static const uint32_t s_cmd48[] = {48, U8};
static const uint32_t s_cmd49[] = {49, U32};
static const uint32_t s_cmd50[] = {50, U32, U8, U32S(4)};
static const uint32_t s_cmd51[] = {51, U32, U8, U32};
static const uint32_t s_cmd52[] = {52, U32, TEXT(32), TEXT(6)};
static const uint32_t s_cmd53[] = {53, U32, U32S(4)};
static const uint32_t s_cmd54[] = {54, U32, U8, U8, U8, U8, U8, U16, U8};
static const uint32_t s_cmd55[] = {55, U32, U8};
static const uint32_t s_cmd56[] = {56, U32, U32S(4)};
static const uint32_t s_cmd57[] = {57, U32};
static const uint32_t s_cmd58[] = {58, U32};
static const uint32_t s_cmdSteer[] = {CHAR_CMD_STEER, POS, U32, POS, U32};
static const uint32_t s_cmdGoTo[] = {CHAR_CMD_GO_TO, POS, U32};
static const uint32_t s_cmd61[] = {61, U32, U8};
static const uint32_t s_cmdTurn[] = {CHAR_CMD_TURN, U32, U32};
static const uint32_t s_cmd63[] = {63, U32, U8};
static const uint32_t s_cmd64[] = {64, U32};
static const uint32_t s_cmd65[] = {65, U8};
static const uint32_t s_cmd66[] = {66, U32};
static const uint32_t s_cmd67[] = {67, U8S(256)};
static const uint32_t s_cmdUseSkill[] = {CHAR_CMD_USE_SKILL, U32, U32, U32, U8};
static const uint32_t s_cmdSyncPosition[] = {CHAR_CMD_SYNC_POSITION, POS, U32};
static const uint32_t s_cmdMoveTo[] = {CHAR_CMD_MOVE_TO, POS, U32};
static const uint32_t s_cmd71[] = {71, U32};
static const uint32_t s_cmd72[] = {72, U8, U32, U32S(16), U32, U32S(16)};
static const uint32_t s_cmd73[] = {73, U8};
static const uint32_t s_cmd74[] = {74, U8, U8, U32, U32S(16), U32, U32S(16)};
static const uint32_t s_cmd75[] = {75, U8, U32, U32S(16), U8S(16), U32, U32S(16), U8S(16)};
static const uint32_t s_cmd76[] = {76, U8, TEXT(122)};
static const uint32_t s_cmd77[] = {77, U8, U16, U8};
static const uint32_t s_cmd78[] = {78, U32, U8, U16, U8};
static const uint32_t s_cmd79[] = {79, U32, U8};
static const uint32_t s_cmd80[] = {80, U32, U32};
static const uint32_t s_cmd81[] = {81, U32};
static const uint32_t s_cmd82[] = {82, U32, U32, U8, U8, U8, U8, U8};
static const uint32_t s_cmd83[] = {83, U32};
static const uint32_t s_cmd84[] = {84, U16, U32};
static const uint32_t s_cmd85[] = {85, U32, U32};
static const uint32_t s_cmd86[] = {86, U32};
static const uint32_t s_cmd87[] = {87};
static const uint32_t s_cmd88[] = {88};
static const uint32_t s_cmd89[] = {89, U32};
static const uint32_t s_cmd90[] = {90, U32, U32, U32, U32};
static const uint32_t s_cmd91[] = {91, U32, U32S(8)};
static const uint32_t s_cmd92[] = {92, U32, U32, U32, U32, U32};
static const uint32_t s_cmd93[] = {93, U32, U32, U32, U32};
static const uint32_t s_cmdCreationProfession[] = {CHAR_CMD_CREATION_PROFESSION, U32, U32};
static const uint32_t s_cmd95[] = {95, TEXT(32)};
static const uint32_t s_cmd96[] = {96, TEXT(32), U8};
static const uint32_t s_cmdVote[] = {CHAR_CMD_VOTE, TEXT(32), U8};
static const uint32_t s_cmd191[] = {191, U32, U32};

#undef U8
#undef U16
#undef U32
#undef POS
#undef TEXT
#undef U8S
#undef U32S

#define E(name) \
    { name, uint32_t(std::size(name)) }
static const MsgSendEntry s_cmds[] = {
    E(s_cmdAttribLower),  E(s_cmdAttribRaise),
    E(s_cmd14),           E(s_cmd15),
    E(s_cmd16),           E(s_cmd17),
    E(s_cmd18),           E(s_cmd19),
    E(s_cmd20),           E(s_cmd21),
    E(s_cmd22),           E(s_cmd23),
    E(s_cmd24),           E(s_cmd25),
    E(s_cmd26),           E(s_cmd27),
    E(s_cmd28),           E(s_cmd29),
    E(s_cmdObserveAuto),  E(s_cmd31),
    E(s_cmd32),           E(s_cmd33),
    E(s_cmd34),           E(s_cmd35),
    E(s_cmd36),           E(s_cmdUseSkillSeparate),
    E(s_cmd38),           E(s_cmd39),
    E(s_cmd40),           E(s_cmd41),
    E(s_cmd42),           E(s_cmd44),
    E(s_cmd45),           E(s_cmd46),
    E(s_cmd47),           E(s_cmd48),
    E(s_cmd49),           E(s_cmd50),
    E(s_cmd51),           E(s_cmd52),
    E(s_cmd53),           E(s_cmd54),
    E(s_cmd55),           E(s_cmd56),
    E(s_cmd57),           E(s_cmd58),
    E(s_cmdSteer),        E(s_cmdGoTo),
    E(s_cmd61),           E(s_cmdTurn),
    E(s_cmd63),           E(s_cmd64),
    E(s_cmd65),           E(s_cmd66),
    E(s_cmd67),           E(s_cmdUseSkill),
    E(s_cmdSyncPosition), E(s_cmdMoveTo),
    E(s_cmd71),           E(s_cmd72),
    E(s_cmd73),           E(s_cmd74),
    E(s_cmd75),           E(s_cmd76),
    E(s_cmd77),           E(s_cmd78),
    E(s_cmd79),           E(s_cmd80),
    E(s_cmd81),           E(s_cmd82),
    E(s_cmd83),           E(s_cmd84),
    E(s_cmd85),           E(s_cmd86),
    E(s_cmd87),           E(s_cmd88),
    E(s_cmd89),           E(s_cmd90),
    E(s_cmd91),           E(s_cmd92),
    E(s_cmd93),           E(s_cmdCreationProfession),
    E(s_cmd95),           E(s_cmd96),
    E(s_cmdVote),         E(s_cmd191),
};
#undef E

const MsgSendEntry* CharCliCmdTable(uint32_t* count) {
    *count = uint32_t(std::size(s_cmds));
    return s_cmds;
}

uint32_t CharCliCmdGetBytes(uint32_t msgId) {
    static const auto s_bytes = [] {
        std::array<uint16_t, 192> bytes = {};
        for (const MsgSendEntry& entry : s_cmds)
            bytes[entry.cmds[0]] =
                uint16_t(MsgDefGetMaxBytes(entry.cmds, entry.count, MSG_MAX_BUFFER_SIZE));
        return bytes;
    }();
    ASSERT(msgId < s_bytes.size() && s_bytes[msgId]);
    return s_bytes[msgId];
}

namespace {
// A native record being filled: every integer field takes a u32 slot, a counted array its count
// then every slot of its capacity, a text every character of its slot.
class CCharCmd {
public:
    explicit CCharCmd(uint32_t msgId) { U32(msgId); }
    CCharCmd& U32(uint32_t value) {
        ASSERT(m_count < std::size(m_words));
        m_words[m_count++] = value;
        return *this;
    }
    CCharCmd& F32(float value) {
        uint32_t word;
        memcpy(&word, &value, sizeof word);
        return U32(word);
    }
    CCharCmd& Words(uint32_t count, const uint32_t* words, uint32_t capacity) {
        ASSERT(count <= capacity);
        U32(count);
        for (uint32_t i = 0; i < capacity; ++i)
            U32(i < count ? words[i] : 0);
        return *this;
    }
    CCharCmd& Bytes(uint32_t count, const uint8_t* bytes, uint32_t capacity) {
        ASSERT(count <= capacity && !(capacity & 3));
        U32(count);
        uint8_t slot[256] = {};
        ASSERT(capacity <= sizeof slot);
        if (count)
            memcpy(slot, bytes, count);
        for (uint32_t i = 0; i < capacity; i += 4) {
            uint32_t word;
            memcpy(&word, slot + i, sizeof word);
            U32(word);
        }
        return *this;
    }
    // Copies at most slotChars - 1 characters; the rest of the slot is zero.
    CCharCmd& Text(const char16_t* text, uint32_t slotChars) {
        char16_t slot[128] = {};
        ASSERT(slotChars <= std::size(slot) && !(slotChars & 1));
        for (uint32_t i = 0; text && i + 1 < slotChars && text[i]; ++i)
            slot[i] = text[i];
        for (uint32_t i = 0; i < slotChars; i += 2) {
            uint32_t word;
            memcpy(&word, slot + i, sizeof word);
            U32(word);
        }
        return *this;
    }
    void Send() const {
        ASSERT(m_count * 4 == CharCliCmdGetBytes(m_words[0]));
        CharCliSend(m_words, m_count * 4);
    }

private:
    uint32_t m_words[80];
    uint32_t m_count = 0;
};
}   // namespace

uint32_t CharCliControlledAlive(CharCliCharacter** out) {
    CharCliCharacter* character = CharCliCtx().playerControlledChar;
    if (out)
        *out = character;
    if (!character)
        return 1;
    if (character->m_status & CHAR_STATUS_DEAD)
        return ~(character->m_status >> 4);
    return 0;
}

// Sends when the controlled character lives, else returns why not.
static uint32_t CharSendAlive(const CCharCmd& cmd, bool stopFirst = false) {
    CharCliCharacter* character;
    if (const uint32_t refused = CharCliControlledAlive(&character))
        return refused;
    if (stopFirst)
        CharCliCharacterStop(character);
    cmd.Send();
    return 0;
}

// Sends on the map kind it needs, else returns the current kind; stopFirst stops the controlled
// character first, and without one returns 1.
static uint32_t CharSendOnMap(const CCharCmd& cmd, uint32_t mapKind, bool stopFirst = false) {
    const uint32_t current = CharCliOuter().MissionCliGetMap();
    if (current != mapKind)
        return current;
    if (stopFirst) {
        CharCliCharacter* character = CharCliCtx().playerControlledChar;
        if (!character)
            return 1;
        CharCliCharacterStop(character);
    }
    cmd.Send();
    return 0;
}

static constexpr uint32_t CHAR_HEROES = 38;
static constexpr uint32_t CHAR_AI_MODES = 3;
static constexpr uint32_t CHAR_VOTES = 6;
static constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
static constexpr uint32_t CHAR_GIVE_ITEMS_ROOM = 4;   // what message 50 holds

void CharCliAttribSendAll(uint32_t agent, uint32_t count, const uint32_t* attributes,
                          const uint32_t* values) {
    ASSERT_TEXT(CharCliAttribHasState(agent), "attribState");
    ASSERT(count <= 16);
    CCharCmd(14).U32(agent).Words(count, attributes, 16).Words(count, values, 16).Send();
}

void CharCliSetAiMode(uint32_t agent, uint32_t mode) {
    ASSERT_TEXT(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    CCharCmd(19).U32(agent).U32(mode).Send();
}

void CharCliCommandTarget(uint32_t agent, uint32_t target) {
    CCharCmd(20).U32(agent).U32(target).Send();
}

void CharCliCommandClear(uint32_t agent) {
    CCharCmd(21).U32(agent).Send();
}

void CharCliHeroSkillToggle(uint32_t agent, uint32_t hotKey) {
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CCharCmd(23).U32(agent).U32(hotKey).Send();
}

uint32_t CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) {
    return CharSendOnMap(
        CCharCmd(24).U32(agent).F32(point.x).F32(point.y).U32(uint32_t(point.plane)),
        CHAR_MAP_GAME);
}

uint32_t CharCliPartyFlagSet(const AgentPoint& point) {
    return CharSendOnMap(CCharCmd(25).F32(point.x).F32(point.y).U32(uint32_t(point.plane)),
                         CHAR_MAP_GAME);
}

void CharCliHeroUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target) {
    CharCliHotKeyHeroUse(CharCliCtx().skills, agent, hotKey, target);
}

void CharCliHeroStopSkill(uint32_t agent, uint32_t hotKey) {
    CharCliHotKeyHeroStop(CharCliCtx().skills, agent, hotKey);
}

uint32_t CharCliHeroAdd(uint32_t hero) {
    ASSERT_TEXT(hero < CHAR_HEROES, "hero < HEROES");
    ASSERT_TEXT(hero != 0, "hero != HERO_UNUSED");
    return CharSendOnMap(CCharCmd(28).U32(hero), CHAR_MAP_OUTPOST);
}

uint32_t CharCliHeroRemove(uint32_t hero) {
    // Hero ids stop below HEROES for removing as for adding: HEROES itself names no hero.
    ASSERT_TEXT(hero < CHAR_HEROES, "hero < HEROES");
    ASSERT_TEXT(hero != 0, "hero != HERO_UNUSED");
    return CharSendOnMap(CCharCmd(29).U32(hero), CHAR_MAP_OUTPOST);
}

// The mercenary roster gives a hero the player's look (value + 1 on the wire) or takes it away (0);
// the hero leaves the party in an outpost either way.
static void CharHeroRosterSend(uint32_t hero, uint32_t hasLook, uint32_t wireValue) {
    HeroDisable(hero);
    CharCliHeroSetLook(hero, hasLook);
    CharCliHeroRemove(hero);
    CCharCmd(84).U32(hero).U32(wireValue).Send();
}

void CharCliHeroRosterRemove(uint32_t hero) {
    CharHeroRosterSend(hero, 0, 0);
}

void CharCliHeroRosterSet(uint32_t hero, uint32_t value) {
    CharHeroRosterSend(hero, 1, value + 1);
}

void CharCliSendToggle30(uint32_t on) {
    CCharCmd(CHAR_CMD_OBSERVE_AUTO).U32(on & 0xFF).Send();
}

void CharCliSendAgentCall(uint32_t agent, uint32_t value) {
    CCharCmd(31).U32(agent).U32(value).Send();
}

void CharCliSendAgentCall2(uint32_t agent, uint32_t value) {
    CCharCmd(32).U32(agent).U32(value).Send();
}

void CharCliCallTarget(uint32_t kind, uint32_t agent) {
    CCharCmd(33).U32(kind & 0xFF).U32(agent).Send();
}

void CharCliSendSkillMonitor(uint32_t agent, uint32_t value) {
    CCharCmd(34).U32(agent).U32(value).Send();
}

void CharCliSendWeaponBar(uint32_t agent, uint32_t a, uint32_t b) {
    CCharCmd(35).U32(agent).U32(a).U32(b).Send();
}

uint32_t CharCliSendCoreAction36(uint32_t agent, uint32_t value) {
    return CharSendOnMap(CCharCmd(36).U32(agent).U32(value & 0xFF), CHAR_MAP_GAME, true);
}

uint32_t CharCliSendAction38() {
    return CharSendAlive(CCharCmd(38));
}

uint32_t CharCliSendAction39(uint32_t value) {
    if (!CharCliCtx().playerControlledChar)
        return 1;
    CCharCmd(39).U32(value).Send();
    return 0;
}

void CharCliDrawMinimap(uint32_t a, uint32_t knotCount, const int32_t (*points)[2]) {
    ASSERT_TEXT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
                "knotCount <= arrsize(message.knotData)");
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t i = 0; i < knotCount; ++i)
        knots[i] = (uint32_t(points[i][1]) << 16) | (uint32_t(points[i][0]) & 0xFFFF);
    CCharCmd(41).U32(a).Words(knotCount, knots, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT).Send();
}

uint32_t CharCliSendView42(uint32_t a) {
    return CharCliSendView42Ex(a, 1);
}

uint32_t CharCliSendView42Ex(uint32_t a, uint32_t b) {
    return CharSendOnMap(CCharCmd(42).U32(a).U32(b & 0xFF), CHAR_MAP_GAME);
}

uint32_t CharCliDropBundle() {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || !CharCliAgentGetBundle(agent))
        return 1;
    CCharCmd(44).Send();
    return 0;
}

void CharCliSendView45(uint32_t value) {
    CCharCmd(45).U32(value).Send();
}

void CharCliSendItem46(uint32_t value) {
    CCharCmd(46).U32(value).Send();
}

void CharCliSendItem47(uint32_t a, uint32_t b) {
    CCharCmd(47).U32(a).U32(b).Send();
}

void CharCliSendWeaponSet(uint32_t set) {
    CCharCmd(48).U32(set & 0xFF).Send();
}

uint32_t CharCliSendCoreAction49(uint32_t agent) {
    return CharSendAlive(CCharCmd(49).U32(agent), true);
}

uint32_t CharCliSendGiveItems(uint32_t a, uint32_t b, uint32_t count, const uint32_t* items) {
    ASSERT_TEXT(count <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // The message holds four items: a longer list would be cut short without a word.
    ASSERT_TEXT(count <= CHAR_GIVE_ITEMS_ROOM, "giveItemCount <= arrsize(message.items)");
    return CharSendAlive(
        CCharCmd(50).U32(a).U32(b & 0xFF).Words(count, items, CHAR_GIVE_ITEMS_ROOM));
}

uint32_t CharCliSendGuild51(uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(CCharCmd(51).U32(a).U32(b & 0xFF).U32(c));
}

uint32_t CharCliGuildRegister(uint32_t agent, const char16_t* name, const char16_t* tag) {
    return CharSendAlive(CCharCmd(52).U32(agent).Text(name, 32).Text(tag, 6));
}

uint32_t CharCliGuildTabard(uint32_t agent, const uint32_t values[7]) {
    return CharSendAlive(CCharCmd(54)
                             .U32(agent)
                             .U32(values[0] & 0xFF)
                             .U32(values[1] & 0xFF)
                             .U32(values[2] & 0xFF)
                             .U32(values[3] & 0xFF)
                             .U32(values[4] & 0xFF)
                             .U32(values[5] & 0xFFFF)
                             .U32(values[6] & 0xFF));
}

uint32_t CharCliSendCoreAction55(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(55).U32(agent).U32(value & 0xFF), true);
}

uint32_t CharCliSendDialog(uint32_t answer) {
    return CharSendAlive(CCharCmd(57).U32(answer));
}

uint32_t CharCliSendSkillPlace(uint32_t value) {
    return CharSendAlive(CCharCmd(58).U32(value));
}

uint32_t CharCliSendCoreAction61(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(61).U32(agent).U32(value & 0xFF), true);
}

void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession) {
    CCharCmd(63).U32(agent).U32(profession & 0xFF).Send();
}

void CharCliSendView64(uint32_t agent) {
    CCharCmd(64).U32(agent).Send();
}

void CharCliSendView65(uint32_t value) {
    CCharCmd(65).U32(value & 0xFF).Send();
}

void CharCliSendView66(uint32_t value) {
    CCharCmd(66).U32(value).Send();
}

void CharCliSendServerPrefs(uint32_t bytes, const void* data) {
    ASSERT_TEXT(bytes <= CHARCLI_PREF_DATA_MAX, "bytes <= sizeof(message.data)");
    if (!CharCliCtx().playerControlledChar)
        return;
    CCharCmd(67).Bytes(bytes, static_cast<const uint8_t*>(data), CHARCLI_PREF_DATA_MAX).Send();
}

void CharCliSetPrefData(uint32_t bytes, const void* data) {
    // The preference store may save before the first game context exists: without a context
    // there is no character to send for.
    if (PropGet(PROP_SLOT_CHAR))
        CharCliSendServerPrefs(bytes, data);
}

uint32_t CharCliSendView71(uint32_t value) {
    return CharSendAlive(CCharCmd(71).U32(value), true);
}

static bool CharQuantitiesWhole(uint32_t count, const uint32_t* items, const uint8_t* quantities) {
    for (uint32_t i = 0; i < count; ++i)
        if (quantities[i] != CharCliOuter().ItemCliGetQuantity(items[i]))
            return false;
    return true;
}

static void CharAssertTransactCounts(uint32_t giveCount, uint32_t receiveCount) {
    ASSERT_TEXT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT_TEXT(receiveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "receiveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
}

uint32_t CharCliTransact(uint32_t kind, uint32_t a, uint32_t giveCount, const uint32_t* give,
                         const uint8_t* giveQuantities, uint32_t b, uint32_t receiveCount,
                         const uint32_t* receive, const uint8_t* receiveQuantities) {
    CharAssertTransactCounts(giveCount, receiveCount);
    if (giveQuantities && CharQuantitiesWhole(giveCount, give, giveQuantities))
        giveQuantities = nullptr;
    if (!giveQuantities && !receiveQuantities)
        return CharSendAlive(CCharCmd(72)
                                 .U32(kind & 0xFF)
                                 .U32(a)
                                 .Words(giveCount, give, CHAR_MAX_TRANSACT_ITEM_COUNT)
                                 .U32(b)
                                 .Words(receiveCount, receive, CHAR_MAX_TRANSACT_ITEM_COUNT));
    uint8_t ones[CHAR_MAX_TRANSACT_ITEM_COUNT];
    std::fill(std::begin(ones), std::end(ones), uint8_t(1));
    return CharSendAlive(
        CCharCmd(75)
            .U32(kind & 0xFF)
            .U32(a)
            .Words(giveCount, give, CHAR_MAX_TRANSACT_ITEM_COUNT)
            .Bytes(giveCount, giveQuantities ? giveQuantities : ones, CHAR_MAX_TRANSACT_ITEM_COUNT)
            .U32(b)
            .Words(receiveCount, receive, CHAR_MAX_TRANSACT_ITEM_COUNT)
            .Bytes(receiveCount, receiveQuantities ? receiveQuantities : ones,
                   CHAR_MAX_TRANSACT_ITEM_COUNT));
}

uint32_t CharCliTransactQuote(uint32_t value) {
    return CharSendAlive(CCharCmd(73).U32(value & 0xFF));
}

uint32_t CharCliTransactRequestQuote(uint32_t kind, uint32_t flag, uint32_t a, uint32_t giveCount,
                                     const uint32_t* give, uint32_t b, uint32_t receiveCount,
                                     const uint32_t* receive) {
    CharAssertTransactCounts(giveCount, receiveCount);
    return CharSendAlive(CCharCmd(74)
                             .U32(kind & 0xFF)
                             .U32(flag & 0xFF)
                             .U32(a)
                             .Words(giveCount, give, CHAR_MAX_TRANSACT_ITEM_COUNT)
                             .U32(b)
                             .Words(receiveCount, receive, CHAR_MAX_TRANSACT_ITEM_COUNT));
}

uint32_t CharCliSendAccountName(uint32_t value, const char16_t* text) {
    return CharSendAlive(CCharCmd(76).U32(value & 0xFF).Text(text, 122));
}

uint32_t CharCliSendItem77(uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(CCharCmd(77).U32(a & 0xFF).U32(b & 0xFFFF).U32(c & 0xFF));
}

uint32_t CharCliSendItem78(uint32_t agent, uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(CCharCmd(78).U32(agent).U32(a & 0xFF).U32(b & 0xFFFF).U32(c & 0xFF), true);
}

uint32_t CharCliSendCoreAction79(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(79).U32(agent).U32(value & 0xFF), true);
}

uint32_t CharCliSendView80(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(80).U32(agent).U32(value), true);
}

uint32_t CharCliSendNpc81(uint32_t value) {
    return CharSendAlive(CCharCmd(81).U32(value));
}

void CharCliSendHairStyle(uint32_t value) {
    CCharCmd(83).U32(value).Send();
}

void CharCliSend85(uint32_t a, uint32_t b) {
    CCharCmd(85).U32(a).U32(b).Send();
}

void CharCliTitleSelect(uint32_t title) {
    CCharCmd(86).U32(title).Send();
}

void CharCliTitleHide() {
    CCharCmd(87).Send();
}

void CharCliSkillCaptureCancel() {
    CCharCmd(88).Send();
}

void CharCliSkillCapture(uint32_t value) {
    CCharCmd(89).U32(value).Send();
}

void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) {
    CCharCmd(94).U32(chapter).U32(profession).Send();
}

void CharCliVote(const char16_t* name, uint32_t vote) {
    ASSERT_TEXT(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    CCharCmd(190).Text(name, 32).U32(vote).Send();
}

void CharCliSendSelection(uint32_t effectiveTarget, uint32_t manualMark) {
    CCharCmd(191).U32(effectiveTarget).U32(manualMark).Send();
}

// ---- The records of movement and skill use ----
void CharCliSendMoveRecord(uint32_t msgId, const AgentPoint& point) {
    CCharCmd(msgId).F32(point.x).F32(point.y).U32(uint32_t(point.plane)).Send();
}

void CharCliSendSteerRecord(const AgentPoint& point, const float scaled[2], uint32_t moveType) {
    CCharCmd(59)
        .F32(point.x)
        .F32(point.y)
        .U32(uint32_t(point.plane))
        .F32(scaled[0])
        .F32(scaled[1])
        .U32(moveType)
        .Send();
}

void CharCliSendSkillRecord(uint32_t msgId, uint32_t skill, uint32_t copy, uint32_t target,
                            uint32_t value) {
    CCharCmd(msgId).U32(skill).U32(copy).U32(target).U32(value & 0xFF).Send();
}
