// The realm's sound files through the client's own readers: MP3 whose header trims exactly what
// the encoder added, scripts the script loader takes, and profiles the sound system reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "base/rtl/FileId.h"
#include "base/services/Chunk.h"
#include "base/testing/Testing.h"
#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/SndInt.h"
#include "engine/sound/SndScript.h"
#include "tools/sound/SoundRealm.h"
#include "tools/sound/SoundWriter.h"

namespace {

// The MP3 files need the encoder; without it these tests skip.
struct SoundEncoded : testing::Test {
    void SetUp() override {
        if (!SndwHaveEncoder())
            GTEST_SKIP() << "lame is not installed: the MP3 files cannot be made";
    }
};

std::vector<int16_t> Values(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

// The decoded samples line up with the signal: lead and trail hold the encoder's delay and
// padding, doubled for stereo, so that the whole decode gives back the signal's length with its
// onset in place, at every rate and channel count the realm uses.
TEST_F(SoundEncoded, HeaderTrimsTheEncodersDelayAndPadding) {
    struct Case {
        uint32_t rate, channels, kbps;
    };
    for (const Case c : {Case{44100, 1, 96}, Case{44100, 2, 128}, Case{22050, 1, 48}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch");
        // Silence, then a loud 1 kHz tone from frame `onset` to the end.
        const uint32_t onset = c.rate / 4;
        SndwPcm pcm;
        pcm.rate = c.rate;
        pcm.channels = c.channels;
        SndwPcm tone = SndwTone(c.rate, 250, {{1000, 0.8}}, 0, false);
        pcm.samples.assign(size_t(onset) * c.channels, 0);
        for (int16_t v : tone.samples)
            pcm.samples.insert(pcm.samples.end(), c.channels, v);
        const uint32_t frames = pcm.Frames();

        std::vector<uint8_t> file = SndwEncode(pcm, c.kbps);
        ASSERT_GT(file.size(), SNDW_HEADER_BYTES);
        uint32_t header[2] = {};
        const uint8_t* data = file.data();
        auto bytes = uint32_t(file.size());
        ASSERT_TRUE(SndParseAmpHeader(&data, &bytes, header));
        EXPECT_EQ(header[0], SNDW_LEAD_SAMPLES * c.channels);
        EXPECT_EQ(header[0] + header[1] + frames * c.channels,
                  SndwMp3Samples(data, bytes) * c.channels);

        Mp3Startup();
        CSndMp3Decode decode;
        ASSERT_TRUE(decode.Open(file.data(), uint32_t(file.size())));
        while (decode.Produce()) {
        }
        EXPECT_EQ(decode.Format().channels, c.channels);
        const std::vector<int16_t> out = Values(decode.Output());
        ASSERT_EQ(out.size(), pcm.samples.size());
        // Quiet before the onset, loud right after it.
        int32_t before = 0, after = 0;
        for (uint32_t i = 0; i < onset - 40; ++i)
            before = std::max(before, std::abs(int32_t(out[i * c.channels])));
        for (uint32_t i = onset + 10; i < onset + 60; ++i)
            after = std::max(after, std::abs(int32_t(out[i * c.channels])));
        EXPECT_LT(before, 1500);
        EXPECT_GT(after, 16000);
    }
}

// The same signal makes the same file: the realm serves the same bytes on every run.
TEST_F(SoundEncoded, EncodingIsRepeatable) {
    SndwPcm noise = SndwNoise(22050, 300, 900, 0.5, 20, 7);
    EXPECT_EQ(noise.samples, SndwNoise(22050, 300, 900, 0.5, 20, 7).samples);
    EXPECT_EQ(SndwEncode(noise, 48), SndwEncode(noise, 48));
}

// The login music's loop is streamed, as music longer than the whole-decode limit is, and loops
// round without a jump: its last samples lead into its first.
TEST_F(SoundEncoded, MusicLoopIsLongStereoAndJoinsItself) {
    const std::vector<uint8_t>& loop = SoundRealmContent(SOUND_REALM_MUSIC_LOOP);
    EXPECT_GT(loop.size(), size_t(SND_STREAM_WHOLE_LIMIT));
    const uint8_t* data = loop.data();
    auto bytes = uint32_t(loop.size());
    uint32_t header[2];
    ASSERT_TRUE(SndParseAmpHeader(&data, &bytes, header));
    EXPECT_EQ(SndwMp3Samples(data, bytes) - (header[0] + header[1]) / 2, 30u * 44100);

    SndwPcm pcm = SndwChordLoop(44100, 1000, {{200}, {300}}, 0.5);
    ASSERT_EQ(pcm.channels, 2u);
    const std::vector<int16_t>& s = pcm.samples;
    // The step from the last sample to the first is no larger than steps inside the loop.
    for (size_t side = 0; side < 2; ++side) {
        int32_t inside = 0;
        for (size_t i = side; i + 2 < s.size(); i += 2)
            inside = std::max(inside, std::abs(s[i + 2] - s[i]));
        EXPECT_LE(std::abs(s[side] - s[s.size() - 2 + side]), inside) << side;
    }
}

// The profiles read back: five categories under their packed names, and three rooms in the
// order scripts name them.
TEST(SoundRealm, ProfilesReadBackThroughTheSoundSystem) {
    CTestScratch scratch;
    scratch.Write("categories.ini", SoundRealmContent(SOUND_REALM_CATEGORIES));
    scratch.Write("rooms.ini", SoundRealmContent(SOUND_REALM_ROOMS));
    SndLoadCategories(scratch.Path("categories.ini").c_str());
    struct Case {
        const char* name;
        uint32_t id, soundType, mode3d;
    };
    for (const Case c :
         {Case{"default", 0xD2FA8D3F, 1, 0}, Case{"music", 0x300A2B5B, 3, 0},
          Case{"ui", SndPackName("ui"), 2, 0}, Case{"ambient", SndPackName("ambient"), 1, 0},
          Case{"world", SndPackName("world"), 1, 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SndPackName(c.name), c.id);
        SndCategory* category = SndCategoryLookup(c.id);
        ASSERT_NE(category, nullptr);
        EXPECT_STREQ(category->GetName(), c.name);
        EXPECT_EQ(category->GetSoundType(), c.soundType);
        EXPECT_EQ(category->Get3DMode(), c.mode3d);
    }
    ASSERT_TRUE(SndLoadRooms(scratch.Path("rooms.ini").c_str()));
    EXPECT_EQ(SndRoomCount(), 3u);
    SndShutdown();
}

// Every script loads and names exactly the sound files of the realm that it lists as needed, so
// that a download of it brings them; the other files name nothing.
TEST(SoundRealm, ScriptsNameTheFilesTheyNeed) {
    std::set<uint32_t> ids;
    for (const SoundRealmFile& file : SoundRealmFiles())
        ids.insert(file.fileId);
    size_t scripts = 0;
    for (const SoundRealmFile& file : SoundRealmFiles()) {
        SCOPED_TRACE(file.fileId);
        const std::vector<uint8_t>& content = SoundRealmContent(file.fileId);
        ASSERT_FALSE(content.empty());
        std::vector<uint32_t> named;
        if (RiffGetType(uint32_t(content.size()), content.data()) == SND_SCRIPT_FILE_TYPE) {
            HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, uint32_t(content.size()), content.data());
            ASSERT_NE(riff, nullptr);
            char16_t path[3];
            BuildArchiveFilePath(file.fileId, path);
            HSndScriptCode code = SndScriptLoad(path, riff);
            HandleRelease(riff);
            ASSERT_NE(code, nullptr);
            for (const std::u16string& name : code->names)
                if (!name.empty())
                    named.push_back(ExtractArchiveFileId(name.c_str(), nullptr));
            scripts += !named.empty();
        }
        EXPECT_EQ(named, file.needs);
        for (uint32_t id : named)
            EXPECT_TRUE(ids.count(id)) << id;
    }
    EXPECT_EQ(scripts, 7u);
}

// Footsteps under the agent sounds' ids: a tile type's base plus the step's offset, 20 per
// ground type, the twelfth ground sharing the second's.
TEST(SoundRealm, FootstepsListEveryGroundStepAndFoot) {
    const auto steps = SoundRealmFootsteps();
    EXPECT_EQ(steps.size(), 220u);
    std::set<uint32_t> ids;
    for (const auto& [id, file] : steps)
        ids.insert(id);
    EXPECT_EQ(ids.size(), steps.size());
    for (uint32_t id : {0xD5197425u, 0xD5197425u + 0x8Au, 0x9F2F07C6u - 0xFFEu,
                        0x3634EAA8u + 0xCF0u, 0xE5AC3288u - 0x16BBu})
        EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

}   // namespace
