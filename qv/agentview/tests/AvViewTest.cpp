// The base view, the manager and the interface over views without models: turning, distance
// fade, name tags, replacement of views, the manager's table, overlays, picking and target
// scores, the character data a view leaves behind, and the server values the views refuse.
#include <cmath>
#include <limits>

#include "qv/agentview/tests/AvTesting.h"

namespace {
constexpr float PI = 3.1415927f;

bool LogHas(const std::vector<std::u16string>& lines, const std::u16string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::u16string::npos)
            return true;
    return false;
}
}   // namespace

TEST_F(AvTest, ViewsTurnTowardTheAgentsFacing) {
    MakeAgent(3, 0, 0, 0, 0);   // no facing: drawn facing +x
    AvCharCreate(3, 1);
    CharView* view = AvManagerFindChar(3);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->m_heading, 0.0f);
    EXPECT_EQ(view->m_facing[0], 1.0f);

    struct Case {
        float from, to, dt, expected;
    };
    const Case cases[] = {
        {0.0f, 0.01f, 0.0f, 0.01f},           // under a degree: snaps at once
        {0.0f, PI - 0.001f, 0.01f, 0.2f},     // about pi: at 20 rad/s
        {0.0f, 0.1f, 0.01f, 0.05f},           // 0.1 rad at the floor rate of 5 rad/s
        {0.0f, 0.1f, 1.0f, 0.1f},             // never past the target
        {0.0f, -0.1f, 0.01f, -0.05f},         // the other way
        {3.0f, -3.0f, 0.01f, 3.0f + 0.05f},   // across pi the short way
    };
    for (const Case& c : cases) {
        view->m_heading = c.from;
        view->m_facing[0] = std::cos(c.from);
        view->m_facing[1] = std::sin(c.from);
        Face(3, std::cos(c.to), std::sin(c.to));
        view->Update(c.dt);
        float expected = c.expected;
        AvWrapAngle(&expected);
        EXPECT_NEAR(view->m_heading, expected, 1e-3f) << c.from << " to " << c.to;
    }
}

TEST_F(AvTest, OpacityFadesOutBetween4750And5000UnitsFromTheEye) {
    CharView* view = MakeChar(3);
    struct Case {
        float distance;
        uint32_t opacity;
    };
    const Case cases[] = {{4750.0f, 255}, {4875.0f, 127}, {5000.0f, 0}, {5001.0f, 0}, {100, 255}};
    for (const Case& c : cases) {
        AvSetCamera({c.distance, 0, 0}, {0, 0, 0});
        view->UpdateFade();
        EXPECT_EQ(view->m_opacity, c.opacity) << c.distance;
    }
    view->SetBaseOpacity(100);
    AvSetCamera({4875.0f, 0, 0}, {0, 0, 0});
    view->UpdateFade();
    EXPECT_EQ(view->m_opacity, 50);
    AvManagerSetFlags(AV_MANAGER_CINEMATIC);   // others are drawn opaque in cinematics
    view->UpdateFade();
    EXPECT_EQ(view->m_opacity, 127);
}

TEST_F(AvTest, PassiveTagComesAndGoesWithNearness) {
    CharView* view = MakeChar(3, 100, 0);
    s_broadcasts.clear();
    AvSetNameMaskB(AGENTVIEW_KIND_CHAR);
    EXPECT_TRUE(view->m_flags & AV_VIEW_SHOW_B);
    EXPECT_TRUE(s_broadcasts.empty());
    view->Update(0.016f);   // the focus position (0, 0, 0) is near
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msgId, AV_MSG_TAG_ADDED);
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{3, 0, 0}));   // passive: not full
    AvSetFocusPosition({5000, 0, 0});
    view->Update(0.016f);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[1].msgId, AV_MSG_TAG_REMOVED);
    EXPECT_EQ(s_broadcasts[1].words, std::vector<uint32_t>{3});

    // No text, no tag; hiding the overlays takes a shown tag away.
    s_name = nullptr;
    view->SetFlag(AV_VIEW_TARGET, true);
    EXPECT_EQ(s_broadcasts.size(), 2u);
    s_name = u"Wanderer";
    view->SetFlag(AV_VIEW_HIGHLIGHT, true);
    ASSERT_EQ(s_broadcasts.size(), 3u);
    EXPECT_EQ(s_broadcasts[2].msgId, AV_MSG_TAG_CHANGED);
    AvOverlaysHide();
    EXPECT_EQ(s_broadcasts.back().msgId, AV_MSG_TAG_REMOVED);
}

