// engine/gr/GrSheetInt.h: texture sheets for the renderer's own users (fonts, impostors), which
// hold the sheet object without a handle. Renderer-internal. Rendering thread.
#pragma once
#include <cstdint>

#include "base/rtl/BTree.h"
#include "base/rtl/List.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/GrTextureSheet.h"

// The free area of a sheet: a binary tree of rectangles whose leaves are handed out or free.
// Inner nodes always have both children; two free sibling leaves merge back into their parent.
class CIGrRectangleSheet {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;   // checked before a node is freed
        Node* parent;          // null for the root
        Node* child[2];        // both null (leaf) or both set
        uint32_t used;         // 1 when the leaf is handed out
        ImgRect rect;          // texels of level 0, x1 and y1 exclusive
    };

    explicit CIGrRectangleSheet(Coord2u dims);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A used leaf of exactly w x h, or null.
    Node* Alloc(uint32_t w, uint32_t h);
    bool CanFit(uint32_t w, uint32_t h);
    // Gives the leaf back and merges free siblings upward.
    void FreeNode(Node* node);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    Node* NewNode(Node* parent, const ImgRect& rect);
    void ReleaseNode(Node* node);
    Node* FindRect(uint32_t w, uint32_t h, Node* node, bool probe);

    CBlockPool m_pool;   // "CIGrRectangleSheet::Node"
};

class CIGrTextureSheet;

// One handed-out rectangle: lives as long as the reference that carries it.
struct CIGrSheetRect {
    TLink m_link;
    CIGrRectangleSheet::Node* m_node = nullptr;
    CIGrTextureSheet* m_sheet = nullptr;   // null once the sheet is gone
};

class CIGrTextureSheet : public CRefObject {
public:
    CIGrTextureSheet(Coord2u dims, uint32_t format, uint32_t flags);
    ~CIGrTextureSheet() override;

    // The sheet texture, made on first need (held by the sheet, one reference).
    CIGrTexture* Texture();
    // A new reference on the sheet texture for a rectangle of dims, or null.
    CIGrTexture* AllocRect(Coord2u dims, ImgRect* outRect, CIGrRectangleSheet::Node** outNode);

    TList<CIGrSheetRect> m_rects{LIST_LINK_OFFSET(CIGrSheetRect, m_link)};
    uint32_t m_flags;
    uint32_t m_format;
    Coord2u m_dims;
    CIGrRectangleSheet m_area;
    TArray<CIGrSheetRect*> m_spare{64};
    CIGrTexture* m_texture = nullptr;
};

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags);
// Deletes at once; null is allowed.
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet);
uint32_t IGrTextureSheetIsFull(CIGrTextureSheet* sheet);
uint32_t IGrTextureSheetCanFit(CIGrTextureSheet* sheet, Coord2u dims);
// Allocates dataDims and copies the top-left dataDims texels of the image (levels pointers of
// `format` and `dims`) into it. A reference holding one count, or null when nothing is free.
CIGrTexture* IGrTextureSheetAlloc(CIGrTextureSheet* sheet, Coord2u dataDims, uint8_t* const* bits,
                                  uint32_t format, Coord2u dims, uint32_t levels, ImgRect* outRect);
// The handle's sheet (asserted).
CIGrTextureSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet);
