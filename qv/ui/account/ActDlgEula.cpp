// The licence-agreement dialog: the agreement of one territory in the player's text language,
// one list item per laid-out line, accepted (with the row's version) or declined.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// The dialog takes a territory row, opens the file that row names for the current text language
// and keeps its text locked while it is shown. Each layout message runs the base class first and
// then LayOutText, which measures the text against the view's width and adds one list item per
// resulting line. The items copy their line records but still point into the locked text. A
// language change swaps the file and asks for a new layout. Clicks on the two buttons leave as
// notifications to the parent.
enum : uint32_t {
    ACT_EULA_TEXT_TITLE = 82,
    ACT_EULA_TEXT_ACCEPT = 83,
    ACT_EULA_TEXT_DECLINE = 84,
    ACT_EULA_TITLE_STYLE = 8,
    ACT_EULA_LINE_LAYER = 6,
};
// Taken off the view's width before measuring, and also the smallest width that counts as laid
// out.
constexpr float ACT_EULA_TEXT_MARGIN = 20.0f;
// Makes the measuring rectangle far taller than the view, so the view's own height does not bound
// the text; the list scrolls instead.
constexpr float ACT_EULA_HEIGHT_LIMIT = 100000.0f;

// A line item: a copy of its line record; the text it points into belongs to the dialog.
class CActEulaLine : public UiCtlInstance {
public:
    // The parameter points into LayOutText's local array, which is gone once that method returns,
    // so the record has to be copied here.
    void OnCreate(void* createParam) override {
        const auto* line = static_cast<const FrameTextLine*>(createParam);
        ASSERT(line);
        m_lineData = *line;
        ASSERT_TEXT(m_lineData.start, "m_lineData.text");
    }
    // Takes the whole offered width and the measured line height plus 2: a line from y0 = 30 to y1
    // = 46 asks for 18.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, m_lineData.y1 - m_lineData.y0 + 2};
    }
    // Layers arrive as a bit mask. The text is added only when bit 6 (value 64) is set, so a
    // rebuild of other layers does not add it again.
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (params->layers & (1u << ACT_EULA_LINE_LAYER))
            FrameContentAddText(ThisFrame(), m_lineData.start, m_lineData.shown,
                                &params->clientRect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr,
                                nullptr, ACT_EULA_LINE_LAYER);
    }

    FrameTextLine m_lineData = {};
};

// The base class is filled in first, then the query still goes through the common class procedure
// like any other message.
uint32_t ActEulaLineProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    }
    return UiCtlInstanceClassProc<CActEulaLine>(hdr, payload, out);
}

