// Music on the capture output, in lock step with the decode passes: one piece at a time, the fade
// of the piece a new request or a stop replaces, pieces that ask to be kept, and files that fail.
#include <algorithm>

#include "engine/sound/mp3/tests/Mp3Corpus.h"
#include "engine/sound/tests/SndTesting.h"

namespace {

// Tells pieces apart by side: one test tone sounds on the left, the other on the right, so the
// peak of each side of the capture shows how loud each piece is. Play starts a piece, Run steps
// the system in 50 ms frames and measures the last of them, and RunUntilAudible waits for a piece
// to be heard, which gives the full level that later checks compare with. A Side value is also the
// index of its channel and of its encoded tone.
enum Side { TONE_LEFT, TONE_RIGHT };

struct SndMusic : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        if (!Mp3TestHaveLame())
            GTEST_SKIP() << "lame is not installed: the MP3 corpus cannot be made";
        TestFilesAdd(u"Z:\\snd\\left.mp3", Tone(TONE_LEFT));
        TestFilesAdd(u"Z:\\snd\\right.mp3", Tone(TONE_RIGHT));
        Start();
    }
    // 6 s of a 441 Hz sine at half scale on one side only, plain stereo so that nothing leaks
    // across: each side of the capture hears one piece.
    static const std::vector<uint8_t>& Tone(Side side) {
        // The encoded tones are kept for the whole run: each side is encoded once, and the
        // returned reference stays valid across tests.
        static std::vector<uint8_t> s_mp3[2];
        std::vector<uint8_t>& mp3 = s_mp3[side];
        if (mp3.empty()) {
            CTestScratch scratch;
            std::vector<int16_t> pcm;
            for (int16_t v : SndTestSine(44100 * 6, 44100, 441, 0.5)) {
                pcm.push_back(side == TONE_LEFT ? v : 0);
                pcm.push_back(side == TONE_RIGHT ? v : 0);
            }
            mp3 = Mp3TestEncode(scratch.Folder(), pcm, 44100, 2, "-m s -b 192");
        }
        return mp3;
    }
    static HMusic Play(const char16_t* path, uint32_t flags = 0) {
        SndInfo info = {};
        info.flags = flags;
        return SndMusicPlay(path, &info);
    }
    // The peak of each side over the last 50 ms of ms of frames.
    std::pair<int32_t, int32_t> Run(uint32_t ms) {
        // The loop leaves the last 50 ms for the measured frame: Run(200) steps three frames,
        // empties the capture and measures the fourth. Times are rounded up to a multiple of 50.
        for (uint32_t t = 50; t < ms; t += 50)
            Frame(50);
        MixCaptureTake();
        Frame(50);
        std::vector<int16_t> out = MixCaptureTake();
        return {SndTestPeak(out, TONE_LEFT), SndTestPeak(out, TONE_RIGHT)};
    }
    // Runs until the side sounds; its peak then.
    int32_t RunUntilAudible(Side side) {
        // Allows 300 * 50 ms = 15 s, longer than a 6 s tone takes to end and make way for the
        // next.
        for (int i = 0; i < 300; ++i) {
            auto [left, right] = Run(50);
            if ((side == TONE_LEFT ? left : right) > 1000)
                return side == TONE_LEFT ? left : right;
        }
        ADD_FAILURE() << "side " << side << " never sounded";
        return 1;
    }
};

