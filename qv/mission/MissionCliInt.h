// qv/mission/MissionCliInt.h: the mission client's context and the internals its units share.
// Private to qv/mission (and its tests). Main event context thread only.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"
#include "engine/event/Event.h"
#include "qv/mission/MissionCli.h"

// sessionFlags
enum : uint32_t {
    MISSION_SESSION_PVP = 0x1,
    MISSION_SESSION_CONNECT_CANCELLED = 0x2,
    MISSION_SESSION_ENTER_CANCELLED = 0x4,
    MISSION_SESSION_RESUME_TIMER = 0x8,
    MISSION_SESSION_DEFERRED = 0x10,
    MISSION_SESSION_ENTER_PENDING = 0x20,
    MISSION_SESSION_CONNECT_DONE = 0x40,
    MISSION_SESSION_MAP_LOADED = 0x80,
    MISSION_SESSION_REQUEST_PENDING = 0x200,
};

// playerFlags besides PLAYER_FLAG_CONNECTED
enum : uint32_t {
    MISSION_PLAYER_SERVER_FLAG = 0x1,   // the first flag of the player-flags message; no getter
    MISSION_PLAYER_DEVELOPER = 0x4,
    MISSION_PLAYER_GAME_MASTER = 0x8,
    MISSION_PLAYER_OBSERVER = 0x10,
};

// Kinds of lastRequest.
enum : uint32_t {
    MISSION_REQUEST_NONE = 0,
    MISSION_REQUEST_DEFAULT = 1,
    MISSION_REQUEST_GAME = 2,
    MISSION_REQUEST_REDIRECT = 3,
};

// The network layer's transaction kinds that entering cancels.
constexpr uint32_t MISSION_GC_KIND_ENTER = 15;
constexpr uint32_t MISSION_GC_KIND_CONNECT = 16;

constexpr uint32_t MISSION_LANGUAGE_NONE = 18;
// The value preferences of the two languages of use: "Language" (texts), "LanguageAudio".
constexpr uint32_t MISSION_PREF_VALUE_LANGUAGE = 10;
constexpr uint32_t MISSION_PREF_VALUE_LANGUAGE_AUDIO = 11;
constexpr uint32_t MISSION_LANGUAGE_MAX = 10;
constexpr uint32_t MISSION_RESUME_FILE_ID = 11;
constexpr float MISSION_RESUME_SECONDS = 60.0f;
constexpr uint32_t MISSION_CHAPTER_MASK_UNSET = 0xFFFFFFFF;

struct MissionEnterTarget {
    uint32_t gameType;
    uint32_t mapId;
    uint32_t outpostFlag;
    ExeAddr target;   // handed to the game-server client unchanged
    uint32_t value;
    uint32_t guildValue;
    uint32_t extra;
};

struct MissionLastRequest {
    uint32_t kind;
    uint32_t gameType;
    uint32_t mapId;
    uint32_t parameter[4];
    int32_t territory;
    uint32_t value;
    uint32_t extra;
    uint32_t flag;
};

// The manifest state.
struct MissionDownload {
    uint32_t phase;
    uint32_t type;                      // whose downloads run; MANIFEST_TYPES when none
    uint32_t mission;                   // map id of that manifest; MISSIONS when none
    uint32_t value;                     // its version
    std::vector<uint8_t> buffer[2];     // the id lists of phases 0 (composites) and 1 (files)
    std::deque<uint32_t> queue;         // maps whose manifests are still to be asked for
    std::vector<uint32_t> skillFiles;   // of the running game map's manifest
};

// The mission manifest cache, archive file 5: per map the version of the manifest last fetched,
// and the maps whose version the server confirmed within the cache's day.
enum : uint32_t {
    MISSION_CACHE_DIRTY = 0x2,
    MISSION_CACHE_LOADED = 0x4,
};
constexpr uint32_t MISSION_CACHE_FILE_ID = 5;
constexpr uint8_t MISSION_CACHE_RIFF_TYPE = 4;
constexpr uint64_t MISSION_CACHE_DAY = 864000000000ull;   // 100-ns units
struct MissionCache {
    uint32_t values[MISSIONS];
    uint32_t flags;
    uint64_t time;   // 100-ns units since 1601
    uint8_t mask[MISSION_MASK_BYTES];
};

