// PSD files (the flattened image data only: raw or PackBits planes), TGA files (raw or run-length,
// with the version 2 footer) and raw pixel dumps. Identification checks that every section,
// row and plane the readers use lies inside the data, so the readers never fail.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Converts two layered file formats and bare pixel dumps to and from one packed pixel image.
// PsdParse and TgaParse do the checking: each turns a header into a layout struct with offsets and
// limits, and both the identify and the read function of the format call it on the same data. A
// reader therefore has to be given the data, format and size that identification accepted, and it
// asserts that the parse succeeds again. The write functions replace the contents of the output
// array, and return false before touching it when the image does not fit the format.
constexpr uint32_t PSD_COMP_RAW = 0;
constexpr uint32_t PSD_COMP_RLE = 1;
constexpr uint32_t PSD_MODE_GREY = 1;
constexpr uint32_t PSD_MODE_INDEXED = 2;
constexpr uint32_t PSD_MODE_RGB = 3;
constexpr uint32_t PSD_HEADER = 26;
// Red, green, blue and alpha; PSD channels past the fourth are not decoded.
constexpr uint32_t PSD_MAX_CHANNELS = 4;

constexpr uint32_t TGA_HEADER = 18;
constexpr uint32_t TGA_FOOTER = 26;
constexpr char TGA_SIGNATURE[] = "TRUEVISION-XFILE.";   // and its terminator: 18 bytes
constexpr uint32_t TGA_TYPE_MAPPED = 1;
constexpr uint32_t TGA_TYPE_TRUE = 2;
constexpr uint32_t TGA_TYPE_GREY = 3;
// A flag on top of the three types above: 2 | 8 = 10 is run-length coded true colour.
constexpr uint32_t TGA_TYPE_RLE = 8;

// Byte of the pixel that channel c fills (red, green, blue, alpha in a pixel stored B, G, R, A).
uint32_t PsdChannelByte(uint32_t channel, uint32_t bytesPerPixel) {
    static const uint32_t s_bytes[PSD_MAX_CHANNELS] = {2, 1, 0, 3};
    // A one-byte pixel has no order to map, and its single channel lies at byte 0.
    return bytesPerPixel == 1 ? 0 : s_bytes[channel];
}

// Filled in by PsdParse, and complete only when that returns true. Offsets count from the start of
// the file.
struct PsdLayout {
    uint32_t channels, mode, compression;
    Coord2u dims;
    uint32_t colorModeOffset, colorModeLength;
    uint32_t dataOffset;   // after the compression field
};

