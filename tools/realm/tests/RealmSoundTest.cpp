// The realm's sounds end to end: the realm serves them on loopback, the file client fetches them
// into a data archive as the client does, and the sound system plays them from there on the
// capture output, in lock step with a sound clock the test advances. The screens before the
// game ask for the login music and play it once it has arrived; a button click sounds over it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/ExeFileInt.h"
#include "base/testing/Testing.h"
#include "engine/sound/SndInt.h"
#include "net/filecli/FileCli.h"
#include "platform/sound/FmodKit.h"
#include "platform/sound/SoundMix.h"
#include "platform/win32/Win32Lookup.h"
#include "tools/realm/Realm.h"
#include "tools/sound/SoundRealm.h"
#include "tools/sound/SoundWriter.h"

namespace {

constexpr uint32_t RATE = 44100;
constexpr uint32_t FRAME_MS = 20;
constexpr auto ARRIVAL_LIMIT = std::chrono::seconds(60);   // real time, on a loaded machine

uint32_t s_now = 1000;
uint32_t Clock() {
    return s_now;
}

std::u16string Path(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// Root mean square of captured stereo samples, in dB below full scale.
double Dbfs(const int16_t* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return 10 * std::log10(std::max(sum / double(count), 1e-9) / (32767.0 * 32767.0));
}

// The power of one frequency in the left channel of captured stereo (the Goertzel filter).
double Power(const std::vector<int16_t>& stereo, size_t firstFrame, size_t frames, double hz) {
    const double k = 2 * std::cos(6.283185307179586 * hz / RATE);
    double s1 = 0, s2 = 0;
    for (size_t i = firstFrame; i < firstFrame + frames; ++i) {
        const double s0 = stereo[2 * i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(frames * frames);
}

class RealmSound : public testing::Test {
protected:
    // One realm serves every test of the program.
    static void SetUpTestSuite() {
        if (!SndwHaveEncoder())
            return;
        s_realm = new CRealm(RealmOptions{0, {}, 0, false, {}});
        if (!s_realm->Listen())
            return;
        s_realmThread = std::thread([] { s_realm->Run(s_stop); });
    }
    static void TearDownTestSuite() {
        s_stop = true;
        if (s_realmThread.joinable())
            s_realmThread.join();
        delete s_realm;
        s_realm = nullptr;
    }
    void SetUp() override {
        if (!SndwHaveEncoder())
            GTEST_SKIP() << "lame is not installed: the realm serves no audio";
        ASSERT_TRUE(s_realmThread.joinable()) << "the realm could not listen";
        // The file servers' names and well-known port lead to the realm.
        std::ofstream(m_scratch.Posix("hosts.ini")) << RealmHostTable();
        Win32LookupSetHostFile(m_scratch.Posix("hosts.ini").c_str());
        setenv("QV_PORTS", ("6112=" + std::to_string(s_realm->Port())).c_str(), 1);
        ASSERT_TRUE(RealmMakeArchive(m_scratch.Posix("Qv.dat").string()));
        m_archive = FileOpenArchive(m_scratch.Path("Qv.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        FileSetDefaultArchive(m_archive);
        FileCliInit(static_cast<ExeArchive*>(FileGetConn(m_archive)), 0);
        m_client = true;

        FkTestSettings kit = FkDefaultSettings();
        kit.capture = true;
        FkTestSet(kit);
        SndSetClock(Clock);
        SndDecodeSetManual(true);
        SndSetWindow(1);
        SndSetDevicePreference(SND_DEVICE_FMOD);
        SndSetHardware3d(0);
        SndSetQuality(2);
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetVolume(type, 1.0f);
        SndSetMasterVolume(1.0f);
    }
    void TearDown() override {
        SndShutdown();
        SndSetClock(nullptr);
        if (m_client)
            FileCliShutdown();
        if (m_archive)
            HandleRelease(m_archive);
        Win32LookupSetHostFile(nullptr);
        unsetenv("QV_PORTS");
    }
    // Asks for the files as the screens do and waits, in real time, until each is in the archive.
    bool Fetch(const std::vector<uint32_t>& ids) {
        (void)FileCliRequest(ids.data(), uint32_t(ids.size()), 2);
        const auto limit = std::chrono::steady_clock::now() + ARRIVAL_LIMIT;
        for (uint32_t id : ids)
            while (FileIdExists(nullptr, id, 0) <= 0) {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        return true;
    }
    // One frame: the sound system's update, a pass of the decode tasks, the archive's reads that
    // they started, then the output mixes the frame.
    void Frame() {
        s_now += FRAME_MS;
        SndUpdate();
        SndDecodeRunPass();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ExeIsQuiet() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MixCaptureAdvance(RATE * FRAME_MS / 1000);
    }

    // Starts the sound system on the profiles the realm serves (seed 7 for the scripts' random
    // numbers).
    void StartSound() {
        ASSERT_TRUE(Fetch(SoundRealmStartupFileIds()));
        SndLoadCategories(Path(SOUND_REALM_CATEGORIES).c_str());
        EXPECT_STREQ(SndCategoryLookup(SndPackName("music"))->GetName(), "music");
        EXPECT_TRUE(SndLoadRooms(Path(SOUND_REALM_ROOMS).c_str()));
        SndInitialize(7);
        ASSERT_FALSE(SndIsDisabled());
        (void)MixCaptureTake();
    }

    static inline CRealm* s_realm = nullptr;
    static inline std::atomic<bool> s_stop{false};
    static inline std::thread s_realmThread;
    CTestScratch m_scratch;
    HArchive m_archive = nullptr;
    bool m_client = false;
};

TEST_F(RealmSound, LoginMusicSoundsWithinThreeSecondsOfItsArrivalAndAClickAddsItsTone) {
    ASSERT_NO_FATAL_FAILURE(StartSound());
    // The pregame's request, and its play once the file is there (type 3, no handle).
    ASSERT_TRUE(Fetch({SOUND_REALM_LOGIN_MUSIC}));
    (void)MixCaptureTake();
    HSound none = SndPlay(Path(SOUND_REALM_LOGIN_MUSIC).c_str(), 0x43);
    EXPECT_EQ(none, nullptr);
    constexpr uint32_t WINDOW_MS = 100, LIMIT_MS = 3000;
    for (uint32_t ms = 0; ms < LIMIT_MS; ms += FRAME_MS)
        Frame();
    const std::vector<int16_t> music = MixCaptureTake();
    ASSERT_EQ(music.size(), size_t(RATE) * LIMIT_MS / 1000 * 2);
    const size_t window = size_t(RATE) * WINDOW_MS / 1000 * 2;
    uint32_t loudAt = 0;
    double loudest = -200;
    for (size_t at = 0; at + window <= music.size(); at += window) {
        const double level = Dbfs(music.data() + at, window);
        loudest = std::max(loudest, level);
        if (level > -30 && !loudAt)
            loudAt = uint32_t((at + window) / 2 * 1000 / RATE);
    }
    EXPECT_NE(loudAt, 0u) << "the loudest " << WINDOW_MS << " ms were at " << loudest << " dBFS";

    // A click as the UI plays one (type 2, priority, no handle) over the music.
    for (uint32_t i = 0; i < 5; ++i)
        Frame();
    (void)SndPlay(Path(SOUND_REALM_UI_BUTTON).c_str(), 0x2042);
    for (uint32_t i = 0; i < 10; ++i)
        Frame();
    const std::vector<int16_t> click = MixCaptureTake();
    const size_t before = RATE * 5 * FRAME_MS / 1000, span = RATE * 80 / 1000;
    const double quiet = Power(click, before - span, span, SOUND_REALM_BUTTON_HZ);
    double loud = 0;
    for (size_t at = before; at + span <= click.size() / 2; at += span / 4)
        loud = std::max(loud, Power(click, at, span, SOUND_REALM_BUTTON_HZ));
    EXPECT_GT(loud, 100 * quiet + 1e3) << quiet;
    // The music plays on under it.
    EXPECT_GT(Dbfs(click.data(), before * 2), -30);
}

// The pregame's wind: gusts come and go on their own, from one side and then the other.
TEST_F(RealmSound, PregameWindBlowsGustsFromBothSides) {
    ASSERT_NO_FATAL_FAILURE(StartSound());
    (void)SndPlay(Path(SOUND_REALM_PREGAME_WIND).c_str(), 0x41);
    constexpr uint32_t SECONDS = 20;
    for (uint32_t ms = 0; ms < SECONDS * 1000; ms += FRAME_MS)
        Frame();
    const std::vector<int16_t> wind = MixCaptureTake();
    // Per half second: silent, or louder on one side.
    const size_t window = RATE;
    uint32_t left = 0, right = 0, quiet = 0;
    for (size_t at = 0; at + window <= wind.size(); at += window) {
        double l = 0, r = 0;
        for (size_t i = at; i < at + window; i += 2) {
            l += double(wind[i]) * wind[i];
            r += double(wind[i + 1]) * wind[i + 1];
        }
        const double level = Dbfs(wind.data() + at, window);
        if (level < -60)
            ++quiet;
        else if (level > -40 && l > 2 * r)
            ++left;
        else if (level > -40 && r > 2 * l)
            ++right;
    }
    EXPECT_GT(left, 0u);
    EXPECT_GT(right, 0u);
    EXPECT_GT(quiet, 0u);
}

}   // namespace
