// engine/controls/CtlSlider.cpp: the slider. Its value is a fraction of the travel from 0 to 1;
// the whole value is round(fraction * steps) + min, and the knob is drawn at the whole value. A
// range without steps (min = max) keeps the fraction at 0: every step would be a division by zero.
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/event/Event.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"

// Turns drags, presses on the track and arrow keys into a fraction, moves the knob's model to
// match and tells the parent when the whole value changes. Those inputs and the set-value message
// meet in SetFraction, which limits the fraction, moves or invalidates the knob and decides
// whether to notify. A press on the knob starts a drag; one elsewhere sets a target that the timer
// approaches step by step. Knob size and travel are stored by the content update, and until it has
// run FromPoint answers 0.
static constexpr CtlSliderMetrics CTL_SLIDER_METRICS = {4.0f, 16.0f, 8.0f};
static constexpr uint32_t CTL_SLIDER_TIMER = 0;
static constexpr float CTL_SLIDER_STEP_DELAY = 0.25f;
static constexpr uint32_t CTL_SLIDER_LAYER_TRACK = 4;
static constexpr uint32_t CTL_SLIDER_LAYER_KNOB = 5;
static constexpr uint32_t CTL_SLIDER_MASK_TRACK = 1u << CTL_SLIDER_LAYER_TRACK;
static constexpr uint32_t CTL_SLIDER_MASK_KNOB = 1u << CTL_SLIDER_LAYER_KNOB;
static constexpr uint32_t CTL_SLIDER_KIND_TRACK = 1;
static constexpr uint32_t CTL_SLIDER_KIND_KNOB = 2;
static constexpr uint32_t CTL_SLIDER_FLAG_DRAGGING = 0x1;

namespace {
struct CCtlSlider {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    uint32_t flags = 0;
    float grab = 0;   // from the knob's centre to the press, along the axis
    FrameId m_frame = 0;
    CtlSliderRange m_range = {0, 0};
    // The fraction, from 0 to 1. During a drag it may lie between whole steps; the release rounds
    // it to one.
    float value = 0;
    // The fraction under the pointer while the track is held; StepToTarget moves towards it.
    float target = 0;
    float knobWidth = 0;
    float knobHeight = 0;
    float travelX = 0;
    float travelY = 0;
    HGrModel knob = nullptr;   // our own reference to the knob's content model

    bool Vertical() const { return FrameTestStyles(m_frame, CTL_SLIDER_STYLE_VERTICAL) != 0; }
    // In 64 bits, because the distance between two int32 limits can exceed an int32. Code that
    // divides by this has to rule out 0 first.
    int64_t Steps() const { return int64_t(m_range.max) - m_range.min; }
    // With a range of 10 to 20, a fraction of 0.34 is round(3.4) + 10 = 13.
    int32_t Value() const {
        int64_t steps = Steps();
        return steps > 0 ? int32_t(std::lround(value * float(steps)) + m_range.min) : m_range.min;
    }
    float Coord(const FrameMouseMsg* msg) const { return Vertical() ? msg->y : msg->x; }
    float FromPoint(float coord) const;
    void SetFraction(float fraction, bool notify);
    void MoveKnob() const;
    bool StepToTarget();
};
}   // namespace

// Puts the knob's centre at the coordinate, hence the half knob taken off. On a slider 100 long
// with a knob of 8 the travel is 92, and 50 gives (50 - 4) / 92 = 0.5. The negated test also
// catches a slider shorter than its knob, where the travel is negative.
float CCtlSlider::FromPoint(float coord) const {
    float knob = Vertical() ? knobHeight : knobWidth;
    float travel = Vertical() ? travelY : travelX;
    if (!(travel > 0))
        return 0;
    return std::clamp((coord - knob * 0.5f) / travel, 0.0f, 1.0f);
}

void CCtlSlider::SetFraction(float fraction, bool notify) {
    fraction = Steps() > 0 ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    if (fraction == value)
        return;
    // Taken before the fraction changes, so that only a change of the whole value is reported.
    // With 10 steps, going from 0.31 to 0.34 stores the new fraction but stays at 3 and sends
    // nothing.
    int32_t old = Value();
    value = fraction;
    // An existing model only needs a new transform; without one the knob layer is invalidated, and
    // the rebuild places the knob.
    if (knob)
        MoveKnob();
    else
        FrameContentInvalidateLayers(m_frame, CTL_SLIDER_MASK_KNOB);
    if (notify && Value() != old)
        FrameMsgNotify(m_frame, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(Value()), 0);
}

