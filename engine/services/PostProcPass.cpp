// The render targets of post-processing and its full-screen passes. Each pass is a built-in
// material drawn on a model of the unit quad (the distortion: of a 40 x 40 grid) whose vertex
// program maps it to the screen; the models are kept per slot and rebuilt only when the pass or
// its textures change.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/services/PostProcInt.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

// Owns the off-screen targets, keeps them matched to the device's size and reset count, and draws
// passes that read targets and write another. PostProcTargetsInit comes first: it makes the quad,
// creates the wanted targets and looks up the constant ids the passes use. In a frame,
// PostProcTargetsPrepare checks the targets while the screen is active, and PostProcBeginTarget
// directs the scene into one. The passes then set their constants and go through DrawPass, which
// fetches a cached model, switches target, draws and flushes; a copy from the screen is left to
// the device. SetActive alone changes the shared s_activeRenderTarget.
constexpr uint32_t POSTPROC_SLOTS = 13;
constexpr uint32_t POSTPROC_GRID = 40;
constexpr uint32_t POSTPROC_MATERIAL_FLAGS = 0x3e0;

// The pass slots: the distortion's is the one drawn on the grid.
enum : uint32_t {
    SLOT_COMPOSITE = 0,
    SLOT_DISTORTION = 1,
    SLOT_BLUR_X = 2,
    SLOT_BLUR_Y = 3,
    SLOT_COPY = 6,
    SLOT_DOWNSAMPLE = 8,
    SLOT_MOTION_BLUR = 10,
};

struct CRenderTargets {
    // Set when creating or validating the targets fails; until PostProcTargetsInit clears it,
    // updates return false at once.
    uint32_t failed = 0;
    uint32_t width = 0, height = 0;
    HGrTexture targets[POSTPROC_TARGETS] = {};
    // The device's reset count at the last check; a different count sends targets of the right
    // size through ValidateTargets again.
    uint32_t resetStamp = 0xFFFFFFFF;
    // Bit t asks for target t: 0x0A asks for targets 1 and 3.
    uint32_t wanted = 0;

    Coord2u GetDims(uint32_t target) const {
        // Targets 1 and 2 are a quarter of the full size each way, rounded down: 1366 x 768 gives
        // 341 x 192.
        const uint32_t shift = target == 1 || target == 2 ? 2 : 0;
        return {width >> shift, height >> shift};
    }
};

// A pass's cached model with the key it was built for. The material bytes and textures are
// compared by address, not by content.
struct CPassSlot {
    const uint8_t* data;
    HGrModel model;
    uint32_t grid;
    HGrTexture textures[2];
};

CRenderTargets s_renderTargets;
// The texture being drawn into; null stands for the screen.
HGrTexture s_activeRenderTarget = nullptr;
HGrGeoset s_quad = nullptr;
HGrGeoset s_grid = nullptr;
CPassSlot s_slots[POSTPROC_SLOTS] = {};

struct CConstants {
    uint32_t bloomAmount, blurParams, distortAFT, motionBlur, levels, saturation, screenDimsInv,
        tintColor, tintColorComp, transferAmount;
};
CConstants s_constants = {};

void SetConstant(uint32_t id, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetShaderConstant(nullptr, id, value);
}

// Passes the reciprocal size of the source, not of the destination: a 320 x 180 source gives
// 0.003125 and about 0.00556. The w component is the pass's own parameter.
void SetDimsConstant(uint32_t id, uint32_t source, float w) {
    const Coord2u dims = s_renderTargets.GetDims(source);
    SetConstant(id, 1.0f / float(dims.x), 1.0f / float(dims.y), 0, w);
}

HGrGeoset MakeQuad() {
    float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Two triangles share the diagonal between corners 1 and 2 and wind the same way; MakeGrid
    // repeats this pattern in each cell.
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, 1, vertices, 6, indices, 0);
}

// Spreads 40 x 40 vertices over the unit square, which gives 39 x 39 cells and 9126 indices. The
// highest index is 1599, so 16 bits suffice. The static arrays keep some 37 KB off the stack.
HGrGeoset MakeGrid() {
    constexpr uint32_t n = POSTPROC_GRID;
    static float vertices[n * n][3];
    static uint16_t indices[(n - 1) * (n - 1) * 6];
    uint32_t at = 0;
    for (uint32_t row = 0; row < n; ++row) {
        for (uint32_t column = 0; column < n; ++column) {
            const uint32_t k = row * n + column;
            vertices[k][0] = float(column) / float(n - 1);
            vertices[k][1] = float(row) / float(n - 1);
            vertices[k][2] = 0;
            // The last row and column only close the cells before them: from the last column, k +
            // 1 would wrap to the next row, and from the last row, k + n would pass the end.
            if (row + 1 == n || column + 1 == n)
                continue;
            const uint16_t cell[6] = {uint16_t(k),     uint16_t(k + 1), uint16_t(k + n),
                                      uint16_t(k + n), uint16_t(k + 1), uint16_t(k + n + 1)};
            memcpy(indices + at, cell, sizeof(cell));
            at += 6;
        }
    }
    return GrGeosetCreate(n * n, 1, vertices, at, indices, 0);
}

