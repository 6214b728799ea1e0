// The text fix-up table, sorted by fixup (unsigned); rows of one fixup are tried in table order.
#include "engine/text/TextFixupTable.h"

#include <iterator>

// Looks up a fix-up row in two steps: a binary search finds where the hash's rows begin, then a
// forward scan takes the first whose language and position fit. Both depend on the row order, so a
// new row must go in by its unsigned fixup. The result points into constant static storage and is
// not freed.
static const FixupData s_fixupTable[] = {
    {18, 4, 0x0477E01A, 1}, {18, 4, 0x0B81B762, 1}, {18, 4, 0x0C5AEFEC, 1}, {18, 4, 0x0EE05402, 1},
    {4, 3, 0x0EE05432, 0},  {3, 3, 0x0EE05432, 0},  {1, 6, 0x0F42F2A2, 2},  {3, 5, 0x16B35BF5, 2},
    {18, 4, 0x1BFFDE88, 1}, {18, 4, 0x25A194EB, 1}, {3, 5, 0x2BF9BD5E, 2},  {0, 5, 0x2D1887E4, 2},
    {18, 4, 0x2F8DE7BE, 1}, {5, 3, 0x33A5EAC2, 0},  {0, 3, 0x33A5EAC2, 0},  {2, 3, 0x33A5EAC2, 0},
    {3, 3, 0x33A5EAC2, 0},  {4, 3, 0x37CA9163, 0},  {18, 4, 0x41CD9892, 1}, {18, 1, 0x45FB21B0, 2},
    {1, 6, 0x46E6B73D, 2},  {3, 3, 0x47988030, 0},  {5, 5, 0x47988080, 2},  {2, 5, 0x47988080, 2},
    {4, 5, 0x47988080, 2},  {18, 4, 0x48D633B8, 2}, {4, 3, 0x5B0236BF, 0},  {3, 5, 0x5EAF9055, 2},
    {5, 5, 0x66DDF346, 2},  {18, 1, 0x69D5F712, 2}, {4, 3, 0x6E0D3F25, 0},  {4, 3, 0x6F0D9D1D, 0},
    {1, 6, 0x733972C1, 2},  {3, 3, 0x7754090C, 0},  {18, 1, 0x782D2CF2, 2}, {3, 5, 0x7A253792, 2},
    {18, 4, 0x7E23DCAA, 1}, {18, 2, 0x81FF8DB2, 0}, {3, 5, 0x820B988D, 2},  {3, 5, 0x86A175A2, 2},
    {18, 1, 0x9439A742, 2}, {3, 3, 0x9BB7CEB3, 0},  {18, 4, 0x9BB7CEB3, 1}, {18, 4, 0x9F439ECD, 2},
    {2, 5, 0x9FAFBBCC, 2},  {18, 4, 0x9FFDDB59, 1}, {5, 3, 0xAF66AC63, 0},  {3, 5, 0xB3910700, 2},
    {0, 5, 0xC067241E, 2},  {2, 3, 0xCFDDB272, 0},  {18, 4, 0xD2D31168, 1}, {3, 5, 0xDBEFE72D, 2},
    {1, 6, 0xE55CD33A, 2},  {4, 5, 0xE7DD7DAA, 2},  {18, 3, 0xE87B47C7, 0}, {18, 0, 0xE87B47E7, 2},
    {1, 6, 0xF29C088E, 2},  {18, 3, 0xF327AD12, 0}, {2, 3, 0xF86832CC, 0},
};
static_assert(std::size(s_fixupTable) == 59, "the table holds 59 rows");

const FixupData* FixupDataFind(uint32_t fixup, uint32_t language, uint32_t position) {
    constexpr uint32_t rows = uint32_t(std::size(s_fixupTable));
    // The first row whose fixup is not below the key (rows when all are).
    uint32_t lo = 0;
    uint32_t hi = rows;
    // Rows before lo are below the key, rows from hi on are not. For 0x33A5EAC2 this ends at lo
    // 12, hi 13, and 13 is its first row.
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_fixupTable[mid].fixup < fixup)
            lo = mid;
        else
            hi = mid;
    }
    // Row 0 is never probed by the loop, so lo still needs this test. A key above every row gives
    // 59, and the scan is skipped.
    uint32_t row = s_fixupTable[lo].fixup < fixup ? hi : lo;
    for (; row < rows && s_fixupTable[row].fixup == fixup; ++row) {
        const FixupData& data = s_fixupTable[row];
        // A wildcard caller gets the earliest row: LANGUAGES with 0x33A5EAC2 returns language 5's,
        // as it stands first.
        bool languageMatches =
            language == data.language || language == LANGUAGES || data.language == LANGUAGES;
        bool positionMatches = position == data.position || position == FIXUP_POSITION_ANY ||
                               data.position == FIXUP_POSITION_ANY;
        if (languageMatches && positionMatches)
            return &data;
    }
    return nullptr;
}