// The knob snaps to whole values.
void CCtlSlider::MoveKnob() const {
    int64_t steps = Steps();
    float along = 0;
    if (steps > 0) {
        float p = float(std::lround(value * float(steps)));
        along = p * (Vertical() ? travelY : travelX) / float(steps);
    }
    // Starts from identity so that whatever world transform is current does not add to the knob's,
    // and the pop restores it. The model is built at 0 along the axis, so the offset is its full
    // position: a fraction of 0.34 with 10 steps and a travel of 100 gives 30.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         Vertical() ? Vector3{0, along, 0} : Vector3{along, 0, 0});
    GrModelSetTransform(knob, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Moves one step only if that brings the value strictly nearer the target, which keeps it from
// swinging back and forth around it. With 10 steps, a value of 0.5 and a target of 0.64, the first
// call goes to 0.6; the next would reach 0.7, which is farther off, so it returns false and the
// repeat ends.
bool CCtlSlider::StepToTarget() {
    int64_t steps = Steps();
    if (steps <= 0)
        return false;
    float d = 1.0f / float(steps);
    float candidate = value < target ? value + d : value - d;
    if (!(std::fabs(candidate - target) < std::fabs(value - target)))
        return false;
    SetFraction(candidate, true);
    return true;
}

static CCtlSlider* CtlSliderGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlSlider>(hdr);
}

static CtlSliderMetrics CtlSliderAskMetrics(FrameId frameId) {
    CtlSliderMetrics metrics = {};
    FrameMsgSend(frameId, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

static void CtlSliderContentUpdate(CCtlSlider* slider, const FrameContentLayersParams* params) {
    CtlSliderMetrics metrics = CtlSliderAskMetrics(slider->m_frame);
    float w = params->clientSize.x, h = params->clientSize.y;
    // Stored whichever layers are being rebuilt, because presses, drags and MoveKnob work from
    // these sizes.
    slider->knobWidth = metrics.knobWidth;
    slider->knobHeight = metrics.knobHeight;
    slider->travelX = w - metrics.knobWidth;
    slider->travelY = h - metrics.knobHeight;
    bool vertical = slider->Vertical();
    float cx = w * 0.5f, cy = h * 0.5f;
    if (params->layers & CTL_SLIDER_MASK_KNOB) {
        if (slider->knob)
            HandleRelease(slider->knob);
        // Cleared after the release, so that a build that gives back no model does not leave the
        // old handle to be used or released again.
        slider->knob = nullptr;
        RectF rect = vertical ? RectF{cx - metrics.knobWidth / 2, 0, cx + metrics.knobWidth / 2,
                                      metrics.knobHeight}
                              : RectF{0, cy - metrics.knobHeight / 2, metrics.knobWidth,
                                      cy + metrics.knobHeight / 2};
        FrameContentBuild(slider->m_frame, CTL_SLIDER_KIND_KNOB, 0, &rect, CTL_SLIDER_LAYER_KNOB,
                          &slider->knob);
        // The new model sits at 0 along the axis until it is moved to the current value.
        if (slider->knob)
            slider->MoveKnob();
    }
    if (params->layers & CTL_SLIDER_MASK_TRACK) {
        float t = metrics.trackThickness;
        RectF rect =
            vertical ? RectF{cx - t / 2, 0, cx + t / 2, h} : RectF{0, cy - t / 2, w, cy + t / 2};
        FrameContentBuild(slider->m_frame, CTL_SLIDER_KIND_TRACK, 0, &rect, CTL_SLIDER_LAYER_TRACK,
                          nullptr);
    }
}

static void CtlSliderContentBuild(FrameId frameId, const FrameContentBuildParams* params) {
    uint32_t color = 0xffc8c8c8;
    // A disabled slider's knob takes the same colour as its track.
    if (params->kind == CTL_SLIDER_KIND_KNOB && FrameIsEnabled(frameId))
        color = 0xff808080;
    CtlContentAddSolid(frameId, params->rect, color, params->layer, params->out);
}

static void CtlSliderPress(CCtlSlider* slider, const FrameMouseMsg* msg) {
    FrameMsgNotify(slider->m_frame, CTL_SLIDER_NOTIFY_PRESSED, 0, 0);
    bool vertical = slider->Vertical();
    float v = slider->value * (vertical ? slider->travelY : slider->travelX);
    RectF knob = vertical ? RectF{0, v, slider->knobWidth, v + slider->knobHeight}
                          : RectF{v, 0, v + slider->knobWidth, slider->knobHeight};
    if (msg->x >= knob.x0 && msg->x < knob.x1 && msg->y >= knob.y0 && msg->y < knob.y1) {
        float coord = slider->Coord(msg);
        // Remembers how far from the knob's centre the press fell, so the knob does not jump to
        // the pointer. With a travel of 92, a knob of 8 and a value of 0.5, the centre is at 50; a
        // press at 52 gives a grab of 2, and FromPoint(50) is 0.5 again.
        slider->grab = coord - (v + (vertical ? slider->knobHeight : slider->knobWidth) * 0.5f);
        slider->SetFraction(slider->FromPoint(coord - slider->grab), true);
        slider->flags |= CTL_SLIDER_FLAG_DRAGGING;
        return;
    }
    slider->target = slider->FromPoint(slider->Coord(msg));
    // The first step is immediate. The timer is set only if that step was taken, so a press within
    // reach of the current value starts no repeat.
    if (slider->StepToTarget())
        FrameSetTimer(slider->m_frame, CTL_SLIDER_TIMER, CTL_SLIDER_STEP_DELAY);
}

static void CtlSliderRelease(CCtlSlider* slider, const FrameMouseMsg* msg) {
    if (slider->flags & CTL_SLIDER_FLAG_DRAGGING) {
        slider->SetFraction(slider->FromPoint(slider->Coord(msg) - slider->grab), true);
        int64_t steps = slider->Steps();
        // Rounds the fraction to a whole step, for example 0.34 to 0.3 with 10 steps, so that
        // later key and timer steps start from a whole value. The whole value stays the same, so
        // there is nothing to notify.
        if (steps > 0)
            slider->SetFraction(float(std::lround(slider->value * float(steps))) / float(steps),
                                false);
        slider->flags &= ~CTL_SLIDER_FLAG_DRAGGING;
    } else {
        FrameKillTimer(slider->m_frame, CTL_SLIDER_TIMER);
    }
    // Sent last, after a final change has been stored and notified, so the value it carries is the
    // settled one.
    FrameMsgNotify(slider->m_frame, CTL_SLIDER_NOTIFY_RELEASED, uintptr_t(slider->Value()), 0);
}

static bool CtlSliderKey(CCtlSlider* slider, uint32_t token) {
    int64_t steps = slider->Steps();
    // Without steps the key is not used and goes on to the base. With steps it counts as used even
    // at either end, where SetFraction's limit leaves the value alone.
    if (steps <= 0)
        return false;
    float d = 1.0f / float(steps);
    switch (token) {
        case KEY_DOWN:
        case KEY_RIGHT:
            slider->SetFraction(slider->value + d, true);
            return true;
        case KEY_LEFT:
        case KEY_UP:
            slider->SetFraction(slider->value - d, true);
            return true;
        default:
            return false;
    }
}

static void CtlSliderSetRange(CCtlSlider* slider, const CtlSliderRange* range) {
    if (!ASSERT_CHECK_TEXT(range->max >= range->min, "range.max >= range.min"))
        return;
    slider->m_range = *range;
    // Otherwise the fraction is kept and not the whole value: 5 in a range of 0 to 10 becomes 50
    // in 0 to 100, without a notification. A caller that wants a certain value has to set it after
    // the range.
    if (slider->Steps() <= 0)
        slider->value = 0;
    FrameContentInvalidateLayers(slider->m_frame, CTL_SLIDER_MASK_KNOB);
    // The ideal length depends on the number of steps.
    FrameInvalidateSize(slider->m_frame);
}

static uint32_t CtlSliderCtlMsg(CCtlSlider* slider, uint32_t msgId, void* payload, void* out) {
    switch (msgId) {
        case CTL_SLIDER_MSG_SET_RANGE:
            CtlSliderSetRange(slider, static_cast<const CtlSliderRange*>(payload));
            return 1;
        case CTL_SLIDER_MSG_SET_VALUE: {
            int32_t value = int32_t(FrameMsgValue(payload));
            // A value outside the range is dropped, not limited, and the message still counts as
            // handled. A valid one is set without notifying the parent.
            if (!ASSERT_CHECK_TEXT(value >= slider->m_range.min, "value >= m_range.min") ||
                !ASSERT_CHECK_TEXT(value <= slider->m_range.max, "value <= m_range.max"))
                return 1;
            int64_t steps = slider->Steps();
            slider->SetFraction(
                steps > 0 ? float(int64_t(value) - slider->m_range.min) / float(steps) : 0.0f,
                false);
            return 1;
        }
        case CTL_SLIDER_MSG_GET_VALUE:
            ASSERT_TEXT(out, "value");
            *static_cast<int32_t*>(out) = slider->Value();
            return 1;
        case CTL_SLIDER_MSG_METRICS: {
            auto* metrics = static_cast<CtlSliderMetrics*>(out);
            ASSERT(metrics);
            // Fills in only what is still 0, so a size already set when the message arrives is
            // kept.
            if (!metrics->trackThickness)
                metrics->trackThickness = CTL_SLIDER_METRICS.trackThickness;
            if (!metrics->knobHeight)
                metrics->knobHeight = CTL_SLIDER_METRICS.knobHeight;
            if (!metrics->knobWidth)
                metrics->knobWidth = CTL_SLIDER_METRICS.knobWidth;
            return 1;
        }
        default:
            return 0;
    }
}

void CCtlSlider::Create(const FrameMsgHdr* hdr, void* createParam) {
    // Must come first, since setting the range invalidates the frame through m_frame. Without a
    // create parameter the range stays 0 to 0 and the slider cannot move.
    m_frame = hdr->frameId;
    if (const auto* range = static_cast<const CtlSliderRange*>(createParam))
        CtlSliderSetRange(this, range);
}

void CCtlSlider::Destroy() {
    if (knob)
        HandleRelease(knob);
}

uint32_t CtlSliderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlSlider>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind == CTL_SLIDER_KIND_TRACK || params->kind == CTL_SLIDER_KIND_KNOB) {
                CtlSliderContentBuild(hdr->frameId, params);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD:
            CtlSliderContentUpdate(CtlSliderGet(hdr),
                                   static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_KEY_DOWN:
            if (CtlSliderKey(CtlSliderGet(hdr), static_cast<const FrameMsgKey*>(payload)->token))
                return 1;
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0)
                CtlSliderPress(CtlSliderGet(hdr), static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            CCtlSlider* slider = CtlSliderGet(hdr);
            const auto* msg = static_cast<const FrameMouseMsg*>(payload);
            // A drag sets the value directly, whereas holding the track only shifts the target for
            // the timer's next step.
            if (slider->flags & CTL_SLIDER_FLAG_DRAGGING)
                slider->SetFraction(slider->FromPoint(slider->Coord(msg) - slider->grab), true);
            else if (msg->buttonState & 1)
                slider->target = slider->FromPoint(slider->Coord(msg));
            break;
        }
        case FRAME_MSG_MOUSE_UP:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0)
                CtlSliderRelease(CtlSliderGet(hdr), static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            CCtlSlider* slider = CtlSliderGet(hdr);
            CtlSliderMetrics metrics = CtlSliderAskMetrics(hdr->frameId);
            bool vertical = slider->Vertical();
            float thickness =
                std::max(metrics.trackThickness, vertical ? metrics.knobWidth : metrics.knobHeight);
            // Half a thickness for each step: 10 steps at a thickness of 16 ask for a length of
            // 80.
            float length = float(slider->Steps()) * thickness * 0.5f;
            *static_cast<const FrameMsgIdealSize*>(payload)->size =
                vertical ? Vector2{thickness, length} : Vector2{length, thickness};
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateSize(hdr->frameId);
            break;
        case FRAME_MSG_TIMER: {
            CCtlSlider* slider = CtlSliderGet(hdr);
            int64_t steps = slider->Steps();
            // The step is taken inside the condition, after the timer code has matched. The timer
            // is set again only if the value moved, and the period of 1 / steps seconds makes the
            // full travel take about a second for any range.
            if (static_cast<const FrameMsgTimer*>(payload)->code == CTL_SLIDER_TIMER &&
                slider->StepToTarget() && steps > 0)
                FrameSetTimer(hdr->frameId, CTL_SLIDER_TIMER, 1.0f / float(steps));
            break;
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX) {
                if (uint32_t result = CtlSliderCtlMsg(CtlSliderGet(hdr), hdr->msgId, payload, out))
                    return result;
            }
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
