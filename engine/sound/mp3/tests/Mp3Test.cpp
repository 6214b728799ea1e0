#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<int16_t> Join(const std::vector<std::vector<int16_t>>& frames, size_t from = 0) {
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
// standard's, the reference's float output is the standard's. The reference silences frames it
// takes for damaged; those are counted (and left out) in *silenced, and otherwise fail.
void ExpectMatchesReference(const std::vector<uint8_t>& mp3, const std::string& name,
                            size_t* silenced = nullptr) {
    Decoded ours = DecodeAll(mp3);
    ASSERT_TRUE(ours.opened) << name;
    std::vector<std::vector<float>> ref = Mp3TestReference(mp3);
    ASSERT_FALSE(ref.empty()) << name;
    // The reference passes over the encoder's information frame, which decodes to silence here.
    ASSERT_GE(ours.frames.size(), ref.size()) << name;
    size_t skip = ours.frames.size() - ref.size();
    ASSERT_LE(skip, 1u) << name;
    double sum = 0, worst = 0;
    size_t count = 0, worstFrame = 0, after = 0;
    for (size_t f = 0; f < ref.size(); ++f) {
        const std::vector<int16_t>& a = ours.frames[f + skip];
        ASSERT_EQ(a.size(), ref[f].size()) << name << " frame " << f;
        bool refSilent = std::all_of(ref[f].begin(), ref[f].end(), [](float v) { return v == 0; });
        bool oursSilent = std::all_of(a.begin(), a.end(), [](int16_t v) { return v == 0; });
        if (silenced && refSilent && !oursSilent)
            after = 3;   // this frame and two more that the reference's lost history disturbs
        if (after) {
            --after;
            ++*silenced;
            continue;
        }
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
    if (s == "clicks") {
        // Clicks from the first sample on in quiet noise: short blocks from the first frames.
        std::vector<int16_t> pcm = Mp3TestNoise(c.rate, c.channels, seconds, 11);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(pcm[i] / 64 + ((i / c.channels) % (c.rate / 4) < 30 ? 16000 : 0));
        return pcm;
    }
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
    {"clicks", 22050, 2, "-m j -b 64"},    {"clicks", 16000, 1, "-b 32"},
    {"clicks", 8000, 2, "-m s -b 24"},     {"clicks", 44100, 2, "-m j -b 128"},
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

namespace tables {
#include "engine/sound/mp3/Mp3TableData.inc"
}

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << (7 - bits % 8));
        }
    }
};

