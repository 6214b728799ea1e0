// engine/frame/FrameImgList.cpp: frame image lists. Images are laid out row by row in pages, the
// page's rows counted from its top; a page has one texture per layer and one material that
// combines them. Page textures of blank lists are made on the first write into the page; a page
// material is made on the first fetch and dropped whenever one of its page's textures is made, so
// the next fetch sees every layer that exists.
#include "engine/frame/FrameImgList.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"

namespace {

// Hands out numbered slots for images of one size and maps each slot to a rectangle in a page
// texture. An index comes from the free stack or the running count, and is checked and turned into
// a page and texel position before an image is read or written. Writes go through
// FrameImgListWritePage, which makes page textures on demand and drops the page's cached material
// when it does. Fetches combine the textures a page has into a material, cache it and return a
// duplicate. A second layer must be added before anything is written to it, and material
// parameters act only on materials made after they are set.
constexpr uint32_t FRAME_IMGLIST_KEY = HandleKey("frim");
// Sizes the per-layer arrays here and the local ones in FrameImgListGetImage. FrameImgListLayer
// can only pick layer 0 or 1, so a larger value also needs another way to select a layer.
constexpr uint32_t LAYERS = 2;
// Blank lists keep one image per page, so a page is the image rounded up to a power of two.
constexpr uint32_t FRAME_IMGLIST_BLANK_PAGE_MAX = 512;
constexpr uint32_t FRAME_IMGLIST_TEXTURE_FLAGS =
    GR_TEXTURE_KEEP_TOP_LEVELS | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t FRAME_IMGLIST_MATERIAL_FLAGS = 992;
// Or'ed into the arguments of every layer, so a caller can add bits but not clear these.
constexpr uint32_t FRAME_IMGLIST_TEXARG_ALWAYS = 0x180;

class CFrameImageList : public CRefObject {
public:
    // Entries can be null for pages never made or fetched, hence the null-tolerant release.
    // Callers of FrameImgListGetImage hold duplicates, so only the list's own handles go here.
    ~CFrameImageList() override {
        for (std::vector<HGrTexture>& pages : m_pageTextures)
            for (HGrTexture texture : pages)
                HandleReleaseSafe(texture);
        for (HGrMaterial material : m_pageMaterials)
            HandleReleaseSafe(material);
    }

    // Layer 0 exists from the start and is filled in by FrameImgListMake.
    uint32_t m_layerCount = 1;
    uint32_t m_layerFormat[LAYERS] = {};
    uint32_t m_layerTexOp[LAYERS] = {};
    uint32_t m_layerTexArgs[LAYERS] = {};
    std::vector<HGrTexture> m_pageTextures[LAYERS];   // index = page; null until made
    std::vector<HGrMaterial> m_pageMaterials;         // index = page; null until fetched
    // Neither dimension may be zero, and the page must be at least as large as the image in both:
    // FrameImgListPos divides by the image size and then by the number of images that fit.
    Coord2u m_imgDims = {};
    Coord2u m_pageDims = {};
    // One past the highest index in use so far. An index is live when it is below this and not in
    // m_freeIndices.
    uint32_t m_nextIndex = 0;
    std::vector<uint32_t> m_freeIndices;   // a stack: the last freed is reused first
    uint32_t m_extraMaterialFlags = 0;
    uint32_t m_sortOrder = 0;
};

struct FrameImgPos {
    uint32_t page;
    Coord2u texel;   // top-left corner in the page, y from the page's top
};

}   // namespace

// The key must be the one FrameImgListMake created the handle with. A null handle or a failed
// lookup asserts.
static CFrameImageList* FrameImgListFromHandle(HFrameImageList imgList) {
    ASSERT(imgList);
    auto* ptr = static_cast<CFrameImageList*>(HandleGet(imgList, FRAME_IMGLIST_KEY));
    ASSERT(ptr);
    return ptr;
}

// Walks the whole free stack, so the cost grows with the number of freed indices.
// FrameImgListFreeIndex runs it before pushing, which is what catches an index freed twice.
static void FrameImgListCheckIndex(const CFrameImageList& list, uint32_t index) {
    ASSERT_TEXT(index < list.m_nextIndex, "index < m_nextIndex");
    for (uint32_t freed : list.m_freeIndices)
        ASSERT_TEXT(index != freed, "index != *ptr");
}

