/*
 * Gives frame tests their fixture: frame procedures that record each message as a line of text,
 * and helpers that create frames, feed input and read the record back. A message reaching a test
 * procedure is logged first and then handed to the action registered for that procedure and
 * message, whose return value becomes the reply. SetUp builds a fresh property block and frame
 * context, and TearDown takes them down in reverse. Log and actions live in one static object,
 * since a frame procedure is a plain function that receives no fixture.
 */
#include "engine/frame/tests/FrameTestSupport.h"

#include <map>
#include <utility>

#include "base/rtl/Prop.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameInt.h"

namespace {
// Actions and bases are keyed by the procedure's letter, not by frame, so all frames of one
// procedure share them.
struct CTestProcs {
    std::vector<std::string> log;
    std::map<std::pair<char, uint32_t>, FTestAction> actions;
    std::map<char, FFrameProc> bases;
};
CTestProcs& TestProcs() {
    static CTestProcs procs;
    return procs;
}
}   // namespace

// One body serves five procedures, and the letter gives each its own address and log prefix. Lines
// read like "B 47 f5 n1": letter, message, frame, then a tail for some messages. Tests compare
// these texts and the Take helpers parse them, so a change of format reaches all of them.
template <char NAME>
uint32_t TestProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    CTestProcs& procs = TestProcs();
    std::string line = std::string(1, NAME) + " " + std::to_string(hdr->msgId);
    // A header without a frame leaves the part out, which TestLineFrame later reads as frame 0.
    if (hdr->frameId)
        line += " f" + std::to_string(hdr->frameId);
    uint32_t msg = hdr->msgId;
    // The payload's type depends on the message, so it is read only under the ids that are known
    // to carry that type.
    if (msg == FRAME_MSG_POPUP_ACTIVATE || msg == FRAME_MSG_ENABLE || msg == FRAME_MSG_SHOW ||
        msg == FRAME_MSG_FOCUS)
        line += " v" + std::to_string(FrameMsgValue(payload));
    if (msg == FRAME_MSG_KEY_DOWN || msg == FRAME_MSG_KEY_UP) {
        const auto* key = static_cast<const FrameMsgKey*>(payload);
        line += " k" + std::to_string(key->token) + " r" + std::to_string(key->repeat);
    }
    if (msg == FRAME_MSG_MOUSE_DOWN || msg == FRAME_MSG_MOUSE_MOVE ||
        msg == FRAME_MSG_MOUSE_MOVE_LOCKED || msg == FRAME_MSG_MOUSE_UP ||
        msg == FRAME_MSG_MOUSE_WHEEL) {
        const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
        // The button prints as a signed number, so 0xFFFFFFFF reads "b-1".
        line += " b" + std::to_string(int32_t(mouse->button)) + " v" + std::to_string(mouse->value);
    }
    if (msg == FRAME_MSG_MOUSE_OVER || msg == FRAME_MSG_DRAG_HOVER)
        line += " v" + std::to_string(FrameMsgValue(payload));
    if (msg == FRAME_MSG_DRAG_END)
        line += " r" + std::to_string(static_cast<const FrameDragMsg*>(payload)->result);
    if (msg == FRAME_MSG_CHAR)
        line += " c" + std::to_string(static_cast<const FrameMsgChar*>(payload)->ch);
    if (msg == FRAME_MSG_NOTIFY || msg == FRAME_MSG_CHILD_NOTIFY)
        line += " n" + std::to_string(static_cast<const FrameNotify*>(payload)->notifyId);
    // Logged before the action runs, so messages the action sends itself come after this line.
    procs.log.push_back(line);
    // The base is filled in before the action, which can therefore still replace it. Without a
    // registered base the field stays as the caller left it.
    if (msg == FRAME_MSG_CLASS_QUERY) {
        auto base = procs.bases.find(NAME);
        if (base != procs.bases.end())
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = base->second;
    }
    auto action = procs.actions.find({NAME, msg});
    if (action != procs.actions.end()) {
        FTestAction run = action->second;   // a copy: the action may replace itself
        return run(hdr, payload, out);
    }
    return 0;
}

