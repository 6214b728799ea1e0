// The imaging library stand-in, loaded at run time as "gdiplus.dll": start-up and shut-down,
// an encoder list, bitmaps over the caller's 32-bit rows and saving them to a caller's stream
// as JPEG (libjpeg-turbo, rows taken as B, G, R, X). The encoded bytes go to the stream in small
// pieces, as a real encoder's would.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

#include "platform/gdiplus/GdiplusFlat.h"

// C linkage keeps the names unmangled, so a lookup by a name such as "GdipDisposeImage" finds the
// entry. Default visibility exports it even from a build that hides symbols.
#define GP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t GP_JPEG_DEFAULT_QUALITY = 75;
constexpr uint32_t GP_WRITE_PIECE = 1024;

// Our encoders' class ids; callers find them in the list by MIME type.
constexpr GpGuid GP_BMP_ENCODER = {0x7a1b0001, 0x51c2, 0x4e3f, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GpGuid GP_JPEG_ENCODER = {0x7a1b0002, 0x51c2, 0x4e3f, {1, 2, 3, 4, 5, 6, 7, 8}};

struct GpEncoderEntry {
    GpGuid clsid;
    const char16_t* name;
    const char16_t* extension;
    const char16_t* mime;
};
const GpEncoderEntry s_encoders[] = {
    {GP_BMP_ENCODER, u"Built-in BMP Codec", u"*.BMP", u"image/bmp"},
    {GP_JPEG_ENCODER, u"Built-in JPEG Codec", u"*.JPG;*.JPEG", u"image/jpeg"},
};
constexpr uint32_t GP_ENCODERS = sizeof(s_encoders) / sizeof(s_encoders[0]);

// The record behind the opaque GpImage pointer. It borrows scan0 and neither copies nor frees the
// rows, so the caller must keep them until its last save.
struct GpBitmap {
    uint32_t magic;
    int32_t width, height, stride;
    uint8_t* scan0;
};
constexpr uint32_t GP_BITMAP_MAGIC = 0x706d6247;

std::mutex s_lock;   // guards the start count
uint32_t s_starts;

// Counts the terminating zero too: "*.BMP" has 5 units and takes 12 bytes.
size_t GpStrBytes(const char16_t* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return (n + 1) * sizeof(char16_t);
}

// The size query and the check in GdipGetImageEncoders both use this sum, so a string added to the
// entries must be counted here and placed there. The BMP entry's strings take 38 + 12 + 20 = 70
// bytes.
uint32_t GpEncoderListBytes() {
    size_t bytes = sizeof(GpCodecInfo) * GP_ENCODERS;
    for (const GpEncoderEntry& e : s_encoders)
        bytes += GpStrBytes(e.name) + GpStrBytes(e.extension) + GpStrBytes(e.mime);
    return uint32_t(bytes);
}

struct GpJpegError {
    // Must stay the first member: GpJpegFail turns its address back into the whole record.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// An error_exit handler must not return to libjpeg, and the default one ends the process, so this
// one jumps back into GpEncodeJpeg.
void GpJpegFail(j_common_ptr info) {
    longjmp(reinterpret_cast<GpJpegError*>(info->err)->jump, 1);
}

// Encodes the bitmap into a malloc'ed buffer; false when the codec fails.
bool GpEncodeJpeg(const GpBitmap& bitmap, uint32_t quality, unsigned char** out,
                  unsigned long* outBytes) {
    jpeg_compress_struct info;
    GpJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = GpJpegFail;
    // Gives 0 when armed and 1 after GpJpegFail. It precedes jpeg_create_compress so that a
    // failure there lands here too.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Given a null pointer, libjpeg allocates and grows the buffer with malloc, hence free in the
    // caller. Pointer and length are final once jpeg_finish_compress has run.
    jpeg_mem_dest(&info, out, outBytes);
    info.image_width = JDIMENSION(bitmap.width);
    info.image_height = JDIMENSION(bitmap.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, so that is set first. The quality follows because the
    // defaults would reset the tables it scales.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, int(quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The row number is widened to a signed type so that a negative stride walks back through
        // memory: row 2 at stride -8 starts 16 bytes before scan0.
        JSAMPROW row = bitmap.scan0 + ptrdiff_t(info.next_scanline) * bitmap.stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}   // namespace

GP_EXPORT GpStatus GdiplusStartup(uintptr_t* token, const GpStartupInput* input,
                                  GpStartupOutput* output) {
    if (!token || !input)
        return GP_INVALID_PARAMETER;
    if (input->version != 1)
        return GP_UNSUPPORTED_VERSION;
    if (input->suppressBackgroundThread && !output)
        return GP_INVALID_PARAMETER;
    if (output)
        *output = {};
    // The first token is 1, which leaves 0 for GdiplusShutdown to ignore.
    std::lock_guard<std::mutex> hold(s_lock);
    *token = ++s_starts;
    return GP_OK;
}

GP_EXPORT void GdiplusShutdown(uintptr_t token) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (token && s_starts)
        --s_starts;
}

GP_EXPORT GpStatus GdipGetImageEncodersSize(uint32_t* count, uint32_t* bytes) {
    if (!count || !bytes)
        return GP_INVALID_PARAMETER;
    *count = GP_ENCODERS;
    *bytes = GpEncoderListBytes();
    return GP_OK;
}

// Both numbers must equal those from GdipGetImageEncodersSize. The strings are packed behind the
// records that point to them, so the pointers last as long as the caller's block.
GP_EXPORT GpStatus GdipGetImageEncoders(uint32_t count, uint32_t bytes, GpCodecInfo* encoders) {
    if (!encoders || count != GP_ENCODERS || bytes != GpEncoderListBytes())
        return GP_GENERIC_ERROR;
    char* strings = reinterpret_cast<char*>(encoders + GP_ENCODERS);
    auto place = [&](const char16_t* s) {
        size_t n = GpStrBytes(s);
        memcpy(strings, s, n);
        const char16_t* copy = reinterpret_cast<const char16_t*>(strings);
        strings += n;
        return copy;
    };
    for (uint32_t i = 0; i < GP_ENCODERS; ++i) {
        GpCodecInfo& info = encoders[i];
        info = {};
        info.clsid = s_encoders[i].clsid;
        info.codecName = place(s_encoders[i].name);
        info.filenameExtension = place(s_encoders[i].extension);
        info.mimeType = place(s_encoders[i].mime);
        info.version = 1;
    }
    return GP_OK;
}

GP_EXPORT GpStatus GdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride,
                                             uint32_t format, uint8_t* scan0, GpImage** bitmap) {
    // The width limit is tested before 4 * width, which then cannot overflow, and the stride is
    // widened so that the lowest int32 can be negated. Width 3 takes strides from 12 up or from
    // -12 down.
    if (!bitmap || width <= 0 || height <= 0 || !scan0 || format != GP_PIXEL_FORMAT_32BPP_RGB ||
        width > 0xffff || height > 0xffff || (stride < 0 ? -int64_t(stride) : stride) < 4 * width)
        return GP_INVALID_PARAMETER;
    GpBitmap* made = new GpBitmap{GP_BITMAP_MAGIC, width, height, stride, scan0};
    *bitmap = reinterpret_cast<GpImage*>(made);
    return GP_OK;
}

GP_EXPORT GpStatus GdipSaveImageToStream(GpImage* image, GpStream* stream, const GpGuid* encoder,
                                         const GpEncoderParameters* params) {
    const GpBitmap* bitmap = reinterpret_cast<const GpBitmap*>(image);
    if (!bitmap || bitmap->magic != GP_BITMAP_MAGIC || !stream || !encoder)
        return GP_INVALID_PARAMETER;
    if (!GpGuidEqual(*encoder, GP_JPEG_ENCODER))
        return GP_NOT_IMPLEMENTED;
    uint32_t quality = GP_JPEG_DEFAULT_QUALITY;
    // Parameters with other ids are skipped. Of several quality entries the last one counts, but a
    // malformed one fails the save.
    for (uint32_t i = 0; params && i < params->count; ++i) {
        const GpEncoderParameter& p = params->parameter[i];
        if (!GpGuidEqual(p.guid, GP_ENCODER_QUALITY))
            continue;
        if (p.type != GP_PARAMETER_TYPE_LONG || p.numberOfValues != 1 || !p.value)
            return GP_INVALID_PARAMETER;
        int32_t value = *static_cast<const int32_t*>(p.value);
        if (value < 0 || value > 100)
            return GP_INVALID_PARAMETER;
        quality = uint32_t(value);
    }
    unsigned char* encoded = nullptr;
    unsigned long encodedBytes = 0;
    if (!GpEncodeJpeg(*bitmap, quality, &encoded, &encodedBytes)) {
        free(encoded);
        return GP_GENERIC_ERROR;
    }
    GpStatus status = GP_OK;
    // The whole image is in memory by now, so a codec failure has written nothing. A failed piece
    // ends the loop and leaves the earlier pieces in the stream.
    for (unsigned long offset = 0; offset < encodedBytes && status == GP_OK;) {
        uint32_t piece = uint32_t(encodedBytes - offset < GP_WRITE_PIECE ? encodedBytes - offset
                                                                         : GP_WRITE_PIECE);
        uint32_t written = 0;
        // A short write is a failure even when the stream reports success.
        if (stream->vtbl->write(stream, encoded + offset, piece, &written) < 0 || written != piece)
            status = GP_WIN32_ERROR;
        offset += piece;
    }
    free(encoded);
    return status;
}

// Frees the record alone; the pixel rows remain the caller's.
GP_EXPORT GpStatus GdipDisposeImage(GpImage* image) {
    GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(image);
    if (!bitmap || bitmap->magic != GP_BITMAP_MAGIC)
        return GP_INVALID_PARAMETER;
    bitmap->magic = 0;
    delete bitmap;
    return GP_OK;
}
