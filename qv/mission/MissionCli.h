// qv/mission/MissionCli.h: the mission client, the client's view of the map the player is in and
// of the game session around it: entering and leaving maps over the game connection, the resume
// record of an interrupted entry, and the reset of every client module when a game ends.
// Main event context thread only; the context lives in property slot 17 and owns everything here.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/Array.h"
#include "engine/frame/FrameBroadcast.h"
#include "qv/const/Const.h"   // MISSIONS: map ids 0 .. 876; 877 means no map

enum : uint32_t {
    MISSION_MAP_OUTPOST = 0,
    MISSION_MAP_GAME = 1,
    MISSION_MAPS = 2,   // the kind of no map
};
constexpr uint32_t GAME_TYPES = 17;   // game types 0 .. 16; 17 means none
constexpr uint32_t MISSION_MASK_BYTES = 112;
constexpr uint32_t MANIFEST_TYPES = 4;
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr uint32_t PLAYER_FLAG_CONNECTED = 2;

constexpr uint32_t MISSION_NAME_CHARS = 20;
constexpr uint32_t MISSION_PENDING_TEXT_CHARS = 64;
constexpr uint32_t MISSION_GUID_BYTES = 16;

// Broadcasts to the frames (FrameMsgBroadcast), each with its declared payload below; a record is
// valid only during the call.
enum : uint32_t {
    UI_MSG_MISSION_CHAPTERS = 0x10000006,
    UI_MSG_MISSION_PLAYER_FLAGS = 0x1000008a,
    // The server is ready for the character creation the player asked for.
    UI_MSG_MISSION_CREATION_READY = 0x10000093,
    UI_MSG_MISSION_CHAR_CREATED = 0x10000094,
    UI_MSG_MISSION_CHAR_REFUSED = 0x10000095,
    UI_MSG_MISSION_MAP_LOAD = 0x10000096,
    UI_MSG_MISSION_SKILL_WINDOW = 0x10000097,
    // A flag of the game server whose meaning lies with the windows that receive it.
    UI_MSG_MISSION_SERVER_FLAG = 0x10000098,
    // The character summary of the account's list is to be sent.
    UI_MSG_MISSION_SUMMARY_UPLOAD = 0x10000099,
    UI_MSG_MISSION_TEXT = 0x100000a0,
    UI_MSG_MISSION_NOTICE = 0x100000a8,
    UI_MSG_MISSION_DISTRICT = 0x100000c3,
    UI_MSG_MISSION_GAME_CLOSED = 0x1000010e,
    UI_MSG_MISSION_ENTER_BEGIN = 0x1000010f,
    UI_MSG_MISSION_ENTER_RESULT = 0x10000110,
    UI_MSG_MISSION_SKILL_FILES = 0x10000111,
    UI_MSG_MISSION_FEAT_READY = 0x10000084,
    UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091,
    UI_MSG_MISSION_CLOCK_CHANGED = 0x10000092,
    UI_MSG_MISSION_PROGRESS_ADDED = 0x100000ac,
    UI_MSG_MISSION_PROGRESS_REMOVING = 0x100000ad,
    UI_MSG_MISSION_PROGRESS_CHANGED = 0x100000ae,
    // The observe table holds the server's newest list (or a list young enough to stand).
    UI_MSG_MISSION_OBSERVE_LIST = 0x1000010d,
    UI_MSG_MISSION_SCORE_SET = 0x100000af,
    UI_MSG_MISSION_SCORE_REMOVED = 0x100000b0,
    // The next tournament event that concerns the player; an empty text removes the notice.
    UI_MSG_MISSION_TOURN_NOTICE = 0x1000013b,
    // The tournament table the windows read changed.
    UI_MSG_MISSION_TOURN_TABLE = 0x1000015b,
    UI_MSG_MISSION_TOURN_ROUND = 0x1000015c,
};

struct MissionClockChanged {
    uint32_t flag0;   // the server's flag bits 0 and 1
    uint32_t flag1;
    const char16_t* text;
};

// A feat entry: the main text, then up to eight sub-texts, each NUL-terminated in one buffer.
constexpr uint32_t MISSION_FEAT_SUB_TEXTS = 8;
struct MissionFeatEntry {
    uint32_t firstKey;
    uint32_t value;
    uint32_t secondKey;
    uint32_t index;
    uint32_t value2;
    const char16_t* text;
    uint32_t subTextCount;
    const char16_t* subTexts[MISSION_FEAT_SUB_TEXTS];   // null beyond the count
    std::vector<char16_t> buffer;
};

