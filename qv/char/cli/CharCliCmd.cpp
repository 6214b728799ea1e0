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

// The length comes from the definition array itself, and std::size does not compile for a bare
// pointer, so an entry cannot carry a wrong count.
#define E(name) \
    { name, uint32_t(std::size(name)) }
// A command must be listed here before it can be sent: CharCliCmdGetBytes builds its sizes from
// this table and asserts on an id it does not find. The order of the entries does not matter to
// that lookup, which goes by id.
static const MsgSendEntry s_cmds[] = {
    E(CHAR_CMD_ATTRIB_LOWER_DEF),
    E(CHAR_CMD_ATTRIB_RAISE_DEF),
    E(CHAR_CMD_ATTRIB_SET_ALL_DEF),
    E(CHAR_CMD_QUEST_ABANDON_DEF),
    E(CHAR_CMD_QUEST_CHALLENGE_DEF),
    E(CHAR_CMD_QUEST_CLEAR_ACTIVE_DEF),
    E(CHAR_CMD_QUEST_SET_ACTIVE_DEF),
    E(CHAR_CMD_AI_MODE_DEF),
    E(CHAR_CMD_COMMAND_TARGET_DEF),
    E(CHAR_CMD_COMMAND_CLEAR_DEF),
    E(CHAR_CMD_UNSENT_22_DEF),
    E(CHAR_CMD_HERO_SKILL_TOGGLE_DEF),
    E(CHAR_CMD_HERO_FLAG_DEF),
    E(CHAR_CMD_PARTY_FLAG_DEF),
    E(CHAR_CMD_HERO_USE_SKILL_DEF),
    E(CHAR_CMD_HERO_STOP_SKILL_DEF),
    E(CHAR_CMD_HERO_ADD_DEF),
    E(CHAR_CMD_HERO_REMOVE_DEF),
    E(CHAR_CMD_OBSERVE_AUTO_DEF),
    E(CHAR_CMD_AGENT_CALL_DEF),
    E(CHAR_CMD_AGENT_CALL2_DEF),
    E(CHAR_CMD_CALL_TARGET_DEF),
    E(CHAR_CMD_SKILL_MONITOR_DEF),
    E(CHAR_CMD_WEAPON_BAR_DEF),
    E(CHAR_CMD_CORE_ACTION_36_DEF),
    E(CHAR_CMD_USE_SKILL_SEPARATE_DEF),
    E(CHAR_CMD_ACTION_38_DEF),
    E(CHAR_CMD_ACTION_39_DEF),
    E(CHAR_CMD_UNSENT_40_DEF),
    E(CHAR_CMD_DRAW_MINIMAP_DEF),
    E(CHAR_CMD_VIEW_42_DEF),
    E(CHAR_CMD_DROP_BUNDLE_DEF),
    E(CHAR_CMD_VIEW_45_DEF),
    E(CHAR_CMD_ITEM_46_DEF),
    E(CHAR_CMD_ITEM_47_DEF),
    E(CHAR_CMD_WEAPON_SET_DEF),
    E(CHAR_CMD_CORE_ACTION_49_DEF),
    E(CHAR_CMD_GIVE_ITEMS_DEF),
    E(CHAR_CMD_GUILD_51_DEF),
    E(CHAR_CMD_GUILD_REGISTER_DEF),
    E(CHAR_CMD_UNSENT_53_DEF),
    E(CHAR_CMD_GUILD_TABARD_DEF),
    E(CHAR_CMD_CORE_ACTION_55_DEF),
    E(CHAR_CMD_UNSENT_56_DEF),
    E(CHAR_CMD_DIALOG_DEF),
    E(CHAR_CMD_SKILL_PLACE_DEF),
    E(CHAR_CMD_STEER_DEF),
    E(CHAR_CMD_GO_TO_DEF),
    E(CHAR_CMD_CORE_ACTION_61_DEF),
    E(CHAR_CMD_TURN_DEF),
    E(CHAR_CMD_SECONDARY_PROFESSION_DEF),
    E(CHAR_CMD_VIEW_64_DEF),
    E(CHAR_CMD_VIEW_65_DEF),
    E(CHAR_CMD_VIEW_66_DEF),
    E(CHAR_CMD_SERVER_PREFS_DEF),
    E(CHAR_CMD_USE_SKILL_DEF),
    E(CHAR_CMD_SYNC_POSITION_DEF),
    E(CHAR_CMD_MOVE_TO_DEF),
    E(CHAR_CMD_VIEW_71_DEF),
    E(CHAR_CMD_TRANSACT_DEF),
    E(CHAR_CMD_TRANSACT_QUOTE_DEF),
    E(CHAR_CMD_TRANSACT_REQUEST_QUOTE_DEF),
    E(CHAR_CMD_TRANSACT_QUANTITIES_DEF),
    E(CHAR_CMD_ACCOUNT_NAME_DEF),
    E(CHAR_CMD_ITEM_77_DEF),
    E(CHAR_CMD_ITEM_78_DEF),
    E(CHAR_CMD_CORE_ACTION_79_DEF),
    E(CHAR_CMD_VIEW_80_DEF),
    E(CHAR_CMD_NPC_81_DEF),
    E(CHAR_CMD_UNSENT_82_DEF),
    E(CHAR_CMD_HAIR_STYLE_DEF),
    E(CHAR_CMD_HERO_ROSTER_DEF),
    E(CHAR_CMD_TOOLTIP_85_DEF),
    E(CHAR_CMD_TITLE_SELECT_DEF),
    E(CHAR_CMD_TITLE_HIDE_DEF),
    E(CHAR_CMD_SKILL_CAPTURE_CANCEL_DEF),
    E(CHAR_CMD_SKILL_CAPTURE_DEF),
    E(CHAR_CMD_HOTKEY_ASSIGN_DEF),
    E(CHAR_CMD_HOTKEY_ASSIGN_BAR_DEF),
    E(CHAR_CMD_HOTKEY_SWAP_DEF),
    E(CHAR_CMD_HOTKEY_MOVE_DEF),
    E(CHAR_CMD_CREATION_PROFESSION_DEF),
    E(CHAR_CMD_UNSENT_95_DEF),
    E(CHAR_CMD_UNSENT_96_DEF),
    E(CHAR_CMD_VOTE_DEF),
    E(CHAR_CMD_SELECTION_DEF),
};
#undef E

