// The grid-card dialog: the card's grid with the challenged cells marked, a digit keypad whose keys
// change places on every layout (so a watcher of the mouse learns nothing), and the answer edit.
//
// 1. The dialog tells its owner 6 on Cancel and 7 with the answer on OK; it sends nothing itself.
// 2. OK is enabled exactly while the answer edit holds text.
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Rand.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/account/ActDlgInt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

enum : uint32_t {
    ACT_MATRIX_TEXT_INTRO = 58760,
    ACT_MATRIX_TEXT_HINT = 58761,
    ACT_MATRIX_TEXT_CLEAR = 61655,
    ACT_TEXT_CANCEL = 24,
    ACT_TEXT_SEND = 31,
    ACT_MATRIX_TEXT_STYLE = 7,
    ACT_MATRIX_CELL_TEXT_STYLES = 0x24080,   // centred both ways, filling the cell
    // Each value serves twice: as the layer number passed when a material is added, and as the bit
    // number in the mask of layers to rebuild. A mask of 1 asks for the colour, 2 for the cell
    // material and 3 for both.
    ACT_MATRIX_LAYER_COLOR = 0,
    ACT_MATRIX_LAYER_CELL = 1,
};
// Notifications of the keypad to the dialog.
enum : uint32_t {
    ACT_MATRIX_KEYPAD_NOTIFY_DIGIT = 6,   // p1: the digit
    ACT_MATRIX_KEYPAD_NOTIFY_CLEAR = 7,
};
constexpr float ACT_MATRIX_KEY_SIZE = 32.0f;
constexpr float ACT_MATRIX_GRID_SIZE = 220.0f;

// Cells

// Shared by every cell: made when the cell class is first used, released with its last use.
struct CActMatrixArt {
    HGrMaterial cell = nullptr;
    HGrMaterial color[ACT_MATRIX_CELL_TYPES] = {};   // plain cells draw no colour
};
CActMatrixArt s_matrixArt;

// Called on the cell class's first-use message. It assigns over the handles without looking at
// them, so it counts on ActMatrixArtRelease having emptied the struct since the previous first
// use.
void ActMatrixArtCreate() {
    const uint32_t cell = 0x40202020;
    s_matrixArt.cell = GrMaterialCreateSolid(&cell);
    const uint32_t header = ACT_MATRIX_HEADER_COLOR, mark = ACT_MATRIX_MARK_COLOR;
    s_matrixArt.color[ACT_MATRIX_CELL_HEADER] = GrMaterialCreateSolid(&header);
    s_matrixArt.color[ACT_MATRIX_CELL_MARK] = GrMaterialCreateSolid(&mark);
}

void ActMatrixArtRelease() {
    if (s_matrixArt.cell)
        HandleRelease(s_matrixArt.cell);
    // The entry for plain cells is never made and stays null, hence the test before each release.
    for (HGrMaterial& color : s_matrixArt.color)
        if (color)
            HandleRelease(color);
    // Emptying the struct keeps released handles from being drawn with or released again, and
    // leaves it ready for the next first use.
    s_matrixArt = {};
}

// A cell splits its look in two: a text child shows the character, while m_type picks the
// background colour. It starts plain and without text, and stays so until a header or mark message
// reaches Show.
class CActMatrixCell : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // The child gets code 0, which is how Show finds it again.
        FrameCreate(ThisFrame(), ACT_MATRIX_CELL_TEXT_STYLES, 0, UiCtlTextProc, nullptr, nullptr);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        const Vector2 texDims = {4, 4}, texPos = {0, 0};
        // m_type indexes the table directly, and the assertion in Show keeps it in range. A plain
        // cell finds a null handle here and adds only the cell material.
        HGrMaterial color = s_matrixArt.color[m_type];
        if (color && (params->layers & (1u << ACT_MATRIX_LAYER_COLOR)))
            FrameContentAddMaterial(ThisFrame(), &params->clientRect, color, &texDims, &texPos,
                                    ACT_MATRIX_LAYER_COLOR, nullptr);
        if (s_matrixArt.cell && (params->layers & (1u << ACT_MATRIX_LAYER_CELL)))
            FrameContentAddMaterial(ThisFrame(), &params->clientRect, s_matrixArt.cell, &texDims,
                                    &texPos, ACT_MATRIX_LAYER_CELL, nullptr);
    }

    // Replaces both the character and the type, so a cell that is set twice keeps only the last
    // pair.
    void Show(char16_t ch, uint32_t type) {
        ASSERT(type < ACT_MATRIX_CELL_TYPES);
        m_type = type;
        const char16_t text[2] = {ch, 0};
        CtlTextSetText(FrameGetChild(ThisFrame(), 0), text);
        // Setting the text concerns the child alone. The background depends on m_type, so the
        // cell's own content has to be rebuilt as well.
        FrameContentInvalidate(ThisFrame());
    }

    uint32_t m_type = ACT_MATRIX_CELL_PLAIN;
};

