// The sound system on the FMOD device and the mixer's capture output, in lock step with a test
// clock: device choice, handles, volumes, the listener, voice allocation and what is heard.
#include "engine/sound/mp3/tests/Mp3Corpus.h"
#include "engine/sound/tests/SndTesting.h"

#include "platform/stub/Stub.h"

namespace {

using SndSystem = SndFixture;

TEST_F(SndSystem, PreferenceZeroWithoutHardware3dOpensTheFmodDevice) {
    SndSetDevicePreference(SND_DEVICE_DEFAULT);
    Start();
    EXPECT_EQ(SndGetDevice(), SndGetFmodDev());
    EXPECT_STREQ(SndGetDevice()->GetDeviceName(), "Quelvane software mixer");
}

TEST_F(SndSystem, FmodDeviceNamesTheDriverThatMatchesThePrimary) {
    // In these rows a name is found only where a later driver has the same caps as the first: EAX4
    // beside EAX4 gives Card B, EAX3 beside EAX2 gives none, and a lone driver has no partner.
    // Without a match the level is 0 whatever the first driver's caps; with one, FK_CAPS_EAX4
    // reads as 3 and FK_CAPS_EAX2 as 2.
    const struct {
        std::vector<FkTestDriver> drivers;
        const char* name;
        int32_t eax;
    } cases[] = {
        {{{"Speakers", FK_CAPS_EAX4}}, "Unknown Device", 0},
        {{{"Primary Sound Driver", FK_CAPS_EAX3}, {"Card A", FK_CAPS_EAX2}}, "Unknown Device", 0},
        {{{"Primary Sound Driver", FK_CAPS_EAX4}, {"Card B", FK_CAPS_EAX4}}, "Card B", 3},
        {{{"Primary Sound Driver", FK_CAPS_EAX2}, {"Card C", FK_CAPS_EAX2}}, "Card C", 2},
    };
    for (const auto& c : cases) {
        FkTestSettings kit = FkDefaultSettings();
        kit.capture = true;
        kit.drivers = c.drivers;
        Configure(kit);
        SndInitialize(1);
        EXPECT_STREQ(SndGetDevice()->GetDeviceName(), c.name);
        EXPECT_STREQ(SndGetDevice()->GetVendorName(), "Unknown Vendor");
        EXPECT_EQ(SndGetDevice()->GetEaxLevel(), c.eax) << c.name;
        SndShutdown();
    }
}

TEST_F(SndSystem, ForceStereoSetsTheKitsSpeakerModeButNotTheReportedConfiguration) {
    FkTestSettings kit = FkDefaultSettings();
    kit.capture = true;
    kit.logCalls = true;
    kit.drivers = {{"Primary Sound Driver", 0, 100, 200000, 5}};
    Configure(kit);
    SndSetStereo(1);
    // SndInitialize() is called directly because Start() would empty the kit's log, and with it
    // the SystemSetSpeakerMode call checked next.
    SndInitialize(1);
    EXPECT_EQ(KitCalls("SystemSetSpeakerMode"),
              std::vector<std::string>{"SystemSetSpeakerMode(2)"});
    EXPECT_EQ(SndGetSpeakerConfig(), 3);
}

TEST_F(SndSystem, KitFailuresAndThrowsFallBackToTheNoneDevice) {
    // Fails one start-up call per round. Start() cannot be used here, since it asserts that the
    // system is not disabled.
    for (const char* call :
         {"SystemCreate", "SystemSetHardwareChannels", "SystemInit", "SystemGetHardwareChannels"}) {
        FkTestSettings kit = FkDefaultSettings();
        kit.capture = true;
        kit.failing = {call};
        Configure(kit);
        SndInitialize(1);
        EXPECT_TRUE(SndIsDisabled()) << call;
        HSound sound = SndPlay(u"Z:\\snd\\tone.wav", 0);
        EXPECT_NE(sound, nullptr);
        EXPECT_FALSE(SndIsPlaying(sound));
        HandleRelease(sound);
    }
    FkTestSettings kit = FkDefaultSettings();
    kit.capture = true;
    kit.throwing = {"SystemInit"};
    Configure(kit);
    SndInitialize(1);
    EXPECT_TRUE(SndIsDisabled());
    // Clears the throw, so that the missing driver is the sole cause of the second failure.
    kit.throwing = {};
    kit.noDriver = true;
    Configure(kit);
    SndInitialize(1);
    EXPECT_TRUE(SndIsDisabled());
}

TEST_F(SndSystem, NoneDeviceHandsOutHandlesWithoutSounds) {
    SndSetDevicePreference(SND_DEVICE_NONE);
    SndInitialize(1);
    ASSERT_TRUE(SndIsDisabled());
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(SndIsPlaying(sound));
    SndStop(sound, 100);
    HandleRelease(sound);
}

TEST_F(SndSystem, HalfVolumeSineMeasuresHalfAmplitude) {
    Start();
    SndSetVolume(0, 0.5f);
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_TRUE(SndIsPlaying(sound));
    // 2000 x log10(0.5) is -602.06, kept as -602 millibels. Turned back into a factor that is
    // 0.50003, so the full-scale sine peaks near 32767 / 2 = 16384 on both sides; the 40 leaves
    // room for rounding.
    EXPECT_EQ(SndGetTypeVolumeMb(0), -602);
    Frame(100);
    std::vector<int16_t> out = MixCaptureTake();
    EXPECT_NEAR(SndTestPeak(out, 0), 16384, 40);
    EXPECT_NEAR(SndTestPeak(out, 1), 16384, 40);
    HandleRelease(sound);
}

TEST_F(SndSystem, NoHandlePlaysOnWithoutAHandle) {
    Start();
    EXPECT_EQ(SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_NO_HANDLE), nullptr);
    // The null result is not a failure: the voice count of 1 and the full-scale output show that
    // the sound plays.
    EXPECT_EQ(SndGetStat(0), 1u);
    Frame(20);
    EXPECT_GT(SndTestPeak(MixCaptureTake(), 0), 30000);
}

