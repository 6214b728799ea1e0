// Formatting cost of the string family against the C runtime's snprintf on the same work.
#include <benchmark/benchmark.h>
#include <cstdio>

#include "base/rtl/Str.h"

// Formats a string, a decimal, a padded hexadecimal and a two-decimal number into a stack buffer,
// through the wide and narrow string functions and through snprintf. A last benchmark copies one
// long string through a plain %s. The narrow variant uses char, as snprintf does, so those two
// compare without a difference in character width.
static void StrBenchPrintfWide(benchmark::State& state) {
    char16_t buffer[256];
    unsigned value = 0;
    for (auto _ : state) {
        // Counting before formatting makes the first pass print "Archive: 1 items, 9E3779B1,
        // 0.01%", and the text changes with each pass.
        ++value;
        int written = StrPrintf(buffer, 256, u"%s: %u items, %08X, %.2f%%", u"Archive", value,
                                value * 2654435761u, value * 0.01);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(StrBenchPrintfWide);

static void StrBenchPrintfNarrow(benchmark::State& state) {
    char buffer[256];
    unsigned value = 0;
    for (auto _ : state) {
        ++value;
        int written = StrPrintfA(buffer, 256, "%s: %u items, %08X, %.2f%%", "Archive", value,
                                 value * 2654435761u, value * 0.01);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(StrBenchPrintfNarrow);

static void StrBenchSnprintf(benchmark::State& state) {
    char buffer[256];
    unsigned value = 0;
    for (auto _ : state) {
        int written = snprintf(buffer, 256, "%s: %u items, %08X, %.2f%%", "Archive", value,
                               value * 2654435761u, value * 0.01);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(StrBenchSnprintf);

// A long text cut to a small buffer: the cost of the part that is dropped.
static void StrBenchPrintfTruncated(benchmark::State& state) {
    char16_t buffer[16];
    char16_t text[1024];
    for (unsigned i = 0; i < 1023; ++i)
        text[i] = u'a' + i % 26;
    text[1023] = 0;
    for (auto _ : state) {
        // At most 16 of the 1023 characters fit, so nearly all of the input is excess.
        int written = StrPrintf(buffer, 16, u"%s", text);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(StrBenchPrintfTruncated);
