// The sound tests' fixture: the sound system on the FMOD device over the mixer's capture output,
// a clock the test steps, and wave files served from memory.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/sound/SndInt.h"
#include "platform/sound/FmodKit.h"
#include "platform/sound/SoundMix.h"

inline std::vector<uint8_t> SndTestWave(uint16_t channels, uint32_t rate,
                                        const std::vector<int16_t>& samples) {
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [](std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    auto dataBytes = uint32_t(samples.size() * 2);
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * 2);
    put16(out, uint16_t(channels * 2));
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (int16_t sample : samples)
        put16(out, uint16_t(sample));
    return out;
}

// A sine of `frames` mono frames at `rate`, at full scale times `scale`.
inline std::vector<int16_t> SndTestSine(uint32_t frames, uint32_t rate, double hz,
                                        double scale = 1.0) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = int16_t(std::lround(32767.0 * scale * std::sin(6.283185307 * hz * i / rate)));
    return samples;
}

// Profiles are read as text from real files: the double of the file layer steps aside for it.
inline void SndTestLoadCategories(const CTestScratch& scratch, const std::u16string& text) {
    std::vector<uint8_t> bytes = {0xff, 0xfe};
    for (char16_t c : text) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    scratch.Write("cat.ini", bytes);
    TestFilesRemove();
    SndLoadCategories(scratch.Path("cat.ini").c_str());
}

struct SndFixture : testing::Test {
    static inline uint32_t s_now = 1000;
    static uint32_t Clock() { return s_now; }

    void SetUp() override {
        TestFilesInstall();
        FkTestSettings kit = FkDefaultSettings();
        kit.capture = true;
        kit.logCalls = true;
        Configure(kit);
        SndSetClock(Clock);
        SndDecodeSetManual(true);
        SndSetWindow(1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
        SndSetHardware3d(0);
        SndSetStereo(0);
        SndSetQuality(2);
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetVolume(type, 1.0f);
        SndSetMasterVolume(1.0f);
        SndLoadCategories(nullptr);
        SndSetLoadFactor(1.0f);
        AddTone();
    }
    void AddTone() { AddWave(u"Z:\\snd\\tone.wav", 1, 44100, SndTestSine(44100, 44100, 441)); }
    void LoadCategories(const std::u16string& text) {
        SndTestLoadCategories(m_scratch, text);
        TestFilesInstall();
        AddTone();
    }
    void TearDown() override {
        SndShutdown();
        SndSetClock(nullptr);
        TestFilesRemove();
    }
    void Configure(FkTestSettings kit) { FkTestSet(kit); }
    void AddWave(const std::u16string& path, uint16_t channels, uint32_t rate,
                 const std::vector<int16_t>& samples) {
        TestFilesAdd(path, SndTestWave(channels, rate, samples));
    }
    void Start() {
        SndInitialize(7);
        ASSERT_FALSE(SndIsDisabled());
        FkTestTakeCalls();
    }
    // One frame of ms milliseconds: the system's update, one pass of the decode tasks, then the
    // output mixes that long.
    void Frame(uint32_t ms) {
        s_now += ms;
        SndUpdate();
        SndDecodeRunPass();
        MixCaptureAdvance(ms * 441 / 10);
    }
    CTestScratch m_scratch;
    std::vector<std::string> KitCalls(const std::string& prefix) {
        std::vector<std::string> calls;
        for (const std::string& call : FkTestTakeCalls())
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }
};

// The largest absolute sample of one side (0 left, 1 right) of captured stereo.
inline int32_t SndTestPeak(const std::vector<int16_t>& stereo, int side) {
    int32_t peak = 0;
    for (size_t i = size_t(side); i < stereo.size(); i += 2)
        peak = std::max(peak, std::abs(int32_t(stereo[i])));
    return peak;
}
