// The key bindings page (game only): a working copy of the key table, written through at every
// change, with the table of the moment the page opened kept for undo. Entry k of the table is the
// command key k gives (CONST_KEY_FIRST ..), or k itself while the key stands for itself.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/const/ConstKey.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Lets the player choose a command, see which keys give it, capture a key and bind or unbind it.
// Notifications from the two lists, the capture field and the buttons arrive in OnChildNotify;
// whatever alters s_keys ends in Changed, which refreshes the buttons and stores the table.
// FillBound and ShowKey redraw from s_keys and ask the command list for its selection, so a
// command has to be selected before either runs. The tables and the captured key are shared at
// module level, which is why a second page at the same time is refused.
constexpr uint32_t UI_OPT_KEYS_STYLES = FRAME_STYLE_SIZE_LAYOUTS_PARENT;
constexpr uint32_t UI_OPT_KEYS_STRING_MEANING = 164;   // 10: what the key gives
constexpr uint32_t UI_OPT_KEYS_STRING_ITSELF = 165;
constexpr uint32_t UI_OPT_KEYS_STRING_NO_KEY = 1;
// ShowKey keeps the bind button disabled for this key, though its current meaning is still shown.
constexpr uint32_t UI_OPT_KEYS_NOT_BINDABLE = 116;
constexpr uint32_t UI_OPT_KEYS_BOUND_FORMAT = 48;

// One page at a time: the tables are the module's.
uint32_t s_keysInstance = 0;
// Indexed by key, so a key has one meaning at a time while several keys may give the same command.
uint32_t s_keys[CONST_KEY_BINDINGS];
// Changed leaves this copy alone, so undo goes back over all changes made since the page opened,
// not just the last one.
uint32_t s_saved[CONST_KEY_BINDINGS];
// The key last captured, or -1 for none; Bind asserts that it lies inside the table.
int32_t s_currKey = -1;

// Both upper bounds are exclusive. An entry that names a different key passes too: entry 5 holding
// 7 is kept as it is.
bool UiOptKeysIsValid(uint32_t entry) {
    return entry < CONST_KEY_BINDINGS || (entry >= CONST_KEY_FIRST && entry < CONST_KEY_TERM);
}

// Holds no binding state of its own beyond the layout; the values the page works on are the
// module's tables and the items stored in the two lists.
class CUiOptKeys : public UiCtlInstance {
public:
    // The order matters: the table is loaded before the lists are filled from it, and the children
    // exist before SelectCommand and BuildLayout address them by code.
    void OnCreate(void*) override {
        // The post-increment passes when the count was 0 and leaves it at 1; OnDestroy's
        // pre-decrement brings it back to 0, so the next page can open.
        ASSERT_TEXT(!s_keysInstance++, "!s_instance++");
        // A stored entry that names neither a key nor a command (a damaged profile) shows, and
        // is edited, as the key standing for itself.
        const uint32_t* stored = PrefGetKeys();
        // With no stored table at all (null), each key likewise starts out standing for itself.
        for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key)
            s_keys[key] = stored && UiOptKeysIsValid(stored[key]) ? stored[key] : key;
        // Copied after the clean-up above, so a replaced entry does not count as a change and undo
        // starts with nothing to do.
        memcpy(s_saved, s_keys, sizeof s_keys);
        const FrameId self = ThisFrame();
        Text(0, TextEncode(38703), 0);
        FrameMsgSend(Child(0), CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
        Text(1, TextEncode(167), UI_COLOR_TEXT_HIGHLIGHT);
        const FrameId commands = FrameCreate(self, UI_OPT_KEYS_STYLES, UI_OPT_KEYS_CHILD_COMMANDS,
                                             UiCtlListProc, nullptr, nullptr);
        // The item's value is the command code itself, so SelectedCommand reads the code back from
        // the item and need not derive it from the row number.
        for (uint32_t code = CONST_KEY_FIRST; code < CONST_KEY_TERM; ++code)
            AddItem(commands, ConstKeyGetNameText(code), code, 0);
        // Created empty; SelectCommand fills it with the text of the chosen command.
        Text(3, nullptr, 0);
        FrameCreate(self, UI_OPT_KEYS_STYLES, UI_OPT_KEYS_CHILD_CAPTURE, DlgKeyCaptureProc, nullptr,
                    nullptr);
        Text(6, TextEncode(168), UI_COLOR_TEXT_HIGHLIGHT);
        Text(UI_OPT_KEYS_CHILD_MEANING, nullptr, UI_COLOR_TEXT_HIGHLIGHT);
        Text(4, TextEncode(169), UI_COLOR_TEXT_HIGHLIGHT);
        FrameCreate(self, UI_OPT_KEYS_STYLES, UI_OPT_KEYS_CHILD_BOUND, UiCtlListProc, nullptr,
                    nullptr);
        Button(UI_OPT_KEYS_BTN_BIND, 20, CTL_BTN_STYLE_DEFAULT);
        Button(UI_OPT_KEYS_BTN_UNBIND, 21, 0);
        Button(UI_OPT_KEYS_BTN_DEFAULTS, 41930, 0);
        Button(UI_OPT_KEYS_BTN_UNDO, 41982, 0);
        FrameEnable(Child(UI_OPT_KEYS_BTN_UNDO), 0);
        // SelectCommand on the next line asserts that a row is selected, so the first one is
        // chosen here.
        FrameMsgSend(commands, CTL_LIST_MSG_SELECT, FrameMsgWord(0), nullptr);
        SelectCommand();
        // Set here because SelectCommand calls ShowKey with changed false, which leaves this
        // button alone; a stored table may already differ from the defaults.
        FrameEnable(Child(UI_OPT_KEYS_BTN_DEFAULTS), DiffersFromDefaults());
        BuildLayout();
    }

