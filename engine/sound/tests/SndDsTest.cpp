// The DirectSound device over the kit's façade: buffer kinds, the old descriptor size, lost
// buffers, listener failures, and what it plays on the capture output.
#include "engine/sound/tests/SndTesting.h"

#include "platform/sound/DsKit.h"
#include "platform/win32/Win32Library.h"

namespace {

// Drives the DirectSound device against a double of the driver and judges it by the calls it logs.
// A test hands Kit the driver's behaviour, StartDs brings the sound system up and empties the log,
// and what is logged afterwards belongs to the test. Created and DsTestTakeCalls consume the log,
// so each look covers the time since the last. The kit's settings, the hardware switch and the
// device's copy limit are shared state that has to be put back after use.
struct SndDs : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        SndSetDevicePreference(SND_DEVICE_DSOUND);
        Kit({});
    }
    void TearDown() override {
        SndFixture::TearDown();
        SndSetHardware3d(0);
        DsTestSet({});
    }
    // Turns capture and the call log on whatever the caller passes, since the tests read both. The
    // argument is a copy, so a test can change its own settings and pass them again.
    void Kit(DsTestSettings kit) {
        kit.capture = true;
        kit.logCalls = true;
        DsTestSet(kit);
    }
    void StartDs() {
        SndInitialize(3);
        // A failed ASSERT returns from this helper alone, and the calling test goes on.
        ASSERT_EQ(SndGetDevice(), SndGetDsDev());
        DsTestTakeCalls();
    }
    // Hardware mode with 40 voices of each kind.
    void StartHardware() {
        DsTestSettings kit;
        kit.hardware2d = 40;
        kit.hardware3d = 40;
        Kit(kit);
        SndSetHardware3d(1);
        StartDs();
    }
    // The flags of the buffers made since the last look.
    static std::vector<std::string> Created() {
        std::vector<std::string> made;
        for (const std::string& call : DsTestTakeCalls())
            if (call.rfind("CreateSoundBuffer", 0) == 0)
                made.push_back(call);
        return made;
    }
};

