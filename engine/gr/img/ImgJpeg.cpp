// The JPEG writer: the pixels go to the system's imaging library, loaded at run time on the
// first JPEG write, and its encoder writes the file through a write-only stream of ours that
// appends to the caller's array. A library that fails to load or start is not tried again.
#include <cstdlib>
#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"
#include "platform/gdiplus/GdiplusFlat.h"
#include "platform/win32/Win32Library.h"

namespace {

// Handed to the encoder as its quality parameter, on GDI+'s scale of 0 to 100.
constexpr uint32_t JPEG_QUALITY = 95;
// Size in bytes of the stack buffer for the encoder list; a longer list is refused and JPEG
// writing stays off.
constexpr uint32_t JPEG_MAX_ENCODER_LIST = 8192;

// Process-wide, made on the first write under s_jpegLock and only read afterwards (a test may
// make it again).
struct CImgJpegState {
    bool tried = false;
    Win32Library* library = nullptr;   // null: no JPEG writing
    uintptr_t token = 0;
    GpGuid encoder = {};
    // The pointer is kept, not a copy of the text, so the string must last until the library is
    // loaded.
    const char16_t* path = u"gdiplus.dll";
};
CImgJpegState s_jpeg;
std::mutex s_jpegLock;

// Does nothing while library is null, so the exit handler may run after a failed start or a reset.
// It takes no lock and leaves tried set, so a later write does not load the library again.
void ImgJpegUnload() {
    if (!s_jpeg.library)
        return;
    auto shutdown =
        reinterpret_cast<FGdiplusShutdown>(Win32GetProcAddress(s_jpeg.library, "GdiplusShutdown"));
    // Shutdown is code inside the library, so it has to run before the library is freed.
    if (shutdown)
        shutdown(s_jpeg.token);
    Win32FreeLibrary(s_jpeg.library);
    s_jpeg.library = nullptr;
}

bool ImgJpegFindEncoder(Win32Library* library, GpGuid* encoder) {
    auto getSize = reinterpret_cast<FGdipGetImageEncodersSize>(
        Win32GetProcAddress(library, "GdipGetImageEncodersSize"));
    auto getEncoders = reinterpret_cast<FGdipGetImageEncoders>(
        Win32GetProcAddress(library, "GdipGetImageEncoders"));
    uint32_t count = 0, bytes = 0;
    // bytes also covers the strings the entries point to, so it may exceed what count entries
    // need. The check on count keeps the loop below inside the buffer.
    if (!getSize || !getEncoders || getSize(&count, &bytes) != GP_OK || !bytes ||
        bytes > JPEG_MAX_ENCODER_LIST || count > bytes / sizeof(GpCodecInfo))
        return false;
    alignas(GpCodecInfo) uint8_t list[JPEG_MAX_ENCODER_LIST];
    GpCodecInfo* encoders = reinterpret_cast<GpCodecInfo*>(list);
    if (getEncoders(count, bytes, encoders) != GP_OK)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (encoders[i].mimeType && !StrCmpI(encoders[i].mimeType, u"image/jpeg")) {
            *encoder = encoders[i].clsid;
            return true;
        }
    return false;
}

// Runs with s_jpegLock held. library is set only once startup and the encoder search have
// succeeded; an earlier exit undoes the steps taken so far and leaves it null.
void ImgJpegStart() {
    Win32Library* library = Win32LoadLibrary(s_jpeg.path);
    if (!library)
        return;
    auto startup =
        reinterpret_cast<FGdiplusStartup>(Win32GetProcAddress(library, "GdiplusStartup"));
    auto shutdown =
        reinterpret_cast<FGdiplusShutdown>(Win32GetProcAddress(library, "GdiplusShutdown"));
    GpStartupInput input = {1, nullptr, 0, 1};
    uintptr_t token = 0;
    if (!startup || !shutdown || startup(&token, &input, nullptr) != GP_OK) {
        Win32FreeLibrary(library);
        return;
    }
    if (!ImgJpegFindEncoder(library, &s_jpeg.encoder)) {
        shutdown(token);
        Win32FreeLibrary(library);
        return;
    }
    s_jpeg.library = library;
    s_jpeg.token = token;
    // Resets can lead to several starts, but one handler is enough, as it unloads whatever s_jpeg
    // holds at exit.
    static bool s_exitStep;
    if (!s_exitStep) {
        s_exitStep = true;
        atexit(ImgJpegUnload);
    }
}

// The stream the encoder writes to: Write appends, AddRef and Release count nothing, the rest
// is not implemented.
struct CImgJpegStream {
    // Must stay the first member: Write gets a GpStream pointer and casts it to CImgJpegStream.
    GpStream base;
    TArray<uint8_t>* output;
};

GpHresult JpegStreamNotImpl() {
    return GP_E_NOTIMPL;
}

// The entries stand in the order of COM's IStream, whose methods are called by position. The
// counts stay at 1 because the stream is a local of ImgWriteJpeg and has nothing to free.
const GpStreamVtbl s_jpegStreamVtbl = {
    [](GpStream*, const GpGuid*, void**) { return JpegStreamNotImpl(); },
    [](GpStream*) -> uint32_t { return 1; },
    [](GpStream*) -> uint32_t { return 1; },
    [](GpStream*, void*, uint32_t, uint32_t*) { return JpegStreamNotImpl(); },
    [](GpStream* self, const void* data, uint32_t bytes, uint32_t* written) -> GpHresult {
        reinterpret_cast<CImgJpegStream*>(self)->output->Append(static_cast<const uint8_t*>(data),
                                                                bytes);
        if (written)
            *written = bytes;
        return 0;
    },
    [](GpStream*, int64_t, uint32_t, uint64_t*) { return JpegStreamNotImpl(); },
    [](GpStream*, uint64_t) { return JpegStreamNotImpl(); },
    [](GpStream*, GpStream*, uint64_t, uint64_t*, uint64_t*) { return JpegStreamNotImpl(); },
    [](GpStream*, uint32_t) { return JpegStreamNotImpl(); },
    [](GpStream*) { return JpegStreamNotImpl(); },
    [](GpStream*, uint64_t, uint64_t, uint32_t) { return JpegStreamNotImpl(); },
    [](GpStream*, uint64_t, uint64_t, uint32_t) { return JpegStreamNotImpl(); },
    [](GpStream*, void*, uint32_t) { return JpegStreamNotImpl(); },
    [](GpStream*, GpStream**) { return JpegStreamNotImpl(); },
};

}   // namespace

