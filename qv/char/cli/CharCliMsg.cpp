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

#define U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define TEXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
#define U32S(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
#define POS MSG_FIELD(MSG_FIELD_WORD2, 0, 1)

// ---- Server to client ----
static const uint32_t s_msg53[] = {53, U32, U32, U32};
static const uint32_t s_msg61[] = {61, U32};
static const uint32_t s_msg71[] = {71, U32, U8};
static const uint32_t s_msg85[] = {85, U32, U32, U32, U32, U32, U32, U8, U8, TEXT(8)};
static const uint32_t s_msg86[] = {86, U32, U32S(8)};
static const uint32_t s_msg87[] = {CHAR_MSG_PLAYER_NAME, U32, TEXT(32)};
static const uint32_t s_msg88[] = {CHAR_MSG_PLAYER_SET, U32, U32, U32, U8, U32, U32, TEXT(32)};
static const uint32_t s_msg89[] = {CHAR_MSG_PLAYER_LEFT, U32};
static const uint32_t s_msg90[] = {90, U32};
static const uint32_t s_msg99[] = {99, U32, U8, U8};
static const uint32_t s_msg100[] = {100, U32, U8};
static const uint32_t s_msg103[] = {103, U32, U16, U32};
static const uint32_t s_msg104[] = {104, U32};
static const uint32_t s_msg108[] = {108, U32, U32, U32};
static const uint32_t s_msg109[] = {109, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32};
static const uint32_t s_msg110[] = {110, U32, U32, U32};
static const uint32_t s_msg146[] = {146, U32, U32};
static const uint32_t s_msg154[] = {154, U32, TEXT(32)};
static const uint32_t s_msg156[] = {156, U32, U32, U32};
static const uint32_t s_msg158[] = {CHAR_MSG_AGENT_VALUE, U32, U32, U32};
static const uint32_t s_msg159[] = {CHAR_MSG_AGENT_VALUE_FROM, U32, U32, U32, U32};
static const uint32_t s_msg160[] = {160, POS, U16, U32, U16, U8, U8};
static const uint32_t s_msg161[] = {CHAR_MSG_AGENT_FLOAT, U32, U32, U32};
static const uint32_t s_msg162[] = {CHAR_MSG_AGENT_FLOAT_FROM, U32, U32, U32, U32};
static const uint32_t s_msg163[] = {CHAR_MSG_PROJECTILE, U32, POS, U16, U32, U32, U32, U8};
static const uint32_t s_msg165[] = {165, U32, U8, U8};
static const uint32_t s_msg166[] = {166, U32, U32, U32};
static const uint32_t s_msg167[] = {CHAR_MSG_SOUND_AT, POS, U16, U32};
static const uint32_t s_msg168[] = {168, U32, U32};
static const uint32_t s_msg169[] = {169, U32, U32, U32};
static const uint32_t s_msg189[] = {189, U32};
static const uint32_t s_msg170[] = {170};
static const uint32_t s_msg173[] = {173, U32, U32};
static const uint32_t s_msg175[] = {175, U16, U8};
static const uint32_t s_msg176[] = {176, U16, U16};
static const uint32_t s_msg206[] = {206, U32, U32};
static const uint32_t s_msg207[] = {207, U32};
static const uint32_t s_msg208[] = {208, U32, U16, U32, U32};
static const uint32_t s_msg209[] = {209, U32, U16, U32};
static const uint32_t s_msg210[] = {210, U32S(128)};
static const uint32_t s_msg213[] = {213, U16, U16, U32};
static const uint32_t s_msg216[] = {216, U32, U8, U16, U32};
static const uint32_t s_msg217[] = {CHAR_MSG_HOTKEY_BAR, U32, U32S(8), U32S(8), U8};
static const uint32_t s_msg218[] = {218, U32S(128)};
static const uint32_t s_msg219[] = {219, U16, U32};
static const uint32_t s_msg220[] = {220, U16, U32};
static const uint32_t s_msg221[] = {221, U16};
static const uint32_t s_msg225[] = {CHAR_MSG_SKILL_PENDING_RELEASE, U32, U16, U32};
static const uint32_t s_msg226[] = {226, U32, U16, U32};
static const uint32_t s_msg227[] = {227, U32, U16, U32};
static const uint32_t s_msg228[] = {CHAR_MSG_SKILL_RECHARGE_START, U32, U16, U32, U32};
static const uint32_t s_msg229[] = {CHAR_MSG_SKILL_RECHARGE_DONE, U32, U16, U32};
static const uint32_t s_msg230[] = {230, U32, U16, U32};
static const uint32_t s_msg231[] = {231, U32, U16, U32, U32, U32};
static const uint32_t s_msg241[] = {CHAR_MSG_TEAM_TOKEN, U32};
static const uint32_t s_msg243[] = {243, U16, U32};
static const uint32_t s_msg239[] = {CHAR_MSG_AGENT_STATUS, U32, U32};
static const uint32_t s_msg240[] = {240, U32, U32};
static const uint32_t s_msg247[] = {247, U32};

