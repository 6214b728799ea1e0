// BMP files: uncompressed, channel-mask and 8-bit run-length bitmaps, single level, rows
// stored bottom-up and padded to 4 bytes. Identification checks every size the reader uses,
// in 64 bits.
#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Recognises, reads and writes BMP images that hold one level. ImgBmpIdentify and ImgBmpRead both
// parse the header through BmpReadHead, and the reader relies on identification having accepted
// the same bytes: it asserts the row total instead of testing it again. Image memory holds the top
// row first with no padding, so rows are flipped on the way in and on the way out. The two public
// writers share BmpWrite and differ only in whether run-length coding is tried for paletted
// images.
constexpr uint32_t BMP_SIGNATURE = 0x4d42;   // "BM"
constexpr uint32_t BMP_FILE_HEADER = 14;
constexpr uint32_t BMP_INFO_HEADER = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_BITFIELDS = 3;

// Header values just as the file gives them. BmpReadHead checks none of them, so they can be used
// only after the tests in ImgBmpIdentify.
struct BmpHead {
    uint32_t dataOffset, infoSize, width, height, bitsPerPixel, compression, imageBytes;
    uint32_t colorsUsed;
    uint32_t paletteOffset;   // where the palette entries start
};

// Needs at least 30 bytes, enough for the fields up to the bit count. The later fields are read
// only if the info header is long enough to have them; otherwise they become BI_RGB and 0.
void BmpReadHead(const uint8_t* p, uint32_t bytes, BmpHead* head) {
    head->dataOffset = ImgLoad32(p + 10);
    head->infoSize = ImgLoad32(p + 14);
    head->width = ImgLoad32(p + 18);
    head->height = ImgLoad32(p + 22);
    head->bitsPerPixel = ImgLoad16(p + 28);
    bool full = head->infoSize >= BMP_INFO_HEADER && bytes >= 54;
    head->compression = full ? ImgLoad32(p + 30) : BI_RGB;
    head->imageBytes = full ? ImgLoad32(p + 34) : 0;
    head->colorsUsed = full ? ImgLoad32(p + 46) : 0;
    // Summed in 64 bits because infoSize is still unchecked here and could wrap a 32-bit sum; the
    // result is capped at UINT32_MAX.
    uint64_t paletteOffset = uint64_t(BMP_FILE_HEADER) + head->infoSize;
    // With the 40-byte header the three colour masks follow it, so a palette would start at 14 +
    // 40 + 12 = 66 instead of 54. Longer headers hold the masks inside infoSize.
    if (head->infoSize == BMP_INFO_HEADER && head->compression == BI_BITFIELDS)
        paletteOffset += 12;
    head->paletteOffset = uint32_t(std::min<uint64_t>(paletteOffset, UINT32_MAX));
}

// Bytes of one stored row, rounded up to a multiple of 4: 5 pixels of 24 bits take 15 bytes and
// are stored in 16.
uint64_t BmpRowBytes(uint32_t width, uint32_t bitsPerPixel) {
    return ((uint64_t(width) * bitsPerPixel / 8) + 3) & ~uint64_t(3);
}

// The RLE8 stream of one image (rows bottom-up, each ended by an end-of-line code, the last by
// the end-of-bitmap code).
std::vector<uint8_t> BmpEncodeRle(const uint8_t* bits, Coord2u dims) {
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint8_t* row = bits + size_t(dims.y - 1 - r) * dims.x;
        std::vector<uint8_t> pending;
        // Writes the literals collected so far. The byte after a 0 means end of line, end of
        // bitmap or skip when it is 0, 1 or 2, so a literal block needs at least 3 values; one or
        // two go out as runs of length 1. Odd blocks get a pad byte. The row 7 7 7 7 7 1 2 becomes
        // 5 7, 1 1, 1 2 and then the end code.
        auto flush = [&] {
            if (pending.size() >= 3) {
                out.push_back(0);
                out.push_back(uint8_t(pending.size()));
                out.insert(out.end(), pending.begin(), pending.end());
                if (pending.size() & 1)
                    out.push_back(0);
            } else {
                for (uint8_t v : pending) {
                    out.push_back(1);
                    out.push_back(v);
                }
            }
            pending.clear();
        };
        for (uint32_t x = 0; x < dims.x;) {
            uint32_t run = 1;
            while (x + run < dims.x && run < 255 && row[x + run] == row[x])
                ++run;
            // Shorter repeats join the literals. Pending literals must be written before the run
            // to keep the pixel order.
            if (run >= 4) {
                flush();
                out.push_back(uint8_t(run));
                out.push_back(row[x]);
                x += run;
                continue;
            }
            pending.push_back(row[x]);
            ++x;
            // The block length must fit in one byte; 254 is also even, so a full block needs no
            // pad.
            if (pending.size() == 254)
                flush();
        }
        flush();
        out.push_back(0);
        out.push_back(r + 1 == dims.y ? 1 : 0);
    }
    return out;
}

