// engine/frame/FrameContent.cpp: content layers: the models each frame shows, rebuilt only when a
// layer is invalid; opacity and fades; the blinking layer 7; the dimmed backdrop of modal frames.
//
// Invariants:
// 1. Models are added only while their layer is being rebuilt (s_layerInvalid, set between the
//    release of the invalid layers and the end of FRAME_MSG_CONTENT_REBUILD).
// 2. A part with invalid layers is in the rebuild queue (or, within one update, in the deferred
//    list) exactly once; an invisible frame keeps its invalid bits until it shows again.
// 3. Whenever a model leaves a layer the render cache drops its commands first, so the cache never
//    holds a model that is gone.
// 4. Every delivery (FRAME_MSG_CONTENT_BUILD, FRAME_MSG_CONTENT_REBUILD, FRAME_MSG_OPACITY) may
//    destroy frames: callers look their frame up again.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"

// One bit for each content layer, bit n for layer n. The sums here and in the masks passed to the
// invalidation functions all use this numbering.
static constexpr uint32_t FRAME_LAYERS_ALL = (1u << FRAME_CONTENT_LAYERS) - 1;
// Binary 1 1111 0000. Models in these layers are bound to the inner view of the frame, and models
// in all other layers to the outer view.
static constexpr uint32_t FRAME_LAYERS_INNER = 0x1f0;   // 4..8
static constexpr uint32_t FRAME_LAYER_BLINK = 7;
static constexpr uint32_t FRAME_LAYER_TEXT = 6;
static constexpr float FRAME_BLINK_SECONDS = 0.5f;
// The factor 4 in FrameContentBackdropAlpha is the reciprocal of this value, so the two must
// change together.
static constexpr float FRAME_BACKDROP_SECONDS = 0.25f;
// A proc that keeps invalidating its own layers is rebuilt at most this often in one update.
static constexpr uint32_t FRAME_REBUILDS_PER_UPDATE = 2;

// The standard background of each layer (FrameDefProc, FRAME_MSG_CONTENT_BUILD).
static const uint32_t s_layerColors[FRAME_CONTENT_LAYERS] = {
    0xC0202020, 0xC0303030, 0xC0404040, 0xC0505050, 0xC0606060,
    0xC0707070, 0xC0808080, 0xC0FFFFFF, 0xC0909090, 0xC0A0A0A0,
};

// The rebuild queue and the deferred list share one link in the frame, and so do the fade list and
// the pending-destroy list. A frame can therefore be in only one list of each pair, and a single
// Unlink takes it out of whichever list holds it.
CFrameContentState::CFrameContentState() {
    m_rebuildQueue.SetLinkOffset(LIST_LINK_OFFSET(Frame, m_content.m_rebuildLink));
    m_deferred.SetLinkOffset(LIST_LINK_OFFSET(Frame, m_content.m_rebuildLink));
    m_fadeList.SetLinkOffset(LIST_LINK_OFFSET(Frame, m_content.m_fadeLink));
    m_pendingDestroy.SetLinkOffset(LIST_LINK_OFFSET(Frame, m_content.m_fadeLink));
    m_backdrops.SetLinkOffset(LIST_LINK_OFFSET(FrameModalBackdrop, m_link));
}

static CFrameContentState& FrameContent() {
    return FrameCtx().m_content;
}

static Frame* FrameContentParent(const Frame* frame) {
    return frame->m_rel.m_keyParent ? frame->m_rel.m_keyParent->m_frame : nullptr;
}

// A frame counts as visible only if neither it nor any of its ancestors has an invisible bit. Its
// own state may look visible while a hidden parent hides it.
static bool FrameContentIsVisible(const Frame* frame) {
    for (; frame; frame = FrameContentParent(frame)) {
        if (frame->m_state & FRAME_STATE_INVISIBLE_MASK)
            return false;
    }
    return true;
}

static bool FrameContentIsOuter(uint32_t layer) {
    return !((FRAME_LAYERS_INNER >> layer) & 1);
}

// Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and so 128, while 0.001 gives
// 0.255 and so 0, which FrameContentApplyOpacity treats as fully transparent.
static uint32_t FrameContentAlpha(float opacity) {
    return uint32_t(std::lround(255.0f * opacity));
}

static float FrameContentBackdropAlpha(float age) {
    float a = std::max(0.0f, (FRAME_BACKDROP_SECONDS - age) * 4);
    return float(FrameContentAlpha(0.2f - 0.2f * a * a));
}

// Unlinking first moves a frame that is already waiting to the tail, so it is never queued twice.
// It also takes the frame off the deferred list, which uses the same link.
static void FrameContentQueue(Frame* frame) {
    frame->m_content.m_rebuildLink.Unlink();
    FrameContent().m_rebuildQueue.LinkTail(frame);
}

// Releases the layer's reference to each model in the masked layers. Layers beyond the end of the
// vector were never filled and need nothing, and a cleared layer keeps its slot for the next
// build.
static void FrameContentReleaseLayers(Frame* frame, uint32_t mask) {
    std::vector<std::vector<HGrModel>>& layers = frame->m_content.m_layers;
    for (uint32_t layer = 0; layer < layers.size(); ++layer) {
        if (!((mask >> layer) & 1) || layers[layer].empty())
            continue;
        // Must come before the releases, because the cached commands may still refer to these
        // models.
        FrameCacheInvalidateCommands();
        for (HGrModel model : layers[layer])
            HandleRelease(model);
        layers[layer].clear();
    }
}