// Tournaments (MissionCliTourney.cpp): two tables, so that the server can rebuild one in a batch
// while the windows read the other; outside a batch both indexes name the same table. What a
// server makes the client keep is capped: tournament ids, round indexes, registrations and the
// entries that wait for their round.
constexpr uint32_t MISSION_TOURN_IDS_MAX = 1024;
constexpr uint32_t MISSION_TOURN_ROUNDS_MAX = 256;
constexpr uint32_t MISSION_TOURN_REGISTRATIONS_MAX = 256;
constexpr uint32_t MISSION_TOURN_PENDING_MAX = 1024;
constexpr uint32_t MISSION_TOURN_NOTICE_SHOWN = 0x2;
constexpr uint32_t MISSION_TOURN_REQUEST_MS = 2000;   // a round younger than this is not asked
constexpr uint32_t MISSION_TOURN_ROUND_KEEP_MS =
    60000;   // a round at most this old keeps its value
struct MissionTournRound {
    uint32_t time;   // TimeGetMs of the last fill or request; 0 never
    uint32_t value;
    std::vector<std::unique_ptr<MissionTournEntry>> entries;
};
struct MissionTournRecord {
    MissionTourn tourn;
    std::vector<std::unique_ptr<MissionTournRound>> rounds;   // by round index; gaps are null
};
struct MissionTournTable {
    std::vector<std::unique_ptr<MissionTournRecord>> byId;   // gaps are null
    uint32_t count = 0;
};
struct MissionTournRegistration {
    uint32_t tournamentId;
    uint32_t value;
    uint32_t state;
    char16_t name[MISSION_TOURN_NAME_CHARS];
};
struct MissionTournaments {
    MissionTournTable tables[2];
    uint32_t active = 0;   // the table the API reads
    uint32_t batch = 0;    // the table the messages write
    uint32_t noticeFlags = 0;
    std::vector<MissionTournRegistration> registrations;
    std::vector<std::unique_ptr<MissionTournEntry>> pendingEntries;
    bool IsBatching() const { return active != batch; }
};

// The server's named configuration values, by their names in 8-bit text (case counts): the
// integers of s2c 386 (configIntsA), those of s2c 388 (configInts, the only ones
// MissionCliGetConfigValue reads) and the texts of s2c 387. They outlive MissionCliReset.
constexpr uint32_t MISSION_CONFIG_NAME_CHARS = 128;
constexpr uint32_t MISSION_CONFIG_NAMES_MAX = 1024;   // per table: the server sets a few dozen
struct MissionConfig {
    std::unordered_map<std::string, int32_t> configIntsA;
    std::unordered_map<std::string, int32_t> configInts;
    std::unordered_map<std::string, std::u16string> configTexts;
};

// The games an observer may watch: the list the last s2c 412 closed, in list order and by game
// key, and the entries of s2c 411 received since, which stay invisible until the next 412.
constexpr uint32_t MISSION_OBSERVE_PENDING_MAX = 4096;
constexpr uint32_t MISSION_OBSERVE_REQUEST_MS = 15000;   // a list younger than this is answered
struct MissionObserveRecord {
    uint32_t hashKey;   // the game key
    MissionObserveEntry entry;
    std::vector<char16_t> names;   // the team names, back to back; the teams point into it
};
struct MissionObserveTable {
    std::vector<std::unique_ptr<MissionObserveRecord>> entries;
    std::vector<std::unique_ptr<MissionObserveRecord>> pending;
    std::unordered_map<uint32_t, MissionObserveRecord*> byKey;
    MissionObserveRecord* Find(uint32_t gameKey) const {
        auto it = byKey.find(gameKey);
        return it == byKey.end() ? nullptr : it->second;
    }
};

// The mission clock: counts up from its zero point, or down to its limit when it has one.
enum : uint32_t {
    MISSION_CLOCK_SERVER_FLAGS = 0x3,   // as the server sent them; the clock window reads them
    MISSION_CLOCK_RUNNING = 0x4,
};
struct MissionClock {
    uint32_t limit;   // ms; 0 counts up without limit
    uint32_t time;    // running: TimeGetMs at the zero point; stopped: the elapsed ms
    uint32_t flags;
    std::u16string text;
};

// Feat records by (first key << 16) | second key; an answer is a run of entries ended by s2c 401.
constexpr uint32_t MISSION_FEAT_REPLY_MS = 60000;   // how long an answer serves a request
struct MissionFeatRecord {
    uint32_t key;
    uint32_t firstKey;
    uint32_t secondKey;
    std::vector<std::unique_ptr<MissionFeatEntry>> entries;   // by entry index; gaps are null
    uint32_t replyTime;   // TimeGetMs of the last answer; 0 never
    uint32_t complete;
};
struct MissionFeats {
    std::unordered_map<uint32_t, MissionFeatRecord> records;
};

