#include "qv/alert/Alert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/OsWindow.h"
#include "base/services/Url.h"
#include "base/services/tests/support/UrlShellDouble.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Window.h"
#include "qv/alert/AlertWindow.h"
#include "qv/const/ConstTxtEmb.h"

namespace {

// The alert box runs its own loop; the test script runs from its idle calls, one step each.
std::vector<std::function<void(AlertWindow*)>> s_alertScript;

void AlertTestIdle(AlertWindow* window, uint32_t idleCount) {
    if (idleCount < s_alertScript.size())
        s_alertScript[idleCount](window);
    else
        OsWindowDestroy(window);   // a script that did not finish the box must not hang the test
    // The loop waits for a message after each idle call; one harmless message brings the next.
    if (OsWindowGetHandle(window))
        Win32PostMessage(OsWindowGetHandle(window), WM_NULL, 0, 0);
}

OsInputEvent Key(uint32_t type, uint32_t key) {
    return {type, 0, 0, key, 0, 0};
}

OsInputEvent Mouse(uint32_t type, int32_t x, int32_t y) {
    return {type, x, y, 0, 0, 0};
}

void Press(AlertWindow* w, uint32_t key) {
    w->Input(Key(OS_INPUT_KEY_DOWN, key));
}

// The id of the focused control (the link is 1).
uint32_t FocusId(AlertWindow* w) {
    AlertCtl* focus = AlertWindowFindByFlags(w, ALERT_CTL_FOCUS);
    return focus ? focus->m_id : 0xFFFFFFFF;
}

class AlertBox : public testing::Test {
protected:
    void SetUp() override {
        Win32WindowSetHeadless(true);
        Win32KeyboardReset();
        UrlShellDoubleInstall();
        AlertSetIdleHook(AlertTestIdle);
        s_alertScript.clear();
    }
    void TearDown() override {
        AlertSetIdleHook(nullptr);
        UrlShellDoubleRemove();
        Win32KeyboardReset();
    }
};

TEST_F(AlertBox, EnterAtOnceConfirmsTheFocusedButton) {
    auto enter = [](AlertWindow* w) {
        Press(w, 20);
        w->Input(Key(OS_INPUT_KEY_UP, 20));
    };
    s_alertScript = {enter};
    AlertShow("Something failed.", URL_ID_WIKI);
    s_alertScript = {enter};
    EXPECT_EQ(AlertAskYesNo("First", "Second", URL_ID_WIKI), 1u);
    s_alertScript = {[](AlertWindow* w) {   // Space with the focus moved to "No"
        Press(w, 22);
        Press(w, 21);
        w->Input(Key(OS_INPUT_KEY_UP, 21));
    }};
    EXPECT_EQ(AlertAskYesNo("First", "Second", URL_ID_WIKI), 0u);
    EXPECT_TRUE(UrlShellDoubleOpened().empty());
}

TEST_F(AlertBox, TabWrapsFromNoToTheLinkAndBackToYes) {
    std::vector<uint32_t> seen;
    static std::vector<uint32_t>* s_seen;
    s_seen = &seen;
    s_alertScript = {[](AlertWindow* w) {
        s_seen->push_back(FocusId(w));   // "Yes" (2) first
        for (uint32_t key : {22u, 22u, 22u}) {
            Press(w, key);
            s_seen->push_back(FocusId(w));
        }
        Win32KeyboardSetAsyncKey(VK_SHIFT, true);
        Press(w, 22);   // Shift+Tab
        s_seen->push_back(FocusId(w));
        Win32KeyboardSetAsyncKey(VK_SHIFT, false);
        for (uint32_t key : {31u, 29u, 28u, 30u}) {   // Up and Left back, Down and Right on
            Press(w, key);
            s_seen->push_back(FocusId(w));
        }
        // The default look follows an activatable focus; Enter then presses the link.
        EXPECT_TRUE(AlertWindowFindByFlags(w, ALERT_CTL_FOCUS | ALERT_CTL_DEFAULT_LOOK));
        OsWindowDestroy(w);
    }};
    EXPECT_EQ(AlertAskYesNo("First", "Second", URL_ID_WIKI), 0u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 3, 1, 2, 1, 3, 2, 3, 1}));
}