// A progress bar as the windows read it; the texts are null for none and valid until the next
// message of the game connection.
constexpr uint32_t MISSION_PROGRESS_BARS = 32;
struct MissionProgressData {
    uint32_t id;
    const char16_t* codedContentText;
    const char16_t* tooltip;
    uint32_t style;   // the bar's orientation word
    float rate;       // fractions of the full bar per second
    float fill;       // within 0 and 1
    uint32_t fillColor;
    uint32_t borderColor;
};

struct MissionChatLine {
    const char16_t* text;
    const char16_t* secondText;   // null for none
    uint32_t zero;
    float seconds;    // -1.0
    uint32_t color;   // ARGB
};

struct MissionServerRecord {
    uint32_t id[4];
    const char16_t* name;
    uint32_t value;
    uint32_t bytes;
    const uint8_t* data;
};

struct MissionMapLoad {
    const char16_t* path;   // the map file's archive pseudo path
    uint32_t mapId;
    uint32_t map;   // MISSION_MAP_*
    float x, y;
    float facing;   // radians
    uint32_t connectFlags;
    uint32_t* result;   // the receiver stores non-zero once the map has loaded
};

struct MissionEnterBegin {
    uint32_t mapId;
    uint32_t sameMap;
    uint32_t serverDriven;
};

struct MissionEnterResult {
    uint32_t result;
    ExeAddr target;
    uint32_t extra;
};

// The skill files a game map's manifest fetched.
struct MissionSkillFiles {
    uint32_t count;
    const uint32_t* fileIds;
};

// One word the mission client hands on: an error code, a value, a reason or a bar id.
struct MissionMsgValue {
    uint32_t value;
};
static_assert(sizeof(MissionMsgValue) == 4);
// A flag of the game server whose meaning lies with the windows that receive it.
struct MissionMsgServerFlag {
    uint32_t zero;
    uint32_t isTwo;   // the server's value is 2
};
static_assert(sizeof(MissionMsgServerFlag) == 8);
struct MissionMsgSummaryUpload {
    uint32_t map;
    uint32_t second;
    uint32_t value;
};
static_assert(sizeof(MissionMsgSummaryUpload) == 12);
// A text for the windows (coded).
struct MissionMsgText {
    const char16_t* text;
};
static_assert(sizeof(MissionMsgText) == sizeof(void*));
struct MissionMsgFeatReady {
    uint32_t firstKey;
    uint32_t secondKey;
};
static_assert(sizeof(MissionMsgFeatReady) == 8);
static_assert(sizeof(MissionClockChanged) == 8 + sizeof(void*));
static_assert(sizeof(MissionServerRecord) == 16 + 3 * sizeof(void*));
static_assert(sizeof(MissionMapLoad) == 2 * sizeof(void*) + 24);
static_assert(sizeof(MissionEnterResult) == 32);
static_assert(sizeof(MissionEnterBegin) == 12);
static_assert(sizeof(MissionSkillFiles) == 2 * sizeof(void*));

// A game an observer may watch, as the server listed it; a team not in use is all zero.
constexpr uint32_t MISSION_OBSERVE_TEAMS = 2;
constexpr uint32_t MISSION_OBSERVE_NAME_CHARS = 48;
struct MissionObserveTeam {
    uint32_t value;         // the server's second byte
    uint32_t flag0;         // bit 0 of its first byte
    uint32_t flag1;         // bit 1 of its first byte
    uint32_t bytes[5];      // its third to seventh bytes
    uint32_t value16;       // its 16-bit value
    uint32_t last;          // its last byte
    const char16_t* name;   // owned by the entry
};
struct MissionObserveEntry {
    uint32_t gameKey;
    uint32_t value16[2];
    uint32_t value8[3];
    uint32_t teamCount;   // 0 .. MISSION_OBSERVE_TEAMS
    MissionObserveTeam teams[MISSION_OBSERVE_TEAMS];
};
static_assert(sizeof(MissionObserveTeam) == 40 + sizeof(void*));

