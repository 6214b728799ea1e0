/*
 * Keeps one record per COsWindow in a per-thread table and ties it to its native window through
 * the window's user data, so that a message can find the object it belongs to. The constructor
 * fills the record and creates the window; OsWindowPump then takes messages from the thread's
 * queue, and OsWindowProc hands translated input and paint requests to the object's virtual
 * methods. Painting goes into a memory surface that is afterwards put onto the window, and text is
 * measured and drawn only while that goes on. Destroying the native window leaves the object and
 * its record in place; the object's destructor frees the surface, the fonts and the record index.
 */
#include "base/os/win32/OsWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/os/win32/OsHost.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/OsStr.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Font.h"

static const char16_t OS_WINDOW_CLASS[] = u"Tolmarch_Dialog_Class";
constexpr uintptr_t OS_WINDOW_TIMER_ID = 1;
constexpr uint32_t OS_WINDOW_FONT_STEP = 32;
constexpr uint32_t OS_WINDOW_LINE_CHARS = 1024;   // longest line drawn; the rest is cut off

struct COsFont {
    Win32Font* font;
    uint32_t height;   // absolute value of the height it was made with
};

// The surface and the fonts are released by the window object's destructor; deleting the record
// does not free them. The record itself stays in the table for reuse until the whole table is
// dropped.
struct COsWindowRecord {
    Win32Dib* dib = nullptr;   // made by the first paint
    uint8_t* bits = nullptr;
    TArray<COsFont> fonts{OS_WINDOW_FONT_STEP};
    bool painting = false;   // the memory context of the paint in progress
    COsWindow* owner = nullptr;
    uint32_t width = 0, height = 0;
    Win32Hwnd window = nullptr;
};

// Records and the free list belong to the thread whose windows they describe, like the windows
// themselves; records are reached by pointer so a procedure may create windows while another
// record is in use.
struct IOsWindows {
    TArray<COsWindowRecord*> records;
    TArray<uint32_t> freeIndexes;
    ~IOsWindows() {
        for (COsWindowRecord* record : records)
            delete record;
    }
};

// Each thread gets its own table, so a record index means something only on the thread that
// constructed the window; on another thread the same index names another record or none.
static IOsWindows& OsWindows() {
    thread_local IOsWindows t_windows;
    return t_windows;
}

static std::atomic<Win32Hwnd> s_currentWindow{nullptr};

static void OsWindowGetLanguage(uint32_t* codePageId, uint32_t* language) {
    OsHost& host = OsGetHost();
    *codePageId = host.CodePageId();
    *language = host.UserLanguage();
}

static COsWindowRecord* OsWindowRecord(uint32_t index) {
    IOsWindows& windows = OsWindows();
    ASSERT(index < windows.records.Count());
    return windows.records[index];
}

static COsWindowRecord* OsWindowRecordOf(COsWindow* window) {
    ASSERT(window);
    return OsWindowRecord(window->GetRecordIndex());
}

// The record of a window of our class; user data holds its index + 1.
static COsWindowRecord* OsWindowRecordOfHandle(Win32Hwnd window) {
    // Messages that arrive before WM_CREATE find the user data still 0, which is why the index is
    // stored plus one: record 0 stays distinct from no record. The upper check covers a table that
    // has been emptied since.
    uintptr_t data = Win32GetWindowUserData(window);
    IOsWindows& windows = OsWindows();
    if (!data || data > windows.records.Count())
        return nullptr;
    return windows.records[(uint32_t)(data - 1)];
}