TEST_F(AlertBox, PressAndReleaseMustMeetOnTheSameButton) {
    s_alertScript = {[](AlertWindow* w) {
                         w->Input(Mouse(OS_INPUT_BUTTON_DOWN, 250, 178));   // on "Yes"
                         EXPECT_EQ(AlertWindowFindByFlags(w, ALERT_CTL_PRESSED)->m_id, 2u);
                         Press(w, 22);   // focus moves are held while a control is pressed
                         EXPECT_EQ(FocusId(w), 2u);
                         w->Input(Mouse(OS_INPUT_BUTTON_UP, 340, 178));   // over "No"
                         EXPECT_FALSE(AlertWindowFindByFlags(w, ALERT_CTL_PRESSED));
                     },
                     [](AlertWindow* w) {
                         w->Input(Mouse(OS_INPUT_BUTTON_DOWN, 340, 178));
                         w->Input(Mouse(OS_INPUT_BUTTON_UP, 341, 179));
                     }};
    EXPECT_EQ(AlertAskYesNo("First", "Second", URL_ID_WIKI), 0u);
    EXPECT_EQ(UrlShellDoubleOpened().size(), 0u);
}

TEST_F(AlertBox, HoveringTheLinkFocusesItAndClickingOpensThePage) {
    s_alertScript = {[](AlertWindow* w) {
                         w->Input(Mouse(OS_INPUT_MOUSE_MOVE, 20, 135));
                         EXPECT_TRUE(Win32WindowHasTimer(OsWindowGetHandle(w), 1));
                         EXPECT_EQ(FocusId(w), 2u);
                         w->Input(Key(OS_INPUT_TIMER, 0));   // 500 ms later
                         EXPECT_EQ(FocusId(w), 1u);
                         w->Input(Mouse(OS_INPUT_BUTTON_DOWN, 20, 135));
                         EXPECT_FALSE(Win32WindowHasTimer(OsWindowGetHandle(w), 1));
                         w->Input(Mouse(OS_INPUT_BUTTON_UP, 20, 135));
                     },
                     [](AlertWindow* w) {
                         // Still open; moving off every hover control stops the timer.
                         w->Input(Mouse(OS_INPUT_MOUSE_MOVE, 100, 50));
                         EXPECT_FALSE(AlertWindowFindByFlags(w, ALERT_CTL_HOVERED));
                         w->Input(Mouse(OS_INPUT_MOUSE_MOVE, 300, 178));   // "OK"
                         w->Input(Key(OS_INPUT_TIMER, 0));
                         Press(w, 20);
                         w->Input(Key(OS_INPUT_KEY_UP, 20));
                     }};
    AlertShow("Something failed.", URL_ID_WIKI);
    char address[260];
    UrlGet(URL_ID_WIKI, sizeof(address), address);
    EXPECT_EQ(UrlShellDoubleOpened(), std::vector<std::string>{address});
}

// The same through the window's own messages: the hover timer runs on the program's clock.
TEST_F(AlertBox, WindowMessagesReachTheControls) {
    static uint64_t s_nowMs = 5000000;
    Win32ClockSetManual(&s_nowMs);
    s_alertScript = {
        [](AlertWindow* w) {
            Win32WindowInject(OsWindowGetHandle(w), WM_MOUSEMOVE, 0, Win32MakeLong(20, 135));
        },
        [](AlertWindow* w) {
            EXPECT_EQ(AlertWindowFindByFlags(w, ALERT_CTL_HOVERED)->m_id, 1u);
            s_nowMs += 500;
        },
        [](AlertWindow*) {},
        [](AlertWindow* w) {
            EXPECT_EQ(FocusId(w), 1u);
            Win32WindowInject(OsWindowGetHandle(w), WM_LBUTTONDOWN, 1, Win32MakeLong(20, 135));
            Win32WindowInject(OsWindowGetHandle(w), WM_LBUTTONUP, 0, Win32MakeLong(20, 135));
        },
        [](AlertWindow* w) {
            EXPECT_EQ(UrlShellDoubleOpened().size(), 1u);
            Win32WindowInject(OsWindowGetHandle(w), WM_LBUTTONDOWN, 1, Win32MakeLong(300, 178));
            Win32WindowInject(OsWindowGetHandle(w), WM_LBUTTONUP, 0, Win32MakeLong(300, 178));
        }};
    AlertShow("Something failed.", URL_ID_WIKI);
    Win32ClockSetManual(nullptr);
    EXPECT_EQ(UrlShellDoubleOpened().size(), 1u);
}

TEST_F(AlertBox, ClosingTheWindowAnswersNo) {
    s_alertScript = {
        [](AlertWindow* w) { Win32WindowInject(OsWindowGetHandle(w), WM_CLOSE, 0, 0); }};
    EXPECT_EQ(AlertAskYesNo("First", "Second", URL_ID_WIKI), 0u);
}