// A mono 320 kbps 44.1 kHz stream, two granules a frame, each coding 64 random pairs with one of
// the big-value tables (every table in turn, the largest extra-bit counts included) and then 16
// random quadruples with one of the two count1 tables.
std::vector<uint8_t> EveryTableStream(uint32_t seed) {
    struct Table {
        const uint32_t* codes;
        int size, linbits;
    };
    using namespace tables;
    const Table kTables[] = {{kHuffCodes1, 2, 0},    {kHuffCodes2, 3, 0},    {kHuffCodes3, 3, 0},
                             {nullptr, 0, 0},        {kHuffCodes5, 4, 0},    {kHuffCodes6, 4, 0},
                             {kHuffCodes7, 6, 0},    {kHuffCodes8, 6, 0},    {kHuffCodes9, 6, 0},
                             {kHuffCodes10, 8, 0},   {kHuffCodes11, 8, 0},   {kHuffCodes12, 8, 0},
                             {kHuffCodes13, 16, 0},  {nullptr, 0, 0},        {kHuffCodes15, 16, 0},
                             {kHuffCodes16, 16, 1},  {kHuffCodes16, 16, 2},  {kHuffCodes16, 16, 3},
                             {kHuffCodes16, 16, 4},  {kHuffCodes16, 16, 6},  {kHuffCodes16, 16, 8},
                             {kHuffCodes16, 16, 10}, {kHuffCodes16, 16, 13}, {kHuffCodes24, 16, 4},
                             {kHuffCodes24, 16, 5},  {kHuffCodes24, 16, 6},  {kHuffCodes24, 16, 7},
                             {kHuffCodes24, 16, 8},  {kHuffCodes24, 16, 9},  {kHuffCodes24, 16, 11},
                             {kHuffCodes24, 16, 13}};
    uint32_t state = seed;
    auto random = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    auto code = [](BitWriter& w, uint32_t entry) { w.Put(entry & 0xFFFFFF, int(entry >> 24)); };
    std::vector<uint8_t> out;
    int table = 0;
    for (int frame = 0; frame < 3 * 16; ++frame) {
        BitWriter side, main;
        side.Put(0, 9 + 5 + 4);   // main data here, private bits, scfsi
        for (int gr = 0; gr < 2; ++gr) {
            while (!kTables[table].codes)
                table = (table + 1) % 31;
            const Table& t = kTables[table];
            int count1Table = int(random(2));
            uint32_t start = main.bits;
            for (int pair = 0; pair < 64; ++pair) {
                int v[2];
                for (int& x : v)
                    x = int(random(uint32_t(t.size)));
                code(main, t.codes[v[0] * t.size + v[1]]);
                for (int x : v) {
                    if (t.linbits && x == 15)
                        main.Put(random(1u << random(uint32_t(t.linbits) + 1)), t.linbits);
                    if (x)
                        main.Put(random(2), 1);
                }
            }
            for (int quad = 0; quad < 16; ++quad) {
                uint32_t vwxy = random(16);
                if (count1Table)
                    main.Put(15 - vwxy, 4);
                else
                    code(main, kHuffCodes32[vwxy]);
                for (int k = 0; k < 4; ++k)
                    if ((vwxy >> k) & 1)
                        main.Put(random(2), 1);
            }
            side.Put(main.bits - start, 12);      // part2_3_length
            side.Put(64, 9);                      // big_values
            side.Put(t.linbits ? 120 : 170, 8);   // global_gain
            side.Put(0, 4 + 1);                   // no scale factor bits, no window switching
            side.Put(uint32_t(table + 1), 5);     // one table for the three regions
            side.Put(uint32_t(table + 1), 5);
            side.Put(uint32_t(table + 1), 5);
            side.Put(7, 4), side.Put(3, 3);   // region counts
            side.Put(0, 2), side.Put(uint32_t(count1Table), 1);
            table = (table + 1) % 31;
        }
        EXPECT_EQ(side.bits, 17u * 8);
        std::vector<uint8_t> bytes = {0xFF, 0xFB, 0xE0, 0xC0};   // 320 kbps, 44.1 kHz, mono
        bytes.insert(bytes.end(), side.bytes.begin(), side.bytes.end());
        bytes.insert(bytes.end(), main.bytes.begin(), main.bytes.end());
        EXPECT_LE(bytes.size(), 1044u);
        bytes.resize(1044);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST(Mp3Decoder, EveryCodeTableMatchesTheReference) {
    if (!Mp3TestHaveReference())
        GTEST_SKIP() << "needs libmpg123";
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<uint8_t> mp3 = EveryTableStream(seed);
        Decoded d = DecodeAll(mp3);
        ASSERT_EQ(d.frames.size(), 48u);
        ExpectMatchesReference(mp3, "every table, seed " + std::to_string(seed));
    }
}

// Offsets of the frames of a Layer III stream without junk, from their headers.
std::vector<uint32_t> FrameOffsets(const std::vector<uint8_t>& mp3) {
    static const uint16_t kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    static const uint16_t kKbps[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    std::vector<uint32_t> offsets;
    for (uint32_t at = 0; at + 4 <= mp3.size();) {
        const uint8_t* h = mp3.data() + at;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
            break;
        int mpeg1 = (h[1] >> 3) & 1;
        int rate = kRates[mpeg1][(h[2] >> 2) & 3] >> ((h[1] & 0x10) ? 0 : 1);
        uint32_t length =
            kKbps[mpeg1][h[2] >> 4] * 1000u * (mpeg1 ? 144 : 72) / rate + ((h[2] >> 1) & 1);
        offsets.push_back(at);
        at += length;
    }
    return offsets;
}

class Mp3Files : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NeedTools())
            GTEST_SKIP() << "needs lame";
        Mp3Startup();
    }
    std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, uint32_t rate, uint32_t channels,
                                const std::string& options) {
        std::vector<uint8_t> mp3 = Mp3TestEncode(m_scratch.Folder(), pcm, rate, channels, options);
        EXPECT_FALSE(mp3.empty()) << options;
        return mp3;
    }
    CTestScratch m_scratch;
};