    void OnDestroy() override { ASSERT_TEXT(!--s_keysInstance, "!--s_instance"); }

    void OnResize(FrameMsgLayout* layout) override {
        // Arrange takes a pointer, so it is given a copy and the message's own margins stay
        // untouched.
        RectF rect = layout->margins;
        m_layout.Arrange(&rect);
    }

    // Lists and the capture field are dealt with and left in the first switch; what remains counts
    // only if it is a button click.
    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case UI_OPT_KEYS_CHILD_COMMANDS:
                if (notify->notifyId == CTL_LIST_NOTIFY_SELECT)
                    SelectCommand();
                return;
            case UI_OPT_KEYS_CHILD_BOUND:
                // An index of -1 means that no row is selected, and Unbind asserts that there is
                // one.
                if (notify->notifyId == CTL_LIST_NOTIFY_SELECT)
                    FrameEnable(Child(UI_OPT_KEYS_BTN_UNBIND), int32_t(notify->p1) != -1);
                return;
            case UI_OPT_KEYS_CHILD_CAPTURE:
                // Narrowed to 32 bits and then read as signed, so 0xffffffff arrives as -1, which
                // ShowKey treats as no key.
                if (notify->notifyId == DLG_KEY_CAPTURE_NOTIFY)
                    ShowKey(int32_t(uint32_t(notify->p1)), false);
                return;
            default:
                break;
        }
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify->childCode) {
            case UI_OPT_KEYS_BTN_BIND:
                Bind();
                break;
            case UI_OPT_KEYS_BTN_UNBIND:
                Unbind();
                break;
            case UI_OPT_KEYS_BTN_DEFAULTS:
                // Copies the full size of s_keys, so the default table must have at least
                // CONST_KEY_BINDINGS entries.
                memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof s_keys);
                FillBound();
                Changed(s_currKey);
                break;
            case UI_OPT_KEYS_BTN_UNDO:
                // The tables are equal after this, so the comparison in ShowKey disables the undo
                // button again.
                memcpy(s_keys, s_saved, sizeof s_keys);
                FillBound();
                Changed(s_currKey);
                break;
            default:
                break;
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // A null text leaves the control empty to be filled later, and colour 0 leaves its colour
    // unset.
    void Text(uint32_t code, const char16_t* coded, uint32_t color) {
        const FrameId text =
            FrameCreate(ThisFrame(), UI_OPT_KEYS_STYLES, code, UiCtlTextProc, nullptr, nullptr);
        if (coded)
            CtlTextSetCodedText(text, coded);
        if (color)
            FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }
    void Button(uint32_t code, uint32_t text, uint32_t styles) {
        FrameCreate(ThisFrame(), UI_BTN_STYLE_ART | UI_OPT_KEYS_STYLES | styles, code, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(text)), nullptr);
    }
    // Format 0 means none: the field bit is then left out of the mask, as for the command list.
    static void AddItem(FrameId list, const char16_t* coded, uint32_t value, uint32_t format) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE |
                         (format ? uint32_t(CtlListItem::FIELD_FORMAT) : 0u);
        item.text = coded;
        item.value = value;
        item.format = format;
        FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    }
    // Starts at -1, so a list that writes no answer reads as having no selection.
    static int32_t Selection(FrameId list) {
        int32_t index = -1;
        FrameMsgSend(list, CTL_LIST_MSG_GET_SELECTION, nullptr, &index);
        return index;
    }
    static uint32_t ItemValue(FrameId list, int32_t index) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_INDEX;
        item.index = index;
        FrameMsgSend(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        return item.value;
    }
    // Needs a selected row in the command list; OnCreate provides the first one.
    uint32_t SelectedCommand() const {
        const FrameId commands = Child(UI_OPT_KEYS_CHILD_COMMANDS);
        const int32_t index = Selection(commands);
        ASSERT_TEXT(index >= 0, "actionSelected");
        return ItemValue(commands, index);
    }
    static bool DiffersFromDefaults() {
        return memcmp(s_keys, ConstKeyGetDefaultBindings(), sizeof s_keys) != 0;
    }

    // The captured key is kept when the command changes, so a key can be captured first and the
    // command picked afterwards; ShowKey then judges the bind button against the new command.
    void SelectCommand() {
        CtlTextSetCodedText(Child(3), ConstKeyGetCommandText(SelectedCommand()));
        FillBound();
        ShowKey(s_currKey, false);
    }

    // The keys that give the selected command.
    void FillBound() {
        const FrameId bound = Child(UI_OPT_KEYS_CHILD_BOUND);
        // The list is about to be emptied, so no row is left for Unbind to act on.
        FrameEnable(Child(UI_OPT_KEYS_BTN_UNBIND), 0);
        FrameMsgSend(bound, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
        const uint32_t command = SelectedCommand();
        for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key)
            if (s_keys[key] == command)
                AddItem(bound, ConstKeyGetNameText(key), key, UI_OPT_KEYS_BOUND_FORMAT);
    }

    // Pass changed as true after altering s_keys: the defaults and undo buttons depend on the
    // tables alone and are compared again only then. The bind button and the meaning depend on the
    // key and are refreshed on each call.
    void ShowKey(int32_t key, bool changed) {
        s_currKey = key;
        if (changed) {
            FrameEnable(Child(UI_OPT_KEYS_BTN_DEFAULTS), DiffersFromDefaults());
            FrameEnable(Child(UI_OPT_KEYS_BTN_UNDO), memcmp(s_keys, s_saved, sizeof s_keys) != 0);
        }
        const bool valid = key >= 0 && uint32_t(key) < CONST_KEY_BINDINGS;
        // The range test comes first because it guards the table access. A key that already gives
        // the selected command cannot be bound again, which also keeps Bind from adding a second
        // row for it.
        FrameEnable(Child(UI_OPT_KEYS_BTN_BIND), valid &&
                                                     uint32_t(key) != UI_OPT_KEYS_NOT_BINDABLE &&
                                                     s_keys[key] != SelectedCommand());
        const FrameId meaning = Child(UI_OPT_KEYS_CHILD_MEANING);
        if (!valid) {
            CtlTextSetCodedText(meaning, TextEncode(UI_OPT_KEYS_STRING_NO_KEY));
            return;
        }
        // Copied out of the text scratch, which the encoding below writes again.
        const std::u16string what = s_keys[key] == uint32_t(key)
                                        ? TextEncode(UI_OPT_KEYS_STRING_ITSELF)
                                        : ConstKeyGetNameText(s_keys[key]);
        CtlTextSetCodedText(meaning,
                            TextEncodeParams(UI_OPT_KEYS_STRING_MEANING, 10, what.c_str(), 0));
    }

    // Call it after s_keys has been altered; the whole table is stored, not just the changed
    // entry.
    void Changed(int32_t key) {
        ShowKey(key, true);
        PrefSetKeys(CONST_KEY_BINDINGS, s_keys);
    }

    // Replaces whatever the key gave before, while other keys that give this command keep it. With
    // key 65 captured, s_keys[65] becomes the command code and a row with value 65 joins the list.
    void Bind() {
        ASSERT_TEXT(s_currKey >= 0 && uint32_t(s_currKey) < CONST_KEY_BINDINGS,
                    "s_currKey < arrsize(s_keys)");
        s_keys[s_currKey] = SelectedCommand();
        AddItem(Child(UI_OPT_KEYS_CHILD_BOUND), ConstKeyGetNameText(uint32_t(s_currKey)),
                uint32_t(s_currKey), UI_OPT_KEYS_BOUND_FORMAT);
        CtlEditSetText(Child(UI_OPT_KEYS_CHILD_CAPTURE), u"");
        // Forgets the key together with the emptied field, so the bind button goes off until
        // another key is captured.
        Changed(-1);
    }

    // Reads the key from the selected row before removing that row, since the index means nothing
    // afterwards.
    void Unbind() {
        const FrameId bound = Child(UI_OPT_KEYS_CHILD_BOUND);
        const int32_t index = Selection(bound);
        ASSERT_TEXT(index != -1, "item.index != CTL_LIST_INDEX_NULL");
        const uint32_t key = ItemValue(bound, index);
        ASSERT_TEXT(key < CONST_KEY_BINDINGS, "(unsigned)item.param < arrsize(s_keys)");
        // The key goes back to standing for itself, not to its default command: entry 65 becomes
        // 65.
        s_keys[key] = key;
        FrameMsgSend(bound, CTL_LIST_MSG_REMOVE, FrameMsgWord(uint32_t(index)), nullptr);
        FrameEnable(Child(UI_OPT_KEYS_BTN_UNBIND), 0);
        // The captured key may be the one just unbound; its meaning is then updated and it can be
        // bound again.
        Changed(s_currKey);
    }

    // Each PushColumn, BeginRow and BeginColumn needs its own End. The three at the bottom close
    // the right column, the row holding both columns, and the outer column.
    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(0, 3, 0, 1);
        m_layout.BeginRow(3, 3, 1);
        m_layout.BeginColumn(3, 3, 1);
        m_layout.AddFrame(1, 3, 0, 1);
        m_layout.AddFrame(3, 3, 0, 1);
        m_layout.AddFrame(UI_OPT_KEYS_CHILD_COMMANDS, 3, 3, 1);
        m_layout.End();
        const Vector2 column = {UI_OPT_KEYS_RIGHT_WIDTH, 0};
        m_layout.PushColumn(Ui::CLayout::MakeMarginFlags(2, 3, 1), &column, Ui::CLayout::DIMS_MIN);
        m_layout.AddFrame(4, 3, 0, 1);
        m_layout.AddFrame(UI_OPT_KEYS_CHILD_BOUND, 3, 3, 1);
        for (const uint32_t* row : {s_buttonRows[0], s_buttonRows[1]}) {
            m_layout.BeginRow(3, 2, 1);
            m_layout.AddFrame(row[0], 0, 0, 1);
            m_layout.AddFrame(row[1], 0, 0, 1);
            m_layout.End();
        }
        for (uint32_t code :
             {uint32_t(UI_OPT_KEYS_CHILD_CAPTURE), 6u, uint32_t(UI_OPT_KEYS_CHILD_MEANING)})
            m_layout.AddFrame(code, 3, 2, 1);
        m_layout.End();
        m_layout.End();
        m_layout.End();
    }

    static constexpr float UI_OPT_KEYS_RIGHT_WIDTH = 162;
    // The order on screen, one pair to a row; it is independent of the order in which OnCreate
    // makes the buttons.
    static constexpr uint32_t s_buttonRows[2][2] = {
        {UI_OPT_KEYS_BTN_UNDO, UI_OPT_KEYS_BTN_DEFAULTS},
        {UI_OPT_KEYS_BTN_UNBIND, UI_OPT_KEYS_BTN_BIND}};
    // Filled once by BuildLayout and arranged again at each resize.
    Ui::CLayout m_layout;
};

}   // namespace

// The class query gets its base procedure here and is still passed on to the instance handler,
// like any other message.
uint32_t UiOptKeysProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiOptKeys>(hdr, payload, out);
}
