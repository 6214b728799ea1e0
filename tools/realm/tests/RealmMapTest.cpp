// The realm's map as the client takes it: bloated by the download hook's call into its own
// stream, then opened by its pseudo path without any failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/Testing.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/environment/Env.h"
#include "engine/map/path/Path.h"
#include "engine/event/Event.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/shore/Shore.h"
#include "engine/map/water/WaterInt.h"
#include "engine/gr/img/GrImage.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FileCli.h"
#include "net/filecli/srv/FcServer.h"
#include "qv/download/DnBloat.h"
#include "qv/const/Const.h"
#include "tools/map/MapWriter.h"
#include "tools/map/TrnGenerate.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmWater.h"

namespace {

// The log without the lines of the props' and the ground cover's models, which these tests do
// not serve: the bloat stands such props without outlines, the sight build without hulls, and the
// ground cover grows as white quads.
std::vector<std::u16string> WithoutPropModels(std::vector<std::u16string> lines) {
    std::erase_if(lines, [](const std::u16string& line) {
        return line.rfind(u"Prop FileExists: 000682", 0) == 0 ||
               line.rfind(u"Model: collision data for model file '0x0682", 0) == 0 ||
               line.rfind(u"Model: file '0x0682", 0) == 0;
    });
    return lines;
}

// The current map is the realm's: its rectangle, start points, a light by each start point, the
// ridge's visibility data, the generated ground as the client decodes it, and the path maps this
// client built from it, whose checksum is the one the map carries.
void ExpectRealmMap() {
    RectF rect = MapGetRect();
    EXPECT_EQ(rect.x0, -12288.0f);
    EXPECT_EQ(rect.y1, 12288.0f);
    EXPECT_EQ(MapGetStartPointCount(0), 3u);
    EXPECT_EQ(MapLightGetCount(MapGetCurrent()->light), 3u);
    EXPECT_NE(MapGetCurrent()->visData, nullptr);
    TArray<uint8_t> body;
    TArray<float> written;
    ASSERT_TRUE(
        TrnWriteGenerated(REALM_MAP_SEED, REALM_MAP_CELLS, REALM_MAP_CELLS, &body, &written));
    ASSERT_NE(MapGetCurrent()->terrain, nullptr);
    uint32_t dimsX = 0, dimsY = 0;
    TArray<float> heights;
    TrnMapCopyHeights(MapGetCurrent()->terrain, &dimsX, &dimsY, &heights);
    EXPECT_EQ(dimsX, REALM_MAP_CELLS);
    EXPECT_EQ(dimsY, REALM_MAP_CELLS);
    ASSERT_EQ(heights.Count(), written.Count());
    EXPECT_TRUE(std::equal(heights.Ptr(), heights.Ptr() + heights.Count(), written.Ptr()));
    auto [lowest, highest] = std::minmax_element(heights.Ptr(), heights.Ptr() + heights.Count());
    EXPECT_GT(*lowest, -1900.0f);   // z grows downwards
    EXPECT_LT(*highest, 0.0f);
    EXPECT_LT(*lowest, -1500.0f);
    EXPECT_GT(*highest, -400.0f);

    PathState* path = MapGetCurrent()->path;
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(PathChecksumMatches(path));
    EXPECT_TRUE(MapPathIsFlagClear());
    for (const MapWriterStart& start : {MapWriterStart{0, 0, 0, 0}, {-1500, 1200, 0, 0}}) {
        PathPoint located;
        EXPECT_TRUE(PathLocatePoint(path, {float(start.x), float(start.y), 0, 0}, &located))
            << start.x << ", " << start.y;
    }
    // The characters start on the meadow's grass; the ridge's top around the first start point
    // is rock.
    auto tileAt = [&](float x, float y) {
        return TrnMapGetTile(MapGetCurrent()->terrain, uint32_t((x - rect.x0) / 96.0f),
                             uint32_t((rect.y1 - y) / 96.0f));
    };
    for (const Vector2& start : {Vector2{REALM_CHAR_START_X, REALM_CHAR_START_Y},
                                 {REALM_CHAR_SECOND_START_X, REALM_CHAR_SECOND_START_Y}})
        EXPECT_EQ(tileAt(start.x, start.y), TRN_GENERATED_GRASS) << start.x << ", " << start.y;
    EXPECT_EQ(tileAt(0, 0), TRN_GENERATED_TILES - 1);
    // Its own environment: a bluish fog that ends far out.
    uint8_t fog[3];
    EnvGetFogColor(MapGetCurrent()->environment, fog);
    EXPECT_EQ(fog[0] << 16 | fog[1] << 8 | fog[2], 0xD8B898);   // blue, green, red
    EXPECT_EQ(EnvGetViewDistance(MapGetCurrent()->environment), 26000.0f);
    // The realm walks its wanderer and checks moves on its own build of these path maps: they
    // agree on the plateau's top, its cliffs and the ground around it.
    for (const Vector2& point : {Vector2{-1500, 1200},
                                 {2300, 1700},
                                 {1488, 1700},
                                 {2300, 1200},
                                 {2000, 2352},
                                 {1300, 1500},
                                 {1440, 1152}}) {
        EXPECT_EQ(PathIsPointClear(path, rect, {point.x, point.y, 0, 0}),
                  RealmPathIsWalkable(point.x, point.y))
            << point.x << ", " << point.y;
    }
    // The sea in its valleys: high-quality reflections over the 32 noise layers, and shores
    // along its line.
    const Water* water = MapGetCurrent()->water;
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(WaterGetReflectQuality(water), 1u);
    for (const std::u16string& name : water->noiseNames)
        EXPECT_FALSE(name.empty());
    EXPECT_GT(ShoreGetChainCount(MapGetCurrent()->shore), 0u);
}

// The water's, shores' and fireworks' textures are images the client's image library reads.
TEST(RealmWaterTextures, AreReadableImages) {
    std::vector<uint32_t> files = RealmWaterNoiseFileIds();
    files.push_back(RealmWaterFoamFileId());
    for (uint32_t fileId : RealmFireworkFileIds())
        files.push_back(fileId);
    for (uint32_t fileId : files) {
        const std::vector<uint8_t> bytes = RealmWaterContent(fileId);
        Coord2u dims = {};
        uint32_t format = GR_FORMATS;
        EXPECT_EQ(GrImageRead(uint32_t(bytes.size()), bytes.data(), nullptr, nullptr, &format,
                              &dims, nullptr),
                  1)
            << fileId;
        EXPECT_GE(dims.x, 64u);
    }
    EXPECT_TRUE(RealmWaterContent(1).empty());
}

// A scratch data archive as the client's default archive, and the map closed at the end.
class RealmMapTest : public testing::Test {
protected:
    void SetUp() override {
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        MapClose();
        if (!m_archive)
            return;
        ASSERT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(m_archive))));
        HandleRelease(m_archive);
        EXPECT_TRUE(ExeFileTestClosed(m_archivePath));
    }
    ExeArchive* Archive() const { return static_cast<ExeArchive*>(FileGetConn(m_archive)); }

    CTestScratch m_dir;
    std::u16string m_archivePath = m_dir.Path("Qv.dat");
    HArchive m_archive = nullptr;
};

