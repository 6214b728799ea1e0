// The appearance group of character creation: four pickers (hair style, hair colour, face, skin
// colour), each a grid of up to sixteen live doll cells, four to a row, one cell per choice. One
// picker is active at a time: it shows its cells and takes the arrow keys; the others fade theirs
// out. A change of another property of the same character refills the active picker's cells one
// after another, 32 a second, so the dolls do not all rebuild in one frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "base/rtl/FileId.h"
#include "qv/ui/Ui.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"

namespace {

// The four pickers are the group frame's children 0 to 3, numbered as their rows in s_pickers, so
// both group loops and table lookups run over the same range.
constexpr uint32_t PICKERS = 4;
// Distance between the corners of neighbouring cells, both across and down. With 68 wide cells it
// leaves a gap of 5, which the cell's art frame and the raised size are fitted to.
constexpr float CELL_STEP = 73;
constexpr float CELL_SIZE = 68;
// Four columns of 73 with 8 on each side: 8 + 4 * 73 + 8 = 308. The width does not depend on the
// number of choices; only the height does.
constexpr float PICK_WIDTH = 308;
constexpr float FADE_SECONDS = 0.5f;
constexpr float FILL_SECONDS = 1.0f / 32;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr int32_t LABEL_DEPTH = -1;   // below the backdrop's 0
constexpr uint32_t CLICK_SOUND = 175330;
constexpr uint32_t ART_BACKGROUND = 164437;
constexpr uint32_t ART_LABEL = 164439;
constexpr uint32_t ART_CELL = 164435;
constexpr uint32_t ART_TEX_OP = 7;   // the interface art's texture operation
constexpr uint32_t ART_TEX_ARGS = 18;
// The content layer of the art panels (layer 7 shows only on the blinking focus).
constexpr uint32_t ART_LAYER = 1;

// Child codes of a picker. The cells come last because they take a run of codes, PICK_CHILD_CELL +
// index. The depths do not follow this order: label -1, background 0, cells 1, a raised cell 2,
// selection 4.
enum : uint32_t {
    PICK_CHILD_BACKGROUND = 0,
    PICK_CHILD_LABEL = 1,
    PICK_CHILD_SELECTION = 2,
    PICK_CHILD_CELL = 3,
};
// Messages a picker sends to its own cells. The cell's procedure answers both itself and does not
// pass them on to its base, the doll.
enum : uint32_t {
    CELL_MSG_SELECT = 84,   // FrameMsgWord: selected
    CELL_MSG_FADE = 85,     // const float[3] {from, to, seconds}
};

struct CPickRow {
    const char16_t* name;
    uint32_t property;
    uint32_t view;
    uint32_t labelTextId;
};
// The order matters: the row is the picker's child code, rows 0 and 1 fill the left column and
// rows 2 and 3 the right one, and row 0 is the picker activated at creation.
const CPickRow s_pickers[PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};

struct CGroup {
    CrContext* context = nullptr;
};

// State of one picker. Changes that arrive while it is inactive are only noted in refill and
// refresh, and Activate carries them out when the picker's turn comes.
struct CPick {
    FrameId frame = 0;
    uint32_t property = 0;
    CrContext* context = nullptr;
    // Kept up to date even while state is not 3, so the picker can be shown as it should be when
    // state 3 comes back.
    bool active = false;
    // Another property changed while the picker was inactive: its cells are to be refilled one by
    // one on activation.
    bool refill = false;
    // Sex or profession changed, so the list of choices itself may differ: all cells are to be
    // rewritten at once.
    bool refresh = false;
    // The last creation state read from the context. Activate touches the cells only while this is
    // 3. It starts at 3 so that the group can activate its first picker before any CR_MSG_STATE
    // arrives.
    uint32_t state = 3;
    // Index of the next cell the running fill will write; the fill is over when it reaches the
    // choice count.
    uint32_t filled = 0;
};

struct CCellCreate {
    CrContext* context;
    uint32_t property;
    uint32_t index;
};

// State of one cell. The springs carry its raised or lowered placement and the fade fields its
// opacity; the two run independently, the springs on the frame tick and the fade on timer 0.
struct CCell {
    CrContext* context = nullptr;
    uint32_t property = 0;
    uint32_t index = 0;
    bool raised = false;
    bool selected = false;
    SpringState offset = {0.075f, 0, 0, 0};
    SpringState size = {0.075f, CELL_SIZE, CELL_SIZE, 0};
    // Elapsed starts equal to the duration, so a new cell counts as having finished a fade at
    // alpha 1.
    float fadeFrom = 1, fadeTo = 1, fadeDuration = FADE_SECONDS, fadeElapsed = FADE_SECONDS;
};

void CrPlaySound(uint32_t fileId) {
    char16_t sound[3];
    BuildArchiveFilePath(fileId, sound);
    UiPlaySound(sound, nullptr);
}

Vector2 FrameGetSize(FrameId frame) {
    Vector2 pos, size, parent;
    FrameGetPosSize(frame, &pos, &size, &parent, nullptr);
    return size;
}

// The record a frame's procedure stored through hdr->param in FRAME_MSG_CREATE. It is null until
// then, and after FRAME_MSG_DESTROY clears the slot, so a case may use it only between those two.
template <typename T>
T* Record(const FrameMsgHdr* hdr) {
    return static_cast<T*>(hdr->param ? *hdr->param : nullptr);
}

// The chapter row, sex and profession the current word stands for.
struct CLook {
    uint32_t word, row, sex, profession;
};
CLook Look(const CrContext* context) {
    const uint32_t word = CrContextGetAppearance(context);
    return {word, CharDataAppearanceGet(CHAR_APPEARANCE_RACE, word), CrContextGetSex(context),
            CrContextGetProfession(context)};
}

// Choices the current look has for this property, capped at the number of cell frames a picker
// creates. It is worked out from the context on each call, so it can change between two messages
// when the sex or profession does.
uint32_t ChoiceCount(const CPick& pick) {
    const CLook look = Look(pick.context);
    return std::min<uint32_t>(
        CrAppearanceValueCount(pick.property, look.row, look.sex, look.profession),
        CR_APPEARANCE_CELLS);
}

// Position of the character's present value in the list of choices. Values and indices are
// different things: the list depends on chapter row, sex and profession, so the same value can sit
// at another index for another look.
uint32_t SelectedIndex(const CPick& pick) {
    const CLook look = Look(pick.context);
    return CrAppearanceValueToIndex(pick.property, CharDataAppearanceGet(pick.property, look.word),
                                    look.row, look.sex, look.profession);
}

// The word a cell shows for choice i: the current look with that choice, at the tallest height.
uint32_t CellWord(const CrContext* context, uint32_t property, uint32_t index) {
    const CLook look = Look(context);
    // Packing all ones gives the bits of the property's field, which are cleared before the new
    // value is put in. The height needs no clearing, since setting each of its bits already gives
    // the largest value.
    const uint32_t mask = CharDataAppearancePack(property, ~0u);
    const uint32_t value =
        CrAppearanceIndexToValue(property, index, look.row, look.sex, look.profession);
    return (look.word & ~mask) | CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, ~0u) |
           CharDataAppearancePack(property, value);
}

