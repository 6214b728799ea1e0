// The character message tables of the game channel and their stubs. A stub reads the native
// record {u32 id, fields in definition order} and calls its worker; it always returns 1, since a
// message that the client refuses is logged and dropped, not a broken connection.
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliMsg.h"
#include "qv/char/cli/CharCliBroadcast.h"

// ---- Server to client ----

static int CharCliRecvAgentLeave(const void* record, void*) {
    // Word 0 takes the message id, so the fields start at w[1] and the array is one longer than
    // the field count. The other stubs that unpack into w follow the same numbering.
    uint32_t w[2];
    CharCliWords(record, w);
    // Ids from the limit upward are logged and dropped before they reach the worker.
    if (w[1] < CHAR_AGENT_ID_LIMIT)
        CharCliAgentLeave(w[1]);
    else
        LogMsg(2, "CharCliAgentLeave: agent %u refused", w[1]);
    return 1;
}

static int CharCliRecvMonsterClass(const void* record, void*) {
    // The struct mirrors the record, so its field order and sizes must change together with the
    // message definition.
    struct Msg {
        uint32_t id, index, w[5], w5, w7;
        char16_t name[8];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // The record has seven class words and the class data eight or more: word 6 isn't sent and is
    // filled with 0, which puts msg.w7 at index 7.
    const uint32_t data[CHAR_CLASS_DATA_WORDS] = {msg.w[0], msg.w[1], msg.w[2], msg.w[3],
                                                  msg.w[4], msg.w5,   0,        msg.w7};
    CharCliOnMonsterClass(msg.index, data, msg.name);
    return 1;
}

static int CharCliRecvMonsterComposite(const void* record, void*) {
    // The array has room for the largest message; count says how many words are meant, and both go
    // to the worker.
    struct Msg {
        uint32_t id, index, count, words[MONSTER_COMPOSITE_MAX_DWORDS];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliOnMonsterComposite(msg.index, msg.count, msg.words);
    return 1;
}

static int CharCliRecvPlayerName(const void* record, void*) {
    struct Msg {
        uint32_t id, playerId;
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliOnPlayerName(msg.playerId, msg.name);
    return 1;
}

static int CharCliRecvPlayerSet(const void* record, void*) {
    struct Msg {
        // The field named ignored isn't passed on, but it must stay in the struct, or name would
        // begin four bytes too early.
        uint32_t id, playerId, agent, appearance, a, flags, ignored;
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliOnPlayerSet(msg.playerId, msg.agent, msg.appearance, msg.a, msg.flags, msg.name);
    return 1;
}

static int CharCliRecvPlayerLeft(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliOnPlayerLeft(w[1]);
    return 1;
}

static int CharCliRecvClientFlags(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // Replaces the whole flag word; bits from an earlier message aren't merged in.
    CharCliCtx().clientFlags = w[1];
    return 1;
}

static int CharCliRecvEquipHands(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // One message fills two slots: w[2] goes to slot 0 and w[3] to slot 1 of the same agent.
    CharCliOnEquip(w[1], 0, w[2]);
    CharCliOnEquip(w[1], 1, w[3]);
    return 1;
}

static int CharCliRecvEquipAll(const void* record, void*) {
    // Two leading words, the id and the agent, then one word for each equipment slot, so slot 0 is
    // at w[2] and slot 3 at w[5].
    uint32_t w[2 + CHAR_EQUIP_SLOTS];
    CharCliWords(record, w);
    for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot)
        CharCliOnEquip(w[1], slot, w[2 + slot]);
    return 1;
}

static int CharCliRecvEquipSlot(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // The slot comes from the wire and is checked before the worker uses it. The two stubs above
    // need no such check because their slot numbers are fixed or bounded by the loop.
    if (CharCliServerCheck(w[2] < CHAR_EQUIP_SLOTS, "CharCliOnEquip",
                           "No valid case for switch variable 'prop'"))
        CharCliOnEquip(w[1], w[2], w[3]);
    return 1;
}

static int CharCliRecvAgentPair(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnAgentPair(w[1], w[2]);
    return 1;
}

static int CharCliRecvAgentName(const void* record, void*) {
    struct Msg {
        uint32_t id, agent;
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliOnAgentName(msg.agent, msg.name);
    return 1;
}

// Reinterprets the bits of a wire word as a float: 0x3F800000 becomes 1.0, whereas a cast would
// give 1065353216. The copy through memcpy avoids the undefined behaviour of reading the word
// through a float pointer.
static float CharCliFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof value);
    return value;
}

static int CharCliRecvPoolRun(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // The agent stays an integer, while the two words after it are float bits and go through
    // CharCliFloat.
    CharCliOnPoolRun(w[1], CharCliFloat(w[2]), CharCliFloat(w[3]));
    return 1;
}

static int CharCliRecvAgentValue(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // This message names no second agent, so 0 takes the place that the longer message fills with
    // its third field.
    CharCliOnAgentValue(w[1], w[2], 0, w[3]);
    return 1;
}

static int CharCliRecvAgentValueFrom(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    // Shares its worker with the shorter message; the extra field w[3] goes where that one passes
    // 0, and the value moves to w[4].
    CharCliOnAgentValue(w[1], w[2], w[3], w[4]);
    return 1;
}

static int CharCliRecvAgentFloat(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // The float counterpart of the integer value message, with 0 again for the field that this
    // form lacks.
    CharCliOnAgentFloat(w[1], w[2], 0, CharCliFloat(w[3]));
    return 1;
}

static int CharCliRecvAgentFloatFrom(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    // The value is the last word here, w[4], since w[3] holds the extra field.
    CharCliOnAgentFloat(w[1], w[2], w[3], CharCliFloat(w[4]));
    return 1;
}

// ---- Messages the character view acts on ----
static int CharCliRecvViewFloats(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // The values travel as a list of doubles, which holds a float or a 32-bit unsigned integer
    // exactly, so the view worker can take both kinds through one parameter.
    CharCliOnViewRecord(53, w[1], {CharCliFloat(w[2]), CharCliFloat(w[3])});
    return 1;
}

static int CharCliRecvViewValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The explicit conversion is needed: inside braces C++ rejects a narrowing from a non-constant
    // uint32_t to double.
    CharCliOnViewRecord(71, w[1], {double(w[2])});
    return 1;
}

static int CharCliRecvViewAt(const void* record, void*) {
    uint32_t w[8];
    CharCliWords(record, w);
    // The agent is the fourth field of this message, not the first, so w[4] is passed as the agent
    // and left out of the list, which goes on with w[5].
    CharCliOnViewRecord(160, w[4],
                        {CharCliFloat(w[1]), CharCliFloat(w[2]), double(w[3]), double(w[5]),
                         double(w[6]), double(w[7])});
    return 1;
}

static int CharCliRecvViewPlace(const void* record, void*) {
    uint32_t w[8];
    CharCliWords(record, w);
    // Here the agent comes first, and w[5] is float bits between integer words. Converting the
    // wrong word still compiles and gives a meaningless value.
    CharCliOnViewRecord(163, w[1],
                        {CharCliFloat(w[2]), CharCliFloat(w[3]), double(w[4]), CharCliFloat(w[5]),
                         double(w[6]), double(w[7])});
    return 1;
}

static int CharCliRecvViewLook(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // Goes to a setter of its own instead of the common view worker, with the three words passed
    // on as integers.
    CharCliViewSetLook(w[1], w[2], w[3]);
    return 1;
}

static int CharCliRecvViewPair(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnViewRecord(166, w[1], {double(w[2]), double(w[3])});
    return 1;
}

static int CharCliRecvAppearanceRefresh(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliOnAppearanceRefresh(w[1]);
    return 1;
}

static int CharCliRecvSound3d(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    // The first two fields are float bits and the others integers; this message carries its place
    // directly instead of naming an agent first.
    CharCliOnSound3d(CharCliFloat(w[1]), CharCliFloat(w[2]), w[3], w[4]);
    return 1;
}

static int CharCliRecvCharSound(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnCharSound(w[1], w[2]);
    return 1;
}

static int CharCliRecvStatus(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The last argument tells the worker which of the two status messages delivered the word: 1
    // here, 2 in the stub below.
    CharCliOnAgentStatus(w[1], w[2], 1);
    return 1;
}

static int CharCliRecvStatus2(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnAgentStatus(w[1], w[2], 2);
    return 1;
}

static int CharCliRecvDisplay(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnDisplay(w[1], w[2], w[3]);
    return 1;
}

static int CharCliRecvInitReporting(const void*, void*) {
    // The record is ignored; its arrival is the whole message. The lists and the sync position are
    // cleared before the UI hears of it, so receivers see the fresh state.
    CharCliContext& context = CharCliCtx();
    context.notices.clear();
    context.missionIds.clear();
    // With a zeroed reference, CharCliSyncPosition reports again at its next call unless the
    // character stands within 1 unit of the origin on plane 0.
    context.syncPos = CharCliPos{};
    CharCliUi::Send<UI_MSG_AGENT_INIT_REPORTING>();
    return 1;
}

static int CharCliRecvSecondClass(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnSecondClass(w[1], w[2]);
    return 1;
}

static int CharCliRecvGroupSet(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // Calls the group worker in the morale source, which creates the player entry if needed and
    // notifies the listed members.
    CharCliGroupSet(w[1], w[2]);
    return 1;
}

static int CharCliRecvGroupJoin(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnGroupJoin(w[1], w[2]);
    return 1;
}

static int CharCliRecvTeamToken(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // Stored straight in the context; nothing is announced from here.
    CharCliCtx().playerTeamToken = w[1];
    return 1;
}

static int CharCliRecvPlayerTitle(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnPlayerTitle(w[1], w[2]);
    return 1;
}

static int CharCliRecvAgentForget(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliOnAgentForget(w[1]);
    return 1;
}

// ---- Skill bar and skill inventory ----
// The native records of these rows are the facet's message records word for word: every field a
// u32 slot, a counted array its count then its largest number of words. A stub hands the record
// to the facet's handler of its message; the facet logs and drops what breaks the protocol.
template <typename Record, void (*Handler)(CharCliSkills*, const Record*)>
static int CharCliOnSkillMsg(const void* record, void*) {
    // The handler is a template argument, so each pairing yields a plain function with the table's
    // stub signature. The record is cast in place, not copied, so the handler must not keep the
    // pointer unless the record outlives the call.
    Handler(CharCliCtx().skills, static_cast<const Record*>(record));
    return 1;
}

// 221 carries the skill alone; the handler shares its record with 219 and 220.
static int CharCliRecvSkillRemoved(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    // A full record is built because a direct cast would make the handler's third word lie past
    // the end of this two-word message; that word is given as 0.
    const CharCliMsgSkillCopies msg = {w[0], w[1], 0};
    CharCliSkillsOnRemove(CharCliCtx().skills, &msg);
    return 1;
}

// The size is taken from the definition itself, so name must be a real array, not a pointer, and a
// longer definition needs no edit here.
#define R(name, stub) \
    { name, uint32_t(std::size(name)), stub }
// The inner parentheses keep the comma between the template arguments from splitting them into two
// macro arguments of R.
#define S(name, record, handler) R(name, (CharCliOnSkillMsg<record, handler>))
// A row ties a definition to a record type and a handler, and the cast in the stub isn't checked
// at run time, so the three must be changed together. One handler may serve several rows, as the
// two pending release messages show.
static const MsgRecvEntry s_skillMsgs[] = {
    S(CHAR_MSG_HOTKEY_TOGGLE_DEF, CharCliMsgHotKeyToggle, CharCliSkillsOnHotKeyToggle),
    S(CHAR_MSG_HOTKEY_TOGGLE_MASK_DEF, CharCliMsgHotKeyToggleMask, CharCliSkillsOnHotKeyToggleMask),
    S(CHAR_MSG_HOTKEY_ACTIVE_DEF, CharCliMsgAgentSkill, CharCliSkillsOnHotKeyActive),
    S(CHAR_MSG_HOTKEY_INACTIVE_DEF, CharCliMsgAgent, CharCliSkillsOnHotKeyInactive),
    S(CHAR_MSG_ADRENALINE_GAIN_DEF, CharCliMsgAdrenalineGain, CharCliSkillsOnAdrenalineGain),
    S(CHAR_MSG_ADRENALINE_RESET_DEF, CharCliMsgAgent, CharCliSkillsOnAdrenalineReset),
    S(CHAR_MSG_ADRENALINE_SET_DEF, CharCliMsgAgentSkillValue, CharCliSkillsOnAdrenalineSet),
    S(CHAR_MSG_ADRENALINE_USE_DEF, CharCliMsgAgentSkill, CharCliSkillsOnAdrenalineUse),
    S(CHAR_MSG_SKILL_SERVER_BITS_DEF, CharCliMsgSkillWords, CharCliSkillsOnServerBits),
    S(CHAR_MSG_SKILL_REPLACE_DEF, CharCliMsgSkillReplace, CharCliSkillsOnReplaceCopy),
    S(CHAR_MSG_HOTKEY_SET_DEF, CharCliMsgHotKeyServerSet, CharCliSkillsOnHotKeySet),
    S(CHAR_MSG_HOTKEY_BAR_DEF, CharCliMsgHotKeyServerBar, CharCliSkillsOnHotKeyBar),
    S(CHAR_MSG_SKILL_KNOWN_BITS_DEF, CharCliMsgSkillWords, CharCliSkillsOnKnownBits),
    S(CHAR_MSG_SKILL_ADD_COPIES_DEF, CharCliMsgSkillCopies, CharCliSkillsOnAddCopies),
    S(CHAR_MSG_SKILL_SET_COPIES_DEF, CharCliMsgSkillCopies, CharCliSkillsOnSetCopies),
    R(CHAR_MSG_SKILL_REMOVE_DEF, CharCliRecvSkillRemoved),
    S(CHAR_MSG_SKILL_PENDING_RELEASE_DEF, CharCliMsgAgentSkill, CharCliSkillsOnPendingRelease),
    S(CHAR_MSG_SKILL_PENDING_RELEASE2_DEF, CharCliMsgAgentSkill, CharCliSkillsOnPendingRelease),
    S(CHAR_MSG_SKILL_PENDING_ADD_DEF, CharCliMsgAgentSkill, CharCliSkillsOnPendingAdd),
    S(CHAR_MSG_SKILL_RECHARGE_START_DEF, CharCliMsgAgentSkillValue, CharCliSkillsOnRechargeStart),
    S(CHAR_MSG_SKILL_RECHARGE_DONE_DEF, CharCliMsgAgentSkill, CharCliSkillsOnRechargeDone),
    S(CHAR_MSG_SKILL_DISABLE_DEF, CharCliMsgAgentSkill, CharCliSkillsOnDisable),
    S(CHAR_MSG_SKILL_RECHARGE_TIMED_DEF, CharCliMsgRechargeTimed, CharCliSkillsOnRechargeTimed),
};
#undef S

// The definition in a row must describe the same words its stub unpacks. When a field is added,
// enlarge the stub's array or struct too, and check the indexes of the fields behind it.
static const MsgRecvEntry s_msgs[] = {
    R(CHAR_MSG_VIEW_FLOATS_DEF, CharCliRecvViewFloats),
    R(CHAR_MSG_VIEW_VALUE_DEF, CharCliRecvViewValue),
    R(CHAR_MSG_VIEW_AT_DEF, CharCliRecvViewAt),
    R(CHAR_MSG_PROJECTILE_DEF, CharCliRecvViewPlace),
    R(CHAR_MSG_VIEW_LOOK_DEF, CharCliRecvViewLook),
    R(CHAR_MSG_VIEW_PAIR_DEF, CharCliRecvViewPair),
    R(CHAR_MSG_APPEARANCE_REFRESH_DEF, CharCliRecvAppearanceRefresh),
    R(CHAR_MSG_AGENT_GONE_DEF, CharCliRecvAgentLeave),
    R(CHAR_MSG_MONSTER_CLASS_DEF, CharCliRecvMonsterClass),
    R(CHAR_MSG_MONSTER_COMPOSITE_DEF, CharCliRecvMonsterComposite),
    R(CHAR_MSG_PLAYER_NAME_DEF, CharCliRecvPlayerName),
    R(CHAR_MSG_PLAYER_SET_DEF, CharCliRecvPlayerSet),
    R(CHAR_MSG_PLAYER_LEFT_DEF, CharCliRecvPlayerLeft),
    R(CHAR_MSG_CLIENT_FLAGS_DEF, CharCliRecvClientFlags),
    R(CHAR_MSG_EQUIP_HANDS_DEF, CharCliRecvEquipHands),
    R(CHAR_MSG_EQUIP_ALL_DEF, CharCliRecvEquipAll),
    R(CHAR_MSG_EQUIP_ONE_DEF, CharCliRecvEquipSlot),
    R(CHAR_MSG_AGENT_PAIR_DEF, CharCliRecvAgentPair),
    R(CHAR_MSG_AGENT_NAME_DEF, CharCliRecvAgentName),
    R(CHAR_MSG_POOL_RUN_DEF, CharCliRecvPoolRun),
    R(CHAR_MSG_AGENT_VALUE_DEF, CharCliRecvAgentValue),
    R(CHAR_MSG_AGENT_VALUE_FROM_DEF, CharCliRecvAgentValueFrom),
    R(CHAR_MSG_AGENT_FLOAT_DEF, CharCliRecvAgentFloat),
    R(CHAR_MSG_AGENT_FLOAT_FROM_DEF, CharCliRecvAgentFloatFrom),
    R(CHAR_MSG_SOUND_AT_DEF, CharCliRecvSound3d),
    R(CHAR_MSG_SOUND_AGENT_DEF, CharCliRecvCharSound),
    R(CHAR_MSG_AGENT_STATUS_DEF, CharCliRecvStatus),
    R(CHAR_MSG_AGENT_STATUS2_DEF, CharCliRecvStatus2),
    R(CHAR_MSG_DISPLAY_DEF, CharCliRecvDisplay),
    R(CHAR_MSG_INIT_REPORTING_DEF, CharCliRecvInitReporting),
    R(CHAR_MSG_SECOND_CLASS_DEF, CharCliRecvSecondClass),
    R(CHAR_MSG_GROUP_SET_DEF, CharCliRecvGroupSet),
    R(CHAR_MSG_GROUP_JOIN_DEF, CharCliRecvGroupJoin),
    R(CHAR_MSG_TEAM_TOKEN_DEF, CharCliRecvTeamToken),
    R(CHAR_MSG_PLAYER_TITLE_DEF, CharCliRecvPlayerTitle),
    R(CHAR_MSG_AGENT_FORGET_DEF, CharCliRecvAgentForget),
};

#undef R

// Registers one facet's receive table on the game channel.
static void CharCliRegisterTable(const MsgRecvEntry* (*table)(uint32_t* count)) {
    // The table function fills count and returns the first row, so it must be called before count
    // is read.
    uint32_t count;
    const MsgRecvEntry* entries = table(&count);
    // The null pointer and the 0 before entries stand for the send table: facets registered this
    // way add receive rows and no commands.
    MsgChannelRegister(0, 0, nullptr, 0, entries, count);
}

// Call this to connect the character messages to the channel; a facet whose table function isn't
// listed here gets no rows registered by it.
void CharCliRegisterMessages() {
    uint32_t cmdCount;
    const MsgSendEntry* cmds = CharCliCmdTable(&cmdCount);
    // The command table goes in with this first call; the later ones pass no commands, so the send
    // rows are registered once.
    MsgChannelRegister(0, 0, cmds, cmdCount, s_msgs, uint32_t(std::size(s_msgs)));
    MsgChannelRegister(0, 0, nullptr, 0, s_skillMsgs, uint32_t(std::size(s_skillMsgs)));
    CharCliRegisterTable(CharCliDialogMsgTable);
    CharCliRegisterTable(CharCliChatMsgTable);
    CharCliRegisterTable(CharCliTextMsgTable);
    CharCliRegisterTable(CharCliRecordMsgTable);
    CharCliRegisterTable(CharCliAttribMsgTable);
    CharCliRegisterTable(CharCliBuffMsgTable);
    CharCliRegisterTable(CharCliHeroMsgTable);
    CharCliRegisterTable(CharCliQuestMsgTable);
    CharCliRegisterTable(CharCliStatsMsgTable);
    CharCliRegisterTable(CharCliMoraleMsgTable);
    CharCliRegisterTable(CharCliScoreMsgTable);
}