// Puts the state back to untried, so the next write loads from path. Writers use the library after
// letting go of the lock, so none may be running here.
void ImgJpegResetLibrary(const char16_t* path) {
    std::lock_guard<std::mutex> hold(s_jpegLock);
    ImgJpegUnload();
    s_jpeg = {};
    s_jpeg.path = path;
}

// Encodes bits[0] as tightly packed rows and appends to output without clearing it. When the save
// fails, bytes already written stay in the array.
bool ImgWriteJpeg(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                  Coord2u dims, uint32_t levels, TArray<uint8_t>* output) {
    (void)palette;
    if (format != GR_FORMAT_XRGB_8888 || levels != 1 || (!dims.x && !dims.y))
        return false;
    {
        std::lock_guard<std::mutex> hold(s_jpegLock);
        if (!s_jpeg.tried) {
            // Set before the attempt, so that a failed start counts as tried too.
            s_jpeg.tried = true;
            ImgJpegStart();
        }
    }
    if (!s_jpeg.library)
        return false;
    auto createBitmap = reinterpret_cast<FGdipCreateBitmapFromScan0>(
        Win32GetProcAddress(s_jpeg.library, "GdipCreateBitmapFromScan0"));
    auto saveImage = reinterpret_cast<FGdipSaveImageToStream>(
        Win32GetProcAddress(s_jpeg.library, "GdipSaveImageToStream"));
    auto disposeImage = reinterpret_cast<FGdipDisposeImage>(
        Win32GetProcAddress(s_jpeg.library, "GdipDisposeImage"));
    if (!ASSERT_CHECK_TEXT(createBitmap && saveImage && disposeImage,
                           "createBitmap && saveImage && disposeImage"))
        return false;
    // The row pitch of four bytes a pixel must fit an int32_t: 536870911 pixels give 2147483644,
    // one more would overflow.
    if (dims.x > INT32_MAX / 4 || dims.y > INT32_MAX)
        return false;
    GpImage* bitmap = nullptr;
    // GDI+ reads the caller's pixels in place, so they must stay valid until the image is disposed
    // of.
    if (createBitmap(int32_t(dims.x), int32_t(dims.y), int32_t(dims.x * 4),
                     GP_PIXEL_FORMAT_32BPP_RGB, const_cast<uint8_t*>(bits[0]), &bitmap) != GP_OK)
        return false;
    // The parameter block holds a pointer to this local, which therefore has to outlive the save.
    int32_t quality = JPEG_QUALITY;
    GpEncoderParameters params = {1, {{GP_ENCODER_QUALITY, 1, GP_PARAMETER_TYPE_LONG, &quality}}};
    CImgJpegStream stream = {{&s_jpegStreamVtbl}, output};
    GpStatus saved = saveImage(bitmap, &stream.base, &s_jpeg.encoder, &params);
    disposeImage(bitmap);
    return saved == GP_OK;
}