// Every section inside the data, and the image data (raw planes or the row table and every
// counted row) as well.
bool PsdParse(const uint8_t* p, uint32_t bytes, PsdLayout* layout) {
    // PSD numbers are big-endian. The tests ask for the "8BPS" signature, version 1 and 8 bits per
    // channel, the one depth the readers handle.
    if (bytes < PSD_HEADER || BytesGetBe32(p) != 0x38425053 || BytesGetBe16(p + 4) != 1 ||
        BytesGetBe16(p + 22) != 8)
        return false;
    layout->channels = BytesGetBe16(p + 12);
    // The file stores the height, at byte 14, ahead of the width at byte 18.
    layout->dims = {BytesGetBe32(p + 18), BytesGetBe32(p + 14)};
    layout->mode = BytesGetBe16(p + 24);
    if (!layout->channels || !layout->dims.x || !layout->dims.y ||
        layout->dims.x > IMG_MAX_FILE_DIM || layout->dims.y > IMG_MAX_FILE_DIM)
        return false;
    // True for a channel count that does not suit the mode: indexed needs exactly 1, RGB at least
    // 3, grey takes any count above 0, and other modes are refused.
    if (layout->mode == PSD_MODE_INDEXED ? layout->channels != 1
        : layout->mode == PSD_MODE_RGB   ? layout->channels < 3
                                         : layout->mode != PSD_MODE_GREY)
        return false;
    // offset never passes bytes, so the differences bytes - offset below cannot wrap.
    uint64_t offset = PSD_HEADER;
    // Steps over one section, a 32-bit length and that many bytes, and reports where its contents
    // lie. The length is compared with what is left rather than added first, so a huge value
    // cannot overflow.
    auto section = [&](uint32_t* start, uint32_t* length) {
        if (bytes - offset < 4)
            return false;
        uint32_t n = BytesGetBe32(p + offset);
        offset += 4;
        if (bytes - offset < n)
            return false;
        *start = uint32_t(offset);
        *length = n;
        offset += n;
        return true;
    };
    uint32_t start, length;
    // Three sections follow the header: colour mode data, image resources, and layers with masks.
    // The first is kept, and for indexed files must be 0x300 bytes, 256 each of red, green and
    // blue. The other two share start and length because they are merely passed over. The last
    // test leaves room for the compression field.
    if (!section(&layout->colorModeOffset, &layout->colorModeLength) ||
        (layout->mode == PSD_MODE_INDEXED && layout->colorModeLength != 0x300) ||
        !section(&start, &length) || !section(&start, &length) || bytes - offset < 2)
        return false;
    layout->compression = BytesGetBe16(p + offset);
    layout->dataOffset = uint32_t(offset + 2);
    uint64_t rest = bytes - layout->dataOffset;
    // Raw planes past the fourth may be absent, since ImgPsdRead never gets to them.
    uint32_t read = std::min(layout->channels, PSD_MAX_CHANNELS);
    if (layout->compression == PSD_COMP_RAW)
        return uint64_t(layout->dims.x) * layout->dims.y * read <= rest;
    if (layout->compression != PSD_COMP_RLE)
        return false;
    // The row table has a 16-bit byte count for each row of every channel, the undecoded ones
    // included: 100 rows of 5 channels make 500 counts, 1000 bytes.
    uint64_t rows = uint64_t(layout->dims.y) * layout->channels;
    if (rows * 2 > rest)
        return false;
    uint64_t counted = 0;
    // Adding up the counts here is what lets ImgPsdRead walk from row to row without a bounds
    // check.
    for (uint64_t row = 0; row < rows; ++row)
        counted += BytesGetBe16(p + layout->dataOffset + 2 * row);
    return counted <= rest - rows * 2;
}

// One PackBits row of count bytes into the stride-spaced bytes of a pixel row; what the row
// codes beyond the width is dropped and a row that codes too little leaves 0.
void PsdUnpackRow(const uint8_t* source, uint32_t count, uint8_t* out, uint32_t width,
                  uint32_t stride) {
    uint32_t in = 0, x = 0;
    while (in < count) {
        // A signed code: 2 copies the next three bytes, while 0xfe is -2 and repeats the next byte
        // 1 + 2 = 3 times.
        int32_t n = int8_t(source[in++]);
        if (n >= 0) {
            // in moves on even when the row is full, so the bytes of a literal that is too long
            // are not taken for codes.
            for (int32_t i = 0; i <= n && in < count; ++i, ++in)
                if (x < width)
                    out[size_t(x++) * stride] = source[in];
        } else if (in < count) {
            uint8_t value = source[in++];
            for (int32_t i = 0; i < 1 - n && x < width; ++i)
                out[size_t(x++) * stride] = value;
        }
    }
}

// What TgaParse learns from the header and the footer. Pixel data runs from dataOffset up to
// dataEnd at most, and the colour map ends where dataOffset begins.
struct TgaLayout {
    uint32_t format;
    Coord2u dims;
    uint32_t type, depth, descriptor, pixelBytes;
    uint32_t mapFirst, mapLength, mapBits;
    uint32_t dataOffset, dataEnd;
};

bool TgaHasFooter(const uint8_t* p, uint32_t bytes) {
    // A footer with nothing in front of it does not count. This also keeps the subtractions from
    // bytes, here and in TgaParse, above zero.
    if (bytes <= TGA_FOOTER)
        return false;
    const uint8_t* signature = p + bytes - 18;
    // The comparison ignores case by lifting a to z to capitals, and it includes the final dot and
    // the terminator.
    for (uint32_t i = 0; i < 18; ++i)
        if ((signature[i] >= 'a' && signature[i] <= 'z' ? signature[i] - 32 : signature[i]) !=
            uint8_t(TGA_SIGNATURE[i]))
            return false;
    return true;
}

