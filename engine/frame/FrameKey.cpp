// engine/frame/FrameKey.cpp: keyboard focus, key registrations, character captures, modal frames
// and key remapping; routes the key, character and input-method events to frames.
//
// Invariants:
// 1. Exactly the focused frame carries FRAME_STATE_FOCUSED; the focus is cleared before the old
//    frame hears of it, so a handler that moves the focus again sees a consistent state.
// 2. A held-key entry exists from the press that made it to the matching release; its nodes name
//    the frames that got the press, so the release goes there even when the focus moved.
// 3. Every node is in two lists (its frame's and its key's); a frame that goes frees all of its
//    own, so no list ever names a dead frame.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Turns key, character and input-method events into messages for one chosen frame. The event
// handlers check a payload's size and pass it to FrameKeyDown, FrameKeyUp, FrameKeyChar or, for
// input-method messages, FrameKeyToFocus. A press starts with the focus as its target and lets
// registrations compete with it: FrameKeyFindRegistration picks the best one for a token and
// FrameKeyBetter ranks any two. The press leaves a node that the release later consumes. The
// functions share the CFrameKeyState in the frame context, and messages go out synchronously, so
// handlers can change that state in the middle of a function.
static constexpr uint32_t FRAME_KEY_REQUIRED =
    FRAME_KEY_ALT | FRAME_KEY_CTRL | FRAME_KEY_SHIFT | FRAME_KEY_ANY_MODIFIERS;

CFrameKeyState::CFrameKeyState() {
    for (uint32_t key = 0; key < KEYS; ++key) {
        // Identity mapping: no key is remapped until FrameKeySetRemapTable replaces the table.
        m_remapTable[key] = key;
        // Array elements cannot be given their link offset in the declaration, so each list gets
        // it here, before its first use.
        m_heldKeys[key].SetLinkOffset(LIST_LINK_OFFSET(CFrameKeyNode, m_listLink));
    }
}

CFrameKeyState::~CFrameKeyState() = default;

static CFrameKeyState& FrameKeyCtx() {
    return FrameCtx().m_key;
}

// Starts at the frame itself, so a frame counts as inside itself; the walk ends after the root,
// whose parent is null.
static bool FrameKeyIsInside(const Frame* frame, const Frame* ancestor) {
    for (const CFrameRel* rel = &frame->m_rel; rel; rel = rel->m_keyParent) {
        if (rel->m_frame == ancestor)
            return true;
    }
    return false;
}

// One hidden ancestor is enough to make the frame count as hidden.
static bool FrameKeyIsVisible(const Frame* frame) {
    for (const CFrameRel* rel = &frame->m_rel; rel; rel = rel->m_keyParent) {
        if (rel->m_frame->m_state & FRAME_STATE_INVISIBLE_MASK)
            return false;
    }
    return true;
}

// Whether the frame may receive input now. Null is allowed and answers false, which lets callers
// pass a missing focus or a missing winner.
static bool FrameKeyIsEligible(const Frame* frame) {
    if (!frame || !FrameKeyIsVisible(frame) || !FrameIsEnabledWithParents(frame->m_id))
        return false;
    CFrameKeyState& key = FrameKeyCtx();
    // While a modal frame is open, only frames inside the newest one qualify. The focus is exempt,
    // which is why FrameKeyOnCreate clears it when a modal frame appears.
    return frame == key.m_focus || key.m_modalStack.empty() ||
           FrameKeyIsInside(frame, key.m_modalStack.back());
}

// Position in the drawing order; frames not drawn come first.
static int64_t FrameKeyDrawPos(Frame* frame) {
    uint32_t count = 0;
    Frame* const* list = FrameCacheGetDrawList(&count);
    Frame* const* found = std::find(list, list + count, frame);
    // With -1 an undrawn frame ranks below the one at index 0. Two undrawn frames tie, and a tie
    // leaves the current winner in place.
    return found == list + count ? -1 : int64_t(found - list);
}

