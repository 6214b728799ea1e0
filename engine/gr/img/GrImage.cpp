// The renderer's image interface over the image library: the reader table (tried in order by
// content) and the writer table (chosen by extension), conversions, scaling and mip building.
#include "engine/gr/img/GrImage.h"

#include <cstdio>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/gr/img/ImgInt.h"

namespace {

constexpr uint32_t DDS_FILE_MAGIC = 0x20534444;   // "DDS "

// A reader is a pair that belongs together: read is handed the format, size and level count that
// its own identify reported, and relies on the checks identify made. The table is searched front
// to back and the first identify that accepts the data wins.
struct ImgReader {
    bool (*identify)(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                     uint32_t* levels);
    uint32_t (*read)(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                     uint32_t levels, uint8_t* const* bits, uint32_t* palette);
};

// Fits ImgDdsIdentify to the table's signature by dropping the texture kind. GrImageRead therefore
// never learns whether a DDS file is plain, a volume or a cube map; GrImageReadCube calls
// ImgDdsIdentify itself to find out.
bool ImgDdsIdentifyImage(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                         uint32_t* levels) {
    uint32_t kind;
    return ImgDdsIdentify(data, bytes, format, dims, levels, &kind);
}

// Own texture format, DDS, BMP, DCX, PCX, PSD, TGA.
const ImgReader s_readers[] = {
    {ImgAtexIdentify, ImgAtexRead}, {ImgDdsIdentifyImage, ImgDdsRead}, {ImgBmpIdentify, ImgBmpRead},
    {ImgDcxIdentify, ImgDcxRead},   {ImgPcxIdentify, ImgPcxRead},      {ImgPsdIdentify, ImgPsdRead},
    {ImgTgaIdentify, ImgTgaRead},
};

struct ImgWriterEntry {
    // Written without the dot and compared ignoring case.
    const char16_t* extension;
    FImgWriter write;
};
const ImgWriterEntry s_writers[] = {
    {u"atex", ImgWriteAtex}, {u"attx", ImgWriteAttx}, {u"bmp", ImgWriteBmp}, {u"dcx", ImgWriteDcx},
    {u"dds", ImgWriteDds},   {u"jpg", ImgWriteJpeg},  {u"pcx", ImgWritePcx}, {u"psd", ImgWritePsd},
    {u"raw", ImgWriteRaw},   {u"rle", ImgWriteRle},   {u"tga", ImgWriteTga},
};

// Turns a requested level count into one the size can hold; 0 asks for the full chain. If the full
// chain has 7 levels, requests of 0, 3 and 20 give 7, 3 and 7.
uint32_t GrImageLevels(Coord2u dims, uint32_t levels) {
    uint32_t count = ImgCalcLevelCount(dims);
    return levels && levels < count ? levels : count;
}

// Keeps the low byte of each character, which is enough for ASCII names. The terminator is written
// in every case, so size must be at least 1; a size of 16 keeps up to 15 characters.
void GrImageNarrowName(char* out, size_t size, const char16_t* name) {
    size_t i = 0;
    for (; name[i] && i + 1 < size; ++i)
        out[i] = char(name[i]);
    out[i] = 0;
}

// The extension starts after the last dot: "sky.old.dds" gives "dds", and "dds" alone is taken
// whole. A name that ends in a dot gives an empty extension, which matches no entry.
FImgWriter GrImageFindWriter(const char16_t* name, bool* known) {
    const char16_t* extension = name;
    for (const char16_t* p = name; *p; ++p)
        if (*p == u'.')
            extension = p + 1;
    for (const ImgWriterEntry& entry : s_writers)
        if (!StrCmpI(extension, entry.extension)) {
            *known = true;
            return entry.write;
        }
    *known = false;
    return nullptr;
}

}   // namespace

