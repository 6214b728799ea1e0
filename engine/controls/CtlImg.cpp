// engine/controls/CtlImg.cpp: the image control. It is the bottom of its class chain: what it does
// not answer reaches no other class.
//
// Each drawing records the image rectangle: where the whole image lies in frame coordinates, so
// beyond the frame where the fill styles crop it. Messages 70 and 71 convert through it.
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlInstance.h"

#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/GrTrans.h"

namespace {
// Draws one material in a frame, stretched, fitted or cropped according to the frame's styles, and
// converts points between image and frame. Setting an image stores its material, texture window
// and natural size and invalidates the frame; the next rebuild computes the placement, records the
// image rectangle and adds the model with its texture transforms. The conversions depend on that
// recorded rectangle, so they reflect the last drawing, not a newer image or size. Mouse messages
// leave as notifications.
constexpr uint32_t CTL_IMG_LAYER = 5;
constexpr uint32_t CTL_IMG_MOUSE_ALL = 0x3f;
constexpr uint32_t CTL_IMG_PLACEMENT =
    CTL_IMG_STYLE_FILL | CTL_IMG_STYLE_FILL_TOP_LEFT | CTL_IMG_STYLE_FIT;

struct CCtlImg {
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    float m_naturalW = 0.0f, m_naturalH = 0.0f;
    // All zero until the first drawing with a material; a rebuild that draws nothing leaves the
    // previous value.
    RectF m_imageRect = {};
    HGrMaterial m_material = nullptr;   // our own reference
    Vector2 m_extent = {};
    Vector2 m_origin = {};
    std::vector<CtlImgTransform> m_transforms;
};

// Where the image goes and which texture window is drawn over the frame.
struct CCtlImgPlacement {
    RectF imageRect;   // the whole image
    RectF drawRect;    // what is drawn
    Vector2 extent;
    Vector2 origin;
};
}   // namespace

static CCtlImg* CtlImgGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlImg>(hdr);
}