TEST_F(Mp3Files, FramesOfEachKindYieldTheirPcmSize) {
    struct {
        uint32_t rate, channels;
        const char* options;
        uint32_t bytes;
    } cases[] = {
        {44100, 1, "-b 64", 2304}, {22050, 2, "-m j -b 64", 2304}, {44100, 2, "-m j -b 128", 4608}};
    for (auto& c : cases) {
        Decoded d =
            DecodeAll(Encode(Mp3TestSines(c.rate, c.channels, 0.5), c.rate, c.channels, c.options));
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_EQ(d.format.samplesPerSec, c.rate);
        EXPECT_EQ(d.format.blockAlign, c.channels * 2);
        EXPECT_EQ(d.format.avgBytesPerSec, c.rate * c.channels * 2);
        ASSERT_FALSE(d.frames.empty());
        for (const auto& f : d.frames)
            ASSERT_EQ(f.size() * 2, c.bytes) << c.options;
    }
    EXPECT_EQ(Mp3FrameBytes(32000, 2, 2), 4608u);
    EXPECT_EQ(Mp3FrameBytes(24000, 1, 2), 1152u);
}

TEST_F(Mp3Files, JunkBeforeTheFirstFrameIsPassedOverWithinFourKilobytes) {
    std::vector<uint8_t> mp3 = Encode(Mp3TestSines(44100, 2, 0.5), 44100, 2, "-m j -b 128 -t");
    std::vector<int16_t> plain = Join(DecodeAll(mp3).frames);
    ASSERT_FALSE(plain.empty());
    for (uint32_t junk : {1000u, 4092u, 4093u, 4094u}) {
        std::vector<uint8_t> data(junk);
        for (uint32_t i = 0; i < junk; ++i)
            data[i] = uint8_t((i * 37 + 11) % 0xFF);   // never 0xFF: no sync
        data.insert(data.end(), mp3.begin(), mp3.end());
        Decoded d = DecodeAll(data);
        EXPECT_EQ(d.opened, junk <= 4092) << junk;
        if (d.opened) {
            EXPECT_EQ(Join(d.frames), plain) << junk;
        }
    }
}

TEST_F(Mp3Files, ForeignFramesAreSkippedAndACrcIsNotChecked) {
    std::vector<uint8_t> mp3 = Encode(Mp3TestNoise(44100, 2, 0.5, 7), 44100, 2, "-m j -b 128 -t");
    std::vector<uint8_t> other = Encode(Mp3TestNoise(48000, 2, 0.2, 8), 48000, 2, "-m j -b 128 -t");
    std::vector<int16_t> plain = Join(DecodeAll(mp3).frames);
    std::vector<uint32_t> at = FrameOffsets(mp3);
    ASSERT_GT(at.size(), 10u);
    // A Layer II frame (its body holds no sync) and a 48 kHz frame between frames 5 and 6.
    std::vector<uint8_t> layer2 = {0xFF, 0xFD, 0x90, 0x44};
    layer2.resize(417, 0);
    std::vector<uint32_t> otherAt = FrameOffsets(other);
    std::vector<uint8_t> spliced(mp3.begin(), mp3.begin() + at[6]);
    spliced.insert(spliced.end(), layer2.begin(), layer2.end());
    spliced.insert(spliced.end(), other.begin() + otherAt[3], other.begin() + otherAt[4]);
    spliced.insert(spliced.end(), mp3.begin() + at[6], mp3.end());
    EXPECT_EQ(Join(DecodeAll(spliced).frames), plain);

    std::vector<uint8_t> crc =
        Encode(Mp3TestNoise(44100, 2, 0.5, 7), 44100, 2, "-m j -b 128 -t -p");
    std::vector<int16_t> right = Join(DecodeAll(crc).frames);
    for (uint32_t f : FrameOffsets(crc))
        crc[f + 4] ^= 0x5A;   // the CRC's first byte
    EXPECT_EQ(Join(DecodeAll(crc).frames), right);
}

