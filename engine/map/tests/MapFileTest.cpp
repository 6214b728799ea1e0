// Map files: the chunk table, the Header, Map Parameters, Mission and Dependencies chunks, and
// the load, create, destroy and conversion walks over a map image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "base/services/Chunk.h"
#include "engine/map/props/Props.h"
#include "engine/map/MapLayers.h"
#include "engine/map/water/WaterInt.h"
#include "engine/map/path/PathInt.h"
#include "engine/map/pathengine/Pe.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "engine/map/tests/MapTestSupport.h"
#include "tools/map/MapChunkWriter.h"

namespace {

const char16_t* const MAP_NAME = u"Z:\\maps\\test.map";

class MapFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        MsProgressInit(&m_progress, nullptr, 0);
        StubTakeCalls();
    }
    void TearDown() override { MsProgressFree(&m_progress); }

    Map* Load(const std::vector<uint8_t>& file, const char16_t* name = MAP_NAME) {
        return MapLoad(MAP_TYPE_CLIENT, name, 0, uint32_t(file.size()), file.data(), &m_progress);
    }

    MsProgress m_progress;
    CTestLogLines m_log;
};

std::vector<uint8_t> ParamsBody(const MapWriterParams& params) {
    TArray<uint8_t> body;
    MapWriterParamsBody(params, &body);
    return std::vector<uint8_t>(body.begin(), body.end());
}

TEST_F(MapFileTest, EveryKindHasItsRow) {
    static const char* const names[] = {
        "Header",         "Editor (old)", "Terrain",   "Zones",       "Props",     "Obsolete (1)",
        "Water",          "Mission",      "Path",      "Environment", "Locations", "Obsolete (2)",
        "Map Parameters", "Editor",       "Collision", "Light",       "Shore",     "Sight",
        "Sound",          "CubeMap",      "VisData",   "Occluders",   "PathEngine"};
    for (uint32_t kind = 0; kind < MAP_CHUNK_KINDS; ++kind)
        EXPECT_STREQ(MapGetChunkInfo(kind).name, names[kind]);
    EXPECT_EQ(MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_CHUNK_TERRAIN),
              0x21000002u);
    EXPECT_DEATH(MapGetChunkInfo(MAP_CHUNK_KINDS), "ptr->id < arrsize\\(s_chunkInfo\\)");
}

// A Bloated map of only Header, Map Parameters and Mission gets every other member from its
// create, in the list's order, and loses them in reverse. (The terrain's own tests show its
// flat ground.)
TEST_F(MapFileTest, AbsentKindsAreCreatedAndDestroyedInOrder) {
    Map* map = Load(MapTestBasicFile(MAP_STAGE_BLOAT));
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->collision, nullptr);
    EXPECT_NE(map->locations, nullptr);
    EXPECT_NE(map->sound, nullptr);
    EXPECT_NE(map->zones, nullptr);
    EXPECT_NE(map->cubeMap, nullptr);
    EXPECT_NE(map->occluders, nullptr);
    ASSERT_NE(map->props, nullptr);
    EXPECT_EQ(PropsGetCount(map->props), 0u);
    ASSERT_NE(map->water, nullptr);
    EXPECT_EQ(WaterGetReflectQuality(map->water), 0u);   // the default water
    ASSERT_NE(map->shore, nullptr);
    EXPECT_NE(map->terrain, nullptr);
    EXPECT_NE(map->environment, nullptr);
    ASSERT_NE(map->path, nullptr);   // one start point at the origin
    EXPECT_EQ(map->path->staticData->startPoints.Count(), 1u);
    EXPECT_NE(map->sight, nullptr);
    ASSERT_NE(map->light, nullptr);
    EXPECT_EQ(MapLightGetCount(map->light), 0u);
    EXPECT_EQ(map->visData, nullptr);
    EXPECT_EQ(ModelGetMaterialMode(), 1u);   // format level 3
    EXPECT_EQ(map->mission.starts[0].Count(), 0u);
    ASSERT_NE(map->pathEngine, nullptr);
    EXPECT_FALSE(PeHasMesh(map->pathEngine));   // no outside path-finding library beside tests
    MapDestroy(map);
    EXPECT_EQ(ModelGetMaterialMode(), 0u);
}

