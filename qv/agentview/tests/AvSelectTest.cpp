// The selection: manual and automatic targets, their marks, what the server is told, the picks of
// the automatic target, and the selection across hidden overlays and re-created views.
#include <utility>

#include "engine/map/MapOverlay.h"
#include "qv/agentview/tests/AvSelectTesting.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
std::vector<std::vector<uint32_t>> s_selections;

class AvSelectTest : public AvArchiveTest {
protected:
    void SetUp() override {
        AvArchiveTest::SetUp();
        s_selections.clear();
        AvSetBroadcast([](uint32_t msgId, void* payload) {
            if (msgId == AV_MSG_SELECTION) {
                const auto* words = static_cast<const uint32_t*>(payload);
                s_selections.emplace_back(words, words + 6);
            }
        });
    }
    // A character of an allegiance (3 hostile) at (x, y).
    static CharView* Char(uint32_t agent, float x, float y, uint8_t allegiance = 1) {
        CharView* view = MakeChar(agent, x, y);
        view->m_allegiance = allegiance;
        return view;
    }
    static bool Flag(uint32_t agent, uint32_t flag) {
        return (ManagerFindAgent(agent)->m_flags & flag) != 0;
    }
    static void Frame() { AvSelectUpdate(1.0f / 60.0f); }
};

TEST_F(AvSelectTest, TheAutoTargetMadeManualGetsNoMarkAndTellsTheServerNothing) {
    Char(2, 100, 0);
    Char(3, 150, 0);
    AvSelectSet(0, 2);
    EXPECT_TRUE(Flag(2, AV_VIEW_TARGET));
    EXPECT_EQ(s_sent, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));

    AvSelectSetManual(2);
    EXPECT_EQ(AvSelectGetTarget(), 2u);
    EXPECT_FALSE(Flag(2, AV_VIEW_MANUAL));
    EXPECT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_selections.back(), (std::vector<uint32_t>{2, 0, 2, 0, 2, 1}));

    // Another manual target takes the ring and the mark, and the server hears of both.
    AvSelectSetManual(3);
    EXPECT_TRUE(Flag(3, AV_VIEW_MANUAL) && Flag(3, AV_VIEW_TARGET));
    EXPECT_FALSE(Flag(2, AV_VIEW_TARGET));
    EXPECT_EQ(s_sent.back(), std::make_pair(3u, 3u));
    EXPECT_EQ(s_selections.back(), (std::vector<uint32_t>{3, 1, 2, 0, 3, 1}));
    // Back to the automatic target: the mark goes, the target changes.
    AvSelectSetManual(0);
    EXPECT_FALSE(Flag(3, AV_VIEW_MANUAL) || Flag(3, AV_VIEW_TARGET));
    EXPECT_TRUE(Flag(2, AV_VIEW_TARGET));
    EXPECT_EQ(s_sent.back(), std::make_pair(2u, 0u));
}

TEST_F(AvSelectTest, AHostileManualTargetGetsNoMark) {
    Char(4, 100, 0, 3);
    AvSelectSetManual(4);
    EXPECT_TRUE(Flag(4, AV_VIEW_TARGET));
    EXPECT_FALSE(Flag(4, AV_VIEW_MANUAL));
    EXPECT_EQ(s_sent, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 0}}));
}

TEST_F(AvSelectTest, AnAgentWithoutAViewIsNoManualTarget) {
    Char(2, 100, 0);
    AvSelectSetManual(2);
    AvSelectSetManual(77);   // an id from the server that has no view
    EXPECT_EQ(AvSelectGetManual(), 2u);
}

TEST_F(AvSelectTest, ScoredCandidatesCountUpTo1250Units) {
    AvSetFocusPosition({0, 0, 0});
    AvSetCamera({-100, 0, 0}, {0, 0, 0});   // looking along +x
    Char(5, 1250.01f, 0, 3);
    EXPECT_EQ(AvSelectBestScored(), 0u);
    Char(6, 1250.0f, 0, 3);
    EXPECT_EQ(AvSelectBestScored(), 6u);
}

TEST_F(AvSelectTest, ANewAutoTargetKeepsABonusThatFades) {
    AvSetFocusPosition({0, 0, 0});
    AvSetCamera({-100, 0, 0}, {0, 0, 0});
    Char(2, 100, 0, 3);
    AvSelectSetAutoNearest(1);
    ASSERT_EQ(AvSelectGetAuto(), 2u);
    // A rival a little nearer (score about 5% higher) loses while the bonus holds...
    Char(3, 92, 0, 3);
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 2u);
    // ... and wins once it has faded (0.2 s).
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(AvSelectGetAuto(), 3u);
}

