// The mixer on its capture output: gains, pans, loops, resampling, the 3D law and the voice cap;
// and its audio output's silence about the system sound library's errors.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sound/SoundMix.h"

namespace {

// Each test runs against a newly opened capture output, where nothing is mixed until
// MixCaptureAdvance, so sample values and cursors can be checked exactly.
struct MixFixture : testing::Test {
    void SetUp() override { ASSERT_TRUE(MixOpen(MIX_OUTPUT_CAPTURE)); }
    // Buffers go first because none may outlive MixClose. A test that makes duplicates itself
    // pushes them onto the same list.
    void TearDown() override {
        for (MixBuffer* buffer : buffers)
            MixReleaseBuffer(buffer);
        MixClose();
    }
    // Every sample holds the same value, so an output sample shows the applied gain directly,
    // wherever the cursor stands.
    MixBuffer* Constant(uint32_t channels, uint32_t rate, uint32_t frames, int16_t value,
                        uint32_t flags = 0) {
        MixBuffer* buffer = MixCreateBuffer(channels, rate, frames * channels * 2, flags);
        void* ptr;
        uint32_t bytes;
        // Locking the whole length from offset 0 cannot wrap, so the second piece's pointers are
        // null.
        EXPECT_TRUE(MixLock(buffer, 0, frames * channels * 2, &ptr, &bytes, nullptr, nullptr));
        for (uint32_t i = 0; i < bytes / 2; ++i)
            static_cast<int16_t*>(ptr)[i] = value;
        buffers.push_back(buffer);
        return buffer;
    }
    std::vector<MixBuffer*> buffers;
};

// Each call breaks one rule and keeps the others: 12 bytes are two whole 3-channel frames, 7999
// and 48001 lie one step outside the rate limits, and 6 bytes are one and a half stereo frames.
TEST_F(MixFixture, RefusesFormatsOutsideItsRange) {
    EXPECT_EQ(MixCreateBuffer(3, 44100, 12, 0), nullptr);
    EXPECT_EQ(MixCreateBuffer(1, 7999, 2, 0), nullptr);
    EXPECT_EQ(MixCreateBuffer(2, 48001, 4, 0), nullptr);
    EXPECT_EQ(MixCreateBuffer(2, 8000, 6, 0), nullptr);   // not whole frames
}

TEST_F(MixFixture, GainAndPanScaleEachSide) {
    MixBuffer* buffer = Constant(1, 44100, 1000, 20000);
    MixSetGain(buffer, 0.5f);
    // The right side keeps the full gain, 20000 x 0.5 = 10000, while the left is scaled by a
    // further 1 - 0.5, giving 5000.
    MixSetPan(buffer, 0.5f);
    ASSERT_TRUE(MixPlay(buffer));
    MixCaptureAdvance(10);
    std::vector<int16_t> out = MixCaptureTake();
    // Ten stereo frames make 20 interleaved samples, left first.
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0], 5000);    // left: half gain, half pan
    EXPECT_EQ(out[1], 10000);   // right
}

TEST_F(MixFixture, OneShotEndsAndLoopWrapsItsCursor) {
    MixBuffer* once = Constant(2, 44100, 100, 1000);
    MixBuffer* loop = MixDuplicateBuffer(once);
    buffers.push_back(loop);
    MixSetLooping(loop, true);
    ASSERT_TRUE(MixPlay(once));
    ASSERT_TRUE(MixPlay(loop));
    // 150 frames run past the 100-frame data: the one-shot ends there and the loop goes on to
    // frame 50, which at 4 bytes a stereo frame is byte 200.
    MixCaptureAdvance(150);
    EXPECT_FALSE(MixIsPlaying(once));
    EXPECT_TRUE(MixIsPlaying(loop));
    EXPECT_EQ(MixGetCursor(loop), 50u * 4);
    std::vector<int16_t> out = MixCaptureTake();
    // Frame 99 is the last that both buffers feed, 1000 + 1000; by frame 120 the loop sounds
    // alone.
    EXPECT_EQ(out[2 * 99], 2000);
    EXPECT_EQ(out[2 * 120], 1000);
}

TEST_F(MixFixture, ResamplesToTheOutputRate) {
    MixBuffer* buffer = Constant(1, 22050, 100, 1000);
    ASSERT_TRUE(MixPlay(buffer));
    // At half the output's rate, 100 output frames use up 50 source frames of 2 bytes each.
    MixCaptureAdvance(100);
    EXPECT_EQ(MixGetCursor(buffer), 50u * 2);
    // Changed while playing: the cursor keeps its place and now moves one source frame per output
    // frame, so 50 + 20 = 70.
    MixSetFrequency(buffer, 44100);
    MixCaptureAdvance(20);
    EXPECT_EQ(MixGetCursor(buffer), 70u * 2);
}

