// The game-UI context, which outlives the game view, and the plain calls through which the UI
// shell and the other windows reach the game UI.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/autotourn/AtnWnd.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/guild/GuildWnd.h"
#include "qv/ui/game/observe/ObWnd.h"

// Owns the one GmContext and forwards calls to the camera, skill icon, preference and watching
// code. The pointer is null outside the span from GmContextCreate to GmContextDestroy, and
// GmContextGet asserts that it is set. Creation and an account change both go through
// GmContextReset, so they share one set of defaults. The autotournament, guild, help guide and
// observer contexts are created, reset and destroyed along with it. The remaining functions keep
// no state here and compute their answers from the map, item, party and agent data.
static GmContext* s_context;

// Equals the length of GmContext::heroCommanderSlot, so there can be one record per commander
// slot.
static constexpr uint32_t GM_HERO_COMMANDERS = 7;

static void GmContextReset() {
    ASSERT(s_context);
    GmContext& context = *s_context;
    for (uint32_t& word : context.deckBuilderWords)
        word = 0;
    context.heroCommanders.SetCount(0);
    for (uint32_t& slot : context.heroCommanderSlot)
        slot = 0;
    // 1.0 is the low end of the zoom range.
    context.mapZoom = 1.0f;
    context.partyBattleKind = 11;
    context.outpostName.SetCount(0);
    // The terminator is added back at once, so a reader that takes the array as a string finds an
    // empty one and not an array without elements.
    context.outpostName.Add(0);
    context.townName.SetCount(0);
    context.townName.Add(0);
    context.partySearchTab = 0;
}

void GmContextCreate() {
    ASSERT(!s_context);
    s_context = new GmContext{};
    s_context->heroCommanders.SetCount(GM_HERO_COMMANDERS, 0);
    // Has to follow the assignment of s_context, which the reset asserts. It also drops the record
    // count back to 0, so no caller sees seven zeroed records as heroes.
    GmContextReset();
    AtnContextCreate();
    GuildContextCreate();
    HelpGuideContextCreate();
    ObContextCreate();
}

void GmContextDestroy() {
    AtnContextDestroy();
    GuildContextDestroy();
    HelpGuideContextDestroy();
    ObContextDestroy();
    delete s_context;
    // Clearing the pointer lets GmContextCreate run again and makes a late GmContextGet assert
    // instead of returning freed memory.
    s_context = nullptr;
}

// Resets in place and does not reallocate, so a pointer from GmContextGet stays valid across an
// account change, though the values behind it do not.
void GmContextUpdate() {
    AtnContextReset();
    GuildContextReset();
    HelpGuideContextReset();
    ObContextReset();
    GmSkillListResetAll();
    ASSERT(s_context);
    GmContextReset();
}

GmContext* GmContextGet() {
    ASSERT(s_context);
    return s_context;
}

// ---- Icon cache and camera settings ----

void GmSkillIconCacheAcquire() {
    SkillImageAcquireIconCache();
}

void GmSkillIconCachePreload(uint32_t count, const uint32_t* fileIds) {
    SkillImagePreloadIcons(count, fileIds);
}

void GmSkillIconCacheTrim() {
    SkillImageTrimIconCache();
}

void GmSkillIconCacheRelease() {
    SkillImageReleaseIconCache();
}

void GmCameraSetFov(float degrees) {
    GmCamSetFov(degrees);
}

void GmCameraSetRotationSpeed(float factor) {
    GmCamSetRotationSpeed(factor);
}

void GmCameraGetOrbitPose(const float ground[2], float yaw, Vector3* eye, Vector3* target) {
    // The array must hold two readable floats; they are passed on as one ground point.
    GmCamGetOrbitPose({ground[0], ground[1]}, yaw, eye, target);
}

// ---- Value mappings, maps, texts, items ----

void GmPrefGetValueMapping(uint32_t pref, const PrefValueMapping** table, uint32_t* count) {
    *table = nullptr;
    *count = 0;
    // The tables live with the preferences' own definitions, which name this as their mapping.
    if (pref == 0 || (pref >= 16 && pref <= 18))
        PrefGetValueInfo(pref)->getMappingProc(pref, table, count);
}

// A bit beyond the array reads as clear. Bit 117 is word 3, bit 21, so it needs at least four
// words; the size test comes first and guards the index.
static bool GmBitTest(const std::vector<uint32_t>& bits, uint32_t bit) {
    return bit / 32 < bits.size() && (bits[bit / 32] >> (bit % 32) & 1);
}

