/*
 * Builds and runs three character dialogs: one confirms a deletion by typed name, and two rename a
 * character, one of those against bought credits. DlgPlace and DlgMeasure lay all of them out from
 * a constant DlgLayout. Both rename dialogs rest on CharRenameBase: Begin stores the old name,
 * UpdateButtons asks MayConfirm, Send disables the dialog and issues the request, and
 * OnServerReply matches the reply by both names before it reports success and closes. The delete
 * dialog keeps its name in an instance slot and hands child notifications to GmConfirmNameNotify.
 */
#include "qv/ui/char/CharDlg.h"

#include <algorithm>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiNameCreator.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/Gm.h"

namespace {

// The braces list the parameters a text takes. TextEncodeParams receives them as number and value
// pairs ended by a 0, for instance 7, the old name, 1, the credits, 0.
enum : uint32_t {
    TEXT_DELETE_PROMPT = 469,   // {7: name}
    TEXT_DELETE = 448,
    TEXT_CANCEL = 24,
    TEXT_RENAME_CANCEL = 444,
    TEXT_RENAME_OK = 445,
    TEXT_RENAME_PROMPT = 446,    // {7: old name}
    TEXT_PAID_EXPLAIN = 87530,   // {7: old name, 1: credits left}
    TEXT_PAID_CONFIRM_LABEL = 87531,
    TEXT_PAID_NAME_LABEL = 87532,
    TEXT_PAID_NO_CREDIT = 87733,
    TEXT_PAID_CREDIT = 87734,
    TEXT_PAID_MISMATCH = 87735,
    TEXT_PAID_MATCH = 87736,
    TEXT_PAID_ASK = 87755,
    TEXT_YES = 25,
    TEXT_NO = 26,
};

constexpr uint32_t PRODUCT_RENAME_CREDIT = 89;
constexpr uint32_t TEXT_STYLE_DIALOG = 8;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 6;
constexpr uint32_t ASK_NOTIFY_CONFIRMED = 11;
// Caps the width the rename dialogs are measured with. The delete dialog is measured with the
// whole available width.
constexpr uint32_t RENAME_MAX_WIDTH = 450;
constexpr uint32_t DLG_ASK_STYLES = 0x254000;
constexpr uint32_t DLG_ASK_MSG_SET_YES = 78;
constexpr uint32_t DLG_ASK_MSG_SET_NO = 76;

constexpr uint32_t ROW_FLAGS = 0x114;     // consume the height, top, left
constexpr uint32_t BUTTON_FLAGS = 0x89;   // consume the width, right, bottom
constexpr uint32_t MARK_SIZE = 32;
constexpr uint32_t MARK_ART = 157942;

// The spacing unit of the layout: the gap between rows and the gap above the buttons. It follows
// the text style, so DlgPlace and DlgMeasure must both take it from here.
float HalfLine() {
    return FrameGetTextStyleHeight(TEXT_STYLE_DIALOG) * 0.5f;
}

FrameId CreateText(FrameId dialog, uint32_t code, uint32_t styles, const char16_t* coded) {
    return FrameCreate(dialog, styles, code, UiCtlTextProc, const_cast<char16_t*>(coded), nullptr);
}

FrameId CreateButton(FrameId dialog, uint32_t code, uint32_t styles, uint32_t textId) {
    return FrameCreate(dialog, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncode(textId)), nullptr);
}

// What a dialog lays out: a column of rows from the top, an image beside some rows, and a line of
// buttons at the bottom right.
struct DlgLayout {
    // The layout only points to its arrays, so they must outlive it; those used here are constants
    // with static storage.
    const uint32_t* rows;
    uint32_t rowCount;
    const uint32_t* images;   // per row: the image child beside it, or 0 for none
    // Listed from left to right as they appear on screen.
    const uint32_t* buttons;
    uint32_t buttonCount;
    float buttonMin;
};

// Only the minimum width is set as an input. DlgPlace reads the resulting height back from the
// same structure after placing the button.
FrameMarginsParams ButtonParams(float buttonMin) {
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    params.inputW = buttonMin;
    return params;
}

FrameMarginsParams MarkParams() {
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    params.inputW = MARK_SIZE;
    params.inputH = MARK_SIZE;
    return params;
}