// Paints with the record's own surface: button face, the owner's drawing, then onto the window.
static void OsWindowPaint(COsWindowRecord* record) {
    // The flag opens the text calls to the owner's Paint and stops OsWindowRepaint from painting
    // again from inside it.
    record->painting = true;
    if (!record->dib) {
        record->dib = Win32CreateDib(record->width, record->height);
        record->bits = Win32DibGetBits(record->dib);
    }
    if (record->bits) {
        uint32_t face = Win32GetButtonFaceColour();
        uint8_t bgr[3] = {(uint8_t)face, (uint8_t)(face >> 8), (uint8_t)(face >> 16)};
        // One run over all pixels is enough because the constructor rounds the width up to a
        // multiple of 4: a row of width * 3 bytes is then a multiple of 4 too and carries no
        // padding. Width 101 becomes 104, or 312 bytes a row.
        size_t pixels = (size_t)record->width * record->height;
        for (size_t i = 0; i < pixels; ++i)
            memcpy(record->bits + i * 3, bgr, 3);
        if (record->owner)
            record->owner->Paint(record->bits, record->width);
        Win32PresentDib(record->window, record->dib);
    }
    record->painting = false;
}

static intptr_t OsWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const Win32CreateStruct*>(lParam);
        // Creation passes the record index as createParam. The handle is stored here, before
        // Win32CreateWindow returns, so the handling of the messages that follow can already use
        // it.
        Win32SetWindowUserData(window, create->createParam + 1);
        OsWindowRecord((uint32_t)create->createParam)->window = window;
        s_currentWindow = window;
        return 0;
    }
    COsWindowRecord* record = OsWindowRecordOfHandle(window);
    if (!record)
        return Win32DefWindowProc(window, message, wParam, lParam);
    // Translated first, so the translation's own capture bookkeeping sees each button message
    // before the capture below changes (a release would otherwise read as a lost capture).
    OsInputMsg raw = {window, message, (uint32_t)wParam, (uint32_t)lParam, 0};
    OsInputEvent event = {};
    if (OsInputTranslate(raw, &event) && record->owner)
        record->owner->Input(event);
    bool handled = false;
    switch (message) {
        case WM_DESTROY:
            // With the handle cleared, the pump stops counting this window and the timer and
            // repaint calls do nothing. The current window becomes null, not the one created
            // before it.
            record->window = nullptr;
            if (s_currentWindow == window)
                s_currentWindow = nullptr;
            break;
        case WM_PAINT:
            if (Win32BeginPaint(window)) {
                OsWindowPaint(record);
                Win32EndPaint(window);
            }
            handled = true;
            break;
        case WM_ACTIVATEAPP:
            Win32SetPriorityClass(wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
            break;
        case WM_SYSCOMMAND:
            handled = (wParam & 0xFFF0) == SC_KEYMENU;   // Alt alone must not open the system menu
            break;
        case WM_LBUTTONDOWN:
            // Capture keeps mouse messages coming to this window while the button is down, so a
            // release outside its edges is still seen.
            Win32SetCapture(window);
            break;
        case WM_LBUTTONUP:
            Win32ReleaseCapture();
            break;
    }
    if (handled)
        return 0;
    return Win32DefWindowProc(window, message, wParam, lParam);
}

// Left and top of a window of the given size centred on the primary screen. A window larger
// than the screen keeps its top-left corner on it, so its caption stays reachable.
static void OsWindowCentrePos(int32_t width, int32_t height, int32_t* x, int32_t* y) {
    int32_t screenWidth, screenHeight;
    // On a screen 1920 wide, a width of 400 gives min(760, 1520) = 760; a width of 2000 gives
    // min(-40, -80) = -80, which the maximum raises to 0.
    Win32GetScreenSize(&screenWidth, &screenHeight);
    *x = std::max(std::min((screenWidth - width) / 2, screenWidth - width), 0);
    *y = std::max(std::min((screenHeight - height) / 2, screenHeight - height), 0);
}

