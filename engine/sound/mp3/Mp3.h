// MPEG audio Layer III decoding into 16-bit PCM, over bytes in memory. The caller owns each
// Mp3Stream record; the decoder allocates nothing per stream or per frame.
#pragma once

#include <cstdint>

// The PCM format of a stream: tag 1, 1 or 2 channels, 16 bits. Laid out as Windows' WAVEFORMATEX
// (18 bytes), so the sound system hands it to its devices as it stands (SndWaveFormat).
#pragma pack(push, 2)
struct Mp3Format {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(Mp3Format) == 18);

struct Mp3Header {
    uint8_t mpeg25;       // 1 for the 8, 11.025 and 12 kHz extension
    uint8_t version;      // 1 = MPEG-1, 0 = MPEG-2 (and 2.5)
    uint8_t layer;        // the layer code: 1 = Layer III
    uint8_t protection;   // 0 when a CRC follows the header
    uint8_t bitrateIndex;
    uint8_t rateIndex;
    uint8_t padding;
    uint8_t privateBit;
    uint8_t mode;   // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t modeExt;
    uint8_t copyright;
    uint8_t original;
    uint8_t emphasis;
};

struct Mp3Granule {
    uint16_t part23Length;
    uint16_t bigValues;
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t windowSwitching;
    uint8_t blockType;
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1Table;
};

struct Mp3SideInfo {
    uint16_t mainDataBegin;
    uint8_t scfsi[2][4];
    Mp3Granule granule[2][2];   // [granule][channel]
};

enum : uint32_t {
    MP3_RESERVOIR_BYTES = 8192,
    MP3_MAX_PCM_SAMPLES = 1152 * 2,
};

struct Mp3Stream {
    // Source.
    const uint8_t* data;
    uint32_t bytes;
    uint32_t readPos;
    uint32_t searchStart;
    int32_t nextPos;   // where the next Mp3Decode looks for a frame; -1 continues after the last

    // The current frame and what the first frame locked.
    Mp3Header header;
    uint8_t lockedVersion;
    uint8_t lockedMpeg25;
    uint8_t lockedRateIndex;
    uint8_t firstProtection;
    uint8_t firstMode;
    uint8_t firstFlags;
    uint8_t locked;
    uint8_t streamChannels;
    // Set by a free-format frame, whose length is unknown: the search goes on inside its data,
    // where a header is taken only when the next one follows where its length says.
    uint8_t inFreeFormat;
    Mp3SideInfo side;
    uint32_t bitrate;
    uint32_t sampleRate;
    uint32_t frameLength;
    uint32_t mainDataBytes;
    uint32_t headerBytes;
    uint32_t sideBytes;
    uint32_t frameStart;

    // The bit reservoir: filled bytes, then zeros so that reads past the fill see nothing.
    uint32_t resFill;
    int32_t resBitPos;
    alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES + 64];

    // Per channel: scale factors of the granule and of granule 0 (for scfsi), spectral values,
    // the filter bank's overlap and the synthesis history.
    uint8_t scalefac[2][39];
    uint8_t scalefacLong[2][22];
    uint8_t isMax[2][39];   // the largest value each scale factor could hold (its illegal position)
    uint32_t nonzero[2];
    alignas(16) float xr[2][576];
    alignas(16) float overlap[2][8][18][4];   // subbands by fours: [group][slot][subband]
    alignas(16) float synth[2][2048];         // the history twice over
    uint32_t synthOffset[2];

    // The PCM of the current frame.
    alignas(16) int16_t pcm[MP3_MAX_PCM_SAMPLES];
    uint32_t pcmBegin;
    uint32_t pcmEnd;
};

// Builds the decoder's tables the first time; later calls do nothing.
void Mp3Startup();
// Frees nothing that matters: the tables are static. Kept for the sound system's shut-down order.
void Mp3Shutdown();
// Opens a stream over data (which must outlive it); false when no frame begins within the first
// 4 KiB. Fills the format from the first frame when one is given.
[[nodiscard]] bool Mp3Open(Mp3Stream* stream, const void* data, uint32_t bytes, Mp3Format* format);
// Decodes the next frame into *dst: 1 with samples written (the pointer and remaining bytes move
// on), 0 at the end of the data, -2 when the frame does not fit in the remaining bytes.
int Mp3Decode(Mp3Stream* stream, uint8_t** dst, uint32_t* dstBytes);
// The PCM bytes of one frame at this rate.
uint32_t Mp3FrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);
