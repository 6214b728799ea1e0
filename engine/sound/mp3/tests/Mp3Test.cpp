#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/sound/mp3/Mp3.h"
#include "engine/sound/mp3/tests/Mp3Corpus.h"

namespace {

struct Decoded {
    bool opened = false;
    Mp3Format format = {};
    std::vector<std::vector<int16_t>> frames;
};

Decoded DecodeAll(const std::vector<uint8_t>& data, Mp3Stream* stream = nullptr) {
    static Mp3Stream s_stream;
    Mp3Stream* s = stream ? stream : &s_stream;
    Mp3Startup();
    Decoded d;
    d.opened = Mp3Open(s, data.data(), uint32_t(data.size()), &d.format);
    if (!d.opened)
        return d;
    for (;;) {
        uint8_t buffer[4608];
        uint8_t* p = buffer;
        uint32_t left = sizeof buffer;
        int r = Mp3Decode(s, &p, &left);
        if (r <= 0)
            break;
        auto* samples = reinterpret_cast<const int16_t*>(buffer);
        d.frames.emplace_back(samples, samples + (sizeof buffer - left) / 2);
    }
    return d;
}

[[maybe_unused]] std::vector<int16_t> Join(const std::vector<std::vector<int16_t>>& frames,
                                           size_t from = 0) {
    std::vector<int16_t> all;
    for (size_t i = from; i < frames.size(); ++i)
        all.insert(all.end(), frames[i].begin(), frames[i].end());
    return all;
}

bool NeedTools() {
    if (!Mp3TestHaveLame()) {
        std::printf("lame is not installed: the MP3 corpus cannot be made\n");
        return false;
    }
    return true;
}

// Compares with the reference decoder frame by frame: no unclipped sample further off than 2^-14
// of full scale, and an RMS difference below 2^-11 / sqrt(12). Our output is 32,767 times the
// standard's, the reference's float output is the standard's.
void ExpectMatchesReference(const std::vector<uint8_t>& mp3, const std::string& name) {
    Decoded ours = DecodeAll(mp3);
    ASSERT_TRUE(ours.opened) << name;
    std::vector<std::vector<float>> ref = Mp3TestReference(mp3);
    ASSERT_FALSE(ref.empty()) << name;
    // The reference passes over the encoder's information frame, which decodes to silence here.
    ASSERT_GE(ours.frames.size(), ref.size()) << name;
    size_t skip = ours.frames.size() - ref.size();
    ASSERT_LE(skip, 1u) << name;
    double sum = 0, worst = 0;
    size_t count = 0, worstFrame = 0;
    for (size_t f = 0; f < ref.size(); ++f) {
        const std::vector<int16_t>& a = ours.frames[f + skip];
        ASSERT_EQ(a.size(), ref[f].size()) << name << " frame " << f;
        for (size_t i = 0; i < a.size(); ++i) {
            double r = ref[f][i];
            double d = a[i] / 32767.0 - r;
            if (std::fabs(r) >= 1.0)
                continue;
            sum += d * d;
            ++count;
            if (std::fabs(d) > worst)
                worst = std::fabs(d), worstFrame = f;
        }
    }
    double rms = std::sqrt(sum / double(count ? count : 1));
    std::printf("DBG %s frames %zu skip %zu worst %g rms %g\n", name.c_str(), ref.size(), skip,
                worst * 32768, rms * 32768);
    EXPECT_LE(worst, std::ldexp(1.0, -14))
        << name << ": frame " << worstFrame << " of " << ref.size();
    EXPECT_LT(rms, std::ldexp(1.0, -11) / std::sqrt(12.0)) << name;
}

struct CorpusCase {
    const char* signal;
    uint32_t rate;
    uint32_t channels;
    const char* options;
};

std::vector<int16_t> Signal(const CorpusCase& c, double seconds) {
    std::string s = c.signal;
    if (s == "sweep")
        return Mp3TestSweep(c.rate, c.channels, seconds);
    if (s == "sines")
        return Mp3TestSines(c.rate, c.channels, seconds);
    return Mp3TestNoise(c.rate, c.channels, seconds, c.rate);
}

const CorpusCase kCorpus[] = {
    {"sweep", 44100, 2, "-m j -b 128"},    {"sweep", 44100, 1, "-b 64"},
    {"sines", 48000, 2, "-m s -b 192"},    {"noise", 32000, 2, "-m j -b 320"},
    {"sines", 44100, 2, "-m f -b 160"},    {"noise", 44100, 2, "-m d -b 256"},
    {"sweep", 22050, 2, "-m j -b 64"},     {"noise", 24000, 2, "-m s -b 96"},
    {"sines", 16000, 1, "-b 32"},          {"sweep", 11025, 1, "-b 24"},
    {"noise", 12000, 2, "-m j -b 48"},     {"sines", 8000, 2, "-m s -b 16"},
    {"sweep", 44100, 2, "-m j -b 128 -p"}, {"noise", 44100, 2, "-m j -b 128 --nores"},
    {"sines", 22050, 2, "-m j -b 64 -t"},  {"noise", 48000, 1, "-V 2"},
};

TEST(Mp3Decoder, MatchesTheReferenceOnTheCorpus) {
    if (!NeedTools() || !Mp3TestHaveReference())
        GTEST_SKIP() << "needs lame and libmpg123";
    CTestScratch scratch;
    for (const CorpusCase& c : kCorpus) {
        std::string name = std::string(c.signal) + " " + std::to_string(c.rate) + " " +
                           std::to_string(c.channels) + " " + c.options;
        std::vector<uint8_t> mp3 =
            Mp3TestEncode(scratch.Folder(), Signal(c, 1.5), c.rate, c.channels, c.options);
        ASSERT_FALSE(mp3.empty()) << name;
        ExpectMatchesReference(mp3, name);
    }
}

}   // namespace