// A score line as the server set it: a timer when flags has 0x2 (MissionCliScoreGetTime reads
// it). The texts are coded and valid during the broadcast.
struct MissionScoreData {
    uint32_t flags;
    uint32_t limit;   // ms; 0 counts up
    const char16_t* text;
    uint32_t value;
    const char16_t* text2;
    uint32_t value2;
    uint32_t small[2];
};
struct MissionScoreSet {
    uint32_t index;
    const MissionScoreData* data;
};
static_assert(sizeof(MissionScoreSet) == 2 * sizeof(void*));

// The notice of the next tournament event (the mission status shows it); kind's bits 0x1, 0x2 and
// 0x4 choose its buttons. All zero removes it.
struct MissionStatusTournament {
    const char16_t* text;
    uint32_t flags;   // the notice's kind
    uint32_t extra;   // the tournament id
    uint32_t seconds;
};
static_assert(sizeof(MissionStatusTournament) == 3 * sizeof(void*));
struct MissionTournRoundFilled {
    uint32_t tournament;
    uint32_t round;
};
static_assert(sizeof(MissionTournRoundFilled) == 8);

// A tournament as the server published it (s2c 368, 371), its fields in message order but for
// the swapped 20 and 21.
struct MissionTourn {
    uint32_t id;
    uint32_t kind;   // 1 shown in maps of type 4, 0 in maps of type 15, others in both
    uint32_t nameTextId;
    uint32_t value4;
    uint32_t value6;
    uint32_t value7;
    uint32_t duration;   // seconds
    uint32_t value9;
    uint32_t value10;
    uint32_t firstNumber;
    uint32_t value12;
    uint32_t secondNumber;
    uint32_t values14[5];
    uint32_t value19;
    uint32_t value21;
    uint32_t value20;
    uint32_t value22;
    uint32_t state;   // 1 announced, 2 registration open, 3 running
    uint32_t start;   // TimeGetSeconds when it started
};
// A result line of a tournament round (s2c 375).
constexpr uint32_t MISSION_TOURN_NAME_CHARS = 32;
constexpr uint32_t MISSION_TOURN_TAG_CHARS = 5;
struct MissionTournEntry {
    uint32_t value1;
    char16_t name[MISSION_TOURN_NAME_CHARS];
    char16_t tag[MISSION_TOURN_TAG_CHARS];
    uint32_t value4;   // 0xFFFFFFFF for 65535 and above
    uint32_t values5[4];
    uint32_t value10;
    uint32_t value9;
    uint32_t values11[4];
    uint32_t value16;
    uint32_t value15;
    uint32_t values17[3];
    uint32_t number;   // 1-based within its round
    uint32_t value20;
};

FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CHAPTERS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_PLAYER_FLAGS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CREATION_READY, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CHAR_CREATED, MissionServerRecord);   // the new character
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CHAR_REFUSED, MissionMsgValue);       // the error code
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_MAP_LOAD, MissionMapLoad);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SKILL_WINDOW, MissionMsgValue);   // the skill window's
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SERVER_FLAG, MissionMsgServerFlag);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SUMMARY_UPLOAD, MissionMsgSummaryUpload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_TEXT, MissionMsgText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_NOTICE, MissionMsgText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_DISTRICT, uint32_t);             // the new district
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_GAME_CLOSED, MissionMsgValue);   // the reason
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_ENTER_BEGIN, MissionEnterBegin);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_ENTER_RESULT, MissionEnterResult);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SKILL_FILES, MissionSkillFiles);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_FEAT_READY, MissionMsgFeatReady);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CLOCK_REMOVED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_CLOCK_CHANGED, MissionClockChanged);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_PROGRESS_ADDED, MissionMsgValue);      // the bar id
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_PROGRESS_REMOVING, MissionMsgValue);   // about to go
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_PROGRESS_CHANGED, MissionMsgValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_OBSERVE_LIST, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SCORE_SET, MissionScoreSet);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_SCORE_REMOVED, MissionMsgValue);   // the score index
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_TOURN_NOTICE, MissionStatusTournament);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_TOURN_TABLE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_TOURN_ROUND, MissionTournRoundFilled);

// ---- Registration (unit initialisers) ----
void MissionCliRegisterProps();
// Files the mission client's messages in the game channel's tables; before any game connection.
void MissionCliRegisterMessages();

