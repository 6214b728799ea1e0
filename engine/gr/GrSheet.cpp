// Texture sheets: the rectangle tree that hands out a sheet's area, and the references on the
// sheet texture that carry the rectangles.
//
// A rectangle's life: allocated (a leaf marked used, a record on the sheet's list, a reference
// whose release callback is IGrSheetRectRelease) -> released (the leaf freed and merged with its
// free sibling upward, the record back to the spare array) or, when the sheet went first,
// orphaned (record off the list, m_sheet null; the reference keeps the texture and frees only
// the record when it goes).
#include "engine/gr/GrSheetInt.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/gr/img/GrImage.h"

constexpr uint32_t GR_TEXTURE_SHEET_KEY = HandleKey("grts");

// The render-target sheets of GrTextureSheetCreate keep their top level on the device.
constexpr uint32_t GR_TEXTURE_SHEET_TARGET_FLAGS =
    uint32_t(DDI_TEXTURE_RENDER_TARGET) | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_KEEP_TOP_LEVELS;

static uint32_t RectWidth(const ImgRect& rect) {
    return rect.x1 - rect.x0;
}
static uint32_t RectHeight(const ImgRect& rect) {
    return rect.y1 - rect.y0;
}

// ---- The rectangle tree ----

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims) {
    m_totalTexels = dims.x * dims.y;
    m_freeTexels = m_totalTexels;
    m_root = NewNode(nullptr, {0, 0, dims.x, dims.y});
}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    // Records of rectangles still handed out no longer point here; the pool takes every node.
    m_pool.FreeAll("CIGrRectangleSheet::Node");
    m_root = nullptr;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, const ImgRect& rect) {
    auto* node = static_cast<Node*>(m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node"));
    node->guardValue = Node::GUARD_VALUE;
    node->parent = parent;
    node->child[0] = nullptr;
    node->child[1] = nullptr;
    node->used = 0;
    node->rect = rect;
    return node;
}

void CIGrRectangleSheet::ReleaseNode(Node* node) {
    ASSERT(node->guardValue == Node::GUARD_VALUE);
    node->guardValue = 0;   // a second free of the same node is caught by the guard
    m_pool.Free(node, sizeof(Node));
}

// Rows of equal height are kept together: an inner node whose first child has the wanted
// height is searched there first, so a row is filled before a new one is cut.
CIGrRectangleSheet::Node* CIGrRectangleSheet::FindRect(uint32_t w, uint32_t h, Node* node,
                                                       bool probe) {
    ASSERT(node);
    if (node->child[0]) {
        ASSERT(node->child[1]);
        uint32_t first = h == RectHeight(node->child[0]->rect) ? 0 : 1;
        if (Node* found = FindRect(w, h, node->child[first], probe))
            return found;
        return FindRect(w, h, node->child[1 - first], probe);
    }
    const ImgRect& rect = node->rect;
    uint32_t width = RectWidth(rect);
    uint32_t height = RectHeight(rect);
    if (node->used || width < w || height < h)
        return nullptr;
    if (width == w && height == h) {
        if (!probe)
            node->used = 1;
        return node;
    }
    bool isFirstChild = node->parent && node->parent->child[0] == node;
    if (h == height || (isFirstChild && w != width)) {
        node->child[0] = NewNode(node, {rect.x0, rect.y0, rect.x0 + w, rect.y1});
        node->child[1] = NewNode(node, {rect.x0 + w, rect.y0, rect.x1, rect.y1});
    } else {
        node->child[0] = NewNode(node, {rect.x0, rect.y0, rect.x1, rect.y0 + h});
        node->child[1] = NewNode(node, {rect.x0, rect.y0 + h, rect.x1, rect.y1});
    }
    return FindRect(w, h, node->child[0], probe);
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::Alloc(uint32_t w, uint32_t h) {
    if (uint64_t(m_freeTexels) < uint64_t(w) * h)
        return nullptr;
    Node* node = FindRect(w, h, m_root, false);
    if (node)
        m_freeTexels -= w * h;
    return node;
}

bool CIGrRectangleSheet::CanFit(uint32_t w, uint32_t h) {
    uint64_t area = uint64_t(w) * h;
    if (area > m_freeTexels)
        return false;
    // A large area is answered from the count alone: searching for it would cut the tree for
    // little gain. The allocation itself may still fail.
    if (area >= m_totalTexels / 4)
        return true;
    Node* node = FindRect(w, h, m_root, true);
    if (!node)
        return false;
    FreeNode(node);   // merges the probe's cuts back
    return true;
}

void CIGrRectangleSheet::FreeNode(Node* node) {
    ASSERT(node->guardValue == Node::GUARD_VALUE);
    ASSERT(!node->child[0] && !node->child[1]);
    if (node->used) {
        m_freeTexels += RectWidth(node->rect) * RectHeight(node->rect);
        ASSERT_TEXT(m_freeTexels <= m_totalTexels, "m_freeTexels <= rootWidth * rootHeight");
    }
    node->used = 0;
    while (Node* parent = node->parent) {
        Node* other = parent->child[0] == node ? parent->child[1] : parent->child[0];
        if (other->child[0] || other->used)
            break;
        ReleaseNode(parent->child[0]);
        ReleaseNode(parent->child[1]);
        parent->child[0] = nullptr;
        parent->child[1] = nullptr;
        node = parent;
    }
}

// ---- Sheets ----

CIGrTextureSheet::CIGrTextureSheet(Coord2u dims, uint32_t format, uint32_t flags)
    : m_flags(flags), m_format(format), m_dims(dims), m_area(dims) {}

CIGrTextureSheet::~CIGrTextureSheet() {
    if (m_texture)
        m_texture->DecRef();
    for (CIGrSheetRect* rect : m_spare)
        delete rect;
    while (CIGrSheetRect* rect = m_rects.Head()) {
        rect->m_sheet = nullptr;
        rect->m_node = nullptr;
        rect->m_link.Unlink();
    }
}

CIGrTexture* CIGrTextureSheet::Texture() {
    if (m_texture)
        return m_texture;
    // Levels 0 lets the flags decide: one level for render targets and GR_TEXTURE_NO_MIP_LEVELS,
    // else the full chain.
    HGrTexture handle = GrTextureCreateBlank(m_format, m_dims, 0, m_flags);
    m_texture = IGrTextureFromHandle(handle);
    m_texture->AddRef();
    HandleRelease(handle);
    return m_texture;
}

static void IGrSheetRectRelease(CIGrTexture* texture, uintptr_t data) {
    (void)texture;
    auto* rect = reinterpret_cast<CIGrSheetRect*>(data);
    rect->m_link.Unlink();
    CIGrTextureSheet* sheet = rect->m_sheet;
    if (!sheet) {
        delete rect;
        return;
    }
    sheet->m_area.FreeNode(rect->m_node);
    rect->m_node = nullptr;
    rect->m_sheet = nullptr;
    sheet->m_spare.Add(rect);
}

CIGrTexture* CIGrTextureSheet::AllocRect(Coord2u dims, ImgRect* outRect,
                                         CIGrRectangleSheet::Node** outNode) {
    // An empty rectangle would take a leaf of no area that never counts as used space.
    if (!dims.x || !dims.y)
        return nullptr;
    CIGrRectangleSheet::Node* node = m_area.Alloc(dims.x, dims.y);
    if (!node)
        return nullptr;
    if (outRect)
        *outRect = node->rect;
    *outNode = node;
    CIGrTexture* sheetTexture = Texture();
    CIGrSheetRect* rect;
    if (m_spare.Count())
        rect = m_spare.Pop();
    else
        rect = new CIGrSheetRect;
    rect->m_node = node;
    rect->m_sheet = this;
    m_rects.LinkTail(rect);
    CIGrTexture* texture = IGrTextureWrap(sheetTexture->m_data, false);
    IGrTextureSetReleaseCallback(texture, IGrSheetRectRelease, reinterpret_cast<uintptr_t>(rect));
    return texture;
}

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags) {
    return new CIGrTextureSheet(dims, format, flags);
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet) {
    delete sheet;
}

uint32_t IGrTextureSheetIsFull(CIGrTextureSheet* sheet) {
    return sheet->m_area.m_freeTexels == 0 ? 1 : 0;
}

uint32_t IGrTextureSheetCanFit(CIGrTextureSheet* sheet, Coord2u dims) {
    return sheet->m_area.CanFit(dims.x, dims.y) ? 1 : 0;
}

// Straight into the sheet texture's bits, not through the modification queue: the rectangle is
// new, so nothing queued can be reading it.
static void IGrTextureSheetCopy(CIGrTexture* sheetTexture, const CIGrRectangleSheet::Node& node,
                                Coord2u dataDims, const uint8_t* const* bits, uint32_t format,
                                Coord2u dims, uint32_t levels) {
    auto* data = static_cast<CIGrTexture2dData*>(sheetTexture->m_data);
    ASSERT_TEXT(data->m_ready, "m_ready");
    bool hadBits = data->m_bits != nullptr;
    if (!hadBits)
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
    uint32_t passes = 1;
    ImgBltRect(data->m_bits, nullptr, data->m_format, {node.rect.x0, node.rect.y0}, data->m_dims,
               nullptr, bits, nullptr, format, {0, 0, dataDims.x, dataDims.y}, dims, nullptr,
               std::min(data->m_levels, levels), 0, &passes);
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "ProcessBlt()", data->m_format, format, 0);
    if (hadBits)
        data->MarkDirtyRect(node.rect);
    else
        data->MarkRecreate();
}