// Decodes from start until every row is written. Pixels beyond the width of a row are dropped, and
// pixels left out by an early end code get index 255.
void BmpDecodeRle(const uint8_t* data, uint32_t bytes, uint32_t start, uint8_t* bits,
                  Coord2u dims) {
    uint64_t position = start;
    // Past the end of the data this yields zeros, which read as end-of-line codes. Each of them
    // completes a row or opens the next one, so a truncated stream still ends the main loop.
    auto next = [&]() -> uint32_t { return position < bytes ? data[position++] : (++position, 0); };
    // openRow is the row that codes may write to. Once put fills that row, y moves past openRow,
    // and further runs are ignored until an end-of-line code sets openRow to y.
    uint32_t x = 0, y = 0, openRow = 0;
    auto put = [&](uint32_t value) {
        if (y >= dims.y)
            return;
        bits[size_t(dims.y - 1 - y) * dims.x + x] = uint8_t(value);
        if (++x == dims.x) {
            x = 0;
            ++y;
        }
    };
    auto fillRow = [&] {
        while (y < dims.y && x < dims.x) {
            bits[size_t(dims.y - 1 - y) * dims.x + x] = 255;
            ++x;
        }
        x = 0;
        ++y;
    };
    while (y < dims.y) {
        uint32_t count = next(), value = next();
        if (count) {
            if (y == openRow)
                for (uint32_t i = 0; i < count && y == openRow; ++i)
                    put(value);
            continue;
        }
        if (value == 0) {
            // When the row was exactly full, put has already moved to the next row with x at 0,
            // and filling here would lose a whole row.
            if (x != 0 || y == openRow)
                fillRow();
            openRow = y;
        } else if (value == 1) {
            while (y < dims.y)
                fillRow();
        } else if (value == 2) {
            // Skip code: moving right by the first byte and down by the second is done as one
            // count of pixels in row order, each written as index 0.
            uint64_t skip = next();
            skip += uint64_t(next()) * dims.x;
            for (uint64_t i = 0; i < skip && y < dims.y; ++i)
                put(0);
        } else if (y == openRow) {
            for (uint32_t i = 0; i < value; ++i) {
                // Every literal is consumed even after the row is full, so that the next code is
                // read from the right place.
                uint32_t v = next();
                if (y == openRow)
                    put(v);
            }
            if (value & 1)
                next();
        }
    }
}