const MsgSendEntry* CharCliCmdTable(uint32_t* count) {
    *count = uint32_t(std::size(s_cmds));
    return s_cmds;
}

// The sizes are worked out once, on the first call, and kept in an array indexed by message id, so
// later sends cost one lookup.
uint32_t CharCliCmdGetBytes(uint32_t msgId) {
    static const auto s_bytes = [] {
        std::array<uint16_t, 192> bytes = {};
        // The first word of a definition is its message id. Ids without an entry keep size 0,
        // which the assert below takes as unknown; ids in the table must stay below 192, the size
        // of the array.
        for (const MsgSendEntry& entry : s_cmds)
            bytes[entry.cmds[0]] =
                uint16_t(MsgDefGetMaxBytes(entry.cmds, entry.count, MSG_MAX_BUFFER_SIZE));
        return bytes;
    }();
    // The range test comes first so that an id of 192 or more is not used as an index.
    ASSERT(msgId < s_bytes.size() && s_bytes[msgId]);
    return s_bytes[msgId];
}

namespace {
// A native record being filled: every integer field takes a u32 slot, a counted array its count
// then every slot of its capacity, a text every character of its slot.
class CCharCmd {
public:
    // The id is always word 0, where Send looks for it to find the expected size.
    explicit CCharCmd(uint32_t msgId) { U32(msgId); }
    CCharCmd& U32(uint32_t value) {
        // The buffer holds 80 words, 320 bytes, and the id counts as one of them. A new command
        // with a larger record needs a larger m_words.
        ASSERT(m_count < std::size(m_words));
        m_words[m_count++] = value;
        return *this;
    }
    // Carries the bits of the float, not its rounded value: 1.0f becomes 0x3F800000. The copy
    // through memcpy avoids reading a float through an integer pointer.
    CCharCmd& F32(float value) {
        uint32_t word;
        memcpy(&word, &value, sizeof word);
        return U32(word);
    }
    // The record keeps its full length whatever the count: 2 words with a capacity of 16 write the
    // count, the 2 words and 14 zeros, 17 slots in all. The source is not read past count, so it
    // may be null when count is 0.
    CCharCmd& Words(uint32_t count, const uint32_t* words, uint32_t capacity) {
        ASSERT(count <= capacity);
        U32(count);
        for (uint32_t i = 0; i < capacity; ++i)
            U32(i < count ? words[i] : 0);
        return *this;
    }
    // Bytes are packed four to a word after the count: 3 bytes with a capacity of 16 take 1 + 4 =
    // 5 words, the unused bytes zero. The capacity must be a multiple of 4 so that it ends on a
    // whole word, and at most 256.
    CCharCmd& Bytes(uint32_t count, const uint8_t* bytes, uint32_t capacity) {
        ASSERT(count <= capacity && !(capacity & 3));
        U32(count);
        uint8_t slot[256] = {};
        ASSERT(capacity <= sizeof slot);
        // An empty list may come with a null pointer, which memcpy must not be given even for zero
        // bytes.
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
        // Two characters share a word, so the slot length must be even. A slot of 32 takes 16
        // words and holds at most 31 characters and the terminator.
        char16_t slot[128] = {};
        ASSERT(slotChars <= std::size(slot) && !(slotChars & 1));
        // A null text leaves the whole slot zero. Testing i + 1 against the slot length keeps the
        // last character zero, so a longer text is cut and still terminated.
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
        // Compares the bytes filled in with the size of the definition for word 0. A sender that
        // misses a field, adds one or uses the wrong array capacity stops here before anything is
        // sent.
        ASSERT(m_count * 4 == CharCliCmdGetBytes(m_words[0]));
        CharCliSend(m_words, m_count * 4);
    }

private:
    // Left uninitialised on purpose of length: only the first m_count words are ever sent.
    uint32_t m_words[80];
    uint32_t m_count = 0;
};
}   // namespace