bool TgaParse(const uint8_t* p, uint32_t bytes, TgaLayout* t) {
    if (bytes < TGA_HEADER)
        return false;
    uint32_t idLength = p[0], mapType = p[1];
    t->type = p[2];
    t->mapFirst = ImgLoad16(p + 3);
    t->mapLength = ImgLoad16(p + 5);
    t->mapBits = p[7];
    t->dims = {ImgLoad16(p + 12), ImgLoad16(p + 14)};
    t->depth = p[16];
    t->descriptor = p[17];
    uint32_t kind = t->type & 7, alphaBits = t->descriptor & 15;
    // No other type bits may be set. Together with the range of kind below, this admits types 1,
    // 2, 3, 9, 10 and 11.
    if (t->type & ~(7u | TGA_TYPE_RLE))
        return false;
    if (!t->dims.x || !t->dims.y || t->dims.x > IMG_MAX_FILE_DIM || t->dims.y > IMG_MAX_FILE_DIM ||
        kind < TGA_TYPE_MAPPED || kind > TGA_TYPE_GREY)
        return false;
    bool map = mapType & 1;
    // The map is checked for the other kinds as well, because its size shifts the pixel data.
    // Keeping mapFirst + mapLength within 256 is what keeps TgaReadMap inside the palette.
    if (map && (!t->mapLength || t->mapFirst + t->mapLength > 256 ||
                (t->mapBits != 15 && t->mapBits != 16 && t->mapBits != 24 && t->mapBits != 32)))
        return false;
    // The descriptor's low four bits count alpha bits. Depths 15, 16 and 24 may claim one at most,
    // the others up to 8.
    if (alphaBits > t->depth || alphaBits > 8 ||
        ((t->depth == 15 || t->depth == 16 || t->depth == 24) && alphaBits > 1))
        return false;
    if (kind == TGA_TYPE_MAPPED) {
        if (!map || t->depth != 8)
            return false;
        t->format = GR_FORMAT_P_8;
    } else if (kind == TGA_TYPE_GREY) {
        if (t->depth != 8)
            return false;
        // Grey and pure alpha files have the same type and depth; 8 alpha bits tell them apart.
        t->format = alphaBits == 8 ? GR_FORMAT_A_8 : GR_FORMAT_L_8;
    } else {
        switch (t->depth) {
            case 32:
                // A depth of 32 gives ARGB 8888 whatever the alpha bit count says.
                t->format = GR_FORMAT_ARGB_8888;
                break;
            case 24:
                t->format = GR_FORMAT_RGB_888;
                break;
            case 16:
                t->format = alphaBits ? GR_FORMAT_ARGB_1555 : GR_FORMAT_RGB_555;
                break;
            case 15:
                t->format = GR_FORMAT_RGB_555;
                break;
            case 8:
                t->format = alphaBits == 8 ? GR_FORMAT_A_8 : GR_FORMAT_L_8;
                break;
            default:
                return false;
        }
    }
    // Rounds up to whole bytes, so depth 15 takes 2.
    t->pixelBytes = (t->depth + 7) / 8;
    uint64_t mapBytes = map ? uint64_t(t->mapLength) * ((t->mapBits + 7) / 8) : 0;
    uint64_t dataOffset = TGA_HEADER + idLength + mapBytes;
    uint64_t needed = dataOffset;
    // Raw pixels have a known size and must all be present. Run-length data does not, so a coded
    // file needs no more than its header, id and map here, and ImgTgaRead copes with missing
    // codes.
    if (!(t->type & TGA_TYPE_RLE))
        needed += uint64_t(t->dims.x) * t->dims.y * t->pixelBytes;
    if (needed > bytes)
        return false;
    t->dataOffset = uint32_t(dataOffset);
    t->dataEnd = bytes;
    if (TgaHasFooter(p, bytes)) {
        if (bytes < needed + TGA_FOOTER)
            return false;
        t->dataEnd = bytes - TGA_FOOTER;
        // The footer begins with the offsets of the extension area and the developer directory,
        // where 0 means absent. Either one lies behind the pixels and ends them early: in a file
        // of 1000 bytes dataEnd starts at 974, and an area at 900 lowers it to 900. Since an area
        // below needed is refused, dataEnd stays at or above dataOffset.
        for (uint32_t field : {bytes - 26, bytes - 22}) {
            uint32_t area = ImgLoad32(p + field);
            if (area > bytes || (area && area < needed))
                return false;
            if (area)
                t->dataEnd = std::min(t->dataEnd, area);
        }
    }
    return true;
}

