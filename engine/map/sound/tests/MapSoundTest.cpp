// Map sounds on the sound system over the mixer's capture output: the chunk, the blend and the
// exclusive mixers, and the loudness the listener hears.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/sound/MapSound.h"
#include "engine/map/tests/MapChunkDamage.h"
#include "engine/sound/tests/SndTesting.h"
#include "tools/map/MapChunkWriter.h"
#include "tools/map/MapWriter.h"

namespace {

// The Dependencies list of the tests' chunks: sound files 0 to 5.
const std::u16string NAMES = std::u16string(
    u"Z:\\snd\\s0.wav\0Z:\\snd\\s1.wav\0Z:\\snd\\s2.wav\0"
    u"Z:\\snd\\s3.wav\0Z:\\snd\\s4.wav\0Z:\\snd\\s5.wav\0",
    84);

struct MapSoundTest : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        for (int i = 0; i < 6; ++i)
            AddWave(Name(i), 1, 44100, SndTestSine(44100, 44100, 441.0 + 50 * i));
        Start();
    }
    void TearDown() override {
        if (m_sound)
            MapSoundDestroy(m_sound);
        SndFixture::TearDown();
    }
    static std::u16string Name(int index) {
        return u"Z:\\snd\\s" + std::u16string(1, char16_t(u'0' + index)) + u".wav";
    }
    static MapSound* Import(const MapWriterSounds& sounds) {
        TArray<uint8_t> body;
        MapWriterSoundBody(sounds, &body);
        return MapSoundImport(body.Count(), body.Ptr(), NAMES.c_str());
    }
    void Use(const MapWriterSounds& sounds) {
        m_sound = Import(sounds);
        ASSERT_NE(m_sound, nullptr);
    }
    std::vector<MapSoundVoice> Voices(uint32_t mixer) const {
        std::vector<MapSoundVoice> voices(8);
        voices.resize(MapSoundGetVoices(m_sound, mixer, voices.data(), 8));
        return voices;
    }
    // The names of a mixer's voices, in its order.
    std::vector<std::u16string> Playing(uint32_t mixer) const {
        std::vector<std::u16string> names;
        for (const MapSoundVoice& voice : Voices(mixer))
            names.push_back(voice.playing ? voice.name : u"(failed)");
        return names;
    }
    void At(float x, float y) { MapSoundUpdate(m_sound, {x, y, 0}); }
    MapSound* m_sound = nullptr;
};

// A source at the origin: inner 100, middle 200, outer 300.
MapWriterSoundSource Source(uint16_t first, uint16_t second, int32_t x = 0, int32_t y = 0,
                            uint32_t inner = 100, uint32_t middle = 200, uint32_t outer = 300) {
    return {first, second, x, y, inner, middle, outer};
}

// The first sound is whole on the inner radius and falls linearly in squared distance to the
// outer one; the channel gets what the mixer hands the sound system.
TEST_F(MapSoundTest, TheFirstSoundFallsOffInSquaredDistance) {
    Use({.sources = {Source(0, MAP_WRITER_NO_SOUND)}});
    const float halfway = std::sqrt((100.0f * 100.0f + 300.0f * 300.0f) / 2);
    const struct { float x, volume; } cases[] = {{0, 1}, {100, 1}, {halfway, 0.5f}, {300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        FkTestTakeCalls();
        At(c.x, 0);
        const std::vector<MapSoundVoice> voices = Voices(MAP_SOUND_BLEND);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_NEAR(voices[0].volume, c.volume, 1e-5);
        EXPECT_TRUE(voices[0].playing);
    }
    At(300.5f, 0);   // out of reach: faded out
    EXPECT_TRUE(Voices(MAP_SOUND_BLEND).empty());
}

// Of five sources in reach four play, scaled together when they add up past 1.
TEST_F(MapSoundTest, FiveSourcesPlayFourScaledByTheirTotal) {
    MapWriterSounds sounds;
    for (uint16_t i = 0; i < 5; ++i)
        sounds.sources.push_back(Source(i, MAP_WRITER_NO_SOUND));
    Use(sounds);
    FkTestTakeCalls();
    At(0, 0);
    ASSERT_EQ(Voices(MAP_SOUND_BLEND).size(), 4u);
    std::vector<std::string> plays, volumes;
    for (const std::string& call : FkTestTakeCalls()) {
        if (call.rfind("SystemPlaySound", 0) == 0)
            plays.push_back(call);
        else if (call.rfind("ChannelSetVolume", 0) == 0)
            volumes.push_back(call);
    }
    EXPECT_EQ(plays.size(), 4u);
    // Each started whole, then set to a quarter of the total of 4 (through millibels).
    ASSERT_EQ(volumes.size(), 8u);
    for (uint32_t i = 4; i < 8; ++i)
        EXPECT_NEAR(std::stod(volumes[i].substr(17)), 0.25, 1e-3) << volumes[i];
}

// The four that stay are the loudest of the frame, also when a source that left the reach goes
// in the same update.
TEST_F(MapSoundTest, TheLoudestFourStayWhenAnotherSourceGoes) {
    MapWriterSounds sounds;
    const uint32_t inner[] = {100, 150, 200, 250, 290};   // louder as the inner radius grows
    for (uint16_t i = 0; i < 5; ++i)
        sounds.sources.push_back(Source(i, MAP_WRITER_NO_SOUND, 0, 0, inner[i], 400, 400));
    sounds.sources.push_back(Source(5, MAP_WRITER_NO_SOUND, 10000, 0));
    Use(sounds);
    At(10000, 0);
    EXPECT_EQ(Playing(MAP_SOUND_BLEND), std::vector<std::u16string>{Name(5)});
    At(300, 0);
    EXPECT_EQ(Playing(MAP_SOUND_BLEND),
              (std::vector<std::u16string>{Name(4), Name(3), Name(2), Name(1)}));
}

// The first default fills the blend up to a whole while the sources sum below 1.
TEST_F(MapSoundTest, TheFirstDefaultTopsTheBlendUp) {
    Use({.firstDefault = 4, .sources = {Source(0, MAP_WRITER_NO_SOUND)}});
    At(std::sqrt((100.0f * 100.0f + 300.0f * 300.0f) / 2), 0);
    const std::vector<MapSoundVoice> voices = Voices(MAP_SOUND_BLEND);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].key + voices[1].key, -1);   // the source and the default
    EXPECT_NEAR(voices[0].volume + voices[1].volume, 1.0f, 1e-5);
    At(0, 0);
    EXPECT_EQ(Playing(MAP_SOUND_BLEND), std::vector<std::u16string>{Name(0)});
}

