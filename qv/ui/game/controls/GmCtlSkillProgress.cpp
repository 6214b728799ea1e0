// The skill progress: a skill's icon with an action bar that fills while the skill activates, and
// flashes when it finishes or is interrupted. In a narrow layout the bar stands on the side of the
// control that faces the middle of the screen. Also the flash art itself, and the edit box that
// gives up the keyboard focus on its own notifications.
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlProgress.h"
#include "engine/text/Text.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/controls/GmTipSkill.h"
#include "qv/ui/game/controls/GmCtlSkillCard.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"

namespace {

// The three flash codes must stay consecutive: Flash takes a code less
// PROGRESS_CHILD_FLASH_FINISHED as its row in s_flashes, and OnResize loops from the first to the
// last.
enum : uint32_t {
    PROGRESS_CHILD_ICON = 0,
    PROGRESS_CHILD_FLASH_FINISHED = 1,
    PROGRESS_CHILD_FLASH_INTERRUPTED = 2,
    PROGRESS_CHILD_FLASH_INTERRUPTED_GLOW = 3,
    PROGRESS_CHILD_BAR = 4,
    PROGRESS_CHILD_STYLES = 0x100,
    PROGRESS_NOTIFY_CHILD_PASSED = 5,   // from any child, passed on as 7
    PROGRESS_NOTIFY_PASSED = 7,
    PROGRESS_NOTIFY_BAR = 6,   // from the bar, passed on as it is
    BAR_SKIN_IDLE = 0,
    BAR_SKIN_DONE = 2,
    BAR_SKIN_RUNNING = 3,
    TIP_PLACEMENT = 3,
    TIP_ALIGN_LOWER = 3,
    TIP_ALIGN_UPPER = 10,
    FLASH_MARGIN_X = 8,
    FLASH_MARGIN_Y = 4,
    FLASH_ART_SIDE = 16,
    FLASH_LAYER = 5,
    FLASH_TIMER_FADE_OUT = 0,
    FLASH_TEX_OP = 7,   // blended by the art's alpha, as the shell's sliced art is
    FLASH_TEX_ARGS = 18,
};
constexpr float PROGRESS_WIDE_RATIO = 1.2f;

// One row for each flash child, in the order of the child codes; a new flash needs its code and
// its row at the same place.
const GmSkillFlashCreate s_flashes[3] = {
    {155927, 0.2f, 0.8f, 1.1f},
    {155929, 0.2f, 1.0f, 0.7f},
    {155931, 1.3f, 0.7f, 2.5f},
};

// One flash: it fades in to its peak, and a timer as long as the fade-in then starts the fade-out.
// Its timings come entirely from the create parameter, so the same class serves all three kinds.
class CGmSkillFlash : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        ASSERT_TEXT(createParam && static_cast<const GmSkillFlashCreate*>(createParam)->art,
                    "createParam.artworkStaticFilename");
        // Copied because Flash passes a local that is gone by the time the timer and the layer
        // building need the values.
        m_flash = *static_cast<const GmSkillFlashCreate*>(createParam);
        FrameMouseSetFlags(ThisFrame(), 0, uint32_t(-1));
        FrameFade(ThisFrame(), 0, m_flash.peak, m_flash.fadeIn, 4);
        // A fade-out that is not finite sets no timer, so the flash stays at its peak until it is
        // destroyed.
        if (std::isfinite(m_flash.fadeOut))
            FrameSetTimer(ThisFrame(), FLASH_TIMER_FADE_OUT, m_flash.fadeIn);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code == FLASH_TIMER_FADE_OUT)
            FrameFade(ThisFrame(), FrameGetOpacity(ThisFrame()), 0, m_flash.fadeOut, 1);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // The layers come as a bit mask; layer 5 is bit 0x20, and the art is added only when that
        // bit is asked for.
        if (!(params->layers & (1u << FLASH_LAYER)))
            return;
        const uint32_t dims[2] = {FLASH_ART_SIDE, FLASH_ART_SIDE};
        const RectF slices = {FLASH_MARGIN_X, FLASH_MARGIN_Y, FLASH_MARGIN_X, FLASH_MARGIN_Y};
        FrameContentAddArtGrid(ThisFrame(), &params->clientRect, &slices,
                               UiArtPath(m_flash.art).path, dims, FLASH_TEX_OP, FLASH_TEX_ARGS,
                               FLASH_LAYER, nullptr);
    }

private:
    GmSkillFlashCreate m_flash = {};
};