void TgaReadMap(const uint8_t* p, const TgaLayout& t, uint32_t* palette) {
    // Entries the map leaves out are opaque black.
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        palette[i] = 0xff000000;
    // The map follows the id field, whose length is the first byte of the file.
    const uint8_t* entry = p + TGA_HEADER + p[0];
    uint32_t entryBytes = (t.mapBits + 7) / 8;
    for (uint32_t i = 0; i < t.mapLength; ++i, entry += entryBytes) {
        uint32_t color, depth = t.mapBits;
        switch (depth) {
            case 15:
            case 16: {
                // At 15 bits the top bit means nothing and the entry is opaque; at 16 bits it
                // decides between alpha 255 and 0.
                uint32_t v = ImgLoad16(entry);
                color = ImgArgb(depth == 15 || (v & 0x8000) ? 255 : 0, EQ_UP(8, 5, (v >> 10) & 31),
                                EQ_UP(8, 5, (v >> 5) & 31), EQ_UP(8, 5, v & 31));
                break;
            }
            case 24:
                color = ImgArgb(255, entry[2], entry[1], entry[0]);
                break;
            case 32:
                // Stored B, G, R, A, which as a little-endian word is already the palette's ARGB.
                color = ImgLoad32(entry);
                break;
            default:
                ASSERT_NO_CASE(depth);
                return;
        }
        palette[t.mapFirst + i] = color;
    }
}

// The run-length coding of count pixels of pixelBytes each (rows joined); packets run across
// rows.
void TgaEncodeRle(const uint8_t* pixels, uint32_t count, uint32_t pixelBytes,
                  TArray<uint8_t>* out) {
    auto same = [&](uint32_t a, uint32_t b) {
        return !MemCmp(pixels + size_t(a) * pixelBytes, pixels + size_t(b) * pixelBytes,
                       pixelBytes);
    };
    // An index and not a pointer, because out grows between uses. UINT32_MAX says that no raw
    // packet is open.
    uint32_t rawHeader = UINT32_MAX;   // position of the open raw packet's header
    for (uint32_t i = 0; i < count;) {
        uint32_t run = 1;
        // The low seven bits of a header hold the length less one, which limits a packet to 128
        // pixels.
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            // A run closes the open raw packet, so the next single pixel starts a new one. The
            // pixels A A A B C become 0x82 A, then 0x01 B C.
            rawHeader = UINT32_MAX;
            out->Add(uint8_t(0x80 | (run - 1)));
            out->Append(pixels + size_t(i) * pixelBytes, pixelBytes);
            i += run;
            continue;
        }
        // A header of 127 already stands for 128 pixels, so that packet is full.
        if (rawHeader == UINT32_MAX || out->Ptr()[rawHeader] == 127) {
            rawHeader = out->Count();
            out->Add(0);
        } else {
            ++out->Ptr()[rawHeader];
        }
        out->Append(pixels + size_t(i) * pixelBytes, pixelBytes);
        ++i;
    }
}

}   // namespace

// An RGB file with more than three channels is reported as ARGB 8888, its fourth channel becoming
// alpha.
bool ImgPsdIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels) {
    PsdLayout layout;
    if (!PsdParse(static_cast<const uint8_t*>(data), bytes, &layout))
        return false;
    *format = layout.mode == PSD_MODE_GREY      ? GR_FORMAT_L_8
              : layout.mode == PSD_MODE_INDEXED ? GR_FORMAT_P_8
              : layout.channels == 3            ? GR_FORMAT_RGB_888
                                                : GR_FORMAT_ARGB_8888;
    *dims = layout.dims;
    *levels = 1;
    return true;
}

