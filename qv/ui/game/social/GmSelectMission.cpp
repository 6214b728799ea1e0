// The select-mission dialog: a list of missions (each with its thumbnail, name and description)
// headed by a random choice, and a panel choosing the foe. Accepting tells the parent the mission
// and the foe option's value; the random entry stands for one of the listed missions, the random
// foe for one of the listed options.
//
// The mission ids come from the server: one that names no mission (0, or MISSIONS and above) is
// left out of the list, and with none left the dialog takes itself away unshown.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/social/GmSocial.h"
#include "qv/ui/game/GmWnd.h"

namespace {

// Builds the dialog from child frames that talk by notifications and messages. A click on an entry
// notifies the frame list, the list notifies the dialog, and the dialog passes the selected
// mission on to the foe panel, which shows its name. On accept the dialog reads the list's
// selection, asks the panel for the foe value, notifies the parent and then destroys itself. A
// mission id doubles as its entry's item code, 0 being the random entry. Private messages are
// answered in the frame procs before the instance classes see them.
uint32_t MissionEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FoePanelProc(const FrameMsgHdr* hdr, void* payload, void* out);

enum : uint32_t {
    SELECT_CHILD_ACCEPT = 0,
    SELECT_CHILD_CANCEL = 1,
    SELECT_CHILD_LIST = 2,
    SELECT_CHILD_FOES = 3,
    SELECT_BUTTON_STYLES = 0x20100,
    SELECT_VIEW_STYLES = 0x20000,
    SELECT_LIST_STYLES = 0x18000,
    SELECT_ENTRY_STYLES = 0,
    SELECT_FOES_STYLES = 0x100,
    SELECT_TIMER_GONE = 0,

    FOE_CHILD_DROP = 0,
    FOE_CHILD_DESCRIPTION = 1,
    FOE_CHILD_LABEL = 2,
    FOE_CHILD_MISSION = 3,
    FOE_MSG_GET_VALUE = FRAME_MSG_EX,   // out u32*
    FOE_MSG_SHOW_MISSION = 71,          // payload word: the mission id (0: random)

    ENTRY_CHILD_HIGHLIGHT = 0,
    ENTRY_CHILD_DESCRIPTION = 1,
    SELECT_ENTRY_CHILD_NAME = 2,
    ENTRY_CHILD_THUMBNAIL = 3,
    ENTRY_MSG_UNSELECT = CTL_FRAMELIST_ITEM_MSG_DESELECTED,
    ENTRY_MSG_SELECT = CTL_FRAMELIST_ITEM_MSG_SELECTED,
    ENTRY_NOTIFY_ACCEPT = 8,
    ENTRY_HEIGHT = 100,
    HIGHLIGHT_MSG_HOVER = 70,
    HIGHLIGHT_MSG_SELECTED = 71,

    // Stands for the random choice wherever a mission id is expected. IsMission rejects 0, so no
    // listed mission can share this item code.
    RANDOM_CODE = 0,
    TEXT_ACCEPT = 31436,
    SELECT_TEXT_CANCEL = 24,
    TEXT_FOE_LABEL = 837,
    TEXT_RANDOM_FOE = 838,
    TEXT_RANDOM_FOE_DESC = 839,
    TEXT_RANDOM_MISSION_DESC = 840,
    TEXT_RANDOM_MISSION = 841,
    SELECT_NAME_TEXT_STYLE = 8,
    FOE_PANEL_HEIGHT = 160,
};

constexpr float BUTTON_MIN_WIDTH = 100;

// Passes 1 to MISSIONS - 1. OnCreate filters the incoming ids through it, so the later table
// lookups stay in range.
bool IsMission(uint32_t mission) {
    return mission != RANDOM_CODE && mission < MISSIONS;
}

uint32_t MissionNameText(uint32_t mission) {
    return mission == RANDOM_CODE ? uint32_t(TEXT_RANDOM_MISSION)
                                  : ConstMissionGetClientData(mission)->nameTextId;
}

uint32_t MissionDescText(uint32_t mission) {
    return mission == RANDOM_CODE ? uint32_t(TEXT_RANDOM_MISSION_DESC)
                                  : ConstMissionGetClientData(mission)->descTextId;
}

float HalfFontUp(FrameId frameId) {
    return std::ceil(FrameGetFontHeight(frameId) / 2);
}

// Skips a child that does not exist and then leaves margins and params as they were. The dialog's
// OnResize depends on that when no mission was usable and no child was made.
void PlaceChild(FrameId parent, uint32_t code, uint32_t flags, RectF* margins,
                FrameMarginsParams* params = nullptr) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameMarginsPlace(child, flags, margins, params);
}