CIGrTexture* IGrTextureSheetAlloc(CIGrTextureSheet* sheet, Coord2u dataDims, uint8_t* const* bits,
                                  uint32_t format, Coord2u dims, uint32_t levels,
                                  ImgRect* outRect) {
    ASSERT(dataDims.x <= dims.x && dataDims.y <= dims.y);
    ASSERT_TEXT(!(sheet->m_flags & GR_TEXTURE_NO_MIP_LEVELS) || levels == 1,
                "!mipLevels || levels == 1");
    CIGrRectangleSheet::Node* node = nullptr;
    CIGrTexture* texture = sheet->AllocRect(dataDims, outRect, &node);
    if (!texture)
        return nullptr;
    texture->AddRef();
    IGrTextureSheetCopy(sheet->m_texture, *node, dataDims, bits, format, dims, levels);
    return texture;
}

// ---- Handles ----

CIGrTextureSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet) {
    auto* ptr = static_cast<CIGrTextureSheet*>(HandleGet(sheet, GR_TEXTURE_SHEET_KEY));
    ASSERT(ptr);
    return ptr;
}

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
    ASSERT(PropIsInteractive());
    CIGrTextureSheet* sheet =
        IGrTextureSheetCreate(dims, GR_FORMAT_ARGB_8888, GR_TEXTURE_SHEET_TARGET_FLAGS);
    return HandleCreate(sheet, "HGrTextureSheet", GR_TEXTURE_SHEET_KEY);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    return IGrTextureMakeHandle(IGrTextureSheetFromHandle(sheet)->Texture());
}

uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet) {
    return IGrTextureSheetIsFull(IGrTextureSheetFromHandle(sheet));
}

uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
    return IGrTextureSheetCanFit(IGrTextureSheetFromHandle(sheet), dims);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgRect* outRect) {
    CIGrRectangleSheet::Node* node = nullptr;
    CIGrTexture* texture = IGrTextureSheetFromHandle(sheet)->AllocRect(dims, outRect, &node);
    return texture ? IGrTextureMakeHandle(texture) : nullptr;
}