TEST_F(MapSoundTest, WithoutSourcesTheDefaultsPlayWhole) {
    Use({.firstDefault = 4, .secondDefault = 5, .sources = {}});
    At(0, 0);
    const std::vector<MapSoundVoice> blend = Voices(MAP_SOUND_BLEND),
                                     exclusive = Voices(MAP_SOUND_EXCLUSIVE);
    ASSERT_EQ(blend.size(), 1u);
    EXPECT_EQ(std::u16string(blend[0].name), Name(4));
    EXPECT_EQ(blend[0].volume, 1.0f);
    EXPECT_EQ(blend[0].key, -1);
    ASSERT_EQ(exclusive.size(), 1u);
    EXPECT_EQ(std::u16string(exclusive[0].name), Name(5));
    EXPECT_EQ(exclusive[0].volume, 1.0f);
}

// The exclusive mixer plays the best source's second sound: a nearer zone beats a nearer
// source; past the middle radius the second default takes over, both silent on it.
TEST_F(MapSoundTest, TheExclusiveMixerPlaysTheBestZonesSecondSound) {
    Use({.secondDefault = 5,
         .sources = {Source(MAP_WRITER_NO_SOUND, 1, 0, 0, 100, 1000, 2000),
                     Source(MAP_WRITER_NO_SOUND, 2, 60, 0, 10, 500, 600)}});
    At(90, 0);   // inside the first's inner radius, nearer the second, in its middle zone
    std::vector<MapSoundVoice> voices = Voices(MAP_SOUND_EXCLUSIVE);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(std::u16string(voices[0].name), Name(1));
    EXPECT_EQ(voices[0].volume, 1.0f);

    At(1000, 0);   // the first's middle radius (the second is out of reach)
    voices = Voices(MAP_SOUND_EXCLUSIVE);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(std::u16string(voices[0].name), Name(1));
    EXPECT_EQ(voices[0].volume, 0.0f);

    At(std::sqrt((1000.0f * 1000.0f + 2000.0f * 2000.0f) / 2), 0);
    voices = Voices(MAP_SOUND_EXCLUSIVE);
    ASSERT_EQ(voices.size(), 1u);   // the source's own sound went
    EXPECT_EQ(std::u16string(voices[0].name), Name(5));
    EXPECT_NEAR(voices[0].volume, 0.5f, 1e-5);
}

// Radii out of order or an inner radius of 0 drop the source; equal radii keep it, whole
// inside.
TEST_F(MapSoundTest, SourcesWithUnorderedRadiiAreDropped) {
    Use({.sources = {Source(0, MAP_WRITER_NO_SOUND, 0, 0, 10, 30, 20),
                     Source(1, MAP_WRITER_NO_SOUND, 0, 0, 0, 30, 40),
                     Source(2, MAP_WRITER_NO_SOUND, 0, 0, 50, 50, 50)}});
    At(50, 0);
    const std::vector<MapSoundVoice> voices = Voices(MAP_SOUND_BLEND);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(std::u16string(voices[0].name), Name(2));
    EXPECT_EQ(voices[0].volume, 1.0f);
}

