// qv/alert/AlertWindow.h: the small control set of the program's software-drawn windows (the
// alert box and the download windows): a window that owns a list of controls, keyboard focus,
// hover and default-button handling, and the drawing primitives the controls paint with.
// A window and its controls belong to the thread that pumps it; the window owns its controls.
#pragma once
#include <cstdint>

#include "base/os/win32/OsWindow.h"
#include "base/rtl/Array.h"

// Control flags.
enum : uint32_t {
    ALERT_CTL_ACTIVATE = 0x01,   // Enter, Space and clicks activate it
    ALERT_CTL_NEGATIVE = 0x02,   // role of a second, negative button
    ALERT_CTL_DEFAULT = 0x04,    // default button: default look when the focus cannot activate
    ALERT_CTL_HOVER = 0x08,      // follows the mouse
    ALERT_CTL_TAB_STOP = 0x10,
    ALERT_CTL_DEFAULT_LOOK = 0x20,   // drawn with a black frame; Enter presses it
    ALERT_CTL_PRESSED = 0x40,        // the command fires on release
    ALERT_CTL_FOCUS = 0x80,
    ALERT_CTL_HOVERED = 0x100,   // the pointer is over it
};

// Text format bits; the low five are the window layer's text flags.
enum : uint32_t {
    ALERT_TEXT_CENTRE = 0x01,
    ALERT_TEXT_RIGHT = 0x02,
    ALERT_TEXT_VCENTRE = 0x04,
    ALERT_TEXT_BOTTOM = 0x08,
    ALERT_TEXT_WRAP = 0x10,
    ALERT_TEXT_BOLD = 0x20,
    ALERT_TEXT_UNDERLINE = 0x40,
    ALERT_TEXT_SIZE_18 = 0x80,
    ALERT_TEXT_SIZE_22 = 0x100,   // neither size bit: 15 pixels
};

constexpr uint32_t ALERT_FONTS = 9;   // 3 sizes x 3 styles (normal, bold, underlined)

struct AlertRect {
    int32_t x0, y0, x1, y1;   // x1 and y1 exclusive
};

class AlertWindow;

// The control base. Its data is an owned copy of the bytes it was given: the 8-bit caption with
// its terminating zero for the controls that show text, a value or colours for others.
class AlertCtl {
public:
    AlertCtl(const AlertRect& rect, uint32_t flags, uint32_t id, const void* data, uint32_t bytes);
    AlertCtl(const AlertRect& rect, uint32_t flags, uint32_t id, const char* text);
    virtual ~AlertCtl();
    virtual void Paint(AlertWindow& window) = 0;

    AlertCtl(const AlertCtl&) = delete;
    AlertCtl& operator=(const AlertCtl&) = delete;

    // Replaces the data by a copy of bytes bytes (null or 0: no data).
    void SetData(const void* data, uint32_t bytes);
    const char* Text() const;   // "" without data
    uint32_t Value() const;     // the first u32 of the data, 0 when it is shorter

    uint8_t* m_data = nullptr;
    uint32_t m_dataBytes = 0;
    uint32_t m_flags;
    uint32_t m_id;
    AlertRect m_rect;
    uint32_t m_width, m_height;
};

// Background: its colour blended over its rectangle.
class AlertCtlFrame : public AlertCtl {
public:
    AlertCtlFrame(const AlertRect& rect, uint32_t colour);
    void Paint(AlertWindow& window) override;
    uint32_t m_colour;
};

class AlertCtlLabel : public AlertCtl {
public:
    AlertCtlLabel(const AlertRect& rect, const char* text, uint32_t colour, uint32_t format,
                  uint32_t id = 0);
    void Paint(AlertWindow& window) override;
    uint32_t m_colour, m_format;
};

// role: ALERT_CTL_DEFAULT, ALERT_CTL_NEGATIVE or 0, with any further flags the caller wants.
class AlertCtlButton : public AlertCtl {
public:
    AlertCtlButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t face,
                   uint32_t textColour, uint32_t role);
    void Paint(AlertWindow& window) override;
    uint32_t m_face, m_textColour;
};