// Returns 0 for a living controlled character, 1 when there is none, and a value made from the
// status bits when it is dead. The character is stored in out in all three cases, so out may be
// null or point to a dead character after a refusal.
uint32_t CharCliControlledAlive(CharCliCharacter** out) {
    CharCliCharacter* character = CharCliCtx().playerControlledChar;
    if (out)
        *out = character;
    if (!character)
        return 1;
    // With an unsigned status the shift clears the top four bits and the inversion sets them, so
    // the result cannot be 0 and be taken for success. A status of 0x10 gives ~1 = 0xFFFFFFFE.
    if (character->m_status & CHAR_STATUS_DEAD)
        return ~(character->m_status >> 4);
    return 0;
}

// Sends when the controlled character lives, else returns why not.
static uint32_t CharSendAlive(const CCharCmd& cmd, bool stopFirst = false) {
    CharCliCharacter* character;
    // The record is already filled when it gets here; on a refusal it is simply dropped, and the
    // caller receives the reason unchanged.
    if (const uint32_t refused = CharCliControlledAlive(&character))
        return refused;
    // The stop comes only after the check, so a refused command does not interrupt the character,
    // and before the send, so the character has been stopped when the command goes out.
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
    // Only the presence of a character is tested here, not whether it lives; CharSendAlive is the
    // one that refuses for the dead.
    if (stopFirst) {
        CharCliCharacter* character = CharCliCtx().playerControlledChar;
        if (!character)
            return 1;
        CharCliCharacterStop(character);
    }
    cmd.Send();
    return 0;
}

// Usable hero ids run from 1 to 37: the senders assert that an id is below this and not 0.
static constexpr uint32_t CHAR_HEROES = 38;
static constexpr uint32_t CHAR_AI_MODES = 3;
static constexpr uint32_t CHAR_VOTES = 6;
// Capacity of each item list in the trade commands. Lists take this many slots in the record even
// when shorter.
static constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
static constexpr uint32_t CHAR_GIVE_ITEMS_ROOM = 4;   // what message 50 holds

