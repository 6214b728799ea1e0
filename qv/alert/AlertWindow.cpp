/*
 * Runs focus, input and painting for windows whose content is a flat list of controls. Input turns
 * key, mouse and timer events into flag changes on those controls: a press sets ALERT_CTL_PRESSED,
 * and the release goes through Activate, which hands the control's id to the virtual Command. The
 * flags are the shared state, so focus, hover and press are found by searching the list, and no
 * separate pointer has to be kept in step. The window's handlers mark it dirty, and the next Idle
 * repaints it; the controls then choose their look from the same flags. List order is both
 * painting and tab order, while hit tests run through it backwards.
 */
#include "qv/alert/AlertWindow.h"

#include <cstdarg>
#include <cstring>

#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

constexpr uint32_t ALERT_HOVER_MS = 500;
// Indexed by the size part that Font() derives from the format bits, so the order must match
// there.
constexpr int32_t s_fontHeights[3] = {15, 18, 22};

// Key codes the controls act on.
enum : uint32_t {
    ALERT_KEY_RETURN = 20,
    ALERT_KEY_SPACE = 21,
    ALERT_KEY_TAB = 22,
    ALERT_KEY_DOWN = 28,
    ALERT_KEY_LEFT = 29,
    ALERT_KEY_RIGHT = 30,
    ALERT_KEY_UP = 31,
};

AlertCtl::AlertCtl(const AlertRect& rect, uint32_t flags, uint32_t id, const void* data,
                   uint32_t bytes)
    : m_flags(flags), m_id(id), m_rect(rect) {
    // An inverted rectangle gets size 0 instead of a huge unsigned number; the hit test finds no
    // point in it either.
    m_width = uint32_t(rect.x1 > rect.x0 ? rect.x1 - rect.x0 : 0);
    m_height = uint32_t(rect.y1 > rect.y0 ? rect.y1 - rect.y0 : 0);
    SetData(data, bytes);
}

// The terminator is counted in the size because Text() accepts only data whose last byte is zero.
// A null text stores nothing and reads back as "".
AlertCtl::AlertCtl(const AlertRect& rect, uint32_t flags, uint32_t id, const char* text)
    : AlertCtl(rect, flags, id, text, text ? uint32_t(strlen(text) + 1) : 0) {}

AlertCtl::~AlertCtl() {
    MemFree(m_data);
}

void AlertCtl::SetData(const void* data, uint32_t bytes) {
    uint8_t* copy = (data && bytes) ? static_cast<uint8_t*>(MEMDUP(data, bytes, 0)) : nullptr;
    MemFree(m_data);   // after the copy: data may point into the old block
    m_data = copy;
    // The size drops to 0 whenever there is no block. Text() relies on this pairing when it
    // indexes the last byte.
    m_dataBytes = copy ? bytes : 0;
}

const char* AlertCtl::Text() const {
    // Texts are stored with their terminator; a value stored by id is never read as text past
    // its end.
    if (!m_data || m_data[m_dataBytes - 1] != 0)
        return "";
    return reinterpret_cast<const char*>(m_data);
}

uint32_t AlertCtl::Value() const {
    uint32_t value = 0;
    // Shorter data, or none, leaves the value 0 rather than reading past the block. The block is
    // plain bytes, hence memcpy and no cast.
    if (m_dataBytes >= sizeof(value))
        memcpy(&value, m_data, sizeof(value));
    return value;
}

AlertCtlFrame::AlertCtlFrame(const AlertRect& rect, uint32_t colour)
    : AlertCtl(rect, 0, 0, nullptr, 0), m_colour(colour) {}

void AlertCtlFrame::Paint(AlertWindow& window) {
    AlertDrawFill(window, m_colour, m_rect);
}

AlertCtlLabel::AlertCtlLabel(const AlertRect& rect, const char* text, uint32_t colour,
                             uint32_t format, uint32_t id)
    : AlertCtl(rect, 0, id, text), m_colour(colour), m_format(format) {}

void AlertCtlLabel::Paint(AlertWindow& window) {
    AlertDrawText(window, m_colour, m_rect, m_format, Text());
}