// Places the buttons first to learn the tallest one, then lays the rows from the top into what
// remains above them. With buttons 30 high and a text line of 20, the bottom 30 + 10 = 40 units
// are kept from the rows.
void DlgPlace(FrameId dialog, const DlgLayout& layout, float w, float h) {
    RectF m = {0, 0, w, h};
    float buttonH = 0;
    // Runs backwards because each button consumes width from the right, so the last one listed
    // ends up rightmost. The test comes before the decrement: for two buttons i is 1, then 0, and
    // the unsigned counter ends the loop without being used after it wraps.
    for (uint32_t i = layout.buttonCount; i-- > 0;) {
        if (const FrameId button = FrameGetChild(dialog, layout.buttons[i])) {
            FrameMarginsParams params = ButtonParams(layout.buttonMin);
            FrameMarginsPlace(button, BUTTON_FLAGS, &m, &params);
            buttonH = std::max(buttonH, params.h);
        }
    }
    // The buttons have consumed width from this rectangle, so the rows start again from the full
    // area.
    m = {0, 0, w, h};
    FrameMarginsShrink(buttonH + HalfLine(), FRAME_MARGINS_BOTTOM, &m);
    for (uint32_t i = 0; i < layout.rowCount; ++i) {
        const FrameId child = FrameGetChild(dialog, layout.rows[i]);
        // A missing or hidden row takes neither height nor a gap. DlgMeasure skips the same rows,
        // which keeps the measured and the placed column in step.
        if (!child || !FrameIsShown(child))
            continue;
        if (i)
            FrameMarginsShrink(HalfLine(), FRAME_MARGINS_TOP, &m);
        RectF row = m;
        if (const uint32_t image = layout.images ? layout.images[i] : 0) {
            FrameMarginsParams params = MarkParams();
            // The image is placed in a copy, so it takes nothing from the rectangle of the rows;
            // its text is moved right by the image's width instead.
            RectF imageRow = m;
            FrameMarginsPlace(FrameGetChild(dialog, image), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                              &imageRow, &params);
            FrameMarginsShrink(MARK_SIZE, FRAME_MARGINS_LEFT, &row);
        }
        FrameMarginsPlace(child, ROW_FLAGS, &row, nullptr);
        // Only the vertical extent is carried over. The left edge of the row may be indented for
        // an image, and the next row must start at the full width again.
        m.y0 = row.y0;
        m.y1 = row.y1;
    }
}

// Goes through the same buttons and rows as DlgPlace but only adds up sizes and moves nothing. A
// change to the gaps, flags or skipped rows in one of the two has to be made in the other.
Vector2 DlgMeasure(FrameId dialog, const DlgLayout& layout, float availW, float availH) {
    RectF m = {0, 0, availW, availH};
    Vector2 buttons = {0, 0};
    for (uint32_t i = 0; i < layout.buttonCount; ++i) {
        if (const FrameId button = FrameGetChild(dialog, layout.buttons[i])) {
            FrameMarginsParams params = ButtonParams(layout.buttonMin);
            FrameMarginsMeasure(button, BUTTON_FLAGS, &m, &buttons, &params);
        }
    }
    m = {0, 0, availW, availH};
    Vector2 column = {0, 0};
    for (uint32_t i = 0; i < layout.rowCount; ++i) {
        const FrameId child = FrameGetChild(dialog, layout.rows[i]);
        if (!child || !FrameIsShown(child))
            continue;
        if (i)
            FrameMarginsMeasureInset(HalfLine(), FRAME_MARGINS_TOP, &m, &column);
        RectF row = m;
        Vector2 line = {0, 0};
        // Indents the row before the text is measured, so a text that wraps is measured at the
        // width left beside the image.
        if (layout.images && layout.images[i])
            FrameMarginsMeasureInset(MARK_SIZE, FRAME_MARGINS_LEFT, &row, &line);
        FrameMarginsMeasure(child, ROW_FLAGS, &row, &line, nullptr);
        column.x = std::max(column.x, line.x);
        // A row with an image counts for at least 32 in height: a line of 20 beside it adds 32, a
        // line of 40 adds 40.
        column.y += std::max(line.y, layout.images && layout.images[i] ? float(MARK_SIZE) : 0.0f);
        // Clamped so that a column taller than the available height leaves an empty rectangle, not
        // an inverted one: with 50 left and a line of 60, y1 stops at y0.
        m.y1 = std::max(m.y0, m.y1 - line.y);
    }
    // The wider of the two parts sets the width, while the heights add up. A column of 300 by 100
    // over buttons of 248 by 30, with a text line of 20, gives 300 by 140.
    return {std::max(column.x, buttons.x), column.y + HalfLine() + buttons.y};
}

