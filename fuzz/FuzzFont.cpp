// Font range files as the glyph store reads them: {u16 first character, u8 clip column, u8 clip
// row, file}. The glyphs are indexed under their characters, then every indexed glyph is read
// texel by texel, blitted into a band image through the clip, profiled and counted in the
// histogram; none of it may read past the file or write past the image.
#include <cstdint>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/fnt/FontGlyph.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(font)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t firstChar = in.U16();
    uint32_t clipColumn = in.U8() & 0x7F, clipRow = in.U8() & 0x7F;
    // An exact-size copy: any read past the file shows.
    std::vector<uint8_t> file = in.Rest();
    const uint32_t bytes = uint32_t(file.size());
    const uint32_t termChar = firstChar + 512;

    FontGlyphHash hash;
    hash.mask = FontHashMaskFor(firstChar, termChar);
    uint32_t nextChar = 0;
    bool damaged = false;
    uint32_t used =
        FontIndexGlyphs(&hash, file.data(), bytes, firstChar, termChar, 0, &nextChar, &damaged);
    ASSERT(used <= bytes);
    ASSERT(nextChar >= firstChar && nextChar <= termChar && nextChar <= 0x10000);

    uint32_t counts[256] = {};
    FontHistogram(file.data(), file.data() + used, counts);
    uint64_t texels = 0;
    for (uint32_t count : counts)
        texels += count;

    constexpr uint32_t IMAGE_CX = 256, IMAGE_CY = 256;
    std::vector<uint8_t> image(IMAGE_CX * IMAGE_CY);
    uint64_t glyphTexels = 0;
    for (uint32_t ch = firstChar; ch < nextChar; ++ch) {
        if (!ch)
            continue;   // never entered: no text holds character 0
        const FontGlyph* glyph = FontHashFind(&hash, ch);
        ASSERT(glyph);
        FontRle rle;
        rle.Init(file.data() + glyph->offset, file.data() + used);
        glyphTexels += uint64_t(rle.m_width) * rle.m_height;
        uint32_t width = rle.m_width;
        FontProfile profile;
        FontProfileZoned(&profile, &rle, rle.m_top, 8, 128);
        for (uint32_t zone = 0; zone < FONT_ZONES; ++zone)
            ASSERT(profile.width[zone] <= width);
        // The blit stays inside the image: at most 128 columns and rows from its corner.
        FontGlyphBlit(*glyph, image.data(), file.data(), used, IMAGE_CX,
                      {clipColumn, clipRow, IMAGE_CX - 128, clipRow + 128});
    }
    if (firstChar)
        ASSERT(glyphTexels == texels);   // every span of every glyph counted once
    return 0;
}
