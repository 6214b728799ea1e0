// bench/ui/UiShotBench.cpp: the screenshot key's write (the frame read back from the software
// device, converted and compressed by the imaging library into a JPEG file) beside compressing the
// same pixels with libjpeg-turbo's TurboJPEG API at the same quality and subsampling, at
// 1024 x 768 and 1920 x 1080. The frame is a mosaic of 8 x 8 pixel cells in varied colours over a
// gradient, drawn once by the device's clears: the picture the JPEG encoder sees is the same for
// both. Reports the file's and the peer's compressed sizes.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "bench/BenchScratch.h"
#include "engine/event/Event.h"
#include "engine/gr/GrDevice.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"
#include "qv/ui/UiScreenshot.h"

namespace {

constexpr int SHOT_QUALITY = 95;   // the quality the imaging library writes the shots at
constexpr uint32_t CELL = 8;

uint32_t ValidateDevice(HHandle device) {
    return GrDeviceValidate(device);
}

// The device the screenshot reads from, at the size of the first benchmark that asks, drawn once.
struct CShotDevice {
    HGrDevice device = nullptr;
    uint32_t width = 0, height = 0;
};
CShotDevice s_shot;

bool PrepareDevice(uint32_t width, uint32_t height) {
    if (s_shot.device && s_shot.width == width && s_shot.height == height)
        return true;
    if (!s_shot.device) {
        Win32WindowSetHeadless(true);
        // Full screen at each size: the adapter offers both modes.
        Soft9Config config = Soft9DefaultConfig();
        for (Soft9Adapter& adapter : config.adapters) {
            D3DDISPLAYMODE wide = adapter.desktop;
            wide.Width = 1920;
            wide.Height = 1080;
            adapter.modes.push_back(wide);
        }
        Soft9Configure(config);
        Soft9LogEnable(false);
        s_shot.device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        if (!s_shot.device)
            return false;
        EvtGrSetDevice(s_shot.device, ValidateDevice);
    }
    GrDeviceSetModeMetric(s_shot.device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(s_shot.device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(s_shot.device, GR_MODE_FULLSCREEN);
    if (GrDeviceValidate(s_shot.device) != 1 ||
        GrDeviceGetMetric(s_shot.device, GR_METRIC_WIDTH) != width ||
        GrDeviceGetMetric(s_shot.device, GR_METRIC_HEIGHT) != height)
        return false;
    s_shot.width = width;
    s_shot.height = height;
    std::mt19937 random(7);
    for (uint32_t y = 0; y < height; y += CELL)
        for (uint32_t x = 0; x < width; x += CELL) {
            GrDeviceSetViewport(s_shot.device, {float(x) / width, float(y) / height,
                                                float(x + CELL) / width, float(y + CELL) / height});
            const uint32_t gradient = (x * 255 / width) << 16 | (y * 255 / height) << 8;
            const uint32_t noise = random() & 0x3F3F3F;
            GrDeviceClear(s_shot.device, GR_CLEAR_COLOR, 0xFF000000 | (gradient + noise));
        }
    GrDeviceSetViewport(s_shot.device, {0, 0, 1, 1});
    GrDeviceFlush(s_shot.device);
    return true;
}

std::vector<uint8_t> CaptureFrame() {
    std::vector<uint8_t> pixels(size_t(s_shot.width) * s_shot.height * 4);
    GrDeviceCaptureFrame(s_shot.device, GR_FORMAT_ARGB_8888, {s_shot.width, s_shot.height},
                         pixels.data());
    return pixels;
}

// A frame of one colour would compress to nothing and flatter both sides.
bool FrameIsVaried(const std::vector<uint8_t>& pixels) {
    std::vector<bool> seen(1 << 12);
    uint32_t distinct = 0;
    for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
        const uint32_t key =
            (pixels[at] >> 4) | (pixels[at + 1] >> 4) << 4 | (pixels[at + 2] >> 4) << 8;
        if (!seen[key]) {
            seen[key] = true;
            ++distinct;
        }
    }
    return distinct > 64;
}

void BM_UiScreenshotWrite(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    if (!PrepareDevice(width, height) || !FrameIsVaried(CaptureFrame())) {
        state.SkipWithError("the software device did not draw the frame");
        return;
    }
    const std::filesystem::path file = BenchScratchFolder() / "shot.jpg";
    const std::u16string name = TestWinPath(file);
    uint64_t bytes = 0;
    for (auto _ : state) {
        char16_t path[260];
        StrCopy(path, name.c_str(), 260);
        if (!UiScreenshotWrite(260, path) || name != path) {
            state.SkipWithError("the shot was not written as a JPEG");
            return;
        }
        state.PauseTiming();
        std::error_code error;
        bytes = std::filesystem::file_size(file, error);
        std::filesystem::remove(file, error);
        state.ResumeTiming();
    }
    state.counters["jpeg_bytes"] = double(bytes);
}

// The peer: the frame as read back (bytes B, G, R, X), compressed to memory at the same quality
// with 4:2:0 subsampling, as the imaging library's encoder takes its defaults.
void BM_TurboJpegCompress(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    if (!PrepareDevice(width, height)) {
        state.SkipWithError("the software device did not draw the frame");
        return;
    }
    const std::vector<uint8_t> pixels = CaptureFrame();
    tjhandle compressor = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    for (auto _ : state) {
        if (tjCompress2(compressor, pixels.data(), int(width), 0, int(height), TJPF_BGRX, &out,
                        &outBytes, TJSAMP_420, SHOT_QUALITY, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(compressor));
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["jpeg_bytes"] = double(outBytes);
    tjFree(out);
    tjDestroy(compressor);
}

}   // namespace

// Processor time of the whole process: the device reads the frame back on a thread of its own.
BENCHMARK(BM_UiScreenshotWrite)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegCompress)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return BenchRunInScratchFolder(argc, argv, "ui-shot");
}
