// The mute device, which plays nothing but keeps play positions by the clock, and the "none"
// device (SndInt.h), which refuses everything. The mute device takes no lock: the decode thread
// creates, locks and releases its sounds while the game thread plays them and runs the clock;
// counts are atomic.
#include <atomic>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"

namespace {

constexpr uint32_t MUTE_RESERVE_BYTES = 4410000;
constexpr uint32_t MUTE_LOCK_SLACK = 4096;

struct CMuteSound {
    std::atomic<int32_t> count{1};
    CMuteSound* prev = nullptr;
    CMuteSound* next = nullptr;
    SndWaveFormat format = {};
    uint32_t flags = 0;
    int32_t playing = 0;
    int32_t looping = 0;
    uint32_t bytes = 0;
    uint32_t position = 0;
};

CMuteSound* s_head;
CMuteSound* s_tail;
std::vector<uint8_t> s_buffer;
bool s_bufferLocked;
uint32_t s_clockRan;   // when the clock last ran (sound system ms)

CMuteSound* AsMute(SndDevSound sound) {
    return static_cast<CMuteSound*>(sound);
}

// Advances every playing sound by the time since the clock last ran, so that positions follow
// the clock however seldom the listener is committed.
void RunClock() {
    uint32_t now = SndGetNow();
    int32_t elapsed = int32_t(now - s_clockRan);
    s_clockRan = now;
    if (elapsed <= 0)
        return;
    for (CMuteSound* sound = s_head; sound; sound = sound->next) {
        if (!sound->playing)
            continue;
        uint64_t advance = uint64_t(uint32_t(elapsed)) * sound->format.avgBytesPerSec / 1000;
        uint64_t position = sound->position + advance;
        if (position >= sound->bytes) {
            if (sound->looping && sound->bytes) {
                position %= sound->bytes;
            } else {
                sound->playing = 0;
                position = sound->bytes ? sound->bytes - 1 : 0;
            }
        }
        sound->position = uint32_t(position);
    }
}

// Its getters and the operations on buffer properties answer as the none device's.
class CMuteDev final : public SndNullDev {
public:
    void AddRefSound(SndDevSound sound) override { AsMute(sound)->count.fetch_add(1); }

    SndDevSound CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                            const void* data) override {
        auto* sound = new CMuteSound;
        sound->format = *format;
        sound->flags = flags;
        sound->looping = (flags & SND_DEV_LOOPING_FLAGS) ? 1 : 0;
        sound->bytes = bytes;
        sound->prev = s_tail;
        (s_tail ? s_tail->next : s_head) = sound;
        s_tail = sound;
        return sound;
    }

    void Shutdown() override { std::vector<uint8_t>().swap(s_buffer); }

    SndDevSound DuplicateSound(SndDevSound sound) override {
        AsMute(sound)->count.fetch_add(1);
        return sound;
    }

    bool GetPosition(SndDevSound sound, uint32_t* position) override {
        *position = AsMute(sound)->position;
        return true;
    }

    bool Initialize() override {
        s_buffer.reserve(MUTE_RESERVE_BYTES);
        s_clockRan = SndGetNow();
        return true;
    }

    bool Lock(SndDevSound sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override {
        ASSERT_TEXT(!s_bufferLocked, "!s_bufferLocked");
        s_bufferLocked = true;
        if (s_buffer.size() < size_t(bytes) + MUTE_LOCK_SLACK)
            s_buffer.resize(size_t(bytes) + MUTE_LOCK_SLACK);
        *ptr1 = s_buffer.data();
        *bytes1 = bytes;
        if (ptr2)
            *ptr2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return true;
    }

    void Play(const SndInfo* info, const SndWaveFormat* format, SndDevSound sound) override {
        AsMute(sound)->position = 0;
        AsMute(sound)->playing = 1;
    }

    bool IsPlaying(SndDevSound sound) override { return AsMute(sound)->playing != 0; }

    void ReleaseSound(SndDevSound sound) override {
        CMuteSound* mute = AsMute(sound);
        int32_t prevCount = mute->count.fetch_sub(1);
        ASSERT_TEXT(prevCount > 0, "prevCount");
        if (prevCount != 1)
            return;
        (mute->prev ? mute->prev->next : s_head) = mute->next;
        (mute->next ? mute->next->prev : s_tail) = mute->prev;
        delete mute;
    }

    void StopLooping(SndDevSound sound) override { AsMute(sound)->looping = 0; }
    void Update() override { RunClock(); }
    void UpdateListener(const Vector3* position, const Vector3* front) override { RunClock(); }

    void Unlock(SndDevSound sound, void* ptr1, uint32_t bytes1, void* ptr2,
                uint32_t bytes2) override {
        ASSERT_TEXT(s_bufferLocked, "s_bufferLocked");
        s_bufferLocked = false;
    }
};

CMuteDev s_muteDev;
SndNullDev s_nullDev;

}   // namespace

SndDev* SndGetMuteDev() {
    return &s_muteDev;
}

SndDev* SndGetNullDev() {
    return &s_nullDev;
}
