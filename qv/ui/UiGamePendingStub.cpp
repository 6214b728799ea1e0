// Stand-ins for what the Game frame calls in screens and modules being built now or later: the
// pregame frame, the reconnect dialog, the character summary and the module calls of
// UiGamePending.h. Each records its call (Stub.h); the few that answer take their answers from
// UiGamePendingGetAnswers. They go when their owners land.
#include <cstring>

#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGamePending.h"
#include "qv/ui/UiPregame.h"
#include "qv/ui/UiReconnect.h"
#include "qv/ui/char/CharSummary.h"

// Answers the Game frame's calls with preset values and leaves a trace of many of them through
// StubRecord and StubRecordf. A caller fills the struct from UiGamePendingGetAnswers, and the
// getters read it at the time of each call. The pregame procedure answers from s_pregameState,
// which has its own setter, and UiGamePendingReset restores both. CharSummary does real work
// instead: it converts between its fields and the mission client's packed form, and Update uses
// that form to detect a change. The territory functions compute their results from fixed rules.
static UiGamePendingAnswers s_answers;
static uint32_t s_pregameState = UI_STATE_PREGAME;

// Hands out the live struct, not a copy, so a field changed through the reference counts from the
// next call on.
UiGamePendingAnswers& UiGamePendingGetAnswers() {
    return s_answers;
}

// Restores the pregame state too, which is kept outside the answers struct. Calls already recorded
// are not touched.
void UiGamePendingReset() {
    s_answers = UiGamePendingAnswers{};
    s_pregameState = UI_STATE_PREGAME;
}

// Takes effect at the next message 78 that UiPregameProc answers; nothing is sent to a frame that
// already exists.
void UiGamePendingSetPregameState(uint32_t state) {
    s_pregameState = state;
}

// ---- Screens ----
static uint32_t UiGamePendingRecordMsg(const char* proc, const FrameMsgHdr* hdr, void* payload) {
    // On creation the payload points to the create parameter, itself a pointer, hence the one
    // dereference. The record tells only whether there was a parameter: "create param" or "create
    // null".
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const void* param = payload ? *static_cast<void* const*>(payload) : nullptr;
        StubRecordf(proc, "create %s", param ? "param" : "null");
    } else if (hdr->msgId >= 70 && hdr->msgId < 0x10000000) {
        // Only ids from 70 up to 0x0FFFFFFF are recorded, as plain numbers: message 78 gives "78".
        // Other ids apart from creation leave no trace, which keeps ticks and the like out of the
        // record.
        StubRecordf(proc, "%u", hdr->msgId);
    }
    return 0;
}