TEST_F(MapFileTest, TheHeaderMustBeThereInTheCurrentVersion) {
    CMapWriter noHeader(MAP_STAGE_BLOAT);
    noHeader.AddParams(MapWriterCentred(2, 2));
    EXPECT_EQ(Load(noHeader.Bytes()), nullptr);
    EXPECT_EQ(
        MapTestLines(&m_log),
        (std::vector<std::string>{"Map 'Z:\\maps\\test.map' missing chunk 'Header Bloated Data'"}));

    CMapWriter version2(MAP_STAGE_BLOAT);
    MapTestBasic(&version2);
    uint8_t header[8];
    BytesPutLe32(header, MAP_HEADER_SIGNATURE);
    BytesPutLe32(header + 4, 2);
    version2.AddChunk(MAP_CHUNK_HEADER, MAP_CHUNK_TYPE_DATA, header, 8);
    char16_t path[3];
    BuildArchiveFilePath(0x8002, path);
    EXPECT_EQ(Load(version2.Bytes(), path), nullptr);
    EXPECT_EQ(MapTestLines(&m_log),
              (std::vector<std::string>{"Map incorrect header version (found 2, expected 3)",
                                        "Map '0x008002' corrupt chunk 'Header Bloated Data'"}));

    const uint8_t notAMap[] = {'f', 'f', 't', 'm', 2};
    EXPECT_EQ(Load(std::vector<uint8_t>(notAMap, notAMap + 5)), nullptr);
    EXPECT_TRUE(MapTestHas(MapTestLines(&m_log), "is not a valid riff type"));
}

TEST_F(MapFileTest, MapParametersFrameTheMap) {
    MapParams params;
    MapParamsCreate(&params, {9216.0f, 3072.0f});
    EXPECT_EQ(params.rect.x0, -3072.0f);
    EXPECT_EQ(params.rect.y0, 0.0f);
    EXPECT_EQ(params.rect.x1, 6144.0f);
    EXPECT_EQ(params.rect.y1, 3072.0f);
    EXPECT_EQ(params.flags, 0x3000020u);
    EXPECT_DEATH(MapParamsCreate(&params, {100.0f, 3072.0f}), "chunkDims.x \\* CHUNK_DIMS");

    MapWriterParams written = MapWriterCentred(2, 2);
    written.formatLevel = 0;
    written.words[0] = 0x1234;
    std::vector<uint8_t> body = ParamsBody(written);
    ModelSetMaterialMode(1);
    ASSERT_TRUE(MapParamsLoad(&params, u"\x100\x101", uint32_t(body.size()), body.data()));
    EXPECT_EQ(params.flags, 0x1000000u);   // level 0 reads as 1
    EXPECT_EQ(ModelGetMaterialMode(), 0u);
    MapParams other;
    ASSERT_TRUE(MapParamsLoad(&other, u"\x102\x101", uint32_t(body.size()), body.data()));
    EXPECT_NE(params.words[0], other.words[0]);   // the words belong to one name
    EXPECT_EQ(params.words[0] ^ other.words[0], StrHashI(u"\x100\x101") ^ StrHashI(u"\x102\x101"));

    written.formatLevel = 3;
    body = ParamsBody(written);
    ASSERT_TRUE(MapParamsLoad(&params, MAP_NAME, uint32_t(body.size()), body.data()));
    EXPECT_EQ(params.flags, 0x3000020u);
    EXPECT_FALSE(MapParamsLoad(&params, MAP_NAME, 16, body.data()));
    EXPECT_FALSE(MapParamsLoad(&params, MAP_NAME, 40, body.data()));
}