static void FrameContentSetLayerVisible(Frame* frame, uint32_t layer, bool visible) {
    std::vector<std::vector<HGrModel>>& layers = frame->m_content.m_layers;
    if (layer < layers.size()) {
        for (HGrModel model : layers[layer])
            GrModelSetVisible(model, visible);
    }
}

// Gives the models of the masked layers the view state of their frame.
static void FrameContentBind(Frame* frame, uint32_t mask) {
    // The outer layers are handled in one pass and the inner ones in another, so each view is
    // bound at most once, and only when a masked layer of that kind has models. The view has to be
    // bound before GrModelArraySetViewState is called on the models.
    std::vector<std::vector<HGrModel>>& layers = frame->m_content.m_layers;
    for (bool outer : {true, false}) {
        bool bound = false;
        for (uint32_t layer = 0; layer < layers.size(); ++layer) {
            if (!((mask >> layer) & 1) || FrameContentIsOuter(layer) != outer ||
                layers[layer].empty())
                continue;
            if (!bound) {
                outer ? FrameLayerBindOuter(frame) : FrameLayerBindInner(frame);
                bound = true;
            }
            GrModelArraySetViewState(uint32_t(layers[layer].size()), layers[layer].data());
        }
    }
}

// Opacity

static float FrameContentEffectiveOpacity(const Frame* frame) {
    // Multiplies opacities from the frame upwards: a frame at 0.5 inside a parent at 0.5 comes out
    // at 0.25. The walk stops after the first popup or overlay, so such a frame contributes its
    // own opacity but takes nothing from its parents.
    float opacity = 1.0f;
    for (; frame; frame = FrameContentParent(frame)) {
        opacity *= frame->m_content.m_opacity;
        if (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::clamp(opacity, 0.0f, 1.0f);
}

// The opacity passed in is the effective one, with the ancestors already multiplied in, not the
// frame's own m_opacity. The function works down the tree and hands each child its own effective
// value.
static void FrameContentApplyOpacity(Frame* frame, float opacity) {
    FrameId id = frame->m_id;
    uint32_t alpha = FrameContentAlpha(opacity);
    // The state is touched only when the transparent bit disagrees with the new alpha. The call is
    // the same for both directions, so it must not be made when the bit is already right.
    if (bool(frame->m_state & FRAME_STATE_TRANSPARENT) != (alpha == 0))
        FrameSetState(frame, 0, 0, FRAME_STATE_TRANSPARENT);
    // With custom opacity the procedure receives the effective value and the models are left
    // alone. The message may destroy the frame, so it is looked up again by the id saved at the
    // top.
    if (frame->m_state & FRAME_STATE_CUSTOM_OPACITY) {
        FrameSend(frame, FRAME_MSG_OPACITY, &opacity, nullptr);
        frame = FrameFind(id);
        if (!frame)
            return;
    } else {
        for (const std::vector<HGrModel>& layer : frame->m_content.m_layers) {
            for (HGrModel model : layer)
                GrModelSetAlpha(model, alpha);
        }
    }
    // The ids are collected before any child is changed, since the recursion can send messages
    // that destroy frames and break a walk along the live child list.
    std::vector<FrameId> children;
    for (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelGet(frame, FRAME_REL_CHILD_NEXT, child)) {
        // Popups and overlays start their own opacity chain, matching the point where
        // FrameContentEffectiveOpacity stops climbing.
        if (!(child->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            children.push_back(child->m_id);
    }
    for (FrameId childId : children) {
        if (Frame* child = FrameFind(childId))
            FrameContentApplyOpacity(child, child->m_content.m_opacity * opacity);
    }
}

// Sets the frame's own opacity and pushes the result through its subtree at once. An unchanged
// value returns early, without any message or model update.
void FrameSetOpacity(FrameId frameId, float opacity) {
    ASSERT(frameId);
    ASSERT(opacity >= 0);
    ASSERT(opacity <= 1);
    Frame* frame = FrameGet(frameId);
    FrameContentPart& part = frame->m_content;
    if (part.m_opacity == opacity)
        return;
    part.m_opacity = opacity;
    // Finds the point in the fade where it would have had this opacity. For a fade from 0 to 1
    // over 2 seconds, setting 0.25 gives an elapsed time of 0.5 and leaves 1.5 seconds to run.
    // With no duration or equal ends there is nothing to divide by, so the fade is marked as
    // complete and ends in the next update.
    if (part.m_fadeState == FRAME_FADE_RUNNING) {
        // The fade goes on from the new value.
        part.m_fadeElapsed = part.m_fadeSeconds > 0 && part.m_fadeFrom != part.m_fadeTo
                                 ? part.m_fadeSeconds * (opacity - part.m_fadeFrom) /
                                       (part.m_fadeTo - part.m_fadeFrom)
                                 : part.m_fadeSeconds;
    }
    FrameContentApplyOpacity(frame, FrameContentEffectiveOpacity(frame));
}

float FrameGetOpacity(FrameId frameId) {
    ASSERT(frameId);
    return FrameGet(frameId)->m_content.m_opacity;
}

// Only records the fade and puts the frame on the fade list; the models change when
// FrameContentFades next runs. A later call replaces a fade that is still running.
void FrameContentStartFade(Frame* frame, float sourceOpacity, float targetOpacity, float seconds,
                           uint32_t flags) {
    ASSERT(seconds >= 0.0f);
    ASSERT(sourceOpacity >= 0.0f);
    ASSERT(sourceOpacity <= 1.0f);
    ASSERT(targetOpacity >= 0.0f);
    ASSERT(targetOpacity <= 1.0f);
    FrameContentPart& part = frame->m_content;
    // Without this flag the fade picks up from the opacity the frame has now, and sourceOpacity
    // only defines the slope.
    if (flags & FRAME_FADE_FROM_SOURCE)
        part.m_opacity = sourceOpacity;   // shown from the next update on
    part.m_fadeSeconds = seconds;
    part.m_fadeFlags = flags;
    part.m_fadeFrom = sourceOpacity;
    part.m_fadeTo = targetOpacity;
    // Skips the part of the fade that the current opacity has already covered. From 0 to 1 over 2
    // seconds with the opacity at 0.5, the elapsed time starts at 1, so one second remains.
    part.m_fadeElapsed =
        seconds > 0 && targetOpacity != sourceOpacity
            ? seconds * (part.m_opacity - sourceOpacity) / (targetOpacity - sourceOpacity)
            : seconds;
    // The link may be in the fade list or in the pending-destroy list. Taking it out here means
    // that a new fade also calls off a destruction that was waiting for the next update.
    part.m_fadeLink.Unlink();
    FrameContent().m_fadeList.LinkTail(frame);
    part.m_fadeState = FRAME_FADE_RUNNING;
}

void FrameFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds,
               uint32_t flags) {
    ASSERT(frameId);
    ASSERT(sourceOpacity >= 0);
    ASSERT(sourceOpacity <= 1);
    ASSERT(targetOpacity >= 0);
    ASSERT(targetOpacity <= 1);
    ASSERT(seconds >= 0);
    FrameContentStartFade(FrameGet(frameId), sourceOpacity, targetOpacity, seconds, flags);
}

// Adding models

void FrameContentAddInt(Frame* frame, uint32_t layer, HGrModel model, HGrModel* out) {
    // Takes over the caller's reference to the model. All the functions that add content end here,
    // so the checks and the opacity, cache and blink handling apply to each of them.
    ASSERT_TEXT(model, "models");
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    CFrameContentState& content = FrameContent();
    // The shift binds tighter than the and, so this tests the bit of this layer. The mask belongs
    // to the rebuild in progress and is zero outside one, so adding a model at any other time
    // asserts.
    ASSERT_TEXT(content.m_layerInvalid & 1u << layer, "s_layerInvalid & 1 << layer");
    std::vector<std::vector<HGrModel>>& layers = frame->m_content.m_layers;
    // The vector grows only as far as the highest layer used; code that reads layers must check
    // its size.
    if (layers.size() <= layer)
        layers.resize(layer + 1);
    HGrModel kept = model;
    // When the caller wants the handle, it gets the original reference and has to release it,
    // while the layer keeps a duplicate. Otherwise the layer keeps the original.
    if (out) {
        kept = HandleDuplicate(model);
        *out = model;
    }
    layers[layer].push_back(kept);
    // FrameContentApplyOpacity reaches only models that exist when it runs, so a model added later
    // must take on the current opacity here. At 255 its alpha is left as it came, and frames with
    // custom opacity set their own.
    if (!(frame->m_state & FRAME_STATE_CUSTOM_OPACITY)) {
        uint32_t alpha = FrameContentAlpha(FrameContentEffectiveOpacity(frame));
        if (alpha != 255)
            GrModelSetAlpha(kept, alpha);
    }
    FrameCacheInvalidateCommands();
    // A new blink model is shown only if its frame owns the blink and the blink is in its visible
    // half. Otherwise a rebuild would show the layer on a frame without focus.
    if (layer == FRAME_LAYER_BLINK && !(content.m_blinkOwner == frame && content.m_blinkOn))
        GrModelSetVisible(kept, 0);
}

static Frame* FrameContentTarget(FrameId frameId, uint32_t layer) {
    ASSERT(frameId);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    return FrameGet(frameId);
}

// The texture corners are the position and the position plus the size: position (0.25, 0.5) with
// size (0.25, 0.25) ends at (0.5, 0.75). The material is not released here, so the caller still
// owns its reference.
void FrameContentAddMaterial(FrameId frameId, const RectF* rect, HGrMaterial material,
                             const Vector2* texDims, const Vector2* texPos, uint32_t layer,
                             HGrModel* out) {
    Frame* frame = FrameContentTarget(frameId, layer);
    RectF snapped = FramePixelSnapRect(*rect);
    Vector2 texB = {texPos->x + texDims->x, texPos->y + texDims->y};
    HGrModel model = FrameModelQuad(&snapped, texPos, &texB, material);
    FrameContentAddInt(frame, layer, model, out);
}

void FrameContentAddImage(FrameId frameId, const RectF* rect, HFrameImageList imgList,
                          uint32_t image, uint32_t layer, HGrModel* out) {
    Frame* frame = FrameContentTarget(frameId, layer);
    Vector2 texDims, texPos;
    HGrMaterial material = FrameImgListGetImage(imgList, image, &texDims, &texPos);
    ASSERT(material);
    RectF snapped = FramePixelSnapRect(*rect);
    Vector2 texB = {texPos.x + texDims.x, texPos.y + texDims.y};
    HGrModel model = FrameModelQuad(&snapped, &texPos, &texB, material);
    HandleRelease(material);   // the model holds its own reference
    ASSERT(model);
    FrameContentAddInt(frame, layer, model, out);
}

// Draws the text into a list of models and adds each one to the layer. With a list from the
// caller, the caller keeps the handles in it and the layer gets duplicates; with the local list,
// the layer takes the handles over.
void FrameContentAddText(FrameId frameId, const char16_t* text, uint32_t count, const RectF* rect,
                         uint32_t flags, int32_t style, uint32_t fontFlags, uint32_t color,
                         FrameTextParams* params, TArray<HGrModel>* models, uint32_t layer) {
    Frame* frame = FrameContentTarget(frameId, layer);
    ASSERT(text);
    RectF snapped = FramePixelSnapRect(*rect);
    TArray<HGrModel> local;
    TArray<HGrModel>* list = models ? models : &local;
    // The caller's list may already hold models from earlier calls. Starting from this count keeps
    // them from being added a second time.
    uint32_t first = list->Count();
    FrameTextDraw(frameId, text, count, snapped, flags, style, fontFlags, color, params, list);
    // The layout runs no frame procs, so the frame is still there.
    for (uint32_t i = first; i < list->Count(); ++i) {
        HGrModel model = (*list)[i];
        FrameContentAddInt(frame, layer, models ? HandleDuplicate(model) : model, nullptr);
    }
}

void FrameContentAddTextDesc(FrameId frameId, const FrameContentTextDesc* desc) {
    ASSERT(desc);
    FrameContentAddText(frameId, desc->text, desc->charCount, &desc->rect, desc->flags,
                        FRAME_TEXT_STYLE_DEFAULT, desc->fontFlags, 0, desc->params, desc->models,
                        FRAME_LAYER_TEXT);
}

// Subtracting one flips the lowest set bit and the zeros below it, so the and is zero only for a
// single set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero is ruled out separately.
static bool FrameContentIsPow2(uint32_t value) {
    return value && !(value & (value - 1));
}

static void FrameContentCheckArt(const char16_t* artFilename, const uint32_t artDims[2]) {
    ASSERT(artFilename);
    ASSERT_TEXT(FrameContentIsPow2(artDims[0]), "MathIsPow2(artDims.x)");
    ASSERT_TEXT(FrameContentIsPow2(artDims[1]), "MathIsPow2(artDims.y)");
    ASSERT_TEXT(artDims[0] >= artDims[1], "artDims.x >= artDims.y");
}

// Reversed rectangles count as empty too, not only those with zero width or height.
static bool FrameContentRectEmpty(const RectF& rect) {
    return rect.x1 <= rect.x0 || rect.y1 <= rect.y0;
}

// An art model that `build` makes over the pixel-snapped rectangle; a rectangle that snaps to
// nothing adds none (and `out` gets null).
template <typename Build>
static void FrameContentAddArtModel(FrameId frameId, const RectF* rect, const char16_t* artFilename,
                                    const uint32_t artDims[2], uint32_t layer, HGrModel* out,
                                    Build build) {
    Frame* frame = FrameContentTarget(frameId, layer);
    FrameContentCheckArt(artFilename, artDims);
    RectF snapped = FramePixelSnapRect(*rect);
    // Checked after snapping, because a thin rectangle can have a size before it is snapped and
    // none afterwards.
    if (FrameContentRectEmpty(snapped)) {
        if (out)
            *out = nullptr;
        return;
    }
    HGrModel model = build(&snapped);
    ASSERT_TEXT(model, "grModel");
    FrameContentAddInt(frame, layer, model, out);
}

void FrameContentAddArt(FrameId frameId, const RectF* rect, const char16_t* artFilename,
                        const uint32_t artDims[2], const uint32_t texPos[2],
                        const uint32_t texDims[2], uint32_t texOp, uint32_t texArgs, uint32_t layer,
                        HGrModel* out) {
    FrameContentAddArtModel(frameId, rect, artFilename, artDims, layer, out, [&](RectF* snapped) {
        return FrameModelArtQuad(snapped, artFilename, artDims, texPos, texDims, texOp,
                                 texArgs | 0x180);
    });
}

void FrameContentAddArtGrid(FrameId frameId, const RectF* rect, const RectF* slices,
                            const char16_t* artFilename, const uint32_t artDims[2], uint32_t texOp,
                            uint32_t texArgs, uint32_t layer, HGrModel* out) {
    FrameContentAddArtModel(frameId, rect, artFilename, artDims, layer, out, [&](RectF* snapped) {
        return FrameModelArtGrid(snapped, slices, artFilename, artDims, texOp, texArgs | 0x180);
    });
}

// Cuts the art into a three by three grid with equal borders: 64 by 32 art gives side slices of
// about 21.3 and top and bottom slices of about 10.7. FrameContentAddArtGrid does the rest.
void FrameContentAddArtFrame(FrameId frameId, const RectF* rect, const char16_t* artFilename,
                             const uint32_t artDims[2], uint32_t texOp, uint32_t texArgs,
                             uint32_t layer, HGrModel* out) {
    ASSERT(artDims);
    float w = float(artDims[0]) / 3, h = float(artDims[1]) / 3;
    RectF slices = {w, h, w, h};
    FrameContentAddArtGrid(frameId, rect, &slices, artFilename, artDims, texOp, texArgs, layer,
                           out);
}

void FrameContentAddOutline(FrameId frameId, const RectF* rect, uint32_t color, uint32_t pattern,
                            uint32_t layer, HGrModel* out) {
    Frame* frame = FrameContentTarget(frameId, layer);
    RectF snapped = FramePixelSnapRect(*rect);
    HGrModel model = FrameModelOutline(&snapped, &color, pattern);
    FrameContentAddInt(frame, layer, model, out);
}

// The layer gets duplicates, so the caller keeps its own references and can add the same models to
// several frames. With a count of zero the array may be null.
void FrameContentAddModels(FrameId frameId, uint32_t modelCount, const HGrModel* models,
                           uint32_t layer) {
    Frame* frame = FrameContentTarget(frameId, layer);
    ASSERT(!modelCount || models);
    for (uint32_t i = 0; i < modelCount; ++i) {
        ASSERT_TEXT(models[i], "models");
        FrameContentAddInt(frame, layer, HandleDuplicate(models[i]), nullptr);
    }
}

// Asks the frame's procedure to make the content instead of making it here, so a procedure can
// replace the default look. The message may destroy the frame, so callers must look it up again
// afterwards.
void FrameContentBuild(FrameId frameId, uint32_t kind, uint32_t flags, const RectF* rect,
                       uint32_t layer, HGrModel* out) {
    FrameContentBuildParams params = {kind, flags, *rect, layer, out};
    FrameSend(FrameGet(frameId), FRAME_MSG_CONTENT_BUILD, &params, nullptr);
}

// The default procedure's content build: a rectangle in the layer's own colour.
uint32_t FrameContentDefBuild(FrameId frameId, const FrameContentBuildParams* params) {
    ASSERT_TEXT(params->layer < std::size(s_layerColors), "add.layer < arrsize(s_layerColor)");
    ASSERT_TEXT(params->layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    Frame* frame = FrameGet(frameId);
    // A reference into the shared state: the solid texture of each layer is made on first use and
    // then serves all frames.
    HGrTexture& color = FrameContent().m_layerColor[params->layer];
    if (!color)
        color = GrTextureCreateSolidEx(&s_layerColors[params->layer], 0);
    // The duplicate is released below once the material exists, which leaves the shared texture's
    // own reference in place.
    HGrTexture texture = GrTextureDuplicate(color);
    uint32_t op = 7, args = 0x12;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &args, nullptr, nullptr, FRAME_MATERIAL_FLAGS, 0);
    HandleRelease(texture);
    ASSERT(material);
    RectF rect = FramePixelSnapRect(params->rect);
    const Vector2 texA = {0, 0}, texB = {1, 1};
    HGrModel model = FrameModelQuad(&rect, &texA, &texB, material);
    HandleRelease(material);
    ASSERT(model);
    FrameContentAddInt(frame, params->layer, model, params->out);
    return 0;
}

// Invalidation

void FrameContentRectChanged(Frame* frame, uint32_t change, uint32_t layers) {
    FrameContentPart& part = frame->m_content;
    // A size change makes all layers invalid, because the content was laid out for the old size. A
    // move only binds the existing models to the view again, with no rebuild and no message to the
    // procedure.
    switch (change) {
        case FRAME_CONTENT_CLIENT_SIZE:
        case FRAME_CONTENT_FRAME_SIZE:
            FrameCacheInvalidateCommands();
            part.m_invalidLayers = FRAME_LAYERS_ALL;
            FrameContentQueue(frame);
            break;
        case FRAME_CONTENT_CLIENT_MOVED:
            // The clip may have changed, and with it which viewport commands the cache needs.
            FrameCacheInvalidateCommands();
            [[fallthrough]];
        case FRAME_CONTENT_FRAME_MOVED:
            // A move keeps the models; only where they are drawn changes.
            FrameContentBind(frame, FRAME_LAYERS_ALL);
            break;
        // The new bits are added to those already waiting, and layers not named keep their models.
        // Requests made before the next update are merged into one rebuild.
        case FRAME_CONTENT_INVALIDATE:
            ASSERT_TEXT(layers, "layerFlags");
            part.m_invalidLayers |= layers;
            FrameContentQueue(frame);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'element'");
    }
}

void FrameContentOnRect(Frame* frame, uint32_t change) {
    // The position in this table is the change number that callers pass, so the order of the
    // entries matters.
    static const uint32_t s_changes[] = {FRAME_CONTENT_FRAME_SIZE, FRAME_CONTENT_FRAME_MOVED,
                                         FRAME_CONTENT_CLIENT_SIZE, FRAME_CONTENT_CLIENT_MOVED};
    ASSERT(change < std::size(s_changes));
    FrameContentRectChanged(frame, s_changes[change], 0);
}

void FrameContentInvalidate(FrameId frameId) {
    ASSERT(frameId);
    FrameContentRectChanged(FrameGet(frameId), FRAME_CONTENT_INVALIDATE, FRAME_LAYERS_ALL);
}

// May be called from a procedure during the frame's own rebuild. The bits were cleared before the
// procedure ran, so the request stays and the frame is queued again, within the limit set in
// FrameContentUpdate.
void FrameContentInvalidateLayers(FrameId frameId, uint32_t layers) {
    ASSERT(frameId);
    ASSERT_TEXT(layers, "flags");
    FrameContentRectChanged(FrameGet(frameId), FRAME_CONTENT_INVALIDATE, layers);
}

// Children in child-list order, each after its own descendants, the frame last.
static void FrameContentInvalidateTree(Frame* frame) {
    for (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelGet(frame, FRAME_REL_CHILD_NEXT, child))
        FrameContentInvalidateTree(child);
    frame->m_content.m_invalidLayers = FRAME_LAYERS_ALL;
    FrameContentQueue(frame);
}

// Handles two effects of a state change: focus moves the blinking layer from frame to frame, and a
// change of visibility invalidates the whole subtree.
void FrameContentStateChanged(Frame* frame, uint32_t newState, uint32_t changedBits) {
    CFrameContentState& content = FrameContent();
    if (changedBits & FRAME_STATE_FOCUSED) {
        bool focused = newState & FRAME_STATE_FOCUSED;
        FrameContentSetLayerVisible(frame, FRAME_LAYER_BLINK, focused);
        // Restarts the blink in its visible half, so a frame that gains focus shows the layer for
        // a full interval first.
        content.m_blinkOn = true;
        content.m_blinkTime = 0.0f;
        // A frame losing focus gives up the blink only if it still owns it. The new frame may have
        // been told of its focus first, and its ownership must survive.
        if (focused)
            content.m_blinkOwner = frame;
        else if (content.m_blinkOwner == frame)
            content.m_blinkOwner = nullptr;
    }
    // The changed bits are exactly those that differ, so flipping them gives back the old state:
    // new 0110 with changed 0010 was 0100.
    uint32_t oldState = newState ^ changedBits;
    // Compared as booleans because the mask may cover several bits; going from one invisible bit
    // to another changes nothing on screen. The descendants are included because their visibility
    // depends on this frame.
    if (bool(oldState & FRAME_STATE_INVISIBLE_MASK) != bool(newState & FRAME_STATE_INVISIBLE_MASK))
        FrameContentInvalidateTree(frame);
}

void FrameContentOnState(Frame* frame, uint32_t state, uint32_t changed) {
    FrameContentStateChanged(frame, state, changed);
}

// Creation and destruction

void FrameContentOnCreate(Frame* frame) {
    // Queues the frame for its first build. A modal frame also gets a backdrop record, which it
    // owns until FrameContentOnDestroy deletes it.
    CFrameContentState& content = FrameContent();
    FrameContentQueue(frame);
    if (!(frame->m_styles & FRAME_STYLE_MODAL))
        return;
    frame->m_content.m_modal = new FrameModalBackdrop;
    content.m_backdrops.LinkTail(frame->m_content.m_modal);
    // Counted apart from the list, because a backdrop leaves the list once it has faded in, while
    // the shared material must last until the last modal frame is destroyed.
    ++content.m_backdropCount;
}

// The material all backdrops share, made when the first one is drawn (a tree that never draws
// needs no renderer) and released with the last modal frame.
static HGrMaterial FrameContentBackdropMaterial() {
    CFrameContentState& content = FrameContent();
    if (!content.m_backdropMaterial) {
        const uint32_t black = 0xff000000;
        HGrTexture texture = GrTextureCreateSolidEx(&black, 0);
        uint32_t op = 7, args = 18;
        content.m_backdropMaterial =
            GrMaterialCreate(1, &texture, &op, &args, nullptr, nullptr, FRAME_MATERIAL_FLAGS, 10);
        HandleRelease(texture);
        ASSERT_TEXT(content.m_backdropMaterial, "s_material");
    }
    return content.m_backdropMaterial;
}

// Gives back everything the content part holds and takes the frame out of each list and out of the
// blink, so that later updates cannot reach it through a stale pointer.
void FrameContentOnDestroy(Frame* frame) {
    CFrameContentState& content = FrameContent();
    FrameContentPart& part = frame->m_content;
    FrameContentReleaseLayers(frame, FRAME_LAYERS_ALL);
    if (FrameModalBackdrop* backdrop = part.m_modal) {
        if (backdrop->m_model) {
            FrameCacheInvalidateCommands();
            HandleRelease(backdrop->m_model);
        }
        ASSERT(content.m_backdropCount);
        // The last modal frame releases the shared material. Setting the pointer to null lets the
        // next backdrop make a new one.
        if (!--content.m_backdropCount && content.m_backdropMaterial) {
            HandleRelease(content.m_backdropMaterial);
            content.m_backdropMaterial = nullptr;
        }
        delete backdrop;
        part.m_modal = nullptr;
    }
    // These two calls cover four lists: fading and pending destroy, then rebuild and deferred.
    part.m_fadeLink.Unlink();
    part.m_rebuildLink.Unlink();
    part.m_fadeState = FRAME_FADE_NONE;
    if (content.m_blinkOwner == frame)
        content.m_blinkOwner = nullptr;
}

// Appends the models of one layer without taking references, so the result holds only until a
// layer is rebuilt or released. The return value tells whether the layer exists: a layer that has
// been cleared gives true with no models added.
bool FrameContentGather(Frame* frame, uint32_t layer, std::vector<HGrModel>* models) {
    const FrameContentPart& part = frame->m_content;
    bool has = layer < part.m_layers.size();
    if (layer == 0 && part.m_modal && part.m_modal->m_model) {
        models->push_back(part.m_modal->m_model);   // the backdrop lies under the frame
        has = true;
    }
    if (!has)
        return false;
    if (layer < part.m_layers.size())
        models->insert(models->end(), part.m_layers[layer].begin(), part.m_layers[layer].end());
    return true;
}

// The content update

static void FrameContentBuildBackdrop(Frame* frame) {
    // Replaces the backdrop model with one that covers the whole root frame, not just the modal
    // frame.
    FrameModalBackdrop* backdrop = frame->m_content.m_modal;
    if (backdrop->m_model) {
        FrameCacheInvalidateCommands();
        HandleRelease(backdrop->m_model);
    }
    Frame* root = FrameRoot();
    const RectF& rootRect = root->m_rect.m_frameRect;
    const RectF& rootClient = root->m_rect.m_clientRect;
    // The root's frame rectangle relative to its client origin: a frame from (0, 0) to (800, 600)
    // with a client origin of (10, 20) gives (-10, -20) to (790, 580).
    RectF rect = {rootRect.x0 - rootClient.x0, rootRect.y0 - rootClient.y0,
                  rootRect.x1 - rootClient.x0, rootRect.y1 - rootClient.y0};
    const Vector2 texA = {0, 0}, texB = {1, 1};
    backdrop->m_model = FrameModelQuad(&rect, &texA, &texB, FrameContentBackdropMaterial());
    // Bound to the root's view, because the rectangle above is in the root's client coordinates
    // and must not be clipped to the modal frame.
    FrameLayerBindInner(root);
    GrModelSetViewState(backdrop->m_model);
    // The alpha follows the stored age, so a rebuild in the middle of the fade goes on from the
    // same level instead of starting over.
    GrModelSetAlpha(backdrop->m_model, uint32_t(FrameContentBackdropAlpha(backdrop->m_age)));
}

// Rebuilds the invalid layers of one frame: it releases the old models, opens those layers for
// adding, lets the procedure fill them, binds the new models to their view and closes the layers
// again.
static void FrameContentRebuild(Frame* frame) {
    CFrameContentState& content = FrameContent();
    FrameContentPart& part = frame->m_content;
    const RectF& client = frame->m_rect.m_clientRect;
    const RectF& outer = frame->m_rect.m_frameRect;
    FrameContentLayersParams params;
    params.layers = part.m_invalidLayers;
    params.clientSize = {client.x1 - client.x0, client.y1 - client.y0};
    params.clientRect = {0.0f, 0.0f, params.clientSize.x, params.clientSize.y};
    // The outer rectangle in client coordinates. With an outer origin of (100, 100) and a client
    // origin of (110, 120), it starts at (-10, -20).
    params.frameRect = {outer.x0 - client.x0, outer.y0 - client.y0, outer.x1 - client.x0,
                        outer.y1 - client.y0};
    // A hidden or empty frame gives up all its models, not only the invalid ones. Becoming visible
    // or changing size marks all layers invalid and queues the frame again, so nothing is lost.
    if (!FrameContentIsVisible(frame) || FrameContentRectEmpty(params.frameRect)) {
        FrameContentReleaseLayers(frame, FRAME_LAYERS_ALL);
        return;   // the invalid bits wait for the frame to show
    }
    uint32_t mask = part.m_invalidLayers;
    FrameContentReleaseLayers(frame, mask);
    // From here until it is cleared at the end, FrameContentAddInt accepts models for these
    // layers. The mask is shared state, not a property of the frame, so rebuilds must not nest.
    content.m_layerInvalid = mask;
    // Cleared before any procedure runs, so that bits found set afterwards can only come from an
    // invalidation made during this rebuild.
    part.m_invalidLayers = 0;

    FrameId id = frame->m_id;
    // Layer 0 is the background: the backdrop and the standard build come before the general
    // rebuild message, so models the procedure adds to this layer follow the background.
    if (mask & 1) {
        if (part.m_modal)
            FrameContentBuildBackdrop(frame);
        FrameContentBuild(id, 0, 0, &params.frameRect, 0, nullptr);
        frame = FrameFind(id);
    }
    if (frame) {
        FrameSend(frame, FRAME_MSG_CONTENT_REBUILD, &params, nullptr);
        frame = FrameFind(id);
    }
    if (frame) {
        // Done once all models are in place, since models added during the messages have no view
        // state from the frame yet.
        FrameContentBind(frame, mask);
        // The procedure has invalidated its own frame while building it. The frame is already back
        // in the queue, and FrameContentUpdate limits how often that can repeat.
        if (frame->m_content.m_invalidLayers) {
            LogMsg(1, "Frame: Cyclical model invalidation detected (layers:%u)",
                   frame->m_content.m_invalidLayers);
        }
    }
    // Reached even when the frame was destroyed on the way; otherwise the layers would stay open
    // for adding after the rebuild.
    content.m_layerInvalid = 0;
}

// Flips the blink once the time passes half a second. The time then restarts from zero, so a long
// update causes a single flip, not several. The phase keeps running without an owner.
static void FrameContentBlink(float elapsed) {
    CFrameContentState& content = FrameContent();
    content.m_blinkTime += elapsed;
    if (content.m_blinkTime <= FRAME_BLINK_SECONDS)
        return;
    content.m_blinkOn = !content.m_blinkOn;
    if (content.m_blinkOwner)
        FrameContentSetLayerVisible(content.m_blinkOwner, FRAME_LAYER_BLINK, content.m_blinkOn);
    content.m_blinkTime = 0.0f;
}

static void FrameContentFades(float elapsed) {
    CFrameContentState& content = FrameContent();
    // The ids are copied first, because applying the opacity may destroy frames, and a finished
    // fade leaves the list during the loop.
    std::vector<FrameId> fading;
    for (Frame* frame = content.m_fadeList.Head(); frame; frame = content.m_fadeList.Next(frame))
        fading.push_back(frame->m_id);
    for (FrameId id : fading) {
        Frame* frame = FrameFind(id);
        // A message sent for an earlier frame in this loop may have destroyed this one or ended
        // its fade.
        if (!frame || frame->m_content.m_fadeState != FRAME_FADE_RUNNING)
            continue;
        FrameContentPart& part = frame->m_content;
        part.m_fadeElapsed += elapsed;
        // From 0.2 to 1 over 2 seconds, after 0.5 seconds: 0.2 + 0.25 * 0.8 = 0.4. The share of
        // time is capped at 1 so a long update cannot overshoot the target, and a fade without
        // duration jumps straight to it.
        part.m_opacity =
            part.m_fadeSeconds > 0
                ? part.m_fadeFrom + std::min(part.m_fadeElapsed / part.m_fadeSeconds, 1.0f) *
                                        (part.m_fadeTo - part.m_fadeFrom)
                : part.m_fadeTo;
        FrameContentApplyOpacity(frame, FrameContentEffectiveOpacity(frame));
        frame = FrameFind(id);
        // Checked on the fresh lookup, since the procedure may have started another fade, and that
        // one must not be ended here.
        if (!frame || frame->m_content.m_fadeState != FRAME_FADE_RUNNING ||
            frame->m_content.m_fadeElapsed < frame->m_content.m_fadeSeconds)
            continue;
        uint32_t flags = frame->m_content.m_fadeFlags;
        frame->m_content.m_fadeLink.Unlink();
        frame->m_content.m_fadeState = FRAME_FADE_NONE;
        // The link was freed just above and can now hold the frame in the pending-destroy list.
        // FrameContentUpdate empties that list before it runs the fades, so the frame lasts until
        // the next update.
        if (flags & FRAME_FADE_DESTROY_AT_END) {
            content.m_pendingDestroy.LinkTail(frame);
            frame->m_content.m_fadeState = FRAME_FADE_DESTROY;
        }
        if (flags & FRAME_FADE_FOCUS_AT_END)
            FrameKeyTakeFocus(frame);
    }
}

static void FrameContentBackdrops(float elapsed) {
    CFrameContentState& content = FrameContent();
    FrameModalBackdrop* next;
    for (FrameModalBackdrop* backdrop = content.m_backdrops.Head(); backdrop; backdrop = next) {
        // Read before the backdrop can be unlinked, which would lose the way to the rest of the
        // list.
        next = content.m_backdrops.Next(backdrop);
        backdrop->m_age += elapsed;
        if (backdrop->m_model)
            GrModelSetAlpha(backdrop->m_model,
                            uint32_t(FrameContentBackdropAlpha(backdrop->m_age)));
        // From this age on the alpha no longer changes, so the backdrop needs no more updates. The
        // model stays, and only the list entry goes.
        if (backdrop->m_age >= FRAME_BACKDROP_SECONDS)
            content.m_backdrops.Unlink(backdrop);
    }
}

// Runs once for each update: first the rebuilds, then the destruction of frames whose fade ended
// earlier, and last the blink, the fades and the backdrops. The fades therefore also reach the
// models just built.
void FrameContentUpdate(float elapsed) {
    CFrameContentState& content = FrameContent();
    uint32_t stamp = ++content.m_updateStamp;
    // Takes the head afresh each time, because a rebuild may queue, move or destroy other frames.
    while (Frame* frame = content.m_rebuildQueue.Head()) {
        // Unlinked before the rebuild, so that an invalidation during it puts the frame back in
        // the queue for good.
        content.m_rebuildQueue.Unlink(frame);
        FrameContentPart& part = frame->m_content;
        // The stamp shows whether the count belongs to this update, so counts need no reset across
        // all frames. A frame is rebuilt at counts 0 and 1, and is deferred when it comes up again
        // at 2.
        if (part.m_rebuildStamp != stamp) {
            part.m_rebuildStamp = stamp;
            part.m_rebuildCount = 0;
        }
        if (part.m_rebuildCount >= FRAME_REBUILDS_PER_UPDATE) {
            // A proc that invalidates its own layers while building them would hold the render
            // here for ever: it gets its next chance in the next render.
            content.m_deferred.LinkTail(frame);
            continue;
        }
        ++part.m_rebuildCount;
        FrameContentRebuild(frame);
    }
    // The queue is empty at this point. The deferred frames go back into it only after the loop
    // has ended, so they wait for the next update.
    content.m_rebuildQueue.MoveAll(&content.m_deferred);

    while (Frame* frame = content.m_pendingDestroy.Head()) {
        content.m_pendingDestroy.Unlink(frame);
        // Cleared before the destruction, and the head is read again on each pass, as destroying
        // one frame may take others out of the list.
        frame->m_content.m_fadeState = FRAME_FADE_NONE;
        FrameDestroy(frame->m_id);
    }
    FrameContentBlink(elapsed);
    FrameContentFades(elapsed);
    FrameContentBackdrops(elapsed);
}