struct MissionProgressBar {
    int32_t orientation;
    uint32_t value[2];
    std::u16string text, text2;   // empty stands for none
    uint32_t id;
    float rate;       // change of position per second
    float position;   // within 0 and 1
};
struct MissionProgressBars {
    std::array<std::unique_ptr<MissionProgressBar>, MISSION_PROGRESS_BARS> byId;
    std::vector<MissionProgressBar*> order;   // creation order
};
// Score lines (MissionCliScore.cpp) by index, gaps null.
enum : uint32_t {
    MISSION_SCORE_TIMER = 0x2,
    MISSION_SCORE_RUNNING = 0x8,   // the client's own bit
};
struct MissionScoreEntry {
    uint32_t flags;
    uint32_t limit;
    std::u16string text;
    uint32_t value;
    std::u16string text2;
    uint32_t value2;
    uint32_t small[2];
    uint32_t time;   // running: TimeGetMs at the timer's zero point; stopped: the elapsed ms
};
struct MissionScores {
    std::vector<std::unique_ptr<MissionScoreEntry>> byIndex;
};

// The parties of a game map by team (MissionCliTeam.cpp): by party id, by token (a token may
// name several parties, in insertion order) and all of them in insertion order.
enum : uint32_t {
    TEAM_PARTY_FLAG_ACCOUNT = 0x1,
    TEAM_PARTY_FLAG_GUILD = 0x2,
    TEAM_PARTY_FLAG_CAPE = 0x4,   // the guild info carries a cape
};
constexpr uint32_t MISSION_TEAM_NAME_CHARS = 20;
constexpr uint32_t MISSION_TEAM_GUILD_NAME_CHARS = 32;
constexpr uint32_t MISSION_TEAM_CAPE_WORDS = 7;
constexpr uint32_t MISSION_TEAM_PARTY_IDS = 0x10000;   // party ids travel as 16 bits
struct MissionTeamAccount {
    uint32_t rank;
    uint32_t flags;
    char16_t name[MISSION_TEAM_NAME_CHARS];
};
struct MissionTeamGuild {
    uint32_t rank;
    uint32_t flags;
    uint32_t cape[MISSION_TEAM_CAPE_WORDS];
    char16_t name[MISSION_TEAM_GUILD_NAME_CHARS];
    char16_t tag[MISSION_TOURN_TAG_CHARS];
};
struct MissionTeamParty {
    uint32_t token;
    uint32_t partyId;
    uint32_t flags;
    uint32_t color;   // team colour id; 0 none
    uint32_t value;
    char16_t name[MISSION_TEAM_NAME_CHARS];
    std::unique_ptr<MissionTeamAccount> accountInfo;
    std::unique_ptr<MissionTeamGuild> guildInfo;
};
struct MissionTeams {
    std::vector<std::unique_ptr<MissionTeamParty>> parties;   // insertion order
    std::vector<MissionTeamParty*> m_tableByPartyId;          // gaps are null
    std::unordered_map<uint32_t, std::vector<MissionTeamParty*>> byToken;
};

struct MissionCliContext {
    MissionTournaments tournaments;
    uint32_t chapterMaskC, chapterMaskD, chapterMaskA, chapterMaskB;
    uint8_t characterGuid[MISSION_GUID_BYTES];
    char16_t characterName[MISSION_NAME_CHARS];
    MissionClock* clock;
    MissionConfig config;
    uint32_t missionTextValue;
    MissionDownload download;
    MissionFeats feats;
    uint32_t sessionFlags;
    MissionEnterTarget enterTarget;
    MissionEnterTarget deferredEnter;
    MissionLastRequest lastRequest;
    uint32_t district;
    uint32_t districtLanguage;
    uint32_t mapId;
    uint32_t playerMapId;
    uint32_t map;
    uint32_t playerMap;
    MissionObserveTable observeTable;
    uint32_t observeRequestTime;
    std::vector<char16_t> textAccum;
    uint32_t playerFlags;
    uint32_t playerId;
    MissionCache missionCache;
    MissionProgressBars progressBars;
    MissionScores scores;
    int64_t serverTimeOffset;   // 100-ns units
    std::vector<uint32_t> skillFileIds;
    uint32_t itemFileValue;
    MissionTeams teams;
    char16_t pendingText[MISSION_PENDING_TEXT_CHARS];
};