void GrPerfNoteNoDirectBlitter(const char* file, int line, const char* who, uint32_t destFormat,
                               uint32_t sourceFormat, uint32_t bltFlags) {
    // ImgFmtName returns 16-bit characters while %s in snprintf takes char, hence the narrow
    // copies. Overlong format names are cut at 15 characters and the note at 159.
    char source[16], dest[16], note[160];
    GrImageNarrowName(source, sizeof(source), ImgFmtName(sourceFormat));
    GrImageNarrowName(dest, sizeof(dest), ImgFmtName(destFormat));
    snprintf(note, sizeof(note), "%s: No direct blitter for conversion from %s to %s%s%s%s", who,
             source, dest, bltFlags & GR_BLT_BLEND ? " (blending)" : "",
             bltFlags & GR_BLT_PRESERVE_DEST_RGB ? " (preserve rgb)" : "",
             bltFlags & GR_BLT_PRESERVE_DEST_ALPHA ? " (preserve alpha)" : "");
    (void)file, (void)line;   // the note sink keeps nothing
}

int GrImageRead(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette,
                uint32_t* format, Coord2u* dims, uint32_t* levels) {
    // The outputs get their failure values before anything is checked, so each early return below,
    // the failed assertion included, leaves them defined.
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    // The palette lies in the same memory block as the bits. A caller who took the palette without
    // the bits would have nothing to free it by.
    if (!ASSERT_CHECK_TEXT(bits || !palette, "bits || !palette"))
        return 0;
    if (!data || !bytes)
        return 0;

    const ImgReader* reader = nullptr;
    uint32_t imageFormat = GR_FORMATS, imageLevels = 0;
    Coord2u imageDims = {};
    for (const ImgReader& candidate : s_readers) {
        if (candidate.identify &&
            candidate.identify(data, bytes, &imageFormat, &imageDims, &imageLevels)) {
            reader = &candidate;
            break;
        }
        // A file that says it is DDS and is refused as one is no image of a later kind.
        if (candidate.identify == ImgDdsIdentifyImage && bytes >= 4 &&
            ImgLoad32(static_cast<const uint8_t*>(data)) == DDS_FILE_MAGIC)
            return 0;
    }
    if (!reader)
        return 0;

    // Taken from the format in the file, before imageFormat may be replaced by the expanded format
    // below.
    bool paletted = ImgFmtClassify(imageFormat) & IMG_FMT_PALETTED;
    uint8_t** image = nullptr;
    uint32_t* imagePalette = nullptr;
    // Pixels are decoded when the caller wants them, or when the format of a paletted image is
    // asked for, since RGB 888 or ARGB 8888 depends on the palette's entries. A query for just the
    // size or level count stops at identification.
    if (bits || (format && paletted)) {
        // Room for the full chain, so that callers can add the missing levels in place.
        image = ImgMemAlloc(imageFormat, imageDims, 0, paletted ? &imagePalette : nullptr);
        reader->read(data, bytes, imageFormat, imageDims, imageLevels, image, imagePalette);
    }
    // With bits null the palette is null too, so a format query takes this branch and reports the
    // format that a later read of the pixels without the palette would return.
    if (paletted && !palette && image) {
        uint32_t target = ImgPalHasAlpha(imagePalette) ? GR_FORMAT_ARGB_8888 : GR_FORMAT_RGB_888;
        // Without bits there is nothing to convert; the target format alone is the answer.
        if (bits) {
            uint8_t** expanded = ImgMemAlloc(target, imageDims, 0, nullptr);
            uint32_t passes = 1;
            // Converts the levels the file holds. The rest of the expanded chain is allocated but
            // left for the caller to fill, for instance with GrImageBuildMipLevels.
            ImgBlt(expanded, nullptr, target, nullptr, image, imagePalette, imageFormat, nullptr,
                   imageDims, imageLevels, 0, &passes);
            if (passes == 2)
                GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "Depalettize()", target, imageFormat,
                                          0);
            // This frees the palette along with the indexed pixels, so the palette pointer must be
            // cleared and must not be used after it.
            MemFree(image);
            image = expanded;
            imagePalette = nullptr;
        }
        imageFormat = target;
    }
    // Ownership passes to the caller here. An image decoded just to settle the format is freed
    // instead.
    if (bits)
        *bits = image;
    else if (image)
        MemFree(image);
    if (palette)
        *palette = imagePalette;
    if (format)
        *format = imageFormat;
    if (dims)
        *dims = imageDims;
    if (levels)
        *levels = imageLevels;
    return 1;
}

