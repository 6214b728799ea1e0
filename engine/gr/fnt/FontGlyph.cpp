// The glyph store: reading run-length glyphs, the character hash, histograms, ink profiles, the
// pen and the glyph blit.
#include "engine/gr/fnt/FontGlyph.h"

#include <algorithm>

#include "base/rtl/Assert.h"

// ---- Reader ----

void FontRle::Init(const uint8_t* data, const uint8_t* end) {
    // The header fields are read in the order they are stored, so these lines can't be rearranged.
    // Width and height are stored less one, which means a glyph has at least one texel.
    m_reader = CFontNibbleReader(data, end);
    m_top = m_reader.Small();
    m_width = m_reader.Small() + 1;
    m_height = m_reader.Small() + 1;
    m_rleType = m_reader.Nibble();
    m_nextTwoLevel = m_rleType == FONT_RLE_TYPE_SOLID_FIRST ? 255 : 0;
    m_remaining = m_width * m_height;
    m_spanCount = 0;
    // Loading the first span here sets up the rule the other methods assert: while texels remain,
    // m_spanCount is not zero.
    ReadSpan();
}

void FontRle::ReadSpan() {
    uint32_t span = 1;
    if (m_rleType == FONT_RLE_TYPE_GREY) {
        uint32_t level = m_reader.Nibble();
        m_coverage = s_levels[level];
        // Only the two end levels, 0 and 15, are followed by a run length. Levels 1 to 14 stand
        // for a single texel each.
        if (level == 0 || level == 15)
            span = m_reader.RunLength();
    } else {
        ASSERT_TEXT(
            m_rleType == FONT_RLE_TYPE_CLEAR_FIRST || m_rleType == FONT_RLE_TYPE_SOLID_FIRST,
            "m_rleType == 0x1");
        span = m_reader.RunLength();
        m_coverage = m_nextTwoLevel;
        // Two-level glyphs store no levels, just run lengths; the coverage flips between 0 and 255
        // after each one.
        m_nextTwoLevel = 255 - m_nextTwoLevel;
    }
    // A last span longer than the glyph ends with the glyph.
    m_spanCount = std::min(span, m_remaining);
}

uint32_t FontRle::Next() {
    if (!m_remaining)
        return 0;
    ASSERT(m_spanCount);
    // Saved first, because ReadSpan below overwrites m_coverage with the next span's value.
    uint32_t coverage = m_coverage;
    --m_remaining;
    // No span is read after the last texel, as that would consume bytes of the following glyph.
    if (!--m_spanCount && m_remaining)
        ReadSpan();
    return coverage;
}

void FontRle::NextSpan(uint32_t* coverage, uint32_t* count) {
    // Must not be called once the glyph is used up. After Next or SkipTexels it hands out what is
    // left of the current span.
    ASSERT(m_spanCount);
    ASSERT(m_remaining >= m_spanCount);
    *coverage = m_coverage;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    if (m_remaining)
        ReadSpan();
}

void FontRle::SkipTexels(uint32_t count) {
    // 0xFFFFFFFF means everything that is left.
    if (count == 0xFFFFFFFF)
        count = m_remaining;
    ASSERT_TEXT(count <= m_remaining, "advance <= m_remaining");
    while (count) {
        ASSERT(m_spanCount);
        // Goes span by span: skipping 10 texels with 4 left in the span takes 4, reads the next
        // span and takes the other 6 from there on.
        uint32_t take = std::min(count, m_spanCount);
        count -= take;
        m_remaining -= take;
        m_spanCount -= take;
        if (!m_spanCount && m_remaining)
            ReadSpan();
    }
}

// ---- Hash ----

uint32_t FontGlyphInit(FontGlyph* record, const uint8_t* data, uint32_t dataBytes, uint32_t offset,
                       uint32_t rangeIndex) {
    *record = {};
    // Offset and range are filled in even when the glyph turns out unreadable; the returned size
    // of 0 is what tells the caller.
    record->offset = offset;
    record->rangeIndex = rangeIndex;
    FontRleHeader header;
    uint32_t bytes = 0;
    // The offset is tested first so that no pointer beyond the data is formed.
    if (offset >= dataBytes ||
        !FontRleMeasureGlyph(data + offset, data + dataBytes, &header, &bytes))
        return 0;
    return bytes;
}

