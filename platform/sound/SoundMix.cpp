/*
 * Mixes playing buffers into 16-bit stereo at MIX_RATE. One process-wide mixer lists the buffers
 * and holds the listener; setters change them under its lock, and MixRender, under the same lock,
 * resamples, pans and sums the voices and clips the result. MixRender is run by SDL's callback or
 * by MixCaptureAdvance, which collects the output for MixCaptureTake. Buffers can be made and
 * started before MixOpen, but their cursors move only when something renders. Duplicates share one
 * block of samples, each with its own play state.
 */
#include "platform/sound/SoundMix.h"

#include "platform/sound/DsKit.h"

#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// "dsound.dll" is one of the mixer's façades: the loader finds it from the start.
const bool s_dsKitRegistered = (DsKitRegister(), true);

// Interleaved 16-bit samples in one or two channels. MixCreateBuffer fixes the size to a whole
// number of frames, which the mixing code relies on.
struct CMixData {
    std::vector<uint8_t> bytes;
    uint32_t channels = 0;
    uint32_t rate = 0;
};

}   // namespace

// One voice: its own play state over samples it may share. playing stays true while paused, so a
// paused voice still takes one of the MIX_VOICES.
struct MixBuffer {
    std::shared_ptr<CMixData> data;
    uint32_t flags = 0;
    double cursor = 0;   // in sample frames
    bool playing = false;
    bool paused = false;
    bool looping = false;
    float gain = 1.0f;
    float pan = 0.0f;
    float hz = 0.0f;
    float position[3] = {};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
};

