/*
 * Shows a modal box that is painted entirely into its own bitmap. Win32DialogRun keeps a
 * CWin32Dialog in its stack frame, lets Win32DialogLayout wrap the text and fix all rectangles,
 * and only then creates the bitmap and the window, since both need the final size. The window
 * receives the dialog's address as its create parameter, and Win32DialogProc finds it again
 * through the window's user data. Input messages change only the state and ask for a repaint, and
 * Win32DialogPaint redraws everything from that state. A choice sets done, which the message loop
 * in Win32DialogRun tests before it releases window, bitmap and font.
 */
#include "platform/win32/Win32Dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/Win32Font.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowInt.h"

namespace {

constexpr char16_t WIN32_DIALOG_CLASS[] = u"Win32StandInDialog";
constexpr int32_t WIN32_DIALOG_MARGIN = 16;
constexpr int32_t WIN32_DIALOG_GAP = 8;
constexpr int32_t WIN32_DIALOG_BUTTON_MIN = 80;
// Content width in pixels that an edit field asks for; the layout lowers it when the screen leaves
// less room.
constexpr int32_t WIN32_DIALOG_EDIT_MIN = 420;
constexpr int32_t WIN32_DIALOG_TEXT_MAX = 640;
// The lowest byte of a colour is the first byte of a pixel in the surface; see Win32DialogFill.
constexpr uint32_t WIN32_DIALOG_TEXT = 0x000000;
constexpr uint32_t WIN32_DIALOG_EDGE = 0x7A7A7A;
constexpr uint32_t WIN32_DIALOG_FOCUS = 0x2A5DB0;
constexpr uint32_t WIN32_DIALOG_WHITE = 0xFFFFFF;

// State of one open box. The spec belongs to the caller and is edited in place; Win32DialogRun
// creates and frees the font and the surface.
struct CWin32Dialog {
    Win32DialogSpec* spec = nullptr;
    Win32Font* font = nullptr;
    Win32FontMetrics metrics = {};
    Win32Dib* dib = nullptr;
    int32_t width = 0, height = 0;
    // The wrapped text, one entry for each painted row.
    std::vector<std::u16string> lines;
    Win32Rect edit = {};
    // In the order of spec->buttons and spec->ids, so one index serves all three.
    std::vector<Win32Rect> buttons;
    uint32_t focus = 0;
    // Index of the button the mouse went down on, or -1, which matches no button.
    int32_t pressed = -1;
    bool done = false;
    int32_t result = 0;
};

// Lines of at most maxWidth pixels: '\n' ends a line, a longer one breaks at its last blank that
// fits (a word longer than the line is cut where it must).
std::vector<std::u16string> Win32DialogWrap(Win32Font* font, const std::u16string& text,
                                            int32_t maxWidth) {
    std::vector<std::u16string> lines;
    size_t begin = 0;
    // The <= lets an empty remainder count as a line: an empty text gives one empty line, and
    // "a\n" gives "a" and an empty one.
    while (begin <= text.size()) {
        size_t end = text.find(u'\n', begin);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string rest = text.substr(begin, end - begin);
        while (Win32FontTextWidth(font, rest.data(), uint32_t(rest.size())) > maxWidth) {
            size_t fit = rest.size();
            // Stops at 1, so each pass takes at least one character off and the loop ends even
            // when a single character is wider than the line.
            while (fit > 1 && Win32FontTextWidth(font, rest.data(), uint32_t(fit)) > maxWidth)
                --fit;
            // The search includes the character at fit itself: with "hello world" and room for 5
            // characters, the blank at index 5 is found and "hello" stays whole. A blank at index
            // 0 is not used, as it would give an empty line.
            size_t blank = rest.rfind(u' ', fit);
            size_t cut = blank != std::u16string::npos && blank > 0 ? blank : fit;
            lines.push_back(rest.substr(0, cut));
            // Drops the one blank the line was broken at, so that the next line does not start
            // with it.
            rest = rest.substr(cut < rest.size() && rest[cut] == u' ' ? cut + 1 : cut);
        }
        lines.push_back(rest);
        begin = end + 1;
    }
    return lines;
}

// Fills a rectangle whose right and bottom edges are exclusive, clipped to the surface so that
// callers may pass coordinates outside it.
void Win32DialogFill(CWin32Dialog& dlg, const Win32Rect& rect, uint32_t colour) {
    uint8_t* bits = Win32DibGetBits(dlg.dib);
    int32_t x0 = std::max(rect.left, 0), x1 = std::min(rect.right, dlg.width);
    int32_t y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, dlg.height);
    for (int32_t y = y0; y < y1; ++y) {
        // Three bytes per pixel and no padding between rows. This relies on the layout's width
        // being a multiple of 4: a width of 200 gives rows of 600 bytes, already 4-byte aligned.
        uint8_t* row = bits + size_t(y) * size_t(dlg.width) * 3;
        for (int32_t x = x0; x < x1; ++x) {
            row[x * 3] = uint8_t(colour);
            row[x * 3 + 1] = uint8_t(colour >> 8);
            row[x * 3 + 2] = uint8_t(colour >> 16);
        }
    }
}

