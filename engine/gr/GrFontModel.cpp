// Text models: a text image's pages copied into the font sheets, one material and one geoset per
// page, and a model of one submodel per page.
//
// The font sheets are shared by every font: the first font makes the page set, the last one
// destroys it (IGrFontPagesAddRef, IGrFontPagesRelease). A text model's page areas are references
// on a sheet texture; releasing the model releases them, and the area goes back to its sheet.
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrFontInt.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrSheetInt.h"

constexpr Coord2u GR_FONT_SHEET_DIMS = {256, 256};
constexpr uint32_t GR_FONT_SHEET_FORMAT = GR_FORMAT_ARGB_4444;
// The page texture modulates the model colour: one layer, texture op 7, layer flags 0x19A,
// material flags 0x3E0, sort order 0.
constexpr uint32_t GR_FONT_TEXTURE_OP = 7;
constexpr uint32_t GR_FONT_LAYER_FLAGS = 0x19A;
constexpr uint32_t GR_FONT_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t GR_FONT_RENDER_GROUP = 6;
constexpr uint32_t GR_FONT_VERTEX_FVF = 0x101;   // position, one texture-coordinate set

namespace {

// The sheets every font's text models are drawn from. Rendering thread.
struct CIGrFontPages {
    uint32_t m_fonts = 0;
    std::vector<CIGrTextureSheet*> m_sheets;
};

}   // namespace

static CIGrFontPages& IGrFontPages() {
    static CIGrFontPages* s_pages = new CIGrFontPages;   // lives as long as the process
    return *s_pages;
}

void IGrFontPagesAddRef() {
    ++IGrFontPages().m_fonts;
}

void IGrFontPagesRelease() {
    CIGrFontPages& pages = IGrFontPages();
    ASSERT(pages.m_fonts);
    if (--pages.m_fonts)
        return;
    for (CIGrTextureSheet* sheet : pages.m_sheets)
        IGrTextureSheetDestroy(sheet);
    pages.m_sheets.clear();
}

uint32_t IGrFontPagesGetSheetCount() {
    return uint32_t(IGrFontPages().m_sheets.size());
}

// A reference on the sheet texture for the page's area, copied in; rect receives where.
static CIGrTexture* IGrFontPagesAlloc(Coord2u area, uint8_t* bits, Coord2u dims, ImgRect* rect) {
    CIGrFontPages& pages = IGrFontPages();
    for (CIGrTextureSheet* sheet : pages.m_sheets)
        if (CIGrTexture* texture =
                IGrTextureSheetAlloc(sheet, area, &bits, GR_FONT_SHEET_FORMAT, dims, 1, rect))
            return texture;
    CIGrTextureSheet* sheet =
        IGrTextureSheetCreate(GR_FONT_SHEET_DIMS, GR_FONT_SHEET_FORMAT, GR_TEXTURE_NO_MIP_LEVELS);
    pages.m_sheets.push_back(sheet);
    CIGrTexture* texture =
        IGrTextureSheetAlloc(sheet, area, &bits, GR_FONT_SHEET_FORMAT, dims, 1, rect);
    ASSERT(texture);   // a page is never larger than an empty sheet
    return texture;
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t length, float height,
                          const Vector3& position, const RectF& clip, const uint32_t* color,
                          uint32_t flags) {
    ASSERT(PropIsInteractive());
    if (!ASSERT_CHECK_TEXT(font && HandleGet(font, GR_FONT_KEY), "fontPtr") ||
        !ASSERT_CHECK_TEXT(text, "text") || !ASSERT_CHECK_TEXT(height > 0.0f, "height > 0"))
        return nullptr;
    GrFontTextImage image;
    IGrFontBuildTextImage(font, text, length, height, position, clip, color ? *color : 0xFFFFFFFF,
                          flags, &image);

    const uint32_t pageCount = uint32_t(image.pages.size());
    std::vector<HGrGeometry> geosets(pageCount);
    std::vector<HGrMaterial> materials(pageCount);
    for (uint32_t page = 0; page < pageCount; ++page) {
        ImgRect rect;
        CIGrTexture* texture = IGrFontPagesAlloc(image.pageAreas[page], image.pages[page].data(),
                                                 image.pageDims[page], &rect);
        image.pages[page] = {};   // copied into the sheet
        IGrFontMapToSheet(&image, page, rect, GR_FONT_SHEET_DIMS);

        CIGrMaterial* material =
            IGrMaterialCreate(1, &texture, &GR_FONT_TEXTURE_OP, &GR_FONT_LAYER_FLAGS, nullptr,
                              nullptr, GR_FONT_MATERIAL_FLAGS, 0);
        texture->DecRef();   // the material holds the page now
        materials[page] = HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY);
        material->DecRef();

        uint32_t first = image.pageVertexEnds[page];
        uint32_t count = image.pageVertexEnds[page + 1] - first;
        CIGrGeoset* geoset = GrGeosetNew(count, GR_FONT_VERTEX_FVF, &image.vertices[first],
                                         count * 3 / 2, &image.indices[first * 3 / 2], 0);
        ASSERT(geoset);   // one group: never refused
        geosets[page] = HandleCreate(geoset, "HGrGeoset", GR_GEOMETRY_KEY);
        geoset->DecRef();
    }
    HGrModel model = GrModelCreate(pageCount, geosets.data(), materials.data(), nullptr, nullptr);
    GrModelSetRenderGroup(model, GR_FONT_RENDER_GROUP);
    GrModelResetTransform(model, 0);
    // The model holds what it needs.
    for (uint32_t page = 0; page < pageCount; ++page) {
        HandleRelease(geosets[page]);
        HandleRelease(materials[page]);
    }
    return model;
}