#undef U8
#undef U16
#undef U32
#undef TEXT
#undef U32S
#undef POS

static int CharCliRecvAgentLeave(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    if (w[1] < CHAR_AGENT_ID_LIMIT)
        CharCliAgentLeave(w[1]);
    else
        LogMsg(2, "CharCliAgentLeave: agent %u refused", w[1]);
    return 1;
}

static int CharCliRecvMonsterClass(const void* record, void*) {
    struct Msg {
        uint32_t id, index, w[5], w5, w7;
        char16_t name[8];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    const uint32_t data[CHAR_CLASS_DATA_WORDS] = {msg.w[0], msg.w[1], msg.w[2], msg.w[3],
                                                  msg.w[4], msg.w5,   0,        msg.w7};
    CharCliOnMonsterClass(msg.index, data, msg.name);
    return 1;
}

static int CharCliRecvMonsterComposite(const void* record, void*) {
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
    CharCliCtx().clientFlags = w[1];
    return 1;
}

static int CharCliRecvEquipHands(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnEquip(w[1], 0, w[2]);
    CharCliOnEquip(w[1], 1, w[3]);
    return 1;
}

static int CharCliRecvEquipAll(const void* record, void*) {
    uint32_t w[2 + CHAR_EQUIP_SLOTS];
    CharCliWords(record, w);
    for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot)
        CharCliOnEquip(w[1], slot, w[2 + slot]);
    return 1;
}

static int CharCliRecvEquipSlot(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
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

static float CharCliFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof value);
    return value;
}

static int CharCliRecvPoolRun(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnPoolRun(w[1], CharCliFloat(w[2]), CharCliFloat(w[3]));
    return 1;
}

static int CharCliRecvAgentValue(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnAgentValue(w[1], w[2], 0, w[3]);
    return 1;
}

static int CharCliRecvAgentValueFrom(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    CharCliOnAgentValue(w[1], w[2], w[3], w[4]);
    return 1;
}

static int CharCliRecvAgentFloat(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnAgentFloat(w[1], w[2], 0, CharCliFloat(w[3]));
    return 1;
}

static int CharCliRecvAgentFloatFrom(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    CharCliOnAgentFloat(w[1], w[2], w[3], CharCliFloat(w[4]));
    return 1;
}

// ---- Messages the character view acts on ----
static int CharCliRecvViewFloats(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliOnViewRecord(53, w[1], {CharCliFloat(w[2]), CharCliFloat(w[3])});
    return 1;
}

static int CharCliRecvViewValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliOnViewRecord(71, w[1], {double(w[2])});
    return 1;
}

static int CharCliRecvViewAt(const void* record, void*) {
    uint32_t w[8];
    CharCliWords(record, w);
    CharCliOnViewRecord(160, w[4],
                        {CharCliFloat(w[1]), CharCliFloat(w[2]), double(w[3]), double(w[5]),
                         double(w[6]), double(w[7])});
    return 1;
}

static int CharCliRecvViewPlace(const void* record, void*) {
    uint32_t w[8];
    CharCliWords(record, w);
    CharCliOnViewRecord(163, w[1],
                        {CharCliFloat(w[2]), CharCliFloat(w[3]), double(w[4]), CharCliFloat(w[5]),
                         double(w[6]), double(w[7])});
    return 1;
}

static int CharCliRecvViewLook(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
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
    CharCliContext& context = CharCliCtx();
    context.notices.clear();
    context.missionIds.clear();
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
    Handler(CharCliCtx().skills, static_cast<const Record*>(record));
    return 1;
}

// 221 carries the skill alone; the handler shares its record with 219 and 220.
static int CharCliRecvSkillRemoved(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    const CharCliMsgSkillCopies msg = {w[0], w[1], 0};
    CharCliSkillsOnRemove(CharCliCtx().skills, &msg);
    return 1;
}

#define R(name, stub) \
    { name, uint32_t(std::size(name)), stub }