// Keypad

class CActMatrixKeypad : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // The digit doubles as the child code. Layout moves the keys about but never changes codes
        // or labels, so a click can be read from its code wherever the key lies.
        for (uint32_t digit = 0; digit < 10; ++digit) {
            const FrameId key =
                FrameCreate(ThisFrame(), UI_BTN_STYLE_ART, digit, UiCtlBtnProc, nullptr, nullptr);
            const char16_t label[2] = {char16_t(u'0' + digit), 0};
            CtlBtnSetText(key, label);
        }
        FrameCreate(ThisFrame(), UI_BTN_STYLE_ART, ACT_MATRIX_KEYPAD_CLEAR, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(ACT_MATRIX_TEXT_CLEAR)), nullptr);
    }

    // A new order on every pass: resizing the dialog scrambles the keys again.
    void OnResize(FrameMsgLayout* layout) override {
        uint32_t places[10];
        for (uint32_t i = 0; i < 10; ++i)
            places[i] = i;
        // Swapping only reorders the array, so each place from 0 to 9 still occurs exactly once
        // and no two keys can land on the same spot. Drawing i itself leaves that entry alone.
        for (uint32_t i = 0; i < 10; ++i)
            std::swap(places[i], places[RandRange(0, 9)]);
        const float d = Pitch();
        const float h = layout->clientH;
        const Vector2 keySize = {ACT_MATRIX_KEY_SIZE, ACT_MATRIX_KEY_SIZE};
        for (uint32_t digit = 0; digit < 10; ++digit) {
            // Places run three to a row: p % 3 is the column and p / 3 the row. With a pitch of
            // 40, place 5 is column 2 of row 1, so its key goes to x 80 and y h - 80.
            const uint32_t p = places[digit];
            const Vector2 pos = {d * float(p % 3), h - d * float(p / 3 + 1)};
            FrameSetRect(FrameGetChild(ThisFrame(), digit), &pos, &keySize);
        }
        // Ten digits leave place 9 alone in the fourth row, in column 0. Clear fills the other two
        // columns of that row: with a pitch of 40 it starts at x 40 and is 72 wide, ending at 112,
        // level with the right edge of the third column. It is not part of the shuffle.
        const Vector2 clearPos = {d, h - 4 * d};
        const Vector2 clearSize = {ACT_MATRIX_KEY_SIZE + d, ACT_MATRIX_KEY_SIZE};
        FrameSetRect(FrameGetChild(ThisFrame(), ACT_MATRIX_KEYPAD_CLEAR), &clearPos, &clearSize);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // The width is two pitches plus one key: with a font height of 16 that is 2 * 40 + 32 =
        // 112, the same as 16 + 96. A change to the key size or to Pitch must be carried into
        // these constants by hand.
        const float font = FrameGetFontHeight(ThisFrame());
        *query->size = {font + 96, 1.5f * font + 128};
    }
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Turns button clicks into the keypad's own notifications, so the dialog never deals with
        // single keys. For a digit the child code is sent on as the value; other codes are
        // dropped.
        if (notify->childCode == ACT_MATRIX_KEYPAD_CLEAR)
            FrameMsgNotify(ThisFrame(), ACT_MATRIX_KEYPAD_NOTIFY_CLEAR, 0, 0);
        else if (notify->childCode < 10)
            FrameMsgNotify(ThisFrame(), ACT_MATRIX_KEYPAD_NOTIFY_DIGIT, notify->childCode, 0);
    }

private:
    // The distance between the origins of neighbouring keys: one key plus a gap of half the font
    // height. A font height of 16 gives 8 + 32 = 40.
    float Pitch() const { return FrameGetFontHeight(ThisFrame()) / 2 + ACT_MATRIX_KEY_SIZE; }
};

