// The sound cache: one entry per played file and buffer kind, holding the open file, its decoded
// device buffer (or, for a stream, the locked data each sound's stream task reads) and the sounds
// that use it. Loading never blocks: an entry waiting for its file or its decode task stays
// pending and takes one load step a frame. Main event context thread only.
#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/SndInt.h"
#include "engine/sound/SndScript.h"
#include "base/services/Chunk.h"

// Turns a path and play flags into a shared entry and moves its sounds from waiting to started.
// SndCachePlay finds or creates the entry, attaches a sound and runs LoadStep, which gets the data
// through LoadData and then starts, deletes or keeps waiting each sound not yet started. Entries
// with waiting sounds go on the pending list, which SndCacheStepPending walks again. Entries
// without sounds sit on the lru list, from which SndCacheTrim deletes the oldest while the byte
// total is at or over the budget. Sounds must be removed before their entry is deleted.
class CSndCacheEntry {
public:
    std::u16string m_key;   // the path in lower case
    std::vector<CSoundImp*> m_sounds;
    HFile m_file = nullptr;
    // Once false it stays false until the entry is deleted, so later plays of a missing or broken
    // file fail without another load.
    bool m_valid = true;
    SndWaveFormat m_format = {};
    uint32_t m_flags = 0;
    SndDevSound m_buffer = nullptr;
    // This entry's share of the cache's byte total; the total is the sum of these, so change both
    // through AddBytes and SubBytes.
    uint32_t m_cacheBytes = 0;
    const uint8_t* m_data = nullptr;   // the locked content of m_file
    uint32_t m_dataBytes = 0;
    uint32_t m_bufferSize = 0;
    HDecodeTask m_task = nullptr;
    SndFilter* m_filter = nullptr;
    float m_amplitude = 0;
    std::u16string m_path;
    // True exactly while the entry is on the pending list, which keeps it from being listed twice.
    bool m_pending = false;
    HSndScriptCode m_script;
};

