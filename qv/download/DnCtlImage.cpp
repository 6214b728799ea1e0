// The download windows' pictures. They are kept as DXT1 blocks in compressed records, the form
// the windows decode; the records are drawn once in code (a block letter face for the product
// name, a folder, a shading ramp and a corner emblem) rather than shipped as data files, since the
// windows must show before the archive exists.
#include <cstring>
#include <iterator>
#include <utility>

#include "base/compress/Cmp.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnCtl.h"

// Draws the download windows' pictures in code and hands them out as DXT1 blocks. DnImageGet picks
// a recipe, paints it on a canvas, has DnImageEncode turn the canvas into a compressed record and
// sends that through DnImageDecode. The decoded blocks stay in a static slot, so later calls
// return them without drawing. Sizes are multiples of 4 because a block covers 4 x 4 pixels, and
// undrawn pixels survive as the transparent index of the three-colour block form.
bool DnImageDecode(uint32_t width, uint32_t height, const void* compressed,
                   uint32_t compressedBytes, uint32_t bytes, DnImage* out) {
    *out = {};
    // Whole blocks only. The 4096 limit also keeps the byte count below within 32 bits: at most
    // 1024 x 1024 x 8 = 8388608.
    if (!width || !height || (width & 3) || (height & 3) || width > 4096 || height > 4096)
        return false;
    // 8 bytes a block: the 320 x 76 logo has 80 x 19 blocks, so bytes must be 12160.
    if (bytes != (width / 4) * (height / 4) * 8 || !compressed)
        return false;
    auto* blocks = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    if (!CmpDecompress(blocks, bytes, compressed, compressedBytes, nullptr, 0)) {
        // *out was cleared on entry and is filled only after success, so a failed decode leaves
        // the caller nothing to free.
        MemFree(blocks);
        return false;
    }
    *out = {width, height, blocks, bytes};
    return true;
}

// The picture owns its blocks although it shows them as const, hence the cast. Clearing the struct
// drops the stale pointer.
void DnImageFree(DnImage* image) {
    MemFree(const_cast<uint8_t*>(image->blocks));
    *image = {};
}

namespace {

// A picture being drawn: ARGB pixels, alpha 0 (transparent) or 255.
struct CDnCanvas {
    uint32_t width, height;
    // Row by row, owned by the canvas. Pass a canvas by reference: a copy would free the same
    // pixels again.
    uint32_t* pixels;
    CDnCanvas(uint32_t w, uint32_t h) : width(w), height(h) {
        pixels = static_cast<uint32_t*>(MEMALLOC(size_t(w) * h * 4, 0));
        // Zero has alpha 0, so whatever a recipe leaves undrawn is transparent.
        memset(pixels, 0, size_t(w) * h * 4);
    }
    ~CDnCanvas() { MemFree(pixels); }
    // Pixels outside the canvas are dropped, so the recipes need no clipping of their own.
    void Set(int32_t x, int32_t y, uint32_t argb) {
        if (x >= 0 && y >= 0 && uint32_t(x) < width && uint32_t(y) < height)
            pixels[uint32_t(y) * width + uint32_t(x)] = argb;
    }
};

}   // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue: (200, 150, 60) gives 25, 37 and 7, packed
// as 0xCCA7. Alpha is lost; the block form carries transparency instead.
static uint16_t DnTo565(uint32_t argb) {
    return uint16_t((((argb >> 19) & 0x1F) << 11) | (((argb >> 10) & 0x3F) << 5) |
                    ((argb >> 3) & 0x1F));
}

// Squared distance over the three colour bytes, alpha ignored. At most 3 x 255 x 255 = 195075, so
// it is below the UINT32_MAX that the encoder starts from.
static uint32_t DnDistance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

// Weights 3, 6 and 1 for red, green and blue, from 0 to 2550; used only to order texels.
static uint32_t DnLuma(uint32_t argb) {
    return ((argb >> 16) & 0xFF) * 3 + ((argb >> 8) & 0xFF) * 6 + (argb & 0xFF);
}