// Lower left corner of a cell, with y growing upwards and row 0 at the top. In a picker of height
// 173 (two rows), cell 5 is in column 1, row 1: x = 8 + 73 = 81, y = 173 - 146 - 23 = 4. It must
// agree with CrAppearancePickHeight, which leaves the bottom row 4 above the lower edge.
Vector2 CellPosition(uint32_t index, float height) {
    return {8 + CELL_STEP * float(index % 4), height - CELL_STEP * float(index / 4 + 1) - 23};
}

FrameId Cell(FrameId pick, uint32_t index) {
    return FrameGetChild(pick, PICK_CHILD_CELL + index);
}

void Fade(FrameId frame, float from, float to) {
    float fade[3] = {from, to, FADE_SECONDS};
    FrameMsgSend(frame, CELL_MSG_FADE, fade, nullptr);
}

void PlaceSelection(const CPick& pick) {
    const FrameId selection = FrameGetChild(pick.frame, PICK_CHILD_SELECTION);
    const Vector2 size = FrameGetSize(pick.frame);
    const Vector2 cell = CellPosition(SelectedIndex(pick), size.y);
    const Vector2 pos = {cell.x - 8.1f, cell.y - 7.1f}, box = {85.1f, 85.1f};
    FrameSetRect(selection, &pos, &box);
}

