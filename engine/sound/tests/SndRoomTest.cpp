// Room effects and occlusion: the room profile, the blend of the rooms that scripted sounds name,
// and the occlusion of 3D sounds against the map's lines of sight (the map's double).
#include <bit>

#include "engine/map/Map.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/sound/SndScript.h"
#include "engine/sound/tests/SndTesting.h"
#include "tools/sndscript/SndScriptAsm.h"

namespace {

constexpr char16_t ROOMS[] =
    u"[cave]\r\nRoomEffect=-200\r\nDecayTime=4.0\r\nReverbPan=0.5,-0.5,0.25\r\n"
    u"[hall]\r\nRoomEffect=-600\r\nDecayTime=2.0\r\nReflections=5000\r\n";

struct SndRoom : SndFixture {
    void SetUp() override {
        SndFixture::SetUp();
        // The program hands the sound system the map's answers at start-up; so does the test.
        static const SndSightProcs s_map = {MapIsCreated, MapQueryLineOfSight};
        SndSetSightProcs(&s_map);
        std::vector<uint8_t> bytes = {0xff, 0xfe};
        for (const char16_t* c = ROOMS; *c; ++c)
            bytes.insert(bytes.end(), {uint8_t(*c), uint8_t(*c >> 8)});
        m_scratch.Write("rooms.ini", bytes);
        TestFilesRemove();
        EXPECT_TRUE(SndLoadRooms(m_scratch.Path("rooms.ini").c_str()));
        TestFilesInstall();
        AddTone();
        Start();
    }
    void TearDown() override {
        MapTestingReset();
        SndSetSightProcs(nullptr);
        SndFixture::TearDown();
    }
    // A scripted sound that names room `index` and waits.
    HSound PlayRoom(int32_t index, float volume) {
        CSndScriptAsm a;
        a.Call(SND_OP_ROOM, {index}).Call(SND_OP_WAIT, {60000});
        std::u16string path = u"Z:\\snd\\room" + std::u16string(1, char16_t(u'a' + m_files++));
        TestFilesAdd(path, a.File({}));
        HSound sound = SndPlay(path.c_str(), 0);
        SndSetSoundVolume(sound, volume);
        return sound;
    }
    int m_files = 0;
};

float BitsFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

TEST_F(SndRoom, OneRoomAtFullVolumeIsThatRoomAndTwoAtHalfAreTheirMean) {
    EXPECT_EQ(SndRoomCount(), 2u);
    HSound hall = PlayRoom(1, 1.0f);
    Frame(10);
    const SndRoomProps* room = SndRoomGetCurrent();
    EXPECT_EQ(int32_t(room->values[0]), -600);
    EXPECT_FLOAT_EQ(BitsFloat(room->values[4]), 2.0f);
    EXPECT_EQ(int32_t(room->values[7]), 1000);            // clamped
    EXPECT_FLOAT_EQ(BitsFloat(room->values[18]), 1.0f);   // the default pan
    SndStop(hall, 0);
    HandleRelease(hall);

    HSound cave = PlayRoom(0, 0.5f);
    hall = PlayRoom(1, 0.5f);
    Frame(10);
    // Half of each record above the minimum record, added to it.
    EXPECT_NEAR(int32_t(room->values[0]), -10000 + (9800 + 9400) / 2, 2);
    EXPECT_NEAR(BitsFloat(room->values[4]), 0.1f + (3.9f + 1.9f) / 2, 0.01f);
    EXPECT_NEAR(BitsFloat(room->values[18]), -1.0f + (1.5f + 2.0f) / 2, 0.01f);
    HandleRelease(cave);
    HandleRelease(hall);
}

TEST_F(SndRoom, ARoomIndexBeyondTheRecordsKeepsTheRoom) {
    HSound hall = PlayRoom(1, 1.0f);
    Frame(10);
    SndRoomProps before = *SndRoomGetCurrent();
    HSound bad = PlayRoom(5, 1.0f);
    SndStop(hall, 0);
    Frame(10);
    EXPECT_EQ(std::memcmp(SndRoomGetCurrent(), &before, sizeof(before)), 0);
    HandleRelease(hall);
    HandleRelease(bad);
}

TEST_F(SndRoom, ABlockedSoundAimsBelowHalfAndItsLevelMovesAtHalfAPerSecond) {
    MapTestingOpen();
    PathDoubleSetSight(true, 0.5f);
    SndSetRoomEffects(1);
    SndSetQuality(3);
    Vector3 listener = {0, 0, 120}, forward = {0, 1, 0};
    SndSetListener(&listener, &forward);
    Frame(10);
    Vector3 at = {300, 0, 0};
    SndOcclusion record;
    SndRoomInitOcclusion(&record);
    float target = 1.0f, next = 0;
    SndComputeOcclusion(&at, -300, &record, &target, &next);
    EXPECT_NEAR(target, 0.3995f, 0.0001f);
    EXPECT_EQ(int32_t(record.values[8]), SndVolumeToMb(target));
    EXPECT_EQ(int32_t(record.values[2]), -300);

    // Clear from now on: after the next test the level rises by 0.05 a 100 ms frame.
    PathDoubleSetSight(false);
    float level = target;
    int rising = 0;
    for (int i = 0; i < 25; ++i) {
        Frame(100);
        bool retested = target == 1.0f;
        SndComputeOcclusion(&at, -300, &record, &target, &next);
        float now = SndMbToVolume(int32_t(record.values[8]));
        if (target == 1.0f && level < 0.95f) {
            // The first rise may come with the test itself.
            EXPECT_NEAR(now - level, 0.05f, 0.003f) << i;
            ++rising;
        } else {
            EXPECT_FALSE(retested) << i;
            EXPECT_NEAR(now, level, 0.001f) << i;   // held until the next test, 1.5 to 2 s on
        }
        level = now;
    }
    EXPECT_GE(rising, 5);
    EXPECT_LE(rising, 11);
}

TEST_F(SndRoom, LowQualityTestsNoSightAndTheFaderCapsTheOcclusion) {
    MapTestingOpen();
    PathDoubleSetSight(true, 0.1f);
    SndSetRoomEffects(1);
    const struct {
        int32_t quality;
        float fade;
        int32_t occlusion;
    } cases[] = {{2, 1.0f, 0}, {4, 0.0f, -10000}, {2, 0.0f, -10000}};
    for (const auto& c : cases) {
        SndSetQuality(c.quality);
        SndRoomFade(c.fade, 0);
        Frame(10);
        Vector3 at = {600, 0, 0};
        SndOcclusion record;
        SndRoomInitOcclusion(&record);
        float target = 1.0f, next = 0;
        SndComputeOcclusion(&at, 0, &record, &target, &next);
        EXPECT_EQ(int32_t(record.values[8]), c.occlusion) << c.quality << " " << c.fade;
    }
    SndSetRoomEffects(0);
    Vector3 at = {600, 0, 0};
    SndOcclusion record;
    float target = 1.0f, next = 0;
    SndRoomInitOcclusion(&record);
    SndComputeOcclusion(&at, 0, &record, &target, &next);
    EXPECT_EQ(int32_t(record.values[2]), -10000);   // no room sends without room effects
}

}   // namespace