// Whether the candidate replaces the current winner for `key` (FRAME_KEY_CAPTURE for none).
static bool FrameKeyBetter(Frame* current, uint32_t currentFlags, Frame* candidate,
                           uint32_t candidateFlags, uint32_t key) {
    // The candidate is tested first, so an ineligible frame cannot win even when there is no
    // current winner.
    if (!FrameKeyIsEligible(candidate))
        return false;
    // A null or ineligible current winner loses to any eligible candidate, whatever the flags.
    if (!FrameKeyIsEligible(current))
        return true;
    // Holds the flags that just one of the two has. A rule below applies only if its flag differs,
    // and then the candidate's own bit gives the answer.
    uint32_t differ = currentFlags ^ candidateFlags;
    // For F1 to F12 a registration beats the focus, which competes with flags 0: a frame that
    // registered F5 gets it while another frame has the focus.
    if (key >= KEY_F1 && key < KEY_F1 + 12 && (differ & FRAME_KEY_REGISTERED))
        return candidateFlags & FRAME_KEY_REGISTERED;
    // For the other keys a registration beats the focus only with this flag or when the focus is
    // ineligible.
    if (differ & FRAME_KEY_PRECEDENCE)
        return candidateFlags & FRAME_KEY_PRECEDENCE;
    // The current winner is compared first, so when both entries belong to the focused frame the
    // earlier one stays.
    Frame* focus = FrameKeyCtx().m_focus;
    if (current == focus)
        return false;
    if (candidate == focus)
        return true;
    // A registration for exact modifiers is more specific and beats one that takes any.
    if (differ & FRAME_KEY_ANY_MODIFIERS)
        return !(candidateFlags & FRAME_KEY_ANY_MODIFIERS);
    // Strictly greater, so on a tie the entry met first, which is the older registration, keeps
    // its place.
    return FrameKeyDrawPos(candidate) > FrameKeyDrawPos(current);
}

// The exact modifier set a registration asks for. A modifier key used as the token adds its own
// bit: KEY_CTRL registered with no flags matches when modifiers is exactly MODIFIER_CTRL.
static uint32_t FrameKeyRequiredModifiers(uint32_t token, uint32_t flags) {
    uint32_t mask = 0;
    if ((flags & FRAME_KEY_ALT) || token == KEY_ALT)
        mask |= MODIFIER_ALT;
    if ((flags & FRAME_KEY_CTRL) || token == KEY_CTRL)
        mask |= MODIFIER_CTRL;
    if ((flags & FRAME_KEY_SHIFT) || token == KEY_SHIFT)
        mask |= MODIFIER_SHIFT;
    return mask;
}

// The winning registration of token under these modifiers, or none; pressedKey decides the F-key
// rule. No frame is told anything, so the walk keeps the list as it is.
static CFrameKeyNode* FrameKeyFindRegistration(uint32_t token, uint32_t modifiers,
                                               uint32_t pressedKey) {
    // A remap table from the preferences may name any token: only registered ones have an entry.
    TList<CFrameKeyNode>* entry = FrameKeyCtx().m_keyTable.Find(token);
    if (!entry)
        return nullptr;
    TList<CFrameKeyNode>& list = *entry;
    CFrameKeyNode* best = nullptr;
    for (CFrameKeyNode* node = list.Head(); node; node = list.Next(node)) {
        // The modifiers must be equal, not merely included: a registration with FRAME_KEY_CTRL
        // does not match a press with Ctrl and Shift. FRAME_KEY_ANY_MODIFIERS skips the test.
        if (!(node->m_flags & FRAME_KEY_ANY_MODIFIERS) &&
            FrameKeyRequiredModifiers(token, node->m_flags) != modifiers)
            continue;
        // With no winner yet, null is passed as the current frame, so the first eligible
        // registration is taken. If none is eligible the result stays null.
        if (FrameKeyBetter(best ? best->m_frame : nullptr, best ? best->m_flags : 0, node->m_frame,
                           node->m_flags, pressedKey))
            best = node;
    }
    return best;
}

// Takes the node out of both of its lists and deletes it. A caller that walks on must fetch the
// next node beforehand, and one that then sends a message must copy the node's fields first.
static void FrameKeyNodeFree(CFrameKeyNode* node) {
    node->m_frameLink.Unlink();
    node->m_listLink.Unlink();
    delete node;
}