TEST_F(RealmMapTest, IsTheRolePlayersFirstMapAndOpensBloated) {
    EXPECT_EQ(ConstMissionGetClientData(2)->fileId, REALM_MAP_FILE_ID);
    const std::vector<uint8_t>& map = RealmMapContent();
    ASSERT_GT(map.size(), 5u);
    EXPECT_EQ(map[4], MAP_CONTAINER_CLIENT);

    {
        CTestLogLines log;
        // The tiles as the map's first load finds them: plain, and rewritten once.
        for (uint32_t fileId : RealmMapTileFileIds()) {
            std::vector<uint8_t> tile = RealmMapTileContent(fileId);
            ASSERT_FALSE(tile.empty());
            HFile file = FileOpenId(fileId, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            ASSERT_TRUE(FileWrite(file, tile.data(), uint32_t(tile.size())));
            HandleRelease(file);
        }
        ASSERT_EQ(MapBloatDownloaded(REALM_MAP_FILE_ID, uint32_t(map.size()), map.data(), nullptr,
                                     nullptr, 0),
                  1);
        char16_t path[3];
        BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
        ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
        ExpectRealmMap();
        std::vector<std::u16string> lines = WithoutPropModels(log.Take());
        ASSERT_EQ(lines.size(), RealmMapTileFileIds().size());
        for (const std::u16string& line : lines)
            EXPECT_EQ(line.rfind(u"Bloating terrain texture: '0x0091", 0), 0u);
    }
}

// The download's side: the file client fetches the map from a file server that serves the realm's
// table entry, and the download hook bloats it on the client's context as the client's main
// program installs it.
EventContext* const CLIENT_CONTEXT = reinterpret_cast<EventContext*>(uintptr_t(0x5000));
FEventHandler s_quitHandler = nullptr;

int BloatMap(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output, uint32_t,
             uint32_t) {
    return MapBloatDownloaded(fileId, bytes, data, output, nullptr, 0);
}

TEST_F(RealmMapTest, FetchedByTheFileClientBloatedByTheHookAndOpened) {
    CTestLogLines log;
    {
        CFcLoopbackNet net;
        CFcServer* server = net.AddServer(0x7F000001, FCSRV_PORT_MAIN);
        // One record each, its own base id: the map and its tile textures, served plain.
        std::vector<uint32_t> bases = {REALM_MAP_FILE_ID};
        for (uint32_t fileId : RealmMapTileFileIds())
            bases.push_back(fileId);
        std::vector<uint8_t> table(4 + 12 * bases.size(), 0);
        for (size_t i = 0; i < bases.size(); ++i) {
            FcPutU32(table.data() + 4 + 12 * i, bases[i]);
            FcPutU32(table.data() + 8 + 12 * i, bases[i]);
        }
        server->AddFile(REALM_DEP_FILE_ID, table);
        server->AddFile(REALM_MAP_FILE_ID, RealmMapContent());
        for (uint32_t fileId : RealmMapTileFileIds())
            server->AddFile(fileId, RealmMapTileContent(fileId));
        server->SetHello(REALM_DEP_FILE_ID, 0x20001);   // a hello names some program
        net.SetLookup(0, {0x7F000001});
        FileCliSetTransport(net.Transport());
        static const FileCliEventProcs s_events = {
            [] { return CLIENT_CONTEXT; }, [](EventContext*, uint32_t) {},
            [](EventContext*, uint32_t, uint32_t, const void*, uint32_t) { return 1u; },
            [](uint32_t, FEventHandler handler, int32_t) { s_quitHandler = handler; }};
        FileCliSetEventProcs(&s_events);
        static const DnBloatExpanders s_expanders = {nullptr, nullptr, BloatMap,
                                                     MapBloatTerrainTexture};
        DnBloatSetExpanders(&s_expanders);
        FileCliSetExpandProcs(DnBloatGetFileCliProcs());

        FileCliInit(Archive(), 0, true);
        uint32_t task = FileCliRequest(bases.data(), uint32_t(bases.size()), 1);
        bool stored = TestWaitUntil([&] {
            net.Pump();
            FileCliRunWork();
            FileCliFlush();
            return FileCliGetTaskState(task) == FILECLI_STATE_COMPLETE;
        });
        if (FEventHandler handler = std::exchange(s_quitHandler, nullptr)) {
            uint32_t stop = 0;
            EvtHandlerHdr hdr = {EVENT_HDR_SOURCE, EVENT_QUIT, 0, &stop, nullptr};
            handler(&hdr, nullptr);
        }
        FileCliShutdown();
        FileCliSetExpandProcs(nullptr);
        DnBloatSetExpanders(nullptr);
        FileCliSetEventProcs(nullptr);
        FileCliSetTransport(nullptr);
        ASSERT_TRUE(stored);
    }
    EXPECT_EQ(FileIdExists(nullptr, REALM_MAP_FILE_ID, 1), 1);   // the hook's Bloated stream
    // Each tile was bloated once, by the hook, on its way into the archive.
    for (uint32_t fileId : RealmMapTileFileIds()) {
        HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        EXPECT_TRUE(data && TrnTileFileIsBloated(bytes, data)) << fileId;
        FileUnlock(file, data);
        HandleRelease(file);
    }
    char16_t path[3];
    BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
    ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
    ExpectRealmMap();
    EXPECT_EQ(WithoutPropModels(log.Take()),
              std::vector<std::u16string>{});   // nothing else failed
}

}   // namespace