TEST_F(Mp3Files, AFrameWithAnotherChannelCountTakesTheStreamsCount) {
    std::vector<uint8_t> stereo = Encode(Mp3TestSweep(44100, 2, 0.5), 44100, 2, "-m s -b 128 -t");
    std::vector<uint8_t> mono = Encode(Mp3TestSines(44100, 1, 0.5), 44100, 1, "-b 64 -t");
    size_t stereoFrames = FrameOffsets(stereo).size();
    size_t monoFrames = FrameOffsets(mono).size();

    std::vector<uint8_t> both = stereo;
    both.insert(both.end(), mono.begin(), mono.end());
    Decoded d = DecodeAll(both);
    ASSERT_EQ(d.format.channels, 2);
    ASSERT_EQ(d.frames.size(), stereoFrames + monoFrames);
    std::vector<int16_t> alone = Join(DecodeAll(mono).frames);
    std::vector<int16_t> tail = Join(d.frames, stereoFrames);
    ASSERT_EQ(tail.size(), alone.size() * 2);
    bool equalChannels = true, sameAsAlone = true;
    for (size_t i = 0; i < alone.size(); ++i) {
        equalChannels &= tail[2 * i] == tail[2 * i + 1];
        // The filter bank carries the stereo part's history into the first mono frame.
        if (i >= 2 * 1152)
            sameAsAlone &= tail[2 * i] == alone[i];
    }
    EXPECT_TRUE(equalChannels);
    EXPECT_TRUE(sameAsAlone);

    std::vector<uint8_t> reversed = mono;
    reversed.insert(reversed.end(), stereo.begin(), stereo.end());
    Decoded r = DecodeAll(reversed);
    ASSERT_EQ(r.format.channels, 1);
    ASSERT_EQ(r.frames.size(), stereoFrames + monoFrames);
    for (const auto& f : r.frames)
        ASSERT_EQ(f.size(), 1152u);
}

TEST_F(Mp3Files, IntensityStereoMatchesTheReference) {
    if (!Mp3TestHaveReference())
        GTEST_SKIP() << "needs libmpg123";
    // The reference silences frames of the lower-rate stream where its values overflow (and the
    // two after them differ by its lost history); a second public decoder decodes them as this
    // one does.
    struct {
        uint32_t rate;
        size_t silenced;
    } cases[] = {{44100, 0}, {22050, 12}};
    for (auto& c : cases) {
        std::vector<uint8_t> mp3 = Encode(Mp3TestSweep(c.rate, 2, 1.0), c.rate, 2, "-m j -b 64 -t");
        for (uint32_t f : FrameOffsets(mp3))
            if ((mp3[f + 3] >> 6) == 1)
                mp3[f + 3] |= 0x10;   // the intensity bit of the mode extension
        size_t silenced = 0;
        ExpectMatchesReference(mp3, "intensity " + std::to_string(c.rate), &silenced);
        EXPECT_LE(silenced, c.silenced) << c.rate;
    }
}

// Sets the mixed-block bit of every short-block granule of an MPEG-1 stereo stream without CRC;
// the count of granules changed.
int MakeMixedBlocks(std::vector<uint8_t>& mp3) {
    int changed = 0;
    for (uint32_t f : FrameOffsets(mp3)) {
        auto bit = [&](uint32_t at) { return (mp3[f + 4 + at / 8] >> (7 - at % 8)) & 1; };
        for (uint32_t g = 0; g < 4; ++g) {
            uint32_t at = 20 + g * 59;   // after main_data_begin, private bits and scfsi
            bool switching = bit(at + 33);
            bool shortBlock = bit(at + 34) && !bit(at + 35);
            if (switching && shortBlock) {
                mp3[f + 4 + (at + 36) / 8] |= uint8_t(0x80 >> ((at + 36) % 8));
                ++changed;
            }
        }
    }
    return changed;
}

