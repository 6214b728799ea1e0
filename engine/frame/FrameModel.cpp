// engine/frame/FrameModel.cpp: the frame models (quads, art quads, nine-slice art and outlines),
// the art textures cached by file name, and the projection and view state of a frame's layers.
// Every frame model has one geoset of {x, y, z, u, v} vertices and one material; texture v grows
// from the top of the image down, frame y grows upward.
#include <cmath>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameInt.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"

static constexpr uint32_t FRAME_MODEL_OWNER = 0x66726d65;   // 'frme'
static constexpr uint32_t FRAME_MODEL_GROUP = 6;
static constexpr uint32_t FRAME_MODEL_FVF = GR_FVF_POSITION | 0x100;   // one texture set
static constexpr uint32_t FRAME_ART_TEXTURE_FLAGS = 48;
static constexpr uint32_t FRAME_OUTLINE_TEXTURE_FLAGS = 0x30;
static constexpr uint32_t FRAME_OUTLINE_DIM = 32;

struct FrameVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(FrameVertex) == 20);

// The model takes its own references: the geoset is released here, the material stays the
// caller's.
static HGrModel FrameModelBuild(FrameVertex* vertices, uint32_t vertexCount, uint16_t* indices,
                                uint32_t indexCount, HGrMaterial material) {
    HGrGeoset geoset =
        GrGeosetCreate(vertexCount, FRAME_MODEL_FVF, vertices, indexCount, indices, 0);
    ASSERT_TEXT(geoset, "model");
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleRelease(geoset);
    ASSERT(model);
    GrModelSetOwnerId(model, FRAME_MODEL_OWNER);
    GrModelSetRenderGroup(model, FRAME_MODEL_GROUP);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

HGrModel FrameModelQuad(const RectF* rect, const Vector2* texA, const Vector2* texB,
                        HGrMaterial material) {
    FrameVertex vertices[4] = {
        {rect->x0, rect->y0, 0, texA->x, texB->y},
        {rect->x1, rect->y0, 0, texB->x, texB->y},
        {rect->x0, rect->y1, 0, texA->x, texA->y},
        {rect->x1, rect->y1, 0, texB->x, texA->y},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return FrameModelBuild(vertices, 4, indices, 6, material);
}

// Art textures

static HGrTexture FrameArtTexture(const char16_t* artFilename) {
    std::vector<CFrameArtEntry>& slot = FrameCache().m_art[StrHashI(artFilename)];
    for (const CFrameArtEntry& entry : slot) {
        if (!StrCmpI(entry.m_name.c_str(), artFilename))
            return entry.m_texture;
    }
    HGrTexture texture = GrTextureCreateFromFile(artFilename, FRAME_ART_TEXTURE_FLAGS);
    ASSERT(texture);
    slot.push_back({artFilename, texture});
    return texture;
}

HGrMaterial FrameArtMaterial(const char16_t* artFilename, uint32_t texOp, uint32_t texArgs) {
    HGrTexture texture = FrameArtTexture(artFilename);
    ASSERT_TEXT(texture, "ptr->texture");
    uint32_t args = (texArgs & 0x100000) ? texArgs : texArgs | 0x12;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &args, nullptr, nullptr,
                                            FRAME_MATERIAL_FLAGS, texOp < 13 ? 0 : 12);
    ASSERT(material);
    return material;
}

void FrameContentFlushArt() {
    CFrameCacheState& cache = FrameCache();
    for (auto& [hash, slot] : cache.m_art) {
        for (CFrameArtEntry& entry : slot)
            HandleRelease(entry.m_texture);
    }
    cache.m_art.clear();
}

HGrModel FrameModelArtQuad(const RectF* rect, const char16_t* artFilename,
                           const uint32_t artDims[2], const uint32_t texPos[2],
                           const uint32_t texDims[2], uint32_t texOp, uint32_t texArgs) {
    HGrMaterial material = FrameArtMaterial(artFilename, texOp, texArgs);
    float artW = float(artDims[0]), artH = float(artDims[1]);
    // Half-texel insets keep the neighbouring art out of the filtered edge.
    float u0 = float(texPos[0]) / artW + 0.5f / artW;
    float u1 = float(texPos[0] + texDims[0]) / artW - 0.5f / artW;
    float vTop = float(texPos[1]) / artH + 0.5f / artH;
    float vBottom = float(texPos[1] + texDims[1]) / artH - 0.5f / artH;
    FrameVertex vertices[4] = {
        {rect->x0, rect->y0, 0, u0, vBottom},
        {rect->x1, rect->y0, 0, u1, vBottom},
        {rect->x1, rect->y1, 0, u1, vTop},
        {rect->x0, rect->y1, 0, u0, vTop},
    };
    uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = FrameModelBuild(vertices, 4, indices, 6, material);
    HandleRelease(material);
    return model;
}

// One axis of the nine-slice grid: the four edge positions and their texture coordinates.
// sLow is the slice at the low edge of the rectangle, sHigh at the high edge; tex[0] is the
// coordinate at the low-end texture border (u = 0 side, v = top side).
static void FrameGridAxis(float p0, float p1, float sLow, float sHigh, float artDim, float pos[4],
                          float tex[4]) {
    pos[0] = p0;
    pos[3] = p1;
    float inner0 = p1 > p0 ? p0 + sLow : p0 - sLow;
    float inner1 = p1 > p0 ? p1 - sHigh : p1 + sHigh;
    bool ordered = p1 > p0 ? inner0 <= inner1 : inner0 >= inner1;
    tex[0] = 0.5f / artDim;
    tex[3] = 1 - 0.5f / artDim;
    if (ordered) {
        pos[1] = inner0;
        pos[2] = inner1;
        tex[1] = (sLow / artDim) * (1 - 1 / artDim) + 0.5f / artDim;
        tex[2] = (1 - sHigh / artDim) * (1 - 1 / artDim) + 0.5f / artDim;
    } else {
        // Too narrow for both slices: they meet at the proportional split.
        float c = sLow + sHigh > 0 ? p0 + (p1 - p0) * sLow / (sLow + sHigh) : (p0 + p1) / 2;
        pos[1] = pos[2] = c;
        tex[1] = std::fabs(c - p0) / artDim;
        tex[2] = 1 - std::fabs(p1 - c) / artDim;
    }
}

HGrModel FrameModelArtGrid(const RectF* rect, const RectF* slices, const char16_t* artFilename,
                           const uint32_t artDims[2], uint32_t texOp, uint32_t texArgs) {
    HGrMaterial material = FrameArtMaterial(artFilename, texOp, texArgs);
    float xs[4], us[4], ys[4], vs[4];
    FrameGridAxis(rect->x0, rect->x1, slices->x0, slices->x1, float(artDims[0]), xs, us);
    FrameGridAxis(rect->y0, rect->y1, slices->y0, slices->y1, float(artDims[1]), ys, vs);
    // Rows run bottom to top while v runs from the top of the art: the bottom row takes the last
    // v, so the bottom band shows the art's bottom rows.
    float vRow[4] = {vs[3], vs[2], vs[1], vs[0]};
    FrameVertex vertices[16];
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {xs[col], ys[row], 0, us[col], vRow[row]};
    }
    uint16_t indices[54];
    uint32_t n = 0;
    for (uint16_t row = 0; row < 3; ++row) {
        for (uint16_t col = 0; col < 3; ++col) {
            uint16_t bl = uint16_t(row * 4 + col), br = uint16_t(bl + 1);
            uint16_t tl = uint16_t(bl + 4), tr = uint16_t(bl + 5);
            for (uint16_t index : {bl, tl, br, br, tl, tr})
                indices[n++] = index;
        }
    }
    HGrModel model = FrameModelBuild(vertices, 16, indices, 54, material);
    HandleRelease(material);
    return model;
}

