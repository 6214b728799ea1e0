#include "engine/map/tests/MapRealmTesting.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmWater.h"

namespace {

// The map's tiles as the downloader stores them: bloated once by its hook.
void StoreRealmTiles() {
    for (uint32_t fileId : RealmMapTileFileIds()) {
        std::vector<uint8_t> tile = RealmMapTileContent(fileId);
        TArray<uint8_t> bloated;
        ASSERT_EQ(MapBloatTerrainTexture(uint32_t(tile.size()), tile.data(), &bloated), 1);
        ASSERT_GT(bloated.Count(), tile.size());
        HFile file = FileOpenId(fileId, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        ASSERT_TRUE(FileWrite(file, bloated.Ptr(), bloated.Count()));
        HandleRelease(file);
    }
}

// The props' models as the downloader stores them, before the map: its bloat reads their
// collision data.
void StoreRealmPropModels() {
    for (uint32_t fileId : RealmModelMapFileIds()) {
        std::vector<uint8_t> content = RealmModelContent(fileId);
        HFile file = FileOpenId(fileId, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        ASSERT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
    }
}

// The sea's and the sky's textures as the realm serves them; the sky's, decoded now, are the
// ones the sky finds by name.
void ServeRealmTextures(std::vector<HHandle>* textures) {
    TestFilesInstall();
    std::vector<uint32_t> files = RealmWaterNoiseFileIds();
    files.push_back(RealmWaterFoamFileId());
    for (uint32_t fileId : files) {
        char16_t texture[3];
        BuildArchiveFilePath(fileId, texture);
        TestFilesAdd(texture, RealmWaterContent(fileId));
    }
    // The props' textures, which their models name.
    for (uint32_t fileId : RealmModelMapFileIds()) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        TestFilesAdd(path, RealmModelContent(fileId));
    }
    for (uint32_t fileId : RealmEnvFileIds()) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        TestFilesAdd(path, RealmEnvContent(fileId));
        HHandle texture = GrTextureCreateFromFile(path, 0);
        IGrTexturePrepare(IGrTextureFromHandle(texture));
        textures->push_back(texture);
    }
}

}   // namespace

void MapRealmTestingOpen(std::vector<HHandle>* textures) {
    ASSERT_NO_FATAL_FAILURE(StoreRealmTiles());
    ASSERT_NO_FATAL_FAILURE(StoreRealmPropModels());
    const std::vector<uint8_t>& map = RealmMapContent();
    ASSERT_EQ(MapBloatDownloaded(REALM_MAP_FILE_ID, uint32_t(map.size()), map.data(), nullptr,
                                 nullptr, 0),
              1);
    char16_t path[3];
    BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
    ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
    ServeRealmTextures(textures);
}
