// The image library against its yardsticks, side by side on images made in code: DXT decoding
// and encoding (with the RMSE of each encoder as a counter), pixel blits, mip levels, scaling,
// and the own texture files against zlib level 6 on the same DXT bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <squish.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image_resize.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"

namespace {

// A multiple of 4, so DXT blocks tile the image exactly, and a power of two, so halving reaches 1
// without a remainder.
constexpr uint32_t SIZE = 512;

// A 64-bit linear congruential step whose result is the upper 31 bits, since the low bits of such
// a generator repeat after short periods. The caller owns the state, so equal seeds give equal
// sequences.
uint32_t BenchNext(uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
}

// A photograph-like picture: overlapping soft blobs of colour, fine noise and a few hard edges,
// with alpha that ramps across it.
const std::vector<uint32_t>& BenchImage() {
    // Built once, on the first call, and shared from then on. Callers get a const reference, and
    // those that need writable pixels take a copy.
    static const std::vector<uint32_t> s_image = [] {
        std::vector<uint32_t> pixels(SIZE * SIZE);
        uint64_t state = 7;
        struct Blob {
            float x, y, r;
            float c[3];
        };
        std::vector<Blob> blobs(24);
        // The draws must stay in this order, as each one advances the shared state: moving one
        // changes the picture and with it the RMSE and ratio figures. Radii run from 30 to 149
        // pixels.
        for (Blob& b : blobs) {
            b.x = float(BenchNext(state) % SIZE);
            b.y = float(BenchNext(state) % SIZE);
            b.r = 30.0f + float(BenchNext(state) % 120);
            for (float& c : b.c)
                c = float(BenchNext(state) % 256);
        }
        for (uint32_t y = 0; y < SIZE; ++y)
            for (uint32_t x = 0; x < SIZE; ++x) {
                float c[3] = {60, 70, 80};
                // Blobs are blended one after another, so a later one covers part of those before
                // it.
                for (const Blob& b : blobs) {
                    float d = std::hypot(float(x) - b.x, float(y) - b.y) / b.r;
                    // The weight falls from 1 at the centre to 0 at the rim. Halfway out it is
                    // 0.25, which keeps three quarters of the colour beneath.
                    float w = d < 1 ? (1 - d) * (1 - d) : 0;
                    for (uint32_t k = 0; k < 3; ++k)
                        c[k] = c[k] * (1 - w) + b.c[k] * w;
                }
                // One value from 0 to 8 for all three channels, so the noise varies brightness
                // rather than hue.
                uint32_t noise = BenchNext(state) % 9;
                // A checkerboard of tiles 64 wide and 48 high, every other one 24 brighter. Pixel
                // (64, 0) is brightened, (64, 48) is not.
                uint32_t edge = ((x / 64 + y / 48) & 1) ? 24 : 0;
                // Alpha starts at 128 on the left edge and rises by one every two pixels, reaching
                // 255 at x = 254, where the clamp takes over.
                uint32_t argb = (std::min(255u, x / 2 + 128) << 24);
                // Channel 0 lands in the lowest byte, which is blue. The clamp keeps a bright sum,
                // such as 250 + 8 + 24, from spilling into the next channel.
                for (uint32_t k = 0; k < 3; ++k)
                    argb |= std::min(255u, uint32_t(c[k]) + noise + edge) << (8 * k);
                pixels[y * SIZE + x] = argb;
            }
        return pixels;
    }();
    return s_image;
}

// Squish and stb take bytes in the order red, green, blue, alpha. The shifts make the result
// independent of the machine's byte order: 0x80112233 becomes 11 22 33 80.
std::vector<uint8_t> BenchRgba(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i] = uint8_t(argb[i] >> 16);
        rgba[4 * i + 1] = uint8_t(argb[i] >> 8);
        rgba[4 * i + 2] = uint8_t(argb[i]);
        rgba[4 * i + 3] = uint8_t(argb[i] >> 24);
    }
    return rgba;
}

// Lets our benchmarks take the same squish flags as arguments as their counterparts do. Flags with
// neither DXT1 nor DXT3 set give DXT5.
uint32_t BenchFormat(int squishFlags) {
    return squishFlags & squish::kDxt1   ? GR_FORMAT_DXT1
           : squishFlags & squish::kDxt3 ? GR_FORMAT_DXT3
                                         : GR_FORMAT_DXT5;
}

