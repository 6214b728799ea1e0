// The composite data file: the bounded parse of untrusted bytes, the choice lists with their
// chapter fallback, and the queries and manifests over the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "qv/composite/CpsData.h"
#include "tools/LeWriter.h"

namespace {

// A composite data file built in code: `sets` race sets whose lists are empty unless given,
// followed by the records (header, then one file id per header bit 0 to 10).
struct CpsTestList {
    uint32_t set, profession, type;
    std::vector<uint16_t> ids;
};
struct CpsTestItem {
    uint32_t header;
    std::vector<uint32_t> files;
};
std::vector<uint8_t> CpsTestFile(uint32_t sets, const std::vector<CpsTestList>& lists,
                                 const std::vector<CpsTestItem>& items) {
    CLeWriter out;
    out.U8(sets);
    for (uint32_t set = 0; set < sets; ++set) {
        for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
            for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
                const CpsTestList* found = nullptr;
                for (const CpsTestList& list : lists)
                    if (list.set == set && list.profession == profession && list.type == type)
                        found = &list;
                out.U16(found ? uint32_t(found->ids.size()) : 0);
                for (uint32_t i = 0; found && i < found->ids.size(); ++i)
                    out.U16(found->ids[i]);
            }
        }
    }
    for (const CpsTestItem& item : items) {
        out.U32(item.header);
        out.Words(item.files);
    }
    return out.bytes;
}

bool CpsTestParse(const std::vector<uint8_t>& bytes) {
    return CpsDataParse(bytes.data(), uint32_t(bytes.size()));
}

std::vector<uint16_t> Choices(uint32_t type, uint32_t set, uint32_t profession) {
    uint32_t count = 99;
    const uint16_t* ids = CpsDataGetChoices(type, set, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>{};
}

std::vector<uint32_t> Files(const TArray<uint32_t>& files) {
    return std::vector<uint32_t>(files.begin(), files.end());
}

const uint32_t BODY = CpsHeaderMake(3, 1, 0x3);   // geometry and texture 0 of variant 0
const uint32_t HAT = CpsHeaderMake(15, 1, 0x1);   // an item with its geometry only

class CpsDataTest : public testing::Test {
protected:
    void TearDown() override { CpsDataFree(); }
};

}   // namespace

// Records run to the end of the data; the end may fall at a header or leave fewer than 4 bytes,
// never inside a file id or a choice list.
TEST_F(CpsDataTest, ParseAcceptsEndsAtRecordsOnly) {
    const std::vector<uint8_t> whole = CpsTestFile(1, {{0, 1, 3, {1}}}, {{0, {}}, {BODY, {7, 8}}});
    const size_t lists = 1 + CPS_DATA_PROFESSIONS * CPS_DATA_TYPES * 2 + 2;
    struct Case {
        const char* name;
        size_t keep;       // bytes of `whole` kept
        size_t trailing;   // zero bytes added after them
        bool parses;
        uint32_t records;
    };
    for (const Case& c : {
             Case{"whole", whole.size(), 0, true, 2},
             Case{"three spare bytes", whole.size(), 3, true, 2},
             Case{"four spare bytes start a record", whole.size(), 4, true, 3},
             Case{"inside the last file id", whole.size() - 2, 0, false, 0},
             Case{"before the last file id", whole.size() - 4, 0, false, 0},
             Case{"at the first header", lists, 0, true, 0},
             Case{"inside a choice list", lists - 1, 0, false, 0},
             Case{"empty", 0, 0, false, 0},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + ptrdiff_t(c.keep));
        bytes.resize(bytes.size() + c.trailing);
        EXPECT_EQ(CpsTestParse(bytes), c.parses);
        uint32_t records = 99;
        CpsDataGetItems(&records);
        EXPECT_EQ(records, c.records);   // a refused file leaves no tables
    }
}