namespace {

// These flags are part of an entry's identity: one path played with and without SND_FLAG_3D gets
// two entries, each with its own buffer.
constexpr uint32_t KIND_MASK = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

FSndPlayObserver s_observer;

struct CCache {
    std::vector<std::unique_ptr<CSndCacheEntry>> entries;
    std::list<CSndCacheEntry*> pending;
    std::list<CSndCacheEntry*> lru;   // entries without sounds, oldest first
    uint32_t bytes = 0;
    uint32_t budget = 0x4000000;
};

CCache& Cache() {
    static CCache cache;
    return cache;
}

// Only A to Z are folded, so "Dir\Hit.MP3" becomes "dir\hit.mp3" while accented letters keep their
// case.
std::u16string CaseKey(const char16_t* path) {
    std::u16string key(path);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

void AddBytes(CSndCacheEntry* entry, uint32_t bytes) {
    entry->m_cacheBytes += bytes;
    Cache().bytes += bytes;
}

// Both counts are unsigned, so taking off more than was added would wrap to a huge total and make
// the trim evict every idle entry.
void SubBytes(CSndCacheEntry* entry, uint32_t bytes) {
    ASSERT_TEXT(Cache().bytes >= bytes, "s_cacheBytes >= m_cacheBytes");
    ASSERT_TEXT(entry->m_cacheBytes >= bytes, "m_cacheBytes >= m_bufferSize");
    entry->m_cacheBytes -= bytes;
    Cache().bytes -= bytes;
}

// Unlocks before releasing the handle and clears the fields, so a second call does nothing. It
// undoes only the lock kept in m_data; a lock still held in a local variable must be undone by the
// caller.
void CloseFile(CSndCacheEntry* entry) {
    if (entry->m_data)
        FileUnlock(entry->m_file, entry->m_data);
    entry->m_data = nullptr;
    entry->m_dataBytes = 0;
    if (entry->m_file)
        HandleRelease(entry->m_file);
    entry->m_file = nullptr;
}

// A finished whole decode hands over its buffer with a reference the entry then owns, and the poll
// clears m_task. A null buffer means the decode failed and makes the entry invalid. The file can
// close here because the task locks the data through its own duplicate handle.
void PollDecode(CSndCacheEntry* entry) {
    SndDevSound buffer = nullptr;
    uint32_t bytes = 0;
    if (!SndDecodePoll(&entry->m_task, &buffer, &bytes, &entry->m_format))
        return;
    entry->m_buffer = buffer;
    entry->m_bufferSize = buffer ? bytes : 0;
    entry->m_valid = buffer != nullptr;
    AddBytes(entry, entry->m_bufferSize);
    CloseFile(entry);
}

// A one-shot of a silent type, or one that comes while the whole decodes in flight reach the
// preset's cap, is dropped rather than queued.
bool Droppable(uint32_t flags) {
    // Looping sounds and types above 2 always load. The decode count falls only when a finished
    // task is deleted, so with a cap of 4, four finished tasks awaiting housekeeping still cause a
    // drop.
    uint32_t type = flags & SND_FLAG_TYPE_MASK;
    if ((flags & SND_FLAG_LOOPING) || type > 2)
        return false;
    return SndGetVolume(type) < 0.01f ||
           SndDecodeGetFullDecodes() >= SndGetPreset()->maxFullDecodes;
}

// Tells whether loading has got past the file; a running decode task counts, since it was started
// with the current flags.
bool HasData(const CSndCacheEntry* entry) {
    return entry->m_script || entry->m_buffer || (entry->m_flags & SND_FLAG_STREAMING) ||
           entry->m_task;
}

// The data phase; false when the sounds of a dropped one-shot are to go.
bool LoadData(CSndCacheEntry* entry) {
    if (entry->m_script || entry->m_buffer || (entry->m_flags & SND_FLAG_STREAMING) ||
        !entry->m_valid)
        return true;
    if (entry->m_task) {
        PollDecode(entry);
        return true;
    }
    if (!entry->m_file) {
        entry->m_valid = false;
        return true;
    }
    if (!FileIsReady(entry->m_file))
        return true;
    // Dropping fails the plays that wait, not the entry: its file stays open for the next play.
    uint32_t size = 0;
    auto* data = static_cast<const uint8_t*>(FileLock(entry->m_file, &size));
    if (!data || !size) {
        // The lock counts even when it yields nothing: the file closes only once it is undone.
        FileUnlock(entry->m_file, data);
        CloseFile(entry);
        entry->m_valid = false;
        return true;
    }
    if (RiffGetType(size, data) == SND_SCRIPT_FILE_TYPE) {
        // A script costs no decode, so a silent type never drops it: its children decide.
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, size, data);
        if (riff) {
            entry->m_script = SndScriptLoad(entry->m_path.c_str(), riff);
            // The RIFF object reads the locked bytes in place, so it must go before the unlock
            // below.
            HandleRelease(riff);
            AddBytes(entry, size);
        }
        entry->m_valid = riff != nullptr;
        FileUnlock(entry->m_file, data);
        CloseFile(entry);
        return true;
    }
    // One sound that may not be dropped is enough to load for all. With no sounds left the test is
    // true as well, so an abandoned entry starts no decode.
    if (std::all_of(entry->m_sounds.begin(), entry->m_sounds.end(),
                    [](const CSoundImp* sound) { return Droppable(SndSoundGetFlags(sound)); })) {
        FileUnlock(entry->m_file, data);
        return false;
    }
    entry->m_data = data;
    entry->m_dataBytes = size;
    // The filter must exist before the decode starts, because SndDecodeStart initialises it with
    // the format and takes its own reference.
    if (entry->m_flags & SND_FLAG_AMPLITUDE)
        entry->m_filter = SndFilterCreate(0);
    if (SndShouldStream(data, size, (entry->m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED_LOOP))))
        entry->m_flags |= SND_FLAG_STREAMING;
    else {
        // Polled at once because in manual mode a whole decode may already have run to its end
        // inside the start call; the sound can then start in this same step.
        entry->m_task = SndCacheStartDecodeTask(entry);
        PollDecode(entry);
    }
    return true;
}

void Unpend(CSndCacheEntry* entry) {
    if (entry->m_pending)
        Cache().pending.remove(entry);
    entry->m_pending = false;
}

