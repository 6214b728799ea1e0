// The store frame's own small pages: the logo that leads home and the top bar's art.
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"

namespace {

// Draws store art into frames and gives two small frames their behaviour. The drawing helpers
// stretch a texture, or a part of it, over a frame's client area when its content is rebuilt. The
// art part proc also reports the part's size as the ideal size. The logo adds a text over its art
// and notifies its parent when pressed. The procs go on to FrameDefProc after their own work.
constexpr uint32_t STORE_ART_LOGO = 134737;
constexpr uint32_t STORE_ART_TOP_BAR = 200563;
constexpr uint32_t STORE_LOGO_WIDTH = 512;
constexpr uint32_t STORE_LOGO_HEIGHT = 128;
constexpr uint32_t STORE_TOP_BAR_WIDTH = 256;
constexpr uint32_t STORE_TOP_BAR_HEIGHT = 64;
constexpr uint32_t STORE_LOGO_TEXT = 33141;
constexpr uint32_t STORE_LOGO_TEXT_STYLES = 0x4300;
constexpr uint32_t STORE_LOGO_TEXT_COLOR = 0xFFFFFFFF;
constexpr uint32_t STORE_LOGO_TEXT_FLAGS = 64;
constexpr uint32_t STORE_LOGO_CHILD_TEXT = 0;

}   // namespace

// Whole-texture form: the part starts at 0, 0 and spans the full width and height.
void StoreDrawArt(FrameId frame, const FrameContentLayersParams* params, uint32_t art,
                  uint32_t width, uint32_t height) {
    StoreDrawArtPart(frame, params, art, width, height, {0, 0, width, height});
}

void StoreDrawArtPart(FrameId frame, const FrameContentLayersParams* params, uint32_t art,
                      uint32_t width, uint32_t height, const StoreArtPart& part) {
    // Looks for the lowest layer asked for and draws only there. With layers 0b0110, layer 0 is
    // skipped, layer 1 gets the art and layer 2 is never reached; with none set nothing is drawn.
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        if (!(params->layers & (1u << layer)))
            continue;
        const RectF rect = {0, 0, params->clientSize.x, params->clientSize.y};
        // The texture's full size goes along with the part's place and extent, all in the same
        // units, so a part must lie within width and height.
        const uint32_t dims[2] = {width, height}, pos[2] = {part.x, part.y};
        const uint32_t extent[2] = {part.width, part.height};
        FrameContentAddArt(frame, &rect, UiArtPath(art).path, dims, pos, extent, STORE_ART_TEX_OP,
                           STORE_ART_TEX_ARGS, layer, nullptr);
        return;
    }
}

// Shared body for procs that show one piece of art, such as the cart row's divider. The
// description is read only during the call.
uint32_t StoreArtPartProc(const StoreArtDesc& art, const FrameMsgHdr* hdr, void* payload,
                          void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD)
        StoreDrawArtPart(hdr->frameId, static_cast<const FrameContentLayersParams*>(payload),
                         art.art, art.width, art.height, art.part);
    else if (hdr->msgId == FRAME_MSG_IDEAL_SIZE)
        *static_cast<const FrameMsgIdealSize*>(payload)->size = {float(art.part.width),
                                                                 float(art.part.height)};
    return FrameDefProc(hdr, payload, out);
}

uint32_t StoreLogoProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId self = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED: {
            const FrameId text =
                FrameCreate(self, STORE_LOGO_TEXT_STYLES, STORE_LOGO_CHILD_TEXT, UiCtlTextProc,
                            const_cast<char16_t*>(TextEncode(STORE_LOGO_TEXT)), nullptr);
            // The colour message takes a pointer, so the constant needs a variable with an
            // address; the font flags below go by value.
            const uint32_t color = STORE_LOGO_TEXT_COLOR;
            FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
            CtlMsgSendValue(text, CTLTEXT_MSG_SET_FONT_FLAGS, STORE_LOGO_TEXT_FLAGS);
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD:
            StoreDrawArt(self, static_cast<const FrameContentLayersParams*>(payload),
                         STORE_ART_LOGO, STORE_LOGO_WIDTH, STORE_LOGO_HEIGHT);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            // Other mouse buttons get no notification and no click, only the default handling.
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0) {
                FrameMsgNotify(self, STORE_NOTIFY_PRESSED, 0, 0);
                StorePlayClick();
            }
            break;
        case FRAME_MSG_LAYOUT:
            // Stretches the text over the whole client area, so it follows the logo's size; before
            // the text exists there is nothing to place.
            if (const FrameId text = FrameGetChild(self, STORE_LOGO_CHILD_TEXT)) {
                const auto* layout = static_cast<const FrameMsgLayout*>(payload);
                const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
                FrameSetRect(text, &pos, &size);
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Plain background art: it is stretched to whatever size the bar has, and unlike the art part proc
// it reports no ideal size of its own.
uint32_t StoreTopBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD)
        StoreDrawArt(hdr->frameId, static_cast<const FrameContentLayersParams*>(payload),
                     STORE_ART_TOP_BAR, STORE_TOP_BAR_WIDTH, STORE_TOP_BAR_HEIGHT);
    return FrameDefProc(hdr, payload, out);
}