TEST_F(SndMusic, TheReplacedPieceFadesOverItsFadeTime) {
    // A stop that asks for 9000 ms fades over 3500 ms, so the request is capped; a new request
    // gives the old piece 1000 ms.
    const struct {
        const char* what;
        bool stopAll;
        uint32_t fadeMs;
    } cases[] = {{"a new request", false, 1000}, {"a stop of 9000 ms", true, 3500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HMusic first = Play(u"Z:\\snd\\left.mp3", SND_FLAG_LOOPING);
        int32_t full = RunUntilAudible(TONE_LEFT);
        HMusic second = nullptr;
        if (c.stopAll)
            SndMusicStopAllFade(9000);
        else
            second = Play(u"Z:\\snd\\right.mp3");
        // The fade is linear in amplitude: half way, half the level.
        int32_t half = Run(c.fadeMs / 2).first;
        EXPECT_GT(half, full * 2 / 5);
        EXPECT_LT(half, full * 3 / 5);
        // For the 1000 ms fade this looks 900 ms in, where about a tenth of the level is left; the
        // next two runs reach 1050 and 1150 ms, where the piece must be silent and over.
        EXPECT_GT(Run(c.fadeMs / 2 - 100).first, 0);
        Run(150);
        EXPECT_LT(Run(100).first, 30);
        EXPECT_FALSE(SndMusicIsAlive(first));
        if (second) {
            EXPECT_TRUE(SndMusicIsAlive(second));
            EXPECT_GT(Run(100).second, full * 4 / 5);
            HandleRelease(second);
        }
        HandleRelease(first);
        SndMusicStopAllFade(0);
        Run(500);
    }
}

TEST_F(SndMusic, OnlyTheNewestRequestFollowsTheCurrentPiece) {
    HMusic first = Play(u"Z:\\snd\\left.mp3", SND_FLAG_LOOPING);
    RunUntilAudible(TONE_LEFT);
    HMusic second = Play(u"Z:\\snd\\left.mp3");
    HMusic third = Play(u"Z:\\snd\\right.mp3");
    // No frame has run since the third request, so the second is still alive; it is dropped once
    // updates run.
    EXPECT_TRUE(SndMusicIsAlive(second));
    int32_t right = RunUntilAudible(TONE_RIGHT);
    EXPECT_GT(right, 10000);
    EXPECT_FALSE(SndMusicIsAlive(first));
    EXPECT_FALSE(SndMusicIsAlive(second));
    EXPECT_TRUE(SndMusicIsAlive(third));
    for (HMusic music : {first, second, third})
        HandleRelease(music);
}

TEST_F(SndMusic, AKeptPieceEndsBeforeTheNextStarts) {
    HMusic kept = Play(u"Z:\\snd\\left.mp3", SND_FLAG_KEEP_MUSIC);
    int32_t full = RunUntilAudible(TONE_LEFT);
    HMusic next = Play(u"Z:\\snd\\right.mp3");
    // 1500 ms is beyond the 1000 ms fade of a replaced piece, so a nearly full level here shows
    // that no fade began.
    auto [left, right] = Run(1500);
    EXPECT_GT(left, full * 9 / 10);
    EXPECT_EQ(right, 0);
    EXPECT_TRUE(SndMusicIsAlive(kept));
    EXPECT_GT(RunUntilAudible(TONE_RIGHT), 10000);
    EXPECT_FALSE(SndMusicIsAlive(kept));
    EXPECT_TRUE(SndMusicIsAlive(next));
    HandleRelease(kept);
    HandleRelease(next);
}

TEST_F(SndMusic, ReleasingTheHandleStopsThePiece) {
    HMusic music = Play(u"Z:\\snd\\left.mp3", SND_FLAG_LOOPING);
    RunUntilAudible(TONE_LEFT);
    HandleRelease(music);
    // The piece loops, so it cannot fall silent by ending; 1100 ms leaves time for a fade of about
    // a second.
    Run(1100);
    EXPECT_LT(Run(200).first, 30);
}

TEST_F(SndMusic, PiecesThatCannotPlayEndAtTheNextUpdate) {
    TestFilesAdd(u"Z:\\snd\\empty.mp3", {});
    // A missing file is logged with its path; an empty one ends without such a line.
    const struct {
        const char16_t* path;
        const char16_t* logged;
    } cases[] = {
        {u"Z:\\snd\\none.mp3", u"Music 'Z:\\snd\\none.mp3' failed to open ("},
        {u"Z:\\snd\\empty.mp3", nullptr},
    };
    for (const auto& c : cases) {
        CTestLogLines log;
        HMusic music = Play(c.path);
        // A failure to open shows at an update and not in Play, so even a hopeless piece counts as
        // alive at first.
        EXPECT_TRUE(SndMusicIsAlive(music));
        Run(200);
        EXPECT_FALSE(SndMusicIsAlive(music));
        std::vector<std::u16string> lines = log.Take();
        bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::u16string& line) {
            return line.find(u"Music '") != std::u16string::npos;
        });
        EXPECT_EQ(logged, c.logged != nullptr);
        if (c.logged) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::u16string& line) {
                return line.find(c.logged) != std::u16string::npos;
            }));
        }
        HandleRelease(music);
    }
}

TEST_F(SndMusic, WithSoundOffTheHandleHasNoMusic) {
    SndShutdown();
    HMusic music = Play(u"Z:\\snd\\left.mp3");
    EXPECT_FALSE(SndMusicIsAlive(music));
    HandleRelease(music);
}

}   // namespace