TEST_F(AvSelectTest, EvaluationRunsOnTheFirstUpdateThenEverySecondFrame) {
    AvSetCamera({-100, 0, 0}, {0, 0, 0});
    AvSelectSetAutoNearest(1);   // nothing to pick yet
    Char(3, 50, 0, 3);
    Frame();   // the first update evaluates
    EXPECT_EQ(AvSelectGetAuto(), 3u);
    for (int i = 0; i < 12; ++i)   // the new target's bonus fades
        Frame();
    Char(6, 10, 0, 3);
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 3u);
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 6u);
}

TEST_F(AvSelectTest, HiddenOverlaysStashTheSelectionAndGiveItBack) {
    AvSetCamera({-100, 0, 0}, {0, 0, 0});
    Char(2, 100, 0, 3);
    Char(3, 300, 0);
    AvSelectSetAutoNearest(1);
    AvSelectSetManual(3);
    AvSelectSetHighlight(2);
    AvOverlaysHide();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetHighlight(), 0u);
    EXPECT_FALSE(Flag(3, AV_VIEW_TARGET) || Flag(2, AV_VIEW_HIGHLIGHT));
    AvSelectSetManual(2);   // changes nothing while hidden
    Frame();
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    AvOverlaysShow();
    EXPECT_EQ(AvSelectGetManual(), 3u);
    EXPECT_EQ(AvSelectGetHighlight(), 2u);
    EXPECT_TRUE(Flag(3, AV_VIEW_MANUAL));
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 2u);
}

TEST_F(AvSelectTest, AManualCharacterTargetComesBackWithItsView) {
    Char(2, 100, 0);
    AvSelectSetManual(2);
    AvDestroy(2);
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_EQ(s_sent.back(), std::make_pair(0u, 0u));
    AvCharCreate(2, 1);
    EXPECT_EQ(AvSelectGetManual(), 2u);
    EXPECT_TRUE(Flag(2, AV_VIEW_TARGET));
}

TEST_F(AvSelectTest, TheTargetCursorIsOneGhostThatHiddenOverlaysDoNotShow) {
    AvSetTargetCursor({10, 20, 0, 0});
    AvGhost* first = AvGhostNewest();
    ASSERT_TRUE(first);
    EXPECT_EQ(AvGhostCount(), 1u);
    AvSetTargetCursor({30, 20, 0, 0});   // moves: the old one goes
    EXPECT_EQ(AvGhostCount(), 1u);
    EXPECT_EQ(AvGhostNewest()->m_position.x, 30.0f);
    AvOverlaysHide();
    AvSetTargetCursor({50, 20, 0, 0});
    EXPECT_EQ(AvGhostCount(), 0u);
    AvOverlaysShow();
}

TEST_F(AvSelectTest, RingArtsLayTheirLayers) {
    struct Layer {
        uint32_t flags;
        float params[MAP_OVERLAY_PARAMS];
    };
    constexpr float SPIN = 0.7853982f, THIRD = 0.33333334f;
    const std::vector<std::vector<Layer>> arts = {
        {{18, {0.5f, 0, 0.5f, 0.1f, 0, 2, SPIN}}},          // dashed, spinning
        {{6, {0.5f, 0, 0.5f, 0.25f, 0, THIRD, SPIN}},       // two breathing
         {6, {0.5f, 0, 0.5f, 0.25f, 1.5f, THIRD, SPIN}}},   // out of step
        {{2, {0.5f, 0, 0.5f, 0.1f, 0, 2, SPIN}}},           // plain
    };
    for (uint32_t art = 0; art < arts.size(); ++art) {
        SCOPED_TRACE(art);
        HHandle ring = AvSelectCreateRing(20.0f, art);
        const MapOverlay* overlay = MapOverlayFromHandle(ring);
        EXPECT_EQ(overlay->radius, 20.0f);
        EXPECT_TRUE(overlay->flags & MAP_OVERLAY_DISC);
        ASSERT_EQ(overlay->layers.Count(), arts[art].size());
        for (uint32_t i = 0; i < overlay->layers.Count(); ++i) {
            EXPECT_EQ(overlay->layers[i].flags, arts[art][i].flags) << i;
            for (uint32_t k = 0; k < MAP_OVERLAY_PARAMS; ++k)
                EXPECT_EQ(overlay->layers[i].params[k], arts[art][i].params[k]) << i << " " << k;
        }
        // Placed, it turns with the heading whose (cos, sin) the view keeps.
        const float facing[2] = {0.6f, 0.8f};
        AvRingPlace(ring, {5, 6, 0, 0}, facing);
        EXPECT_EQ(overlay->sin, 0.8f);
        EXPECT_EQ(overlay->cos, 0.6f);
        EXPECT_TRUE(overlay->flags & MAP_OVERLAY_REBUILD);
        AvRingRelease(ring);
    }
    EXPECT_DEATH(AvSelectCreateRing(20.0f, 3), "art < SELECT_ART");
}
}   // namespace