// The slot's model for the pass and textures, made or re-materialed when either changed.
HGrModel PostProcPassModel(uint32_t slot, const AmatBuiltinData& pass, uint32_t textureCount,
                           const HGrTexture* textures) {
    ASSERT_TEXT(textureCount, "texCount");
    CPassSlot& s = s_slots[slot];
    // The model is tested first because the key is stored even when GrModelCreate fails; such a
    // slot tries again on the next draw. The second texture counts only for passes that use two.
    if (s.model && s.data == pass.bytes && s.textures[0] == textures[0] &&
        (textureCount < 2 || s.textures[1] == textures[1]))
        return s.model;
    HGrMaterial material = GrMaterialCreateBinary(pass.size, pass.bytes, textureCount, textures, 0,
                                                  nullptr, POSTPROC_MATERIAL_FLAGS);
    // The slot keeps its old model and key here, so a later call with the old pass and textures
    // still finds them.
    if (!material)
        return nullptr;
    if (s.model) {
        // Only the material is replaced; geometry and transforms stay. The composite slot relies
        // on this when it changes between adding bloom, tinting and the like, all on the quad.
        GrModelSetMaterialAll(s.model, material);
    } else {
        const bool grid = slot == SLOT_DISTORTION;
        if (grid && !s_grid)
            s_grid = MakeGrid();
        HGrGeoset geoset = grid ? s_grid : s_quad;
        if (!geoset) {
            HandleRelease(material);
            return nullptr;
        }
        s.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        s.grid = grid;
        if (s.model) {
            // The model takes its transform and view state while all three matrices are identity,
            // and the pops then restore the caller's. This happens once per model, as a change of
            // material leaves them alone.
            for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION}) {
                GrTransformPush(t);
                GrTransformIdentity(t);
            }
            GrModelSetTransform(s.model, 0);
            GrModelSetViewState(s.model);
            for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
                GrTransformPop(t, 1);
        }
    }
    HandleRelease(material);   // the model holds it
    s.data = pass.bytes;
    s.textures[0] = textures[0];
    s.textures[1] = textureCount > 1 ? textures[1] : nullptr;
    return s.model;
}

// The passes draw without the depth buffer; the scene, drawn into a full-size target, with it.
// Every frame draws its targets anew before it reads them.
void SetActive(uint32_t target, bool depth = false) {
    HGrTexture texture = s_renderTargets.targets[target];
    // A target without a texture compares equal to the screen, since both are null. If the target
    // is already active nothing is rebound, so depth takes effect only on a switch.
    if (texture == s_activeRenderTarget)
        return;
    GrDeviceFlush(nullptr);
    if (texture)
        GrDeviceSetFrameTarget(nullptr, texture, depth ? 1 : 0);
    else
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    s_activeRenderTarget = texture;
}

// Without a model the draw is skipped, but the target is still switched and the device flushed, so
// later passes find the same state. The closing flush sends this draw out before the next pass
// sets its constants.
void DrawPass(uint32_t slot, const AmatBuiltinData& pass, uint32_t dest, uint32_t textureCount,
              const HGrTexture* textures) {
    HGrModel model = PostProcPassModel(slot, pass, textureCount, textures);
    SetActive(dest);
    if (model)
        GrDeviceRenderModels(nullptr, 1, &model, GR_RENDER_KEEP_DEPTHS);
    GrDeviceFlush(nullptr);
}

void ReleaseTargets() {
    for (HGrTexture& target : s_renderTargets.targets)
        HandleReleaseAndClear(&target);
}

// Binds every target once; a device that cannot draw into one fails them all. The frame's draws
// so far go out first: the device takes a texture target only between sub-frames, and the check
// runs in the middle of a frame, after whatever the frames under the world view drew.
bool ValidateTargets() {
    (void)GrDeviceFlush(nullptr);
    bool ok = true;
    for (uint32_t t : {3u, 4u, 1u, 2u}) {
        HGrTexture texture = s_renderTargets.targets[t];
        if (!texture)
            continue;
        GrDeviceSetFrameTarget(nullptr, texture, 0);
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
    }
    // The device is put back on the screen directly, leaving s_activeRenderTarget as it was. The
    // two agree only if the screen was active on entry, which PostProcTargetsPrepare asserts.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    return ok;
}