int GrImageReadFile(const char16_t* name, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                    Coord2u* dims, uint32_t* levels) {
    HFile file = FileOpen(name, FILE_OPEN_READ, nullptr);
    // Passing no data makes GrImageRead set all outputs to their failure values and return 0, so a
    // file that cannot be opened looks the same to the caller as one that cannot be decoded.
    if (!file)
        return GrImageRead(0, nullptr, bits, palette, format, dims, levels);
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    int result = GrImageRead(bytes, data, bits, palette, format, dims, levels);
    // The decoder reads straight from the locked memory, so the lock is held until GrImageRead has
    // returned, and is given back before the file handle.
    FileUnlock(file, data);
    HandleRelease(file);
    return result;
}

int GrImageReadCube(uint32_t bytes, const void* data, uint8_t**** faces, uint32_t* format,
                    Coord2u* dims, uint32_t* levels) {
    if (faces)
        *faces = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    uint32_t imageFormat, imageLevels, kind;
    Coord2u imageDims;
    // Kind 2 is a cube map. Plain and volume DDS files are refused here, with the outputs still at
    // their failure values.
    if (!data || !ImgDdsIdentify(data, bytes, &imageFormat, &imageDims, &imageLevels, &kind) ||
        kind != 2)
        return 0;
    // The faces get room for the levels in the file, unlike GrImageRead, which allocates the full
    // chain.
    if (faces) {
        *faces = ImgMemAllocCube(imageFormat, imageDims, imageLevels);
        ImgDdsReadCube(data, bytes, imageFormat, imageDims, imageLevels, *faces);
    }
    if (format)
        *format = imageFormat;
    if (dims)
        *dims = imageDims;
    if (levels)
        *levels = imageLevels;
    return 1;
}

// Accepts data that starts with the ATEX magic; an ATTX file is refused. When 0 comes from this
// check, output and *state have not been touched, so a caller looping on *state must look at the
// result as well.
int GrImageReadAtex(uint32_t bytes, const void* data, TArray<uint8_t>* output, void** state) {
    if (bytes < 4 || ImgLoad32(static_cast<const uint8_t*>(data)) != ATEX_MAGIC)
        return 0;
    return ImgAtexExpand(bytes, data, output, state);
}

int GrImageWrite(TArray<uint8_t>* fileData, const char16_t* name, const uint8_t* const* bits,
                 const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels) {
    if (!ASSERT_CHECK_TEXT(fileData, "fileData") ||
        !ASSERT_CHECK_TEXT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                           "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)"))
        return 0;
    bool known;
    FImgWriter write = GrImageFindWriter(name, &known);
    // Writers append to the array, so old contents have to go first. This also leaves the array
    // empty when no writer serves the extension, whereas a failed assertion above returns with the
    // old contents in place.
    fileData->SetCount(0);
    if (!write)
        return 0;
    return write(bits, palette, format, dims, GrImageLevels(dims, levels), fileData) ? 1 : 0;
}

int GrImageWriteFile(const char16_t* name, const uint8_t* const* bits, const uint32_t* palette,
                     uint32_t format, Coord2u dims, uint32_t levels) {
    TArray<uint8_t> buffer(65536);
    // The image is encoded in memory before the file is opened, so an unknown extension or a
    // refused image never touches a file already at that name.
    if (!GrImageWrite(&buffer, name, bits, palette, format, dims, levels))
        return 0;
    HFile file = FileOpen(name, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    bool written = FileWrite(file, buffer.Ptr(), buffer.Count());
    HandleRelease(file);
    return written ? 1 : 0;   // a failed disk write (a full disk) is a failed image write
}

uint8_t** GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    return ImgMemAlloc(format, dims, levels, palette);
}