// ---- Map and player state ----
// The mission clock in ms: elapsed, or left until its limit (0 once reached); false and 0 when
// there is no clock.
bool MissionCliClockGetTime(uint32_t* ms);
// Answers at once (UI_MSG_MISSION_FEAT_READY) from a record completed less than a minute ago,
// otherwise asks the server.
void MissionCliFeatRequest(uint32_t firstKey, uint32_t secondKey);
const MissionFeatEntry* MissionCliFeatGetEntry(uint32_t firstKey, uint32_t secondKey,
                                               uint32_t index);
// Called by the game view every frame: the bars fill at their rates, within 0 and 1.
void MissionCliProgressTick(float seconds);
// False, and *out zeroed, when there is no such bar.
bool MissionCliProgressGet(uint32_t id, MissionProgressData* out);

uint32_t MissionCliGetMap();
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetPlayerMapId();
uint32_t MissionCliGetDistrict();
uint32_t MissionCliGetDistrictLanguage();
uint32_t MissionCliGetPlayerId();
// The game connection is up.
bool MissionCliIsConnected();
bool MissionCliIsObserver();
bool MissionCliIsDeveloper();
bool MissionCliIsGameMaster();
bool MissionCliIsPvpMode();
bool MissionCliIsEnterPending();
// Columns of the current map's constant row; 0 without a map.
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetMapFlags();
uint32_t MissionCliGetMapWorld();
bool MissionCliIsSealedDeckMap();
// GAME_TYPES when no row of the game type table matches.
uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t outpostFlag);
bool MissionCliUseAlternateVisuals();
bool MissionCliGetChatMapRule();
uint64_t MissionCliGetServerTime();
// The competing teams of the current game map (the parties the server told as teams). Outside a
// game map every party is none. Every party's team token appended in insertion order (tokens
// repeat); the n-th party (from 0) of a token, 0 when none; whether a token names a party; and by
// party id its display name (coded), the rank value and the flags of its account or guild (0:
// none), its value (7 when none), its team colour 1..7 (0: none) and its 28-byte tabard (null when
// none).
uint32_t MissionCliGetPartyCount();
void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens);
uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n);
bool MissionCliValidateTeam(uint32_t token);
const char16_t* MissionCliPartyGetName(uint32_t party);
uint32_t MissionCliPartyGetRank(uint32_t party);
uint32_t MissionCliPartyGetInfoFlags(uint32_t party);
uint32_t MissionCliPartyGetValue(uint32_t party);
uint32_t MissionCliPartyGetTeamColor(uint32_t party);
const void* MissionCliPartyGetTabard(uint32_t party);
// A score line's timer in ms: elapsed, or left until its limit (0 once reached); 0 for no entry
// or one without a timer.
uint32_t MissionCliScoreGetTime(uint32_t index);
const uint8_t* MissionCliGetCharacterGuid();
const char16_t* MissionCliGetCharacterName();
const char16_t* MissionCliGetPendingText();
uint32_t MissionCliGetItemFileValue();
uint32_t MissionCliGetChapterAccess();
uint32_t MissionCliGetChapterAccessPvp();
void MissionCliResetChapterAccess();
void MissionCliGetEnterTarget(ExeAddr* out);
// Zeros without a valid resume record.
void MissionCliGetResumeTarget(ExeAddr* out);
bool MissionCliHasResumeRecord(const uint8_t guid[MISSION_GUID_BYTES]);

// ---- Commands and session ----
// The mission client's commands and messages (MISSION_CMD_*, MISSION_MSG_*) are rows of
// net/game/GcGameChannel.h.
// The outpost flag of a map by its type column.
uint32_t MissionIsOutpostType(uint32_t mapType);
void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_GUID_BYTES]);
void MissionCliSetCharacterName(const char16_t* name);
void MissionCliSetPendingText(const char16_t* text);
void MissionCliEnterDefault(const void* flag);
void MissionCliEnterGame(uint32_t gameType, const uint32_t parameter[4]);
void MissionCliRedirect(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t value,
                        uint32_t extra);
// The kind of the request repeated (1 default, 2 game, 3 redirect), 0 for none.
uint32_t MissionCliRetryEnter();
// 1 when a valid resume record started an entry.
uint32_t MissionCliResume();
void MissionCliCancelEnter();
void MissionCliDisconnect();
void MissionCliDeleteResumeRecord();
// The character's name and 8 bytes: a selection passes zeros, a creation {packed appearance, 0}.
void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]);
void MissionCliSendLanguages();
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetSecondLanguage(uint32_t language);
// Event 35 (the network layer's results) of the active event context.
void MissionCliRegisterEvents();
void MissionCliUnregisterEvents();