TEST_F(SndSystem, OneShotsEndAndLeaveTheirHandlesEmpty) {
    AddWave(u"Z:\\snd\\short.wav", 1, 44100, std::vector<int16_t>(441, 1000));
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\short.wav", 0);
    EXPECT_TRUE(SndIsPlaying(sound));
    Frame(20);
    // The sound lasts 441 / 44100 s = 10 ms. Frame() updates before it mixes, so the first frame
    // plays it to its end and the second frame's update is the first that can find it finished.
    Frame(20);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(SndGetStat(0), 0u);
    HandleRelease(sound);
}

TEST_F(SndSystem, ReleasingALoopingSoundsHandleEndsItButAOneShotPlaysOn) {
    Start();
    HSound loop = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    HSound once = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_EQ(SndGetStat(0), 2u);
    // A loop has no end of its own, so releasing its handle ends it, while the one-shot runs out
    // by itself: the count falls from 2 to 1.
    HandleRelease(loop);
    HandleRelease(once);
    EXPECT_EQ(SndGetStat(0), 1u);
}

TEST_F(SndSystem, AZeroMsStopReleasesTheBufferAtOnce) {
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    Frame(20);
    MixCaptureTake();
    SndStopAll(0);
    // Advances the mixer without SndUpdate(), by 441 frames or 10 ms, so the silence must come
    // from SndStopAll() itself and not from a later update.
    MixCaptureAdvance(441);
    EXPECT_EQ(SndTestPeak(MixCaptureTake(), 0), 0);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
}

TEST_F(SndSystem, AFadedStopSoundsUntilItsFadeEnds) {
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    Frame(20);
    SndStop(sound, 100);
    // The handle goes empty at once though the sound is still heard. Releasing it therefore does
    // not cut the fade short, even for a loop.
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
    MixCaptureTake();
    Frame(50);
    EXPECT_GT(SndTestPeak(MixCaptureTake(), 0), 1000);
    // Counted from the stop, the update at 50 ms finds the 100 ms fade half done and the one at
    // 110 ms finds it over. What this frame mixes is thrown away; the frame after it must be
    // silent.
    Frame(60);
    MixCaptureTake();
    Frame(20);
    EXPECT_EQ(SndTestPeak(MixCaptureTake(), 0), 0);
}

