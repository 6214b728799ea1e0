/*
 * Supplies the controls that the downloader's dialogs are built from, and the DXT1 block decoder
 * that the picture control paints with. The classes stay private: callers get a new object from a
 * factory function and see only a DnCtl. What may change while a dialog is shown, such as a bar's
 * value or a picture's description, is handed to DnCtl as data bytes and read afresh by each
 * Paint, while colours and formats mostly sit in members. Since that data can be replaced, the
 * painting code limits or checks it at the time of use.
 */
#include "qv/download/DnCtl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

// Outline 2 pixels wide.
class CDnFrame : public DnCtl {
public:
    CDnFrame(const AlertRect& rect, uint32_t colour)
        : DnCtl(rect, 0, 0, nullptr, 0), m_colour(colour) {}
    void Paint(AlertWindow& window) override { AlertDrawFrame(window, m_colour, m_rect, 2); }
    uint32_t m_colour;
};

// Draws only text, without a face. Its activate, hover and tab-stop flags are added to whatever
// the caller passes.
class CDnTextButton : public DnCtl {
public:
    CDnTextButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                  uint32_t focusColour, uint32_t format, uint32_t flags)
        : DnCtl(rect, flags | ALERT_CTL_ACTIVATE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP, id, text),
          m_colour(colour),
          m_focusColour(focusColour),
          m_format(format) {}
    void Paint(AlertWindow& window) override {
        uint32_t colour = (m_flags & ALERT_CTL_FOCUS) ? m_focusColour : m_colour;
        // Both styles are taken out and then chosen by state: underlined under the pointer,
        // otherwise bold if the format asked for it. An underline in the caller's own format is
        // therefore dropped.
        uint32_t format = m_format & ~(ALERT_TEXT_UNDERLINE | ALERT_TEXT_BOLD);
        if (m_flags & ALERT_CTL_HOVERED)
            format |= ALERT_TEXT_UNDERLINE;
        else
            format |= m_format & ALERT_TEXT_BOLD;
        AlertDrawText(window, colour, m_rect, format, Text());
    }
    uint32_t m_colour, m_focusColour, m_format;
};

class CDnBar : public DnCtl {
public:
    CDnBar(const AlertRect& rect, uint32_t id, uint32_t value, uint32_t colour)
        : DnCtl(rect, 0, id, &value, sizeof(value)), m_colour(colour) {}
    void Paint(AlertWindow& window) override {
        // A value beyond DN_BAR_FULL is drawn as a full bar, so the fill cannot pass the right
        // edge.
        uint32_t value = std::min(Value(), DN_BAR_FULL);
        // Half of DN_BAR_FULL on a bar 200 wide fills 100 pixels; the 64-bit product keeps large
        // values from overflowing.
        int32_t x1 = m_rect.x0 + int32_t(uint64_t(m_width) * value / DN_BAR_FULL);
        AlertDrawFill(window, m_colour, {m_rect.x0, m_rect.y0, x1, m_rect.y1});
    }
    uint32_t m_colour;
};

class CDnPercentBar : public DnCtl {
public:
    CDnPercentBar(const AlertRect& rect, uint32_t id, uint32_t percent, uint32_t colour,
                  uint32_t textColour)
        : DnCtl(rect, 0, id, &percent, sizeof(percent)),
          m_colour(colour),
          m_textColour(textColour) {}
    void Paint(AlertWindow& window) override {
        uint32_t percent = std::min(Value(), 100u);
        AlertDrawFrame(window, m_colour, m_rect, 2);
        // The frame takes 2 pixels on each side; a control narrower than 4 gets an inside width of
        // 0 instead of a negative one.
        int32_t inner = std::max(int32_t(m_width) - 4, 0);
        // Rounded to the nearest pixel: at width 54 the inside is 50, and 33 percent gives (1650 +
        // 50) / 100 = 17 pixels.
        int32_t x1 = m_rect.x0 + 2 + int32_t((percent * uint32_t(inner) + 50) / 100);
        x1 = std::min(x1, m_rect.x1 - 2);
        AlertDrawFill(window, m_colour, {m_rect.x0 + 2, m_rect.y0 + 2, x1, m_rect.y1 - 2});
        char text[16];
        snprintf(text, sizeof(text), "%u%%", percent);
        AlertDrawText(window, m_textColour, m_rect, ALERT_TEXT_CENTRE | ALERT_TEXT_VCENTRE, text);
    }
    uint32_t m_colour, m_textColour;
};

