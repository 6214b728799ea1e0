// engine/frame/tests/FrameTestSupport.h: a frame context made in the test's own property block,
// and recording procs. Each proc logs its deliveries as text ("B 9 f2", "A 47 f3 n2", "T 2 f4 v1")
// and then runs the action set for (proc, message), if any. The fixture also feeds the frame
// system input and frame-loop events as the main event context would, on a clock the test moves.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"

struct EventMouse;
struct PropContext;

using FTestAction = std::function<uint32_t(const FrameMsgHdr* hdr, void* payload, void* out)>;

template <char NAME>
uint32_t TestProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Rectangles compare corner by corner, each as floats.
inline void ExpectRectF(const RectF& got, const RectF& want) {
    EXPECT_FLOAT_EQ(got.x0, want.x0);
    EXPECT_FLOAT_EQ(got.y0, want.y0);
    EXPECT_FLOAT_EQ(got.x1, want.x1);
    EXPECT_FLOAT_EQ(got.y1, want.y1);
}

// The frame's ideal size in the room given, axis by axis.
inline void ExpectIdealSize(FrameId frame, Vector2 room, Vector2 want) {
    const Vector2 size = FrameGetIdealSize(frame, &room);
    EXPECT_FLOAT_EQ(size.x, want.x);
    EXPECT_FLOAT_EQ(size.y, want.y);
}

inline constexpr FFrameProc PROC_A = TestProc<'A'>;
inline constexpr FFrameProc PROC_B = TestProc<'B'>;
inline constexpr FFrameProc PROC_C = TestProc<'C'>;
inline constexpr FFrameProc PROC_P = TestProc<'P'>;   // popups
inline constexpr FFrameProc PROC_T = TestProc<'T'>;   // the tip

class FrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log since the last call, then cleared.
    std::vector<std::string> TakeLog();
    // Runs in place of the default answer (0) when `proc` receives `msgId`.
    void On(FFrameProc proc, uint32_t msgId, FTestAction action);
    // Hands `note` each notification of the extended range (FRAME_NOTIFY_EX and up) that a child
    // sends a `proc` frame; the parent answers 0.
    void OnChildNote(FFrameProc proc, std::function<void(const FrameNotify&)> note);
    // `proc` answers message 4 with `base` as the class below it.
    void SetBase(FFrameProc proc, FFrameProc base);
    // Ends the test's property block as the event context's end does, frames and all.
    void EndPropertyBlock();
    FrameId Make(FrameId parent, FFrameProc proc, uint32_t code = 0, uint32_t styles = 0,
                 const char16_t* name = nullptr);
    // Delivers any message as the frame system itself does (FrameMsgSend and FrameMsgBroadcast
    // take only control messages, 70 and up).
    static uint32_t Send(FrameId frame, uint32_t msgId, void* payload, void* out = nullptr);
    static void Broadcast(uint32_t msgId, void* payload, void* out = nullptr);

    // The log lines of one frame, taken out of the log (other frames' lines stay): its message
    // ids in order, or the notification ids it heard (messages 46 and 47).
    std::vector<uint32_t> TakeMessages(FrameId frame);
    std::vector<uint32_t> TakeNotifications(FrameId frame);

    // Input as the event context hands it to the frame system's handlers. Positions are frame
    // units from the screen's bottom-left corner (as FrameGetFrameRect reports them), modifiers
    // MODIFIER_* bits, keys the KEY_* tokens of engine/event/Event.h (letters and digits their
    // upper-case characters).
    // The fixture keeps the held buttons, so each mouse event carries the mask a real one would.
    // Hit tests use laid-out rectangles: after placing frames call FrameLayoutUpdate (a render
    // lays out only once the window is usable).
    static void KeyDown(uint32_t key, uint32_t modifiers = 0, uint32_t repeat = 0);
    static void KeyUp(uint32_t key, uint32_t modifiers = 0);
    static void KeyPress(uint32_t key, uint32_t modifiers = 0);   // down, then up
    // A typed character; it reaches a focus only while that focus holds the key that made it.
    static void Type(char16_t ch, uint32_t modifiers = 0, uint32_t repeat = 0);
    void MouseMove(Vector2 at, uint32_t modifiers = 0);
    void MouseDown(Vector2 at, uint32_t button = 0, uint32_t modifiers = 0,
                   bool doubleClick = false);
    void MouseUp(Vector2 at, uint32_t button = 0, uint32_t modifiers = 0);
    void Click(Vector2 at, uint32_t button = 0, uint32_t modifiers = 0);   // move, down, up
    void Wheel(Vector2 at, int32_t delta, uint32_t modifiers = 0);

    // The frame loop: a tick of ms on the test's clock (the frame time is smoothed from it), a
    // render (timers, and once the window is usable layout, content and drawing), or both.
    static void Tick(uint32_t ms = 16);
    static void Render();
    static void Step(uint32_t ms = 16) {
        Tick(ms);
        Render();
    }

    // What the test noted in m_noteLines (a parent's notifications, say) since the last call, then
    // cleared.
    std::vector<std::string> Notes() { return std::exchange(m_noteLines, {}); }

    // The property block's creation flags: interactive, as the renderer's fonts need.
    uint32_t m_propFlags = PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS;
    std::vector<std::string> m_noteLines;

private:
    EventMouse MouseEvent(Vector2 at, uint32_t button, uint32_t modifiers) const;

    PropContext* m_props = nullptr;
    uint32_t m_buttons = 0;   // held mouse buttons
};