TEST_F(AvTest, OverlaysHideAndShowByCount) {
    CharView* view = MakeChar(3);
    AvOverlaysHide();
    AvOverlaysHide();
    EXPECT_EQ(AvOverlayCounter(), -2);
    EXPECT_TRUE(view->m_flags & AV_VIEW_OVERLAYS_HIDDEN);
    AvOverlaysShow();
    EXPECT_TRUE(view->m_flags & AV_VIEW_OVERLAYS_HIDDEN);
    AvOverlaysShow();
    EXPECT_FALSE(view->m_flags & AV_VIEW_OVERLAYS_HIDDEN);
    EXPECT_TRUE(AvOverlaysShown());
}

TEST_F(AvTest, TableShrinksOnlyWhenItsLastViewGoes) {
    MakeChar(3);
    MakeChar(9);
    MakeChar(5);
    EXPECT_EQ(AvManagerTableCount(), 10u);
    EXPECT_EQ(ManagerFindAgent(10), nullptr);
    AvDestroy(5);
    EXPECT_EQ(AvManagerTableCount(), 10u);
    AvDestroy(9);
    EXPECT_EQ(AvManagerTableCount(), 4u);
    AvDestroy(3);
    EXPECT_EQ(AvManagerTableCount(), 0u);
    AvDestroy(8);   // no view: still told
    EXPECT_EQ(s_broadcasts.back().msgId, AV_MSG_VIEW_DESTROYED);
    EXPECT_EQ(s_broadcasts.back().words, std::vector<uint32_t>{8});
}

TEST_F(AvTest, ANewViewOverAnExistingOneReplacesIt) {
    CTestLogLines log;
    MakeChar(3);
    AvCharCreate(3, 1);   // the server creates it twice
    EXPECT_TRUE(LogHas(log.Take(), u"Agentview type 219 of agent 3 replaced by character"));
    TArray<uint32_t> found;
    AvFindAgentsInRect(RectF{-100, -100, 100, 100}, AGENTVIEW_KIND_CHAR, &found);
    EXPECT_EQ(found.Count(), 1u);   // the old view left the partition and the lists
    AvGadgetCreate(3, 7);
    EXPECT_EQ(AvGetType(3), AGENTVIEW_KIND_GADGET);
    AvCharCreate(3, 1);
    AvItemCreate(3, 40);
    EXPECT_TRUE(LogHas(log.Take(), u"Agentview type 219 replaced by item"));
    EXPECT_EQ(AvGetType(3), AGENTVIEW_KIND_ITEM);
    AvCharCreate(4, 1);   // no such agent
    EXPECT_EQ(AvGetType(4), 0u);
}

TEST_F(AvTest, RaysThatCannotPassNearAViewMissIt) {
    CharView* view = MakeChar(3, 100, 0);
    view->m_bounds[1] = {20.0f, 100.0f};
    // Straight down onto the view: no nearest point to its axis, so no hover.
    EXPECT_FALSE(view->HitNear({100, 0, -500}, {0, 0, 1}, 5000, 0.125f));
    EXPECT_TRUE(view->HitNear({0, 0, -50}, {1, 0, 0}, 5000, 0.025f));
    EXPECT_FALSE(view->HitNear({0, 0, -50}, {1, 0, 0}, 50, 0.025f));   // beyond maxDistance
    const Vector3 origin{0, 0, -50}, dir{1, 0, 0};
    float distance = 5000;
    EXPECT_TRUE(view->IntersectRay(&origin, &dir, &distance));
    EXPECT_NEAR(distance, 80.0f, 1e-3f);
}

TEST_F(AvTest, PickIgnoresCylinderHitsShortOfTheFocus) {
    for (uint32_t agent : {1u, 2u}) {
        CharView* view = MakeChar(agent, agent == 1 ? 1000.0f : 700.0f, 0);
        view->m_bounds[1] = {20.0f, 100.0f};
    }
    AvSetCamera({0, 0, -50}, {1, 0, -50});
    TArray<HGrModel> models;
    uint32_t first = 0, count = 0;
    AvCollect(0.016f, &models, &first, &count);
    const Vector3 origin{0, 0, -50}, dir{1, 0, 0};
    EXPECT_EQ(AvManagerPickRay(AGENTVIEW_KIND_CHAR, origin, dir), ManagerFindAgent(2));
    AvSetFocus(1);   // 2 stands within 0.9 of the distance to the focus
    EXPECT_EQ(AvManagerPickRay(AGENTVIEW_KIND_CHAR, origin, dir), ManagerFindAgent(1));
}