// ---- Server configuration values and the observe table ----
// The value the server set for a name by its second integer table (s2c 388), else the default.
int32_t MissionCliGetConfigValue(const char* name, int32_t defaultValue);
uint32_t MissionCliObserveGetCount();
// Null past the count, or for a game key not in the list.
const MissionObserveEntry* MissionCliObserveGetEntry(uint32_t index);
const MissionObserveEntry* MissionCliObserveFind(uint32_t gameKey);
// Asks to watch a game of the list (c2s 140).
void MissionCliObserveRequestJoin(uint32_t gameKey);
// Asks for the list (c2s 141); within 15 s of the last request the windows hear at once that the
// list they have stands (UI_MSG_MISSION_OBSERVE_LIST).
void MissionCliObserveRequestList();

// ---- Tournaments ----
// The table the windows read: during the server's rebuild of it they keep the old one.
// Tournaments are indexed by their ids.
uint32_t MissionCliTournGetCount();
const MissionTourn* MissionCliTournGetEntry(uint32_t index);
// The next tournament at or after *cursor, the cursor moved past it; null at the end.
const MissionTourn* MissionCliTournEnum(uint32_t* cursor);
// The value of the first registration for the tournament, 0 when none.
uint32_t MissionCliTournGetRegistrationValue(uint32_t tournamentId);
const MissionTournEntry* MissionCliTournGetRoundEntry(uint32_t tournament, uint32_t round,
                                                      uint32_t entry);
uint32_t MissionCliTournGetRoundCount(uint32_t tournament, uint32_t round);
// Asks for a round's entries (c2s 148), unless the round was filled or asked for less than two
// seconds ago: then the ms since then, and nothing is sent. 0 otherwise.
uint32_t MissionCliTournRequestRound(uint32_t tournament, uint32_t round);
// The notice of the next tournament event, again (the party's entry state changed).
void MissionCliTournUpdateNotice();

// ---- Character summary record ----
// The screens before the game keep a small appearance summary per character and exchange it as a
// packed, versioned record of at most CHAR_SUMMARY_MAX_BYTES. These convert between that record
// and the native one; any thread, no state.
constexpr uint32_t CHAR_SUMMARY_VERSION = 6;
constexpr uint32_t CHAR_SUMMARY_COMPONENTS = 5;
constexpr uint32_t CHAR_SUMMARY_MAX_BYTES = 64;
constexpr uint32_t CHAR_SUMMARY_HEADER_BYTES = 37;   // a version-6 record without components
constexpr uint32_t CHAR_SUMMARY_COMPONENT_BYTES = 5;

struct CharSummaryData {
    uint32_t word0;            // packed appearance
    uint32_t nibble1;          // 0 .. 15: chapter
    uint32_t words[4];         // location id
    uint32_t componentCount;   // 0 .. CHAR_SUMMARY_COMPONENTS
    uint32_t compositeId[CHAR_SUMMARY_COMPONENTS];
    uint32_t color[CHAR_SUMMARY_COMPONENTS];
    uint32_t extra[CHAR_SUMMARY_COMPONENTS];   // 0 .. 255: item flags
    uint32_t bits5;                            // 0 .. 31: level
    uint32_t word16;                           // 0 .. 65535: map id
    uint32_t word32;                           // tag
    uint32_t flagA;                            // 0 or 1: PvP character
    uint32_t nibble4;                          // 0 .. 15: secondary profession
    uint32_t flagB;                            // 0 or 1: stats flag (records from version 4 on)
};
static_assert(sizeof(CharSummaryData) == 28 * 4, "28 words");

// Appends the version-6 record of 37 + 5 x componentCount bytes to out.
void MissionCliCharSummaryPack(const CharSummaryData& data, TArray<uint8_t>* out);
// Reads a record of version 3 to 6 (older ones converted first). outOfDate, when given, becomes 1
// for a record converted from version 3 and 0 otherwise. False for a record it cannot read.
[[nodiscard]] bool MissionCliCharSummaryUnpack(uint32_t bytes, const uint8_t* data,
                                               CharSummaryData* out, uint32_t* outOfDate = nullptr);