// Both arrays must hold count entries, with values[i] belonging to attributes[i]. The record
// always has 1 + 1 + 17 + 17 = 36 words, 144 bytes, since each list is sent with its own count and
// all 16 slots.
void CharCliAttribSendAll(uint32_t agent, uint32_t count, const uint32_t* attributes,
                          const uint32_t* values) {
    ASSERT_TEXT(CharCliAttribHasState(agent), "attribState");
    ASSERT(count <= 16);
    CCharCmd(CHAR_CMD_ATTRIB_SET_ALL)
        .U32(agent)
        .Words(count, attributes, 16)
        .Words(count, values, 16)
        .Send();
}

// Modes 0 to 2 pass the assert.
void CharCliSetAiMode(uint32_t agent, uint32_t mode) {
    ASSERT_TEXT(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    CCharCmd(CHAR_CMD_AI_MODE).U32(agent).U32(mode).Send();
}

void CharCliCommandTarget(uint32_t agent, uint32_t target) {
    CCharCmd(CHAR_CMD_COMMAND_TARGET).U32(agent).U32(target).Send();
}

void CharCliCommandClear(uint32_t agent) {
    CCharCmd(CHAR_CMD_COMMAND_CLEAR).U32(agent).Send();
}

void CharCliHeroSkillToggle(uint32_t agent, uint32_t hotKey) {
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CCharCmd(CHAR_CMD_HERO_SKILL_TOGGLE).U32(agent).U32(hotKey).Send();
}

// Sent only on a game map; elsewhere nothing goes out and the current map kind is returned. The
// coordinates travel as float bits, the plane as an integer.
uint32_t CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) {
    return CharSendOnMap(CCharCmd(CHAR_CMD_HERO_FLAG)
                             .U32(agent)
                             .F32(point.x)
                             .F32(point.y)
                             .U32(uint32_t(point.plane)),
                         CHAR_MAP_GAME);
}

// Same point layout as CharCliHeroFlagSet but without an agent, so the record is one word shorter.
uint32_t CharCliPartyFlagSet(const AgentPoint& point) {
    return CharSendOnMap(
        CCharCmd(CHAR_CMD_PARTY_FLAG).F32(point.x).F32(point.y).U32(uint32_t(point.plane)),
        CHAR_MAP_GAME);
}

// Builds no record itself: the hotkey code gets the context's skills and takes the request from
// there, as it does in CharCliHeroStopSkill.
void CharCliHeroUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target) {
    CharCliHotKeyHeroUse(CharCliCtx().skills, agent, hotKey, target);
}

void CharCliHeroStopSkill(uint32_t agent, uint32_t hotKey) {
    CharCliHotKeyHeroStop(CharCliCtx().skills, agent, hotKey);
}

// Adding works only in an outpost; on another map kind the command is dropped and that kind is
// returned.
uint32_t CharCliHeroAdd(uint32_t hero) {
    ASSERT_TEXT(hero < CHAR_HEROES, "hero < HEROES");
    ASSERT_TEXT(hero != 0, "hero != HERO_UNUSED");
    return CharSendOnMap(CCharCmd(CHAR_CMD_HERO_ADD).U32(hero), CHAR_MAP_OUTPOST);
}

uint32_t CharCliHeroRemove(uint32_t hero) {
    // Hero ids stop below HEROES for removing as for adding: HEROES itself names no hero.
    ASSERT_TEXT(hero < CHAR_HEROES, "hero < HEROES");
    ASSERT_TEXT(hero != 0, "hero != HERO_UNUSED");
    return CharSendOnMap(CCharCmd(CHAR_CMD_HERO_REMOVE).U32(hero), CHAR_MAP_OUTPOST);
}

// The mercenary roster gives a hero the player's look (value + 1 on the wire) or takes it away (0);
// the hero leaves the party in an outpost either way.
static void CharHeroRosterSend(uint32_t hero, uint32_t hasLook, uint32_t wireValue) {
    HeroDisable(hero);
    CharCliHeroSetLook(hero, hasLook);
    // The result is ignored: when the map is no outpost the removal is refused, yet the roster
    // command below still goes out. This call also asserts the hero id, so a bad id is caught
    // before the roster command is sent.
    CharCliHeroRemove(hero);
    CCharCmd(CHAR_CMD_HERO_ROSTER).U32(hero).U32(wireValue).Send();
}