// With 60x30 images in a 256x128 page, 4 fit in a row and 16 in a page; the 16 texels left over at
// the right stay unused. Index 21 is then page 1, place 5 in the page, column 1 of row 1, texel
// (60, 30).
static FrameImgPos FrameImgListPos(const CFrameImageList& list, uint32_t index) {
    uint32_t perRow = list.m_pageDims.x / list.m_imgDims.x;
    uint32_t perPage = perRow * (list.m_pageDims.y / list.m_imgDims.y);
    uint32_t inPage = index % perPage;
    FrameImgPos pos = {
        index / perPage,
        {list.m_imgDims.x * (inPage % perRow), list.m_imgDims.y * (inPage / perRow)}};
    ASSERT_TEXT(pos.texel.x < list.m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERT_TEXT(pos.texel.y < list.m_pageDims.y, "pos->y < m_pageDims.y");
    return pos;
}

// Null both for a page past the end of the vector and for one inside it that has no texture yet;
// callers need not tell them apart.
static HGrTexture FrameImgListPageTexture(const CFrameImageList& list, uint32_t layer,
                                          uint32_t page) {
    const std::vector<HGrTexture>& pages = list.m_pageTextures[layer];
    return page < pages.size() ? pages[page] : nullptr;
}

// The layer's texture of the page, made blank when the page has none in that layer yet.
static HGrTexture FrameImgListWritePage(CFrameImageList& list, uint32_t layer, uint32_t page) {
    if (HGrTexture texture = FrameImgListPageTexture(list, layer, page))
        return texture;
    std::vector<HGrTexture>& pages = list.m_pageTextures[layer];
    // Pages can be written in any order: a first write to page 5 grows the vector to six entries
    // and leaves 0 to 4 null.
    if (pages.size() <= page)
        pages.resize(page + 1, nullptr);
    pages[page] = GrTextureCreateBlank(list.m_layerFormat[layer], list.m_pageDims, 0,
                                       FRAME_IMGLIST_TEXTURE_FLAGS);
    ASSERT(pages[page]);
    // The page's material names the textures it was made from; the next fetch makes it again.
    if (page < list.m_pageMaterials.size() && list.m_pageMaterials[page]) {
        // Only the list's reference is dropped. Someone who fetched the material earlier keeps the
        // old one, without the new layer, until they fetch again.
        HandleRelease(list.m_pageMaterials[page]);
        list.m_pageMaterials[page] = nullptr;
    }
    return pages[page];
}

// Asking for layer 1 before FrameImgListAddLayer has run asserts.
static uint32_t FrameImgListLayer(const CFrameImageList& list, uint32_t flags) {
    uint32_t layer = (flags & FRAME_IMGLIST_LAYER1) ? 1 : 0;
    ASSERT_TEXT(layer < list.m_layerCount, "layer < m_layerCount");
    return layer;
}

// Smallest power of two not below the value: 60 gives 64, 64 stays 64, and 0 gives 1.
static uint32_t FrameImgListRoundUp(uint32_t value) {
    uint32_t pow2 = 1;
    while (pow2 < value)
        pow2 <<= 1;
    return pow2;
}

static HFrameImageList FrameImgListMake(uint32_t format, uint32_t texOp, uint32_t texArgs,
                                        Coord2u imgDims, Coord2u pageDims) {
    auto* list = new CFrameImageList;
    list->m_layerFormat[0] = format;
    list->m_layerTexOp[0] = texOp;
    list->m_layerTexArgs[0] = texArgs | FRAME_IMGLIST_TEXARG_ALWAYS;
    list->m_imgDims = imgDims;
    list->m_pageDims = pageDims;
    return HandleCreate(list, "FrameImageList", FRAME_IMGLIST_KEY);
}

// Bad dimensions or a missing file name return null, since a zero size or an image larger than the
// art would lead to a division by zero in FrameImgListPos. The page size is taken from artDims,
// not read back from the loaded texture, so texel positions and texture coordinates rest on the
// caller's numbers.
HFrameImageList FrameImgListCreate(uint32_t format, uint32_t texOp, uint32_t texArgs,
                                   const uint32_t imgDims[2], const uint32_t artDims[2],
                                   const char16_t* artFilename, uint32_t imageCount) {
    ASSERT(imgDims && artDims);
    if (!ASSERT_CHECK_TEXT(artFilename, "artFilename") ||
        !ASSERT_CHECK_TEXT(imgDims[0], "imgDims.x") ||
        !ASSERT_CHECK_TEXT(imgDims[1], "imgDims.y") ||
        !ASSERT_CHECK_TEXT(artDims[0] >= imgDims[0], "artDims.x >= imgDims.x") ||
        !ASSERT_CHECK_TEXT(artDims[1] >= imgDims[1], "artDims.y >= imgDims.y"))
        return nullptr;
    HFrameImageList handle = FrameImgListMake(format, texOp, texArgs, {imgDims[0], imgDims[1]},
                                              {artDims[0], artDims[1]});
    CFrameImageList* list = FrameImgListFromHandle(handle);
    // The art is page 0 of layer 0. Any later page is a blank one of the same size, made on its
    // first write.
    list->m_pageTextures[0].push_back(
        GrTextureCreateFromFile(artFilename, FRAME_IMGLIST_TEXTURE_FLAGS));
    // The images in the art count as handed out already: with an imageCount of 10, indices 0 to 9
    // can be fetched at once and the first new index is 10.
    list->m_nextIndex = imageCount;
    return handle;
}

HFrameImageList FrameImgListCreateBlank(uint32_t format, uint32_t texOp, uint32_t texArgs,
                                        const uint32_t imgDims[2], uint32_t expectedCount) {
    (void)expectedCount;   // one image per page whatever the count
    ASSERT(imgDims);
    ASSERT_TEXT(imgDims[0], "imgDims.x");
    ASSERT_TEXT(imgDims[1], "imgDims.y");
    // A larger image would get a page smaller than itself and no image per page.
    ASSERT_TEXT(imgDims[0] <= FRAME_IMGLIST_BLANK_PAGE_MAX, "imgDims.x <= 512");
    ASSERT_TEXT(imgDims[1] <= FRAME_IMGLIST_BLANK_PAGE_MAX, "imgDims.y <= 512");
    // Rounding up to a power of two gives less than twice the image size, so exactly one image
    // fits each way and the index equals the page number. A 33x60 image gets a 64x64 page.
    return FrameImgListMake(format, texOp, texArgs, {imgDims[0], imgDims[1]},
                            {FrameImgListRoundUp(imgDims[0]), FrameImgListRoundUp(imgDims[1])});
}

// Pages that already exist get no texture for the new layer until something is written to it, so
// materials cached before this call still hold every layer their page has.
void FrameImgListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp,
                          uint32_t texArgs) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    uint32_t layer = list->m_layerCount;
    ASSERT(layer < LAYERS);
    list->m_layerFormat[layer] = format;
    list->m_layerTexOp[layer] = texOp;
    list->m_layerTexArgs[layer] = texArgs | FRAME_IMGLIST_TEXARG_ALWAYS;
    list->m_layerCount = layer + 1;
}

