// The help guide's memory of the program run: the maps the player visited and the skills met
// lately, most recent first, which the guide's groups list as wiki links. It is a sub-context of
// the game-UI context, which creates, empties and destroys it.
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/const/Const.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

constexpr uint32_t GUIDE_SKILLS = 3433;
constexpr uint32_t TEXT_TYPE_UNKNOWN = 3;

struct CHelpGuideContext {
    HelpGuideMap maps[HELP_GUIDE_RECENT_MAPS];
    uint32_t mapCount;
    uint32_t skills[HELP_GUIDE_RECENT_SKILLS];
    uint32_t skillCount;
};

CHelpGuideContext* s_guideContext;

CHelpGuideContext& HelpGuideCtx() {
    ASSERT_TEXT(s_guideContext,
                "s_context");   // made with the game-UI context, before any window runs
    return *s_guideContext;
}

// Moves `item` to the head of a most-recent-first list of at most `capacity` entries: nothing when
// it already is the head; an entry further down moves up; a new one pushes out the last when full.
// Returns whether the list changed.
template <typename T>
bool HelpGuideMoveToHead(T* list, uint32_t* count, uint32_t capacity, const T& item,
                         bool (*same)(const T&, const T&)) {
    if (*count && same(list[0], item))
        return false;
    uint32_t at = 0;
    while (at < *count && !same(list[at], item))
        ++at;
    if (at == *count) {
        if (*count < capacity)
            ++*count;
        at = *count - 1;
    }
    for (; at > 0; --at)
        list[at] = list[at - 1];
    list[0] = item;
    return true;
}

bool HelpGuideSameMap(const HelpGuideMap& a, const HelpGuideMap& b) {
    return a.missionId == b.missionId && a.mapKind == b.mapKind;
}

bool HelpGuideSameSkill(const uint32_t& a, const uint32_t& b) {
    return a == b;
}

}   // namespace

void HelpGuideContextCreate() {
    ASSERT_TEXT(!s_guideContext, "!s_context");
    s_guideContext = new CHelpGuideContext{};
}

void HelpGuideContextDestroy() {
    delete s_guideContext;
    s_guideContext = nullptr;
}

void HelpGuideContextReset() {
    HelpGuideCtx().mapCount = 0;
    HelpGuideCtx().skillCount = 0;
}

void HelpGuideRememberMap(uint32_t missionId, uint32_t mapKind) {
    // The map id is the server's: one the tables lack is not remembered.
    if (missionId >= MISSIONS) {
        LogMsg(2, "HelpGuide: map %u is not known", missionId);
        return;
    }
    CHelpGuideContext& context = HelpGuideCtx();
    if (HelpGuideMoveToHead(context.maps, &context.mapCount, HELP_GUIDE_RECENT_MAPS,
                            HelpGuideMap{missionId, mapKind}, HelpGuideSameMap))
        FrameBroadcastSend<GM_MSG_RECENT_MAPS_CHANGED>();
}

void HelpGuideRememberSkill(uint32_t skill) {
    ASSERT_TEXT(skill < GUIDE_SKILLS, "skill < SKILLS");
    CHelpGuideContext& context = HelpGuideCtx();
    if (HelpGuideMoveToHead(context.skills, &context.skillCount, HELP_GUIDE_RECENT_SKILLS, skill,
                            HelpGuideSameSkill))
        FrameBroadcastSend<GM_MSG_RECENT_SKILLS_CHANGED>();
}

uint32_t HelpGuideGetRecentMaps(HelpGuideMap* maps, uint32_t capacity) {
    const CHelpGuideContext& context = HelpGuideCtx();
    for (uint32_t i = 0; i < context.mapCount && i < capacity; ++i)
        maps[i] = context.maps[i];
    return context.mapCount;
}

uint32_t HelpGuideGetRecentSkills(uint32_t* skills, uint32_t capacity) {
    const CHelpGuideContext& context = HelpGuideCtx();
    for (uint32_t i = 0; i < context.skillCount && i < capacity; ++i)
        skills[i] = context.skills[i];
    return context.skillCount;
}

uint32_t HelpGuideListRecentSkills(const uint32_t bar[HELP_GUIDE_BAR_SLOTS],
                                   uint32_t listed[HELP_GUIDE_LISTED_SKILLS]) {
    const CHelpGuideContext& context = HelpGuideCtx();
    uint32_t count = 0;
    for (uint32_t i = 0; i < context.skillCount && count < HELP_GUIDE_LISTED_SKILLS; ++i) {
        bool onBar = false;
        for (uint32_t slot = 0; slot < HELP_GUIDE_BAR_SLOTS; ++slot)
            onBar |= bar[slot] && bar[slot] == context.skills[i];
        if (!onBar)
            listed[count++] = context.skills[i];
    }
    return count;
}

uint32_t HelpGuideGetMapTypeTextId(uint32_t missionId, uint32_t mapType, uint32_t mapKind) {
    constexpr uint32_t NONE = 0;
    // {game map, outpost} by map type; 0 where the type has no word for that kind.
    static const uint32_t s_typeWords[][2] = {
        {70143, 70144}, {70150, 70151}, {70145, NONE},  {70146, NONE},  {NONE, 70147},
        {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},
        {NONE, 70152},  {70153, 70154}, {70150, 70151}, {NONE, 70155},  {NONE, NONE},
        {NONE, 70142},  {70140, 70141}, {NONE, NONE},   {71286, NONE},  {NONE, 77604},
        {3, NONE},
    };
    // Any kind but an outpost's reads as a game map.
    const uint32_t column = mapKind == 0 ? 1 : 0;
    const uint32_t word = mapType < std::size(s_typeWords) ? s_typeWords[mapType][column] : NONE;
    if (word != NONE)
        return word;
    LogMsg(2,
           "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
           "missionId %u and missionMap (%u)",
           missionId, mapKind);
    return TEXT_TYPE_UNKNOWN;
}