void FontHashAdd(FontGlyphHash* hash, uint32_t ch, const FontGlyph& record) {
    ASSERT(ch);
    // The home slots are made on first use, mask + 1 of them. Further records are chained behind
    // them, so the mask must not change afterwards.
    if (hash->records.empty() && hash->mask != 0xFFFFFFFF)
        hash->records.resize(size_t(hash->mask) + 1, FontGlyph{});
    uint32_t home = ch & hash->mask;
    ASSERT(home < hash->records.size());
    uint32_t next = hash->records[home].next;
    if (hash->records[home].ch) {
        // The old occupant moves to the end of the chain's storage and stays reachable from home.
        hash->records.push_back(hash->records[home]);
        // With mask 7, characters 33 and 41 both have home 1. Adding 41 moves 33 to index 8 and
        // links to it from slot 1. Moved records lie beyond the home slots, so a link is never 0
        // and 0 can end a chain.
        next = uint32_t(hash->records.size() - 1);
    }
    // Taken only after push_back, which may move the storage. The newest record sits at home, so a
    // character added twice is found in its later form.
    FontGlyph& slot = hash->records[home];
    slot.offset = record.offset;
    slot.profile = record.profile;
    slot.rangeIndex = record.rangeIndex;
    slot.ch = uint16_t(ch);
    slot.next = next;
}

const FontGlyph* FontHashFind(const FontGlyphHash* hash, uint32_t ch) {
    // Free slots hold character 0, so a search for 0 would match one of them. The pointer returned
    // points into the vector and lasts only until records are added.
    if (!ch || hash->records.empty())
        return nullptr;
    uint32_t index = ch & hash->mask;
    for (;;) {
        const FontGlyph& record = hash->records[index];
        if (record.ch == ch)
            return &record;
        if (!record.next)
            return nullptr;
        index = record.next;
    }
}

uint32_t FontHashMaskFor(uint32_t firstChar, uint32_t termChar) {
    // The size is rounded up to a power of two so that the mask can replace a division: 33 to 127
    // counts 95, giving 128 slots and mask 127. An empty or reversed range gives one slot and mask
    // 0.
    uint32_t count = termChar > firstChar ? termChar - firstChar + 1 : 1;
    uint32_t size = 1;
    while (size < count)
        size <<= 1;
    return size - 1;
}

uint32_t FontIndexGlyphs(FontGlyphHash* hash, const uint8_t* data, uint32_t dataBytes,
                         uint32_t firstChar, uint32_t termChar, uint32_t rangeIndex,
                         uint32_t* nextChar, bool* damaged) {
    *damaged = false;
    // Glyphs lie back to back without character codes, so a glyph's character follows from its
    // place in the data, and each size is needed to find the next glyph.
    uint32_t index = 0;
    uint32_t ch = firstChar;
    // Bytes after the range's last character are not glyphs of this range: they are left alone.
    // Text is UTF-16: no character lies beyond 0xFFFF.
    termChar = std::min<uint32_t>(termChar, 0x10000);
    while (index < dataBytes && ch < termChar) {
        FontGlyph record;
        uint32_t bytes = FontGlyphInit(&record, data, dataBytes, index, rangeIndex);
        if (!bytes) {
            *damaged = true;   // everything from here on is suspect
            break;
        }
        ASSERT_TEXT(index + bytes <= dataBytes, "index <= fileBytes");
        // Character 0 marks a free slot in the hash, so its glyph is stepped over but not stored.
        if (ch)
            FontHashAdd(hash, ch, record);
        index += bytes;
        ++ch;
    }
    *nextChar = ch;
    // After damage this is the start of the unreadable glyph, and nextChar is the character it
    // would have had.
    return index;
}

// ---- Histograms ----