// The context of the calling thread's property block; asserts that it exists.
MissionCliContext& MissionCliCtx();
void* MissionCliContextCreate();
void MissionCliContextDestroy(void* context);
void MissionCliReset();
void MissionCliResetContext(MissionCliContext& ctx);

// ---- Game types and chapters (MissionCliApi.cpp) ----
uint32_t MissionGameTypeFind(uint32_t mapType, uint32_t outpostFlag);
// The four masks, in the order A, B, C, D, from the two account access masks.
void MissionChapterMasksCompute(uint64_t accessA, uint64_t accessB, uint32_t out[4]);
void MissionCliComputeChapterAccess();

// ---- Entering and leaving (MissionCliGame.cpp) ----
void MissionCliBeginEnter(uint32_t gameType, uint32_t mapId, uint32_t outpostFlag,
                          const ExeAddr* target, uint32_t value, uint32_t extra,
                          uint32_t serverDriven);
// fromServer: the game type came from server data and is refused (logged) instead of asserted.
bool RedirectMission(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t value,
                     uint32_t extra, bool fromServer);
// s2c 399: a server's redirect to a map by id; false when the message was dropped.
bool OnErrorRedirect(uint32_t mapId);
void MissionCliOnGameEvent(const EvtHandlerHdr* hdr, const void* payload);
void MissionCliManifestReset();
void MissionCliResetOnLeave();
void MissionCliLoadMap(uint32_t mapFileId, float x, float y, uint32_t facingByte,
                       uint32_t connectFlags, uint32_t serverDriven);
void MissionCliArmResumeTimer();

// The leave sequence as a table, so that its order is plain to read and to test.
struct MissionLeaveStep {
    const char* name;
    void (*proc)();
};
const MissionLeaveStep* MissionCliGetLeaveSteps(uint32_t* count);

// ---- The resume record, archive file 11 ----
constexpr uint32_t MISSION_RESUME_BYTES = 73;
constexpr uint8_t MISSION_RESUME_VERSION = 1;
constexpr uint32_t MISSION_RESUME_MAX_AGE_MINUTES = 10;

struct MissionResumeRecord {
    uint32_t gameType;
    uint32_t mapId;
    uint32_t outpostFlag;
    ExeAddr target;
    uint32_t value;
    uint32_t extra;
    uint8_t guid[MISSION_GUID_BYTES];
};

// Field by field, little-endian, CRC over bytes 0 to 68 last.
void MissionResumeEncode(const MissionResumeRecord& record, uint32_t build, uint32_t minutes,
                         uint8_t out[MISSION_RESUME_BYTES]);
// False (and *out zeroed) unless the bytes are a whole record of this build with a matching CRC,
// written at most ten minutes before nowMinutes and not after it.
[[nodiscard]] bool MissionResumeDecode(const uint8_t* data, uint32_t bytes, uint32_t build,
                                       uint32_t nowMinutes, MissionResumeRecord* out);
void MissionCliWriteResumeRecord();
[[nodiscard]] bool MissionCliReadResumeRecord(MissionResumeRecord* out);

// ---- Result texts (MissionCliText.cpp) ----
struct MissionResultInputs {
    bool own;   // the result concerns the player's own team
    bool observing;
    bool hasTeam;              // the token names a team
    uint32_t teamLightColor;   // ARGB; 0 when the team has no colour
    uint32_t mapType;          // the current map's type column
};
struct MissionResultText {
    uint32_t textId;
    bool named;            // parameter 10: the team's colour name
    uint32_t secondId;     // 0 for none
    bool secondHasValue;   // parameter 1: missionTextValue
    uint32_t color;
};
// False when the kind shows nothing to this player.
[[nodiscard]] bool MissionResultTextChoose(uint32_t kind, const MissionResultInputs& in,
                                           MissionResultText* out);
void MissionCliShowResultText(uint32_t kind, uint32_t teamToken);

// ---- Clock, feats and progress bars (MissionCliClock.cpp, MissionCliFeat.cpp,
// MissionCliProgress.cpp): what the server's messages do, unpacked ----
void MissionClockCreate(const char16_t* text, uint32_t flags, uint32_t elapsedMs,
                        uint32_t limitMs);                                             // s2c 383
