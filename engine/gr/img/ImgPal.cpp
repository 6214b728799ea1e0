// Palettes and the inverse palette: the nearest palette index for every RGB 565 colour, found
// in a grid of overlapping cells so that each lookup scans one short list.
#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

constexpr uint32_t CELLS = 15;
constexpr uint32_t CELL_COUNT = CELLS * CELLS * CELLS;

// The cells (one or two) whose range 16 i .. 16 i + 31 holds the value.
uint32_t PalCellsOf(uint32_t v, uint32_t* cells) {
    uint32_t n = 0;
    if (v >= 16)
        cells[n++] = v / 16 - 1;
    if (v < 240)
        cells[n++] = v / 16;
    return n;
}

inline uint32_t PalCellIndex(uint32_t b, uint32_t g, uint32_t r) {
    return (b * CELLS + g) * CELLS + r;
}

struct PalDiff {
    uint32_t d[256][256];
};

}   // namespace

bool ImgPalHasAlpha(const uint32_t* palette) {
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        if ((palette[i] >> 24) != 255)
            return true;
    return false;
}

uint8_t* ImgPalCreateInverse(const uint32_t* palette) {
    auto* inverse = static_cast<uint8_t*>(MEMALLOC(IMG_INVERSE_BYTES, 0));

    uint32_t transparent = 0;
    for (uint32_t i = 1; i < IMG_PALETTE_ENTRIES; ++i)
        if ((palette[i] >> 24) < (palette[transparent] >> 24))
            transparent = i;
    inverse[65536] = uint8_t(transparent);

    uint32_t candidates = 0;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        candidates += (palette[i] >> 24) >= 128;
    if (!candidates) {
        // No entry can stand for a colour: every colour takes the transparent index.
        MemSet(inverse, int(transparent), 65536);
        return inverse;
    }

    auto* diff = static_cast<PalDiff*>(MEMALLOC(sizeof(PalDiff), 0));
    for (int32_t a = 0; a < 256; ++a)
        for (int32_t b = 0; b < 256; ++b)
            diff->d[a][b] = uint32_t((a - b) * (a - b));

    // Lists per cell, each from the highest palette index to the lowest.
    std::vector<std::vector<uint8_t>> lists(CELL_COUNT);
    for (uint32_t i = IMG_PALETTE_ENTRIES; i-- > 0;) {
        uint32_t c = palette[i];
        if ((c >> 24) < 128)
            continue;
        uint32_t cb[2], cg[2], cr[2];
        uint32_t nb = PalCellsOf(c & 0xff, cb), ng = PalCellsOf((c >> 8) & 0xff, cg),
                 nr = PalCellsOf((c >> 16) & 0xff, cr);
        for (uint32_t ib = 0; ib < nb; ++ib)
            for (uint32_t ig = 0; ig < ng; ++ig)
                for (uint32_t ir = 0; ir < nr; ++ir)
                    lists[PalCellIndex(cb[ib], cg[ig], cr[ir])].push_back(uint8_t(i));
    }
    auto distance = [&](uint32_t entry, uint32_t b, uint32_t g, uint32_t r) {
        uint32_t c = palette[entry];
        return diff->d[c & 0xff][b] + diff->d[(c >> 8) & 0xff][g] + diff->d[(c >> 16) & 0xff][r];
    };
    for (uint32_t ib = 0; ib < CELLS; ++ib)
        for (uint32_t ig = 0; ig < CELLS; ++ig)
            for (uint32_t ir = 0; ir < CELLS; ++ir) {
                std::vector<uint8_t>& list = lists[PalCellIndex(ib, ig, ir)];
                if (!list.empty())
                    continue;
                uint32_t best = 0, bestDistance = UINT32_MAX;
                for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
                    if ((palette[i] >> 24) < 128)
                        continue;
                    uint32_t d = distance(i, 16 * ib + 16, 16 * ig + 16, 16 * ir + 16);
                    if (d <= bestDistance) {   // a tie goes to the later entry
                        bestDistance = d;
                        best = i;
                    }
                }
                list.push_back(uint8_t(best));
            }

    auto queryCell = [](uint32_t v) { return std::min(std::max((v + 8) / 16, 1u) - 1, CELLS - 1); };
    for (uint32_t code = 0; code < 65536; ++code) {
        uint32_t r = EQ_UP(8, 5, code >> 11);
        uint32_t g = EQ_UP(8, 6, (code >> 5) & 0x3f);
        uint32_t b = EQ_UP(8, 5, code & 0x1f);
        const std::vector<uint8_t>& list =
            lists[PalCellIndex(queryCell(b), queryCell(g), queryCell(r))];
        uint32_t best = list[0], bestDistance = UINT32_MAX;
        for (uint8_t entry : list) {
            uint32_t d = distance(entry, b, g, r);
            if (d <= bestDistance) {   // the entry met last, the lowest index, wins a tie
                bestDistance = d;
                best = entry;
            }
        }
        inverse[code] = uint8_t(best);
    }
    MemFree(diff);
    return inverse;
}

void ImgPalDestroyInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}