// The template's body is only in this file, so other files can link just the letters instantiated
// here. A new letter also needs an entry in TestProcName, or On and SetBase reject it.
template uint32_t TestProc<'A'>(const FrameMsgHdr*, void*, void*);
template uint32_t TestProc<'B'>(const FrameMsgHdr*, void*, void*);
template uint32_t TestProc<'C'>(const FrameMsgHdr*, void*, void*);
template uint32_t TestProc<'P'>(const FrameMsgHdr*, void*, void*);
template uint32_t TestProc<'T'>(const FrameMsgHdr*, void*, void*);

// Finds the letter by comparing function addresses. An unknown procedure fails the test, and its
// '?' matches none of the five, so whatever is registered under it never runs.
static char TestProcName(FFrameProc proc) {
    for (auto [name, known] :
         {std::pair{'A', PROC_A}, std::pair{'B', PROC_B}, std::pair{'C', PROC_C},
          std::pair{'P', PROC_P}, std::pair{'T', PROC_T}}) {
        if (known == proc)
            return name;
    }
    ADD_FAILURE() << "not a test proc";
    return '?';
}

void FrameTest::SetUp() {
    // The flags are read here, so a test that wants others must set them before SetUp runs.
    m_props = PropContextCreate(m_propFlags);
    PropContextSet(m_props);
    FrameCtxBegin();
    TestProcs() = CTestProcs{};
}

void FrameTest::TearDown() {
    TestProcs().actions.clear();   // actions hold the test's captures
    // m_props is null when the test has already ended the block itself, and then both steps are
    // skipped.
    if (m_props) {
        FrameCtxEnd();
        EndPropertyBlock();
    }
    TestProcs() = CTestProcs{};
}

// The block stops being the current one before it is destroyed. The null left in m_props tells
// TearDown that it is gone.
void FrameTest::EndPropertyBlock() {
    PropContextSet(nullptr);
    PropContextDestroy(m_props);
    m_props = nullptr;
}

// Swapping empties the log, so the next call returns only what was logged since this one.
std::vector<std::string> FrameTest::TakeLog() {
    std::vector<std::string> log;
    log.swap(TestProcs().log);
    return log;
}

// There is one action per procedure and message: a second call replaces the first, and an empty
// action removes it.
void FrameTest::On(FFrameProc proc, uint32_t msgId, FTestAction action) {
    auto key = std::make_pair(TestProcName(proc), msgId);
    if (action)
        TestProcs().actions[key] = std::move(action);
    else
        TestProcs().actions.erase(key);
}

// Takes the procedure's single CHILD_NOTIFY slot, so it replaces an action set there with On and
// the other way round. Ids below FRAME_NOTIFY_EX don't reach note but are still logged.
void FrameTest::OnChildNote(FFrameProc proc, std::function<void(const FrameNotify&)> note) {
    On(proc, FRAME_MSG_CHILD_NOTIFY,
       [note = std::move(note)](const FrameMsgHdr*, void* payload, void*) {
           const auto* notify = static_cast<const FrameNotify*>(payload);
           if (notify->notifyId >= FRAME_NOTIFY_EX)
               note(*notify);
           return 0u;
       });
}

void FrameTest::SetBase(FFrameProc proc, FFrameProc base) {
    TestProcs().bases[TestProcName(proc)] = base;
}

FrameId FrameTest::Make(FrameId parent, FFrameProc proc, uint32_t code, uint32_t styles,
                        const char16_t* name) {
    return FrameCreate(parent, styles, code, proc, nullptr, name);
}

uint32_t FrameTest::Send(FrameId frame, uint32_t msgId, void* payload, void* out) {
    return FrameSend(FrameGet(frame), msgId, payload, out);
}

void FrameTest::Broadcast(uint32_t msgId, void* payload, void* out) {
    FrameBroadcastInt(msgId, payload, out);
}

// Log lines read "<proc> <msg> f<frame> ...".
static FrameId TestLineFrame(const std::string& line) {
    size_t at = line.find(" f");
    return at == line.npos ? 0 : FrameId(std::stoul(line.substr(at + 2)));
}

// Removes only the lines of this frame and leaves the others for later calls. The message number
// starts at index 2, behind the one-letter name and its space.
std::vector<uint32_t> FrameTest::TakeMessages(FrameId frame) {
    std::vector<uint32_t> messages;
    std::vector<std::string>& log = TestProcs().log;
    std::erase_if(log, [&](const std::string& line) {
        if (TestLineFrame(line) != frame)
            return false;
        messages.push_back(uint32_t(std::stoul(line.substr(2))));
        return true;
    });
    return messages;
}

