// The grid card: which cells are headers and which carry the challenge marks, where the grid puts
// its cells, the keypad's scrambled keys, and the answer as the owner receives it.
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "base/rtl/Rand.h"
#include "engine/controls/CtlFrameList.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The card is opened with three challenge cells and then examined frame by frame: the grid's
// items, the keypad's keys, the answer edit and OK. A grid item's code is row * 10 + column, with
// row 0 and column 0 taken by the labels, which leaves 81 cells that a challenge can name. Keys
// are found by their digit, so the tests can press them wherever the scramble has put them. The
// finished answer is read from the owner's notes.
class ActDlgMatrixTest : public ActDlgTest {
protected:
    FrameId OpenCard(ActMatrixChallenge challenge) {
        // The dialog is given an address, so the challenge is copied into a member that lives as
        // long as the test. The argument itself is gone once this returns.
        m_challenge = challenge;
        m_dialog = Open(ActDlgMatrixCardProc, &m_challenge);
        return m_dialog;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    FrameId Cell(uint32_t code) const {
        return CtlFrameListGetItemFrameId(Child(ACT_MATRIX_CHILD_GRID), code);
    }
    FrameId Key(uint32_t code) const { return FrameGetChild(Child(ACT_MATRIX_CHILD_KEYPAD), code); }
    // The type comes back as the message's return value, so no output buffer is passed.
    uint32_t CellType(uint32_t code) const {
        return FrameMsgSend(Cell(code), ACT_MATRIX_CELL_MSG_GET_TYPE, nullptr, nullptr);
    }
    std::u16string CellText(uint32_t code) const { return ShownText(FrameGetChild(Cell(code), 0)); }
    bool OkEnabled() const { return FrameIsEnabled(Child(ACT_MATRIX_CHILD_OK)); }

    ActMatrixChallenge m_challenge = {};
    FrameId m_dialog = 0;
};

TEST_F(ActDlgMatrixTest, HeadersLabelTheCardAndTheChallengeIsMarkedInOrder) {
    struct Case {
        ActMatrixChallenge challenge;
        uint32_t marked[3];   // the cells showing '1', '2', '3'; 0 for none
    };
    // Challenge cell n becomes grid code (n / 9 + 1) * 10 + n % 9 + 1, skipping the labels. 40 is
    // row 4, column 4 of the 9 by 9 cells and so code 55; 17 is row 1, column 8 and so code 29.
    const Case cases[] = {
        {{{0, 80, 40}}, {11, 99, 55}},
        {{{8, 9, 72}}, {19, 21, 91}},
        // A cell the card does not have is never marked; the others still are.
        {{{81, 0xffffffffu, 17}}, {0, 0, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.challenge.cells[0] << "," << c.challenge.cells[1]
                                        << "," << c.challenge.cells[2]);
        OpenCard(c.challenge);
        for (uint32_t code = 0; code < ACT_MATRIX_CELLS; ++code) {
            SCOPED_TRACE(code);
            const uint32_t row = code / 10, column = code % 10;
            const uint32_t* mark = std::find(std::begin(c.marked), std::end(c.marked), code);
            // The corner, code 0, is kept out of both this branch and the next. It has no label,
            // and the 0 that stands for no mark in the third case would otherwise be found as a
            // mark there.
            if (code != 0 && (row == 0 || column == 0)) {
                EXPECT_EQ(CellType(code), ACT_MATRIX_CELL_HEADER);
                const char16_t label =
                    row == 0 ? char16_t(u'A' + column - 1) : char16_t(u'0' + row);
                EXPECT_EQ(CellText(code), std::u16string(1, label));
            } else if (code != 0 && mark != std::end(c.marked)) {
                EXPECT_EQ(CellType(code), ACT_MATRIX_CELL_MARK);
                // The digit is the position in the challenge, not a running count: in the third
                // case cell 29 shows 3 although nothing shows 1 or 2.
                EXPECT_EQ(CellText(code), std::u16string(1, char16_t(u'1' + (mark - c.marked))));
            } else {
                EXPECT_EQ(CellType(code), ACT_MATRIX_CELL_PLAIN);
                EXPECT_EQ(CellText(code), u"");
            }
        }
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgMatrixTest, GridPutsRowZeroOnTopInTenByTenCells) {
    OpenCard({{0, 1, 2}});
    const RectF grid = FrameGetFrameRect(Child(ACT_MATRIX_CHILD_GRID));
    const float w = (grid.x1 - grid.x0) / 10, h = (grid.y1 - grid.y0) / 10;
    // With a grid of no width the horizontal checks below would hold for cells all lying on one
    // spot.
    ASSERT_GT(w, 0);
    // The four corners, one inner cell and the start of row 1, so a swap of rows and columns would
    // show.
    for (uint32_t code : {0u, 9u, 10u, 55u, 90u, 99u}) {
        SCOPED_TRACE(code);
        const RectF cell = FrameGetFrameRect(Cell(code));
        EXPECT_NEAR(cell.x0, grid.x0 + float(code % 10) * w, 0.01);
        EXPECT_NEAR(cell.y1, grid.y1 - float(code / 10) * h, 0.01);   // y grows upward
        EXPECT_NEAR(cell.x1 - cell.x0, w, 0.01);
        EXPECT_NEAR(cell.y1 - cell.y0, h, 0.01);
    }
}

TEST_F(ActDlgMatrixTest, KeypadScramblesItsTenDigitsOnEveryLayout) {
    // A fixed seed makes the scramble the same on each run.
    RandSeed(7, 11);
    OpenCard({{0, 1, 2}});
    const FrameId keypad = Child(ACT_MATRIX_CHILD_KEYPAD);
    const RectF pad = FrameGetFrameRect(keypad);
    // The step from one key to the next, both across and down; the keys themselves are 32 wide.
    const float d = FrameGetFontHeight(keypad) / 2 + 32;
    auto places = [&] {
        std::vector<uint32_t> found;
        for (uint32_t digit = 0; digit < 10; ++digit) {
            const RectF key = FrameGetFrameRect(Key(digit));
            EXPECT_NEAR(key.x1 - key.x0, 32, 0.01);
            // A key's bottom edge sits d below the row above it.
            const float column = (key.x0 - pad.x0) / d, row = (pad.y1 - key.y0) / d - 1;
            // A fraction here would mean a key off the common raster, which the rounding below
            // would hide.
            EXPECT_NEAR(column, std::round(column), 0.01);
            EXPECT_NEAR(row, std::round(row), 0.01);
            // Slots count three to a row from the top left, so row 3, column 0 is slot 9.
            found.push_back(uint32_t(std::lround(row)) * 3 + uint32_t(std::lround(column)));
        }
        return found;
    };
    const std::vector<uint32_t> first = places();
    EXPECT_EQ(std::set<uint32_t>(first.begin(), first.end()).size(), 10u);   // slots 0..9 once
    // Ten different slots, all below 10, can only be 0 to 9 with one digit each.
    EXPECT_LT(*std::max_element(first.begin(), first.end()), 10u);
    const RectF clear = FrameGetFrameRect(Key(ACT_MATRIX_KEYPAD_CLEAR));
    EXPECT_NEAR(clear.x0 - pad.x0, d, 0.01);
    EXPECT_NEAR(pad.y1 - clear.y0, 4 * d, 0.01);
    // Clear starts in column 1 of row 3, beside slot 9, and one step plus one key makes it cover
    // columns 1 and 2.
    EXPECT_NEAR(clear.x1 - clear.x0, 32 + d, 0.01);

    bool changed = false;
    // A new scramble may happen to equal the first, so up to eight layouts are tried and the first
    // difference is enough.
    for (int pass = 0; pass < 8 && !changed; ++pass) {
        FrameInvalidateLayout(keypad);
        FrameLayoutUpdate();
        const std::vector<uint32_t> again = places();
        EXPECT_EQ(std::set<uint32_t>(again.begin(), again.end()).size(), 10u);
        changed = again != first;
    }
    EXPECT_TRUE(changed);
}

TEST_F(ActDlgMatrixTest, KeypadBuildsTheAnswerAndOkSendsItOnce) {
    m_textNote = ACT_MATRIX_NOTIFY_ANSWER;
    OpenCard({{3, 4, 5}});
    const FrameId edit = Child(ACT_MATRIX_CHILD_EDIT);
    EXPECT_FALSE(OkEnabled());
    Press(Key(4));
    Press(Key(0));
    Press(Key(9));
    EXPECT_EQ(EditText(edit), u"409");
    EXPECT_TRUE(OkEnabled());
    Press(Key(ACT_MATRIX_KEYPAD_CLEAR));
    EXPECT_EQ(EditText(edit), u"");
    EXPECT_FALSE(OkEnabled());

    // The keypad stops at 31 characters.
    for (int i = 0; i < 40; ++i)
        Press(Key(uint32_t(i % 10)));
    const std::u16string full = EditText(edit);
    EXPECT_EQ(full.size(), ACT_MATRIX_KEYPAD_CHARS);
    EXPECT_THAT(TakeNotes(), IsEmpty());

    Press(Child(ACT_MATRIX_CHILD_OK));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_MATRIX_NOTIFY_ANSWER, full}));
    // Sending empties the answer, and the empty answer turns OK off, so the same answer cannot go
    // out twice.
    EXPECT_EQ(EditText(edit), u"");
    EXPECT_FALSE(OkEnabled());