// Marks the chosen cell and unmarks the others, going through all cell frames so that a mark on a
// cell past the present count is removed too. Cells past the count are hidden here, but none is
// shown: that is left to Activate.
void UpdateSelection(CPick& pick) {
    const uint32_t count = ChoiceCount(pick), selected = SelectedIndex(pick);
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
        const FrameId cell = Cell(pick.frame, i);
        FrameMsgSend(cell, CELL_MSG_SELECT, FrameMsgWord(i == selected), nullptr);
        if (i >= count)
            FrameShow(cell, 0);
    }
    PlaceSelection(pick);
}

// Rewrites all cells in one go, for a change of sex or profession, after which an index may stand
// for another value. A change of another property goes through the slower RestartFill instead.
void Refresh(CPick& pick) {
    pick.refresh = false;
    const uint32_t count = ChoiceCount(pick);
    for (uint32_t i = 0; i < count; ++i) {
        FrameMsgSend(Cell(pick.frame, i), GM_DOLL_MSG_SET_APPEARANCE,
                     FrameMsgWord(CellWord(pick.context, pick.property, i)), nullptr);
    }
    UpdateSelection(pick);
}

// Writes one cell and arms timer 0 for the next. With 8 choices the first cell is written at once
// and the other seven at steps of 1/32 second, about 0.22 seconds in all; the last timer finds
// nothing left and does not arm another. The count is read again at each step, so a list that
// shrinks meanwhile ends the fill early.
void FillNext(CPick& pick) {
    if (pick.filled >= ChoiceCount(pick))
        return;
    FrameSetTimer(pick.frame, 0, FILL_SECONDS);
    FrameMsgSend(Cell(pick.frame, pick.filled), GM_DOLL_MSG_SET_APPEARANCE,
                 FrameMsgWord(CellWord(pick.context, pick.property, pick.filled)), nullptr);
    ++pick.filled;
}

// Begins again at cell 0 even if a fill is under way, because the cells it has already written
// show the look from before the latest change.
void RestartFill(CPick& pick) {
    FrameKillTimer(pick.frame, 0);
    pick.filled = 0;
    FillNext(pick);
}

// Makes the picker active or inactive. Fades run only when the flag really changes, so repeated
// calls with true, as hovering within one picker produces, just carry out pending updates and take
// the key focus again.
void Activate(CPick& pick, bool active) {
    const bool was = pick.active;
    pick.active = active;
    // Outside state 3 only the flag is stored; the CR_MSG_STATE handler calls again with it once
    // the state is 3.
    if (pick.state != 3)
        return;
    const uint32_t count = ChoiceCount(pick);
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
        const FrameId cell = Cell(pick.frame, i);
        if (i >= count) {
            FrameShow(cell, 0);
        } else if (active && !was) {
            Fade(cell, 0, 1);
            FrameShow(cell, 1);
            // Each cell draws its own animation offset, so the dolls of one picker are not all
            // given the same one.
            const float offset = RandFloatRange(0, 2);
            FrameMsgSend(cell, GM_DOLL_MSG_HOLD_ANIMATION, const_cast<float*>(&offset), nullptr);
        } else if (!active && was) {
            // The cell is faded to 0 but its frame stays shown; only cells past the count are
            // hidden.
            Fade(cell, 1, 0);
        }
    }
    const FrameId background = FrameGetChild(pick.frame, PICK_CHILD_BACKGROUND);
    const FrameId selection = FrameGetChild(pick.frame, PICK_CHILD_SELECTION);
    if (!active) {
        if (was) {
            // The background fades to 0.1 and not to 0, so an inactive picker stays faintly
            // visible on the screen.
            FrameFade(background, 1, 0.1f, FADE_SECONDS, 0);
            FrameFade(selection, 1, 0, FADE_SECONDS, 0);
        }
        return;
    }
    // Updates noted while inactive are made up for here, after the early return above, so a picker
    // that is being turned off keeps its flags.
    if (pick.refresh)
        Refresh(pick);
    if (pick.refill) {
        pick.refill = false;
        RestartFill(pick);
    }
    if (!was) {
        FrameFade(background, 0.1f, 1, FADE_SECONDS, 0);
        FrameFade(selection, 0, 1, FADE_SECONDS, 0);
    }
    FrameKeySetFocus(pick.frame);
}

