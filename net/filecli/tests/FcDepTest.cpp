#include "net/filecli/FcDep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Image(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    }
    return out;
}

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;   // {file id, base id}

Pairs Expand(std::initializer_list<uint32_t> baseIds, bool noDependencies, FcDepWorkSet** work) {
    TArray<FcDepPair> list;
    for (uint32_t baseId : baseIds)
        list.Add(FcDepPair{0, baseId});
    FcDepExpand(&list, work, noDependencies);
    Pairs out;
    for (const FcDepPair& p : list)
        out.emplace_back(p.fileId, p.baseId);
    return out;
}

class FcDepTest : public testing::Test {
protected:
    void TearDown() override {
        FcDepFreeWorkSet(m_work);
        FcDepFree();
    }
    void Load(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> image = Image(words);
        ASSERT_EQ(FcDepLoad(uint32_t(image.size()), image.data()), FCDEP_OK);
    }
    FcDepWorkSet* m_work = nullptr;
};

}   // namespace

TEST_F(FcDepTest, ExpandsDependenciesFirstAndEachFileOnce) {
    // 10 needs 20 and 30; 20 needs 30; 30 needs 40. 50 stands alone. 60 needs a missing id.
    Load({0, 110, 10, 20, 30,  0,  120, 20,  30, 0,  130, 30, 40,
          0, 140, 40, 0,  150, 50, 0,   160, 60, 99, 50,  0});
    // The work set is reused across calls of one pass and comes back empty each time.
    EXPECT_EQ(Expand({10}, false, &m_work), (Pairs{{140, 40}, {130, 30}, {120, 20}, {110, 10}}));
    ASSERT_NE(m_work, nullptr);
    EXPECT_EQ(Expand({50, 30, 10, 30}, false, &m_work),
              (Pairs{{150, 50}, {140, 40}, {130, 30}, {120, 20}, {110, 10}}));
    // Unknown base ids drop out; a dangling dependency is skipped, the rest is kept.
    EXPECT_EQ(Expand({7, 60}, false, &m_work), (Pairs{{150, 50}, {160, 60}}));
    // Only the named files, in input order, each once.
    EXPECT_EQ(Expand({30, 10, 7, 30, 50}, true, &m_work), (Pairs{{130, 30}, {110, 10}, {150, 50}}));
}

TEST_F(FcDepTest, CycleInTheTableEndsTheWalk) {
    // 1 -> 2 -> 3 -> 1, and 4 needs itself.
    Load({0, 11, 1, 2, 0, 12, 2, 3, 0, 13, 3, 1, 0, 14, 4, 4, 0});
    EXPECT_EQ(Expand({1}, false, &m_work), (Pairs{{13, 3}, {12, 2}, {11, 1}}));
    EXPECT_EQ(Expand({2, 4}, false, &m_work), (Pairs{{11, 1}, {13, 3}, {12, 2}, {14, 4}}));
    // The marks left by a cycle do not leak into the next call.
    EXPECT_EQ(Expand({3}, false, &m_work), (Pairs{{12, 2}, {11, 1}, {13, 3}}));
}

TEST_F(FcDepTest, LoadRefusesCorruptImagesAndKeepsRecordsBeforeTheFault) {
    struct Case {
        std::vector<uint8_t> image;
        uint32_t error;
        Pairs kept;
    };
    std::vector<uint8_t> partialWord = Image({0, 5, 6, 0});
    partialWord.push_back(0);
    const Case cases[] = {
        {Image({0, 0x1001, 0x1000, 0}), FCDEP_OK, {{0x1001, 0x1000}}},   // one record, 16 bytes
        {Image({0}), FCDEP_OK, {}},
        {{0, 0, 0}, FCDEP_ERROR_SHORT, {}},
        {Image({0, 5, 6, 0, 7}), FCDEP_ERROR_SHORT, {{5, 6}}},
        {partialWord, FCDEP_ERROR_SHORT, {}},
        {Image({1, 5, 6, 0}), FCDEP_ERROR_HEADER, {}},
        {Image({0, 5, 6, 0, 0, 8, 0}), FCDEP_ERROR_FILE_ID, {{5, 6}}},
        {Image({0, 5, 0, 0}), FCDEP_ERROR_BASE_ID, {}},
        {Image({0, 5, 6, 0, 7, 8, 6}), FCDEP_ERROR_TERMINATOR, {{5, 6}}},
        {Image({0, 7, 8}), FCDEP_ERROR_TERMINATOR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes=" << c.image.size() << " error=" << c.error);
        EXPECT_EQ(FcDepLoad(uint32_t(c.image.size()), c.image.data()), c.error);
        TArray<FcDepPair> all;
        FcDepListAll(&all);
        Pairs got;
        for (const FcDepPair& p : all)
            got.emplace_back(p.fileId, p.baseId);
        EXPECT_EQ(got, c.kept);

        TArray<FcDepPair> parsed;
        if (c.error) {
            uint32_t size = uint32_t(c.image.size());
            const uint8_t* data = c.image.data();
            EXPECT_DEATH(FcDepParse(size, data, &parsed), "FcDep2");
        } else {
            FcDepParse(uint32_t(c.image.size()), c.image.data(), &parsed);
            EXPECT_EQ(parsed.Count(), c.kept.size());
        }
        FcDepFree();
    }
}

TEST_F(FcDepTest, NewerTableReplacesRecordsOfTheSameBaseIds) {
    Load({0, 110, 10, 20, 0, 120, 20, 0});
    Load({0, 111, 10, 0, 130, 30, 0});
    EXPECT_EQ(Expand({10, 20, 30}, false, &m_work), (Pairs{{111, 10}, {120, 20}, {130, 30}}));
    TArray<FcDepPair> parsed;
    std::vector<uint8_t> image = Image({0, 111, 10, 20, 0, 130, 30, 0});
    FcDepParse(uint32_t(image.size()), image.data(), &parsed);   // dependencies are not listed
    ASSERT_EQ(parsed.Count(), 2u);
    EXPECT_EQ(parsed[1].fileId, 130u);
    EXPECT_DEATH(FcDepAdd(30, 131, 0, nullptr), "s_fileDeps.Find");
}

// The records live in the table's block pool: a process that ends with a table loaded (no
// FcDepFree) must not walk freed records on its way out.
TEST(FcDepDeathTest, ProcessEndingWithATableLoadedEndsCleanly) {
    // The child runs the exit handlers, which wait for the executive's threads: a forked copy
    // of a process whose earlier tests started them would wait for threads it does not have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<uint8_t> image = Image({0, 0x2001, 0x2000, 0x2100, 0, 0x2101, 0x2100, 0});
            if (FcDepLoad(uint32_t(image.size()), image.data()) == FCDEP_OK)
                exit(0);
            exit(2);
        },
        testing::ExitedWithCode(0), "");
}
