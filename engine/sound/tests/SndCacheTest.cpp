// The sound cache and the decode tasks on the capture output, in lock step with the decode
// passes: whole decodes, streams and their refills, and plays that fail without spoiling their
// file's entry.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>

#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/tests/SndMp3Testing.h"
#include "engine/sound/mp3/tests/Mp3Corpus.h"
#include "engine/sound/tests/SndTesting.h"
#include "platform/win32/Win32Event.h"

namespace {

struct SndCache : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        if (!Mp3TestHaveLame())
            GTEST_SKIP() << "lame is not installed: the MP3 corpus cannot be made";
    }
    // 7 s of a 441 Hz sine at half scale, 320 kbps: about 280,000 bytes.
    static const std::vector<uint8_t>& Sine(uint32_t channels = 2) {
        static std::vector<uint8_t> s_mp3[2];
        std::vector<uint8_t>& mp3 = s_mp3[channels - 1];
        if (mp3.empty()) {
            CTestScratch scratch;
            std::vector<int16_t> mono = SndTestSine(44100 * 7, 44100, 441, 0.5);
            std::vector<int16_t> pcm;
            for (int16_t v : mono)
                pcm.insert(pcm.end(), channels, v);
            mp3 = Mp3TestEncode(scratch.Folder(), pcm, 44100, channels,
                                channels == 2 ? "-m s -b 320" : "-m m -b 320");
        }
        return mp3;
    }
    // The sine's first `bytes` bytes.
    static std::vector<uint8_t> SineCut(uint32_t bytes) {
        EXPECT_GE(Sine().size(), bytes);
        return std::vector<uint8_t>(Sine().begin(),
                                    Sine().begin() + std::min<size_t>(bytes, Sine().size()));
    }
    HSound Play(const std::u16string& path, const std::vector<uint8_t>& data, uint32_t flags) {
        TestFilesAdd(path, data);
        return SndPlay(path.c_str(), flags);
    }
    static bool Sounds(HSound handle) { return SndSoundOf(handle) != nullptr; }
};

TEST_F(SndCache, DataUpTo256KiBDecodesWholeAndLargerDataStreams) {
    Start();
    const struct {
        uint32_t bytes;
        bool streams;
    } cases[] = {{0x40000, false}, {0x40001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> data = SineCut(c.bytes);
        HSound sound = Play(u"Z:\\snd\\cut.mp3", data, 0);
        if (!c.streams) {
            EXPECT_EQ(SndCountStreaming(), 0u);
            EXPECT_EQ(SndCacheGetBytes(), SndTestDecodeWhole(data).size());
        } else {
            Frame(20);   // the stream task opens; the sound takes its buffer at the next step
            Frame(20);
            EXPECT_EQ(SndCountStreaming(), 1u);
            // A stereo 44,100 Hz stream: a ring of 152 chunks of 4,608 bytes.
            EXPECT_EQ(SndCacheGetBytes(), 152u * 4608u);
        }
        EXPECT_TRUE(Sounds(sound));
        SndStop(sound, 0);
        HandleRelease(sound);
        SndShutdown();
        Start();
    }
}

// Lead and trail count 16-bit values; a stereo file's odd lead rounds down to whole sample frames
// so that its channels stay in place.
TEST_F(SndCache, ALoopingFileWithLeadAndTrailDecodesWholeAndLosesThem) {
    const struct { uint32_t channels, front, end; } cases[] = {{1, 2210, 1000}, {2, 2208, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        Start();
        std::vector<uint8_t> data = SndTestAmpHeader(1105, 500);
        const std::vector<uint8_t>& mp3 = Sine(c.channels);
        data.insert(data.end(), mp3.begin(), mp3.end());
        ASSERT_GT(data.size(), 0x40000u);
        HSound sound = Play(u"Z:\\snd\\loop.mp3", data, SND_FLAG_LOOPING);
        EXPECT_EQ(SndCountStreaming(), 0u);
        EXPECT_EQ(SndCacheGetBytes(), SndTestDecodeWhole(mp3).size() - c.front - c.end);
        EXPECT_TRUE(Sounds(sound));
        HandleRelease(sound);
        SndShutdown();
    }
}

// The captured stream matches the whole decode of the same data sample for sample across every
// refill and the ring's wrap, then ends.
TEST_F(SndCache, ACapturedStreamHasNoGapAtRefills) {
    Start();
    std::vector<uint8_t> pcm = SndTestDecodeWhole(Sine());
    HSound sound = Play(u"Z:\\snd\\stream.mp3", Sine(), 0);
    std::vector<int16_t> captured;
    for (int i = 0; i < 400; ++i) {   // 8 s, the sine lasts 7 s
        Frame(20);
        std::vector<int16_t> part = MixCaptureTake();
        captured.insert(captured.end(), part.begin(), part.end());
    }
    auto first = std::find_if(captured.begin(), captured.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(first, captured.end());
    size_t start = size_t(first - captured.begin()) & ~size_t(1);
    std::vector<int16_t> expected(pcm.size() / 2);
    std::memcpy(expected.data(), pcm.data(), expected.size() * 2);
    auto lead = std::find_if(expected.begin(), expected.end(), [](int16_t v) { return v != 0; });
    size_t offset = size_t(lead - expected.begin()) & ~size_t(1);
    ASSERT_GE(captured.size() - start, expected.size() - offset);
    // The gain of the stereo buffer on the output, from the loudest samples.
    double gain = double(SndTestPeak(captured, 0)) / double(SndTestPeak(expected, 0));
    ASSERT_GT(gain, 0.3);
    size_t worst = 0;
    double worstError = 0;
    for (size_t i = 0; i + offset < expected.size(); ++i) {
        double error = std::abs(captured[start + i] - gain * expected[offset + i]);
        if (error > worstError) {
            worstError = error;
            worst = i;
        }
    }
    EXPECT_LT(worstError, 400) << "at sample " << worst << " of " << expected.size();
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(SndCountStreaming(), 0u);
    HandleRelease(sound);
}

// A looping stream whose data yields nothing plays its silent ring once and its task ends: the
// decode thread has nothing left to wait for.
TEST_F(SndCache, ALoopingStreamThatYieldsNothingEnds) {
    Start();
    std::vector<uint8_t> data = {0xFF, 0xFB, 0x90, 0x44, 0xFF, 0x80};
    data.resize(0x40001, 0);
    HSound sound = Play(u"Z:\\snd\\empty.mp3", data, SND_FLAG_LOOPING);
    Frame(20);
    Frame(20);
    ASSERT_EQ(SndCountStreaming(), 1u);
    uint32_t wait = 0;
    for (int i = 0; i < 300 && wait != WIN32_WAIT_INFINITE; ++i) {
        Frame(20);
        wait = SndDecodeRunPass();
    }
    EXPECT_EQ(wait, WIN32_WAIT_INFINITE);
    std::vector<int16_t> captured = MixCaptureTake();
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](int16_t v) { return v == 0; }));
    HandleRelease(sound);
}