// Keeps the skill and the screen half itself; the fill's progress lives in the bar child, which is
// driven by messages. The plain style has neither icon nor flashes, so code that touches the icon
// tests for the child first, while the bar is there from OnCreate on.
class CGmSkillProgress : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        if (!Plain()) {
            const FrameId icon = FrameCreate(frame, PROGRESS_CHILD_STYLES, PROGRESS_CHILD_ICON,
                                             GmCtlSkillImageProc, nullptr, nullptr);
            FrameSetDepth(icon, 1);
        }
        const FrameId bar = FrameCreate(frame, PROGRESS_CHILD_STYLES, PROGRESS_CHILD_BAR,
                                        UiCtlProgressActionProc, nullptr, nullptr);
        FrameSetDepth(bar, 0);
        FrameMouseSetFlags(bar, 0, uint32_t(-1));
        // Has to follow the bar's creation, since Bar looks the child up by its code.
        Bar(UI_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_RUNNING);
    }
    void OnChildNotify(const FrameNotify* notify) override {
        // This test comes first and ignores the sender, so a 5 from the bar also goes up as 7.
        // Notifications that match neither test stop here.
        if (notify->notifyId == PROGRESS_NOTIFY_CHILD_PASSED)
            FrameMsgNotify(ThisFrame(), PROGRESS_NOTIFY_PASSED, notify->p1, notify->p2);
        else if (notify->notifyId == PROGRESS_NOTIFY_BAR && notify->childCode == PROGRESS_CHILD_BAR)
            FrameMsgNotify(ThisFrame(), PROGRESS_NOTIFY_BAR, notify->p1, notify->p2);
    }
    void OnMove(const FrameMsgMoved*) override {
        const RectF rect = FrameGetFrameRect(ThisFrame());
        // Here y grows upward: on a screen 800 high, a control from 100 to 140 has its middle at
        // 120, below 400, and counts as lower.
        const bool lower = (rect.y0 + rect.y1) / 2 < FrameGetScreenSize().y / 2;
        // A layout is asked for only when the control crosses the middle, not on each move.
        if (lower == m_lowerHalf)
            return;
        m_lowerHalf = lower;
        FrameInvalidateLayout(ThisFrame());
    }
    void OnResize(FrameMsgLayout* layout) override {
        const float w = layout->clientW, h = layout->clientH;
        // The height test guards the division; a control without height takes the narrow layout.
        const bool wide = h > 0 && w / h >= PROGRESS_WIDE_RATIO;
        const float side = Plain() ? 0 : std::min(w, h);
        // The icon is a square against the left and top edges. In the plain style its side is 0,
        // so a wide bar gets the full width.
        const Vector2 iconPos = {0, h - side}, iconSize = {side, side};
        const FrameId bar = Child(PROGRESS_CHILD_BAR);
        const float barHeight = FrameGetIdealSizeUnbounded(bar).y;
        Vector2 barPos, barSize;
        // With a client of 200 by 40 and a bar 16 high, the icon takes 40 by 40 and the bar stands
        // at (40, 12), 160 wide.
        if (wide) {
            const float height = std::min(barHeight, h);
            barPos = {side, h / 2 - height / 2};
            barSize = {w - side, height};
        } else {
            // The bar may lie outside the client area: at 40 by 40 with a bar 16 high, it starts
            // at y = 40, above the icon, in the lower half and at y = -16, below it, in the upper.
            barPos = {0, m_lowerHalf ? h : h - side - barHeight};
            barSize = {side, barHeight};
        }
        FrameSetRect(bar, &barPos, &barSize);
        for (uint32_t code = PROGRESS_CHILD_FLASH_FINISHED;
             code <= PROGRESS_CHILD_FLASH_INTERRUPTED_GLOW; ++code)
            if (const FrameId flash = Child(code))
                FrameSetRect(flash, &iconPos, &iconSize);
        if (const FrameId icon = Child(PROGRESS_CHILD_ICON)) {
            FrameSetRect(icon, &iconPos, &iconSize);
            // The offset runs from the icon's origin to the bar's, plus the bar's height in the
            // lower half, so it reaches the bar's top edge there. In the narrow example above that
            // gives 56 or -16.
            const Vector2 offset = {barPos.x - iconPos.x,
                                    barPos.y - iconPos.y + (m_lowerHalf ? barHeight : 0)};
            FrameSetTipPlacement(icon, TIP_PLACEMENT,
                                 m_lowerHalf ? TIP_ALIGN_LOWER : TIP_ALIGN_UPPER, &offset);
        }
    }

    void Finish(bool atOnce) {
        if (!Plain())
            Flash(PROGRESS_CHILD_FLASH_FINISHED);
        Bar(UI_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_DONE);
        Bar(UI_PROGRESS_ACTION_MSG_PULSE_ALT, 0);
        // Without atOnce the fill is left as it stands; with it, 1 of 1 shows a full bar whatever
        // maximum Start had set.
        if (atOnce) {
            Bar(CTL_PROGRESS_MSG_SET_MAXIMUM, 1);
            Bar(CTL_PROGRESS_MSG_SET_CURRENT, 1);
        }
    }
    void Interrupt() {
        // A rate of 0 freezes the fill where it was; the current value is not reset. Start sets
        // the rate again.
        const float stopped = 0;
        FrameMsgSend(Child(PROGRESS_CHILD_BAR), CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC,
                     const_cast<float*>(&stopped), nullptr);
        if (!Plain()) {
            Flash(PROGRESS_CHILD_FLASH_INTERRUPTED);
            Flash(PROGRESS_CHILD_FLASH_INTERRUPTED_GLOW);
        }
        Bar(UI_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_IDLE);
        Bar(UI_PROGRESS_ACTION_MSG_PULSE, 0);
    }
    void SetSkill(uint32_t skill) {
        // A repeated skill costs nothing. As m_skill begins at 0, a first call with 0 also ends
        // here.
        if (skill == m_skill)
            return;
        m_skill = skill;
        if (const FrameId icon = Child(PROGRESS_CHILD_ICON)) {
            FrameMsgSend(icon, GM_SKILL_IMAGE_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
            const TipSkillMsgCreate tip = {skill, 0, 1, 0, 0};
            FrameSetTip(icon, 0, GmTipSkillProc, const_cast<TipSkillMsgCreate*>(&tip), sizeof(tip));
        }
        // Sent in the plain style too, where the bar alone names the skill. The name is read
        // straight from the skill's data, so the skill must have a row.
        FrameMsgSend(Child(PROGRESS_CHILD_BAR), CTL_PROGRESS_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(TextEncode(ConstSkillGetData(skill)->nameTextId)),
                     nullptr);
    }
    void Start(float seconds) {
        const float rate = 1000;
        // The bar counts milliseconds: 1.25 seconds gives a maximum of 1250, filled at 1000 a
        // second. Rounding up keeps a tiny positive time from becoming a maximum of 0. The seconds
        // must be finite and not negative for the conversion to hold.
        Bar(CTL_PROGRESS_MSG_SET_MAXIMUM, uint32_t(std::ceil(seconds * 1000)));
        Bar(CTL_PROGRESS_MSG_SET_CURRENT, 0);
        FrameMsgSend(Child(PROGRESS_CHILD_BAR), CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC,
                     const_cast<float*>(&rate), nullptr);
        Bar(UI_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_RUNNING);
    }
    uint32_t Skill() const { return m_skill; }

private:
    bool Plain() const { return FrameTestStyles(ThisFrame(), GM_SKILL_PROGRESS_STYLE_PLAIN); }
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
    void Bar(uint32_t msg, uint32_t value) {
        FrameMsgSend(Child(PROGRESS_CHILD_BAR), msg, FrameMsgWord(value), nullptr);
    }
    // A flash made again starts over.
    void Flash(uint32_t code) {
        // The old frame goes first, so that its child code is free for the new one.
        if (const FrameId old = Child(code))
            FrameDestroy(old);
        GmSkillFlashCreate create = s_flashes[code - PROGRESS_CHILD_FLASH_FINISHED];
        const FrameId flash =
            FrameCreate(ThisFrame(), 0, code, GmCtlSkillFlashProc, &create, nullptr);
        // Gives depths 4, 3 and 2 for codes 1, 2 and 3, all different from the icon's 1 and the
        // bar's 0.
        FrameSetDepth(flash, int32_t(5 - code));
        // The new flash gets its rectangle over the icon only in OnResize.
        FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_skill = 0;
    bool m_lowerHalf = false;
};

}   // namespace

