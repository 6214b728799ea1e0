// bench/ui/CharCreateBench.cpp: the character creation screen at 1024 x 768 on the software device
// with 8 worker threads, drawn by the render cycle with the realm's art, forms and character
// pieces, beside character select's selector with eight live portraits of the realm's characters
// (the yardstick) in the same run:
// - CharSelectPortraits: eight cards, each drawing its character into a portrait every frame;
// - CharCreateAppearance: creation in state 3, the appearance group's pickers of live doll cells,
//   the picker with the most choices active (its cells are the ones that draw; "cells" counts
//   them);
// - CharCreateSex: creation in state 2, the sex page's two 256 x 512 portraits.
// The creation screen is reached state by state as a player goes; the pregame scene behind both
// screens (and the creation character it shows) is left out of both. Frames per second come out
// as items per second, with the processor time of the whole process a frame (cpu_ms) and, for
// creation, its frame time over the selector's measured before it in the run (x_select; the goal
// is 1.5 or less, and 30 frames a second or more). Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "bench/BenchScratch.h"
#include "bench/soft9/Soft9Scenes.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/ui/game/charcreate/tests/e2e/CrLookSoft.h"

namespace {

constexpr uint32_t BENCH_THREADS = 8;
// Frames before the measured ones, 16 ms each: the cards and cells have faded in, every doll
// cell has filled and the portraits are drawn.
constexpr uint32_t WARM_FRAMES = 120;
constexpr uint32_t FRAME_MS = 16;
// Frames a player spends on each state on the way.
constexpr uint32_t STATE_FRAMES = 30;

double s_selectSeconds = 0;   // the selector's real time a frame, once measured

// Whether the last frame shows a screen: a few hundred colours over the clear colour.
bool Drawn(const std::vector<uint32_t>& pixels) {
    std::unordered_set<uint32_t> colours;
    for (uint32_t pixel : pixels)
        colours.insert(pixel & 0xFFFFFF);
    return colours.size() > 256;
}

class CSelectBench : public CharSelectSoftTest {
public:
    bool Open() {
        SetUp();
        return !HasFatalFailure() && MakeSelector();
    }
    void Close() { TearDown(); }
    std::vector<uint32_t> Warm() { return RenderFrames({kScreenW, kScreenH}, WARM_FRAMES); }
    void Next() { Frame(FRAME_MS); }
    void Count(benchmark::State& state) const { state.counters["portraits"] = VisibleCards(); }

private:
    void TestBody() override {}
};

class CCreateBench : public CrLookSoftTest {
public:
    bool Open() {
        SetUp();
        return !HasFatalFailure();
    }
    void Close() {
        if (m_frame)
            FrameDestroy(m_frame);
        m_frame = 0;
        TearDown();
    }

    // The creation frame over the whole screen, taken from state 0 to `target` as a player goes:
    // the chapter the chapter page opens on (its hair colours fill a picker's sixteen cells), the
    // profession of the look pages' golden images.
    bool MakeCreation(uint32_t target) {
        const UiCharCreateParam param = {0, 0};
        m_frame = FrameCreate(FRAME_ID_ROOT, 0, 3, CharCreateProc,
                              const_cast<UiCharCreateParam*>(&param), u"CharCreate");
        if (!m_frame)
            return false;
        const Vector2 pos = {0, 0}, size = {float(kScreenW), float(kScreenH)};
        FrameSetRect(m_frame, &pos, &size);
        CrContext* context = CharCreateGetContext(m_frame);
        for (uint32_t state = 0; state <= target; ++state) {
            if (state)
                CrContextSetState(context, state);
            if (state == 1)
                CrContextSetProfession(context, 2);
            for (uint32_t frame = 0; frame < STATE_FRAMES; ++frame)
                Frame(FRAME_MS);
        }
        return CrContextGetState(context) == target;
    }

