// engine/controls/CtlDragModel.h: the drag model, a frame that shows one renderer model and ignores
// the mouse, as the image of a dragged object. Create parameter: a pointer to a model handle, or
// null. The frame keeps its own reference to the model. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    CTL_DRAG_MODEL_MSG_SET = 70,   // HGrModel*; a null handle shows nothing
};
// Shows model in place of the one held (null: none).
void CtlDragModelSetModel(FrameId frameId, HGrModel model);