// Endpoints are the darkest and the lightest texel; a block with a transparent texel uses the
// three-colour form, whose fourth index is transparent.
static void DnDxt1EncodeBlock(const uint32_t texels[16], uint8_t out[8]) {
    // Both stay 0 when all 16 texels are transparent; the endpoints are then equal, which still
    // selects the three-colour form.
    uint32_t light = 0, dark = 0;
    bool any = false, transparent = false;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(texels[i] >> 24)) {
            transparent = true;
            continue;
        }
        if (!any || DnLuma(texels[i]) > DnLuma(light))
            light = texels[i];
        if (!any || DnLuma(texels[i]) < DnLuma(dark))
            dark = texels[i];
        any = true;
    }
    uint16_t raw0 = DnTo565(light), raw1 = DnTo565(dark);
    // The order of the endpoints is what selects the form: raw0 > raw1 means four colours, raw0 <=
    // raw1 three colours and transparent. Swapping them wrongly would turn index 3 of a
    // transparent block into a visible colour.
    if (transparent ? raw0 > raw1 : raw0 < raw1)
        std::swap(raw0, raw1);
    out[0] = uint8_t(raw0);
    out[1] = uint8_t(raw0 >> 8);
    out[2] = uint8_t(raw1);
    out[3] = uint8_t(raw1 >> 8);
    memset(out + 4, 0, 4);
    uint32_t palette[16];
    uint8_t probe[8] = {out[0], out[1], out[2], out[3], 0xE4, 0, 0, 0};   // indices 0, 1, 2, 3
    // Takes the palette from the decoder itself, so the indices are chosen against the colours
    // that will be drawn. The decoder writes 16 texels, of which the first four are the palette.
    DnDxt1DecodeBlock(probe, palette);
    for (uint32_t i = 0; i < 16; ++i) {
        // Index 3 stands for a transparent texel, and remains the choice for those since they skip
        // the search.
        uint32_t best = 3;
        if (texels[i] >> 24) {
            uint32_t bestDistance = UINT32_MAX;
            for (uint32_t p = 0; p < 4; ++p) {
                // An opaque block whose endpoints round to the same 565 value also gets the
                // three-colour form; its opaque texels must not take the transparent entry.
                if (!(palette[p] >> 24))
                    continue;
                uint32_t distance = DnDistance(texels[i], palette[p]);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = p;
                }
            }
        }
        // Two bits a texel, one byte a row, leftmost column lowest. Texel 6 is row 1, column 2, so
        // index 3 sets 0x30 in out[5]; the bytes were zeroed above for this OR.
        out[4 + i / 4] |= uint8_t(best << ((i % 4) * 2));
    }
}

// The embedded record of a picture: its blocks, compressed.
struct DnImageRecord {
    uint32_t width, height;
    uint8_t* compressed;
    uint32_t compressedBytes, bytes;
};

// Cuts the canvas into blocks, row of blocks after row, and compresses them. The caller owns
// record.compressed and must free it.
static DnImageRecord DnImageEncode(const CDnCanvas& canvas) {
    uint32_t blocksWide = canvas.width / 4, blocksHigh = canvas.height / 4;
    uint32_t bytes = blocksWide * blocksHigh * 8;
    auto* blocks = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            uint32_t texels[16];
            // Texel 6 of block (2, 1) on a 320-wide canvas is row 4 + 1 = 5, column 8 + 2 = 10:
            // pixel 1610.
            for (uint32_t i = 0; i < 16; ++i)
                texels[i] = canvas.pixels[(by * 4 + i / 4) * canvas.width + bx * 4 + i % 4];
            DnDxt1EncodeBlock(texels, blocks + (by * blocksWide + bx) * 8);
        }
    }
    DnImageRecord record = {canvas.width, canvas.height, nullptr, 0, bytes};
    record.compressed = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    CmpCompress(record.compressed, &record.compressedBytes, blocks, bytes, nullptr, 0, 0);
    MemFree(blocks);
    return record;
}

static uint32_t DnArgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000 | (r << 16) | (g << 8) | b;
}

// 5 x 7 block letters, one byte a row, bit 4 the leftmost column.
struct DnGlyph {
    char letter;
    uint8_t rows[7];
};
// Only the letters of the logo's name; a name with another letter trips the assert in DnDrawLogo.
static const DnGlyph s_glyphs[] = {
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
};

static void DnDrawLogo(CDnCanvas& canvas, bool alternate) {
    static const char s_name[] = "QUELVANE";
    constexpr int32_t SCALE = 5, ADVANCE = 6 * SCALE, TOP = 16;
    // Centres the name without the gap after its last letter: 8 x 30 - 5 = 235 pixels, so on a
    // 320-wide canvas it starts at 42.
    int32_t left = (int32_t(canvas.width) - (int32_t(sizeof(s_name) - 1) * ADVANCE - SCALE)) / 2;
    for (uint32_t n = 0; n + 1 < sizeof(s_name); ++n) {
        const DnGlyph* glyph = nullptr;
        for (const DnGlyph& g : s_glyphs)
            glyph = g.letter == s_name[n] ? &g : glyph;
        ASSERT(glyph);
        for (int32_t row = 0; row < 7; ++row) {
            for (int32_t col = 0; col < 5; ++col) {
                if (!(glyph->rows[row] & (0x10 >> col)))
                    continue;
                for (int32_t y = 0; y < SCALE; ++y) {
                    // py - TOP runs from 0 to 34, so the shade falls from 255 to 153 and cannot go
                    // below zero. The top row is (255, 204, 85), or (191, 191, 255) in the
                    // alternate.
                    int32_t py = TOP + row * SCALE + y;
                    // Metal shading: light at the top of each letter, darker towards its foot.
                    uint32_t shade = 255 - uint32_t(py - TOP) * 3;
                    uint32_t colour = alternate ? DnArgb(shade * 3 / 4, shade * 3 / 4, shade)
                                                : DnArgb(shade, shade * 4 / 5, shade / 3);
                    for (int32_t x = 0; x < SCALE; ++x)
                        canvas.Set(left + n * ADVANCE + col * SCALE + x, py, colour);
                }
            }
        }
    }
    for (int32_t x = left; x < int32_t(canvas.width) - left; ++x) {   // the rule under the name
        canvas.Set(x, TOP + 7 * SCALE + 8, DnArgb(200, 150, 60));
        canvas.Set(x, TOP + 7 * SCALE + 9, DnArgb(120, 80, 30));
    }
}

