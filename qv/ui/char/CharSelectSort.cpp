// The sort control of the character select: the drop list of sort orders beside its label.
#include "qv/ui/char/CharSelectSort.h"

#include <algorithm>

#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

enum : uint32_t {
    SORT_CHILD_LIST = 0,
    SORT_CHILD_LABEL = 1,
    SORT_LIST_STYLES = 0x300,
    SORT_LABEL_STYLES = 0x8300,
    SORT_LABEL_TEXT = 36213,
    SORT_LABEL_TEXT_STYLE = 8,
    SORT_LABEL_PLACEMENT = 0x86,
    SORT_LIST_PLACEMENT = 0x94,
    SORT_FIRST_PASSED_NOTIFY = 6,
};

// By slot, by name, by type: the order of the preference's values.
constexpr uint32_t s_orderTexts[] = {33901, 33903, 34767};

// Creates the list and label once, passes the list's choices up, and uses one Walk for both
// placing and measuring, so the size it asks for matches the layout it makes.
class CCharSelectSort : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frameId = ThisFrame();
        const FrameId list = FrameCreate(frameId, SORT_LIST_STYLES, SORT_CHILD_LIST,
                                         UiCtlDropListProc, nullptr, nullptr);
        // The item index doubles as the preference value: the third text is item 2, the order by
        // type. Reordering s_orderTexts would change what a stored preference and a reported
        // choice mean.
        for (uint32_t text : s_orderTexts) {
            const CtlDropListAdd item = {TextEncode(text), 0};
            FrameMsgSend(list, CTL_DROPLIST_MSG_ADD_ITEM, const_cast<CtlDropListAdd*>(&item),
                         nullptr);
        }
        const uint32_t order = PrefGetEnumValue(PREF_ENUM_CHAR_SORT_ORDER);
        // Comes after the items are added, so the index names an existing one. A stored value of 3
        // or more falls back to item 0.
        FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION,
                     FrameMsgWord(order < std::size(s_orderTexts) ? order : 0), nullptr);
        const FrameId label = FrameCreate(frameId, SORT_LABEL_STYLES, SORT_CHILD_LABEL, CtlTextProc,
                                          nullptr, nullptr);
        CtlTextSetCodedText(label, TextEncode(SORT_LABEL_TEXT));
        FrameSetTextStyle(label, SORT_LABEL_TEXT_STYLE);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // Passes on only the list's notifications from 6 up, with both parameters unchanged; lower
        // ones and those of the label stop here.
        if (notify->childCode == SORT_CHILD_LIST && notify->notifyId >= SORT_FIRST_PASSED_NOTIFY)
            FrameMsgNotify(ThisFrame(), notify->notifyId, notify->p1, notify->p2);
    }

    void OnResize(FrameMsgLayout* layout) override {
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        Walk(&margins, nullptr);
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // Margins far larger than a real layout keep the available space from limiting the
        // measured size; Walk collects the extent in occupied.
        RectF margins = {0, 0, SORT_UNBOUNDED, SORT_UNBOUNDED};
        Vector2 occupied = {0, 0};
        Walk(&margins, &occupied);
        *query->size = occupied;
    }

private:
    static constexpr float SORT_UNBOUNDED = 100000.0f;

    // Places (occupied null) or measures the label, a half-line gap, then the drop list.
    void Walk(RectF* margins, Vector2* occupied) {
        // A font height of 20 gives a gap of 10.
        const float gap = FrameGetFontHeight(ThisFrame()) / 2;
        // Label, gap and list must come in the same order in both modes, because each step works
        // on the margins the one before it left. A missing child is skipped, but the gap stays.
        if (const FrameId label = FrameGetChild(ThisFrame(), SORT_CHILD_LABEL)) {
            if (occupied)
                FrameMarginsMeasure(label, SORT_LABEL_PLACEMENT, margins, occupied, nullptr);
            else
                FrameMarginsPlace(label, SORT_LABEL_PLACEMENT, margins, nullptr);
        }
        if (occupied)
            FrameMarginsMeasureInset(gap, FRAME_MARGINS_LEFT, margins, occupied);
        else
            FrameMarginsShrink(gap, FRAME_MARGINS_LEFT, margins);
        if (const FrameId list = FrameGetChild(ThisFrame(), SORT_CHILD_LIST)) {
            if (occupied)
                FrameMarginsMeasure(list, SORT_LIST_PLACEMENT, margins, occupied, nullptr);
            else
                FrameMarginsPlace(list, SORT_LIST_PLACEMENT, margins, nullptr);
        }
    }
};

}   // namespace

uint32_t CharSelectSortProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CCharSelectSort>(hdr, payload, out);
}
