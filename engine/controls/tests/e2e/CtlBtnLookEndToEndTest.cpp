// The button's default look drawn by the render cycle on the software device and read back: each
// state's colour reaches the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"

namespace {

// Sets up three buttons in a row along the top of the screen, puts one each into the plain, hover
// and checked state, renders a frame and samples the pixel at each button's centre. The states
// must be set before Render, since the pixels are read back once.
constexpr Coord2u kCapture = {160, 40};
constexpr uint32_t kClear = 0xFF204060;

class CtlBtnLookEndToEndTest : public FrameSoftTest {};

TEST_F(CtlBtnLookEndToEndTest, TheLookShowsTheColourOfTheButtonsState) {
    enum : uint32_t { PLAIN, HOVER, CHECKED };
    struct Case {
        uint32_t state;
        uint32_t look;
        FrameId button = 0;
    } cases[] = {{PLAIN, 0x404040}, {HOVER, 0x808080}, {CHECKED, 0x8080FF}};
    float x = 8;
    for (Case& c : cases) {
        c.button = Make(FRAME_ID_ROOT, CtlBtnProc, uint32_t(c.state + 1));
        const Vector2 pos = {x, float(kScreenH) - 32}, size = {40, 24};
        FrameSetRect(c.button, &pos, &size);
        x += 48;
        if (c.state == HOVER) {
            FrameSetState(FrameGet(c.button), FRAME_STATE_MOUSE_OVER, 0, 0);
            Send(c.button, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
        }
        if (c.state == CHECKED)
            CtlMsgSet71(c.button, 1u);
    }

    std::vector<uint32_t> pixels = Render(Make(FRAME_ID_ROOT, PROC_A, 999), kCapture, kClear);
    for (const Case& c : cases) {
        RectF rect = FrameGetFrameRect(c.button);
        const uint32_t px = uint32_t((rect.x0 + rect.x1) / 2);
        // Frame y runs upwards but pixel rows run downwards, hence the flip: a button from
        // kScreenH - 32 with height 24 has its centre at kScreenH - 20, which is row 20 of the 40
        // captured.
        const uint32_t py = uint32_t(float(kScreenH) - (rect.y0 + rect.y1) / 2);
        EXPECT_EQ(pixels[py * kCapture.x + px] & 0xFFFFFF, c.look) << "state " << c.state;
    }
    // The corner lies outside the buttons, so it must still hold the clear colour.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, kClear & 0xFFFFFF);
}

}   // namespace