AlertCtlButton::AlertCtlButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t face,
                               uint32_t textColour, uint32_t role)
    : AlertCtl(rect, role | ALERT_CTL_ACTIVATE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP, id, text),
      m_face(face),
      m_textColour(textColour) {}

void AlertCtlButton::Paint(AlertWindow& window) {
    if (m_width < 2 || m_height < 2)
        return;
    bool def = m_flags & ALERT_CTL_DEFAULT_LOOK;
    bool pressed = m_flags & ALERT_CTL_PRESSED;
    AlertRect face = m_rect;
    // The default look gives up one pixel on each side to the black frame: a button at {10, 10,
    // 90, 32} has its bevel in {11, 11, 89, 31}.
    if (def)
        face = {m_rect.x0 + 1, m_rect.y0 + 1, m_rect.x1 - 1, m_rect.y1 - 1};
    // Raised, the edges are 1 pixel at top left and 2 at bottom right. Pressed, both are 2, or
    // both 1 with the default look, and the light delta turns to -64 so that all edges are dark.
    int32_t topLeft = (pressed && !def) ? 2 : 1;
    int32_t bottomRight = (pressed && def) ? 1 : 2;
    AlertDrawBevel(window, m_face, face, topLeft, bottomRight, pressed ? -64 : 64, -64);
    if (def)
        AlertDrawFrame(window, 0xFF000000, m_rect, 1);
    // Pressing moves the caption right and down with the face. For x from 10 to 90 the centre goes
    // from 49.5 (10 to 89) to 51 (11 to 91).
    AlertRect caption = pressed
                            ? AlertRect{m_rect.x0 + 1, m_rect.y0 + 1, m_rect.x1 + 1, m_rect.y1 + 1}
                            : AlertRect{m_rect.x0, m_rect.y0, m_rect.x1 - 1, m_rect.y1 - 1};
    AlertDrawText(window, m_textColour, caption, ALERT_TEXT_CENTRE | ALERT_TEXT_VCENTRE, Text());
    // The focus outline is inset by 4 on all sides, so a button of 8 pixels or less would leave it
    // no area.
    if ((m_flags & ALERT_CTL_FOCUS) && m_width > 8 && m_height > 8)
        AlertDrawDotted(window, 0xFF000000,
                        {m_rect.x0 + 4, m_rect.y0 + 4, m_rect.x1 - 4, m_rect.y1 - 4});
}

// The underline is forced here, but Font() tests bold first, so a bold link gets the bold font
// without it.
AlertCtlLink::AlertCtlLink(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                           uint32_t hoverColour, uint32_t format)
    : AlertCtl(rect, ALERT_CTL_ACTIVATE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP, id, text),
      m_colour(colour),
      m_hoverColour(hoverColour),
      m_format(format | ALERT_TEXT_UNDERLINE) {}

void AlertCtlLink::Paint(AlertWindow& window) {
    uint32_t colour = (m_flags & ALERT_CTL_HOVERED) ? m_hoverColour : m_colour;
    AlertDrawText(window, colour, m_rect, m_format, Text());
    if (m_flags & ALERT_CTL_FOCUS) {
        // The outline goes round the whole line, two pixels out, so that it crosses no
        // ascender, descender or end of the address.
        uint32_t font = window.Font(m_format);
        // Measured with the font the text was drawn in, not taken from m_rect, which may be wider.
        // A text 100 wide and 18 high at (16, 130) is outlined by {14, 128, 118, 150}.
        int32_t width = int32_t(OsWindowTextWidth(&window, font, Text()));
        int32_t height = int32_t(OsWindowFontCellHeight(&window, font));
        AlertDrawDotted(
            window, 0xFF000000,
            {m_rect.x0 - 2, m_rect.y0 - 2, m_rect.x0 + width + 2, m_rect.y0 + height + 2});
    }
}

// Rounds up to a multiple of 4: 350 becomes 352, and 352 stays.
static uint32_t AlertRound4(uint32_t size) {
    return (size + 3) & ~3u;
}