COsWindow::COsWindow(const char* title, uint32_t width, uint32_t height, bool systemMenu) {
    IOsWindows& windows = OsWindows();
    if (windows.freeIndexes.Count()) {
        m_record = windows.freeIndexes.Pop();
    } else {
        m_record = windows.records.Count();
        windows.records.Add(new COsWindowRecord);
    }
    COsWindowRecord* record = windows.records[m_record];
    // The record must be complete before Win32CreateWindow below, since WM_CREATE and further
    // messages are handled inside that call. The derived part of the object does not exist yet
    // then, so such messages reach the empty handlers of COsWindow.
    record->owner = this;
    record->width = (width + 3) & ~3u;
    record->height = (height + 3) & ~3u;

    uint32_t style =
        WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | (systemMenu ? (uint32_t)WS_SYSMENU : 0u);
    Win32Rect outer = {0, 0, (int32_t)record->width, (int32_t)record->height};
    Win32AdjustWindowRect(&outer, style);
    int32_t outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
    int32_t x, y;
    OsWindowCentrePos(outerWidth, outerHeight, &x, &y);

    // Registered on every construction; a repeat is refused harmlessly.
    (void)Win32RegisterClass(OS_WINDOW_CLASS, OsWindowProc);
    char16_t wideTitle[256];
    OsAnsiToWide(wideTitle, title ? title : "", 256);
    Win32CreateWindow(OS_WINDOW_CLASS, wideTitle, style, x, y, outerWidth, outerHeight, m_record);
}

COsWindow::~COsWindow() {
    COsWindowRecord* record = OsWindowRecord(m_record);
    record->owner = nullptr;   // the derived part is gone: no more calls into it
    Win32DeleteDib(record->dib);
    record->dib = nullptr;
    record->bits = nullptr;
    for (COsFont& font : record->fonts)
        Win32FontDelete(font.font);
    record->fonts = TArray<COsFont>(OS_WINDOW_FONT_STEP);
    if (record->painting)   // deleted from inside its own paint
        ErrAssertFailed("!data->memDc", __FILE__, __LINE__);
    // Destroying the window enters OsWindowProc again, for WM_DESTROY among others, so the record
    // must still be in the table here; its index is freed only afterwards.
    if (record->window)
        Win32DestroyWindow(record->window);
    record->window = nullptr;
    IOsWindows& windows = OsWindows();
    windows.freeIndexes.Add(m_record);
    // Once the thread's last window object is gone the whole table is dropped and numbering starts
    // again at 0. No record pointer may be used past this point.
    if (windows.freeIndexes.Count() == windows.records.Count()) {
        for (COsWindowRecord* each : windows.records)
            delete each;
        windows.records = TArray<COsWindowRecord*>();
        windows.freeIndexes = TArray<uint32_t>();
    }
}

uint32_t OsWindowAddFont(COsWindow* window, int32_t height, bool bold, bool underline) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    // Negating in 64 bits keeps the lowest int32_t value from overflowing; -16 and 16 are both
    // stored as 16.
    uint32_t absolute = height < 0 ? (uint32_t) - (int64_t)height : (uint32_t)height;
    return record->fonts.Add({Win32FontCreate(height, bold, underline), absolute});
}

static const COsFont* OsWindowFont(COsWindowRecord* record, uint32_t font) {
    return font < record->fonts.Count() ? &record->fonts[font] : nullptr;
}

uint32_t OsWindowFontHeight(COsWindow* window, uint32_t font) {
    const COsFont* found = OsWindowFont(OsWindowRecordOf(window), font);
    return found ? found->height : 0;
}

uint32_t OsWindowFontCellHeight(COsWindow* window, uint32_t font) {
    const COsFont* found = OsWindowFont(OsWindowRecordOf(window), font);
    if (!found)
        return 0;
    Win32FontMetrics metrics;
    Win32FontGetMetrics(found->font, &metrics);
    return uint32_t(std::max(0, metrics.height));
}

uint32_t OsWindowFontClass(COsWindow* window, uint32_t font) {
    const COsFont* found = OsWindowFont(OsWindowRecordOf(window), font);
    uint32_t codePageId, language;
    OsWindowGetLanguage(&codePageId, &language);
    if (!found || !codePageId || !language)
        return 0;
    return found->height <= 11 ? 1 : found->height <= 17 ? 2 : 3;
}