class AlertCtlLink : public AlertCtl {
public:
    AlertCtlLink(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                 uint32_t hoverColour, uint32_t format);
    void Paint(AlertWindow& window) override;
    uint32_t m_colour, m_hoverColour, m_format;
};

// The window that hosts controls. Derived windows give it the command of a control id.
class AlertWindow : public COsWindow {
public:
    AlertWindow(const char* title, uint32_t width, uint32_t height, bool systemMenu);
    ~AlertWindow() override;   // deletes the controls in reverse order

    void Idle() override;   // repaints when dirty
    void Input(const OsInputEvent& event) override;
    void Paint(uint8_t* bits, uint32_t width) override;
    virtual void Command(uint32_t id) {}

    // Deletes every control in reverse order.
    void ClearControls();
    void SetDirty() { m_dirty = 1; }

    // The bitmap while or after painting (the window keeps it from its first paint on).
    uint8_t* PixelAt(int32_t x, int32_t y);   // asserts "m_bits"
    uint32_t PitchPixels() const { return m_pixelsWide; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Font(uint32_t format) const;   // font index for a text format

    uint32_t m_dirty = 1;
    uint32_t m_fonts[ALERT_FONTS] = {};
    TArray<AlertCtl*> m_controls{64};   // painting and tab order
    uint8_t* m_bits = nullptr;
    uint32_t m_pixelsWide = 0;
    uint32_t m_width, m_height;   // rounded up to multiples of 4 like the window layer's bitmap

protected:
    // Presses and activation; the download windows reuse them for their own input handling.
    void PressFocused(bool orDefault);
    void Activate(AlertCtl* control);
    void Hover(int32_t x, int32_t y);
    void HoverTimer();
};

// Appends the null-terminated list of controls in order (the window takes them) and gives the
// first tab stop the focus.
void AlertWindowAddControls(AlertWindow* window, ...);
// flags := (value & mask) | (flags & ~mask); returns value & mask.
uint32_t AlertCtlSetFlags(AlertCtl* control, uint32_t value, uint32_t mask);
// First control whose flags hold all of bits; null when none.
AlertCtl* AlertWindowFindByFlags(AlertWindow* window, uint32_t bits);
// Last control in the list whose rectangle holds the point (the one painted on top).
AlertCtl* AlertWindowFindAt(AlertWindow* window, int32_t x, int32_t y);
// move 0 keeps the focus where it is; 1 moves it to the next (backwards: previous) tab stop,
// wrapping around. Sets the default look and marks the window dirty.
void AlertWindowSetFocus(AlertWindow* window, uint32_t move, uint32_t backwards);

// Drawing into a window's 24-bit bitmap (blue, green, red). Colours are 0xAARRGGBB; the alpha
// blends over the bitmap. Rectangles are clipped to the bitmap.
void AlertDrawFill(AlertWindow& window, uint32_t colour, const AlertRect& rect);
void AlertDrawFrame(AlertWindow& window, uint32_t colour, const AlertRect& rect, int32_t width);
void AlertDrawBevel(AlertWindow& window, uint32_t colour, const AlertRect& rect,
                    int32_t topLeftWidth, int32_t bottomRightWidth, int32_t lightDelta,
                    int32_t darkDelta);
// Every second pixel of the outline, starting with the second.
void AlertDrawDotted(AlertWindow& window, uint32_t colour, const AlertRect& rect);
// The text in the colour's red, green and blue, with the format's font and alignment; wraps
// over lines with ALERT_TEXT_WRAP. Only while painting.
void AlertDrawText(AlertWindow& window, uint32_t colour, const AlertRect& rect, uint32_t format,
                   const char* text);
// One channel of colour blended over old: (c x a + old x (255 - a) + 128) / 255.
inline uint8_t AlertBlend(uint32_t channel, uint32_t alpha, uint32_t old) {
    return uint8_t((channel * alpha + old * (255 - alpha) + 128) / 255);
}
