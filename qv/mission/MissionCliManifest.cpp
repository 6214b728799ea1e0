// Map manifests: the lists of composites and archive files a map needs, which the game server
// sends in two phases before the client may enter, fetched through the downloader; the fetched
// manifest of the map being entered tells the server that the client is ready. The mission
// manifest cache (archive file 5) keeps each map's last fetched version, so that only changed
// manifests are asked for again. Main event context thread only. What the server sends is
// checked: a broken manifest or an unknown map is logged and dropped.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "base/rtl/Time.h"
#include "base/services/Chunk.h"
#include "engine/frame/Frame.h"
#include "qv/composite/Cps.h"
#include "qv/const/ConstSkill.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCliInt.h"

namespace {

// One row per manifest type, indexed by the type number, so the order of the table must match the
// MANIFEST_TYPE constants. MissionManifestComplete checks the type against MANIFEST_TYPES before
// it reads a row.
struct ManifestTypeRow {
    uint32_t downloadFlags;
    uint32_t priority;
    // Decides whether MissionCliManifestDone is registered for this type. Without it, the request
    // alone triggers no version update and no message to the server.
    bool waitForIdle;
    uint32_t idleList;   // DownloadWhenDone's allDone
};
constexpr ManifestTypeRow s_manifestTypes[MANIFEST_TYPES] = {
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LAST, 3, true, 1},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 2, true, 1},
    {DOWNLOAD_FLAG_CANCELABLE, 3, false, 1},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 1, true, 0},
};
// The manifest of the map being entered, and the one that refreshes a cache entry.
constexpr uint32_t MANIFEST_TYPE_ENTER = 0;
constexpr uint32_t MANIFEST_TYPE_CACHE = 3;
constexpr uint32_t MANIFEST_TYPE_PLAIN = 2;

// The cache file's chunks: {time low, time high, count}, the mask, the values.
constexpr uint32_t CACHE_CHUNK_HEADER = 0;
// The chunk ids also index the wanted and chunks arrays in MissionCacheDecode, so they have to
// stay 0, 1 and 2.
constexpr uint32_t CACHE_CHUNK_MASK = 1;
constexpr uint32_t CACHE_CHUNK_VALUES = 2;
constexpr uint32_t CACHE_HEADER_BYTES = 12;
constexpr uint32_t CACHE_VALUES_BYTES = MISSIONS * 4;

// The default services: each call goes straight on to the downloader, the sender or the frame
// broadcast. The manifest code reaches these only through s_manifestServices, so another
// implementation can be put in with MissionManifestSetServices.
class CMissionManifestProgram final : public MissionManifestServices {
public:
    void Request(uint32_t count, const uint32_t* ids, uint32_t flags) override {
        DownloadRequest(count, ids, flags);
    }
    int WhenDone(int (*callback)(), uint32_t allDone) override {
        return DownloadWhenDone(callback, allDone);
    }
    void WhenDoneCancel(int (*callback)()) override { DownloadWhenDoneCancel(callback); }
    void CancelAll() override { DownloadCancelAll(); }
    bool IsLoadingScreen() override { return DownloadIsLoadingScreen(); }
    void Send(const void* record, uint32_t bytes) override { MissionCliSend(record, bytes); }
    void Broadcast(uint32_t msgId, void* payload) override {
        FrameMsgBroadcast(msgId, payload, nullptr);
    }
};

CMissionManifestProgram s_manifestProgram;
// Main event context thread only.
TInterfaceSlot<MissionManifestServices> s_manifestServices{s_manifestProgram};

void ManifestFreeBuffers(MissionDownload& download) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity of a
    // long list.
    for (std::vector<uint8_t>& buffer : download.buffer)
        std::vector<uint8_t>().swap(buffer);
}

void ManifestIdle(MissionDownload& download) {
    // One past the last valid type means that no manifest is running. MissionManifestComplete and
    // MissionCliManifestReset test for exactly this value.
    download.type = MANIFEST_TYPES;
    download.mission = MISSIONS;
    download.value = 0;
}

