// The outside music library through its adapter: found through the registry, loaded with the
// decode thread, and streaming a piece of music in place of a file, over a scripted fake.
#include <filesystem>

#include "base/os/win32/OsReg.h"
#include "engine/sound/tests/SndTesting.h"
#include "engine/sound/tests/fake/FakeArtistry.h"
#include "platform/win32/Win32Library.h"

namespace {

// Each test runs on its own copy of the fake library, in a folder that holds nothing else the test
// put there, and with its own registry store. A test writes the folder with SetMusicPath before
// Start, then drives the library through Script and reads back what the adapter called through
// Log.
struct SndArtistry : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        Win32RegSetStoreFolder(m_scratch.Posix("registry").c_str());
        // The fake's script and log live in the image the adapter loads: the test holds it too.
        std::filesystem::create_directories(m_scratch.Posix("music"));
        std::filesystem::copy_file(QV_FAKE_ARTISTRY_PATH,
                                   m_scratch.Posix("music") / "mw_Quelvane.dll");
        m_library = Win32LoadLibrary(m_scratch.Path("music\\mw_Quelvane.dll").c_str());
        ASSERT_NE(m_library, nullptr);
        m_control = reinterpret_cast<FFakeArtistryControl>(
            Win32GetProcAddress(m_library, "FakeArtistryControl"));
        ASSERT_NE(m_control, nullptr);
        // A default script, so that a test which sets none of its own has a library that starts
        // and plays.
        Script({});
    }
    // The base teardown comes first, while the library is still held. The null check covers a
    // SetUp that stopped at the failed load.
    void TearDown() override {
        SndFixture::TearDown();
        if (m_library)
            Win32FreeLibrary(m_library);
        Win32RegSetStoreFolder(nullptr);
    }
    // Operation 0 hands the script over, operation 1 fills in the log. Tests rely on a new script
    // also starting the counts afresh: in the state table a row expects 0 destroys right after one
    // that expects 1.
    void Script(const FakeArtistryScript& script) {
        m_control(0, const_cast<FakeArtistryScript*>(&script));
    }
    FakeArtistryLog Log() {
        FakeArtistryLog log = {};
        m_control(1, &log);
        return log;
    }
    // A failed assertion in here leaves only this helper, and the calling test runs on.
    static void SetMusicPath(const std::u16string& folder) {
        OsRegKey key =
            OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, u"Software\\Mirthwave", OS_REG_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegSetString(key, u"MusicPath", folder.c_str());
        OsRegCloseKey(key);
    }
    // The path names a wave, which cannot stream as music, so a piece that stays alive has its
    // sound from the library.
    static HMusic Play(uint32_t flags = 0) {
        SndInfo info = {};
        info.flags = flags;
        return SndMusicPlay(u"Z:\\snd\\tone.wav", &info);
    }
    Win32Library* m_library = nullptr;
    FFakeArtistryControl m_control = nullptr;
};