// The border lies inside the rectangle, so a thicker one does not change the space the button
// takes.
void Win32DialogFrame(CWin32Dialog& dlg, const Win32Rect& r, uint32_t colour, int32_t thick) {
    Win32DialogFill(dlg, {r.left, r.top, r.right, r.top + thick}, colour);
    Win32DialogFill(dlg, {r.left, r.bottom - thick, r.right, r.bottom}, colour);
    Win32DialogFill(dlg, {r.left, r.top, r.left + thick, r.bottom}, colour);
    Win32DialogFill(dlg, {r.right - thick, r.top, r.right, r.bottom}, colour);
}

void Win32DialogText(CWin32Dialog& dlg, int32_t x, int32_t top, const std::u16string& text,
                     const Win32Rect& clip) {
    // The font draws from the baseline, so the ascent is added to the top of the row.
    Win32FontDrawText(dlg.font, Win32DibGetBits(dlg.dib), uint32_t(dlg.width), uint32_t(dlg.height),
                      x, top + dlg.metrics.ascent, WIN32_DIALOG_TEXT, clip, text.data(),
                      uint32_t(text.size()));
}

void Win32DialogPaint(Win32Hwnd window, CWin32Dialog& dlg) {
    if (!Win32BeginPaint(window))
        return;
    const Win32DialogSpec& spec = *dlg.spec;
    Win32Rect all = {0, 0, dlg.width, dlg.height};
    // The whole face is refilled each time, which removes the previous caret, text and focus
    // border.
    Win32DialogFill(dlg, all, Win32GetButtonFaceColour());
    int32_t top = WIN32_DIALOG_MARGIN;
    for (const std::u16string& line : dlg.lines) {
        Win32DialogText(dlg, WIN32_DIALOG_MARGIN, top, line, all);
        top += dlg.metrics.height;
    }
    if (spec.edit) {
        Win32DialogFill(dlg, dlg.edit, WIN32_DIALOG_WHITE);
        Win32DialogFrame(dlg, dlg.edit, WIN32_DIALOG_EDGE, 1);
        Win32Rect inner = {dlg.edit.left + 4, dlg.edit.top, dlg.edit.right - 4, dlg.edit.bottom};
        // The end of a long path stays in view, with the caret after it.
        int32_t textWidth =
            Win32FontTextWidth(dlg.font, spec.editText.data(), uint32_t(spec.editText.size()));
        // Short text starts at the left edge. With inner from 20 to 432, a text of 500 pixels
        // starts at -70 and ends at 430, its beginning clipped away, and the caret lands on 431.
        int32_t x = std::min(inner.left, inner.right - 2 - textWidth);
        Win32DialogText(dlg, x, dlg.edit.top + 4, spec.editText, inner);
        int32_t caret = std::min(x + textWidth + 1, inner.right - 1);
        Win32DialogFill(dlg, {caret, dlg.edit.top + 4, caret + 1, dlg.edit.bottom - 4},
                        WIN32_DIALOG_TEXT);
    }
    // Painted after the text, so the buttons cover any lines that reach into their row when the
    // height was cut to the screen.
    for (size_t i = 0; i < dlg.buttons.size(); ++i) {
        const Win32Rect& r = dlg.buttons[i];
        bool focused = i == dlg.focus;
        Win32DialogFill(dlg, r, dlg.pressed == int32_t(i) ? 0xD0D0D0 : 0xF4F4F4);
        Win32DialogFrame(dlg, r, focused ? WIN32_DIALOG_FOCUS : WIN32_DIALOG_EDGE, focused ? 2 : 1);
        const std::u16string& label = spec.buttons[i];
        int32_t labelWidth = Win32FontTextWidth(dlg.font, label.data(), uint32_t(label.size()));
        Win32DialogText(dlg, (r.left + r.right - labelWidth) / 2,
                        (r.top + r.bottom - dlg.metrics.height) / 2, label, r);
    }
    Win32PresentDib(window, dlg.dib);
    Win32EndPaint(window);
}

// Only records the choice. The window and the dialog stay valid for the rest of the message
// handler; Win32DialogRun tears them down.
void Win32DialogChoose(CWin32Dialog& dlg, int32_t id) {
    dlg.result = id;
    dlg.done = true;
}