// Records first, so message 78 shows in the record as well as being answered. Other ids in the 70
// to 0x0FFFFFFF range return 0 and leave `out` unwritten; creation and the rest continue to
// FrameDefProc.
uint32_t UiPregameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    UiGamePendingRecordMsg("UiPregameProc", hdr, payload);
    if (hdr->msgId == 78) {
        *static_cast<uint32_t*>(out) = s_pregameState;
        return 0;
    }
    if (hdr->msgId >= 70 && hdr->msgId < 0x10000000)
        return 0;
    return FrameDefProc(hdr, payload, out);
}

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Creation is recorded with the countdown and the text, and a null parameter gives "create 0
    // null". It returns here without FrameDefProc, while the other messages go there.
    if (hdr->msgId == FRAME_MSG_CREATE && payload) {
        const auto* param = *static_cast<const UiReconnectParams* const*>(payload);
        StubRecordf("UiReconnectProc", "create %u %s", param ? param->countdown : 0u,
                    param && param->text ? StubText(param->text).c_str() : "null");
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

// ---- Character summary ----
void CharSummary::Init() {
    appearance = 0;
    chapter = 0;
    memset(location, 0, sizeof location);
    items.SetCount(0);
    level = 0;
    mapId = 0;
    // The tag is the one field that starts from a named default instead of zero or empty, so a
    // fresh summary already encodes with it.
    tag = CHAR_SUMMARY_DEFAULT_TAG;
    isPvp = 0;
    secondary = 0;
    statsFlag = 0;
}

// Unpacks into a local struct first, so the members change only once the outcome is known.
// `outOfDate` is handed on to the unpacker and stays unwritten when `data` is null, since the test
// for null comes first.
bool CharSummary::Decode(uint32_t bytes, const uint8_t* data, uint32_t* outOfDate) {
    StubRecordf("CharSummary::Decode", "%u", bytes);
    CharSummaryData unpacked;
    if (!data || !MissionCliCharSummaryUnpack(bytes, data, &unpacked, outOfDate)) {
        // A failure clears only the location and map, the fields that say where the character is.
        // Appearance, items, level and the rest keep their former values, so the caller must go by
        // the returned false.
        memset(location, 0, sizeof location);
        mapId = 0;
        return false;
    }
    appearance = unpacked.word0;
    chapter = unpacked.nibble1;
    memcpy(location, unpacked.words, sizeof location);
    // Emptied before the loop appends, or the components of an earlier decode would stay in front
    // of the new ones.
    items.SetCount(0);
    for (uint32_t i = 0; i < unpacked.componentCount; ++i)
        items.Add({unpacked.compositeId[i], unpacked.color[i], unpacked.extra[i]});
    level = unpacked.bits5;
    mapId = unpacked.word16;
    tag = unpacked.word32;
    isPvp = unpacked.flagA;
    secondary = unpacked.nibble4;
    statsFlag = unpacked.flagB;
    return true;
}

// The inverse of Decode, field for field: a field added to one must be added to the other, and
// Update notices changes only in what is written here.
void CharSummary::Encode(TArray<uint8_t>* out) const {
    CharSummaryData data = {};
    data.word0 = appearance;
    data.nibble1 = chapter;
    memcpy(data.words, location, sizeof location);
    // The packed struct has room for CHAR_SUMMARY_COMPONENTS entries, so the count is capped to
    // keep the loop inside its arrays. Further items stay in the member list but are not packed.
    data.componentCount =
        items.Count() < CHAR_SUMMARY_COMPONENTS ? items.Count() : CHAR_SUMMARY_COMPONENTS;
    for (uint32_t i = 0; i < data.componentCount; ++i) {
        data.compositeId[i] = items[i].compositeId;
        data.color[i] = items[i].color;
        data.extra[i] = items[i].flags;
    }
    data.bits5 = level;
    data.word16 = mapId;
    data.word32 = tag;
    data.flagA = isPvp;
    data.nibble4 = secondary;
    data.flagB = statsFlag;
    MissionCliCharSummaryPack(data, out);
}

// Encodes before and after the assignment and returns whether the bytes differ, so passing the
// same values twice gives false the second time. Items beyond the cap in Encode cannot make a
// difference. newLocation must point to four words; the three item arrays are read only up to
// itemCount.
bool CharSummary::Update(uint32_t pvp, uint32_t locationValid, uint32_t map, uint32_t newTag,
                         const uint32_t newLocation[4], uint32_t newAppearance, uint32_t newChapter,
                         uint32_t itemCount, const uint32_t* compositeIds, const uint32_t* colors,
                         const uint32_t* itemFlags, uint32_t newSecondary, uint32_t newLevel,
                         uint32_t newStatsFlag) {
    StubRecordf("CharSummary::Update", "%u %u %u %u", pvp, locationValid, map, newTag);
    TArray<uint8_t> a, b;
    Encode(&a);
    isPvp = pvp;
    mapId = map;
    tag = newTag;
    memcpy(location, newLocation, sizeof location);
    appearance = newAppearance;
    chapter = newChapter;
    items.SetCount(0);
    for (uint32_t i = 0; i < itemCount; ++i)
        items.Add({compositeIds[i], colors[i], itemFlags[i]});
    secondary = newSecondary;
    level = newLevel;
    statsFlag = newStatsFlag;
    Encode(&b);
    // The sizes are compared first, so memcmp runs only when its length holds for both buffers.
    return a.Count() != b.Count() || memcmp(a.Ptr(), b.Ptr(), a.Count()) != 0;
}

// ---- Modules ----
void FriendStart() {
    StubRecord("FriendStart");
}
void FriendStop() {
    StubRecord("FriendStop");
}
void FriendSetPlayerStatus(uint32_t status) {
    StubRecordf("FriendSetPlayerStatus", "%u", status);
}

void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag) {
    StubRecordf("PartyCliTravelToMap", "%u %d %u %d %u", map, territory, district, language, flag);
}
void PartyCliTravelToLocation(const uint32_t location[4], uint32_t flag) {
    StubRecordf("PartyCliTravelToLocation", "%x %x %x %x %u", location[0], location[1], location[2],
                location[3], flag);
}
void PartyCliTravelKind2(uint32_t flag) {
    StubRecordf("PartyCliTravelKind2", "%u", flag);
}

bool MissionCliIsConnected() {
    // Either source is enough: the preset answer forces a connection, and otherwise the flag in
    // the mission client's own context decides. A false preset therefore does not hide a real
    // connection.
    return s_answers.connected || (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED) != 0;
}