// Scripts whose lines break between any two characters, not at blanks.
static bool OsWindowBreaksAnywhere() {
    uint32_t codePageId, language;
    OsWindowGetLanguage(&codePageId, &language);
    static const uint32_t s_pairs[][2] = {{5, 8}, {2, 1}, {3, 6}, {4, 7}};
    // A pair is a code page id and a language, and both must match: code page id 2 with language 8
    // still breaks at blanks.
    for (const auto& pair : s_pairs) {
        if (pair[0] == codePageId && pair[1] == language)
            return true;
    }
    return false;
}

// Gives exactly one wide character per byte and no terminator, so an index into dest is also an
// offset into text. OsWindowDrawText relies on that when it uses a cut found in the wide text as a
// length of the original.
static uint32_t OsWindowWiden(const char* text, uint32_t count, char16_t* dest) {
    for (uint32_t i = 0; i < count; ++i)
        dest[i] = OsAnsiCharToWide((uint8_t)text[i]);
    return count;
}

uint32_t OsWindowTextWidth(COsWindow* window, uint32_t font, const char* text) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    const COsFont* found = OsWindowFont(record, font);
    if (!record->painting || !found || !text)
        return 0;
    char16_t wide[OS_WINDOW_LINE_CHARS];
    uint32_t count = std::min<uint32_t>(StrLenA(text), OS_WINDOW_LINE_CHARS);
    OsWindowWiden(text, count, wide);
    return (uint32_t)std::max(0, Win32FontTextWidth(found->font, wide, count));
}

void OsWindowDrawText(COsWindow* window, uint32_t font, uint32_t colour, const OsWindowRect& rect,
                      uint32_t flags, const char* text, const char** next) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    const COsFont* found = OsWindowFont(record, font);
    if (!record->painting || !found || !text)
        return;
    uint32_t length = 0;
    while (text[length] && text[length] != '\n')
        ++length;
    char16_t wide[OS_WINDOW_LINE_CHARS];
    uint32_t count = OsWindowWiden(text, std::min(length, OS_WINDOW_LINE_CHARS), wide);
    int32_t rectWidth = rect.right - rect.left;
    if (flags & OS_DRAW_FIT) {
        uint32_t fits = 0;
        int32_t used = 0;
        for (; fits < count; ++fits) {
            int32_t advance = Win32FontTextWidth(found->font, &wide[fits], 1);
            if (used + advance > rectWidth)
                break;
            used += advance;
        }
        if (fits < count && !OsWindowBreaksAnywhere()) {
            // The search starts at the character that did not fit, since a blank there means the
            // words before it fit whole. With "hello world" and room for 8 characters, blank goes
            // from 8 back to 5 and "hello" is drawn; with no blank to find, the word is cut at
            // fits.
            uint32_t blank = fits;
            while (blank > 1 && wide[blank] != u' ')
                --blank;
            if (blank >= 1 && wide[blank] == u' ')
                fits = blank;
        }
        // A first character wider than the rectangle is still drawn, so a caller that wraps
        // line by line always moves on.
        if (!fits && count)
            fits = 1;
        if (fits < count)
            length = count = fits;
    }
    if (length > count)
        length = count;   // a line past the buffer is cut off here; the rest is not drawn

    Win32FontMetrics metrics;
    Win32FontGetMetrics(found->font, &metrics);
    int32_t width = Win32FontTextWidth(found->font, wide, count);
    int32_t x = rect.left;
    if (flags & OS_DRAW_RIGHT)
        x = rect.right - width;
    else if (flags & OS_DRAW_CENTRE)
        x = rect.left + (rectWidth - width) / 2;
    int32_t baseline;
    // The font is drawn from its baseline, so the ascent is added to the top row. Centred between
    // 0 and 20, a font 16 high with ascent 13 gives 2 + 13 = 15.
    if (flags & OS_DRAW_BASELINE)
        baseline = rect.bottom;
    else if (flags & OS_DRAW_VCENTRE)
        baseline = rect.top + (rect.bottom - rect.top - metrics.height) / 2 + metrics.ascent;
    else
        baseline = rect.top + metrics.ascent;
    // Fitted text is clipped by the surface alone, so a forced first character or a descender
    // under the baseline may show outside the rectangle.
    Win32Rect clip = {rect.left, rect.top, rect.right, rect.bottom};
    if (flags & OS_DRAW_FIT)
        clip = {0, 0, (int32_t)record->width, (int32_t)record->height};
    Win32FontDrawText(found->font, record->bits, record->width, record->height, x, baseline,
                      colour & 0xFFFFFF, clip, wide, count);

    // Only one "\n" is consumed, so a second one in a row comes back as an empty line on the next
    // call. After the last line *next points at the terminator.
    if (next) {
        const char* after = text + length;
        while (*after == ' ')
            ++after;
        if (*after == '\n')
            ++after;
        *next = after;
    }
}

