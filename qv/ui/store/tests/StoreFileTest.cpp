/*
 * Checks how store files are requested, opened and reported, against a fake downloader. A file is
 * requested and opened once however often it is asked for. The releasing call closes the handle
 * once the file is present, while files loaded through category rows keep theirs until
 * StoreFilesRelease. Each file's loading is broadcast once.
 */
#include "qv/ui/store/StoreFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/download/tests/support/DownloadFake.h"
#include "qv/ui/store/tests/StoreTestSupport.h"

namespace {

class StoreFileTest : public testing::Test {
protected:
    // The handles outlive the test object unless released, and would spoil the next test's counts.
    void TearDown() override { StoreFilesRelease(); }
    CDownloadFake download;
    CStoreBroadcasts sent;
};

// Rows of one category: region 1, every region, region 2; file ids 11 to 13 and so on.
const ConstStoreData s_rows[] = {
    {0, 0, 1, 0, 0, 0, 0, 11, 0, 12, 13},
    {1, 0, 0, 0, 0, 0, 0, 21, 22, 0, 0},
    {2, 0, 2, 0, 0, 0, 0, 31, 0, 0, 0},
};
const ConstStoreData* const s_category[] = {&s_rows[0], &s_rows[1], &s_rows[2]};
// The second pointer is the last row itself, not one past it: file 31 of the third row is loaded
// for region 2.
const ConstStoreCategory s_range = {&s_category[0], &s_category[2]};

TEST_F(StoreFileTest, AFileNeverReadyIsAskedForOnceAndKeepsItsHandle) {
    // File id 0 means no file, so nothing is requested.
    EXPECT_EQ(StoreFileEnsure(0, 1), 0u);
    EXPECT_TRUE(download.requests.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StoreFileEnsure(193159, 1), 0u);
    EXPECT_EQ(download.requests, (std::vector<std::string>{"flags 16: 193159"}));
    EXPECT_EQ(download.opened, 1u);
    download.present.insert(193159);
    EXPECT_EQ(StoreFileEnsureRelease(193159), 1u);
    // The second call still answers ready but neither closes nor broadcasts again.
    EXPECT_EQ(StoreFileEnsureRelease(193159), 1u);
    EXPECT_EQ(download.opened, 0u);
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"loaded 193159"}));
}

TEST_F(StoreFileTest, RowsOfTheRegionAreLoadedOnceAndKeepTheirHandles) {
    download.present = {11, 12, 13, 21, 22, 31};
    StoreFilesEnsureRows(s_range, 1);
    StoreFilesEnsureRows(s_range, 1);
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"loaded 11", "loaded 12", "loaded 13",
                                                    "loaded 21", "loaded 22"}));
    // Rows of region 1 and of every region give five files; ids of 0 are skipped.
    EXPECT_EQ(download.requests.size(), 5u);
    EXPECT_EQ(download.opened, 5u);
    // Loaded by the rows: ready at once, the handle left alone.
    EXPECT_EQ(StoreFileEnsureRelease(12), 1u);
    EXPECT_EQ(download.opened, 5u);
    // Another region's rows come with the language change.
    StoreFilesEnsureRows(s_range, 2);
    EXPECT_EQ(sent.lines.back(), "loaded 31");
    // Files 21 and 22 belong to region 2 as well but are already loaded, so only 31 is new.
    EXPECT_EQ(download.requests.size(), 6u);
    StoreFilesRelease();
    EXPECT_EQ(download.opened, 0u);
}

}   // namespace