int32_t Win32DialogHit(const CWin32Dialog& dlg, intptr_t lParam) {
    // The coordinates are signed 16-bit halves: 0xFFFF is -1, a point left of or above the client
    // area, not 65535.
    int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
    for (size_t i = 0; i < dlg.buttons.size(); ++i) {
        const Win32Rect& r = dlg.buttons[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return int32_t(i);
    }
    return -1;
}

intptr_t Win32DialogProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_CREATE) {
        // The create parameter is the address of the CWin32Dialog in Win32DialogRun's stack frame.
        const auto* create = reinterpret_cast<const Win32CreateStruct*>(lParam);
        Win32SetWindowUserData(window, create->createParam);
        return 0;
    }
    // Null before WM_CREATE has stored it and again once Win32DialogRun has cleared it; such
    // messages get the default handling.
    auto* dlg = reinterpret_cast<CWin32Dialog*>(Win32GetWindowUserData(window));
    if (!dlg)
        return Win32DefWindowProc(window, message, wParam, lParam);
    Win32DialogSpec& spec = *dlg->spec;
    // Not zero, since Win32DialogRun refuses a spec without buttons; the focus steps below divide
    // by it.
    auto count = uint32_t(dlg->buttons.size());
    switch (message) {
        case WM_PAINT:
            Win32DialogPaint(window, *dlg);
            return 0;
        case WM_CLOSE:
            // Handled here rather than by default, so that Win32DialogRun destroys the window
            // itself after its loop.
            Win32DialogChoose(*dlg, spec.cancelId);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                Win32DialogChoose(*dlg, spec.ids[dlg->focus]);
            } else if (wParam == VK_ESCAPE) {
                Win32DialogChoose(*dlg, spec.cancelId);
            } else if (wParam == VK_TAB || wParam == VK_RIGHT) {
                dlg->focus = (dlg->focus + 1) % count;
            } else if (wParam == VK_LEFT) {
                // Adding count first keeps the unsigned value from wrapping: from 0 of 3 buttons
                // this gives 2, while 0 - 1 would wrap to 4294967295, whose remainder is 0.
                dlg->focus = (dlg->focus + count - 1) % count;
            } else if (wParam == VK_BACK && spec.edit && !spec.editText.empty()) {
                spec.editText.pop_back();
            }
            Win32InvalidateWindow(window);
            return 0;
        case WM_CHAR:
            // Control codes such as 8, 9, 13 and 27 are no text; their keys are dealt with in
            // WM_KEYDOWN. The upper bound keeps the value within one char16_t.
            if (spec.edit && wParam >= 0x20 && wParam != 0x7F && wParam <= 0xFFFF)
                spec.editText += char16_t(wParam);
            Win32InvalidateWindow(window);
            return 0;
        case WM_LBUTTONDOWN:
            dlg->pressed = Win32DialogHit(*dlg, lParam);
            if (dlg->pressed >= 0)
                dlg->focus = uint32_t(dlg->pressed);
            Win32InvalidateWindow(window);
            return 0;
        case WM_LBUTTONUP: {
            int32_t hit = Win32DialogHit(*dlg, lParam);
            // A button is chosen only when press and release hit the same one, so dragging off it
            // cancels. The test for hit >= 0 is needed because two misses are equal too, both
            // being -1.
            if (hit >= 0 && hit == dlg->pressed)
                Win32DialogChoose(*dlg, spec.ids[uint32_t(hit)]);
            dlg->pressed = -1;
            Win32InvalidateWindow(window);
            return 0;
        }
        default:
            return Win32DefWindowProc(window, message, wParam, lParam);
    }
}

