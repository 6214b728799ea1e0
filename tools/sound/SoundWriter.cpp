// Sound files made in code: the signals, and their MP3 through the lame encoder, run as a program
// over files in a folder of its own that is removed afterwards.
#include "tools/sound/SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

// Synthesises 16-bit PCM and wraps it as MP3 behind an 11-byte header. The three generators share
// one pattern: a length worked out from rate and milliseconds, an envelope per frame, and a last
// step through Sample. SndwEncode writes a signal to a temporary folder, runs lame over it, and
// counts what came back with SndwMp3Samples, which walks the stream by the frame lengths from
// FrameBytes. That count less the signal and the fixed lead is the trail, so the PCM's rate and
// channel count must describe its samples correctly.
constexpr double TWO_PI = 6.283185307179586;

// Clamping comes before scaling, so sums over full scale flatten instead of wrapping round.
// Scaling by 32767 keeps both sides equal: -1 gives -32767, and 0.5 gives 16384 after rounding.
int16_t Sample(double v) {
    return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Samples per frame and frame bytes of the MPEG audio Layer III header at data, 0 when it is none.
uint32_t FrameBytes(const uint8_t* h, uint32_t* samples) {
    // A frame starts with eleven set bits. On any refusal *samples is left untouched.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const uint32_t version = (h[1] >> 3) & 3;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layer = (h[1] >> 1) & 3;     // 1 Layer III
    const uint32_t bitrateIndex = h[2] >> 4;
    const uint32_t rateIndex = (h[2] >> 2) & 3;
    // Besides refusing other formats, this keeps the table lookups in range: bitrate index 15 and
    // rate index 3 lie past the ends, and index 0 carries no bitrate to work a length from.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const uint32_t kbpsV1[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kbpsV2[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
    static const uint32_t rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // The later versions halve and quarter the same rates: 44100, 22050, 11025.
    const uint32_t rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint32_t kbps = (mpeg1 ? kbpsV1 : kbpsV2)[bitrateIndex];
    const uint32_t padding = (h[2] >> 1) & 1;
    *samples = mpeg1 ? 1152 : 576;
    // The division drops the fraction, which the padding bit makes up for in some frames. At 128
    // kbps and 44100 Hz, 144000 * 128 / 44100 gives 417 bytes, or 418 with padding.
    return (mpeg1 ? 144000 : 72000) * kbps / rate + padding;
}

}   // namespace

SndwPcm SndwTone(uint32_t rate, uint32_t ms, const std::vector<SndwPartial>& partials,
                 uint32_t attackMs, bool decay) {
    SndwPcm pcm;
    pcm.rate = rate;
    // Multiplied in 64 bits, because at 44100 Hz the product passes 32 bits after about 97
    // seconds.
    const uint32_t frames = uint32_t(uint64_t(rate) * ms / 1000);
    // At least one frame, since the envelope divides by it. With attackMs 0 the first sample is
    // still silent and the second is at full level.
    const uint32_t attack = std::max<uint32_t>(1, uint32_t(uint64_t(rate) * attackMs / 1000));
    const uint32_t release = std::min<uint32_t>(frames, rate / 50);   // 20 ms
    pcm.samples.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double envelope = std::min(1.0, double(i) / attack);
        // A decaying tone gets no release. In a held one the ramp runs down to 1/release on the
        // last frame, which is 1/882 at 44100 Hz.
        if (decay)
            envelope *= std::exp(-6.9 * i / frames);   // a thousandth at the end
        else if (frames - i < release)
            envelope *= double(frames - i) / release;
        double v = 0;
        for (const SndwPartial& p : partials)
            v += p.level * std::sin(TWO_PI * p.hz * t);
        pcm.samples[i] = Sample(v * envelope);
    }
    return pcm;
}

SndwPcm SndwNoise(uint32_t rate, uint32_t ms, double cutoffHz, double level, uint32_t riseMs,
                  uint32_t seed) {
    SndwPcm pcm;
    pcm.rate = rate;
    const uint32_t frames = uint32_t(uint64_t(rate) * ms / 1000);
    const uint32_t rise = std::max<uint32_t>(1, uint32_t(uint64_t(rate) * riseMs / 1000));
    // The share of the gap to the input that the filter closes on each sample. A cutoff of 900 Hz
    // at 22050 Hz gives about 0.226; a lower cutoff gives a smaller share and a duller noise.
    const double alpha = 1.0 - std::exp(-TWO_PI * cutoffHz / rate);
    uint32_t state = seed * 2654435761u + 1;
    double low = 0;
    pcm.samples.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        // The unsigned arithmetic wraps modulo 2^32, so a seed yields the same sequence on every
        // run.
        state = state * 1664525u + 1013904223u;
        const double white = double(int32_t(state)) / 2147483648.0;
        low += alpha * (white - low);
        // The fall starts at exactly 1 when i reaches rise. If the rise is as long as the sound or
        // longer, the second branch is not reached, so its divisor is never zero.
        double envelope = i < rise ? double(i) / rise : double(frames - i) / (frames - rise);
        envelope = envelope * envelope * (3 - 2 * envelope);   // smooth ends
        // The low-pass takes most of the level: bring it back to about `level` at its peak.
        pcm.samples[i] = Sample(low * level * envelope * 4.0);
    }
    return pcm;
}