// format and dims must be those from ImgPsdIdentify, as they set the spacing of the pixels and the
// size that bits[0] has to hold. palette may be null, which skips it.
uint32_t ImgPsdRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    PsdLayout layout;
    bool parsed = PsdParse(p, bytes, &layout);
    ASSERT(parsed);   // identification accepted the same data
    ASSERT_TEXT(layout.compression == PSD_COMP_RAW || layout.compression == PSD_COMP_RLE,
                "(compression == PSD_COMP_RAW) || (compression == PSD_COMP_RLE)");
    if (palette && format == GR_FORMAT_P_8) {
        ASSERT_TEXT(layout.colorModeLength == 0x300, "colorModeLength == 0x300");
        // The colour table is planar: entry 5 has its red at byte 5, green at 261 and blue at 517.
        const uint8_t* planes = p + layout.colorModeOffset;
        for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = ImgArgb(255, planes[i], planes[256 + i], planes[512 + i]);
    }
    uint32_t bytesPerPixel = ImgFmtBitCount(format) / 8;
    // A grey file of several channels has one byte a pixel: its first channel.
    uint32_t channels = std::min(layout.channels, bytesPerPixel);
    size_t pixels = size_t(dims.x) * dims.y;
    uint8_t* out = bits[0];
    // Raw planes lie one after another, each of width * height bytes, and are spread over the
    // pixels one channel at a time.
    if (layout.compression == PSD_COMP_RAW) {
        const uint8_t* plane = p + layout.dataOffset;
        for (uint32_t c = 0; c < channels; ++c, plane += pixels) {
            uint8_t* dest = out + PsdChannelByte(c, bytesPerPixel);
            for (size_t i = 0; i < pixels; ++i)
                dest[i * bytesPerPixel] = plane[i];
        }
        return 0;
    }
    // Needed because PsdUnpackRow leaves alone the pixels that a short row does not code.
    MemZero(out, pixels * bytesPerPixel);
    const uint8_t* table = p + layout.dataOffset;
    // Row data begins behind the counts of all channels in the file, not just of the ones decoded
    // here.
    const uint8_t* row = table + 2 * size_t(dims.y) * layout.channels;
    for (uint32_t c = 0; c < channels; ++c) {
        uint8_t* dest = out + PsdChannelByte(c, bytesPerPixel);
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint32_t count = BytesGetBe16(table + 2 * (size_t(c) * dims.y + y));
            PsdUnpackRow(row, count, dest + size_t(y) * dims.x * bytesPerPixel, dims.x,
                         bytesPerPixel);
            // Advancing by the stored count, whatever the row decoded to, keeps a bad row from
            // shifting those after it.
            row += count;
        }
    }
    return 0;
}

bool ImgWritePsd(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    if (levels != 1 || (format != GR_FORMAT_ARGB_8888 && format != GR_FORMAT_RGB_888 &&
                        format != GR_FORMAT_L_8 && format != GR_FORMAT_P_8))
        return false;
    uint32_t bytesPerPixel = ImgFmtBitCount(format) / 8;
    uint32_t mapBytes = format == GR_FORMAT_P_8 ? 0x300 : 0;
    size_t pixels = size_t(dims.x) * dims.y;
    // The header up to the compression field is 40 bytes.
    uint64_t size = 40 + uint64_t(mapBytes) + uint64_t(pixels) * bytesPerPixel;
    if (size > MAX_ALLOC)
        return false;
    // The whole file is sized and cleared up front, so the fields not set below, such as the empty
    // section lengths and the raw compression code, are already 0.
    output->SetCount(uint32_t(size));
    uint8_t* out = output->Ptr();
    MemZero(out, size_t(size));
    BytesPutBe32(out, 0x38425053);   // "8BPS"
    BytesPutBe16(out + 4, 1);
    // The channel count equals the bytes per pixel: 1, 3 or 4.
    BytesPutBe16(out + 12, bytesPerPixel);
    BytesPutBe32(out + 14, dims.y);
    BytesPutBe32(out + 18, dims.x);
    BytesPutBe16(out + 22, 8);
    BytesPutBe16(out + 24, format == GR_FORMAT_L_8   ? PSD_MODE_GREY
                           : format == GR_FORMAT_P_8 ? PSD_MODE_INDEXED
                                                     : PSD_MODE_RGB);
    BytesPutBe32(out + 26, mapBytes);
    // Runs 256 times for P 8 and not at all otherwise, so palette is not read for other formats.
    for (uint32_t i = 0; i < mapBytes / 3; ++i) {
        out[30 + i] = uint8_t(palette[i] >> 16);
        out[30 + 256 + i] = uint8_t(palette[i] >> 8);
        out[30 + 512 + i] = uint8_t(palette[i]);
    }
    uint8_t* plane = out + 40 + mapBytes;   // both later sections empty, raw data
    // The reverse of the raw case in ImgPsdRead, with PsdChannelByte picking the same byte for
    // each channel.
    for (uint32_t c = 0; c < bytesPerPixel; ++c, plane += pixels) {
        const uint8_t* source = bits[0] + PsdChannelByte(c, bytesPerPixel);
        for (size_t i = 0; i < pixels; ++i)
            plane[i] = source[i * bytesPerPixel];
    }
    return true;
}

