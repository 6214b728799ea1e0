// Character animation sets over model files: the row lookup through the weapon sets'
// preferences and the fallbacks, random variants, the cache, skills, sharing and idle keeping;
// the sequence helpers; and a character view's body.
#include <algorithm>
#include <set>

#include "base/rtl/Time.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/tests/AvTesting.h"

namespace {
constexpr uint32_t ATTACK = 0x337c96c1;   // row 41's base
constexpr uint32_t COMBAT = 0x3712868a;   // its first fallback
constexpr uint32_t DUAL = 0x34d2901f;     // row 44's base, whose own sets come first
constexpr uint32_t HAND = 0x932b878;

uint32_t Id(uint32_t base, uint32_t set) {
    return AvCharAnimSequenceId(base, set);
}

// A model whose sequences carry these ids (each id `copies` times), sorted as files keep them.
MdwModel WithSequences(std::vector<uint32_t> ids, uint32_t copies = 1) {
    MdwModel m = Triangle();
    std::sort(ids.begin(), ids.end());
    m.skeleton.sequences.clear();
    for (uint32_t id : ids)
        for (uint32_t c = 0; c < copies; ++c) {
            MdwSequence sequence;
            sequence.id = id;
            m.skeleton.sequences.push_back(sequence);
        }
    m.skeleton.linkPoints = {{HAND, {1, 2, 3}}};
    return m;
}

class AvAnimTest : public MdlModelTest {
protected:
    HModel Make(const char* name, const MdwModel& model) {
        return Keep(ModelCreate(Loose(name, model).c_str(), {0, 0, 0}, 0, nullptr));
    }
    CharAnimSet* Acquire(const char* name, const MdwModel& model) {
        CharAnimSet* set = AvCharAnimAcquire(Make(name, model), false);
        m_sets.push_back(set);
        return set;
    }
    void TearDown() override {
        for (CharAnimSet* set : m_sets)
            AvCharAnimRelease(set);
        AvCharAnimShutdown();
        MdlModelTest::TearDown();
    }
    std::vector<CharAnimSet*> m_sets;
};
}   // namespace

TEST_F(AvAnimTest, RowsFallBackThroughPreferredSetsThenFallbackIds) {
    struct Case {
        const char* file;
        std::vector<uint32_t> ids;
        uint32_t row, expected;   // 0xFFFFFFFF: not found
    };
    const Case cases[] = {
        {"exact.mdl", {Id(ATTACK, 4), Id(ATTACK, 1)}, 41, Id(ATTACK, 4)},
        {"second.mdl", {Id(ATTACK, 1), Id(ATTACK, 0)}, 41, Id(ATTACK, 1)},   // set 4 prefers 1
        {"last.mdl", {Id(ATTACK, 6)}, 41, Id(ATTACK, 6)},   // a set outside the preferences
        {"fallback.mdl", {Id(COMBAT, 3)}, 41, Id(COMBAT, 3)},
        {"none.mdl", {0x11111111}, 41, 0xFFFFFFFF},
        // Row 44 tries only the own set for its base, then every set for the fallbacks.
        {"dual.mdl", {Id(DUAL, 1)}, 44, 0xFFFFFFFF},
        {"dualown.mdl", {Id(DUAL, 4)}, 44, Id(DUAL, 4)},
        {"dualfall.mdl", {Id(DUAL, 1), Id(ATTACK, 1)}, 44, Id(ATTACK, 1)},
    };
    for (const Case& c : cases) {
        CharAnimSet* set = Acquire(c.file, WithSequences(c.ids));
        uint32_t id = 0, index = 0;
        for (int call = 0; call < 2; ++call) {   // the second answer comes from the cache
            EXPECT_EQ(set->Find(4, c.row, &id, &index), c.expected != 0xFFFFFFFF ? 1u : 0u)
                << c.file;
            EXPECT_EQ(id, c.expected) << c.file;
        }
    }
}

TEST_F(AvAnimTest, EqualIdsPickVariantsAtRandomAndTheCacheKeepsTheEntry) {
    CharAnimSet* set = Acquire("three.mdl", WithSequences({0x10, Id(ATTACK, 4)}, 3));
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t id = 0, index = 0;
        ASSERT_EQ(set->Find(4, 41, &id, &index), 1u);
        seen.insert(index);
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{3, 4, 5}));
    EXPECT_EQ(set->m_cache[4 + 41 * CHAR_WEAPON_SETS], 2);   // entry 1, kept as index + 1
}

TEST_F(AvAnimTest, EveryEntryOfALongFileStaysFoundOnceCached) {
    // Entries 0 and 255 are the ones a cache of plain indexes cannot tell from its "not looked
    // up" and "not found" marks.
    const uint32_t target = Id(ATTACK, 4);
    for (uint32_t below : {0u, 255u}) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 300; ++i)
            ids.push_back(target - below + i);
        const std::string file = "long" + std::to_string(below) + ".mdl";
        CharAnimSet* set = Acquire(file.c_str(), WithSequences(ids));
        for (int call = 0; call < 3; ++call) {
            uint32_t id = 0, index = 0;
            ASSERT_EQ(set->Find(4, 41, &id, &index), 1u) << below << " call " << call;
            EXPECT_EQ(index, below);
        }
    }
}

