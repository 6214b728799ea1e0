// Small controls that windows across the interface reuse: the hide-UI button, the focus fade, the
// URL link, the hover art of text links, the hint box, the expand button, the shy text, and the
// class that lets the mouse through a frame.
//
// The hide-UI countdown, per live button (one at a time, s_instance):
//   idle (unchecked) -> waiting: checked (OnNotify 7) or message 71 {1}, StartWaiting;
//   waiting -> counting: the 1-second timer fires (OnTimer), ticks begin at -10 s;
//   counting -> hidden: the countdown reaches 0 (OnTick), the interface and cursor hide;
//   counting or hidden -> waiting: any input (UiHideUiOnInput), which shows a hidden UI;
//   any -> idle: unchecked (OnNotify 8), message 71 {0} or destruction, which shows the UI.
#include <cmath>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameImgList.h"
#include "engine/text/Text.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

// Frame procedures for small controls, built in two ways. The simple ones answer messages directly
// and keep what little they need in the frame's parameter word or in image lists that last from
// first use to release. The ones with more state derive a class from UiCtlInstance:
// UiCtlInstanceClassProc runs the object's overrides, and the procedure picks out the control's
// own messages first and reaches the object through UiCtlInstanceGet. The hide-UI button also
// depends on state outside its object, the current button and the input source, since input
// handlers carry no frame.
uint32_t UiCtlNoHitProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_FRAME_HIT) {
        *static_cast<FrameMsgHitTest*>(payload)->result = 0;
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Hide-UI button

namespace {

constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
// Negative because ticks add their elapsed time to it until it reaches zero.
constexpr float HIDE_UI_COUNTDOWN = -10;
constexpr uint32_t TEXT_HIDE_UI = 50513;
constexpr uint32_t TEXT_MINUTES_SECONDS = 1130;
constexpr uint32_t TEXT_SPACE = 7;
// Start and Stop both walk this list, so an event added here is registered and removed alike.
constexpr uint32_t s_inputEvents[] = {EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE};

// The input of the event context the frame tree runs on; a frame tree outside any context hears
// none.
void ProgramRegisterInput(uint32_t id, FEventHandler handler) {
    if (EventContextGetActive())
        EventRegisterHandler(id, handler, 0);
}

void ProgramUnregisterInput(uint32_t id, FEventHandler handler) {
    if (EventContextGetActive())
        EventUnregisterHandler(id, handler);
}

const UiHideUiInput PROGRAM_INPUT = {ProgramRegisterInput, ProgramUnregisterInput};
// Never null: it starts at the program's input and UiCtlHideUiSetInput puts that back when given
// null.
const UiHideUiInput* s_input = &PROGRAM_INPUT;

class CUiHideUi;
// The input handler is a plain function with no object of its own, so it finds the button here.
// Null while there is none.
CUiHideUi* s_instance;

void UiHideUiOnInput(const EvtHandlerHdr* hdr, const void* payload);

// The flags spell out the states: idle has m_started false; waiting has it true; counting adds
// m_ticking; hidden has m_started true, m_ticking false and m_uiShown false. Each flag changes
// together with the registration or engine call it stands for, which keeps those calls paired.
class CUiHideUi : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // A new button replaces the old one.
        if (s_instance)
            FrameDestroy(s_instance->ThisFrame());
        // Set after the old button has been told to go, so that its cleanup cannot wipe out the
        // new pointer.
        s_instance = this;
        SetLabel();
    }
    void OnDestroy() override {
        // Must run while the frame still exists: it removes the input handlers and the timer, and
        // brings back an interface this button has hidden.
        Stop();
        // A button that has already been replaced must leave its successor's pointer alone.
        if (s_instance == this)
            s_instance = nullptr;
    }
    void OnNotify(const FrameNotify* notify, uint32_t*) override {
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            Start();
        else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            Stop();
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        // Also ignores a timer that arrives after Stop.
        if (timer->code != TIMER_COUNTDOWN_DELAY || !m_started)
            return;
        m_countdown = HIDE_UI_COUNTDOWN;
        // The countdown shows seconds from 10 down to 1, so -1 matches none of them and the first
        // label is always written.
        m_shownSecond = -1;
        SetCountdownLabel();
        StartTicks();
    }
    void OnTick(const FrameMsgTick* tick) override {
        // Drops a tick that arrives after the ticks were stopped.
        if (!m_ticking)
            return;
        m_countdown += tick->dt;
        // Reaching exactly zero ends the countdown too: -0.02 plus a tick of 0.03 gives 0.01, and
        // the interface hides on that tick.
        if (m_countdown < 0) {
            SetCountdownLabel();
            return;
        }
        // The ticks end here and the timer is not set again, so the interface stays hidden until
        // input or a stop.
        StopTicks();
        SetLabel();
        // Hides once, and records it so that ShowUi knows there is something to undo.
        if (m_uiShown) {
            m_uiShown = false;
            FrameShowUi(0);
            FrameShowCursor(0);
        }
    }

    // Message 71.
    void SetRunning(bool run) {
        if (run)
            Start();
        else
            Stop();
    }

    // Any input: the countdown waits again and a hidden interface comes back.
    void OnInput() {
        StopTicks();
        SetLabel();
        ShowUi();
        // The old timer goes first, so the full second starts over with each input. Constant mouse
        // movement therefore keeps the countdown from starting; after the last input it takes 1 +
        // 10 = 11 seconds for the interface to hide.
        FrameKillTimer(ThisFrame(), TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(ThisFrame(), TIMER_COUNTDOWN_DELAY, 1);
    }

private:
    void Start() {
        // Message 71 and the button's own checked notification can both ask for a start. The flag
        // keeps the second from registering the handlers twice.
        if (m_started)
            return;
        m_started = true;
        for (uint32_t id : s_inputEvents)
            s_input->registerHandler(id, UiHideUiOnInput);
        FrameSetTimer(ThisFrame(), TIMER_COUNTDOWN_DELAY, 1);
    }
    void Stop() {
        // Handlers and timer are removed only if Start set them up. The steps after this block run
        // in any state, since ticks and hiding have flags of their own.
        if (m_started) {
            m_started = false;
            for (uint32_t id : s_inputEvents)
                s_input->unregisterHandler(id, UiHideUiOnInput);
            FrameKillTimer(ThisFrame(), TIMER_COUNTDOWN_DELAY);
        }
        StopTicks();
        SetLabel();
        ShowUi();
    }
    void ShowUi() {
        // Calls the engine only if this button did the hiding, so stopping an idle button does not
        // turn on an interface or cursor that something else switched off.
        if (m_uiShown)
            return;
        m_uiShown = true;
        FrameShowUi(1);
        FrameShowCursor(1);
    }
    void StartTicks() {
        // The flag allows one registration for each removal, however often this is called.
        if (!m_ticking)
            FrameMsgRegister(ThisFrame(), FRAME_MSG_TICK);
        m_ticking = true;
    }
    void StopTicks() {
        if (m_ticking)
            FrameMsgUnregister(ThisFrame(), FRAME_MSG_TICK);
        m_ticking = false;
    }
    // Leaves m_shownSecond as it is; OnTimer resets it before the next countdown writes a label.
    void SetLabel() { CtlBtnSetCodedText(ThisFrame(), TextEncode(TEXT_HIDE_UI)); }
    // "Hide UI 00:07": rewritten only when the shown second changes.
    void SetCountdownLabel() {
        // Rounding up keeps a second on show until it has fully passed: -6.3 gives 7, and the last
        // label before hiding is 1, not 0.
        const int32_t second = int32_t(std::ceil(-m_countdown));
        if (second == m_shownSecond)
            return;
        m_shownSecond = second;
        // Room for two digits and the terminator, which is enough for a countdown of ten seconds.
        char16_t minutes[4], seconds[4];
        StrPrintf(minutes, 4, u"%02d", second / 60);
        StrPrintf(seconds, 4, u"%02d", second % 60);
        TextBuffer label;
        TextEncodeToBuffer(&label, TEXT_HIDE_UI);
        TextAppend(&label, TEXT_SPACE);
        TextAppendParams(&label, TEXT_MINUTES_SECONDS, TEXT_PARAM_STR_FIRST, minutes,
                         TEXT_PARAM_STR_FIRST + 1, seconds, 0);
        CtlBtnSetCodedText(ThisFrame(), label.Ptr());
    }

    float m_countdown = 0;   // seconds, negative while counting down
    int32_t m_shownSecond = -1;
    // False only between this button's hiding of the interface and ShowUi.
    bool m_uiShown = true;
    bool m_started = false;
    bool m_ticking = false;
};

void UiHideUiOnInput(const EvtHandlerHdr*, const void*) {
    // Input may be reported while there is no button, so the pointer is tested.
    if (s_instance)
        s_instance->OnInput();
}

}   // namespace