void MissionClockRemove();                                                             // s2c 381
void MissionClockCorrect(uint32_t elapsedMs);                                          // s2c 382
void MissionClockStop(uint32_t elapsedMs);                                             // s2c 384
void MissionClockSetText(const char16_t* text, uint32_t flag);                         // s2c 385
void MissionFeatAdd(const MissionFeatEntry& entry, const char16_t* const* subTexts);   // s2c 400
void MissionFeatComplete(uint32_t firstKey, uint32_t secondKey);                       // s2c 401
// s2c 414 to 417; each logs and drops a message that names a bad, live or missing bar.
void MissionProgressCreate(uint32_t id, const char16_t* text, const char16_t* text2,
                           int32_t orientation, float rate, float position, uint32_t value0,
                           uint32_t value1);
void MissionProgressRemove(uint32_t id);
void MissionProgressChange(uint32_t id, int32_t orientation, float rate, float position,
                           uint32_t value0, uint32_t value1);
void MissionProgressSetTexts(uint32_t id, const char16_t* text, const char16_t* text2);

// The clock, the frames and the game connection as the clock, feat and progress units reach
// them: the program's own, or a test's recorders. Main event context thread; the installed one is
// not owned.
// Sends a broadcast with its declared payload (MissionCli.h) through services' Broadcast.
template <uint32_t Id, typename Services>
void MissionSend(Services& services, const FrameBroadcastType<Id>& payload) {
    services.Broadcast(Id, FrameBroadcastPack<Id>(payload));
}
template <uint32_t Id, typename Services>
void MissionSend(Services& services) {
    services.Broadcast(Id, FrameBroadcastPack<Id>());
}

class MissionFacetServices {
public:
    virtual uint32_t Now() = 0;
    virtual uint32_t Seconds() = 0;   // TimeGetSeconds
    virtual void Broadcast(uint32_t msgId, void* payload) = 0;
    virtual void Send(const void* record, uint32_t bytes) = 0;

protected:
    ~MissionFacetServices() = default;
};
// Tests install their recorders; null puts the program's own back.
void MissionFacetSetServices(MissionFacetServices* services);
MissionFacetServices& MissionFacet();
// The server's text when it is well-formed coded text, else (logged) an empty one.
const char16_t* MissionFacetText(const char16_t* text, const char* operation);

// ---- Tournaments, scores and teams (MissionCliTourney.cpp, MissionCliScore.cpp,
// MissionCliTeam.cpp): what the server's messages do, unpacked. Each logs and drops what would
// break the tables: a nested or missing batch, a missing tournament, a duplicate or mismatched
// team party, more than the caps allow. ----
void MissionTournBatchBegin();   // s2c 366
void MissionTournBatchEnd();     // s2c 367
// s2c 368 (replace false) and 371 (true): the 23 fields in message order; seconds since the start
// in fields[4].
constexpr uint32_t MISSION_TOURN_FIELDS = 23;
void MissionTournAdd(const uint32_t fields[MISSION_TOURN_FIELDS], bool replace);
void MissionTournRemove(uint32_t id);   // s2c 369
void MissionTournClear(uint32_t id);    // s2c 370
// s2c 372 (update false) and 374 (true); s2c 373.
void MissionTournRegister(uint32_t id, uint32_t value, uint32_t state, const char16_t* name,
                          bool update);
void MissionTournUnregister(uint32_t id, uint32_t value);
// s2c 375: the 20 fields in message order, the texts in their own arguments (fields 2, 3 unused).
constexpr uint32_t MISSION_TOURN_ENTRY_FIELDS = 20;
void MissionTournEntryAdd(const uint32_t fields[MISSION_TOURN_ENTRY_FIELDS], const char16_t* name,
                          const char16_t* tag);
void MissionTournRoundFill(uint32_t tournament, uint32_t round, uint32_t value);   // s2c 376

// What a notice says, by the tournament's and the registration's states and the party's entry.
struct MissionTournNoticeInputs {
    uint32_t tournState;
    uint32_t registrationState;
    bool committed;    // PartyCliIsEnterCommitted
    bool inProgress;   // PartyCliIsEnterInProgress
    bool leader;       // PartyCliIsLeader
};
struct MissionTournNoticeText {
    uint32_t textId;
    uint32_t kind;
};
// False when the states give no notice.
[[nodiscard]] bool MissionTournNoticeChoose(const MissionTournNoticeInputs& in,
                                            MissionTournNoticeText* out);

void MissionScoreSetEntry(uint32_t index, const MissionScoreData& data);   // s2c 420
void MissionScoreRemove(uint32_t index);                                   // s2c 421
void MissionScoreStart(uint32_t index);                                    // s2c 422
void MissionScoreStop(uint32_t index, uint32_t elapsedMs);                 // s2c 423

void MissionTeamAdd(uint32_t partyId, uint32_t token, uint32_t flags, uint32_t color,
                    uint32_t value, const char16_t* name);   // s2c 427
