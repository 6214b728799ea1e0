// Model preload: which requests make entries, pending entries finishing when their data arrive,
// and the trim of ready entries to the 32 most recently requested.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

constexpr uint32_t FIRST_ID = 0x4000;

class MdlPreloadTest : public MdlModelTest {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        TestFilesInstall();
    }
    void TearDown() override {
        ModelPreloadFlush();
        EXPECT_EQ(TestFilesOpenNow(), 0u);   // every entry's file was released
        TestFilesRemove();
        MdlModelTest::TearDown();
    }
    // A model file under the id: stream 2 in the archive (for the model the preload makes) and
    // in the file double, which reports it read after `polls` polls.
    void Add(uint32_t fileId, uint32_t polls = 0) {
        HFile file = FileOpenIdEx(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, m_file.data(), uint32_t(m_file.size())));
        HandleRelease(file);
        TestFilesAdd(StreamPath(fileId), m_file, polls);
    }
    static std::u16string Path(uint32_t fileId) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        return path;
    }
    static std::u16string StreamPath(uint32_t fileId) {
        char16_t path[4];
        BuildArchiveFileStreamPath(fileId, MDL_STREAM_EXPANDED, path);
        return path;
    }
    // Times the preload opened the file's stream: each entry made opens it once.
    static uint32_t Opens(uint32_t fileId) { return TestFilesOpenCount(StreamPath(fileId)); }
    static uint32_t Request(uint32_t fileId) { return ModelPreload(Path(fileId).c_str()); }

    CTestDefaultArchive m_archive;
    std::vector<uint8_t> m_file = MdwWriteExpanded(Triangle());
};

TEST_F(MdlPreloadTest, FilesWithNothingToReadAheadAreReadyAtOnceWithoutAnEntry) {
    std::u16string loose = Loose("loose.mdl", Triangle());
    EXPECT_EQ(ModelPreload(loose.c_str()), 1u);
    EXPECT_EQ(TestFilesOpenCount(loose), 0u);

    // An id without an expanded stream.
    EXPECT_EQ(Request(FIRST_ID), 1u);
    EXPECT_EQ(Opens(FIRST_ID), 1u);

    // A file whose geometry is cached already.
    Add(FIRST_ID + 1);
    ModelGeometry* geometry = nullptr;
    MdlLoad(Path(FIRST_ID + 1).c_str(), &geometry, nullptr, nullptr);
    ASSERT_NE(geometry, nullptr);
    MdlRetain(geometry);
    EXPECT_EQ(Request(FIRST_ID + 1), 1u);
    EXPECT_EQ(Opens(FIRST_ID + 1), 0u);
    MdlRelease(geometry, true);
}

TEST_F(MdlPreloadTest, APendingFileBecomesReadyWhenItsDataArrive) {
    Add(FIRST_ID, 2);
    EXPECT_EQ(Request(FIRST_ID), 0u);   // poll 1
    ModelFrameStep(0.0f);               // poll 2: the frame step advances it
    EXPECT_FALSE(MdlIsLoaded(1, Path(FIRST_ID).c_str()));
    ModelFrameStep(0.0f);   // poll 3: read, so the model is made and loads the file
    EXPECT_TRUE(MdlIsLoaded(1, Path(FIRST_ID).c_str()));
    EXPECT_EQ(TestFilesOpenNow(), 0u);
    EXPECT_EQ(Request(FIRST_ID), 1u);
    EXPECT_EQ(Opens(FIRST_ID), 1u);   // one entry throughout

    // The flush deletes it with its model; once the cache lets the file go, a new request makes
    // a new entry.
    ModelPreloadFlush();
    MdlDeleteUnused();
    EXPECT_EQ(Request(FIRST_ID), 0u);   // its read starts over
    EXPECT_EQ(Opens(FIRST_ID), 2u);
}

TEST_F(MdlPreloadTest, TheStepKeepsThe32MostRecentlyRequestedReadyFilesAndEveryPendingOne) {
    struct Case {
        const char* name;
        bool pendingFirst;            // a file that never arrives, requested before the others
        std::vector<uint32_t> gone;   // ready files trimmed, by request number
    };
    const Case cases[] = {
        // The first file is asked for again last: the next eight oldest go.
        {"40 ready", false, {1, 2, 3, 4, 5, 6, 7, 8}},
        // The pending one counts but is passed over: nine ready ones go.
        {"a pending one and 40 ready", true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFilesInstall();
        const uint32_t pending = FIRST_ID + 100;
        if (c.pendingFirst) {
            Add(pending, 1000);
            EXPECT_EQ(Request(pending), 0u);
        }
        for (uint32_t k = 0; k < 40; ++k) {
            Add(FIRST_ID + k);
            EXPECT_EQ(Request(FIRST_ID + k), 1u);
        }
        EXPECT_EQ(Request(FIRST_ID), 1u);
        ModelPreloadStep();
        MdlDeleteUnused();   // the trimmed files leave the cache
        for (uint32_t k = 0; k < 40; ++k) {
            bool gone = std::find(c.gone.begin(), c.gone.end(), k) != c.gone.end();
            EXPECT_EQ(Request(FIRST_ID + k), 1u);
            EXPECT_EQ(Opens(FIRST_ID + k), gone ? 2u : 1u) << "file " << k;
        }
        if (c.pendingFirst) {
            EXPECT_EQ(Request(pending), 0u);
            EXPECT_EQ(Opens(pending), 1u);
        }
        ModelPreloadFlush();
        MdlDeleteUnused();
    }
}

}   // namespace