// Declared early because ManifestCancel needs its address, while its body needs helpers that come
// further down.
int MissionCliManifestDone();

void ManifestCancel(MissionDownload& download) {
    // The callback is withdrawn before the downloads are cancelled, so that it can't run for a
    // manifest that never finished and store that version as fetched.
    s_manifestServices.Get().WhenDoneCancel(MissionCliManifestDone);
    s_manifestServices.Get().CancelAll();
    ManifestIdle(download);
}

bool MaskTest(const MissionCache& cache, uint32_t mission) {
    // One bit per map, lowest bit first: map 19 is bit 3 of byte 2. A set bit says that the cached
    // version is confirmed; a value can be present while its bit is clear.
    return cache.mask[mission / 8] & (1u << (mission % 8));
}

// The front of the queue as c2s 145, or the mask as c2s 144 once every map asked for is known.
void ManifestSendNext(MissionCliContext& ctx) {
    // Sends one record per call. Each finished cache manifest calls this again, so the queue
    // drains one request at a time and the mask goes out last.
    std::deque<uint32_t>& queue = ctx.download.queue;
    if (!queue.empty()) {
        const uint32_t record[] = {MISSION_CMD_MANIFEST, queue.front()};
        queue.pop_front();
        s_manifestServices.Get().Send(record, sizeof record);
        return;
    }
    struct {
        uint32_t id;
        uint32_t count;
        uint8_t mask[MISSION_MASK_BYTES];
    } record = {MISSION_CMD_MASK, MISSION_MASK_BYTES, {}};
    // The struct is sent as raw bytes, so padding after the mask would change the record's length.
    static_assert(sizeof record == 8 + MISSION_MASK_BYTES);
    memcpy(record.mask, ctx.missionCache.mask, sizeof record.mask);
    s_manifestServices.Get().Send(&record, sizeof record);
}

void CacheClear(MissionCache& cache) {
    // The flags are left alone; each caller sets them afterwards to say whether the empty cache
    // counts as loaded.
    memset(cache.values, 0, sizeof cache.values);
    memset(cache.mask, 0, sizeof cache.mask);
    cache.time = 0;
}

void CacheLoadIfNeeded(MissionCache& cache) {
    if (!(cache.flags & MISSION_CACHE_LOADED))
        MissionCacheLoad();
}

// The downloads of the running manifest are finished.
int MissionCliManifestDone() {
    MissionCliContext& ctx = MissionCliCtx();
    MissionDownload& download = ctx.download;
    switch (download.type) {
        case MANIFEST_TYPE_CACHE:
            // The version is stored before the next send, because with an empty queue that send
            // carries the mask, which must already hold this map's bit.
            MissionCacheSet(download.mission, download.value);
            MissionCacheFlush();
            ManifestSendNext(ctx);
            break;
        case MANIFEST_TYPE_ENTER: {
            if (ctx.map == MISSION_MAP_GAME) {
                MissionCacheSet(download.mission, download.value);
                MissionCacheFlush();
            }
            if (!download.skillFiles.empty()) {
                // The record only points into skillFiles, so the vector is freed after the
                // broadcast and a receiver can't keep the pointer.
                MissionSkillFiles files = {uint32_t(download.skillFiles.size()),
                                           download.skillFiles.data()};
                MissionSend<UI_MSG_MISSION_SKILL_FILES>(s_manifestServices.Get(), files);
                std::vector<uint32_t>().swap(download.skillFiles);
            }
            const uint32_t record[] = {MISSION_CMD_READY};
            s_manifestServices.Get().Send(record, sizeof record);
            break;
        }
        // Other types store no version and send nothing; they only leave the running state.
        default:
            break;
    }
    // Comes last because the cases above read the mission and value that this resets.
    ManifestIdle(download);
    return 1;
}

}   // namespace