// The typed text of an edit control, normalised as names are stored.
void ReadNormalisedName(FrameId edit, char16_t* name, uint32_t chars) {
    // Terminated before anything else, so a missing edit control yields an empty name. The buffer
    // must hold at least one character.
    name[0] = 0;
    if (!edit)
        return;
    TArray<char16_t> typed;
    GmConfirmNameRead(edit, &typed);
    StrCopy(name, typed.begin(), chars);
}

void DestroyDialog(FrameId dialog) {
    // Whoever heard the notification may have closed the dialog already.
    if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
        FrameDestroy(dialog);
}

// Delete dialog

constexpr uint32_t s_deleteRows[] = {CHAR_DELETE_TEXT, CHAR_DELETE_EDIT};
constexpr uint32_t s_deleteButtons[] = {CHAR_DELETE_CANCEL, CHAR_DELETE_OK};
constexpr DlgLayout s_deleteLayout = {s_deleteRows, 2, nullptr, s_deleteButtons, 2, 120};

void CharDeleteDlgCreate(FrameId dialog, const char16_t* name) {
    FrameSetTextStyle(dialog, TEXT_STYLE_DIALOG);
    CreateText(dialog, CHAR_DELETE_TEXT, 0x300, TextEncodeParams(TEXT_DELETE_PROMPT, 7, name, 0));
    const FrameId edit =
        FrameCreate(dialog, 0x2C300, CHAR_DELETE_EDIT, UiCtlEditProc, nullptr, nullptr);
    // Starts disabled, as nothing has been typed yet that could confirm the deletion.
    FrameEnable(CreateButton(dialog, CHAR_DELETE_OK, 0x24300, TEXT_DELETE), 0);
    CreateButton(dialog, CHAR_DELETE_CANCEL, 0x22300, TEXT_CANCEL);
    FrameKeySetFocus(edit);
}

namespace {

// The delete dialog's copy of the character name, in its instance slot from its creation to its
// destruction (CtlClassProc).
struct CharDeleteDlg {
    // The procedure this class builds on. The rename dialogs name the same base by answering
    // FRAME_MSG_CLASS_QUERY themselves.
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    // The create parameter is the name to delete.
    void Create(const FrameMsgHdr* hdr, void* createParam) {
        const auto* name = static_cast<const char16_t*>(createParam);
        ASSERT(name);
        // Copied before the children are built, because every later notification is checked
        // against this copy, when the caller's string may be gone.
        m_name = name;
        CharDeleteDlgCreate(hdr->frameId, m_name.c_str());
    }

    std::u16string m_name;
};

}   // namespace

// Rename dialogs

class CharRenameBase : public UiCtlInstance {
public:
    // Send disables the dialog and OnServerReply enables it again; the buttons and the name
    // creator follow both changes from here.
    void OnEnable(uint32_t enabled) override {
        UpdateButtons();
        if (const FrameId name = FrameGetChild(ThisFrame(), NameChild()))
            FrameEnable(name, enabled);
    }