void CharCliHeroRosterRemove(uint32_t hero) {
    CharHeroRosterSend(hero, 0, 0);
}

// The added 1 keeps 0 free for removal: value 0 is sent as 1 and value 4 as 5. The largest 32-bit
// value would wrap to 0, so it must not be passed.
void CharCliHeroRosterSet(uint32_t hero, uint32_t value) {
    CharHeroRosterSend(hero, 1, value + 1);
}

// The mask keeps the low byte in a full word, here and in the other senders that use it: 1 stays
// 1, but 0x100 becomes 0. Callers must pass values that fit.
void CharCliSendToggle30(uint32_t on) {
    CCharCmd(CHAR_CMD_OBSERVE_AUTO).U32(on & 0xFF).Send();
}

void CharCliSendAgentCall(uint32_t agent, uint32_t value) {
    CCharCmd(CHAR_CMD_AGENT_CALL).U32(agent).U32(value).Send();
}

void CharCliSendAgentCall2(uint32_t agent, uint32_t value) {
    CCharCmd(CHAR_CMD_AGENT_CALL2).U32(agent).U32(value).Send();
}

void CharCliCallTarget(uint32_t kind, uint32_t agent) {
    CCharCmd(CHAR_CMD_CALL_TARGET).U32(kind & 0xFF).U32(agent).Send();
}

void CharCliSendSkillMonitor(uint32_t agent, uint32_t value) {
    CCharCmd(CHAR_CMD_SKILL_MONITOR).U32(agent).U32(value).Send();
}

void CharCliSendWeaponBar(uint32_t agent, uint32_t a, uint32_t b) {
    CCharCmd(CHAR_CMD_WEAPON_BAR).U32(agent).U32(a).U32(b).Send();
}

// Needs a game map and a controlled character, which is stopped before the send. The map is tested
// first, so a wrong map does not stop it.
uint32_t CharCliSendCoreAction36(uint32_t agent, uint32_t value) {
    return CharSendOnMap(CCharCmd(CHAR_CMD_CORE_ACTION_36).U32(agent).U32(value & 0xFF),
                         CHAR_MAP_GAME, true);
}

uint32_t CharCliSendAction38() {
    return CharSendAlive(CCharCmd(CHAR_CMD_ACTION_38));
}

// Asks only that a controlled character exists, so this command also goes out for a dead one,
// unlike CharCliSendAction38.
uint32_t CharCliSendAction39(uint32_t value) {
    if (!CharCliCtx().playerControlledChar)
        return 1;
    CCharCmd(CHAR_CMD_ACTION_39).U32(value).Send();
    return 0;
}

// Each point is a pair of x and y, packed into one word with y in the high half and x in the low
// half.
void CharCliDrawMinimap(uint32_t a, uint32_t knotCount, const int32_t (*points)[2]) {
    ASSERT_TEXT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
                "knotCount <= arrsize(message.knotData)");
    // The entries past knotCount stay unset; Words does not read them and writes zeros in their
    // place.
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // The mask on x matters for negative values, whose sign bits would otherwise overwrite y: x =
    // -1 and y = 2 give 0x0002FFFF. Both must fit in 16 bits, as higher bits are lost.
    for (uint32_t i = 0; i < knotCount; ++i)
        knots[i] = (uint32_t(points[i][1]) << 16) | (uint32_t(points[i][0]) & 0xFFFF);
    CCharCmd(CHAR_CMD_DRAW_MINIMAP)
        .U32(a)
        .Words(knotCount, knots, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT)
        .Send();
}

// The short form of CharCliSendView42Ex, with the second field set to 1.
uint32_t CharCliSendView42(uint32_t a) {
    return CharCliSendView42Ex(a, 1);
}

uint32_t CharCliSendView42Ex(uint32_t a, uint32_t b) {
    return CharSendOnMap(CCharCmd(CHAR_CMD_VIEW_42).U32(a).U32(b & 0xFF), CHAR_MAP_GAME);
}