AlertWindow::AlertWindow(const char* title, uint32_t width, uint32_t height, bool systemMenu)
    : COsWindow(title, width, height, systemMenu),
      m_width(AlertRound4(width)),
      m_height(AlertRound4(height)) {
    // Fills the table as size * 3 + style, with style 0 normal, 1 bold and 2 underlined. Font()
    // computes the same index, so change both together.
    for (uint32_t size = 0; size < 3; ++size) {
        for (uint32_t style = 0; style < 3; ++style)
            m_fonts[size * 3 + style] =
                OsWindowAddFont(this, -s_fontHeights[size], style == 1, style == 2);
    }
}

AlertWindow::~AlertWindow() {
    ClearControls();
}

void AlertWindow::ClearControls() {
    for (uint32_t i = m_controls.Count(); i-- > 0;)
        delete m_controls[i];
    m_controls.Release();
    m_dirty = 1;
}

uint32_t AlertWindow::Font(uint32_t format) const {
    // When several bits are set, 22 wins over 18 and bold over underline. ALERT_TEXT_SIZE_18 with
    // ALERT_TEXT_UNDERLINE gives 1 * 3 + 2, entry 5.
    uint32_t size = (format & ALERT_TEXT_SIZE_22) ? 2 : (format & ALERT_TEXT_SIZE_18) ? 1 : 0;
    uint32_t style = (format & ALERT_TEXT_BOLD) ? 1 : (format & ALERT_TEXT_UNDERLINE) ? 2 : 0;
    return m_fonts[size * 3 + style];
}

uint8_t* AlertWindow::PixelAt(int32_t x, int32_t y) {
    ASSERT(m_bits);
    // Three bytes a pixel, with no padding between rows. In a bitmap 352 wide, (5, 2) lies at byte
    // (2 * 352 + 5) * 3 = 2127. The coordinates are not checked, so callers must clip first.
    return m_bits + (size_t(y) * m_pixelsWide + size_t(x)) * 3;
}

void AlertWindow::Idle() {
    if (!m_dirty)
        return;
    // Cleared before the repaint, so that a change marked while painting survives for the next
    // Idle.
    m_dirty = 0;
    OsWindowRepaint(this);
}

void AlertWindow::Paint(uint8_t* bits, uint32_t width) {
    // Set before the controls paint, because PixelAt() depends on both members.
    m_bits = bits;
    m_pixelsWide = width;
    for (AlertCtl* control : m_controls)
        control->Paint(*this);
}

void AlertWindow::PressFocused(bool orDefault) {
    // Both bits must be on the same control: a focused control that cannot activate does not
    // count, and Enter then falls back to the one with the default look. Space passes false and
    // has no fallback. The command itself waits for the key release.
    AlertCtl* control = AlertWindowFindByFlags(this, ALERT_CTL_FOCUS | ALERT_CTL_ACTIVATE);
    if (!control && orDefault)
        control = AlertWindowFindByFlags(this, ALERT_CTL_DEFAULT_LOOK | ALERT_CTL_ACTIVATE);
    if (!control)
        return;
    control->m_flags |= ALERT_CTL_PRESSED;
    m_dirty = 1;
}

// Accepts null, which just cancels the press. A control that was not pressed, or has id 0, sends
// no command.
void AlertWindow::Activate(AlertCtl* control) {
    // The command may lay the window out anew; the control is not touched after it.
    if (control && (control->m_flags & ALERT_CTL_PRESSED) && control->m_id)
        Command(control->m_id);
    // Clears the whole list, not just the argument, since a button pressed and then left must come
    // up too. The loop starts after Command, so it walks whatever controls the command left; the
    // window object itself must still exist.
    for (AlertCtl* each : m_controls)
        each->m_flags &= ~ALERT_CTL_PRESSED;
    m_dirty = 1;
}

