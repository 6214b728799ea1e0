// Vertex formats: the renderer's format word mapped to the back end's, vertex sizes, and the
// vertex declarations that formats with tangent bits need, created once per format and device.
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

// Translates the renderer's vertex format word into Direct3D's, computes vertex sizes and selects
// a format on the device. DxFvfFromGr builds the back-end word through the table, and
// DxSetVertexFormat takes a word of that kind, while DxGrFvfStride works from the renderer's word.
// Formats with tangent bits use declarations cached in the context until DxVertexDeclarationsFree.
// The table, the stride and the declaration elements must all describe the same vertex layout.
struct IDxFvfMap {
    uint32_t gr, d3d;
};
// Searched in order: the first entry whose renderer bits are all present takes them.
static const IDxFvfMap s_fvfMap[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

// Index of the highest set bit, so 0x200 gives 9; both 0 and 1 give 0, which is why DxTexSets
// tests for zero first.
static uint32_t DxHighBit(uint32_t value) {
    uint32_t bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

// Texture sets counted up to the highest one used.
static uint32_t DxTexSets(uint32_t grFvf) {
    // A highest bit of 8 means one set and 9 means two. Lower sets that are absent still count and
    // take up space in the vertex.
    return (grFvf & GR_FVF_TEXCOORDS) ? DxHighBit(grFvf & GR_FVF_TEXCOORDS) - 7 : 0;
}

uint32_t DxFvfFromGr(uint32_t grFvf) {
    ASSERT_TEXT(!((grFvf & GR_FVF_TANGENT_FRAME) &&
                  (grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))),
                "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t fvf = DxTexSets(grFvf) << D3DFVF_TEXCOUNT_SHIFT;
    uint32_t left = grFvf & ~GR_FVF_TEXCOORDS;
    while (left) {
        const IDxFvfMap* currFlag = nullptr;
        // Position with group must be tried before position alone, or the group bit would be left
        // over with no entry to take it. For the same reason a group bit without position ends in
        // the assertion below.
        for (const IDxFvfMap& entry : s_fvfMap)
            if ((left & entry.gr) == entry.gr) {
                currFlag = &entry;
                break;
            }
        ASSERT(currFlag);
        fvf |= currFlag->d3d;
        left &= ~currFlag->gr;
    }
    return fvf;
}

uint32_t DxGrFvfStride(uint32_t grFvf) {
    uint32_t stride = 0;
    // The tangent frame is 12 bytes because it is three packed 4-byte vectors; the others are
    // three floats. Position, normal, diffuse and two texture sets make 12 + 12 + 4 + 16 = 44.
    for (uint32_t bit :
         {GR_FVF_POSITION, GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT, GR_FVF_TANGENT_FRAME})
        stride += (grFvf & bit) ? 12 : 0;
    for (uint32_t bit : {GR_FVF_GROUP, GR_FVF_DIFFUSE})
        stride += (grFvf & bit) ? 4 : 0;
    return stride + DxTexSets(grFvf) * 8;
}

static void DxDeclAdd(std::vector<D3DVERTEXELEMENT9>& elements, uint16_t* offset, uint8_t type,
                      uint8_t usage, uint8_t index, uint16_t bytes) {
    elements.push_back({0, *offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    *offset = (uint16_t)(*offset + bytes);
}

void DxSetVertexFormat(DxContext* context, uint32_t fvf) {
    // SetFVF would read these bits as texture coordinate sizes, so a word that has them must go
    // through a declaration.
    constexpr uint32_t own = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;
    if (!(fvf & own)) {
        DX9_CHECK(context->device->SetFVF(fvf));
        return;
    }
    // The frame supplies normal, tangent and binormal itself, so separate ones would declare the
    // same usage and index twice.
    ASSERT(!((fvf & D3DFVF_TANGENT_FRAME) &&
             (fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))));
    if (!context->declarations)
        context->declarations = new std::unordered_map<uint32_t, IDirect3DVertexDeclaration9*>();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    auto found = context->declarations->find(fvf);
    if (found != context->declarations->end()) {
        declaration = found->second;
    } else {
        std::vector<D3DVERTEXELEMENT9> elements;
        // Each element starts where the previous one ended, so the order of the tests below is the
        // byte layout of the vertex.
        uint16_t offset = 0;
        DxDeclAdd(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // The position field is a code, not independent flags: XYZB1 contains the XYZ bit, so the
        // whole field is compared. Either element type takes 4 bytes, leaving later offsets
        // unchanged.
        if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
            DxDeclAdd(elements, &offset,
                      (context->adapter.devCaps & DEVCAPS_UBYTE4) ? D3DDECLTYPE_UBYTE4
                                                                  : D3DDECLTYPE_D3DCOLOR,
                      D3DDECLUSAGE_BLENDINDICES, 0, 4);
        if (fvf & D3DFVF_NORMAL)
            DxDeclAdd(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
        if (fvf & D3DFVF_TANGENT)
            DxDeclAdd(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
        if (fvf & D3DFVF_BITANGENT)
            DxDeclAdd(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
        if (fvf & D3DFVF_DIFFUSE)
            DxDeclAdd(elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
        if (fvf & D3DFVF_TANGENT_FRAME)
            for (uint8_t usage : {D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_BINORMAL})
                DxDeclAdd(elements, &offset, D3DDECLTYPE_D3DCOLOR, usage, 0, 4);
        uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        for (uint32_t set = 0; set < sets; ++set)
            DxDeclAdd(elements, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (uint8_t)set,
                      8);
        elements.push_back(D3DDECL_END);
        // A declaration the device refuses leaves its current one in place.
        if (FAILED(context->device->CreateVertexDeclaration(elements.data(), &declaration)))
            return;
        // Only successes are stored, so a refused format is tried again on the next call. The map
        // keeps the reference from creation.
        context->declarations->emplace(fvf, declaration);
    }
    DX9_CHECK(context->device->SetVertexDeclaration(declaration));
}

void DxVertexDeclarationsFree(DxContext* context) {
    if (!context->declarations)
        return;
    for (auto& [fvf, declaration] : *context->declarations)
        declaration->Release();
    delete context->declarations;
    // With the pointer cleared, a second call does nothing and the next tangent format starts a
    // new map.
    context->declarations = nullptr;
}
