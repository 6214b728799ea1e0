// The agents' frame step with many moving solid agents, beside an all-pairs predictor that finds
// the same contacts by testing every pair each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/agent/AgentRecords.h"

namespace {

constexpr float RADIUS = 20;
constexpr float SPACING = 300;   // one agent per SPACING x SPACING units
uint64_t s_contacts;
float s_half;
uint32_t s_seed = 1;

float Random(float low, float high) {
    s_seed = s_seed * 1664525u + 1013904223u;
    return low + (high - low) * float(s_seed >> 8) / float(1u << 24);
}

void Wander(uint32_t agent) {
    AgentMoveTo(agent, AgentPoint{Random(-s_half, s_half), Random(-s_half, s_half), 0, 0},
                Random(0.5f, 1.0f), 1, 0);
}

// A stopped agent sets off again at once, so every agent keeps moving.
void Notify(const AgentNotifyRecord* record) {
    if (record->kind == AGENT_NOTIFY_MOVE_BLOCKED || record->kind == AGENT_NOTIFY_MOVE_ARRIVED) {
        ++s_contacts;
        Wander(record->agent);
    }
}

void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, uintptr_t*, float*, uint32_t*) {
    *func = Notify;
}

// N solid agents of two definitions scattered over a square, each walking to a random point.
void Populate(uint32_t count) {
    AgentDefRegister(1, Factory);
    AgentDefRegister(2, Factory);
    s_half = std::sqrt(float(count)) * SPACING * 0.5f;
    AgentSetWorldDims({-s_half, -s_half, s_half, s_half});
    AgentTestReset(1000);
    s_seed = 1;
    for (uint32_t agent = 1; agent <= count; ++agent) {
        AgentMsgCreate create =
            AgentRecCreate(agent, 1 + agent % 2, Random(-s_half, s_half), Random(-s_half, s_half));
        create.flags = AGENT_FLAG_SOLID;
        create.boundingRadius = RADIUS;
        AgentTestSend(create);
        Wander(agent);
    }
}

void Frame() {
    AgentTestSend(AgentRecTime(16));   // the server's clock keeps the client's at full rate
    AgentUpdate(16);
}

void BM_AgentUpdate(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    Populate(count);
    for (int i = 0; i < 60; ++i)   // a second of walking first
        Frame();
    s_contacts = 0;
    for (auto _ : state)
        Frame();
    state.counters["contacts/s"] =
        benchmark::Counter(double(s_contacts), benchmark::Counter::kIsRate);
    AgentTestReset(0);
}

// The same agents; each frame every pair's time to contact within the frame is tested, as a
// predictor without the grid would.
void BM_AllPairsPredictor(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    Populate(count);
    for (int i = 0; i < 60; ++i)
        Frame();
    struct CState {
        float x, y, vx, vy;
        uint32_t def;
    };
    std::vector<CState> agents(count);
    for (uint32_t i = 0; i < count; ++i) {
        AgentPoint at;
        float velocity[2];
        AgentGetPosition(&at, i + 1);
        AgentGetVelocity(velocity, i + 1);
        agents[i] = {at.x, at.y, velocity[0], velocity[1], 1 + (i + 1) % 2};
    }
    uint64_t contacts = 0;
    for (auto _ : state) {
        for (uint32_t a = 0; a < count; ++a) {
            for (uint32_t b = a + 1; b < count; ++b) {
                const CState &p = agents[a], &q = agents[b];
                const float r = p.def == q.def ? 2 * RADIUS + AGENT_DEF_SPACING : 2 * RADIUS;
                const float dx = q.x - p.x, dy = q.y - p.y;
                const float vx = q.vx - p.vx, vy = q.vy - p.vy;
                const float d2 = dx * dx + dy * dy, v2 = vx * vx + vy * vy, dot = dx * vx + dy * vy;
                const float c = d2 - r * r;
                if (c <= 0) {
                    ++contacts;
                    continue;
                }
                const float disc = dot * dot - v2 * c;
                if (v2 == 0 || disc <= 0)
                    continue;
                const float t = (-dot - std::sqrt(disc)) / v2;
                contacts += t >= 0 && t < 0.016f;
            }
        }
        benchmark::DoNotOptimize(contacts);
    }
    AgentTestReset(0);
}

}   // namespace

BENCHMARK(BM_AgentUpdate)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPairsPredictor)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
