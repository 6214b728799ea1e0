// The base view, the manager and the interface over views without models: turning, distance
// fade, name tags, replacement of views, the manager's table, overlays, picking and target
// scores, the character data a view leaves behind, and the server values the views refuse.
#include <cmath>
#include <limits>

#include "engine/gr/GrTrans.h"
#include "engine/text/Text.h"
#include "qv/agentview/tests/AvSelectTesting.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
constexpr float VIEW_PI = 3.1415927f;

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
        {0.0f, 0.01f, 0.0f, 0.01f},              // under a degree: snaps at once
        {0.0f, VIEW_PI - 0.001f, 0.01f, 0.2f},   // about pi: at 20 rad/s
        {0.0f, 0.1f, 0.01f, 0.05f},              // 0.1 rad at the floor rate of 5 rad/s
        {0.0f, 0.1f, 1.0f, 0.1f},                // never past the target
        {0.0f, -0.1f, 0.01f, -0.05f},            // the other way
        {3.0f, -3.0f, 0.01f, 3.0f + 0.05f},      // across pi the short way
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

TEST_F(AvArchiveTest, ANewViewOverAnExistingOneReplacesIt) {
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
    AvCharDataGet(5)->status = AV_CHAR_STATUS_DEAD;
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

    // Character data for an id no agent can have is refused, not stored in a table that long.
    AvCharSetProfessions(0x7FFFFFFF, 1, 2);
    AvCharSetLevel(0xFFFFFFFF, 20);
    EXPECT_EQ(AvCharDataFind(0x7FFFFFFF), nullptr);
    EXPECT_TRUE(LogHas(log.Take(), u"character data refused"));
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

namespace {
// The level-2 visibility bit of the cell holding (x, y) on the test map (16,384 units square,
// corner -8192), with the eye in the chunk of (0, 0); level-2 bits are as large as a cell.
struct VisBit {
    uint32_t word, mask;
};
VisBit VisBitAt(float x, float y) {
    const int32_t eyeChunk = int32_t(8192.0f / 96.0f) / 32;
    const int32_t origin = (eyeChunk - 12) * 4;   // the window's first cell
    const int32_t column = int32_t((x + 8192.0f) / 768.0f) - origin;
    const int32_t row = int32_t((8192.0f - y) / 768.0f) - origin;
    return {uint32_t(row) * 4 + uint32_t(column) / 32, 1u << (uint32_t(column) % 32)};
}
void SetVisBit(uint32_t visType, VisBit bit) {
    const_cast<uint32_t*>(MapVisGetLevelData(visType, 2, nullptr))[bit.word] |= bit.mask;
}
}   // namespace

TEST_F(AvTest, ViewsAreSeenOnlyWhereTheMapSeesTheirCell) {
    CharView* view = MakeChar(1, 1000, 0);
    view->m_bounds[1] = {20.0f, 100.0f};
    AvSetCamera({0, 0, -50}, {1, 0, -50});
    const Vector3 origin{0, 0, -50}, dir{1, 0, 0};
    TArray<HGrModel> models;
    uint32_t first = 0, count = 0;
    struct Case {
        const char* what;
        int visType;   // -1: no bit set
        float bitX, bitY;
        bool seen;
    };
    const Case cases[] = {
        {"nothing seen", -1, 0, 0, false},
        {"its cell seen", MAP_VIS_NORMAL, 1000, 0, true},
        {"its cell seen in the water", MAP_VIS_REFLECT, 1000, 0, true},
        {"only the next cell seen", MAP_VIS_NORMAL, 1800, 0, false},
    };
    for (const Case& c : cases) {
        SeeEverything(false);
        if (c.visType >= 0)
            SetVisBit(uint32_t(c.visType), VisBitAt(c.bitX, c.bitY));
        AvCollect(0.016f, &models, &first, &count);
        EXPECT_EQ(AvManagerPickRay(AGENTVIEW_KIND_CHAR, origin, dir) != nullptr, c.seen) << c.what;
    }

    // Everything seen: a view just inside the reach on either side of the eye is looked at.
    SeeEverything(true);
    AvDestroy(1);
    for (uint32_t agent : {2u, 3u})
        MakeChar(agent, agent == 2 ? 4900.0f : -4900.0f, 0)->m_bounds[1] = {20.0f, 100.0f};
    AvCollect(0.016f, &models, &first, &count);
    EXPECT_EQ(AvManagerPickRay(AGENTVIEW_KIND_CHAR, origin, dir), ManagerFindAgent(2));
    EXPECT_EQ(AvManagerPickRay(AGENTVIEW_KIND_CHAR, origin, {-1, 0, 0}), ManagerFindAgent(3));
    for (HGrModel model : models)
        HandleRelease(model);
}

TEST_F(AvArchiveTest, ScreenCyclingStepsAcrossTheScreenAndWraps) {
    MakeChar(1, 0, 0);   // the focus, facing +x
    AvSetFocus(1);
    // Three ahead across the screen, one behind the camera, one off the screen's edge.
    const float ys[] = {-400, 150, 400};
    for (uint32_t i = 0; i < 3; ++i)
        MakeChar(2 + i, 1000, ys[i]);
    MakeChar(5, -1200, 0);
    MakeChar(6, 300, 3000);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-1000, 0, -300}, {1000, 0, 0}, {0, 0, -1});
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.0f, GR_PERSPECTIVE_DIAGONAL);
    constexpr uint32_t NOT_FOCUS = AGENTVIEW_KIND_CHAR | 0x2000000;
    // Where each lies on the screen decides the order, whichever way the screen's x runs.
    std::vector<uint32_t> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(AvTargetSelectScreenNext(NOT_FOCUS));
    EXPECT_EQ(AvSelectGetManual(), order.back());
    // From none, the nearest right of the centre; then on to the right edge; then round to the
    // far left end and on to the right.
    const bool xGrowsWithY = order[0] == 3;
    const std::vector<uint32_t> expected =
        xGrowsWithY ? std::vector<uint32_t>{3, 4, 2, 3} : std::vector<uint32_t>{2, 4, 3, 2};
    EXPECT_EQ(order, expected);
    // Back the other way: the nearest to the left.
    EXPECT_EQ(AvTargetSelectScreenPrev(NOT_FOCUS), xGrowsWithY ? 2u : 3u);

    // Alone on the screen, the current target stays.
    for (uint32_t agent : {2u, 4u})
        AvDestroy(agent);
    EXPECT_EQ(AvTargetSelectScreenNext(NOT_FOCUS), 3u);
    EXPECT_EQ(AvTargetSelectScreenNext(NOT_FOCUS), 3u);
    EXPECT_EQ(AvTargetSelectScreenPrev(NOT_FOCUS), 3u);
    AvDestroy(1);   // no focus view: none
    EXPECT_EQ(AvTargetSelectScreenNext(NOT_FOCUS), 0u);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
}