void MissionManifestSetServices(MissionManifestServices* services) {
    s_manifestServices.Set(services);
}

// The list is a 16-bit count, a 32-bit first id, then one code per further id giving the distance
// from the previous one. Ids are appended to the vector. Input shorter than the count is a
// failure, and after a failure the vector may hold the ids read so far, so the caller must discard
// it.
bool MissionManifestDecode(const uint8_t* bytes, size_t count, std::vector<uint32_t>* ids) {
    const uint8_t* at = bytes;
    const uint8_t* const end = bytes + count;
    auto read = [&](void* out, size_t size) {
        // Compares with the bytes left instead of moving the pointer first, so it never points
        // past the end. A failed read consumes nothing.
        if (size_t(end - at) < size)
            return false;
        memcpy(out, at, size);
        at += size;
        return true;
    };
    uint16_t hint = 0;
    if (!read(&hint, sizeof hint))
        return false;
    if (hint == 0)
        return true;   // an empty list, whatever follows
    uint32_t id = 0;
    if (!read(&id, sizeof id))
        return false;
    // The count only sizes the reservation, at most 65535 entries; the loop runs until the bytes
    // end, whatever the count said.
    ids->reserve(ids->size() + hint);
    ids->push_back(id);
    while (at < end) {
        const uint8_t code = *at++;
        if (code <= 253) {
            // Codes 0 to 253 mean steps of 1 to 254: after id 100, code 4 gives 105.
            id += code + 1u;
        } else if (code == 254) {
            uint16_t delta = 0;
            if (!read(&delta, sizeof delta))
                return false;
            // Continues where the one-byte codes stop: a delta of 0 is a step of 255, and 65535 is
            // a step of 65790.
            id += delta + 255u;
        } else {
            uint32_t delta = 0;
            if (!read(&delta, sizeof delta))
                return false;
            // The full 32-bit step is taken as it is, with no offset. The sum is unsigned and
            // wraps on overflow.
            id += delta;
        }
        ids->push_back(id);
    }
    return true;
}

void MissionManifestPhase(uint32_t phase) {
    MissionDownload& download = MissionCliCtx().download;
    // The phase indexes the two buffers: 0 collects composites, 1 collects files. A refused phase
    // leaves the current one open.
    if (phase > 1) {
        LogMsg(2, "MissionManifestPhase: invalid manifest phase %u", phase);
        return;
    }
    // Starting a phase again discards what it had collected, while the other phase's buffer is
    // kept.
    std::vector<uint8_t>().swap(download.buffer[phase]);
    download.phase = phase;
}

void MissionManifestData(const uint8_t* bytes, uint32_t count) {
    MissionDownload& download = MissionCliCtx().download;
    if (download.phase == MANIFEST_PHASE_NONE) {
        LogMsg(2, "MissionManifestData: data outside a manifest phase");
        return;
    }
    std::vector<uint8_t>& buffer = download.buffer[download.phase];
    // A real list holds a few thousand ids; a server that sends without end is cut off.
    if (buffer.size() + count > MISSION_MANIFEST_BUFFER_MAX) {
        LogMsg(2, "MissionManifestData: manifest phase %u too long, data dropped", download.phase);
        return;
    }
    // Blocks are joined before decoding, so an id may be split between two of them.
    buffer.insert(buffer.end(), bytes, bytes + count);
}

