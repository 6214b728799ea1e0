// Figures for the shared array growth policy and for hash-table lookups.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Hash.h"

// Times array building and hash lookups, with container sizes taken from the Arg values. The array
// benchmarks construct a new array inside the timed loop, so its set-up and destruction count too.
// The lookup benchmarks fill their table before the loop, so only key construction and searching
// are timed.
static void BM_ArrayAddGrowth(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    for (auto _ : state) {
        TArray<uint32_t> array(64);
        for (uint32_t i = 0; i < count; ++i)
            array.Add(i);
        benchmark::DoNotOptimize(array.Ptr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ArrayAddGrowth)->Arg(64)->Arg(4096)->Arg(1 << 18);

static void BM_ArrayInsertSorted(benchmark::State& state) {
    struct Pair {
        uint32_t key, value;
    };
    const uint32_t count = uint32_t(state.range(0));
    for (auto _ : state) {
        TArray<Pair> array(64);
        for (uint32_t i = 0; i < count; ++i) {
            // An odd multiplier modulo 2^32 maps different indices to different keys, so none
            // repeats, and it scatters them: index 1 gives 2654435761, index 2 wraps to the
            // smaller 1013904226.
            uint32_t key = i * 2654435761u;
            uint32_t position;
            if (!array.Find(key, &position))
                array.Insert(key, position)->value = i;
        }
        benchmark::DoNotOptimize(array.Ptr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ArrayInsertSorted)->Arg(1024)->Arg(16384);

namespace {
struct BenchNode : THashKeyVal<uint32_t> {
    explicit BenchNode(uint32_t id) : THashKeyVal(id) {}
    THashLink link;
};
}   // namespace

static void BM_HashFindById(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    THashTable<BenchNode, THashKeyVal<uint32_t>> table(HASH_LINK_OFFSET(BenchNode, link), 8);
    // The table is given raw pointers, so nodes are allocated one by one and keep their addresses
    // when the vector grows.
    std::vector<std::unique_ptr<BenchNode>> nodes;
    for (uint32_t i = 0; i < count; ++i) {
        nodes.push_back(std::make_unique<BenchNode>(i * 7919u));
        table.Add(nodes.back().get());
    }
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(THashKeyVal<uint32_t>((i % count) * 7919u)));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HashFindById)->Arg(256)->Arg(4096)->Arg(65536);

static void BM_HashFindByName(benchmark::State& state) {
    struct NameNode : THashKeyStrOwned {
        explicit NameNode(const char16_t* name) : THashKeyStrOwned(name) {}
        THashLink link;
    };
    const uint32_t count = uint32_t(state.range(0));
    THashTable<NameNode, THashKeyStr> table(HASH_LINK_OFFSET(NameNode, link), 8);
    std::vector<std::unique_ptr<NameNode>> nodes;
    std::vector<std::u16string> lookups;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name = u"Data\\File";
        // Digits go on lowest first: 120 ends in "021" and 0 adds no digit, yet the names stay
        // distinct.
        for (uint32_t v = i; v; v /= 10)
            name += char16_t(u'0' + v % 10);
        nodes.push_back(std::make_unique<NameNode>(name.c_str()));
        table.Add(nodes.back().get());
        // The node was built from the mixed-case name, so looking up "DATA\FILE21" finds
        // "Data\File21" only if hash and comparison ignore case.
        for (char16_t& c : name)
            c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        lookups.push_back(name);
    }
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(THashKeyStr(lookups[i % count].c_str())));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HashFindByName)->Arg(256)->Arg(4096);

static void BM_HashDword(benchmark::State& state) {
    // Each result is the next input, so a call must wait for the one before it.
    uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(value = HashDword(value));
}
BENCHMARK(BM_HashDword);