// Lead and trail that take all the decoded data, or more, leave nothing to play: no buffer, no
// cached bytes, and the play has no sound.
TEST_F(SndCache, LeadPlusTrailReachingTheDecodedLengthYieldsNoBuffer) {
    Start();
    std::vector<uint8_t> small = SineCut(20000);
    auto values = uint32_t(SndTestDecodeWhole(small).size() / 2);
    const struct {
        uint32_t lead, trail;
    } cases[] = {{values - 100, 100}, {values, 1}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead);
        std::vector<uint8_t> data = SndTestAmpHeader(c.lead, c.trail);
        data.insert(data.end(), small.begin(), small.end());
        HSound sound = Play(u"Z:\\snd\\trimmed.mp3", data, 0);
        EXPECT_FALSE(Sounds(sound));
        EXPECT_EQ(SndCacheGetBytes(), 0u);
        EXPECT_TRUE(KitCalls("SystemCreateSound").empty());
        HandleRelease(sound);
        SndShutdown();
        Start();
    }
}

}   // namespace

// A one-shot that comes while the whole decodes in flight reach the preset's cap is dropped; its
// file plays at the next play once the count has fallen.
TEST_F(SndFixture, AOneShotPastTheDecodeCapFailsThatPlayOnly) {
    Start();
    // Quality 2 allows 10 whole decodes in flight; a task counts until the housekeeping deletes
    // it.
    for (int i = 0; i < 10; ++i) {
        std::u16string path = u"Z:\\snd\\t" + std::u16string(1, char16_t(u'a' + i)) + u".wav";
        AddWave(path, 1, 22050, SndTestSine(220, 22050, 441));
        HandleRelease(SndPlay(path.c_str(), 0));
    }
    AddWave(u"Z:\\snd\\late.wav", 1, 22050, SndTestSine(220, 22050, 441));
    HSound late = SndPlay(u"Z:\\snd\\late.wav", 0);
    EXPECT_EQ(SndSoundOf(late), nullptr);
    HandleRelease(late);
    Frame(200);
    late = SndPlay(u"Z:\\snd\\late.wav", 0);
    EXPECT_NE(SndSoundOf(late), nullptr);
    HandleRelease(late);
}

// A file without a byte gives its lock no data: the play fails, and the file closes with its lock
// given back (the file layer refuses to close a file that is still locked).
TEST_F(SndFixture, AnEmptyFileFailsItsPlayAndClosesUnlocked) {
    Start();
    TestFilesAdd(u"Z:\\snd\\empty.wav", {});
    HSound sound = SndPlay(u"Z:\\snd\\empty.wav", 0);
    Frame(20);
    EXPECT_EQ(SndSoundOf(sound), nullptr);
    HandleRelease(sound);
    EXPECT_EQ(TestFilesOpenNow(), 0u);
}

// On the decode thread itself: the play waits for the decode, which ends without the test's
// passes, and the sound then plays.
TEST_F(SndCache, TheDecodeThreadFinishesAWholeDecode) {
    SndDecodeSetManual(false);
    Start();
    HSound sound = Play(u"Z:\\snd\\small.mp3", SineCut(50000), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto waiting = [&] { return SndSoundOf(sound) && !SndSoundHasBuffer(SndSoundOf(sound)); };
    while (waiting() && std::chrono::steady_clock::now() < deadline) {
        SndUpdate();
        std::this_thread::yield();
    }
    ASSERT_NE(SndSoundOf(sound), nullptr);
    EXPECT_TRUE(SndSoundHasBuffer(SndSoundOf(sound)));
    EXPECT_EQ(SndCacheGetBytes(), SndTestDecodeWhole(SineCut(50000)).size());
    HandleRelease(sound);
    SndShutdown();
    SndDecodeSetManual(true);
}
