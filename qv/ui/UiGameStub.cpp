// Stand-ins for the module calls of UiGameStub.h that their modules do not offer yet. Each records
// its call (Stub.h); the few that answer take their answers from UiGamePendingGetAnswers. Each goes
// when its module offers the call.
#include <cstring>

#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGameStub.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

// Supplies fixed or preset answers to the Game frame's module calls and records many of them as
// text in the order they come. The getters read s_answers at each call, so a change made through
// UiGamePendingGetAnswers shows at once and lasts until UiGamePendingReset. The territory
// functions and MapUpdate work their results out from their arguments. The options window stands
// apart from this: it is a working frame procedure that builds a text child and keeps itself
// centred.
static UiGamePendingAnswers s_answers;

UiGamePendingAnswers& UiGamePendingGetAnswers() {
    return s_answers;
}

// Puts back the struct's own default answers. A reference taken earlier stays valid, since the
// same object is assigned to.
void UiGamePendingReset() {
    s_answers = UiGamePendingAnswers{};
}

// ---- Modules ----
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
    // True from the preset or from the mission client's own flag, so clearing the preset alone
    // does not make a connected client look disconnected.
    return s_answers.connected || (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED) != 0;
}

uint32_t GuildCliGetGuildLevel() {
    return s_answers.guildLevel;
}
uint32_t GuildCliGetHallGuildId() {
    return s_answers.hallGuildId;
}
bool GuildCliGuildHasFlag(uint32_t, uint32_t flag) {
    // Only flag 4 can be true, and only when preset; the guild id plays no part.
    return flag == 4 && s_answers.hallGuildFlag4;
}
void GuildCliGetHallLocation(uint32_t location[4]) {
    // `location` is a pointer inside the function, so the size is taken from the preset array. The
    // caller must provide room for four words.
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
    // `*out` is written only when a summary is preset; on false the caller's struct keeps its old
    // content.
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
    // The view direction is computed, not preset: target minus eye, without normalizing. The up
    // vector only goes into the record.
    return {target.x - eye.x, target.y - eye.y, target.z - eye.z};
}
void MapRenderWaterReflection(float seconds) {
    StubRecordf("MapRenderWaterReflection", "%g", double(seconds));
}
uint32_t MapCollectFrameModels(float seconds) {
    StubRecordf("MapCollectFrameModels", "%g", double(seconds));
    return 0;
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

// The options window says inside itself that it is not available yet, in the middle of the
// screen; its close button, the cancel key and its own key close it.
static constexpr uint32_t UI_OPTIONS_STUB_TEXT = 0;
// Used for the first rectangle, for the centring and for each later rectangle, so the window keeps
// one size and the offsets stay right when this changes.
static constexpr Vector2 UI_OPTIONS_STUB_SIZE = {360, 120};
uint32_t UiOptionsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecordf("UiOptionsProc", "create %x", FrameTestStyles(frame, ~0u));
        const Vector2 pos = {0, 0};
        // The corner at 0, 0 is provisional; the position is worked out in the FRAME_MSG_MOVED
        // branch, which gets the parent's size.
        FrameSetRect(frame, &pos, &UI_OPTIONS_STUB_SIZE);
        const FrameId text = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_OPTIONS_STUB_TEXT,
                                         UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(text, TextEncode(UI_STRING_NOT_AVAILABLE));
    } else if (hdr->msgId == FRAME_MSG_MOVED) {
        // Kept in the middle of whatever the screen's size is.
        const auto* moved = static_cast<const FrameMsgMoved*>(payload);
        // Half of the space left over on each axis: a parent of 1280 by 720 gives (460, 300). A
        // parent smaller than the window gives negative offsets, so it sticks out evenly on both
        // sides.
        const Vector2 pos = {(moved->parentW - UI_OPTIONS_STUB_SIZE.x) / 2,
                             (moved->parentH - UI_OPTIONS_STUB_SIZE.y) / 2};
        // Sets the rectangle only when the position differs, so a window already in the middle is
        // not moved again by its own move message.
        if (pos.x != moved->x || pos.y != moved->y)
            FrameSetRect(frame, &pos, &UI_OPTIONS_STUB_SIZE);
    }
    // Creation and moves come here as well, after their own steps, so the default handling runs
    // for each message.
    return FrameDefProc(hdr, payload, out);
}

void UiScreenshotBegin(uint32_t withInterface) {
    StubRecordf("UiScreenshotBegin", "%u", withInterface);
}
void UiScreenshotTake() {
    StubRecord("UiScreenshotTake");
}

void UiDownloadIndicatorAllow(uint32_t allow) {
    StubRecordf("UiDownloadIndicatorAllow", "%u", allow);
}

// Reports no account data: a null pointer together with a size of 0, so a caller that goes by the
// size reads nothing.
const void* GcGetAccountData(uint32_t* bytes) {
    StubRecord("GcGetAccountData");
    *bytes = 0;
    return nullptr;
}
// Territories 0 to 4 count as one group, numbered 0; other values are returned unchanged and so
// match only themselves.
static int32_t UiGamePendingTerritoryGroup(int32_t territory) {
    return territory >= 0 && territory <= 4 ? 0 : territory;
}

// Handles -2 before the range check, which would otherwise refuse it: account territory 5 or 6
// gives false, others true. For real territories both must lie in 0 to 6 and fall into one group,
// so 0 and 4 give true and 6 and 4 give false.
bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory) {
    if (territory == -2)
        return accountTerritory != 5 && accountTerritory != 6;
    return accountTerritory >= 0 && accountTerritory < 7 && territory >= 0 && territory < 7 &&
           UiGamePendingTerritoryGroup(accountTerritory) == UiGamePendingTerritoryGroup(territory);
}

// Outside territory 2 the language is dropped to 0. Inside it, a listed language is kept, such as
// 9, and one that is not listed, such as 6, becomes 0 too.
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
