// The compass's face: one quad over the compass rectangle with three layers: the face itself and
// the light over it stay put (texture transform slot 1), the dial between them turns with the
// drawing direction (slot 0).
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/ui/game/compass/CompassInt.h"

struct CompassModel {
    HGrModel model;
    RectF rect;
};

namespace {

constexpr uint32_t FACE_LAYER = 5;
constexpr uint32_t FACE_LAYERS = 3;
constexpr uint32_t FACE_TEXTURE_FLAGS = GR_TEXTURE_KEEP_TOP_LEVELS;
// The face waits for its art: a layer still loading would draw the light over nothing as black.
constexpr uint32_t FACE_MATERIAL_FLAGS = 992 | GR_MATERIAL_WAIT_TEXTURES;
constexpr uint32_t FACE_SORT = 15;
constexpr uint32_t FACE_RENDER_GROUP = 6;
constexpr uint32_t FACE_QUAD_LAYOUT = 0;   // texture coordinates -1..1 across the quad
constexpr uint32_t SLOT_DIAL = 0;
constexpr uint32_t SLOT_FIXED = 1;

constexpr uint32_t s_faceArt[FACE_LAYERS] = {COMPASS_ART_FACE_BASE, COMPASS_ART_FACE_DIAL,
                                             COMPASS_ART_FACE_SHADE};
constexpr uint32_t s_faceOps[FACE_LAYERS] = {7, 7, 14};
constexpr uint32_t s_faceLayerFlags[FACE_LAYERS] = {2432, 2432, 1051008};
constexpr int32_t s_faceSlots[FACE_LAYERS] = {SLOT_FIXED, SLOT_DIAL, SLOT_FIXED};

// Texture coordinates turned by D about the face's middle: the quad's -1..1 halved, then
// (Dy, Dx; Dx, -Dy) about (0.5, 0.5). D = (0, 1) lays the art upright.
void SetSlot(HGrModel model, uint32_t slot, const Vector2& direction) {
    const float row0[4] = {direction.y, direction.x, 0, 0.5f};
    const float row1[4] = {direction.x, -direction.y, 0, 0.5f};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformMultiplyRows(GR_TRANSFORM_TEXTURE0, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, 0.5f);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

void PlaceModel(HGrModel model, const RectF& rect) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {rect.x0, rect.y0, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, rect.x1 - rect.x0);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}   // namespace

CompassModel* CompassModelCreate(const RectF& rect) {
    HGrTexture textures[FACE_LAYERS] = {};
    for (uint32_t i = 0; i < FACE_LAYERS; ++i) {
        char16_t path[3];
        BuildArchiveFilePath(s_faceArt[i], path);
        textures[i] = GrTextureCreateFromFile(path, FACE_TEXTURE_FLAGS);
    }
    const HGrMaterial material =
        GrMaterialCreate(FACE_LAYERS, textures, s_faceOps, s_faceLayerFlags, nullptr, s_faceSlots,
                         FACE_MATERIAL_FLAGS, FACE_SORT);
    for (HGrTexture texture : textures)
        HandleReleaseSafe(texture);
    const RectF unit = {0, 0, 1, 1};
    auto* face = new CompassModel{nullptr, rect};
    face->model = material ? GrModelCreateQuad(&unit, 0, FACE_QUAD_LAYOUT, material) : nullptr;
    HandleReleaseSafe(material);
    if (!face->model)
        return face;   // a face without its art draws nothing; the compass still works
    GrModelSetRenderGroup(face->model, FACE_RENDER_GROUP);
    PlaceModel(face->model, rect);
    SetSlot(face->model, SLOT_FIXED, {0, 1});
    SetSlot(face->model, SLOT_DIAL, {0, 1});
    return face;
}

void CompassModelSetRect(CompassModel* face, const RectF& rect) {
    face->rect = rect;
    if (face->model)
        PlaceModel(face->model, rect);
}

void CompassModelAddContent(CompassModel* face, FrameId frame) {
    if (face->model)
        FrameContentAddModels(frame, 1, &face->model, FACE_LAYER);
}

void CompassModelSetDirection(CompassModel* face, const Vector2& direction) {
    if (face->model)
        SetSlot(face->model, SLOT_DIAL, direction);
}

void CompassModelDestroy(CompassModel* face) {
    HandleReleaseSafe(face->model);
    delete face;
}

HGrModel CompassModelGetModel(const CompassModel* face) {
    return face->model;
}
