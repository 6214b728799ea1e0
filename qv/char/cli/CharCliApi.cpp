// The character client's context: its life in property slot 11, reset, the controlled
// character, and the seams to the frame system, the game connection and the clients above.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/frame/Frame.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "net/msg/MsgConn.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/net/cli/GcGame.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Set at start-up by the layer above (or by a test), before the first message arrives; null
// until then stands for the stand-ins.
static const CharCliOuterProcs* s_outer;
static FCharCliBroadcast s_broadcast;
static FCharCliSend s_send;

void CharCliSetOuterProcs(const CharCliOuterProcs* procs) {
    s_outer = procs;
}

const CharCliOuterProcs& CharCliOuter() {
    return s_outer ? *s_outer : CharCliOuterStandIns();
}

void CharCliSetBroadcastProc(FCharCliBroadcast proc) {
    s_broadcast = proc;
}

void CharCliSetSendProc(FCharCliSend proc) {
    s_send = proc;
}

void CharCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

void CharCliSend(const void* record, uint32_t bytes) {
    if (s_send) {
        s_send(record, bytes);
        return;
    }
    if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

bool CharCliServerCheck(bool ok, const char* operation, const char* text) {
    if (!ok)
        LogMsg(2, "%s: %s", operation, text);
    return ok;
}

// ---- The skills facet's view of the module ----
static uint32_t CharCliSkillNow(void*) {
    return TimeGetMs();
}

static uint32_t CharCliSkillMapKind(void*) {
    return CharCliOuter().MissionCliGetMap();
}

static uint32_t CharCliSkillControlled(void*) {
    return CharCliAgentGetControlled();
}

static uint32_t CharCliSkillClientFlags(void* param) {
    return static_cast<CharCliContext*>(param)->clientFlags;
}

static void CharCliSkillBroadcast(void*, uint32_t uiMsg, const uint32_t* words, uint32_t count) {
    // The facet hands each declared record as its words. The replaced skill, a word, travels
    // in the payload itself; the others point at their words, copied so that a receiver that
    // writes through the payload cannot reach the facet.
    if (uiMsg == UI_MSG_SKILL_REPLACED && count) {
        CharCliBroadcast(uiMsg, FrameBroadcastPack<UI_MSG_SKILL_REPLACED>(words[0]));
        return;
    }
    uint32_t payload[8] = {};
    ASSERT(count <= std::size(payload));
    std::copy(words, words + count, payload);
    CharCliBroadcast(uiMsg, count ? payload : nullptr);
}

static void CharCliSkillSend(void*, const uint32_t* record, uint32_t bytes) {
    CharCliSend(record, bytes);
}

static void CharCliSkillPreloadModel(void*, uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    (void)ModelPreload(path);
}

// The agent views keep no queue of events yet, so nothing is waiting ahead of the callback.
static void CharCliSkillQueueCallback(void*, void (*fn)(void* arg), void* arg) {
    fn(arg);
}

// ---- Context ----
CharCliContext::CharCliContext() {
    characters.SetLinkOffset(LIST_LINK_OFFSET(CharCliCharacter, m_link));
    CharCliSkillHost host = {};
    host.param = this;
    host.now = CharCliSkillNow;
    host.mapKind = CharCliSkillMapKind;
    host.controlledAgent = CharCliSkillControlled;
    host.clientFlags = CharCliSkillClientFlags;
    host.broadcast = CharCliSkillBroadcast;
    host.send = CharCliSkillSend;
    host.preloadModel = CharCliSkillPreloadModel;
    host.queueCallback = CharCliSkillQueueCallback;
    skills = CharCliSkillsCreate(host);
}

CharCliContext::~CharCliContext() {
    // Character objects belong to their agents; those that outlive the context only leave it.
    characters.UnlinkAll();
    CharCliStopSounds(*this);
    CharCliSkillsDestroy(skills);
    delete acctNameData;
}

static void* CharCliPropCreate() {
    auto* context = new CharCliContext;
    // The factory runs on this context's thread, where slot 11 holds this context.
    AgentDefRegister(QV_AGENTDEF_CHAR, CharCliCharacterFactory);
    return context;
}

static void CharCliPropDestroy(void* object) {
    delete static_cast<CharCliContext*>(object);
}

void CharCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_CHAR, CharCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_CHAR, CharCliPropDestroy);
}