uint32_t GmCtlSkillFlashProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CGmSkillFlash>(hdr, payload, out);
}

uint32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class query and messages without an instance go to the generic class procedure; past
    // this point the instance exists and can be fetched.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY || !hdr->param || !*hdr->param)
        return UiCtlInstanceClassProc<CGmSkillProgress>(hdr, payload, out);
    CGmSkillProgress* progress = UiCtlInstanceGet<CGmSkillProgress>(hdr);
    switch (hdr->msgId) {
        case GM_SKILL_PROGRESS_MSG_FINISHED:
        case GM_SKILL_PROGRESS_MSG_FINISHED_AT_ONCE:
            progress->Finish(hdr->msgId == GM_SKILL_PROGRESS_MSG_FINISHED_AT_ONCE);
            return 0;
        case GM_SKILL_PROGRESS_MSG_INTERRUPTED:
            progress->Interrupt();
            return 0;
        case GM_SKILL_PROGRESS_MSG_GET_SKILL:
            ASSERT_TEXT(out, "skillId");
            *static_cast<uint32_t*>(out) = progress->Skill();
            return 0;
        case GM_SKILL_PROGRESS_MSG_SET_SKILL:
            // The skill travels in the payload pointer's own value, whereas the start message's
            // payload points to a float and must not be null.
            progress->SetSkill(FrameMsgValue(payload));
            return 0;
        case GM_SKILL_PROGRESS_MSG_START:
            progress->Start(*static_cast<const float*>(payload));
            return 0;
        default:
            return UiCtlInstanceClassProc<CGmSkillProgress>(hdr, payload, out);
    }
}

// An edit box class laid over UiCtlEditProc: it names that as its base in the class query and
// hands every message on, including the notifications it acts on.
uint32_t GmCtlEditNoFocusProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlEditProc;
            break;
        case FRAME_MSG_NOTIFY: {
            // Notifications 9, 10 and 11 drop the focus unless class flag 1, 2 or 4 keeps it.
            const uint32_t notify = static_cast<const FrameNotify*>(payload)->notifyId;
            // The range test also keeps the shift within 0 to 2: notification 10, for example,
            // tests flag 2.
            if (notify >= 9 && notify <= 11 && !(hdr->classFlags & (1u << (notify - 9))))
                FrameKeySetFocus(0);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