void MissionManifestComplete(uint32_t type, uint32_t mapId, uint32_t value) {
    MissionCliContext& ctx = MissionCliCtx();
    MissionDownload& download = ctx.download;
    // Whatever happens, this manifest's lists are done with.
    const std::vector<uint8_t> files = std::move(download.buffer[1]);
    // Both lists move into locals, so every return below leaves the shared buffers empty for the
    // next manifest.
    const std::vector<uint8_t> composites = std::move(download.buffer[0]);
    ManifestFreeBuffers(download);
    download.phase = MANIFEST_PHASE_NONE;
    if (ctx.map == MISSION_MAPS || type >= MANIFEST_TYPES || mapId >= MISSIONS) {
        LogMsg(2, "MissionManifestComplete: manifest %u of map %u refused (map kind %u)", type,
               mapId, ctx.map);
        return;
    }
    const ManifestTypeRow& row = s_manifestTypes[type];
    // Only the cache type has the low priority flag, so a cache refresh is dropped while the
    // loading screen is up.
    if ((row.downloadFlags & DOWNLOAD_FLAG_LOW_PRIORITY) &&
        s_manifestServices.Get().IsLoadingScreen())
        return;
    // A higher priority cancels the running manifest, a lower one is dropped, and an equal one
    // goes ahead beside it. Type 1 (priority 2) cancels a running type 3 (priority 1), but is
    // dropped during type 0 (priority 3).
    if (download.type != MANIFEST_TYPES) {
        const uint32_t running = s_manifestTypes[download.type].priority;
        if (row.priority > running)
            ManifestCancel(download);
        else if (row.priority < running)
            return;
    }
    std::vector<uint32_t> fileIds, compositeIds;
    // Both lists must decode before anything is requested, so a half-read list never reaches the
    // downloader.
    if (!MissionManifestDecode(files.data(), files.size(), &fileIds) ||
        !MissionManifestDecode(composites.data(), composites.size(), &compositeIds)) {
        LogMsg(2, "MissionManifestComplete: a list of manifest %u ends inside an id", type);
        return;
    }
    TArray<uint32_t> more;
    if (type == MANIFEST_TYPE_ENTER && ctx.map == MISSION_MAP_OUTPOST)
        CpsGetAllFiles(&more);
    // Composite ids are turned into archive file ids here, so that one request covers both lists.
    CpsGetManifestFiles(compositeIds.data(), uint32_t(compositeIds.size()), &more);
    fileIds.insert(fileIds.end(), more.begin(), more.end());
    if (type != MANIFEST_TYPE_PLAIN && ctx.map == MISSION_MAP_GAME) {
        // The search needs skillFileIds sorted, as MissionManifestBuildSkillFiles leaves it. If
        // that hasn't run, the list is empty and nothing matches.
        for (uint32_t id : fileIds)
            if (std::binary_search(ctx.skillFileIds.begin(), ctx.skillFileIds.end(), id))
                download.skillFiles.push_back(id);
    }
    // These fields are set before the request and the wait, because the callback may run inside
    // WhenDone and reads all three.
    download.value = value;
    download.mission = mapId;
    download.type = type;
    s_manifestServices.Get().Request(uint32_t(fileIds.size()), fileIds.data(), row.downloadFlags);
    // Runs at once when nothing is pending; a manifest downloading beside this one shares the one
    // call, which then finishes this one.
    if (row.waitForIdle)
        s_manifestServices.Get().WhenDone(MissionCliManifestDone, row.idleList);
}

// Each pair is a map and the server's version of its manifest. With version 7 cached for map 12,
// the pair {12, 7} sets the map's mask bit, while {12, 8} queues the map, whose bit is then set
// when its download is done.
void MissionManifestVersions(const uint32_t (*pairs)[2], uint32_t count) {
    MissionCliContext& ctx = MissionCliCtx();
    MissionCache& cache = ctx.missionCache;
    for (uint32_t i = 0; i < count; ++i) {
        CacheLoadIfNeeded(cache);
        const uint32_t mission = pairs[i][0];
        const uint32_t value = pairs[i][1];
        if (mission >= MISSIONS) {
            LogMsg(2, "MissionManifestVersions: map %u out of range", mission);
            continue;
        }
        // The value is already equal, but the call still matters: it sets the mask bit, which
        // ageing or a language change may have cleared.
        if (cache.values[mission] == value)
            MissionCacheSet(mission, value);
        else
            ctx.download.queue.push_back(mission);
    }
    // Written once after the loop, not once per map.
    MissionCacheFlush();
    ManifestSendNext(ctx);
}

