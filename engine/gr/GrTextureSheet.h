// engine/gr/GrTextureSheet.h: texture sheets. One large 2D texture whose area is handed out in
// rectangles; each rectangle comes back as its own reference on the sheet texture and returns to
// the sheet when that reference is released. Interactive context's thread only; handles are
// released with HandleRelease, and references handed out may outlive their sheet.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrTexture.h"

using HGrTextureSheet = HHandle;   // key "grts"

// A sheet on an ARGB 8888 render target of one level.
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
// A new handle on the whole sheet texture.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
// 1 when no texel is free.
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);
// 1 when a rectangle of dims would be handed out now; nothing is allocated. An area of a quarter
// of the sheet or more is taken to fit whenever that many texels are free.
uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
// The whole sheet texture, for the rectangle at *outRect (x0, y0, x1, y1 exclusive, in texels of
// level 0); null when no rectangle of dims is free.
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgRect* outRect);
