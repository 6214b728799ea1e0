// Entering and leaving maps over the game connection, the resume record and the leave sequence.
// Main event context thread only.
//
// Transitions of an entry (sessionFlags):
//   1. A request (MissionCliEnterDefault, MissionCliEnterGame, RedirectMission) sets 0x200 until
//      the network layer's reply arrives as event 35 code 29 (MissionCliOnGameEvent).
//   2. MissionCliBeginEnter sets 0x20 and opens the game connection; code 30 clears it, and a
//      redirect that came in between (0x10, deferredEnter) begins its own entry only then.
//   3. The map-ready message sets 0x8: the resume record is written now and every minute after.
//   4. Code 31 ends the connection: a drop (reason 7) while 0x8 is set keeps the record for
//      MissionCliResume, anything else deletes it; a connected session runs the leave sequence.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "base/rtl/Time.h"
#include "engine/frame/Frame.h"
#include "qv/char/cli/CharCli.h"
#include "engine/map/Map.h"
#include "qv/account/AccountCli.h"
#include "qv/cinematic/CineCli.h"
#include "qv/comm/CommCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"

// A redirect has no game parameter; these zero bytes fill its place in the map-server request.
static const uint8_t s_zeroParameter[GC_ID_BYTES] = {};

// The server cannot name a map past the constant table; an id it sends is checked before any
// row is read.
static uint32_t MissionOutpostFlagOf(uint32_t mapId) {
    if (mapId >= MISSIONS)
        return 0;
    return MissionIsOutpostType(ConstMissionGetClientData(mapId)->type);
}

// ---- Requests ----
static void MissionCliBeginRequest(uint32_t kind) {
    // The whole record is wiped, so that nothing of an earlier request reaches a retry or the
    // reply handler, which reads the flag for every kind. Callers therefore fill in their fields
    // after this call.
    MissionCliContext& ctx = MissionCliCtx();
    ctx.sessionFlags |= MISSION_SESSION_REQUEST_PENDING;
    ctx.lastRequest = MissionLastRequest{};
    ctx.lastRequest.kind = kind;
}

// Only whether the pointer is null counts; it is never read through.
void MissionCliEnterDefault(const void* flag) {
    MissionCliBeginRequest(MISSION_REQUEST_DEFAULT);
    MissionCliCtx().lastRequest.flag = flag ? 1 : 0;
    GcRequestDefaultMapServer();
}

void MissionCliEnterGame(uint32_t gameType, const uint32_t parameter[4]) {
    ASSERT(parameter);
    MissionCliBeginRequest(MISSION_REQUEST_GAME);
    MissionCliContext& ctx = MissionCliCtx();
    ctx.lastRequest.gameType = gameType;
    // The full parameter is kept for MissionCliRetryEnter, while the request itself takes its
    // first GC_ID_BYTES bytes.
    memcpy(ctx.lastRequest.parameter, parameter, sizeof ctx.lastRequest.parameter);
    uint8_t bytes[GC_ID_BYTES];
    memcpy(bytes, parameter, sizeof bytes);
    GcRequestMapServer(int32_t(gameType), 0, 0, GC_TERRITORY_KEEP, ctx.characterName,
                       ctx.characterGuid, bytes, 0xFFFFFFFF);
}

bool RedirectMission(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t value,
                     uint32_t extra, bool fromServer) {
    // Only the low five bits are held against GAME_TYPES, the higher ones travel on unchanged:
    // 0x25 is checked as 5. The test comes before MissionCliBeginRequest, so a refused redirect
    // leaves the pending flag and the last request as they were.
    if ((gameType & 0x1F) >= GAME_TYPES) {
        LogMsg(2, "RedirectMission: %d %08x", int32_t(mapId), gameType);
        if (fromServer)
            return false;
        ASSERT_TEXT(false, "gameType < GAME_TYPES");
    }
    MissionCliBeginRequest(MISSION_REQUEST_REDIRECT);
    MissionCliContext& ctx = MissionCliCtx();
    MissionLastRequest& request = ctx.lastRequest;
    request.gameType = gameType;
    request.mapId = mapId;
    request.territory = territory;
    request.value = value;
    request.extra = extra;
    GcRequestMapServer(int32_t(gameType), mapId, value, territory, ctx.characterName,
                       ctx.characterGuid, s_zeroParameter, extra);
    return true;
}

