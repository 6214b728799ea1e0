// PCX files (version 5, 8 bits per plane, run-length coded, the 256-colour palette at the end)
// and DCX files, the multi-page container whose page n holds mip level n. Identification checks
// every size the readers use; the decoders never read past the data nor write past a row.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Reads and writes both containers on top of one page codec. Identification runs PcxIdentify on
// the file, or on each page that DcxPages finds, and reports format, size and level count. The
// matching read function then decodes into the caller's level buffers through PcxDecode, which
// relies on the checks already made. In the other direction PcxWrite appends one whole page to the
// output array, and ImgWriteDcx calls it once per level behind an offset table. Nothing is kept
// between calls, so the read functions parse the header or the table again.
constexpr uint32_t PCX_HEADER = 128;
constexpr uint32_t PCX_MANUFACTURER = 10;
constexpr uint32_t SIGNATURE2 = 12;   // the marker before the 256-colour palette
constexpr uint32_t PCX_FOOTER = 769;
constexpr uint32_t PCX_RUN = 0xc0;
constexpr uint32_t PCX_MAX_RUN = 63;
constexpr uint32_t DCX_MAGIC = 0x3ade68b1;
constexpr uint32_t DCX_MAX_PAGES = 1024;

// Accepts one page, either a whole PCX file or one slice of a DCX file. format and dims are
// written after the last check, so a refusal leaves them as they were.
bool PcxIdentify(const uint8_t* p, uint32_t bytes, uint32_t* format, Coord2u* dims) {
    // The length test has to come first, since the header fields read below reach up to byte 69.
    if (bytes < PCX_HEADER || p[0] != PCX_MANUFACTURER || p[1] < 5 || p[2] != 1 || p[3] != 8 ||
        p[64] != 0)
        return false;
    uint32_t xmin = ImgLoad16(p + 4), ymin = ImgLoad16(p + 6);
    uint32_t xmax = ImgLoad16(p + 8), ymax = ImgLoad16(p + 10);
    uint32_t planes = p[65], paletteKind = ImgLoad16(p + 68);
    if (xmax < xmin || ymax < ymin || (planes != 1 && planes != 3) ||
        (paletteKind != 1 && paletteKind != 2))
        return false;
    // Both corners are inclusive: xmin 0 and xmax 319 make 320 pixels.
    Coord2u size = {xmax - xmin + 1, ymax - ymin + 1};
    // The stored bytes per line must equal the width, because PcxDecode has no step that skips
    // padding. A page 5 pixels wide with 6 bytes per line is refused.
    if (size.x > IMG_MAX_FILE_DIM || size.y > IMG_MAX_FILE_DIM || ImgLoad16(p + 66) != size.x)
        return false;
    uint32_t fileFormat = planes == 3        ? GR_FORMAT_RGB_888
                          : paletteKind == 2 ? GR_FORMAT_L_8
                                             : GR_FORMAT_P_8;
    // A lower bound and not the real size: one byte for each row of each plane. Three planes of 4
    // rows need 128 + 12 = 140 bytes; a page that passes and still ends early is filled up with
    // zeros by PcxDecode.
    uint64_t needed = PCX_HEADER + uint64_t(planes) * size.y;
    if (fileFormat == GR_FORMAT_P_8) {
        needed += PCX_FOOTER;
        // The length goes first here too: in a page shorter than the footer, bytes - 769 would
        // wrap round.
        if (bytes < PCX_HEADER + PCX_FOOTER || p[bytes - PCX_FOOTER] != SIGNATURE2)
            return false;
    }
    if (bytes < needed)
        return false;
    *format = fileFormat;
    *dims = size;
    return true;
}