void MissionManifestMapReady() {
    MissionCliContext& ctx = MissionCliCtx();
    if (ctx.map != MISSION_MAP_OUTPOST || (ctx.playerFlags & MISSION_PLAYER_OBSERVER))
        return;
    // The cache has to be loaded first, since with an empty queue the next call sends its mask.
    CacheLoadIfNeeded(ctx.missionCache);
    ManifestSendNext(ctx);
}

void MissionManifestBuildSkillFiles() {
    std::vector<uint32_t>& ids = MissionCliCtx().skillFileIds;
    // Built once; later calls keep the list.
    if (!ids.empty())
        return;
    ids.reserve(CONST_SKILLS);
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        // An id of 0 means no icon and is skipped.
        for (uint32_t id : {data->icon, data->altIcon})
            if (id)
                ids.push_back(id);
    }
    // Sorting serves both the removal of duplicates, which only finds neighbours, and the binary
    // search in MissionManifestComplete.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

void MissionManifestLanguageChanged() {
    MissionCache& cache = MissionCliCtx().missionCache;
    CacheLoadIfNeeded(cache);
    // Only the confirmations are dropped. The values stay, so a map whose version the server
    // repeats is confirmed again through MissionManifestVersions.
    memset(cache.mask, 0, sizeof cache.mask);
    cache.time = TimeGetRealTime();
    cache.flags |= MISSION_CACHE_DIRTY;
    MissionCacheFlush();
}

void MissionCliManifestReset() {
    MissionCliContext& ctx = MissionCliCtx();
    MissionDownload& download = ctx.download;
    if (download.type != MANIFEST_TYPES)
        ManifestCancel(download);
    ManifestFreeBuffers(download);
    download.phase = MANIFEST_PHASE_NONE;
    // Must come before the clear, or changes not yet written would be lost.
    MissionCacheFlush();
    // The next use reads archive file 5 again: another account may play next.
    CacheClear(ctx.missionCache);
    // Dirty without loaded: MissionCacheFlush needs both flags, so the emptied cache can't
    // overwrite the file before it has been read again.
    ctx.missionCache.flags = MISSION_CACHE_DIRTY;
}

// ---- The cache ----
void MissionCacheSet(uint32_t mission, uint32_t value) {
    ASSERT_TEXT(mission < MISSIONS, "mission < MISSIONS");
    MissionCache& cache = MissionCliCtx().missionCache;
    CacheLoadIfNeeded(cache);
    // An unchanged entry doesn't mark the cache dirty, which spares a file write. The bit is
    // tested too, because an equal value may still be unconfirmed.
    if (MaskTest(cache, mission) && cache.values[mission] == value)
        return;
    cache.mask[mission / 8] |= uint8_t(1u << (mission % 8));
    cache.values[mission] = value;
    cache.flags |= MISSION_CACHE_DIRTY;
}

std::vector<uint8_t> MissionCacheEncode(const MissionCache& cache) {
    HRiff riff = RiffCreate(MISSION_CACHE_RIFF_TYPE);
    // The time is split into two 32-bit halves, and the map count lets MissionCacheDecode reject a
    // file made for another number of maps.
    const uint32_t header[3] = {uint32_t(cache.time), uint32_t(cache.time >> 32), MISSIONS};
    auto put = [riff](uint32_t id, const void* data, uint32_t bytes) {
        RiffChunkBeginWrite(riff, id)->Append(static_cast<const uint8_t*>(data), bytes);
        RiffChunkEndWrite(riff, id);
    };
    put(CACHE_CHUNK_HEADER, header, sizeof header);
    put(CACHE_CHUNK_MASK, cache.mask, sizeof cache.mask);
    put(CACHE_CHUNK_VALUES, cache.values, sizeof cache.values);
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleRelease(riff);
    return std::vector<uint8_t>(image.begin(), image.end());
}

