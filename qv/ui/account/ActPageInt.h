// qv/ui/account/ActPageInt.h: the page mechanism of the account creation wizard and the account
// edit: a table of child rows, each shown in a set of states and made the first time one of them
// is current; a title and a form per state. Rows are hidden, never destroyed, when the state
// changes, so what a page holds survives going back and forth. With it, the helpers every
// account screen uses on its requests' results. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/ui/controls/UiInterfaceState.h"

// Row flags.
enum : uint32_t {
    ACT_ROW_FOCUS = 0x1,         // takes the focus when shown and the focus is not inside it
    ACT_ROW_NEEDS_PREV = 0x2,    // shown only while the current state has a previous state
    ACT_ROW_NEEDS_NEXT = 0x4,    // enabled only while the current state has a next state
    ACT_ROW_BORDER = 0x8,        // the bordered panel pushed on creation
    ACT_ROW_BANNER = 0x10,       // the account banner pushed on creation, with bannerFlags
    ACT_ROW_SMALL_TEXT = 0x20,   // a text control in the small text style
};

struct ActPageRow {
    uint32_t code;
    const char16_t* name;
    FFrameProc proc;
    uint32_t styles;
    uint32_t textId;   // the create parameter's coded text; 0: no parameter
    uint64_t states;   // bit n: shown in state n
    int32_t depth;
    uint32_t flags;
    uint32_t bannerFlags;
};

struct ActPageState {
    uint32_t titleTextId;
    const char16_t* form;   // null: the state is not a page
};

constexpr uint64_t ActStateBit(uint32_t state) {
    return uint64_t(1) << state;
}

// Shows the current state's rows, hides the others, sets the title child's text and applies the
// state's form.
void ActPageRefresh(FrameId frame, const UiInterfaceState& machine, const ActPageRow* rows,
                    uint32_t rowCount, const ActPageState* states, uint32_t titleCode);
// Enables or disables every row that exists.
void ActPageEnableRows(FrameId frame, const ActPageRow* rows, uint32_t rowCount, uint32_t enable);
// The error word a result record starts with (0 for a record too short to hold one).
uint32_t ActPageResultError(const FrameMsgAppEvent* reply);
// Destroys the child at code unless it is gone or going.
void ActPageDestroyChild(FrameId parent, uint32_t code);
// Fades the screen out (destroying it at the end) and tells the Game frame it closed.
void ActPageClose(FrameId frame);