TEST_F(Mp3Files, MixedBlocksMatchTheReference) {
    if (!Mp3TestHaveReference())
        GTEST_SKIP() << "needs libmpg123";
    // Clicks in quiet noise make the encoder switch to short blocks.
    std::vector<int16_t> pcm = Mp3TestNoise(44100, 2, 1.0, 9);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(pcm[i] / 64 + ((i / 2) % 11025 < 40 ? 20000 : 0));
    std::vector<uint8_t> mp3 = Encode(pcm, 44100, 2, "-m s -b 192 -t");
    ASSERT_GT(MakeMixedBlocks(mp3), 4);
    ExpectMatchesReference(mp3, "mixed blocks");
}

TEST_F(Mp3Files, LoudInputSaturatesInsteadOfWrapping) {
    std::vector<int16_t> square(44100);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) & 1 ? 32767 : -32768;
    std::vector<uint8_t> mp3 = Encode(square, 44100, 1, "-b 128 -t --scale 2");
    Decoded d = DecodeAll(mp3);
    int hi = 0, lo = 0;
    for (int16_t v : Join(d.frames))
        hi += v == 32767, lo += v == -32768;
    EXPECT_GT(hi, 1000);
    EXPECT_GT(lo, 1000);
    if (Mp3TestHaveReference())
        ExpectMatchesReference(mp3, "square");
}

// A free-format frame (bit-rate index 0) has no length the decoder knows, so none of its main data
// is read: it plays as silence of its own length, also when the reservoir still holds the bytes
// of the frames before it, which its main-data pointer would otherwise reach back into.
TEST_F(Mp3Files, FreeFormatFramesPlayAsSilenceOfTheirLength) {
    std::vector<uint8_t> normal =
        Encode(Mp3TestNoise(44100, 2, 0.5, 2), 44100, 2, "-m j -b 128 -t");
    const size_t normalFrames = DecodeAll(normal).frames.size();
    ASSERT_GT(normalFrames, 15u);
    for (const char* options :
         {"-m j -b 200 --freeformat -t", "-m j -b 200 --freeformat --nores -t"}) {
        SCOPED_TRACE(options);
        std::vector<uint8_t> free = Encode(Mp3TestNoise(44100, 2, 0.3, 3), 44100, 2, options);
        ASSERT_EQ(free[2] >> 4, 0) << "not a free-format stream";
        Decoded alone = DecodeAll(free);
        ASSERT_TRUE(alone.opened);
        // 0.3 s of 1,152-sample frames, with the encoder's padding.
        EXPECT_GE(alone.frames.size(), 12u);
        for (const std::vector<int16_t>& frame : alone.frames) {
            ASSERT_EQ(frame.size(), 2304u);
            ASSERT_EQ(*std::max_element(frame.begin(), frame.end()), 0);
            ASSERT_EQ(*std::min_element(frame.begin(), frame.end()), 0);
        }
        // After frames that filled the reservoir.
        std::vector<uint8_t> both = normal;
        both.insert(both.end(), free.begin(), free.end());
        Decoded after = DecodeAll(both);
        ASSERT_EQ(after.frames.size(), normalFrames + alone.frames.size());
        for (size_t i = normalFrames; i < after.frames.size(); ++i)
            ASSERT_EQ(after.frames[i], alone.frames[i - normalFrames]) << "frame " << i;

        // A false header inside a free-format frame's data: a whole frame of the 128 kbit/s
        // stream, with a main-data pointer of 0, stands just after the first frame's side
        // information, where the search goes on. No header follows it at its length, so it is
        // passed over rather than decoded as sound.
        ASSERT_EQ(normal[0], 0xFF);
        const size_t normalLength = FrameOffsets(normal).at(1);
        const std::vector<uint8_t> falseFrame(normal.begin(),
                                              normal.begin() + ptrdiff_t(normalLength));
        std::vector<uint8_t> hidden = free;
        const size_t sideAt = (free[1] & 1) ? 4 : 6;
        hidden.insert(hidden.begin() + ptrdiff_t(sideAt + 32), falseFrame.begin(),
                      falseFrame.end());
        Decoded inside = DecodeAll(hidden);
        ASSERT_EQ(inside.frames.size(), alone.frames.size());
        for (const std::vector<int16_t>& frame : inside.frames) {
            ASSERT_EQ(*std::max_element(frame.begin(), frame.end()), 0);
            ASSERT_EQ(*std::min_element(frame.begin(), frame.end()), 0);
        }
    }
}

