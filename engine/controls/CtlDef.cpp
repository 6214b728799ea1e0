// engine/controls/CtlDef.cpp: the default control and dialog procedures and keyboard navigation
// between controls.
#include "engine/controls/Ctl.h"

#include "base/rtl/Assert.h"
#include "engine/controls/CtlInstance.h"
#include "engine/event/Event.h"

// Focus walk

namespace {
// Moves the keyboard focus between controls and supplies the base behaviour of controls and
// dialogs. A walk goes through the frame tree in either direction, running a test callback on
// usable controls until one returns nonzero; a dialog is the boundary at which it wraps. The
// control procedure starts it on Tab, the dialog procedure on activation, a press or gaining the
// focus. Two small helpers serve the controls' stored state and message sorting.
struct CCtlFocusWalk {
    FrameId start;
    bool backward;
    // Returns 0 to go on to the next candidate; a nonzero value ends the walk and becomes its
    // result.
    FCtlFocusTest test;
    uintptr_t user;
};
}   // namespace

static FrameId CtlDefFirstChild(const CCtlFocusWalk& walk, FrameId parentId) {
    return FrameGetRelative(parentId, walk.backward ? FRAME_REL_CHILD_LAST : FRAME_REL_CHILD_FIRST,
                            0);
}

static FrameId CtlDefSibling(const CCtlFocusWalk& walk, FrameId parentId, FrameId frameId) {
    return FrameGetRelative(parentId, walk.backward ? FRAME_REL_CHILD_PREV : FRAME_REL_CHILD_NEXT,
                            frameId);
}

// A frame is tested only if it has the control class, is enabled along with its parents and is
// visible; one that fails is still searched for children.
static bool CtlDefIsCandidate(FrameId frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledWithParents(frameId) &&
           FrameIsVisible(frameId);
}

// Children first, in walk order, then the frame itself. Meeting the start frame below the top of
// the search means the walk went all the way round: a hit with result 1.
static uint32_t CtlDefSearch(const CCtlFocusWalk& walk, FrameId frameId, bool top) {
    if (!top && frameId == walk.start)
        return 1;
    for (FrameId child = CtlDefFirstChild(walk, frameId); child;
         child = CtlDefSibling(walk, frameId, child)) {
        if (uint32_t result = CtlDefSearch(walk, child, false))
            return result;
    }
    if (CtlDefIsCandidate(frameId))
        return walk.test(frameId, walk.user);
    return 0;
}

// Tries the start's own subtree unless told to skip it, then its siblings, then climbs. Returns
// the test's nonzero value, 1 when the start is met again below a sibling, startId when the round
// closes on it directly, or 0 when the root is reached outside a dialog.
uint32_t CtlDefMoveFocus(FrameId startId, uint32_t flags, FCtlFocusTest test, uintptr_t user) {
    CCtlFocusWalk walk = {startId, (flags & CTL_MOVE_FOCUS_BACKWARD) != 0, test, user};
    if (!(flags & CTL_MOVE_FOCUS_SKIP_START)) {
        if (uint32_t result = CtlDefSearch(walk, startId, true))
            return result;
    }
    FrameId at = startId;
    for (;;) {
        FrameId parentId = FrameGetParent(at);
        if (!parentId)
            return 0;
        FrameId next = CtlDefSibling(walk, parentId, at);
        if (!next) {
            if (!FrameHasClass(parentId, CtlDefDlgProc)) {
                at = parentId;
                continue;
            }
            // A dialog keeps the walk inside itself.
            next = CtlDefFirstChild(walk, parentId);
        }
        // Ends a round without a hit: in a dialog with children A, B, C and start B, the walk
        // tries C, wraps to A and stops on meeting B.
        if (next == startId)
            return startId;
        if (uint32_t result = CtlDefSearch(walk, next, false))
            return result;
        at = next;
    }
}

uint32_t CtlDefTakeFocus(FrameId frameId, uintptr_t user) {
    (void)user;
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return 0;
    FrameKeySetFocus(frameId);
    return 1;
}

// Descendants are set before the frame above them, and frameId itself is left alone.
void CtlDefEnableChildren(FrameId frameId, uint32_t enable) {
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child)) {
        // A popup is a window of its own: it keeps its state, and so do the frames inside it.
        if (FrameTestStyles(child, FRAME_STYLE_POPUP))
            continue;
        CtlDefEnableChildren(child, enable);
        FrameEnable(child, enable);
    }
}