FrameId CreateView(FrameId parent, uint32_t styles, uint32_t code, FFrameProc pageProc,
                   const char16_t* pageParam) {
    CtlViewChildDesc page = {0, pageProc, const_cast<char16_t*>(pageParam)};
    return FrameCreate(parent, styles, code, UiCtlViewProc, &page, nullptr);
}

// Creation ends in one of two states: a full set of children with at least one mission in
// m_missionList, or no children and a timer that destroys the dialog. Accept() runs only from the
// accept button's click, so it can count on the first state.
class CSelectMissionDlg : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* create = static_cast<const GmSelectMissionCreate*>(createParam);
        ASSERT_TEXT(create, "msg.createParam");
        ASSERT_TEXT(create->list, "createParam.list");
        const GmSelectMissionLists& lists = *create->list;
        for (uint32_t i = 0; i < lists.missions.Count(); ++i) {
            if (IsMission(lists.missions[i]))
                m_missionList.Add(lists.missions[i]);
            else
                LogMsg(2, "SelectMission: mission %u is none, left out", lists.missions[i]);
        }
        const FrameId self = ThisFrame();
        // Both an empty input and one whose ids were all rejected end here, but the assert objects
        // only to the first: a single id of 0 passes it and still closes the dialog.
        if (!m_missionList.Count()) {
            // Not one mission to choose: the dialog goes before anyone sees it.
            ASSERT_TEXT(lists.missions.Count(), "m_missionList.Count()");
            FrameShow(self, 0);
            // Leaves the destruction to OnTimer, so the frame is not destroyed from within its own
            // OnCreate.
            FrameSetTimer(self, SELECT_TIMER_GONE, 0);
            return;
        }
        FrameCreate(self, SELECT_BUTTON_STYLES, SELECT_CHILD_ACCEPT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_ACCEPT)), nullptr);
        FrameCreate(self, SELECT_BUTTON_STYLES, SELECT_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(SELECT_TEXT_CANCEL)), nullptr);
        CtlViewChildDesc page = {SELECT_LIST_STYLES, CtlFrameListSelectProc, nullptr};
        const FrameId view =
            FrameCreate(self, SELECT_VIEW_STYLES, SELECT_CHILD_LIST, UiCtlViewProc, &page, nullptr);
        FramePushClass(view, UiCtlFrameArtProc, 0);
        // Passes a pointer into the caller's record; the panel copies the options while it is
        // being created.
        FrameCreate(self, SELECT_FOES_STYLES, SELECT_CHILD_FOES, FoePanelProc,
                    const_cast<TArray<GmFoeOption>*>(&lists.foes), nullptr);
        const FrameId list = CtlViewGetPage(view);
        // The number goes in twice: as the item code, which the list reports on selection, and as
        // the create parameter, packed into the pointer itself so that nothing has to be kept
        // alive.
        CtlFrameListAddItem(list, SELECT_ENTRY_STYLES, RANDOM_CODE, MissionEntryProc,
                            reinterpret_cast<void*>(uintptr_t(RANDOM_CODE)));
        for (uint32_t i = 0; i < m_missionList.Count(); ++i)
            CtlFrameListAddItem(list, SELECT_ENTRY_STYLES, m_missionList[i], MissionEntryProc,
                                reinterpret_cast<void*>(uintptr_t(m_missionList[i])));
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code == SELECT_TIMER_GONE)
            FrameDestroy(ThisFrame());
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        switch (notify->childCode) {
            case SELECT_CHILD_ACCEPT:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Accept();
                break;
            case SELECT_CHILD_CANCEL:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameDestroy(self);
                break;
            case SELECT_CHILD_LIST:
                if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    // The list wraps the entry's own FrameNotify in p1, so the accept request is
                    // found by the inner id.
                    const auto* inner = reinterpret_cast<const FrameNotify*>(notify->p1);
                    if (inner && inner->notifyId == ENTRY_NOTIFY_ACCEPT)
                        CtlMsg70(FrameGetChild(self, SELECT_CHILD_ACCEPT));
                } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                    // p1 is the selected item's code and therefore the mission id; 0 makes the
                    // panel show the random mission's name.
                    FrameMsgSend(FrameGetChild(self, SELECT_CHILD_FOES), FOE_MSG_SHOW_MISSION,
                                 FrameMsgWord(notify->p1), nullptr);
                }
                break;
            default:
                break;
        }
    }

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.inputW = BUTTON_MIN_WIDTH;
        PlaceChild(self, SELECT_CHILD_CANCEL, 0x89, &margins, &params);
        // The placement reports the height in params, which is cleared for the next button, so it
        // must be saved here.
        const float cancelH = params.h;
        params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.inputW = BUTTON_MIN_WIDTH;
        PlaceChild(self, SELECT_CHILD_ACCEPT, 0x89, &margins, &params);
        // Starts again from the whole client area and cuts off a strip as high as the taller
        // button; heights of 24 and 28 cut 28.
        margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsShrink(std::max(cancelH, params.h), FRAME_MARGINS_BOTTOM, &margins);
        PlaceChild(self, SELECT_CHILD_FOES, 0x121, &margins);
        PlaceChild(self, SELECT_CHILD_LIST, 0x60, &margins);
    }

