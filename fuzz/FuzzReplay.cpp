// fuzz/FuzzReplay.cpp: the driver a fuzz target links outside the fuzzer: it runs the target once
// on every file it is given, directly or in a folder it is given (files of a folder in name order,
// a missing folder skipped), so that CTest replays each target's seeds under the sanitizers
// without the fuzzer's own build. Options in the fuzzer's form ("-name=value") are ignored.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // An empty input still has a valid pointer, as the fuzzer gives one.
    static const uint8_t s_none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &s_none : bytes.data(), bytes.size());
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    uint32_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-')
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                if (!RunFile(file))
                    return 1;
                ++runs;
            }
        } else if (std::filesystem::exists(arg, error)) {
            if (!RunFile(arg))
                return 1;
            ++runs;
        }
    }
    printf("%u inputs replayed\n", runs);
    return 0;
}
