// The body scale page: a slider of the character's height (-8..7) standing beside the character in
// the pregame scene, from the top of the smallest to the top of the largest body. The pregame
// reports those two heights on screen; while it has no character the slider fades out.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/pregame/UiPregame.h"

namespace {

// Runs a page frame with three children: a label, a vertical slider and a marker. The page writes
// the slider's notifications into the creation context, whose broadcast makes it show the value
// again. On render updates Step asks the pregame frame for the two tops and calls Layout once they
// have moved enough or cannot be used. The slider's own proc builds its knob as a textured band
// and hands the page a second handle, through which the page sways the texture. The page owns that
// handle and its record, and borrows the context.
enum : uint32_t {
    CR_BODY_LABEL = 0,
    CR_BODY_SLIDER = 1,
    CR_BODY_MARKER = 2,
};
// The limits of a signed 4-bit number, which is the field that Height decodes.
constexpr int32_t CR_HEIGHT_MIN = -8, CR_HEIGHT_MAX = 7;
// The content kind of the slider's knob.
constexpr uint32_t CR_BODY_SLIDER_KNOB = 2;
constexpr uint32_t CR_BODY_TEXT_LABEL = 418;
constexpr uint32_t CR_BODY_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t CR_BODY_ART_MARKER = 164463;
constexpr uint32_t CR_BODY_ART_STRIP = 164461;
constexpr uint32_t CR_BODY_ART_TRACK = 164459;
// Step lays the page out again when the upper top differs from the stored one by more than this
// share: from 0.5 it has to pass 0.55 or drop below 0.45.
constexpr float CR_BODY_MOVE_SHARE = 0.1f;
// 355 of the 512 rows: 355 / 512 = 0.693359375.
constexpr float CR_BODY_STRIP_V = 0.693359375f;   // the strip's part of its 16 x 512 art

// The knob's band: its art's last 87 columns keep their size at the right end, the rest stretches.
constexpr float CR_TRACK_RIGHT = 87;
// Where those 87 columns begin in an art 512 wide: (512 - 87) / 512 = 425 / 512, about 0.830078.
constexpr float CR_TRACK_SPLIT_U = 0.830078f;
// 1/64 and 63/64, a little inside the art's upper and lower edges.
constexpr float CR_TRACK_V0 = 0.015625f, CR_TRACK_V1 = 0.984375f;
// The band's texture sways sideways: angular speed and reach of the sway.
constexpr float CR_TRACK_SWAY_RATE = 5.737337f;
// The rate is in radians a second, so one full sway takes 2 pi / 5.737, about 1.1 s. The reach is
// in texture widths: about 5.6 columns of 512 to either side.
constexpr float CR_TRACK_SWAY = 0.011021f;
// Must describe the Vertex struct in CrBodyScaleBuildTrack: a position, then one pair of texture
// coordinates. Change the two together.
constexpr uint32_t CR_TRACK_FVF = 0x1 | GR_FVF_TEXCOORDS(1);

struct CrBodyScalePage {
    CrContext* context = nullptr;
    // Step compares the new upper top with high; FRAME_MSG_LAYOUT puts both back to 1 to start
    // afresh.
    float low = 1, high = 1;   // the last reported tops, normalised device y
    float seconds = 0;
    HGrModel track = nullptr;   // our own handle to the slider's band, for its texture sway
};

// Starts from the identity, so u is an absolute offset and repeated calls do not add up. The push
// and pop leave the shared transform stack as it was found.
void SetTrackOffset(HGrModel track, float u) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {u, 0, 0});
    GrModelSetTextureTransform(track, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

// Two quads over the rect; the texture's top row at the rect's top.
HGrModel CrBodyScaleBuildTrack(const RectF& rect) {
    const float w = rect.x1 - rect.x0;
    // Written as a negation so that a NaN width is refused too; the u coordinates below divide by
    // w.
    if (!(w > 0))
        return nullptr;
    HGrMaterial material =
        FrameArtMaterial(UiArtPath(CR_BODY_ART_TRACK).path, 7, GR_TEXFLAG_TRANSFORM);
    if (!material)
        return nullptr;
    struct Vertex {
        float x, y, z, u, v;
    };
    const float split = w - CR_TRACK_RIGHT;
    // The vertices go in pairs, upper then lower, at the left edge, the split and the right edge.
    // Frame y grows upwards, so y1 takes the texture's top row V0. The outer u values are set in
    // by half a pixel, 0.5 / w.
    Vertex vertices[6] = {
        {rect.x0, rect.y1, 0, 0.5f / w, CR_TRACK_V0},
        {rect.x0, rect.y0, 0, 0.5f / w, CR_TRACK_V1},
        {split, rect.y1, 0, CR_TRACK_SPLIT_U, CR_TRACK_V0},
        {split, rect.y0, 0, CR_TRACK_SPLIT_U, CR_TRACK_V1},
        {rect.x1, rect.y1, 0, 1 - 0.5f / w, CR_TRACK_V0},
        {rect.x1, rect.y0, 0, 1 - 0.5f / w, CR_TRACK_V1},
    };
    // Triangles 0-2-3 and 0-3-1 make the stretched quad, 2-4-5 and 2-5-3 the fixed one. They share
    // vertices 2 and 3, so no seam can open at the split, and all four wind the same way.
    uint16_t indices[12] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
    HGrGeoset geoset = GrGeosetCreate(6, CR_TRACK_FVF, vertices, 12, indices, 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    // Our references go whether or not the model was made, so the failure return below leaks
    // nothing. The geoset may be null here.
    HandleReleaseSafe(geoset);
    HandleRelease(material);   // the model holds its own reference
    if (!model)
        return nullptr;
    SetTrackOffset(model, 0);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// The height field as the slider shows it: 8..15 are -8..-1.
int32_t Height(const CrContext* ctx) {
    // Sign-extends the four bits by hand: 13 becomes 13 - 16 = -3, while 7 stays 7.
    const uint32_t field = CrContextGetAppearanceValue(ctx, CHAR_APPEARANCE_HEIGHT) & 15;
    return field >= 8 ? int32_t(field) - 16 : int32_t(field);
}

FrameId Slider(FrameId page) {
    return FrameGetChild(page, CR_BODY_SLIDER);
}

// Brings the slider in line with the context. Does nothing while the slider does not exist.
void ShowHeight(FrameId page, const CrBodyScalePage& self) {
    if (const FrameId slider = Slider(page))
        FrameMsgSend(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(uint32_t(Height(self.context))),
                     nullptr);
}

void Extent(const CrBodyScalePage& self, float* low, float* high) {
    // Stays 0, 0 when there is no pregame frame, which Outside reads as no character.
    float extent[2] = {0, 0};
    if (const FrameId pregame = CrContextGetPregameFrame(self.context))
        FrameMsgSend(pregame, UI_PREGAME_MSG_GET_CREATION_EXTENT, nullptr, extent);
    *low = extent[0];
    *high = extent[1];
}

// True when the slider has nothing to stand beside: no heights at all, or a top beyond the
// screen's -1..1. For example -0.2, 0.4 is usable and 0.3, 1.1 is not.
bool Outside(float low, float high) {
    return (low == 0 && high == 0) || high > 1 || low < -1;
}

// Half the width of the frame's parent, or of the frame itself if it has none. The result depends
// on the caller: for the page the parent is the root, for the slider it is the page.
float HalfRootWidth(FrameId page) {
    const FrameId parent = FrameGetParent(page);
    const RectF rect = FrameGetClientRect(parent ? parent : page);
    return (rect.x1 - rect.x0) / 2;
}

void Layout(FrameId page, CrBodyScalePage& self) {
    const FrameId slider = Slider(page);
    if (!slider)
        return;
    float low, high;
    Extent(self, &low, &high);
    // The children keep their last rects while the slider fades, so nothing jumps.
    if (Outside(low, high)) {
        FrameFade(slider, 1, 0, 1, 0);
        return;
    }
    // A slider already fully shown is left alone; otherwise each new layout would start its fade
    // again.
    if (FrameGetOpacity(slider) != 1)
        FrameFade(slider, 0, 1, 1, 0);
    // Only y matters here; x is a filler for the conversion.
    const Vector2 a = {0, low}, b = {0, high};
    const FrameId parent = FrameGetParent(page);
    const float yl = FrameConvertFromNdc(parent, &a).y, yh = FrameConvertFromNdc(parent, &b).y;
    const float d = HalfRootWidth(page);
    // The margins suit the 32 high knob of CTL_SLIDER_MSG_METRICS. With yl 300 and yh 420 the
    // slider spans 252..404, so a knob kept inside it has its centre at 268..388, exactly the span
    // of the marker set below.
    const Vector2 sliderPos = {0, yl - 48}, sliderSize = {d, yh - yl + 32};
    FrameSetRect(slider, &sliderPos, &sliderSize);
    if (const FrameId marker = FrameGetChild(page, CR_BODY_MARKER)) {
        const Vector2 pos = {d - 32, yl - 32}, size = {32, yh - yl};
        FrameSetRect(marker, &pos, &size);
    }
    if (const FrameId label = FrameGetChild(page, CR_BODY_LABEL)) {
        const Vector2 pos = {d - 144, yl + 82};
        FrameSetPos(label, &pos);
    }
}

void Step(FrameId page, CrBodyScalePage& self, float elapsed) {
    float low, high;
    Extent(self, &low, &high);
    const FrameId slider = Slider(page);
    if (Outside(low, high)) {
        ShowHeight(page, self);
        Layout(page, self);
    } else if (self.high != 0) {
        // high is tested against 0 first because the change is relative to it. After a layout the
        // base is 1, so a top of 0.6 gives -0.4 and leads to a new layout on the next step.
        const float change = (high - self.high) / self.high;
        // The opacity test brings back a slider that faded out while there was no character, even
        // if the character returns at the same height.
        if (change > CR_BODY_MOVE_SHARE || change < -CR_BODY_MOVE_SHARE ||
            (slider && FrameGetOpacity(slider) < 0.2f)) {
            self.low = low;
            self.high = high;
            Layout(page, self);
        }
    }
    // Time runs on while the slider is hidden too; the sine keeps the offset within CR_TRACK_SWAY
    // either way.
    self.seconds += elapsed;
    if (self.track)
        SetTrackOffset(self.track, std::sin(CR_TRACK_SWAY_RATE * self.seconds) * CR_TRACK_SWAY);
}

}   // namespace

uint32_t CrBodyScaleSliderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlSliderProc;
            // Added with an or, so styles already asked for stay set.
            if (query->styles)
                *query->styles |= CTL_SLIDER_STYLE_VERTICAL;
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILD: {
            // The knob is the band: the slider moves it, the page sways its texture.
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            // Other kinds go to the base slider, which builds its own content for them.
            if (params->kind != CR_BODY_SLIDER_KNOB)
                break;
            const HGrModel track = CrBodyScaleBuildTrack(params->rect);
            if (!track)
                return 0;
            FrameContentAddModels(hdr->frameId, 1, &track, params->layer);
            // The message hands over a reference of its own, which the page must release. The one
            // from CrBodyScaleBuildTrack goes to params->out below, or is released if nobody asked
            // for it.
            FrameMsgSend(FrameGetParent(hdr->frameId), CR_BODY_SCALE_MSG_TRACK,
                         HandleDuplicate(track), nullptr);
            if (params->out)
                *params->out = track;
            else
                HandleRelease(track);
            return 0;
        }
        case CTL_SLIDER_MSG_METRICS: {
            auto* metrics = static_cast<CtlSliderMetrics*>(out);
            if (metrics) {
                metrics->trackThickness = 16;
                metrics->knobHeight = 32;
                // Measured from the slider, whose parent is the page: half the page's width.
                metrics->knobWidth = HalfRootWidth(hdr->frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CrBodyScaleMarkerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & 1) {
                const uint32_t dims[2] = {32, 32};
                FrameContentAddArtFrame(hdr->frameId, &params->clientRect,
                                        UiArtPath(CR_BODY_ART_MARKER).path, dims, 7, 18,
                                        UI_ART_LAYER_BORDER, nullptr);
            }
            break;
        }
        case FRAME_MSG_INSETS:
            if (out)
                *static_cast<RectF*>(out) = {1, 3, 1, 3};
            return 0;
        // The marker lies over the slider's right end, so it claims no hits and leaves the mouse
        // to the slider.
        case FRAME_MSG_FRAME_HIT:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t CrBodyScaleProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The record hangs on the frame's param: null before FRAME_MSG_CREATE and again after
    // FRAME_MSG_DESTROY. The first switch handles its life, the second may rely on it.
    auto* self = hdr->param ? static_cast<CrBodyScalePage*>(*hdr->param) : nullptr;
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            self = new CrBodyScalePage;
            // The payload points to the context pointer. The page only borrows the context, which
            // has to outlive it.
            self->context = *static_cast<CrContext* const*>(payload);
            ASSERT_TEXT(self->context, "msg.createParam");
            *hdr->param = self;
            const FrameId label =
                FrameCreate(frame, 0x24000, CR_BODY_LABEL, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(CR_BODY_TEXT_LABEL)), u"Label");
            FrameSetTextStyle(label, 8);
            const uint32_t colour = CR_BODY_LABEL_COLOR;
            FrameMsgSend(label, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&colour), nullptr);
            FrameMsgSend(label, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
            FrameMouseSetFlags(label, 0, uint32_t(-1));
            CtlSliderRange range = {CR_HEIGHT_MIN, CR_HEIGHT_MAX};
            FrameCreate(frame, 0, CR_BODY_SLIDER, CrBodyScaleSliderProc, &range, u"ScaleSlider");
            const FrameId marker = FrameCreate(frame, 0, CR_BODY_MARKER, CrBodyScaleMarkerProc,
                                               nullptr, u"SliderMarker");
            FrameMouseSetFlags(marker, 0, uint32_t(-1));
            ShowHeight(frame, *self);
            FrameApplyForm(frame, u"CharCreate-AppearanceBodyScale");
            // Broadcasts reach the page through these registrations. Sex and profession count
            // because each combination has its own appearance, and so its own height.
            for (uint32_t msgId : {uint32_t(FRAME_MSG_RENDER_UPDATE), uint32_t(CR_MSG_APPEARANCE),
                                   uint32_t(CR_MSG_SEX), uint32_t(CR_MSG_PROFESSION)})
                FrameMsgRegister(frame, msgId);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (self)
                HandleReleaseSafe(self->track);
            // The local pointer keeps its old value after this, so the second switch must not gain
            // a case for FRAME_MSG_DESTROY that reads it.
            delete self;
            if (hdr->param)
                *hdr->param = nullptr;
            break;
        default:
            break;
    }
    if (!self) {
        if (hdr->msgId == CR_BODY_SCALE_MSG_TRACK)
            HandleReleaseSafe(static_cast<HGrModel>(payload));   // no page to hold it
        return FrameDefProc(hdr, payload, out);
    }
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (!(params->layers & 2))
                break;
            const float x = HalfRootWidth(frame);
            // 16 wide with its right edge at half the root's width, the same edge Layout gives the
            // marker.
            const RectF strip = {x - 16, params->clientRect.y0, x, params->clientRect.y1};
            // A tall art: drawn through its material (the art quads take wide ones only).
            HGrMaterial material = FrameArtMaterial(UiArtPath(CR_BODY_ART_STRIP).path, 7, 18);
            if (!material)
                break;
            const Vector2 pos = {0, 0}, dims = {1, CR_BODY_STRIP_V};
            FrameContentAddMaterial(frame, &strip, material, &dims, &pos, 1, nullptr);
            HandleRelease(material);   // the model holds its own reference
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == CR_BODY_SLIDER &&
                (notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED ||
                 notify->notifyId == CTL_SLIDER_NOTIFY_RELEASED)) {
                // Both notifications write the value. A release at the value already stored
                // broadcasts nothing; a real change comes back as CR_MSG_APPEARANCE and sets the
                // slider to what it already shows.
                CrContextSetAppearanceIndex(self->context, CHAR_APPEARANCE_HEIGHT,
                                            int32_t(notify->p1));
                UiPlaySound(UiArtPath(CHAR_CREATE_SOUND_HEIGHT).path, nullptr);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SHOW:
            if (FrameMsgValue(payload)) {
                FrameFade(frame, 0, 1, 1, 4);
                ShowHeight(frame, *self);
            }
            break;
        case FRAME_MSG_LAYOUT: {
            // The page's own rect, the root's right half, comes from its form.
            self->low = self->high = 1;
            ShowHeight(frame, *self);
            Layout(frame, *self);
            return 0;
        }
        case CR_BODY_SCALE_MSG_TRACK:
            // A rebuilt knob sends a new band, so the handle to the old one is released first. The
            // payload's reference is now the page's.
            HandleReleaseSafe(self->track);
            self->track = static_cast<HGrModel>(payload);
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            // Breaks instead of returning, so the default proc sees the update as well.
            Step(frame, *self, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            break;
        case CR_MSG_APPEARANCE:
        case CR_MSG_SEX:
        case CR_MSG_PROFESSION:
            ShowHeight(frame, *self);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