// Fills the rectangle with columns one pixel wide that run through the colours again and again.
class CDnPattern : public DnCtl {
public:
    CDnPattern(const AlertRect& rect, const uint32_t* colours, uint32_t count)
        : DnCtl(rect, 0, 0, colours, count * uint32_t(sizeof(uint32_t))) {}
    void Paint(AlertWindow& window) override {
        uint32_t count = m_dataBytes / sizeof(uint32_t);
        if (!count)
            return;   // colours replaced by nothing: the pattern has nothing to draw
        for (int32_t x = m_rect.x0; x < m_rect.x1; ++x) {
            uint32_t colour;
            // The colour is picked by the window's x and not by the distance from the left edge,
            // so neighbouring patterns with the same colours join without a seam. With 3 colours,
            // x = 10 takes colour 1. The data is held as bytes, hence the copy.
            memcpy(&colour, m_data + uint32_t(x) % count * sizeof(uint32_t), sizeof(colour));
            AlertDrawFill(window, colour, {x, m_rect.y0, x + 1, m_rect.y1});
        }
    }
};

// Tints what is already in the window instead of drawing its own picture, so it has to be painted
// after the controls beneath it. Only pixels whose colour lies between low and high are changed.
class CDnSweep : public DnCtl {
public:
    CDnSweep(const AlertRect& rect, uint32_t id, uint32_t position, uint32_t low, uint32_t high,
             uint32_t target)
        : DnCtl(rect, 0, id, &position, sizeof(position)),
          m_low(low),
          m_high(high),
          m_target(target) {}
    void Paint(AlertWindow& window) override;
    uint32_t m_low, m_high, m_target;
};

// Width in pixels of the tinted band, which ends at the position.
constexpr int32_t DN_SWEEP_BAND = 128;
constexpr int32_t DN_SWEEP_LEVELS = 64;

void CDnSweep::Paint(AlertWindow& window) {
    // Worked out in 64 bits, as the position is an unsigned 32-bit value and may lie far beyond
    // the right edge. With the left edge at 0 and position 200, the band covers x = 72 to 199.
    int64_t end = int64_t(m_rect.x0) + Value();
    int32_t x0 = int32_t(std::max<int64_t>(end - DN_SWEEP_BAND, std::max(m_rect.x0, 0)));
    int32_t x1 = int32_t(std::min<int64_t>(end, std::min(m_rect.x1, int32_t(window.Width()))));
    int32_t y0 = std::max(m_rect.y0, 0), y1 = std::min(m_rect.y1, int32_t(window.Height()));
    // Also ends here while the band is wholly outside the rectangle or the window, for instance at
    // position 0.
    if (!window.m_bits || x0 >= x1 || y0 >= y1)
        return;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* pixel = window.PixelAt(x0, y);
        for (int32_t x = x0; x < x1; ++x, pixel += 3) {
            // The ramp rises towards the band's leading edge at the position.
            int32_t level = int32_t((x - (end - DN_SWEEP_BAND)) * DN_SWEEP_LEVELS / DN_SWEEP_BAND);
            bool keyed = true;
            // Every channel must lie within its own limits, both ends included; channel 0 is the
            // lowest byte of the colour.
            for (uint32_t c = 0; c < 3 && keyed; ++c) {
                uint32_t shift = c * 8;
                keyed =
                    pixel[c] >= ((m_low >> shift) & 0xFF) && pixel[c] <= ((m_high >> shift) & 0xFF);
            }
            if (!keyed)
                continue;
            for (uint32_t c = 0; c < 3; ++c) {
                int32_t to = int32_t((m_target >> (c * 8)) & 0xFF);
                // The signed difference lets a channel move either way: from 100 towards 200 at
                // level 32 gives 150. Painting again over a tinted pixel would move it further, so
                // the background has to be redrawn first.
                pixel[c] = uint8_t(pixel[c] + (to - pixel[c]) * level / DN_SWEEP_LEVELS);
            }
        }
    }
}