// A rectangle that is inverted, not finite or wider than 4096 cells is damaged data: the load
// reports the chunk as corrupt instead of building members over it.
TEST_F(MapFileTest, ARectangleNoTerrainCanCoverIsCorrupt) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RectF bad[] = {{3072, 0, -3072, 3072}, {0, 3072, 3072, 0},       {0, 0, inf, 3072},
                         {nan, 0, 3072, 3072},   {0, 0, 4097 * 96.0f, 96}, {0, -inf, 96, 96}};
    for (const RectF& rect : bad) {
        CMapWriter writer(MAP_STAGE_BLOAT);
        MapTestBasic(&writer);
        MapWriterParams params;
        params.rect = rect;
        writer.AddParams(params);
        EXPECT_EQ(Load(writer.Bytes()), nullptr) << rect.x0 << " " << rect.x1;
        EXPECT_TRUE(
            MapTestHas(MapTestLines(&m_log), "corrupt chunk 'Map Parameters Bloated Data'"));
    }
    CMapWriter widest(MAP_STAGE_BLOAT);
    MapTestBasic(&widest);
    MapWriterParams params;
    params.rect = {0, 0, 4096 * 96.0f, 96};
    widest.AddParams(params);
    Map* map = Load(widest.Bytes());
    ASSERT_NE(map, nullptr);
    MapDestroy(map);
}

// Map Parameters have a create: a map without them loads over the empty rectangle.
TEST_F(MapFileTest, AMapWithoutParametersHasTheEmptyRectangle) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    writer.AddHeader();
    writer.AddMission(MapWriterMission());
    StubTakeCalls();
    Map* map = Load(writer.Bytes());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->params.rect.x0, 0.0f);
    EXPECT_EQ(map->params.rect.y0, 0.0f);
    EXPECT_EQ(map->params.rect.x1, 0.0f);
    EXPECT_EQ(map->params.rect.y1, 0.0f);
    EXPECT_EQ(map->params.flags, 0x3000020u);
    EXPECT_NE(map->terrain, nullptr);
    MapDestroy(map);
}

TEST_F(MapFileTest, MissionStartListsShrinkWhenDamaged) {
    MapWriterMission written;
    written.eye = {1, 2, 3};
    written.target = {4, 5, 6};
    written.starts[0] = {{100, -200, 127, 7}, {5, 6, -127, 8}};
    written.rawStarts = {{1.5f, 2.5f}};
    TArray<uint8_t> body;
    MapWriterMissionBody(written, &body);
    MapMission mission;
    ASSERT_TRUE(MapMissionLoad(&mission, body.Count(), body.Ptr()));
    EXPECT_EQ(mission.eye.z, 3.0f);
    EXPECT_EQ(mission.target.x, 4.0f);
    ASSERT_EQ(mission.starts[0].Count(), 2u);
    EXPECT_EQ(mission.starts[0][0].y, -200.0f);
    EXPECT_FLOAT_EQ(mission.starts[0][0].angle, 3.1415927f);
    EXPECT_EQ(mission.starts[0][1].value, 8u);
    EXPECT_EQ(mission.starts[1].Count(), 0u);
    ASSERT_EQ(mission.starts[2].Count(), 1u);
    EXPECT_EQ(mission.starts[2][0].y, 2.5f);
    // Cut inside list 0: the list adds nothing, the camera still loads.
    ASSERT_TRUE(MapMissionLoad(&mission, 5 + 24 + 2 + 13, body.Ptr()));
    EXPECT_EQ(mission.starts[0].Count(), 0u);
    EXPECT_FALSE(MapMissionLoad(&mission, 5 + 23, body.Ptr()));
    MapMissionCreate(&mission);
    EXPECT_EQ(mission.starts[2].Count(), 1u);
    EXPECT_EQ(mission.eye.z, -7000.0f);
    MapMissionFree(&mission);
}

