// The mission client's context, its getters and commands, the game type table and the chapter
// masks. Main event context thread only.
#include "qv/mission/MissionCli.h"

#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "qv/lang/LangApi.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"

// ---- Context ----
MissionCliContext& MissionCliCtx() {
    auto* ctx = static_cast<MissionCliContext*>(PropGet(PROP_SLOT_MISSION));
    ASSERT(ctx);   // created with the property block, before any message or event
    return *ctx;
}

void* MissionCliContextCreate() {
    auto* ctx = new MissionCliContext{};
    // The unset value makes the chapter getters compute the masks on their first call.
    // MissionCliResetContext does not touch the four masks, so they get their starting value here.
    ctx->chapterMaskA = ctx->chapterMaskB = MISSION_CHAPTER_MASK_UNSET;
    ctx->chapterMaskC = ctx->chapterMaskD = MISSION_CHAPTER_MASK_UNSET;
    ctx->textAccum.reserve(128);
    // Set here because the reset below covers mapId and map but leaves playerMapId and playerMap
    // as they are.
    ctx->playerMapId = MISSIONS;
    ctx->playerMap = MISSION_MAPS;
    MissionCliResetContext(*ctx);   // the new context is not in its slot yet
    return ctx;
}

void MissionCliContextDestroy(void* context) {
    auto* ctx = static_cast<MissionCliContext*>(context);
    // The context owns the clock through a raw pointer, so it has to be deleted before the context
    // that holds it.
    delete ctx->clock;
    delete ctx;
}

void MissionCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_MISSION, MissionCliContextCreate);
    PropRegisterDestroyProc(PROP_SLOT_MISSION, MissionCliContextDestroy);
}

// What a map left behind goes; who the player is and what the account may do stays, as do the
// cache and the configuration, which outlive one connection.
void MissionCliResetContext(MissionCliContext& ctx) {
    // Takes the context as a parameter because MissionCliContextCreate calls it before
    // MissionCliCtx() could find one. The clock goes without a removed message, unlike in
    // MissionClockRemove.
    delete ctx.clock;
    ctx.clock = nullptr;
    ctx.characterName[0] = 0;
    ctx.download = MissionDownload{};
    // These three fields need a "none" value of their own after the plain initialisation. For
    // mission that is MISSIONS, one past the last valid id, as in the range check of
    // MissionCliCurrentRow.
    ctx.download.phase = MANIFEST_PHASE_NONE;
    ctx.download.type = MANIFEST_TYPES;
    ctx.download.mission = MISSIONS;
    ctx.sessionFlags = 0;
    ctx.district = 0xFFFFFFFF;
    ctx.districtLanguage = MISSION_LANGUAGE_NONE;
    ctx.mapId = MISSIONS;
    ctx.map = MISSION_MAPS;
    ctx.observeRequestTime = 0;
    ctx.playerFlags = 0;
    ctx.serverTimeOffset = 0;
    ctx.itemFileValue = 0;
    // Swapping with an empty temporary releases the buffer, which clear() would not promise to do.
    std::vector<char16_t>().swap(ctx.textAccum);
    ctx.tournaments = MissionTournaments{};
    ctx.feats = MissionFeats{};
    ctx.teams = MissionTeams{};
    ctx.observeTable = MissionObserveTable{};
    ctx.scores = MissionScores{};
    ctx.progressBars = MissionProgressBars{};
}

void MissionCliReset() {
    MissionCliResetContext(MissionCliCtx());
}