TEST_F(SndArtistry, TheRegistryValueAndTheLibraryDecideTheState) {
    const struct {
        const char* what;
        const char* folder;   // null: no value
        FakeArtistryScript script;
        // State after Start: 0 without a folder, 1 with a folder but no working library, 2 with
        // the library ready. It becomes 3 while a piece runs.
        int32_t state;
        // Counted before the shutdown: an initialisation that fails must still be followed by one
        // destroy.
        uint32_t destroyed;
    } cases[] = {
        {"no value", nullptr, {}, 0, 0},
        {"no library in the folder", "empty", {}, 1, 0},
        {"a failed initialisation", "music", {.failInitialize = true}, 1, 1},
        {"a library that starts", "music", {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(m_scratch.Posix("empty"));
        SetMusicPath(c.folder ? m_scratch.Path(c.folder) : std::u16string());
        Script(c.script);
        Start();
        EXPECT_EQ(SndGetMusicLibraryState(), c.state);
        EXPECT_EQ(Log().destroy, c.destroyed);
        SndShutdown();
        // Shutdown takes a ready library from 2 back to 0, but a failure stays readable as 1.
        EXPECT_EQ(SndGetMusicLibraryState(), c.state == 1 ? 1 : 0);
    }
}

TEST_F(SndArtistry, APieceStreamsTheLibrarysMusicWithTheMusicRecord) {
    SetMusicPath(m_scratch.Path("music"));
    Script({.volume = -602});
    Start();
    // These values come back in the record checked below: 4 in slot 1, 7 in slot 2 and 11 to 13 in
    // slots 3 to 5.
    SndSetMusicVars(4, 0);
    SndSetMusicContext(7);
    SndMusicSetParams(11, 12, 13);
    HMusic music = Play();
    // Drops the output so far, so that the later take holds just the ten frames.
    MixCaptureTake();
    for (int i = 0; i < 10; ++i)
        Frame(50);
    EXPECT_EQ(SndGetMusicLibraryState(), 3);
    FakeArtistryLog log = Log();
    EXPECT_EQ(log.start, 1u);
    const uint32_t record[6] = {1, 4, 7, 11, 12, 13};
    EXPECT_TRUE(std::equal(record, record + 6, log.params));
    EXPECT_EQ(log.getVolume, 1u);
    // The ramp runs through the whole 16-bit range; its volume offset halves it.
    std::vector<int16_t> out = MixCaptureTake();
    // Half of the 16-bit peak of 32,767 is about 16,384, inside these bounds; without the offset
    // the peak would be far above them.
    EXPECT_GT(SndTestPeak(out, 0), 15500);
    EXPECT_LT(SndTestPeak(out, 0), 16500);
    EXPECT_EQ(SndTestPeak(out, 0), SndTestPeak(out, 1));
    // The stop reaches the library in the frames after the release, and leaves it loaded and ready
    // for another piece.
    HandleRelease(music);
    Frame(50);
    Frame(200);
    EXPECT_EQ(Log().stop, 1u);
    EXPECT_EQ(SndGetMusicLibraryState(), 2);
}

TEST_F(SndArtistry, MusicFallsBackToItsFileWhenTheLibraryDoesNotPlay) {
    const struct {
        const char* what;
        FakeArtistryScript script;
        uint32_t flags;
    } cases[] = {
        {"a file request", {}, SND_FLAG_FILE_MUSIC},
        {"a failed start", {.failStart = true}, 0},
    };
    SetMusicPath(m_scratch.Path("music"));
    // One start serves both rows, so the second also shows that the first left the library usable.
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.script);
        CTestLogLines lines;
        HMusic music = Play(c.flags);
        for (int i = 0; i < 4; ++i)
            Frame(50);
        // The file is a wave, which does not stream: the file path is taken and ends the piece.
        EXPECT_FALSE(SndMusicIsAlive(music));
        EXPECT_EQ(SndGetMusicLibraryState(), 2);
        HandleRelease(music);
    }
}

TEST_F(SndArtistry, DataCallsGiveNoMoreThanAskedAndSilenceWhenThereIsNone) {
    SetMusicPath(m_scratch.Path("music"));
    Start();
    const uint32_t record[6] = {1};
    const struct {
        const char* what;
        FakeArtistryScript script;
        uint32_t got;
    } cases[] = {
        {"claims more", {.claimMore = true}, 1000},
        {"gives nothing", {.noData = true}, 0},
        {"a ramp", {}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.script);
        uint32_t instance = SndArtistryStart(record);
        ASSERT_NE(instance, 0u);
        // The buffer has 100 bytes more than are asked for; byte 1000 keeps its 0xee only if a
        // library that claims more cannot push the write past the request.
        std::vector<uint8_t> dest(1100, 0xee);
        EXPECT_EQ(SndArtistryGetData(instance, dest.data(), 1000), c.got);
        EXPECT_EQ(dest[1000], 0xee);
        // A number other than the running piece's gets nothing, and neither does the right number
        // once its piece has stopped.
        EXPECT_EQ(SndArtistryGetData(instance + 1, dest.data(), 1000), 0u);
        SndArtistryStop(instance);
        EXPECT_EQ(SndArtistryGetData(instance, dest.data(), 1000), 0u);
    }
}

TEST_F(SndArtistry, EachStartTakesTheNextInstanceAndAStopStartsOver) {
    SetMusicPath(m_scratch.Path("music"));
    Start();
    const uint32_t record[6] = {1};
    EXPECT_EQ(SndArtistryStart(record), 1u);
    EXPECT_EQ(SndGetMusicLibraryState(), 3);
    // A second start takes over without a stop in between: the library's stop count is still 0
    // below.
    EXPECT_EQ(SndArtistryStart(record), 2u);
    SndArtistryStop(1);   // no longer the running piece
    EXPECT_EQ(Log().stop, 0u);
    SndArtistryStop(2);
    EXPECT_EQ(Log().stop, 1u);
    EXPECT_EQ(SndGetMusicLibraryState(), 2);
    // With no piece left running, the numbering begins at 1 again.
    EXPECT_EQ(SndArtistryStart(record), 1u);
}

}   // namespace
