// engine/frame/FrameImgList.h: frame image lists: sets of equally sized images packed into texture
// pages, addressed by image index, drawn through the page materials or copied out as textures.
// Call on the main event context's thread. A list lives as long as its handle is referenced;
// release it with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"

using HFrameImageList = HHandle;

// Bits of the flags argument of the writing operations.
enum : uint32_t {
    FRAME_IMGLIST_BLEND = 0x1,    // passed on as the renderer blit's flags
    FRAME_IMGLIST_LAYER1 = 0x2,   // write into the second layer instead of the first
};

// A list cut from an art file: page 0 of layer 0 is the file's texture, artDims texels large,
// and the first imageCount indices are in use. Null after a refused argument.
HFrameImageList FrameImgListCreate(uint32_t format, uint32_t texOp, uint32_t texArgs,
                                   const uint32_t imgDims[2], const uint32_t artDims[2],
                                   const char16_t* artFilename, uint32_t imageCount);
// An empty list of images at most 512 by 512 texels, one image per page; pages are made as images
// are written. expectedCount is a hint that is not used.
HFrameImageList FrameImgListCreateBlank(uint32_t format, uint32_t texOp, uint32_t texArgs,
                                        const uint32_t imgDims[2], uint32_t expectedCount);
void FrameImgListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp,
                          uint32_t texArgs);
// The most recently freed index, else the next never-used one.
uint32_t FrameImgListNewIndex(HFrameImageList imgList);
void FrameImgListFreeIndex(HFrameImageList imgList, uint32_t index);
Vector2 FrameImgListGetImgDims(HFrameImageList imgList);
// A new reference to the material of the image's page (the caller releases it) and the image's
// texture coordinates in it, inset by half a texel on every side.
HGrMaterial FrameImgListGetImage(HFrameImageList imgList, uint32_t index, Vector2* texDims,
                                 Vector2* texPos);
// A new texture (the caller owns it) holding just the image, both layers combined, and the
// image's coordinates in it.
HGrTexture FrameImgListGetImageTexture(HFrameImageList imgList, uint32_t index, Vector2* imgDims,
                                       Vector2* imgPos);
void FrameImgListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                           uint32_t srcIndex, uint32_t flags);
void FrameImgListBlit(HFrameImageList imgList, uint32_t index, const int32_t offset[2],
                      HGrTexture source, const ImgRect* sourceRect, uint32_t bltArg,
                      uint32_t flags);
void FrameImgListBlitTexture(HFrameImageList imgList, uint32_t index, HGrTexture source,
                             const uint32_t srcPos[2], uint32_t bltArg, uint32_t flags);
// Material flags (992 with extraFlags) and sort order of page materials made from now on.
void FrameImgListSetMaterialParams(HFrameImageList imgList, uint32_t extraFlags,
                                   uint32_t sortOrder);

// Adds the image as a quad over rect (snapped to whole pixels) to one of the frame's content
// layers, only while that layer is being rebuilt. out as for the other content operations.
void FrameContentAddImage(FrameId frameId, const RectF* rect, HFrameImageList imgList,
                          uint32_t image, uint32_t layer, HGrModel* out);