// Procedures

void* CtlInstanceGet(const FrameMsgHdr* hdr) {
    // Both the slot and the state in it must exist, so this may run only between the storing of
    // the state and its removal.
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(*hdr->param, "*hdr.param");
    return *hdr->param;
}

// The ranges include both ends: 34 to 40 pass, 41 fails, 42 passes. Ids from 68 up fail, so
// control messages numbered from 70 never match.
bool CtlInstanceIsFrameMsg(uint32_t msgId) {
    switch (msgId) {
        case 1:
        case 3:
        case 7:
        case 8:
        case 12:
        case 19:
        case 30:
        case 54:
        case 55:
        case 60:
        case 61:
            return true;
        default:
            return (msgId >= 34 && msgId <= 40) || msgId == 42 || msgId == 44 ||
                   (msgId >= 46 && msgId <= 52) || (msgId >= 63 && msgId <= 67);
    }
}

// Searches from the parent up, so a dialog does not find itself and a nested control gets the
// nearest one.
static FrameId CtlDefFindDialog(FrameId frameId) {
    for (FrameId at = FrameGetParent(frameId); at; at = FrameGetParent(at)) {
        if (FrameHasClass(at, CtlDefDlgProc))
            return at;
    }
    return 0;
}

uint32_t CtlDefProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = FrameDefProc;
            break;
        case FRAME_MSG_CONTENT_BUILD:
            // Controls have no frame background unless they draw one.
            if (static_cast<const FrameContentBuildParams*>(payload)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(FrameHasClass(hdr->frameId, CtlDefProc),
                        "FrameHasClass(frameId, CtlDefProc)");
            break;
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameMsgKey*>(payload);
            if (key->token != KEY_TAB || !CtlDefFindDialog(hdr->frameId))
                break;
            // Modifiers must match exactly: Tab alone goes forward, with Shift backward, and
            // another combination moves nothing. The key goes on to the base procedure in each
            // case.
            if (key->modifiers == 0)
                CtlDefMoveFocus(hdr->frameId, CTL_MOVE_FOCUS_SKIP_START, CtlDefTakeFocus, 0);
            else if (key->modifiers == MODIFIER_SHIFT)
                CtlDefMoveFocus(hdr->frameId, CTL_MOVE_FOCUS_SKIP_START | CTL_MOVE_FOCUS_BACKWARD,
                                CtlDefTakeFocus, 0);
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0 &&
                (hdr->styles & CTL_STYLE_TAB_STOP))
                FrameKeySetFocus(hdr->frameId);
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Focuses the dialog's first tab-stop control.
static void CtlDefDlgFocusFirst(FrameId dialogId) {
    // The first child is the start and is tried itself; as its parent is the dialog, the walk
    // wraps there and stops after one round.
    if (FrameId first = FrameGetRelative(dialogId, FRAME_REL_CHILD_FIRST, 0))
        CtlDefMoveFocus(first, 0, CtlDefTakeFocus, 0);
}

uint32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(FrameHasClass(hdr->frameId, CtlDefDlgProc),
                        "FrameHasClass(frameId, CtlDefDlgProc)");
            break;
        case FRAME_MSG_POPUP_ACTIVATE:
        case FRAME_MSG_MOUSE_DOWN: {
            if (hdr->msgId == FRAME_MSG_POPUP_ACTIVATE && FrameMsgValue(payload) != 1)
                break;
            FrameId focus = FrameKeyGetFocus();
            // A focus already inside the dialog stays where it is; this only brings it in from
            // outside or from nowhere.
            if (!focus || !FrameIsAncestor(hdr->frameId, focus))
                CtlDefDlgFocusFirst(hdr->frameId);
            break;
        }
        case FRAME_MSG_ENABLE:
            CtlDefEnableChildren(hdr->frameId, FrameMsgValue(payload));
            break;
        case FRAME_MSG_FOCUS:
            if (FrameMsgValue(payload) == 1) {
                CtlDefDlgFocusFirst(hdr->frameId);
                // A dialog without a tab-stop control gives the focus up.
                if (FrameKeyGetFocus() == hdr->frameId)
                    FrameKeySetFocus(0);
            }
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
