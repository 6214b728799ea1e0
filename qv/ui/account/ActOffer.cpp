// The one-time offer of concise skill descriptions: one example skill described both ways, and a
// button under each. The answer is kept in the preferences and the offer is not made again.
#include <algorithm>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/ConstSkill.h"
#include "qv/pref/Pref.h"
#include "qv/ui/account/ActDlgInt.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

enum : uint32_t {
    TEXT_CHOOSE_CONCISE = 81865,
    TEXT_CHOOSE_FULL = 81866,
    TEXT_QUESTION = 81867,
    TEXT_CONCISE_EXAMPLE = 81868,
    TEXT_FULL_EXAMPLE = 81869,
    BTN_STYLES = 0x20300,
    TEXT_STYLES = 0x300,
    CLASS_STYLES = 0x30,
};
constexpr float ACT_OFFER_WRAP_MIN = 400;

// The example skill described one way: its name and the description as nested coded texts.
const char16_t* ActOfferExample(uint32_t textId, bool concise) {
    const ConstSkillData* skill = ConstSkillGetData(ACT_OFFER_SKILL);
    const uint32_t description = concise ? skill->conciseTextId : skill->descTextId;
    return TextEncodeParams(textId, TEXT_PARAM_CODED_FIRST, TextEncode(skill->nameTextId),
                            TEXT_PARAM_CODED_FIRST + 1, TextEncode(description), 0);
}

class CActOffer : public UiCtlLayoutInstance {
public:
    // The order of creation has no effect on the page; Build decides the places by child code.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        FrameCreate(self, BTN_STYLES, ACT_OFFER_CHILD_CONCISE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_CHOOSE_CONCISE)), nullptr);
        FrameCreate(self, BTN_STYLES, ACT_OFFER_CHILD_FULL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_CHOOSE_FULL)), nullptr);
        FrameCreate(self, TEXT_STYLES, ACT_OFFER_CHILD_TEXT, CtlTextMlProc,
                    const_cast<char16_t*>(TextEncode(TEXT_QUESTION)), nullptr);
        FrameCreate(self, TEXT_STYLES, ACT_OFFER_CHILD_CONCISE_EXAMPLE, CtlTextMlProc,
                    const_cast<char16_t*>(ActOfferExample(TEXT_CONCISE_EXAMPLE, true)), nullptr);
        FrameCreate(self, TEXT_STYLES, ACT_OFFER_CHILD_FULL_EXAMPLE, CtlTextMlProc,
                    const_cast<char16_t*>(ActOfferExample(TEXT_FULL_EXAMPLE, false)), nullptr);
    }

    void OnResize(FrameMsgLayout* layout) override {
        // Rebuilt first because the gaps depend on the current font height; the base class then
        // does the layout.
        Build();
        UiCtlLayoutInstance::OnResize(layout);
    }
    // The widest child, the texts wrapped within the larger of 400 and the buttons' widths; the
    // five heights and the gaps.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        Build();
        const Vector2 unbounded = {0, 0};
        float buttons = 0;
        for (uint32_t code : {ACT_OFFER_CHILD_CONCISE, ACT_OFFER_CHILD_FULL})
            buttons = std::max(buttons, Measure(code, &unbounded).x);
        // The texts are never wrapped narrower than the wider button: with buttons up to 430 wide
        // they wrap at 430, with 250 at 400.
        const Vector2 wrap = {std::max(ACT_OFFER_WRAP_MIN, buttons), 0};
        // The 6 is the sum of the gaps in Build, 2 + 1 + 2 + 1 font heights, so with a font 16
        // high they take 96; a gap changed there has to be changed here.
        Vector2 size = {buttons, 6 * FrameGetFontHeight(ThisFrame())};
        // Relies on the child codes being consecutive from ACT_OFFER_CHILD_CONCISE to
        // ACT_OFFER_CHILD_FULL_EXAMPLE, with the two buttons before ACT_OFFER_CHILD_TEXT; a button
        // past it would be measured with the wrap width.
        for (uint32_t code = ACT_OFFER_CHILD_CONCISE; code <= ACT_OFFER_CHILD_FULL_EXAMPLE;
             ++code) {
            const Vector2 child = Measure(code, code >= ACT_OFFER_CHILD_TEXT ? &wrap : &unbounded);
            size.x = std::max(size.x, child.x);
            size.y += child.y;
        }
        *query->size = size;
    }

private:
    // Measures one child by itself in a throwaway layout of one column, so m_layout, which holds
    // the page, is not touched. A max of 0 sets no limit in that direction.
    Vector2 Measure(uint32_t code, const Vector2* max) {
        Ui::CLayout single;
        single.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        single.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        single.AddFrame(code, 0, 0, 1);
        single.End();
        Vector2 size;
        single.Measure(&size, max);
        return size;
    }

    // From the top: the question, the full example and its button, the concise example and its
    // button.
    void Build() {
        const float font = FrameGetFontHeight(ThisFrame());
        // Build runs on every measuring and resizing, so without the clearing the children would
        // be added again each time.
        m_layout.Clear();
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(ACT_OFFER_CHILD_TEXT, 3, 0, 1);
        m_layout.AddSpace(2 * font, 0, 0);
        m_layout.AddFrame(ACT_OFFER_CHILD_FULL_EXAMPLE, 3, 0, 1);
        m_layout.AddSpace(font, 0, 0);
        m_layout.AddFrame(ACT_OFFER_CHILD_FULL, 1, 0, 1);
        m_layout.AddSpace(2 * font, 0, 0);
        m_layout.AddFrame(ACT_OFFER_CHILD_CONCISE_EXAMPLE, 3, 0, 1);
        m_layout.AddSpace(font, 0, 0);
        m_layout.AddFrame(ACT_OFFER_CHILD_CONCISE, 1, 0, 1);
        m_layout.End();
    }

public:
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED ||
            (notify->childCode != ACT_OFFER_CHILD_CONCISE &&
             notify->childCode != ACT_OFFER_CHILD_FULL))
            return;
        const bool concise = notify->childCode == ACT_OFFER_CHILD_CONCISE;
        // Both flags are written before the notification, so a receiver that reads the preferences
        // finds the answer, and the offer is no longer pending whatever the receiver does to the
        // frame.
        PrefSetFlag(ACT_OFFER_PREF_CONCISE, concise ? 1 : 0);
        PrefSetFlag(ACT_OFFER_PREF_PENDING, 0);
        const FrameId self = ThisFrame();
        FrameMsgNotify(self, concise ? ACT_OFFER_NOTIFY_CONCISE : ACT_OFFER_NOTIFY_FULL, 0, 0);
        // The receiver of the notification may already have destroyed the frame or begun to, so
        // the id is kept in a local and checked before the offer destroys itself.
        if (FrameIsValid(self) && !FrameIsDestroying(self))
            FrameDestroy(self);
    }
};

}   // namespace

// Adds styles to the class query and pushes the dialog class on creation, before that message goes
// on to CActOffer. Neither branch returns; every message reaches the instance class.
uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= CLASS_STYLES;
    if (hdr->msgId == FRAME_MSG_CREATED)
        FramePushClass(hdr->frameId, UiCtlDlgProc, 0);
    return UiCtlInstanceClassProc<CActOffer>(hdr, payload, out);
}