// A one-shot of a silent type is dropped, and its file plays at the next play once the type is
// heard again.
TEST_F(SndSystem, ASilentTypesOneShotFailsThatPlayOnly) {
    Start();
    SndSetVolume(1, 0.0f);
    HSound silent = SndPlay(u"Z:\\snd\\tone.wav", 1);
    EXPECT_FALSE(SndIsPlaying(silent));
    SndSetVolume(1, 1.0f);
    HSound heard = SndPlay(u"Z:\\snd\\tone.wav", 1);
    EXPECT_TRUE(SndIsPlaying(heard));
    HandleRelease(silent);
    HandleRelease(heard);
}

TEST_F(SndSystem, VolumesAndQualityAreClamped) {
    Start();
    SndSetVolume(2, 1.5f);
    EXPECT_EQ(SndGetTypeVolumeMb(2), 0);
    // Volumes under 0.01 count as silence: 0.005 gives -10000 rather than the -4602 of the
    // logarithm.
    SndSetVolume(2, 0.005f);
    EXPECT_EQ(SndGetTypeVolumeMb(2), -10000);
    SndSetVolume(2, 0.5f);
    EXPECT_NEAR(SndGetVolume(2), 0.5f, 0.001f);
    // Quality runs from 0 to 4, so 7 is taken as 4 and -3 as 0. The voice count and the step
    // checked below belong to the clamped levels.
    SndSetQuality(7);
    EXPECT_EQ(SndGetQuality(), 4);
    EXPECT_EQ(SndGetVoiceCount(), 92u);
    SndSetQuality(-3);
    EXPECT_EQ(SndGetQuality(), 0);
    EXPECT_EQ(SndGetPreset()->stepMs, 80u);
}

TEST_F(SndSystem, ListenerMovesOnlyPastTheThresholds) {
    Start();
    const Vector3 ahead = {0, 1, 0};
    const Vector3 turned5 = {0.0871557f, 0.9961947f, 0};
    const Vector3 near = {20, 0, 0};
    // Neither change is enough: a turn of 5 degrees (sine 0.0872, cosine 0.9962) and a move of 20
    // units leave the listener at 0. With the same turn a move of 25 units is taken, so the
    // distance threshold lies between the two.
    SndSetListener(&near, &turned5);
    EXPECT_EQ(SndGetListenerPosition()->x, 0.0f);
    const Vector3 far = {25, 0, 0};
    SndSetListener(&far, &turned5);
    EXPECT_EQ(SndGetListenerPosition()->x, 25.0f);
    const Vector3 back = {0, -1, 0};
    SndSetListener(&far, &back);   // a reversal is no turn
    SndSetListener(&far, &ahead);
    EXPECT_EQ(SndGetListenerPosition()->x, 25.0f);
}

TEST_F(SndSystem, ALongFrameRaisesTheLoadFactorByAtMost200Ms) {
    Start();
    Frame(20);   // the first update only starts the clock
    SndSetLoadFactor(0.5f);
    Frame(3000);
    // The 3000 ms count as 200: the factor gains 0.006, which is 0.00003 a millisecond. Without
    // the cap the same rate would have added 0.09 and given 0.59.
    EXPECT_NEAR(SndGetLoadFactor(), 0.506f, 1e-5f);
}

TEST_F(SndSystem, RolloffSetsThePositionedChannelsDistances) {
    Start();
    const Vector3 at = {100, 0, 0};
    HSound sound = SndPlay3d(u"Z:\\snd\\tone.wav", 0, &at, 0.0f);
    EXPECT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(KitCalls("ChannelSet3DMinMaxDistance"),
              std::vector<std::string>{"ChannelSet3DMinMaxDistance(324, 108000)"});
    HandleRelease(sound);
    SndSetRolloff(2.5f, 0.5f, 40, 600);
    float model[4] = {};
    SndGetRolloff(&model[0], &model[1], &model[2], &model[3]);
    EXPECT_EQ(std::vector<float>(model, model + 4), (std::vector<float>{2.5f, 0.5f, 40, 600}));
}

