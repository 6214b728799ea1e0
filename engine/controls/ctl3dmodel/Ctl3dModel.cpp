// engine/controls/ctl3dmodel/Ctl3dModel.cpp: the 3D model view. It owns its model, its light and
// the light's zone (released when replaced and with the control) and the renderer models of the
// last update, kept between draws so that drawing allocates nothing once the array has grown.
// Drawing changes the renderer's transform stacks, fog state and light switch and restores them
// before it returns; between draws the light is off.
#include "engine/controls/ctl3dmodel/Ctl3dModel.h"

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlLayout.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/Model.h"

// Negative z points up here, so a model that stands upright extends toward smaller z.
static constexpr Vector3 CTL3DMODEL_UP = {0, 0, -1};
static constexpr float CTL3DMODEL_FOV = 0.5235988f;   // 30 degrees
static constexpr float CTL3DMODEL_FAR = 1000.0f;
static constexpr uint32_t CTL3DMODEL_PERSPECTIVE = 0;
static constexpr uint32_t CTL3DMODEL_CREATE_OPTIONS = 0x32;
static constexpr uint32_t CTL3DMODEL_MODELS_STEP = 64;

namespace {
// Control messages only store state: the eye, target, light and model wait in the fields until a
// draw message reads them. A light and a model must both be set before the first draw, in either
// order, because Draw asserts on each.
class CCtl3dModel : public CCtlInstance {
public:
    void Create(const FrameMsgHdr* hdr, void* createParam) override {
        (void)createParam;
        m_frame = hdr->frameId;
        m_layout.SetFrame(m_frame);
        OnLayout(&m_layout);
    }
    // Runs whatever was set before, so the light, zone and model may still be null here. The
    // fields are cleared after release so that no stale handle stays behind.
    void Destroy(const FrameMsgHdr* hdr) override {
        (void)hdr;
        HandleReleaseSafe(m_light);
        HandleReleaseSafe(m_zone);
        HandleReleaseSafe(m_model);
        m_light = m_zone = m_model = nullptr;
        EmptyModels();
    }
    bool FrameMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) override;
    bool CtlMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) override;

protected:
    // Run once after creation; the model view's layout stays without nodes.
    virtual void OnLayout(Ui::CLayout* layout) { (void)layout; }

private:
    // Each entry is a handle this class must release exactly once. Lowering the count to 0 right
    // after the loop means a second call finds nothing to release.
    void EmptyModels() {
        for (HGrModel model : m_models)
            HandleRelease(model);
        m_models.SetCountLower(0);
    }
    void Draw(float elapsed);
    void SetLight(const Ctl3dModelLight* light);
    void SetModel(const char16_t* fileName);

    FrameId m_frame = 0;
    Ui::CLayout m_layout;
    // Eye and target both start at the origin; the look-at needs two different points, so at least
    // one must be set before a draw.
    Vector3 m_eye = {0, 0, 0};
    Vector3 m_target = {0, 0, 0};
    // The light and its zone are created and released together: both are set or both are null.
    HGrLight m_light = nullptr;
    HGrLightZone m_zone = nullptr;
    HModel m_model = nullptr;
    TArray<HGrModel> m_models{CTL3DMODEL_MODELS_STEP};
};
}   // namespace

// Needs a model and a light that is not zero in both intensities. The two pushes at the start are
// matched by one pop on each stack at the end, so an early return added between them would leave
// the stacks unbalanced.
void CCtl3dModel::Draw(float elapsed) {
    ASSERT_TEXT(m_model, "m_model");
    ASSERT_TEXT(m_light, "m_light");
    // The handles from the last update, or from SetModel, are released before the array is filled
    // again; otherwise their references would be lost.
    EmptyModels();
    ModelUpdate(m_model, elapsed, &m_models, 0);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, CTL3DMODEL_UP);
    FrameSetView3d(m_frame, CTL3DMODEL_FOV, CTL3DMODEL_FAR, CTL3DMODEL_PERSPECTIVE);
    GrModelArraySetViewState(m_models.Count(), m_models.Ptr());
    // The array was just refilled, so the view state and the zone are given to the models on every
    // draw, not once when the light changes.
    GrModelArraySetLightZone(m_models.Count(), m_models.Ptr(), m_zone);

    // Only depth: the model stands over what the interface drew so far.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrLightEnable(m_light);
    // The zeros for fog and haze below hold only until the matching pop, which brings back the
    // caller's values.
    GrDevicePushFogState(nullptr);
    GrDeviceSetFog(nullptr, 0, 0.0f, 0.0f);
    GrDeviceSetHazeRange(nullptr, 0.0f, 0.0f);
    GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopFogState(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void CCtl3dModel::SetLight(const Ctl3dModelLight* light) {
    HandleReleaseSafe(m_light);
    HandleReleaseSafe(m_zone);
    m_light = m_zone = nullptr;
    // Only both zeros mean no light: intensity 0 with intensity2 0.6 still creates one. Returning
    // here leaves both handles null, the state Draw asserts against.
    if (light->intensity == 0 && light->intensity2 == 0)
        return;
    // The zone comes first because the light is created inside it.
    m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT);
    m_light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, light->color, light->intensity);
    const float direction[3] = {light->direction.x, light->direction.y, light->direction.z};
    GrLightSetDirection(m_light, direction, 0);
    GrLightSetColor2(m_light, light->color2, light->intensity2);
    GrLightDisable(m_light);
}