// Sends FRAME_MSG_FOCUS to a frame that has just lost the focus.
static void FrameKeyTellLost(Frame* frame) {
    // The state bit goes before the message, so the frame's handler already sees itself without
    // the focus.
    FrameSetState(frame, 0, FRAME_STATE_FOCUSED, 0);
    FrameSend(frame, FRAME_MSG_FOCUS, FrameMsgWord(0), nullptr);
}

// The handler of the lost message may set a new focus, so m_focus is not certain to be null on
// return.
static void FrameKeyClearFocus() {
    CFrameKeyState& key = FrameKeyCtx();
    Frame* old = key.m_focus;
    if (!old)
        return;
    key.m_focus = nullptr;
    FrameKeyTellLost(old);
}

// Moves the focus, or clears it for null. Returns the new frame's answer to FRAME_MSG_FOCUS, the
// id of the focus chosen by the old frame's handler if it made a choice, or 0.
static uint32_t FrameKeySetFocusInt(Frame* frame) {
    CFrameKeyState& key = FrameKeyCtx();
    if (frame == key.m_focus)
        return 0;
    // A hidden frame is refused before anything changes, so the old focus stays.
    if (frame && !FrameKeyIsVisible(frame))
        return 0;
    Frame* old = key.m_focus;
    key.m_focus = nullptr;
    // The id is taken now because the old focus's handler may destroy the frame; afterwards the
    // pointer must not be read, and only the id can tell whether it still lives.
    FrameId newId = frame ? frame->m_id : 0;
    if (old) {
        FrameKeyTellLost(old);
        // The old focus's handler may have chosen a focus of its own: that choice stands and is
        // returned, also when the caller only cleared the focus (else that frame would keep the
        // focused bit while nothing has the focus).
        if (key.m_focus)
            return key.m_focus->m_id;
        if (frame && !FrameFind(newId))
            return 0;
    }
    // Set before the state change and the message, so handlers that ask for the focus already get
    // the new frame.
    key.m_focus = frame;
    if (!frame)
        return 0;
    FrameSetState(frame, FRAME_STATE_FOCUSED, 0, 0);
    return FrameSend(frame, FRAME_MSG_FOCUS, FrameMsgWord(1), nullptr);
}

// Id 0 clears the focus; another id must be live, since FrameGet asserts it.
uint32_t FrameKeySetFocus(FrameId frameId) {
    return FrameKeySetFocusInt(frameId ? FrameGet(frameId) : nullptr);
}

FrameId FrameKeyGetFocus() {
    Frame* focus = FrameKeyCtx().m_focus;
    return focus ? focus->m_id : 0;
}

void FrameKeyTakeFocus(Frame* frame) {
    FrameKeySetFocusInt(frame);
}

// Registration

void FrameKeyRegister(FrameId frameId, uint32_t key, uint32_t flags) {
    ASSERT(frameId);
    ASSERT(key != FRAME_KEY_CAPTURE);   // the capture nodes' own mark
    Frame* frame = FrameGet(frameId);
    TList<CFrameKeyNode>& list = FrameKeyCtx().m_keyTable[key];
    for (CFrameKeyNode* node = list.Head(); node;) {
        // Fetched before the node may be freed below.
        CFrameKeyNode* next = list.Next(node);
        if (node->m_frame == frame) {
            // An any-modifiers registration of the same frame covers each narrower one, so nothing
            // is added beside it.
            if (node->m_flags == (flags | FRAME_KEY_REGISTERED) ||
                (node->m_flags & FRAME_KEY_ANY_MODIFIERS))
                return;   // already covered
            // The reverse case: a new any-modifiers registration replaces the frame's narrower
            // ones. After separate Ctrl and Shift registrations of one key, adding
            // FRAME_KEY_ANY_MODIFIERS frees both and leaves a single node.
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                FrameKeyNodeFree(node);
        }
        node = next;
    }
    auto* node = new CFrameKeyNode;
    node->m_key = key;
    // The added bit tells a registration from the focus, which competes with flags 0, and from
    // capture nodes. The F-key rule in FrameKeyBetter depends on it.
    node->m_flags = flags | FRAME_KEY_REGISTERED;
    node->m_frame = frame;
    frame->m_keyboard.m_registerList.LinkTail(node);
    // Linking at the tail keeps registration order, which settles ties between equal candidates.
    list.LinkTail(node);
}