// After freeing 3 and then 7, the next calls return 7, then 3, then m_nextIndex. A reused slot
// still shows its former pixels until it is written, as freeing clears nothing.
uint32_t FrameImgListNewIndex(HFrameImageList imgList) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    if (!list->m_freeIndices.empty()) {
        uint32_t index = list->m_freeIndices.back();
        list->m_freeIndices.pop_back();
        return index;
    }
    return list->m_nextIndex++;
}

void FrameImgListFreeIndex(HFrameImageList imgList, uint32_t index) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    FrameImgListCheckIndex(*list, index);
    list->m_freeIndices.push_back(index);
}

Vector2 FrameImgListGetImgDims(HFrameImageList imgList) {
    const CFrameImageList* list = FrameImgListFromHandle(imgList);
    return {float(list->m_imgDims.x), float(list->m_imgDims.y)};
}

// The caller owns the returned handle and must release it. The position and size are in texture
// coordinates of the page.
HGrMaterial FrameImgListGetImage(HFrameImageList imgList, uint32_t index, Vector2* texDims,
                                 Vector2* texPos) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    FrameImgListCheckIndex(*list, index);
    ASSERT(texDims);
    ASSERT(texPos);
    FrameImgPos pos = FrameImgListPos(*list, index);
    // Coordinates run from the centre of the first texel to the centre of the last, so filtering
    // does not pull in neighbouring images. A 60x30 image at (60, 30) in a 256x128 page starts at
    // 60.5/256 and spans 59/256, ending at 119.5/256.
    float pageW = float(list->m_pageDims.x);
    float pageH = float(list->m_pageDims.y);
    *texPos = {(float(pos.texel.x) + 0.5f) / pageW, (float(pos.texel.y) + 0.5f) / pageH};
    *texDims = {float(list->m_imgDims.x - 1) / pageW, float(list->m_imgDims.y - 1) / pageH};

    if (list->m_pageMaterials.size() <= pos.page)
        list->m_pageMaterials.resize(pos.page + 1, nullptr);
    if (!list->m_pageMaterials[pos.page]) {
        // A page nobody wrote yet has no texture at all, and the renderer refuses a material
        // without layers: it gets its blank, transparent first-layer texture.
        bool anyTexture = false;
        for (uint32_t layer = 0; layer < list->m_layerCount; ++layer)
            anyTexture = anyTexture || FrameImgListPageTexture(*list, layer, pos.page);
        if (!anyTexture)
            FrameImgListWritePage(*list, 0, pos.page);
        HGrTexture textures[LAYERS];
        uint32_t texOps[LAYERS];
        uint32_t texArgs[LAYERS];
        // Layers without a texture are skipped and the rest packed together. If only layer 1 was
        // written, count is 1 and slot 0 holds layer 1's texture with its own operation and
        // arguments.
        uint32_t count = 0;
        for (uint32_t layer = 0; layer < list->m_layerCount; ++layer) {
            if (HGrTexture texture = FrameImgListPageTexture(*list, layer, pos.page)) {
                textures[count] = texture;
                texOps[count] = list->m_layerTexOp[layer];
                texArgs[count] = list->m_layerTexArgs[layer];
                ++count;
            }
        }
        list->m_pageMaterials[pos.page] = GrMaterialCreate(
            count, textures, texOps, texArgs, nullptr, nullptr,
            FRAME_IMGLIST_MATERIAL_FLAGS | list->m_extraMaterialFlags, list->m_sortOrder);
        ASSERT(list->m_pageMaterials[pos.page]);
    }
    return HandleDuplicate(list->m_pageMaterials[pos.page]);
}