void AlertWindow::Hover(int32_t x, int32_t y) {
    AlertCtl* candidate = AlertWindowFindAt(this, x, y);
    // A control without ALERT_CTL_HOVER that lies on top hides the ones beneath it from the
    // pointer.
    if (candidate && !(candidate->m_flags & ALERT_CTL_HOVER))
        candidate = nullptr;
    AlertCtl* hovered = AlertWindowFindByFlags(this, ALERT_CTL_HOVERED);
    // Moves within one control end here, so they neither restart the delay nor cause a repaint.
    if (candidate == hovered)
        return;
    if (hovered)
        hovered->m_flags &= ~ALERT_CTL_HOVERED;
    if (candidate) {
        candidate->m_flags |= ALERT_CTL_HOVERED;
        OsWindowSetTimer(this, ALERT_HOVER_MS);
    } else {
        OsWindowKillTimer(this);
    }
    m_dirty = 1;
}

void AlertWindow::HoverTimer() {
    AlertCtl* hovered = AlertWindowFindByFlags(this, ALERT_CTL_HOVERED);
    // Once the focus has arrived, a further tick returns here without a repaint.
    if (!hovered || (hovered->m_flags & ALERT_CTL_FOCUS))
        return;
    if (AlertCtl* focus = AlertWindowFindByFlags(this, ALERT_CTL_FOCUS))
        focus->m_flags &= ~ALERT_CTL_FOCUS;
    hovered->m_flags |= ALERT_CTL_FOCUS;
    m_dirty = 1;
}

void AlertWindow::Input(const OsInputEvent& event) {
    switch (event.type) {
        case OS_INPUT_KEY_DOWN:
            switch (event.key) {
                case ALERT_KEY_RETURN:
                    // Keys and clicks stop the hover delay, so that a resting pointer does not
                    // pull the focus away from what the user just did.
                    OsWindowKillTimer(this);
                    PressFocused(true);
                    break;
                case ALERT_KEY_SPACE:
                    OsWindowKillTimer(this);
                    PressFocused(false);
                    break;
                case ALERT_KEY_TAB:
                case ALERT_KEY_DOWN:
                case ALERT_KEY_LEFT:
                case ALERT_KEY_RIGHT:
                case ALERT_KEY_UP: {
                    OsWindowKillTimer(this);
                    // The focus stays put while a control is pressed. Otherwise a repeated Enter
                    // would press the newly focused control as well, before the first was
                    // released.
                    if (AlertWindowFindByFlags(this, ALERT_CTL_PRESSED))
                        break;
                    // Shift is read for Tab alone; the arrows have a fixed direction.
                    bool backwards = event.key == ALERT_KEY_LEFT || event.key == ALERT_KEY_UP ||
                                     (event.key == ALERT_KEY_TAB && OsInputIsKeyDown(OS_KEY_SHIFT));
                    AlertWindowSetFocus(this, 1, backwards);
                    break;
                }
                default:
                    break;
            }
            break;
        case OS_INPUT_KEY_UP:
            // The release looks for the pressed control by its flags, not by focus. With none
            // pressed, Activate gets null.
            if (event.key == ALERT_KEY_RETURN || event.key == ALERT_KEY_SPACE)
                Activate(AlertWindowFindByFlags(this, ALERT_CTL_PRESSED | ALERT_CTL_ACTIVATE));
            break;
        case OS_INPUT_BUTTON_DOWN:
            OsWindowKillTimer(this);
            if (AlertCtl* control = AlertWindowFindAt(this, event.x, event.y)) {
                control->m_flags |= ALERT_CTL_PRESSED;
                m_dirty = 1;
            }
            break;
        case OS_INPUT_BUTTON_UP:
            // The control under the release point need not be the one pressed. If it differs, it
            // lacks ALERT_CTL_PRESSED, so no command is sent and the press is dropped.
            Activate(AlertWindowFindAt(this, event.x, event.y));
            break;
        case OS_INPUT_MOUSE_MOVE:
            Hover(event.x, event.y);
            break;
        case OS_INPUT_TIMER:
            HoverTimer();
            break;
        default:
            break;
    }
}

void AlertWindowAddControls(AlertWindow* window, ...) {
    ASSERT(window);
    va_list args;
    va_start(args, window);
    // The list must end in a null of pointer type; a bare 0 is passed as an int, which may be
    // narrower than a pointer.
    while (AlertCtl* control = va_arg(args, AlertCtl*))
        window->m_controls.Add(control);
    va_end(args);
    AlertWindowSetFocus(window, 0, 0);
}