// Answers 10 while a map's condition is unmet. The alliance map is decided by bits alone, before
// any row is read; other maps fall back to the type in their row.
uint32_t GmMapGetDisplayType(uint32_t mapId) {
    constexpr uint32_t MAP_ALLIANCE = 38;
    if (mapId == MAP_ALLIANCE) {
        // An array of three words or fewer holds none of the bits.
        const std::vector<uint32_t>& first = CharCliGetMapBits();
        const std::vector<uint32_t>& second = CharCliGetMapBitsAlt();
        // Each of the three bits may come from either array: 116 and 117 in the first with 118 in
        // the second gives 5, but 118 in neither gives 10.
        for (uint32_t bit = 116; bit <= 118; ++bit)
            if (!GmBitTest(first, bit) && !GmBitTest(second, bit))
                return 10;
        return 5;
    }
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    constexpr uint32_t QUEST_NONE = 1440;
    // All the conditions must hold for 10: world 4 or 5, flag 0x100, no map bits, and a quest that
    // is named but not done. The comparison with QUEST_NONE comes before the bit test, so a map
    // without a quest keeps its own type.
    if ((row->world == 4 || row->world == 5) && (row->flags & 0x100) &&
        CharCliMapTestBits(mapId) == 0 && row->value15 != QUEST_NONE &&
        !GmBitTest(CharCliGetQuestDoneBits(), row->value15))
        return 10;
    return row->type;
}

float GmTextGetDisplayTime(const char16_t* text) {
    ASSERT_TEXT(text, "text");
    uint32_t length = 0;
    while (text[length])
        ++length;
    // One second plus 0.075 for each char16_t before the terminator: 20 of them give 2.5 seconds,
    // and an empty text gives 1.
    return 1.0f + 0.075f * float(length);
}

uint32_t GmItemTypeGetUpgradeTextId(uint32_t itemType, uint32_t upgradeFlags) {
    // Tested before the table, so this flag decides for every item type, listed or not.
    if (upgradeFlags & 0x4000000)
        return 39906;
    struct Row {
        uint32_t type;
        uint32_t first;   // 0: the first flag is not tested
        uint32_t second;
        uint32_t neither;
    };
    // Each type appears once, so the order of the rows does not affect the result.
    static constexpr Row ROWS[] = {
        {0, 53717, 8629, 8629},
        {4, 53717, 8629, 8629},
        {7, 53717, 8629, 8629},
        {13, 53717, 8629, 8629},
        {16, 53717, 8629, 8629},
        {19, 53717, 8629, 8629},
        {2, 8624, 8636, CONST_TEXT_NONE},
        {5, 8625, 8637, CONST_TEXT_NONE},
        {12, 0, 39659, CONST_TEXT_NONE},
        {15, 8626, 8638, CONST_TEXT_NONE},
        {22, 0, 39660, CONST_TEXT_NONE},
        {24, 0, 39661, CONST_TEXT_NONE},
        {26, 8627, 8639, CONST_TEXT_NONE},
        {27, 8628, 8640, CONST_TEXT_NONE},
        {32, 21694, 21697, CONST_TEXT_NONE},
        {35, 39535, 39539, CONST_TEXT_NONE},
        {36, 39536, 39540, CONST_TEXT_NONE},
    };
    for (const Row& row : ROWS) {
        if (row.type != itemType)
            continue;
        // Flag 0x10000 wins over 0x100000: type 2 with both gives 8624. Type 12 has first 0, so
        // with both it goes on to 39659.
        if (row.first && (upgradeFlags & 0x10000))
            return row.first;
        return (upgradeFlags & 0x100000) ? row.second : row.neither;
    }
    return CONST_TEXT_NONE;
}

// ---- Watching ----

static bool GmIsDead(uint32_t agent) {
    AvCharStat stat;
    AvCharGetStat(agent, &stat);
    return stat.status & 0x10;
}

static bool GmLocalCharacterDead() {
    // A player without an agent, or an agent without a valid view, counts as not dead, and its
    // status is never read.
    const uint32_t agent = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    return agent && AvValidate(agent) && GmIsDead(agent);
}

// The answer is settled in order: no agent, observer, player's agent, any other agent. Players are
// compared by player id, the rest with the controlled agent, and party members become watchable
// only once the own character is dead.
uint32_t GmAgentIsWatchable(uint32_t agent) {
    if (!agent)
        return 0;
    if (MissionCliIsObserver())
        return 1;
    if (const uint32_t player = AvCharGetPlayerId(agent)) {
        if (player == MissionCliGetPlayerId())
            return 1;
        return GmLocalCharacterDead() && PartyCliFindPlayer(0, player, nullptr);
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled || !AvValidate(controlled))
        return 0;
    if (agent == controlled)
        return 1;
    return GmIsDead(controlled) && PartyCliFindMemberByAgent(0, agent);
}

// Applies the same rule as GmAgentIsWatchable from a player id, so the watched player needs no
// agent.
uint32_t GmPlayerIsWatchable(uint32_t player) {
    if (!player)
        return 0;
    if (MissionCliIsObserver() || player == MissionCliGetPlayerId())
        return 1;
    return GmLocalCharacterDead() && PartyCliFindPlayer(0, player, nullptr);
}
