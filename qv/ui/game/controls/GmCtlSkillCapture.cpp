// The capture flash: three copies of one star spin and shrink over a skill icon for three seconds,
// fading in over the first tenth and out over the last, and then the flash removes itself. The
// three quads are one geoset in three groups, each turned by its own world transform about the
// frame's centre.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"

namespace {

// Runs a short, self-ending animation as a frame procedure with one heap record per frame. On
// create the record and a single model are made. A content rebuild hands the model to the frame,
// and from then on each render update changes that model's colour and its three transforms in
// place, so the animation asks for no further rebuild. The update adds up elapsed time, and once
// this passes three seconds the frame is destroyed, which in turn frees the record and the model.
constexpr uint32_t CAPTURE_ART = 85012;
constexpr uint32_t CAPTURE_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1);
constexpr uint32_t CAPTURE_TEX_OP = 4;
constexpr uint32_t CAPTURE_LAYER_FLAGS = 410;
constexpr uint32_t CAPTURE_MATERIAL_FLAGS = 992;
constexpr uint32_t CAPTURE_RENDER_GROUP = 6;
constexpr uint32_t CAPTURE_LAYER = 4;
constexpr uint32_t CAPTURE_PARTS = 3;
constexpr float CAPTURE_SECONDS = 3;
constexpr float CAPTURE_FADE_SHARE = 0.1f;   // of the flash's time, at either end
// Works as half the quad's side, since the corners lie at -1 and 1: a 56 x 56 frame gives 44.8, so
// a quad at scale 1 is 89.6 across and reaches past the frame.
constexpr float CAPTURE_SIZE = 0.8f;         // of the frame's mean side
constexpr float PI = std::numbers::pi_v<float>;

struct CaptureVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
// The vertices go to the geoset as raw memory, so the fields must stay in the order position,
// group, one texture coordinate pair, with no padding: 12 + 4 + 8 = 24 bytes.
static_assert(sizeof(CaptureVertex) == 24);

struct CCapture {
    HGrModel model = nullptr;
    float elapsed = 0;
};

HGrModel SkillCaptureBuildModel() {
    // {u0, v0, u1, v1} of each part's texture window.
    static constexpr float s_texture[CAPTURE_PARTS][4] = {
        {-1.f / 128, 3.f / 128, 51.f / 128, 55.f / 128},
        {-1.f / 128, 3.f / 128, 51.f / 128, 55.f / 128},
        {50.f / 128, 48.f / 128, 130.f / 128, 1},
    };
    CaptureVertex vertices[4 * CAPTURE_PARTS];
    uint16_t indices[6 * CAPTURE_PARTS];
    for (uint32_t part = 0; part < CAPTURE_PARTS; ++part) {
        const float* t = s_texture[part];
        // v runs with y: the corners at y = 1 take v1 and those at y = -1 take v0.
        const CaptureVertex corners[4] = {
            {-1, 1, 0, part, t[0], t[3]},
            {1, 1, 0, part, t[2], t[3]},
            {1, -1, 0, part, t[2], t[1]},
            {-1, -1, 0, part, t[0], t[1]},
        };
        std::copy(std::begin(corners), std::end(corners), vertices + 4 * part);
        const uint16_t first = uint16_t(4 * part);
        // Two triangles over the part's own four vertices; part 1 starts at vertex 4 and yields 4,
        // 6, 5 and 4, 7, 6.
        const uint16_t quad[6] = {first, uint16_t(first + 2), uint16_t(first + 1),
                                  first, uint16_t(first + 3), uint16_t(first + 2)};
        std::copy(std::begin(quad), std::end(quad), indices + 6 * part);
    }
    // Group n is bound to model transform n, the same number SkillCaptureSetPart passes on, so the
    // two numberings must change together.
    const uint32_t transforms[CAPTURE_PARTS] = {0, 1, 2};
    HGrGeoset geoset =
        GrGeosetCreateGroups(4 * CAPTURE_PARTS, CAPTURE_VERTEX_FORMAT, vertices, 6 * CAPTURE_PARTS,
                             indices, CAPTURE_PARTS, nullptr, CAPTURE_PARTS, transforms, 0);
    ASSERT(geoset);
    char16_t path[3];
    BuildArchiveFilePath(CAPTURE_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    ASSERT(texture);
    HGrMaterial material = GrMaterialCreate(1, &texture, &CAPTURE_TEX_OP, &CAPTURE_LAYER_FLAGS,
                                            nullptr, nullptr, CAPTURE_MATERIAL_FLAGS, 0);
    ASSERT(material);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    // The model is used after these releases, so they give up just this function's references; the
    // caller owns the returned model handle.
    HandleRelease(material);
    HandleRelease(texture);
    HandleRelease(geoset);
    GrModelSetRenderGroup(model, CAPTURE_RENDER_GROUP);
    GrModelSetColor(model, 0);   // fades in
    return model;
}

// One part's world transform: scaled to the frame's mean side, turned about its centre.
void SkillCaptureSetPart(HGrModel model, uint32_t part, const Vector2& size, float scale,
                         float angle) {
    const float s = CAPTURE_SIZE * (size.x + size.y) / 2 * scale;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, {s, s, s}, {size.x / 2, size.y / 2, 0});
    GrTransformRotate(GR_TRANSFORM_WORLD, angle, {0, 0, -1});
    GrModelSetTransform(model, part);
}

}   // namespace