// The flags must equal those registered. After Ctrl was replaced by an any-modifiers registration,
// unregistering with FRAME_KEY_CTRL finds nothing; the any-modifiers flags must be given.
void FrameKeyUnregister(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameGet(frameId);
    TList<CFrameKeyNode>& own = frame->m_keyboard.m_registerList;
    for (CFrameKeyNode* node = own.Head(); node;) {
        CFrameKeyNode* next = own.Next(node);
        if (node->m_key == key && (node->m_flags & ~FRAME_KEY_REGISTERED) == flags)
            FrameKeyNodeFree(node);
        node = next;
    }
}

// Captures sit in the same list, so the frame's character capture goes too.
void FrameKeyUnregisterAll(FrameId frameId) {
    Frame* frame = FrameGet(frameId);
    TList<CFrameKeyNode>& own = frame->m_keyboard.m_registerList;
    while (CFrameKeyNode* node = own.Head())
        FrameKeyNodeFree(node);
}

void FrameKeyUnregisterCapture(FrameId frameId) {
    Frame* frame = FrameGet(frameId);
    TList<CFrameKeyNode>& own = frame->m_keyboard.m_registerList;
    for (CFrameKeyNode* node = own.Head(); node; node = own.Next(node)) {
        if (node->m_key == FRAME_KEY_CAPTURE) {
            // A frame has at most one capture, because FrameKeyRegisterCapture removes the old one
            // first. The return is also needed because the loop would step on from the freed node.
            FrameKeyNodeFree(node);
            return;
        }
    }
}

// Replaces an earlier capture of the frame, so calling it again changes the flags and moves the
// frame to the end of the capture list.
void FrameKeyRegisterCapture(FrameId frameId, uint32_t flags) {
    FrameKeyUnregisterCapture(frameId);
    Frame* frame = FrameGet(frameId);
    auto* node = new CFrameKeyNode;
    node->m_key = FRAME_KEY_CAPTURE;
    node->m_flags = flags;
    node->m_frame = frame;
    frame->m_keyboard.m_registerList.LinkTail(node);
    FrameKeyCtx().m_captureList.LinkTail(node);
}

// Remapping

void FrameKeyGetRemapTable(uint32_t count, uint32_t* table) {
    CFrameKeyState& key = FrameKeyCtx();
    // The copy below moves KEYS entries whatever count says, so the caller's table must have
    // exactly that size.
    ASSERT_TEXT(count == std::size(key.m_remapTable), "count == arrsize(s_remapTable)");
    std::copy_n(key.m_remapTable, KEYS, table);
}