    // Checks the code, the size and then both names before it touches any state, so a reply that
    // fails one of them leaves the dialog as it was, still waiting if it was waiting.
    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code != ReplyKind())
            return;
        // The record comes from the server: a short one, or one for another rename, is not ours.
        if (!reply->data || reply->bytes < sizeof(GcRenameResult))
            return;
        GcRenameResult record;
        memcpy(&record, reply->data, sizeof record);
        // The terminators are forced because the arrays may arrive filled to the last character,
        // and they are compared and shown as strings below.
        record.newName[GC_NAME_CHARS - 1] = 0;
        record.oldName[GC_NAME_CHARS - 1] = 0;
        char16_t newName[GC_NAME_CHARS];
        // Only the normalised text matters here, so the verdict on whether it may be sent is
        // ignored. Without a name creator the text is empty.
        ReadNewName(newName);
        if (StrCmp(record.oldName, m_names.oldName, GC_NAME_CHARS) ||
            StrCmp(record.newName, newName, GC_NAME_CHARS))
            return;
        StrCopy(m_names.newName, newName, GC_NAME_CHARS);
        // Kept in a local, because the notification below may end with this dialog destroyed.
        const FrameId dialog = ThisFrame();
        if (const FrameId wait = FrameGetChild(dialog, CHAR_RENAME_WAIT))
            FrameDestroy(wait);
        // Enabled again before the result is looked at, so that after a failure the user can
        // change the name and try once more.
        FrameEnable(dialog, 1);
        // Code 0 reports success and closes the dialog, code 1 just gives it back without a box,
        // and any other code opens an error box as its child.
        if (record.error == 0) {
            // Runs before the notification, so a listener that asks for the remaining credits
            // finds the rename already counted.
            OnRenamed();
            // The listener gets a pointer to this copy, since closing the dialog would take
            // m_names away while it is still reading.
            CharDlgNames names = m_names;
            FrameMsgNotify(dialog, CHAR_DLG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&names), 0);
            DestroyDialog(dialog);
        } else if (record.error != 1) {
            UiErrorBoxCreateForResult(dialog, CHAR_RENAME_ERROR, ReplyKind(), &record);
        }
    }

protected:
    // The child code of the name creator, which each rename dialog numbers in its own way.
    virtual uint32_t NameChild() const = 0;
    virtual uint32_t ReplyKind() const = 0;
    // Not const, because the paid dialog also refreshes its match line while deciding.
    virtual bool MayConfirm() = 0;
    virtual void OnRenamed() {}

    // Has to come first in OnCreate: the prompts and ReadNewName use the old name stored here, and
    // the registration is what brings server replies to OnServerReply.
    void Begin(void* createParam) {
        const auto* name = static_cast<const char16_t*>(createParam);
        ASSERT(name);
        StrCopy(m_names.oldName, name, GC_NAME_CHARS);
        FrameMsgRegister(ThisFrame(), FRAME_MSG_APP_EVENT);
    }

    // The new name as typed into the name creator, normalised the way the servers store names,
    // and whether it may be sent.
    bool ReadNewName(char16_t* name) const {
        const FrameId creator = FrameGetChild(ThisFrame(), NameChild());
        name[0] = 0;
        if (!creator)
            return false;
        // Starts at 0, so a creator that leaves the message unanswered counts as holding no valid
        // name.
        uint32_t valid = 0;
        FrameMsgSend(creator, UI_NAMECREATOR_MSG_IS_VALID, nullptr, &valid);
        UiNameCreatorGetText get = {GC_NAME_CHARS, name};
        FrameMsgSend(creator, UI_NAMECREATOR_MSG_GET_TEXT, &get, nullptr);
        // Terminated by hand before GmNameNormalize, which rewrites the text in place.
        name[GC_NAME_CHARS - 1] = 0;
        if (GmNameNormalize(name))
            return false;
        // Compared after normalising, so a name that differs from the old one only in what
        // normalising removes is still the same name and is refused.
        return valid && StrCmp(name, m_names.oldName, GC_NAME_CHARS) != 0;
    }

    // Cancel follows the dialog's enabled state alone, while OK also needs MayConfirm. Must run
    // after every change to a field that MayConfirm reads.
    void UpdateButtons() {
        const FrameId dialog = ThisFrame();
        const bool enabled = FrameIsEnabled(dialog);
        if (const FrameId cancel = FrameGetChild(dialog, CHAR_RENAME_CANCEL))
            FrameEnable(cancel, enabled);
        const bool confirm = MayConfirm();
        if (const FrameId ok = FrameGetChild(dialog, CHAR_RENAME_OK))
            FrameEnable(ok, enabled && confirm);
    }

    void Cancel() {
        FrameMsgNotify(ThisFrame(), CHAR_DLG_NOTIFY_CANCELLED, 0, 0);
        DestroyDialog(ThisFrame());
    }

    // Reads the new name, then waits for the server with the dialog disabled; cancelling the wait
    // does not end the request, so the dialog stays disabled until the reply.
    void Send() {
        ReadNewName(m_names.newName);
        const FrameId dialog = ThisFrame();
        FrameEnable(dialog, 0);
        FrameCreate(dialog, 0, CHAR_RENAME_WAIT, DlgNetCancelProc, nullptr, nullptr);
        // Sent last, so that the disabled state and the wait box are in place for the reply to
        // undo.
        SendRequest(m_names.oldName, m_names.newName);
    }
    virtual void SendRequest(const char16_t* oldName, const char16_t* newName) = 0;

    // Both names are empty at first; Begin fills the old one and Send the new one.
    CharDlgNames m_names = {};
};

