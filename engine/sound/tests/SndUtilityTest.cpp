// The volume scale, faders, category names and limits, the mute device and the amplitude
// filter.
#include <gtest/gtest.h>

#include <memory>

#include "engine/sound/tests/SndTesting.h"

namespace {

TEST(SndVolumeScale, ConvertsLinearVolumesToMillibels) {
    // The scale is 2000 x log10(volume), cut towards zero: 0.75 gives -249.9 and so -249. At 0.01
    // the curve is at -4000; 0.0099 is already below its lower end and gives the silence of
    // -10000.
    const struct {
        float volume;
        int32_t mb;
    } cases[] = {{1.0f, 0}, {0.5f, -602}, {0.75f, -249}, {0.0099f, -10000}, {0.01f, -4000}};
    for (const auto& c : cases)
        EXPECT_EQ(SndVolumeToMb(c.volume), c.mb) << c.volume;
    EXPECT_NEAR(SndMbToVolume(-602), 0.5f, 0.001f);
}

TEST(SndVolumeScaleDeathTest, RefusesVolumesOutsideTheScale) {
    EXPECT_DEATH(SndVolumeToMb(1.5f), "volume <= 1.0f");
    EXPECT_DEATH(SndVolumeToMb(-0.1f), "volume >= 0.0f");
}

TEST(SndFader, MovesTowardsItsTargetAndEndsInactive) {
    SndFader fader;
    fader.offset = -602;
    // -602 millibels is a volume of 0.5, and the fade runs from there to 1.0 over 1000 ms from
    // clock 5000. Halfway the linear volume is 0.75, which is -249; the middle in millibels would
    // be -301.
    fader.StartFade(1.0f, 1000, 5000);
    fader.Advance(5500);
    EXPECT_EQ(fader.GetOffsetMb(), -249);
    EXPECT_TRUE(fader.IsActive());
    fader.Advance(6000);
    EXPECT_EQ(fader.GetOffsetMb(), 0);
    // At the end time itself the target is reached but the fader still counts as active; one
    // millisecond later it is inactive.
    EXPECT_TRUE(fader.IsActive());
    fader.Advance(6001);
    EXPECT_FALSE(fader.IsActive());
}

// A fade that spans the millisecond clock's wrap runs its course instead of jumping to its end.
TEST(SndFader, FadesAcrossTheClocksWrap) {
    SndFader fader;
    fader.offset = -602;
    fader.StartFade(1.0f, 1000, 0xffffff00u);
    // 0xffffff00 is 256 short of the wrap, so the clock reads 244 here, less than at the start.
    // The time passed has to be taken as an unsigned difference, 500, which is again halfway.
    fader.Advance(0xffffff00u + 500);
    EXPECT_EQ(fader.GetOffsetMb(), -249);
    EXPECT_TRUE(fader.IsActive());
}

TEST(SndCategory, NamesPackIntoIds) {
    EXPECT_EQ(SndPackName("ui"), 0x300000cbu);
    EXPECT_EQ(SndPackName("UI"), 0x30000000u);
    EXPECT_EQ(SndPackName(""), 0x30000000u);
    EXPECT_EQ(SndPackName("default"), SND_CATEGORY_DEFAULT);
    EXPECT_EQ(SndPackName("music"), SND_CATEGORY_MUSIC);
}

struct SndCategoryProfile : testing::Test {
    // Categories, the profile and the load factor are global, so they are put back for the tests
    // that follow.
    void TearDown() override {
        SndCategoryDeleteAll();
        SndLoadCategories(nullptr);
        SndSetLoadFactor(1.0f);
    }
    void Load(const std::u16string& text) { SndTestLoadCategories(m_scratch, text); }
    CTestScratch m_scratch;
};

TEST_F(SndCategoryProfile, LimitsFollowTheLoadFactorOnlyBeyondOne) {
    Load(u"[ui]\r\nMinSounds=2\r\nMaxSounds=10\r\n");
    SndCategory* ui = SndCategoryLookup(SndPackName("ui"));
    EXPECT_EQ(ui->GetLimit(), 10u);
    // The limit is min + factor x (max - min), rounded: 2 + 0.5 x 8 = 6, 2 + 0.55 x 8 = 6.4 gives
    // 6, and 2 + 0.7 x 8 = 7.6 gives 8.
    const struct {
        float factor;
        uint32_t limit;
    } steps[] = {{0.5f, 6}, {0.55f, 6}, {0.7f, 8}};
    for (const auto& step : steps) {
        SndSetLoadFactor(step.factor);
        SndCategoryUpdateLimits();
        EXPECT_EQ(ui->GetLimit(), step.limit) << step.factor;
    }
}

// Negative limits and sound types outside 0..4 come from the file: clamped and refused.
TEST_F(SndCategoryProfile, NegativeLimitsAndUnknownTypesAreRefused) {
    Load(u"[world]\r\nMinSounds=-5\r\nMaxSounds=-3\r\nSoundType=9\r\n[ambient]\r\nSoundType=4\r\n");
    SndCategory* world = SndCategoryLookup(SndPackName("world"));
    EXPECT_EQ(world->GetLimit(), 0u);
    // Halfway between the raw -5 and -3 lies -4, a huge number once unsigned, so the clamp to 0
    // must hold for a changed load factor too.
    SndSetLoadFactor(0.5f);
    SndCategoryUpdateLimits();
    EXPECT_EQ(world->GetLimit(), 0u);
    EXPECT_EQ(world->GetSoundType(), 0u);
    EXPECT_EQ(SndCategoryLookup(SndPackName("ambient"))->GetSoundType(), 4u);
}

TEST_F(SndCategoryProfile, WithoutAProfileCategoriesTakeTheFallbackLimits) {
    SndLoadCategories(m_scratch.Path("missing.ini").c_str());
    SndCategory* any = SndCategoryFindOrCreate(SndPackName("ui"));
    // A category made without a profile starts at 8; the update at load factor 1 raises it to 12.
    EXPECT_EQ(any->GetLimit(), 8u);
    SndSetLoadFactor(1.0f);
    SndCategoryUpdateLimits();
    EXPECT_EQ(any->GetLimit(), 12u);
    EXPECT_EQ(SndCategoryLookup(0x12345678), SndCategoryLookup(SND_CATEGORY_DEFAULT));
}

TEST_F(SndCategoryProfile, NamedCategoriesListInNameOrderAndTakeANewVolume) {
    Load(u"[world]\r\nVolume=-300\r\n[ambient]\r\nVolume=-1200\r\n");
    SndCategoryFindOrCreate(0x12345678);   // no name: not one the profile gave
    // The array has room for one entry. The world section stands first in the file, but ambient
    // comes first by name and fills that place.
    SndCategoryInfo infos[1];
    ASSERT_EQ(SndGetCategories(infos, 1), 2u);   // counts them all, copies what fits
    EXPECT_STREQ(infos[0].name, "ambient");
    EXPECT_EQ(infos[0].volume, -1200);
    SndSetCategoryVolume(SndPackName("world"), -4000);
    EXPECT_EQ(SndCategoryLookup(SndPackName("world"))->GetVolume(), -4000);
}

SndWaveFormat StereoFormat(uint32_t rate) {
    return {1, 2, rate, rate * 4, 4, 16, 0};
}

TEST(SndMuteDev, LockGrowsTheScratchBufferAndRefusesASecondLock) {
    SndDev* mute = SndGetMuteDev();
    ASSERT_TRUE(mute->Initialize());
    SndWaveFormat format = StereoFormat(22050);
    SndDevSound sound = mute->CreateSound(0, &format, 100, nullptr);
    // ptr2 and bytes2 start out neither null nor zero, so that the checks below show Lock()
    // clearing them.
    void *ptr1, *ptr2 = &format;
    uint32_t bytes1 = 0, bytes2 = 7;
    ASSERT_TRUE(mute->Lock(sound, 0, 5000000, &ptr1, &bytes1, &ptr2, &bytes2));
    EXPECT_EQ(bytes1, 5000000u);
    EXPECT_EQ(ptr2, nullptr);
    EXPECT_EQ(bytes2, 0u);
    static_cast<uint8_t*>(ptr1)[5000000 + 4095] = 1;   // room for the slack too
    // The refused second lock dies in a child process, so the first lock is still held here and
    // the Unlock() below is valid.
    EXPECT_DEATH(mute->Lock(sound, 0, 4, &ptr1, &bytes1, nullptr, nullptr), "!s_bufferLocked");
    mute->Unlock(sound, ptr1, bytes1, nullptr, 0);
    EXPECT_DEATH(mute->Unlock(sound, ptr1, bytes1, nullptr, 0), "s_bufferLocked");
    mute->ReleaseSound(sound);
    mute->Shutdown();
}

TEST(SndFilter, SilenceKeepsTheLevelAtZeroAndFullScaleRisesToItsCap) {
    std::unique_ptr<SndFilter> filter(SndFilterCreate(0));
    SndWaveFormat format = {1, 1, 8000, 16000, 2, 16, 0};
    filter->SndFilterInit(&format, 4000);
    EXPECT_EQ(filter->SndFilterGetValue(), 0.0f);   // nothing processed: the level
    std::vector<int16_t> silence(800);
    filter->SndFilterProcess(silence.data(), uint32_t(silence.size() * 2));
    EXPECT_EQ(filter->m_level.load(), 0.0f);
    // At 8000 Hz 8 samples are 1 ms, one window. From window to window the velocity may grow by at
    // most 0.00009, with 1e-7 allowed for float rounding. Once the level stands at its cap of 0.4
    // the velocity is back at 0.
    std::vector<int16_t> loud(8, 32767);
    float lastVelocity = 0;
    for (int window = 0; window < 2000; ++window) {
        filter->SndFilterProcess(loud.data(), uint32_t(loud.size() * 2));
        EXPECT_LE(filter->m_velocity - lastVelocity, 0.00009f + 1e-7f);
        lastVelocity = filter->m_velocity;
    }
    EXPECT_EQ(filter->m_level.load(), 0.4f);
    EXPECT_EQ(filter->m_velocity, 0.0f);
}

// Three bytes hold one whole value: the byte after them belongs to nobody.
TEST(SndFilter, ReadsWholeValuesOnly) {
    std::unique_ptr<SndFilter> filter(SndFilterCreate(0));
    SndWaveFormat format = {1, 1, 8000, 16000, 2, 16, 0};
    filter->SndFilterInit(&format, 400);
    const int16_t block[2] = {0, 32767};
    // The 3 bytes are the value 0 and the low byte, 0xff, of 32767. Were that byte kept, it would
    // pair with the first zero byte of the silence as 255 and could lift the level.
    filter->SndFilterProcess(block, 3);
    std::vector<int16_t> silence(16);
    filter->SndFilterProcess(silence.data(), uint32_t(silence.size() * 2));
    EXPECT_EQ(filter->m_level.load(), 0.0f);
}

TEST(SndFilter, ReaderStopsAtTheWriter) {
    std::unique_ptr<SndFilter> filter(SndFilterCreate(0));
    SndWaveFormat format = {1, 1, 8000, 16000, 2, 16, 0};
    filter->SndFilterInit(&format, 1000);
    std::vector<int16_t> loud(8 * 210, 32767);
    filter->SndFilterProcess(loud.data(), uint32_t(loud.size() * 2));
    SndFilterSetStep(filter.get(), 100);   // 209 windows closed: the reader is 9 behind
    // The first reading covers the 9 windows left and stops at the writer instead of stepping 100
    // on. That leaves nothing for the second reading, which gives 0.
    EXPECT_GT(filter->SndFilterGetValue(), 0.0f);
    EXPECT_EQ(filter->m_readIndex.load(), filter->m_writeIndex.load());
    EXPECT_EQ(filter->SndFilterGetValue(), 0.0f);
}

}   // namespace
