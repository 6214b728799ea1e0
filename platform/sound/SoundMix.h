// platform/sound/SoundMix.h: the software mixer under the sound kits' façades: 16-bit PCM buffers
// of 1 or 2 channels at 8 to 48 kHz mixed into 16-bit stereo at 44,100 Hz, on SDL2 audio or on a
// capture output that mixes only when a test advances its clock. Any thread: one lock guards the
// whole mixer, and the output's thread takes it for each block it mixes.
#pragma once
#include <cstdint>
#include <vector>

struct MixBuffer;

enum : uint32_t {
    MIX_RATE = 44100,   // the output's frames per second, two 16-bit channels each
    MIX_VOICES = 128,   // buffers that may play at once
    MIX_MIN_RATE = 8000,
    MIX_MAX_RATE = 48000,
};

enum MixOutput : uint32_t {
    MIX_OUTPUT_SDL = 0,       // SDL2 audio; SDL_AUDIODRIVER "dummy" when headless
    MIX_OUTPUT_CAPTURE = 1,   // mixes into memory when MixCaptureAdvance is called
};

// Buffer creation flags.
enum : uint32_t {
    MIX_BUFFER_3D = 0x1,   // panned and attenuated by its position against the listener
};

// Opens the output; false when SDL audio cannot start. Buffers outlive no MixClose.
[[nodiscard]] bool MixOpen(MixOutput output);
void MixClose();

// A silent, stopped buffer of bytes (whole sample frames); null for a format outside the
// mixer's range. Duplicates share the data and have their own cursor, gain and position.
MixBuffer* MixCreateBuffer(uint32_t channels, uint32_t rate, uint32_t bytes, uint32_t flags);
MixBuffer* MixDuplicateBuffer(MixBuffer* buffer);
void MixReleaseBuffer(MixBuffer* buffer);
uint32_t MixGetBufferBytes(const MixBuffer* buffer);

// The data range [offset, offset + bytes), wrapping at the end into a second piece. False when
// the range is longer than the buffer or the offset lies outside it.
[[nodiscard]] bool MixLock(MixBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                           uint32_t* bytes1, void** ptr2, uint32_t* bytes2);

// Starts at the cursor; false when every voice plays already.
[[nodiscard]] bool MixPlay(MixBuffer* buffer);
void MixSetPaused(MixBuffer* buffer, bool paused);
void MixSetLooping(MixBuffer* buffer, bool looping);
// Linear gain 0..1; pan -1 (left) .. +1 (right), used by buffers without MIX_BUFFER_3D;
// frequency in frames per second (the data is resampled).
void MixSetGain(MixBuffer* buffer, float gain);
void MixSetPan(MixBuffer* buffer, float pan);
void MixSetFrequency(MixBuffer* buffer, float hz);
void MixSetPosition(MixBuffer* buffer, const float position[3]);
void MixSetDistances(MixBuffer* buffer, float minDistance, float maxDistance);
bool MixIsPlaying(const MixBuffer* buffer);
// The play cursor in bytes from the start of the data.
uint32_t MixGetCursor(const MixBuffer* buffer);

// The listener; up and front need not be unit vectors. Right is up x front.
void MixSetListener(const float position[3], const float front[3], const float up[3]);
// The 3D distance law: gain = min / (min + rolloff x (d - min)), d kept within [min, max].
void MixSetRolloff(float rolloff);
uint32_t MixVoicesPlaying();

// Mixes frames stereo frames into out (the output's own path; tests may call it too).
void MixRender(int16_t* out, uint32_t frames);
// Capture output: mixes frames more onto the captured audio; returns them all and forgets them.
void MixCaptureAdvance(uint32_t frames);
std::vector<int16_t> MixCaptureTake();
