// engine/gr/fnt/FontGlyph.h: the glyph store of a font range: a run-length glyph reader, the
// hash from character to glyph record, coverage histograms, ink profiles, the layout pen and the
// blit of a glyph into a coverage image. Renderer-internal; no state of its own, any thread (a
// range and its hash belong to their font, which is used on the rendering thread only).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gr/fnt/FontRleFormat.h"

// Reads the texels of one glyph, row by row. Every nibble is read through a bounded reader, so a
// damaged glyph gives wrong texels but never a read past the range's data.
class FontRle {
public:
    // Reads the header and the first span of the glyph at data; end bounds the range's data.
    void Init(const uint8_t* data, const uint8_t* end);
    // The coverage of the next texel; 0 once the glyph is exhausted.
    uint32_t Next();
    // The coverage and texel count of what is left of the current span, which is then used up.
    void NextSpan(uint32_t* coverage, uint32_t* count);
    // Skips count texels; 0xFFFFFFFF skips the rest of the glyph.
    void SkipTexels(uint32_t count);
    // The byte after the glyph read so far (a half-used byte counts as used).
    const uint8_t* End() const { return m_reader.End(); }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_top = 0;
    uint32_t m_remaining = 0;   // texels left in the glyph, the current span's among them
    uint32_t m_spanCount = 0;   // texels left in the current span
    uint32_t m_coverage = 0;
    uint32_t m_rleType = 0;

private:
    void ReadSpan();

    CFontNibbleReader m_reader{nullptr, nullptr};
    uint32_t m_nextTwoLevel = 0;   // coverage of the next run of a two-level glyph
};

constexpr uint32_t FONT_ZONES = 4;
constexpr uint32_t FONT_NO_INK = 0xFFFFFFFF;

// Where a glyph has ink in the four horizontal zones of the cell. A full box (letter 0) is used
// for everything but letters: its zones all span the glyph.
struct FontProfile {
    uint32_t left[FONT_ZONES];    // first inked column; FONT_NO_INK when the zone has none
    uint32_t width[FONT_ZONES];   // 0 when the zone has no ink
    uint32_t letter;
};

struct FontGlyph {
    uint32_t offset;   // of the glyph in its range's data
    FontProfile profile;
    uint32_t rangeIndex;
    uint16_t ch;     // 0: an empty slot
    uint32_t next;   // index of the next record of the chain; 0 ends it
};

// Records [0, mask] are the home slots; chained records follow them.
struct FontGlyphHash {
    std::vector<FontGlyph> records;
    uint32_t mask = 2047;
};

// Measures the glyph at data + offset and stores offset and range index. Returns its byte size,
// or 0 when it runs past dataBytes or has an unknown type.
uint32_t FontGlyphInit(FontGlyph* record, const uint8_t* data, uint32_t dataBytes, uint32_t offset,
                       uint32_t rangeIndex);
void FontHashAdd(FontGlyphHash* hash, uint32_t ch, const FontGlyph& record);
const FontGlyph* FontHashFind(const FontGlyphHash* hash, uint32_t ch);
// The mask of a range of termChar - firstChar characters: one slot per character, and the +1
// keeps a spare slot, as the ranges' files have always been indexed.
uint32_t FontHashMaskFor(uint32_t firstChar, uint32_t termChar);

// Enters the glyphs of data under firstChar, firstChar + 1, ... and stops before termChar, at
// the end of the data, or at the first glyph that runs past the end or has an unknown type; a
// glyph is never entered under character 0. Returns the bytes of the glyphs entered and, in
// nextChar, the character after the last one; damaged is set when a glyph was refused.
uint32_t FontIndexGlyphs(FontGlyphHash* hash, const uint8_t* data, uint32_t dataBytes,
                         uint32_t firstChar, uint32_t termChar, uint32_t rangeIndex,
                         uint32_t* nextChar, bool* damaged);

// Adds the texel count of every span of the glyphs in [data, end) to the count of its coverage.
// The glyphs must have been indexed (every one complete).
void FontHistogram(const uint8_t* data, const uint8_t* end, uint32_t counts[256]);
// The most frequent value in [first, last]; the smallest one on ties.
uint32_t FontHistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last);
// The value in [first, last] at which the running count passes percent % of the total there.
uint32_t FontHistogramPercent(const uint32_t counts[256], uint32_t first, uint32_t last,
                              uint32_t percent);

// rle is at the start of the glyph's texels; the cell is top + glyph height + bottomMargin high.
void FontProfileZoned(FontProfile* profile, FontRle* rle, uint32_t top, uint32_t bottomMargin,
                      uint32_t threshold);
void FontProfileBox(FontProfile* profile, uint32_t width);

// The layout pen: x, and the right ink edge reached so far in each zone.
struct FontPen {
    uint32_t x;
    uint32_t edge[FONT_ZONES];
};
void FontPenInit(FontPen* pen, uint32_t x);
// Places a glyph against what is already on the line; returns its x.
uint32_t FontPenPlace(FontPen* pen, const FontProfile& profile, uint32_t gap, uint32_t joined);
// Moves past the glyph just placed, with `after` texels of spacing; returns the line's width.
uint32_t FontPenAdvance(FontPen* pen, const FontProfile& profile, uint32_t after);
// Moves every value past the furthest one by advance; returns that furthest value.
uint32_t FontPenSpace(FontPen* pen, uint32_t advance);

struct FontBlitClip {
    uint32_t firstColumn;   // of the glyph
    uint32_t topRow;        // of the cell; the destination's row 0
    uint32_t columns;       // available from the glyph's column 0
    uint32_t bottomRow;     // of the cell, exclusive
};
// Draws the visible part of a glyph into an 8-bit coverage image (dest is where the first visible
// column goes on the clip's top row); a texel only ever grows.
void FontGlyphBlit(const FontGlyph& record, uint8_t* dest, const uint8_t* rangeData,
                   uint32_t rangeBytes, uint32_t destPitch, const FontBlitClip& clip);
