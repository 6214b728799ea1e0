// The terrain's low-resolution composition on compressed blocks beside decode, blend and re-encode
// with libsquish (range fit) and stb_dxt, on the same layer stacks; and the light maps' DXT5
// blocks beside stb_dxt's alpha blocks. Each reports blocks per second and, as "rmse", the
// distance of its decoded result from a float blend of the decoded layers (8-bit units).
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnDxt.h"
#include "tools/atex/AtexTool.h"

namespace {
// Two groups of benchmarks run over one tile-sized image cut into 4 x 4 blocks. The composition
// group shares a single set of layers with a float reference; the peers go through one template
// that differs only in the encoder passed in, so decoding and blending count towards their time.
// The light group generates its texels before timing and gathers each block inside the loop. In
// both groups the output of the last pass is decoded after the loop, so measuring the error costs
// no benchmark time.
constexpr uint32_t SIDE = ATEX_TILE_SIDE;
// Evaluated left to right, which gives the block count as long as the side is a multiple of 4: a
// side of 128 would give 32 * 128 / 4 = 1024.
constexpr uint32_t BLOCKS = SIDE / 4 * SIDE / 4;

// Three tile kinds as DXT3 images: the layers of every stack, bottom to top, block by block.
struct CStacks {
    std::vector<uint8_t> layers[3];
    // Ordered by block, then texel, then channel, not by image row: green of texel 5 in block 2 is
    // at (2 * 16 + 5) * 3 + 1 = 112.
    std::vector<float> reference;   // float blend of the decoded layers, RGB per texel

    CStacks() {
        // BM_ComposeOurs does no table setup itself; it relies on this call, reached through
        // Stacks().
        TrnDxtFitTablesInit();
        const uint32_t kinds[3] = {ATEX_TILE_SAND, ATEX_TILE_GRASS, ATEX_TILE_ROCK};
        for (int l = 0; l < 3; ++l) {
            std::vector<uint32_t> argb = AtexToolTerrainTilePixels(kinds[l]);
            uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, {SIDE, SIDE}, 1, nullptr);
            const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
            GrImageBlt(bits, nullptr, GR_FORMAT_DXT3, source, nullptr, GR_FORMAT_ARGB_8888,
                       {SIDE, SIDE}, 1, 0);
            // DXT3 takes 16 bytes a block. The copy has to come before the image is freed on the
            // next line.
            layers[l].assign(bits[0], bits[0] + 16 * BLOCKS);
            GrImageFree(bits);
        }
        reference.resize(BLOCKS * 16 * 3);
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint8_t rgba[3][64];
            for (int l = 0; l < 3; ++l)
                squish::Decompress(rgba[l], &layers[l][16 * b], squish::kDxt3);
            for (int t = 0; t < 16; ++t)
                for (int c = 0; c < 3; ++c) {
                    // The bottom layer counts as opaque: its alpha is never read.
                    float v = rgba[0][4 * t + c];
                    for (int l = 1; l < 3; ++l) {
                        float a = rgba[l][4 * t + 3] / 255.0f;
                        // Moves v towards the layer by its alpha: 100 under a texel of 200 with
                        // alpha 51 (0.2) becomes 120.
                        v = v + (rgba[l][4 * t + c] - v) * a;
                    }
                    reference[(b * 16 + t) * 3 + c] = v;
                }
        }
    }

    // Integer blend of the decoded layers, as a peer would do it before re-encoding.
    void Blend(uint32_t b, uint8_t out[64]) const {
        uint8_t rgba[3][64];
        for (int l = 0; l < 3; ++l)
            squish::Decompress(rgba[l], &layers[l][16 * b], squish::kDxt3);
        for (int t = 0; t < 16; ++t) {
            for (int c = 0; c < 3; ++c) {
                uint32_t v = rgba[0][4 * t + c];
                for (int l = 1; l < 3; ++l) {
                    uint32_t a = rgba[l][4 * t + 3];
                    // Adding 127 rounds the division to the nearest integer. Rounding happens
                    // after every layer, so the peers' rmse includes this loss as well as that of
                    // their encoder.
                    v = (rgba[l][4 * t + c] * a + v * (255 - a) + 127) / 255;
                }
                out[4 * t + c] = uint8_t(v);
            }
            // Full alpha keeps squish from giving any texel DXT1's transparent code, which it does
            // for alpha below 128.
            out[4 * t + 3] = 255;
        }
    }

    double Rmse(const std::vector<uint8_t>& dxt1) const {
        double sum = 0;
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint8_t rgba[64];
            squish::Decompress(rgba, &dxt1[8 * b], squish::kDxt1);
            for (int t = 0; t < 16; ++t)
                for (int c = 0; c < 3; ++c) {
                    double d = rgba[4 * t + c] - reference[(b * 16 + t) * 3 + c];
                    sum += d * d;
                }
        }
        // 48 is 16 texels times 3 channels; alpha is left out.
        return std::sqrt(sum / (BLOCKS * 48.0));
    }
};

const CStacks& Stacks() {
    // Built on the first call and then kept, so repeated runs and the other composition benchmarks
    // reuse the same layers. Callers fetch it before their timed loop.
    static const CStacks s_stacks;
    return s_stacks;
}

