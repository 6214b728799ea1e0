// The selection highlight behind a list entry: the shell's selection art while the entry is under
// the mouse or selected. It covers the entry but never takes the mouse: presses, releases and
// hovers pass through to the entry it lights.
#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/game/GmWnd.h"

namespace {

enum : uint32_t {
    SELECTION_MSG_HIGHLIGHT = 70,
    SELECTION_MSG_SELECT = 71,
    SELECTION_FLAG_HIGHLIGHTED = 0x1,
    SELECTION_FLAG_SELECTED = 0x2,
};

class CGmSelection : public UiCtlInstance {
public:
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & 1))
            return;
        UiArtDrawSelection(ThisFrame(), &params->clientRect,
                           (m_flags & SELECTION_FLAG_SELECTED) ? 1 : 0,
                           (m_flags & SELECTION_FLAG_HIGHLIGHTED) ? 1 : 0, 0, nullptr);
    }
    // Only a change redraws.
    void SetFlag(uint32_t flag, bool on) {
        const uint32_t flags = on ? m_flags | flag : m_flags & ~flag;
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameContentInvalidate(ThisFrame());
    }

private:
    uint32_t m_flags = 0;
};

}   // namespace

uint32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_CREATE:
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            break;
        case SELECTION_MSG_HIGHLIGHT:
        case SELECTION_MSG_SELECT:
            UiCtlInstanceGet<CGmSelection>(hdr)->SetFlag(hdr->msgId == SELECTION_MSG_HIGHLIGHT
                                                             ? SELECTION_FLAG_HIGHLIGHTED
                                                             : SELECTION_FLAG_SELECTED,
                                                         FrameMsgValue(payload) != 0);
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CGmSelection>(hdr, payload, out);
}