// Replaces the model and fills the array once with no time elapsed, so that the first renderer
// model exists and can take its transform. The array keeps these handles until the next draw
// empties it.
void CCtl3dModel::SetModel(const char16_t* fileName) {
    HandleReleaseSafe(m_model);
    m_model = ModelCreate(fileName, {0, 0, 0}, CTL3DMODEL_CREATE_OPTIONS, nullptr);
    // Whatever world transform the caller had is overwritten, not pushed, and stays identity
    // afterwards. A translation of 5, 5, 5 set before the call therefore does not move the model.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    EmptyModels();
    ModelUpdate(m_model, 0, &m_models, 0);
    ASSERT_TEXT(m_models.Count() > 0, "index < m_count");
    GrModelSetTransform(m_models[0], 0);
}

// False leaves the message to the caller's further handling; true means the result is already set.
bool CCtl3dModel::FrameMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    switch (hdr->msgId) {
        case FRAME_MSG_CACHE_VIEWPORT:
            Draw(static_cast<const FrameCacheDrawParams*>(payload)->elapsed);
            return false;
        case FRAME_MSG_LAYOUT: {
            // A copy, because the payload is const and Arrange takes a writable pointer.
            RectF rect = static_cast<const FrameMsgLayout*>(payload)->frameRect;
            m_layout.Arrange(&rect);
            return false;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            *result = FrameMsgCallBase(hdr, payload, out);
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 max = {query->availW, query->availH};
            Vector2 size;
            m_layout.Measure(&size, &max);
            // The base has answered first, and a measured 0, 0 leaves that answer alone. With no
            // nodes in the layout, a size of 12, 34 stays 12, 34; one nonzero side is enough to
            // replace both.
            if (size.x != 0 || size.y != 0)
                *query->size = size;
            return true;
        }
        default:
            return false;
    }
}

// The result is set to 0 before the switch, so it is 0 even for ids that return false.
bool CCtl3dModel::CtlMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    (void)out;
    *result = 0;
    switch (hdr->msgId) {
        case CTL3DMODEL_MSG_SET_EYE:
            m_eye = *static_cast<const Vector3*>(payload);
            return true;
        case CTL3DMODEL_MSG_SET_LIGHT:
            SetLight(static_cast<const Ctl3dModelLight*>(payload));
            return true;
        case CTL3DMODEL_MSG_RESERVED:
            return true;
        case CTL3DMODEL_MSG_SET_MODEL:
            SetModel(static_cast<const char16_t*>(payload));
            return true;
        case CTL3DMODEL_MSG_PLAY_SEQ: {
            const auto* seq = static_cast<const Ctl3dModelSeq*>(payload);
            ModelSeqPlay(m_model, seq->sequenceId, seq->flags);
            return true;
        }
        case CTL3DMODEL_MSG_SET_TARGET:
            m_target = *static_cast<const Vector3*>(payload);
            return true;
        default:
            return false;
    }
}

uint32_t Ctl3dModelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CtlInstanceProc<CCtl3dModel>(hdr, payload, out);
}

void Ctl3dModelSetEye(FrameId frameId, const Vector3* eye) {
    // The copy gives the send a writable pointer; the handler stores the value, not the address.
    Vector3 copy = *eye;
    FrameMsgSend(frameId, CTL3DMODEL_MSG_SET_EYE, &copy, nullptr);
}

void Ctl3dModelSetLight(FrameId frameId, const Vector3* direction, const uint8_t color[3],
                        float intensity, const uint8_t color2[3], float intensity2) {
    // The struct is filled by position and its order differs from the parameters: color2 and
    // intensity2 come first. Red 200 at 1.0 with blue 255 at 0 becomes {0, 0, 255}, 0, direction,
    // {200, 0, 0}, 1.0.
    Ctl3dModelLight light = {{color2[0], color2[1], color2[2]},
                             intensity2,
                             *direction,
                             {color[0], color[1], color[2]},
                             intensity};
    FrameMsgSend(frameId, CTL3DMODEL_MSG_SET_LIGHT, &light, nullptr);
}

void Ctl3dModelSetModel(FrameId frameId, const char16_t* fileName) {
    FrameMsgSend(frameId, CTL3DMODEL_MSG_SET_MODEL, const_cast<char16_t*>(fileName), nullptr);
}

void Ctl3dModelPlaySeq(FrameId frameId, uint32_t sequenceId, uint32_t flags) {
    // The flags come first in the struct, the reverse of the parameter order; both are uint32_t,
    // so a swap would compile silently.
    Ctl3dModelSeq seq = {flags, sequenceId};
    FrameMsgSend(frameId, CTL3DMODEL_MSG_PLAY_SEQ, &seq, nullptr);
}
