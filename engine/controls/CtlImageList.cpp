// engine/controls/CtlImageList.cpp: the image-list control. It is the bottom of its class chain:
// what it does not answer reaches no other class.
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlInstance.h"

#include "base/rtl/Assert.h"
#include "engine/controls/CtlImg.h"

namespace {
constexpr uint32_t CTL_IMAGELIST_LAYER = 5;
constexpr uint32_t CTL_IMAGELIST_MOUSE_ALL = 0x3f;

// State behind one image-list frame. The list handle is null until an image is first set, and
// after that it can be swapped for another list but not cleared. The index may be
// CTL_IMAGELIST_NO_IMAGE while a list is held, which draws nothing.
struct CCtlImageList {
    static constexpr const char* kSlotCheck = "!obj";
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    FrameId m_frameId = 0;
    HFrameImageList m_imageList = nullptr;   // our own reference
    uint32_t m_index = CTL_IMAGELIST_NO_IMAGE;
};
}   // namespace

static CCtlImageList* CtlImageListGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlImageList>(hdr);
}

static void CtlImageListSet(CCtlImageList* obj, const CtlImageListImage* image) {
    ASSERT_TEXT(image->imageList, "image.imageList");
    // The new reference is taken before the old one goes: the caller may pass the very list held
    // here, and releasing ours first could free it.
    HFrameImageList keep = HandleDuplicate(image->imageList);
    if (obj->m_imageList)
        HandleRelease(obj->m_imageList);
    obj->m_imageList = keep;
    obj->m_index = image->index;
    FrameContentInvalidateLayers(obj->m_frameId, 1u << CTL_IMAGELIST_LAYER);
}

// A null parameter leaves the control empty, so it draws nothing and its ideal size is zero.
// m_frameId has to be set first, because CtlImageListSet invalidates through it.
void CCtlImageList::Create(const FrameMsgHdr* hdr, void* createParam) {
    m_frameId = hdr->frameId;
    FrameMouseSetFlags(m_frameId, 0, CTL_IMAGELIST_MOUSE_ALL);
    if (const auto* image = static_cast<const CtlImageListImage*>(createParam))
        CtlImageListSet(this, image);
}

// Gives back the reference that CtlImageListSet took; the handle is still null if no image was
// ever set.
void CCtlImageList::Destroy() {
    if (m_imageList)
        HandleRelease(m_imageList);
}

// CtlClassProc sees each message first, and an answer from it is final. Otherwise the cases that
// break go on to the base call, while the mouse cases return 0 themselves.
uint32_t CtlImageListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlImageList>(hdr, payload, out))
        return *answer;
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const CCtlImageList* obj = CtlImageListGet(hdr);
            // A rebuild carries a mask of layers, so the image is added only when bit 5 (0x20) is
            // in it.
            if ((params->layers & (1u << CTL_IMAGELIST_LAYER)) && obj->m_imageList &&
                obj->m_index != CTL_IMAGELIST_NO_IMAGE)
                FrameContentAddImage(frameId, &params->clientRect, obj->m_imageList, obj->m_index,
                                     CTL_IMAGELIST_LAYER, nullptr);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            // The size comes from the list alone, so a control whose index is
            // CTL_IMAGELIST_NO_IMAGE still asks for the room of an image.
            const CCtlImageList* obj = CtlImageListGet(hdr);
            *static_cast<const FrameMsgIdealSize*>(payload)->size =
                obj->m_imageList ? FrameImgListGetImgDims(obj->m_imageList) : Vector2{0.0f, 0.0f};
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_OVER:
        case FRAME_MSG_DRAG_END:
            CtlImgNotifyInput(frameId, hdr->msgId, payload);
            return 0;
        case CTL_IMAGELIST_MSG_GET_IMAGE: {
            ASSERT_TEXT(out, "image");
            const CCtlImageList* obj = CtlImageListGet(hdr);
            auto* image = static_cast<CtlImageListImage*>(out);
            // The receiver gets a reference of its own and must release it; the control's stays
            // untouched.
            image->imageList = obj->m_imageList ? HandleDuplicate(obj->m_imageList) : nullptr;
            image->index = obj->m_index;
            break;
        }
        case CTL_IMAGELIST_MSG_GET_INDEX:
            ASSERT_TEXT(out, "imageIndex");
            *static_cast<uint32_t*>(out) = CtlImageListGet(hdr)->m_index;
            break;
        case CTL_IMAGELIST_MSG_SET_INDEX: {
            CCtlImageList* obj = CtlImageListGet(hdr);
            // An index means nothing without a list, so one must be set first.
            // CTL_IMAGELIST_NO_IMAGE is accepted and blanks the control while keeping its list.
            ASSERT_TEXT(obj->m_imageList, "m_imageList");
            obj->m_index = FrameMsgValue(payload);
            FrameContentInvalidateLayers(frameId, 1u << CTL_IMAGELIST_LAYER);
            break;
        }
        case CTL_IMAGELIST_MSG_SET_IMAGE:
            ASSERT_TEXT(payload, "image");
            CtlImageListSet(CtlImageListGet(hdr), static_cast<const CtlImageListImage*>(payload));
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, uint32_t* index) {
    // Preset to "no image", so both outputs are defined even if nothing fills the record.
    CtlImageListImage image = {nullptr, CTL_IMAGELIST_NO_IMAGE};
    FrameMsgSend(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    // The reply carries a new reference: it passes to the caller, or is released here when the
    // caller did not ask for it.
    if (imageList)
        *imageList = image.imageList;
    else if (image.imageList)
        HandleRelease(image.imageList);
    if (index)
        *index = image.index;
}

// The control duplicates the handle, so the caller keeps its own reference and still has to
// release it.
void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, uint32_t index) {
    CtlImageListImage image = {imageList, index};
    FrameMsgSend(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}
