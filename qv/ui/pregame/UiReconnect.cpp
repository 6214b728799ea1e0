// The reconnect dialog asks whether to return to the game session the account still has; the
// Game frame acts on the answer. A countdown keeps "Yes" disabled for its first seconds, so a
// player who was just dropped does not rush back into the same failure.
#include "qv/ui/pregame/UiReconnect.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameImgList.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

// Seconds timer

void UiTimerAdvance(UiSecondsTimer* timer, float seconds, uint32_t* changed) {
    // Floor, not truncation, keeps the steps even below zero: from -2.01 to -1.99 the whole second
    // moves from -3 to -2 and *changed becomes 1, while from -0.5 to -0.1 it stays at -1.
    const float before = MathFloor(*timer);
    *timer += seconds;
    *changed = before != MathFloor(*timer) ? 1 : 0;
}

// Rounds toward minus infinity, so -0.5 still gives -1 and a countdown reaches 0 only when its
// full time has passed.
int32_t UiTimerGetSeconds(const UiSecondsTimer* timer) {
    return MathFloorToInt(*timer);
}

void UiTimerSetSeconds(UiSecondsTimer* timer, int32_t seconds) {
    *timer = float(seconds);
}

// The sign is dropped, so one format serves both directions: -3 shows 00:03 and 75 shows 01:15.
const char16_t* UiTimerFormatMinSec(const UiSecondsTimer* timer) {
    const int32_t whole = UiTimerGetSeconds(timer);
    const int32_t magnitude = whole < 0 ? -whole : whole;
    char16_t minutes[6];
    // The remainder is 0 to 59, so two digits and the terminator fit.
    char16_t seconds[3];
    StrPrintf(minutes, 6, u"%02i", magnitude / 60);
    StrPrintf(seconds, 3, u"%02i", magnitude % 60);
    return TextEncodeParams(UI_TIMER_TEXT_MIN_SEC, 7, minutes, 8, seconds, 0);
}

// Dialog

static constexpr uint32_t UI_RECONNECT_STYLE_MESSAGE = 0x20000;
static constexpr uint32_t UI_RECONNECT_STYLE_TIMER = 0x28000;
static constexpr uint32_t UI_RECONNECT_STYLE_YES = 0x224000;
static constexpr uint32_t UI_RECONNECT_STYLE_NO = 0x222000;
// A position within s_imageList, unrelated to the child code of the icon.
static constexpr uint32_t UI_RECONNECT_ICON = 1;

// In the dialog's instance slot from its creation to its destruction (CtlClassProc).
struct UiReconnectDialog {
    // Adds its bit to the styles already in the query instead of replacing them.
    static void ClassQuery(FrameMsgClassQuery* query) { *query->styles |= FRAME_STYLE_MODAL; }
    static void ClassFirstUse();
    static void ClassRelease();
    // The create parameter is the dialog's UiReconnectParams.
    void Create(const FrameMsgHdr* hdr, void* createParam);

    FrameId frameId = 0;
    Ui::CLayout layout;   // empty: the form places the children
    UiSecondsTimer timer = 0.0f;
};

// Shared by all dialogs of the class: ClassFirstUse fills it, Create hands it to the icon child,
// and ClassRelease drops it.
static HFrameImageList s_imageList;

void UiReconnectDialog::ClassFirstUse() {
    // A list still present here would be overwritten and its reference lost, so each first use
    // needs a ClassRelease before the next one.
    ASSERT(!s_imageList);
    const uint32_t imgDims[2] = {64, 64}, artDims[2] = {256, 64};
    s_imageList =
        FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(UI_RECONNECT_ART_ICONS).path, 3);
}

void UiReconnectDialog::ClassRelease() {
    if (s_imageList)
        HandleRelease(s_imageList);
    // Cleared so that a later ClassFirstUse passes its assertion and starts afresh.
    s_imageList = nullptr;
}

// Takes the code before the styles, the reverse of FrameCreate, and casts away const because
// FrameCreate wants a mutable create parameter.
static FrameId UiReconnectChild(FrameId frameId, uint32_t code, uint32_t styles, FFrameProc proc,
                                const void* createParam, const char16_t* name) {
    return FrameCreate(frameId, styles, code, proc, const_cast<void*>(createParam), name);
}