TEST_F(AlertBox, PaintsTheFaceTheDefaultFrameAndTheText) {
    s_alertScript = {[](AlertWindow* w) {
        OsWindowRepaint(w);
        auto rgb = [w](int32_t x, int32_t y) {
            uint8_t* p = w->PixelAt(x, y);
            return uint32_t(p[2] << 16 | p[1] << 8 | p[0]);
        };
        EXPECT_EQ(rgb(5, 5), 0xECE9D8u);
        EXPECT_EQ(rgb(262, 167), 0x000000u);   // the default button's black frame
        EXPECT_EQ(rgb(300, 168), 0xFFFFFFu);   // its light top edge: face + 64, clamped
        EXPECT_EQ(rgb(300, 188), 0xACA998u);   // its dark bottom edge: face - 64
        uint32_t inked = 0;
        for (int32_t y = 16; y < 40; ++y) {
            for (int32_t x = 16; x < 200; ++x)
                inked += rgb(x, y) != 0xECE9D8u;
        }
        EXPECT_GT(inked, 20u);   // the message was drawn
        OsWindowDestroy(w);
    }};
    AlertShow("Something failed.", URL_ID_WIKI);
}

// The start's question about an unsupported video card, with its real texts and link: every
// text of the box, the link's address included, lies within the box.
TEST_F(AlertBox, TheVideoCardQuestionFitsItsLinkInTheBox) {
    UrlSetLanguage(0);
    s_alertScript = {[](AlertWindow* w) {
        OsWindowRepaint(w);
        for (AlertCtl* ctl : w->m_controls) {
            auto* link = dynamic_cast<AlertCtlLink*>(ctl);
            if (!link)
                continue;
            EXPECT_LE(link->m_rect.x1, int32_t(w->Width()));
            // No ink of the link in its rectangle's last columns: its text ends before them.
            for (int32_t y = link->m_rect.y0; y < link->m_rect.y1; ++y) {
                for (int32_t x = link->m_rect.x1 - 3; x < link->m_rect.x1; ++x) {
                    const uint8_t* p = w->PixelAt(x, y);
                    EXPECT_EQ(uint32_t(p[2] << 16 | p[1] << 8 | p[0]), 0xECE9D8u)
                        << "at " << x << ", " << y;
                }
            }
        }
        OsWindowDestroy(w);
    }};
    AlertAskYesNo(ConstTxtEmbGetString(57), ConstTxtEmbGetString(56), 2);
}

// The video-card question's link with the focus (hovered, or reached by Tab): its dotted outline
// goes round the address, never over its ink, so the address reads whole.
TEST_F(AlertBox, TheLinksFocusOutlineGoesRoundItsText) {
    UrlSetLanguage(0);
    s_alertScript = {[](AlertWindow* w) {
        AlertCtlLink* link = nullptr;
        for (AlertCtl* ctl : w->m_controls)
            if (auto* each = dynamic_cast<AlertCtlLink*>(ctl))
                link = each;
        ASSERT_TRUE(link);
        if (AlertCtl* focus = AlertWindowFindByFlags(w, ALERT_CTL_FOCUS))
            focus->m_flags &= ~ALERT_CTL_FOCUS;
        auto rgb = [w](int32_t x, int32_t y) {
            const uint8_t* p = w->PixelAt(x, y);
            return uint32_t(p[2] << 16 | p[1] << 8 | p[0]);
        };
        // The link's rows and a margin above them; the next label starts at its bottom.
        const int32_t x0 = link->m_rect.x0 - 4, y0 = link->m_rect.y0 - 4;
        const int32_t x1 = int32_t(w->Width()), y1 = link->m_rect.y1;
        OsWindowRepaint(w);
        std::vector<uint32_t> plain;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                plain.push_back(rgb(x, y));
        link->m_flags |= ALERT_CTL_FOCUS;
        OsWindowRepaint(w);
        int32_t ink[4] = {x1, y1, x0 - 1, y0 - 1}, dots[4] = {x1, y1, x0 - 1, y0 - 1};
        auto grow = [](int32_t* box, int32_t x, int32_t y) {
            box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
        };
        size_t i = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x, ++i) {
                if (plain[i] != 0xECE9D8u)
                    grow(ink, x, y);
                if (rgb(x, y) != plain[i]) {
                    grow(dots, x, y);
                    EXPECT_EQ(plain[i], 0xECE9D8u) << "a dot on the address at " << x << ", " << y;
                }
            }
        }
        ASSERT_LE(ink[0], ink[2]);
        ASSERT_LE(dots[0], dots[2]);
        EXPECT_LT(dots[0], ink[0]);
        EXPECT_LT(dots[1], ink[1]);
        EXPECT_GT(dots[2], ink[2]);
        EXPECT_GT(dots[3], ink[3]);
        OsWindowDestroy(w);
    }};
    AlertAskYesNo(ConstTxtEmbGetString(57), ConstTxtEmbGetString(56), 2);
}