CharCliContext& CharCliCtx() {
    auto* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR));
    ASSERT(context);   // created with the thread's property context
    return *context;
}

void CharCliResetSyncPos() {
    CharCliCtx().syncPos = CharCliPos{};
}

void CharCliReset() {
    CharCliContext& context = CharCliCtx();
    delete context.acctNameData;
    context.acctNameData = nullptr;
    context.pools.clear();
    context.displays.clear();
    context.notices.clear();
    context.missionIds.clear();
    context.agentSet.clear();
    context.agentPairs.clear();
    context.ownName.clear();
    context.syncPos = CharCliPos{};
    context.playerTeamToken = 0;
    context.agentInfo.clear();
    context.monsterClasses.clear();
    context.players.clear();
    std::fill(std::begin(context.pendingArgs), std::end(context.pendingArgs), 0);
    context.pendingKind10 = 0;
    context.lastAgent64 = 0;
    CharCliStopSounds(context);
    CharCliSkillsReset(context.skills);
    context.chatText.clear();
    context.speechText.clear();
    for (auto& list : context.accumIntList)
        list.clear();
    context.dialogOffers.clear();
    context.requestedFiles.clear();
    context.value251[0] = context.value251[1] = 0;
    CharCliAttribReset(context.attribs);
    CharCliBuffReset(context.buffs);
    CharCliHeroReset(context.heroes);
    CharCliFacetsReset(context.facets);
}

// ---- Id-indexed arrays ----
template <typename T>
static T* CharCliGrow(std::vector<T>& array, uint32_t index, uint32_t limit, const char* operation,
                      const char* what) {
    if (index >= limit) {
        LogMsg(2, "%s: %s %u refused", operation, what, index);
        return nullptr;
    }
    if (index >= array.size())
        array.resize(size_t(index) + 1);
    return &array[index];
}

CharCliPlayer* CharCliPlayerGrow(uint32_t playerId, const char* operation) {
    return CharCliGrow(CharCliCtx().players, playerId, CHAR_PLAYER_ID_LIMIT, operation,
                       "player id");
}

CharCliAgentInfo* CharCliAgentInfoGrow(uint32_t agent, const char* operation) {
    return CharCliGrow(CharCliCtx().agentInfo, agent, CHAR_AGENT_ID_LIMIT, operation, "agent");
}

CharCliMonsterClass* CharCliMonsterClassGrow(uint32_t index, const char* operation) {
    return CharCliGrow(CharCliCtx().monsterClasses, index, CHAR_MONSTER_CLASS_LIMIT, operation,
                       "monster class");
}

CharCliAgentPools* CharCliPoolsGrow(uint32_t agent, const char* operation) {
    if (agent >= CHAR_AGENT_ID_LIMIT) {
        LogMsg(2, "%s: agent %u refused", operation, agent);
        return nullptr;
    }
    return &CharCliCtx().pools[agent];
}

// ---- The controlled character ----
uint32_t CharCliAgentGetControlled() {
    const uint32_t playerId = CharCliOuter().MissionCliGetPlayerId();
    if (!playerId)
        return 0;
    ASSERT(!(playerId & CHAR_CLASS_BASE_MASK));
    const CharCliPlayer* player = CharCliPlayerGrow(playerId, "CharCliAgentGetControlled");
    return player ? player->agent : 0;
}

CharCliCharacter* CharCliGetControlledChar() {
    return CharCliCtx().playerControlledChar;
}