// Grid: its items are the 100 cells in code order, so list position k is cell k.

void ActMatrixGridLayout(const TArray<FrameId>* items, FrameMsgLayout* layout) {
    const float w = layout->clientW / MATRIX_COLUMN_COUNT;
    const float h = layout->clientH / MATRIX_ROW_COUNT;
    const Vector2 size = {w, h};
    // Places cells by list position, filling each row before the next. Row 0 gets the largest y,
    // clientH - h, and each later row lies one h lower: item MATRIX_COLUMN_COUNT opens the second
    // row at x 0 and y clientH - 2h.
    for (uint32_t k = 0; k < items->Count(); ++k) {
        const Vector2 pos = {float(k % MATRIX_COLUMN_COUNT) * w,
                             layout->clientH - float(k / MATRIX_COLUMN_COUNT + 1) * h};
        FrameSetRect((*items)[k], &pos, &size);
    }
}

void ActMatrixGridBuild(FrameId grid, const ActMatrixChallenge& challenge) {
    CtlMsgSet82(grid, ActMatrixGridLayout);
    // Codes must be added in rising order: the layout goes by list position while the loops below
    // look cells up by code, and the two agree only because of this order.
    for (uint32_t code = 0; code < ACT_MATRIX_CELLS; ++code)
        CtlFrameListAddItem(grid, 0, code, ActDlgMatrixCellProc, nullptr);
    // Row 0 and column 0 hold the headings. Both loops start at 1, so the corner, cell 0, stays
    // blank. Column 1 gets A, column 2 gets B, and so on.
    for (uint32_t column = 1; column < MATRIX_COLUMN_COUNT; ++column)
        CtlMsgSet70(CtlFrameListGetItemFrameId(grid, column), char16_t(u'A' + column - 1));
    // Row r starts at code r * MATRIX_COLUMN_COUNT. The heading is a single character counted up
    // from 0, so it is a digit only for rows up to 9.
    for (uint32_t row = 1; row < MATRIX_ROW_COUNT; ++row)
        CtlMsgSet70(CtlFrameListGetItemFrameId(grid, row * MATRIX_COLUMN_COUNT),
                    char16_t(u'0' + row));
    for (uint32_t i = 0; i < 3; ++i) {
        // The server names the cells: one past the card has nowhere to show, and stays unmarked.
        const uint32_t index = challenge.cells[i];
        if (index > ACT_MATRIX_CHALLENGE_MAX)
            continue;
        // A challenge index is not a grid code, since the grid also counts its heading cells; the
        // conversion has to come before the lookup.
        const uint32_t code = ActMatrixCellOfChallenge(index);
        ASSERT(code / MATRIX_COLUMN_COUNT < MATRIX_ROW_COUNT);
        // The mark is the cell's place in the challenge, shown as 1, 2 or 3. A skipped cell does
        // not shift the others: if the second is out of range, the remaining marks are 1 and 3.
        CtlMsgSet71(CtlFrameListGetItemFrameId(grid, code), char16_t(u'1' + i));
    }
}

// Dialog

