/*
 * Builds input for the decoder tests: synthesizes repeatable 16-bit PCM, has the lame command line
 * turn it into MP3 bytes through files in a caller's folder, and decodes such bytes with libmpg123
 * for comparison. The signals depend only on their arguments, so a failing case can be made again.
 * Without QV_HAVE_MPG123 the reference functions become stubs with empty results, so callers ask
 * Mp3TestHaveReference first.
 */
#include "engine/sound/mp3/tests/Mp3Corpus.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef QV_HAVE_MPG123
#include <mpg123.h>
#endif

namespace {

// Limits before converting, since a value such as 40000 does not fit int16_t; it becomes 32767.
int16_t Clamp16(double v) {
    return int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

}   // namespace

std::vector<int16_t> Mp3TestSweep(uint32_t rate, uint32_t channels, double seconds) {
    // -20 dBFS, 20 Hz to 10 kHz exponentially; the right channel a little behind the left.
    size_t n = size_t(rate * seconds);
    std::vector<int16_t> pcm(n * channels);
    double k = std::log(10000.0 / 20.0) / seconds;
    for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            double t = double(i) / rate + c * 0.01;
            // The phase is the integral of the frequency 20 * exp(k * t). Multiplying that
            // frequency by t instead would make the pitch rise too fast.
            double phase = 2 * M_PI * 20.0 * (std::exp(k * t) - 1) / k;
            pcm[i * channels + c] = Clamp16(3276.7 * std::sin(phase));
        }
    return pcm;
}

std::vector<int16_t> Mp3TestSines(uint32_t rate, uint32_t channels, double seconds) {
    size_t n = size_t(rate * seconds);
    std::vector<int16_t> pcm(n * channels);
    for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            double t = double(i) / rate;
            // The amplitudes add up to 0.7, so the sum cannot clip. The third tone follows the
            // rate: 8820 Hz at 44100.
            double v = 0.4 * std::sin(2 * M_PI * (c ? 330.0 : 440.0) * t) +
                       0.2 * std::sin(2 * M_PI * 2500.0 * t) +
                       0.1 * std::sin(2 * M_PI * (rate / 5.0) * t);
            pcm[i * channels + c] = Clamp16(32767.0 * v);
        }
    return pcm;
}

std::vector<int16_t> Mp3TestNoise(uint32_t rate, uint32_t channels, double seconds, uint32_t seed) {
    size_t n = size_t(rate * seconds);
    std::vector<int16_t> pcm(n * channels);
    // Xorshift never leaves zero, so the state must start non-zero. Seeds 2 and 3 therefore give
    // the same noise.
    uint32_t x = seed | 1;
    for (auto& s : pcm) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s = int16_t(int32_t(x >> 16) - 32768);
    }
    return pcm;
}

bool Mp3TestHaveLame() {
    return std::system("lame --version >/dev/null 2>&1") == 0;
}

std::vector<uint8_t> Mp3TestEncode(const std::filesystem::path& folder,
                                   const std::vector<int16_t>& pcm, uint32_t rate,
                                   uint32_t channels, const std::string& options) {
    std::filesystem::path raw = folder / "in.raw";
    std::filesystem::path mp3 = folder / "out.mp3";
    {
        // The inner scope closes the file, so that all samples are written out before lame reads
        // it.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    }
    char khz[32];
    // lame takes kHz: 44100 becomes "44.1", 11025 becomes "11.025".
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    // Raw input takes its channel count from the mode: mono input only with -m m.
    std::string cmd = "lame --quiet -r --bitwidth 16 --signed --little-endian -s " +
                      std::string(khz) + " --resample " + khz + (channels == 1 ? " -m m " : " ") +
                      options + " '" + raw.string() + "' '" + mp3.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream in(mp3, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef QV_HAVE_MPG123

bool Mp3TestHaveReference() {
    return true;
}

int64_t Mp3TestReferenceDecode(const std::vector<uint8_t>& mp3,
                               std::vector<std::vector<float>>* frames) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h)
        return 0;
    // Gapless decoding would trim the encoder's delay and padding, and frames would no longer line
    // up one to one.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (frames) {
        // Clears all accepted formats first, leaving float as the only encoding the decoder can
        // choose.
        mpg123_format_none(h);
        static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
        for (long r : kRates)
            mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    int64_t count = 0;
    for (;;) {
        off_t num;
        unsigned char* audio;
        size_t bytes;
        int r = mpg123_decode_frame(h, &num, &audio, &bytes);
        // Announces the format without delivering samples, so it is not counted.
        if (r == MPG123_NEW_FORMAT)
            continue;
        // The normal end too: once the fed bytes are used up, the decoder asks for more.
        if (r != MPG123_OK)
            break;
        ++count;
        if (frames) {
            const float* f = reinterpret_cast<const float*>(audio);
            // Copied because the decoder reuses its buffer; 9216 bytes make 2304 floats.
            frames->emplace_back(f, f + bytes / sizeof(float));
        }
    }
    mpg123_delete(h);
    return count;
}

std::vector<std::vector<float>> Mp3TestReference(const std::vector<uint8_t>& mp3) {
    std::vector<std::vector<float>> frames;
    Mp3TestReferenceDecode(mp3, &frames);
    return frames;
}

#else

bool Mp3TestHaveReference() {
    return false;
}

// Leaves the caller's frames untouched.
int64_t Mp3TestReferenceDecode(const std::vector<uint8_t>&, std::vector<std::vector<float>>*) {
    return 0;
}

std::vector<std::vector<float>> Mp3TestReference(const std::vector<uint8_t>&) {
    return {};
}

#endif
