// engine/gr/fnt/FontRleFormat.h: the run-length glyph format of font files and of the built-in
// font, shared by the glyph store and the font maker: the coverage levels, the glyph types, and
// a nibble reader that never passes the end of its data. Stateless; any thread.
//
// A glyph is a stream of nibbles (the low nibble of a byte first) that starts on a byte:
// top, width - 1 and height - 1 as small numbers, a type nibble, then spans row by row until
// width x height texels are given. A small number is one nibble n below 8, else
// (n & 7) | (next << 3). A run length is 1 + the nibbles read, where 15 means another follows.
// Types 0 and 15 are runs alternating between coverage 0 and 255 (type 0 starts with 0); type
// 1 gives for each span a level nibble v, followed by a run length when v is 0 or 15, else one
// texel of s_levels[v]. A file holds the glyphs of consecutive characters back to back.
#pragma once
#include <cstdint>

static constexpr uint8_t s_levels[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                         198, 206, 214, 222, 231, 239, 247, 255};

enum : uint32_t {
    FONT_RLE_TYPE_CLEAR_FIRST = 0x0,
    FONT_RLE_TYPE_GREY = 0x1,
    FONT_RLE_TYPE_SOLID_FIRST = 0xf,
};
constexpr uint32_t FONT_RLE_MAX_SMALL = 127;   // top, width - 1, height - 1
constexpr uint32_t FONT_RLE_MAX_DIM = 128;

struct FontRleHeader {
    uint32_t top, width, height, type;
};

// Reads nibbles from [data, end); reading past the end sets the failed flag and gives 0.
class CFontNibbleReader {
public:
    CFontNibbleReader(const uint8_t* data, const uint8_t* end) : m_data(data), m_end(end) {}

    uint32_t Nibble() {
        if (m_data >= m_end) {
            m_failed = true;
            return 0;
        }
        uint32_t value = m_high ? *m_data++ >> 4 : *m_data & 0xf;
        m_high = !m_high;
        return value;
    }
    uint32_t Small() {
        uint32_t n = Nibble();
        return n < 8 ? n : (n & 7) | (Nibble() << 3);
    }
    uint32_t RunLength() {
        uint32_t value = 1, n;
        do {
            n = Nibble();
            value += n;
        } while (n == 15 && !m_failed);
        return value;
    }
    bool Failed() const { return m_failed; }
    // The byte after the last nibble read (a half-used byte counts as used).
    const uint8_t* End() const { return m_data + (m_high ? 1 : 0); }

private:
    const uint8_t* m_data;
    const uint8_t* m_end;
    bool m_high = false;
    bool m_failed = false;
};

// Measures the glyph at data: its header and its byte size. False when the glyph runs past end
// or has an unknown type.
inline bool FontRleMeasureGlyph(const uint8_t* data, const uint8_t* end, FontRleHeader* header,
                                uint32_t* bytes) {
    CFontNibbleReader reader(data, end);
    header->top = reader.Small();
    header->width = reader.Small() + 1;
    header->height = reader.Small() + 1;
    header->type = reader.Nibble();
    if (header->type != FONT_RLE_TYPE_CLEAR_FIRST && header->type != FONT_RLE_TYPE_GREY &&
        header->type != FONT_RLE_TYPE_SOLID_FIRST)
        return false;
    uint64_t remaining = uint64_t(header->width) * header->height;
    while (remaining && !reader.Failed()) {
        uint64_t span = 1;
        if (header->type != FONT_RLE_TYPE_GREY) {
            span = reader.RunLength();
        } else {
            uint32_t level = reader.Nibble();
            if (level == 0 || level == 15)
                span = reader.RunLength();
        }
        remaining -= span < remaining ? span : remaining;
    }
    if (reader.Failed())
        return false;
    *bytes = uint32_t(reader.End() - data);
    return true;
}