// A header without file bits is a whole record: the next header follows at once.
TEST_F(CpsDataTest, HeaderWithoutFilesIsFollowedByTheNextHeader) {
    const uint32_t bare = CpsHeaderMake(9, 2, CPS_HEADER_OVERLAY);
    const uint32_t sparse = CpsHeaderMake(16, 4, 1u << 0 | 1u << 6 | 1u << 10);
    ASSERT_TRUE(CpsTestParse(CpsTestFile(0, {}, {{0, {}}, {bare, {}}, {sparse, {21, 22, 23}}})));
    uint32_t count = 0;
    const CpsItem* items = CpsDataGetItems(&count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(items[1].header, bare);
    EXPECT_EQ(std::vector<uint32_t>(items[1].file, items[1].file + CPS_FILE_SLOTS),
              std::vector<uint32_t>(CPS_FILE_SLOTS, 0));
    EXPECT_EQ(items[2].header, sparse);
    EXPECT_EQ(items[2].file[0], 21u);
    EXPECT_EQ(items[2].file[6], 22u);
    EXPECT_EQ(items[2].file[10], 23u);
    EXPECT_EQ(CpsDataGetItem(2), &items[2]);
}

// An empty list borrows the list of the race set of the profession's chapter (set 0 for chapter
// 0 or a set the file lacks); past the file's sets there is nothing.
TEST_F(CpsDataTest, EmptyListFallsBackToTheChapterSet) {
    ASSERT_TRUE(CpsTestParse(CpsTestFile(
        2, {{0, 1, 11, {1, 2}}, {1, 1, 11, {3}}, {1, 7, 11, {4}}, {0, 7, 11, {5}}, {1, 8, 11, {4}}},
        {{0, {}},
         {BODY, {7, 8}},
         {BODY, {7, 8}},
         {BODY, {7, 8}},
         {BODY, {7, 8}},
         {BODY, {7, 8}}})));
    struct Case {
        uint32_t set, profession;
        std::vector<uint16_t> want;
    };
    for (const Case& c : {
             Case{0, 1, {1, 2}},   // its own list
             Case{1, 1, {3}}, Case{1, 7, {4}}, Case{0, 7, {5}},
             Case{0, 8, {4}},   // chapter 2: set 1
             Case{1, 2, {}},    // chapter 0: set 0, which is empty too
             Case{1, 9, {}},    // chapter 3: set 2 is missing, set 0 empty
             Case{2, 1, {}},    // past the sets
         }) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " profession " << c.profession);
        EXPECT_EQ(Choices(11, c.set, c.profession), c.want);
    }
    // A third set whose profession-1 list is empty gets set 0's list.
    ASSERT_TRUE(
        CpsTestParse(CpsTestFile(3, {{0, 1, 11, {1, 2}}, {1, 1, 11, {3}}},
                                 {{0, {}}, {BODY, {7, 8}}, {BODY, {7, 8}}, {BODY, {7, 8}}})));
    EXPECT_EQ(Choices(11, 2, 1), (std::vector<uint16_t>{1, 2}));
}