void PickCreate(FrameId frame, CPick& pick, const CrAppearancePickCreate& create) {
    pick.frame = frame;
    pick.context = create.context;
    pick.property = create.property;
    uint32_t labelTextId = 0;
    // The create parameter carries no label text, so it is looked up in the table by property.
    for (const CPickRow& row : s_pickers) {
        if (row.property == create.property)
            labelTextId = row.labelTextId;
    }
    const std::u16string label = TextEncode(labelTextId);
    const FrameId labelFrame =
        FrameCreate(frame, CTLTEXT_STYLE_VCENTER, PICK_CHILD_LABEL, CtlTextProc,
                    const_cast<char16_t*>(label.c_str()), u"Label");
    FramePushClass(labelFrame, CrLabelBackgroundProc, 0);
    // The label's band overlaps the backdrop's top edge. The backdrop, placed after the label with
    // the same key, comes after it in the depth list, so it is the one on top; a key of its own
    // gives the label a draw level below the backdrop's. With equal keys both would share one
    // level, where the renderer orders the two art quads by their material ids, which depend on
    // what was drawn before.
    FrameSetDepth(labelFrame, LABEL_DEPTH);
    FrameMsgSend(labelFrame, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&LABEL_COLOR), nullptr);
    FrameMsgSend(labelFrame, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
    FrameMouseSetFlags(labelFrame, 0, ~0u);
    // All cells are created up front, whatever the present count, and hidden until Activate shows
    // those in use. A change in the number of choices therefore creates or destroys no frames.
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
        char16_t name[8];
        char narrow[8];
        // Cell names count from 1 and are the same in each picker. The longest, Face16, fills
        // seven of the eight characters with its terminator.
        snprintf(narrow, sizeof(narrow), "Face%u", i + 1);
        for (uint32_t c = 0; c < sizeof(narrow); ++c)
            name[c] = char16_t(narrow[c]);
        CCellCreate cellCreate = {pick.context, pick.property, i};
        const FrameId cell = FrameCreate(frame, 0x18200, PICK_CHILD_CELL + i, CrAppearanceCellProc,
                                         &cellCreate, name);
        FrameSetDepth(cell, 1);
        uint32_t framing[2] = {create.view, 1};
        FrameMsgSend(cell, GM_DOLL_MSG_SET_FRAMING, framing, nullptr);
        // The cells hide none of the character's pieces: the head's geometry is one of the body's
        // pieces (the face and the hair are painted onto it), so a cell that kept only the face
        // and hair pieces and the first body piece showed the top of the torso below an empty
        // frame where the head should be.
        GmDollControl control = {0, 0, create.view};
        FrameMsgSend(cell, GM_DOLL_MSG_SET_CONTROL, &control, nullptr);
        FrameShow(cell, 0);
        FrameInvalidateLayout(cell);
    }
    const FrameId background = FrameCreate(frame, 0, PICK_CHILD_BACKGROUND,
                                           CrAppearancePickBackgroundProc, nullptr, u"Background");
    FrameSetDepth(background, 0);
    // The opacity of an inactive picker, and the value from which Activate fades the background
    // in.
    FrameSetOpacity(background, 0.1f);
    FrameMouseSetFlags(background, 0, ~0u);
    const FrameId selection =
        FrameCreate(frame, 0, PICK_CHILD_SELECTION, UiCtlAnimSelectionProc, nullptr, u"Selection");
    FrameSetOpacity(selection, 0);
    // Above a raised cell, which lies at 2, so the selection is not covered by the cell it
    // surrounds.
    FrameSetDepth(selection, 4);
    FrameMouseSetFlags(selection, 0, ~0u);
    for (uint32_t msg : {CR_MSG_APPEARANCE, CR_MSG_SEX, CR_MSG_PROFESSION, CR_MSG_STATE})
        FrameMsgRegister(frame, msg);
    // The form is applied after the children exist, since it places the backdrop and the label.
    FrameApplyForm(frame, u"CharCreate-AppearancePick");
    // Cell 0 carries the mark until UpdateSelection next runs and moves it to the real choice.
    FrameMsgSend(Cell(frame, 0), CELL_MSG_SELECT, FrameMsgWord(1), nullptr);
    // These four codes are the ones CrAppearancePickStep turns into moves.
    for (uint32_t key = 28; key <= 31; ++key)
        FrameKeyRegister(frame, key, FRAME_KEY_ANY_MODIFIERS);
}

