// Stand-in for the sound system's later parts: the sound cache plays 16-bit PCM wave files
// whole (MP3 data and sound scripts wait for the decoder and the script engine and are recorded),
// fades run on the game thread in place of the decode thread, and music and rooms record their
// calls and answer as absent.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/sound/SndInt.h"
#include "platform/stub/Stub.h"

class CSndCacheEntry {
public:
    std::u16string path;
    std::u16string key;
    uint32_t kind = 0;
    uint32_t flags = 0;
    HFile file = nullptr;
    bool valid = true;
    SndWaveFormat format = {};
    SndDevSound buffer = nullptr;
    uint32_t bytes = 0;
    std::vector<CSoundImp*> sounds;
    bool pending = false;
};

namespace {

struct CCache {
    std::vector<std::unique_ptr<CSndCacheEntry>> entries;   // oldest first
    std::vector<CSndCacheEntry*> lru;                       // entries without sounds, oldest first
    uint32_t bytes = 0;
    uint32_t budget = 0x4000000;
};

struct CFade {
    SndDevSound buffer;
    uint32_t start;
    uint32_t ms;
    int32_t volume;
};

CCache& Cache() {
    static CCache cache;
    return cache;
}

std::vector<CFade>& Fades() {
    static std::vector<CFade> fades;
    return fades;
}

std::u16string CaseKey(const char16_t* path) {
    std::u16string key(path);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A RIFF wave file of 16-bit PCM, 1 or 2 channels at 8 to 48 kHz: its format and samples.
bool ParseWave(const uint8_t* data, uint32_t size, SndWaveFormat* format, const uint8_t** samples,
               uint32_t* bytes) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) || std::memcmp(data + 8, "WAVE", 4))
        return false;
    bool haveFormat = false;
    for (uint32_t at = 12; size - at >= 8;) {
        uint32_t length = Le32(data + at + 4);
        const uint8_t* body = data + at + 8;
        if (length > size - at - 8)
            return false;
        if (!std::memcmp(data + at, "fmt ", 4) && length >= 16) {
            format->formatTag = Le16(body);
            format->channels = Le16(body + 2);
            format->samplesPerSec = Le32(body + 4);
            format->bitsPerSample = Le16(body + 14);
            format->blockAlign = uint16_t(format->channels * 2);
            format->avgBytesPerSec = format->samplesPerSec * format->blockAlign;
            format->extraSize = 0;
            haveFormat = format->formatTag == 1 && format->bitsPerSample == 16 &&
                         format->channels >= 1 && format->channels <= 2 &&
                         format->samplesPerSec >= 8000 && format->samplesPerSec <= 48000;
        } else if (!std::memcmp(data + at, "data", 4) && haveFormat) {
            *samples = body;
            *bytes = length - length % format->blockAlign;
            return *bytes != 0;
        }
        at += 8 + length + (length & 1);
        if (at > size)
            return false;
    }
    return false;
}

void CloseFile(CSndCacheEntry* entry) {
    if (entry->file)
        HandleRelease(entry->file);
    entry->file = nullptr;
}

void LoadData(CSndCacheEntry* entry) {
    if (entry->buffer || !entry->valid)
        return;
    if (!entry->file) {
        entry->valid = false;
        return;
    }
    if (!FileIsReady(entry->file))
        return;
    uint32_t size = 0;
    auto* data = static_cast<const uint8_t*>(FileLock(entry->file, &size));
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
    if (data && ParseWave(data, size, &entry->format, &samples, &bytes)) {
        entry->buffer = SndGetDevice()->CreateSound(entry->flags, &entry->format, bytes, samples);
        if (entry->buffer) {
            entry->bytes = bytes;
            Cache().bytes += bytes;
        }
    } else {
        StubRecordf("SndCacheDecode", "%s", StubText(entry->path.c_str()).c_str());
    }
    entry->valid = entry->buffer != nullptr;
    if (data)
        FileUnlock(entry->file, data);
    CloseFile(entry);
}