// Keeps the DnImage description, not the compressed blocks it points to: those must outlive the
// control. The picture is tiled over the rectangle and decoded anew at each painting.
class CDnImage : public DnCtl {
public:
    CDnImage(const AlertRect& rect, const DnImage& image, bool shaded)
        : DnCtl(rect, 0, 0, &image, sizeof(image)), m_shaded(shaded) {}
    void Paint(AlertWindow& window) override;
    bool m_shaded;
};

void CDnImage::Paint(AlertWindow& window) {
    // The data may have been replaced by something of another size; only a complete DnImage is
    // read.
    if (m_dataBytes != sizeof(DnImage) || !window.m_bits)
        return;
    DnImage image;
    memcpy(&image, m_data, sizeof(image));
    if (!image.width || !image.height || !image.blocks)
        return;
    uint32_t blocksWide = image.width / 4;
    int32_t clipX1 = std::min(m_rect.x1, int32_t(window.Width()));
    int32_t clipY1 = std::min(m_rect.y1, int32_t(window.Height()));
    // Every 4 x 4 cell of the rectangle shows one block, since the picture repeats from the
    // rectangle's corner and its sides are multiples of 4.
    for (int32_t cellY = m_rect.y0; cellY < clipY1; cellY += 4) {
        // The remainder repeats the picture: with height 64, a cell 68 pixels down shows block row
        // 68 % 64 / 4 = 1.
        uint32_t blockRow = uint32_t(cellY - m_rect.y0) % image.height / 4;
        for (int32_t cellX = m_rect.x0; cellX < clipX1; cellX += 4) {
            uint32_t blockCol = uint32_t(cellX - m_rect.x0) % image.width / 4;
            uint32_t texels[16];
            // Blocks are 8 bytes each, stored row by row: at width 64 there are 16 to a row, so
            // row 1, column 2 is block 18 at byte 144.
            DnDxt1DecodeBlock(image.blocks + (size_t(blockRow) * blocksWide + blockCol) * 8,
                              texels);
            for (int32_t ty = 0; ty < 4; ++ty) {
                int32_t y = cellY + ty;
                // A cell may straddle an edge of the window or the rectangle, so each of its
                // pixels is tested and not just its corner.
                if (y < 0 || y >= clipY1)
                    continue;
                for (int32_t tx = 0; tx < 4; ++tx) {
                    int32_t x = cellX + tx;
                    uint32_t texel = texels[ty * 4 + tx];
                    // A texel with zero alpha is transparent and leaves the window's pixel as it
                    // was.
                    if (x < 0 || x >= clipX1 || !(texel >> 24))
                        continue;
                    uint8_t* pixel = window.PixelAt(x, y);
                    for (uint32_t c = 0; c < 3; ++c) {
                        uint32_t t = (texel >> (c * 8)) & 0xFF;
                        // Shading multiplies the background by the texel: 255 keeps it, 0 makes it
                        // black, and 200 under a texel of 128 becomes 100.
                        pixel[c] = m_shaded ? uint8_t((pixel[c] * t + 128) / 255) : uint8_t(t);
                    }
                }
            }
        }
    }
}

}   // namespace

DnCtl* DnCtlButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t face,
                   uint32_t textColour, uint32_t flags) {
    DnCtl* button = new AlertCtlButton(rect, id, text, face, textColour, 0);
    // Replaces the whole flag word after construction, so flags set by the constructor do not
    // survive.
    button->m_flags = ALERT_CTL_ACTIVATE | ALERT_CTL_TAB_STOP | flags;
    return button;
}

DnCtl* DnCtlFill(const AlertRect& rect, uint32_t colour) {
    return new AlertCtlFrame(rect, colour);
}

