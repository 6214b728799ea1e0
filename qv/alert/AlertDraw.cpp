// Drawing into the 24-bit bitmap of a control window. Every primitive clips to the bitmap, so a
// control laid out partly outside the window draws only what is inside.
#include "qv/alert/AlertWindow.h"

#include <algorithm>

static bool AlertClip(const AlertWindow& window, const AlertRect& rect, AlertRect* out) {
    out->x0 = std::max(rect.x0, 0);
    out->y0 = std::max(rect.y0, 0);
    out->x1 = std::min(rect.x1, int32_t(window.Width()));
    out->y1 = std::min(rect.y1, int32_t(window.Height()));
    return window.m_bits && out->x0 < out->x1 && out->y0 < out->y1;
}

static void AlertBlendPixel(uint8_t* pixel, uint32_t colour) {
    uint32_t alpha = colour >> 24;
    pixel[0] = AlertBlend(colour & 0xFF, alpha, pixel[0]);
    pixel[1] = AlertBlend((colour >> 8) & 0xFF, alpha, pixel[1]);
    pixel[2] = AlertBlend((colour >> 16) & 0xFF, alpha, pixel[2]);
}

void AlertDrawFill(AlertWindow& window, uint32_t colour, const AlertRect& rect) {
    AlertRect r;
    if (!AlertClip(window, rect, &r))
        return;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint8_t* pixel = window.PixelAt(r.x0, y);
        for (int32_t x = r.x0; x < r.x1; ++x, pixel += 3)
            AlertBlendPixel(pixel, colour);
    }
}

void AlertDrawFrame(AlertWindow& window, uint32_t colour, const AlertRect& rect, int32_t width) {
    int32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (w <= 0 || h <= 0 || width <= 0)
        return;
    if (2 * width >= w || 2 * width >= h) {   // the edges meet: all of it is frame
        AlertDrawFill(window, colour, rect);
        return;
    }
    // Four strips that never overlap, so a translucent colour blends once per pixel.
    AlertDrawFill(window, colour, {rect.x0, rect.y0, rect.x1, rect.y0 + width});
    AlertDrawFill(window, colour, {rect.x0, rect.y1 - width, rect.x1, rect.y1});
    AlertDrawFill(window, colour, {rect.x0, rect.y0 + width, rect.x0 + width, rect.y1 - width});
    AlertDrawFill(window, colour, {rect.x1 - width, rect.y0 + width, rect.x1, rect.y1 - width});
}

static uint32_t AlertShade(uint32_t colour, int32_t delta) {
    uint32_t out = colour & 0xFF000000;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        int32_t channel = int32_t((colour >> shift) & 0xFF) + delta;
        out |= uint32_t(std::clamp(channel, 0, 255)) << shift;
    }
    return out;
}

void AlertDrawBevel(AlertWindow& window, uint32_t colour, const AlertRect& rect,
                    int32_t topLeftWidth, int32_t bottomRightWidth, int32_t lightDelta,
                    int32_t darkDelta) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    // The light edges stop where the dark ones begin, so the corners where they meet take the
    // dark shade, as light falling from the top left would leave them.
    uint32_t light = AlertShade(colour, lightDelta), dark = AlertShade(colour, darkDelta);
    int32_t innerX1 = std::max(rect.x0, rect.x1 - bottomRightWidth);
    int32_t innerY1 = std::max(rect.y0, rect.y1 - bottomRightWidth);
    int32_t innerX0 = std::min(innerX1, rect.x0 + topLeftWidth);
    int32_t innerY0 = std::min(innerY1, rect.y0 + topLeftWidth);
    AlertDrawFill(window, colour, {innerX0, innerY0, innerX1, innerY1});
    AlertDrawFill(window, light, {rect.x0, rect.y0, innerX1, innerY0});
    AlertDrawFill(window, light, {rect.x0, innerY0, innerX0, innerY1});
    AlertDrawFill(window, dark, {rect.x0, innerY1, rect.x1, rect.y1});
    AlertDrawFill(window, dark, {innerX1, rect.y0, rect.x1, innerY1});
}

void AlertDrawDotted(AlertWindow& window, uint32_t colour, const AlertRect& rect) {
    int32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (w <= 0 || h <= 0)
        return;
    // Walk the outline clockwise from the top-left pixel and draw the odd steps.
    uint32_t step = 0;
    auto dot = [&](int32_t x, int32_t y) {
        if ((step++ & 1) && x >= 0 && y >= 0 && x < int32_t(window.Width()) &&
            y < int32_t(window.Height()) && window.m_bits)
            AlertBlendPixel(window.PixelAt(x, y), colour);
    };
    for (int32_t x = rect.x0; x < rect.x1; ++x)
        dot(x, rect.y0);
    for (int32_t y = rect.y0 + 1; y < rect.y1; ++y)
        dot(rect.x1 - 1, y);
    if (h > 1) {
        for (int32_t x = rect.x1 - 2; x >= rect.x0; --x)
            dot(x, rect.y1 - 1);
    }
    if (w > 1) {
        for (int32_t y = rect.y1 - 2; y > rect.y0; --y)
            dot(rect.x0, y);
    }
}

void AlertDrawText(AlertWindow& window, uint32_t colour, const AlertRect& rect, uint32_t format,
                   const char* text) {
    if (!text || !*text)
        return;
    uint32_t font = window.Font(format);
    uint32_t flags = format & (ALERT_TEXT_CENTRE | ALERT_TEXT_RIGHT | ALERT_TEXT_VCENTRE |
                               ALERT_TEXT_BOTTOM | ALERT_TEXT_WRAP);
    colour &= 0xFFFFFF;
    if (!(format & ALERT_TEXT_WRAP)) {
        OsWindowDrawText(&window, font, colour, {rect.x0, rect.y0, rect.x1, rect.y1}, flags, text,
                         nullptr);
        return;
    }
    int32_t lineHeight = int32_t(OsWindowFontHeight(&window, font));
    for (int32_t y = rect.y0; *text && y < rect.y1; y += lineHeight) {
        const char* next = text;
        OsWindowDrawText(&window, font, colour, {rect.x0, y, rect.x1, rect.y1}, flags, text, &next);
        if (next == text || lineHeight <= 0)
            break;   // nothing fitted: the rest would never fit either
        text = next;
    }
}