bool DroppedAsSilent(const CSoundImp* sound, uint32_t flags) {
    uint32_t type = flags & SND_FLAG_TYPE_MASK;
    return !(flags & SND_FLAG_LOOPING) && type <= 2 && SndGetVolume(type) < 0.01f;
}

// One load step: the data once, then a start for each sound that waits for it.
void LoadStep(CSndCacheEntry* entry) {
    LoadData(entry);
    if (entry->file)
        return;   // still reading
    std::vector<CSoundImp*> sounds = entry->sounds;
    for (CSoundImp* sound : sounds) {
        if (SndSoundHasBuffer(sound) || SndSoundIsVirtual(sound))
            continue;
        // A one-shot of a silent type is dropped alone: the entry stays playable.
        if (!entry->valid || DroppedAsSilent(sound, entry->flags) || !SndStartSound(sound))
            SndDeleteSound(sound);
    }
    entry->pending = false;
}

void DeleteEntry(CSndCacheEntry* entry) {
    ASSERT(entry->sounds.empty());
    if (entry->buffer)
        SndGetDevice()->ReleaseSound(entry->buffer);
    ASSERT_TEXT(Cache().bytes >= entry->bytes, "s_cacheBytes >= m_cacheBytes");
    Cache().bytes -= entry->bytes;
    CloseFile(entry);
    std::erase(Cache().lru, entry);
    std::erase_if(Cache().entries, [entry](const auto& owned) { return owned.get() == entry; });
}

}   // namespace

void SndCachePlay(const char16_t* path, CSoundHandle* handle, uint32_t flags, const SndInfo* info) {
    if (flags & SND_FLAG_3D)
        StubRecordf("SndCachePlay", "%s, 0x%x, (%g, %g, %g), %g", StubText(path).c_str(), flags,
                    double(info->position.x), double(info->position.y), double(info->position.z),
                    double(info->rangeScale));
    else
        StubRecordf("SndCachePlay", "%s, 0x%x", StubText(path).c_str(), flags);
    CCache& cache = Cache();
    std::u16string key = CaseKey(path);
    uint32_t kind = flags & (SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D);
    CSndCacheEntry* entry = nullptr;
    for (auto& owned : cache.entries)
        if (owned->kind == kind && owned->key == key)
            entry = owned.get();
    if (entry && (flags & SND_FLAG_UNIQUE) && !entry->sounds.empty())
        return;
    if (!entry) {
        auto created = std::make_unique<CSndCacheEntry>();
        created->path = path;
        created->key = key;
        created->kind = kind;
        created->flags = flags;
        created->file = FileOpen(path, FILE_OPEN_READ, nullptr);
        if (!created->file) {
            uint8_t stream = 0;
            if (uint32_t id = ExtractArchiveFileId(path, &stream))
                LogMsg(2, "Sound '%#08x' not found", id);
            else
                LogMsg(2, "Sound '%S' not found", path);
            created->valid = false;
        }
        entry = created.get();
        cache.entries.push_back(std::move(created));
        cache.lru.push_back(entry);
    }
    entry->pending = true;
    SndCreateSound(entry, handle, info, flags);
    LoadStep(entry);
}

void SndCacheSetBudget() {
    MemSystemStatus status = {};
    MemGetSystemStatus(&status);
    Cache().budget = status.totalPhys < 272   ? 0x1000000
                     : status.totalPhys < 400 ? 0x2000000
                                              : 0x4000000;
}

void SndCacheStepPending() {
    std::vector<CSndCacheEntry*> pending;
    for (auto& owned : Cache().entries)
        if (owned->pending)
            pending.push_back(owned.get());
    for (CSndCacheEntry* entry : pending)
        LoadStep(entry);
}

void SndCacheTrim() {
    CCache& cache = Cache();
    while (cache.bytes >= cache.budget && !cache.lru.empty())
        DeleteEntry(cache.lru.front());
}

void SndCacheUpdateTypeVolume(uint32_t type) {
    for (auto& owned : Cache().entries)
        for (CSoundImp* sound : std::vector<CSoundImp*>(owned->sounds))
            SndSoundUpdateTypeVolume(sound, type);
}

