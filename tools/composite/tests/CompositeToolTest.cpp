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
#include "qv/const/ConstComposite.h"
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
                if (type > 6 && type != 9)   // the emblem is a plate on the back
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
    listed.insert(CompositeToolEmblemFileId());   // the one the client draws emblems from
    EXPECT_EQ(listed, served);
    for (uint32_t fileId : files)
        ASSERT_FALSE(CompositeToolFileContent(fileId).empty()) << fileId;
    CpsDataFree();
}

// The texture system refuses an image whose sides are not powers of two (or under a block), and
// painting a piece from a refused file draws nothing: every texture and its low-resolution file
// reads as an image the texture system takes.
TEST(CompositeTool, EveryTextureIsAnImageTheTextureSystemTakes) {
    const std::vector<uint32_t> models = [] {
        std::vector<uint32_t> ids;
        for (const CpsItem& item : CompositeToolGetTable().items) {
            for (uint32_t variant : {CPS_VARIANT_SEX0, CPS_VARIANT_SEX1})
                ids.push_back(item.file[variant + CPS_SLOT_GEOMETRY]);
            ids.push_back(item.file[CPS_SLOT_MODEL]);
        }
        return ids;
    }();
    uint32_t textures = 0;
    for (uint32_t fileId : CompositeToolFileIds()) {
        if (std::find(models.begin(), models.end(), fileId) != models.end())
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
        if (fileId == CompositeToolEmblemFileId()) {
            // Drawn over the whole of blit texture 2; at half resolution from its next level.
            const ConstCompositeDims& blit2 = *ConstCompositeGetDims(2);
            EXPECT_EQ(dims.x, blit2.width);
            EXPECT_EQ(dims.y, blit2.height);
            EXPECT_GT(levels, 1u);
        }
        ++textures;
    }
    EXPECT_GT(textures, 0u);
}

// The client dyes a piece through its mask's alpha: an outfit's cloth takes the dye in stripes,
// and the hair that carries a face keeps the face out of the hair colour.
TEST(CompositeTool, MasksLetTheDyeThroughOnlyWhereTheirAlphaIsSet) {
    auto alphas = [](uint32_t fileId, uint32_t x, uint32_t y, uint32_t* at) {
        const std::vector<uint8_t> content = CompositeToolFileContent(fileId);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        std::set<uint32_t> seen;
        if (!GrImageRead(uint32_t(content.size()), content.data(), &bits, nullptr, &format, &dims,
                         &levels))
            return seen;
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        const auto* texels = reinterpret_cast<const uint32_t*>(argb[0]);
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            seen.insert(texels[i] >> 24);
        *at = texels[y * dims.y / 64 * dims.x + x * dims.x / 64] >> 24;
        GrImageFree(argb);
        GrImageFree(bits);
        return seen;
    };
    const std::vector<CpsItem>& items = CompositeToolGetTable().items;
    const uint32_t mask = CPS_SLOT_TEXTURE_FIRST + 1;
    const uint32_t outfit = ConstItemGetStarterItem(1, 2, 0, nullptr);
    ASSERT_LT(outfit, items.size());
    uint32_t at = 0;
    EXPECT_EQ(alphas(items[outfit].file[CPS_VARIANT_SEX0 + mask], 0, 0, &at),
              (std::set<uint32_t>{0, 255}));
    // Sex 1's hair styles (type 12) carry the face at their bottom right, below its hair band.
    uint32_t styles = 0;
    for (const CompositeToolChoice& choice : CompositeToolGetTable().choices) {
        if (choice.type != 12)
            continue;
        SCOPED_TRACE(choice.compositeId);
        const uint32_t file = items[choice.compositeId].file[CPS_VARIANT_SEX1 + mask];
        alphas(file, 48, 60, &at);
        EXPECT_EQ(at, 0u);
        alphas(file, 8, 8, &at);
        EXPECT_EQ(at, 255u);
        ++styles;
    }
    EXPECT_GT(styles, 0u);
}