// Decodes one identified page into bits (the page's dims, packed rows).
void PcxDecode(const uint8_t* p, uint32_t bytes, uint32_t format, uint8_t* bits,
               uint32_t* palette) {
    uint32_t planes = p[65];
    Coord2u size = {ImgLoad16(p + 8) - ImgLoad16(p + 4) + 1,
                    ImgLoad16(p + 10) - ImgLoad16(p + 6) + 1};
    // For P 8 the pixel data stops at the footer, so a page with too few codes cannot take palette
    // bytes for pixels.
    uint32_t end = format == GR_FORMAT_P_8 ? bytes - PCX_FOOTER : bytes;
    uint32_t position = PCX_HEADER;
    // Past the end each byte reads as 0, a literal that fills one pixel, so the row loops still
    // finish on cut data.
    auto next = [&]() -> uint32_t { return position < end ? p[position++] : 0; };
    for (uint32_t y = 0; y < size.y; ++y) {
        uint8_t* row = bits + size_t(y) * size.x * planes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            // The file keeps red, green and blue in separate planes while a pixel is stored B, G,
            // R: plane 0 of three starts at byte 2, plane 1 at byte 1 and plane 2 at byte 0.
            uint8_t* out = row + (planes - 1 - plane);
            // A run never continues into the next plane or row: what passes the row is dropped.
            for (uint32_t x = 0; x < size.x;) {
                uint32_t code = next(), count = 1;
                // The two top bits mark a run: 0xc5 0x20 gives five pixels of 0x20. A run of none,
                // 0xc0, uses up two bytes and leaves x where it is.
                if (code >= PCX_RUN) {
                    count = code & 0x3f;
                    code = next();
                }
                for (uint32_t i = 0; i < count && x < size.x; ++i, ++x)
                    out[size_t(x) * planes] = uint8_t(code);
            }
        }
    }
    if (format == GR_FORMAT_P_8 && palette) {
        ASSERT_TEXT(p[bytes - PCX_FOOTER] == SIGNATURE2, "footer.signature2 == SIGNATURE2");
        // The 768 bytes behind the marker hold red, green, blue per entry and no alpha, so each
        // entry becomes opaque.
        const uint8_t* entries = p + bytes - 768;
        for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = ImgArgb(255, entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]);
    }
}

void PcxEncodePlane(const uint8_t* source, uint32_t count, uint32_t stride, TArray<uint8_t>* out) {
    for (uint32_t x = 0; x < count;) {
        uint8_t value = source[size_t(x) * stride];
        uint32_t run = 1;
        // A run ends at 63 because the count has six bits: 100 equal pixels become runs of 63 and
        // 37.
        while (x + run < count && run < PCX_MAX_RUN && source[size_t(x + run) * stride] == value)
            ++run;
        // A single value below 0xc0 stands for itself. A larger one would read back as a run
        // header, so even one pixel of 0xd0 is written as 0xc1 0xd0.
        if (run == 1 && value < PCX_RUN) {
            out->Add(value);
        } else {
            out->Add(uint8_t(PCX_RUN | run));
            out->Add(value);
        }
        x += run;
    }
}

// One page (the 256-colour palette of a P 8 image, a grey ramp for L 8).
bool PcxWrite(const uint8_t* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
              TArray<uint8_t>* output) {
    if (format != GR_FORMAT_RGB_888 && format != GR_FORMAT_L_8 && format != GR_FORMAT_P_8)
        return false;
    if (!dims.x || !dims.y || dims.x > 0x10000 || dims.y > 0x10000)
        return false;
    uint32_t planes = format == GR_FORMAT_RGB_888 ? 3 : 1;
    uint32_t colors[IMG_PALETTE_ENTRIES];
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        colors[i] = format == GR_FORMAT_P_8 ? palette[i] : i * 0x010101;
    // The page goes behind whatever output already holds, which is how ImgWriteDcx strings pages
    // together.
    uint32_t start = output->Count();
    // Runs never take more than two bytes a pixel.
    uint64_t most = PCX_HEADER + uint64_t(dims.x) * dims.y * planes * 2 + PCX_FOOTER;
    if (start + most > MAX_ALLOC)
        return false;
    output->Reserve(uint32_t(most));
    output->SetCount(start + PCX_HEADER);
    // This pointer is used for the header alone: the appends that follow may move the array.
    uint8_t* head = output->Ptr() + start;
    MemZero(head, PCX_HEADER);
    head[0] = PCX_MANUFACTURER;
    head[1] = 5;
    head[2] = 1;
    head[3] = 8;
    // The minimum corner stays 0 from the clearing, so the maximum corner is the size less one.
    ImgStore16(head + 8, dims.x - 1);
    ImgStore16(head + 10, dims.y - 1);
    ImgStore16(head + 12, 72);
    ImgStore16(head + 14, 72);
    if (planes == 1)
        for (uint32_t i = 0; i < 16; ++i) {
            // The header's own 16-colour palette receives the last 16 of the 256 entries.
            uint32_t color = colors[240 + i];
            head[16 + 3 * i] = uint8_t(color >> 16);
            head[17 + 3 * i] = uint8_t(color >> 8);
            head[18 + 3 * i] = uint8_t(color);
        }
    head[65] = uint8_t(planes);
    ImgStore16(head + 66, dims.x);
    ImgStore16(head + 68, format == GR_FORMAT_L_8 ? 2 : 1);
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = bits + size_t(y) * dims.x * planes;
        for (uint32_t plane = 0; plane < planes; ++plane)
            PcxEncodePlane(row + planes - 1 - plane, dims.x, planes, output);
    }
    // L 8 gets the grey ramp as a footer too, although PcxIdentify asks for a footer with P 8
    // alone.
    if (planes == 1) {
        output->Add(uint8_t(SIGNATURE2));
        for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            output->Add(uint8_t(colors[i] >> 16));
            output->Add(uint8_t(colors[i] >> 8));
            output->Add(uint8_t(colors[i]));
        }
    }
    return true;
}

