// fuzz/FuzzReplay.h: the table of fuzz targets the replay program runs, one entry point each
// (each target's LLVMFuzzerTestOneInput under its own name). The build writes the table.
#pragma once
#include <cstddef>
#include <cstdint>

using FFuzzEntry = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name;
    FFuzzEntry entry;
};

extern const FuzzTarget g_fuzzTargets[];
extern const size_t g_fuzzTargetCount;