// ---- Game types ----
namespace {

// One map type can have a row for each rowFlag, so only the pair of rowFlag and mapType selects a
// game type.
struct MissionGameTypeRow {
    uint32_t gameType;
    uint32_t rowFlag;   // 1 serves maps that are not outposts, 0 outposts
    uint32_t mapType;
};

// Searched in this order: map type 13 appears under game types 0 and 3, and 0 wins.
const MissionGameTypeRow MissionGameTypeTable[] = {
    {5, 1, 1},  {5, 1, 0}, {5, 1, 6},  {5, 1, 7},  {5, 1, 15}, {15, 1, 19}, {0, 1, 13}, {3, 1, 5},
    {3, 1, 8},  {3, 1, 9}, {3, 1, 10}, {3, 1, 11}, {3, 1, 13}, {2, 1, 4},   {7, 1, 12}, {16, 0, 20},
    {6, 0, 16}, {6, 0, 1}, {6, 0, 0},  {6, 0, 6},  {6, 0, 7},  {4, 0, 5},   {4, 0, 8},  {4, 0, 9},
    {4, 0, 11}, {1, 0, 2}, {1, 0, 14}, {1, 0, 18}, {10, 0, 3}, {8, 0, 12},
};
// Stops the build when a row is added or lost without this count being changed with it.
static_assert(std::size(MissionGameTypeTable) == 30);

// {A low, A high, B low, B high} per chapter 1 to 5 and mask A, B, C, D.
const uint32_t MissionChapterAccessTable[5][4][4] = {
    {{0x1, 0, 0, 0}, {0x9, 0, 0, 0}, {0x100000, 0, 0, 0}, {0, 0x100, 0, 0}},
    {{0x2, 0, 0, 0}, {0x12, 0, 0, 0}, {0x200000, 0, 0, 0}, {0, 0x200, 0, 0}},
    {{0x4, 0, 0, 0}, {0x24, 0, 0, 0}, {0x400000, 0, 0, 0}, {0, 0x400, 0, 0}},
    {{0, 0, 0x20000, 0}, {0, 0, 0x20000, 0x1}, {0, 0, 0x40000, 0}, {0, 0, 0x40000, 0}},
    {{0, 0, 0, 0x2}, {0, 0, 0, 0x2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

}   // namespace

// These three types appear in the table only under game type 1 with rowFlag 0. Other types, such
// as 16, also have rowFlag 0 rows and still yield 0 here, so this is not the same test as rowFlag.
uint32_t MissionIsOutpostType(uint32_t mapType) {
    return mapType == 2 || mapType == 14 || mapType == 18 ? 1 : 0;
}

uint32_t MissionGameTypeFind(uint32_t mapType, uint32_t outpostFlag) {
    // The flag is inverted because rowFlag 1 stands for maps that are not outposts. Map type 5
    // with outpostFlag 0 looks for rowFlag 1 and finds game type 3; with outpostFlag 1 it finds
    // game type 4.
    const uint32_t rowFlag = outpostFlag == 0 ? 1 : 0;
    for (const MissionGameTypeRow& row : MissionGameTypeTable)
        if (row.rowFlag == rowFlag && row.mapType == mapType)
            return row.gameType;
    // No row fits, for example map type 2 with outpostFlag 0. Callers must check for GAME_TYPES
    // before using the result as an index.
    return GAME_TYPES;
}

uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t outpostFlag) {
    // The row is dereferenced without a check, so mapId must be one that has a row, not the
    // MISSIONS value that stands for no map.
    return MissionGameTypeFind(ConstMissionGetClientData(mapId)->type, outpostFlag);
}

// ---- Chapters ----
void MissionChapterMasksCompute(uint64_t accessA, uint64_t accessB, uint32_t out[4]) {
    // The words are in the same order as the columns of the access table: low half before high
    // half, A before B.
    const uint32_t words[4] = {uint32_t(accessA), uint32_t(accessA >> 32), uint32_t(accessB),
                               uint32_t(accessB >> 32)};
    // Holds exactly the bits that occur in the table, word by word. A new bit in the table must be
    // added here as well, or the test below masks it out and it grants nothing.
    static const uint32_t s_keep[4] = {0x70003F, 0x700, 0x60000, 0x3};
    // Bit n of a result stands for chapter n, and one shared bit is enough to grant it. With
    // accessA 0x8 and accessB 0, only the filter 0x9 of chapter 1 in mask B matches, so mask B
    // becomes 0x2 and then 0x3, while the other three stay 0. Chapter 5 has empty filters for
    // masks C and D and is never set there.
    for (uint32_t mask = 0; mask < 4; ++mask) {
        out[mask] = 0;
        for (uint32_t chapter = 1; chapter <= 5; ++chapter) {
            const uint32_t* filter = MissionChapterAccessTable[chapter - 1][mask];
            bool granted = false;
            for (uint32_t word = 0; word < 4; ++word)
                granted = granted || (words[word] & filter[word] & s_keep[word]) != 0;
            if (granted)
                out[mask] |= 1u << chapter;
        }
        // Bit 0 is free for this because chapters start at 1. A mask is therefore either 0 or has
        // bit 0 set along with at least one chapter bit.
        if (out[mask])
            out[mask] |= 1;   // any chapter at all
    }
}

// Fills all four masks in one go. The getters rely on that: each tests a single mask to learn
// whether the whole set has been computed.
void MissionCliComputeChapterAccess() {
    MissionCliContext& ctx = MissionCliCtx();
    uint32_t masks[4];
    MissionChapterMasksCompute(GcGetAccessMaskA(1), GcGetAccessMaskB(1), masks);
    ctx.chapterMaskA = masks[0];
    ctx.chapterMaskB = masks[1];
    ctx.chapterMaskC = masks[2];
    ctx.chapterMaskD = masks[3];
}

uint32_t MissionCliGetChapterAccess() {
    MissionCliContext& ctx = MissionCliCtx();
    if (ctx.chapterMaskA == MISSION_CHAPTER_MASK_UNSET)
        MissionCliComputeChapterAccess();
    // A chapter counts when either mask A or mask C grants it; the PvP getter below looks at mask
    // B alone.
    return ctx.chapterMaskA | ctx.chapterMaskC;
}

uint32_t MissionCliGetChapterAccessPvp() {
    MissionCliContext& ctx = MissionCliCtx();
    if (ctx.chapterMaskB == MISSION_CHAPTER_MASK_UNSET)
        MissionCliComputeChapterAccess();
    return ctx.chapterMaskB;
}

// The masks are a cache and do not follow later changes of the account's access. After such a
// change this has to be called, and the next getter then computes them afresh.
void MissionCliResetChapterAccess() {
    MissionCliContext& ctx = MissionCliCtx();
    ctx.chapterMaskA = ctx.chapterMaskB = MISSION_CHAPTER_MASK_UNSET;
    ctx.chapterMaskC = ctx.chapterMaskD = MISSION_CHAPTER_MASK_UNSET;
}

// ---- Map and player state ----
uint32_t MissionCliGetMap() {
    return MissionCliCtx().map;
}

uint32_t MissionCliGetMapId() {
    return MissionCliCtx().mapId;
}

// Not cleared by MissionCliReset, so it can still name a map when MissionCliGetMapId already
// returns MISSIONS.
uint32_t MissionCliGetPlayerMapId() {
    return MissionCliCtx().playerMapId;
}

uint32_t MissionCliGetDistrict() {
    return MissionCliCtx().district;
}

uint32_t MissionCliGetDistrictLanguage() {
    return MissionCliCtx().districtLanguage;
}

uint32_t MissionCliGetPlayerId() {
    return MissionCliCtx().playerId;
}

bool MissionCliIsConnected() {
    return (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED) != 0;
}

bool MissionCliIsObserver() {
    return (MissionCliCtx().playerFlags & MISSION_PLAYER_OBSERVER) != 0;
}

bool MissionCliIsDeveloper() {
    return (MissionCliCtx().playerFlags & MISSION_PLAYER_DEVELOPER) != 0;
}

bool MissionCliIsGameMaster() {
    return (MissionCliCtx().playerFlags & MISSION_PLAYER_GAME_MASTER) != 0;
}

bool MissionCliIsPvpMode() {
    return (MissionCliCtx().sessionFlags & MISSION_SESSION_PVP) != 0;
}

bool MissionCliIsEnterPending() {
    return (MissionCliCtx().sessionFlags &
            (MISSION_SESSION_ENTER_PENDING | MISSION_SESSION_REQUEST_PENDING)) != 0;
}

// The current map's constant row; null without a map (the server never names a map id past the
// table: the map messages refuse those).
static const ConstMissionClientData* MissionCliCurrentRow() {
    const uint32_t mapId = MissionCliCtx().mapId;
    // MISSIONS itself fails this test, so a freshly reset context yields null and the getters
    // below fall back to 0 or false.
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

uint32_t MissionCliGetMapType() {
    const ConstMissionClientData* row = MissionCliCurrentRow();
    // Map type 0 also occurs in the game type table, so a result of 0 does not by itself mean that
    // there is no map.
    return row ? row->type : 0;
}

uint32_t MissionCliGetMapFlags() {
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row ? row->flags : 0;
}

uint32_t MissionCliGetMapWorld() {
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row ? row->world : 0;
}

bool MissionCliIsSealedDeckMap() {
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row && row->chapter == 5;
}

bool MissionCliUseAlternateVisuals() {
    const uint32_t territory = GcGetAccountTerritory();
    return territory == 5 || territory == 6;
}

// The first two tests hold whatever MissionCliGetMap() returns. The flag and type 6 count only
// while it is MISSION_MAP_GAME: a type 6 row under another value gives false unless the territory
// test has already decided.
bool MissionCliGetChatMapRule() {
    const ConstMissionClientData* row = MissionCliCurrentRow();
    if (row && row->type == 4)
        return true;
    if (GcGetTerritory() == -2)
        return true;
    return MissionCliCtx().map == MISSION_MAP_GAME && row &&
           ((row->flags & 0x40000) != 0 || row->type == 6);
}

uint64_t MissionCliGetServerTime() {
    // Unsigned addition wraps, so a negative offset works too: -5 becomes 2^64 - 5 and the sum is
    // 5 below the local time. After a reset the offset is 0 and this is plain local time.
    return TimeGetRealTime() + uint64_t(MissionCliCtx().serverTimeOffset);
}

const uint8_t* MissionCliGetCharacterGuid() {
    return MissionCliCtx().characterGuid;
}

// Points into the context, so a later MissionCliSetCharacterName or reset changes what the caller
// sees. A reset empties the name but keeps the GUID.
const char16_t* MissionCliGetCharacterName() {
    return MissionCliCtx().characterName;
}

const char16_t* MissionCliGetPendingText() {
    return MissionCliCtx().pendingText;
}

uint32_t MissionCliGetItemFileValue() {
    return MissionCliCtx().itemFileValue;
}

void MissionCliGetEnterTarget(ExeAddr* out) {
    ASSERT(out);
    *out = MissionCliCtx().enterTarget.target;
}

void MissionCliGetResumeTarget(ExeAddr* out) {
    ASSERT(out);
    MissionResumeRecord record;
    (void)MissionCliReadResumeRecord(&record);   // zeroed when there is none
    *out = record.target;
}

bool MissionCliHasResumeRecord(const uint8_t guid[MISSION_GUID_BYTES]) {
    ASSERT(guid);
    MissionResumeRecord record;
    // The read result is tested first, so the zeroed record left when there is none is never
    // compared with the caller's GUID.
    return MissionCliReadResumeRecord(&record) &&
           memcmp(record.guid, guid, MISSION_GUID_BYTES) == 0;
}

// ---- Stored by the screens ----
void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_GUID_BYTES]) {
    ASSERT(guid);
    memcpy(MissionCliCtx().characterGuid, guid, MISSION_GUID_BYTES);
}

void MissionCliSetCharacterName(const char16_t* name) {
    ASSERT(name);
    StrCopy(MissionCliCtx().characterName, name, MISSION_NAME_CHARS);
}

void MissionCliSetPendingText(const char16_t* text) {
    ASSERT(text);
    StrCopy(MissionCliCtx().pendingText, text, MISSION_PENDING_TEXT_CHARS);
}

// ---- Languages ----
void MissionCliSendLanguages() {
    MissionCliContext& ctx = MissionCliCtx();
    const uint32_t ready = MISSION_SESSION_CONNECT_DONE | MISSION_SESSION_MAP_LOADED;
    // Both flags must be set; testing for a nonzero result would let one of them pass. A call that
    // comes too early sends nothing and is not remembered, so it must be repeated once the other
    // flag is set.
    if ((ctx.sessionFlags & ready) != ready)
        return;
    if (ctx.sessionFlags & MISSION_SESSION_PVP) {
        // In PvP mode the command goes out alone, without the player's language preferences.
        const uint32_t record[] = {MISSION_CMD_PVP_LANGUAGES};
        MissionCliSend(record, sizeof record);
        return;
    }
    uint32_t text = PrefGetValue(MISSION_PREF_VALUE_LANGUAGE);
    uint32_t voice = PrefGetValue(MISSION_PREF_VALUE_LANGUAGE_AUDIO);
    // The range is checked before the language functions are asked. A bad preference is replaced
    // by 0 rather than dropped, so the record keeps its three values. Text must be supported,
    // while voice need only be valid.
    if (text > MISSION_LANGUAGE_MAX || !LangIsSupported(text))
        text = 0;
    if (voice > MISSION_LANGUAGE_MAX || !LangIsValid(voice))
        voice = 0;
    const uint32_t record[] = {MISSION_CMD_LANGUAGES, text, voice};
    MissionCliSend(record, sizeof record);
}

static void MissionCliSendLanguage(uint32_t command, uint32_t language) {
    // An out of range language ends the call here with neither a command nor a manifest notice,
    // unlike MissionCliSendLanguages, which puts 0 in its place.
    if (language > MISSION_LANGUAGE_MAX)
        return;
    if (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED) {
        const uint32_t record[] = {command, language};
        MissionCliSend(record, sizeof record);
    }
    // Runs without a connection too: the manifest side has to learn of the change even when there
    // is no server to tell.
    MissionManifestLanguageChanged();
}

void MissionCliSetTextLanguage(uint32_t language) {
    MissionCliSendLanguage(MISSION_CMD_TEXT_LANGUAGE, language);
}

void MissionCliSetSecondLanguage(uint32_t language) {
    MissionCliSendLanguage(MISSION_CMD_SECOND_LANGUAGE, language);
}