// Safe to repeat: started sounds are skipped and LoadData returns early once the data is there.
// The entry stays pending only while some sound still waits.
void LoadStep(CSndCacheEntry* entry) {
    bool keep = LoadData(entry);
    bool waiting = false;
    // Works on a copy because SndCacheRemoveSound erases from m_sounds, which would invalidate a
    // walk over the vector itself.
    std::vector<CSoundImp*> sounds = entry->m_sounds;
    for (CSoundImp* sound : sounds) {
        if (SndSoundIsStarted(sound))
            continue;
        if (!keep || !entry->m_valid) {
            SndDeleteSound(sound);
            continue;
        }
        if (entry->m_task || (entry->m_file && !entry->m_script && !entry->m_buffer &&
                              !(entry->m_flags & SND_FLAG_STREAMING))) {
            waiting = true;   // the file or its decode is not there yet
            continue;
        }
        if (entry->m_flags & SND_FLAG_STREAMING) {
            if (!SndSoundPrepareStream(sound)) {
                waiting = true;
                continue;
            }
            // The stream is no longer pending here, so a missing buffer means that it failed.
            if (!SndSoundHasBuffer(sound)) {
                SndDeleteSound(sound);
                continue;
            }
        }
        if (!SndStartSound(sound))
            SndDeleteSound(sound);
    }
    if (waiting) {
        if (!entry->m_pending)
            Cache().pending.push_back(entry);
        entry->m_pending = true;
    } else {
        Unpend(entry);
    }
    if (entry->m_filter)
        SndFilterChainReset(entry->m_filter);
}

// The entry must have no sounds. It is taken off both lists before the last line destroys it, so
// the pointer is dead on return.
void DeleteEntry(CSndCacheEntry* entry) {
    ASSERT_TEXT(entry->m_sounds.empty(), "!m_sounds.Head()");
    if (entry->m_buffer)
        SndGetDevice()->ReleaseSound(entry->m_buffer);
    SubBytes(entry, entry->m_cacheBytes);
    SndDecodeRelease(&entry->m_task);
    CloseFile(entry);
    if (entry->m_filter)
        SndFilterChainRelease(entry->m_filter);
    Unpend(entry);
    Cache().lru.remove(entry);
    std::erase_if(Cache().entries, [entry](const auto& owned) { return owned.get() == entry; });
}

}   // namespace

void SndCachePlay(const char16_t* path, CSoundHandle* handle, uint32_t flags, const SndInfo* info) {
    if (s_observer) {
        const float position[3] = {info->position.x, info->position.y, info->position.z};
        s_observer(path, flags, (flags & SND_FLAG_3D) ? position : nullptr, info->rangeScale);
    }
    CCache& cache = Cache();
    std::u16string key = CaseKey(std::u16string(path).substr(0, 259).c_str());
    uint32_t kind = flags & KIND_MASK;
    CSndCacheEntry* entry = nullptr;
    for (auto& owned : cache.entries)
        if ((owned->m_flags & KIND_MASK) == kind && owned->m_key == key)
            entry = owned.get();
    // A unique sound that is already attached, playing or waiting, makes this call return without
    // creating a sound.
    if (entry && (flags & SND_FLAG_UNIQUE) && !entry->m_sounds.empty())
        return;
    // The flags decide between streaming and a whole decode and whether a filter is made, so the
    // new play's flags may replace the old ones only before that choice.
    if (entry && entry->m_sounds.empty() && entry->m_valid && !HasData(entry))
        entry->m_flags = flags;   // its earlier plays were dropped before any data was loaded
    if (!entry) {
        auto created = std::make_unique<CSndCacheEntry>();
        created->m_key = key;
        created->m_path = std::u16string(path).substr(0, 259);
        created->m_flags = flags;
        // A failed open still leaves an entry, marked invalid; LoadStep then deletes the new
        // sound.
        created->m_file = FileOpen(path, FILE_OPEN_READ, nullptr);
        if (!created->m_file) {
            uint8_t stream = 0;
            if (uint32_t id = ExtractArchiveFileId(path, &stream))
                LogMsg(2, "Sound '%#08x' not found", id);
            else
                LogMsg(2, "Sound '%S' not found", path);
            created->m_valid = false;
        }
        entry = created.get();
        cache.entries.push_back(std::move(created));
        cache.lru.push_back(entry);
        cache.pending.push_back(entry);
        entry->m_pending = true;
    }
    SndCreateSound(entry, handle, info, flags);
    // With the data already cached the sound starts within this call; otherwise the entry stays
    // pending.
    LoadStep(entry);
}

void SndSetPlayObserver(FSndPlayObserver observer) {
    s_observer = observer;
}

void SndCacheSetBudget() {
    MemSystemStatus status = {};
    MemGetSystemStatus(&status);
    // A totalPhys of 256 gives 16 MiB, 384 gives 32 MiB, and 400 or more gives 64 MiB. Nothing is
    // evicted until the next trim.
    Cache().budget = status.totalPhys < 272   ? 0x1000000
                     : status.totalPhys < 400 ? 0x2000000
                                              : 0x4000000;
}