// Encodes level 0 of the shared image into a new buffer. BM_DxtEncodeOurs times the whole call, so
// the allocation counts there too.
std::vector<uint8_t> OurEncode(uint32_t format) {
    const std::vector<uint32_t>& image = BenchImage();
    std::vector<uint8_t> blocks(ImgCalcFormatLevelSize(format, {SIZE, SIZE}, 0));
    uint8_t* dest[1] = {blocks.data()};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.data())};
    ImgBlt(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
           {SIZE, SIZE}, 1, 0, nullptr);
    return blocks;
}

// RMSE over the colour channels of opaque-coded pixels (and alpha) against the source.
double BenchRmse(const std::vector<uint8_t>& rgba, bool withAlpha) {
    const std::vector<uint32_t>& image = BenchImage();
    double sum = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        // Listed in the byte order of BenchRgba with alpha last, so comparing alpha only takes one
        // more turn of the loop below.
        int want[4] = {int((image[i] >> 16) & 0xff), int((image[i] >> 8) & 0xff),
                       int(image[i] & 0xff), int(image[i] >> 24)};
        for (int k = 0; k < (withAlpha ? 4 : 3); ++k) {
            double d = double(rgba[4 * i + k]) - want[k];
            sum += d * d;
        }
    }
    // The mean is over channel values, not pixels: 512 * 512 * 3 of them without alpha. Being off
    // by 2 in every channel therefore gives 2, with or without alpha.
    return std::sqrt(sum / (double(image.size()) * (withAlpha ? 4 : 3)));
}

// Decodes with our own blitter and then reorders the bytes, because BenchRmse compares RGBA.
std::vector<uint8_t> OurDecodeRgba(const std::vector<uint8_t>& blocks, uint32_t format) {
    std::vector<uint32_t> argb(SIZE * SIZE);
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(argb.data())};
    const uint8_t* source[1] = {blocks.data()};
    ImgBlt(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr,
           {SIZE, SIZE}, 1, 0, nullptr);
    return BenchRgba(argb);
}

// ---- DXT decoding.

