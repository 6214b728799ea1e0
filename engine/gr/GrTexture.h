// engine/gr/GrTexture.h: 2D textures. A texture lives in system memory and reaches the back end
// by its DDI id; file textures are shared by name and decoded a little per frame, modifications
// of modifiable textures are queued under a per-frame budget. Interactive context's thread only.
// Handles are released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/dx9/Ddi.h"
#include "engine/gr/img/Img.h"

using HGrTexture = HHandle;

// Creation flags. The device hints 0x8, 0x10, 0x80 and 0x200 pass through to the back end.
enum : uint32_t {
    GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1,   // creation only: the caller's bits are adopted or freed
    GR_TEXTURE_BLIT_SOURCE = 0x2,          // the system-memory bits are always kept
    GR_TEXTURE_CURSOR = 0x4,               // exactly 32 x 32, one level
    GR_TEXTURE_KEEP_TOP_LEVELS = 0x10,     // device hint: never drop top levels
    GR_TEXTURE_NO_MIP_LEVELS = 0x20,
    GR_TEXTURE_ENABLE_MODIFICATION = 0x40,
    GR_TEXTURE_FORCE_MIP_LEVELS = 0x100,
    GR_TEXTURE_TARGET_HINT = 0x200,   // device hint of GrTextureCreateRenderTargetEx
};

constexpr uint32_t GR_TEXTURE_CURSOR_DIM = 32;

struct GrTextureCreateParams {
    uint8_t** bits;   // level pointers in the image memory layout
    uint32_t format;
    Coord2u dims;
    uint32_t levels;   // levels given
    uint32_t flags;
};

HGrTexture GrTextureCreate(const GrTextureCreateParams& params);
HGrTexture GrTextureCreateBlank(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha);
HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool hint);
// The file is read by content; the texture shows a transparent placeholder until it is decoded.
HGrTexture GrTextureCreateFromFile(const char16_t* name, uint32_t flags);
// A new handle on the same texture; modifying one handle afterwards leaves the other as it was.
HGrTexture GrTextureDuplicate(HGrTexture texture);

void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, uint32_t format);
// 0..255; the level is clamped to the last one.
uint32_t GrTextureSampleAlpha(HGrTexture texture, Vector2 uv, uint32_t level);

// Modifications of GR_TEXTURE_ENABLE_MODIFICATION textures.
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float lightness);
// sourceRect: x0, y0, x1, y1 (exclusive) in texels of the source level; flags: GR_BLT_*.
void GrTextureBlt(HGrTexture dest, Coord2u destPoint, HGrTexture source, const ImgRect& sourceRect,
                  uint32_t levelOffset, uint32_t flags);
void GrTextureBltWhole(HGrTexture dest, Coord2u destPoint, HGrTexture source, uint32_t flags);
void GrTextureRemoveTopLevel(HGrTexture texture, bool announce);
void GrTextureUnpackAlpha(HGrTexture texture, uint32_t upperHalf);
// Limited: 60 units of modification work a frame; else unlimited.
void GrTextureThrottleModifications(bool limited);

// What the texture looks like now (tests and tools): false when it has no system-memory bits.
bool GrTextureGetInfo(HGrTexture texture, uint32_t* format, Coord2u* dims, uint32_t* levels,
                      uint8_t* const** bits);
uint32_t GrTextureGetId(HGrTexture texture);