// Decides how much work a changed property means for this picker. Its own property only moves the
// selection, as the cells already show each choice of it. Height is ignored because CellWord
// always uses the tallest, and profession because CR_MSG_PROFESSION brings a full refresh.
// Anything else alters all the dolls: the active picker refills now, an inactive one keeps the
// flag for Activate.
void OnAppearance(CPick& pick, uint32_t slot) {
    if (slot == pick.property) {
        UpdateSelection(pick);
    } else if (slot != CHAR_APPEARANCE_HEIGHT && slot != CHAR_APPEARANCE_PROFESSION) {
        pick.refill = true;
        if (pick.active) {
            pick.refill = false;
            RestartFill(pick);
        }
    }
}

void OnKey(CPick& pick, uint32_t key) {
    const uint32_t count = ChoiceCount(pick);
    // The count must be checked before stepping: with no choices there is no valid index and the
    // assertion in CrAppearancePickStep would fail.
    if (!pick.active || !count || key < 28 || key > 31)
        return;
    const uint32_t index = CrAppearancePickStep(key, SelectedIndex(pick), count);
    // Only the context is changed here. The selection follows when CR_MSG_APPEARANCE reaches
    // OnAppearance, the same way as for a click on a cell.
    CrContextSetAppearanceIndex(pick.context, pick.property, int32_t(index));
}

// Cells

void CellPlace(FrameId frame, const CCell& cell) {
    const FrameId parent = FrameGetParent(frame);
    const Vector2 grid = CellPosition(cell.index, FrameGetSize(parent).y);
    const Vector2 pos = {grid.x - cell.offset.value, grid.y - cell.offset.value};
    const Vector2 size = {cell.size.value, cell.size.value};
    FrameSetRect(frame, &pos, &size);
}

// Sets only the springs' targets; FRAME_MSG_TICK moves the cell there. The depth changes at once,
// because a raised cell reaches 5.1 beyond its sides, just past the gap of 5, and has to lie above
// its neighbours.
void CellRaise(FrameId frame, CCell& cell, bool raise) {
    cell.raised = raise;
    cell.offset.target = raise ? 5.1f : 0;
    cell.size.target = raise ? 78.2f : CELL_SIZE;
    FrameSetDepth(frame, raise ? 2 : 1);
}

// Opacity at the present point of a linear fade. A fade without duration gives its end value,
// which also avoids dividing by zero.
float CellAlpha(const CCell& cell) {
    if (cell.fadeDuration <= 0)
        return cell.fadeTo;
    return cell.fadeFrom + (cell.fadeTo - cell.fadeFrom) * cell.fadeElapsed / cell.fadeDuration;
}

// The doll and the frame take their opacity separately; both get the same value so that the doll
// and the art around it fade together.
void CellApplyAlpha(FrameId frame, const CCell& cell) {
    float alpha = CellAlpha(cell);
    FrameMsgSend(frame, GM_DOLL_MSG_SET_OPACITY, &alpha, nullptr);
    FrameSetOpacity(frame, alpha);
}

void CellFade(FrameId frame, CCell& cell, const float* fade) {
    // Read before the fields are overwritten, since it depends on the old fade.
    const float current = CellAlpha(cell);
    cell.fadeFrom = fade[0];
    cell.fadeTo = fade[1];
    cell.fadeDuration = fade[2];
    // Continue from the alpha shown now.
    cell.fadeElapsed =
        fade[1] != fade[0]
            ? std::clamp((current - fade[0]) * fade[2] / (fade[1] - fade[0]), 0.0f, fade[2])
            : 0;
    CellApplyAlpha(frame, cell);
    FrameSetTimer(frame, 0, 1.0f / 60);
}

