// engine/frame/FrameInputInt.h: the keyboard and mouse parts of the frame record and the state of
// the keyboard and mouse units. Private to engine/frame; the state lives in the frame context, so
// it belongs to the main event context's thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/List.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"

struct Frame;

// A key registration (m_key a token, or FRAME_KEY_CAPTURE for a character capture) or a held key
// delivered to a frame (m_key the token sent). Each sits in its frame's list through m_frameLink
// and in a key entry, the capture list or a held-key entry through m_listLink.
struct CFrameKeyNode {
    uint32_t m_key = 0;
    uint32_t m_flags = 0;
    Frame* m_frame = nullptr;
    TLink m_frameLink;
    TLink m_listLink;
};
constexpr uint32_t FRAME_KEY_CAPTURE = 0xffffffffu;

struct CFrameKeyPart {
    TList<CFrameKeyNode> m_dispatchList{LIST_LINK_OFFSET(CFrameKeyNode, m_frameLink)};
    TList<CFrameKeyNode> m_registerList{LIST_LINK_OFFSET(CFrameKeyNode, m_frameLink)};
};

struct CFrameKeyState {
    Frame* m_focus = nullptr;
    uint32_t m_inputMode = 0;
    uint32_t m_remapTable[KEYS];
    // Parallel: each modal frame, oldest first, and the focus it took away (null once that frame
    // went).
    std::vector<Frame*> m_modalStack;
    std::vector<Frame*> m_focusStack;
    // By key token: the registrations in registration order.
    TList<CFrameKeyNode> m_keyTable[KEYS];
    TList<CFrameKeyNode> m_captureList{LIST_LINK_OFFSET(CFrameKeyNode, m_listLink)};
    // By key token, while the key is down: the frames its press went to.
    bool m_held[KEYS] = {};
    TList<CFrameKeyNode> m_heldKeys[KEYS];

    CFrameKeyState();
    ~CFrameKeyState();
};

// A held mouse button: in the holder's list and in the global list, in press order.
struct CFrameButtonNode {
    uint32_t m_button = 0;
    Frame* m_frame = nullptr;
    TLink m_frameLink;
    TLink m_heldLink;
};

struct CFrameMousePart {
    uint32_t m_buttonState = 0;
    uint32_t m_flags = 0x11;
    TList<CFrameButtonNode> m_dispatchList{LIST_LINK_OFFSET(CFrameButtonNode, m_frameLink)};
};

// The keyboard unit's entry points for the other input units.
void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void FrameKeyUp(uint32_t key, uint32_t repeat, uint32_t modifiers);
// A typed character (fromInputMethod: the input method's, which skips captures and held keys).
void FrameKeyChar(const FrameMsgChar& msg, bool fromInputMethod);
// Escape before key routing: true when it ended a drag or closed the ephemeral frame.
bool FrameMouseEscape();
