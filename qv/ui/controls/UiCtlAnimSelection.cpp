// The animated selection ring: a band around its frame whose highlight runs round it. Two strips
// share one ring texture: one shows its lower half as it lies, the other its upper half shifted
// along the band by the turning angle.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Draws a ring around the frame and keeps its highlight moving. OnCreate builds a model of two
// strips over a unit square and starts a timer; on each tick OnTimer advances the angle,
// invalidates the frame's content and sets the timer again. OnBuildLayers then stretches the model
// over the client rectangle and shifts one strip's texture by the angle. The instance holds the
// model handle from OnCreate until OnDestroy releases it.
constexpr uint32_t TIMER_ANIMATE = 1;
constexpr float ANIMATE_SECONDS = 0.01666f;
constexpr uint32_t RING_LAYER = 9;
constexpr uint32_t RING_TEX_OP = 4;
constexpr uint32_t RING_LAYER_FLAGS = 0x31a;
constexpr uint32_t RING_MATERIAL_FLAGS = 992;
constexpr uint32_t RING_FVF = 0x1 | GR_FVF_TEXCOORDS(1);
constexpr uint32_t RING_TEXTURE_FLAGS = GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIP_LEVELS;

// The ring's state: angle 0..1 of a turn, speed in turns per second.
struct UiCtlAnimSelection {
    float angle;
    float speed;
    HGrModel model;
};

struct CRingVertex {
    float x, y, z, u, v;
};

// One strip of four segments around the unit square, its band `thickness` wide, the texture's
// u running once round it and v across it from v0 (outside) to v1 (inside).
HGrGeoset RingStripCreate(float thickness, float v0, float v1) {
    const float t = thickness;
    // The fifth corner repeats the first so that it can carry u = 1 instead of 0. If the last side
    // ended on the first pair, its texture would run backwards from 0.75 to 0.
    const float outer[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const float inner[5][2] = {{t, t}, {1 - t, t}, {1 - t, 1 - t}, {t, 1 - t}, {t, t}};
    CRingVertex vertices[10];
    for (uint32_t i = 0; i < 5; ++i) {
        const float u = float(i) * 0.25f;
        vertices[2 * i] = {outer[i][0], outer[i][1], 0, u, v0};
        vertices[2 * i + 1] = {inner[i][0], inner[i][1], 0, u, v1};
    }
    uint16_t indices[24];
    for (uint16_t segment = 0; segment < 4; ++segment) {
        const uint16_t a = uint16_t(2 * segment);
        // Vertices alternate outer and inner, so a side joins the pair at a to the pair at a + 2.
        // Segment 3 has a = 6 and gives the triangles 6, 8, 9 and 6, 9, 7.
        const uint16_t quad[6] = {a, uint16_t(a + 2), uint16_t(a + 3),
                                  a, uint16_t(a + 3), uint16_t(a + 1)};
        for (uint32_t k = 0; k < 6; ++k)
            indices[segment * 6 + k] = quad[k];
    }
    HGrGeoset geoset = GrGeosetCreate(10, RING_FVF, vertices, 24, indices, 0);
    ASSERT(geoset);
    return geoset;
}

// The strips need separate materials because just the second has a texture transform, the one at
// index 0 that OnBuildLayers sets. A null texture or material is tolerated here, while a null
// model asserts. The local strip and material handles are released once the model is made, which
// leaves the caller one handle to release.
HGrModel RingModelCreate(float thickness) {
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(UI_ART_SELECTION_RING).path, RING_TEXTURE_FLAGS);
    const uint32_t op = RING_TEX_OP;
    const uint32_t flags[2] = {RING_LAYER_FLAGS, RING_LAYER_FLAGS | GR_TEXFLAG_TRANSFORM};
    const int32_t transform = 0;
    HGrMaterial materials[2] = {
        GrMaterialCreate(1, &texture, &op, &flags[0], nullptr, nullptr, RING_MATERIAL_FLAGS, 0),
        GrMaterialCreate(1, &texture, &op, &flags[1], nullptr, &transform, RING_MATERIAL_FLAGS, 0)};
    if (texture)
        HandleRelease(texture);
    HGrGeoset strips[2] = {RingStripCreate(thickness, 0.5f, 1.0f),
                           RingStripCreate(thickness, 0.0f, 0.5f)};
    HGrModel model = GrModelCreate(2, strips, materials, nullptr, nullptr);
    ASSERT(model);
    for (uint32_t i = 0; i < 2; ++i) {
        HandleRelease(strips[i]);
        if (materials[i])
            HandleRelease(materials[i]);
    }
    return model;
}

class CUiAnimSelection : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // 0.2 turns per second is a full round in 5 seconds, 0.5 one in 2 seconds. The thickness
        // is a fraction of the unit square, so the band grows with the frame: at a width of 77 its
        // left and right sides are 4 or 10 wide.
        const bool slow = FrameTestStyles(ThisFrame(), UI_ANIMSELECTION_STYLE_SLOW);
        m_selection.speed = slow ? 0.2f : 0.5f;
        m_selection.model = RingModelCreate(slow ? 4.0f / 77 : 10.0f / 77);
        FrameSetTimer(ThisFrame(), TIMER_ANIMATE, ANIMATE_SECONDS);
    }
    void OnDestroy() override {
        FrameKillTimer(ThisFrame(), TIMER_ANIMATE);
        if (m_selection.model)
            HandleRelease(m_selection.model);
        m_selection.model = nullptr;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code != TIMER_ANIMATE)
            return;
        m_selection.angle =
            UiCtlAnimSelectionAdvance(m_selection.angle, m_selection.speed, timer->elapsed);
        FrameContentInvalidate(ThisFrame());
        FrameSetTimer(ThisFrame(), TIMER_ANIMATE, ANIMATE_SECONDS);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & (1u << RING_LAYER)) || !m_selection.model)
            return;
        const RectF& rect = params->clientRect;
        // The model is given the world transform before the pop puts the former one back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {rect.x0, rect.y0, 0});
        GrTransformScale(GR_TRANSFORM_WORLD, {rect.x1 - rect.x0, rect.y1 - rect.y0, 1});
        GrModelSetTransform(m_selection.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // The shift is negative so that a growing angle moves the highlight towards larger u. At
        // angle 0.25 the corner with u = 0.25 samples the texture at 0.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {-m_selection.angle, 0, 0});
        GrModelSetTextureTransform(m_selection.model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
        FrameContentAddModels(ThisFrame(), 1, &m_selection.model, RING_LAYER);
    }

private:
    UiCtlAnimSelection m_selection = {};
};

}   // namespace

float UiCtlAnimSelectionAdvance(float angle, float speed, float elapsed) {
    const float turned = std::fmod(angle + speed * elapsed, 1.0f);
    // fmod keeps the sign; a negative turn wraps from the top. Rounding can land on 1 itself.
    const float wrapped = turned < 0 ? turned + 1.0f : turned;
    return wrapped < 1.0f ? wrapped : 0.0f;
}

// The class query gets its base procedure here and still goes on to the instance code.
uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiAnimSelection>(hdr, payload, out);
}