// Removes all the frame's lines, not just its notifications, so a TakeMessages for the same frame
// must come first if both are wanted.
std::vector<uint32_t> FrameTest::TakeNotifications(FrameId frame) {
    std::vector<uint32_t> notifications;
    std::vector<std::string>& log = TestProcs().log;
    std::erase_if(log, [&](const std::string& line) {
        if (TestLineFrame(line) != frame)
            return false;
        uint32_t msg = uint32_t(std::stoul(line.substr(2)));
        size_t at = line.find(" n");
        if ((msg == FRAME_MSG_NOTIFY || msg == FRAME_MSG_CHILD_NOTIFY) && at != line.npos)
            notifications.push_back(uint32_t(std::stoul(line.substr(at + 2))));
        return true;
    });
    return notifications;
}

void FrameTest::KeyDown(uint32_t key, uint32_t modifiers, uint32_t repeat) {
    FrameKeyDown(key, repeat, modifiers);
}

void FrameTest::KeyUp(uint32_t key, uint32_t modifiers) {
    FrameKeyUp(key, 0, modifiers);
}

void FrameTest::KeyPress(uint32_t key, uint32_t modifiers) {
    KeyDown(key, modifiers);
    KeyUp(key, modifiers);
}

void FrameTest::Type(char16_t ch, uint32_t modifiers, uint32_t repeat) {
    FrameKeyChar(FrameMsgChar{ch, 0, repeat, modifiers}, false);
}

// Events carry positions as fractions of the window; the frame system scales them back.
EventMouse FrameTest::MouseEvent(Vector2 at, uint32_t button, uint32_t modifiers) const {
    Vector2 screen = FrameGetScreenSize();
    // On a screen 1024 wide, x 256 becomes 0.25. A screen without size gives 0 and avoids a
    // division by zero.
    float x = screen.x > 0 ? at.x / screen.x : 0.0f;
    float y = screen.y > 0 ? at.y / screen.y : 0.0f;
    return EventMouse{button, 0, x, y, m_buttons, modifiers};
}

void FrameTest::MouseMove(Vector2 at, uint32_t modifiers) {
    FrameMouseMove(MouseEvent(at, BUTTONS, modifiers));
}

void FrameTest::MouseDown(Vector2 at, uint32_t button, uint32_t modifiers, bool doubleClick) {
    // The bit is set before the event is built, so the event already counts this button as held:
    // button 2 adds 4. MouseUp likewise clears it first, so its event no longer does.
    m_buttons |= 1u << button;
    EventMouse evt = MouseEvent(at, button, modifiers);
    evt.flag = doubleClick ? 1 : 0;
    FrameMouseDown(evt);
}

void FrameTest::MouseUp(Vector2 at, uint32_t button, uint32_t modifiers) {
    m_buttons &= ~(1u << button);
    FrameMouseUp(MouseEvent(at, button, modifiers));
}

void FrameTest::Click(Vector2 at, uint32_t button, uint32_t modifiers) {
    MouseMove(at, modifiers);
    MouseDown(at, button, modifiers);
    MouseUp(at, button, modifiers);
}

void FrameTest::Wheel(Vector2 at, int32_t delta, uint32_t modifiers) {
    // The delta travels in the button field as an unsigned number: -120 goes in as 4294967176, and
    // a cast back to int32_t restores it.
    FrameMouseWheel(MouseEvent(at, uint32_t(delta), modifiers));
}

// Calls the tick handler directly, with the elapsed time as the payload. The payload and the stop
// flag are locals, valid only during the call.
void FrameTest::Tick(uint32_t ms) {
    uint32_t stop = 0;
    EvtHandlerHdr hdr = {0, EVENT_TICK, sizeof(ms), &stop, nullptr};
    FrameOnTick(&hdr, &ms);
}

void FrameTest::Render() {
    uint32_t stop = 0;
    uint32_t result[2] = {};
    EvtHandlerHdr hdr = {0, EVENT_RENDER, sizeof(result), &stop, result};
    FrameOnRender(&hdr, nullptr);
}
