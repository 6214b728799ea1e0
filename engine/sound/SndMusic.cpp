// Music: one piece at a time. Each request queues a piece behind a handle; a new request fades the
// current piece out unless it asked to be kept, and when the current piece ends only the newest
// queued request survives to take its place. Main event context thread only.
#include <algorithm>
#include <cstdio>
#include <list>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/services/Chunk.h"
#include "engine/sound/SndInt.h"
#include "engine/sound/SndScript.h"

namespace {

// Moves a piece of music through opening, loading, playing, stopping and stopped, with
// SndMusicUpdate taking one step per call on the head of the queue. Pieces behind the head are not
// stepped, so they hold no file, task or buffer. A step that returns false makes the update delete
// the piece, so a failed open and a normal end leave by the same path. Stop gives up the buffer
// but lets the decode task report back before the piece counts as stopped. A handle and its piece
// point at each other, and whichever goes first clears the other's pointer.
enum : uint32_t {
    MUSIC_OPENING,
    MUSIC_LOADING,
    MUSIC_PLAYING,
    MUSIC_STOPPING,
    MUSIC_STOPPED,
};

constexpr uint32_t DEFAULT_FADE_MS = 1000;
constexpr uint32_t MAX_STOP_FADE_MS = 3500;
// The comparison in StepPlaying is strict, so a step is taken once 50 ms or more have passed.
constexpr uint32_t ENVELOPE_STEP_MS = 49;

struct CMusic;

// What callers hold. It can outlive its piece: m_music is null once the piece is deleted, and from
// the start when sound is disabled.
class CMusicHandle : public CRefObject {
public:
    ~CMusicHandle() override;
    CMusic* m_music = nullptr;
};

struct CMusic {
    uint32_t id = 0;   // what the decode task's completion callback names the piece by
    // Back pointer without a reference of its own; the handle's destructor clears it.
    CMusicHandle* handle = nullptr;
    HDecodeTask task = nullptr;
    SndInfo info = {};
    SndDevSound m_buffer = nullptr;
    uint32_t m_state = MUSIC_OPENING;
    HFile file = nullptr;
    uint32_t bufferBytes = 0;
    bool locked = false;   // a lock counts even when it yields no data
    const uint8_t* data = nullptr;
    uint32_t dataBytes = 0;
    uint32_t lastStep = 0;
    // Read by Stop at the moment the fade starts, so a change after that has no effect.
    uint32_t fadeMs = DEFAULT_FADE_MS;
    std::u16string path;
};

struct CMusicState {
    std::list<CMusic*> queue;   // the head is the current piece
    uint32_t nextId = 1;
    // The record the outside library starts a piece with: {1, mode, context, p1, p2, p3}.
    uint32_t params[6] = {1, 0, 0, 0, 0, 0};
};

CMusicState& MusicState() {
    static CMusicState state;
    return state;
}

CMusic* Current() {
    return MusicState().queue.empty() ? nullptr : MusicState().queue.front();
}

// Looks the piece up by id instead of following a pointer, so a completion that names a piece no
// longer at the head changes nothing.
void OnTaskDone(uint32_t id) {
    CMusic* current = Current();
    if (current && current->id == id && current->m_state == MUSIC_STOPPING)
        current->m_state = MUSIC_STOPPED;
}

void Stop(CMusic* music) {
    // A second stop is ignored, so a fade that has begun keeps its length.
    if (music->m_state == MUSIC_STOPPING || music->m_state == MUSIC_STOPPED)
        return;
    if (music->m_buffer) {
        SndDev* device = SndGetDevice();
        // A buffer that has already run out, as when StepPlaying calls this, is released without a
        // fade.
        if (device->IsPlaying(music->m_buffer))
            SndStartFade(music->m_buffer, music->fadeMs, music->info.totalVolume);
        device->ReleaseSound(music->m_buffer);
        music->m_buffer = nullptr;
    }
    if (music->task) {
        // The state is set before the callback is registered, because OnTaskDone ignores a piece
        // that is not yet stopping.
        music->m_state = MUSIC_STOPPING;
        SndDecodeSetCallback(music->task, OnTaskDone, music->id);
    } else {
        music->m_state = MUSIC_STOPPED;
    }
}

// Works from any state: each resource is checked by itself, since a piece may have got no further
// than the queue.
void Delete(CMusic* music) {
    if (music->handle)
        music->handle->m_music = nullptr;
    if (music->locked)
        FileUnlock(music->file, music->data);
    if (music->task) {
        // The callback is removed first, so that the released task cannot report for a piece that
        // no longer exists.
        SndDecodeSetCallback(music->task, nullptr, 0);
        SndDecodeRelease(&music->task);
    }
    if (music->file)
        HandleRelease(music->file);
    if (music->m_buffer)
        SndGetDevice()->ReleaseSound(music->m_buffer);
    MusicState().queue.remove(music);
    delete music;
}

// Dropping the last reference to the handle stops the piece but does not free it; a later
// SndMusicUpdate does that. Both links are cut first, or Delete would afterwards write into the
// destroyed handle.
CMusicHandle::~CMusicHandle() {
    CMusic* music = m_music;
    if (!music)
        return;
    music->handle = nullptr;
    m_music = nullptr;
    Stop(music);
}

void LogOpenFailure(const std::u16string& path, uint32_t error) {
    uint8_t stream = 0;
    if (uint32_t id = ExtractArchiveFileId(path.c_str(), &stream)) {
        char name[16];
        // The width of 8 counts the 0x prefix: id 0x1234 is logged as 0x001234. The longest
        // result, 0xffffffff, needs 11 bytes with its terminator.
        std::snprintf(name, sizeof name, "%#08x", id);
        LogMsg(2, "Music '%s' failed to open (%d)", name, int(error));
    } else {
        LogMsg(2, "Music '%S' failed to open (%d)", path.c_str(), int(error));
    }
}

// Unless the piece is marked as file music, the outside library is tried first, and a failure
// there falls through to the file. A piece from the library has a task but no file when it reaches
// StepLoading.
bool StepOpening(CMusic* music) {
    if (!(music->info.flags & SND_FLAG_FILE_MUSIC)) {
        if (uint32_t instance = SndArtistryStart(MusicState().params)) {
            music->task = SndDecodeStartMusic(instance);
            if (music->task) {
                music->info.volumeOffset = SndArtistryGetVolume(instance);
                music->m_state = MUSIC_LOADING;
                return true;
            }
            // No decode task took the instance over, so it has to be ended here.
            SndArtistryStop(instance);
        }
    }
    uint32_t error = 0;
    music->file = FileOpen(music->path.c_str(), FILE_OPEN_READ, &error);
    if (!music->file) {
        LogOpenFailure(music->path, error);
        return false;
    }
    music->m_state = MUSIC_LOADING;
    return true;
}

// Runs once per update until the sound is ready. A file piece first waits for its file, locks it
// and starts a decode task; later calls then take the upper branch and poll that task.
bool StepLoading(CMusic* music) {
    if (music->task) {
        SndDevSound buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format = {};
        if (!SndDecodePoll(&music->task, &buffer, &bytes, &format))
            return true;
        // The task has finished without a buffer: returning false gets the piece deleted.
        if (!buffer)
            return false;
        music->m_buffer = buffer;
        music->bufferBytes = bytes;
        music->info.totalVolume = SndComputeVolume(&music->info);
        SndGetDevice()->Play(&music->info, &format, buffer);
        music->lastStep = SndGetNow();
        music->m_state = MUSIC_PLAYING;
        return true;
    }
    if (!FileIsReady(music->file))
        return true;
    uint32_t size = 0;
    auto* data = static_cast<const uint8_t*>(FileLock(music->file, &size));
    // Recorded before the data is checked, so that Delete also unlocks after the failure return
    // below.
    music->locked = true;
    music->data = data;
    music->dataBytes = size;
    // A sound script is refused here, as are empty files: music must be decodable data.
    if (!data || !size || RiffGetType(size, data) == SND_SCRIPT_FILE_TYPE)
        return false;
    music->task = SndDecodeStart(music->file, data, size, SND_FLAG_STREAMING, nullptr);
    ASSERT_TEXT(music->task, "m_decodeTask");
    return true;
}

bool StepPlaying(CMusic* music) {
    if (!music->m_buffer)
        return true;
    uint32_t now = SndGetNow();
    // Unsigned subtraction stays right when the clock wraps: from 0xfffffff0 to 0x00000030 is 64
    // ms.
    if (now - music->lastStep > ENVELOPE_STEP_MS) {
        uint32_t elapsed = now - music->lastStep;
        music->lastStep = now;
        if (music->info.flags & SND_FLAG_VOLUME_ENV) {
            SndEnvelope<int32_t>& envelope = music->info.volumeEnvelope;
            int32_t value = envelope.Evaluate(elapsed);
            if (value != music->info.volumeOffset) {
                music->info.volumeOffset = value;
                music->info.totalVolume = SndComputeVolume(&music->info);
                SndGetDevice()->SetVolume(music->m_buffer, music->info.totalVolume);
            }
            // The last envelope value stays in volumeOffset; clearing the flag just ends the
            // evaluation.
            if (envelope.IsFinished())
                music->info.flags &= ~SND_FLAG_VOLUME_ENV;
        }
        if (!SndGetDevice()->IsPlaying(music->m_buffer))
            Stop(music);
    }
    return true;
}

bool Step(CMusic* music) {
    switch (music->m_state) {
        case MUSIC_OPENING:
            return StepOpening(music);
        case MUSIC_LOADING:
            return StepLoading(music);
        case MUSIC_PLAYING:
            return StepPlaying(music);
        case MUSIC_STOPPING:
            return true;
        case MUSIC_STOPPED:
            return false;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_state'");
            return false;
    }
}

CMusicHandle* MusicHandleObject(HMusic music) {
    return static_cast<CMusicHandle*>(HandleGet(music, HandleKey("amus")));
}

void ApplyVolume(CMusic* music) {
    music->info.totalVolume = SndComputeVolume(&music->info);
    if (music->m_buffer)
        SndGetDevice()->SetVolume(music->m_buffer, music->info.totalVolume);
}

}   // namespace