// Refused with 1 when there is no controlled agent or it holds no bundle. The command has no
// fields because it always concerns the controlled agent.
uint32_t CharCliDropBundle() {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || !CharCliAgentGetBundle(agent))
        return 1;
    CCharCmd(CHAR_CMD_DROP_BUNDLE).Send();
    return 0;
}

void CharCliSendView45(uint32_t value) {
    CCharCmd(CHAR_CMD_VIEW_45).U32(value).Send();
}

void CharCliSendItem46(uint32_t value) {
    CCharCmd(CHAR_CMD_ITEM_46).U32(value).Send();
}

void CharCliSendItem47(uint32_t a, uint32_t b) {
    CCharCmd(CHAR_CMD_ITEM_47).U32(a).U32(b).Send();
}

void CharCliSendWeaponSet(uint32_t set) {
    CCharCmd(CHAR_CMD_WEAPON_SET).U32(set & 0xFF).Send();
}

// The stop flag is set: a living character is halted before the command goes out, while a refusal
// leaves it moving. The other senders that pass true to CharSendAlive work the same way.
uint32_t CharCliSendCoreAction49(uint32_t agent) {
    return CharSendAlive(CCharCmd(CHAR_CMD_CORE_ACTION_49).U32(agent), true);
}

// The tighter limit of 4 decides here, as the record has room for no more; the items always take
// five words, the count and four slots. A dead or missing character refuses the command.
uint32_t CharCliSendGiveItems(uint32_t a, uint32_t b, uint32_t count, const uint32_t* items) {
    ASSERT_TEXT(count <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // The message holds four items: a longer list would be cut short without a word.
    ASSERT_TEXT(count <= CHAR_GIVE_ITEMS_ROOM, "giveItemCount <= arrsize(message.items)");
    return CharSendAlive(CCharCmd(CHAR_CMD_GIVE_ITEMS)
                             .U32(a)
                             .U32(b & 0xFF)
                             .Words(count, items, CHAR_GIVE_ITEMS_ROOM));
}

uint32_t CharCliSendGuild51(uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(CCharCmd(CHAR_CMD_GUILD_51).U32(a).U32(b & 0xFF).U32(c));
}

// The name keeps at most 31 characters and the tag at most 5; longer texts are cut without notice.
// The record has 1 + 1 + 16 + 3 = 21 words, 84 bytes.
uint32_t CharCliGuildRegister(uint32_t agent, const char16_t* name, const char16_t* tag) {
    return CharSendAlive(CCharCmd(CHAR_CMD_GUILD_REGISTER).U32(agent).Text(name, 32).Text(tag, 6));
}

// All seven values must be present. The sixth keeps 16 bits and the others 8, though each takes a
// full word, so their order in the array must match the order here.
uint32_t CharCliGuildTabard(uint32_t agent, const uint32_t values[7]) {
    return CharSendAlive(CCharCmd(CHAR_CMD_GUILD_TABARD)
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
    return CharSendAlive(CCharCmd(CHAR_CMD_CORE_ACTION_55).U32(agent).U32(value & 0xFF), true);
}

uint32_t CharCliSendDialog(uint32_t answer) {
    return CharSendAlive(CCharCmd(CHAR_CMD_DIALOG).U32(answer));
}

uint32_t CharCliSendSkillPlace(uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_SKILL_PLACE).U32(value));
}

uint32_t CharCliSendCoreAction61(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_CORE_ACTION_61).U32(agent).U32(value & 0xFF), true);
}

// Goes out without a local test of the agent, the profession or the character's state, and reports
// nothing back.
void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession) {
    CCharCmd(CHAR_CMD_SECONDARY_PROFESSION).U32(agent).U32(profession & 0xFF).Send();
}

void CharCliSendView64(uint32_t agent) {
    CCharCmd(CHAR_CMD_VIEW_64).U32(agent).Send();
}

void CharCliSendView65(uint32_t value) {
    CCharCmd(CHAR_CMD_VIEW_65).U32(value & 0xFF).Send();
}