    Press(Child(ACT_MATRIX_CHILD_CANCEL));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_MATRIX_NOTIFY_CANCEL, u""}));
}

// Only the keypad enters the answer: typed characters are refused. Enter in the answer sends it,
// and after a keypad press the answer has the focus again for that.
TEST_F(ActDlgMatrixTest, TypingEntersNothingAndEnterSendsTheKeypadAnswer) {
    m_textNote = ACT_MATRIX_NOTIFY_ANSWER;
    OpenCard({{3, 4, 5}});
    const FrameId edit = Child(ACT_MATRIX_CHILD_EDIT);
    TypeText(edit, u"1234");
    EXPECT_EQ(EditText(edit), u"");
    EXPECT_FALSE(OkEnabled());
    Press(Key(7));
    Press(Key(2));
    EXPECT_EQ(EditText(edit), u"72");
    EXPECT_EQ(FrameKeyGetFocus(), edit);
    FrameMsgKey enter = {KEY_ENTER, 0, 0};
    // Goes straight to the edit whatever has the focus, so the focus check above is what ties it
    // to a key press by the player.
    Send(edit, FRAME_MSG_KEY_DOWN, &enter);
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_MATRIX_NOTIFY_ANSWER, u"72"}));
    EXPECT_EQ(EditText(edit), u"");
}

}   // namespace