// Flattens the image's layers into a new texture that the caller owns and that later writes to the
// list do not change. An image whose page has no texture comes back blank.
HGrTexture FrameImgListGetImageTexture(HFrameImageList imgList, uint32_t index, Vector2* imgDims,
                                       Vector2* imgPos) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    FrameImgListCheckIndex(*list, index);
    ASSERT(imgDims);
    ASSERT(imgPos);
    Coord2u dims = {FrameImgListRoundUp(list->m_imgDims.x), FrameImgListRoundUp(list->m_imgDims.y)};
    HGrTexture result =
        GrTextureCreateBlank(GR_FORMAT_ARGB_8888, dims, 0, FRAME_IMGLIST_TEXTURE_FLAGS);
    HGrTexture scratch =
        GrTextureCreateBlank(GR_FORMAT_ARGB_8888, dims, 0, FRAME_IMGLIST_TEXTURE_FLAGS);
    *imgPos = {0.5f / float(dims.x), 0.5f / float(dims.y)};
    *imgDims = {float(list->m_imgDims.x - 1) / float(dims.x),
                float(list->m_imgDims.y - 1) / float(dims.y)};
    FrameImgPos pos = FrameImgListPos(*list, index);
    // Right and bottom are one past the last texel: a 60x30 image at (60, 30) gives 60, 30, 120,
    // 60.
    ImgRect rect = {pos.texel.x, pos.texel.y, pos.texel.x + list->m_imgDims.x,
                    pos.texel.y + list->m_imgDims.y};
    for (uint32_t layer = 0; layer < list->m_layerCount; ++layer) {
        HGrTexture page = FrameImgListPageTexture(*list, layer, pos.page);
        if (!page)
            continue;
        // The scratch texture is shared by the layers; this unblended copy replaces the previous
        // layer's pixels across the image before the result is built up.
        GrTextureBlt(scratch, {0, 0}, page, rect, 0, 0);
        // The second layer goes over the first.
        GrTextureBltWhole(result, {0, 0}, scratch, layer == 0 ? 0u : uint32_t(GR_BLT_BLEND));
    }
    HandleRelease(scratch);
    return result;
}