namespace {

// The lock is recursive because MixPlay calls MixVoicesPlaying and MixCaptureAdvance calls
// MixRender while they hold it.
struct CMixer {
    // Guards every field and every buffer: the output thread mixes under it.
    std::recursive_mutex lock;
    std::vector<MixBuffer*> buffers;
    MixOutput output = MIX_OUTPUT_CAPTURE;
    bool open = false;
    SDL_AudioDeviceID device = 0;
    bool ownsAudioSubsystem = false;
    bool ownsDummyDriver = false;
    float listener[3] = {};
    // With this front and up, Cross(up, front) gives (1, 0, 0): +x is to the right.
    float front[3] = {0, 1, 0};
    float up[3] = {0, 0, -1};
    float rolloff = 1.0f;
    std::vector<int16_t> captured;
    std::vector<int32_t> scratch;
};

CMixer& Mixer() {
    static CMixer mixer;
    return mixer;
}

uint32_t FrameBytes(const CMixData& data) {
    return data.channels * 2;
}

uint32_t FrameCount(const CMixData& data) {
    return uint32_t(data.bytes.size() / FrameBytes(data));
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Left and right gains of a buffer for the current listener.
void BufferGains(const CMixer& mixer, const MixBuffer& buffer, float* left, float* right) {
    float gain = buffer.gain;
    float pan = buffer.pan;
    if (buffer.flags & MIX_BUFFER_3D) {
        float to[3] = {buffer.position[0] - mixer.listener[0],
                       buffer.position[1] - mixer.listener[1],
                       buffer.position[2] - mixer.listener[2]};
        float distance = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        float minDistance = std::max(buffer.minDistance, 1e-6f);
        float clamped =
            std::clamp(distance, minDistance, std::max(minDistance, buffer.maxDistance));
        // Full gain up to the minimum distance, then falling until the maximum, beyond which it
        // stays level. With minimum 1 and rolloff 1, distance 4 gives 1 / (1 + 3) = 0.25. Rolloff
        // 0 leaves the gain the same at every distance.
        gain *= minDistance / (minDistance + mixer.rolloff * (clamped - minDistance));
        float right3[3];
        Cross(mixer.up, mixer.front, right3);
        float length =
            std::sqrt(right3[0] * right3[0] + right3[1] * right3[1] + right3[2] * right3[2]);
        // Replaces a 3D buffer's own pan with the cosine of the angle between the sound's
        // direction and the listener's right: 1 is fully right, 0 straight ahead or behind. At the
        // listener's own spot, or with up and front parallel, it stays centred.
        pan = 0;
        if (distance > 1e-6f && length > 1e-6f)
            pan = (to[0] * right3[0] + to[1] * right3[1] + to[2] * right3[2]) / (distance * length);
    }
    // Centre keeps both sides at full gain, so a centred sound plays at exactly its gain.
    *left = gain * std::min(1.0f, 1.0f - pan);
    *right = gain * std::min(1.0f, 1.0f + pan);
}

// channels - 1 is 0 for mono, so one sample feeds both sides, and 1 for stereo.
void Sample(const CMixData& data, uint32_t frame, float* left, float* right) {
    const auto* values =
        reinterpret_cast<const int16_t*>(data.bytes.data()) + frame * data.channels;
    *left = float(values[0]);
    *right = float(values[data.channels - 1]);
}

// Adds one voice to the sums in out and moves its cursor. Needs the mixer's lock and a cursor
// below the frame count, which MixPlay and the wrap at the end ensure.
void MixOne(CMixer& mixer, MixBuffer& buffer, int32_t* out, uint32_t frames) {
    const CMixData& data = *buffer.data;
    uint32_t count = FrameCount(data);
    if (!count) {
        buffer.playing = false;
        return;
    }
    float leftGain;
    float rightGain;
    BufferGains(mixer, buffer, &leftGain, &rightGain);
    // Source frames per output frame: at half of MIX_RATE the step is 0.5, so every second output
    // frame falls between two source frames and is blended from both.
    double step = double(buffer.hz > 0 ? buffer.hz : float(data.rate)) / double(MIX_RATE);
    for (uint32_t i = 0; i < frames; ++i) {
        auto index = uint32_t(buffer.cursor);
        float frac = float(buffer.cursor - index);
        uint32_t next = index + 1;
        // In a loop the last frame blends into the first, for a smooth join; otherwise it is
        // repeated rather than read past the end.
        if (next >= count)
            next = buffer.looping ? 0 : index;
        float l0, r0, l1, r1;
        Sample(data, index, &l0, &r0);
        Sample(data, next, &l1, &r1);
        out[i * 2] += int32_t(std::lround((l0 + (l1 - l0) * frac) * leftGain));
        out[i * 2 + 1] += int32_t(std::lround((r0 + (r1 - r0) * frac) * rightGain));
        buffer.cursor += step;
        if (buffer.cursor >= count) {
            if (!buffer.looping) {
                // Parked at the end: MixGetCursor then reports the whole length and MixPlay starts
                // over from 0.
                buffer.cursor = count;
                buffer.playing = false;
                return;
            }
            // Keeps the overshoot, so loops don't drift, and copes with a step longer than the
            // data: 3 frames and cursor 7.5 give 1.5.
            buffer.cursor = std::fmod(buffer.cursor, double(count));
        }
    }
}

void SdlCallback(void*, Uint8* stream, int bytes) {
    MixRender(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
}

// Undoes only what OpenSdl started, so audio that was already running stays up. Used when the
// device can't open and by MixClose.
void CloseSdlAudio(CMixer& mixer) {
    if (mixer.ownsDummyDriver)
        SDL_AudioQuit();
    if (mixer.ownsAudioSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.ownsDummyDriver = false;
    mixer.ownsAudioSubsystem = false;
}

// The system's sound library prints its own errors on standard error, eight lines at every start
// without a sound card; the sound system logs one line that sound is off instead. SDL loads the
// library by name, so the instance loaded here, kept for the program's life, is the one it
// uses. Without the library nothing prints.
void IgnoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void QuietSystemSoundLibrary() {
    static const bool s_quiet = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler =
            reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler"));
        if (!setHandler)
            return false;
        setHandler(IgnoreSoundLibraryError);
        return true;
    }();
    (void)s_quiet;
}

bool OpenSdl(CMixer& mixer) {
    QuietSystemSoundLibrary();
    // Without a display nobody listens: SDL's dummy driver keeps the clock without a device. It
    // is named to the audio layer directly, as a hint would outlive the program's SDL.
    bool headless = getenv("QV_HEADLESS") || (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"));
    if (headless && !getenv("SDL_AUDIODRIVER") && !SDL_GetCurrentAudioDriver()) {
        if (SDL_AudioInit("dummy") != 0)
            return false;
        mixer.ownsDummyDriver = true;
    } else if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        mixer.ownsAudioSubsystem = true;
    }
    SDL_AudioSpec want = {};
    want.freq = MIX_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    // No obtained spec is asked for, so SDL converts to the device's own format and the callback
    // can count on 16-bit stereo. The device opens paused; MixOpen starts it.
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!mixer.device) {
        CloseSdlAudio(mixer);
        return false;
    }
    return true;
}

}   // namespace

bool MixOpen(MixOutput output) {
    CMixer& mixer = Mixer();
    {
        std::lock_guard guard(mixer.lock);
        // A second open succeeds and keeps the output already running, whatever was asked for.
        if (mixer.open)
            return true;
        mixer.output = output;
        mixer.captured.clear();
    }
    // SDL's callback takes the lock: the device opens and starts outside it.
    if (output == MIX_OUTPUT_SDL && !OpenSdl(mixer))
        return false;
    {
        std::lock_guard guard(mixer.lock);
        mixer.open = true;
    }
    if (mixer.device)
        SDL_PauseAudioDevice(mixer.device, 0);
    return true;
}

void MixClose() {
    CMixer& mixer = Mixer();
    // Done before taking the lock: the callback needs it in MixRender, so waiting for the callback
    // while holding it would hang.
    if (mixer.device) {
        SDL_CloseAudioDevice(mixer.device);   // waits for the callback to return
        mixer.device = 0;
        CloseSdlAudio(mixer);
    }
    std::lock_guard guard(mixer.lock);
    mixer.open = false;
}

MixBuffer* MixCreateBuffer(uint32_t channels, uint32_t rate, uint32_t bytes, uint32_t flags) {
    // Whole frames only: 6 bytes of stereo are refused, as 6 % 4 is 2. Zero bytes pass and make a
    // buffer that MixOne stops at once.
    if (channels < 1 || channels > 2 || rate < MIX_MIN_RATE || rate > MIX_MAX_RATE ||
        bytes % (channels * 2))
        return nullptr;
    auto* buffer = new MixBuffer;
    buffer->data = std::make_shared<CMixData>();
    buffer->data->bytes.assign(bytes, 0);
    buffer->data->channels = channels;
    buffer->data->rate = rate;
    buffer->flags = flags;
    buffer->hz = float(rate);
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    mixer.buffers.push_back(buffer);
    return buffer;
}

MixBuffer* MixDuplicateBuffer(MixBuffer* buffer) {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    auto* copy = new MixBuffer;
    copy->data = buffer->data;
    copy->flags = buffer->flags;
    // Back to the rate of the samples, not the source's current one; gain, pan, position, looping
    // and cursor start at their defaults as well.
    copy->hz = float(buffer->data->rate);
    copy->minDistance = buffer->minDistance;
    copy->maxDistance = buffer->maxDistance;
    mixer.buffers.push_back(copy);
    return copy;
}

void MixReleaseBuffer(MixBuffer* buffer) {
    if (!buffer)
        return;
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    // Under the lock, so the output thread can't be mixing the buffer when it goes. The samples
    // live on while a duplicate holds them.
    std::erase(mixer.buffers, buffer);
    delete buffer;
}

uint32_t MixGetBufferBytes(const MixBuffer* buffer) {
    return uint32_t(buffer->data->bytes.size());
}

// Treats the data as a ring: of 100 bytes, offset 80 and length 50 give 20 bytes at 80 and 30 at
// the start. The pointers outlive the lock and stay valid while some buffer holds the data.
bool MixLock(MixBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
             void** ptr2, uint32_t* bytes2) {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    auto size = uint32_t(buffer->data->bytes.size());
    if (offset >= size || bytes > size)
        return false;
    uint8_t* base = buffer->data->bytes.data();
    uint32_t first = std::min(bytes, size - offset);
    *ptr1 = base + offset;
    *bytes1 = first;
    if (ptr2)
        *ptr2 = bytes > first ? base : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    return true;
}

bool MixPlay(MixBuffer* buffer) {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    if (buffer->playing)
        return true;
    if (MixVoicesPlaying() >= MIX_VOICES)
        return false;
    if (buffer->cursor >= FrameCount(*buffer->data))
        buffer->cursor = 0;
    buffer->playing = true;
    return true;
}

void MixSetPaused(MixBuffer* buffer, bool paused) {
    std::lock_guard guard(Mixer().lock);
    buffer->paused = paused;
}

void MixSetLooping(MixBuffer* buffer, bool looping) {
    std::lock_guard guard(Mixer().lock);
    buffer->looping = looping;
}

void MixSetGain(MixBuffer* buffer, float gain) {
    std::lock_guard guard(Mixer().lock);
    buffer->gain = std::clamp(gain, 0.0f, 1.0f);
}

void MixSetPan(MixBuffer* buffer, float pan) {
    std::lock_guard guard(Mixer().lock);
    buffer->pan = std::clamp(pan, -1.0f, 1.0f);
}

void MixSetFrequency(MixBuffer* buffer, float hz) {
    std::lock_guard guard(Mixer().lock);
    // The lower bound keeps the cursor in MixOne moving on.
    buffer->hz = std::clamp(hz, 100.0f, 200000.0f);
}

void MixSetPosition(MixBuffer* buffer, const float position[3]) {
    std::lock_guard guard(Mixer().lock);
    std::memcpy(buffer->position, position, sizeof(buffer->position));
}

void MixSetDistances(MixBuffer* buffer, float minDistance, float maxDistance) {
    std::lock_guard guard(Mixer().lock);
    // Stored as given; BufferGains corrects a minimum near zero and a maximum below the minimum.
    buffer->minDistance = minDistance;
    buffer->maxDistance = maxDistance;
}

bool MixIsPlaying(const MixBuffer* buffer) {
    std::lock_guard guard(Mixer().lock);
    return buffer->playing;
}

uint32_t MixGetCursor(const MixBuffer* buffer) {
    std::lock_guard guard(Mixer().lock);
    // Rounded down to a whole frame: mono at 100.7 gives byte 200.
    return uint32_t(buffer->cursor) * FrameBytes(*buffer->data);
}

void MixSetListener(const float position[3], const float front[3], const float up[3]) {
    CMixer& mixer = Mixer();
    // One lock for all three, so no render sees a new position with old axes.
    std::lock_guard guard(mixer.lock);
    std::memcpy(mixer.listener, position, sizeof(mixer.listener));
    std::memcpy(mixer.front, front, sizeof(mixer.front));
    std::memcpy(mixer.up, up, sizeof(mixer.up));
}

void MixSetRolloff(float rolloff) {
    std::lock_guard guard(Mixer().lock);
    // A negative rolloff could bring the divisor in BufferGains to zero or below.
    Mixer().rolloff = std::max(rolloff, 0.0f);
}

uint32_t MixVoicesPlaying() {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    return uint32_t(std::count_if(mixer.buffers.begin(), mixer.buffers.end(),
                                  [](const MixBuffer* buffer) { return buffer->playing; }));
}

void MixRender(int16_t* out, uint32_t frames) {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    // Voices are summed in 32 bits and clipped once at the end, so 30000 + 30000 - 30000 comes out
    // as 30000 instead of being cut on the way.
    mixer.scratch.assign(size_t(frames) * 2, 0);
    for (MixBuffer* buffer : mixer.buffers)
        if (buffer->playing && !buffer->paused)
            MixOne(mixer, *buffer, mixer.scratch.data(), frames);
    for (size_t i = 0; i < mixer.scratch.size(); ++i)
        out[i] = int16_t(std::clamp(mixer.scratch[i], -32768, 32767));
}

void MixCaptureAdvance(uint32_t frames) {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    if (!mixer.open || mixer.output != MIX_OUTPUT_CAPTURE)
        return;
    // An offset, not a pointer, as resize may move the storage.
    size_t start = mixer.captured.size();
    mixer.captured.resize(start + size_t(frames) * 2);
    MixRender(mixer.captured.data() + start, frames);
}

std::vector<int16_t> MixCaptureTake() {
    CMixer& mixer = Mixer();
    std::lock_guard guard(mixer.lock);
    return std::exchange(mixer.captured, {});
}