uint32_t GuildCliGetGuildLevel() {
    return s_answers.guildLevel;
}
uint32_t GuildCliGetHallGuildId() {
    return s_answers.hallGuildId;
}
bool GuildCliGuildHasFlag(uint32_t, uint32_t flag) {
    // Answers for flag 4 only, the value of UI_GAME_GUILD_FLAG_NO_HALL; other flags are false
    // whatever the preset. The guild id is ignored.
    return flag == 4 && s_answers.hallGuildFlag4;
}
void GuildCliGetHallLocation(uint32_t location[4]) {
    // The size comes from the preset array because `location` is a pointer here, and its sizeof
    // would be that of a pointer.
    memcpy(location, s_answers.hallLocation, sizeof s_answers.hallLocation);
}

uint32_t CharCliGetValue123() {
    return 0;
}
uint32_t CharCliTestVisibility(uint32_t) {
    return 0;
}

bool CpsGetSummary(CpsSummary* out) {
    StubRecord("CpsGetSummary");
    // Without a preset summary `*out` is left as it was, so the caller must check the result
    // before reading it.
    if (!s_answers.hasSummary)
        return false;
    *out = s_answers.summary;
    return true;
}

uint32_t AvValidate(uint32_t) {
    return s_answers.agentValid;
}
void AvCharGetProfessions(uint32_t, uint32_t* primary, uint32_t* secondary) {
    *primary = 0;
    *secondary = 0;
}
void AvResetViews() {
    StubRecord("AvResetViews");
}
void AgSetWorldRect(const RectF&) {
    StubRecord("AgSetWorldRect");
}

uintptr_t MapCreate(const char16_t* path) {
    StubRecordf("MapCreate", "%s", StubText(path).c_str());
    return s_answers.map;
}
void MapDestroy() {
    StubRecord("MapDestroy");
}
void MapSetId(uint32_t mapId) {
    StubRecordf("MapSetId", "%u", mapId);
}
Vector3 MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up) {
    StubRecordf("MapUpdate", "%g (%g %g %g) (%g %g %g) (%g %g %g)", double(seconds), double(eye.x),
                double(eye.y), double(eye.z), double(target.x), double(target.y), double(target.z),
                double(up.x), double(up.y), double(up.z));
    // Returns the unnormalized vector from eye to target: eye (1, 2, 3) and target (4, 6, 3) give
    // (3, 4, 0).
    return {target.x - eye.x, target.y - eye.y, target.z - eye.z};
}
void MapRenderWaterReflection(float seconds) {
    StubRecordf("MapRenderWaterReflection", "%g", double(seconds));
}
uint32_t MapCollectFrameModels(float seconds) {
    StubRecordf("MapCollectFrameModels", "%g", double(seconds));
    return 0;
}

void SndStopAll(uint32_t fadeMs) {
    StubRecordf("SndStopAll", "%u", fadeMs);
}
void SndSetMusicMap(uint32_t mapId) {
    StubRecordf("SndSetMusicMap", "%u", mapId);
}
void SndSetMusicVars(uint32_t mode, uint32_t theme) {
    StubRecordf("SndSetMusicVars", "%u %u", mode, theme);
}

void GrFontFlushCaches() {
    StubRecord("GrFontFlushCaches");
}

void DownloadStartPregameWork() {
    StubRecord("DownloadStartPregameWork");
}
void UiDownloadIndicatorAllow(uint32_t allow) {
    StubRecordf("UiDownloadIndicatorAllow", "%u", allow);
}

const void* GcGetAccountData(uint32_t* bytes) {
    StubRecord("GcGetAccountData");
    *bytes = 0;
    return nullptr;
}
// Puts territories 0 to 4 into group 0 and leaves each other value as a group of its own, so 5 and
// 6 match only themselves.
static int32_t UiGamePendingTerritoryGroup(int32_t territory) {
    return territory >= 0 && territory <= 4 ? 0 : territory;
}

// Two territories fit when both lie in 0 to 6 and share a group: 1 and 3 are both group 0 and give
// true, while 5 and 2 give false. The value -2 is tested first, since the range check would refuse
// it; it is open to accounts outside territories 5 and 6.
bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory) {
    if (territory == -2)
        return accountTerritory != 5 && accountTerritory != 6;
    return accountTerritory >= 0 && accountTerritory < 7 && territory >= 0 && territory < 7 &&
           UiGamePendingTerritoryGroup(accountTerritory) == UiGamePendingTerritoryGroup(territory);
}

// Only territory 2 keeps a language, and only one from the list: language 4 stays 4 and language 1
// becomes 0. In other territories the result is 0.
int32_t TerritoryGetDistrictLanguage(int32_t territory, int32_t language) {
    static const int32_t s_kept[] = {0, 2, 3, 4, 5, 9, 10};
    if (territory == 2) {
        for (int32_t kept : s_kept) {
            if (kept == language)
                return language;
        }
    }
    return 0;
}

void ErrReportSetAccountName(const char* name) {
    StubRecordf("ErrReportSetAccountName", "%s", name);
}