// Takes void* so that it accepts both an image's uint8_t** and a cube's uint8_t***. A palette from
// GrImageAlloc or GrImageRead goes with its image and must not be freed separately.
void GrImageFree(void* bits) {
    MemFree(bits);
}

uint32_t GrImageCalcLevelCount(Coord2u dims) {
    return ImgCalcLevelCount(dims);
}

// Converts whole levels between formats, with both images of size dims and their pitches computed
// by ImgBlt (the null arguments). A paletted side must bring its palette; otherwise the call
// returns with the destination unchanged.
void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, Coord2u dims, uint32_t levels, uint32_t flags) {
    if (!ASSERT_CHECK_TEXT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
                           "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)") ||
        !ASSERT_CHECK_TEXT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
                           "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)"))
        return;
    // ImgBlt raises this to 2 when it had to go through ARGB 8888 for want of a direct converter.
    uint32_t passes = 1;
    ImgBlt(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat,
           nullptr, dims, GrImageLevels(dims, levels), flags, &passes);
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "GrImageBlt()", destFormat, sourceFormat,
                                  flags);
}

void GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t flags) {
    // A power of two has a single bit set, so v & (v - 1) clears it: 64 & 63 is 0, while 48 & 47
    // is 32. Zero is refused separately.
    auto pow2 = [](uint32_t v) { return v && !(v & (v - 1)); };
    Coord2u destBlock;
    ImgFmtBlockSize(&destBlock, destFormat);
    // Block sizes are powers of two, so OR-ing values and masking with the size less one tests
    // them all at once. With 4-wide blocks, position 8 and width 64 give 72 & 3 = 0 and pass;
    // position 6 gives 70 & 3 = 2 and fails.
    if (!ASSERT_CHECK_TEXT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
                           "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)") ||
        !ASSERT_CHECK_TEXT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
                           "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)") ||
        !ASSERT_CHECK_TEXT(!((destPos.x | destDims.x) & (destBlock.x - 1)),
                           "!((destPos.x | destDims.x) & (destBlock.x - 1))") ||
        !ASSERT_CHECK_TEXT(!((destPos.y | destDims.y) & (destBlock.y - 1)),
                           "!((destPos.y | destDims.y) & (destBlock.y - 1))") ||
        !ASSERT_CHECK_TEXT(
            !((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)),
            "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))") ||
        !ASSERT_CHECK_TEXT(
            !((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)),
            "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))") ||
        !ASSERT_CHECK_TEXT(pow2(destDims.x), "MathIsPow2(destDims.x)") ||
        !ASSERT_CHECK_TEXT(pow2(destDims.y), "MathIsPow2(destDims.y)") ||
        !ASSERT_CHECK_TEXT(pow2(sourceDims.x), "MathIsPow2(sourceDims.x)") ||
        !ASSERT_CHECK_TEXT(pow2(sourceDims.y), "MathIsPow2(sourceDims.y)"))
        return;
    // A level has to exist in both images to be copied, so the shorter of the two chains sets the
    // limit.
    uint32_t count = std::min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims));
    if (levels && levels < count)
        count = levels;
    uint32_t passes = 1;
    ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits,
               sourcePalette, sourceFormat, sourceRect, sourceDims, nullptr, count, flags, &passes);
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "GrImageBlt()", destFormat, sourceFormat,
                                  flags);
}