TEST_F(AvTest, EndingACinematicGivesEveryCharacterBackTheWeaponsItHolds) {
    CharView* custom = MakeChar(3);
    MakeChar(4);
    MakeAgent(5, 0, 0);
    AvGadgetCreate(5, 7);
    custom->m_animRow = 60;   // an alternate custom animation plays
    s_held[3] = {40, 0};
    s_held[4] = {0, 0};
    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    AvCinematicEnd();
    EXPECT_FALSE(AvIsCinematic());
    // Character 3 queues the equip of its held item in slot 0; character 4 holds nothing.
    const IAgentView::ActionChar* equip = custom->m_actionQueue.Head();
    ASSERT_TRUE(equip);
    EXPECT_EQ(equip->code, 9u);
    EXPECT_EQ(equip->params[0], 0u);
    EXPECT_EQ(equip->params[1], 40u);
    EXPECT_FALSE(custom->m_actionQueue.Next(equip));
    EXPECT_FALSE(AvManagerFindChar(4)->m_actionQueue.Head());
    EXPECT_EQ(custom->m_animRow, 2u);
}

TEST_F(AvTest, NameColoursFollowTheMapGroupAndTeam) {
    constexpr uint32_t teamMap = 0x40000;
    struct Case {
        const char* what;
        uint32_t mapKind, mapFlags, playerId, group, team;
        bool own, dead;
        uint32_t colour, light;
    };
    // The test's characters are hostile (allegiance 3); team colour 1 is blue.
    const Case cases[] = {
        {"hostile", 1, 0, 0, 1, 0, false, false, 0xffff0000, 0xffff0000},
        {"dead", 1, 0, 0, 1, 0, false, true, 0xffa0a0a0, 0xffa0a0a0},
        {"own player, outpost", 0, 0, 7, 1, 0, true, false, 0xff40ff40, 0xff40ff40},
        {"player alone, outpost", 0, 0, 8, 1, 0, false, false, 0xff9bbeff, 0xff9bbeff},
        {"player grouped, outpost", 0, 0, 8, 2, 0, false, false, 0xff6060ff, 0xff6060ff},
        {"team 1", 1, teamMap, 8, 1, 1, false, false, 0xff0000ff, 0xff99ccff},
        {"team 1, dead", 1, teamMap, 8, 1, 1, false, true, 0xff0000bf, 0xff7299bf},
        {"no team, grouped hostile", 1, teamMap, 8, 3, 0, false, false, 0xffa0a0a0, 0xffa0a0a0},
        {"no team, alone hostile", 1, teamMap, 8, 1, 0, false, false, 0xffff0000, 0xffff0000},
        {"team colour off the team map", 1, 0, 8, 1, 1, false, false, 0xffff0000, 0xffff0000},
    };
    for (const Case& c : cases) {
        Down();
        Up();
        s_mapKind = c.mapKind;
        AvResetViews();
        AvMapTestSetMissionFlags(c.mapFlags);
        s_playerId = 7;
        s_groupSize = c.group;
        AvCharDataGet(3)->teamColor = uint8_t(c.team);
        MakeAgent(3, 0, 0);
        AvCharCreatePlayer(3, 1, c.playerId);
        CharView* view = AvManagerFindChar(3);
        ASSERT_TRUE(view);
        EXPECT_EQ(bool(view->m_viewFlags & CHAR_VIEW_OWN), c.own) << c.what;
        if (c.dead)
            view->m_viewFlags |= CHAR_VIEW_DEAD;
        EXPECT_EQ(view->GetNameColor(false), c.colour) << c.what;
        EXPECT_EQ(view->GetNameColor(true), c.light) << c.what;
    }
}

