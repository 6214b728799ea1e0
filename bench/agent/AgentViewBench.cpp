// The agent views' two passes of a frame (AvUpdate, then AvCollect of what the frame draws) with
// 200 characters fighting in pairs on the realm's humanoid: each casts the realm's projectile
// skill at its partner every two seconds, the projectile flies and its damage lands, and every
// fifth blow knocks the partner down. Beside it, the software device's world scene at 1024x768,
// the world frame's yardstick: the passes' goal is a tenth of its frame time. The views run on
// the recording back end; their cost is the views' own, the device's drawing is the yardstick's.
// Run a Release build.
#include <benchmark/benchmark.h>

#include "bench/BenchScratch.h"
#include "bench/soft9/Soft9Scenes.h"
#include "qv/agentview/tests/AvPeriphTesting.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/const/Const.h"

namespace {

constexpr uint32_t FIGHTERS = 200;
constexpr uint32_t FIRST_AGENT = 1;
constexpr uint32_t CYCLE_FRAMES = 120;   // each fighter casts once in two seconds
constexpr uint32_t CAST_FRAMES = 60;     // the skill's activation
constexpr float FLIGHT_SECONDS = 0.8f;
constexpr uint32_t SKILL = 32;
constexpr uint32_t PROJECTILE_EFFECT = 20;
constexpr float FRAME_SECONDS = 1.0f / 60;
constexpr float SPACING = 150;   // between pairs, on a grid
constexpr float PARTNER_DISTANCE = 400;
// Frames before the measured ones: every fighter has cast and been hit a few times.
constexpr uint32_t WARM_FRAMES = 4 * CYCLE_FRAMES;

std::u16string s_bodyFile;

class CFight : public AvPeriphTest {
public:
    bool Open() {
        // The archive opens before the views' context is made, as the client's does.
        m_archive.Open(m_dir);
        SetUp();
        if (HasFatalFailure())
            return false;
        // The humanoid every fighter wears, and the projectile's model in the archive.
        s_bodyFile = ModelFile("humanoid.mdl", ModelRealmHumanoid(2, 0, u"skin.tex"));
        const std::vector<uint8_t> bolt = MdwWriteExpanded(ModelRealmProjectile(u"bolt.tex"));
        HFile file = FileOpenIdEx(nullptr, ConstEffectGetData(PROJECTILE_EFFECT)->fileId, 0,
                                  FILE_OPEN_WRITE, nullptr);
        if (!file || !FileWrite(file, bolt.data(), uint32_t(bolt.size())))
            return false;
        HandleRelease(file);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyFile.c_str(), position, 0, nullptr);
        };
        const uint32_t columns = 20;
        for (uint32_t i = 0; i < FIGHTERS; ++i) {
            const uint32_t pair = i / 2;
            const float x = float(pair % columns) * SPACING - 1500;
            const float y =
                float(pair / columns) * SPACING * 3 - 1500 + (i % 2 ? PARTNER_DISTANCE : 0.0f);
            MakeAgent(FIRST_AGENT + i, x, y, 0.0f, i % 2 ? -1.0f : 1.0f);
            AvCharCreate(FIRST_AGENT + i, 1);
        }
        for (uint32_t frame = 0; frame < WARM_FRAMES; ++frame)
            Frame();
        return !HasFatalFailure();
    }
    void Close() {
        s_body = nullptr;
        TearDown();
        m_archive.Close();
    }

    // The blows due at this frame, then the two passes.
    void Frame() {
        for (uint32_t i = 0; i < FIGHTERS; ++i) {
            const uint32_t agent = FIRST_AGENT + i, partner = FIRST_AGENT + (i ^ 1);
            const uint32_t phase = (m_frame + i * 37) % CYCLE_FRAMES;
            if (phase == 0) {
                AvCharAction25(agent, partner, SKILL);
            } else if (phase == CAST_FRAMES) {
                AgentPoint at;
                AgentGetPosition(&at, partner);
                AvCharAction11(agent, at, FLIGHT_SECONDS, PROJECTILE_EFFECT, partner);
                AvCharDamage(partner, agent, -0.01f, SKILL, 0);
                if ((m_frame / CYCLE_FRAMES + i) % 5 == 0)
                    AvCharKnockDown(partner, 1.0f);
            }
        }
        ++m_frame;
        AgentTestSend(AgentRecTime(16));
        AvUpdate(FRAME_SECONDS);
        m_models.SetCountLower(0);
        uint32_t first = 0, count = 0;
        AvCollect(FRAME_SECONDS, &m_models, &first, &count);
    }

    uint32_t Models() const { return m_models.Count(); }

private:
    void TestBody() override {}

    AvScratchArchive m_archive;
    TArray<HGrModel> m_models;
    uint32_t m_frame = 0;
};

void AgentViewPasses(benchmark::State& state) {
    CFight fight;
    if (!fight.Open()) {
        state.SkipWithError("the fight could not be set up");
    } else {
        for (auto _ : state)
            fight.Frame();
        state.counters["models"] = double(fight.Models());
        state.counters["projectiles"] = double(AvProjCount());
        state.SetItemsProcessed(int64_t(state.iterations()) * FIGHTERS);
    }
    fight.Close();
}
BENCHMARK(AgentViewPasses)->Unit(benchmark::kMillisecond);

// The yardstick: the software device's own world scene, drawn in full.
void Soft9World(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawWorld(); });
}
BENCHMARK(Soft9World)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv) {
    return BenchRunInScratchFolder(argc, argv, "agentview-bench");
}
