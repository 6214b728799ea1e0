// The written composite data file read back by the client's loader, against the table and the
// files the realm serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>

#include "base/testing/TestFiles.h"
#include "engine/gr/img/GrImage.h"
#include "qv/composite/CpsData.h"
#include "qv/const/Const.h"
#include "tools/composite/CompositeTool.h"

TEST(CompositeTool, DataFileLoadsWithEveryPieceAndFile) {
    // Loaded as the client loads it, from the archive's file (here the tests' file double).
    TestFilesInstall();
    char16_t path[CPS_FILE_PATH_LENGTH];
    CpsDataGetFilePath(CPS_DATA_FILE_ID, path, CPS_FILE_PATH_LENGTH);
    TestFilesAdd(path, CompositeToolDataFile());
    ASSERT_TRUE(CpsLoadData());
    TestFilesRemove();
    const std::vector<uint32_t> files = CompositeToolFileIds();
    const std::set<uint32_t> served(files.begin(), files.end());

    // Every race set has the assets a character is built from, each sex its geometry.
    for (uint32_t set = 0; set < COMPOSITE_TOOL_SETS; ++set) {
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            SCOPED_TRACE(testing::Message() << "set " << set << " profession " << profession);
            for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u}) {
                uint32_t count = 0;
                const uint16_t* ids = CpsDataGetChoices(type, set, profession, &count);
                ASSERT_NE(ids, nullptr) << type;
                EXPECT_EQ(count, type >= 10 ? COMPOSITE_TOOL_FACES : 1u) << type;
                EXPECT_EQ(CpsIdMatches(ids[0], profession, type), 1u);
                if (type > 6)
                    continue;
                const CpsItem* item = CpsDataGetItem(ids[0]);
                for (uint32_t variant : {CPS_VARIANT_SEX0, CPS_VARIANT_SEX1})
                    EXPECT_TRUE(served.count(item->file[variant + CPS_SLOT_GEOMETRY])) << type;
            }
        }
    }
    // Every starting outfit is an item piece at its composite id.
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t slot = 0; slot < ITEM_STARTER_TYPES; ++slot) {
            const uint32_t id = ConstItemGetStarterItem(1, profession, slot, nullptr);
            EXPECT_TRUE(!id || CpsIdIsItem(id)) << id;
        }
    }
    // The manifests' files are exactly the served ones, without the development piece's own.
    EXPECT_TRUE(CpsHeaderIsDev(CpsDataGetItem(COMPOSITE_TOOL_DEV_ID)->header));
    TArray<uint32_t> all;
    CpsGetAllFiles(&all);
    std::set<uint32_t> listed(all.begin(), all.end());
    EXPECT_EQ(listed, served);
    for (uint32_t fileId : files)
        ASSERT_FALSE(CompositeToolFileContent(fileId).empty()) << fileId;
    CpsDataFree();
}

// The texture system refuses an image whose sides are not powers of two (or under a block), and
// painting a piece from a refused file draws nothing: every texture and its low-resolution file
// reads as an image the texture system takes.
TEST(CompositeTool, EveryTextureIsAnImageTheTextureSystemTakes) {
    const std::vector<uint32_t> geometry = [] {
        std::vector<uint32_t> ids;
        for (const CpsItem& item : CompositeToolGetTable().items)
            for (uint32_t variant : {CPS_VARIANT_SEX0, CPS_VARIANT_SEX1})
                ids.push_back(item.file[variant + CPS_SLOT_GEOMETRY]);
        return ids;
    }();
    uint32_t textures = 0;
    for (uint32_t fileId : CompositeToolFileIds()) {
        if (std::find(geometry.begin(), geometry.end(), fileId) != geometry.end())
            continue;
        SCOPED_TRACE(fileId);
        const std::vector<uint8_t> content = CompositeToolFileContent(fileId);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_EQ(GrImageRead(uint32_t(content.size()), content.data(), nullptr, nullptr, &format,
                              &dims, &levels),
                  1);
        EXPECT_TRUE(std::has_single_bit(dims.x) && std::has_single_bit(dims.y))
            << dims.x << " x " << dims.y;
        EXPECT_GE(std::min(dims.x, dims.y), 4u);
        ++textures;
    }
    EXPECT_GT(textures, 0u);
}