void BM_DxtDecodeOurs(benchmark::State& state) {
    uint32_t format = BenchFormat(int(state.range(0)));
    // The blocks are made before the loop, so only decoding is timed.
    std::vector<uint8_t> blocks = OurEncode(format);
    std::vector<uint32_t> out(SIZE * SIZE);
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* source[1] = {blocks.data()};
    for (auto _ : state) {
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr,
               {SIZE, SIZE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the decoded pixels at 4 bytes each, not the compressed blocks, which makes
    // rates comparable between formats of different block size.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

void BM_DxtDecodeSquish(benchmark::State& state) {
    int flags = int(state.range(0));
    std::vector<uint8_t> rgba = BenchRgba(BenchImage());
    std::vector<uint8_t> blocks(squish::GetStorageRequirements(SIZE, SIZE, flags));
    // Squish decodes blocks that it encoded itself. The range fit keeps this untimed setup short,
    // and the block layout does not depend on the fit.
    squish::CompressImage(rgba.data(), SIZE, SIZE, blocks.data(), flags | squish::kColourRangeFit);
    std::vector<uint8_t> out(SIZE * SIZE * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), SIZE, SIZE, blocks.data(), flags);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

// ---- DXT encoding.

void BM_DxtEncodeOurs(benchmark::State& state) {
    uint32_t format = BenchFormat(int(state.range(0)));
    std::vector<uint8_t> blocks;
    for (auto _ : state)
        blocks = OurEncode(format);
    // Computed after the loop from the blocks of the last iteration, so decoding and comparing add
    // nothing to the time. For DXT1 only the colours are compared.
    state.counters["rmse"] = BenchRmse(OurDecodeRgba(blocks, format), format != GR_FORMAT_DXT1);
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

void BM_DxtEncodeSquish(benchmark::State& state) {
    // The first argument selects the format and the second the fit; squish takes both in one flag
    // word.
    int flags = int(state.range(0)) | int(state.range(1));
    std::vector<uint8_t> rgba = BenchRgba(BenchImage());
    std::vector<uint8_t> blocks(squish::GetStorageRequirements(SIZE, SIZE, flags));
    for (auto _ : state)
        squish::CompressImage(rgba.data(), SIZE, SIZE, blocks.data(), flags);
    std::vector<uint8_t> out(SIZE * SIZE * 4);
    squish::DecompressImage(out.data(), SIZE, SIZE, blocks.data(), flags);
    state.counters["rmse"] = BenchRmse(out, !(flags & squish::kDxt1));
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

void BM_DxtEncodeStb(benchmark::State& state) {
    bool alpha = state.range(0) != squish::kDxt1;
    std::vector<uint8_t> rgba = BenchRgba(BenchImage());
    // A DXT1 block takes 8 bytes and a DXT5 block 16, of which 8 hold alpha. The 128 by 128 blocks
    // of this image therefore need 131072 or 262144 bytes.
    uint32_t blockBytes = alpha ? 16 : 8;
    std::vector<uint8_t> blocks(size_t(SIZE / 4) * (SIZE / 4) * blockBytes);
    auto encode = [&] {
        uint8_t tile[64];
        for (uint32_t by = 0; by < SIZE / 4; ++by)
            for (uint32_t bx = 0; bx < SIZE / 4; ++bx) {
                // The encoder takes one tile of 64 bytes, so four rows of four pixels are gathered
                // from the image. For the second block of the top row, row 2 starts at pixel 2 *
                // 512 + 4 = 1028, which is byte 4112.
                for (uint32_t row = 0; row < 4; ++row)
                    std::memcpy(tile + 16 * row, &rgba[((by * 4 + row) * SIZE + bx * 4) * 4], 16);
                stb_compress_dxt_block(&blocks[(by * (SIZE / 4) + bx) * blockBytes], tile,
                                       alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            }
    };
    for (auto _ : state)
        encode();
    std::vector<uint8_t> out(SIZE * SIZE * 4);
    // stb_dxt only compresses, so squish decodes the result for the RMSE, just as it does in
    // BM_DxtEncodeSquish.
    squish::DecompressImage(out.data(), SIZE, SIZE, blocks.data(),
                            alpha ? squish::kDxt5 : squish::kDxt1);
    state.counters["rmse"] = BenchRmse(out, alpha);
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

// ---- Pixel blits against pixman.

void BM_BlitTo565Ours(benchmark::State& state) {
    const std::vector<uint32_t>& image = BenchImage();
    std::vector<uint16_t> out(SIZE * SIZE);
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.data())};
    for (auto _ : state) {
        ImgBlt(dest, nullptr, GR_FORMAT_RGB_565, nullptr, source, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, {SIZE, SIZE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

void BM_BlitTo565Pixman(benchmark::State& state) {
    // A copy, because pixman takes a pointer to writable bits and the shared image is const.
    std::vector<uint32_t> image = BenchImage();
    std::vector<uint16_t> out(SIZE * SIZE);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE, SIZE, image.data(), SIZE * 4);
    // Pixman wants the stride in bytes and as a multiple of 4. Two bytes per pixel meet that here
    // with 1024, but would not with an odd SIZE.
    pixman_image_t* dest = pixman_image_create_bits(
        PIXMAN_r5g6b5, SIZE, SIZE, reinterpret_cast<uint32_t*>(out.data()), SIZE * 2);
    for (auto _ : state) {
        // The SRC operator replaces the destination without blending, which leaves a plain format
        // conversion. The null image is the mask.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, SIZE,
                                 SIZE);
        benchmark::DoNotOptimize(out.data());
    }
    // Unreferencing frees only pixman's image objects. The pixels belong to the vectors and must
    // outlive them.
    pixman_image_unref(source);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

void BM_BlendOverOurs(benchmark::State& state) {
    const std::vector<uint32_t>& image = BenchImage();
    // The destination starts as opaque grey and is not refilled between iterations, so each pass
    // blends over the result of the one before. BM_BlendOverPixman does the same.
    std::vector<uint32_t> out(SIZE * SIZE, 0xff808080);
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.data())};
    for (auto _ : state) {
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, {SIZE, SIZE}, 1, GR_BLT_BLEND, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

void BM_BlendOverPixman(benchmark::State& state) {
    std::vector<uint32_t> image = BenchImage();
    std::vector<uint32_t> out(SIZE * SIZE, 0xff808080);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE, SIZE, image.data(), SIZE * 4);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE, SIZE, out.data(), SIZE * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 0, 0, SIZE,
                                 SIZE);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

// ---- Mip levels and scaling against stb_image_resize.

void BM_MipChainOurs(benchmark::State& state) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {SIZE, SIZE}, 0, nullptr);
    // Level 0 is filled once, before the loop. The build starts at level 1, so each iteration
    // reduces the same picture.
    std::memcpy(bits[0], BenchImage().data(), SIZE * SIZE * 4);
    uint32_t levels = ImgCalcLevelCount({SIZE, SIZE});
    for (auto _ : state) {
        ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {SIZE, SIZE}, nullptr, 1, levels);
        benchmark::DoNotOptimize(bits[levels - 1]);
    }
    // The level pointers and the pixels they refer to are given back with this single call.
    MemFree(bits);
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

void BM_MipChainStb(benchmark::State& state) {
    std::vector<uint8_t> rgba = BenchRgba(BenchImage());
    std::vector<std::vector<uint8_t>> levels;
    // Makes the nine levels from 256 down to 1. Halving 1 gives 0, which ends the loop, and each
    // level is allocated before timing starts.
    for (uint32_t size = SIZE / 2; size; size /= 2)
        levels.emplace_back(size_t(size) * size * 4);
    for (auto _ : state) {
        const uint8_t* source = rgba.data();
        uint32_t size = SIZE;
        for (std::vector<uint8_t>& level : levels) {
            // Each level is reduced from the one before, not from the full image. The zero strides
            // mean tightly packed rows, and of the 4 channels number 3 is alpha.
            stbir_resize_uint8_generic(source, int(size), int(size), 0, level.data(), int(size / 2),
                                       int(size / 2), 0, 4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_BOX,
                                       STBIR_COLORSPACE_LINEAR, nullptr);
            source = level.data();
            size /= 2;
        }
        benchmark::DoNotOptimize(levels.back().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIZE * SIZE);
}

void BM_ScaleCubicOurs(benchmark::State& state) {
    const std::vector<uint32_t>& image = BenchImage();
    uint32_t dest = uint32_t(state.range(0));
    std::vector<uint32_t> out(size_t(dest) * dest);
    for (auto _ : state) {
        ImgScale(out.data(), {dest, dest}, image.data(), {SIZE, SIZE}, 0.5f);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are destination pixels, so the runs to 384 and to 256 compare by output and not by the
    // fixed source size.
    state.SetItemsProcessed(int64_t(state.iterations()) * dest * dest);
}

void BM_ScaleCubicStb(benchmark::State& state) {
    std::vector<uint8_t> rgba = BenchRgba(BenchImage());
    uint32_t dest = uint32_t(state.range(0));
    std::vector<uint8_t> out(size_t(dest) * dest * 4);
    for (auto _ : state) {
        // Catmull-Rom is the cubic filter chosen as the counterpart to ImgScale, with the edges
        // wrapping round.
        stbir_resize_uint8_generic(rgba.data(), SIZE, SIZE, 0, out.data(), int(dest), int(dest), 0,
                                   4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * dest * dest);
}

// ---- Own texture files against zlib level 6 on the same DXT bytes.

struct BenchDxtChain {
    // Belongs to the static in BenchChain. The benchmarks share it, so none of them may free it or
    // write to it.
    uint8_t** bits;
    uint32_t levels;
    std::vector<uint8_t> raw;   // the levels one after another
};

// Built once on first use, so the benchmarks for both kinds of file work on the same DXT5 bytes.
// Only the top level is encoded from pixels; ImgMipBuild derives the smaller ones from it in the
// DXT5 format.
const BenchDxtChain& BenchChain() {
    static const BenchDxtChain s_chain = [] {
        BenchDxtChain chain;
        chain.levels = ImgCalcLevelCount({SIZE, SIZE});
        chain.bits = ImgMemAlloc(GR_FORMAT_DXT5, {SIZE, SIZE}, 0, nullptr);
        std::vector<uint8_t> top = OurEncode(GR_FORMAT_DXT5);
        std::memcpy(chain.bits[0], top.data(), top.size());
        ImgMipBuild(chain.bits, GR_FORMAT_DXT5, {SIZE, SIZE}, nullptr, 1, chain.levels);
        // Zlib needs one continuous buffer, while the levels are reached through separate
        // pointers. They are appended from largest to smallest, beginning with the 262144 bytes of
        // level 0.
        for (uint32_t level = 0; level < chain.levels; ++level)
            chain.raw.insert(
                chain.raw.end(), chain.bits[level],
                chain.bits[level] + ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {SIZE, SIZE}, level));
        return chain;
    }();
    return s_chain;
}

void BM_AtexEncode(benchmark::State& state) {
    const BenchDxtChain& chain = BenchChain();
    TArray<uint8_t> out;
    for (auto _ : state) {
        bool written =
            ImgAtexEncode(chain.bits, GR_FORMAT_DXT5, {SIZE, SIZE}, chain.levels, ATEX_MAGIC, &out);
        benchmark::DoNotOptimize(written);
    }
    // Compressed size over raw size, so smaller is better and 0.5 means half. BM_ZlibEncode
    // reports the same measure.
    state.counters["ratio"] = double(out.Count()) / double(chain.raw.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.raw.size()));
}

void BM_AtexDecode(benchmark::State& state) {
    const BenchDxtChain& chain = BenchChain();
    TArray<uint8_t> file;
    (void)ImgAtexEncode(chain.bits, GR_FORMAT_DXT5, {SIZE, SIZE}, chain.levels, ATEX_MAGIC, &file);
    // Decoding goes to levels of its own, which keeps the shared chain intact for the other
    // benchmarks.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT5, {SIZE, SIZE}, 0, nullptr);
    for (auto _ : state) {
        ImgAtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT5, {SIZE, SIZE}, chain.levels, bits,
                    nullptr);
        benchmark::DoNotOptimize(bits[0]);
    }
    MemFree(bits);
    // Counts the unpacked DXT bytes, as the other three do, so all four rates share one scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.raw.size()));
}

void BM_ZlibEncode(benchmark::State& state) {
    const BenchDxtChain& chain = BenchChain();
    // compressBound gives the largest size the output can reach, so compress2 cannot run out of
    // room even if the data does not shrink.
    std::vector<uint8_t> out(compressBound(uLong(chain.raw.size())));
    uLongf bytes = 0;
    for (auto _ : state) {
        // The length goes in as the capacity and comes back as the bytes written. Without the
        // reset, the second iteration would offer only the size of the first one's output.
        bytes = uLongf(out.size());
        compress2(out.data(), &bytes, chain.raw.data(), uLong(chain.raw.size()), 6);
    }
    state.counters["ratio"] = double(bytes) / double(chain.raw.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.raw.size()));
}

void BM_ZlibDecode(benchmark::State& state) {
    const BenchDxtChain& chain = BenchChain();
    std::vector<uint8_t> packed(compressBound(uLong(chain.raw.size())));
    uLongf packedBytes = uLongf(packed.size());
    // Packed once before the loop at the same level 6 as BM_ZlibEncode. Afterwards packedBytes
    // holds the true length, which uncompress needs in place of the buffer's capacity.
    compress2(packed.data(), &packedBytes, chain.raw.data(), uLong(chain.raw.size()), 6);
    std::vector<uint8_t> out(chain.raw.size());
    for (auto _ : state) {
        // Reset on each pass for the same reason as in BM_ZlibEncode: uncompress overwrites it
        // with the length produced.
        uLongf bytes = uLongf(out.size());
        uncompress(out.data(), &bytes, packed.data(), packedBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.raw.size()));
}

}   // namespace

BENCHMARK(BM_DxtDecodeOurs)->Arg(squish::kDxt1)->Arg(squish::kDxt3)->Arg(squish::kDxt5);
BENCHMARK(BM_DxtDecodeSquish)->Arg(squish::kDxt1)->Arg(squish::kDxt3)->Arg(squish::kDxt5);
BENCHMARK(BM_DxtEncodeOurs)->Arg(squish::kDxt1)->Arg(squish::kDxt5);
// Cluster fit searches harder for the two end colours and range fit is quick. Running both shows
// what squish's quality costs in time, next to the rmse counter.
BENCHMARK(BM_DxtEncodeSquish)
    ->Args({squish::kDxt1, squish::kColourClusterFit})
    ->Args({squish::kDxt5, squish::kColourClusterFit})
    ->Args({squish::kDxt1, squish::kColourRangeFit})
    ->Args({squish::kDxt5, squish::kColourRangeFit});
// DXT3 is left out, since BM_DxtEncodeStb knows only two kinds: any argument other than DXT1
// produces DXT5 blocks.
BENCHMARK(BM_DxtEncodeStb)->Arg(squish::kDxt1)->Arg(squish::kDxt5);
BENCHMARK(BM_BlitTo565Ours);
BENCHMARK(BM_BlitTo565Pixman);
BENCHMARK(BM_BlendOverOurs);
BENCHMARK(BM_BlendOverPixman);
BENCHMARK(BM_MipChainOurs);
BENCHMARK(BM_MipChainStb);
// The targets are three quarters and half of SIZE, so both runs shrink the image.
BENCHMARK(BM_ScaleCubicOurs)->Arg(384)->Arg(256);
BENCHMARK(BM_ScaleCubicStb)->Arg(384)->Arg(256);
// Registered in pairs, encoders first and then decoders, so that each of our rows is followed by
// its zlib counterpart in the report.
BENCHMARK(BM_AtexEncode);
BENCHMARK(BM_ZlibEncode);
BENCHMARK(BM_AtexDecode);
BENCHMARK(BM_ZlibDecode);