private:
    // Settles both random choices at the moment of accepting and only then notifies the parent,
    // which therefore does not have to handle the random entry itself.
    void Accept() {
        const FrameId self = ThisFrame();
        uint32_t mission = 0;
        const FrameId list = CtlViewGetPage(FrameGetChild(self, SELECT_CHILD_LIST));
        const uint32_t haveSelection = CtlFrameListGetSelection(list, &mission);
        ASSERT_TEXT(haveSelection, "haveSelection");
        // The modulo is defined because the dialog has an accept button only with a non-empty
        // list. With 3 missions a draw of 7 gives 7 % 3 = 1, the second one.
        if (mission == RANDOM_CODE)
            mission = m_missionList[RandUnsigned() % m_missionList.Count()];
        uint32_t foeValue = 0;
        FrameMsgSend(FrameGetChild(self, SELECT_CHILD_FOES), FOE_MSG_GET_VALUE, nullptr, &foeValue);
        FrameMsgNotify(self, 6, mission, foeValue);
        // The parent may have closed the dialog while it heard the choice.
        if (FrameIsValid(self) && !FrameIsDestroying(self))
            FrameDestroy(self);
    }

    TArray<uint32_t> m_missionList;
};

// Keeps its own copy of the options and numbers the drop list one ahead of them: item 0 is the
// random foe and item n + 1 is option n. OnCreate, OnChildNotify and ChosenValue must agree on
// that shift.
class CFoePanel : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* options = static_cast<const TArray<GmFoeOption>*>(createParam);
        // At least one option is needed, as ChosenValue divides by their count.
        ASSERT_TEXT(options && options->Count(), "createParam.Count()");
        m_foeOptions = *options;
        const FrameId self = ThisFrame();
        const FrameId drop =
            FrameCreate(self, 0x100, FOE_CHILD_DROP, UiCtlDropListProc, nullptr, nullptr);
        CreateView(self, 0x20100, FOE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr);
        FrameCreate(self, 0, FOE_CHILD_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_FOE_LABEL)), nullptr);
        const FrameId name =
            FrameCreate(self, 0, FOE_CHILD_MISSION, CtlTextProc,
                        const_cast<char16_t*>(TextEncode(TEXT_RANDOM_MISSION)), nullptr);
        FrameSetTextStyle(name, SELECT_NAME_TEXT_STYLE);
        CtlDropListAddItem(drop, TextEncode(TEXT_RANDOM_FOE), 0);
        for (uint32_t i = 0; i < m_foeOptions.Count(); ++i)
            CtlDropListAddItem(drop, TextEncode(m_foeOptions[i].titleText), i + 1);
        CtlMsgSet81(drop, 0);
        ShowDescription(TEXT_RANDOM_FOE_DESC);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != FOE_CHILD_DROP || notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
            return;
        const uint32_t index = uint32_t(notify->p1);
        if (index == 0) {
            ShowDescription(TEXT_RANDOM_FOE_DESC);
            return;
        }
        // Item 0 has already returned, so the subtraction cannot wrap below zero; item 2 reads
        // option 1.
        ASSERT_TEXT(index - 1 < m_foeOptions.Count(), "foeOptionIndex < m_foeOptions.Count()");
        ShowDescription(m_foeOptions[index - 1].descText);
    }

    // The chosen option's value; the random item picks one of the options.
    uint32_t ChosenValue() const {
        const int32_t index = CtlDropListGetSelection(FrameGetChild(ThisFrame(), FOE_CHILD_DROP));
        uint32_t foeOptionIndex;
        // An index below 1 counts as random, a negative one included. The draw is made anew on
        // each call, so two calls may differ; with 4 options a draw of 10 gives 10 % 4 = 2, the
        // third option.
        if (index <= 0) {
            foeOptionIndex = RandUnsigned() % m_foeOptions.Count();
        } else {
            foeOptionIndex = uint32_t(index) - 1;
            ASSERT_TEXT(foeOptionIndex < m_foeOptions.Count(),
                        "foeOptionIndex < m_foeOptions.Count()");
        }
        return m_foeOptions[foeOptionIndex].value;
    }

    void ShowMission(uint32_t mission) const {
        ASSERT_TEXT(mission < MISSIONS, "missionId < MISSIONS");
        CtlTextSetCodedText(FrameGetChild(ThisFrame(), FOE_CHILD_MISSION),
                            TextEncode(MissionNameText(mission)));
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, float(FOE_PANEL_HEIGHT)};
    }

    // Works on one shrinking rectangle, so the order matters: first the mission's name, then the
    // row of label and drop list, and last the description in what is left.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float h = HalfFontUp(self);
        const float font = FrameGetFontHeight(self);
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsShrink(h, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(font, FRAME_MARGINS_TOP, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_BOTTOM, &margins);
        PlaceChild(self, FOE_CHILD_MISSION, 0x114, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &margins);
        const FrameId drop = FrameGetChild(self, FOE_CHILD_DROP);
        const float rowH = drop ? FrameGetIdealSizeUnbounded(drop).y : 0;
        // Cuts a strip of the drop list's height at the y1 edge; y1 = 120 and rowH = 20 span 100
        // to 120. The max keeps it inside when space is short: with y0 = 8, y1 = 20 and rowH = 30
        // it starts at 8, not at -10.
        RectF row = {margins.x0, std::max(margins.y0, margins.y1 - rowH), margins.x1, margins.y1};
        PlaceChild(self, FOE_CHILD_LABEL, 0x86, &row);
        FrameMarginsShrink(h, FRAME_MARGINS_LEFT, &row);
        PlaceChild(self, FOE_CHILD_DROP, 0x130, &row);
        // Takes the row's strip out of the main rectangle, as row was a separate copy and placing
        // into it left margins alone.
        FrameMarginsShrink(rowH, FRAME_MARGINS_TOP, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP,
                           &margins);
        PlaceChild(self, FOE_CHILD_DESCRIPTION, 0x130, &margins);
    }