TEST_F(MixFixture, LockWrapsIntoASecondPiece) {
    MixBuffer* buffer = Constant(1, 8000, 100, 0);
    void *ptr1, *ptr2;
    uint32_t bytes1, bytes2;
    // The data is 200 bytes long: from offset 150, 50 bytes reach the end and the other 50 come
    // from the start.
    ASSERT_TRUE(MixLock(buffer, 150, 100, &ptr1, &bytes1, &ptr2, &bytes2));
    EXPECT_EQ(bytes1, 50u);
    EXPECT_EQ(bytes2, 50u);
    // The second piece begins at the start of the data, so the pointers differ by the offset.
    EXPECT_EQ(static_cast<uint8_t*>(ptr1) - static_cast<uint8_t*>(ptr2), 150);
    // An offset equal to the size is already outside, and 201 bytes is one more than the whole
    // buffer.
    EXPECT_FALSE(MixLock(buffer, 200, 2, &ptr1, &bytes1, &ptr2, &bytes2));
    EXPECT_FALSE(MixLock(buffer, 0, 201, &ptr1, &bytes1, &ptr2, &bytes2));
}

TEST_F(MixFixture, PositionedSoundFadesWithDistanceAndPansToTheListenersRight) {
    // Up x front = (0, 0, -1) x (0, 1, 0) = (1, 0, 0), so +x is the listener's right.
    const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    MixSetListener(origin, front, up);
    MixSetRolloff(1);
    MixBuffer* near = Constant(1, 44100, 1000, 16000, MIX_BUFFER_3D);
    MixSetDistances(near, 100, 10000);
    // At exactly the minimum distance the law gives 100 / (100 + 0) = 1, so only the pan shows:
    // everything on the right.
    const float right[3] = {100, 0, 0};
    MixSetPosition(near, right);
    ASSERT_TRUE(MixPlay(near));
    MixCaptureAdvance(1);
    std::vector<int16_t> out = MixCaptureTake();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16000);
    const float far[3] = {0, 400, 0};   // ahead, at four times the minimum distance
    // The gain is 100 / (100 + 1 x (400 - 100)) = 1/4, and straight ahead both sides get the same
    // 4000. The earlier take emptied the capture, so out[0] belongs to the new position.
    MixSetPosition(near, far);
    MixCaptureAdvance(1);
    out = MixCaptureTake();
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1], 4000);
}

TEST_F(MixFixture, NoMoreThanTheVoiceCountPlay) {
    MixBuffer* source = Constant(1, 8000, 10, 1);
    // The capture is not advanced here, so these 10-frame sounds cannot end and free a voice
    // before the source is tried.
    for (uint32_t i = 0; i < MIX_VOICES; ++i) {
        buffers.push_back(MixDuplicateBuffer(source));
        ASSERT_TRUE(MixPlay(buffers.back()));
    }
    EXPECT_FALSE(MixPlay(source));
    EXPECT_EQ(MixVoicesPlaying(), uint32_t(MIX_VOICES));
}

TEST_F(MixFixture, SumsClipAtFullScale) {
    // Two of these sum to 60000, beyond the 16-bit maximum of 32767; a sum that wrapped would come
    // out negative.
    MixBuffer* a = Constant(1, 44100, 10, 30000);
    MixBuffer* b = MixDuplicateBuffer(a);
    buffers.push_back(b);
    ASSERT_TRUE(MixPlay(a));
    ASSERT_TRUE(MixPlay(b));
    MixCaptureAdvance(1);
    EXPECT_EQ(MixCaptureTake()[0], 32767);
}

// A start without a sound card: the system's sound library would print its errors on standard
// error (eight lines as the audio output opens). Once the output has opened, they print nowhere.
// Headless, the output opens SDL's dummy driver, so no device is touched.
TEST(MixSdlOutput, TheSystemSoundLibraryPrintsNoErrors) {
    // The handle is kept open, so the library stays loaded after MixClose and the call below
    // reaches the same copy.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        GTEST_SKIP() << "no system sound library";
    auto open =
        reinterpret_cast<int (*)(void**, const char*, int, int)>(dlsym(library, "snd_pcm_open"));
    ASSERT_NE(open, nullptr);
    // The last argument 0 keeps a value the environment already has.
    setenv("QV_HEADLESS", "1", 0);
    ASSERT_TRUE(MixOpen(MIX_OUTPUT_SDL));
    MixClose();
    void* pcm = nullptr;
    testing::internal::CaptureStderr();
    // The open has to fail, or an empty standard error would prove nothing.
    EXPECT_LT(open(&pcm, "qv-no-such-device", 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}   // namespace
