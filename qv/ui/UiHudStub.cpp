// Stand-ins for the product controls the game view places: frame queues and the placement
// container. Each records its calls (platform/stub/Stub.h).
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// The product controls the game view places record their creation and the control messages
// they get; the container creates its content as its child 0.
uint32_t UiStandInProc(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
    else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
        StubRecordf(name, "%u", hdr->msgId);
    return FrameDefProc(hdr, payload, out);
}

uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("UiFrameQueueProc", hdr, payload, out);
}

uint32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("UiPlacementContainerProc", hdr, payload, out);
}

void UiPlacementContainerAdd(FrameId container, FFrameProc contentProc) {
    StubRecord("UiPlacementContainerAdd");
    FrameCreate(container, FRAME_STYLE_FILL_PARENT, 0, contentProc, nullptr, nullptr);
}
