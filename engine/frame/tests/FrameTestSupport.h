// engine/frame/tests/FrameTestSupport.h: a frame context made in the test's own property block,
// and recording procs. Each proc logs its deliveries as text ("B 9 f2", "A 47 f3 n2", "T 2 f4 v1")
// and then runs the action set for (proc, message), if any.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"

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

    // The property block's creation flags: interactive, as the renderer's fonts need.
    uint32_t m_propFlags = PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS;

private:
    PropContext* m_props = nullptr;
};