void OsWindowRepaint(COsWindow* window) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    if (record->window && !record->painting)
        OsWindowPaint(record);
}

void OsWindowSetTimer(COsWindow* window, uint32_t ms) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    if (record->window)
        Win32SetTimer(record->window, OS_WINDOW_TIMER_ID, ms);
}

void OsWindowKillTimer(COsWindow* window) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    if (record->window)
        Win32KillTimer(record->window, OS_WINDOW_TIMER_ID);
}

bool OsWindowDestroy(COsWindow* window) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    // WM_DESTROY arrives during the call and clears record->window, so a second call returns
    // false.
    return record->window && Win32DestroyWindow(record->window);
}

OsHwnd OsWindowGetHandle(COsWindow* window) {
    return OsWindowRecordOf(window)->window;
}

uint8_t* OsWindowGetBits(COsWindow* window, uint32_t* width, uint32_t* height) {
    COsWindowRecord* record = OsWindowRecordOf(window);
    if (width)
        *width = record->width;
    if (height)
        *height = record->height;
    return record->bits;
}

uint32_t OsWindowPump(bool wait) {
    IOsWindows& windows = OsWindows();
    bool any = false;
    for (COsWindowRecord* record : windows.records)
        any = any || record->window;
    if (!any)
        return 0;
    Win32Message message;
    // The message is only looked at here and taken further down. Idle calls are skipped as long as
    // something is queued.
    if (!Win32PeekMessage(&message, false)) {
        // An idle operation may create or destroy windows: walk by index and look again.
        for (uint32_t i = 0; i < windows.records.Count(); ++i) {
            // Idle may delete its own object, and with the last one the whole table; record is
            // therefore not touched after the call, and Count() is read afresh each round.
            COsWindowRecord* record = windows.records[i];
            if (record->window && record->owner)
                record->owner->Idle();
        }
        if (!wait)
            return 1;
        any = false;
        for (COsWindowRecord* record : windows.records)
            any = any || record->window;
        if (!any)
            return 1;   // an idle closed the last window: nothing would ever arrive
    }
    if (!Win32GetMessage(&message)) {
        // A quit request ends this loop as if its windows were gone, and stays queued for the
        // loops outside it, up to the program's own.
        Win32PostQuitMessage(int32_t(message.wParam));
        return 0;
    }
    Win32TranslateMessage(message);
    Win32DispatchMessage(message);
    return 1;
}

OsHwnd OsWindowGetCurrent() {
    return s_currentWindow;
}

void OsWindowCentre(OsHwnd window) {
    Win32Rect rect;
    if (!Win32GetWindowRect(window, &rect))
        return;
    int32_t x, y;
    OsWindowCentrePos(rect.right - rect.left, rect.bottom - rect.top, &x, &y);
    Win32MoveWindow(window, x, y);
}

void OsWindowMinimize(OsHwnd window) {
    if (Win32IsWindow(window) && !Win32IsIconic(window))
        Win32ShowWindow(window, SW_MINIMIZE);
}

void OsWindowRestore(OsHwnd window) {
    // SW_RESTORE also brings a maximized window back to its normal size, not only a minimized one.
    if (Win32IsWindow(window))
        Win32ShowWindow(window, SW_RESTORE);
}