void FontHistogram(const uint8_t* data, const uint8_t* end, uint32_t counts[256]) {
    // Adds to counts without clearing them: the caller zeroes the table, and may gather several
    // blocks of data in it.
    const uint8_t* compressed = data;
    while (compressed < end) {
        FontRle rle;
        rle.Init(compressed, end);
        while (rle.m_remaining) {
            uint32_t coverage, count;
            rle.NextSpan(&coverage, &count);
            counts[coverage] += count;
        }
        // The next glyph starts where this one stopped, which is known only after all its spans
        // have been read.
        compressed = rle.End();
        ASSERT_TEXT(compressed <= end, "compressed <= compressedTerm");
    }
}

uint32_t FontHistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last) {
    ASSERT(first <= last);
    uint32_t best = first;
    // Both ends are included. The strict comparison below lets the lowest value win a tie.
    for (uint32_t value = first + 1; value <= last; ++value)
        if (counts[value] > counts[best])
            best = value;
    return best;
}

uint32_t FontHistogramPercent(const uint32_t counts[256], uint32_t first, uint32_t last,
                              uint32_t percent) {
    ASSERT(first <= last);
    uint64_t total = 0;
    for (uint32_t value = first; value <= last; ++value)
        total += counts[value];
    if (!total)
        return first;
    // The product stays within 64 bits for any count a range can hold.
    uint64_t target = total >= 42949672 ? percent * (total / 100) : percent * total / 100;
    for (uint32_t value = first; value <= last; ++value) {
        if (counts[value] > target)
            return value;
        // Can't go below zero, as the test above has just shown the count to be no more than the
        // target.
        target -= counts[value];
    }
    return last;
}

// ---- Profiles ----

void FontProfileZoned(FontProfile* profile, FontRle* rle, uint32_t top, uint32_t bottomMargin,
                      uint32_t threshold) {
    uint32_t cellHeight = top + rle->m_height + bottomMargin;
    uint32_t right[FONT_ZONES] = {};
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone)
        profile->left[zone] = FONT_NO_INK;
    for (uint32_t row = 0; row < rle->m_height; ++row) {
        // Zones divide the whole cell, not the glyph's own height, so that the same zone means the
        // same height on the line for different glyphs. top + row is below cellHeight, which keeps
        // the index in range.
        uint32_t zone = FONT_ZONES * (top + row) / cellHeight;
        for (uint32_t column = 0; column < rle->m_width; ++column) {
            // Next must run for each texel, inked or not, to keep row and column in step; the
            // reader has to be at the glyph's first texel on entry.
            if (rle->Next() < threshold)
                continue;
            profile->left[zone] = std::min(profile->left[zone], column);
            right[zone] = std::max(right[zone], column);
        }
    }
    // Both columns count, so ink from 3 to 7 is 5 wide. A zone without ink gets width 0 and keeps
    // FONT_NO_INK as its left, so readers must check the width first.
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone)
        profile->width[zone] =
            profile->left[zone] != FONT_NO_INK && right[zone] >= profile->left[zone]
                ? right[zone] - profile->left[zone] + 1
                : 0;
    profile->letter = 1;
}

void FontProfileBox(FontProfile* profile, uint32_t width) {
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone) {
        profile->left[zone] = 0;
        profile->width[zone] = width;
    }
    profile->letter = 0;
}

// ---- Pen ----

void FontPenInit(FontPen* pen, uint32_t x) {
    pen->x = x;
    for (uint32_t& edge : pen->edge)
        edge = x;
}

uint32_t FontPenPlace(FontPen* pen, const FontProfile& profile, uint32_t gap, uint32_t joined) {
    // A box stands clear of what came before: it gets neither the fitting by zones nor the tuck.
    if (!profile.letter && !joined) {
        pen->x = gap + std::max(pen->x, pen->edge[0]);
        return pen->x;
    }
    uint32_t x = pen->x;
    uint32_t extent = 0;
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone) {
        if (!profile.width[zone])
            continue;
        uint32_t edge = pen->edge[zone];
        // Moves the glyph left by its own blank margin so that its ink starts at the edge: edge 20
        // and left 3 give 17. The comparison keeps the unsigned difference from wrapping.
        uint32_t candidate = profile.left[zone] <= edge ? edge - profile.left[zone] : edge;
        x = std::max(x, candidate);
        extent = std::max(extent, profile.left[zone] + profile.width[zone]);
    }
    // A glyph may tuck under what is already drawn by a third of its ink, never more.
    x += gap;
    // Covers the zones the first loop skipped for lack of ink too. With edge 30 and extent 12, x
    // is at least 26.
    for (uint32_t edge : pen->edge)
        if (edge >= extent / 3)
            x = std::max(x, edge - extent / 3);
    pen->x = x;
    return x;
}

