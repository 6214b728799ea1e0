// Stand-ins for the UI shell's parts not built yet: the options window. Each
// records its calls (platform/stub/Stub.h).
#include "qv/ui/UiShell.h"

#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

// The options window says inside itself that it is not available yet, in the middle of the
// screen; its close button, the cancel key and its own key close it.
static constexpr uint32_t UI_OPTIONS_STUB_TEXT = 0;
static constexpr Vector2 UI_OPTIONS_STUB_SIZE = {360, 120};
uint32_t UiOptionsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecordf("UiOptionsProc", "create %x", FrameTestStyles(frame, ~0u));
        const Vector2 pos = {0, 0};
        FrameSetRect(frame, &pos, &UI_OPTIONS_STUB_SIZE);
        const FrameId text = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_OPTIONS_STUB_TEXT,
                                         UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(text, TextEncode(UI_STRING_NOT_AVAILABLE));
    } else if (hdr->msgId == FRAME_MSG_MOVED) {
        // Kept in the middle of whatever the screen's size is.
        const auto* moved = static_cast<const FrameMsgMoved*>(payload);
        const Vector2 pos = {(moved->parentW - UI_OPTIONS_STUB_SIZE.x) / 2,
                             (moved->parentH - UI_OPTIONS_STUB_SIZE.y) / 2};
        if (pos.x != moved->x || pos.y != moved->y)
            FrameSetRect(frame, &pos, &UI_OPTIONS_STUB_SIZE);
    }
    return FrameDefProc(hdr, payload, out);
}