bool BmpWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
              uint32_t levels, TArray<uint8_t>* output, bool tryRle) {
    uint32_t flags = ImgFmtClassify(format);
    // Only single-level paletted images and packed colour without alpha can be written.
    if (levels != 1 || !(flags & (IMG_FMT_PACKED_COLOR | IMG_FMT_PALETTED)) ||
        ((flags & IMG_FMT_PACKED_COLOR) && (flags & IMG_FMT_ALPHA)))
        return false;
    // Without masks, ImgBmpIdentify takes 16-bit pixels as 5:5:5 and 32-bit pixels as RGB_888, so
    // these two formats must state their masks.
    bool masks = format == GR_FORMAT_XRGB_8888 || format == GR_FORMAT_RGB_565;
    bool paletted = flags & IMG_FMT_PALETTED;
    uint32_t bitsPerPixel = ImgFmtBitCount(format);
    uint32_t header = 54 + (masks ? 12 : 0) + (paletted ? 1024 : 0);
    uint64_t rowBytes = BmpRowBytes(dims.x, bitsPerPixel);
    uint64_t pixelBytes = rowBytes * dims.y;
    // Uncompressed rows start on a 4-byte boundary after a zero gap; run-length data follows the
    // header at once.
    uint32_t alignedHeader = (header + 3) & ~3u;
    if (alignedHeader + pixelBytes > MAX_ALLOC)
        return false;

    std::vector<uint8_t> rle;
    bool compressed = false;
    if (tryRle && paletted) {
        rle = BmpEncodeRle(bits[0], dims);
        // Run-length data is kept only if it makes the file smaller, which also keeps it under the
        // limit tested above.
        compressed = header + rle.size() < alignedHeader + pixelBytes;
    }
    uint32_t dataOffset = compressed ? header : alignedHeader;
    uint32_t fileBytes = dataOffset + uint32_t(compressed ? rle.size() : pixelBytes);
    output->SetCount(fileBytes);
    uint8_t* out = output->Ptr();
    // Clears the header fields not set below, the gap before the rows and the padding at the end
    // of each row.
    MemZero(out, fileBytes);
    ImgStore16(out, BMP_SIGNATURE);
    ImgStore32(out + 2, fileBytes);
    ImgStore32(out + 10, dataOffset);
    ImgStore32(out + 14, BMP_INFO_HEADER);
    ImgStore32(out + 18, dims.x);
    ImgStore32(out + 22, dims.y);
    ImgStore16(out + 26, 1);
    ImgStore16(out + 28, bitsPerPixel);
    ImgStore32(out + 30, compressed ? BI_RLE8 : masks ? BI_BITFIELDS : BI_RGB);
    ImgStore32(out + 34, fileBytes - dataOffset);
    ImgStore32(out + 46, paletted ? 256 : 0);
    ImgStore32(out + 50, paletted ? 256 : 0);
    uint32_t offset = 54;
    if (masks) {
        ImgMasks m;
        ImgFmtGetMasks(&m, format);
        ImgStore32(out + 54, m.red);
        ImgStore32(out + 58, m.green);
        ImgStore32(out + 62, m.blue);
        offset += 12;
    }
    if (paletted)
        for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            ImgStore32(out + offset + 4 * i, palette[i] & 0xffffff);
    if (compressed) {
        MemCopy(out + dataOffset, rle.data(), rle.size());
        return true;
    }
    size_t imageRow = size_t(dims.x) * bitsPerPixel / 8;
    for (uint32_t y = 0; y < dims.y; ++y)
        MemCopy(out + dataOffset + y * rowBytes, bits[0] + size_t(dims.y - 1 - y) * imageRow,
                imageRow);
    return true;
}

}   // namespace