void MissionCliRedirect(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t value,
                        uint32_t extra) {
    (void)RedirectMission(gameType, mapId, territory, value, extra, false);
}

bool OnErrorRedirect(uint32_t mapId) {
    if (mapId >= MISSIONS) {
        LogMsg(2, "OnErrorRedirect: map %u out of range", mapId);
        return false;
    }
    const uint32_t outpostFlag = MissionOutpostFlagOf(mapId);
    const uint32_t gameType = MissionCliGetGameType(mapId, outpostFlag);
    // GAME_TYPES is the answer for "none". Catching it here gives a log line with the map and its
    // outpost flag, which RedirectMission would not have.
    if (gameType == GAME_TYPES) {
        LogMsg(2, "OnErrorRedirect: ms%d mp%d", int32_t(mapId), int32_t(outpostFlag));
        return false;   // the server named a map no game type serves
    }
    return RedirectMission(gameType, mapId, GC_TERRITORY_KEEP, 0, 0xFFFFFFFF, true);
}

uint32_t MissionCliRetryEnter() {
    // This has to be a copy: the functions below wipe lastRequest before they read their
    // arguments, and a reference would hand them zeros.
    const MissionLastRequest request = MissionCliCtx().lastRequest;
    switch (request.kind) {
        case MISSION_REQUEST_DEFAULT:
            // Any non-null address will do for the flag, since MissionCliEnterDefault does not
            // look behind it.
            MissionCliEnterDefault(request.flag ? &request : nullptr);
            break;
        case MISSION_REQUEST_GAME:
            MissionCliEnterGame(request.gameType, request.parameter);
            break;
        case MISSION_REQUEST_REDIRECT:
            (void)RedirectMission(request.gameType, request.mapId, request.territory, request.value,
                                  request.extra, false);
            break;
        default:
            // Nothing has been requested in this context, so nothing is sent and the caller sees
            // MISSION_REQUEST_NONE.
            return MISSION_REQUEST_NONE;
    }
    return request.kind;
}

// Skips the map-server request and connects straight to the stored address, so neither the
// request-pending flag nor lastRequest changes: a later MissionCliRetryEnter repeats the request
// made before, if there was one. Returns 0 when no usable record exists.
uint32_t MissionCliResume() {
    MissionResumeRecord record;
    if (!MissionCliReadResumeRecord(&record))
        return 0;
    // Comes before the entry, because MissionCliBeginEnter reads the guild mark for the
    // connection.
    GuildCliReset();
    MissionCliBeginEnter(record.gameType, record.mapId, record.outpostFlag, &record.target,
                         record.value, record.extra, 0);
    return 1;
}

// The two stages of an entry are cancelled separately, each at most once: the cancelled bit blocks
// a second GcCancelRequest. The pending bits stay set here, as the replies are what clears them,
// together with the cancelled bits.
void MissionCliCancelEnter() {
    MissionCliContext& ctx = MissionCliCtx();
    if ((ctx.sessionFlags & MISSION_SESSION_REQUEST_PENDING) &&
        !(ctx.sessionFlags & MISSION_SESSION_ENTER_CANCELLED)) {
        ctx.sessionFlags |= MISSION_SESSION_ENTER_CANCELLED;
        GcCancelRequest(MISSION_GC_KIND_ENTER);
    }
    if ((ctx.sessionFlags & MISSION_SESSION_ENTER_PENDING) &&
        !(ctx.sessionFlags & MISSION_SESSION_CONNECT_CANCELLED)) {
        ctx.sessionFlags |= MISSION_SESSION_CONNECT_CANCELLED;
        GcCancelRequest(MISSION_GC_KIND_CONNECT);
    }
}

// Unlike MissionCliCancelEnter this leaves a pending map-server request alone. It stops a
// connection still being opened and then leaves the game in any case.
void MissionCliDisconnect() {
    MissionCliContext& ctx = MissionCliCtx();
    if ((ctx.sessionFlags & MISSION_SESSION_ENTER_PENDING) &&
        !(ctx.sessionFlags & MISSION_SESSION_CONNECT_CANCELLED)) {
        ctx.sessionFlags |= MISSION_SESSION_CONNECT_CANCELLED;
        GcCancelRequest(MISSION_GC_KIND_CONNECT);
    }
    GcGameLeave();
}

