// The MP3 decoder beside libmpg123 (its default decoder, gapless off) on the same files, made
// with lame at start: frames decoded per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sound/mp3/Mp3.h"
#include "engine/sound/mp3/tests/Mp3Corpus.h"

namespace {

// Times two MP3 decoders over the same encoded clips, with the benchmark argument picking the clip
// by its index in the table. The first request for a clip encodes the whole set, before the timed
// loop, and later runs of either decoder reuse those bytes. Both count frames over all iterations,
// so the reported rate is frames per second.
struct BenchFile {
    const char* name;
    uint32_t rate, channels;
    const char* options;
};

const BenchFile kFiles[] = {
    {"64k_mono", 44100, 1, "-b 64"},          {"128k_stereo", 44100, 2, "-m j -b 128"},
    {"192k_stereo", 44100, 2, "-m j -b 192"}, {"320k_stereo", 44100, 2, "-m j -b 320"},
    {"64k_mpeg2", 22050, 2, "-m j -b 64"},
};

const std::vector<uint8_t>& File(int i) {
    // Filled once and kept for the whole process, in table order, so an index here matches the
    // same row of kFiles.
    static std::vector<std::vector<uint8_t>> s_files;
    if (s_files.empty()) {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("mp3bench." + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const BenchFile& f : kFiles) {
            std::vector<int16_t> pcm = Mp3TestSweep(f.rate, f.channels, 10.0);
            // Noise at an eighth of its level is mixed into the sweep before encoding.
            std::vector<int16_t> noise = Mp3TestNoise(f.rate, f.channels, 10.0, 1);
            for (size_t k = 0; k < pcm.size(); ++k)
                pcm[k] = int16_t(pcm[k] + noise[k] / 8);
            s_files.push_back(Mp3TestEncode(folder, pcm, f.rate, f.channels, f.options));
        }
        std::filesystem::remove_all(folder);
    }
    return s_files[size_t(i)];
}

void BM_Mp3Decode(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = File(int(state.range(0)));
    // An empty clip is taken to mean that the encoder could not be run, so the benchmark is
    // skipped.
    if (mp3.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    Mp3Startup();
    static Mp3Stream s_stream;
    // Room for one 1152-sample frame of 16-bit stereo: 1152 x 2 x 2 = 4608 bytes.
    std::vector<uint8_t> pcm(4608);
    int64_t frames = 0;
    for (auto _ : state) {
        if (!Mp3Open(&s_stream, mp3.data(), uint32_t(mp3.size()), nullptr))
            break;
        for (;;) {
            // Pointer and space are reset for each call, so every frame overwrites the last one.
            uint8_t* p = pcm.data();
            uint32_t left = uint32_t(pcm.size());
            if (Mp3Decode(&s_stream, &p, &left) <= 0)
                break;
            ++frames;
        }
    }
    state.SetItemsProcessed(frames);
    state.SetLabel(kFiles[state.range(0)].name);
}

void BM_Mpg123(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = File(int(state.range(0)));
    if (mp3.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state)
        frames += Mp3TestReferenceDecode(mp3, nullptr);
    state.SetItemsProcessed(frames);
    state.SetLabel(kFiles[state.range(0)].name);
}

// The range 0 to 4 covers the five rows of kFiles; a row added there needs a wider range here and
// below.
BENCHMARK(BM_Mp3Decode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}   // namespace