class CActDlgMatrixCard : public UiCtlLayoutInstance {
public:
    // The create parameter must point to a challenge. It is copied into the dialog, so the
    // creator's object is not needed after this call.
    void OnCreate(void* createParam) override {
        const auto* challenge = static_cast<const ActMatrixChallenge*>(createParam);
        ASSERT(challenge);
        const FrameId self = ThisFrame();
        const FrameId intro =
            FrameCreate(self, FRAME_STYLE_SIZE_LAYOUTS_PARENT, ACT_MATRIX_CHILD_TEXT, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(ACT_MATRIX_TEXT_INTRO)), nullptr);
        FrameSetTextStyle(intro, ACT_MATRIX_TEXT_STYLE);
        CreateButton(ACT_MATRIX_CHILD_CANCEL, ACT_TEXT_CANCEL);
        CreateButton(ACT_MATRIX_CHILD_OK, ACT_TEXT_SEND);
        // The edit starts empty and has sent no change yet, so nothing else would turn OK off at
        // the start.
        FrameEnable(FrameGetChild(self, ACT_MATRIX_CHILD_OK), 0);
        const FrameId edit =
            FrameCreate(self, CTL_EDIT_STYLE_PASSWORD | FRAME_STYLE_SIZE_LAYOUTS_PARENT,
                        ACT_MATRIX_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        // The same count, terminator included, is used for the reads in AppendDigit and Send;
        // change them together.
        CtlMsgSet74(edit, ACT_MATRIX_ANSWER_CHARS + 1);
        // Only the scrambled keypad enters the answer: typed keys would give the cells' values
        // away to whatever watches the keyboard. The edit keeps the focus for Enter.
        CtlMsgSet75(edit, 1);
        FrameCreate(self, FRAME_STYLE_SIZE_LAYOUTS_PARENT, ACT_MATRIX_CHILD_HINT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_MATRIX_TEXT_HINT)), nullptr);
        m_challenge = *challenge;   // the grid reads it while it is made
        FrameCreate(self, FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT,
                    ACT_MATRIX_CHILD_GRID, ActDlgMatrixGridProc, &m_challenge, nullptr);
        FrameCreate(self, FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT,
                    ACT_MATRIX_CHILD_KEYPAD, ActDlgMatrixKeypadProc, nullptr, nullptr);
        BuildLayout();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case ACT_MATRIX_CHILD_CANCEL:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameMsgNotify(ThisFrame(), ACT_MATRIX_NOTIFY_CANCEL, 0, 0);
                break;
            // No check for text is needed on this path, because UpdateOk keeps the button disabled
            // while the edit is empty.
            case ACT_MATRIX_CHILD_OK:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Send();
                break;
            case ACT_MATRIX_CHILD_EDIT:
                // Enter comes from the edit and not from the OK button, so the button being
                // disabled does not stop it; CanSend has to be asked here.
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateOk();
                else if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER && CanSend())
                    Send();
                break;
            case ACT_MATRIX_CHILD_KEYPAD:
                // Both keypad actions rewrite the whole answer through SetAnswer, which also
                // refreshes OK.
                if (notify->notifyId == ACT_MATRIX_KEYPAD_NOTIFY_DIGIT)
                    AppendDigit(uint32_t(notify->p1));
                else if (notify->notifyId == ACT_MATRIX_KEYPAD_NOTIFY_CLEAR)
                    SetAnswer(u"");
                // The pressed button took the focus: Enter sends from the answer again.
                if (FrameIsValid(Edit()))
                    FrameKeySetFocus(Edit());
                break;
            default:
                break;
        }
    }

