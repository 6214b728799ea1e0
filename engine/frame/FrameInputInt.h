// engine/frame/FrameInputInt.h: the keyboard and mouse parts of the frame record and the state of
// the keyboard and mouse units. Private to engine/frame; the state lives in the frame context, so
// it belongs to the main event context's thread.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/List.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"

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

// The key entries by token. Any token, not only the KEYS that the keyboard delivers: key commands
// (128 and up) are reached through the remap table. An entry is made on the first registration
// and kept; its list never moves.
class CFrameKeyTable {
public:
    // Gets or creates the entry.
    TList<CFrameKeyNode>& operator[](uint32_t key) {
        return m_entries.try_emplace(key, LIST_LINK_OFFSET(CFrameKeyNode, m_listLink))
            .first->second;
    }
    // Null when nothing ever registered the token.
    TList<CFrameKeyNode>* Find(uint32_t key) {
        auto entry = m_entries.find(key);
        return entry == m_entries.end() ? nullptr : &entry->second;
    }

private:
    std::unordered_map<uint32_t, TList<CFrameKeyNode>> m_entries;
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
    CFrameKeyTable m_keyTable;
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

struct CFrameMouseState {
    Frame* m_focus = nullptr;   // the frame the mouse is over (FRAME_STATE_MOUSE_OVER)
    Frame* m_nonclientFocus = nullptr;
    Frame* m_ephemeral = nullptr;
    Frame* m_dragSource = nullptr;   // a drag runs while set
    Frame* m_dragTarget = nullptr;   // FRAME_STATE_DROP_TARGET
    uint32_t m_dragButton = 0;
    uint32_t m_dragFlags = 0;   // bit 0: the drop happens on a press
    uint32_t m_dragType = 0;
    const void* m_dragData = nullptr;
    uint32_t m_dragBytes = 0;
    bool m_dragDataOwned = false;
    uint32_t m_dragResult = 0;   // 0xffffffff while a drag runs
    EventMouse m_lastEvent = {BUTTONS, 0, 0.0f, 0.0f, 0, 0};
    uint32_t m_hoverFlags = 0;   // FRAME_HOVER_*
    TList<CFrameButtonNode> m_held{LIST_LINK_OFFSET(CFrameButtonNode, m_heldLink)};
};
enum : uint32_t {
    FRAME_HOVER_INVALID = 0x1,
    FRAME_HOVER_SUSPENDED = 0x2,
};

// A cursor picture: a 32 x 32 texture and its hotspot in pixels from the top left.
struct CFrameCursorArt {
    int32_t hotX = 0;
    int32_t hotY = 0;
    HGrMaterial m_material = nullptr;   // made from the texture when the software cursor needs it
    HGrTexture m_texture = nullptr;
    uint32_t dirty = 0;   // not yet handed to the device
};

struct CFrameCursorState {
    CFrameCursorArt s_sysArt[FRAME_CURSORS];
    bool m_sysReady = false;
    CFrameCursorArt* s_activeArt = nullptr;
    FrameId m_inUse = 0;   // the frame whose cursor is in use, 0 for the system cursor
    uint32_t s_curSysCursor = 0;
    int32_t m_showCount = 0;      // visible while 0 or more
    bool m_hidePending = false;   // the device still shows a cursor that was hidden since
    // Asked of the device once it is known: without a hardware cursor the picture is a quad drawn
    // over everything, placed by its world transform at the cursor minus the hotspot.
    bool m_capsAsked = false;
    HGrModel s_swCursorModel = nullptr;
    Vector2 m_swOffset = {};   // frame units from the cursor point to the quad's bottom-left
    std::unordered_map<std::u16string, HGrTexture> m_textures;   // loaded cursor files by name
    Vector2 m_pos = {};   // the last normalised mouse position
    FrameId m_dragFrame = 0;
    Vector2 m_dragOffset = {};   // where the cursor grabs the drag frame
};

// The keyboard unit's entry points for the other input units.
void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void FrameKeyUp(uint32_t key, uint32_t repeat, uint32_t modifiers);
// A typed character (fromInputMethod: the input method's, which skips captures and held keys).
void FrameKeyChar(const FrameMsgChar& msg, bool fromInputMethod);
// Escape before key routing: true when it ended a drag or closed the ephemeral frame.
bool FrameMouseEscape();
void FrameMouseDown(const EventMouse& evt);
void FrameMouseUp(const EventMouse& evt);
void FrameMouseMove(const EventMouse& evt);
void FrameMouseLockedMove(const EventMouse& evt);
void FrameMouseWheel(const EventMouse& evt);
void FrameMouseLeave();
void FrameMouseRegisterHandlers();
// The cursor unit: the normalised mouse position moved; the mouse focus changed.
void FrameCursorMove(float x, float y);
void FrameCursorActivate(Frame* frame);
Frame* FrameMouseHitTest(const EventMouse& evt, uint32_t mask, uint32_t* element);