// ---- Entering ----
void MissionCliBeginEnter(uint32_t gameType, uint32_t mapId, uint32_t outpostFlag,
                          const ExeAddr* target, uint32_t value, uint32_t extra,
                          uint32_t serverDriven) {
    // The shared second stage for a server's reply, a deferred redirect and a resume. It does not
    // wait for the connection: the outcome comes later to MissionCliOnConnectResult.
    ASSERT(target);
    MissionCliContext& ctx = MissionCliCtx();
    MissionEnterBegin begin;
    begin.mapId = mapId;
    // ctx.mapId and ctx.map still describe the map being left. The value is 1 only for going from
    // an outpost to the same outpost, for instance to another instance of it, with a map still
    // created.
    begin.sameMap =
        MapIsCreated() && mapId == ctx.mapId && ctx.map == MISSION_MAP_OUTPOST && outpostFlag == 1
            ? 1
            : 0;
    begin.serverDriven = serverDriven;
    // Sent before the flags and the enter target change, so receivers still find the state of the
    // previous entry.
    FrameBroadcastSend<UI_MSG_MISSION_ENTER_BEGIN>(begin);

    ctx.sessionFlags |= MISSION_SESSION_ENTER_PENDING;
    MissionEnterTarget& enter = ctx.enterTarget;
    enter.gameType = gameType;
    enter.mapId = mapId;
    enter.outpostFlag = outpostFlag;
    // Copied because callers pass addresses of locals; the connect call below gets the context's
    // copy, which outlives them. The resume record is later built from the same target.
    enter.target = *target;
    enter.value = value;
    enter.guildValue = GuildCliGetMark();
    enter.extra = extra;
    EventContextSetMapId(mapId);
    GcConnectGame(gameType, mapId, &enter.target, value, enter.guildValue, extra);
}

static void MissionCliBroadcastResult(uint32_t result, const ExeAddr& target, uint32_t extra) {
    FrameBroadcastSend<UI_MSG_MISSION_ENTER_RESULT>({result, target, extra});
}

static void MissionCliOnEnterReply(const GcMapServerResult& reply) {
    MissionCliContext& ctx = MissionCliCtx();
    // Cleared before the branches, since the fallback redirect below sets the pending bit anew and
    // a later clear would lose it.
    ctx.sessionFlags &= ~(MISSION_SESSION_REQUEST_PENDING | MISSION_SESSION_ENTER_CANCELLED);
    const uint32_t result = reply.error;
    if (result == 0) {
        // The flag goes along as the extra value. It can be 1 only after a default request made
        // with a flag, because the other kinds leave it at 0.
        MissionCliBeginEnter(reply.a, reply.b, MissionOutpostFlagOf(reply.b), &reply.gameAddress,
                             reply.replyC, ctx.lastRequest.flag, 1);
        return;
    }
    // The server had no room in the map asked for: another try anywhere of game type 1.
    if (result == 20 &&
        (ctx.lastRequest.kind == MISSION_REQUEST_GAME || ctx.lastRequest.mapId != 0)) {
        (void)RedirectMission(1, 0, GC_TERRITORY_KEEP, 0, 0xFFFFFFFF, false);
        // This cannot loop: the fallback is itself a redirect with map 0, so a second result 20
        // fails the test above and is broadcast. A default request also has map 0 and is not
        // retried.
        return;
    }
    if (result == 1)
        return;   // cancelled by the player: nothing to tell
    MissionCliBroadcastResult(result, reply.gameAddress, reply.d);
}

static void MissionCliOnConnectResult(const GcConnectGameResult& reply) {
    MissionCliContext& ctx = MissionCliCtx();
    if (reply.error == 0 && (ctx.playerFlags & PLAYER_FLAG_CONNECTED)) {
        // One game connection at a time: a second success report is not ours to act on.
        LogMsg(2, "MissionCliOnGameEvent: connect while connected");
        return;
    }
    // Must precede the deferred entry below, which sets the pending bit again for its own
    // connection.
    ctx.sessionFlags &= ~(MISSION_SESSION_ENTER_PENDING | MISSION_SESSION_CONNECT_CANCELLED);
    if (reply.error == 0) {
        ctx.playerFlags |= PLAYER_FLAG_CONNECTED;
        GuildCliClearMembership();
        MissionManifestBuildSkillFiles();
    }
    MissionCliBroadcastResult(reply.error, reply.gameAddress, 0);
    // A redirect held back during the connect starts now, whether that connect succeeded or
    // failed. Its flag is cleared first, so it starts once.
    if (ctx.sessionFlags & MISSION_SESSION_DEFERRED) {
        ctx.sessionFlags &= ~MISSION_SESSION_DEFERRED;
        const MissionEnterTarget deferred = ctx.deferredEnter;
        MissionCliBeginEnter(deferred.gameType, deferred.mapId, deferred.outpostFlag,
                             &deferred.target, deferred.value, deferred.extra, 1);
    } else {
        // Set after a failed connect as well, and again by MissionCliOnClosed: the bit says that
        // no attempt is under way, not that the client is connected.
        ctx.sessionFlags |= MISSION_SESSION_CONNECT_DONE;
        MissionCliSendLanguages();
    }
}