// Advances the fade by the time that really passed, held at the duration so that the last step
// lands exactly on fadeTo, and arms the timer again only while the fade is unfinished.
void CellTimer(FrameId frame, CCell& cell, float elapsed) {
    cell.fadeElapsed = std::min(cell.fadeElapsed + elapsed, cell.fadeDuration);
    CellApplyAlpha(frame, cell);
    if (cell.fadeElapsed < cell.fadeDuration)
        FrameSetTimer(frame, 0, 1.0f / 60);
}

}   // namespace

// The index an arrow key leads to in a grid of four columns whose last row may be short. The
// caller must pass an index below the count and a count above zero; other keys return the index
// unchanged.
uint32_t CrAppearancePickStep(uint32_t key, uint32_t index, uint32_t count) {
    const int32_t n = int32_t(count);
    int32_t l = int32_t(index);
    switch (key) {
        case 28:
            // Down a row, or back to the top of the same column. With 6 choices, 1 goes to 5 and 5
            // goes to 1; 3 has nothing below it and stays.
            l = l + 4 >= n ? l % 4 : l + 4;
            break;
        case 29:
            // Back by one through the whole list, not within the row: from 0 it goes to the last
            // choice.
            l = l - 1 < 0 ? n - 1 : l - 1;
            break;
        case 30:
            l = l + 1 >= n ? 0 : l + 1;
            break;
        case 31:
            l -= 4;
            if (l < 0) {
                // Up from the top row: add the full grid, rows times four, to land in the last row
                // of the same column. With 6 choices, 1 - 4 + 8 = 5. From 3 the result is 7, an
                // empty place in the short last row, so one row is taken off again, giving 3. One
                // row is enough, as only the last row can be short.
                l += (n + 3) / 4 * 4;
                if (l >= n)
                    l -= 4;
            }
            break;
        default:
            break;
    }
    ASSERT_TEXT(l >= 0 && l < n, "newValue >= 0 && newValue < (signed)valueCount");
    return uint32_t(l);
}

// Height of a picker for a number of choices: the rows, rounded up, and 27 for the margins and
// label. Five choices take two rows: 2 * 73 + 27 = 173.
float CrAppearancePickHeight(uint32_t count) {
    return CELL_STEP * float((count + 3) / 4) + 27;
}