std::vector<uint8_t> PathBody(uint32_t signature, uint8_t version, const std::u16string& names) {
    std::vector<uint8_t> body(5);
    BytesPutLe32(body.data(), signature);
    body[4] = version;
    const auto* bytes = reinterpret_cast<const uint8_t*>(names.data());
    body.insert(body.end(), bytes, bytes + names.size() * 2);
    return body;
}

TEST_F(MapFileTest, DependenciesReadNamesUpToTheEnd) {
    struct Case {
        std::vector<uint8_t> body;
        bool ok;
        std::u16string names;   // what is appended
        const char* line;       // the one log line, or null
    };
    const std::u16string longName(260, u'a');
    const Case cases[] = {
        {PathBody(MAP_PATH_SIGNATURE, 1, u""), true, u"", nullptr},
        {PathBody(MAP_PATH_SIGNATURE, 1, std::u16string(1, u'\0')), false, u"",
         "MapPath: Invalid filename ''"},
        {PathBody(MAP_PATH_SIGNATURE, 1, std::u16string(u"ab\0cd", 5)), true,
         std::u16string(u"ab\0", 3), nullptr},
        {PathBody(MAP_PATH_SIGNATURE_OLD, 1, std::u16string(u"x\0", 2)), true,
         std::u16string(u"x\0", 2), nullptr},
        {PathBody(MAP_PATH_SIGNATURE, 1, std::u16string(u"ok\0", 3) + longName + u'\0'), false, u"",
         nullptr},
        {PathBody(0x12345678, 1, u""), false, u"",
         "MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {PathBody(MAP_PATH_SIGNATURE, 2, u""), false, u"",
         "MapPath: Invalid version (found 2, expected 1)"},
        {std::vector<uint8_t>(4, 0), false, u"", "MapPath: Invalid size"},
    };
    for (const Case& c : cases) {
        TArray<char16_t> names;
        names.Add(u'k');   // what the caller had keeps
        EXPECT_EQ(MapPath(uint32_t(c.body.size()), c.body.data(), &names), c.ok);
        EXPECT_EQ(std::u16string(names.Ptr() + 1, names.Count() - 1), c.names);
        std::vector<std::string> lines = MapTestLines(&m_log);
        if (c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        }
    }
    // The long name is logged as it stands, an archive name by its id.
    uint32_t length;
    EXPECT_FALSE(MapPathValidateName(longName.c_str(), &length));
    EXPECT_EQ(length, 260u);
    EXPECT_EQ(MapTestLines(&m_log), std::vector<std::string>{"MapPath: Invalid filename '" +
                                                             std::string(260, 'a') + "'"});

    std::u16string list = std::u16string(u"\x100\x101\0tex\0", 8) + u'\0';
    TArray<uint8_t> written;
    MapPathWrite(list.c_str(), &written);
    EXPECT_EQ(BytesGetLe32(written.Ptr()), MAP_PATH_SIGNATURE);
    TArray<char16_t> read;
    ASSERT_TRUE(MapPath(written.Count(), written.Ptr(), &read));
    EXPECT_EQ(std::u16string(read.Ptr(), read.Count()), list.substr(0, 7));
    EXPECT_DEATH(MapPathWrite(longName.c_str(), &written), "pathValid");
}

// A load whose ninth kind (Water) fails undoes the eight before it, in reverse: of those with a
// member, Terrain (which the terrain's tests watch), CubeMap, Collision, Zones and Props (of
// which the stand-ins record theirs).
TEST_F(MapFileTest, AFailedKindDestroysTheKindsBeforeIt) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    MapTestBasic(&writer);
    const uint8_t refused[] = {1, 2, 3, 4, 5};
    writer.AddChunk(MAP_CHUNK_WATER, MAP_CHUNK_TYPE_DEPENDENCIES, refused, sizeof(refused));
    static std::vector<float> s_reports;
    s_reports.clear();
    MsProgressInit(
        &m_progress, [](uint32_t, uintptr_t, float value) { s_reports.push_back(value); }, 0);
    StubTakeCalls();
    EXPECT_EQ(Load(writer.Bytes()), nullptr);
    EXPECT_TRUE(MapTestHas(MapTestLines(&m_log), "corrupt chunk 'Water Bloated Dependencies'"));
    EXPECT_EQ(s_reports.size(), 8u);   // one per kind that loaded
    EXPECT_EQ(m_progress.m_tasks.Count(), 1u);
}