TEST_F(Mp3Files, ACutOrSeekResumesAtTheNextWholeFrame) {
    std::vector<int16_t> pcm = Mp3TestNoise(44100, 2, 1.0, 5);
    pcm.resize(pcm.size() * 3 / 2, 0);   // a silent end leaves no history behind
    std::vector<uint8_t> mp3 = Encode(pcm, 44100, 2, "-m j -b 128 -t");
    std::vector<uint32_t> at = FrameOffsets(mp3);
    size_t frames = at.size();
    ASSERT_GT(frames, 40u);

    // A stream cut in the middle of frame 20: the frames whose main data went with the cut are
    // passed over, the rest play.
    std::vector<uint8_t> cut(mp3.begin() + at[20] + 100, mp3.end());
    Decoded d = DecodeAll(cut);
    ASSERT_TRUE(d.opened);
    EXPECT_GE(d.frames.size(), frames - 21 - 3);
    EXPECT_LE(d.frames.size(), frames - 21);

    // A seek into frame 20 after the stream has run to its end plays as a fresh stream that
    // seeks there: the reservoir forgets the end's bytes.
    static Mp3Stream s_used, s_fresh;
    DecodeAll(mp3, &s_used);
    ASSERT_TRUE(Mp3Open(&s_fresh, mp3.data(), uint32_t(mp3.size()), nullptr));
    s_used.nextPos = s_fresh.nextPos = int32_t(at[20] + 100);
    for (int i = 0; i < 4; ++i) {
        uint8_t a[4608], b[4608];
        uint8_t *pa = a, *pb = b;
        uint32_t la = sizeof a, lb = sizeof b;
        ASSERT_EQ(Mp3Decode(&s_used, &pa, &la), 1);
        ASSERT_EQ(Mp3Decode(&s_fresh, &pb, &lb), 1);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "frame " << i;
    }

    // A destination too small for a frame moves nothing.
    ASSERT_TRUE(Mp3Open(&s_fresh, mp3.data(), uint32_t(mp3.size()), nullptr));
    uint8_t small[4000];
    uint8_t* p = small;
    uint32_t left = sizeof small;
    EXPECT_EQ(Mp3Decode(&s_fresh, &p, &left), -2);
    EXPECT_EQ(p, small);
    EXPECT_EQ(left, 4000u);
}

TEST_F(Mp3Files, TruncatedStreamsEndCleanly) {
    std::vector<uint8_t> mp3 = Encode(Mp3TestSweep(22050, 2, 0.5), 22050, 2, "-m j -b 64 -t");
    std::vector<int16_t> whole = Join(DecodeAll(mp3).frames);
    for (size_t length : {mp3.size() - 1, mp3.size() / 2, size_t(40), size_t(5)}) {
        std::vector<uint8_t> part(mp3.begin(), mp3.begin() + length);
        std::vector<int16_t> got = Join(DecodeAll(part).frames);
        ASSERT_LE(got.size(), whole.size());
        // All but the last frame decode as in the whole stream.
        size_t same = got.size() > 1152 ? got.size() - 1152 : 0;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + same, whole.begin())) << length;
    }
}

}   // namespace