#define S(name, record, handler) R(name, (CharCliOnSkillMsg<record, handler>))
static const MsgRecvEntry s_skillMsgs[] = {
    S(s_msg99, CharCliMsgHotKeyToggle, CharCliSkillsOnHotKeyToggle),
    S(s_msg100, CharCliMsgHotKeyToggleMask, CharCliSkillsOnHotKeyToggleMask),
    S(s_msg103, CharCliMsgAgentSkill, CharCliSkillsOnHotKeyActive),
    S(s_msg104, CharCliMsgAgent, CharCliSkillsOnHotKeyInactive),
    S(s_msg206, CharCliMsgAdrenalineGain, CharCliSkillsOnAdrenalineGain),
    S(s_msg207, CharCliMsgAgent, CharCliSkillsOnAdrenalineReset),
    S(s_msg208, CharCliMsgAgentSkillValue, CharCliSkillsOnAdrenalineSet),
    S(s_msg209, CharCliMsgAgentSkill, CharCliSkillsOnAdrenalineUse),
    S(s_msg210, CharCliMsgSkillWords, CharCliSkillsOnServerBits),
    S(s_msg213, CharCliMsgSkillReplace, CharCliSkillsOnReplaceCopy),
    S(s_msg216, CharCliMsgHotKeyServerSet, CharCliSkillsOnHotKeySet),
    S(s_msg217, CharCliMsgHotKeyServerBar, CharCliSkillsOnHotKeyBar),
    S(s_msg218, CharCliMsgSkillWords, CharCliSkillsOnKnownBits),
    S(s_msg219, CharCliMsgSkillCopies, CharCliSkillsOnAddCopies),
    S(s_msg220, CharCliMsgSkillCopies, CharCliSkillsOnSetCopies),
    R(s_msg221, CharCliRecvSkillRemoved),
    S(s_msg225, CharCliMsgAgentSkill, CharCliSkillsOnPendingRelease),
    S(s_msg226, CharCliMsgAgentSkill, CharCliSkillsOnPendingRelease),
    S(s_msg227, CharCliMsgAgentSkill, CharCliSkillsOnPendingAdd),
    S(s_msg228, CharCliMsgAgentSkillValue, CharCliSkillsOnRechargeStart),
    S(s_msg229, CharCliMsgAgentSkill, CharCliSkillsOnRechargeDone),
    S(s_msg230, CharCliMsgAgentSkill, CharCliSkillsOnDisable),
    S(s_msg231, CharCliMsgRechargeTimed, CharCliSkillsOnRechargeTimed),
};
#undef S

static const MsgRecvEntry s_msgs[] = {
    R(s_msg53, CharCliRecvViewFloats),
    R(s_msg71, CharCliRecvViewValue),
    R(s_msg160, CharCliRecvViewAt),
    R(s_msg163, CharCliRecvViewPlace),
    R(s_msg165, CharCliRecvViewLook),
    R(s_msg166, CharCliRecvViewPair),
    R(s_msg189, CharCliRecvAppearanceRefresh),
    R(s_msg61, CharCliRecvAgentLeave),
    R(s_msg85, CharCliRecvMonsterClass),
    R(s_msg86, CharCliRecvMonsterComposite),
    R(s_msg87, CharCliRecvPlayerName),
    R(s_msg88, CharCliRecvPlayerSet),
    R(s_msg89, CharCliRecvPlayerLeft),
    R(s_msg90, CharCliRecvClientFlags),
    R(s_msg108, CharCliRecvEquipHands),
    R(s_msg109, CharCliRecvEquipAll),
    R(s_msg110, CharCliRecvEquipSlot),
    R(s_msg146, CharCliRecvAgentPair),
    R(s_msg154, CharCliRecvAgentName),
    R(s_msg156, CharCliRecvPoolRun),
    R(s_msg158, CharCliRecvAgentValue),
    R(s_msg159, CharCliRecvAgentValueFrom),
    R(s_msg161, CharCliRecvAgentFloat),
    R(s_msg162, CharCliRecvAgentFloatFrom),
    R(s_msg167, CharCliRecvSound3d),
    R(s_msg168, CharCliRecvCharSound),
    R(s_msg239, CharCliRecvStatus),
    R(s_msg240, CharCliRecvStatus2),
    R(s_msg169, CharCliRecvDisplay),
    R(s_msg170, CharCliRecvInitReporting),
    R(s_msg173, CharCliRecvSecondClass),
    R(s_msg175, CharCliRecvGroupSet),
    R(s_msg176, CharCliRecvGroupJoin),
    R(s_msg241, CharCliRecvTeamToken),
    R(s_msg243, CharCliRecvPlayerTitle),
    R(s_msg247, CharCliRecvAgentForget),
};

#undef R

// Registers one facet's receive table on the game channel.
static void CharCliRegisterTable(const MsgRecvEntry* (*table)(uint32_t* count)) {
    uint32_t count;
    const MsgRecvEntry* entries = table(&count);
    MsgChannelRegister(0, 0, nullptr, 0, entries, count);
}

void CharCliRegisterMessages() {
    uint32_t cmdCount;
    const MsgSendEntry* cmds = CharCliCmdTable(&cmdCount);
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
