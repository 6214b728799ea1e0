// The target frame: the selected agent's health bar and name over a backdrop tinted with a
// hostile's name colour on a mission map, and a close button that clears the selection.
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/agent/AgentScreens.h"
#include "engine/controls/CtlBtn.h"
#include "engine/frame/FrameBroadcast.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"

namespace {

// Shows the current target in three child frames and keeps them in step with the selection.
// TargetCreate builds the children, fills them once and registers for AV_MSG_SELECTION; each such
// message runs TargetRefresh, which reads the selection afresh, so no target is stored here. The
// close button reports a click to GmAgentSelectionProc, which clears the manual selection and
// leaves the hiding to the next refresh. Close buttons share one image list, made at the
// procedure's first use and released with it.
enum : uint32_t {
    TARGET_CHILD_STATUS = 0,
    TARGET_CHILD_BACKDROP = 1,
    TARGET_CHILD_CLOSE = 2,
    TARGET_HOSTILE = 3,
    TARGET_MAP_PEACEFUL = 0x20000,   // only hostiles are tinted
    TARGET_TEAM_NEUTRAL_C = 0x6e6f6e63,
    TARGET_TEAM_NEUTRAL_N = 0x6e6f6e6e,
    CLOSE_SIDE = 16,
};

// A change of target while the frame is up makes the status fade from 0.65 to full opacity over a
// quarter of a second.
constexpr float TARGET_FLASH_OPACITY = 0.65f;
constexpr float TARGET_FLASH_SECONDS = 0.25f;

// Shared by the close buttons: filled on FRAME_MSG_PROC_FIRST_USE before any content is built, and
// released and cleared on FRAME_MSG_PROC_RELEASE.
HFrameImageList s_imageList;

// The backdrop's tint: a live character's name colour, half transparent, on a mission map for a
// hostile or where everyone may be fought, never for the neutral teams.
uint32_t TargetTint(uint32_t target) {
    // Returns 0, a colour with zero alpha, for a target that gets no tint. The target is validated
    // before its kind is read, as the view behind a selected id may be gone.
    AvScreens& views = AvGetScreens();
    MissionCliScreens& mission = MissionCliGetScreens();
    if (mission.MissionCliGetMap() != MISSION_MAP_GAME || !views.AvValidate(target) ||
        views.AvGetType(target) != AGENTVIEW_KIND_CHAR)
        return 0;
    // With the peaceful bit set a target must have allegiance 3 to go on; without it any
    // allegiance does.
    if ((mission.MissionCliGetMapFlags() & TARGET_MAP_PEACEFUL) &&
        views.AvCharGetAllegiance(target) != TARGET_HOSTILE)
        return 0;
    // Tested after the allegiance, so a hostile on one of these two teams stays untinted as well.
    const uint32_t team = AgentGetScreens().AgentGetTeamToken(target);
    if (team == TARGET_TEAM_NEUTRAL_C || team == TARGET_TEAM_NEUTRAL_N)
        return 0;
    // Replaces the alpha and keeps the colour: 0xFFE02010 becomes 0x80E02010.
    return (views.AvCharGetNameColor(target, false) & 0x00ffffff) | 0x80000000;
}

// The status is given the target even when the frame ends up hidden, so with no selection it is
// handed agent 0 and does not keep the old one.
void TargetRefresh(FrameId frame) {
    AvScreens& views = AvGetScreens();
    const uint32_t target = views.AvSelectGetTarget();
    const uint32_t manual = views.AvSelectGetManual();
    const FrameId status = FrameGetChild(frame, TARGET_CHILD_STATUS);
    FrameMsgSend(status, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(target), nullptr);
    // A target alone is not enough: with a target but a manual selection of 0 the frame stays
    // hidden.
    const bool shown = target && manual;
    if (shown) {
        // Must be asked before the FrameShow loop below, which would make it true. A status coming
        // out of hiding is set to full opacity, as an earlier fade may have been cut short.
        if (FrameIsShown(status))
            FrameFade(status, TARGET_FLASH_OPACITY, 1, TARGET_FLASH_SECONDS, 0);
        else
            FrameSetOpacity(status, 1);
        FrameMsgSend(FrameGetChild(frame, TARGET_CHILD_BACKDROP), UI_DLG_MSG_SET_TINT,
                     FrameMsgWord(TargetTint(target)), nullptr);
    }
    for (const uint32_t code : {TARGET_CHILD_STATUS, TARGET_CHILD_BACKDROP, TARGET_CHILD_CLOSE})
        FrameShow(FrameGetChild(frame, code), shown);
}

// The children must exist before TargetRefresh looks them up. That call picks up a selection made
// before this frame existed, for which no message would follow.
void TargetCreate(FrameId frame) {
    FrameCreate(frame, AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100, TARGET_CHILD_STATUS,
                GmAgentStatusProc, nullptr, nullptr);
    // Depth -1 puts the backdrop behind the status, and the close button gets depth 1.
    FrameSetDepth(FrameCreate(frame, 0x80, TARGET_CHILD_BACKDROP, UiCtlTipProc, nullptr, nullptr),
                  -1);
    FrameSetDepth(
        FrameCreate(frame, 0x100, TARGET_CHILD_CLOSE, GmAgentSelectionCloseProc, nullptr, nullptr),
        1);
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    TargetRefresh(frame);
    FrameMsgRegister(frame, AV_MSG_SELECTION);
}

// The backdrop takes the whole client; the others share an inner rectangle. A client of 200 by 40
// gives margins {7, 9, 193, 31}.
void TargetLayout(FrameId frame, const FrameMsgLayout* layout) {
    RectF whole = {0, 0, layout->clientW, layout->clientH};
    FrameMarginsPlace(FrameGetChild(frame, TARGET_CHILD_BACKDROP),
                      FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &whole, nullptr);
    RectF margins = {7, 9, layout->clientW - 7, layout->clientH - 9};
    // Placed before the status because it consumes its width from margins; in the other order the
    // status would fill the row and run under the button.
    FrameMarginsPlace(FrameGetChild(frame, TARGET_CHILD_CLOSE),
                      FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X,
                      &margins, nullptr);
    FrameMarginsPlace(FrameGetChild(frame, TARGET_CHILD_STATUS),
                      FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
}

}   // namespace

uint32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            TargetCreate(hdr->frameId);
            break;
        case FRAME_MSG_INSETS: {
            auto* insets = static_cast<RectF*>(out);
            ASSERT_TEXT(insets, "clientBorder");
            *insets = {0, 1, 0, 2};
            return 0;
        }
        // Clears the manual selection and does not hide the children itself. Notifications from
        // the other children are taken here without effect.
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == TARGET_CHILD_CLOSE &&
                notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                AvGetScreens().AvSelectSetManual(0);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            TargetLayout(hdr->frameId, static_cast<const FrameMsgLayout*>(payload));
            return 0;
        // A fifth of the width, capped by the height on offer: 200 wide asks for 40 high, or for
        // 30 when that is all there is.
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = {query->availW, std::min(0.2f * query->availW, query->availH)};
            return 0;
        }
        case AV_MSG_SELECTION:
            TargetRefresh(hdr->frameId);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The close button: image 2 while pushed, 1 under the mouse, else 0.
uint32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        // With the button as base, pushing and clicking are left to CtlBtnProc; this procedure
        // supplies the picture, insets and size.
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE:
            GmAgentImagesMake(&s_imageList, GM_AGENT_ART_CLOSE, CLOSE_SIDE, 64, 16);
            break;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&s_imageList);
            break;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            // Content of any other kind is left to the button base.
            if (params->kind != 0)
                break;
            uint32_t pushed = 0;
            FrameMsgSend(hdr->frameId, CTL_BTN_MSG_GET_PUSHED, nullptr, &pushed);
            // Pushed is tested first, so a button held down under the mouse shows image 2 and not
            // 1.
            const uint32_t image = pushed ? 2 : FrameIsMouseOver(hdr->frameId) ? 1 : 0;
            FrameContentAddImage(hdr->frameId, &params->rect, s_imageList, image, params->layer,
                                 params->out);
            return 0;
        }
        // Zero insets let the 16 by 16 ideal size below go wholly to the image.
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {CLOSE_SIDE, CLOSE_SIDE};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
