// The realm's map as the client takes it: bloated by the download hook's call into its own
// stream, then opened by its pseudo path without any failure.
#include <gtest/gtest.h>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/Testing.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "qv/const/Const.h"
#include "tools/realm/Realm.h"

namespace {

TEST(RealmMap, IsTheRolePlayersFirstMapAndOpensBloated) {
    EXPECT_EQ(ConstMissionGetClientData(2)->fileId, REALM_MAP_FILE_ID);
    const std::vector<uint8_t>& map = RealmMapContent();
    ASSERT_GT(map.size(), 5u);
    EXPECT_EQ(map[4], MAP_CONTAINER_CLIENT);

    CTestScratch dir;
    std::u16string archivePath = dir.Path("Qv.dat");
    HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    FileSetDefaultArchive(archive);
    {
        CTestLogLines log;
        ASSERT_EQ(MapBloatDownloaded(REALM_MAP_FILE_ID, uint32_t(map.size()), map.data(), nullptr,
                                     nullptr, 0),
                  1);
        char16_t path[3];
        BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
        ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
        RectF rect = MapGetRect();
        EXPECT_EQ(rect.x0, -12288.0f);
        EXPECT_EQ(rect.y1, 12288.0f);
        EXPECT_EQ(MapGetStartPointCount(0), 3u);
        EXPECT_EQ(log.Take(), std::vector<std::u16string>{});
        MapClose();
    }
    ASSERT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(archive))));
    HandleRelease(archive);
    EXPECT_TRUE(ExeFileTestClosed(archivePath));
}

}   // namespace
