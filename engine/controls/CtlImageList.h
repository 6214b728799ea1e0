// engine/controls/CtlImageList.h: the image-list control: one image of a frame image list drawn
// over the frame. Presses, hover changes and drag ends reach the parent as the image control's
// notifications (CtlImg.h). Call on the frame system's thread. The control keeps its own
// reference to the list.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"
#include "engine/frame/FrameImgList.h"

// Messages.
enum : uint32_t {
    CTL_IMAGELIST_MSG_GET_IMAGE = 70,   // out CtlImageListImage: a new list reference or null
    CTL_IMAGELIST_MSG_GET_INDEX = 71,   // out u32*
    CTL_IMAGELIST_MSG_SET_INDEX = 72,   // payload u32; a list must be set
    CTL_IMAGELIST_MSG_SET_IMAGE = 73,   // payload CtlImageListImage, the list not null
};

constexpr uint32_t CTL_IMAGELIST_NO_IMAGE = 0xffffffffu;

struct CtlImageListImage {
    HFrameImageList imageList;
    uint32_t index;
};

// Create parameter: a CtlImageListImage or null.
uint32_t CtlImageListProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Each out optional; *imageList is a new reference the caller releases, or null.
void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, uint32_t* index);
void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, uint32_t index);
