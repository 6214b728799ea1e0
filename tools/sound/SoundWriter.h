// tools/sound/SoundWriter.h: sound files made in code. PCM signals (tones, noise, chords), their
// MP3 through the lame encoder behind the sound data header, which names the samples the encoder
// added in front (its delay) and behind (its padding) so that the client plays exactly the
// signal. Not part of the client. Any thread.
#pragma once
#include <cstdint>
#include <vector>

// 16-bit PCM, interleaved when stereo.
struct SndwPcm {
    uint32_t rate = 44100;
    uint32_t channels = 1;
    std::vector<int16_t> samples;
    uint32_t Frames() const { return uint32_t(samples.size() / channels); }
};

// A sine with partials: {hz, level} pairs (level 1: full scale), an attack of attackMs and an
// exponential decay to a thousandth over the length (decay false: held, with a short release).
struct SndwPartial {
    double hz;
    double level;
};
SndwPcm SndwTone(uint32_t rate, uint32_t ms, const std::vector<SndwPartial>& partials,
                 uint32_t attackMs, bool decay);
// Noise through a one-pole low-pass of `cutoffHz`, shaped by a rise over riseMs and a fall over
// the rest; the seed makes it repeatable.
SndwPcm SndwNoise(uint32_t rate, uint32_t ms, double cutoffHz, double level, uint32_t riseMs,
                  uint32_t seed);
// A stereo loop of chords, one per `chordMs`, each note a partial set that fades in and out with
// the chord so that the loop joins without a click; the left and right voices differ a little.
SndwPcm SndwChordLoop(uint32_t rate, uint32_t chordMs,
                      const std::vector<std::vector<double>>& chords, double level);

// The delay of the encoder and the decoder together: the samples in front of the signal in every
// decoded stream.
constexpr uint32_t SNDW_LEAD_SAMPLES = 1105;
constexpr uint32_t SNDW_HEADER_BYTES = 11;

// The sound data header: "AMP", the lead and the trail (in 16-bit values).
std::vector<uint8_t> SndwAmpHeader(uint32_t lead, uint32_t trail);

// True when the lame encoder can be run.
bool SndwHaveEncoder();
// The PCM as MP3 frames of `kbps` (no tag frame) behind the header: lead SNDW_LEAD_SAMPLES and
// trail the encoder's padding, each in 16-bit values (per channel times the channels). Empty
// when the encoder cannot be run or fails.
std::vector<uint8_t> SndwEncode(const SndwPcm& pcm, uint32_t kbps);
// The samples per channel that the MPEG audio frames of data (no header) decode to; 0 when the
// data does not start with a frame.
uint32_t SndwMp3Samples(const uint8_t* data, uint32_t bytes);