static void MissionCliResumeTimer(const EvtHandlerHdr*, const void*);

// The order matters: the resume bit is read before it is cleared, and the broadcast goes out
// before the leave sequence, while receivers can still read the state of the game.
static void MissionCliOnClosed(uint32_t reason) {
    MissionCliContext& ctx = MissionCliCtx();
    ctx.sessionFlags |= MISSION_SESSION_CONNECT_DONE;
    // Writing once more at the drop restarts the record's age, so the ten minutes count from here
    // and not from the last timer tick. MissionCliWriteResumeRecord may still delete the record
    // instead, for a PvP match or a map that is no outpost.
    if (reason == GC_ERROR_CONNECTION_LOST && (ctx.sessionFlags & MISSION_SESSION_RESUME_TIMER))
        MissionCliWriteResumeRecord();
    else
        MissionCliDeleteResumeRecord();
    if (ctx.sessionFlags & MISSION_SESSION_RESUME_TIMER) {
        ctx.sessionFlags &= ~MISSION_SESSION_RESUME_TIMER;
        EventKillTimer(MissionCliResumeTimer, 0);
    }
    FrameBroadcastSend<UI_MSG_MISSION_GAME_CLOSED>({reason});
    // A connect that never succeeded has no game state to drop. The sequence clears the flag, so
    // MissionCliUnregisterEvents does not run it a second time.
    if (ctx.playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliResetOnLeave();
}

void MissionCliOnGameEvent(const EvtHandlerHdr* hdr, const void* payload) {
    EventAppHeader app;
    if (hdr->bytes < sizeof app)
        return;
    memcpy(&app, payload, sizeof app);
    const auto* data = static_cast<const uint8_t*>(payload) + sizeof app;
    // The smaller of the announced and the received size, so no case reads past the event. The
    // subtraction cannot wrap, as shorter events were turned away above.
    const uint32_t bytes = std::min(app.bytes, uint32_t(hdr->bytes - sizeof app));
    switch (app.code) {
        case GC_CODE_MAP_SERVER: {
            GcMapServerResult reply;
            if (bytes < sizeof reply)
                return;
            // Copied out because the bytes after the header need not be aligned for the structure.
            // A longer body is accepted and its tail ignored.
            memcpy(&reply, data, sizeof reply);
            MissionCliOnEnterReply(reply);
            break;
        }
        case GC_CODE_CONNECT_GAME: {
            GcConnectGameResult reply;
            if (bytes < sizeof reply)
                return;
            memcpy(&reply, data, sizeof reply);
            MissionCliOnConnectResult(reply);
            break;
        }
        case GC_CODE_GAME_LOST: {
            uint32_t reason;
            if (bytes < sizeof reason)
                return;
            memcpy(&reason, data, sizeof reason);
            MissionCliOnClosed(reason);
            break;
        }
        default:
            break;
    }
}

void MissionCliRegisterEvents() {
    EventRegisterHandler(EVENT_APP, MissionCliOnGameEvent, 0);
}

void MissionCliUnregisterEvents() {
    // The handler goes first, so no game event arrives while the state is being taken down. The
    // resume record is deleted last: an orderly shutdown leaves nothing to resume.
    EventUnregisterHandler(EVENT_APP, MissionCliOnGameEvent);
    if (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliResetOnLeave();
    MissionCliDeleteResumeRecord();
}

// ---- Leaving ----
// Every module's copy of the game goes with the connection, this module's own state first so
// that no later reset reads a map that is gone.
static const MissionLeaveStep s_missionLeaveSteps[] = {
    {"manifest", MissionCliManifestReset},
    {"mission", MissionCliReset},
    {"account", AccountCliReset},
    {"cinematic", CineCliReset},
    {"comm", CommCliClear},
    {"party", PartyCliReset},
    {"character", CharCliReset},
    {"item", ItemCliResetContext},
    {"guild", GuildCliResetGuilds},
    {"trade", TradeCliReset},
};

const MissionLeaveStep* MissionCliGetLeaveSteps(uint32_t* count) {
    ASSERT(count);
    *count = uint32_t(std::size(s_missionLeaveSteps));
    // The table is static, so the pointer stays valid and the caller frees nothing.
    return s_missionLeaveSteps;
}

void MissionCliResetOnLeave() {
    for (const MissionLeaveStep& step : s_missionLeaveSteps)
        step.proc();
    // Cleared once all steps have run. Both callers in this unit test the flag beforehand, which
    // keeps it to one run per connection.
    MissionCliCtx().playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// ---- Map files ----
void MissionCliLoadMap(uint32_t mapFileId, float x, float y, uint32_t facingByte,
                       uint32_t connectFlags, uint32_t serverDriven) {
    MissionCliContext& ctx = MissionCliCtx();
    char16_t path[3];
    BuildArchiveFilePath(mapFileId, path);
    // Receivers report through the pointer in the message before the broadcast returns. The value
    // starts at 0, so a message that nobody handles counts as a failed load.
    uint32_t result = 0;
    MissionMapLoad load;
    load.path = path;
    load.mapId = ctx.mapId;
    load.map = ctx.map;
    load.x = x;
    load.y = y;
    // The byte covers a full turn in radians: 0 gives 0, 64 gives about 1.58 and 255 gives 510 /
    // 255 times pi, which is two pi.
    load.facing = float(facingByte * 2) * 3.1415927f / 255.0f;
    load.connectFlags = connectFlags;
    load.result = &result;
    FrameBroadcastSend<UI_MSG_MISSION_MAP_LOAD>(load);
    if (result == 0) {
        // A map file that does not load is damaged: fetch it again next time.
        uint32_t lowest = 0, highest = 0;
        if (FileGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
            (void)FileDeleteId(nullptr, lowest);
            (void)FileDeleteId(nullptr, highest);
        }
        // A failure is reported whoever started the load, while success is reported only for a
        // load the server drives.
        const uint32_t record[] = {MISSION_CMD_MAP_LOAD_FAILED};
        MissionCliSend(record, sizeof record);
    } else if (serverDriven) {
        // The id is followed directly by the byte array, without padding, so the structure can be
        // sent as it lies in memory. The braces zero the guid before it is filled.
        struct {
            uint32_t id;
            uint8_t guid[GC_ID_BYTES];
        } record = {MISSION_CMD_MAP_LOADED, {}};
        GcGetMachineId(record.guid);
        MissionCliSend(&record, sizeof record);
    }
}

// ---- The resume record ----
void MissionResumeEncode(const MissionResumeRecord& record, uint32_t build, uint32_t minutes,
                         uint8_t out[MISSION_RESUME_BYTES]) {
    // Each field has a fixed offset, and most are unaligned, hence the byte-wise writes. A change
    // of layout must be made in MissionResumeDecode too, with the offsets, MISSION_RESUME_BYTES
    // and the version following.
    out[0] = MISSION_RESUME_VERSION;
    BytesPutLe32(out + 1, build);
    BytesPutLe32(out + 5, record.gameType);
    BytesPutLe32(out + 9, record.mapId);
    BytesPutLe32(out + 13, record.outpostFlag);
    // Bytes 17 to 40, so the address must be 24 bytes long. It is stored in its memory layout; the
    // build check on reading keeps a build with another layout from using it.
    memcpy(out + 17, &record.target, sizeof record.target);
    BytesPutLe32(out + 41, record.value);
    BytesPutLe32(out + 45, record.extra);
    memcpy(out + 49, record.guid, MISSION_GUID_BYTES);
    BytesPutLe32(out + 65, minutes);
    // Has to be last, as it covers everything before it: bytes 0 to 68, with the checksum itself
    // in 69 to 72.
    BytesPutLe32(out + 69, CrcCompute(0, out, 69));
}

bool MissionResumeDecode(const uint8_t* data, uint32_t bytes, uint32_t build, uint32_t nowMinutes,
                         MissionResumeRecord* out) {
    ASSERT(out);
    *out = MissionResumeRecord{};
    // The length is settled before any offset is read. Null data, as from a file that could not be
    // locked, is refused here as well.
    if (!data || bytes != MISSION_RESUME_BYTES || data[0] != MISSION_RESUME_VERSION)
        return false;
    if (BytesGetLe32(data + 1) != build || BytesGetLe32(data + 69) != CrcCompute(0, data, 69))
        return false;
    // Unsigned: a record from the future wraps far past ten minutes.
    if (nowMinutes - BytesGetLe32(data + 65) > MISSION_RESUME_MAX_AGE_MINUTES)
        return false;
    // Past all checks; an earlier return leaves the output zeroed. An age of exactly ten minutes
    // still passes: written at 100, a record is good at 110 and refused at 111. One written at 101
    // and read at 100 has the age 0xFFFFFFFF.
    out->gameType = BytesGetLe32(data + 5);
    out->mapId = BytesGetLe32(data + 9);
    out->outpostFlag = BytesGetLe32(data + 13);
    memcpy(&out->target, data + 17, sizeof out->target);
    out->value = BytesGetLe32(data + 41);
    out->extra = BytesGetLe32(data + 45);
    memcpy(out->guid, data + 49, MISSION_GUID_BYTES);
    return true;
}

void MissionCliDeleteResumeRecord() {
    (void)FileDeleteId(nullptr, MISSION_RESUME_FILE_ID);
}

// Only an outpost is worth coming back to, and a PvP match is over once its connection is.
void MissionCliWriteResumeRecord() {
    const MissionCliContext& ctx = MissionCliCtx();
    // Deleting, and not just skipping the write, also removes the record of an earlier outpost,
    // which would otherwise stay good for up to ten minutes.
    if (!ctx.enterTarget.outpostFlag || (ctx.sessionFlags & MISSION_SESSION_PVP)) {
        MissionCliDeleteResumeRecord();
        return;
    }
    MissionResumeRecord record;
    // Taken from the enter target and not from the current map's fields, because a resume has to
    // repeat the connect call with the same address and values.
    record.gameType = ctx.enterTarget.gameType;
    record.mapId = ctx.enterTarget.mapId;
    record.outpostFlag = ctx.enterTarget.outpostFlag;
    record.target = ctx.enterTarget.target;
    record.value = ctx.enterTarget.value;
    record.extra = ctx.enterTarget.extra;
    memcpy(record.guid, ctx.characterGuid, MISSION_GUID_BYTES);
    uint8_t bytes[MISSION_RESUME_BYTES];
    MissionResumeEncode(record, ProductGetBuildId(), TimeGetMinutes(), bytes);
    if (HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_WRITE, nullptr)) {
        // A failed write is only logged: the length and checksum tests refuse a record that is cut
        // short.
        if (!FileWrite(file, bytes, sizeof bytes))
            LogMsg(2, "MissionCliWriteResumeRecord: write failed");
        HandleRelease(file);
    }
}

bool MissionCliReadResumeRecord(MissionResumeRecord* out) {
    ASSERT(out);
    *out = MissionResumeRecord{};
    HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
    // Decoded while the file is locked, since the data pointer belongs to the lock. The lock is
    // undone only if it was obtained, the handle is released either way.
    const bool valid = MissionResumeDecode(data, bytes, ProductGetBuildId(), TimeGetMinutes(), out);
    if (data)
        FileUnlock(file, data);
    HandleRelease(file);
    // Reading does not use the record up: it stays on disk until it is overwritten, deleted or too
    // old.
    return valid;
}

static void MissionCliResumeTimer(const EvtHandlerHdr*, const void*) {
    // A call that still comes after the connection closed stops here, without writing a record
    // again or setting another timer.
    if (!(MissionCliCtx().sessionFlags & MISSION_SESSION_RESUME_TIMER))
        return;
    MissionCliWriteResumeRecord();
    // Each run sets the next one, which keeps the stored time at most about a minute behind during
    // play.
    EventSetTimer(MISSION_RESUME_SECONDS, MissionCliResumeTimer, 0);
}

void MissionCliArmResumeTimer() {
    MissionCliContext& ctx = MissionCliCtx();
    ctx.sessionFlags |= MISSION_SESSION_RESUME_TIMER;
    // Written at once and not only when the timer first fires, so a client that dies within the
    // first minute can resume too.
    MissionCliWriteResumeRecord();
    EventKillTimer(MissionCliResumeTimer, 0);   // a second map-ready message restarts the minute
    EventSetTimer(MISSION_RESUME_SECONDS, MissionCliResumeTimer, 0);
}
