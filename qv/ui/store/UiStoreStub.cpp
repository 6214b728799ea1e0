// Stand-in for the in-game store until it is built: it records its creation, says in a box that
// the store is not available yet and closes when the box is read, so that the Game frame shows
// the pregame frame again.
#include "platform/stub/Stub.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/UiStore.h"

namespace {
constexpr uint32_t UI_STORE_STUB_BOX = 1;
}   // namespace

uint32_t UiStoreProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        // The store covers the Game frame, so that the box it holds shows in the middle.
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= FRAME_STYLE_FILL_PARENT;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* param = *static_cast<const UiStoreParam* const*>(payload);
        if (param)
            StubRecordf("UiStoreProc", "create %u %u %u", param->a, param->b, param->c);
        else
            StubRecord("UiStoreProc");
        UiNotAvailableBoxCreate(hdr->frameId, UI_STORE_STUB_BOX);
        return 0;
    }
    if (UiNotAvailableBoxRead(hdr, payload, UI_STORE_STUB_BOX)) {
        const FrameId frame = hdr->frameId;
        FrameMsgNotify(frame, UI_STORE_NOTIFY_CLOSED, 0, 0);
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