uint32_t AlertCtlSetFlags(AlertCtl* control, uint32_t value, uint32_t mask) {
    ASSERT(control);
    // With flags 0xF0, value 0x1C and mask 0x0F the result is 0x0C | 0xF0 = 0xFC, and 0x0C is
    // returned. The window is not marked dirty here.
    control->m_flags = (value & mask) | (control->m_flags & ~mask);
    return value & mask;
}

AlertCtl* AlertWindowFindByFlags(AlertWindow* window, uint32_t bits) {
    for (AlertCtl* control : window->m_controls) {
        // Compares against all of bits, so a partial match fails, and bits 0 matches the first
        // control.
        if ((control->m_flags & bits) == bits)
            return control;
    }
    return nullptr;
}

AlertCtl* AlertWindowFindAt(AlertWindow* window, int32_t x, int32_t y) {
    for (uint32_t i = window->m_controls.Count(); i-- > 0;) {
        AlertCtl* control = window->m_controls[i];
        const AlertRect& r = control->m_rect;
        // The far edges are exclusive: x0 = 10 and x1 = 20 hold 10 to 19, so adjoining controls do
        // not both claim a pixel.
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            return control;
    }
    return nullptr;
}

void AlertWindowSetFocus(AlertWindow* window, uint32_t move, uint32_t backwards) {
    TArray<AlertCtl*>& controls = window->m_controls;
    uint32_t count = controls.Count();
    AlertCtl* defaultButton = nullptr;
    int32_t focus = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!defaultButton && (controls[i]->m_flags & ALERT_CTL_DEFAULT))
            defaultButton = controls[i];
        if (focus < 0 && (controls[i]->m_flags & ALERT_CTL_FOCUS))
            focus = int32_t(i);
    }

    AlertCtl* target = nullptr;
    // Without a move, a focused control keeps the focus even if it is no tab stop.
    if (focus >= 0 && !move) {
        target = controls[uint32_t(focus)];
    } else if (focus >= 0) {
        if (backwards) {
            for (int32_t i = focus - 1; i >= 0 && !target; --i) {
                if (controls[uint32_t(i)]->m_flags & ALERT_CTL_TAB_STOP)
                    target = controls[uint32_t(i)];
            }
        } else {
            for (uint32_t i = uint32_t(focus) + 1; i < count && !target; ++i) {
                if (controls[i]->m_flags & ALERT_CTL_TAB_STOP)
                    target = controls[i];
            }
        }
    }
    // Must follow the search above, which reads ALERT_CTL_FOCUS. The default button is still known
    // afterwards, as it is found by ALERT_CTL_DEFAULT, which is not cleared.
    for (AlertCtl* control : controls)
        control->m_flags &= ~(ALERT_CTL_FOCUS | ALERT_CTL_DEFAULT_LOOK);
    if (!target) {
        // Serves both the first focus and the wrap-around. With tab stops at indexes 2, 4 and 5,
        // moving on from 5 finds nothing above, restarts at 0 and lands on 2; moving back from 2
        // starts at the end and lands on 5. A lone tab stop gets its focus back.
        for (uint32_t n = 0; n < count && !target; ++n) {
            AlertCtl* control = controls[backwards ? count - 1 - n : n];
            if (control->m_flags & ALERT_CTL_TAB_STOP)
                target = control;
        }
    }
    if (target) {
        target->m_flags |= ALERT_CTL_FOCUS;
        // The default look follows a focus that can activate, and otherwise returns to the default
        // button, so the frame shows what Enter will press.
        if (target->m_flags & ALERT_CTL_ACTIVATE)
            target->m_flags |= ALERT_CTL_DEFAULT_LOOK;
        else if (defaultButton)
            defaultButton->m_flags |= ALERT_CTL_DEFAULT_LOOK;
    } else if (defaultButton) {
        // No tab stop exists at all, yet Enter can still reach the default button through its
        // look.
        defaultButton->m_flags |= ALERT_CTL_DEFAULT_LOOK;
    }
    window->m_dirty = 1;
}