bool ImgTgaIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels) {
    TgaLayout layout;
    if (!TgaParse(static_cast<const uint8_t*>(data), bytes, &layout))
        return false;
    *format = layout.format;
    *dims = layout.dims;
    *levels = 1;
    return true;
}

// dims must come from ImgTgaIdentify. The format is taken from the fresh parse, and a null palette
// is skipped.
uint32_t ImgTgaRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    TgaLayout t;
    bool parsed = TgaParse(p, bytes, &t);
    ASSERT(parsed);   // identification accepted the same data
    (void)format;
    if (palette && t.format == GR_FORMAT_P_8)
        TgaReadMap(p, t, palette);
    uint32_t pixelBytes = t.pixelBytes;
    uint32_t rowBytes = dims.x * pixelBytes;
    bool topDown = t.descriptor & 0x20, rightToLeft = t.descriptor & 0x10;
    // Stored pixel i lands at its place in the image.
    auto place = [&](uint32_t i) {
        // Bottom-up is the default order: in an image 4 wide and 3 high, stored pixel 1 goes to
        // row 2, column 1. Working from the pixel index also lets packets run across row ends.
        uint32_t y = i / dims.x, x = i % dims.x;
        if (!topDown)
            y = dims.y - 1 - y;
        if (rightToLeft)
            x = dims.x - 1 - x;
        return bits[0] + size_t(y) * rowBytes + size_t(x) * pixelBytes;
    };
    uint32_t count = dims.x * dims.y;
    uint32_t position = t.dataOffset;
    if (!(t.type & TGA_TYPE_RLE)) {
        ASSERT_TEXT(uint64_t(position) + uint64_t(dims.y) * rowBytes <= t.dataEnd,
                    "offset + dims.y * bytesPerScanLine <= termOffset");
        for (uint32_t i = 0; i < count; ++i)
            MemCopy(place(i), p + position + size_t(i) * pixelBytes, pixelBytes);
        return 0;
    }
    // Room for the largest pixel, 32 bits.
    uint8_t value[4];
    auto next = [&](uint8_t* pixel) {
        // Missing bytes read as 0 and position stays put, so cut data yields zero pixels.
        for (uint32_t b = 0; b < pixelBytes; ++b)
            pixel[b] = position < t.dataEnd ? p[position++] : 0;
    };
    // A packet that would run past the last pixel stops there.
    for (uint32_t i = 0; i < count;) {
        // At the end of the data the header reads as 0, a raw packet of one pixel. Each turn thus
        // places at least one pixel and the loop ends.
        uint32_t header = position < t.dataEnd ? p[position++] : 0;
        uint32_t n = std::min((header & 0x7fu) + 1, count - i);
        if (header & 0x80) {
            // A run stores its pixel once: header 0x82 places the same value three times.
            next(value);
            for (uint32_t k = 0; k < n; ++k)
                MemCopy(place(i++), value, pixelBytes);
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                next(value);
                MemCopy(place(i++), value, pixelBytes);
            }
        }
    }
    return 0;
}