private:
    void ShowDescription(uint32_t text) const {
        CtlTextMlSetCodedText(FrameGetChild(ThisFrame(), FOE_CHILD_DESCRIPTION), TextEncode(text));
    }

    TArray<GmFoeOption> m_foeOptions;
};

class CMissionEntry : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto mission = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        ASSERT_TEXT(mission < MISSIONS, "missionId < MISSIONS");
        const FrameId self = ThisFrame();
        const FrameId highlight =
            FrameCreate(self, 0, ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetDepth(highlight, -1);
        const FrameId view = CreateView(self, 0x20100, ENTRY_CHILD_DESCRIPTION, CtlTextMlProc,
                                        TextEncode(MissionDescText(mission)));
        const FrameId name =
            FrameCreate(self, 0x80100, SELECT_ENTRY_CHILD_NAME, CtlTextProc,
                        const_cast<char16_t*>(TextEncode(MissionNameText(mission))), nullptr);
        FrameSetTextStyle(name, SELECT_NAME_TEXT_STYLE);
        const FrameId thumbnail =
            FrameCreate(self, 0x100, ENTRY_CHILD_THUMBNAIL, UiCtlMissionImageProc,
                        reinterpret_cast<void*>(uintptr_t(mission)), nullptr);
        // Clears the children's mouse flags so that clicks and hovering reach the entry's own
        // handlers. The view's page is a separate frame and has to be named as well.
        for (FrameId child : {highlight, view, CtlViewGetPage(view), name, thumbnail})
            FrameMouseSetFlags(child, 0, uint32_t(-1));
    }

    // Selects before it accepts, because Accept() reads the mission from the list's selection.
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        const FrameId self = ThisFrame();
        FrameMsgNotify(self, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        // Handling the selection may have destroyed this entry, so the frame is checked again
        // before the second notification is sent from it.
        if (FrameIsValid(self) && !FrameIsDestroying(self) && mouse->doubleClick)
            FrameMsgNotify(self, ENTRY_NOTIFY_ACCEPT, 0, 0);
    }

    void OnMouseHover(uint32_t over) override {
        CtlMsgSet70(FrameGetChild(ThisFrame(), ENTRY_CHILD_HIGHLIGHT), over);
    }

    // Gives entries the same height of 100, so a long description does not stretch its row but
    // stays within its view.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, float(ENTRY_HEIGHT)};
    }

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float h = HalfFontUp(self);
        const float font = FrameGetFontHeight(self);
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        // The highlight and the thumbnail are placed before the margins are cut, so they work from
        // the full rectangle while the texts are indented.
        PlaceChild(self, ENTRY_CHILD_HIGHLIGHT, 0x60, &margins);
        PlaceChild(self, ENTRY_CHILD_THUMBNAIL, 0xC4, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        FrameMarginsShrink(font, FRAME_MARGINS_BOTTOM, &margins);
        PlaceChild(self, SELECT_ENTRY_CHILD_NAME, 0x114, &margins);
        FrameMarginsShrink(font, FRAME_MARGINS_TOP, &margins);
        PlaceChild(self, ENTRY_CHILD_DESCRIPTION, 0x130, &margins);
    }
};

}   // namespace

uint32_t SelectMissionDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CSelectMissionDlg>(hdr, payload, out);
}

namespace {

// Answers its two private messages here and returns at once, so neither the instance dispatch nor
// the base proc sees them.
uint32_t FoePanelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FOE_MSG_GET_VALUE:
            ASSERT_TEXT(out, "selectedOptionValue");
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CFoePanel>(hdr)->ChosenValue();
            return 0;
        case FOE_MSG_SHOW_MISSION:
            UiCtlInstanceGet<CFoePanel>(hdr)->ShowMission(FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CFoePanel>(hdr, payload, out);
}

uint32_t MissionEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        // One handler turns both changes into 1 or 0 for the highlight. No instance is needed, as
        // the highlight is found from the frame id.
        case ENTRY_MSG_UNSELECT:
        case ENTRY_MSG_SELECT:
            CtlMsgSet71(FrameGetChild(hdr->frameId, ENTRY_CHILD_HIGHLIGHT),
                        hdr->msgId == ENTRY_MSG_SELECT ? 1u : 0u);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CMissionEntry>(hdr, payload, out);
}

}   // namespace
