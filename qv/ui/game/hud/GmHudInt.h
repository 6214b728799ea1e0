// qv/ui/game/hud/GmHudInt.h: the small HUD frames (labels, hints, notify texts, overlay, experience
// bar), the cinematic letterbox, the damage monitor and the help guide's lists, and the calls they
// make into the modules around them. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/frame/Frame.h"

// The HUD frames' calls into the modules around them. In the program they reach the modules;
// tests hand over a table that scripts the answers.
struct GmHudWorld {
    uint32_t (*MissionCliGetMap)();   // 1 game map, 0 outpost
    uint32_t (*MissionCliGetMapId)();
    bool (*MissionCliIsObserver)();
    bool (*MissionCliIsDeveloper)();
    uint32_t (*GmMapGetDisplayType)(uint32_t mapId);
    // The map's name text and its alliance word (0: the map has no alliance owner).
    uint32_t (*MapGetNameTextId)(uint32_t mapId);
    uint32_t (*MapGetAllianceWord)(uint32_t mapId);
    // The guild whose hall the player is in: false when it is not known; name and tag are
    // literal texts that stay valid until the next call.
    bool (*HallGuildGetNames)(const char16_t** name, const char16_t** tag);
    // The guild that holds the map for its alliance: false when there is none.
    bool (*AllianceGuildGetNames)(uint32_t mapId, const char16_t** name, const char16_t** tag);
    uint32_t (*CharCliGetStat)(uint32_t stat);
    void (*CharCliExperienceGetSkillBounds)(uint32_t experience, uint32_t* low, uint32_t* high);
    uint32_t (*CharCliAgentGetControlled)();
    bool (*CharCliSkillBarGet)(uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
    // The controlled character's status flags (0x10 dead).
    uint32_t (*AvCharGetStatus)(uint32_t agent);
    void (*CineCliRequestSkip)();
    uint32_t (*PrefGetFlag)(uint32_t pref);
    void (*PrefSetFlag)(uint32_t pref, uint32_t value);
    // The competing teams of the map: their tokens appended, the n-th party of a token (0: none),
    // and each party's name, rank and rating (0: none), territory, team colour index (0: none)
    // and 28-byte tabard (or null).
    uint32_t (*MissionCliGetMapType)();
    void (*MissionCliEnumTeamTokens)(TArray<uint32_t>* tokens);
    uint32_t (*MissionCliTeamGetPartyId)(uint32_t token, uint32_t n);
    const char16_t* (*MissionCliPartyGetName)(uint32_t party);
    uint32_t (*MissionCliPartyGetRank)(uint32_t party);
    uint32_t (*MissionCliPartyGetRating)(uint32_t party);
    int32_t (*MissionCliPartyGetTerritory)(uint32_t party);
    uint32_t (*MissionCliPartyGetTeamColor)(uint32_t party);
    const void* (*MissionCliPartyGetTabard)(uint32_t party);
    // The ARGB of a team colour index 1..7.
    void (*ConstColorGetTeamColor)(uint32_t* argb, uint32_t index);
    // What the help guide lists: the quest log's quests (iterator from 0, 0xFFFFFFFF at the end)
    // and their coded names, the quest log's missions, the names of known guilds (cursor from 0,
    // null at the end; a name may come twice), the character's professions and a map's type.
    uint32_t (*CharCliQuestEnum)(uint32_t* iterator);
    const char16_t* (*CharCliQuestGetName)(uint32_t questId);
    uint32_t (*CharCliMissionQuestEnum)(uint32_t* iterator);
    const char16_t* (*GuildCliNextName)(uint32_t* cursor);
    uint32_t (*CharCliAgentGetPrimaryProfession)(uint32_t agent);
    uint32_t (*CharCliAgentGetSecondaryProfession)(uint32_t agent);
    uint32_t (*MapGetType)(uint32_t mapId);
    void (*UiOpenUrlA)(const char* url);
};

const GmHudWorld& GmHudGetWorld();
void GmHudSetWorld(const GmHudWorld* world);   // null: the program's modules again

// Draws one skill's icon; create parameter: the skill id in the parameter word.
uint32_t GmHudSkillIconProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Labels ----
// The create record of a label frame (LabelProc).
struct LabelRecord {
    const char16_t* main;
    const char16_t* sub;
    uint32_t subStyle;
    uint32_t colour;   // ARGB of both lines
    float delay;       // seconds until the main line starts
    float hold;        // seconds from then until the label fades out
    float fade;        // seconds of each fade
};
uint32_t LabelProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Creates a label as the given child; the frame or 0.
FrameId LabelCreateChild(FrameId parent, uint32_t controlCode, const LabelRecord& record);
uint32_t LabelGetLiveCount();

// ---- Experience bar ----
// The bar's thickness: 8 % of its length, never thinner than 4 units.
Vector2 LevelProgressMeasure(float availW, float availH);
// What the bar shows for an amount of experience: {value, maximum}; a full bar (1, 1) past the
// last step. Experience outside its step's bounds is clamped into them.
void LevelProgressGetFill(uint32_t experience, uint32_t* value, uint32_t* maximum);

// ---- Match ----
// The match frame (child 0 of the view, made by MatchCreate) and its teams (child code: the
// team's token; create parameter: a float* delay in seconds before it fades in).
uint32_t MatchProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t MatchTeamProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Perf line ----
// The perf line's coded text: the last frame's triangles, the frames of the last second (the
// frame rate), the message rate in bytes a second, and the server's CPU load (a fraction) as a
// percentage with two decimals. A scratch string.
const char16_t* PerfBuildLine(uint32_t triangles, uint32_t frameRate, uint32_t messageRate,
                              float serverCpu);

// ---- Cinematic letterbox ----
// The height of one letterbox bar on a screen of w x h units.
float GmCinematicGetBarHeight(float w, float h);

// ---- Damage monitor ----
uint32_t GmDamageEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The entry frames of a monitor, in list order.
uint32_t GmDamageMonitorGetEntries(FrameId monitor, FrameId* entries, uint32_t capacity);
// An entry's {damage sum, skill id}, hit count and age.
struct GmDamageEntryState {
    uint32_t damage;
    uint32_t skill;
    uint32_t count;
    float age;
};
GmDamageEntryState GmDamageEntryGetState(FrameId entry);

// ---- Help guide ----
enum : uint32_t {
    HELP_GUIDE_RECENT_MAPS = 5,
    HELP_GUIDE_RECENT_SKILLS = 18,
    HELP_GUIDE_LISTED_SKILLS = 10,
    HELP_GUIDE_BAR_SLOTS = 8,
};
struct HelpGuideMap {
    uint32_t missionId;
    uint32_t mapKind;   // 0 outpost, 1 game map
};
// The guide's group frames answer whether any of their links has a page (out u32).
constexpr uint32_t HELP_GUIDE_GROUP_MSG_PAGES_AVAILABLE = 70;
// The recent lists, most recent first; the count is returned.
uint32_t HelpGuideGetRecentMaps(HelpGuideMap* maps, uint32_t capacity);
uint32_t HelpGuideGetRecentSkills(uint32_t* skills, uint32_t capacity);
// The skills the recent-skills group lists: those not among the bar's slots (0: empty), at most
// HELP_GUIDE_LISTED_SKILLS. Returns the count.
uint32_t HelpGuideListRecentSkills(const uint32_t bar[HELP_GUIDE_BAR_SLOTS],
                                   uint32_t listed[HELP_GUIDE_LISTED_SKILLS]);
// The word naming a map's type on its entry (text 3 when the type has none for the kind).
uint32_t HelpGuideGetMapTypeTextId(uint32_t missionId, uint32_t mapType, uint32_t mapKind);

// ---- Queue entries ----
// Whether the entry's queue shows it now; a shown entry's end: it fades out over a second and
// goes.
bool GmHudQueueEntryIsActive(FrameId entry);
void GmHudQueueEntryFadeOut(FrameId entry);
