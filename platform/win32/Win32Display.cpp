// The display's work area, monitors, version word, sticky keys and cursor clip, as configured
// for the stand-in; the window table keeps the placement.
#include "platform/win32/Win32Display.h"

#include <algorithm>
#include <mutex>
#include <vector>

// One instance holds the settings for the whole process. The functions below read and write its
// fields with lock held and hand out copies, not references.
struct IWin32Display {
    std::mutex lock;
    uint32_t version = 0x0106;
    // While false, the work area is derived from the current screen size at each request.
    bool workAreaSet = false;
    Win32Rect workArea = {};
    // Empty means that one monitor is made up from the screen.
    std::vector<Win32MonitorInfo> monitors;
    uint32_t stickyFlags = SKF_HOTKEYACTIVE | 0x1;   // available, hot key on
    bool clipped = false;
    Win32Rect clip = {};
};

// Created on first use, which C++ makes thread-safe for a local static, so there is no dependence
// on static initialisation order.
static IWin32Display& Win32Display() {
    static IWin32Display s_display;
    return s_display;
}

// The screen less a task bar of 40 pixels at the bottom, unless a test set its own.
static Win32Rect Win32WorkAreaLocked(IWin32Display& display) {
    // The caller must already hold display.lock; std::mutex is not recursive, so taking it here
    // would deadlock.
    if (display.workAreaSet)
        return display.workArea;
    int32_t width, height;
    Win32GetScreenSize(&width, &height);
    // A screen 1080 high leaves 1040, and one lower than 40 gives an empty area rather than a
    // negative height.
    return {0, 0, width, std::max(0, height - 40)};
}

uint32_t Win32GetVersion() {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    return display.version;
}

void Win32SetVersion(uint32_t version) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    display.version = version;
}

void Win32GetWorkArea(Win32Rect* rect) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    *rect = Win32WorkAreaLocked(display);
}

// Also changes the made-up single monitor, but not monitors given to Win32SetMonitors, which carry
// their own work areas.
void Win32SetWorkArea(const Win32Rect& rect) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    display.workArea = rect;
    display.workAreaSet = true;
}

// Returns a copy, so callers can walk the list without the lock.
static std::vector<Win32MonitorInfo> Win32MonitorList() {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    if (!display.monitors.empty())
        return display.monitors;
    int32_t width, height;
    Win32GetScreenSize(&width, &height);
    return {{{0, 0, width, height}, Win32WorkAreaLocked(display)}};
}

// Returns the 1-based number of the monitor nearest to the window's centre, or 0 when the window
// has no rectangle.
uint32_t Win32MonitorFromWindow(Win32Hwnd window) {
    Win32Rect rect;
    if (!Win32GetWindowRect(window, &rect))
        return 0;
    // Widened before adding, since the sum of two 32-bit edges can overflow.
    int64_t cx = ((int64_t)rect.left + rect.right) / 2, cy = ((int64_t)rect.top + rect.bottom) / 2;
    std::vector<Win32MonitorInfo> monitors = Win32MonitorList();
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (uint32_t i = 0; i < monitors.size(); ++i) {
        const Win32Rect& m = monitors[i].monitor;
        // Zero inside the monitor. The right edge is exclusive: on a monitor from 0 to 1920, a
        // centre at 1920 is 1 pixel away.
        int64_t dx = cx < m.left ? m.left - cx : (cx >= m.right ? cx - m.right + 1 : 0);
        int64_t dy = cy < m.top ? m.top - cy : (cy >= m.bottom ? cy - m.bottom + 1 : 0);
        // Squared distances suffice for comparing; on a tie the earlier monitor stays.
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = i + 1;
        }
    }
    return best;
}

bool Win32GetMonitorInfo(uint32_t monitor, Win32MonitorInfo* info) {
    std::vector<Win32MonitorInfo> monitors = Win32MonitorList();
    // Monitor numbers start at 1, so 0 can mean none.
    if (!monitor || monitor > monitors.size() || !info)
        return false;
    *info = monitors[monitor - 1];
    return true;
}

void Win32SetMonitors(const Win32MonitorInfo* monitors, uint32_t count) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    // Keeps at most 8 entries; a count of 0 empties the list and brings back the monitor derived
    // from the screen.
    display.monitors.assign(monitors, monitors + std::min(count, 8u));
}

bool Win32GetStickyKeys(uint32_t* flags) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    *flags = display.stickyFlags;
    return true;
}

bool Win32SetStickyKeys(uint32_t flags) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    display.stickyFlags = flags;
    return true;
}

void Win32ClipCursor(const Win32Rect* rect) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    // Null lifts the clip; the old rectangle stays stored but is not reported.
    display.clipped = rect != nullptr;
    if (rect)
        display.clip = *rect;
}

bool Win32GetClipCursor(Win32Rect* rect) {
    IWin32Display& display = Win32Display();
    std::lock_guard<std::mutex> hold(display.lock);
    // Without a clip *rect is left untouched, so callers must check the result; a null rect just
    // asks whether a clip is set.
    if (display.clipped && rect)
        *rect = display.clip;
    return display.clipped;
}