TEST_F(SndSystem, PositionedSoundsOutOfRangeAreDroppedAndStereoPlaysUnpositioned) {
    AddWave(u"Z:\\snd\\stereo.wav", 2, 22050, std::vector<int16_t>(44100, 500));
    Start();
    // 200000 units is beyond the farther distance of 108000 that the rolloff test above finds on
    // its channel, so the mono sound is dropped.
    const Vector3 far = {200000, 0, 0};
    HSound dropped = SndPlay3d(u"Z:\\snd\\tone.wav", 0, &far, 0.0f);
    EXPECT_FALSE(SndIsPlaying(dropped));
    HSound stereo = SndPlay3d(u"Z:\\snd\\stereo.wav", 0, &far, 0.0f);
    EXPECT_TRUE(SndIsPlaying(stereo));
    // KitCalls() matches by prefix, so this also rules out ChannelSet3DMinMaxDistance: the stereo
    // sound plays without being placed, and the dropped one placed no channel either.
    EXPECT_TRUE(KitCalls("ChannelSet3D").empty());
    // A range scale is a distance: 100 x 5 units.
    const Vector3 past = {600, 0, 0};
    HSound ranged = SndPlay3d(u"Z:\\snd\\tone.wav", 0, &past, 5.0f);
    EXPECT_FALSE(SndIsPlaying(ranged));
    for (HSound sound : {dropped, stereo, ranged})
        HandleRelease(sound);
}

TEST_F(SndSystem, PositionedSoundToTheRightIsLouderOnTheRight) {
    Start();
    const Vector3 right = {300, 0, 0};
    HSound sound = SndPlay3d(u"Z:\\snd\\tone.wav", 0, &right, 0.0f);
    Frame(50);
    std::vector<int16_t> out = MixCaptureTake();
    EXPECT_GT(SndTestPeak(out, 1), 2 * SndTestPeak(out, 0));
    HandleRelease(sound);
}

