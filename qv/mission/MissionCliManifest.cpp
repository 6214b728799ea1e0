// Map manifests: the lists of composites and archive files a map needs, which the game server
// sends in two phases before the client may enter, fetched through the downloader; the fetched
// manifest of the map being entered tells the server that the client is ready. Main event
// context thread only. What the server sends is checked: a broken manifest is logged and dropped.
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "qv/composite/Cps.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCliInt.h"

namespace {

struct ManifestTypeRow {
    uint32_t downloadFlags;
    uint32_t priority;
    bool waitForIdle;
    uint32_t idleList;   // DownloadWhenDone's allDone
};
constexpr ManifestTypeRow s_manifestTypes[MANIFEST_TYPES] = {
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LAST, 3, true, 1},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 2, true, 1},
    {DOWNLOAD_FLAG_CANCELABLE, 3, false, 1},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 1, true, 0},
};

void ManifestFreeBuffers(MissionDownload& download) {
    for (std::vector<uint8_t>& buffer : download.buffer)
        std::vector<uint8_t>().swap(buffer);
}

void ManifestIdle(MissionDownload& download) {
    download.type = MANIFEST_TYPES;
    download.mission = MISSIONS;
    download.value = 0;
}

int MissionCliManifestDone();

void ManifestCancel(MissionDownload& download) {
    DownloadWhenDoneCancel(MissionCliManifestDone);
    DownloadCancelAll();
    ManifestIdle(download);
}

// The downloads of the running manifest are finished.
int MissionCliManifestDone() {
    MissionDownload& download = MissionCliCtx().download;
    if (download.type == 0) {
        // FIXME: the mission cache takes the manifest's version and the skill files are
        // announced here once the cache lands.
        const uint32_t record[] = {MISSION_CMD_READY};
        MissionCliSend(record, sizeof record);
    }
    ManifestIdle(download);
    return 1;
}

}   // namespace

bool MissionManifestDecode(const uint8_t* bytes, size_t count, std::vector<uint32_t>* ids) {
    const uint8_t* at = bytes;
    const uint8_t* const end = bytes + count;
    auto read = [&](void* out, size_t size) {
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
    ids->reserve(ids->size() + hint);
    ids->push_back(id);
    while (at < end) {
        const uint8_t code = *at++;
        if (code <= 253) {
            id += code + 1u;
        } else if (code == 254) {
            uint16_t delta = 0;
            if (!read(&delta, sizeof delta))
                return false;
            id += delta + 255u;
        } else {
            uint32_t delta = 0;
            if (!read(&delta, sizeof delta))
                return false;
            id += delta;
        }
        ids->push_back(id);
    }
    return true;
}

void MissionManifestPhase(uint32_t phase) {
    MissionDownload& download = MissionCliCtx().download;
    if (phase > 1) {
        LogMsg(2, "MissionManifestPhase: invalid manifest phase %u", phase);
        return;
    }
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
    buffer.insert(buffer.end(), bytes, bytes + count);
}

void MissionManifestComplete(uint32_t type, uint32_t mapId, uint32_t value) {
    MissionCliContext& ctx = MissionCliCtx();
    MissionDownload& download = ctx.download;
    // Whatever happens, this manifest's lists are done with.
    const std::vector<uint8_t> files = std::move(download.buffer[1]);
    const std::vector<uint8_t> composites = std::move(download.buffer[0]);
    ManifestFreeBuffers(download);
    download.phase = MANIFEST_PHASE_NONE;
    if (ctx.map == MISSION_MAPS || type >= MANIFEST_TYPES || mapId >= MISSIONS) {
        LogMsg(2, "MissionManifestComplete: manifest %u of map %u refused (map kind %u)", type,
               mapId, ctx.map);
        return;
    }
    const ManifestTypeRow& row = s_manifestTypes[type];
    if ((row.downloadFlags & DOWNLOAD_FLAG_LOW_PRIORITY) && DownloadIsLoadingScreen())
        return;
    if (download.type != MANIFEST_TYPES) {
        const uint32_t running = s_manifestTypes[download.type].priority;
        if (row.priority > running)
            ManifestCancel(download);
        else if (row.priority < running)
            return;
    }
    std::vector<uint32_t> fileIds, compositeIds;
    if (!MissionManifestDecode(files.data(), files.size(), &fileIds) ||
        !MissionManifestDecode(composites.data(), composites.size(), &compositeIds)) {
        LogMsg(2, "MissionManifestComplete: a list of manifest %u ends inside an id", type);
        return;
    }
    // FIXME: an outpost's entry fetches every composite's files, and a game map's skill files are
    // noted, once the composition lists them.
    TArray<uint32_t> componentFiles;
    CpsGetManifestFiles(compositeIds.data(), uint32_t(compositeIds.size()), &componentFiles);
    fileIds.insert(fileIds.end(), componentFiles.begin(), componentFiles.end());
    download.value = value;
    download.mission = mapId;
    download.type = type;
    DownloadRequest(uint32_t(fileIds.size()), fileIds.data(), row.downloadFlags);
    if (row.waitForIdle)
        DownloadWhenDone(MissionCliManifestDone, row.idleList);
}

void MissionCliManifestReset() {
    MissionDownload& download = MissionCliCtx().download;
    if (download.type != MANIFEST_TYPES)
        ManifestCancel(download);
    ManifestFreeBuffers(download);
    download.phase = MANIFEST_PHASE_NONE;
    // FIXME: flushes and clears the mission cache once it lands.
}
