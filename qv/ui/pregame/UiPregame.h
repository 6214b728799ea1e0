// qv/ui/pregame/UiPregame.h: the pregame frame, child 5 of the Game frame: the 3D scene with the
// login screen, character select or the PvP/PvM page over it. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/ui/char/CharSelector.h"

uint32_t UiPregameProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The sub-screens as the frame creates them: the procedures of the login screen (child 0),
// character select (1) and the PvP/PvM page (2). One interface: its program implementation names
// the real screens, the fake of qv/ui/pregame/tests/support puts empty ones in so that the frame
// is tested alone. Main event context thread; the installed interface is not owned.
class UiPregameScreens {
public:
    virtual FFrameProc LoginProc() = 0;
    virtual FFrameProc SelectProc() = 0;
    virtual FFrameProc PvpProc() = 0;

protected:
    ~UiPregameScreens() = default;
};
// Tests install their fake; null puts the real screens back.
void UiPregameSetScreens(UiPregameScreens* screens);

// Class messages of the pregame frame (FrameMsgSend). A u32 payload travels in the payload
// pointer itself (FrameMsgWord); out values are written through the out pointer.
enum : uint32_t {
    UI_PREGAME_MSG_CREATION_ENDED = 70,
    UI_PREGAME_MSG_BEGIN_CREATION = 71,
    UI_PREGAME_MSG_GET_HEIGHT = 72,            // out f32
    UI_PREGAME_MSG_GET_CREATION_EXTENT = 73,   // out f32[2]
    UI_PREGAME_MSG_SET_APPEARANCE = 74,        // u32 packed appearance
    UI_PREGAME_MSG_SET_ITEM_SLOT = 75,         // UiPregameMsgItemSlot*
    UI_PREGAME_MSG_SHOW_CREATION = 76,         // u32 show
    UI_PREGAME_MSG_GET_CREATION_SLOT = 77,     // out u32
    UI_PREGAME_MSG_GET_STATE = 78,             // out u32
    UI_PREGAME_MSG_SUBMIT_PASSWORD = 79,       // UiPregameMsgPassword*
    UI_PREGAME_MSG_LOGGED_IN = 80,
    UI_PREGAME_MSG_SET_MODE = 81,       // u32 camera mode
    UI_PREGAME_MSG_STORE_CLOSED = 82,   // no use for it yet
    UI_PREGAME_MSG_SHOW_SCREEN = 83,    // u32 show
};

// Notifications to the Game frame. The pregame frame passes on six of them from its sub-screens;
// the account and store requests of 8, 10 and 13 are for screens not built yet.
enum : uint32_t {
    UI_PREGAME_NOTIFY_NEW_ACCOUNT = 6,   // p1: the login screen's const int32_t* territory
    UI_PREGAME_NOTIFY_EDIT_ACCOUNT = 7,
    UI_PREGAME_NOTIFY_SECOND_ACCOUNT = 8,
    UI_PREGAME_NOTIFY_RESET_PASSWORD = 9,
    UI_PREGAME_NOTIFY_OPEN_STORE = 10,     // p1: const UiStoreParam*
    UI_PREGAME_NOTIFY_LOGGED_IN = 11,      // p1: const GcLoginResult* const*
    UI_PREGAME_NOTIFY_PLAY = 12,           // p1: const CharSelectPlayRecord*
    UI_PREGAME_NOTIFY_ACCOUNT_NAME = 13,   // p1: const char16_t* name
    UI_PREGAME_NOTIFY_CREATE = 14,         // p1: the PvP/PvM page's card, non-zero for PvP
};

struct UiPregameMsgItemSlot {
    uint32_t item;   // 0: none
    uint32_t slot;
};

struct UiPregameMsgPassword {
    const void* login;
    const char16_t* password;
    const char16_t* second;
};

// Parameter of CHAR_SELECT_NOTIFY_CARD_ADDED: a character to stand in the scene. Either may
// be null for a slot without a character.
struct GcCharacterEntry;
class CharSelectModel;
using UiPregameSlotAdd = CharSelectorCard;

// The sub-state of the live pregame frame: UI_STATE_PREGAME_CHAR_CREATE_PREPARE while the PvP/PvM
// page lives, UI_STATE_PREGAME_CHAR_SELECT while character select does, UI_STATE_PREGAME_LOGIN
// while the login screen does, else UI_STATE_PREGAME.
uint32_t PregameGetState();