void BM_ComposeOurs(benchmark::State& state) {
    const CStacks& s = Stacks();
    std::vector<uint8_t> out(8 * BLOCKS);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            const uint8_t* stack[3] = {&s.layers[0][16 * b], &s.layers[1][16 * b],
                                       &s.layers[2][16 * b]};
            TrnDxtMergeLayers(stack, &out[8 * b]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // One iteration composes the whole tile, so items are blocks, not iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    state.counters["rmse"] = s.Rmse(out);
}

// A peer's composition: decode the layers, blend them in 8 bits, encode the result.
template <typename Encode>
void ComposePeer(benchmark::State& state, Encode encode) {
    const CStacks& s = Stacks();
    std::vector<uint8_t> out(8 * BLOCKS);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint8_t rgba[64];
            s.Blend(b, rgba);
            encode(rgba, &out[8 * b]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    state.counters["rmse"] = s.Rmse(out);
}

void BM_ComposeSquishRangeFit(benchmark::State& state) {
    ComposePeer(state, [](uint8_t* rgba, uint8_t* block) {
        squish::Compress(rgba, block, squish::kDxt1 | squish::kColourRangeFit);
    });
}

void BM_ComposeStb(benchmark::State& state) {
    ComposePeer(state, [](uint8_t* rgba, uint8_t* block) {
        // stb takes the destination first, the reverse of squish. The 0 asks for no alpha block,
        // so 8 bytes are written, matching the output's spacing.
        stb_compress_dxt_block(block, rgba, 0, STB_DXT_NORMAL);
    });
}

// Light texels: smooth intensity ramps with shadow edges, as a chunk's light buffer holds them.
std::vector<uint8_t> LightTexels() {
    std::vector<uint8_t> texels(SIDE * SIDE);
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x) {
            // Stays within 120 to 240, and within 54 to 108 once shadowed, so the cast to a byte
            // below cannot overflow.
            float v = 180 + 60 * std::sin(x * 0.05f) * std::cos(y * 0.031f);
            bool shadow = std::sin(x * 0.021f + y * 0.013f) > 0.6f;
            texels[y * SIDE + x] = uint8_t(shadow ? v * 0.45f : v);
        }
    return texels;
}

void Gather(const std::vector<uint8_t>& texels, uint32_t b, uint8_t out[16]) {
    // Blocks are numbered row by row: block SIDE / 4 + 1 has bx = 1 and by = 1, so its texels
    // start at row 4, column 4.
    uint32_t bx = b % (SIDE / 4), by = b / (SIDE / 4);
    for (int i = 0; i < 16; ++i)
        out[i] = texels[(4 * by + i / 4) * SIDE + 4 * bx + i % 4];
}

double AlphaRmse(const std::vector<uint8_t>& texels, const std::vector<uint8_t>& blocks,
                 uint32_t stride, uint32_t offset, bool dark) {
    double sum = 0;
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        // The colour half stays zero; only the decoded alpha is read, and it does not depend on
        // that half.
        uint8_t dxt5[16] = {};
        memcpy(dxt5, &blocks[stride * b + offset], 8);
        uint8_t rgba[64];
        squish::Decompress(rgba, dxt5, squish::kDxt5);
        uint8_t want[16];
        Gather(texels, b, want);
        for (int i = 0; i < 16; ++i) {
            // With dark set, the alpha holds 255 minus the intensity, so a decoded 55 is compared
            // as 200.
            double got = dark ? 255 - rgba[4 * i + 3] : rgba[4 * i + 3];
            sum += (got - want[i]) * (got - want[i]);
        }
    }
    return std::sqrt(sum / (BLOCKS * 16.0));
}

void BM_LightBlocksOurs(benchmark::State& state) {
    // This benchmark never touches Stacks(), so it must set up the tables itself.
    TrnDxtFitTablesInit();
    std::vector<uint8_t> texels = LightTexels(), out(16 * BLOCKS);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint8_t values[16];
            Gather(texels, b, values);
            TrnDxtEncodeLightBlock(values, 0x0841, &out[16 * b]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    // Blocks are 16 bytes apart with the alpha half first, hence stride 16 and offset 0.
    state.counters["rmse"] = AlphaRmse(texels, out, 16, 0, true);
}

void BM_LightBlocksStbAlpha(benchmark::State& state) {
    std::vector<uint8_t> texels = LightTexels(), out(8 * BLOCKS);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint8_t values[16];
            Gather(texels, b, values);
            // A BC4 block has the same 8-byte layout as the alpha half of DXT5, which lets
            // AlphaRmse decode both encoders' output the same way.
            stb_compress_bc4_block(&out[8 * b], values);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    // Blocks are packed 8 bytes apart here and hold the intensity itself, so nothing is inverted.
    state.counters["rmse"] = AlphaRmse(texels, out, 8, 0, false);
}
}   // namespace

BENCHMARK(BM_ComposeOurs);
BENCHMARK(BM_ComposeSquishRangeFit);
BENCHMARK(BM_ComposeStb);
BENCHMARK(BM_LightBlocksOurs);
BENCHMARK(BM_LightBlocksStbAlpha);