// ImgScale works on ARGB 8888, so a source in another format is converted to a temporary first,
// and a destination in another format is scaled into a temporary and converted at the end. When
// both are ARGB 8888 already, no memory is allocated.
void GrImageScale(const GrImageScaleParams& p) {
    if (!ASSERT_CHECK_TEXT(p.destFormat < GR_FORMATS, "destFormat < GR_FORMATS") ||
        !ASSERT_CHECK_TEXT(p.destDims.x, "destDims.x") ||
        !ASSERT_CHECK_TEXT(p.destDims.y, "destDims.y") ||
        !ASSERT_CHECK_TEXT(p.sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS") ||
        !ASSERT_CHECK_TEXT(p.sourceDims.x, "sourceDims.x") ||
        !ASSERT_CHECK_TEXT(p.sourceDims.y, "sourceDims.y"))
        return;
    uint8_t** sourceCopy = nullptr;
    const uint8_t* source = p.sourceBits[0];
    if (p.sourceFormat != GR_FORMAT_ARGB_8888) {
        sourceCopy = ImgMemAlloc(GR_FORMAT_ARGB_8888, p.sourceDims, 1, nullptr);
        GrImageBlt(sourceCopy, nullptr, GR_FORMAT_ARGB_8888, p.sourceBits, p.sourcePalette,
                   p.sourceFormat, p.sourceDims, 1, 0);
        source = sourceCopy[0];
    }
    uint8_t** work = nullptr;
    uint8_t* dest = p.destBits[0];
    if (p.destFormat != GR_FORMAT_ARGB_8888) {
        work = ImgMemAlloc(GR_FORMAT_ARGB_8888, p.destDims, 1, nullptr);
        dest = work[0];
    }
    // The casts hold because both pointers now refer to ARGB 8888 pixels, one 32-bit word each.
    ImgScale(reinterpret_cast<uint32_t*>(dest), p.destDims,
             reinterpret_cast<const uint32_t*>(source), p.sourceDims, p.sharpness);
    if (work) {
        GrImageBlt(p.destBits, p.destPalette, p.destFormat, work, nullptr, GR_FORMAT_ARGB_8888,
                   p.destDims, 1, 0);
        MemFree(work);
    }
    if (sourceCopy)
        MemFree(sourceCopy);
}

// Fills the levels from levelsProvided up to the wanted count. The bits table must already have
// room for them, as images from GrImageRead do.
void GrImageBuildMipLevels(const GrImageMipParams& p) {
    if (!ASSERT_CHECK_TEXT(p.format < GR_FORMATS, "format < GR_FORMATS") ||
        !ASSERT_CHECK_TEXT(p.levelsProvided, "levelsProvided"))
        return;
    uint32_t wanted = GrImageLevels(p.dims, p.levelsWanted);
    if (p.levelsProvided >= wanted)
        return;
    uint8_t** copy = nullptr;
    // For ARGB 8888 the new levels are written straight into the caller's image; other formats are
    // built in a copy.
    uint8_t* const* work = p.bits;
    if (p.format != GR_FORMAT_ARGB_8888) {
        copy = ImgMemAlloc(GR_FORMAT_ARGB_8888, p.dims, wanted, nullptr);
        GrImageBlt(copy, nullptr, GR_FORMAT_ARGB_8888, p.bits, p.palette, p.format, p.dims,
                   p.levelsProvided, 0);
        work = copy;
    }
    // Halves the size per level but never below 1: for 64 x 16, level 2 is 16 x 4 and level 5 is 2
    // x 1.
    auto levelDims = [&](uint32_t level) {
        return Coord2u{std::max(1u, p.dims.x >> level), std::max(1u, p.dims.y >> level)};
    };
    // Must run upwards, because each level is scaled from the one before it, including those made
    // in this loop.
    for (uint32_t level = p.levelsProvided; level < wanted; ++level)
        ImgScale(reinterpret_cast<uint32_t*>(work[level]), levelDims(level),
                 reinterpret_cast<const uint32_t*>(work[level - 1]), levelDims(level - 1),
                 p.sharpness);
    if (copy) {
        // Converts back just the new levels, so the provided ones keep their exact bits and suffer
        // no second encoding. Both tables are shifted so that the first new level acts as level 0:
        // with 64 x 16, 2 levels provided and 4 wanted, the blit is 16 x 4 with 2 levels. The
        // count cannot be 0, which would mean the full chain, because of the early return above.
        GrImageBlt(p.bits + p.levelsProvided, p.palette, p.format, copy + p.levelsProvided, nullptr,
                   GR_FORMAT_ARGB_8888, levelDims(p.levelsProvided), wanted - p.levelsProvided, 0);
        MemFree(copy);
    }
}
