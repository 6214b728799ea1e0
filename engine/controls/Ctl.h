// engine/controls/Ctl.h: what every standard control shares: the default control and dialog
// procedures, keyboard navigation between controls, and the wrappers that send one control
// message each. Call on the frame system's thread, like every frame function.
#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/frame/Frame.h"

// Style bits from 0x1000 up belong to the controls; this one to every control.
// Takes the focus from Tab navigation and from a left press.
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;

// Flags of CtlDefMoveFocus.
constexpr uint32_t CTL_MOVE_FOCUS_BACKWARD = 0x1;
constexpr uint32_t CTL_MOVE_FOCUS_SKIP_START = 0x2;   // do not look inside the start frame

// The test of a focus walk: nonzero stops the walk with that result.
using FCtlFocusTest = uint32_t (*)(FrameId frameId, uintptr_t user);

uint32_t CtlDefProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The test's result on a hit; the start frame, or 1, when the walk came back round to it; 0 when
// it ran out of parents.
uint32_t CtlDefMoveFocus(FrameId startId, uint32_t flags, FCtlFocusTest test, uintptr_t user);
void CtlDefEnableChildren(FrameId frameId, uint32_t enable);
uint32_t CtlDefTakeFocus(FrameId frameId, uintptr_t user);

// The instance slot of a control's class: its state object. Asserts that there is one.
void* CtlInstanceGet(const FrameMsgHdr* hdr);

// A rectangle of one colour and alpha in a content layer, drawn as a white quad tinted through its
// model's colour (GrModelSetColor), which a skin may change later. out: optional, as
// FrameContentAddMaterial's.
void CtlContentAddTinted(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer,
                         HGrModel* out);

// Control message wrappers, one body per argument shape; the meaning is that of the control that
// receives message N. Arguments of the pointer shape travel as an array of words.
template <typename T>
inline uintptr_t CtlMsgWordOf(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uintptr_t>(value);
}
inline uint32_t CtlMsgSend(FrameId frameId, uint32_t msgId) {
    return FrameMsgSend(frameId, msgId, nullptr, nullptr);
}
template <typename T>
inline uint32_t CtlMsgSendValue(FrameId frameId, uint32_t msgId, T value) {
    return FrameMsgSend(frameId, msgId, FrameMsgWord(CtlMsgWordOf(value)), nullptr);
}
template <typename... A>
inline uint32_t CtlMsgSendPtr(FrameId frameId, uint32_t msgId, A... args) {
    uintptr_t words[] = {CtlMsgWordOf(args)...};
    return FrameMsgSend(frameId, msgId, words, nullptr);
}
// The out word starts at 0, so a control that answers nothing reads as 0.
inline uint32_t CtlMsgSendQuery(FrameId frameId, uint32_t msgId) {
    uint32_t value = 0;
    FrameMsgSend(frameId, msgId, nullptr, &value);
    return value;
}
inline uint32_t CtlMsgSendOut(FrameId frameId, uint32_t msgId, void* out) {
    return FrameMsgSend(frameId, msgId, nullptr, out);
}

#define CTL_MSG(N)                               \
    inline uint32_t CtlMsg##N(FrameId frameId) { \
        return CtlMsgSend(frameId, N);           \
    }
#define CTL_MSG_SET(N)                                       \
    template <typename T>                                    \
    inline uint32_t CtlMsgSet##N(FrameId frameId, T value) { \
        return CtlMsgSendValue(frameId, N, value);           \
    }
#define CTL_MSG_SET_PTR(N)                                        \
    template <typename... A>                                      \
    inline uint32_t CtlMsgSetPtr##N(FrameId frameId, A... args) { \
        return CtlMsgSendPtr(frameId, N, args...);                \
    }
#define CTL_MSG_GET(N)                              \
    inline uint32_t CtlMsgGet##N(FrameId frameId) { \
        return CtlMsgSendQuery(frameId, N);         \
    }
#define CTL_MSG_QUERY(N)                              \
    inline uint32_t CtlMsgQuery##N(FrameId frameId) { \
        return CtlMsgSendQuery(frameId, N);           \
    }
#define CTL_MSG_OUT(N)                                         \
    inline uint32_t CtlMsgOut##N(FrameId frameId, void* out) { \
        return CtlMsgSendOut(frameId, N, out);                 \
    }

CTL_MSG(70)
CTL_MSG(71)
CTL_MSG(72)
CTL_MSG(86)
CTL_MSG_SET(70)
CTL_MSG_SET(71)
CTL_MSG_SET(72)
CTL_MSG_SET(73)
CTL_MSG_SET(74)
CTL_MSG_SET(75)
CTL_MSG_SET(76)
CTL_MSG_SET(77)
CTL_MSG_SET(78)
CTL_MSG_SET(79)
CTL_MSG_SET(80)
CTL_MSG_SET(81)
CTL_MSG_SET(82)
CTL_MSG_SET(83)
CTL_MSG_SET(84)
CTL_MSG_SET(85)
CTL_MSG_SET(86)
CTL_MSG_SET(87)
CTL_MSG_SET(88)
CTL_MSG_SET_PTR(73)
CTL_MSG_SET_PTR(76)
CTL_MSG_SET_PTR(80)
CTL_MSG_GET(71)
CTL_MSG_GET(72)
CTL_MSG_GET(73)
CTL_MSG_GET(77)
CTL_MSG_QUERY(70)
CTL_MSG_QUERY(71)
CTL_MSG_QUERY(72)
CTL_MSG_QUERY(73)
CTL_MSG_QUERY(74)
CTL_MSG_OUT(70)

#undef CTL_MSG
#undef CTL_MSG_SET
#undef CTL_MSG_SET_PTR
#undef CTL_MSG_GET
#undef CTL_MSG_QUERY
#undef CTL_MSG_OUT