void SndCacheStepPending() {
    // LoadStep takes finished entries off the pending list, so the walk uses a copy.
    std::list<CSndCacheEntry*> pending = Cache().pending;
    for (CSndCacheEntry* entry : pending)
        LoadStep(entry);
}

void SndCacheTrim() {
    CCache& cache = Cache();
    // Entries with sounds are not on the lru list, so the total can stay over budget while they
    // are in use.
    while (cache.bytes >= cache.budget && !cache.lru.empty())
        DeleteEntry(cache.lru.front());
}

void SndCacheUpdateTypeVolume(uint32_t type) {
    for (auto& owned : Cache().entries)
        for (CSoundImp* sound : std::vector<CSoundImp*>(owned->m_sounds))
            SndSoundUpdateTypeVolume(sound, type);
}

// Deletes every entry, invalid ones too, so all sounds must have been removed first.
void SndCacheDropAudio() {
    while (!Cache().entries.empty())
        DeleteEntry(Cache().entries.back().get());
}

void SndCacheDeleteAll() {
    SndCacheDropAudio();
    ASSERT_TEXT(Cache().pending.empty(), "!s_pending.Head()");
    ASSERT_TEXT(Cache().lru.empty(), "!s_lru.Head()");
}

uint32_t SndCacheGetBytes() {
    return Cache().bytes;
}

uint32_t SndCacheGetFullDecodes() {
    return SndDecodeGetFullDecodes();
}

// Keeps the rule that an entry is on the lru list only while it has no sounds.
void SndCacheAddSound(CSndCacheEntry* entry, CSoundImp* sound) {
    entry->m_sounds.push_back(sound);
    Cache().lru.remove(entry);
}

// The last sound to leave puts the entry at the back, making it the last candidate for eviction.
// Call it once per added sound.
void SndCacheRemoveSound(CSndCacheEntry* entry, CSoundImp* sound) {
    std::erase(entry->m_sounds, sound);
    if (entry->m_sounds.empty())
        Cache().lru.push_back(entry);
}

// Points into the entry, so it lasts no longer than the entry does; the format is all zero until a
// decode or stream has delivered one.
const SndWaveFormat* SndCacheGetFormat(CSndCacheEntry* entry) {
    return &entry->m_format;
}

// A failed duplicate fails that play only: the entry keeps its own buffer for the next one.
SndDevSound SndCacheDuplicateBuffer(CSndCacheEntry* entry) {
    if (!entry->m_valid)
        return nullptr;
    ASSERT_TEXT(!(entry->m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!entry->m_buffer)
        return nullptr;
    return SndGetDevice()->DuplicateSound(entry->m_buffer);
}

float SndCacheGetAmplitude(CSndCacheEntry* entry) {
    return entry->m_amplitude;
}

// Without SND_FLAG_AMPLITUDE at load time there is no filter, and the amplitude stays 0.
void SndCacheStepAmplitude(CSndCacheEntry* entry, uint32_t ms) {
    if (!entry->m_filter)
        return;
    SndFilterSetStep(entry->m_filter, ms);
    entry->m_amplitude = entry->m_filter->SndFilterGetValue();
}

// Needs m_data locked. Each call makes a separate task, a stream or a whole decode depending on
// SND_FLAG_STREAMING in the entry's flags.
HDecodeTask SndCacheStartDecodeTask(CSndCacheEntry* entry) {
    return SndDecodeStart(entry->m_file, entry->m_data, entry->m_dataBytes, entry->m_flags,
                          entry->m_filter);
}

void SndCacheSetInvalid(CSndCacheEntry* entry) {
    entry->m_valid = false;
}

// Adds one stream's bytes to the entry; SndCacheSubStreamBytes takes them off again, and whatever
// remains goes when the entry is deleted.
void SndCacheStreamReady(CSndCacheEntry* entry, uint32_t bytes, const SndWaveFormat* format) {
    entry->m_format = *format;
    AddBytes(entry, bytes);
}

void SndCacheSubStreamBytes(CSndCacheEntry* entry, uint32_t bytes) {
    SubBytes(entry, bytes);
}

// The caller shares ownership, so the script code outlives the entry if it is evicted meanwhile.
std::shared_ptr<const SndScriptCode> SndCacheGetScript(CSndCacheEntry* entry) {
    return entry->m_script;
}