// Reads layer 0 of the source only; the layer bit in flags picks the destination layer. Both
// indices must be live and both lists must have the same image size.
void FrameImgListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                           uint32_t srcIndex, uint32_t flags) {
    ASSERT(dstList);
    ASSERT(srcList);
    CFrameImageList* dst = FrameImgListFromHandle(dstList);
    CFrameImageList* src = FrameImgListFromHandle(srcList);
    FrameImgListCheckIndex(*dst, dstIndex);
    FrameImgListCheckIndex(*src, srcIndex);
    ASSERT_TEXT(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
                "m_imgDims == srcList.m_imgDims");
    FrameImgPos srcPos = FrameImgListPos(*src, srcIndex);
    // The source page also goes through the write path, so a page nobody has written copies as
    // blank instead of passing a null texture. This can add a texture to the source list.
    HGrTexture source = FrameImgListWritePage(*src, 0, srcPos.page);
    FrameImgPos dstPos = FrameImgListPos(*dst, dstIndex);
    HGrTexture dest = FrameImgListWritePage(*dst, FrameImgListLayer(*dst, flags), dstPos.page);
    ImgRect rect = {srcPos.texel.x, srcPos.texel.y, srcPos.texel.x + src->m_imgDims.x,
                    srcPos.texel.y + src->m_imgDims.y};
    GrTextureBlt(dest, dstPos.texel, source, rect, 0, flags & FRAME_IMGLIST_BLEND);
}

void FrameImgListBlit(HFrameImageList imgList, uint32_t index, const int32_t offset[2],
                      HGrTexture source, const ImgRect* sourceRect, uint32_t bltArg,
                      uint32_t flags) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    FrameImgListCheckIndex(*list, index);
    ASSERT(offset && sourceRect);
    FrameImgPos pos = FrameImgListPos(*list, index);
    HGrTexture dest = FrameImgListWritePage(*list, FrameImgListLayer(*list, flags), pos.page);
    // The offset counts from the image's own corner and may be negative. Nothing is cut to the
    // image here: at texel x 60 an offset of -5 lands on 55, in the image to the left, so the
    // caller keeps offset and rectangle within the slot.
    Coord2u point = {uint32_t(int32_t(pos.texel.x) + offset[0]),
                     uint32_t(int32_t(pos.texel.y) + offset[1])};
    GrTextureBlt(dest, point, source, *sourceRect, bltArg, flags & FRAME_IMGLIST_BLEND);
}

void FrameImgListBlitTexture(HFrameImageList imgList, uint32_t index, HGrTexture source,
                             const uint32_t srcPos[2], uint32_t bltArg, uint32_t flags) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    FrameImgListCheckIndex(*list, index);
    ASSERT(srcPos);
    FrameImgPos pos = FrameImgListPos(*list, index);
    HGrTexture dest = FrameImgListWritePage(*list, FrameImgListLayer(*list, flags), pos.page);
    // Always takes one full image from the source, starting at srcPos, and fills the whole slot.
    ImgRect rect = {srcPos[0], srcPos[1], srcPos[0] + list->m_imgDims.x,
                    srcPos[1] + list->m_imgDims.y};
    GrTextureBlt(dest, pos.texel, source, rect, bltArg, flags & FRAME_IMGLIST_BLEND);
}

void FrameImgListSetMaterialParams(HFrameImageList imgList, uint32_t extraFlags,
                                   uint32_t sortOrder) {
    CFrameImageList* list = FrameImgListFromHandle(imgList);
    // Cached materials keep the flags and sort order they were made with, so set these before the
    // first fetch of a page.
    list->m_extraMaterialFlags = extraFlags;
    list->m_sortOrder = sortOrder;
}
