// engine/controls/CtlDragModel.cpp: the drag model frame. It has no base class: a dragged image
// answers no hit test, so the mouse passes through it.
#include "engine/controls/CtlDragModel.h"
#include "engine/controls/CtlInstance.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"

// Shows one renderer model as the content of a frame and keeps a reference to it. Creation and the
// set message both go through one routine that swaps the reference and asks for a redraw; the
// content rebuild then adds the model to layer 4. Destruction releases the reference.
static constexpr uint32_t CTL_DRAG_MODEL_LAYER = 4;

namespace {
struct CCtlDragModel {
    HGrModel model = nullptr;   // our own reference; null shows nothing
};
}   // namespace

// Asserts that the state exists, so it may be used only after create and before destroy.
static CCtlDragModel* CtlDragModelGet(const FrameMsgHdr* hdr) {
    auto* prop = static_cast<CCtlDragModel*>(hdr->param ? *hdr->param : nullptr);
    ASSERT(prop);
    return prop;
}

static void CtlDragModelKeep(FrameId frameId, CCtlDragModel* prop, HGrModel model) {
    if (prop->model)
        HandleRelease(prop->model);
    prop->model = model ? HandleDuplicate(model) : nullptr;
    FrameContentInvalidate(frameId);
}

uint32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    (void)out;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            auto* prop = CtlInstanceStore(hdr, new CCtlDragModel());
            // The payload points to the create parameter, which is itself a pointer to a handle; a
            // null pointer and a null handle both start the frame empty.
            const auto* model = static_cast<const HGrModel*>(*static_cast<void**>(payload));
            if (model && *model)
                CtlDragModelKeep(hdr->frameId, prop, *model);
            return 0;
        }
        case FRAME_MSG_DESTROY: {
            CCtlDragModel* prop = CtlDragModelGet(hdr);
            if (prop->model)
                HandleRelease(prop->model);
            delete prop;
            *hdr->param = nullptr;
            return 0;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            CCtlDragModel* prop = CtlDragModelGet(hdr);
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // Each bit stands for a layer to rebuild: layer 4 answers to bit value 16, and other
            // layers add nothing.
            if ((params->layers & (1u << CTL_DRAG_MODEL_LAYER)) && prop->model)
                FrameContentAddModels(hdr->frameId, 1, &prop->model, CTL_DRAG_MODEL_LAYER);
            return 0;
        }
        case CTL_DRAG_MODEL_MSG_SET: {
            const auto* model = static_cast<const HGrModel*>(payload);
            CtlDragModelKeep(hdr->frameId, CtlDragModelGet(hdr), model ? *model : nullptr);
            return 0;
        }
        default:
            return 0;
    }
}

void CtlDragModelSetModel(FrameId frameId, HGrModel model) {
    FrameMsgSend(frameId, CTL_DRAG_MODEL_MSG_SET, &model, nullptr);
}
