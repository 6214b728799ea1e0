// engine/frame/FrameForm.h: forms, the named layouts that place a window's children. A form gives
// a design size and, per child (by name, or by child code for forms registered in code), a
// top-down rectangle and anchor letters; applying it binds the children it names so that the
// layout pass places them. Call only on the frame system's thread. Forms are never removed.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Anchor bits of a control entry (letters B, L, R, T, S of a form file).
enum : uint32_t {
    FRAME_FORM_BOTTOM = 0x1,    // keeps the gap between its bottom and the form's bottom
    FRAME_FORM_LEFT = 0x2,      // keeps the gap from the form's left edge
    FRAME_FORM_RIGHT = 0x4,     // keeps the gap between its right edge and the form's right edge
    FRAME_FORM_TOP = 0x8,       // keeps the gap from the form's top
    FRAME_FORM_SCREEN = 0x10,   // placed against the screen instead of the parent
    FRAME_FORM_BY_CODE = 0x80000000u,   // the entry's key is a child code, not a name hash
};

// A control of a form registered in code. Each field is a 32-bit slot of which only the low 16
// bits count: x and y are signed, the others unsigned; flags are FRAME_FORM_* anchor bits.
struct FrameFormControl {
    uint32_t childCode;
    uint32_t x;
    uint32_t y;
    uint32_t w;
    uint32_t h;
    uint32_t flags;
    uint32_t defaultWidth;
    uint32_t defaultHeight;
};
static_assert(sizeof(FrameFormControl) == 32);

// Registers every form of a form file (a path or an archive pseudo path). A file that cannot be
// read, a form whose name is taken, and a control with a bad or duplicate entry are logged and
// skipped; the rest registers.
void FrameLoadForms(const char16_t* filename);
// Registers the form unless its name is taken, then applies it (0 = the root) either way.
void FrameRegisterForm(FrameId frameId, const char16_t* formName, const int32_t defSize[2],
                       uint32_t formControlCount, const FrameFormControl* formControls);
// Binds the frame's children that the registered form names; an unknown name does nothing.
void FrameApplyForm(FrameId frameId, const char16_t* formName);