bool ImgBmpIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // 30 bytes cover the fields read without a further length test. The size field must match the
    // data exactly.
    if (bytes < 30 || ImgLoad16(p) != BMP_SIGNATURE || ImgLoad32(p + 2) != bytes ||
        ImgLoad32(p + 6) != 0)
        return false;
    BmpHead head;
    BmpReadHead(p, bytes, &head);
    // An info header of 16 bytes ends at offset 30, just after the bit count. Testing dataOffset
    // against bytes here lets later code subtract it without wrapping.
    if (head.infoSize < 16 || head.infoSize > bytes ||
        head.dataOffset < uint64_t(head.infoSize) + BMP_FILE_HEADER || head.dataOffset > bytes ||
        ImgLoad16(p + 26) != 1)
        return false;
    if (head.bitsPerPixel != 8 && head.bitsPerPixel != 16 && head.bitsPerPixel != 24 &&
        head.bitsPerPixel != 32)
        return false;
    if (head.compression != BI_RGB && head.compression != BI_BITFIELDS &&
        !(head.compression == BI_RLE8 && head.bitsPerPixel == 8))
        return false;
    // Height is unsigned here, so a negative height, which marks top-down rows in BMP, meets this
    // limit as 0x80000000 or more.
    if (!head.width || !head.height || head.width > IMG_MAX_FILE_DIM ||
        head.height > IMG_MAX_FILE_DIM)
        return false;

    uint32_t fileFormat;
    if (head.compression == BI_BITFIELDS && head.infoSize >= BMP_INFO_HEADER && bytes >= 66) {
        // ImgMasks takes blue, green, red, alpha, while the file stores red first. The alpha mask
        // ends at offset 70, so it needs an info header of 56 bytes.
        ImgMasks masks = {ImgLoad32(p + 62), ImgLoad32(p + 58), ImgLoad32(p + 54),
                          head.infoSize >= 56 && bytes >= 70 ? ImgLoad32(p + 66) : 0};
        if (head.bitsPerPixel == 8 && head.colorsUsed && !masks.blue && !masks.green &&
            !masks.red && !masks.alpha) {
            fileFormat = GR_FORMAT_P_8;
        } else {
            fileFormat = ImgFmtFromMasks(masks, 0);
            // The reader copies the low bytes of each file pixel, so the format may be narrower
            // than the stored pixel but not wider.
            if (fileFormat == GR_FORMATS || ImgFmtBitCount(fileFormat) > head.bitsPerPixel)
                return false;
        }
    } else {
        fileFormat = head.bitsPerPixel == 8    ? GR_FORMAT_P_8
                     : head.bitsPerPixel == 16 ? GR_FORMAT_RGB_555
                                               : GR_FORMAT_RGB_888;
    }
    if (fileFormat == GR_FORMAT_P_8) {
        if (head.infoSize < BMP_INFO_HEADER)
            return false;
        // The palette must end before the pixels start. For a file from BmpWrite that is 54 + 256
        // * 4 = 1078, against a data offset of 1078 or 1080.
        if (uint64_t(head.paletteOffset) + uint64_t(head.colorsUsed) * 4 > head.dataOffset)
            return false;
        if (uint64_t(head.dataOffset) + head.imageBytes > bytes)
            return false;
    }
    if (head.compression != BI_RLE8) {
        // The pixel rows must be there, whatever the image-bytes field says.
        uint64_t needed = BmpRowBytes(head.width, head.bitsPerPixel) * head.height;
        if (head.imageBytes && head.imageBytes < needed)
            return false;
        if (bytes - head.dataOffset < needed)
            return false;
    }
    *format = fileFormat;
    *dims = {head.width, head.height};
    *levels = 1;
    return true;
}

uint32_t ImgBmpRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    BmpHead head;
    BmpReadHead(p, bytes, &head);
    if (palette) {
        uint32_t entry = 0;
        // The palette runs up to the pixel data or to 256 entries. With 16 entries and a data
        // offset of 118, the other 240 become opaque black. The fourth byte of an entry is ignored
        // and alpha is set to 255.
        for (uint64_t offset = head.paletteOffset;
             offset + 4 <= head.dataOffset && entry < IMG_PALETTE_ENTRIES; offset += 4, ++entry)
            palette[entry] = 0xff000000 | (uint32_t(p[offset + 2]) << 16) |
                             (uint32_t(p[offset + 1]) << 8) | p[offset];
        for (; entry < IMG_PALETTE_ENTRIES; ++entry)
            palette[entry] = 0xff000000;
    }
    uint32_t sourceBpp = head.bitsPerPixel / 8;
    uint32_t destBpp = ImgFmtBitCount(format) / 8;
    if (head.compression == BI_RLE8 && head.infoSize >= BMP_INFO_HEADER) {
        ASSERT(sourceBpp == 1);
        ASSERT(destBpp == 1);
        BmpDecodeRle(p, bytes, head.dataOffset, bits[0], dims);
        return 0;
    }
    uint64_t rowBytes = BmpRowBytes(dims.x, head.bitsPerPixel);
    ASSERT(head.dataOffset + rowBytes * dims.y <= bytes);   // identification checked it
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = p + head.dataOffset + y * rowBytes;
        uint8_t* out = bits[0] + size_t(dims.y - 1 - y) * dims.x * destBpp;
        if (sourceBpp == destBpp) {
            MemCopy(out, row, size_t(dims.x) * destBpp);
            continue;
        }
        // The file pixel is wider, as with 32-bit pixels read as RGB_888: the low destBpp bytes
        // are kept and the rest skipped.
        for (uint32_t x = 0; x < dims.x; ++x)
            MemCopy(out + size_t(x) * destBpp, row + size_t(x) * sourceBpp, destBpp);
    }
    return 0;
}

bool ImgWriteBmp(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    return BmpWrite(bits, palette, format, dims, levels, output, false);
}

// Falls back to the uncompressed layout when the format is not paletted or the run-length data
// would not save space.
bool ImgWriteRle(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    return BmpWrite(bits, palette, format, dims, levels, output, true);
}