    // The appearance group's picker with the most choices made active, as a pointer resting on
    // it does.
    void ActivateLargestPicker() {
        const FrameId group = FrameGetChild(m_frame, CHAR_CREATE_CHILD_APPEARANCE);
        uint32_t best = 0, bestCells = 0;
        for (uint32_t pick = 0; pick < 4; ++pick) {
            const uint32_t cells = Choices(FrameGetChild(group, pick));
            if (cells > bestCells) {
                best = pick;
                bestCells = cells;
            }
        }
        for (uint32_t pick = 0; pick < 4; ++pick)
            FrameMsgSend(FrameGetChild(group, pick), CR_PICK_MSG_ACTIVATE,
                         FrameMsgWord(pick == best ? 1 : 0), nullptr);
        ShowWholeCells(group);
    }

    std::vector<uint32_t> Warm() { return RenderFrames({kScreenW, kScreenH}, WARM_FRAMES); }
    void Next() { Frame(FRAME_MS); }
    // The appearance group's cells that show: the live ones.
    void Count(benchmark::State& state) const {
        const FrameId group = FrameGetChild(m_frame, CHAR_CREATE_CHILD_APPEARANCE);
        if (!group || !FrameIsVisible(group))
            return;
        uint32_t live = 0;
        for (uint32_t pick = 0; pick < 4; ++pick)
            for (uint32_t cell = 0; cell < CR_APPEARANCE_CELLS; ++cell)
                if (FrameIsVisible(FrameGetChild(FrameGetChild(group, pick), 3 + cell)))
                    ++live;
        state.counters["cells"] = live;
    }

private:
    void TestBody() override {}

    // A picker's choices: the cells it keeps shown when active (the others it hides for good).
    static uint32_t Choices(FrameId pick) {
        FrameMsgSend(pick, CR_PICK_MSG_ACTIVATE, FrameMsgWord(1), nullptr);
        uint32_t shown = 0;
        for (uint32_t cell = 0; cell < CR_APPEARANCE_CELLS; ++cell)
            if (FrameIsShown(FrameGetChild(pick, 3 + cell)))
                ++shown;
        return shown;
    }

    FrameId m_frame = 0;
};

// The screen `make` builds, warmed, checked and measured; the real time a frame goes to `seconds`
// when given, else into x_select.
template <class TBench, class TMake>
void RunScreen(benchmark::State& state, TMake make, double* seconds) {
    Soft9SetThreadCount(BENCH_THREADS);
    Soft9SetTileMemo(false);   // drawn in full, as the yardstick is
    {
        TBench bench;
        if (!bench.Open() || !make(bench)) {
            state.SkipWithError("the screen could not be made");
        } else if (!Drawn(bench.Warm())) {
            state.SkipWithError("the software device did not draw the screen");
        } else {
            bench.Count(state);
            const double start = ProcessSeconds();
            const auto wall = std::chrono::steady_clock::now();
            for (auto _ : state)
                bench.Next();
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
            ReportProcessor(state, start);
            const double frame = elapsed / double(std::max<int64_t>(state.iterations(), 1));
            if (seconds)
                *seconds = frame;
            else if (s_selectSeconds > 0)
                state.counters["x_select"] = frame / s_selectSeconds;
        }
        bench.Close();
    }
    Soft9SetTileMemo(true);
    Soft9SetThreadCount(0);
}

void CharSelectPortraits(benchmark::State& state) {
    RunScreen<CSelectBench>(
        state, [](CSelectBench&) { return true; }, &s_selectSeconds);
}
BENCHMARK(CharSelectPortraits)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void CharCreateAppearance(benchmark::State& state) {
    RunScreen<CCreateBench>(
        state,
        [](CCreateBench& bench) {
            if (!bench.MakeCreation(3))
                return false;
            bench.ActivateLargestPicker();
            return true;
        },
        nullptr);
}
BENCHMARK(CharCreateAppearance)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void CharCreateSex(benchmark::State& state) {
    RunScreen<CCreateBench>(
        state, [](CCreateBench& bench) { return bench.MakeCreation(2); }, nullptr);
}
BENCHMARK(CharCreateSex)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv) {
    return BenchRunInScratchFolder(argc, argv, "charcreate-bench");
}