class CharRenameDlg : public CharRenameBase {
public:
    void OnCreate(void* createParam) override {
        Begin(createParam);
        const FrameId dialog = ThisFrame();
        CreateButton(dialog, CHAR_RENAME_CANCEL, 0x222300, TEXT_RENAME_CANCEL);
        CreateButton(dialog, CHAR_RENAME_OK, 0x224300, TEXT_RENAME_OK);
        const FrameId name =
            FrameCreate(dialog, 0x300, CHAR_RENAME_NAME, UiNameCreatorProc, nullptr, nullptr);
        CreateText(dialog, CHAR_RENAME_TEXT, 0x300,
                   TextEncodeParams(TEXT_RENAME_PROMPT, 7, m_names.oldName, 0));
        FrameKeySetFocus(name);
        // Runs last, since it reads the name creator and sets both buttons, which must exist by
        // then.
        UpdateButtons();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != BUTTON_NOTIFY_CLICKED)
            return;
        if (notify->childCode == CHAR_RENAME_CANCEL)
            Cancel();
        else if (notify->childCode == CHAR_RENAME_OK)
            Send();
        else if (notify->childCode == CHAR_RENAME_NAME)
            UpdateButtons();
    }

    void OnResize(FrameMsgLayout* layout) override {
        DlgPlace(ThisFrame(), s_layout, layout->clientW, layout->clientH);
    }
    // Measured at no more than 450 wide: with 800 available the prompt wraps at 450, with 300
    // available at 300. OnResize then uses whatever size the dialog was really given.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = DlgMeasure(ThisFrame(), s_layout,
                                  std::min(query->availW, float(RENAME_MAX_WIDTH)), query->availH);
    }

protected:
    uint32_t NameChild() const override { return CHAR_RENAME_NAME; }
    uint32_t ReplyKind() const override { return GC_CODE_RENAME_CHARACTER; }
    bool MayConfirm() override {
        // The text is thrown away; only the verdict counts, and Send reads the name again.
        char16_t name[GC_NAME_CHARS];
        return ReadNewName(name);
    }
    void SendRequest(const char16_t* oldName, const char16_t* newName) override {
        GcRenameCharacter(oldName, newName);
    }

private:
    static constexpr uint32_t s_rows[] = {CHAR_RENAME_TEXT, CHAR_RENAME_NAME};
    static constexpr uint32_t s_buttons[] = {CHAR_RENAME_CANCEL, CHAR_RENAME_OK};
    static constexpr DlgLayout s_layout = {s_rows, 2, nullptr, s_buttons, 2, 100};
};

HFrameImageList s_markImages;   // shared by every paid rename dialog

class CharPaidRenameDlg : public CharRenameBase {
public:
    void OnCreate(void* createParam) override {
        Begin(createParam);
        const FrameId dialog = ThisFrame();
        // Asked once, so the explanation, the image and the credit line agree with each other.
        // MayConfirm asks for the count afresh.
        const uint32_t credits = CharRenameCreditsLeft();
        CreateButton(dialog, CHAR_RENAME_CANCEL, 0x222300, TEXT_RENAME_CANCEL);
        CreateButton(dialog, CHAR_RENAME_OK, 0x224300, TEXT_RENAME_OK);
        CreateText(dialog, CHAR_PAID_CONFIRM_LABEL, 0x300, TextEncode(TEXT_PAID_CONFIRM_LABEL));
        const FrameId edit =
            FrameCreate(dialog, 0x2C300, CHAR_PAID_CONFIRM_EDIT, UiCtlEditProc, nullptr, nullptr);
        CreateText(dialog, CHAR_PAID_NAME_LABEL, 0x300, TextEncode(TEXT_PAID_NAME_LABEL));
        FrameCreate(dialog, 0x300, CHAR_PAID_NAME, UiNameCreatorProc, nullptr, nullptr);
        FrameCreate(dialog, 0x300, CHAR_PAID_EXPLAIN, CtlTextMlProc,
                    const_cast<char16_t*>(
                        TextEncodeParams(TEXT_PAID_EXPLAIN, 7, m_names.oldName, 1, credits, 0)),
                    nullptr);
        CreateImage(CHAR_PAID_CREDIT_IMAGE, credits ? CHAR_DLG_IMAGE_YES : CHAR_DLG_IMAGE_NO);
        CreateText(dialog, CHAR_PAID_CREDIT_TEXT, 0x20300,
                   TextEncode(credits ? TEXT_PAID_CREDIT : TEXT_PAID_NO_CREDIT));
        CreateImage(CHAR_PAID_MATCH_IMAGE, CHAR_DLG_IMAGE_NO);
        // The label is just a starting text. UpdateButtons below reaches MayConfirm, which puts in
        // the match or mismatch text while the dialog is enabled.
        CreateText(dialog, CHAR_PAID_MATCH_TEXT, 0x20300, TextEncode(TEXT_PAID_NAME_LABEL));
        FrameKeySetFocus(edit);
        UpdateButtons();
    }