bool PostProcTargetsUpdate() {
    CRenderTargets& s = s_renderTargets;
    if (s.failed)
        return false;
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A zero size stored by a minimised window is never a size the targets were made for.
    if (width == s.width && height == s.height && width && height) {
        // With size and reset count unchanged, the usual frame ends here. After a reset the
        // targets are validated as they are, and only a failure goes on to resize them.
        if (resets == s.resetStamp)
            return true;
        if (ValidateTargets()) {
            s.resetStamp = resets;
            return true;
        }
    }
    // The size is stored even when it is zero, so a window restored to its former size no longer
    // matches and has its targets resized.
    s.width = width;
    s.height = height;
    s.resetStamp = resets;
    // A minimised window: no frame to compose, and nothing wrong with the targets.
    if (!width || !height)
        return false;
    for (uint32_t t : {3u, 4u, 1u, 2u}) {
        if (!(s.wanted & 1u << t))
            continue;
        if (s.targets[t])
            GrTextureResizeRenderTarget(s.targets[t], s.GetDims(t), GR_FORMAT_XRGB_8888);
        else
            s.targets[t] = GrTextureCreateRenderTargetEx(s.GetDims(t), GR_FORMAT_XRGB_8888, false);
    }
    bool ok = true;
    // Each wanted target must exist by now; one that was not asked for may stay null.
    for (uint32_t t = 1; t < POSTPROC_TARGETS; ++t)
        ok &= !(s.wanted & 1u << t) || s.targets[t];
    if (ok && ValidateTargets()) {
        GrDeviceReset(nullptr);
        // The count is read again so that the reset just made does not send the next update back
        // to validation.
        s.resetStamp = GrDeviceGetResetCount(nullptr);
        return true;
    }
    // Failure lasts: the wanted bits go too, so PostProcTargetsInit has to be called with them
    // again.
    s.failed = 1;
    s.width = s.height = 0;
    s.wanted = 0;
    ReleaseTargets();
    return false;
}

}   // namespace

void PostProcTargetsInit(uint32_t wanted) {
    if (!s_quad)
        s_quad = MakeQuad();
    // Wanted bits add up over calls, and clearing the failure gives the device another try.
    s_renderTargets.wanted |= wanted;
    s_renderTargets.failed = 0;
    (void)PostProcTargetsUpdate();
    CConstants& c = s_constants;
    c.bloomAmount = GrMaterialConstantGet("BloomAmount");
    c.blurParams = GrMaterialConstantGet("BlurParams");
    c.distortAFT = GrMaterialConstantGet("DistortAFT");
    c.motionBlur = GrMaterialConstantGet("MotionBlur");
    c.levels = GrMaterialConstantGet("Levels");
    c.saturation = GrMaterialConstantGet("PostProcSaturation");
    c.screenDimsInv = GrMaterialConstantGet("ScreenDimsInv");
    c.tintColor = GrMaterialConstantGet("PostProcTintColor");
    c.tintColorComp = GrMaterialConstantGet("PostProcTintColorComp");
    c.transferAmount = GrMaterialConstantGet("TransferAmount");
}

// Clearing each slot also drops its key. The failed flag is kept, so PostProcTargetsFailed still
// answers after a release.
void PostProcTargetsRelease() {
    for (CPassSlot& slot : s_slots) {
        HandleReleaseAndClear(&slot.model);
        slot = {};
    }
    HandleReleaseAndClear(&s_quad);
    HandleReleaseAndClear(&s_grid);
    ReleaseTargets();
    s_renderTargets.width = s_renderTargets.height = 0;
    s_renderTargets.wanted = 0;
}

bool PostProcTargetsPrepare() {
    ASSERT_TEXT(!s_activeRenderTarget, "!s_activeRenderTarget");
    return PostProcTargetsUpdate();
}

bool PostProcTargetsFailed() {
    return s_renderTargets.failed != 0;
}

HGrTexture PostProcGetRenderTarget(uint32_t index) {
    return index < POSTPROC_TARGETS ? s_renderTargets.targets[index] : nullptr;
}

// Pair this with PostProcEndTarget: the next PostProcTargetsPrepare asserts that the screen is
// active again.
void PostProcBeginTarget(uint32_t target, uint32_t clear, uint32_t colour) {
    SetActive(target, true);
    GrDeviceClear(nullptr, clear, colour);
}