// Ids and file ids from the file are checked at the load: a choice naming no record and a slot
// naming file 0 or a reserved id are dropped, logged, and the rest is kept.
TEST_F(CpsDataTest, LoadDropsChoicesAndFilesThatNameNothing) {
    CTestLogLines log;
    ASSERT_TRUE(CpsTestParse(CpsTestFile(
        1, {{0, 1, 3, {0, 1, 9, 2}}},
        {{0, {}}, {BODY, {0, 8}}, {CpsHeaderMake(3, 1, 0x6), {0x80000001, 0x7FFFFFFF}}})));
    EXPECT_EQ(Choices(3, 0, 1), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(CpsDataGetItem(1)->header, CpsHeaderMake(3, 1, 0x2));
    EXPECT_EQ(CpsDataGetItem(1)->file[1], 8u);
    // A texture's low-resolution file is id + 1, which must not reach the reserved bit either.
    EXPECT_EQ(CpsDataGetItem(2)->header, CpsHeaderMake(3, 1, 0));
    EXPECT_EQ(log.Take().size(), 5u);
}

TEST_F(CpsDataTest, QueriesAnswerForIdsPastTheRecords) {
    ASSERT_TRUE(CpsTestParse(CpsTestFile(0, {}, {{0, {}}, {BODY, {7, 8}}, {HAT, {9}}})));
    struct Case {
        uint32_t id;
        uint32_t type, isItem, matchesHat;
    };
    for (const Case& c : {Case{0, CPS_TYPE_NONE, 0, 0}, Case{1, 3, 0, 0}, Case{2, 15, 1, 1},
                          Case{3, CPS_TYPE_NONE, 0, 0}, Case{0xFFFFFFFF, CPS_TYPE_NONE, 0, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CpsGetType(c.id), c.type);
        EXPECT_EQ(CpsIdIsItem(c.id), c.isItem);
        EXPECT_EQ(CpsIdMatches(c.id, 1, 15), c.matchesHat);
        EXPECT_EQ(CpsDataFindItem(c.id) != nullptr, c.type != CPS_TYPE_NONE);
    }
    EXPECT_EQ(CpsIdMatches(2, 2, 15), 0u);   // another profession's
}

// Manifests list every present file outside development pieces; the whole list adds each
// texture's low-resolution file. Ids from servers that name no record are skipped and logged.
TEST_F(CpsDataTest, ManifestsListPresentFilesOutsideDevelopment) {
    const uint32_t textures = 1u << 1 | 1u << 7;
    const uint32_t dev = CpsHeaderMake(15, 1, CPS_HEADER_DEV | 0x1);
    ASSERT_TRUE(CpsTestParse(
        CpsTestFile(0, {},
                    {{0, {}},
                     {CpsHeaderMake(16, 1, 0x1 | textures | 1u << 10), {10, 11, 17, 20}},
                     {dev, {30}},
                     {BODY, {40, 41}}})));
    CTestLogLines log;
    TArray<uint32_t> listed;
    const uint32_t ids[] = {1, 2, 3, 0, 4};
    CpsGetManifestFiles(ids, 5, &listed);
    EXPECT_EQ(Files(listed), (std::vector<uint32_t>{10, 11, 17, 20, 40, 41}));
    const std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"Non-item composite 3 requested for manifest");

    TArray<uint32_t> all;
    CpsGetAllFiles(&all);
    EXPECT_EQ(Files(all), (std::vector<uint32_t>{10, 11, 12, 17, 18, 20, 40, 41, 42}));
}

TEST_F(CpsDataTest, MisuseOfTheQueriesAsserts) {
    ASSERT_TRUE(CpsTestParse(CpsTestFile(1, {}, {{0, {}}, {BODY, {7, 8}}})));
    uint32_t count = 0;
    char16_t path[CPS_FILE_PATH_LENGTH];
    EXPECT_DEATH(CpsDataGetItem(0), "id != 0");
    EXPECT_DEATH(CpsDataGetItem(2), "id < s_items.Count\\(\\)");
    EXPECT_DEATH(CpsDataGetChoices(0, 0, CPS_DATA_PROFESSIONS, &count),
                 "profession < arrsize\\(s_type\\[0\\].count\\)");
    EXPECT_DEATH(CpsDataGetChoices(CPS_DATA_TYPES, 0, 0, &count),
                 "type < arrsize\\(s_type\\[0\\].count\\[0\\]\\)");
    EXPECT_DEATH(CpsDataGetFilePath(0x80000001, path, CPS_FILE_PATH_LENGTH),
                 "!\\(fileId & FILE_ID_RESERVED_BIT\\)");
    EXPECT_DEATH(CpsDataGetFilePath(5, path, 3), "pathLength >= FILE_ID_MAX_PATH");
}
