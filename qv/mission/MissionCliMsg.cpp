// The mission client's messages on the game channel: the definitions of what it sends and
// receives, the stubs that unpack a received record into the context, and the senders. Stubs
// run on the main event context thread as the game connection dispatches them; every one
// consumes its message. Server data that would break an invariant of ours is logged (severity 2,
// with the operation's name) and dropped, never asserted.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/frame/Frame.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/char/cli/CharCli.h"
#include "qv/mission/MissionCliInt.h"
#include "engine/agent/Agent.h"
#include "engine/map/Map.h"
#include "qv/agentview/Av.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/char/cli/CharCliBroadcast.h"

// With no game connection the record is dropped silently and the caller is not told, so nothing
// may depend on a command having gone out. Each record starts with its command id, and the byte
// count covers that id too.
void MissionCliSend(const void* record, uint32_t bytes) {
    if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]) {
    ASSERT(name && data);
    // The struct is sent as it lies in memory, so its members must keep the order and sizes of the
    // command. Both arrays start zeroed, so no stack contents can travel in the unused end of a
    // short name.
    struct {
        uint32_t id;
        char16_t name[MISSION_NAME_CHARS];
        uint8_t data[8];
    } record = {MISSION_CMD_SELECT_CHARACTER, {}, {}};
    // 4 bytes of id, 40 for a name of 20 units and 8 of data make 52 with no padding. A changed
    // member or name length stops the build here instead of shifting what the server reads.
    static_assert(sizeof record == 52);
    StrCopy(record.name, name, MISSION_NAME_CHARS);
    memcpy(record.data, data, sizeof record.data);
    MissionCliSend(&record, sizeof record);
}