private:
    void CreateButton(uint32_t code, uint32_t textId) {
        FrameCreate(ThisFrame(), UI_BTN_STYLE_ART | FRAME_STYLE_SIZE_LAYOUTS_PARENT, code,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncode(textId)), nullptr);
    }

    void BuildLayout() {
        using Ui::CLayout;
        // Children are laid out by code in the order given here, whatever order they were created
        // in: intro, then grid and keypad side by side with a gap of 10, then hint, edit and the
        // button row. The first two End calls close the rows, the last one the column.
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, CLayout::DIMS_MAX);
        m_layout.AddFrame(ACT_MATRIX_CHILD_TEXT, 3, 0, 1);
        m_layout.BeginRow(3, 0, 1);
        const Vector2 grid = {ACT_MATRIX_GRID_SIZE, ACT_MATRIX_GRID_SIZE};
        m_layout.AddFrameSized(ACT_MATRIX_CHILD_GRID, CLayout::MakeMarginFlags(0, 0, 1), &grid,
                               CLayout::DIMS_FIXED);
        m_layout.AddSpace(10, 0, 0);
        m_layout.AddFrame(ACT_MATRIX_CHILD_KEYPAD, 0, 0, 1);
        m_layout.End();
        m_layout.AddFrame(ACT_MATRIX_CHILD_HINT, 3, 0, 1);
        m_layout.AddFrame(ACT_MATRIX_CHILD_EDIT, 3, 0, 1);
        m_layout.BeginRow(2, 0, 1);
        m_layout.AddFrame(ACT_MATRIX_CHILD_OK, 0, 0, 1);
        m_layout.AddFrame(ACT_MATRIX_CHILD_CANCEL, 0, 0, 1);
        m_layout.End();
        m_layout.End();
    }

    FrameId Edit() const { return FrameGetChild(ThisFrame(), ACT_MATRIX_CHILD_EDIT); }
    bool CanSend() const { return CtlMsgQuery72(Edit()) != 0; }
    void UpdateOk() { FrameEnable(FrameGetChild(ThisFrame(), ACT_MATRIX_CHILD_OK), CanSend()); }
    // Refreshes OK itself, so the button follows the text whether or not the edit reports a change
    // made by code.
    void SetAnswer(const char16_t* text) {
        CtlEditSetText(Edit(), text);
        UpdateOk();
    }

    void AppendDigit(uint32_t digit) {
        if (digit > 9)
            return;
        // One character longer than the longest text read back, so that a digit and a new
        // terminator fit even after a full read.
        char16_t text[ACT_MATRIX_ANSWER_CHARS + 2] = {};
        CtlEditGetText(Edit(), text, ACT_MATRIX_ANSWER_CHARS + 1);
        uint32_t length = 0;
        while (text[length])
            ++length;
        // The keypad has its own length limit; digits beyond it are dropped and the answer stays
        // as it was. Below the limit the digit replaces the terminator: 12 and a 7 give length 2,
        // then 127.
        if (length >= ACT_MATRIX_KEYPAD_CHARS)
            return;
        text[length] = char16_t(u'0' + digit);
        text[length + 1] = 0;
        SetAnswer(text);
    }

    void Send() {
        char16_t answer[ACT_MATRIX_ANSWER_CHARS + 1] = {};
        CtlEditGetText(Edit(), answer, ACT_MATRIX_ANSWER_CHARS + 1);
        const FrameId self = ThisFrame();
        // The owner gets a pointer to a local buffer that is gone once Send returns, so it must
        // use or copy the answer during the notification. The frame id is fetched beforehand, so
        // the checks that follow need nothing from this object, which may no longer exist.
        FrameMsgNotify(self, ACT_MATRIX_NOTIFY_ANSWER, reinterpret_cast<uintptr_t>(answer), 0);
        // The owner may have closed the dialog in answer.
        if (FrameIsValid(self) && !FrameIsDestroying(self))
            SetAnswer(u"");
    }

    // Kept as a member because the grid is handed its address as create parameter.
    ActMatrixChallenge m_challenge = {};
};

}   // namespace

// Adds the shared art and three cell messages to the usual instance handling. The first-use and
// release messages are still passed on after the art is dealt with, while the cell messages are
// answered here and go no further.
uint32_t ActDlgMatrixCellProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            ActMatrixArtCreate();
            break;
        case FRAME_MSG_PROC_RELEASE:
            ActMatrixArtRelease();
            break;
        case ACT_MATRIX_CELL_MSG_HEADER:
            UiCtlInstanceGet<CActMatrixCell>(hdr)->Show(char16_t(FrameMsgValue(payload)),
                                                        ACT_MATRIX_CELL_HEADER);
            return 0;
        case ACT_MATRIX_CELL_MSG_MARK:
            UiCtlInstanceGet<CActMatrixCell>(hdr)->Show(char16_t(FrameMsgValue(payload)),
                                                        ACT_MATRIX_CELL_MARK);
            return 0;
        case ACT_MATRIX_CELL_MSG_GET_TYPE:
            return UiCtlInstanceGet<CActMatrixCell>(hdr)->m_type;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CActMatrixCell>(hdr, payload, out);
}

uint32_t ActDlgMatrixGridProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        // The grid is a frame list with its own creation step. The base gets a null create
        // parameter, because the grid's own parameter is a challenge, which means nothing to a
        // list.
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlFrameListProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    } else if (hdr->msgId == FRAME_MSG_CREATE) {
        // On creation the payload points to the slot that holds the create parameter, hence the
        // extra dereference to reach the challenge.
        const auto* challenge = *static_cast<const ActMatrixChallenge* const*>(payload);
        ASSERT(challenge);
        ActMatrixGridBuild(hdr->frameId, *challenge);
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t ActDlgMatrixKeypadProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CActMatrixKeypad>(hdr, payload, out);
}

uint32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        query->baseProc = CtlDefDlgProc;
        query->baseCreateParam = nullptr;
    }
    return UiCtlInstanceClassProc<CActDlgMatrixCard>(hdr, payload, out);
}
