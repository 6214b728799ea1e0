// platform/gdiplus/GdiplusFlat.h: the flat imaging interface the image writer calls, as the
// run-time library "gdiplus.dll" exports it: the records it passes and the entry types, looked
// up by name. The stand-in behind it encodes JPEG only. Any thread after start-up.
#pragma once
#include <cstdint>

using GpStatus = int32_t;   // 0 is success
using GpHresult = int32_t;
constexpr GpStatus GP_OK = 0;
constexpr GpStatus GP_GENERIC_ERROR = 1;
constexpr GpStatus GP_INVALID_PARAMETER = 2;
constexpr GpStatus GP_OUT_OF_MEMORY = 3;
constexpr GpStatus GP_NOT_IMPLEMENTED = 6;
constexpr GpStatus GP_WIN32_ERROR = 7;
constexpr GpStatus GP_UNSUPPORTED_VERSION = 17;
constexpr GpHresult GP_E_NOTIMPL = int32_t(0x80004001);
constexpr uint32_t GP_PIXEL_FORMAT_32BPP_RGB = 0x22009;   // B, G, R, ignored byte
constexpr uint32_t GP_PARAMETER_TYPE_LONG = 4;

struct GpGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
inline bool GpGuidEqual(const GpGuid& a, const GpGuid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}
// The quality parameter of the JPEG encoder: one long, 0 to 100.
inline constexpr GpGuid GP_ENCODER_QUALITY = {
    0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

struct GpStartupInput {
    uint32_t version;   // 1
    void* debugCallback;
    int32_t suppressBackgroundThread;
    int32_t suppressExternalCodecs;
};
struct GpStartupOutput {
    void* hook;
    void* unhook;
};

// One encoder of the list; the strings lie in the same block, after the records.
struct GpCodecInfo {
    GpGuid clsid;
    GpGuid formatId;
    const char16_t* codecName;
    const char16_t* dllName;
    const char16_t* formatDescription;
    const char16_t* filenameExtension;
    const char16_t* mimeType;
    uint32_t flags;
    uint32_t version;
    uint32_t sigCount;
    uint32_t sigSize;
    const uint8_t* sigPattern;
    const uint8_t* sigMask;
};

struct GpEncoderParameter {
    GpGuid guid;
    uint32_t numberOfValues;
    uint32_t type;
    void* value;
};
struct GpEncoderParameters {
    uint32_t count;
    GpEncoderParameter parameter[1];
};

// A write-only byte stream of the caller's: the fourteen operations of the stream interface in
// their slot order; the encoder calls Write only.
struct GpStream;
struct GpStreamVtbl {
    GpHresult (*queryInterface)(GpStream* self, const GpGuid* iid, void** object);
    uint32_t (*addRef)(GpStream* self);
    uint32_t (*release)(GpStream* self);
    GpHresult (*read)(GpStream* self, void* data, uint32_t bytes, uint32_t* read);
    GpHresult (*write)(GpStream* self, const void* data, uint32_t bytes, uint32_t* written);
    GpHresult (*seek)(GpStream* self, int64_t move, uint32_t origin, uint64_t* position);
    GpHresult (*setSize)(GpStream* self, uint64_t size);
    GpHresult (*copyTo)(GpStream* self, GpStream* dest, uint64_t bytes, uint64_t* read,
                        uint64_t* written);
    GpHresult (*commit)(GpStream* self, uint32_t flags);
    GpHresult (*revert)(GpStream* self);
    GpHresult (*lockRegion)(GpStream* self, uint64_t offset, uint64_t bytes, uint32_t type);
    GpHresult (*unlockRegion)(GpStream* self, uint64_t offset, uint64_t bytes, uint32_t type);
    GpHresult (*stat)(GpStream* self, void* stat, uint32_t flags);
    GpHresult (*clone)(GpStream* self, GpStream** copy);
};
struct GpStream {
    const GpStreamVtbl* vtbl;
};

struct GpImage;   // a bitmap is an image

using FGdiplusStartup = GpStatus (*)(uintptr_t* token, const GpStartupInput* input,
                                     GpStartupOutput* output);
using FGdiplusShutdown = void (*)(uintptr_t token);
using FGdipGetImageEncodersSize = GpStatus (*)(uint32_t* count, uint32_t* bytes);
using FGdipGetImageEncoders = GpStatus (*)(uint32_t count, uint32_t bytes, GpCodecInfo* encoders);
using FGdipCreateBitmapFromScan0 = GpStatus (*)(int32_t width, int32_t height, int32_t stride,
                                                uint32_t format, uint8_t* scan0, GpImage** bitmap);
using FGdipSaveImageToStream = GpStatus (*)(GpImage* image, GpStream* stream, const GpGuid* encoder,
                                            const GpEncoderParameters* params);
using FGdipDisposeImage = GpStatus (*)(GpImage* image);