    // OK does not send anything here: it opens the question box, and only that box's confirmation
    // leads to Send. A change in either text field checks both again.
    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case CHAR_RENAME_CANCEL:
                if (notify->notifyId == BUTTON_NOTIFY_CLICKED)
                    Cancel();
                return;
            case CHAR_RENAME_OK:
                if (notify->notifyId == BUTTON_NOTIFY_CLICKED)
                    Ask();
                return;
            case CHAR_PAID_CONFIRM_EDIT:
            case CHAR_PAID_NAME:
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateButtons();
                return;
            case CHAR_PAID_ASK:
                if (notify->notifyId == ASK_NOTIFY_CONFIRMED)
                    Send();
                return;
            default:
                return;
        }
    }

    void OnResize(FrameMsgLayout* layout) override {
        DlgPlace(ThisFrame(), s_layout, layout->clientW, layout->clientH);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = DlgMeasure(ThisFrame(), s_layout,
                                  std::min(query->availW, float(RENAME_MAX_WIDTH)), query->availH);
    }

protected:
    uint32_t NameChild() const override { return CHAR_PAID_NAME; }
    uint32_t ReplyKind() const override { return GC_CODE_RENAME_CHARACTER_PAID; }

    // The confirmation line follows the typed old name while the dialog is enabled.
    bool MayConfirm() override {
        const FrameId dialog = ThisFrame();
        // Returning before the match line is touched leaves it showing its last state while the
        // request is under way.
        if (!FrameIsEnabled(dialog))
            return false;
        char16_t typed[GC_NAME_CHARS];
        ReadNormalisedName(FrameGetChild(dialog, CHAR_PAID_CONFIRM_EDIT), typed, GC_NAME_CHARS);
        const bool match = !StrCmp(typed, m_names.oldName, GC_NAME_CHARS);
        SetImage(CHAR_PAID_MATCH_IMAGE, match ? CHAR_DLG_IMAGE_YES : CHAR_DLG_IMAGE_NO);
        if (const FrameId text = FrameGetChild(dialog, CHAR_PAID_MATCH_TEXT))
            CtlTextSetCodedText(text, TextEncode(match ? TEXT_PAID_MATCH : TEXT_PAID_MISMATCH));
        char16_t name[GC_NAME_CHARS];
        // The match line covers the typed old name alone, so OK can stay disabled beside a
        // matching mark, for instance when the new name is not valid or no credit is left.
        return ReadNewName(name) && match && CharRenameCreditsLeft() > 0;
    }
    void SendRequest(const char16_t* oldName, const char16_t* newName) override {
        GcRenameCharacterPaid(oldName, newName);
    }
    // Reached on success alone, so a rename the server refuses is not counted against the credits.
    void OnRenamed() override { GcIncRenameCount(); }