void CharCliSendView66(uint32_t value) {
    CCharCmd(CHAR_CMD_VIEW_66).U32(value).Send();
}

// The size is asserted before the character is looked at, so oversized data is caught even when
// nothing would be sent. Without a controlled character the data is dropped silently; a caller
// that must know has to check first.
void CharCliSendServerPrefs(uint32_t bytes, const void* data) {
    ASSERT_TEXT(bytes <= CHARCLI_PREF_DATA_MAX, "bytes <= sizeof(message.data)");
    if (!CharCliCtx().playerControlledChar)
        return;
    CCharCmd(CHAR_CMD_SERVER_PREFS)
        .Bytes(bytes, static_cast<const uint8_t*>(data), CHARCLI_PREF_DATA_MAX)
        .Send();
}

void CharCliSetPrefData(uint32_t bytes, const void* data) {
    // The preference store may save before the first game context exists: without a context
    // there is no character to send for.
    if (PropGet(PROP_SLOT_CHAR))
        CharCliSendServerPrefs(bytes, data);
}

uint32_t CharCliSendView71(uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_VIEW_71).U32(value), true);
}

// True only when each quantity equals what the item holds now, so the answer depends on the
// current inventory. An empty list is true as well.
static bool CharQuantitiesWhole(uint32_t count, const uint32_t* items, const uint8_t* quantities) {
    for (uint32_t i = 0; i < count; ++i)
        if (quantities[i] != CharCliOuter().ItemCliGetQuantity(items[i]))
            return false;
    return true;
}

// Shared by CharCliTransact and CharCliTransactRequestQuote so that both lists are checked, by
// name, before a record is filled.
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
    // Quantities that cover the full stacks say nothing the item ids do not, so they are dropped
    // to allow the plain command: 5 of 5 and 3 of 3 are dropped, 4 of 5 keeps the whole array.
    if (giveQuantities && CharQuantitiesWhole(giveCount, give, giveQuantities))
        giveQuantities = nullptr;
    // The plain command has no place for quantities, so it is used only when neither side has any
    // left.
    if (!giveQuantities && !receiveQuantities)
        return CharSendAlive(CCharCmd(CHAR_CMD_TRANSACT)
                                 .U32(kind & 0xFF)
                                 .U32(a)
                                 .Words(giveCount, give, CHAR_MAX_TRANSACT_ITEM_COUNT)
                                 .U32(b)
                                 .Words(receiveCount, receive, CHAR_MAX_TRANSACT_ITEM_COUNT));
    uint8_t ones[CHAR_MAX_TRANSACT_ITEM_COUNT];
    std::fill(std::begin(ones), std::end(ones), uint8_t(1));
    return CharSendAlive(
        CCharCmd(CHAR_CMD_TRANSACT_QUANTITIES)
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
    return CharSendAlive(CCharCmd(CHAR_CMD_TRANSACT_QUOTE).U32(value & 0xFF));
}

// Carries the same two item lists as CharCliTransact with an extra flag byte after the kind, but
// no quantities. The record has 39 words whatever the counts.
uint32_t CharCliTransactRequestQuote(uint32_t kind, uint32_t flag, uint32_t a, uint32_t giveCount,
                                     const uint32_t* give, uint32_t b, uint32_t receiveCount,
                                     const uint32_t* receive) {
    CharAssertTransactCounts(giveCount, receiveCount);
    return CharSendAlive(CCharCmd(CHAR_CMD_TRANSACT_REQUEST_QUOTE)
                             .U32(kind & 0xFF)
                             .U32(flag & 0xFF)
                             .U32(a)
                             .Words(giveCount, give, CHAR_MAX_TRANSACT_ITEM_COUNT)
                             .U32(b)
                             .Words(receiveCount, receive, CHAR_MAX_TRANSACT_ITEM_COUNT));
}

// The text slot of 122 characters takes 61 words and keeps at most 121 characters; with the id and
// the value that makes 63 of the 80 words.
uint32_t CharCliSendAccountName(uint32_t value, const char16_t* text) {
    return CharSendAlive(CCharCmd(CHAR_CMD_ACCOUNT_NAME).U32(value & 0xFF).Text(text, 122));
}