// A window with no controls, painted into a buffer of the test's own.
class CBareWindow : public AlertWindow {
public:
    CBareWindow() : AlertWindow("t", 8, 8, false) {}
};

TEST(AlertDraw, BlendsFramesAndDotsWithinTheRectangle) {
    Win32WindowSetHeadless(true);
    CBareWindow w;
    uint8_t bits[8 * 8 * 3];
    memset(bits, 100, sizeof(bits));
    w.Paint(bits, 8);
    AlertDrawFill(w, 0x80FF0000, {-2, -2, 1, 1});   // clipped to (0, 0)
    EXPECT_EQ(bits[2], (255 * 128 + 100 * 127 + 128) / 255);
    EXPECT_EQ(bits[0], (100 * 127 + 128) / 255);
    EXPECT_EQ(bits[3 + 2], 100);

    memset(bits, 0, sizeof(bits));
    AlertDrawFrame(w, 0xFFFFFFFF, {0, 0, 8, 8}, 2);
    std::string rows;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            rows += w.PixelAt(x, y)[0] ? '#' : '.';
        rows += '/';
    }
    EXPECT_EQ(rows, "########/########/##....##/##....##/##....##/##....##/########/########/");

    memset(bits, 0, sizeof(bits));
    AlertDrawDotted(w, 0xFFFFFFFF, {1, 1, 5, 4});
    rows.clear();
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x)
            rows += w.PixelAt(x, y)[0] ? '#' : '.';
        rows += '/';
    }
    EXPECT_EQ(rows, "....../..#.#./.#..../..#.#./....../");
}

TEST(AlertCtl, SetFlagsReplacesOnlyTheMaskedBits) {
    AlertCtlLabel label({0, 0, 1, 1}, "x", 0, 0);
    label.m_flags = 0xF0;
    EXPECT_EQ(AlertCtlSetFlags(&label, 0x1C, 0x0F), 0x0Cu);
    EXPECT_EQ(label.m_flags, 0xFCu);
}

}   // namespace

// Without a display and without anybody answering it, the box takes its default button once and
// writes its text, from the box's code page into UTF-8, on standard error.
TEST(AlertBoxHeadless, TakesTheDefaultButtonOnce) {
    Win32WindowSetHeadless(true);
    AlertSetIdleHook(nullptr);
    uint32_t windows = Win32WindowCount();
    EXPECT_EQ(AlertAskYesNo("Go on?", "There is no way back.", URL_ID_WIKI), 1u);
    testing::internal::CaptureStderr();
    AlertShow("The card\x92s driver failed.", URL_ID_WIKI);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("The card\u2019s driver failed.\n"),
              std::string::npos);
    EXPECT_EQ(Win32WindowCount(), windows);
}

// A script answers in place of the player: no window opens, the question takes its answer and
// the one-button box only reports what it showed.
TEST(AlertBoxScript, AnswersWithoutAWindow) {
    static std::vector<std::string> s_shown;
    static uint32_t s_answer;
    s_shown.clear();
    AlertSetScript([](const char* first, const char* second, uint32_t urlId) {
        s_shown.push_back(std::string(first) + "|" + (second ? second : "-") + "|" +
                          std::to_string(urlId));
        return s_answer;
    });
    uint32_t windows = Win32WindowCount();
    for (uint32_t answer : {0u, 1u, 7u}) {
        s_answer = answer;
        EXPECT_EQ(AlertAskYesNo("Go on?", "Sure?", 2), answer ? 1u : 0u);
    }
    AlertShow("Failed.", 6);
    AlertSetScript(nullptr);
    EXPECT_EQ(Win32WindowCount(), windows);
    EXPECT_EQ(s_shown, (std::vector<std::string>{"Go on?|Sure?|2", "Go on?|Sure?|2",
                                                 "Go on?|Sure?|2", "Failed.|-|6"}));
}