// Switch the source while no button is started. Start and Stop each use whatever source is
// current, so handlers are removed from the place they were registered only if it stays the same
// between the two.
void UiCtlHideUiSetInput(const UiHideUiInput* input) {
    s_input = input ? input : &PROGRAM_INPUT;
}

uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            // Takes the skinned button as its base and adds the toggle style to the styles already
            // there. The toggle's checked and unchecked notifications are what OnNotify listens
            // to.
            query->baseProc = UiCtlBtnProc;
            *query->styles |= CTL_BTN_STYLE_TOGGLE;
            break;
        }
        case UI_HIDEUI_MSG_RUN:
            // The check button below shows the state too.
            UiCtlInstanceGet<CUiHideUi>(hdr)->SetRunning(FrameMsgValue(payload) != 0);
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiHideUi>(hdr, payload, out);
}

// Focus fade

namespace {

constexpr float FOCUS_FADE_DIM = 0.7f;
constexpr float FOCUS_FADE_SECONDS = 0.2f;

// Keeps a frame dimmed while the mouse is elsewhere and fades it to full opacity when the mouse
// enters it or anything inside it. m_inside starts false to match the dim opacity set on creation;
// the two have to agree, since a fade starts only when m_inside changes.
class CUiFocusFade : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetOpacity(ThisFrame(), FOCUS_FADE_DIM);
        // Without this registration the frame would not be sent the hover changes that its
        // procedure passes to OnHover.
        FrameMsgRegister(ThisFrame(), FRAME_MSG_HOVER_FRAME);
    }
    void OnHover(const FrameMsgHover* hover) {
        const bool now = Inside(hover->newFocus);
        // Moving from one child to another stays inside, so the fade is not started again.
        if (now == m_inside)
            return;
        m_inside = now;
        if (now)
            FrameFade(ThisFrame(), FOCUS_FADE_DIM, 1, FOCUS_FADE_SECONDS, 0);
        else
            FrameFade(ThisFrame(), 1, FOCUS_FADE_DIM, FOCUS_FADE_SECONDS, 0);
    }
    // The children side by side at their ideal sizes.
    void OnResize(FrameMsgLayout* layout) override {
        // Each child is offered the width its predecessors left. In a client width of 100, a first
        // child 30 wide sits at x = 0 and the next is placed at 30 with at most 70 to use.
        float x = 0;
        for (FrameId child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_NEXT, child)) {
            const Vector2 max = {layout->clientW - x, layout->clientH};
            const Vector2 size = FrameGetIdealSize(child, &max);
            // Centres the child in the height: 16 in a client height of 24 leaves 4 on either
            // side.
            const Vector2 pos = {x, (layout->clientH - size.y) / 2};
            FrameSetRect(child, &pos, &size);
            x += size.x;
        }
    }