static void DnDrawFolder(CDnCanvas& canvas) {
    for (int32_t y = 2; y < 14; ++y) {
        for (int32_t x = 1; x < 15; ++x) {
            // Marks the area beside the tab, not the tab: rows 2 and 3 right of column 6 stay
            // transparent, which makes row 4 the folder's top edge there.
            bool tab = y < 4 && x > 6;
            if (tab)
                continue;
            bool edge = y == 2 || y == 13 || x == 1 || x == 14 || (y == 4 && x > 6);
            canvas.Set(x, y, edge ? DnArgb(150, 110, 20) : DnArgb(240, 200, 80));
        }
    }
}

// Brightest in the middle row. With 84 rows the middle is 42: row 42 gets 255, row 0 gets 255 -
// 110 = 145 and row 83 gets 148. The height must be at least 2, as middle is a divisor.
static void DnDrawShading(CDnCanvas& canvas) {
    int32_t middle = int32_t(canvas.height) / 2;
    for (int32_t y = 0; y < int32_t(canvas.height); ++y) {
        int32_t away = y < middle ? middle - y : y - middle;
        uint32_t level = uint32_t(255 - away * 110 / middle);
        for (int32_t x = 0; x < int32_t(canvas.width); ++x)
            canvas.Set(x, y, DnArgb(level, level, level));
    }
}

static void DnDrawCorner(CDnCanvas& canvas) {
    int32_t cx = int32_t(canvas.width) / 2, cy = int32_t(canvas.height) / 2;
    for (int32_t y = 0; y < int32_t(canvas.height); ++y) {
        for (int32_t x = 0; x < int32_t(canvas.width); ++x) {
            int32_t dx = x > cx ? x - cx : cx - x, dy = y > cy ? y - cy : cy - y;
            // The first test keeps a diamond, dx + dy <= cy; the second hollows its sides but
            // spares arms up to 3 pixels off each axis. At (8, 8) the product 64 is cut, at (7, 8)
            // the product 56 stays.
            if (dx * 3 + dy * 3 > 3 * cy || (dx > 3 && dy > 3 && dx * dy > 60))
                continue;   // a four-pointed star
            // dx + dy is at most 32 on the 64-high canvas, so the level stays between 159 and 255.
            uint32_t level = uint32_t(255 - (dx + dy) * 3);
            canvas.Set(x, y, DnArgb(level, level * 3 / 4, level / 4));
        }
    }
}

struct DnImageRecipe {
    uint32_t width, height;
    void (*draw)(CDnCanvas& canvas);
};
static void DnDrawLogoMain(CDnCanvas& canvas) {
    DnDrawLogo(canvas, false);
}
static void DnDrawLogoAlternate(CDnCanvas& canvas) {
    DnDrawLogo(canvas, true);
}
// Indexed by EDnImage, with the second logo after the last kind. The assert below checks the
// number of entries, not their order.
static const DnImageRecipe s_imageRecipes[] = {
    {320, 76, DnDrawLogoMain}, {16, 16, DnDrawFolder},         {4, 84, DnDrawShading},
    {80, 64, DnDrawCorner},    {320, 76, DnDrawLogoAlternate},
};
constexpr uint32_t DN_IMAGE_LOGO_ALTERNATE = DN_IMAGES;   // the traditional Chinese logo
static_assert(std::size(s_imageRecipes) == DN_IMAGES + 1,
              "one picture per kind and the second logo");

const DnImage& DnImageGet(EDnImage image) {
    ASSERT(image < DN_IMAGES);
    // Built on first use and kept for the program's life; the windows use them on one thread.
    static DnImage s_images[DN_IMAGES + 1];
    // The logo is chosen anew on each call and the two logos have separate slots, so one never
    // replaces the other.
    uint32_t index = image;
    if (image == DN_IMAGE_LOGO && AlertGetCodePage() == 3 &&
        AlertGetUserLanguage() == OS_LANGUAGE_CHINESE_TRADITIONAL)
        index = DN_IMAGE_LOGO_ALTERNATE;
    DnImage& slot = s_images[index];
    // Null blocks mean not built yet. DnImageDecode copies nothing from the record by reference,
    // so the compressed bytes can go as soon as it returns.
    if (!slot.blocks) {
        const DnImageRecipe& recipe = s_imageRecipes[index];
        CDnCanvas canvas(recipe.width, recipe.height);
        recipe.draw(canvas);
        DnImageRecord record = DnImageEncode(canvas);
        bool decoded = DnImageDecode(record.width, record.height, record.compressed,
                                     record.compressedBytes, record.bytes, &slot);
        MemFree(record.compressed);
        ASSERT(decoded);
    }
    return slot;
}
