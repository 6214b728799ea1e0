// qv/ui/game/hud/GmHudInt.h: the small HUD frames (labels, hints, notify texts, overlay, experience
// bar), the cinematic letterbox, the damage monitor and the help guide's lists. They reach the
// modules around them through those modules' interfaces. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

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