// Sizes the dialog to its text and buttons, within the screen.
void Win32DialogLayout(CWin32Dialog& dlg, int32_t screenWidth, int32_t screenHeight) {
    const Win32DialogSpec& spec = *dlg.spec;
    int32_t maxText = std::min(WIN32_DIALOG_TEXT_MAX, screenWidth - 2 * WIN32_DIALOG_MARGIN);
    // The floor of 64 pixels keeps the wrap width positive on a very narrow screen.
    dlg.lines = Win32DialogWrap(dlg.font, spec.text, std::max(maxText, 64));
    int32_t contentWidth = spec.edit ? std::min(WIN32_DIALOG_EDIT_MIN, maxText) : 0;
    for (const std::u16string& line : dlg.lines)
        contentWidth = std::max(contentWidth,
                                Win32FontTextWidth(dlg.font, line.data(), uint32_t(line.size())));
    int32_t buttonHeight = dlg.metrics.height + 12;
    std::vector<int32_t> widths;
    int32_t rowWidth = 0;
    for (const std::u16string& label : spec.buttons) {
        int32_t w =
            std::max(WIN32_DIALOG_BUTTON_MIN,
                     Win32FontTextWidth(dlg.font, label.data(), uint32_t(label.size())) + 24);
        widths.push_back(w);
        // The gap is added only from the second button on: two buttons of 80 make a row of 80 + 8
        // + 80 = 168.
        rowWidth += w + (rowWidth ? WIN32_DIALOG_GAP : 0);
    }
    // The row of buttons can widen the box beyond its text. A content width of 168 gives 168 + 32
    // + 3 = 203, rounded down to 200.
    contentWidth = std::max(contentWidth, rowWidth);
    // Rows of the surface stay 4-byte aligned with a width that is a multiple of 4.
    dlg.width = std::min((contentWidth + 2 * WIN32_DIALOG_MARGIN + 3) & ~3, screenWidth & ~3);
    int32_t top = WIN32_DIALOG_MARGIN + int32_t(dlg.lines.size()) * dlg.metrics.height;
    if (spec.edit) {
        top += WIN32_DIALOG_GAP;
        // The 8 extra pixels are the 4 above and 4 below the text that Win32DialogPaint leaves.
        dlg.edit = {WIN32_DIALOG_MARGIN, top, dlg.width - WIN32_DIALOG_MARGIN,
                    top + dlg.metrics.height + 8};
        top = dlg.edit.bottom;
    }
    top += 2 * WIN32_DIALOG_GAP;
    dlg.height = std::min(top + buttonHeight + WIN32_DIALOG_MARGIN, screenHeight);
    // The buttons keep their place at the bottom right even when the text had to be cut.
    int32_t buttonTop = dlg.height - WIN32_DIALOG_MARGIN - buttonHeight;
    // Aligns the row to the right margin; the buttons then follow from left to right.
    int32_t x = dlg.width - WIN32_DIALOG_MARGIN - rowWidth;
    for (int32_t w : widths) {
        dlg.buttons.push_back({x, buttonTop, x + w, buttonTop + buttonHeight});
        x += w + WIN32_DIALOG_GAP;
    }
}

}   // namespace

// Blocks until the box ends. Text typed into the field goes straight into spec->editText, so it
// stays changed after a cancel as well.
int32_t Win32DialogRun(Win32DialogSpec* spec) {
    // The display belongs to the thread that opened it: a box of another thread (the disk-full
    // box of a worker) is left to the display's own message box.
    if (Win32WindowIsHeadless() || Win32SdlIsOtherThread() || spec->buttons.empty() ||
        spec->buttons.size() != spec->ids.size())
        return -1;
    CWin32Dialog dlg;
    dlg.spec = spec;
    dlg.font = Win32FontCreate(-15, false, false);
    if (!dlg.font)
        return -1;
    // Needed before the layout, which derives row, field and button heights from it.
    Win32FontGetMetrics(dlg.font, &dlg.metrics);
    int32_t screenWidth = 0, screenHeight = 0;
    Win32GetScreenSize(&screenWidth, &screenHeight);
    Win32DialogLayout(dlg, screenWidth, screenHeight);
    // An index past the end selects the last button: 5 with two buttons becomes 1.
    dlg.focus = std::min<uint32_t>(spec->defaultButton, uint32_t(spec->buttons.size()) - 1);
    dlg.dib = Win32CreateDib(uint32_t(dlg.width), uint32_t(dlg.height));
    (void)Win32RegisterClass(WIN32_DIALOG_CLASS, Win32DialogProc);   // once per process
    Win32Hwnd window = Win32CreateWindow(
        WIN32_DIALOG_CLASS, spec->caption.c_str(), WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
        std::max(0, (screenWidth - dlg.width) / 2), std::max(0, (screenHeight - dlg.height) / 2),
        dlg.width, dlg.height, reinterpret_cast<uintptr_t>(&dlg));
    if (!window) {
        Win32DeleteDib(dlg.dib);
        Win32FontDelete(dlg.font);
        return -1;
    }
    Win32UpdateWindow(window);
    // The loop serves every window of this thread, as a modal box does; a quit request ends
    // the box as cancelled and stays queued for the thread's own loop.
    while (!dlg.done && Win32IsWindow(window)) {
        Win32Message message;
        if (!Win32GetMessage(&message)) {
            // The exit code travels in wParam, so the quit request is queued again with the same
            // code.
            Win32PostQuitMessage(int32_t(message.wParam));
            Win32DialogChoose(dlg, spec->cancelId);
            break;
        }
        Win32TranslateMessage(message);
        Win32DispatchMessage(message);
    }
    if (!dlg.done)
        dlg.result = spec->cancelId;   // the window went away under us
    // Cleared before the window is destroyed, so that messages sent during its destruction take
    // the default path instead of reaching the dialog.
    Win32SetWindowUserData(window, 0);
    Win32DestroyWindow(window);
    // Freed only after the window is gone, as painting uses both the surface and the font.
    Win32DeleteDib(dlg.dib);
    Win32FontDelete(dlg.font);
    return dlg.result;
}
