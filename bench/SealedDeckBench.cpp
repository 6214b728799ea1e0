// Dealing the sealed deck of every profession beside the same deal written plainly with
// std::vector over std::minstd_rand: ours should be no slower than about 0.9x of it. The plain
// deal over CRandom first shows that it deals our decks: CRandom's step is the minimal standard's
// except that it adds 2^31 where the standard adds 2^31 - 1 (after a negative intermediate), so
// the two generators part ways after a few draws and their decks differ.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/rtl/Rand.h"
#include "qv/const/ConstSealedDeck.h"

namespace {

constexpr uint32_t s_benchOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
constexpr uint32_t s_benchSeeds = 64;

// CRandom with the standard generators' call.
class CRandomStd {
public:
    explicit CRandomStd(uint32_t seed) { m_rand.Seed(int32_t(seed)); }
    uint32_t operator()() { return uint32_t(m_rand.Next()); }

private:
    CRandom m_rand;
};

template <typename TRand>
void RefDeal(std::vector<uint32_t>* out, const ConstIdList& poolA, const ConstIdList& poolB,
             const ConstIdList& poolC, uint32_t subSeed, uint32_t count) {
    TRand rand(subSeed);
    std::vector<uint32_t> candidates;
    for (const ConstIdList* pool : {&poolB, &poolC}) {
        if (!pool->count)
            continue;
        const uint32_t k = uint32_t(rand()) % pool->count;
        for (uint32_t i = 0; i < pool->count; ++i) {
            if (i == k && count) {
                out->push_back(pool->ids[i]);
                --count;
            } else {
                candidates.push_back(pool->ids[i]);
            }
        }
    }
    candidates.insert(candidates.end(), poolA.ids, poolA.ids + poolA.count);
    for (; count && !candidates.empty(); --count) {
        const uint32_t i = uint32_t(rand()) % uint32_t(candidates.size());
        out->push_back(candidates[i]);
        candidates.erase(candidates.begin() + i);
    }
}

template <typename TRand>
void RefBuild(std::vector<uint32_t>* out, uint32_t seed) {
    TRand rand(seed);
    uint32_t draws[20];
    for (uint32_t& draw : draws)
        draw = uint32_t(rand());
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t profession = s_benchOrder[i];
        const ConstSealedDeckPools& pools = *ConstSealedDeckGetPools(profession);
        uint32_t guaranteed = 0;
        for (uint32_t k = 0; k < pools.guaranteed.count; ++k) {
            if (pools.guaranteed.ids[k] != CONST_SKILL_NONE) {
                out->push_back(pools.guaranteed.ids[k]);
                ++guaranteed;
            }
        }
        const uint32_t main = ConstSealedDeckGetMainCount(CONST_SEALED_DECK_SIZE, profession);
        RefDeal<TRand>(out, pools.poolA, pools.poolB, pools.poolC, draws[i], main - guaranteed);
        RefDeal<TRand>(out, pools.secondary, {0, nullptr}, {0, nullptr}, draws[10 + i],
                       ConstSealedDeckGetSecondaryCount(CONST_SEALED_DECK_SIZE, profession));
    }
    out->push_back(0);
    out->push_back(2);
}

uint32_t BenchSeed(uint32_t i) {
    return 1 + i * 33554393u % 0x7FFFFFFEu;
}

bool DecksEqual() {
    for (uint32_t i = 0; i < s_benchSeeds; ++i) {
        TArray<uint32_t> ours;
        ConstSealedDeckBuild(&ours, BenchSeed(i), CONST_SEALED_DECK_SIZE, CONST_SEALED_DECK_ALL,
                             false);
        std::vector<uint32_t> ref;
        RefBuild<CRandomStd>(&ref, BenchSeed(i));
        if (std::vector<uint32_t>(ours.begin(), ours.end()) != ref)
            return false;
    }
    return true;
}

}   // namespace

static void BM_SealedDeckBuild(benchmark::State& state) {
    if (!DecksEqual()) {
        state.SkipWithError("the decks differ");
        return;
    }
    TArray<uint32_t> deck;
    uint32_t i = 0;
    for (auto _ : state) {
        deck.SetCountLower(0);
        ConstSealedDeckBuild(&deck, BenchSeed(i++ % s_benchSeeds), CONST_SEALED_DECK_SIZE,
                             CONST_SEALED_DECK_ALL, false);
        benchmark::DoNotOptimize(deck.Ptr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SealedDeckBuild);

// The plain deal: over std::minstd_rand the yardstick, over CRandom the same decks as ours.
template <typename TRand>
static void BM_SealedDeckBuildPlain(benchmark::State& state) {
    std::vector<uint32_t> deck;
    uint32_t i = 0;
    for (auto _ : state) {
        deck.clear();
        RefBuild<TRand>(&deck, BenchSeed(i++ % s_benchSeeds));
        benchmark::DoNotOptimize(deck.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_SealedDeckBuildPlain, std::minstd_rand);
BENCHMARK_TEMPLATE(BM_SealedDeckBuildPlain, CRandomStd);
