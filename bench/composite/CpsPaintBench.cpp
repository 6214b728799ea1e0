// Painting a player composite: eight pieces, each with both layers dyed through their masks, into
// the model's blit textures at full resolution, beside the same work done the plain way: decode
// the piece and its mask, shift the colour, blend through the mask and re-encode every block of
// the same rectangles (and their mip levels) with stb_dxt.
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/model/Model.h"
#include "qv/composite/CpsTexture.h"
#include "qv/const/ConstComposite.h"
#include "tools/atex/AtexTool.h"

namespace {

constexpr uint32_t PROFESSION = 1;
constexpr uint32_t SEX = 0;
// Both benchmarks use this one shift: the player for both of its colours, the plain painter
// through its matrix.
constexpr ConstColorShift SHIFT = {0.05f, 1.1f, 2.0f, 0.8f, 1.05f};

// A DXT5 texture of the pattern (the masks take its alpha ramp), one level chain.
HGrTexture Pattern(Coord2u dims, uint32_t seed, bool alpha) {
    // Level 0 is encoded from the ARGB pattern, then the smaller levels are built from that
    // encoded level. CPlain::Encode repeats these steps, so equal seeds give both benchmarks the
    // same texels.
    std::vector<uint32_t> argb = AtexToolPattern(dims, seed, alpha);
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
    GrImageBlt(bits, nullptr, GR_FORMAT_DXT5, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
    const uint32_t levels = GrImageCalcLevelCount(dims);
    GrImageBuildMipLevels({bits, nullptr, GR_FORMAT_DXT5, dims, 1, levels, 1.0f});
    HGrTexture texture =
        GrTextureCreate({bits, GR_FORMAT_DXT5, dims, levels, GR_TEXTURE_ENABLE_MODIFICATION});
    GrImageFree(bits);
    return texture;
}

// The smallest rectangle around all of a component's rectangles in one blit. It starts inside out
// so that the first one replaces it: {0, 0, 64, 32} and {64, 16, 128, 48} give {0, 0, 128, 48}. A
// component with no rectangles gets 4 x 4, a single DXT block, so that a texture can still be made
// for it.
ConstCompositeRect Box(uint32_t blitId, uint32_t component) {
    uint32_t count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlits(PROFESSION, SEX, blitId, component, &count);
    ConstCompositeRect box = {~0u, ~0u, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        box = {std::min(box.x0, rects[i].x0), std::min(box.y0, rects[i].y0),
               std::max(box.x1, rects[i].x1), std::max(box.y1, rects[i].y1)};
    return count ? box : ConstCompositeRect{0, 0, 4, 4};
}

// Piece textures have power-of-two sides; the box takes their top-left part.
Coord2u PieceDims(const ConstCompositeRect& box) {
    // A box of 128 x 48 gives a piece of 128 x 64; the bottom 16 rows are never painted from.
    return {std::bit_ceil(box.x1 - box.x0), std::bit_ceil(box.y1 - box.y0)};
}

// The eight components of a player with dyed pieces sized to their bounding boxes.
struct CPlayer {
    PropContext* context = nullptr;
    HGrDevice device = nullptr;
    HModel model = nullptr;
    CpsComponent components[COMPOSITE_COMPONENTS] = {};

    // The property context must be current and the fake driver installed before the device is
    // created, and the device must exist before any texture. The destructor undoes this in
    // reverse.
    CPlayer() {
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        GrFakeDdiInstall();
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrTextureThrottleModifications(false);
        // The last three entries are null, and the release loop below passes over them too. The
        // model holds its own references, so the local ones are dropped once it is created.
        HGrTexture blits[6] = {CpsCreateBlitTexture(0, 0, GR_TEXTURE_ENABLE_MODIFICATION),
                               CpsCreateBlitTexture(1, 0, GR_TEXTURE_ENABLE_MODIFICATION),
                               CpsCreateBlitTexture(2, 0, GR_TEXTURE_ENABLE_MODIFICATION)};
        model = ModelCreate(u"composite", {0, 0, 0}, 0, blits);
        for (HGrTexture blit : blits)
            HandleReleaseSafe(blit);
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
            CpsComponent& component = components[c];
            component.flags = CPS_COMPONENT_DYE_TEXTURE0 | CPS_COMPONENT_DYE_TEXTURE2;
            for (uint32_t layer = 0; layer < 2; ++layer) {
                // Layer 0 paints blit 1 and layer 1 paints blit 0. CPlain and its benchmark use
                // the same crossed mapping, and all of them must change together.
                const ConstCompositeRect box = Box(layer ? 0 : 1, c);
                const Coord2u dims = PieceDims(box);
                // Pieces sit in the even slots, which the dye flags name, with each mask in the
                // slot after. Four seeds per component keep every pattern distinct: component 3
                // uses 12 and 13 for its pieces, 14 and 15 for its masks.
                component.texture[2 * layer] = Pattern(dims, c * 4 + layer, false);
                component.texture[2 * layer + 1] = Pattern(dims, c * 4 + layer + 2, true);
            }
            component.colorA = CpsColorFromShift(SHIFT);
            component.colorB = CpsColorFromShift(SHIFT);
        }
    }
    ~CPlayer() {
        for (CpsComponent& component : components)
            CpsComponentClear(&component);
        HandleRelease(model);
        HandleRelease(device);
        GrFakeDdiRemove();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
};

void BM_CpsPaintPlayer(benchmark::State& state) {
    CPlayer player;
    for (auto _ : state) {
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c)
            CpsPaintComponent(player.components[c], player.model, PROFESSION, SEX, c, 0);
        // Reading a byte of blit 1 back keeps the painted result observable. ModelGetTexture hands
        // out a reference, which must be released in each iteration or the count would grow.
        HGrTexture blit = nullptr;
        ModelGetTexture(player.model, 1, &blit, nullptr);
        uint32_t format, levels;
        Coord2u dims;
        uint8_t* const* bits;
        GrTextureGetInfo(blit, &format, &dims, &levels, &bits);
        benchmark::DoNotOptimize(bits[0][0]);
        HandleRelease(blit);
    }
}
BENCHMARK(BM_CpsPaintPlayer)->Unit(benchmark::kMillisecond);

// The same pieces as ARGB-decodable DXT5 levels, painted by hand.
struct CPlain {
    // Plain pointers that copy freely when the vector grows; only the destructor of CPlain frees
    // them.
    struct Layer {
        Coord2u dims;
        uint8_t** piece;
        uint8_t** mask;
    };
    std::vector<Layer> layers[COMPOSITE_COMPONENTS];
    uint8_t** target[2] = {};   // blits 0 (DXT1) and 1 (DXT5), full chains
    ImgColorMatrix matrix;

    CPlain() {
        for (uint32_t blitId = 0; blitId < 2; ++blitId) {
            const ConstCompositeDims& dims = *ConstCompositeGetDims(blitId);
            target[blitId] = GrImageAlloc(ConstCompositeGetFormat(blitId),
                                          {dims.width, dims.height}, 0, nullptr);
        }
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c)
            for (uint32_t layer = 0; layer < 2; ++layer) {
                const ConstCompositeRect box = Box(layer ? 0 : 1, c);
                const Coord2u dims = PieceDims(box);
                layers[c].push_back({dims, Encode(dims, c * 4 + layer, false),
                                     Encode(dims, c * 4 + layer + 2, true)});
            }
        // Both adjustments accumulate in one matrix, so they must follow the identity, and their
        // order is part of the result.
        ImgColorMatrixIdentity(&matrix);
        ImgColorMatrixBrightnessContrast(SHIFT.brightness, SHIFT.contrast, &matrix);
        ImgColorMatrixHueSaturation(SHIFT.hue, SHIFT.saturation, SHIFT.lightness, &matrix);
    }
    ~CPlain() {
        for (auto& list : layers)
            for (Layer& layer : list) {
                GrImageFree(layer.piece);
                GrImageFree(layer.mask);
            }
        for (uint8_t** bits : target)
            GrImageFree(bits);
    }
    // The caller owns the returned image and must free it with GrImageFree.
    static uint8_t** Encode(Coord2u dims, uint32_t seed, bool alpha) {
        std::vector<uint32_t> argb = AtexToolPattern(dims, seed, alpha);
        uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
        GrImageBlt(bits, nullptr, GR_FORMAT_DXT5, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
        GrImageBuildMipLevels(
            {bits, nullptr, GR_FORMAT_DXT5, dims, 1, GrImageCalcLevelCount(dims), 1.0f});
        return bits;
    }

    // One level of one layer: decode piece, mask and target rectangle, shift, blend, re-encode.
    void PaintLevel(const Layer& layer, uint32_t blitId, uint32_t component, uint32_t level) {
        const Coord2u dims = {std::max(layer.dims.x >> level, 1u),
                              std::max(layer.dims.y >> level, 1u)};
        // Levels smaller than a DXT block are left unpainted: a 128 x 32 piece is painted at
        // levels 0 to 3, where it is 16 x 4, and skipped from level 4 on.
        if (dims.x < 4 || dims.y < 4)
            return;
        const ConstCompositeDims& full = *ConstCompositeGetDims(blitId);
        const Coord2u targetDims = {full.width >> level, full.height >> level};
        const uint32_t format = ConstCompositeGetFormat(blitId);
        std::vector<uint32_t> piece(size_t(dims.x) * dims.y), mask(piece.size());
        uint8_t* pieceBits[1] = {reinterpret_cast<uint8_t*>(piece.data())};
        uint8_t* maskBits[1] = {reinterpret_cast<uint8_t*>(mask.data())};
        GrImageBlt(pieceBits, nullptr, GR_FORMAT_ARGB_8888, layer.piece + level, nullptr,
                   GR_FORMAT_DXT5, dims, 1, 0);
        GrImageBlt(maskBits, nullptr, GR_FORMAT_ARGB_8888, layer.mask + level, nullptr,
                   GR_FORMAT_DXT5, dims, 1, 0);
        // ImgAdjustColor works in place, and the blend below needs both the original and the
        // shifted colour, hence the copy.
        std::vector<uint32_t> dyed = piece;
        uint8_t* dyedBits[1] = {reinterpret_cast<uint8_t*>(dyed.data())};
        ImgAdjustColor(dyedBits, GR_FORMAT_ARGB_8888, dims, 1, &matrix);
        for (size_t i = 0; i < piece.size(); ++i) {
            const uint32_t a = mask[i] >> 24;
            // The piece keeps its own alpha; the mask's alpha only weights the three colour
            // channels.
            uint32_t out = piece[i] & 0xFF000000;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const uint32_t p = piece[i] >> shift & 0xFF, d = dyed[i] >> shift & 0xFF;
                // Adding 127 rounds the division to nearest. With d = 200, p = 100 and a = 128 the
                // sum is 38427, which gives 150. Mask 0 returns p exactly and 255 returns d, and
                // no result exceeds 255, so channels cannot spill into each other.
                out |= ((d * a + p * (255 - a) + 127) / 255) << shift;
            }
            piece[i] = out;
        }
        const ConstCompositeRect box = Box(blitId, component);
        uint32_t count = 0;
        const ConstCompositeRect* rects =
            ConstCompositeGetBlits(PROFESSION, SEX, blitId, component, &count);
        const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
        for (uint32_t r = 0; r < count; ++r) {
            const uint32_t x0 = rects[r].x0 >> level, y0 = rects[r].y0 >> level;
            const uint32_t x1 = rects[r].x1 >> level, y1 = rects[r].y1 >> level;
            // Only whole blocks are written: a rectangle 8 texels wide is 2 wide at level 2 and
            // yields none. Adding 4 on the left avoids the unsigned wrap that y1 - 4 would have
            // for small y1.
            for (uint32_t by = y0; by + 4 <= y1; by += 4)
                for (uint32_t bx = x0; bx + 4 <= x1; bx += 4) {
                    uint8_t block[64];
                    for (uint32_t t = 0; t < 16; ++t) {
                        // Blit coordinates become piece coordinates by subtracting the box's
                        // corner at this level. With box.x0 = 64, level 1, bx = 40 and t = 6, sx
                        // is 40 + 2 - 32 = 10. Rectangles lie inside the box, so the index stays
                        // inside the piece.
                        const uint32_t sx = bx + t % 4 - (box.x0 >> level);
                        const uint32_t sy = by + t / 4 - (box.y0 >> level);
                        const uint32_t argb = piece[size_t(sy) * dims.x + sx];
                        // stb_dxt takes its texels as R, G, B, A bytes, while the ARGB word holds
                        // red in bits 16 to 23.
                        block[4 * t] = uint8_t(argb >> 16);
                        block[4 * t + 1] = uint8_t(argb >> 8);
                        block[4 * t + 2] = uint8_t(argb);
                        block[4 * t + 3] = uint8_t(argb >> 24);
                    }
                    // Blocks are stored row by row. In a level 256 texels wide with 16-byte
                    // blocks, bx = 12 and by = 8 land at (2 * 64 + 3) * 16 = 2096.
                    uint8_t* dest = target[blitId][level] +
                                    (size_t(by / 4) * (targetDims.x / 4) + bx / 4) * blockBytes;
                    // The alpha flag must agree with blockBytes: with it stb_dxt writes 16 bytes,
                    // without it 8.
                    stb_compress_dxt_block(dest, block, blockBytes == 16 ? 1 : 0, STB_DXT_NORMAL);
                }
        }
    }
};

void BM_StbPaintPlayer(benchmark::State& state) {
    CPlain plain;
    for (auto _ : state) {
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c)
            for (uint32_t layer = 0; layer < 2; ++layer) {
                const uint32_t blitId = layer ? 0 : 1;
                uint32_t count = 0;
                ConstCompositeGetBlits(PROFESSION, SEX, blitId, c, &count);
                if (!count)
                    continue;
                const CPlain::Layer& l = plain.layers[c][layer];
                // The count follows the piece's size, not the blit's; PaintLevel returns early for
                // the levels too small to hold a block.
                const uint32_t levels = GrImageCalcLevelCount(l.dims);
                for (uint32_t level = 0; level < levels; ++level)
                    plain.PaintLevel(l, blitId, c, level);
            }
        benchmark::DoNotOptimize(plain.target[1][0][0]);
    }
}
BENCHMARK(BM_StbPaintPlayer)->Unit(benchmark::kMillisecond);

}   // namespace