void MissionTeamSetAccount(uint32_t partyId, uint32_t rank, uint32_t flags,
                           const char16_t* name);   // s2c 426
void MissionTeamSetGuild(uint32_t partyId, const uint32_t cape[MISSION_TEAM_CAPE_WORDS],
                         uint32_t rank, uint32_t flags, const char16_t* name,
                         const char16_t* tag);   // s2c 428
// The team party of an id in a game map, else null.
const MissionTeamParty* MissionTeamFind(uint32_t partyId);
// The first party of a token in a game map, else null.
const MissionTeamParty* MissionTeamFindToken(uint32_t token);

// ---- Configuration values and the observe table (MissionCliConfig.cpp, MissionCliObserve.cpp):
// what the server's messages do, unpacked ----
enum MissionConfigTable : uint32_t { MISSION_CONFIG_INTS_A, MISSION_CONFIG_INTS };
void MissionConfigSetInt(MissionConfigTable table, const char16_t* name,
                         int32_t value);                                  // 386, 388
void MissionConfigSetText(const char16_t* name, const char16_t* value);   // s2c 387
// The text value of a name, null when the server sent none.
const char16_t* MissionConfigGetText(const char* name);
// s2c 411: one team of an entry as the message lays it out.
struct MissionObserveTeamFields {
    uint32_t flags;      // bit 0 and bit 1 are kept
    uint32_t bytes[6];   // the second to seventh bytes
    uint32_t value16;
    uint32_t last;
    const char16_t* name;
};
void MissionObserveAdd(const uint32_t fields[6], uint32_t teamCount,
                       const MissionObserveTeamFields* teams);
void MissionObserveListEnd();   // s2c 412

// ---- Messages (MissionCliMsg.cpp) ----
// Sends a native record {id, fields} on the game connection; nothing without one.
void MissionCliSend(const void* record, uint32_t bytes);

// ---- Map manifests (MissionCliManifest.cpp) ----
// A manifest's id list: u16 count (0: empty), u32 first id, then deltas to the previous id (a byte
// c <= 253 adds c + 1, 254 and a u16 w add w + 255, 255 and a u32 d add d) to the end. Appends
// the ids; false when the bytes end inside a field.
[[nodiscard]] bool MissionManifestDecode(const uint8_t* bytes, size_t count,
                                         std::vector<uint32_t>* ids);
// s2c 406, 404 and 405.
void MissionManifestPhase(uint32_t phase);
void MissionManifestData(const uint8_t* bytes, uint32_t count);
void MissionManifestComplete(uint32_t type, uint32_t mapId, uint32_t value);
// s2c 413: {map id, version} pairs; s2c 396 in an outpost.
void MissionManifestVersions(const uint32_t (*pairs)[2], uint32_t count);
void MissionManifestMapReady();
// The skill files of the skill table's icons; once per context.
void MissionManifestBuildSkillFiles();
// A language of use changed: every map's version is confirmed again.
void MissionManifestLanguageChanged();

// The cache (any operation loads it first when it is not loaded).
void MissionCacheLoad();
void MissionCacheFlush();
void MissionCacheSet(uint32_t mission, uint32_t value);
// Archive file 5's image of the cache, and the cache an image gives (false: refused).
std::vector<uint8_t> MissionCacheEncode(const MissionCache& cache);
[[nodiscard]] bool MissionCacheDecode(const void* data, uint32_t bytes, MissionCache* out);

constexpr uint32_t MISSION_VERSION_PAIRS = 16;               // of one s2c 413
constexpr uint32_t MISSION_MANIFEST_BUFFER_MAX = 1u << 20;   // bytes of one phase's id list

// The downloader, the game connection and the frames as the manifests reach them: the program's
// own, or a test's recorders. Main event context thread; the installed one is not owned.
class MissionManifestServices {
public:
    virtual void Request(uint32_t count, const uint32_t* ids, uint32_t flags) = 0;
    virtual int WhenDone(int (*callback)(), uint32_t allDone) = 0;
    virtual void WhenDoneCancel(int (*callback)()) = 0;
    virtual void CancelAll() = 0;
    virtual bool IsLoadingScreen() = 0;
    virtual void Send(const void* record, uint32_t bytes) = 0;
    virtual void Broadcast(uint32_t msgId, void* payload) = 0;

protected:
    ~MissionManifestServices() = default;
};
// Tests install their recorders; null puts the program's own back.
void MissionManifestSetServices(MissionManifestServices* services);