float SkillCaptureOpacity(float elapsed) {
    const float t = std::min(elapsed / CAPTURE_SECONDS, 1.0f);
    float opacity = 1;
    if (t <= CAPTURE_FADE_SHARE)
        opacity = t / CAPTURE_FADE_SHARE;
    else if (t > 1 - CAPTURE_FADE_SHARE)
        opacity = 1 - (t - (1 - CAPTURE_FADE_SHARE)) / CAPTURE_FADE_SHARE;
    return std::clamp(opacity, 0.0f, 1.0f);
}

// Returns false once the flash has had its time.
static bool SkillCaptureAnimate(FrameId frame, CCapture* capture, float dt) {
    // Time is counted before the size check below, so a flash whose frame has no size yet still
    // ends after three seconds.
    capture->elapsed += dt;
    if (capture->elapsed > CAPTURE_SECONDS)
        return false;
    const float t = std::min(capture->elapsed / CAPTURE_SECONDS, 1.0f);
    const uint32_t byte = uint32_t(std::floor(255 * SkillCaptureOpacity(capture->elapsed)));
    // One byte fills all four channels, so they fade together; opacity 0.5 gives floor(127.5) =
    // 127, or 0x7F7F7F7F.
    GrModelSetColor(capture->model, byte << 24 | byte << 16 | byte << 8 | byte);
    const RectF rect = FrameGetClientRect(frame);
    const Vector2 size = {rect.x1 - rect.x0, rect.y1 - rect.y0};
    if (!(size.x > 0) || !(size.y > 0))
        return true;   // not laid out yet: nothing to turn
    // Parts 0 and 1 shrink from 1 to 0.75 while turning opposite ways, by a half turn and 0.6 of
    // one. Part 2 shrinks from 1.5 to 0.75 over a quarter turn, so all three end at the same size.
    SkillCaptureSetPart(capture->model, 0, size, 1 - 0.25f * t, PI * t);
    SkillCaptureSetPart(capture->model, 1, size, 1 - 0.25f * t, -0.6f * PI * t);
    SkillCaptureSetPart(capture->model, 2, size, 1.5f * (0.5f * (1 - t) + 0.5f), 0.5f * PI * t);
    return true;
}

uint32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* capture = static_cast<CCapture*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            capture = new CCapture;
            *hdr->param = capture;
            capture->model = SkillCaptureBuildModel();
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            FrameMsgRegister(hdr->frameId, FRAME_MSG_RENDER_UPDATE);
            return 0;
        case FRAME_MSG_DESTROY:
            if (capture) {
                HandleRelease(capture->model);
                delete capture;
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_CONTENT_REBUILD:
            FrameContentAddModels(hdr->frameId, 1, &capture->model, CAPTURE_LAYER);
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            // Destroying the frame leads to the destroy case, which frees the record, so nothing
            // may use capture after that call.
            if (!SkillCaptureAnimate(hdr->frameId, capture,
                                     static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed))
                FrameDestroy(hdr->frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