// Builds the children, then the optional countdown, and applies the form last so that the timer
// text exists by then as well. The caller's parameters are read only during this call.
void UiReconnectDialog::Create(const FrameMsgHdr* hdr, void* createParam) {
    ASSERT_TEXT(createParam, "msg.createParam");
    const auto* params = static_cast<const UiReconnectParams*>(createParam);
    frameId = hdr->frameId;
    layout.SetFrame(frameId);
    FramePushClass(frameId, UiCtlDlgProc, 0);

    const FrameId yes =
        UiReconnectChild(frameId, UI_RECONNECT_CHILD_YES, UI_RECONNECT_STYLE_YES, UiCtlBtnProc,
                         TextEncode(UI_RECONNECT_TEXT_YES), u"BtnYes");
    UiReconnectChild(frameId, UI_RECONNECT_CHILD_NO, UI_RECONNECT_STYLE_NO, UiCtlBtnProc,
                     TextEncode(UI_RECONNECT_TEXT_NO), u"BtnNo");
    // Like icon below, this lives on the stack, so the child may read it only while it is being
    // created.
    const CtlViewChildDesc page = {0, CtlTextMlProc, const_cast<char16_t*>(params->message)};
    UiReconnectChild(frameId, UI_RECONNECT_CHILD_MESSAGE, UI_RECONNECT_STYLE_MESSAGE, UiCtlViewProc,
                     &page, u"TxtMessage");
    const CtlImageListImage icon = {s_imageList, UI_RECONNECT_ICON};
    UiReconnectChild(frameId, UI_RECONNECT_CHILD_ICON, 0, CtlImageListProc, &icon, u"ImgIcon");

    // Without a countdown "Yes" is enabled from the start, there is no timer child, and this code
    // registers for no ticks.
    if (params->countdown) {
        UiTimerSetSeconds(&timer, -UI_RECONNECT_COUNTDOWN);
        FrameEnable(yes, 0);
        UiReconnectChild(frameId, UI_RECONNECT_CHILD_TIMER, UI_RECONNECT_STYLE_TIMER, CtlTextProc,
                         UiTimerFormatMinSec(&timer), u"TxtTimer");
        FrameMsgRegister(frameId, FRAME_MSG_TICK);
    }
    FrameApplyForm(frameId, u"DlgReconnect");
}

// Counts up from -3: the text shows 00:03 until the timer reaches -2, then 00:02, then 00:01, and
// at 0 the countdown ends. The end is tested first, so 00:00 is not shown, and one long tick of 4
// seconds finishes directly.
static void UiReconnectTick(UiReconnectDialog* dialog, const FrameMsgTick* tick) {
    uint32_t changed = 0;
    UiTimerAdvance(&dialog->timer, tick->dt, &changed);
    const FrameId frameId = dialog->frameId;
    if (UiTimerGetSeconds(&dialog->timer) >= 0) {
        if (FrameId text = FrameGetChild(frameId, UI_RECONNECT_CHILD_TIMER))
            FrameDestroy(text);
        FrameEnable(FrameGetChild(frameId, UI_RECONNECT_CHILD_YES), 1);
        // Ends the ticks, so this branch runs once per countdown.
        FrameMsgUnregister(frameId, FRAME_MSG_TICK);
    } else if (changed) {
        // The text is rebuilt only when the whole second moves, not on every tick.
        CtlTextSetCodedText(FrameGetChild(frameId, UI_RECONNECT_CHILD_TIMER),
                            UiTimerFormatMinSec(&dialog->timer));
    }
}

static void UiReconnectOnNotify(const FrameNotify* notify) {
    if (notify->notifyId != FRAME_NOTIFY_EX)
        return;
    // The notification names the button, so its parent is the dialog, which then reports to its
    // own parent. Neither answer closes the dialog here; that is left to the receiver.
    const FrameId frameId = FrameGetParent(notify->childId);
    if (notify->childCode == UI_RECONNECT_CHILD_YES)
        FrameMsgNotify(frameId, UI_RECONNECT_NOTIFY_YES, 0, 0);
    else if (notify->childCode == UI_RECONNECT_CHILD_NO)
        FrameMsgNotify(frameId, UI_RECONNECT_NOTIFY_NO, 0, 0);
}

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Class and instance messages are answered first; the rest need the dialog that is in the
    // instance slot by then.
    if (const auto answer = CtlClassProc<UiReconnectDialog>(hdr, payload, out))
        return *answer;
    auto* dialog = static_cast<UiReconnectDialog*>(*hdr->param);
    ASSERT(dialog);
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            UiReconnectOnNotify(static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_LAYOUT: {
            // Arrange works on a copy, so the base procedure called afterwards still sees the
            // margins as they were sent.
            RectF rect = static_cast<FrameMsgLayout*>(payload)->margins;
            dialog->layout.Arrange(&rect);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            // The base goes first and its size stands if the layout measures 0 by 0; otherwise the
            // measured size replaces it. Returning from here keeps the base from being called a
            // second time at the end.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            auto* query = static_cast<FrameMsgIdealSize*>(payload);
            const Vector2 max = {query->availW, query->availH};
            Vector2 measured;
            dialog->layout.Measure(&measured, &max);
            if (measured.x != 0 || measured.y != 0)
                *query->size = measured;
            return result;
        }
        case FRAME_MSG_TICK:
            UiReconnectTick(dialog, static_cast<const FrameMsgTick*>(payload));
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