TEST_F(MapFileTest, EachKindReportsProgressOnce) {
    static std::vector<float> s_reports;
    s_reports.clear();
    MsProgressInit(
        &m_progress, [](uint32_t, uintptr_t, float value) { s_reports.push_back(value); }, 0);
    MsProgressBeginTask(&m_progress, 0.5f);
    Map* map = Load(MapTestBasicFile(MAP_STAGE_BLOAT));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(s_reports.size(), 19u);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_NEAR(s_reports[i], 0.5f * float(i + 1) / 19.0f, 1e-6f);
    MapDestroy(map);
}

// A kind with names but no body loads with a null body and its names.
TEST_F(MapFileTest, AKindWithOnlyNamesLoadsWithANullBody) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    MapTestBasic(&writer);
    writer.AddDependencies(MAP_CHUNK_WATER, {u"water.dds"});
    Map* map = Load(writer.Bytes());
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->water, nullptr);
    EXPECT_EQ(WaterGetReflectQuality(map->water), 1u);   // no body: high quality
    EXPECT_EQ(map->water->noiseNames[0], u"water.dds");
    MapDestroy(map);
}

// The terrain takes a dependency list always: a Terrain chunk without one reaches it with the
// empty list, where a null list would end the program.
TEST_F(MapFileTest, ATerrainWithoutDependenciesGetsTheEmptyList) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    MapTestBasic(&writer);
    const uint8_t terrain[] = {1, 2, 3};
    writer.AddChunk(MAP_CHUNK_TERRAIN, MAP_CHUNK_TYPE_DATA, terrain, sizeof(terrain));
    if (Map* map = Load(writer.Bytes()))   // whether the terrain takes these bytes is its own say
        MapDestroy(map);
}

// No outside path-finding library ships: a map that carries its mesh opens all the same, and
// answers from its own path maps.
TEST_F(MapFileTest, AMapWithTheOutsideLibrarysMeshOpensWithoutTheLibrary) {
    CMapWriter writer(MAP_STAGE_BLOAT);
    MapTestBasic(&writer);
    const char mesh[] = "mesh";
    writer.AddChunk(MAP_CHUNK_PATHENGINE, MAP_CHUNK_TYPE_DATA, mesh, sizeof(mesh));
    Map* map = Load(writer.Bytes());
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->pathEngine, nullptr);
    EXPECT_FALSE(PeHasMesh(map->pathEngine));
    MapDestroy(map);
}

TEST_F(MapFileTest, AConversionBloatsEveryKindItCarries) {
    CMapWriter writer(MAP_STAGE_STRIP);
    MapTestBasic(&writer);
    TArray<uint8_t> collision;
    MapWriterCollisionBody({{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}}}, &collision);
    writer.AddChunk(MAP_CHUNK_COLLISION, MAP_CHUNK_TYPE_DATA, collision.Ptr(), collision.Count());
    writer.AddDependencies(MAP_CHUNK_WATER, {u"a", u"b"});
    std::vector<uint8_t> stripped = writer.Bytes();
    StubTakeCalls();
    TArray<uint8_t> output;
    ASSERT_TRUE(MapConvertStage(MAP_NAME, uint32_t(stripped.size()), stripped.data(),
                                MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &m_progress, &output, nullptr,
                                0));
    HRiff riff = RiffOpen(0, output.Count(), output.Ptr());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetFileType(riff), MAP_CONTAINER_CLIENT);
    uint32_t bytes;
    const void* body = RiffChunkLock(
        riff, MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_COLLISION), &bytes);
    ASSERT_EQ(bytes, collision.Count());
    EXPECT_EQ(memcmp(body, collision.Ptr(), bytes), 0);
    TArray<char16_t> names;
    const void* deps = RiffChunkLock(
        riff, MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_CHUNK_WATER), &bytes);
    ASSERT_TRUE(deps && MapPath(bytes, deps, &names));
    EXPECT_EQ(std::u16string(names.Ptr(), names.Count()), std::u16string(u"a\0b\0", 4));
    EXPECT_EQ(RiffChunkLock(
                  riff, MapChunkId(MAP_STAGE_STRIP, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_HEADER), &bytes),
              nullptr);
    HandleRelease(riff);

    Map* map = Load(std::vector<uint8_t>(output.begin(), output.end()));
    ASSERT_NE(map, nullptr);
    MapDestroy(map);
}