HMusic SndMusicPlay(const char16_t* file, const SndInfo* info) {
    ASSERT_TEXT(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    auto* object = new CMusicHandle;
    // The key must be the one MusicHandleObject passes to HandleGet.
    HMusic handle = HandleCreate(object, "HMusic", HandleKey("amus"));
    if (SndIsDisabled())
        return handle;
    auto* music = new CMusic;
    music->id = MusicState().nextId++;
    music->info = *info;
    ASSERT_TEXT(!music->m_buffer, "!m_buffer");
    music->handle = object;
    object->m_music = music;
    music->path = file;
    music->info.categoryId = SND_CATEGORY_MUSIC;
    music->info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    // This must come before the new piece is queued: with an empty queue, Current would otherwise
    // return the new piece and stop it.
    if (CMusic* current = Current(); current && !(current->info.flags & SND_FLAG_KEEP_MUSIC))
        Stop(current);
    MusicState().queue.push_back(music);
    return handle;
}

// A piece that is waiting in the queue or fading out still counts as alive.
bool SndMusicIsAlive(HMusic music) {
    return music && MusicHandleObject(music)->m_music != nullptr;
}

void SndMusicSetVolume(HMusic music, float volume) {
    ASSERT_TEXT(music, "handle");
    CMusic* imp = MusicHandleObject(music)->m_music;
    if (!imp)
        return;
    // Works for a waiting piece too: the volume is kept in its info, and StepLoading computes the
    // total from it when play begins.
    imp->info.soundVolume = SndVolumeToMb(volume);
    ApplyVolume(imp);
}

// The values are shared, not stored per piece: StepOpening hands them over as they stand when it
// starts a piece, which can be long after the request.
void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3) {
    MusicState().params[3] = uint32_t(p1);
    MusicState().params[4] = uint32_t(p2);
    MusicState().params[5] = uint32_t(p3);
}

