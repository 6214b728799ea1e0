// The customize page: the game's movable windows, collected from the window that answers the
// collection broadcast, each with a check box that shows or hides it and a placement handle over
// it to drag it by; the defaults button resets their placements and undo puts back those of the
// moment the page opened.
#include "base/rtl/Array.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Works as a view over the window preferences: it never moves or hides a window itself. OnCreate
// turns each collected window that exists into an entry, a check box and a handle. Clicks go
// through OnChildNotify, which writes preferences, and OnPrefWindow, called for
// UI_MSG_PREF_WINDOW, brings the check box and both buttons in line with what is stored. An
// entry's position in m_entries gives its check box's code, so entries are added in OnCreate and
// not reordered or removed afterwards.
constexpr uint32_t UI_OPT_CUSTOMIZE_STYLES =
    FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
// One check box per collected window from this code on.
constexpr uint32_t UI_OPT_CUSTOMIZE_CHECK_FIRST = 100;

// pref is the key for the preference calls on the window, childCode its code under the collecting
// parent. saved is a full copy taken once in OnCreate; undo writes it back and OnPrefWindow
// compares against it.
struct UiOptCustomizeEntry {
    uint32_t childCode;
    uint32_t pref;
    PrefWindow saved;   // as it was when the page opened
};

class CUiOptCustomize : public UiCtlInstance {
public:
    // collect starts zeroed, so with no answer to the broadcast count is 0. The page then has its
    // texts and buttons but no check boxes, and the defaults button is disabled because AllDefault
    // holds for an empty list.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        UiOptionsCollect collect = {};
        FrameBroadcastSend<UI_MSG_OPTIONS_COLLECT_WINDOWS>(&collect);
        Button(UI_OPT_CUSTOMIZE_BTN_DEFAULTS, 41930);
        Button(UI_OPT_CUSTOMIZE_BTN_UNDO, 41982);
        // Nothing differs from the saved placements yet; OnPrefWindow enables the button once
        // something does.
        FrameEnable(Child(UI_OPT_CUSTOMIZE_BTN_UNDO), 0);
        Text(2, TextEncode(758));
        Text(3, TextEncode(760));
        Text(4, TextEncode(38704));
        FrameMsgSend(Child(4), CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
        for (uint32_t i = 0; i < collect.count; ++i) {
            const FrameId window =
                collect.placeholderParent
                    ? FrameGetChild(collect.placeholderParent, collect.childCodes[i])
                    : 0;
            // The skip leaves no gap in the codes, which follow m_entries.Count(): if the first of
            // three windows is absent, the other two get check boxes 100 and 101.
            if (!window)
                continue;
            UiOptCustomizeEntry entry = {collect.childCodes[i], collect.windowPrefs[i], {}};
            PrefGetWindow(entry.pref, &entry.saved);
            const FrameId check = FrameCreate(self, CTL_BTN_STYLE_TOGGLE | UI_OPT_CUSTOMIZE_STYLES,
                                              UI_OPT_CUSTOMIZE_CHECK_FIRST + m_entries.Count(),
                                              UiCtlBtnProc, nullptr, nullptr);
            CtlBtnSetText(check, FrameGetTitle(window));
            FrameMsgSend(check, CTL_BTN_MSG_SET_CHECKED,
                         FrameMsgWord(PrefGetWindowVisible(entry.pref)), nullptr);
            // The window's handle, for dragging it about; hidden until the tab shows.
            UiPlaceCreate place = {entry.childCode, entry.pref};
            // The handle is a child of the window's own parent, not of this page. It shares the
            // check box's running number, so entry 2 has check box 102 and handle
            // firstPlaceholderCode + 2; that is why the entry is added after both are created.
            FrameCreate(collect.placeholderParent, FRAME_STYLE_HIDDEN,
                        collect.firstPlaceholderCode + m_entries.Count(), UiCtlPlaceProc, &place,
                        nullptr);
            m_entries.Add(entry);
        }
        FrameEnable(Child(UI_OPT_CUSTOMIZE_BTN_DEFAULTS), !AllDefault());
        FrameMsgRegister(self, UI_MSG_PREF_WINDOW);
        BuildLayout();
    }

    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), UI_MSG_PREF_WINDOW);
        // The page leaves the handles it made under the other parent in place; this broadcast
        // announces that it has closed.
        FrameBroadcastSend<UI_MSG_OPTIONS_CUSTOMIZE_CLOSED>();
    }

    void OnResize(FrameMsgLayout* layout) override {
        // Arrange gets a pointer to a copy, so the margins in the message stay as they were.
        RectF rect = layout->margins;
        m_layout.Arrange(&rect);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode >= UI_OPT_CUSTOMIZE_CHECK_FIRST &&
            (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
             notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            // Code 103 gives index 3. The bound below keeps a code past the last entry from
            // reading outside m_entries.
            const uint32_t index = notify->childCode - UI_OPT_CUSTOMIZE_CHECK_FIRST;
            if (index < m_entries.Count())
                PrefSetWindowVisible(m_entries[index].pref,
                                     notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
            return;
        }
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify->childCode == UI_OPT_CUSTOMIZE_BTN_DEFAULTS) {
            // Counts down with an unsigned index: the test comes before the decrement, so three
            // entries give 2, 1, 0 and an empty list makes no pass.
            for (uint32_t i = m_entries.Count(); i-- > 0;)
                PrefResetWindow(m_entries[i].pref);
            FrameEnable(notify->childId, 0);
        } else if (notify->childCode == UI_OPT_CUSTOMIZE_BTN_UNDO) {
            // Writes the whole saved record back, flags included, so undo covers windows shown or
            // hidden as well as windows moved.
            for (const UiOptCustomizeEntry& entry : m_entries)
                PrefSetWindow(entry.pref, entry.saved);
            FrameEnable(notify->childId, 0);
        }
    }

    // The search ends with index at Count() when the preference belongs to no window on this page.
    // Such a message, or one without a window record, changes nothing.
    void OnPrefWindow(const PrefMsgWindow* changed) {
        uint32_t index = 0;
        for (; index < m_entries.Count(); ++index)
            if (m_entries[index].pref == changed->pref)
                break;
        if (index == m_entries.Count() || !changed->window)
            return;
        const FrameId check = Child(UI_OPT_CUSTOMIZE_CHECK_FIRST + index);
        FrameMsgSend(check, CTL_BTN_MSG_SET_CHECKED,
                     FrameMsgWord(changed->window->flags & PREF_WINDOW_SHOWN), nullptr);
        FrameEnable(Child(UI_OPT_CUSTOMIZE_BTN_DEFAULTS), !AllDefault());
        // Undo depends on all entries, not just the changed one: putting one window back must
        // leave the button enabled while another still differs. The comparison is exact, so a
        // saved left of 10 against 12 now enables it, and a return to 10 disables it again.
        bool moved = false;
        for (const UiOptCustomizeEntry& entry : m_entries) {
            PrefWindow now;
            PrefGetWindow(entry.pref, &now);
            moved = moved || now.flags != entry.saved.flags || now.left != entry.saved.left ||
                    now.bottom != entry.saved.bottom || now.right != entry.saved.right ||
                    now.top != entry.saved.top;
        }
        FrameEnable(Child(UI_OPT_CUSTOMIZE_BTN_UNDO), moved);
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
    void Button(uint32_t code, uint32_t text) {
        FrameCreate(ThisFrame(), UI_BTN_STYLE_ART | UI_OPT_CUSTOMIZE_STYLES, code, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(text)), nullptr);
    }
    void Text(uint32_t code, const char16_t* coded) {
        const FrameId text = FrameCreate(ThisFrame(), UI_OPT_CUSTOMIZE_STYLES, code, UiCtlTextProc,
                                         nullptr, nullptr);
        CtlTextSetCodedText(text, coded);
    }
    bool AllDefault() const {
        for (const UiOptCustomizeEntry& entry : m_entries)
            if (!PrefIsWindowDefault(entry.pref))
                return false;
        return true;
    }
    // Reads m_entries.Count(), so it has to run after the collecting loop. The first End closes
    // the row of the two buttons, the second the column that holds everything.
    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        for (uint32_t code : {4u, 2u, 3u})
            m_layout.AddFrame(code, 3, 0, 1);
        m_layout.BeginRow(0, 0, 1);
        m_layout.AddFrame(UI_OPT_CUSTOMIZE_BTN_DEFAULTS, 0, 0, 1);
        m_layout.AddFrame(UI_OPT_CUSTOMIZE_BTN_UNDO, 0, 0, 1);
        m_layout.End();
        for (uint32_t i = 0; i < m_entries.Count(); ++i)
            m_layout.AddFrame(UI_OPT_CUSTOMIZE_CHECK_FIRST + i, 0, 0, 1);
        m_layout.End();
    }

    TArray<UiOptCustomizeEntry> m_entries;
    Ui::CLayout m_layout;
};

}   // namespace

uint32_t UiOptCustomizeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        // Names the base procedure and still goes on to the class procedure below, whereas the
        // preference message ends here with 0.
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_MSG_PREF_WINDOW:
            // The instance is fetched only when the slot behind hdr->param is filled; otherwise
            // the message is dropped.
            if (hdr->param && *hdr->param)
                UiCtlInstanceGet<CUiOptCustomize>(hdr)->OnPrefWindow(
                    FrameBroadcastRead<UI_MSG_PREF_WINDOW>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiOptCustomize>(hdr, payload, out);
}