HGrModel FrameModelOutline(const RectF* rect, const uint32_t* color, uint32_t pattern) {
    const Coord2u dims = {FRAME_OUTLINE_DIM, FRAME_OUTLINE_DIM};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    uint32_t* texels = reinterpret_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < FRAME_OUTLINE_DIM; ++y) {
        for (uint32_t i = 0; i < FRAME_OUTLINE_DIM; ++i)
            texels[y * FRAME_OUTLINE_DIM + i] = (pattern >> i) & 1 ? *color : 0;
    }
    GrTextureCreateParams params = {bits, GR_FORMAT_ARGB_8888, dims, 1,
                                    FRAME_OUTLINE_TEXTURE_FLAGS};
    HGrTexture texture = GrTextureCreate(params);
    GrImageFree(bits);   // the texture keeps its own copy
    ASSERT(texture);
    uint32_t op = 7, args = 0x400312;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &args, nullptr, nullptr, FRAME_MATERIAL_FLAGS, 0);
    HandleRelease(texture);
    ASSERT(material);
    float w = std::fabs(rect->x1 - rect->x0) / FRAME_OUTLINE_DIM;
    float h = std::fabs(rect->y1 - rect->y0) / FRAME_OUTLINE_DIM;
    FrameVertex vertices[8] = {
        {rect->x0, rect->y0, 0, 0, 0}, {rect->x1, rect->y0, 0, w, 0}, {rect->x0, rect->y1, 0, 0, 0},
        {rect->x1, rect->y1, 0, w, 0}, {rect->x0, rect->y0, 0, 0, 0}, {rect->x0, rect->y1, 0, h, 0},
        {rect->x1, rect->y0, 0, 0, 0}, {rect->x1, rect->y1, 0, h, 0},
    };
    uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = FrameModelBuild(vertices, 8, indices, 12, material);
    HandleRelease(material);
    return model;
}