uint32_t FontPenAdvance(FontPen* pen, const FontProfile& profile, uint32_t after) {
    // The pen stays at the glyph's left side plus the spacing; the glyph's width goes into the
    // edges, so the next one can be fitted zone by zone. Call this after FontPenPlace, which sets
    // pen->x.
    pen->x += after;
    if (!profile.letter) {
        uint32_t edge = std::max(pen->x + profile.width[0], pen->edge[0] + after);
        for (uint32_t& e : pen->edge)
            e = edge;
        return edge;
    }
    uint32_t width = pen->x;
    for (uint32_t zone = 0; zone < FONT_ZONES; ++zone) {
        uint32_t ink = profile.width[zone] ? profile.left[zone] + profile.width[zone] : 0;
        // From x 17 with after 1, left 3 and width 8, the edge becomes 18 + 11 = 29. Older edges
        // shift by the same spacing, and an edge further right is kept.
        pen->edge[zone] = std::max(pen->x + ink, pen->edge[zone] + after);
        width = std::max(width, pen->edge[zone]);
    }
    return width;
}

uint32_t FontPenSpace(FontPen* pen, uint32_t advance) {
    // A space levels all zones at the furthest point, so nothing tucks under across it. With the
    // furthest at 29 and an advance of 5 everything moves to 34, but 29 is returned, leaving the
    // space itself out of the width.
    uint32_t furthest = pen->x;
    for (uint32_t edge : pen->edge)
        furthest = std::max(furthest, edge);
    pen->x = furthest + advance;
    for (uint32_t& edge : pen->edge)
        edge = furthest + advance;
    return furthest;
}

// ---- Blit ----

void FontGlyphBlit(const FontGlyph& record, uint8_t* dest, const uint8_t* rangeData,
                   uint32_t rangeBytes, uint32_t destPitch, const FontBlitClip& clip) {
    ASSERT(record.offset < rangeBytes);
    FontRle rle;
    rle.Init(rangeData + record.offset, rangeData + rangeBytes);
    uint32_t rowBegin = std::max(rle.m_top, clip.topRow);
    uint32_t rowEnd = std::min(rle.m_top + rle.m_height, clip.bottomRow);
    uint32_t columnBegin = clip.firstColumn;
    // clip.columns is an end column within the glyph, not a count from firstColumn. The outer max
    // keeps the end from falling before the beginning, which would wrap the skip below.
    uint32_t columnEnd = std::max(columnBegin, std::min(clip.columns, rle.m_width));
    if (rowBegin >= rowEnd || columnBegin >= rle.m_width)
        return;
    // Texels can only be read in order, so hidden ones are skipped: top 2, width 10, topRow 5 and
    // firstColumn 3 give 3 * 10 + 3 = 33.
    rle.SkipTexels((rowBegin - rle.m_top) * rle.m_width + columnBegin);
    for (uint32_t row = rowBegin; row < rowEnd; ++row) {
        // dest stands for the clip's top left corner, so the first visible column is written at
        // the start of the row.
        uint8_t* out = dest + size_t(row - clip.topRow) * destPitch;
        // Keeps the stronger coverage, since the pen lets glyphs overlap and a clear texel must
        // not erase a neighbour's ink.
        for (uint32_t column = columnBegin; column < columnEnd; ++column, ++out)
            *out = uint8_t(std::max<uint32_t>(*out, rle.Next()));
        // The rest of this row and the hidden start of the next.
        uint32_t skip = rle.m_width - columnEnd + (row + 1 < rowEnd ? columnBegin : 0);
        // Width 10 with columns 3 to 8 skips 2 + 3 = 5 between rows, and 2 after the last.
        rle.SkipTexels(std::min(skip, rle.m_remaining));
    }
}