private:
    bool Inside(FrameId frame) const {
        // No hovered frame counts as outside. The frame itself is tested separately from its
        // descendants.
        return frame && (frame == ThisFrame() || FrameIsAncestor(ThisFrame(), frame));
    }
    bool m_inside = false;
};

}   // namespace

uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Handled ahead of the instance procedure, which therefore does not see hover messages.
    if (hdr->msgId == FRAME_MSG_HOVER_FRAME) {
        UiCtlInstanceGet<CUiFocusFade>(hdr)->OnHover(static_cast<const FrameMsgHover*>(payload));
        return 0;
    }
    return UiCtlInstanceClassProc<CUiFocusFade>(hdr, payload, out);
}

// URL link

namespace {

// One row of the link table. Callers name a row by its position, not by urlId: row 0 has urlId 26.
// Several rows can share a caption, as 26 and 31 do with text 40153.
struct UiUrlInfo {
    uint32_t urlId;
    uint32_t textId;
};

constexpr UiUrlInfo s_urlInfo[] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};
// Entries are checked against UI_URL_ENTRIES, not against the table, so the two sizes must match
// or a valid-looking entry could read past the end.
static_assert(std::size(s_urlInfo) == UI_URL_ENTRIES);

// The entry number travels as the value of a pointer-sized word and is never dereferenced; a null
// word is entry 0.
uint32_t UrlEntry(const void* word) {
    const auto entry = uint32_t(reinterpret_cast<uintptr_t>(word));
    ASSERT_TEXT(entry < UI_URL_ENTRIES, "index < arrsize(s_urlInfo)");
    return entry;
}

}   // namespace

uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlTextBtnProc;
            // The base is a text button whose create parameter is its caption. The entry number is
            // therefore exchanged for the coded text here, before the base is created.
            query->baseCreateParam =
                const_cast<char16_t*>(TextEncode(s_urlInfo[UrlEntry(query->createParam)].textId));
            break;
        }
        // The entry is kept in the frame's parameter word for later clicks. On creation the
        // payload points to the create parameter, one step further away than in the set message; a
        // null payload gives entry 0.
        case FRAME_MSG_CREATE:
            *hdr->param = reinterpret_cast<void*>(
                uintptr_t(UrlEntry(payload ? *static_cast<void**>(payload) : nullptr)));
            break;
        case FRAME_MSG_DESTROY:
            *hdr->param = nullptr;
            break;
        // Changes the stored entry and the caption together, so the next click opens the address
        // the text now names.
        case UI_URL_MSG_SET_ENTRY: {
            const uint32_t entry = UrlEntry(payload);
            *hdr->param = reinterpret_cast<void*>(uintptr_t(entry));
            FrameMsgSend(hdr->frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT,
                         const_cast<char16_t*>(TextEncode(s_urlInfo[entry].textId)), nullptr);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            // Looks up the entry at the time of the click, so it follows later changes. The
            // notification still goes on to the base.
            if (static_cast<const FrameNotify*>(payload)->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                UiOpenUrl(s_urlInfo[uintptr_t(*hdr->param)].urlId);
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlUrlGetId(uint32_t entry) {
    ASSERT_TEXT(entry < UI_URL_ENTRIES, "index < arrsize(s_urlInfo)");
    return s_urlInfo[entry].urlId;
}

// Link art: the selection art of a list item while the mouse is over the link.

uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        // The art depends on the mouse being over the frame, so both entering and leaving must
        // have the content rebuilt.
        case FRAME_MSG_MOUSE_OVER:
            FrameContentInvalidate(hdr->frameId);
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if ((params->layers & 1) && FrameIsMouseOver(hdr->frameId))
                UiArtDrawSelection(hdr->frameId, &params->clientRect, 0, 1, 0, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Hint box: a framed box in one of three looks, with a close button on class flag 1.

namespace {

// A hit code, reported by the hit test and used as a bit in the state mask. HINT_LAYER_CLOSE has
// the same value but numbers a drawing layer; the two are not interchangeable.
constexpr uint32_t HINT_HIT_CLOSE = 2;
constexpr uint32_t HINT_LAYER_ART = 1;
constexpr uint32_t HINT_LAYER_CLOSE = 2;

// One close-button list per look: normal and pressed.
HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeThirdImgList;

// Returns the place of the handle, which is filled on first use and cleared on release. The
// warning look wins if both look flags are set, the same order the box art uses, so the button
// matches its box.
HFrameImageList* HintCloseList(uint32_t classFlags) {
    if (classFlags & UI_HINT_WARNING)
        return &s_closeWarningImgList;
    if (classFlags & UI_HINT_THIRD)
        return &s_closeThirdImgList;
    return &s_closeStandardImgList;
}

// A 16 by 16 square used for hit testing and drawing alike. It starts 26 in from the y1 side, the
// same as the y1 inset of a box with a close button, so content ends where the button begins. A
// box of 200 by 100 gives 182, 74 to 198, 90.
RectF HintCloseRect(const RectF& frame) {
    return {frame.x1 - 18, frame.y1 - 26, frame.x1 - 2, frame.y1 - 10};
}

}   // namespace

uint32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE: {
            // Testing one list is enough, because all three are created here and released
            // together.
            ASSERT_TEXT(!s_closeStandardImgList, "!s_closeStandardImgList");
            const uint32_t imgDims[2] = {16, 16}, artDims[2] = {32, 16};
            s_closeStandardImgList = FrameImgListCreate(17, 7, 18, imgDims, artDims,
                                                        UiArtPath(UI_ART_HINT_CLOSE).path, 2);
            s_closeWarningImgList = FrameImgListCreate(
                17, 7, 18, imgDims, artDims, UiArtPath(UI_ART_HINT_CLOSE_WARNING).path, 2);
            s_closeThirdImgList = FrameImgListCreate(17, 7, 18, imgDims, artDims,
                                                     UiArtPath(UI_ART_HINT_CLOSE_THIRD).path, 2);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            for (HFrameImageList* list :
                 {&s_closeStandardImgList, &s_closeWarningImgList, &s_closeThirdImgList}) {
                if (*list)
                    HandleRelease(*list);
                *list = nullptr;
            }
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {10, 12, 10,
                                         (hdr->classFlags & UI_HINT_CLOSE) ? 26.f : 12.f};
            return 0;
        case FRAME_MSG_FRAME_HIT: {
            const auto* test = static_cast<const FrameMsgHitTest*>(payload);
            const RectF close = HintCloseRect({0, 0, test->w, test->h});
            // The low edges count as inside and the high edges as outside. A box without the close
            // flag leaves the hit to the base, even over this spot.
            if ((hdr->classFlags & UI_HINT_CLOSE) && test->x >= close.x0 && test->x < close.x1 &&
                test->y >= close.y0 && test->y < close.y1) {
                *test->result = HINT_HIT_CLOSE;
                return 0;
            }
            break;
        }
        case FRAME_MSG_NC_STATE:
            // Redraws just the close button's layer, and only if the change concerns the button.
            if (static_cast<const FrameMsgNcState*>(payload)->changed & (1u << HINT_HIT_CLOSE))
                FrameContentInvalidateLayers(hdr->frameId, 1u << HINT_LAYER_CLOSE);
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const FrameId self = hdr->frameId;
            if (params->layers & (1u << HINT_LAYER_ART)) {
                uint32_t art = UI_ART_HINT;
                if (hdr->classFlags & UI_HINT_WARNING)
                    art = UI_ART_HINT_WARNING;
                else if (hdr->classFlags & UI_HINT_THIRD)
                    art = UI_ART_HINT_THIRD;
                const uint32_t dims[2] = {128, 128};
                FrameContentAddArtFrame(self, &params->frameRect, UiArtPath(art).path, dims, 7, 18,
                                        HINT_LAYER_ART, nullptr);
            }
            if ((params->layers & (1u << HINT_LAYER_CLOSE)) && (hdr->classFlags & UI_HINT_CLOSE)) {
                uint32_t click = 0, track = 0;
                FrameNcGetElements(self, &click, &track);
                // The pressed image needs both elements to be the close button. If just one of
                // them is, the normal image 0 is shown, so dragging off the button releases its
                // look.
                const uint32_t image = click == HINT_HIT_CLOSE && track == HINT_HIT_CLOSE ? 1 : 0;
                const RectF rect = HintCloseRect(params->frameRect);
                FrameContentAddImage(self, &rect, *HintCloseList(hdr->classFlags), image,
                                     HINT_LAYER_CLOSE, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Expand button: four images by checked state and the mouse.

static HFrameImageList s_imageList;

uint32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            // Builds on the skinned button and adds to the styles already set, keeping those the
            // creator asked for.
            query->baseProc = UiCtlBtnProc;
            *query->styles |= 0x18000;
            break;
        }
        case FRAME_MSG_PROC_FIRST_USE: {
            ASSERT_TEXT(!s_imageList, "!s_imageList");
            // Two by two cells of 16 in a 32 by 32 art give the four images.
            const uint32_t imgDims[2] = {16, 16}, artDims[2] = {32, 32};
            s_imageList =
                FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(UI_ART_EXPAND).path, 4);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_imageList)
                HandleRelease(s_imageList);
            s_imageList = nullptr;
            break;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            if (params->kind != 0)
                break;
            const bool checked = CtlMsgQuery72(hdr->frameId) != 0;
            const bool over = FrameIsMouseOver(hdr->frameId);
            // The checked state counts 2 and the mouse 1: unchecked gives 0 or 1, checked gives 2
            // or 3. The order of the images in the art has to follow this.
            const uint32_t image = checked ? (over ? 3 : 2) : (over ? 1 : 0);
            FrameContentAddImage(hdr->frameId, &params->rect, s_imageList, image, params->layer,
                                 params->out);
            // Returning here keeps the skinned button from drawing its own art for the same build.
            return 0;
        }
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Shy text: fades while the mouse is over a watched sibling.

namespace {

constexpr float SHY_OPACITY = 0.2f;

// Fades its text out of the way of a sibling. The sibling is remembered by its child code and
// looked up again at each check, so it may appear, vanish or be replaced without leaving a stale
// frame id here.
class CUiTextShy : public UiCtlInstance {
public:
    void OnCreate(void*) override { FrameMsgRegister(ThisFrame(), FRAME_MSG_HOVER_FRAME); }
    void Watch(uint32_t code) {
        // Stored signed so that negative can mean no sibling: 0xFFFFFFFF becomes -1 and ends the
        // watching.
        m_watched = int32_t(code);
        // Checks where the mouse is now, since a hover message comes only with the next change.
        Apply(Inside(FrameMouseGetHover()));
    }
    void OnHover(const FrameMsgHover* hover) { Apply(Inside(hover->newFocus)); }

private:
    bool Inside(FrameId frame) const {
        if (m_watched < 0 || !frame)
            return false;
        // The code is looked up among the parent's children, so the watched frame has to be a
        // direct sibling. If it is missing, the mouse counts as outside and the text returns to
        // full opacity.
        const FrameId watched = FrameGetChild(FrameGetParent(ThisFrame()), uint32_t(m_watched));
        return watched && (frame == watched || FrameIsAncestor(watched, frame));
    }
    void Apply(bool inside) {
        // Starts a fade only when the state changes. The text gives way in 0.2 seconds and comes
        // back more slowly, in 0.6.
        if (inside == m_faded)
            return;
        m_faded = inside;
        if (inside)
            FrameFade(ThisFrame(), 1, SHY_OPACITY, 0.2f, 0);
        else
            FrameFade(ThisFrame(), SHY_OPACITY, 1, 0.6f, 0);
    }
    int32_t m_watched = -1;
    bool m_faded = false;
};

}   // namespace

uint32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Everything but the watch and hover messages goes through the instance class to the
            // engine's text control.
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextProc;
            break;
        case UI_TEXTSHY_MSG_WATCH:
            UiCtlInstanceGet<CUiTextShy>(hdr)->Watch(FrameMsgValue(payload));
            return 0;
        case FRAME_MSG_HOVER_FRAME:
            UiCtlInstanceGet<CUiTextShy>(hdr)->OnHover(static_cast<const FrameMsgHover*>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiTextShy>(hdr, payload, out);
}
