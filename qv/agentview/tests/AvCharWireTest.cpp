// What a character view hands the periphery as it lives: its shadow while drawn near the camera,
// prints at its foot events, the places the player walked, and the fights that wake the music.
#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "qv/agentview/tests/AvCharTesting.h"
#include "qv/agentview/tests/AvPeriphTesting.h"

namespace {
constexpr int32_t WIRE_TICKS = 100000;   // a second of sequence time

class AvCharWireTest : public AvPeriphTest {
protected:
    void SetUp() override {
        AvPeriphTest::SetUp();
        AvSetCamera({0, 0, 0}, {1, 0, 0});
    }
    // A character at (x, y) whose body runs (row 24) with foot events at 0.2 s and 0.6 s.
    CharView* Runner(uint32_t agent, float x, float y) {
        MdwModel m = Triangle();
        std::vector<std::pair<uint32_t, std::vector<std::pair<int32_t, uint8_t>>>> seqs = {
            {AvCharAnimSequenceId(0x33e46f23, 0), {}},   // idle
            {AvCharAnimSequenceId(0x365bea51, 0), {{WIRE_TICKS / 5, 2}, {WIRE_TICKS * 3 / 5, 6}}}};
        std::sort(seqs.begin(), seqs.end());
        m.skeleton.sequences.clear();
        for (const auto& [id, events] : seqs) {
            MdwSequence sequence;
            sequence.id = id;
            sequence.end = WIRE_TICKS;
            sequence.firstEvent = uint8_t(m.skeleton.seqEvents.size());
            m.skeleton.seqEvents.insert(m.skeleton.seqEvents.end(), events.begin(), events.end());
            sequence.endEvent = uint8_t(m.skeleton.seqEvents.size());
            m.skeleton.sequences.push_back(sequence);
        }
        s_bodyPath = ModelFile("runner.mdl", m);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
        CharView* view = MakeChar(agent, x, y);
        s_body = nullptr;
        return view;
    }
    static bool Draw(CharView* view, bool culled = false) {
        TArray<HGrModel> models;
        return view->Collect(culled, 0.05f, &models);
    }
    static uint32_t PrintsAt(int32_t x, int32_t y) {
        uint32_t vertices = 0, indices = 0, prints = 0;
        AvFootprintCellState(x, y, &vertices, &indices, &prints);
        return prints;
    }
    static inline std::u16string s_bodyPath;
};

TEST_F(AvCharWireTest, ADrawnCharacterHasAShadowUntilCulledFarOrPosing) {
    CharView* view = Runner(3, 500, 0);
    EXPECT_EQ(view->m_shadow, nullptr);   // none before it is drawn
    ASSERT_TRUE(Draw(view));
    EXPECT_NE(view->m_shadow, nullptr);
    EXPECT_EQ(AvShadowGetGroup(view->m_shadow), -1);   // no render targets: a blob

    EXPECT_FALSE(Draw(view, true));
    EXPECT_EQ(view->m_shadow, nullptr);
    Draw(view);
    EXPECT_NE(view->m_shadow, nullptr);

    // At the shadows' reach it goes (an update there would be refused); back inside it returns.
    const float far = AvShadowDistanceMax();
    view->m_position = {far, 0, 0};
    EXPECT_TRUE(Draw(view));
    EXPECT_EQ(view->m_shadow, nullptr);
    view->m_position = {far - 1, 0, 0};
    Draw(view);
    EXPECT_NE(view->m_shadow, nullptr);

    view->m_dataVisible.status |= 0x1000;
    Draw(view);
    EXPECT_EQ(view->m_shadow, nullptr);
}

TEST_F(AvCharWireTest, AFadedOutShadowStaysOutUntilReleased) {
    CharView* view = Runner(3, 500, 0);
    // The character steps on between draws: the shadow's overlay follows while it shows.
    const auto follows = [&] {
        view->m_position.x += 1;
        Draw(view);
        const MapOverlay* overlay = NewestOverlay();
        return overlay && overlay->position.x == view->m_position.x;
    };
    EXPECT_TRUE(follows());
    AvCharShadowFadeOut(view, 0.1f);   // as the dead row asks
    EXPECT_TRUE(follows());            // half way
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_FALSE(follows()) << frame;
    EXPECT_NE(view->m_shadow, nullptr);
}

TEST_F(AvCharWireTest, APartyMembersFootEventsLeavePrints) {
    s_partyAgents[3] = true;
    CharView* member = Runner(3, 100, 100);
    member->m_flags &= ~AV_VIEW_DRAWN;   // the prints fall at the character's position
    member->PlayRowTimed(24, 1.0f);
    member->StartSequence();
    EXPECT_EQ(PrintsAt(0, 0), 0u);
    AvTriggerUpdate(0.3);
    EXPECT_EQ(PrintsAt(0, 0), 1u);
    member->m_position.x += 40;   // walked on before the other foot lands
    AvTriggerUpdate(0.5);
    EXPECT_EQ(PrintsAt(0, 0), 2u);
}

TEST_F(AvCharWireTest, ThePlayersOwnWalkIsMarkedOnTheMapUnlessSpectating) {
    CharView* view = Runner(3, 100, 100);
    const AvMapGrid* grid = AvGetMapGrid();
    const auto marked = [&] {
        return std::count_if(grid->cells.begin(), grid->cells.end(),
                             [](uint16_t cell) { return cell != 0; });
    };
    struct Case {
        bool own, moving, spectating;
        long marks;
    };
    const Case cases[] = {
        {false, true, false, 0},   // another character
        {true, false, false, 0},   // standing
        {true, true, true, 0},     // the camera of a spectator
        {true, true, false, 1},
    };
    for (const Case& c : cases) {
        view->m_viewFlags =
            c.own ? view->m_viewFlags | CHAR_VIEW_OWN : view->m_viewFlags & ~CHAR_VIEW_OWN;
        view->m_velocity = {c.moving ? 200.0f : 0.0f, 0, 0};
        if (c.spectating)
            AvManagerSetFlags(AV_MANAGER_SPECTATE);
        else
            AvManagerClearFlags(AV_MANAGER_SPECTATE);
        view->UpdateLocomotion();
        EXPECT_EQ(marked(), c.marks) << c.own << c.moving << c.spectating;
    }
    AvManagerClearFlags(AV_MANAGER_SPECTATE);
}

TEST_F(AvCharWireTest, DamageBetweenThePartyAndAHostileStartsCombatMusic) {
    struct Case {
        bool attackerInParty;
        int32_t mode;
    };
    uint32_t agent = 3;
    for (const Case& c : {Case{false, 0}, Case{true, 2}}) {
        // A party member and a hostile of level 20 within 1200: intensity 1.0.
        s_partyAgents[agent] = true;
        CharView* member = MakeChar(agent, 300, 0);
        member->m_allegiance = 1;
        AvCharSetLevel(agent, 20);
        CharView* hostile = MakeChar(agent + 1, 600, 0);
        AvCharSetLevel(agent + 1, 20);
        // A hostile hurting its fellow is no fight of the party's.
        CharView* attacker = c.attackerInParty ? member : MakeChar(agent + 2, 700, 0);
        CharView* target = c.attackerInParty ? hostile : MakeChar(agent + 3, 800, 0);
        IAgentView::ActionChar blow;
        blow.code = 0;
        blow.agent = attacker->m_agentId;
        const uint32_t params[8] = {attacker->m_agentId, std::bit_cast<uint32_t>(-0.1f),
                                    std::bit_cast<uint32_t>(-0.1f), 0, 0x20000};
        AvAlertAddRef();   // the party is on guard either way
        AvCharPlayStatEffect(target, CHAR_EFFECT_DAMAGE, params, &blow);
        AvMusicUpdate(1.0f);
        EXPECT_EQ(SndGetMusicMode(), c.mode) << c.attackerInParty;
        AvAlertRelease();
        for (uint32_t a = agent; a < agent + 4; ++a)
            AvDestroy(a);
        agent += 4;
    }
}
}   // namespace