// ---- Reading a received record ----
namespace {

// A view over an unpacked record that neither owns nor copies it: pointers from Text and Bytes die
// with the record. Offsets count from the record's start, and the stubs' fields begin at 4.
// Nothing is bounds-checked, so every offset must agree with the layout of the message's
// definition.
class CMissionRecord {
public:
    explicit CMissionRecord(const void* record) : m_bytes(static_cast<const uint8_t*>(record)) {}
    uint32_t U32(uint32_t offset) const {
        uint32_t value;
        memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    float F32(uint32_t offset) const {
        float value;
        memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    int64_t I64(uint32_t offset) const {
        int64_t value;
        // Copied rather than read through a cast pointer, because the 64-bit times sit at offsets
        // 28 and 92, neither a multiple of 8.
        memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    const uint8_t* Bytes(uint32_t offset) const { return m_bytes + offset; }
    // The unpacker ends every string within its slot.
    const char16_t* Text(uint32_t offset) const {
        return reinterpret_cast<const char16_t*>(m_bytes + offset);
    }

private:
    const uint8_t* m_bytes;
};

// Counted in UTF-16 units, not bytes: 1048576 / 2 = 524288.
constexpr uint32_t MISSION_TEXT_ACCUM_MAX = (1u << 20) / sizeof(char16_t);   // 1 MB of text
// The name slot starts at 4 and takes two bytes per unit; the value, integer or text, follows it
// directly.
constexpr uint32_t MISSION_CONFIG_TEXT_OFFSET = 4 + 2 * MISSION_CONFIG_NAME_CHARS;
// s2c 411: the entry's six fields, the team count, then per team 9 words and a name of 48.
constexpr uint32_t MISSION_OBSERVE_TEAMS_OFFSET = 32;
// 36 bytes of words and 96 of name make 132, so team 0 starts at 32 and team 1 at 164.
constexpr uint32_t MISSION_OBSERVE_TEAM_BYTES = 9 * 4 + 2 * MISSION_OBSERVE_NAME_CHARS;

}   // namespace

// Any server time is taken: the offset wraps, and the real time plus it is the server's again.
static int64_t MissionServerTimeOffset(int64_t serverTime) {
    // For example, a server time of 5000 against a real time of 7000 gives -2000, and 7000 - 2000
    // is 5000 again. The subtraction is unsigned because signed overflow would be undefined.
    return int64_t(uint64_t(serverTime) - TimeGetRealTime());
}

// ---- Stubs ----
static int MissionOnPlayerFlags(const void* record, void*) {
    const uint32_t flags = CMissionRecord(record).U32(4);
    MissionCliContext& ctx = MissionCliCtx();
    // Only the three bits this message governs are cleared first, so a right that the server
    // withdraws goes away while other bits, such as the observer's, stay. Flags of 5 set the
    // server flag and the game master bit and leave developer off.
    ctx.playerFlags &=
        ~(MISSION_PLAYER_SERVER_FLAG | MISSION_PLAYER_DEVELOPER | MISSION_PLAYER_GAME_MASTER);
    if (flags & 1)
        ctx.playerFlags |= MISSION_PLAYER_SERVER_FLAG;
    if (flags & 2)
        ctx.playerFlags |= MISSION_PLAYER_DEVELOPER;
    if (flags & 4)
        ctx.playerFlags |= MISSION_PLAYER_GAME_MASTER;
    // Checked each time this message arrives, whatever flags it carries.
    if (!MapPathIsFlagClear()) {
        LogMsg(2,
               "Client pathing data out of sync with server.  You may observe your character "
               "'warping' during movement.");
        AgentIgnorePositionSync();
    }
    // Sent last and without a payload: listeners have to read the flags from the context, which is
    // up to date by now.
    FrameBroadcastSend<UI_MSG_MISSION_PLAYER_FLAGS>();
    return 1;
}

// The pieces of s2c 429 as one terminated text, then emptied.
static void MissionTextFlush(uint32_t msgId, uint32_t color) {
    MissionCliContext& ctx = MissionCliCtx();
    // The pieces are stored without terminators, so the single one is added here. If no piece came
    // before, the buffer holds just this zero and an empty text is still broadcast.
    ctx.textAccum.push_back(0);
    if (msgId == UI_MSG_TEXT_LINE)
        FrameBroadcastSend<UI_MSG_TEXT_LINE>({ctx.textAccum.data(), nullptr, 0, -1.0f, color});
    else
        FrameBroadcastSend<UI_MSG_MISSION_TEXT>({ctx.textAccum.data()});
    // Swapping with a fresh vector gives the memory back, up to a megabyte, where clear() would
    // keep the capacity. The broadcast text pointed into this buffer, so a receiver that needs it
    // later must have copied it.
    std::vector<char16_t>().swap(ctx.textAccum);
}

static int MissionOnTextLine(const void* record, void*) {
    MissionTextFlush(UI_MSG_TEXT_LINE, CMissionRecord(record).U32(4) ? 0xFF00FF00 : 0xFFFF0000);
    return 1;
}

static int MissionOnTextFlush(const void*, void*) {
    // The colour is a filler: this message carries the text alone.
    MissionTextFlush(UI_MSG_MISSION_TEXT, 0);
    return 1;
}

// A server that never flushes would have the pieces grow without end: past the cap a piece is
// logged and dropped.
static int MissionOnTextPiece(const void* record, void*) {
    const char16_t* text = CMissionRecord(record).Text(4);
    std::vector<char16_t>& accum = MissionCliCtx().textAccum;
    const uint32_t chars = StrLen(text);
    // The terminator is not counted, as it is only added at the flush. With 524280 units held, a
    // piece of 8 still fits and one of 10 is dropped whole. A later, shorter piece may still be
    // taken, so the text can have a gap.
    if (accum.size() + chars > MISSION_TEXT_ACCUM_MAX) {
        LogMsg(2, "MissionOnTextPiece: text too long, piece dropped");
        return 1;
    }
    accum.insert(accum.end(), text, text + chars);
    return 1;
}

static int MissionOnChapters(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionCliContext& ctx = MissionCliCtx();
    ctx.chapterMaskA = msg.U32(4);
    ctx.chapterMaskB = msg.U32(8);
    ctx.chapterMaskC = msg.U32(12);
    ctx.chapterMaskD = msg.U32(16);
    // All four masks are stored before the broadcast, which has no payload, so a listener never
    // reads a mix of old and new masks.
    FrameBroadcastSend<UI_MSG_MISSION_CHAPTERS>();
    return 1;
}

static int MissionOnCharacterName(const void* record, void*) {
    // Copied because the record's text does not outlive the message. MissionOnMapLoad overwrites
    // the same field when a map is entered.
    StrCopy(MissionCliCtx().characterName, CMissionRecord(record).Text(4), MISSION_NAME_CHARS);
    return 1;
}

// ---- Configuration values and the observe table ----
// s2c 386 and 388: {name, value} into their tables.
static void MissionConfigIntOf(const void* record, MissionConfigTable table) {
    const CMissionRecord msg(record);
    // The slot is unsigned on arrival and the table takes signed values, so 0xFFFFFFFF is stored
    // as -1.
    MissionConfigSetInt(table, msg.Text(4), int32_t(msg.U32(MISSION_CONFIG_TEXT_OFFSET)));
}

static int MissionOnConfigIntA(const void* record, void*) {
    MissionConfigIntOf(record, MISSION_CONFIG_INTS_A);
    return 1;
}

static int MissionOnConfigText(const void* record, void*) {
    const CMissionRecord msg(record);
    // The value has the same offset as in the integer messages, but here it is a text slot and
    // must be read as one.
    MissionConfigSetText(msg.Text(4), msg.Text(MISSION_CONFIG_TEXT_OFFSET));
    return 1;
}

static int MissionOnConfigInt(const void* record, void*) {
    MissionConfigIntOf(record, MISSION_CONFIG_INTS);
    return 1;
}

// The unpacker keeps the team count within the field's two items.
static int MissionOnObserveEntry(const void* record, void*) {
    const CMissionRecord msg(record);
    uint32_t fields[6];
    for (uint32_t i = 0; i < 6; ++i)
        fields[i] = msg.U32(4 + 4 * i);
    // Clamped again here because the count drives writes into a fixed array on the stack, and
    // MissionObserveAdd asserts on a larger one.
    const uint32_t teamCount = std::min(msg.U32(28), MISSION_OBSERVE_TEAMS);
    MissionObserveTeamFields teams[MISSION_OBSERVE_TEAMS] = {};
    for (uint32_t t = 0; t < teamCount; ++t) {
        // Within a team's block the flags are at 0, the six small values at 4 to 24, value16 at
        // 28, last at 32 and the name at 36.
        const uint32_t at = MISSION_OBSERVE_TEAMS_OFFSET + t * MISSION_OBSERVE_TEAM_BYTES;
        teams[t].flags = msg.U32(at);
        for (uint32_t i = 0; i < 6; ++i)
            teams[t].bytes[i] = msg.U32(at + 4 + 4 * i);
        teams[t].value16 = msg.U32(at + 28);
        teams[t].last = msg.U32(at + 32);
        // Still points into the record. That is enough, since MissionObserveAdd copies the names
        // into a buffer of its own before it returns.
        teams[t].name = msg.Text(at + 36);
    }
    MissionObserveAdd(fields, teamCount, teams);
    return 1;
}

static int MissionOnObserveEnd(const void*, void*) {
    // Makes the entries gathered by MissionOnObserveEntry the visible list. A close with no
    // entries before it therefore publishes an empty list.
    MissionObserveListEnd();
    return 1;
}

static int MissionOnTextValue(const void* record, void*) {
    MissionCliCtx().missionTextValue = CMissionRecord(record).U32(4);
    return 1;
}

static int MissionOnCharCreated(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionServerRecord payload;
    // The id fills the 16 bytes between offset 4 and the name at 20.
    memcpy(payload.id, msg.Bytes(4), sizeof payload.id);
    payload.name = msg.Text(20);
    payload.value = msg.U32(60);
    payload.bytes = msg.U32(64);
    // Like the name, this points into the record, so listeners must copy what they want to keep
    // after the broadcast.
    payload.data = msg.Bytes(68);
    FrameBroadcastSend<UI_MSG_MISSION_CHAR_CREATED>(payload);
    return 1;
}

static int MissionOnPvpMapLoaded(const void*, void*) {
    // Unlike MissionOnMapState, this message brings no map fields, so the context's map and player
    // id stay as they were.
    MissionCliCtx().sessionFlags |= MISSION_SESSION_PVP | MISSION_SESSION_MAP_LOADED;
    MissionCliSendLanguages();
    return 1;
}

static int MissionOnCreationReady(const void*, void*) {
    const uint32_t answer[] = {MISSION_CMD_CREATION_READY_ACK};
    // The answer goes out before the broadcast, so it precedes any command that a listener sends
    // in response. Without a connection the answer is lost, but the broadcast still happens.
    MissionCliSend(answer, sizeof answer);
    FrameBroadcastSend<UI_MSG_MISSION_CREATION_READY>();
    return 1;
}

static int MissionOnCharRefused(const void* record, void*) {
    FrameBroadcastSend<UI_MSG_MISSION_CHAR_REFUSED>({CMissionRecord(record).U32(4)});
    return 1;
}

static int MissionOnSkillWindow(const void* record, void*) {
    FrameBroadcastSend<UI_MSG_MISSION_SKILL_WINDOW>({CMissionRecord(record).U32(4)});
    return 1;
}

static int MissionOnIgnored(const void*, void*) {
    // Nothing is read, but the stub still reports the message as consumed.
    return 1;
}

static int MissionOnMapReady(const void*, void*) {
    MissionManifestMapReady();
    MissionCliArmResumeTimer();
    return 1;
}

static int MissionOnFadeEnvironment(const void* record, void*) {
    const CMissionRecord msg(record);
    // The duration arrives in thousandths and is passed on in whole units: 1500 becomes 1.5.
    MapFadeEnvironment(msg.U32(4), msg.U32(8), float(msg.U32(12)) / 1000.0f);
    return 1;
}

static int MissionOnResultText(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionCliShowResultText(msg.U32(4), msg.U32(8));
    return 1;
}

static int MissionOnErrorRedirect(const void* record, void*) {
    (void)OnErrorRedirect(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnServerFlag(const void* record, void*) {
    // Only the value 2 turns the flag on; 0, 1, 3 and anything else give 0.
    FrameBroadcastSend<UI_MSG_MISSION_SERVER_FLAG>(
        {0, CMissionRecord(record).U32(4) == 2 ? 1u : 0u});
    return 1;
}

// Archive file id 0 names no file: such a map cannot be loaded, and the message is dropped.
static bool MissionMapFileValid(uint32_t mapFileId, const char* operation) {
    if (mapFileId)
        return true;
    LogMsg(2, "%s: no map file", operation);
    return false;
}

static int MissionOnMapFile(const void* record, void*) {
    const CMissionRecord msg(record);
    // Checked before anything is written, so a refused message leaves the previous time offset in
    // place.
    if (!MissionMapFileValid(msg.U32(4), "MissionOnMapFile"))
        return 1;
    MissionCliCtx().serverTimeOffset = MissionServerTimeOffset(msg.I64(28));
    // The same fields as in MissionOnMapLoad, each 24 bytes earlier because no map fields come
    // before them: the file id is at 4 here and at 28 there. The last argument is 1 here and 0
    // there, which is how MissionCliLoadMap can tell the two apart.
    MissionCliLoadMap(msg.U32(4), msg.F32(8), msg.F32(12), msg.U32(20), msg.U32(24), 1);
    return 1;
}

// The map fields that s2c 407 and 418 share, at offset 4 of both; false when refused.
static bool MissionSetMap(const CMissionRecord& msg, const char* operation) {
    // Both checks come before the first write to the context, so a refused message changes
    // nothing. Callers must stop on false rather than go on with the old map's values.
    const uint32_t playerId = msg.U32(4);
    // The character client takes a player id with class bits for a broken caller and asserts.
    if (playerId & CHAR_CLASS_BASE_MASK) {
        LogMsg(2, "%s: player id 0x%x refused", operation, playerId);
        return false;
    }
    const uint32_t mapId = msg.U32(8);
    // Valid ids run from 0 to MISSIONS - 1. The comparison is unsigned, so a negative number sent
    // by the server, such as 0xFFFFFFFF for -1, is refused as well.
    if (mapId >= MISSIONS) {
        LogMsg(2, "%s: map %u out of range", operation, mapId);
        return false;
    }
    MissionCliContext& ctx = MissionCliCtx();
    ctx.playerId = playerId;
    ctx.mapId = mapId;
    ctx.map = msg.U32(12);
    ctx.district = msg.U32(16);
    ctx.districtLanguage = msg.U32(20);
    // An observer is shown a map without being a player on it, so playerMapId and playerMap keep
    // the last map the player was on. For a player they follow the current map.
    if (msg.U32(24)) {
        ctx.playerFlags |= MISSION_PLAYER_OBSERVER;
    } else {
        ctx.playerMapId = ctx.mapId;
        ctx.playerMap = ctx.map;
    }
    return true;
}

static int MissionOnManifestPhase(const void* record, void*) {
    MissionManifestPhase(CMissionRecord(record).U32(4));
    return 1;
}

// The unpacker keeps the count within the field's 1024 bytes.
static int MissionOnManifestData(const void* record, void*) {
    const CMissionRecord msg(record);
    // The bytes are handed over in place and belong to the record, which ends with the message.
    MissionManifestData(msg.Bytes(8), msg.U32(4));
    return 1;
}

static int MissionOnManifestComplete(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionManifestComplete(msg.U32(4), msg.U32(8), msg.U32(12));
    return 1;
}

// The unpacker keeps the count within the field's 16 pairs.
static int MissionOnManifestVersions(const void* record, void*) {
    const CMissionRecord msg(record);
    uint32_t pairs[MISSION_VERSION_PAIRS][2];
    // The clamp protects the fixed array below. Three pairs copy 24 bytes and the full sixteen
    // copy 128; pairs beyond the count stay uninitialised, so only the first count of them may be
    // read.
    const uint32_t count = std::min(msg.U32(4), MISSION_VERSION_PAIRS);
    memcpy(pairs, msg.Bytes(8), count * sizeof pairs[0]);
    MissionManifestVersions(pairs, count);
    return 1;
}

static int MissionOnMapState(const void* record, void*) {
    // A refused map ends the stub here: the session is not marked as loaded and no languages are
    // sent. No load is started on success either, unlike in MissionOnMapLoad.
    if (!MissionSetMap(CMissionRecord(record), "MissionOnMapState"))
        return 1;
    MissionCliCtx().sessionFlags |= MISSION_SESSION_MAP_LOADED;
    MissionCliSendLanguages();
    return 1;
}

static int MissionOnServerCpu(const void* record, void*) {
    GcSetServerCpu(CMissionRecord(record).F32(4));
    return 1;
}

static int MissionOnMusic(const void* record, void*) {
    AvMusicCue(CMissionRecord(record).U32(4), 0);
    return 1;
}

static int MissionOnNotice(const void* record, void*) {
    // The text is the record's own, valid for the broadcast but not to be kept.
    FrameBroadcastSend<UI_MSG_MISSION_NOTICE>({CMissionRecord(record).Text(4)});
    return 1;
}

static int MissionOnMapLoad(const void* record, void*) {
    const CMissionRecord msg(record);
    // The order matters: MissionSetMap writes to the context, so the file id has to pass first.
    // Swapped, a message without a map file would be dropped with the player id and map already
    // changed.
    if (!MissionMapFileValid(msg.U32(28), "MissionOnMapLoad") ||
        !MissionSetMap(msg, "MissionOnMapLoad"))
        return 1;
    MissionCliContext& ctx = MissionCliCtx();
    // The clock offset and the name are stored before the load begins, so whatever the load reads
    // from the context belongs to the new map. The name slot runs from 52 to 92, where the time
    // starts.
    ctx.serverTimeOffset = MissionServerTimeOffset(msg.I64(92));
    StrCopy(ctx.characterName, msg.Text(52), MISSION_NAME_CHARS);
    MissionCliLoadMap(msg.U32(28), msg.F32(32), msg.F32(36), msg.U32(44), msg.U32(48), 0);
    return 1;
}

static int MissionOnRedirect(const void* record, void*) {
    const CMissionRecord msg(record);
    // Only the low byte counts and it is signed: 0xFF gives -1 and 5 stays 5. The territory is set
    // at once, even when the entry itself is deferred below.
    GcSetTerritory(int32_t(int8_t(msg.U32(32))));
    MissionEnterTarget enter = {};
    // The target's slot is the 24 bytes from 4 up to the game type at 28, so the target type must
    // not grow beyond that.
    memcpy(&enter.target, msg.Bytes(4), sizeof enter.target);
    enter.gameType = msg.U32(28);
    enter.mapId = msg.U32(36);
    enter.outpostFlag = msg.U32(40);
    enter.value = msg.U32(44);
    MissionCliContext& ctx = MissionCliCtx();
    // Only one entry may be under way. Starting a second while the first waits for its result is
    // avoided by parking the new one in the context.
    if (!(ctx.sessionFlags & MISSION_SESSION_ENTER_PENDING)) {
        MissionCliBeginEnter(enter.gameType, enter.mapId, enter.outpostFlag, &enter.target,
                             enter.value, 0, 1);
    } else {
        // Started once the pending connection has its result; a later redirect replaces it.
        ctx.deferredEnter = enter;
        // Set together with deferredEnter, to mark that its contents are waiting to be used.
        ctx.sessionFlags |= MISSION_SESSION_DEFERRED;
    }
    return 1;
}

static int MissionOnFireworks(const void* record, void*) {
    const uint32_t mode = CMissionRecord(record).U32(4);
    // Mode 2 stops the show, 0 and 1 start it and are passed on, and anything higher is ignored
    // without a log line.
    if (mode == 2) {
        MapFireworksStop();
        return 1;
    }
    if (mode > 1)
        return 1;
    static const uint32_t s_files[6] = {158346, 277110, 33265, 277110, 277110, 158358};
    char16_t paths[6][3];
    const char16_t* pointers[6];
    for (uint32_t i = 0; i < 6; ++i) {
        BuildArchiveFilePath(s_files[i], paths[i]);
        pointers[i] = paths[i];
    }
    // The call gets the whole array and, once more on their own, its fifth and sixth paths. The
    // strings live on this stack frame, so they must be used or copied before the call returns.
    MapFireworksStart(pointers, pointers[4], pointers[5], mode);
    return 1;
}

static int MissionOnItemFileValue(const void* record, void*) {
    ItemCliEnableFileRequests();
    MissionCliCtx().itemFileValue = CMissionRecord(record).U32(4);
    return 1;
}

static int MissionOnDistrict(const void* record, void*) {
    const uint32_t district = CMissionRecord(record).U32(4);
    // Stored before the broadcast, so the context and the payload agree for listeners.
    // MissionSetMap writes the same field without this broadcast.
    MissionCliCtx().district = district;
    FrameBroadcastSend<UI_MSG_MISSION_DISTRICT>(district);
    return 1;
}

static int MissionOnSummaryUpload(const void* record, void*) {
    const CMissionRecord msg(record);
    FrameBroadcastSend<UI_MSG_MISSION_SUMMARY_UPLOAD>({msg.U32(4), msg.U32(8), msg.U32(12)});
    return 1;
}

// ---- Clock, feats and progress bars ----
static int MissionOnClockRemove(const void*, void*) {
    MissionClockRemove();
    return 1;
}

static int MissionOnClockCorrect(const void* record, void*) {
    MissionClockCorrect(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnClockCreate(const void* record, void*) {
    const CMissionRecord msg(record);
    // The text slot runs from 4 to 248, which is 244 bytes or 122 units; the integers follow it.
    MissionClockCreate(msg.Text(4), msg.U32(248), msg.U32(252), msg.U32(256));
    return 1;
}

static int MissionOnClockStop(const void* record, void*) {
    MissionClockStop(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnClockText(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionClockSetText(msg.Text(4), msg.U32(248));
    return 1;
}

// Twenty units each. The eight slots start at 156 and lie back to back, so the third is at 236.
constexpr uint32_t MISSION_FEAT_SUB_TEXT_BYTES = 40;

// The unpacker keeps the sub-text count within the field's eight items.
static int MissionOnFeatEntry(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionFeatEntry entry{};
    entry.firstKey = msg.U32(4);
    entry.value = msg.U32(8);
    entry.secondKey = msg.U32(12);
    entry.index = msg.U32(16);
    entry.value2 = msg.U32(20);
    entry.text = msg.Text(24);
    // The count bounds the writes to the pointer array below, hence the clamp. Slots past it stay
    // null.
    entry.subTextCount = std::min(msg.U32(152), MISSION_FEAT_SUB_TEXTS);
    const char16_t* subTexts[MISSION_FEAT_SUB_TEXTS] = {};
    for (uint32_t i = 0; i < entry.subTextCount; ++i)
        subTexts[i] = msg.Text(156 + i * MISSION_FEAT_SUB_TEXT_BYTES);
    // Every text handed over here, the main one and the sub-texts, still lies in the record, and
    // the pointer array is local, so neither may be kept by reference.
    MissionFeatAdd(entry, subTexts);
    return 1;
}

static int MissionOnFeatComplete(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionFeatComplete(msg.U32(4), msg.U32(8));
    return 1;
}

static int32_t MissionOrientation(uint32_t slot) {
    // The value travels in a full slot but is a signed byte: 0xFF becomes -1 and 0x80 becomes
    // -128. The upper 24 bits are ignored, so 0x17F gives 127.
    return int32_t(int8_t(uint8_t(slot)));
}

static int MissionOnProgressCreate(const void* record, void*) {
    const CMissionRecord msg(record);
    // Two text slots of 244 bytes lie between the id and the numbers: 8 to 252 and 252 to 496.
    // MissionOnProgressChange carries the same numbers without the texts, hence its much lower
    // offsets.
    MissionProgressCreate(msg.U32(4), msg.Text(8), msg.Text(252), MissionOrientation(msg.U32(496)),
                          msg.F32(500), msg.F32(504), msg.U32(508), msg.U32(512));
    return 1;
}

static int MissionOnProgressRemove(const void* record, void*) {
    MissionProgressRemove(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnProgressChange(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionProgressChange(msg.U32(4), MissionOrientation(msg.U32(8)), msg.F32(12), msg.F32(16),
                          msg.U32(20), msg.U32(24));
    return 1;
}

static int MissionOnProgressTexts(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionProgressSetTexts(msg.U32(4), msg.Text(8), msg.Text(252));
    return 1;
}

// ---- Tournaments ----
static int MissionOnTournBatchBegin(const void*, void*) {
    MissionTournBatchBegin();
    return 1;
}

static int MissionOnTournBatchEnd(const void*, void*) {
    MissionTournBatchEnd();
    return 1;
}

// s2c 368 and 371: 23 integer fields.
static void MissionTournOf(const void* record, bool replace) {
    // Both messages share one layout, the 23 words from offset 4 up to 96. Only the replace flag
    // tells MissionTournAdd which of them arrived.
    const CMissionRecord msg(record);
    uint32_t fields[MISSION_TOURN_FIELDS];
    for (uint32_t i = 0; i < MISSION_TOURN_FIELDS; ++i)
        fields[i] = msg.U32(4 + 4 * i);
    MissionTournAdd(fields, replace);
}

static int MissionOnTournAdd(const void* record, void*) {
    MissionTournOf(record, false);
    return 1;
}

static int MissionOnTournReplace(const void* record, void*) {
    MissionTournOf(record, true);
    return 1;
}

static int MissionOnTournRemove(const void* record, void*) {
    MissionTournRemove(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnTournClear(const void* record, void*) {
    MissionTournClear(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnTournRegister(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionTournRegister(msg.U32(4), msg.U32(8), msg.U32(12), msg.Text(16), false);
    return 1;
}

static int MissionOnTournUnregister(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionTournUnregister(msg.U32(4), msg.U32(8));
    return 1;
}

static int MissionOnTournRegistration(const void* record, void*) {
    const CMissionRecord msg(record);
    // Reads the same layout as MissionOnTournRegister; the last argument, true here and false
    // there, is the only difference, so a change of layout must be made in both.
    MissionTournRegister(msg.U32(4), msg.U32(8), msg.U32(12), msg.Text(16), true);
    return 1;
}

// s2c 375: field 1, the name (64 units) and the tag (6), then 17 integers.
constexpr uint32_t MISSION_TOURN_ENTRY_NAME_OFFSET = 8;
// The name's 64 units take 128 bytes from offset 8, which ends at 136; the tag's 6 units take 12
// more, which gives 148 for the first of the remaining integers.
constexpr uint32_t MISSION_TOURN_ENTRY_TAG_OFFSET = 136;
constexpr uint32_t MISSION_TOURN_ENTRY_REST_OFFSET = 148;

static int MissionOnTournEntry(const void* record, void*) {
    const CMissionRecord msg(record);
    // Indexes 1 and 2 stay 0: those places belong to the name and the tag, which are passed
    // separately as texts. The loop therefore starts at 3, so fields[3] comes from 148 and
    // fields[4] from 152.
    uint32_t fields[MISSION_TOURN_ENTRY_FIELDS] = {msg.U32(4)};
    for (uint32_t i = 3; i < MISSION_TOURN_ENTRY_FIELDS; ++i)
        fields[i] = msg.U32(MISSION_TOURN_ENTRY_REST_OFFSET + 4 * (i - 3));
    MissionTournEntryAdd(fields, msg.Text(MISSION_TOURN_ENTRY_NAME_OFFSET),
                         msg.Text(MISSION_TOURN_ENTRY_TAG_OFFSET));
    return 1;
}

static int MissionOnTournRound(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionTournRoundFill(msg.U32(4), msg.U32(8), msg.U32(12));
    return 1;
}

// ---- Scores and teams ----
// s2c 420: index, flags, limit, text (122 units), value, text, value, two small values.
static int MissionOnScoreSet(const void* record, void*) {
    const CMissionRecord msg(record);
    // Filled by position, so this list has to follow the member order of MissionScoreData. The two
    // texts, 244 bytes each at 16 and 264, remain in the record. The index at offset 4 is not part
    // of the data and is passed beside it.
    const MissionScoreData data = {msg.U32(8),
                                   msg.U32(12),
                                   msg.Text(16),
                                   msg.U32(260),
                                   msg.Text(264),
                                   msg.U32(508),
                                   {msg.U32(512), msg.U32(516)}};
    MissionScoreSetEntry(msg.U32(4), data);
    return 1;
}

static int MissionOnScoreRemove(const void* record, void*) {
    MissionScoreRemove(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnScoreStart(const void* record, void*) {
    MissionScoreStart(CMissionRecord(record).U32(4));
    return 1;
}

static int MissionOnScoreStop(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionScoreStop(msg.U32(4), msg.U32(8));
    return 1;
}

static int MissionOnTeamAccount(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionTeamSetAccount(msg.U32(4), msg.U32(8), msg.U32(12), msg.Text(16));
    return 1;
}

static int MissionOnTeamParty(const void* record, void*) {
    const CMissionRecord msg(record);
    MissionTeamAdd(msg.U32(4), msg.U32(8), msg.U32(12), msg.U32(16), msg.U32(20), msg.Text(24));
    return 1;
}

// s2c 428: party, the seven cape values, rank, flags, the name (32 units) and the tag.
static int MissionOnTeamGuild(const void* record, void*) {
    const CMissionRecord msg(record);
    uint32_t cape[MISSION_TEAM_CAPE_WORDS];
    // The seven cape words fill 8 to 36, followed by the rank at 36, the flags at 40, and the
    // name's 64 bytes from 44 to 108, where the tag begins.
    for (uint32_t i = 0; i < MISSION_TEAM_CAPE_WORDS; ++i)
        cape[i] = msg.U32(8 + 4 * i);
    MissionTeamSetGuild(msg.U32(4), cape, msg.U32(36), msg.U32(40), msg.Text(44), msg.Text(108));
    return 1;
}

// ---- Registration: the rows of the game channel's table ----

#define C(def) \
    { def, uint32_t(std::size(def)) }
// The length comes from std::size, so a definition must be a real array visible here; a pointer
// would not compile.
#define S(def, stub) \
    { def, uint32_t(std::size(def)), stub }
// Commands need no stub, only a definition. The table also covers commands whose records are built
// elsewhere, such as the observe requests.
static const MsgSendEntry s_missionCmds[] = {
    C(MISSION_CMD_READY_DEF),
    C(MISSION_CMD_PVP_LANGUAGES_DEF),
    C(MISSION_CMD_CREATION_READY_ACK_DEF),
    C(MISSION_CMD_SELECT_CHARACTER_DEF),
    C(MISSION_CMD_MAP_LOAD_FAILED_DEF),
    C(MISSION_CMD_MAP_LOADED_DEF),
    C(MISSION_CMD_LANGUAGES_DEF),
    C(MISSION_CMD_MASK_DEF),
    C(MISSION_CMD_MANIFEST_DEF),
    C(MISSION_CMD_TEXT_LANGUAGE_DEF),
    C(MISSION_CMD_SECOND_LANGUAGE_DEF),
    C(MISSION_CMD_FEAT_REQUEST_DEF),
    C(MISSION_CMD_OBSERVE_JOIN_DEF),
    C(MISSION_CMD_OBSERVE_LIST_DEF),
    C(MISSION_CMD_TOURN_ROUND_DEF),
};
// Each row ties a definition to the stub that knows its offsets, so a changed definition means
// changing that stub too. Go by the pairs, not by the names: TEXT_FLUSH runs MissionOnTextLine,
// while TEXT_SHOW runs MissionOnTextFlush.
static const MsgRecvEntry s_missionMsgs[] = {
    S(MISSION_MSG_PLAYER_FLAGS_DEF, MissionOnPlayerFlags),
    S(MISSION_MSG_TOURN_BATCH_BEGIN_DEF, MissionOnTournBatchBegin),
    S(MISSION_MSG_TOURN_BATCH_END_DEF, MissionOnTournBatchEnd),
    S(MISSION_MSG_TOURN_ADD_DEF, MissionOnTournAdd),
    S(MISSION_MSG_TOURN_REMOVE_DEF, MissionOnTournRemove),
    S(MISSION_MSG_TOURN_CLEAR_DEF, MissionOnTournClear),
    S(MISSION_MSG_TOURN_REPLACE_DEF, MissionOnTournReplace),
    S(MISSION_MSG_TOURN_REGISTER_DEF, MissionOnTournRegister),
    S(MISSION_MSG_TOURN_UNREGISTER_DEF, MissionOnTournUnregister),
    S(MISSION_MSG_TOURN_REGISTRATION_DEF, MissionOnTournRegistration),
    S(MISSION_MSG_TOURN_ENTRY_DEF, MissionOnTournEntry),
    S(MISSION_MSG_TOURN_ROUND_DEF, MissionOnTournRound),
    S(MISSION_MSG_TEXT_FLUSH_DEF, MissionOnTextLine),
    S(MISSION_MSG_TEXT_SHOW_DEF, MissionOnTextFlush),
    S(MISSION_MSG_CHAPTER_MASKS_DEF, MissionOnChapters),
    S(MISSION_MSG_CHARACTER_NAME_DEF, MissionOnCharacterName),
    S(MISSION_MSG_CLOCK_REMOVE_DEF, MissionOnClockRemove),
    S(MISSION_MSG_CLOCK_CORRECT_DEF, MissionOnClockCorrect),
    S(MISSION_MSG_CLOCK_CREATE_DEF, MissionOnClockCreate),
    S(MISSION_MSG_CLOCK_STOP_DEF, MissionOnClockStop),
    S(MISSION_MSG_CLOCK_TEXT_DEF, MissionOnClockText),
    S(MISSION_MSG_CONFIG_INT_A_DEF, MissionOnConfigIntA),
    S(MISSION_MSG_CONFIG_TEXT_DEF, MissionOnConfigText),
    S(MISSION_MSG_CONFIG_INT_DEF, MissionOnConfigInt),
    S(MISSION_MSG_TEXT_VALUE_DEF, MissionOnTextValue),
    S(MISSION_MSG_CHAR_CREATED_DEF, MissionOnCharCreated),
    S(MISSION_MSG_PVP_LOADED_DEF, MissionOnPvpMapLoaded),
    S(MISSION_MSG_CREATION_READY_DEF, MissionOnCreationReady),
    S(MISSION_MSG_CHAR_REFUSED_DEF, MissionOnCharRefused),
    S(MISSION_MSG_VALUE394_DEF, MissionOnSkillWindow),
    S(MISSION_MSG_IGNORED_395_DEF, MissionOnIgnored),
    S(MISSION_MSG_MAP_READY_DEF, MissionOnMapReady),
    S(MISSION_MSG_FADE_ENVIRONMENT_DEF, MissionOnFadeEnvironment),
    S(MISSION_MSG_RESULT_TEXT_DEF, MissionOnResultText),
    S(MISSION_MSG_ERROR_REDIRECT_DEF, MissionOnErrorRedirect),
    S(MISSION_MSG_FEAT_ADD_DEF, MissionOnFeatEntry),
    S(MISSION_MSG_FEAT_DONE_DEF, MissionOnFeatComplete),
    S(MISSION_MSG_VALUE402_DEF, MissionOnServerFlag),
    S(MISSION_MSG_MAP_FILE_DEF, MissionOnMapFile),
    S(MISSION_MSG_MANIFEST_DATA_DEF, MissionOnManifestData),
    S(MISSION_MSG_MANIFEST_DONE_DEF, MissionOnManifestComplete),
    S(MISSION_MSG_MANIFEST_PHASE_DEF, MissionOnManifestPhase),
    S(MISSION_MSG_MAP_STATE_DEF, MissionOnMapState),
    S(MISSION_MSG_SERVER_CPU_DEF, MissionOnServerCpu),
    S(MISSION_MSG_MUSIC_DEF, MissionOnMusic),
    S(MISSION_MSG_TEXT_BROADCAST_DEF, MissionOnNotice),
    S(MISSION_MSG_OBSERVE_ENTRY_DEF, MissionOnObserveEntry),
    S(MISSION_MSG_OBSERVE_END_DEF, MissionOnObserveEnd),
    S(MISSION_MSG_MANIFEST_VERSIONS_DEF, MissionOnManifestVersions),
    S(MISSION_MSG_PROGRESS_CREATE_DEF, MissionOnProgressCreate),
    S(MISSION_MSG_PROGRESS_REMOVE_DEF, MissionOnProgressRemove),
    S(MISSION_MSG_PROGRESS_CHANGE_DEF, MissionOnProgressChange),
    S(MISSION_MSG_PROGRESS_TEXTS_DEF, MissionOnProgressTexts),
    S(MISSION_MSG_MAP_ENTER_DEF, MissionOnMapLoad),
    S(MISSION_MSG_REDIRECT_DEF, MissionOnRedirect),
    S(MISSION_MSG_SCORE_SET_DEF, MissionOnScoreSet),
    S(MISSION_MSG_SCORE_REMOVE_DEF, MissionOnScoreRemove),
    S(MISSION_MSG_SCORE_START_DEF, MissionOnScoreStart),
    S(MISSION_MSG_SCORE_STOP_DEF, MissionOnScoreStop),
    S(MISSION_MSG_FIREWORKS_DEF, MissionOnFireworks),
    S(MISSION_MSG_ITEM_FILES_DEF, MissionOnItemFileValue),
    S(MISSION_MSG_TEAM_ACCOUNT_DEF, MissionOnTeamAccount),
    S(MISSION_MSG_TEAM_PARTY_DEF, MissionOnTeamParty),
    S(MISSION_MSG_TEAM_GUILD_DEF, MissionOnTeamGuild),
    S(MISSION_MSG_TEXT_PIECE_DEF, MissionOnTextPiece),
    S(MISSION_MSG_DISTRICT_DEF, MissionOnDistrict),
    S(MISSION_MSG_VALUES431_DEF, MissionOnSummaryUpload),
};
#undef C
#undef S

void MissionCliRegisterMessages() {
    // Both tables have static storage, so the pointers given to the channel stay valid for the
    // whole run. The counts are taken from the arrays, so a new row needs no other change here.
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_missionCmds, uint32_t(std::size(s_missionCmds)),
                       s_missionMsgs, uint32_t(std::size(s_missionMsgs)));
}