// Five looping positioned sounds in a category of three voices: the three nearest play, and
// the choice follows the listener.
TEST_F(SndSystem, LoopingPositionedSoundsVoiceTheNearestUpToTheLimit) {
    // An equal minimum and maximum hold the limit at three whatever the load factor is.
    LoadCategories(u"[default]\r\nMinSounds=3\r\nMaxSounds=3\r\n");
    Start();
    std::vector<HSound> sounds;
    for (int i = 0; i < 5; ++i) {
        const Vector3 at = {float(i) * 1000, 0, 0};
        sounds.push_back(SndPlay3d(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING, &at, 0.0f));
    }
    EXPECT_EQ(SndGetStat(0), 0u);   // virtual until the next listener commit
    const Vector3 ahead = {0, 1, 0};
    auto voiced = [&](float x) {
        const Vector3 listener = {x, 0, 0};
        SndSetListener(&listener, &ahead);
        Frame(20);
        std::vector<bool> playing;
        for (HSound sound : sounds)
            playing.push_back(SndIsPlaying(sound) && SndSoundHasBuffer(SndSoundOf(sound)));
        return playing;
    };
    // The sounds stand at x = 0, 1000, 2000, 3000 and 4000. From 0 the first three are nearest,
    // from 4000 the last three; the one at 2000 belongs to both groups.
    EXPECT_EQ(voiced(0), (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(SndGetStat(0), 3u);
    EXPECT_EQ(voiced(4000), (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(SndGetStat(0), 3u);
    for (HSound sound : sounds)
        HandleRelease(sound);
    EXPECT_EQ(SndGetStat(0), 0u);
}

// With the voice queue full a new sound must outrank the cheapest to take its place.
TEST_F(SndSystem, AtTheVoiceCapOneShotsAreRefusedAndLoopsEvict) {
    // A category limit of 400 lies above the 255 voices, so the queue's own cap decides.
    LoadCategories(u"[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n");
    SndSetDevicePreference(SND_DEVICE_MUTE);
    Start();
    std::vector<HSound> sounds;
    for (int i = 0; i < 255; ++i)
        sounds.push_back(SndPlay(u"Z:\\snd\\tone.wav", 0));
    EXPECT_EQ(SndGetStat(0), 255u);
    // One more equal one-shot does not outrank those in the queue and is refused, but a loop does.
    // The count stays at 255 because the loop takes the place of one of them.
    HSound refused = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_FALSE(SndIsPlaying(refused));
    HSound loop = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    EXPECT_TRUE(SndIsPlaying(loop));
    EXPECT_EQ(SndGetStat(0), 255u);
    uint32_t evicted = 0;
    for (HSound sound : sounds)
        evicted += !SndIsPlaying(sound);
    EXPECT_EQ(evicted, 1u);
    sounds.push_back(refused);
    sounds.push_back(loop);
    for (HSound sound : sounds)
        HandleRelease(sound);
}

TEST_F(SndSystem, MuteDeviceAdvancesEveryFrameByTheTimeSinceItLastRan) {
    AddWave(u"Z:\\snd\\stereo.wav", 2, 22050, std::vector<int16_t>(44100, 500));
    SndSetDevicePreference(SND_DEVICE_MUTE);
    SndSetQuality(0);   // the listener is committed every 200 ms at most
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\stereo.wav", 0);
    SndDevSound buffer = SndSoundGetBuffer(SndSoundOf(sound));
    uint32_t position = 0;
    Frame(16);
    ASSERT_TRUE(SndGetDevice()->GetPosition(buffer, &position));
    // 44100 samples are 22050 stereo frames, one second or 88,200 bytes. 16 ms of that is 1411.2
    // bytes, cut to 1411. The cut is made anew in each frame, so ten frames give 10 x 1411 = 14110
    // and not 14112.
    EXPECT_EQ(position, 1411u);
    for (int i = 0; i < 9; ++i)
        Frame(16);
    ASSERT_TRUE(SndGetDevice()->GetPosition(buffer, &position));
    EXPECT_EQ(position, 14110u);
    for (int i = 0; i < 60; ++i)
        Frame(16);   // past the 88,200 bytes
    ASSERT_TRUE(SndGetDevice()->GetPosition(buffer, &position));
    // 70 frames would reach 70 x 1411 = 98770; the position stops at the last byte, 88,200 - 1,
    // and the sound has ended.
    EXPECT_EQ(position, 88199u);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
}

// Changing the stereo option re-opens the device; a muted system stays muted.
TEST_F(SndSystem, ReinitialisationKeepsMuteMute) {
    SndSetDevicePreference(SND_DEVICE_MUTE);
    Start();
    SndSetStereo(1);
    EXPECT_EQ(SndGetDevice(), SndGetMuteDev());
}

TEST_F(SndSystem, ReinitialisationReopensTheFmodDevice) {
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    SndSetStereo(1);
    EXPECT_EQ(SndGetDevice(), SndGetFmodDev());
    // Sounds do not outlive the re-opening, not even loops. The old handle is empty but still has
    // to be released, and new plays work as before.
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
    HSound again = SndPlay(u"Z:\\snd\\tone.wav", 0);
    EXPECT_TRUE(SndIsPlaying(again));
    HandleRelease(again);
}

TEST_F(SndSystem, DuplicatesShareTheKitSoundUntilTheLastGoes) {
    Start();
    SndDev* device = SndGetDevice();
    SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
    SndDevSound first = device->CreateSound(0, &format, 4410, nullptr);
    SndDevSound second = device->DuplicateSound(first);
    uint32_t position = 0;
    EXPECT_FALSE(device->GetPosition(second, &position));   // never played
    FkTestTakeCalls();
    device->ReleaseSound(first);
    // KitCalls() empties the log, so the check after the second release counts that release alone.
    EXPECT_TRUE(KitCalls("SoundRelease").empty());
    device->ReleaseSound(second);
    EXPECT_EQ(KitCalls("SoundRelease").size(), 1u);
}

TEST_F(SndSystem, DeviceVolumeIsClampedToTheScale) {
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    SndDevSound buffer = SndSoundGetBuffer(SndSoundOf(sound));
    FkTestTakeCalls();
    // 300 is cut to 0 millibels, a factor of 1, and -20000 is raised to -10000, which is
    // 10^(-10000 / 2000) = 0.00001.
    SndGetDevice()->SetVolume(buffer, 300);
    SndGetDevice()->SetVolume(buffer, -20000);
    EXPECT_EQ(KitCalls("ChannelSetVolume"),
              (std::vector<std::string>{"ChannelSetVolume(1)", "ChannelSetVolume(1e-05)"}));
    HandleRelease(sound);
}

TEST_F(SndSystem, VolumeEnvelopeInterpolatesBetweenKeys) {
    SndEnvelope<int32_t> envelope;
    envelope.m_keys = {{-10000, 0}, {0, 1000}};
    EXPECT_EQ(envelope.Evaluate(0), -10000);
    EXPECT_EQ(envelope.Evaluate(500), -5000);
    EXPECT_FALSE(envelope.IsFinished());
    // Evaluate() takes the time passed since the last call, not a point in time: 0 + 500 + 600 is
    // 1100, past the last key at 1000. As a point in time, 600 would give -4000.
    EXPECT_EQ(envelope.Evaluate(600), 0);
    EXPECT_TRUE(envelope.IsFinished());
    SndEnvelope<float> single;
    // A lone key holds its value and counts as finished at the first call, though its time of 200
    // has not come.
    single.m_keys = {{0.5f, 200}};
    EXPECT_EQ(single.Evaluate(0), 0.5f);
    EXPECT_TRUE(single.IsFinished());
}

// A play the kit refuses leaves a silent sound, which the next end check finds finished.
TEST_F(SndSystem, APlayTheKitRefusesEndsTheSound) {
    FkTestSettings kit = FkDefaultSettings();
    kit.capture = true;
    kit.failing = {"SystemPlaySound"};
    Configure(kit);
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", 0);
    // The volume changes while the refused sound is still held, so this path has to work for a
    // sound that got no channel.
    SndSetVolume(0, 0.5f);
    Frame(20);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleRelease(sound);
}

TEST_F(SndSystem, AnInactiveApplicationIsSilentUnlessBackgroundSoundIsOn) {
    Start();
    HSound sound = SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_LOOPING);
    FkTestTakeCalls();
    SndSetAppActive(0);
    SndSetBackgroundSound(1);
    SndSetAppActive(0);
    SndSetBackgroundSound(0);
    SndSetAppActive(1);
    // 1e-05 is the silence of -10000 millibels and 1 is full volume. The five switches above lead
    // to just these two volume calls.
    EXPECT_EQ(KitCalls("ChannelSetVolume"),
              (std::vector<std::string>{"ChannelSetVolume(1e-05)", "ChannelSetVolume(1)"}));
    HandleRelease(sound);
}

TEST_F(SndSystem, VariablesAndCallbacksFindTheFirstRecord) {
    static std::vector<uint32_t> s_called;
    s_called.clear();
    Start();
    SndSetMusicVars(2, 5);
    EXPECT_EQ(SndGetMusicMode(), 2);
    EXPECT_EQ(SndGetMusicTheme(), 5);
    EXPECT_EQ(SndGetVariable(0x12345), 0);
    auto record = [](uint32_t user) { s_called.push_back(user); };
    // Two records share the id 7. Invoking calls the first, which pushes 1; unregistering removes
    // that one, so the next call pushes 2; after the second removal nothing is left to call.
    SndRegisterCallback(record, 7, 1);
    SndRegisterCallback(record, 7, 2);
    SndInvokeCallback(7);
    SndUnregisterCallback(7);
    SndInvokeCallback(7);
    SndUnregisterCallback(7);
    SndInvokeCallback(7);
    EXPECT_EQ(s_called, (std::vector<uint32_t>{1, 2}));
}

using SndSystemDeathTest = SndFixture;

TEST_F(SndSystemDeathTest, RefusesLoopingWithoutAHandleAndUnknownTypes) {
    Start();
    // A death statement runs in a child process, so the system started here stays usable for the
    // checks after it.
    EXPECT_DEATH(SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING),
                 "SND_FLAG_LOOPING\\) == 0");
    EXPECT_DEATH(SndSetVolume(5, 1.0f), "arrsize");
    EXPECT_DEATH(SndPlay(u"Z:\\snd\\tone.wav", SND_FLAG_STREAMING), "NOT_ALLOWED");
    EXPECT_DEATH(SndSetRolloff(11, 0.3f, 100, 1080), "rolloff <= 10");
    SndWaveFormat format = {1, 2, 44100, 176400, 4, 16, 0};
    // Eight seconds of this format are 8 x 176400 = 1411200 bytes; the request is one byte more.
    EXPECT_DEATH(SndGetDevice()->CreateSound(0, &format, 1411201, nullptr),
                 "arrsize\\(buffer\\) >= bytes");
}

// A mono looping stream (over 256 KiB) placed in the world: virtual at its start like every
// positioned loop, it plays once revived. In a category of one voice, with one such loop to the
// listener's left and one to the right, stepping nearer the right one leaves only that one heard,
// and stepping back makes the left one audible again.
TEST_F(SndSystem, PositionedLoopingStreamsPlayWhenRevived) {
    if (!Mp3TestHaveLame())
        GTEST_SKIP() << "lame is not installed: the stream cannot be made";
    // 7 seconds at 320 kbit/s are about 280,000 bytes, just over the 262,144 of 256 KiB. A shorter
    // or smaller encoding would fail the size check below.
    const std::vector<uint8_t> mp3 =
        Mp3TestEncode(m_scratch.Folder(), Mp3TestSines(44100, 1, 7.0), 44100, 1, "-m m -b 320");
    ASSERT_GT(mp3.size(), 256u * 1024);
    LoadCategories(u"[default]\r\nMinSounds=1\r\nMaxSounds=1\r\n");
    // Added after LoadCategories(), which takes the file double away, installs it anew and puts
    // back just the tone.
    TestFilesAdd(u"Z:\\snd\\stream.mp3", mp3);
    Start();
    // From 0 the left loop is nearer, 300 units against 400. From 150 it is 450 against 250, so
    // the single voice passes to the right one.
    const Vector3 left = {-300, 0, 0};
    const Vector3 right = {400, 0, 0};
    HSound first = SndPlay3d(u"Z:\\snd\\stream.mp3", SND_FLAG_LOOPING, &left, 0.0f);
    HSound second = SndPlay3d(u"Z:\\snd\\stream.mp3", SND_FLAG_LOOPING, &right, 0.0f);
    const Vector3 ahead = {0, 1, 0};
    // The output's peaks {left, right} with the listener at x, once the streams had time to fill.
    auto heard = [&](float x) {
        const Vector3 listener = {x, 0, 0};
        SndSetListener(&listener, &ahead);
        // Each Frame() runs one decode pass, so ten of them give a revived stream time to fill.
        // Their output is dropped, and the peaks come from the 50 ms after it.
        for (int i = 0; i < 10; ++i)
            Frame(20);
        MixCaptureTake();
        Frame(50);
        const std::vector<int16_t> out = MixCaptureTake();
        return std::pair<int32_t, int32_t>(SndTestPeak(out, 0), SndTestPeak(out, 1));
    };
    auto [leftAtStart, rightAtStart] = heard(0);
    EXPECT_GT(leftAtStart, 2 * rightAtStart) << "the nearer, left stream never played alone";
    auto [leftNearSecond, rightNearSecond] = heard(150);
    EXPECT_GT(rightNearSecond, 2 * leftNearSecond) << "the right stream did not take the voice";
    auto [leftBack, rightBack] = heard(0);
    EXPECT_GT(leftBack, 2 * rightBack) << "the left stream stayed silent once revived";
    // The comparison above could also be met by near silence; this floor shows that the left
    // stream is really heard.
    EXPECT_GT(leftBack, 1000);
    EXPECT_EQ(SndGetStat(0), 0u) << "streams are no voices, virtual or not";
    HandleRelease(first);
    HandleRelease(second);
}

}   // namespace