// The collision outlines are read only to bloat a map: a damaged body fails the conversion and
// leaves the load of a Bloated map alone.
TEST_F(MapFileTest, ADamagedCollisionBodyFailsOnlyTheConversion) {
    const uint8_t damaged[] = {9, 8, 7, 6};
    for (uint32_t stage : {MAP_STAGE_STRIP, MAP_STAGE_BLOAT}) {
        CMapWriter writer(stage);
        MapTestBasic(&writer);
        writer.AddChunk(MAP_CHUNK_COLLISION, MAP_CHUNK_TYPE_DATA, damaged, sizeof(damaged));
        const std::vector<uint8_t> file = writer.Bytes();
        if (stage == MAP_STAGE_BLOAT) {
            Map* map = Load(file);
            ASSERT_NE(map, nullptr);
            MapDestroy(map);
            continue;
        }
        TArray<uint8_t> output;
        EXPECT_FALSE(MapConvertStage(MAP_NAME, uint32_t(file.size()), file.data(), MAP_TYPE_CLIENT,
                                     MAP_STAGE_BLOAT, &m_progress, &output, nullptr, 0));
        EXPECT_TRUE(MapTestHas(MapTestLines(&m_log), "corrupt chunk 'Collision Stripped Data'"));
    }
}

// The path maps a conversion builds go round the collision outlines; the map writer's checksum
// counts them, so that the client's build matches it with and without outlines.
TEST_F(MapFileTest, ThePathBloatBuildsOverTheCollisionOutlines) {
    MapWriterMission mission;
    mission.starts[0] = {{0, 0, 0, 0}};
    MapWriterSmallChunks small;
    small.outlines = {{{-1000, -500, 0}, {1000, -500, 1}, {1000, 500, 0}, {-1000, 500, 2}}};
    std::vector<std::vector<uint8_t>> paths;
    for (const MapWriterSmallChunks* chunks :
         {&small, static_cast<MapWriterSmallChunks*>(nullptr)}) {
        const std::vector<uint8_t> file = MapWriteGenerated(
            38, 2, 2, mission, {u"a", u"b", u"c", u"d"}, nullptr, nullptr, chunks);
        ASSERT_FALSE(file.empty());
        TArray<uint8_t> output;
        ASSERT_TRUE(MapConvertStage(MAP_NAME, uint32_t(file.size()), file.data(), MAP_TYPE_CLIENT,
                                    MAP_STAGE_BLOAT, &m_progress, &output, nullptr, 0));
        HRiff riff = RiffOpen(0, output.Count(), output.Ptr());
        ASSERT_NE(riff, nullptr);
        uint32_t bytes;
        const auto* body = static_cast<const uint8_t*>(RiffChunkLock(
            riff, MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_PATH), &bytes));
        ASSERT_NE(body, nullptr);
        paths.emplace_back(body, body + bytes);
        HandleRelease(riff);
        ModelSetMaterialMode(1);
        Map* map = Load(std::vector<uint8_t>(output.begin(), output.end()));
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(PathChecksumMatches(map->path));
        // Generated maps light models at full strength: they load below level 3, in material
        // mode 0, and their ground cover takes the first material variant.
        EXPECT_EQ(map->params.flags >> MAP_FORMAT_LEVEL_SHIFT, MAP_WRITER_GENERATED_LEVEL);
        EXPECT_EQ(map->params.flags & MAP_PARAMS_FLAG_LEVEL3, 0u);
        EXPECT_EQ(ModelGetMaterialMode(), 0u);
        MapDestroy(map);
    }
    EXPECT_NE(paths[0], paths[1]);
}

