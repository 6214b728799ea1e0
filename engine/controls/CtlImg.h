// engine/controls/CtlImg.h: the image control: a window of a material's texture drawn over the
// frame, stretched or kept in its aspect by its placement style, with optional texture transforms.
// Presses, hover changes and drag ends reach the parent as notifications. Call on the frame
// system's thread. The control keeps its own reference to the material.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/controls/Ctl.h"
#include "engine/gr/GrModel.h"

// Placement styles; none stretches the texture window over the frame.
constexpr uint32_t CTL_IMG_STYLE_FILL = 0x2000;            // keeps the aspect, covers, centred
constexpr uint32_t CTL_IMG_STYLE_FILL_TOP_LEFT = 0x4000;   // as fill, anchored at the top-left
constexpr uint32_t CTL_IMG_STYLE_FIT = 0x8000;             // keeps the aspect, inside, centred

// Messages.
enum : uint32_t {
    CTL_IMG_MSG_IMAGE_TO_FRAME = 70,   // payload CtlImgPoint {u, v, result}
    CTL_IMG_MSG_FRAME_TO_IMAGE = 71,   // payload CtlImgPoint {x, y, result}
    CTL_IMG_MSG_SET_IMAGE = 72,        // payload CtlImgImage
    CTL_IMG_MSG_SET_TRANSFORMS = 73,   // payload CtlImgTransforms
};

// Notifications to the parent (both image controls): p1 the frame message's payload.
enum : uint32_t {
    CTL_IMG_NOTIFY_HOVER = 6,      // p1 1 entered, 0 left
    CTL_IMG_NOTIFY_PRESS = 7,      // p1 the FrameMouseMsg
    CTL_IMG_NOTIFY_DRAG_END = 8,   // p1 the FrameDragMsg
};

// The image: the material (null for none), the texture window and the natural size.
struct CtlImgImage {
    HGrMaterial material;
    float extentU, extentV;
    float originU, originV;
    float naturalW, naturalH;
};

// A point to convert, and where the result goes. Image coordinates run from (0, 0) at the image's
// top-left to (1, 1) at its bottom-right.
struct CtlImgPoint {
    float x, y;
    Vector2* result;
};

// A texture transform: the rows multiplied into identity for the texture stage.
struct CtlImgTransform {
    uint32_t stage;
    float row[3][4];
};
struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTransform* entries;
};

// Create parameter: a CtlImgImage or null.
uint32_t CtlImgProc(const FrameMsgHdr* hdr, void* payload, void* out);

void CtlImgSetImage(FrameId frameId, HGrMaterial material, float extentU, float extentV,
                    float originU, float originV, float naturalW, float naturalH);