SndwPcm SndwChordLoop(uint32_t rate, uint32_t chordMs,
                      const std::vector<std::vector<double>>& chords, double level) {
    SndwPcm pcm;
    pcm.rate = rate;
    pcm.channels = 2;
    const uint32_t chordFrames = uint32_t(uint64_t(rate) * chordMs / 1000);
    const uint32_t fade = rate / 4;   // chords overlap by a quarter second each side
    // The zero fill matters: chords are added onto what is already in the buffer.
    pcm.samples.assign(size_t(chordFrames) * chords.size() * 2, 0);
    const size_t total = size_t(chordFrames) * chords.size();
    for (size_t c = 0; c < chords.size(); ++c) {
        const double scale = level / double(chords[c].size());
        // Each chord sounds over its own span and the fades at both ends, which wrap round the
        // loop: the last chord fades into the start of the first.
        for (int64_t j = -int64_t(fade); j < int64_t(chordFrames + fade); ++j) {
            double envelope = 1.0;
            // A boundary between chords lies in the middle of the fade, where both stand at one
            // half. The curve below keeps the two overlapping envelopes adding up to 1: a quarter
            // becomes 0.15625 and three quarters 0.84375.
            if (j < int64_t(fade))
                envelope = double(j + fade) / (2.0 * fade);
            else if (j >= int64_t(chordFrames) - int64_t(fade))
                envelope = double(int64_t(chordFrames) + fade - j) / (2.0 * fade);
            envelope = envelope * envelope * (3 - 2 * envelope);
            // Adding total before the remainder keeps the index positive for the first chord's
            // fade-in, which lands at the end of the buffer.
            const size_t at = size_t((int64_t(c * chordFrames) + j + int64_t(total)) % total);
            // Time counts from the chord's own start and is negative during its fade-in, so the
            // phase runs on unbroken through the fade.
            const double t = double(j) / rate;
            double left = 0, right = 0;
            for (size_t n = 0; n < chords[c].size(); ++n) {
                const double hz = chords[c][n];
                const double note = std::sin(TWO_PI * hz * t) + 0.3 * std::sin(TWO_PI * 2 * hz * t);
                // Lower notes lean left, higher ones right.
                const double pan = chords[c].size() > 1 ? double(n) / (chords[c].size() - 1) : 0.5;
                left += note * (1.15 - 0.3 * pan);
                right += note * (0.85 + 0.3 * pan);
            }
            pcm.samples[2 * at] = Sample(pcm.samples[2 * at] / 32767.0 + left * scale * envelope);
            pcm.samples[2 * at + 1] =
                Sample(pcm.samples[2 * at + 1] / 32767.0 + right * scale * envelope);
        }
    }
    return pcm;
}

std::vector<uint8_t> SndwAmpHeader(uint32_t lead, uint32_t trail) {
    std::vector<uint8_t> out = {'A', 'M', 'P'};
    // Lowest byte first, four bytes each. A lead of 1105 is 0x451 and becomes 51 04 00 00.
    for (uint32_t value : {lead, trail})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

bool SndwHaveEncoder() {
    // The program is tried once per process and the answer kept, so an encoder installed later is
    // noticed only after a restart.
    static const bool s_have = std::system("lame --version >/dev/null 2>&1") == 0;
    return s_have;
}

uint32_t SndwMp3Samples(const uint8_t* data, uint32_t bytes) {
    uint32_t total = 0;
    for (uint32_t at = 0; at + 4 <= bytes;) {
        uint32_t samples = 0;
        const uint32_t frame = FrameBytes(data + at, &samples);
        // Counting ends at the first bytes that are no frame, and a frame cut short by the end is
        // not counted.
        if (!frame || at + frame > bytes)
            break;
        total += samples;
        at += frame;
    }
    return total;
}

std::vector<uint8_t> SndwEncode(const SndwPcm& pcm, uint32_t kbps) {
    if (!SndwHaveEncoder() || pcm.samples.empty())
        return {};
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so the string must be writable. A folder per call keeps
    // simultaneous encodes from sharing in.raw and out.mp3.
    std::string pattern = (fs::temp_directory_path() / "qv-sound-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    const fs::path folder = pattern;
    const fs::path raw = folder / "in.raw", mp3 = folder / "out.mp3";
    {
        // The enclosing block closes the stream, which flushes the samples to disk before lame
        // reads them.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.samples.data()),
                  std::streamsize(pcm.samples.size() * 2));
    }
    char khz[32];
    // In kHz, as lame takes it: 22050 becomes 22.05. It is passed as the output rate too, since
    // lame may otherwise choose a lower one and the trail below would mix counts at two rates.
    std::snprintf(khz, sizeof khz, "%g", pcm.rate / 1000.0);
    // No tag frame (-t): the client's decoder would play it as a frame of silence.
    const std::string command =
        "lame --quiet -t -r --bitwidth 16 --signed --little-endian -s " + std::string(khz) +
        " --resample " + khz + (pcm.channels == 1 ? " -m m" : " -m j") + " -b " +
        std::to_string(kbps) + " '" + raw.string() + "' '" + mp3.string() + "' 2>/dev/null";
    // Stays empty when lame fails. The count below is then 0 and the call returns empty, after the
    // folder has been removed.
    std::vector<uint8_t> frames;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(mp3, std::ios::binary);
        frames.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const uint32_t decoded = SndwMp3Samples(frames.data(), uint32_t(frames.size()));
    // Also keeps the unsigned subtraction below from wrapping.
    if (decoded < SNDW_LEAD_SAMPLES + pcm.Frames())
        return {};
    // For one second of mono at 44100 Hz in 40 frames: 46080 - 1105 - 44100 leaves 875.
    const uint32_t trail = decoded - SNDW_LEAD_SAMPLES - pcm.Frames();
    std::vector<uint8_t> out =
        SndwAmpHeader(SNDW_LEAD_SAMPLES * pcm.channels, trail * pcm.channels);
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}