DnCtl* DnCtlFrame(const AlertRect& rect, uint32_t colour) {
    return new CDnFrame(rect, colour);
}

DnCtl* DnCtlLabel(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                  uint32_t format) {
    return new AlertCtlLabel(rect, text, colour, format, id);
}

DnCtl* DnCtlTextButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                       uint32_t focusColour, uint32_t format, uint32_t flags) {
    return new CDnTextButton(rect, id, text, colour, focusColour, format, flags);
}

DnCtl* DnCtlBar(const AlertRect& rect, uint32_t id, uint32_t value, uint32_t colour) {
    return new CDnBar(rect, id, value, colour);
}

DnCtl* DnCtlPercentBar(const AlertRect& rect, uint32_t id, uint32_t percent, uint32_t colour,
                       uint32_t textColour) {
    return new CDnPercentBar(rect, id, percent, colour, textColour);
}

DnCtl* DnCtlPattern(const AlertRect& rect, const uint32_t* colours, uint32_t count) {
    // Holds for creation only; CDnPattern::Paint checks the count again because the data can be
    // replaced later.
    ASSERT(colours && count);
    return new CDnPattern(rect, colours, count);
}

DnCtl* DnCtlImage(const AlertRect& rect, const DnImage& image) {
    return new CDnImage(rect, image, false);
}

DnCtl* DnCtlShadedImage(const AlertRect& rect, const DnImage& image) {
    return new CDnImage(rect, image, true);
}

DnCtl* DnCtlSweep(const AlertRect& rect, uint32_t id, uint32_t position, uint32_t low,
                  uint32_t high, uint32_t target) {
    return new CDnSweep(rect, id, position, low, high, target);
}

// The top bits of each channel are repeated in its low bits, so that the full range is reached: 31
// becomes 255, 0 stays 0 and 16 becomes 132.
static uint32_t DnExpand565(uint16_t colour) {
    uint32_t r = (colour >> 11) & 0x1F, g = (colour >> 5) & 0x3F, b = colour & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000 | (r << 16) | (g << 8) | b;
}

// Weighted mean of each channel, rounded to nearest: 255 and 0 with weights 2 and 1 give (510 + 1)
// / 3 = 170. The result is opaque whatever the alpha of a and b.
static uint32_t DnMix(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB) {
    uint32_t total = weightA + weightB, out = 0xFF000000;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t channel =
            (((a >> shift) & 0xFF) * weightA + ((b >> shift) & 0xFF) * weightB + total / 2) / total;
        out |= channel << shift;
    }
    return out;
}

// The block starts with two little-endian 5:6:5 colours, followed by one byte for each row of four
// texels.
void DnDxt1DecodeBlock(const uint8_t block[8], uint32_t texels[16]) {
    uint16_t raw0 = BytesGetLe16(block);
    uint16_t raw1 = BytesGetLe16(block + 2);
    uint32_t colours[4];
    colours[0] = DnExpand565(raw0);
    colours[1] = DnExpand565(raw1);
    // The order of the two stored colours selects the palette: a larger first one gives four
    // opaque colours, while a smaller or equal one gives three and a transparent entry. They are
    // compared as stored, before expansion.
    if (raw0 > raw1) {
        colours[2] = DnMix(colours[0], colours[1], 2, 1);   // (2 c0 + c1 + 1) / 3
        colours[3] = DnMix(colours[0], colours[1], 1, 2);
    } else {
        colours[2] = DnMix(colours[0], colours[1], 1, 1);   // (c0 + c1 + 1) / 2
        colours[3] = 0;                                     // transparent
    }
    for (uint32_t row = 0; row < 4; ++row) {
        // Two bits for each texel, the lowest for the leftmost: 0xE4 picks palette entries 0, 1,
        // 2, 3 from left to right.
        uint8_t bits = block[4 + row];
        for (uint32_t col = 0; col < 4; ++col)
            texels[row * 4 + col] = colours[(bits >> (col * 2)) & 3];
    }
}
