// bench/BenchScratch.h: runs a benchmark program with the program's files (its scratch archive,
// crash reports) in a scratch folder of this run, removed at the end. Each benchmark program that
// needs one includes it once and calls BenchRunInScratchFolder from its main.
#pragma once
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/os/win32/OsBasePath.h"
#include "base/testing/Testing.h"

// The scratch folder of the running program.
inline std::filesystem::path& BenchScratchFolder() {
    static std::filesystem::path s_folder;
    return s_folder;
}

inline int BenchRunInScratchFolder(int argc, char** argv, const char* name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string("qv-") + name + "-" + std::to_string(std::random_device{}()));
    BenchScratchFolder() = folder;
    std::filesystem::create_directories(folder);
    const std::u16string basePath = TestWinPath(folder) + u'\\';
    OsSetBasePath(basePath.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