TEST_F(MapFileTest, AConversionStopsAtAMissingHeader) {
    CMapWriter writer(MAP_STAGE_STRIP);
    writer.AddParams(MapWriterCentred(2, 2));
    std::vector<uint8_t> stripped = writer.Bytes();
    TArray<uint8_t> output;
    EXPECT_FALSE(MapConvertStage(MAP_NAME, uint32_t(stripped.size()), stripped.data(),
                                 MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &m_progress, &output, nullptr,
                                 0));
    EXPECT_EQ(output.Count(), 0u);
    EXPECT_TRUE(MapTestHas(MapTestLines(&m_log), "missing chunk 'Header Stripped Data'"));
}

// A chunk id that an image repeats is one chunk (the later body), counted once in the size the
// conversion writes.
TEST_F(MapFileTest, ARepeatedChunkIdIsOneChunk) {
    std::vector<uint8_t> file = MapTestBasicFile(MAP_STAGE_STRIP);
    uint8_t chunk[16];
    BytesPutLe32(chunk, MapChunkId(MAP_STAGE_STRIP, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_HEADER));
    BytesPutLe32(chunk + 4, 8);
    BytesPutLe32(chunk + 8, MAP_HEADER_SIGNATURE);
    BytesPutLe32(chunk + 12, MAP_HEADER_VERSION);
    file.insert(file.end(), chunk, chunk + 16);
    TArray<uint8_t> output;
    ASSERT_TRUE(MapConvertStage(MAP_NAME, uint32_t(file.size()), file.data(), MAP_TYPE_CLIENT,
                                MAP_STAGE_BLOAT, &m_progress, &output, nullptr, 0));
    EXPECT_EQ(output.Count(), file.size() - 16);
    Map* map = Load(std::vector<uint8_t>(output.begin(), output.end()));
    ASSERT_NE(map, nullptr);
    MapDestroy(map);
}

}   // namespace

namespace {

TEST(MapCoverage, ScalesAMaskOntoASquarePowerOfTwoImage) {
    MapDims dims = MapCoverageImageDims({300, 200});
    EXPECT_EQ(dims.x, 512u);
    EXPECT_EQ(dims.y, 512u);
    // Same size: covered cells red, others black.
    const uint8_t same[4] = {0, 1, 9, 0};
    uint16_t image[4];
    MapScaleCoverage(image, {2, 2}, same, {2, 2});
    EXPECT_EQ(std::vector<uint16_t>(image, image + 4),
              (std::vector<uint16_t>{0, 0x7800, 0x7800, 0}));
    // A 3 x 1 mask on 4 x 4: pixel 1 covers a quarter of cell 0 and half of cell 1.
    const uint8_t row[3] = {255, 0, 255};
    uint16_t wide[16];
    MapScaleCoverage(wide, {4, 4}, row, {3, 1});
    EXPECT_EQ(wide[0], 0x7800);                                   // all of cell 0
    EXPECT_EQ(wide[1], uint16_t(((85 * 15 + 128) >> 8) << 11));   // 1/3 covered: mean 85
    EXPECT_EQ(wide[2], wide[1]);
    EXPECT_EQ(wide[3], 0x7800);
    EXPECT_EQ(wide[12], wide[0]);   // one row of cells fills every row
    EXPECT_DEATH(MapScaleCoverage(wide, {2, 2}, row, {3, 1}), "dstDims.x >= srcDims.x");
    EXPECT_DEATH(MapScaleCoverage(wide, {3, 4}, row, {3, 1}), "MathIsPow2");
}

}   // namespace