TEST_F(AvAnimTest, SkillsFallBackToTheLetterOfTheFirstSet) {
    CharAnimSet* set = Acquire("skill.mdl", WithSequences({0x1, Id(0x30500ff1, 0)}));
    for (uint32_t weaponSet = 0; weaponSet < CHAR_WEAPON_SETS; ++weaponSet) {
        uint32_t index = 9;
        EXPECT_EQ(set->FindSkill(weaponSet, 0x30500ff1, &index), 1u) << weaponSet;
        EXPECT_EQ(index, 1u);
    }
    uint32_t index = 9;
    EXPECT_EQ(set->FindSkill(4, 0x1234, &index), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(set->HasLinkPoint(HAND));
    EXPECT_FALSE(set->HasLinkPoint(HAND + 1));
}

TEST_F(AvAnimTest, AnIdleSetIsReusedWithinAMinuteAndRebuiltAfter) {
    HModel model = Make("idle.mdl", WithSequences({Id(ATTACK, 4)}));
    CharAnimSet* set = AvCharAnimAcquire(model, false);
    EXPECT_EQ(AvCharAnimAcquire(model, false), set);   // shared
    AvCharAnimRelease(set);
    AvCharAnimRelease(set);
    EXPECT_EQ(set->GetRefCount(), 1u);   // idle: only the cache holds it
    TimeAdvanceMs(59000);
    EXPECT_EQ(AvCharAnimAcquire(model, false), set);
    AvCharAnimRelease(set);
    TimeAdvanceMs(61000);
    AvCharAnimPurge();
    EXPECT_EQ(AvCharAnimSetCount(), 0u);
    m_sets.push_back(AvCharAnimAcquire(model, false));
    EXPECT_EQ(AvCharAnimSetCount(), 1u);
}

TEST_F(AvAnimTest, SequencePicksAndActionPoints) {
    HModel model = Make("pick.mdl", WithSequences({0x10, 0x20, 0x30}, 3));
    struct Case {
        uint32_t id, variant;
        int32_t expected;
    };
    const Case cases[] = {{0x20, 5, 4}, {0x20, 1, 3}, {0x20, 3, 5}, {0x99, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(AvSeqPick(model, c.id, c.variant), c.expected) << c.id << " " << c.variant;
    const int32_t random = AvSeqPick(model, 0x30, 0);
    EXPECT_TRUE(random >= 6 && random <= 8);
    EXPECT_EQ(AvSeqDuration(model, -1), 1.0f);

    Vector3 out[2] = {{7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(AvGetActionPoints(model, HAND, 2, out));
    EXPECT_EQ(out[0].x, 7.0f);
    EXPECT_TRUE(AvGetActionPoints(model, HAND, 1, out));
    Vector3 point{};
    EXPECT_FALSE(AvGetActionPoint(model, HAND + 1, &point));
    EXPECT_EQ(point.x, 0.0f);
}

// A character view over a model: its body, bounds, animation set and draw.
class AvBodyTest : public MdlModelTest, public AvWorld {
protected:
    // The archive holds the art of the shadow the drawn character casts.
    void SetUp() override {
        m_archive.Open(m_dir);
        MdlModelTest::SetUp();
        Up();
        MdwModel m = WithSequences({Id(ATTACK, 0)});
        m.skeleton.cylinders = {{0, 10, 50, 0}, {1, 20, 100, 0}, {2, 30, 150, 0}};
        s_bodyPath = Loose("body.mdl", m);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
    }
    void TearDown() override {
        Down();
        MdlModelTest::TearDown();
        m_archive.Close();
    }
    AvScratchArchive m_archive;
    static inline std::u16string s_bodyPath;
};

// Character creation's player stands in the pregame scene, where no map is open: its body is
// placed without asking the ground, and the view keeps its altitude.
TEST_F(AvBodyTest, ABodyWithoutAMapAsksNoGround) {
    MapTestingReset();
    CharView* view = MakeChar(3, 300, -200);
    ASSERT_TRUE(view->m_model);
    AvUpdate(0.016f);
    Vector3 position{};
    AvGetPosition(&position, 3);
    EXPECT_EQ(position.x, 300.0f);
    EXPECT_EQ(position.z, 0.0f);
}

TEST_F(AvBodyTest, ACharacterTakesItsBodysModelScaleAndAnimations) {
    s_bodyScale = 2.0f;
    CharView* view = MakeChar(3, 10, 20);
    ASSERT_TRUE(view->m_model);
    EXPECT_FLOAT_EQ(view->Radius(), 40.0f);
    EXPECT_FLOAT_EQ(view->Height(), 200.0f);
    ASSERT_TRUE(view->AnimSet());
    uint32_t id = 0, index = 0;
    EXPECT_EQ(view->AnimSet()->Find(0, 41, &id, &index), 1u);

    // A scale out of reason is brought back within (0.05, 20), with a log.
    for (const auto& [given, kept] : {std::pair{0.01f, 0.05f}, std::pair{100.0f, 20.0f}}) {
        CTestLogLines log;
        s_bodyScale = given;
        CharView* odd = MakeChar(given < 1.0f ? 4 : 5);
        EXPECT_NEAR(odd->m_scale, kept, 1e-5f);
        EXPECT_TRUE(odd->m_scale > 0.05f && odd->m_scale < 20.0f);
        bool logged = false;
        for (const auto& line : log.Take())
            logged |= line.find(u"body scale") != std::u16string::npos;
        EXPECT_TRUE(logged);
    }
    s_bodyScale = 1.0f;

    AvSetCamera({0, 0, -100}, {10, 20, 0});
    TArray<HGrModel> models;
    uint32_t first = 0, count = 0;
    AvCollect(0.016f, &models, &first, &count);
    EXPECT_GT(count, 0u);
    EXPECT_TRUE(view->m_flags & AV_VIEW_DRAWN);
    for (HGrModel model : models)
        HandleRelease(model);
}
