// The condition dots of a status bar: one dot for each of four status bits and the combo state,
// laid out from the right edge.
#include <algorithm>

#include "base/rtl/Handle.h"
#include "engine/controls/CtlImageList.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"

namespace {

// DOT_STATUS_BITS must stay the sum of the entries in DOT_STATUS, 0x80 + 0x2 + 0x800 + 0x8000. A
// bit missing from it would leave its dot stale when a broadcast changes only that bit.
enum : uint32_t {
    DOT_CHILD_COMBO = 0,
    DOT_CHILDREN = 5,
    DOT_STATUS_BITS = 0x8882,
    DOT_SIDE = 16,
    COMBO_STATES = 4,
};

// Children 1 to 4 show dot images 0 to 3, each for its status bit.
constexpr uint32_t DOT_STATUS[4] = {0x80, 0x2, 0x800, 0x8000};

// Both lists are shared by all dot frames and belong to GmAgentStatusDotProc, which makes and
// releases them as a pair.
HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

// Creates its five children once, hidden, and afterwards only shows or hides them. SetAgent reads
// the agent's state in full and the broadcasts keep it current, both through SetStatus and
// SetCombo, which end in Show.
class CGmAgentStatusDot : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId frame = ThisFrame();
        // Without an image list its children are not made at all, and the methods below put up
        // with a child that is missing.
        if (s_comboImageList) {
            CtlImageListImage combo = {s_comboImageList, 0};
            FrameShow(FrameCreate(frame, 0, DOT_CHILD_COMBO, CtlImageListProc, &combo, nullptr), 0);
        }
        for (uint32_t dot = 0; dot < 4 && s_dotImageList; ++dot) {
            CtlImageListImage image = {s_dotImageList, dot};
            FrameShow(FrameCreate(frame, 0, 1 + dot, CtlImageListProc, &image, nullptr), 0);
        }
        FrameMsgRegister(frame, AV_MSG_STATUS);
        FrameMsgRegister(frame, AV_MSG_STANCE);
        SetAgent(uint32_t(uintptr_t(createParam)));
    }
    // Only shown children count, each as wide as it is high. Three of them in a height of 20 need
    // 48 by 16, in a height of 10 they need 30 by 10, and with none shown the size is zero both
    // ways.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const float side = std::min(query->availH, float(DOT_SIDE));
        float width = 0;
        for (uint32_t code = 0; code < DOT_CHILDREN; ++code)
            if (Shown(code))
                width += side;
        *query->size = {width, Shown() ? side : 0};
    }
    void OnResize(FrameMsgLayout* layout) override {
        const float side = std::min(layout->clientH, float(DOT_SIDE));
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        // Each child takes its width from the right edge, so the combo, child 0, stands rightmost
        // and the dots follow to its left. Hidden ones are skipped and leave no gap.
        for (uint32_t code = 0; code < DOT_CHILDREN; ++code)
            if (const FrameId child = Shown(code)) {
                FrameMarginsParams size = {
                    FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT,
                    side,
                    side,
                    0,
                    0,
                    0,
                    0};
                FrameMarginsPlace(
                    child, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X,
                    &margins, &size);
            }
    }

    FrameId Shown(uint32_t code) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        return child && FrameIsShown(child) ? child : 0;
    }
    bool Shown() const {
        for (uint32_t code = 0; code < DOT_CHILDREN; ++code)
            if (Shown(code))
                return true;
        return false;
    }
    void Show(uint32_t code, bool shown) {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        // Layout is redone only when something really changes, as many status broadcasts leave a
        // given dot as it was.
        if (!child || FrameIsShown(child) == shown)
            return;
        FrameShow(child, shown);
        FrameInvalidateLayout(ThisFrame());
        // The frame's own width depends on how many dots show, and the parent gives the name
        // whatever width the dots leave, so the parent has to lay out again as well.
        FrameInvalidateLayout(FrameGetParent(ThisFrame()));
    }
    void SetAgent(uint32_t agent) {
        m_agent = agent;
        AvScreens& views = AvGetScreens();
        // Flags and stance are read only for an agent that has a view and is a character. Any
        // other id, or 0, turns all the dots off.
        const bool live =
            agent && views.AvValidate(agent) && views.AvGetType(agent) == AGENTVIEW_KIND_CHAR;
        SetStatus(live ? views.AvCharGetFlags(agent) : 0);
        SetCombo(live ? views.AvCharGetStance(agent) : 0);
    }
    void SetStatus(uint32_t status) {
        // Each bit drives its own child: a status of 0x802 shows children 2 and 3 and hides 1 and
        // 4.
        for (uint32_t dot = 0; dot < 4; ++dot)
            Show(1 + dot, status & DOT_STATUS[dot]);
    }
    // States 1 to 3 show combo images 0 to 2; a state past them (from a server) shows none.
    void SetCombo(uint32_t state) {
        if (state >= COMBO_STATES)
            state = 0;
        const FrameId combo = FrameGetChild(ThisFrame(), DOT_CHILD_COMBO);
        // The image is chosen before the child is shown, so it doesn't appear with the previous
        // state's image. State 3 selects image 2.
        if (combo && state)
            FrameMsgSend(combo, CTL_IMAGELIST_MSG_SET_INDEX, FrameMsgWord(state - 1), nullptr);
        Show(DOT_CHILD_COMBO, state != 0);
    }

    uint32_t m_agent = 0;
};

}   // namespace

uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Runs ahead of the instance test because the lists must exist before OnCreate uses them.
    // These messages are not consumed and pass on to the class procedure.
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            GmAgentImagesMake(&s_dotImageList, GM_AGENT_ART_DOTS, DOT_SIDE, 32, 32);
            GmAgentImagesMake(&s_comboImageList, GM_AGENT_ART_COMBO, DOT_SIDE, 32, 32);
            break;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&s_dotImageList);
            HandleReleaseAndClear(&s_comboImageList);
            break;
        default:
            break;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY || !hdr->param || !*hdr->param)
        return UiCtlInstanceClassProc<CGmAgentStatusDot>(hdr, payload, out);
    CGmAgentStatusDot* dots = UiCtlInstanceGet<CGmAgentStatusDot>(hdr);
    switch (hdr->msgId) {
        case GM_AGENT_DOT_MSG_SET_AGENT:
            dots->SetAgent(FrameMsgValue(payload));
            return 0;
        case AV_MSG_STATUS: {
            const AvMsgStatus* status = FrameBroadcastRead<AV_MSG_STATUS>(payload);
            // Skips broadcasts in which none of the four dot bits changed. When one did, the whole
            // status word is applied, so all four dots agree with it.
            if (dots->m_agent && status->agent == dots->m_agent &&
                (status->changed & DOT_STATUS_BITS))
                dots->SetStatus(status->status);
            return 0;
        }
        case AV_MSG_STANCE: {
            const AvMsgStance* stance = FrameBroadcastRead<AV_MSG_STANCE>(payload);
            dots->SetCombo(dots->m_agent && stance->agent == dots->m_agent ? stance->stance : 0);
            return 0;
        }
        default:
            return UiCtlInstanceClassProc<CGmAgentStatusDot>(hdr, payload, out);
    }
}