void FrameKeySetRemapTable(uint32_t count, const uint32_t* table) {
    CFrameKeyState& key = FrameKeyCtx();
    ASSERT_TEXT(count == std::size(key.m_remapTable), "count == arrsize(s_remapTable)");
    std::copy_n(table, KEYS, key.m_remapTable);
    // Sent after the copy, so listeners read the new table. Keys held during the change are
    // unaffected: their nodes keep the token sent with the press.
    FrameBroadcastInt(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey) {
    ASSERT(enumIndex);
    ASSERT(osKey);
    const uint32_t* table = FrameKeyCtx().m_remapTable;
    // The caller starts with *enumIndex at 0 and repeats until the result is 0. If entries 5 and 9
    // both hold the token, the calls give 5 (next index 6), then 9 (next index 10), then 0 with
    // both outputs left as they were.
    for (uint32_t index = *enumIndex; index < KEYS; ++index) {
        if (table[index] == token) {
            *osKey = index;
            *enumIndex = index + 1;
            return 1;
        }
    }
    return 0;
}

uint32_t FrameKeyGetInputMode() {
    return FrameKeyCtx().m_inputMode;
}

bool FrameKeyIsDown(uint32_t key) {
    // Answers for the key as pressed, before remapping; tokens from KEYS up, such as key commands,
    // always read as not down.
    return key < KEYS && FrameKeyCtx().m_held[key];
}

// Routing

// Releases every key the frame holds: FRAME_MSG_KEY_UP {token, 0, 0} for each, while it lives.
static void FrameKeyReleaseHeld(Frame* frame) {
    // Kept because a handler may destroy the frame, after which its record must not be read.
    FrameId id = frame->m_id;
    // The head is read afresh each round, since the handler may have changed the list. m_held
    // stays set: the later release of the key finds no node here and just clears it.
    while (CFrameKeyNode* node = frame->m_keyboard.m_dispatchList.Head()) {
        FrameMsgKey msg = {node->m_key, 0, 0};
        FrameKeyNodeFree(node);
        FrameSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (FrameFind(id) != frame)
            return;
    }
}

void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    // Comes before m_held is set, so when Escape is consumed here its release finds nothing held
    // and reaches no frame.
    if (key == KEY_ESCAPE && FrameMouseEscape())
        return;
    if (key >= KEYS)
        return;   // not a token of ours (a damaged record file)
    CFrameKeyState& state = FrameKeyCtx();
    bool created = false;
    if (!repeat) {
        // A second first press without a release between is dropped, so one held key does not
        // collect nodes from two presses.
        if (state.m_held[key])
            return;
        state.m_held[key] = true;
        created = true;
    }
    // The focus is the default target and competes with flags 0.
    Frame* target = state.m_focus;
    uint32_t flags = 0;
    uint32_t token = key;
    if (CFrameKeyNode* node = FrameKeyFindRegistration(key, modifiers, key)) {
        // The best registration must still beat the focus: an ordinary letter registered elsewhere
        // goes to an eligible focus unless the registration has FRAME_KEY_PRECEDENCE.
        if (FrameKeyBetter(target, flags, node->m_frame, node->m_flags, key)) {
            target = node->m_frame;
            flags = node->m_flags;
        }
    }
    uint32_t remapped = state.m_remapTable[key];
    if (remapped != key) {
        // The remapped token is looked up, but the pressed key is passed for ranking, so an F-key
        // mapped to a command keeps the F-key rule.
        if (CFrameKeyNode* node = FrameKeyFindRegistration(remapped, modifiers, key)) {
            if (FrameKeyBetter(target, flags, node->m_frame, node->m_flags, key)) {
                target = node->m_frame;
                flags = node->m_flags;
                // The token changes only when the remapped registration wins. With a key mapped to
                // command 130, the winner hears 130, while a focus that keeps the key hears the
                // key itself.
                token = remapped;
            }
        }
    }
    if (!target)
        return;
    // Repeats are routed afresh each time. The focus gets them, a registered frame only if it
    // asked with FRAME_KEY_REPEAT.
    if (repeat && target != state.m_focus && !(flags & FRAME_KEY_REPEAT))
        return;
    // The node is linked before the message goes out: if the handler destroys the target, the
    // destroy step can still find and free it. Repeats add no node.
    if (created) {
        auto* node = new CFrameKeyNode;
        node->m_key = token;
        node->m_flags = flags;
        node->m_frame = target;
        target->m_keyboard.m_dispatchList.LinkTail(node);
        state.m_heldKeys[key].LinkTail(node);
    }
    FrameMsgKey msg = {token, repeat, modifiers};
    FrameSend(target, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void FrameKeyUp(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    if (key >= KEYS)
        return;
    CFrameKeyState& state = FrameKeyCtx();
    // A release whose press was not recorded, such as a consumed Escape, goes nowhere.
    if (!state.m_held[key])
        return;
    TList<CFrameKeyNode>& list = state.m_heldKeys[key];
    while (CFrameKeyNode* node = list.Head()) {
        Frame* frame = node->m_frame;
        FrameMsgKey msg = {node->m_key, repeat, modifiers};
        // Freed before sending, with its fields already copied, because the handler may destroy
        // the frame and its nodes with it.
        FrameKeyNodeFree(node);
        FrameSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
    // Cleared last, so FrameKeyIsDown still answers true inside the KEY_UP handlers.
    state.m_held[key] = false;
}

void FrameKeyChar(const FrameMsgChar& in, bool fromInputMethod) {
    CFrameKeyState& state = FrameKeyCtx();
    FrameMsgChar msg = in;
    // Forced to 0 whatever the event carried.
    msg.zero = 0;
    if (!fromInputMethod) {
        CFrameKeyNode* best = nullptr;
        TList<CFrameKeyNode>& list = state.m_captureList;
        for (CFrameKeyNode* node = list.Head(); node; node = list.Next(node)) {
            // FRAME_KEY_CAPTURE lies outside the F-key range, so captures are ranked by
            // precedence, focus, modifiers flag and drawing order.
            if (FrameKeyBetter(best ? best->m_frame : nullptr, best ? best->m_flags : 0,
                               node->m_frame, node->m_flags, FRAME_KEY_CAPTURE))
                best = node;
        }
        if (best) {
            // A winning capture takes the character even when it does not want repeats: the repeat
            // is dropped and does not fall through to the focus.
            if (!msg.repeat || (best->m_flags & FRAME_KEY_REPEAT))
                FrameSend(best->m_frame, FRAME_MSG_CHAR, &msg, nullptr);
            return;
        }
        // Only the key's own receiver types: a character of a hotkey reaches no frame.
        if (!state.m_focus || !state.m_focus->m_keyboard.m_dispatchList.Head())
            return;
    }
    // Input-method characters come straight here. The test also covers a missing focus.
    if (FrameKeyIsEligible(state.m_focus))
        FrameSend(state.m_focus, FRAME_MSG_CHAR, &msg, nullptr);
}

// To the focus, when it may take input.
static void FrameKeyToFocus(uint32_t msgId, void* payload) {
    Frame* focus = FrameKeyCtx().m_focus;
    if (FrameKeyIsEligible(focus))
        FrameSend(focus, msgId, payload, nullptr);
}

void FrameKeyOnInputMode(uint32_t state, uint32_t mode) {
    // Stored even when no frame can take the message, so FrameKeyGetInputMode stays current.
    FrameKeyCtx().m_inputMode = mode;
    uint32_t msg[2] = {state, mode};
    FrameKeyToFocus(FRAME_MSG_IME_STATUS, msg);
}

// Event handlers. Payloads come from the platform or from a record file: sizes are checked.

static const uint32_t* FrameKeyWords(const EvtHandlerHdr* hdr, const void* payload,
                                     uint32_t words) {
    // Null when the payload is too short: three words need at least 12 bytes. Longer payloads pass
    // and the rest is ignored.
    return hdr->bytes >= words * sizeof(uint32_t) ? static_cast<const uint32_t*>(payload) : nullptr;
}

static void FrameKeyOnKeyDown(const EvtHandlerHdr* hdr, const void* payload) {
    if (const uint32_t* w = FrameKeyWords(hdr, payload, 3))
        FrameKeyDown(w[0], w[1], w[2]);
}

static void FrameKeyOnKeyUp(const EvtHandlerHdr* hdr, const void* payload) {
    if (const uint32_t* w = FrameKeyWords(hdr, payload, 3))
        FrameKeyUp(w[0], w[1], w[2]);
}

static void FrameKeyOnChar(const EvtHandlerHdr* hdr, const void* payload) {
    if (hdr->bytes < sizeof(FrameMsgChar))
        return;
    FrameMsgChar msg;
    memcpy(&msg, payload, sizeof(msg));
    // One handler serves both character events; the event id tells which route the character
    // takes.
    FrameKeyChar(msg, hdr->id == EVENT_IME_CHAR);
}

static void FrameKeyOnImeCandidates(const EvtHandlerHdr* hdr, const void* payload) {
    FrameMsgImeCandidates msg = {};
    // Needed before the subtraction below, which is unsigned and would wrap for an event shorter
    // than the header.
    if (hdr->bytes < sizeof(msg.header))
        return;
    memcpy(msg.header, payload, sizeof(msg.header));
    // Word 7 counts the string bytes after the header: never more than the event carries.
    msg.header[7] = std::min<uint32_t>(msg.header[7], hdr->bytes - sizeof(msg.header));
    // Points into the event's payload and is not a copy.
    msg.list = static_cast<const uint8_t*>(payload) + sizeof(msg.header);
    FrameKeyToFocus(
        hdr->id == EVENT_IME_CAND_CHANGED ? FRAME_MSG_IME_CAND_CHANGED : FRAME_MSG_IME_CAND_OPENED,
        &msg);
}

static void FrameKeyOnImeCandClosed(const EvtHandlerHdr*, const void*) {
    FrameKeyToFocus(FRAME_MSG_IME_CAND_CLOSED, nullptr);
}

static void FrameKeyOnImeReading(const EvtHandlerHdr* hdr, const void* payload) {
    FrameMsgImeReading msg = {};
    // As with the candidates, this keeps the later unsigned subtraction from wrapping.
    if (hdr->bytes < sizeof(msg.words))
        return;
    memcpy(msg.words, payload, sizeof(msg.words));
    // A zero word 1 is reported as the same message that EVENT_IME_READING_CLOSED gives.
    if (!msg.words[1]) {
        FrameKeyToFocus(FRAME_MSG_IME_READING_CLOSED, nullptr);
        return;
    }
    // Word 3 counts the string bytes after the words: never more than the event carries.
    msg.words[3] = std::min<uint32_t>(msg.words[3], hdr->bytes - sizeof(msg.words));
    msg.string = static_cast<const uint8_t*>(payload) + sizeof(msg.words);
    FrameKeyToFocus(FRAME_MSG_IME_READING, &msg);
}

static void FrameKeyOnImeReadingClosed(const EvtHandlerHdr*, const void*) {
    FrameKeyToFocus(FRAME_MSG_IME_READING_CLOSED, nullptr);
}

static void FrameKeyOnImeNotice(const EvtHandlerHdr* hdr, const void* payload) {
    uint32_t words[3];
    if (hdr->bytes < sizeof(words))
        return;
    memcpy(words, payload, sizeof(words));
    FrameKeyToFocus(FRAME_MSG_IME_COMP_CURSOR, words);
}

static void FrameKeyOnImeComposition(const EvtHandlerHdr* hdr, const void* payload) {
    // The nine 32-bit words at the start of the payload; the string follows them and the runs
    // follow the string.
    constexpr uint32_t HEADER_BYTES = 36;
    uint32_t words[9];
    if (hdr->bytes < HEADER_BYTES)
        return;
    memcpy(words, payload, sizeof(words));
    constexpr uint32_t RUN_BYTES = 12;
    // The checks run in an order that keeps the unsigned arithmetic from wrapping: stringBytes is
    // bounded before it is subtracted. For an event of 76 bytes, 40 remain after the header; a
    // 16-byte string leaves 24, so runBytes may be at most 24 and runCount at most 2.
    uint32_t runCount = words[5], stringBytes = words[6], runBytes = words[7];
    // The string and run lengths travel in the event: both must lie inside it, and the runs
    // counted inside their bytes.
    if (stringBytes % sizeof(char16_t) || stringBytes > hdr->bytes - HEADER_BYTES ||
        runBytes > hdr->bytes - HEADER_BYTES - stringBytes || runCount > runBytes / RUN_BYTES)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    FrameMsgImeComposition msg = {};
    memcpy(msg.words, words, sizeof(msg.words));
    msg.string = reinterpret_cast<const char16_t*>(bytes + HEADER_BYTES);
    // Counted in characters, not bytes: 16 bytes give 8.
    msg.length = stringBytes / sizeof(char16_t);
    // Null without runs, so receivers do not get a pointer to the end of the string.
    msg.attributes = runCount ? bytes + HEADER_BYTES + stringBytes : nullptr;
    msg.attributeCount = runCount;
    FrameKeyToFocus(FRAME_MSG_IME_COMP_STRING, &msg);
}

void FrameInputRegisterHandlers() {
    EventRegisterHandler(EVENT_KEY_DOWN, FrameKeyOnKeyDown, 0);
    EventRegisterHandler(EVENT_KEY_UP, FrameKeyOnKeyUp, 0);
    EventRegisterHandler(EVENT_CHAR, FrameKeyOnChar, 0);
    EventRegisterHandler(EVENT_IME_CHAR, FrameKeyOnChar, 0);
    EventRegisterHandler(EVENT_IME_CAND_CHANGED, FrameKeyOnImeCandidates, 0);
    EventRegisterHandler(EVENT_IME_CAND_OPENED, FrameKeyOnImeCandidates, 0);
    EventRegisterHandler(EVENT_IME_CAND_CLOSED, FrameKeyOnImeCandClosed, 0);
    EventRegisterHandler(EVENT_IME_READING, FrameKeyOnImeReading, 0);
    EventRegisterHandler(EVENT_IME_READING_CLOSED, FrameKeyOnImeReadingClosed, 0);
    EventRegisterHandler(EVENT_IME_COMP_NOTICE, FrameKeyOnImeNotice, 0);
    EventRegisterHandler(EVENT_IME_COMP_STRING, FrameKeyOnImeComposition, 0);
    // The mouse unit registers its own handlers through this call, so one call sets up both units.
    FrameMouseRegisterHandlers();
}

// Life cycle

void FrameKeyOnCreate(Frame* frame) {
    if (!(frame->m_styles & FRAME_STYLE_MODAL))
        return;
    CFrameKeyState& key = FrameKeyCtx();
    key.m_modalStack.push_back(frame);
    // The saved focus may be null. It must be read before the clear below, and both stacks grow
    // together so an index fits both.
    key.m_focusStack.push_back(key.m_focus);
    // The modal frame is already on the stack here, so a lost-focus handler that asks about
    // eligibility is held to the new modal frame.
    FrameKeyClearFocus();
}

void FrameKeyOnState(Frame* frame, uint32_t state, uint32_t changed) {
    CFrameKeyState& key = FrameKeyCtx();
    // Tests the focus and its whole parent chain, not the frame that changed, because hiding an
    // ancestor hides the focus too.
    if ((changed & FRAME_STATE_INVISIBLE_MASK) && key.m_focus && !FrameKeyIsVisible(key.m_focus))
        FrameKeyClearFocus();
    // True only when the disabled bit has just been set. The frame then hears KEY_UP at once for
    // the keys it holds, and the real releases no longer go to it.
    if (state & changed & FRAME_STATE_DISABLED)
        FrameKeyReleaseHeld(frame);
}

void FrameKeyOnDestroyBegin(Frame* frame) {
    CFrameKeyState& key = FrameKeyCtx();
    if (frame->m_styles & FRAME_STYLE_MODAL) {
        ASSERT_TEXT(key.m_modalStack.size(), "s_modalStack.Count()");
        // Modal frames need not close in the order they opened, so the frame is searched for,
        // newest first, and only its own entry is removed.
        auto found = std::find(key.m_modalStack.rbegin(), key.m_modalStack.rend(), frame);
        ASSERT_TEXT(found != key.m_modalStack.rend(), "index != (unsigned)-1");
        // Turns the reverse position into a forward index: with three entries and the newest
        // found, 3 - 1 gives 2.
        size_t index = size_t(key.m_modalStack.rend() - found) - 1;
        Frame* saved = key.m_focusStack[index];
        // Both entries go before the focus moves, so handlers run by that move are no longer
        // confined to the dying modal frame.
        key.m_modalStack.erase(key.m_modalStack.begin() + ptrdiff_t(index));
        key.m_focusStack.erase(key.m_focusStack.begin() + ptrdiff_t(index));
        FrameKeySetFocusInt(saved);
    }
    // Also after a refused hand-back (a hidden saved focus): a dying frame keeps no focus.
    if (frame == key.m_focus)
        FrameKeyClearFocus();
    // Other modal frames may have saved the dying frame as the focus to hand back. Null keeps the
    // two stacks the same length and makes that later hand-back clear the focus.
    std::replace(key.m_focusStack.begin(), key.m_focusStack.end(), frame,
                 static_cast<Frame*>(nullptr));
    TList<CFrameKeyNode>& own = frame->m_keyboard.m_registerList;
    while (CFrameKeyNode* node = own.Head())
        FrameKeyNodeFree(node);
    // The dying frame still hears KEY_UP for each held key. A node left behind would make the
    // later FrameKeyUp send to a dead frame.
    FrameKeyReleaseHeld(frame);
}

// Checks that nothing gave the frame the focus, a held key or a registration after
// FrameKeyOnDestroyBegin; any of these would leave a pointer to a record about to go.
void FrameKeyOnDestroyEnd(Frame* frame) {
    ASSERT_TEXT(frame != FrameKeyCtx().m_focus, "Frame::FromKey(this)!= s_focus");
    ASSERT_TEXT(!frame->m_keyboard.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(!frame->m_keyboard.m_registerList.Head(), "!m_registerList.Head()");
}