void PostProcRenderModels(uint32_t count, const HGrModel* models) {
    if (count)
        GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceFlush(nullptr);
}

void PostProcEndTarget() {
    SetActive(POSTPROC_TARGET_SCREEN);
}

void PostProcPassCopy(uint32_t source, uint32_t dest) {
    // The screen has no texture to sample, so the device copies the frame. That copy does not
    // scale, hence the equal sizes; the flush first puts pending draws into the frame.
    if (source == POSTPROC_TARGET_SCREEN) {
        const Coord2u from = s_renderTargets.GetDims(source), to = s_renderTargets.GetDims(dest);
        ASSERT_TEXT(from.x == to.x && from.y == to.y,
                    "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        GrDeviceFlush(nullptr);
        (void)GrDeviceCopyFrameToTexture(nullptr, s_renderTargets.targets[dest]);
        return;
    }
    SetDimsConstant(s_constants.screenDimsInv, source, 0);
    DrawPass(SLOT_COPY, g_amatPostProcMaterials[AMAT_POSTPROC_COPY], dest, 1,
             &s_renderTargets.targets[source]);
}

void PostProcPassDownsample(uint32_t source, uint32_t dest) {
    SetDimsConstant(s_constants.screenDimsInv, source, 0);
    DrawPass(SLOT_DOWNSAMPLE, g_amatPostProcMaterials[AMAT_POSTPROC_DOWNSAMPLE], dest, 1,
             &s_renderTargets.targets[source]);
}

void PostProcPassBlur(uint32_t source, uint32_t dest, bool vertical, float scale) {
    SetDimsConstant(s_constants.blurParams, source, scale);
    DrawPass(vertical ? SLOT_BLUR_Y : SLOT_BLUR_X,
             g_amatPostProcMaterials[vertical ? AMAT_POSTPROC_BLUR_Y : AMAT_POSTPROC_BLUR_X], dest,
             1, &s_renderTargets.targets[source]);
}

void PostProcPassMotionBlur(uint32_t source, uint32_t dest, float alpha, float zoom) {
    // Zoom 1 gives 0 and 1; zoom 1.1 gives 0.05 and 0.9, which add up to 0.95, so the span from
    // 0.05 to 0.95 stays centred on 0.5.
    SetConstant(s_constants.motionBlur, (zoom - 1) / 2, 2 - zoom, 0, alpha);
    DrawPass(SLOT_MOTION_BLUR, g_amatPostProcMaterials[AMAT_POSTPROC_MOTION_BLUR], dest, 1,
             &s_renderTargets.targets[source]);
}

void PostProcPassComposite(uint32_t scene, uint32_t bloom, uint32_t dest,
                           const PostProcGrade& grade) {
    // Maps 0 to 0.008 and 1 to 0.988, so amounts from 0 to 1 stay clear of both ends; saturation
    // is treated alike.
    const float amount = grade.bloom * 0.98f + 0.008f;
    SetConstant(s_constants.bloomAmount, amount, amount, amount, amount);
    const float saturation = grade.saturation * 0.98f + 0.008f;
    SetConstant(s_constants.saturation, saturation, saturation, saturation, saturation);
    SetConstant(s_constants.tintColor, grade.tint[0], grade.tint[1], grade.tint[2],
                grade.tintAmount);
    SetConstant(s_constants.tintColorComp, 1 - grade.tint[0], 1 - grade.tint[1], 1 - grade.tint[2],
                grade.tintAmount);
    uint32_t slot = SLOT_COMPOSITE;
    uint32_t pass = AMAT_POSTPROC_BLOOM_ADD;
    // Distortion wins over grading, and grading over the screen blend. With grading on, a tint
    // amount of 0 selects the saturation pass.
    if (grade.distort) {
        SetConstant(s_constants.distortAFT, grade.amplitude, grade.frequency * float(M_PI),
                    grade.time, 0);
        slot = SLOT_DISTORTION;
        pass = AMAT_POSTPROC_DISTORTION;
    } else if (grade.grading) {
        pass = grade.tintAmount > 0 ? AMAT_POSTPROC_TINT : AMAT_POSTPROC_SATURATION;
    } else if (grade.screenBlend) {
        pass = AMAT_POSTPROC_BLOOM_SCREEN;
    }
    const HGrTexture textures[2] = {s_renderTargets.targets[scene], s_renderTargets.targets[bloom]};
    DrawPass(slot, g_amatPostProcMaterials[pass], dest, 2, textures);
}
