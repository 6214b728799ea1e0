// fuzz/FuzzReplay.cpp: the program that replays the fuzz targets' inputs outside the fuzzer, so
// that CTest replays each target's seeds under the sanitizers without the fuzzer's own build. Every
// target is compiled in under its own entry point (QV_FUZZ_ENTRY in fuzz/FuzzUtil.h names it in
// place of LLVMFuzzerTestOneInput; fuzz/CMakeLists.txt writes the table of them), which costs the
// test tree one sanitized link rather than one a target, and lets the targets' sources compile a
// batch to a unit. "fuzz_replay TARGET PATH...": runs the target once on every file
// given, directly or in a folder given (files of a folder in name order, a missing folder skipped).
// Options in the fuzzer's form ("-name=value") are ignored.
#include "fuzz/FuzzReplay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool RunFile(FFuzzEntry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // An empty input still has a valid pointer, as the fuzzer gives one.
    static const uint8_t s_none = 0;
    entry(bytes.empty() ? &s_none : bytes.data(), bytes.size());
    return true;
}

FFuzzEntry FindTarget(const char* name) {
    for (size_t i = 0; i < g_fuzzTargetCount; ++i)
        if (strcmp(g_fuzzTargets[i].name, name) == 0)
            return g_fuzzTargets[i].entry;
    return nullptr;
}

}   // namespace

int main(int argc, char** argv) {
    const FFuzzEntry entry = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!entry) {
        fprintf(stderr, "usage: fuzz_replay TARGET FILE-OR-FOLDER...; targets:");
        for (size_t i = 0; i < g_fuzzTargetCount; ++i)
            fprintf(stderr, " %s", g_fuzzTargets[i].name);
        fprintf(stderr, "\n");
        return 2;
    }
    uint32_t runs = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-')
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& item : std::filesystem::directory_iterator(arg, error))
                if (item.is_regular_file())
                    files.push_back(item.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                if (!RunFile(entry, file))
                    return 1;
                ++runs;
            }
        } else if (std::filesystem::exists(arg, error)) {
            if (!RunFile(entry, arg))
                return 1;
            ++runs;
        }
    }
    printf("%s: %u inputs replayed\n", argv[1], runs);
    return 0;
}