// The middle value keeps 16 bits and the outer two 8. CharCliSendItem78 masks its last three
// fields the same way but puts an agent first and stops the character.
uint32_t CharCliSendItem77(uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(CCharCmd(CHAR_CMD_ITEM_77).U32(a & 0xFF).U32(b & 0xFFFF).U32(c & 0xFF));
}

uint32_t CharCliSendItem78(uint32_t agent, uint32_t a, uint32_t b, uint32_t c) {
    return CharSendAlive(
        CCharCmd(CHAR_CMD_ITEM_78).U32(agent).U32(a & 0xFF).U32(b & 0xFFFF).U32(c & 0xFF), true);
}

uint32_t CharCliSendCoreAction79(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_CORE_ACTION_79).U32(agent).U32(value & 0xFF), true);
}

uint32_t CharCliSendView80(uint32_t agent, uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_VIEW_80).U32(agent).U32(value), true);
}

uint32_t CharCliSendNpc81(uint32_t value) {
    return CharSendAlive(CCharCmd(CHAR_CMD_NPC_81).U32(value));
}

// From here to CharCliSendSelection the commands go out without asking for a living character or a
// map kind, and return nothing.
void CharCliSendHairStyle(uint32_t value) {
    CCharCmd(CHAR_CMD_HAIR_STYLE).U32(value).Send();
}

void CharCliSend85(uint32_t a, uint32_t b) {
    CCharCmd(CHAR_CMD_TOOLTIP_85).U32(a).U32(b).Send();
}

void CharCliTitleSelect(uint32_t title) {
    CCharCmd(CHAR_CMD_TITLE_SELECT).U32(title).Send();
}

void CharCliTitleHide() {
    CCharCmd(CHAR_CMD_TITLE_HIDE).Send();
}

void CharCliSkillCaptureCancel() {
    CCharCmd(CHAR_CMD_SKILL_CAPTURE_CANCEL).Send();
}

void CharCliSkillCapture(uint32_t value) {
    CCharCmd(CHAR_CMD_SKILL_CAPTURE).U32(value).Send();
}

void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) {
    CCharCmd(CHAR_CMD_CREATION_PROFESSION).U32(chapter).U32(profession).Send();
}

// Votes 0 to 5 pass the assert. The name comes first in the record and takes 16 words; the vote
// follows it.
void CharCliVote(const char16_t* name, uint32_t vote) {
    ASSERT_TEXT(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    CCharCmd(CHAR_CMD_VOTE).Text(name, 32).U32(vote).Send();
}

void CharCliSendSelection(uint32_t effectiveTarget, uint32_t manualMark) {
    CCharCmd(CHAR_CMD_SELECTION).U32(effectiveTarget).U32(manualMark).Send();
}

// ---- The records of movement and skill use ----
void CharCliSendMoveRecord(uint32_t msgId, const AgentPoint& point) {
    // The caller chooses the command, so its definition must have exactly this layout: id, x, y
    // and plane, 4 words or 16 bytes. Another size trips the assert in Send, but a different
    // layout of the same size would not.
    CCharCmd(msgId).F32(point.x).F32(point.y).U32(uint32_t(point.plane)).Send();
}

// Position and plane come first, then the two scaled floats and the move type, 7 words in all.
// Whether the character may move is left to the caller.
void CharCliSendSteerRecord(const AgentPoint& point, const float scaled[2], uint32_t moveType) {
    CCharCmd(CHAR_CMD_STEER)
        .F32(point.x)
        .F32(point.y)
        .U32(uint32_t(point.plane))
        .F32(scaled[0])
        .F32(scaled[1])
        .U32(moveType)
        .Send();
}

// The caller picks the command here too; its definition must take 5 words, 20 bytes. Only value is
// cut to its low byte, while skill, copy and target go out whole.
void CharCliSendSkillRecord(uint32_t msgId, uint32_t skill, uint32_t copy, uint32_t target,
                            uint32_t value) {
    CCharCmd(msgId).U32(skill).U32(copy).U32(target).U32(value & 0xFF).Send();
}
