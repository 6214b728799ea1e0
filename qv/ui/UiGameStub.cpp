// Stand-in for the Game frame until the real one exists: it shows a plain placeholder where the
// login screen will stand. Without a display nobody could close the window, so a headless run
// ends once the placeholder has been drawn for a while.
#include "base/rtl/Log.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"
#include "platform/win32/Win32Window.h"
#include "qv/ui/UiInt.h"

constexpr uint32_t UI_GAME_STUB_LAYER = 6;
constexpr uint32_t UI_GAME_STUB_HEADLESS_FRAMES = 30;
static const char16_t s_placeholder[] = u"Quelvane";

static uint32_t s_framesDrawn;   // main event context thread only

uint32_t UiGameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            s_framesDrawn = 0;
            FrameMsgRegister(hdr->frameId, FRAME_MSG_RENDER_BEGIN);
            FrameContentInvalidateLayers(hdr->frameId, 1u << UI_GAME_STUB_LAYER);
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & (1u << UI_GAME_STUB_LAYER))
                FrameContentAddText(hdr->frameId, s_placeholder, uint32_t(-1), &params->clientRect,
                                    FRAME_TEXT_CENTER_H | FRAME_TEXT_CENTER_V,
                                    FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr,
                                    UI_GAME_STUB_LAYER);
            return 0;
        }
        case FRAME_MSG_RENDER_BEGIN:
            if (++s_framesDrawn == UI_GAME_STUB_HEADLESS_FRAMES && Win32WindowIsHeadless()) {
                LogMsg(1, "The interface is up; a headless run ends here");
                EventQuit();
            }
            return 0;
        default:
            return FrameDefProc(hdr, payload, out);
    }
}
