// What scripts lay over a character view: sequences on the body's deformers, lip sync from a
// voice, and the held weapons taken off and up again; and none of it without a character view.
#include <algorithm>
#include <array>
#include <memory>

#include "engine/model/tests/MdlModelFixture.h"
#include "engine/sound/tests/SndMuted.h"
#include "qv/agentview/tests/AvTesting.h"

namespace {
constexpr uint32_t IDLE = 0x33e46f23;    // row 2's base
constexpr uint32_t WAVE = 0x5eed0001;    // a scripted sequence
constexpr uint32_t MOUTH = 0x339ec012;   // what lip sync moves
constexpr int32_t SECOND = 100000;       // sequence ticks

class AvLayersTest : public MdlModelTest, public AvWorld {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        // The voices name files that do not exist: handles that play nothing.
        m_sound = std::make_unique<CSndMuted>();
        Up();
        s_name = nullptr;
        // A body whose second node the wave and the mouth move.
        MdwModel m = Triangle();
        MdwNode head;
        head.pivot[2] = 5;
        head.positions = {{0, {0, 0, 0}}, {SECOND, {0, 0, 10}}};
        m.skeleton.nodes.push_back(head);
        m.skeleton.sequences.clear();
        std::vector<uint32_t> ids = {AvCharAnimSequenceId(IDLE, 0), WAVE, MOUTH};
        std::sort(ids.begin(), ids.end());
        for (uint32_t id : ids) {
            MdwSequence sequence;
            sequence.id = id;
            sequence.end = SECOND;
            m.skeleton.sequences.push_back(sequence);
            if (id == WAVE || id == MOUTH) {
                MdwDeformerSet set;
                set.words[1] = id;
                set.nodes = {2};
                m.skeleton.deformerSets.push_back(set);
            }
        }
        s_bodyPath = Loose("body.mdl", m);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
        m_view = MakeChar(3);
        ASSERT_TRUE(m_view && m_view->m_model);
    }
    void TearDown() override {
        Down();
        m_sound.reset();
        MdlModelTest::TearDown();
    }
    // The deformer layers of the view's body: {sequence id, flags, time}.
    std::vector<std::array<int64_t, 3>> Layers() const {
        std::vector<std::array<int64_t, 3>> layers;
        for (const MdlPartialState& partial : IModelFromHandle(m_view->m_model)->m_partials)
            layers.push_back({partial.sequence->id, partial.flags, partial.time});
        return layers;
    }
    std::vector<std::array<uint32_t, 3>> Actions() const {
        std::vector<std::array<uint32_t, 3>> actions;
        for (auto* a = m_view->m_actionQueue.Head(); a; a = m_view->m_actionQueue.Next(a))
            actions.push_back({a->code, a->params[0], a->params[1]});
        return actions;
    }

    static inline std::u16string s_bodyPath;
    std::unique_ptr<CSndMuted> m_sound;
    CharView* m_view = nullptr;
};

using LayerRows = std::vector<std::array<int64_t, 3>>;
using ActionRows = std::vector<std::array<uint32_t, 3>>;
}   // namespace

TEST_F(AvLayersTest, ScriptedSequencesPlayHeldOrDroppedAndStop) {
    EXPECT_EQ(AvCharModelSeqPlay(3, WAVE, false), 1u);
    EXPECT_EQ(Layers(), (LayerRows{{WAVE, MODEL_PLAY_ONCE | MODEL_PLAY_HOLD, 0}}));
    AvCharModelSeqSetTime(3, WAVE, 0.25f);
    EXPECT_EQ(Layers(), (LayerRows{{WAVE, MODEL_PLAY_ONCE | MODEL_PLAY_HOLD, SECOND / 4}}));
    EXPECT_EQ(AvCharModelSeqPlay(3, WAVE, true), 1u);   // again: restarted, dropped at its end
    EXPECT_EQ(Layers(), (LayerRows{{WAVE, MODEL_PLAY_ONCE, 0}}));
    EXPECT_EQ(AvCharModelSeqStop(3, WAVE), 1u);
    EXPECT_EQ(Layers(), LayerRows{});
    // Agents without a character view: nothing, and no assertion.
    for (uint32_t agent : {0u, 9u}) {
        EXPECT_EQ(AvCharModelSeqPlay(agent, WAVE, false), 0u);
        EXPECT_EQ(AvCharModelSeqStop(agent, WAVE), 0u);
        AvCharModelSeqSetTime(agent, WAVE, 0.5f);
        AvCharSetLipSyncSound(agent, reinterpret_cast<HHandle>(uintptr_t(1)));
        AvCharStopLipSync(agent);
        AvCharRefreshWeapons(agent, true);
        AvCharRefreshWeapons(agent, false);
    }
}

TEST_F(AvLayersTest, LipSyncMovesTheMouthUntilStoppedReplacedOrTheVoiceEnds) {
    HHandle first = SndPlay(u"first.wav", SND_FLAG_AMPLITUDE);
    HHandle second = SndPlay(u"second.wav", SND_FLAG_AMPLITUDE);
    ASSERT_TRUE(first && second);

    AvCharSetLipSyncSound(3, first);
    EXPECT_EQ(Layers(), (LayerRows{{MOUTH, 0, 0}}));
    ASSERT_TRUE(m_view->m_lipSyncSound);
    EXPECT_NE(m_view->m_lipSyncSound, first);   // the view's own handle
    // A second voice ends the first lip sync before it starts: one mouth, one handle.
    AvCharSetLipSyncSound(3, second);
    EXPECT_EQ(Layers(), (LayerRows{{MOUTH, 0, 0}}));
    AvCharStopLipSync(3);
    EXPECT_EQ(Layers(), LayerRows{});
    EXPECT_FALSE(m_view->m_lipSyncSound);
    AvCharStopLipSync(3);   // twice: nothing more

    // A voice that is not playing ends its lip sync at the view's next frame.
    AvCharSetLipSyncSound(3, second);
    m_view->Update(0.05f);
    EXPECT_FALSE(m_view->m_lipSyncSound);
    EXPECT_EQ(Layers(), LayerRows{});

    // A view that goes while its lip sync runs lets go of its handle.
    AvCharSetLipSyncSound(3, first);
    AvDestroy(3);
    HandleRelease(first);
    HandleRelease(second);
}

TEST_F(AvLayersTest, HeldWeaponsAreTakenOffAndUpAgain) {
    s_held[3] = {0, 77};
    AvCharRefreshWeapons(3, true);
    EXPECT_EQ(Actions(), (ActionRows{{27, 0, 0}, {27, 1, 0}}));
    m_view->FlushActions();
    AvCharRefreshWeapons(3, false);   // only the slot that holds an item
    EXPECT_EQ(Actions(), (ActionRows{{9, 1, 77}}));
    m_view->FlushActions();
    s_held[3] = {0, 0};
    AvCharRefreshWeapons(3, false);
    EXPECT_EQ(Actions(), ActionRows{});
}