TEST_F(SndDs, DsoundLoadsAsTheKitsFacade) {
    Win32Library* library = Win32LoadLibrary(u"C:\\Windows\\System32\\DSOUND.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(Win32GetProcAddress(library, "DirectSoundCreate8"), nullptr);
    EXPECT_EQ(Win32GetProcAddress(library, "DirectSoundCreate"), nullptr);
    EXPECT_EQ(Win32FreeLibrary(library), 1);
}

TEST_F(SndDs, BufferFlagsFollowTheSoundsKind) {
    StartDs();
    SndDev* device = SndGetDevice();
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    const SndWaveFormat stereo = {1, 2, 22050, 88200, 4, 16, 0};
    // Each string holds the descriptor's size, the buffer flags and the buffer's bytes. Over the
    // plain 0x8088, pitch adds 0x20, pan 0x40, streaming 0x10000 and mono 3D 0x20010; a stereo
    // sound asking for 3D gets the plain flags.
    const struct {
        uint32_t flags;
        const SndWaveFormat* format;
        const char* call;
    } cases[] = {
        {0, &mono, "CreateSoundBuffer(36, 0x8088, 4400)"},
        {SND_FLAG_PITCH, &mono, "CreateSoundBuffer(36, 0x80a8, 4400)"},
        {SND_FLAG_3D, &mono, "CreateSoundBuffer(36, 0x28098, 4400)"},
        {SND_FLAG_3D, &stereo, "CreateSoundBuffer(36, 0x8088, 4400)"},   // mono only
        {SND_FLAG_PAN, &stereo, "CreateSoundBuffer(36, 0x80c8, 4400)"},
        {SND_FLAG_STREAMING, &stereo, "CreateSoundBuffer(36, 0x18088, 4400)"},
    };
    for (const auto& c : cases) {
        SndDevSound sound = device->CreateSound(c.flags, c.format, 4400, nullptr);
        EXPECT_NE(sound, nullptr) << c.call;
        EXPECT_EQ(Created(), std::vector<std::string>{c.call});
        if (sound)
            device->ReleaseSound(sound);
    }
}

TEST_F(SndDs, HardwareModeStreamsMixInHardware) {
    StartHardware();
    EXPECT_EQ(SndGetHardwareMode(), 0u);
    EXPECT_EQ(SndGetDevice()->GetHw3dVoices(), 40);
    const SndWaveFormat stereo = {1, 2, 22050, 88200, 4, 16, 0};
    SndDevSound sound = SndGetDevice()->CreateSound(SND_FLAG_STREAMING, &stereo, 4400, nullptr);
    // A software stream has the flags 0x18088; here 0x4 takes the place of 0x8, which moves the
    // mixing from software to hardware.
    EXPECT_EQ(Created(), std::vector<std::string>{"CreateSoundBuffer(36, 0x18084, 4400)"});
    EXPECT_EQ(SndGetDevice()->GetHwBufferCount(), 1);
    SndGetDevice()->ReleaseSound(sound);
    EXPECT_EQ(SndGetDevice()->GetHwBufferCount(), 0);
}

// Duplicates in hardware mode are hardware copies up to the limit; past it there is none.
TEST_F(SndDs, HardwareCopiesStopAtTheLimit) {
    StartHardware();
    SndDev* device = SndGetDevice();
    device->SetHwBufferLimit(1);
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    SndDevSound source = device->CreateSound(0, &mono, 4400, nullptr);
    SndDevSound copy = device->DuplicateSound(source);
    ASSERT_NE(copy, nullptr);
    // The source is not counted: source and copy both exist, yet the count is 1. That copy fills
    // the limit of 1, so the next duplicate is refused with null.
    EXPECT_EQ(device->GetHwBufferCount(), 1);
    EXPECT_EQ(device->DuplicateSound(source), nullptr);
    device->ReleaseSound(copy);
    EXPECT_EQ(device->GetHwBufferCount(), 0);
    device->ReleaseSound(source);
    EXPECT_EQ(device->GetHwBufferCount(), 0);
    device->SetHwBufferLimit(256);
}

TEST_F(SndDs, OldDriversGetTwentyByteDescriptorsFromThenOn) {
    DsTestSettings kit;
    kit.reject36 = true;
    Kit(kit);
    StartDs();
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    SndDevSound sound = SndGetDevice()->CreateSound(0, &mono, 4400, nullptr);
    EXPECT_NE(sound, nullptr);
    // The short descriptor is the 36-byte one without the 16-byte GUID at its end. The single
    // entry shows that the device asks in the old size at once.
    EXPECT_EQ(Created(), std::vector<std::string>{"CreateSoundBuffer(20, 0x8088, 4400)"});
    SndGetDevice()->ReleaseSound(sound);
}

TEST_F(SndDs, WithoutAListenerNoBufferIsPositioned) {
    DsTestSettings kit;
    kit.primary3dFails = true;
    Kit(kit);
    StartDs();
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    SndDevSound sound = SndGetDevice()->CreateSound(SND_FLAG_3D, &mono, 4400, nullptr);
    EXPECT_EQ(Created(), std::vector<std::string>{"CreateSoundBuffer(36, 0x8088, 4400)"});
    SndGetDevice()->ReleaseSound(sound);
}

TEST_F(SndDs, ALostBufferIsRestoredOnce) {
    StartDs();
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    SndDevSound sound = SndGetDevice()->CreateSound(0, &mono, 4400, nullptr);
    DsTestSettings kit;
    // Set after the sound exists, so that the loss falls on the Lock call below. With one loss the
    // device restores the buffer and its second try succeeds.
    kit.lostLocks = 1;
    Kit(kit);
    void* ptr1;
    uint32_t bytes1;
    EXPECT_TRUE(SndGetDevice()->Lock(sound, 0, 100, &ptr1, &bytes1, nullptr, nullptr));
    SndGetDevice()->Unlock(sound, ptr1, bytes1, nullptr, 0);
    // With two losses the retry fails as well and Lock gives up, so there is nothing to unlock
    // afterwards.
    kit.lostLocks = 2;
    Kit(kit);
    EXPECT_FALSE(SndGetDevice()->Lock(sound, 0, 100, &ptr1, &bytes1, nullptr, nullptr));
    SndGetDevice()->ReleaseSound(sound);
}

TEST_F(SndDs, SpeakerConfigurationsReadAsCodes) {
    // The code is the configuration less 3, except that 3 and 4 change places: 4 gives 0 and 3
    // gives 1, while 7 gives 4.
    for (const auto& [config, code] : {std::pair{4u, 0}, {3u, 1}, {5u, 2}, {6u, 3}, {7u, 4}}) {
        DsTestSettings kit;
        kit.speakerConfig = config;
        Kit(kit);
        SndInitialize(3);
        EXPECT_EQ(SndGetSpeakerConfig(), code) << config;
        SndShutdown();
    }
}

TEST_F(SndDs, EaxLevelsAboveThreeAreReportedButRoomsUseThree) {
    DsTestSettings kit;
    kit.hardware3d = 8;
    kit.properties = {{{{0x82, 0x68, 0xfa, 0xa8, 0x76, 0xb4, 0xd3, 0x11, 0xbd, 0xb9, 0x00, 0xc0,
                         0xf0, 0x2d, 0xdf, 0x87}},
                       1},
                      {{{0x81, 0x68, 0xfa, 0xa8, 0x76, 0xb4, 0xd3, 0x11, 0xbd, 0xb9, 0x00, 0xc0,
                         0xf0, 0x2d, 0xdf, 0x87}},
                       1}};
    Kit(kit);
    StartDs();
    EXPECT_EQ(SndGetDevice()->GetEaxLevel(), 3);
    EXPECT_TRUE(SndHasRoomEffects());
    SndRoomProps room = {};
    SndGetDevice()->SetRoomProperties(&room);
    EXPECT_EQ(DsTestTakeCalls(), std::vector<std::string>{"PropertySet(a8fa6882, 0x1, 112)"});
}

// In software mode at quality 0 the listener is committed at most every 200 ms however often it
// is set; at quality 2 the next frame that sets it after 100 ms commits it.
TEST_F(SndDs, ListenerCommitsWaitForTheQualitysInterval) {
    const Vector3 ahead = {0, 1, 0};
    // 25 frames of 16 ms make 400 ms. A 200 ms wait ends after 13 frames, at 208 ms, which leaves
    // room for 2 commits counting the first; a 100 ms wait ends after 7 frames, at 112 ms, which
    // gives 4.
    for (const auto& [quality, commits] : {std::pair{0, 2u}, {2, 4u}}) {
        SndSetQuality(quality);
        s_now += 1000;   // well past any earlier commit
        StartDs();
        uint32_t seen = 0;
        for (int frame = 0; frame < 25; ++frame) {
            const Vector3 at = {float(frame) * 100, 0, 0};
            SndSetListener(&at, &ahead);
            Frame(16);
            for (const std::string& call : DsTestTakeCalls())
                seen += call == "CommitDeferredSettings()";
        }
        EXPECT_EQ(seen, commits) << quality;
        SndShutdown();
    }
}

// The first exception while committing the listener is logged; the second turns sound off.
TEST_F(SndDs, ASecondCommitExceptionTurnsSoundOff) {
    StartDs();
    DsTestSettings kit;
    kit.throwing = {"CommitDeferredSettings"};
    Kit(kit);
    const Vector3 ahead = {0, 1, 0};
    const Vector3 first = {0, 0, 0};
    SndSetListener(&first, &ahead);
    Frame(20);
    EXPECT_FALSE(SndIsDisabled());
    const Vector3 second = {100, 0, 0};
    SndSetListener(&second, &ahead);
    // The frame is long enough for the commit interval to pass; otherwise the new position would
    // still be waiting and no second exception would come.
    Frame(120);
    EXPECT_TRUE(SndIsDisabled());
}

TEST_F(SndDs, PlaysAndPositionsOnTheCaptureOutput) {
    // One second of a constant 8000 on both sides: it adds the same amount at each moment, so the
    // mixed peak does not depend on the tone's phase.
    AddWave(u"Z:\\snd\\stereo.wav", 2, 22050, std::vector<int16_t>(44100, 8000));
    StartDs();
    SndSetVolume(0, 0.5f);
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_TRUE(SndIsPlaying(sound));
    const Vector3 right = {300, 0, 0};
    HSound stereo = SndPlay3d(u"Z:\\snd\\stereo.wav", 0, &right, 0.0f);
    EXPECT_TRUE(SndIsPlaying(stereo));   // unpositioned: a stereo buffer takes no 3D control
    Frame(50);
    std::vector<int16_t> out = MixCaptureTake();
    // At volume 0.5 the tone peaks at 16384 and the constant adds 8000 / 2 = 4000. Getting the
    // full 4000 on the left from a sound placed at the right shows that the position had no
    // effect.
    EXPECT_NEAR(SndTestPeak(out, 0), 16384 + 4000, 60);
    HandleRelease(sound);
    HandleRelease(stereo);
}

}   // namespace

// A play whose buffer cannot be duplicated fails alone: the file's entry keeps its own buffer and
// the next play once a voice is free sounds.
TEST_F(SndDs, AFailedDuplicateFailsThatPlayOnly) {
    StartHardware();
    SndGetDevice()->SetHwBufferLimit(1);
    // The entry's own buffer does not count against the limit, so this play holds the one copy
    // allowed, and looping keeps it held while the second play asks.
    HSound first = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    ASSERT_NE(SndSoundOf(first), nullptr);
    HSound second = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_EQ(SndSoundOf(second), nullptr);
    HandleRelease(second);
    // Releasing the handle frees the copy at once; no frame runs before the third play needs it.
    HandleRelease(first);
    HSound third = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_NE(SndSoundOf(third), nullptr);
    HandleRelease(third);
    SndGetDevice()->SetHwBufferLimit(256);
}
