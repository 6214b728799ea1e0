// qv/ui/UiGameStub.h: what the Game frame and the root frame call in modules that do not offer it
// yet. Each one has a recording stand-in in UiGameStub.cpp until its module offers it. Main event
// context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"

// ---- Party travel ----
void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag);
void PartyCliTravelToLocation(const uint32_t location[4], uint32_t flag);
void PartyCliTravelKind2(uint32_t flag);

// ---- Mission client ----
bool MissionCliIsConnected();

// ---- Guild client ----
uint32_t GuildCliGetGuildLevel();
uint32_t GuildCliGetHallGuildId();
bool GuildCliGuildHasFlag(uint32_t guildId, uint32_t flag);
void GuildCliGetHallLocation(uint32_t location[4]);

// ---- Character client ----
uint32_t CharCliGetValue123();
uint32_t CharCliTestVisibility(uint32_t bit);

// ---- Composition: the controlled player's appearance summary ----
constexpr uint32_t CPS_SUMMARY_COMPONENTS = 5;
struct CpsSummary {
    uint32_t appearance;
    uint32_t count;   // at most CPS_SUMMARY_COMPONENTS
    uint32_t compositeIds[CPS_SUMMARY_COMPONENTS];
    uint32_t dyes[CPS_SUMMARY_COMPONENTS];
    uint32_t materials[CPS_SUMMARY_COMPONENTS];
};
// False when there is no controlled player.
bool CpsGetSummary(CpsSummary* out);

// ---- Agents and agent views ----
uint32_t AvValidate(uint32_t agent);
void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);
void AvResetViews();
void AgSetWorldRect(const RectF& rect);

// ---- Map ----
uintptr_t MapCreate(const char16_t* path);
void MapDestroy();
void MapSetId(uint32_t mapId);
// Returns the view direction.
Vector3 MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up);
void MapRenderWaterReflection(float seconds);
// The number of map models collected for this frame.
uint32_t MapCollectFrameModels(float seconds);

// ---- Sound ----
void SndSetMusicMap(uint32_t mapId);
void SndSetMusicVars(uint32_t mode, uint32_t theme);

// ---- Renderer ----
void GrFontFlushCaches();

// ---- The options window, the root's child 0 ----
uint32_t UiOptionsProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Screenshots: the root frame's key prepares one, the next drawn frame takes it ----
void UiScreenshotBegin(uint32_t withInterface);
void UiScreenshotTake();

// ---- Downloads and the download indicator ----
void UiDownloadIndicatorAllow(uint32_t allow);

// ---- Network client and preferences ----
// The account's data blob; null and 0 bytes when there is none.
const void* GcGetAccountData(uint32_t* bytes);
// Territories 0 to 4 share districts, 5 and 6 keep their own; the international ones (-2) take
// everyone but 5 and 6.
bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory);
// Territory 2 keeps languages 0, 2, 3, 4, 5, 9 and 10; everything else goes to language 0.
int32_t TerritoryGetDistrictLanguage(int32_t territory, int32_t language);

// ---- Crash report ----
void ErrReportSetAccountName(const char* name);

// ---- Test control of the stand-ins ----
// The stand-ins' answers.
struct UiGamePendingAnswers {
    bool connected = false;
    bool hasSummary = false;
    CpsSummary summary = {};
    uint32_t agentValid = 0;
    uint32_t guildLevel = 0;
    uint32_t hallGuildId = 0;
    bool hallGuildFlag4 = false;
    uint32_t hallLocation[4] = {};
    uintptr_t map = 1;   // what MapCreate returns
};
UiGamePendingAnswers& UiGamePendingGetAnswers();
void UiGamePendingReset();