void SndMusicSetMode(int32_t mode) {
    MusicState().params[1] = uint32_t(mode);
}

void SndMusicSetContext(int32_t context) {
    MusicState().params[2] = uint32_t(context);
}

void SndMusicUpdateTypeVolume(uint32_t type) {
    // Waiting pieces need no update, as their volume is computed when they start to play.
    if (CMusic* current = Current(); current && type == SND_TYPE_MUSIC)
        ApplyVolume(current);
}

void SndMusicStopAll() {
    CMusicState& state = MusicState();
    // Deletes from the back so that the head, the one piece that may be audible, is left to fade
    // out.
    while (state.queue.size() > 1)
        Delete(state.queue.back());
    if (CMusic* current = Current())
        Stop(current);
}

void SndMusicStopAllFade(uint32_t ms) {
    // Has to be set before the stop, which reads it. A request for 5000 ms is cut to 3500.
    if (CMusic* current = Current())
        current->fadeMs = std::min(ms, MAX_STOP_FADE_MS);
    SndMusicStopAll();
}

// Frees the pieces at once, without a fade or a wait for their tasks. Their handles stay valid and
// report the music as no longer alive.
void SndMusicDeleteAll() {
    while (CMusic* current = Current())
        Delete(current);
}

void SndMusicUpdate() {
    CMusicState& state = MusicState();
    CMusic* current = Current();
    if (!current || Step(current))
        return;
    Delete(current);
    if (state.queue.empty())
        return;
    // The newest piece is taken off first so that the loop can empty the queue. With A, B, C and D
    // queued and A ended, D is set aside, C and B are deleted, and D becomes the head, to be
    // opened by the next update.
    CMusic* newest = state.queue.back();
    state.queue.pop_back();
    while (!state.queue.empty())
        Delete(state.queue.back());
    state.queue.push_back(newest);
}