void SndCacheDropAudio() {
    while (!Cache().entries.empty())
        DeleteEntry(Cache().entries.back().get());
}

void SndCacheDeleteAll() {
    SndCacheDropAudio();
}

uint32_t SndCacheGetBytes() {
    return Cache().bytes;
}

uint32_t SndCacheGetFullDecodes() {
    return 0;
}

void SndCacheAddSound(CSndCacheEntry* entry, CSoundImp* sound) {
    entry->sounds.push_back(sound);
    std::erase(Cache().lru, entry);
}

void SndCacheRemoveSound(CSndCacheEntry* entry, CSoundImp* sound) {
    std::erase(entry->sounds, sound);
    if (entry->sounds.empty())
        Cache().lru.push_back(entry);
}

const SndWaveFormat* SndCacheGetFormat(CSndCacheEntry* entry) {
    return &entry->format;
}

// A failed duplicate fails that play only: the entry keeps its own buffer.
SndDevSound SndCacheDuplicateBuffer(CSndCacheEntry* entry) {
    if (!entry->valid || !entry->buffer)
        return nullptr;
    return SndGetDevice()->DuplicateSound(entry->buffer);
}

uint32_t SndCacheGetFlags(CSndCacheEntry* entry) {
    return entry->flags;
}

float SndCacheGetAmplitude(CSndCacheEntry* entry) {
    return 0.0f;
}

void SndCacheStepAmplitude(CSndCacheEntry* entry, uint32_t ms) {}

bool SndDecodeStart() {
    return true;
}

void SndDecodeStop() {
    for (const CFade& fade : Fades())
        SndGetDevice()->ReleaseSound(fade.buffer);
    Fades().clear();
}

// A fade's last step releases its buffer, which ends the sound; a fade of 0 ms ends at its first
// step instead of dividing by its length.
void SndDecodeHousekeeping() {
    uint32_t now = SndGetNow();
    std::vector<CFade>& fades = Fades();
    for (size_t i = 0; i < fades.size();) {
        CFade& fade = fades[i];
        auto passed = uint32_t(std::max(0, int32_t(now - fade.start)));
        float f = fade.ms ? 1.0f - float(passed) / float(fade.ms) : 0.0f;
        if (f > 0) {
            SndGetDevice()->SetVolume(fade.buffer, SndVolumeToMb(f) + fade.volume);
            ++i;
            continue;
        }
        SndGetDevice()->ReleaseSound(fade.buffer);
        fades.erase(fades.begin() + ptrdiff_t(i));
    }
}

void SndDecodeFade(SndDevSound buffer, uint32_t ms, int32_t volume) {
    ASSERT_TEXT(buffer, "buffer");
    SndGetDevice()->AddRefSound(buffer);
    Fades().push_back({buffer, SndGetNow(), ms, volume});
}

void SndRunScripts() {}

void SndScriptStop(CSoundImp* sound, uint32_t fadeMs) {}

void SndScriptSetLocal(CSoundImp* sound, uint32_t key, int32_t value) {
    StubRecordf("SndScriptSetVar", "%#x, %d", key, value);
}

void SndMusicUpdate() {}

void SndMusicApplyVolume() {}

void SndMusicStopAll() {}

void SndMusicDeleteAll() {}

void SndMusicSetMode(int32_t mode) {
    StubRecordf("SndMusicSetMode", "%d", mode);
}

void SndMusicSetContext(int32_t context) {
    StubRecordf("SndMusicSetContext", "%d", context);
}

int32_t SndMusicLibraryState() {
    return 0;
}

void SndLoadRooms(const char16_t* path) {
    StubRecordf("SndLoadRooms", "%s", StubText(path).c_str());
}

void SndRoomOff() {}

void SndRoomBlend() {}

void SndRoomStep() {}

void SndRoomFree() {}

void SndRoomComputeOcclusion(CSoundImp* sound, SndOcclusion* occlusion) {}

void SndRoomInitOcclusion(SndOcclusion* occlusion) {
    *occlusion = {};
}