static void CtlImgSet(FrameId frameId, CCtlImg* img, const CtlImgImage* image) {
    ASSERT_TEXT(image, "prop");
    // The new reference is taken before the old one is released, so setting the same material
    // again cannot drop its last reference in between.
    HGrMaterial keep = image->material ? HandleDuplicate(image->material) : nullptr;
    if (img->m_material)
        HandleRelease(img->m_material);
    img->m_material = keep;
    img->m_extent = {image->extentU, image->extentV};
    img->m_origin = {image->originU, image->originV};
    img->m_naturalW = image->naturalW;
    img->m_naturalH = image->naturalH;
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// An aspect needs both sizes: an image or a frame without one is stretched, as with no style, so
// that no division by zero reaches the geometry.
static CCtlImgPlacement CtlImgPlace(const CCtlImg& img, uint32_t styles, float w, float h) {
    // The default is a plain stretch: both rectangles cover the frame and the full texture window
    // is used.
    CCtlImgPlacement place = {{0.0f, 0.0f, w, h}, {0.0f, 0.0f, w, h}, img.m_extent, img.m_origin};
    uint32_t mode = styles & CTL_IMG_PLACEMENT;
    // Written as a negated "greater than" test so that a NaN size is also caught and stretched.
    if (!mode || !(w > 0.0f && h > 0.0f && img.m_naturalW > 0.0f && img.m_naturalH > 0.0f))
        return place;
    float frameAspect = w / h, imageAspect = img.m_naturalW / img.m_naturalH;
    // Fit applies only when no fill bit is set; combined with one, the fill wins.
    if (mode == CTL_IMG_STYLE_FIT) {
        // Fit shrinks one axis and centres the result. A 200 by 100 frame with a square image has
        // aspects 2 and 1, so sx is 0.5 and the image spans x 50 to 150 at full height.
        float sx = 1.0f, sy = 1.0f;
        if (frameAspect <= imageAspect)
            sy = frameAspect / imageAspect;
        else
            sx = imageAspect / frameAspect;
        float x0 = (w - w * sx) * 0.5f, y0 = (h - h * sy) * 0.5f;
        place.imageRect = {x0, y0, x0 + w * sx, y0 + h * sy};
        place.drawRect = place.imageRect;
        return place;
    }
    // Fill keeps the drawn rectangle at the frame and narrows the texture window instead. For the
    // same 200 by 100 frame and square image, sy is 0.5: the whole image would be 200 by 200, and
    // half of its vertical extent is shown.
    float sx = 1.0f, sy = 1.0f;
    if (frameAspect <= imageAspect)
        sx = frameAspect / imageAspect;
    else
        sy = imageAspect / frameAspect;
    float imageW = w / sx, imageH = h / sy;
    place.extent = {img.m_extent.x * sx, img.m_extent.y * sy};
    // Tested before centring, so this bit wins if both fill bits are set. The origin stays put, as
    // only the far edges are cropped; in the example the image spans y -100 to 100.
    if (mode & CTL_IMG_STYLE_FILL_TOP_LEFT) {
        // Frame y grows upward: the image's top edge lies on the frame's.
        place.imageRect = {0.0f, h - imageH, imageW, h};
    } else {
        // Centred, the example image spans y -50 to 150, and the texture origin moves by a quarter
        // of the vertical extent, so equal parts are cut at top and bottom.
        float x0 = (w - imageW) * 0.5f, y0 = (h - imageH) * 0.5f;
        place.imageRect = {x0, y0, x0 + imageW, y0 + imageH};
        place.origin = {img.m_origin.x + img.m_extent.x * (1.0f - sx) * 0.5f,
                        img.m_origin.y + img.m_extent.y * (1.0f - sy) * 0.5f};
    }
    return place;
}

static void CtlImgDraw(const FrameMsgHdr* hdr, CCtlImg* img,
                       const FrameContentLayersParams* params) {
    if (!(params->layers & (1u << CTL_IMG_LAYER)) || !img->m_material)
        return;
    CCtlImgPlacement place =
        CtlImgPlace(*img, hdr->styles, params->clientSize.x, params->clientSize.y);
    img->m_imageRect = place.imageRect;
    HGrModel model = nullptr;
    FrameContentAddMaterial(hdr->frameId, &place.drawRect, img->m_material, &place.extent,
                            &place.origin, CTL_IMG_LAYER, &model);
    for (const CtlImgTransform& entry : img->m_transforms) {
        // The texture transform is reset for each entry, otherwise every stage would also carry
        // the transforms of the entries before it.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformMultiplyRows(GR_TRANSFORM_TEXTURE0, entry.row[0], entry.row[1], entry.row[2]);
        GrModelSetTextureTransform(model, entry.stage);
    }
    // Gives up the model reference received above, once the transforms no longer need it.
    HandleRelease(model);
}

// Shrinks to the available room at constant aspect and never enlarges. A 400 by 200 image offered
// 200 by 50 becomes 200 by 100, then 100 by 50; the second step only shrinks, so the width still
// fits.
static void CtlImgIdealSize(const CCtlImg& img, const FrameMsgIdealSize* query) {
    Vector2 size = {img.m_naturalW, img.m_naturalH};
    if (size.x > query->availW) {
        float scale = query->availW / size.x;
        size = {size.x * scale, size.y * scale};
    }
    if (size.y > query->availH) {
        float scale = query->availH / size.y;
        size = {size.x * scale, size.y * scale};
    }
    *query->size = size;
}

void CtlImgNotifyInput(FrameId frameId, uint32_t msgId, void* payload) {
    // Hover passes on the value read from the payload, while press and drag end pass on the
    // payload pointer itself.
    if (msgId == FRAME_MSG_MOUSE_OVER)
        FrameMsgNotify(frameId, CTL_IMG_NOTIFY_HOVER, FrameMsgValue(payload), 0);
    else
        FrameMsgNotify(
            frameId, msgId == FRAME_MSG_MOUSE_DOWN ? CTL_IMG_NOTIFY_PRESS : CTL_IMG_NOTIFY_DRAG_END,
            reinterpret_cast<uintptr_t>(payload), 0);
}

void CCtlImg::Create(const FrameMsgHdr* hdr, void* createParam) {
    m_transforms.reserve(4);
    FrameMouseSetFlags(hdr->frameId, 0, CTL_IMG_MOUSE_ALL);
    // Without a create parameter the control has no material and draws nothing until an image is
    // set.
    if (const auto* image = static_cast<const CtlImgImage*>(createParam))
        CtlImgSet(hdr->frameId, this, image);
}

// Balances the reference taken when the image was set.
void CCtlImg::Destroy() {
    if (m_material)
        HandleRelease(m_material);
}

uint32_t CtlImgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlImg>(hdr, payload, out))
        return *answer;
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            CtlImgDraw(hdr, CtlImgGet(hdr), static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlImgIdealSize(*CtlImgGet(hdr), static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_OVER:
        case FRAME_MSG_DRAG_END:
            CtlImgNotifyInput(frameId, hdr->msgId, payload);
            return 0;
        // Image coordinates run from 0 to 1 with y downward from the top edge, hence the flip.
        // With the rectangle x 50 to 150, y 0 to 100, the point (0.25, 0.25) lands on (75, 75).
        case CTL_IMG_MSG_IMAGE_TO_FRAME: {
            const auto* point = static_cast<const CtlImgPoint*>(payload);
            ASSERT(point && point->result);
            const RectF& rect = CtlImgGet(hdr)->m_imageRect;
            *point->result = {rect.x0 + point->x * (rect.x1 - rect.x0),
                              rect.y0 + (1.0f - point->y) * (rect.y1 - rect.y0)};
            return 0;
        }
        case CTL_IMG_MSG_FRAME_TO_IMAGE: {
            const auto* point = static_cast<const CtlImgPoint*>(payload);
            ASSERT(point && point->result);
            const RectF& rect = CtlImgGet(hdr)->m_imageRect;
            float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
            // Before the first drawing the rectangle is empty, and the answer is the image's top
            // left corner instead of a division by zero. Otherwise nothing is clamped, so points
            // outside the image give values outside 0 to 1.
            if (w == 0.0f || h == 0.0f)
                *point->result = {0.0f, 0.0f};
            else
                *point->result = {(point->x - rect.x0) / w, 1.0f - (point->y - rect.y0) / h};
            return 0;
        }
        case CTL_IMG_MSG_SET_IMAGE:
            CtlImgSet(frameId, CtlImgGet(hdr), static_cast<const CtlImgImage*>(payload));
            return 0;
        case CTL_IMG_MSG_SET_TRANSFORMS: {
            const auto* transforms = static_cast<const CtlImgTransforms*>(payload);
            ASSERT(transforms && (transforms->entries || !transforms->count));
            CCtlImg* img = CtlImgGet(hdr);
            // The entries are copied, so the sender's array is not needed afterwards; a count of
            // zero removes all transforms.
            img->m_transforms.assign(transforms->entries, transforms->entries + transforms->count);
            // Only the content is invalidated, because transforms do not affect the natural size.
            FrameContentInvalidate(frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlImgSetImage(FrameId frameId, HGrMaterial material, float extentU, float extentV,
                    float originU, float originV, float naturalW, float naturalH) {
    // A local record is enough, as the handler copies the numbers and takes its own material
    // reference; the caller keeps its own.
    CtlImgImage image = {material, extentU, extentV, originU, originV, naturalW, naturalH};
    FrameMsgSend(frameId, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}