private:
    void CreateImage(uint32_t code, uint32_t index) {
        CtlImageListImage image = {s_markImages, index};
        // Without an image list the child is still created, only with no image to show, because
        // DlgPlace looks it up for its row.
        FrameCreate(ThisFrame(), 0x300, code, CtlImageListProc, s_markImages ? &image : nullptr,
                    nullptr);
    }
    void SetImage(uint32_t code, uint32_t index) {
        const FrameId image = FrameGetChild(ThisFrame(), code);
        if (image && s_markImages)
            FrameMsgSend(image, CTL_IMAGELIST_MSG_SET_INDEX, FrameMsgWord(index), nullptr);
    }

    void Ask() {
        // Created as a child under CHAR_PAID_ASK, so its answer comes back through OnChildNotify.
        // The create parameter carries the question, and the two captions have to follow as
        // messages.
        const FrameId ask = FrameCreate(ThisFrame(), DLG_ASK_STYLES, CHAR_PAID_ASK, UiCtlDlgMsgProc,
                                        const_cast<char16_t*>(TextEncode(TEXT_PAID_ASK)), nullptr);
        FrameMsgSend(ask, DLG_ASK_MSG_SET_YES, const_cast<char16_t*>(TextEncode(TEXT_YES)),
                     nullptr);
        FrameMsgSend(ask, DLG_ASK_MSG_SET_NO, const_cast<char16_t*>(TextEncode(TEXT_NO)), nullptr);
    }

    static constexpr uint32_t s_rows[] = {CHAR_PAID_EXPLAIN,       CHAR_PAID_CREDIT_TEXT,
                                          CHAR_PAID_CONFIRM_LABEL, CHAR_PAID_CONFIRM_EDIT,
                                          CHAR_PAID_MATCH_TEXT,    CHAR_PAID_NAME_LABEL,
                                          CHAR_PAID_NAME};
    // Runs parallel to s_rows and must keep its length and order, as the layout reads both with
    // the same index: entry 1 puts the credit image beside the credit text, entry 4 the match
    // image beside the match text.
    static constexpr uint32_t s_images[] = {
        0, CHAR_PAID_CREDIT_IMAGE, 0, 0, CHAR_PAID_MATCH_IMAGE, 0, 0};
    static constexpr uint32_t s_buttons[] = {CHAR_RENAME_CANCEL, CHAR_RENAME_OK};
    static constexpr DlgLayout s_layout = {s_rows, 7, s_images, s_buttons, 2, 100};
};

}   // namespace

uint32_t CharRenameCreditsLeft() {
    // The difference is guarded because the counts are unsigned: 3 bought and 1 used leave 2,
    // while 1 bought and 2 used give 0 and not a huge number.
    const uint32_t bought = GcGetProductCount(PRODUCT_RENAME_CREDIT);
    const uint32_t used = GcGetRenameCount();
    return bought > used ? bought - used : 0;
}

uint32_t CharDeleteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CharDeleteDlg>(hdr, payload, out))
        return *answer;
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            // The slot holds the state only between creation and destruction, and a child may
            // notify outside that span.
            if (const auto* state = static_cast<const CharDeleteDlg*>(*hdr->param)) {
                GmConfirmNameNotify(dialog, static_cast<const FrameNotify*>(payload),
                                    state->m_name.c_str());
                // The handler may have closed the dialog, and a frame that is gone must not be
                // passed on to the base procedure.
                if (!FrameIsValid(dialog))
                    return 0;
            }
            break;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            DlgPlace(dialog, s_deleteLayout, layout->clientW, layout->clientH);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = DlgMeasure(dialog, s_deleteLayout, ideal->availW, ideal->availH);
            // Answered completely here, so the base procedure is not asked for a size, unlike the
            // layout message above, which goes on to it.
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t CharRenameDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The base is filled in first, and the same message then still goes to UiCtlInstanceClassProc.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
    return UiCtlInstanceClassProc<CharRenameDlg>(hdr, payload, out);
}

uint32_t CharPaidRenameDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
            break;
        // Creates the shared image list when the procedure is first used, before any paid dialog
        // builds its images. The release message below is its counterpart.
        case FRAME_MSG_PROC_FIRST_USE: {
            char16_t art[3];
            BuildArchiveFilePath(MARK_ART, art);
            // The same size that MarkParams reserves in the layout, so the image fills its square.
            const uint32_t imgDims[2] = {MARK_SIZE, MARK_SIZE};
            const uint32_t artDims[2] = {64, 64};
            s_markImages = FrameImgListCreate(0, 7, 26, imgDims, artDims, art, 4);
            return 0;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_markImages)
                HandleRelease(s_markImages);
            // Cleared so that CreateImage and SetImage see that there is no list, and no released
            // handle stays behind.
            s_markImages = nullptr;
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CharPaidRenameDlg>(hdr, payload, out);
}