bool ImgWriteTga(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    if (levels != 1 ||
        (format != GR_FORMAT_ARGB_8888 && format != GR_FORMAT_ARGB_1555 &&
         format != GR_FORMAT_RGB_888 && format != GR_FORMAT_RGB_555 && format != GR_FORMAT_L_8 &&
         format != GR_FORMAT_A_8 && format != GR_FORMAT_P_8))
        return false;
    if (!dims.x || !dims.y || dims.x > 0xffff || dims.y > 0xffff)
        return false;
    uint32_t bitCount = ImgFmtBitCount(format);
    uint32_t pixelBytes = bitCount / 8;
    bool mapped = format == GR_FORMAT_P_8;
    // The map has 32-bit entries if some palette entry is not opaque, and otherwise saves the
    // fourth byte.
    uint32_t mapBits = mapped ? (ImgPalHasAlpha(palette) ? 32 : 24) : 0;
    uint32_t mapBytes = mapped ? 256 * mapBits / 8 : 0;
    uint32_t count = dims.x * dims.y;
    // An upper limit: the coded form is used only when it is smaller than the raw pixels counted
    // here.
    uint64_t size = TGA_HEADER + mapBytes + uint64_t(count) * pixelBytes + TGA_FOOTER;
    if (size > MAX_ALLOC)
        return false;
    // The rows bottom-up, as the file keeps them.
    uint32_t rowBytes = dims.x * pixelBytes;
    TArray<uint8_t> pixels;
    pixels.SetCount(count * pixelBytes);
    for (uint32_t y = 0; y < dims.y; ++y)
        MemCopy(pixels.Ptr() + size_t(y) * rowBytes, bits[0] + size_t(dims.y - 1 - y) * rowBytes,
                rowBytes);
    TArray<uint8_t> coded;
    TgaEncodeRle(pixels.Ptr(), count, pixelBytes, &coded);
    // Pixels without repeats grow by one header per 128, and such an image is stored raw.
    bool compressed = coded.Count() < pixels.Count();

    output->SetCount(TGA_HEADER + mapBytes);
    uint8_t* out = output->Ptr();
    MemZero(out, TGA_HEADER + mapBytes);
    out[1] = mapped ? 1 : 0;
    out[2] = uint8_t((mapped          ? TGA_TYPE_MAPPED
                      : bitCount <= 8 ? TGA_TYPE_GREY
                                      : TGA_TYPE_TRUE) |
                     (compressed ? TGA_TYPE_RLE : 0));
    ImgStore16(out + 5, mapped ? 256 : 0);
    out[7] = uint8_t(mapBits);
    ImgStore16(out + 12, dims.x);
    ImgStore16(out + 14, dims.y);
    out[16] = uint8_t(bitCount);
    // The alpha count is what TgaParse uses to tell A 8 from L 8 and ARGB 1555 from RGB 555. The
    // direction bits stay clear, which matches the bottom-up rows copied above.
    out[17] = uint8_t(mapped ? 8 : ImgFmtAlphaBits(format));
    for (uint32_t i = 0; mapped && i < 256; ++i) {
        uint8_t* entry = out + TGA_HEADER + i * (mapBits / 8);
        uint8_t bgra[4];
        ImgStore32(bgra, palette[i]);
        // The little-endian word starts with blue, green, red, so a 24-bit entry just drops the
        // alpha byte at its end.
        MemCopy(entry, bgra, mapBits / 8);
    }
    const TArray<uint8_t>& data = compressed ? coded : pixels;
    output->Append(data.Ptr(), data.Count());
    // The two area offsets stay 0, meaning absent, and the signature follows them at byte 8.
    uint8_t footer[TGA_FOOTER] = {};
    MemCopy(footer + 8, TGA_SIGNATURE, 18);
    output->Append(footer, TGA_FOOTER);
    return true;
}

bool ImgWriteRaw(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    (void)palette;
    // Paletted formats are refused because the dump has no place for a palette. It has no header
    // either, so whoever loads it must know the format and size.
    if (levels != 1 || format >= GR_FORMATS || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return false;
    uint32_t size = ImgCalcFormatLevelSize(format, dims, 0);
    // Emptied first, as Append would add to earlier contents.
    output->SetCount(0);
    output->Append(bits[0], size);
    return true;
}