// The page offsets of a DCX file and the end of each page; false when the table is damaged.
bool DcxPages(const uint8_t* p, uint32_t bytes, uint32_t* offsets, uint32_t* ends,
              uint32_t* count) {
    if (bytes < 12 || ImgLoad32(p) != DCX_MAGIC)
        return false;
    uint32_t n = 0;
    // The table ends at a zero offset, at 1024 pages or where the data has no room for another
    // entry.
    while (n < DCX_MAX_PAGES && 4 + 4 * (n + 1) <= bytes) {
        uint32_t offset = ImgLoad32(p + 4 + 4 * n);
        if (!offset)
            break;
        if (n && offset <= offsets[n - 1])
            return false;
        offsets[n++] = offset;
    }
    // The first page may not start inside the table: with 3 pages the magic and the offsets take
    // 16 bytes.
    if (!n || offsets[0] < 4 + 4 * n)
        return false;
    // Offsets rise, so only the last page can start past the end of the file.
    for (uint32_t i = 0; i < n; ++i) {
        // A page reaches up to the next one: offsets 100 and 900 in a file of 1500 bytes give the
        // ends 900 and 1500.
        ends[i] = i + 1 < n ? offsets[i + 1] : bytes;
        if (offsets[i] > ends[i] || ends[i] > bytes)
            return false;
    }
    *count = n;
    return true;
}

}   // namespace

bool ImgPcxIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels) {
    if (!PcxIdentify(static_cast<const uint8_t*>(data), bytes, format, dims))
        return false;
    *levels = 1;
    return true;
}

// bits[0] must have room for width * height * planes bytes as identified, since PcxDecode takes
// the size from the header again.
uint32_t ImgPcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(levels == 1);
    (void)dims;
    PcxDecode(static_cast<const uint8_t*>(data), bytes, format, bits[0], palette);
    return 0;
}

bool ImgDcxIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t offsets[DCX_MAX_PAGES], ends[DCX_MAX_PAGES], count;
    if (!DcxPages(p, bytes, offsets, ends, &count))
        return false;
    uint32_t pageFormat = GR_FORMATS;
    Coord2u first = {}, want = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t f;
        Coord2u size;
        if (!PcxIdentify(p + offsets[i], ends[i] - offsets[i], &f, &size))
            return false;
        if (i == 0) {
            pageFormat = f;
            first = want = size;
        } else if (f != pageFormat || size.x != want.x || size.y != want.y) {
            return false;
        }
        // Each page must be half the one before, rounded down and at least 1: 64 x 16, 32 x 8, 16
        // x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1. Any page after that must be 1 x 1 as well.
        want = {std::max(1u, want.x / 2), std::max(1u, want.y / 2)};
    }
    *format = pageFormat;
    *dims = first;
    // Pages past page 0's full chain have no level to go to.
    *levels = std::min(count, ImgCalcLevelCount(first));
    return true;
}

uint32_t ImgDcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t offsets[DCX_MAX_PAGES], ends[DCX_MAX_PAGES], count;
    bool pages = DcxPages(p, bytes, offsets, ends, &count);
    ASSERT(pages && levels <= count);   // identification checked the table
    (void)dims;
    // For P 8 each page writes the same palette array, so the palette of the last level read is
    // the one that remains.
    for (uint32_t i = 0; i < levels; ++i)
        PcxDecode(p + offsets[i], ends[i] - offsets[i], format, bits[i], palette);
    return 0;
}

bool ImgWritePcx(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    if (levels != 1)
        return false;
    return PcxWrite(bits[0], palette, format, dims, output);
}

bool ImgWriteDcx(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    if (!levels || levels > DCX_MAX_PAGES)
        return false;
    // Magic, one offset per level and a closing zero: 3 levels take 4 + 12 + 4 = 20 bytes. A full
    // table has no closing zero, as DcxPages stops at 1024 by itself.
    uint32_t table = 4 + 4 * levels + (levels < DCX_MAX_PAGES ? 4 : 0);
    uint32_t start = output->Count();
    output->SetCount(start + table);
    MemZero(output->Ptr() + start, table);
    ImgStore32(output->Ptr() + start, DCX_MAGIC);
    Coord2u size = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        // The offset is stored before the page is written, while the count is still the page's
        // start, and is relative to the start of this file. Ptr() is fetched anew for each level
        // because PcxWrite grows the array.
        ImgStore32(output->Ptr() + start + 4 + 4 * level, output->Count() - start);
        if (!PcxWrite(bits[level], palette, format, size, output))
            return false;
        size = {std::max(1u, size.x / 2), std::max(1u, size.y / 2)};
    }
    return true;
}