TEST_F(AvTest, TargetScoreOfExactly4500IsOutOfReach) {
    MakeChar(1, 0, 0);
    AvSetFocus(1);
    constexpr uint32_t NOT_FOCUS = AGENTVIEW_KIND_CHAR | 0x2000000;
    MakeChar(2, 4500, 0);   // straight ahead: the score is the distance
    EXPECT_EQ(AvTargetNearest(NOT_FOCUS), nullptr);
    MakeChar(3, 4499, 0);
    EXPECT_EQ(AvTargetNearest(NOT_FOCUS), ManagerFindAgent(3));
    EXPECT_EQ(AvTargetNext(NOT_FOCUS), ManagerFindAgent(3));   // the only one, again
    AvDestroy(1);                                              // no focus view: no cycling
    EXPECT_EQ(AvTargetNext(NOT_FOCUS), nullptr);
}

TEST_F(AvTest, APartyMembersDataOutlivesItsViewAnothersIsReset) {
    s_partyAgents[5] = true;
    MakeChar(5);
    MakeChar(6);
    EXPECT_TRUE(AvManagerFindChar(5)->m_viewFlags & CHAR_VIEW_PARTY);
    EXPECT_EQ(AvCharGetLevel(5), 20u);   // the class's level while the data has none
    for (uint32_t agent : {5u, 6u}) {
        AvCharSetLevel(agent, 12);
        AvDestroy(agent);
    }
    EXPECT_EQ(AvCharGetLevel(5), 12u);
    EXPECT_EQ(AvCharGetLevel(6), 255u);
    EXPECT_EQ(AvCharGetLevel(77), 255u);
    EXPECT_EQ(AvCharGetAllegiance(5), 7u);
    AvCharCreate(5, 1);   // back in view: the stored data shows
    EXPECT_EQ(AvCharGetLevel(5), 12u);
}

TEST_F(AvTest, DeadCharactersReportNoHealth) {
    AvCharDataGet(5)->status = CHAR_STATUS_DEAD;
    AvCharDataGet(5)->stats[AV_CHAR_STAT_HEALTH].value = 0.5f;
    MakeChar(5);
    AvCharStat stat{};
    AvCharGetStat(5, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.rate2, 0.0f);
    EXPECT_EQ(stat.value, 1.0f);
}

TEST_F(AvTest, ServerValuesOutOfReasonAreLoggedAndRefused) {
    CTestLogLines log;
    CharView* view = MakeChar(3);
    AvCharSetAttackTiming(3, 1.5f, 0.5f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f}) {
        AvCharSetAttackTiming(3, bad, 1.0f);
        AvCharSetAttackTiming(3, 2.0f, bad);
    }
    EXPECT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_EQ(view->m_attackModifier, 0.5f);
    EXPECT_TRUE(LogHas(log.Take(), u"attack timing"));

    // A model time past 10,000 seconds is logged and clamped, not fatal.
    view->m_animSpeed = 3.0f;
    TArray<HGrModel> models;
    view->Collect(false, 5000.0f, &models);
    EXPECT_TRUE(LogHas(log.Take(), u"scale=3 elapsed=5000"));
}

TEST_F(AvTest, AFadeReachesItsTargetAndStops) {
    CharView* view = MakeChar(3);
    view->SetFade(0.0f, 500);
    for (int i = 0; i < 4; ++i)
        view->Update(0.125f);
    EXPECT_EQ(view->m_fade, 0.0f);
    EXPECT_EQ(view->m_baseOpacity, 0);
    view->Update(0.125f);
    EXPECT_EQ(view->m_fade, 0.0f);   // never below
}

TEST_F(AvTest, AnUpdateOfNoTimeAdvancesNothing) {
    AvTriggerCreateCallback(1, 0.0f, 0, 0, [](IAgentView::CTrigger*) {});
    AvUpdate(0.0f);
    EXPECT_EQ(AvTriggerQueuedCount(), 1u);
    EXPECT_EQ(AvTriggerGetTime(), 0.0);
    AvUpdate(0.016f);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}