// Procedure of the group frame. It creates and places the four pickers and decides which is
// active; the pickers hear of changes to the character themselves.
uint32_t CrAppearanceProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* group = Record<CGroup>(hdr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE: {
            auto* context = *static_cast<CrContext**>(payload);
            ASSERT_TEXT(context, "msg.createParam");
            group = new CGroup{context};
            *hdr->param = group;
            for (uint32_t i = 0; i < PICKERS; ++i) {
                CrAppearancePickCreate create = {context, s_pickers[i].property, s_pickers[i].view};
                FrameCreate(frame, FRAME_STYLE_SIZE_LAYOUTS_PARENT, i, CrAppearancePickProc,
                            &create, s_pickers[i].name);
            }
            FrameApplyForm(frame, u"CharCreate-AppearanceGroup");
            for (uint32_t msg : {uint32_t(CR_MSG_SEX), uint32_t(CR_MSG_PROFESSION),
                                 uint32_t(FRAME_MSG_HOVER_FRAME)})
                FrameMsgRegister(frame, msg);
            for (uint32_t i = 0; i < PICKERS; ++i)
                FrameInvalidateLayout(FrameGetChild(frame, i));
            // Done last, as activating shows the picker's cells and gives it the key focus, for
            // which the children must exist.
            FrameMsgSend(FrameGetChild(frame, 0), CR_PICK_MSG_ACTIVATE, FrameMsgWord(1), nullptr);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete group;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            const float W = layout->clientW, H = layout->clientH;
            // Lower edge of the picker last placed in each column. The lower picker hangs from it,
            // so the loop has to meet the upper one, the even index, first.
            float columnY[2] = {};
            for (uint32_t i = 0; i < PICKERS; ++i) {
                const FrameId pick = FrameGetChild(frame, i);
                const Vector2 size = FrameGetIdealSizeUnbounded(pick);
                const uint32_t column = i / 2;
                const float x = column ? W - size.x - 20 : 20;
                // With y upwards, the upper picker ends 36 below the top and the lower one 40
                // below the upper. For H = 800 and two pickers of height 173: 800 - 173 - 36 =
                // 591, then 591 - 213 = 378.
                const float y = i % 2 ? columnY[column] - (size.y + 40) : H - size.y - 36;
                columnY[column] = y;
                const Vector2 pos = {x, y};
                FrameSetRect(pick, &pos, &size);
            }
            return 0;
        }
        case FRAME_MSG_HOVER_FRAME: {
            const auto* hover = static_cast<const FrameMsgHover*>(payload);
            FrameId found = 0;
            for (uint32_t i = 0; i < PICKERS; ++i) {
                const FrameId pick = FrameGetChild(frame, i);
                // The hovered frame is usually a cell within the picker, so descendants count as
                // well.
                if (hover->newFocus == pick || FrameIsAncestor(pick, hover->newFocus))
                    found = pick;
            }
            // The mouse is over none of the pickers: the active one stays active, so it keeps its
            // cells and the arrow keys.
            if (!found)
                return 0;
            // All four are told, so at most one remains active. The order does no harm: a picker
            // being turned off returns from Activate before it would touch the key focus.
            for (uint32_t i = 0; i < PICKERS; ++i) {
                const FrameId pick = FrameGetChild(frame, i);
                FrameMsgSend(pick, CR_PICK_MSG_ACTIVATE, FrameMsgWord(pick == found), nullptr);
            }
            return 0;
        }
        case CR_MSG_SEX:
        case CR_MSG_PROFESSION:
            // Another number of choices changes the pickers' heights, and the lower picker of a
            // column is placed from the height of the upper one.
            FrameInvalidateLayout(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Procedure of one picker. It keeps its cells and selection in step with the context, which it
// reads anew each time instead of holding a copy of the look.
uint32_t CrAppearancePickProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* pick = Record<CPick>(hdr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // its background is a child
        case FRAME_MSG_CREATE: {
            ASSERT_TEXT(!pick, "!obj");
            const auto* create = *static_cast<const CrAppearancePickCreate* const*>(payload);
            pick = new CPick;
            *hdr->param = pick;
            PickCreate(frame, *pick, *create);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete pick;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_KEY_DOWN:
            OnKey(*pick, static_cast<const FrameMsgKey*>(payload)->token);
            return 0;
        case FRAME_MSG_LAYOUT:
            // Cell positions are measured from the picker's top, so a new height moves the
            // selection as well.
            PlaceSelection(*pick);   // the form places the backdrop and the label
            return 0;
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {
                PICK_WIDTH, CrAppearancePickHeight(ChoiceCount(*pick))};
            return 0;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                // Stopped first; FillNext arms it again only if there is another cell to write.
                FrameKillTimer(frame, 0);
                FillNext(*pick);
            }
            return 0;
        case CR_PICK_MSG_ACTIVATE:
            Activate(*pick, FrameMsgValue(payload) != 0);
            return 0;
        case CR_MSG_APPEARANCE:
            OnAppearance(*pick, FrameMsgValue(payload));
            return 0;
        case CR_MSG_SEX:
        case CR_MSG_PROFESSION:
            pick->refresh = true;
            // The ideal height follows the choice count, which sex and profession can change, also
            // for a picker that is not active.
            FrameInvalidateSize(frame);
            if (pick->active)
                Refresh(*pick);
            return 0;
        case CR_MSG_STATE:
            pick->state = CrContextGetState(pick->context);
            if (pick->state == 3) {
                // Clearing the flag before the call makes Activate see a change, so an active
                // picker fades in again on entering state 3. For an inactive one the call only
                // hides the cells past the count.
                const bool active = pick->active;
                pick->active = false;
                Activate(*pick, active);
                UpdateSelection(*pick);
                for (uint32_t i = 0; i < ChoiceCount(*pick); ++i)
                    FrameInvalidateLayout(Cell(frame, i));
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Procedure of one cell, built on GmDollProc: what is not answered here goes on to the doll
// through FrameMsgCallBase, including the messages that are handled here and then break.
uint32_t CrAppearanceCellProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* cell = Record<CCell>(hdr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = GmDollProc;
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* layers = static_cast<const FrameContentLayersParams*>(payload);
            if (layers->layers & (1u << ART_LAYER)) {
                const RectF& r = layers->clientRect;
                // Grown by 2.5 on each side, half the gap of 5, so the art frames of two resting
                // neighbours meet in the middle.
                const RectF grown = {r.x0 - 2.5f, r.y0 - 2.5f, r.x1 + 2.5f, r.y1 + 2.5f};
                const uint32_t dims[2] = {64, 64};
                FrameContentAddArtFrame(frame, &grown, UiArtPath(ART_CELL).path, dims, ART_TEX_OP,
                                        ART_TEX_ARGS, ART_LAYER, nullptr);
            }
            break;
        }
        case FRAME_MSG_CREATE: {
            const auto* create = *static_cast<const CCellCreate* const*>(payload);
            cell = new CCell{create->context, create->property, create->index};
            *hdr->param = cell;
            // The cell is placed on each tick and not by a layout case, so it follows both its
            // springs and the picker's height.
            FrameMsgRegister(frame, FRAME_MSG_TICK);
            FrameMsgSend(frame, GM_DOLL_MSG_SET_APPEARANCE,
                         FrameMsgWord(CellWord(cell->context, cell->property, cell->index)),
                         nullptr);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete cell;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            // The cell does not mark itself; the mark comes back as CELL_MSG_SELECT from the
            // picker's UpdateSelection.
            CrContextSetAppearanceIndex(cell->context, cell->property, int32_t(cell->index));
            CrPlaySound(CLICK_SOUND);
            break;
        case FRAME_MSG_MOUSE_OVER:
            // A selected cell stays raised whether or not the mouse is over it.
            if (!cell->selected)
                CellRaise(frame, *cell, FrameMsgValue(payload) != 0);
            break;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == 0) {
                FrameKillTimer(frame, 0);
                CellTimer(frame, *cell, static_cast<const FrameMsgTimer*>(payload)->elapsed);
                return 0;
            }
            break;
        case FRAME_MSG_TICK: {
            const float dt = *static_cast<const float*>(payload);
            MathCriticalDampStep(&cell->offset, dt);
            MathCriticalDampStep(&cell->size, dt);
            CellPlace(frame, *cell);
            break;
        }
        case CELL_MSG_SELECT: {
            const bool selected = FrameMsgValue(payload) != 0;
            // The picker sends this to all its cells at each update. Acting only on a change keeps
            // an unselected cell that is raised under the mouse from being lowered.
            if (selected != cell->selected) {
                cell->selected = selected;
                CellRaise(frame, *cell, selected);
            }
            return 0;
        }
        case CELL_MSG_FADE:
            CellFade(frame, *cell, static_cast<const float*>(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A sliced art panel: the picker's background.
uint32_t CrAppearancePickBackgroundProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD)
        return 0;   // the art alone
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* layers = static_cast<const FrameContentLayersParams*>(payload);
        if (layers->layers & (1u << ART_LAYER)) {
            const uint32_t dims[2] = {128, 128};
            FrameContentAddArtFrame(hdr->frameId, &layers->clientRect,
                                    UiArtPath(ART_BACKGROUND).path, dims, ART_TEX_OP, ART_TEX_ARGS,
                                    ART_LAYER, nullptr);
        }
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

// Pushed on a label: a band of art behind it, a little wider on the left and raised by 8.
uint32_t CrLabelBackgroundProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Without insets the label's client area is its whole frame.
    if (hdr->msgId == FRAME_MSG_INSETS) {
        *static_cast<RectF*>(out) = {0, 0, 0, 0};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* layers = static_cast<const FrameContentLayersParams*>(payload);
        if (layers->layers & (1u << ART_LAYER)) {
            const RectF& r = layers->frameRect;
            const RectF band = {r.x0 - 5, r.y0 + 8, r.x1, r.y1 + 8};
            const uint32_t dims[2] = {256, 64}, pos[2] = {0, 0};
            FrameContentAddArt(hdr->frameId, &band, UiArtPath(ART_LABEL).path, dims, pos, dims,
                               ART_TEX_OP, ART_TEX_ARGS, ART_LAYER, nullptr);
        }
    }
    // Also reached after the band is added, so the label below still builds its own text.
    return FrameMsgCallBase(hdr, payload, out);
}