// View state

static const Frame* FrameModelParent(const Frame* frame) {
    return frame->m_rel.m_keyParent ? frame->m_rel.m_keyParent->m_frame : nullptr;
}

RectF FrameCacheFrameViewport(const Frame* frame) {
    const Frame* parent = FrameModelParent(frame);
    if (!parent || (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) {
        Vector2 screen = FrameGetScreenSize();
        return FramePixelSnapOut({0.0f, 0.0f, screen.x, screen.y});
    }
    return FramePixelSnapOut(parent->m_rect.m_clipRect);
}

RectF FrameCacheClientViewport(const Frame* frame) {
    return FramePixelSnapOut(frame->m_rect.m_clipRect);
}

// The layers are drawn with an identity world: the projection maps the viewport rectangle in
// frame units onto the device viewport at the renderer's near depth, and the view moves the
// client's pixel-rounded bottom-left corner to the origin of the layer's coordinates.
static void FrameLayerBind(const Frame* frame, const RectF& viewport) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    float w = viewport.x1 - viewport.x0;
    float h = viewport.y1 - viewport.y0;
    if (w > 0.0f && h > 0.0f) {
        Vector3 centre;
        float k = GrTransformUnprojectPoint(&centre, 0.0f, 0.0f, false)->z;
        GrTransformScaleTranslate(
            GR_TRANSFORM_PROJECTION, {2 * k / w, 2 * k / h, k},
            {-k * (viewport.x0 + viewport.x1) / w, -k * (viewport.y0 + viewport.y1) / h, 0.0f});
    }
    RectF origin = FrameRectPixelOrigin(frame);
    GrTransformTranslate(GR_TRANSFORM_VIEW, {origin.x0, origin.y0, 1.0f});
}

void FrameLayerBindOuter(const Frame* frame) {
    FrameLayerBind(frame, FrameCacheFrameViewport(frame));
}

void FrameLayerBindInner(const Frame* frame) {
    FrameLayerBind(frame, FrameCacheClientViewport(frame));
}

void FrameSetView3d(FrameId frameId, float fov, float zFar, uint32_t perspectiveType) {
    ASSERT(frameId);
    ASSERT(fov > 0.0f);
    ASSERT(zFar > 0.0f);
    const Frame* frame = FrameGet(frameId);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const RectF& clip = frame->m_rect.m_clipRect;
    float w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
    if (w <= 0.0f || h <= 0.0f)
        return;
    auto type = EGrPerspectiveType(perspectiveType);
    if (perspectiveType)
        fov = GrTransformConvertFov(fov, 1.3333334f, GR_PERSPECTIVE_DIAGONAL, type);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, w / h, type);
}