// Owns the open file and its locked text between Load and Release; the row is borrowed and must
// outlive the dialog, because a language change and the accept click read it again.
class CActDlgEula : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_row = static_cast<const ConstEulaData*>(createParam);
        ASSERT_TEXT(m_row, "row");
        ASSERT_TEXT(m_row->territory < ACT_TERRITORIES, "m_territory < TERRITORIES");
        m_territory = int32_t(m_row->territory);
        const FrameId self = ThisFrame();
        const FrameId title =
            FrameCreate(self, 0, ACT_EULA_CHILD_TITLE, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(ACT_EULA_TEXT_TITLE)), u"TxtTitle");
        FrameSetTextStyle(title, ACT_EULA_TITLE_STYLE);
        CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
        // The view gets a frame list as its page; LayOutText later adds and clears the lines
        // through the view's id.
        FrameCreate(self, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, ACT_EULA_CHILD_TEXT, UiCtlViewProc, &page,
                    u"TxtEula");
        FrameCreate(self, CTL_BTN_STYLE_DEFAULT | UI_BTN_STYLE_ART, ACT_EULA_CHILD_ACCEPT,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncode(ACT_EULA_TEXT_ACCEPT)),
                    u"BtnAccept");
        FrameCreate(self, CTL_BTN_STYLE_CANCEL | UI_BTN_STYLE_ART, ACT_EULA_CHILD_DECLINE,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncode(ACT_EULA_TEXT_DECLINE)),
                    u"BtnDecline");
        FrameApplyForm(self, u"ActDlgEula");
        FrameMsgRegister(self, FRAME_MSG_FONT_SET);
        // Comes after the buttons are created, because Load may look up Accept by its child code
        // to disable it.
        Load();
    }
    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_FONT_SET);
        Release();
    }

    // Release has to come first, since Load asserts that no file or text is held. The new lines
    // appear only when the invalidated layout reaches LayOutText.
    void OnLanguageChanged(const FrameMsgFontSet*) override {
        Release();
        Load();
        FrameInvalidateLayout(ThisFrame());
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        const bool accept = notify->childCode == ACT_EULA_CHILD_ACCEPT;
        if (!accept && notify->childCode != ACT_EULA_CHILD_DECLINE)
            return;
        // Both buttons go off before the parent is told, so a second click cannot send a second
        // answer; nothing in this class turns them on again.
        FrameEnable(Child(ACT_EULA_CHILD_ACCEPT), 0);
        FrameEnable(Child(ACT_EULA_CHILD_DECLINE), 0);
        // The version is the row's, so an unreadable file cannot report version 0 as accepted.
        if (accept)
            FrameMsgNotify(ThisFrame(), ACT_EULA_NOTIFY_ACCEPT, m_row->version, 0);
        else
            FrameMsgNotify(ThisFrame(), ACT_EULA_NOTIFY_DECLINE, 0, 0);
    }

    // After the children have their places: the lines follow the view's width.
    void LayOutText() {
        if (!m_text)
            return;
        const FrameId view = Child(ACT_EULA_CHILD_TEXT);
        // Every layout pass builds the list anew; without this, the lines of the previous pass
        // would stay in front of the new ones.
        CtlMsg70(view);   // the page's items go
        Vector2 pos, size;
        FrameGetPosSize(view, &pos, &size, nullptr, nullptr);
        const char16_t* text = m_text;
        uint32_t chars = m_chars;
        // A leading byte order mark is not text. Only the local pointer moves on, because Release
        // must hand FileUnlock the address that FileLockText returned.
        if (chars && text[0] == 0xFEFF) {
            ++text;
            --chars;
        }
        if (!chars)
            return;
        if (size.x <= ACT_EULA_TEXT_MARGIN) {
            // The view is placed in the same pass, after this frame: once it has its width,
            // lay out again.
            if (!m_waited) {
                // Set before asking again, so a view that stays too narrow cannot cause endless
                // layout passes.
                m_waited = true;
                FrameInvalidateLayout(ThisFrame());
            }
            return;
        }
        TArray<FrameTextLine> lines;
        FrameTextParams params = {FrameTextParams::FLAG_LINES, nullptr, nullptr, &lines, nullptr};
        // A view 420 wide gives lines of at most 400.
        const RectF rect = {0, 0, size.x - ACT_EULA_TEXT_MARGIN, ACT_EULA_HEIGHT_LIMIT};
        FrameTextMeasure(ThisFrame(), text, chars, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
        // Items are added in line order, and each one is given the address of its record for
        // OnCreate to copy.
        for (uint32_t i = 0; i < lines.Count(); ++i)
            CtlFrameListAddItem(view, 0, i, ActEulaLineProc, &lines[i]);
    }

    int32_t m_territory = -1;
    uint32_t m_version = 0;
    bool m_waited = false;

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void Load() {
        ASSERT(!m_file);
        ASSERT(!m_text);
        // A language beyond the row's table falls back to entry 0, which keeps the index below in
        // range.
        uint32_t language = TextGetLanguage();
        if (language >= CONST_EULA_LANGUAGES)
            language = 0;
        // An id of 0 means the row has no file for this language; the text then stays null and
        // LayOutText does nothing.
        const uint32_t fileId = m_row->fileIds[language];
        if (!fileId)
            return;
        m_file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
        if (!m_file)
            return;
        uint32_t bytes = 0;
        m_text = FileLockText(m_file, &bytes);
        // The lock reports bytes, and a character takes two: 101 bytes count as 50 characters, the
        // odd byte being dropped.
        m_chars = m_text ? bytes / sizeof(char16_t) : 0;
        // The count is the file's: a terminator inside it ends the text there.
        for (uint32_t i = 0; i < m_chars; ++i)
            if (!m_text[i]) {
                m_chars = i;
                break;
            }
        m_version = m_row->version;
        // A file holding nothing but a byte order mark counts as empty too, and an empty agreement
        // cannot be accepted.
        const bool empty = m_chars == 0 || (m_chars == 1 && m_text[0] == 0xFEFF);
        if (empty)
            FrameEnable(Child(ACT_EULA_CHILD_ACCEPT), 0);
    }

    // The text is unlocked while the handle is still held, as FileUnlock needs it. Clearing the
    // fields makes a second call harmless and satisfies the asserts in Load.
    void Release() {
        if (m_text)
            FileUnlock(m_file, m_text);
        if (m_file)
            HandleRelease(m_file);
        m_text = nullptr;
        m_chars = 0;
        m_file = nullptr;
    }

    const ConstEulaData* m_row = nullptr;
    HFile m_file = nullptr;
    const char16_t* m_text = nullptr;
    uint32_t m_chars = 0;
};

}   // namespace

uint32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    }
    // The base class handles the layout before LayOutText runs, and its answer is kept because
    // that is what the caller must get.
    const uint32_t result = UiCtlInstanceClassProc<CActDlgEula>(hdr, payload, out);
    // The instance slot may be empty, so both the slot pointer and its content are checked before
    // the instance is fetched.
    if (hdr->msgId == FRAME_MSG_LAYOUT && hdr->param && *hdr->param)
        UiCtlInstanceGet<CActDlgEula>(hdr)->LayOutText();
    return result;
}
