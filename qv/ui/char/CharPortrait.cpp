/*
 * Renders a character model in front of a background picture into a texture, and manages a set of
 * such target textures with a material for each. CharPortraitTargets creates its targets all or
 * none and makes them again when the device's reset count has changed. CharPortrait builds the
 * picture quad once; each Render then aims a camera at a link point of the model, collects the
 * model's parts, adds the picture and draws them all into the given target. Handles are reference
 * counted, and each one held here is released by its holder.
 */
#include "qv/ui/char/CharPortrait.h"

#include "base/rtl/FileId.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/Model.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/controls/UiCharModel.h"

namespace {

constexpr uint32_t PORTRAIT_TEXTURE_OP = 0;
constexpr uint32_t PORTRAIT_LAYER_FLAGS = 0x180;

// Setting the count to 0 after the releases keeps a second call from releasing the same handles
// again.
void ReleaseParts(TArray<HGrModel>* parts) {
    for (HGrModel part : *parts)
        HandleRelease(part);
    parts->SetCount(0);
}

}   // namespace

HGrMaterial CharPortraitMaterial(HGrTexture texture, uint32_t materialFlags, uint32_t sortOrder) {
    // Lets callers pass on the result of a failed texture creation unchecked; they get a null
    // material back.
    if (!texture)
        return nullptr;
    const uint32_t texOp = PORTRAIT_TEXTURE_OP;
    const uint32_t layerFlags = PORTRAIT_LAYER_FLAGS;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, materialFlags,
                            sortOrder);
}

HGrMaterial CharPortraitFileMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags,
                                     uint32_t sortOrder) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    const HGrMaterial material = CharPortraitMaterial(texture, materialFlags, sortOrder);
    if (texture)
        HandleRelease(texture);   // the material holds its own reference
    return material;
}

// Only sizes the two arrays with null handles; no device is needed until Create.
CharPortraitTargets::CharPortraitTargets(uint32_t count, Coord2u size)
    : m_size(size), m_textures(count, nullptr), m_materials(count, nullptr) {}

CharPortraitTargets::~CharPortraitTargets() {
    Release();
}

// Expects empty slots, since it overwrites the handles without releasing them; RenewAfterReset
// calls Release first.
bool CharPortraitTargets::Create() {
    m_on = 0;
    if (!GrDeviceIsCreated())
        return false;
    // Noted before the capability check, so that a device without render targets is not tried
    // again until its next reset.
    m_resetCount = GrDeviceGetResetCount(nullptr);
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
        return false;
    uint32_t made = 0;
    for (; made < Count(); ++made) {
        const HGrTexture texture = GrTextureCreateRenderTarget(m_size, false);
        if (!texture)
            break;
        // Stored before the flush, so that Release also frees a texture the device then refuses.
        // If the second of three fails, made stays 1 and everything created so far is released.
        m_textures[made] = texture;
        // The device shows whether it takes the texture only once the switch is flushed.
        GrDeviceSetRenderTarget(nullptr, texture, 1);
        if (!GrDeviceFlush(nullptr))
            break;
        m_materials[made] = CharPortraitMaterial(texture, 0x180, 0);
        if (!m_materials[made])
            break;
    }
    // Takes the last texture off the device before it can be released or used as a material.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    const uint32_t flushed = GrDeviceFlush(nullptr);
    if (!flushed || made < Count()) {
        Release();
        return false;
    }
    m_on = 1;
    return true;
}

void CharPortraitTargets::Release() {
    for (uint32_t i = 0; i < Count(); ++i) {
        HandleReleaseSafe(m_materials[i]);
        HandleReleaseSafe(m_textures[i]);
        m_materials[i] = nullptr;
        m_textures[i] = nullptr;
    }
    m_on = 0;
}

bool CharPortraitTargets::RenewAfterReset() {
    if (!GrDeviceIsCreated() || GrDeviceGetResetCount(nullptr) == m_resetCount)
        return false;
    Release();
    Create();
    // True means that the old handles are gone, not that new ones exist: Create may have failed
    // and left the targets off.
    return true;
}

CharPortrait::CharPortrait(uint32_t pictureFileId) {
    m_material = CharPortraitFileMaterial(pictureFileId, 0, 0x1C0, 1);
    const RectF rect = {-1, -1, 1, 1};
    m_picture = m_material ? GrModelCreateQuad(&rect, 0, GR_QUAD_UV_UNIT, m_material) : nullptr;
    if (!m_picture)
        return;
    // The picture fills the whole portrait whatever camera the character is seen through.
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The quad takes its transform from the current stack, so identity is set first and the
    // caller's matrices are restored afterwards.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_picture, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 1);
    GrModelSetViewState(m_picture);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

CharPortrait::~CharPortrait() {
    ReleaseParts(&m_parts);
    HandleReleaseSafe(m_picture);
    HandleReleaseSafe(m_material);
}

// The device refuses a switch to a texture inside a sub-frame, so what the frame queued so far is
// flushed first.
void CharPortrait::Render(HGrTexture target, const CharPortraitCamera& camera,
                          CharSelectModel* model, float step, bool lit) {
    m_linkPoints.SetCount(0);
    m_linkVectors.SetCount(0);
    if (model)
        model->GetLinkPointPositions(camera.linkPoint, &m_linkPoints, &m_linkVectors);
    const bool found = m_linkPoints.Count() != 0;
    // Without a model or the link point the camera is aimed from the fallback position.
    const Vector3 point = found ? m_linkPoints[0] : camera.fallback;
    const Vector3 eye = {point.x + camera.eyeOffset.x, point.y + camera.eyeOffset.y,
                         point.z + camera.eyeOffset.z};
    const Vector3 aim = {point.x + camera.targetOffset.x, point.y + camera.targetOffset.y,
                         point.z + camera.targetOffset.z};

    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, aim, {0, 0, -1});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION,
                       {-camera.half.x, -camera.half.y, camera.half.x, camera.half.y}, camera.zFar);
    Vector3 centre;
    Vector3 direction;
    GrTransformUnprojectPoint(&centre, 0, 0, false);
    GrTransformUnprojectDir(&direction, 0, 0);
    // The models choose their detail for this camera, not for the scene behind the cards.
    ModelViewPush();
    ModelViewSet(centre, direction);
    GrTransformIdentity(GR_TRANSFORM_WORLD);

    // The parts stay held after a render, so those of the previous call are released here, or by
    // the destructor after the last one.
    ReleaseParts(&m_parts);
    // A negative step fetches the parts without advancing the model.
    if (model && step >= 0)
        model->Update(step, &m_parts);
    else if (model)
        model->GetModels(&m_parts);
    // Without the required point only the picture is drawn, although Update has already advanced
    // the model.
    if (camera.needPoint && !found)
        ReleaseParts(&m_parts);
    for (HGrModel part : m_parts)
        GrModelSetViewState(part);
    if (lit && m_parts.Count())
        UiCharModelApplyLights(m_parts.Count(), m_parts.begin());
    // Added after the view state loop and the lights, so the picture keeps its own projection and
    // stays unlit. The duplicate balances the release in ReleaseParts; otherwise m_picture would
    // lose its own reference.
    if (m_picture)
        m_parts.Add(HandleDuplicate(m_picture));

    (void)GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, target, 1);
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrDeviceRenderModels(nullptr, m_parts.Count(), m_parts.begin(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    (void)GrDeviceFlush(nullptr);

    // Undone in the reverse order of the pushes, and only after the flush, so the drawing is
    // finished under this camera.
    ModelViewPop();
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