TEST_F(AvTest, DisplayNamesCarryTheGuildTagWhereItBelongs) {
    const std::u16string name = TextEncode(600);
    s_name = name.c_str();
    s_playerId = 7;
    s_guildTag = u"QV";
    auto tagged = [&](uint32_t id) -> std::u16string {
        return TextEncodeParams(id, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_STR_FIRST + 1,
                                u"QV", 0);
    };
    struct Case {
        const char* what;
        uint32_t mapKind, playerId, guild, relation, tagHidden;
        bool dead;
        std::u16string expected;
    };
    const Case cases[] = {
        {"game map", 1, 8, 5, AV_GUILD_OWN, 0, false, tagged(2067)},
        {"outpost, own guild", 0, 8, 5, AV_GUILD_OWN, 0, false, tagged(2068)},
        {"outpost, allied guild", 0, 8, 5, AV_GUILD_ALLIED, 0, false, tagged(32577)},
        {"outpost, other guild", 0, 8, 5, AV_GUILD_OTHER, 0, false, tagged(2067)},
        {"no guild", 0, 8, 0, AV_GUILD_OWN, 0, false, name},
        {"own tag hidden", 1, 7, 5, AV_GUILD_OWN, 1, false, name},
        {"another's tag while the own is hidden", 1, 8, 5, AV_GUILD_OWN, 1, false, tagged(2067)},
        {"dead monster", 1, 0, 5, AV_GUILD_OWN, 0, true,
         TextEncodeParams(2027, TEXT_PARAM_CODED_FIRST, name.c_str(), 0)},
        {"living monster", 1, 0, 5, AV_GUILD_OWN, 0, false, name},
    };
    for (const Case& c : cases) {
        s_mapKind = c.mapKind;
        AvResetViews();
        s_guildRelation = c.relation;
        s_ownTagHidden = c.tagHidden;
        MakeAgent(3, 0, 0);
        AvCharCreatePlayer(3, 1, c.playerId);
        AvCharSetGuild(3, uint16_t(c.guild));
        CharView* view = AvManagerFindChar(3);
        ASSERT_TRUE(view);
        if (c.dead)
            view->m_viewFlags |= CHAR_VIEW_DEAD;
        EXPECT_EQ(std::u16string(view->GetDisplayName()), c.expected) << c.what;
        AvDestroy(3);
    }
    s_guildTag = u"Q\u0001V";   // a server's tag with a character no literal holds
    AvCharCreatePlayer(3, 1, 8);
    AvCharSetGuild(3, 5);
    EXPECT_EQ(std::u16string(AvManagerFindChar(3)->GetDisplayName()), tagged(2067));
}