// The output is written only after every check has passed, so on failure it is unchanged. The
// caller's bytes must stay valid until this returns.
bool MissionCacheDecode(const void* data, uint32_t bytes, MissionCache* out) {
    ASSERT(out);
    if (!data || RiffGetType(bytes, data) != MISSION_CACHE_RIFF_TYPE)
        return false;
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
    if (!riff)
        return false;
    const uint32_t wanted[3] = {CACHE_HEADER_BYTES, MISSION_MASK_BYTES, CACHE_VALUES_BYTES};
    const void* chunks[3] = {};
    bool valid = true;
    for (uint32_t id = 0; id < 3; ++id) {
        uint32_t size = 0;
        chunks[id] = RiffChunkLock(riff, id, &size);
        // Sizes must match exactly, because the copies below use fixed lengths. The loop goes on
        // after a mismatch, and the unlock loop releases whichever chunks were obtained.
        valid = valid && chunks[id] && size == wanted[id];
    }
    uint32_t header[3] = {};
    if (valid) {
        memcpy(header, chunks[CACHE_CHUNK_HEADER], sizeof header);
        valid = header[2] == MISSIONS;
    }
    if (valid) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. Halves 5 and 1 give 4294967301.
        out->time = header[0] | uint64_t(header[1]) << 32;
        memcpy(out->mask, chunks[CACHE_CHUNK_MASK], sizeof out->mask);
        memcpy(out->values, chunks[CACHE_CHUNK_VALUES], sizeof out->values);
    }
    for (uint32_t id = 0; id < 3; ++id)
        if (chunks[id])
            RiffChunkUnlock(riff, id);
    HandleRelease(riff);
    return valid;
}

void MissionCacheLoad() {
    MissionCache& cache = MissionCliCtx().missionCache;
    bool loaded = false;
    if (HFile file = FileOpenId(MISSION_CACHE_FILE_ID, FILE_OPEN_READ, nullptr)) {
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        // A failed lock passes null, which the decoder refuses, so it ends the same way as a
        // damaged file.
        loaded = MissionCacheDecode(data, bytes, &cache);
        if (data)
            FileUnlock(file, data);
        HandleRelease(file);
    }
    if (!loaded) {
        // A missing, damaged or foreign file: every map is asked again.
        CacheClear(cache);
        // Marked loaded so that later uses don't try the file again, and dirty so that the next
        // flush writes a new one.
        cache.flags = MISSION_CACHE_LOADED | MISSION_CACHE_DIRTY;
        return;
    }
    cache.flags = MISSION_CACHE_LOADED;
    // Unsigned: a clock that went backwards gives an age past the day as well.
    const uint64_t now = TimeGetRealTime();
    if (now - cache.time > MISSION_CACHE_DAY) {
        memset(cache.mask, 0, sizeof cache.mask);
        // The time moves only when the mask is cleared, not when a map is stored, so the day
        // counts from the last clearing.
        cache.time = now;
        cache.flags |= MISSION_CACHE_DIRTY;
    }
}

void MissionCacheFlush() {
    MissionCache& cache = MissionCliCtx().missionCache;
    const uint32_t wanted = MISSION_CACHE_LOADED | MISSION_CACHE_DIRTY;
    // Both flags are required: an unloaded cache holds nothing worth writing, and a clean one
    // already matches what was loaded or last handed to a write.
    if ((cache.flags & wanted) != wanted)
        return;
    // Cleared before the write, so a failure is logged and not tried again until something marks
    // the cache dirty.
    cache.flags &= ~MISSION_CACHE_DIRTY;
    const std::vector<uint8_t> image = MissionCacheEncode(cache);
    HFile file = FileOpenId(MISSION_CACHE_FILE_ID, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogMsg(2, "MissionCacheFlush: archive file %u cannot be written", MISSION_CACHE_FILE_ID);
        return;
    }
    if (!FileWrite(file, image.data(), uint32_t(image.size())))
        LogMsg(2, "MissionCacheFlush: write failed");
    HandleRelease(file);
}
