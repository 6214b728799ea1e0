// The procedure behind the stand-ins of windows not built yet (platform/stub/Stub.h).
#include <string_view>

#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/const/Const.h"
#include "qv/ui/Ui.h"

namespace {

// A stand-in window takes its name as its title ("InventoryDlgProc" shows "Inventory"): a window
// that the game view gives a hotkey label and no title of its own has its title from its own
// creation, and a title bar reads both.
void StandInTitle(FrameId frame, const char* name) {
    std::string_view shown = name;
    for (std::string_view suffix : {"DlgProc", "Proc"})
        if (shown.ends_with(suffix)) {
            shown.remove_suffix(suffix.size());
            break;
        }
    std::u16string wide(shown.begin(), shown.end());
    FrameSetTitle(frame,
                  TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, wide.c_str(), 0));
}

}   // namespace

// Records the window's creation and the control messages it gets.
uint32_t UiStandInProc(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
        StandInTitle(hdr->frameId, name);
    } else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000) {
        StubRecordf(name, "%u", hdr->msgId);
    }
    return FrameDefProc(hdr, payload, out);
}
