// The written composite data file read back by the client's loader, against the table and the
// files the realm serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "qv/composite/CpsData.h"
#include "qv/const/Const.h"
#include "tools/composite/CompositeTool.h"

TEST(CompositeTool, DataFileLoadsWithEveryPieceAndFile) {
    const std::vector<uint8_t> data = CompositeToolDataFile();
    ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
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