// A cinematic switches the exclusive mixer off, which fades its sound out over 500 ms and
// ignores the frames until the cinematic ends; then it starts the sound anew.
TEST_F(MapSoundTest, ACinematicFadesTheExclusiveMixerOut) {
    ASSERT_TRUE(MapOpen(u"(null)", 0, nullptr, 0));
    Map* map = MapGetCurrent();
    MapSoundDestroy(map->sound);
    map->sound = Import({.sources = {Source(MAP_WRITER_NO_SOUND, 1)}});
    ASSERT_NE(map->sound, nullptr);
    m_sound = map->sound;
    At(0, 0);
    Frame(20);
    ASSERT_EQ(Playing(MAP_SOUND_EXCLUSIVE), std::vector<std::u16string>{Name(1)});
    MapCinematicBegin();
    At(0, 0);   // ignored while off
    EXPECT_TRUE(Voices(MAP_SOUND_EXCLUSIVE).empty());
    MixCaptureTake();
    Frame(400);
    EXPECT_GT(SndTestPeak(MixCaptureTake(), 0), 0);
    Frame(150);
    MixCaptureTake();
    Frame(20);
    EXPECT_EQ(SndTestPeak(MixCaptureTake(), 0), 0);
    MapCinematicEnd();
    At(0, 0);
    EXPECT_EQ(Playing(MAP_SOUND_EXCLUSIVE), std::vector<std::u16string>{Name(1)});
    m_sound = nullptr;   // the map's own
    MapClose();
}

// A map's Sound chunk as the map loads it: walking towards its stream (a tone of a second), the
// listener hears it grow louder, each step as loud as the fall-off from the outer to the inner
// radius has it.
TEST_F(MapSoundTest, WalkingToTheStreamItGrowsLouder) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    writer.AddHeader();
    writer.AddParams(MapWriterCentred(2, 2));
    writer.AddMission(MapWriterMission());
    TArray<uint8_t> body;
    MapWriterSoundBody({.sources = {Source(0, MAP_WRITER_NO_SOUND, 0, 2400, 400, 1200, 2800)}},
                       &body);
    writer.AddChunk(MAP_CHUNK_SOUND, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    writer.AddDependencies(MAP_CHUNK_SOUND, {Name(0)});
    const std::vector<uint8_t> file = writer.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Map* map = MapLoad(MAP_TYPE_CLIENT, u"Z:\\maps\\stream.map", 0, uint32_t(file.size()),
                       file.data(), &progress);
    MsProgressFree(&progress);
    ASSERT_NE(map, nullptr);

    std::vector<double> heard, computed;
    for (float y = 0; y <= 2000; y += 400) {
        MapSoundUpdate(map->sound, {0, y, 0});
        Frame(60);   // the new loudness reaches the output
        MixCaptureTake();
        Frame(40);
        heard.push_back(SndTestPeak(MixCaptureTake(), 0));
        const double d = (2400 - y) * (2400 - y);
        computed.push_back((2800.0 * 2800.0 - d) / (2800.0 * 2800.0 - 400.0 * 400.0));
    }
    MapDestroy(map);
    ASSERT_GT(heard.back(), 1000);
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        if (i) {
            EXPECT_GT(heard[i], heard[i - 1]);
        }
        EXPECT_NEAR(heard[i] / heard.back(), computed[i], 0.02);
    }
}

TEST_F(MapSoundTest, DamagedChunksAreRefused) {
    TArray<uint8_t> good;
    MapWriterSoundBody({.firstDefault = 0, .sources = {Source(1, 2)}}, &good);
    const MapChunkDamage cases[] = {
        {"a wrong signature", 0, 0},
        {"version 3", 4, 3},
        {"a wrong tag", 8, 1},
        {"a default name past the list", 9, 6},
        {"a source's name past the list", 16, 6},
        {"a short record", 20, -1},
        {"a wrong end tag", good.Count() - 1, 254},
        {"no end record", good.Count() - 1, -1},
    };
    for (const MapChunkDamage& c : cases) {
        SCOPED_TRACE(c.what);
        const TArray<uint8_t> body = MapChunkDamaged(good, c);
        EXPECT_EQ(MapSoundImport(body.Count(), body.Ptr(), NAMES.c_str()), nullptr);
    }
    MapSound* sound = MapSoundImport(good.Count(), good.Ptr(), NAMES.c_str());
    ASSERT_NE(sound, nullptr);
    MapSoundDestroy(sound);
}

}   // namespace
