// A record is a u16 version followed by blocks {u8 tag, u16 payload bytes, payload} to its end.
// Everything in a record comes from a server and is checked against the record's end before it
// is read; preferences are named by their stable keys, so the tables may change between
// versions. Older versions are brought up to date by one converter per step first.
#include "qv/pref/PrefData.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Math.h"
#include "base/services/Bits.h"
#include "base/services/Version.h"
#include "qv/const/ConstKey.h"
#include "qv/net/cli/GcApi.h"

// Turns the account's and the character's preferences into one byte record each and puts such a
// record back into the store. On the way out, PrefDataWrite has PrefDataBuild append block after
// block to one array, then sends the bytes if they fit. On the way in, PrefDataRead first lifts an
// older record to the current version in a separate array, and only then do the block readers,
// sharing one cursor, set entries in the store. Readers of known blocks go by content and not by
// the stated length, so each must consume exactly what its writer produced. Blocks take effect as
// they are met, so a record that breaks off keeps what came before.
static_assert(uint32_t(KEYS) == uint32_t(CONST_KEY_BINDINGS),
              "the store's key table is the constant table's size");

// These bytes are part of the stored format, so a changed value would make existing records
// unreadable. New records carry key bindings under 'K' with 16-bit fields; 'k', with 8-bit fields,
// is still accepted and is what the older versions hold.
enum : uint8_t {
    PREF_TAG_FLAGS = 'f',
    PREF_TAG_KEYS = 'K',
    PREF_TAG_KEYS_SHORT = 'k',
    PREF_TAG_STRINGS = 's',
    PREF_TAG_VALUES = 'v',
    PREF_TAG_WINDOWS = 'w',
};

// Compact window record flags.
enum : uint8_t {
    // The bits differ from the PREF_WINDOW_ flags and are translated one by one in both
    // directions. Default placement has no bit here, so a window read from a record comes back
    // without that flag. The two size bits say, for each axis, whether its pair is two bytes or
    // two 16-bit words.
    PREF_CW_SHOWN = 0x1,
    PREF_CW_ANCHOR_LEFT = 0x2,
    PREF_CW_ANCHOR_BOTTOM = 0x4,
    PREF_CW_ANCHOR_RIGHT = 0x8,
    PREF_CW_ANCHOR_TOP = 0x10,
    PREF_CW_X_BYTES = 0x20,
    PREF_CW_Y_BYTES = 0x40,
};

static constexpr uint32_t PREF_DATA_STRING_MAX_COUNT = 255;   // a u8 count, the NUL included

namespace {

// Reads from a record, never past its end.
class CPrefCursor {
public:
    // The cursor keeps pointers into the caller's buffer and copies nothing, so the buffer has to
    // outlive it and every pointer ReadBytes hands out.
    CPrefCursor(const uint8_t* data, uint32_t bytes) : m_pos(data), m_term(data + bytes) {}

    uint32_t Left() const { return uint32_t(m_term - m_pos); }
    const uint8_t* Pos() const { return m_pos; }
    const uint8_t* Term() const { return m_term; }

    // As in the other reads, the room is checked before anything moves: a failed read leaves both
    // the position and the output untouched.
    [[nodiscard]] bool Read8(uint8_t* out) {
        if (Left() < 1)
            return false;
        *out = *m_pos++;
        return true;
    }
    [[nodiscard]] bool Read16(uint16_t* out) {
        if (Left() < 2)
            return false;
        *out = BytesGetLe16(m_pos);
        m_pos += 2;
        return true;
    }
    [[nodiscard]] bool ReadBytes(uint32_t bytes, const uint8_t** out) {
        // The size is compared with what is left instead of forming m_pos + bytes first, which
        // could point far beyond the buffer for a large count.
        if (Left() < bytes)
            return false;
        *out = m_pos;
        m_pos += bytes;
        return true;
    }
    // Unlike the reads this cannot fail: a count beyond the end stops at the end, and the next
    // Read8 then reports that nothing is left.
    void Skip(uint32_t bytes) { m_pos += bytes < Left() ? bytes : Left(); }

private:
    const uint8_t* m_pos;
    const uint8_t* m_term;
};

}   // namespace

static void IPrefPut8(TArray<uint8_t>* out, uint32_t value) {
    out->Add(uint8_t(value));
}

// Low byte first, matching BytesGetLe16 on the way in. Bits above the 16th are dropped, so callers
// must pass a value that fits.
static void IPrefPut16(TArray<uint8_t>* out, uint32_t value) {
    out->Add(uint8_t(value));
    out->Add(uint8_t(value >> 8));
}

static void IPrefPutBytes(TArray<uint8_t>* out, const uint8_t* data, uint32_t bytes) {
    if (bytes)
        out->Append(data, bytes);
}

// A key set is a bit array with the lowest bit of each byte first: key 10 is bit 2 of byte 1. The
// caller must keep key below eight times the set's size, as there is no check here.
static bool IPrefKeySetHas(const uint8_t* set, uint32_t key) {
    return (set[key / 8] >> (key % 8)) & 1;
}

static void IPrefKeySetAdd(uint8_t* set, uint32_t key) {
    set[key / 8] = uint8_t(set[key / 8] | 1u << (key % 8));
}

// Bytes of a key set that holds the key: whole dwords.
static uint32_t IPrefKeySetBytes(uint32_t highestKey) {
    // The highest key's byte index plus one is the size needed, and adding 3 and masking rounds it
    // up to a multiple of four. Keys 0 to 31 give 4 bytes, and key 32 gives (4 + 1 + 3) & ~3 = 8.
    return (highestKey / 8 + 1 + 3) & ~3u;
}

// ---------------------------------------------------------------------------------------------
// Compact window records

// 3 to 9 bytes; false when they run past the end.
[[nodiscard]] static bool IPrefReadCompactWindow(CPrefCursor* cursor, PrefWindow* out) {
    uint8_t flags;
    if (!cursor->Read8(&flags))
        return false;
    // The first index is the axis, 0 horizontal and 1 vertical; the second picks the two numbers
    // stored for it. They are decoded to edges only after both axes are read, because their
    // meaning depends on the anchors.
    int32_t pair[2][2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (flags & (axis ? PREF_CW_Y_BYTES : PREF_CW_X_BYTES)) {
            uint8_t first, second;
            if (!cursor->Read8(&first) || !cursor->Read8(&second))
                return false;
            // The first number of a pair is signed and the second unsigned, in both widths. A
            // first byte of 0xF6 is -10, while the same byte in second place is 246.
            pair[axis][0] = int8_t(first);
            pair[axis][1] = second;
        } else {
            uint16_t first, second;
            if (!cursor->Read16(&first) || !cursor->Read16(&second))
                return false;
            pair[axis][0] = int16_t(first);
            pair[axis][1] = second;
        }
    }
    out->flags = 0;
    if (flags & PREF_CW_SHOWN)
        out->flags |= PREF_WINDOW_SHOWN;
    if (flags & PREF_CW_ANCHOR_LEFT)
        out->flags |= PREF_WINDOW_ANCHOR_LEFT;
    if (flags & PREF_CW_ANCHOR_BOTTOM)
        out->flags |= PREF_WINDOW_ANCHOR_BOTTOM;
    if (flags & PREF_CW_ANCHOR_RIGHT)
        out->flags |= PREF_WINDOW_ANCHOR_RIGHT;
    if (flags & PREF_CW_ANCHOR_TOP)
        out->flags |= PREF_WINDOW_ANCHOR_TOP;
    int32_t x0 = pair[0][0], x1 = pair[0][1], y0 = pair[1][0], y1 = pair[1][1];
    int32_t left, right, bottom, top;
    // The anchor decides what the pair means. Anchored left, 10 and 200 give left 10 and right
    // 210. Anchored right, the first number is the right edge and the second is added to it for
    // the left. With neither, the second number is the sum of both edges: 30 and 80 give left 30
    // and right 50. Left wins when both anchors are set, and the writer tests in the same order;
    // the vertical axis works alike with bottom before top.
    if (out->flags & PREF_WINDOW_ANCHOR_LEFT) {
        left = x0;
        right = x0 + x1;
    } else if (out->flags & PREF_WINDOW_ANCHOR_RIGHT) {
        right = x0;
        left = x0 + x1;
    } else {
        left = x0;
        right = x1 - x0;
    }
    if (out->flags & PREF_WINDOW_ANCHOR_BOTTOM) {
        bottom = y0;
        top = y0 + y1;
    } else if (out->flags & PREF_WINDOW_ANCHOR_TOP) {
        top = y0;
        bottom = y0 + y1;
    } else {
        bottom = y0;
        top = y1 - y0;
    }
    out->left = float(left);
    out->bottom = float(bottom);
    out->right = float(right);
    out->top = float(top);
    return true;
}

static void IPrefWriteCompactWindow(const PrefWindow& window, TArray<uint8_t>* out) {
    // Edges are rounded to whole numbers here, so a fractional placement does not survive a round
    // trip through the record.
    int16_t l = int16_t(MathRoundToInt(window.left));
    int16_t b = int16_t(MathRoundToInt(window.bottom));
    int16_t r = int16_t(MathRoundToInt(window.right));
    int16_t t = int16_t(MathRoundToInt(window.top));
    int16_t pair[2][2];
    // The inverse of the decoding in IPrefReadCompactWindow; the tests must stay in the same order
    // there and here, or a window with two opposite anchors would be encoded one way and decoded
    // another.
    if (window.flags & PREF_WINDOW_ANCHOR_LEFT) {
        pair[0][0] = l;
        pair[0][1] = int16_t(r - l);
    } else if (window.flags & PREF_WINDOW_ANCHOR_RIGHT) {
        pair[0][0] = r;
        pair[0][1] = int16_t(l - r);
    } else {
        pair[0][0] = l;
        pair[0][1] = int16_t(l + r);
    }
    if (window.flags & PREF_WINDOW_ANCHOR_BOTTOM) {
        pair[1][0] = b;
        pair[1][1] = int16_t(t - b);
    } else if (window.flags & PREF_WINDOW_ANCHOR_TOP) {
        pair[1][0] = t;
        pair[1][1] = int16_t(b - t);
    } else {
        pair[1][0] = b;
        pair[1][1] = int16_t(b + t);
    }
    uint8_t flags = 0;
    if (window.flags & PREF_WINDOW_SHOWN)
        flags |= PREF_CW_SHOWN;
    if (window.flags & PREF_WINDOW_ANCHOR_LEFT)
        flags |= PREF_CW_ANCHOR_LEFT;
    if (window.flags & PREF_WINDOW_ANCHOR_BOTTOM)
        flags |= PREF_CW_ANCHOR_BOTTOM;
    if (window.flags & PREF_WINDOW_ANCHOR_RIGHT)
        flags |= PREF_CW_ANCHOR_RIGHT;
    if (window.flags & PREF_WINDOW_ANCHOR_TOP)
        flags |= PREF_CW_ANCHOR_TOP;
    // Both widths must be settled before anything is written, because the flag byte that announces
    // them goes out ahead of the two pairs.
    bool small[2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (pair[axis][1] < 0)
            pair[axis][1] = 0;   // the second value is unsigned on the wire
        // The test runs after negative second numbers became 0, since a negative one would pass
        // the upper limit and then be cast to a large unsigned value. The pair 10 and 200 takes
        // two bytes; 10 and 290 takes two words, as 290 is above 254. The two axes are judged
        // separately.
        small[axis] = pair[axis][1] <= 254 && pair[axis][0] >= -126 && pair[axis][0] <= 126;
        if (small[axis])
            flags |= axis ? PREF_CW_Y_BYTES : PREF_CW_X_BYTES;
    }
    IPrefPut8(out, flags);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (small[axis]) {
            IPrefPut8(out, uint8_t(pair[axis][0]));
            IPrefPut8(out, uint8_t(pair[axis][1]));
        } else {
            IPrefPut16(out, uint16_t(pair[axis][0]));
            IPrefPut16(out, uint16_t(pair[axis][1]));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// Starts a block; the returned offset is where its length goes once the payload is written.
static uint32_t IPrefBlockBegin(TArray<uint8_t>* out, uint8_t tag) {
    IPrefPut8(out, tag);
    // An offset is returned and not a pointer, because the array may move its storage as the
    // payload is appended.
    uint32_t at = out->Count();
    IPrefPut16(out, 0);
    return at;
}

static void IPrefBlockEnd(TArray<uint8_t>* out, uint32_t lengthAt) {
    // The two bytes of the length itself do not count. With the tag at offset 2 the length is at
    // 3; a payload of 9 bytes then ends at count 14, and 14 - 3 - 2 = 9.
    uint32_t payload = out->Count() - lengthAt - 2;
    ASSERT(payload <= 0xFFFF);
    BytesPutLe16(out->Ptr() + lengthAt, payload);
}

static void IPrefWriteFlags(uint32_t location, PrefStore& store, TArray<uint8_t>* out) {
    // A first pass finds the highest key, because the size of the sets precedes them and depends
    // on it. Keys need not follow the order of the table.
    uint32_t highest = 0;
    bool any = false;
    PrefFlagInfo info;
    for (uint32_t pref = 0; PrefFlagNextInLocation(location, &pref, &info); ++pref) {
        highest = info.key > highest ? info.key : highest;
        any = true;
    }
    uint32_t n = any ? IPrefKeySetBytes(highest) : 0;
    ASSERT(n <= 0xFF);
    // Two sets are needed to tell a flag that is off from one the record does not mention: the
    // reader changes only flags in the present set and takes their state from the other.
    uint8_t present[256] = {};
    uint8_t values[256] = {};
    for (uint32_t pref = 0; PrefFlagNextInLocation(location, &pref, &info); ++pref) {
        IPrefKeySetAdd(present, info.key);
        if (store.GetFlag(pref))
            IPrefKeySetAdd(values, info.key);
    }
    uint32_t at = IPrefBlockBegin(out, PREF_TAG_FLAGS);
    IPrefPut8(out, n);
    IPrefPutBytes(out, present, n);
    IPrefPutBytes(out, values, n);
    IPrefBlockEnd(out, at);
}

static void IPrefWriteKeys(PrefStore& store, TArray<uint8_t>* out) {
    const uint32_t* keys = store.GetKeys();
    // Only bindings that differ from the defaults are stored. The reader leaves unlisted keys as
    // the store has them, so the full table comes back only if the store holds the same defaults
    // before the record is read.
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    uint32_t at = IPrefBlockBegin(out, PREF_TAG_KEYS);
    // The number of changed keys is known only after the loop, so a zero word holds its place and
    // is overwritten through this offset.
    uint32_t countAt = out->Count();
    IPrefPut16(out, 0);
    uint32_t count = 0;
    for (const uint32_t* keyPtr = keys; keyPtr < keys + KEYS; ++keyPtr) {
        if (*keyPtr == defaults[keyPtr - keys])
            continue;
        ASSERT((keyPtr - keys) <= (uint16_t)-1);
        ASSERT(*keyPtr <= (uint16_t)-1);
        IPrefPut16(out, uint32_t(keyPtr - keys));
        IPrefPut16(out, *keyPtr);
        ++count;
    }
    (*out)[countAt] = uint8_t(count);
    (*out)[countAt + 1] = uint8_t(count >> 8);
    IPrefBlockEnd(out, at);
}

static void IPrefWriteStrings(uint32_t location, PrefStore& store, TArray<uint8_t>* out) {
    uint32_t at = IPrefBlockBegin(out, PREF_TAG_STRINGS);
    PrefStringInfo info;
    // Strings are written without their keys, one after another in table order, and
    // IPrefReadStrings walks the same rows. Within a location the string rows must therefore keep
    // their number and order, unlike the rows of the keyed blocks.
    for (uint32_t pref = 0; PrefStringNextInLocation(location, &pref, &info); ++pref) {
        const char16_t* text = store.GetString(pref);
        uint32_t chars = 0;
        // A null text is written like an empty one: count 1 and just the terminator. Stopping at
        // 254 characters keeps the count, terminator included, at 255 at most.
        while (text && text[chars] && chars < PREF_DATA_STRING_MAX_COUNT - 1)
            ++chars;   // a count is one byte: 255 characters are cut to 254
        IPrefPut8(out, chars + 1);
        for (uint32_t i = 0; i < chars; ++i)
            IPrefPut16(out, text[i]);
        IPrefPut16(out, 0);
    }
    IPrefBlockEnd(out, at);
}

// Picks the width of a code: class 0 to 3 stands for 4, 8, 16 or 32 bits, that is 4 << class. The
// highest set bit is kept below the top bit of the field, so 7 goes into 4 bits, 8 already into 8
// bits and 200 into 16. The reader takes the class from the stream, so it does not depend on these
// limits.
static uint32_t IPrefWidthClass(uint32_t code) {
    uint32_t bits = 1;
    // The limit of 32 stops the loop for codes with the top bit set, since shifting a 32-bit
    // number by 32 is undefined.
    while (bits < 32 && (code >> bits))
        ++bits;
    return bits >= 16 ? 3 : bits >= 8 ? 2 : bits >= 4 ? 1 : 0;
}

static void IPrefWriteValues(uint32_t location, PrefStore& store, TArray<uint8_t>* out) {
    uint32_t highest = 0;
    bool any = false;
    PrefValueInfo info;
    for (uint32_t pref = 0; PrefValueNextInLocation(location, &pref, &info); ++pref) {
        highest = info.key > highest ? info.key : highest;
        any = true;
    }
    uint32_t n = any ? IPrefKeySetBytes(highest) : 0;
    ASSERT(n <= 0xFF);
    uint8_t set[256] = {};
    // Codes are collected by key first because the stream holds no keys of its own: the reader
    // pairs them with the set bits in rising key order, which may differ from table order.
    uint32_t codeByKey[256 * 8] = {};
    for (uint32_t pref = 0; PrefValueNextInLocation(location, &pref, &info); ++pref) {
        IPrefKeySetAdd(set, info.key);
        codeByKey[info.key] = store.GetValueStored(pref);
    }
    uint32_t at = IPrefBlockBegin(out, PREF_TAG_VALUES);
    IPrefPut8(out, n);
    IPrefPutBytes(out, set, n);
    CBitWriter writer;
    writer.SetTarget(out);
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (!IPrefKeySetHas(set, key))
            continue;
        uint32_t widthClass = IPrefWidthClass(codeByKey[key]);
        // Each code is a 2-bit class followed by 4 << class bits, with no padding between codes.
        // Code 5 takes 2 + 4 = 6 bits, code 200 takes 2 + 16 = 18.
        writer.Write(2, widthClass);
        writer.Write(4u << widthClass, codeByKey[key]);
    }
    // The flush must come before the block is closed, because IPrefBlockEnd derives the length
    // from the array's count.
    writer.Flush();
    IPrefBlockEnd(out, at);
}

static void IPrefWriteWindows(uint32_t location, PrefStore& store, TArray<uint8_t>* out) {
    uint32_t highest = 0;
    bool any = false;
    PrefWindowInfo info;
    for (uint32_t pref = 0; PrefWindowNextInLocation(location, &pref, &info); ++pref) {
        highest = info.key > highest ? info.key : highest;
        any = true;
    }
    uint32_t n = any ? IPrefKeySetBytes(highest) : 0;
    ASSERT(n <= 0xFF);
    uint8_t set[256] = {};
    // Left uninitialised on purpose of speed or not, an entry has meaning only when its key is in
    // the set, and the loop that writes the records checks the set before it looks here.
    uint32_t prefByKey[256 * 8];
    PrefWindow records[PREF_WINDOWS];
    for (uint32_t pref = 0; PrefWindowNextInLocation(location, &pref, &info); ++pref) {
        store.GetWindow(pref, &records[pref]);
        // Shown at the default placement is what a missing entry reads as.
        if ((records[pref].flags & 3) == 3)
            continue;
        IPrefKeySetAdd(set, info.key);
        prefByKey[info.key] = pref;
    }
    uint32_t at = IPrefBlockBegin(out, PREF_TAG_WINDOWS);
    IPrefPut8(out, n);
    IPrefPutBytes(out, set, n);
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (IPrefKeySetHas(set, key))
            IPrefWriteCompactWindow(records[prefByKey[key]], out);
    }
    IPrefBlockEnd(out, at);
}

void PrefDataBuild(uint32_t location, PrefStore& store, TArray<uint8_t>* out) {
    ASSERT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR);
    // Whatever the caller's array held is discarded, so the version word lands at offset 0, where
    // the reader expects it.
    out->SetCount(0);
    IPrefPut16(out,
               location == PREF_LOCATION_ACCT ? PREF_DATA_ACCT_VERSION : PREF_DATA_CHAR_VERSION);
    IPrefWriteFlags(location, store, out);
    // Key bindings belong to the account alone; IPrefReadKeys likewise hands bindings to the store
    // only for that location. The order of the blocks is free as far as the reader is concerned,
    // since it goes by the tags.
    if (location == PREF_LOCATION_ACCT)
        IPrefWriteKeys(store, out);
    IPrefWriteStrings(location, store, out);
    IPrefWriteValues(location, store, out);
    IPrefWriteWindows(location, store, out);
}

static void (*s_charDataSender)(uint32_t bytes, const void* data);   // set before any context

void PrefSetCharacterDataSender(void (*send)(uint32_t bytes, const void* data)) {
    s_charDataSender = send;
}

// Returns 0 only when the connection refuses an account record. A character record always counts
// as taken, since its sender returns nothing, and this also holds when no sender has been set.
uint32_t PrefDataWrite(uint32_t location, PrefStore& store) {
    TArray<uint8_t> record(256);
    PrefDataBuild(location, store, &record);
    // The servers' messages have fixed room; a record that outgrew it stays unsent rather than
    // failing an assertion in the connection. It counts as written: it would never fit later.
    uint32_t taken = 1;
    if (location == PREF_LOCATION_ACCT) {
        if (record.Count() <= PREF_DATA_ACCT_MAX)
            taken = GcSetAuthData(record.Count(), record.Ptr()) ? 1 : 0;
    } else if (record.Count() <= PREF_DATA_CHAR_MAX && s_charDataSender) {
        s_charDataSender(record.Count(), record.Ptr());
    }
    record.Release();
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Reading

[[nodiscard]] static bool IPrefReadFlags(uint32_t location, CPrefCursor* cursor, PrefStore& store) {
    uint8_t n;
    const uint8_t* present;
    const uint8_t* values;
    if (!cursor->Read8(&n) || !cursor->ReadBytes(n, &present) || !cursor->ReadBytes(n, &values))
        return false;
    // The count comes from the record, so the loop is bounded by the bytes actually read. Keys
    // without a row are passed over, and the location check keeps a character record from changing
    // an account flag or the reverse.
    for (uint32_t key = 0; key < n * 8u; ++key) {
        if (!IPrefKeySetHas(present, key))
            continue;
        uint32_t pref;
        PrefFlagInfo info;
        if (PrefFlagFindByKey(key, &pref, &info) && info.location == location)
            store.SetFlag(pref, IPrefKeySetHas(values, key) ? 1 : 0);
    }
    return true;
}

static bool IPrefKeyCodeKnown(uint32_t code) {
    return code < CONST_KEY_BINDINGS || (code >= CONST_KEY_FIRST && code < CONST_KEY_TERM);
}

[[nodiscard]] static bool IPrefReadKeys(uint32_t location, bool wide, CPrefCursor* cursor,
                                        PrefStore& store) {
    uint32_t count;
    if (wide) {
        uint16_t count16;
        if (!cursor->Read16(&count16))
            return false;
        count = count16;
    } else {
        uint8_t count8;
        if (!cursor->Read8(&count8))
            return false;
        count = count8;
    }
    // SetKeys takes the whole table, so the pairs are laid over a copy of the current bindings and
    // the keys not listed keep theirs.
    uint32_t keys[KEYS];
    memcpy(keys, store.GetKeys(), sizeof(keys));
    uint32_t read = 0;
    uint32_t refused = 0;
    for (; read < count; ++read) {
        uint32_t index, value;
        if (wide) {
            uint16_t index16, value16;
            if (!cursor->Read16(&index16) || !cursor->Read16(&value16))
                break;
            index = index16;
            value = value16;
        } else {
            uint8_t index8, value8;
            if (!cursor->Read8(&index8) || !cursor->Read8(&value8))
                break;
            index = index8;
            value = value8;
        }
        // An index outside the table ends the block as a failure, whereas an unknown key code only
        // skips its pair. The pairs accepted before the break are still handed to the store below.
        if (index >= KEYS)
            break;
        // A code the key-name tables do not hold would end the program once a window names the
        // key: the key keeps its binding.
        if (!IPrefKeyCodeKnown(value)) {
            ++refused;
            continue;
        }
        keys[index] = value;
    }
    if (refused)
        LogMsg(2, "PrefDataRead: %u key codes refused", refused);
    // For a character the pairs are read only to move the cursor on to the next block.
    if (location == PREF_LOCATION_ACCT)
        store.SetKeys(KEYS, keys);
    // Refused pairs count as read, so they do not fail the block; running out of bytes or a bad
    // index does.
    return read == count;
}

[[nodiscard]] static bool IPrefReadStrings(uint32_t location, CPrefCursor* cursor,
                                           PrefStore& store) {
    PrefStringInfo info;
    for (uint32_t pref = 0; PrefStringNextInLocation(location, &pref, &info); ++pref) {
        uint8_t count;
        const uint8_t* units;
        if (!cursor->Read8(&count))
            return false;
        // A count of 0 has no units after it and leaves the stored string alone. A count of 1 is
        // an empty string and does replace it.
        if (!count)
            continue;
        if (!cursor->ReadBytes(count * 2u, &units))
            return false;
        // The record's own terminator is not trusted: count - 1 units and a terminator of ours.
        char16_t text[PREF_STRING_CHARS];
        // With the largest count, 255, this copies 254 units and puts the terminator at index 254.
        // The units are fetched bytewise because they may lie at an odd address in the record.
        uint32_t chars = count - 1u;
        static_assert(PREF_DATA_STRING_MAX_COUNT <= PREF_STRING_CHARS, "a count always fits");
        for (uint32_t i = 0; i < chars; ++i)
            text[i] = char16_t(BytesGetLe16(units + i * 2));
        text[chars] = 0;
        store.SetString(pref, text);
    }
    return true;
}

[[nodiscard]] static bool IPrefReadValues(uint32_t location, CPrefCursor* cursor,
                                          PrefStore& store) {
    uint8_t n;
    const uint8_t* set;
    if (!cursor->Read8(&n) || !cursor->ReadBytes(n, &set))
        return false;
    // With an empty set the writer emits no bits, so there is nothing to decode.
    if (!n)
        return true;
    CBitReader reader;
    // The bit reader gets everything left in the record, as the size of the stream shows only once
    // all codes are read.
    reader.SetData(cursor->Pos(), cursor->Left());
    for (uint32_t key = 0; key < n * 8u; ++key) {
        if (!IPrefKeySetHas(set, key))
            continue;
        uint32_t widthClass = reader.Read(2);
        uint32_t code = reader.Read(4u << widthClass);
        // Checked before the code is used, so a stream that ends early stores nothing for this
        // key; the codes before it are already in the store.
        if (reader.HasError())
            return false;
        uint32_t pref;
        PrefValueInfo info;
        if (PrefValueFindByKey(key, &pref, &info) && info.location == location)
            store.SetValueStored(pref, code);
    }
    // The bit reader keeps a position of its own, so the cursor must be moved past the bytes it
    // used before the next tag can be read.
    cursor->Skip(reader.GetBytesRead());
    return true;
}

[[nodiscard]] static bool IPrefReadWindows(uint32_t location, CPrefCursor* cursor,
                                           PrefStore& store) {
    uint8_t n;
    const uint8_t* set;
    if (!cursor->Read8(&n) || !cursor->ReadBytes(n, &set))
        return false;
    for (uint32_t key = 0; key < n * 8u; ++key) {
        if (!IPrefKeySetHas(set, key))
            continue;
        PrefWindow record;
        // The entry is decoded even if its key turns out to be unknown, since its size is known
        // only from its flag byte and the next entry begins right after it. Windows missing from
        // the set are not touched.
        if (!IPrefReadCompactWindow(cursor, &record))
            return false;
        uint32_t pref;
        PrefWindowInfo info;
        if (PrefWindowFindByKey(key, &pref, &info) && info.location == location)
            store.SetWindow(pref, record);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Converters of older versions. Each reads a whole record of its version and appends the next
// version's record to out, or returns 0 for anything it cannot read.

static uint16_t IPrefVersionOf(const uint8_t* data) {
    // Reads two bytes without a check; the caller must have made sure that they are there.
    return BytesGetLe16(data);
}

// Opens a converter: reads the record's version word (the caller chose the converter by it) and
// writes the next version's.
[[nodiscard]] static bool IPrefConvertBegin(CPrefCursor* cursor, uint16_t version,
                                            TArray<uint8_t>* out) {
    uint16_t read;
    if (!cursor->Read16(&read))
        return false;
    ASSERT(read == version);
    IPrefPut16(out, version + 1u);
    return true;
}

// The steps between records whose blocks have no lengths (account 1 -> 2 -> 3, character
// 3 -> 4 -> 5) differ only in how they rewrite the flag block and in what they keep of the rest:
// a row each, one converter for all.
struct IPrefTagStep {
    uint32_t location;
    uint32_t version;   // the one the step reads
    // A flag word (flagSets false) becomes the sets present = presentFixed | (word & presentKept)
    // and value = (word & valueKept) | (~word & valueInverted); the two sets (flagSets true) are
    // copied after setsPrefix.
    bool flagSets;
    uint16_t presentFixed, presentKept, valueKept, valueInverted;
    uint8_t setsPrefixBytes;
    uint8_t setsPrefix[3];
    bool keepKeys;      // short key bindings pass on; otherwise they are read and dropped
    bool dropWindows;   // a window list is read and dropped; otherwise the record is refused
};

static const IPrefTagStep s_tagSteps[] = {
    // Account 1 -> 2: flag word to present/value sets (keys 3 to 6, key 6 inverted).
    {PREF_LOCATION_ACCT, 1, false, 0x0078, 0, 0x0038, 0x0040, 0, {}, true, false},
    // Account 2 -> 3: the flag sets get their byte count.
    {PREF_LOCATION_ACCT, 2, true, 0, 0, 0, 0, 1, {2}, true, false},
    // Character 3 -> 4: the flag word is both the present and the value set.
    {PREF_LOCATION_CHAR, 3, false, 0, 0xFFFF, 0xFFFF, 0, 0, {}, true, false},
    // Character 4 -> 5: flags get the block form (length 5, byte count 2); key bindings and
    // windows are dropped.
    {PREF_LOCATION_CHAR, 4, true, 0, 0, 0, 0, 3, {5, 0, 2}, false, true},
};

[[nodiscard]] static bool IPrefConvertTagFlags(const IPrefTagStep& step, CPrefCursor* cursor,
                                               TArray<uint8_t>* out) {
    IPrefPut8(out, PREF_TAG_FLAGS);
    if (step.flagSets) {
        const uint8_t* sets;
        if (!cursor->ReadBytes(4, &sets))
            return false;
        // The prefix supplies what the newer form has in front of the sets. For character version
        // 4 it is the length 5 as a word and the byte count 2, and 1 + 2 + 2 bytes make up that 5.
        IPrefPutBytes(out, step.setsPrefix, step.setsPrefixBytes);
        IPrefPutBytes(out, sets, 4);
        return true;
    }
    uint16_t word;
    if (!cursor->Read16(&word))
        return false;
    // For account version 1 the word 0x0008 gives present 0x0078 and value 0x0008 | 0x0040 =
    // 0x0048: keys 3 to 6 are present, 3 is on, and 6 is on because its bit was clear.
    IPrefPut16(out, step.presentFixed | (word & step.presentKept));
    IPrefPut16(out, uint32_t((word & step.valueKept) | (~word & step.valueInverted)));
    return true;
}

// The context is the location being read; the record's version picks the step's row.
static int IPrefConvertTagged(uint32_t bytes, const uint8_t* data, void* context,
                              TArray<uint8_t>* out) {
    const uint32_t location = *static_cast<const uint32_t*>(context);
    // The version is read ahead of the cursor, to find the row, so the size has to be checked here
    // first.
    if (bytes < 2)
        return 0;
    const uint32_t version = IPrefVersionOf(data);
    const IPrefTagStep* step =
        std::find_if(std::begin(s_tagSteps), std::end(s_tagSteps), [&](const IPrefTagStep& row) {
            return row.location == location && row.version == version;
        });
    ASSERT(step != std::end(s_tagSteps));   // the converter tables name it only for these rows
    CPrefCursor cursor(data, bytes);
    if (!IPrefConvertBegin(&cursor, uint16_t(version), out))
        return 0;
    uint8_t tag;
    while (cursor.Read8(&tag)) {
        if (tag == PREF_TAG_FLAGS) {
            if (!IPrefConvertTagFlags(*step, &cursor, out))
                return 0;
        } else if (tag == PREF_TAG_KEYS_SHORT) {
            uint8_t count;
            const uint8_t* pairs;
            if (!cursor.Read8(&count) || !cursor.ReadBytes(count * 2u, &pairs))
                return 0;
            if (step->keepKeys) {
                IPrefPut8(out, PREF_TAG_KEYS_SHORT);
                IPrefPut8(out, count);
                IPrefPutBytes(out, pairs, count * 2u);
            }
        } else if (tag == PREF_TAG_WINDOWS && step->dropWindows) {
            uint8_t count;
            if (!cursor.Read8(&count))
                return 0;
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t entry;
                PrefWindow ignored;
                if (!cursor.Read8(&entry) || !IPrefReadCompactWindow(&cursor, &ignored))
                    return 0;
            }
        } else {
            // These versions have no block lengths, so an unknown tag cannot be skipped and the
            // whole record is refused.
            return 0;
        }
    }
    return 1;
}

// Account 3 -> 4: every block gets its length; windows 44 to 72 start hidden.
static int IPrefConvertAcct3(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    CPrefCursor cursor(data, bytes);
    if (!IPrefConvertBegin(&cursor, 3, out))
        return 0;
    uint8_t tag;
    while (cursor.Read8(&tag)) {
        // Marks the first byte after the tag, so that the count and the body can be copied through
        // in one piece behind the new length.
        const uint8_t* start = cursor.Pos();
        uint32_t at = IPrefBlockBegin(out, tag);
        // All three blocks have the same shape, a count byte and twice that many bytes: two sets,
        // pairs of bytes or 16-bit units.
        if (tag == PREF_TAG_FLAGS || tag == PREF_TAG_KEYS_SHORT || tag == PREF_TAG_STRINGS) {
            uint8_t count;
            const uint8_t* body;
            if (!cursor.Read8(&count) || !cursor.ReadBytes(count * 2u, &body))
                return 0;
        } else if (tag == PREF_TAG_WINDOWS) {
            uint8_t n;
            const uint8_t* set;
            if (!cursor.Read8(&n) || !cursor.ReadBytes(n, &set))
                return 0;
            IPrefPutBytes(out, start, uint32_t(cursor.Pos() - start));
            for (uint32_t key = 0; key < n * 8u; ++key) {
                if (!IPrefKeySetHas(set, key))
                    continue;
                const uint8_t* record = cursor.Pos();
                PrefWindow ignored;
                if (!IPrefReadCompactWindow(&cursor, &ignored))
                    return 0;
                // The flags are the first byte of a compact record, so the copy can be changed in
                // place: 0x23 becomes 0x22. The offset is taken before the append, and the range
                // test is on the table row, not on the key.
                uint32_t flagsAt = out->Count();
                IPrefPutBytes(out, record, uint32_t(cursor.Pos() - record));
                uint32_t pref;
                PrefWindowInfo info;
                if (PrefWindowFindByKey(key, &pref, &info) && pref >= 44 && pref <= 72)
                    (*out)[flagsAt] = uint8_t((*out)[flagsAt] & ~PREF_CW_SHOWN);
            }
            // This branch has already copied its body piece by piece, so it closes the block
            // itself and must not reach the copy below.
            IPrefBlockEnd(out, at);
            continue;
        } else {
            return 0;
        }
        IPrefPutBytes(out, start, uint32_t(cursor.Pos() - start));
        IPrefBlockEnd(out, at);
    }
    return 1;
}

// Account 4 to 7: the version alone changes.
static int IPrefConvertAcctBump(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    if (bytes < 2)
        return 0;
    // The new number comes from the record and not from a constant, which lets one converter serve
    // several steps.
    IPrefPut16(out, IPrefVersionOf(data) + 1u);
    IPrefPutBytes(out, data + 2, bytes - 2);
    return 1;
}

// Character 2 -> 3: {flag bits, byte pairs} to blocks.
static int IPrefConvertChar2(uint32_t bytes, const uint8_t* data, void*, TArray<uint8_t>* out) {
    CPrefCursor cursor(data, bytes);
    uint16_t version;
    uint8_t bits;
    if (!cursor.Read16(&version) || !cursor.Read8(&bits))
        return 0;
    ASSERT(version == 2);
    uint32_t pairBytes = cursor.Left();
    if (pairBytes % 2 || pairBytes / 2 > 0xFF)
        return 0;   // half a pair, or more than a count byte can say
    IPrefPut16(out, 3);
    IPrefPut8(out, PREF_TAG_FLAGS);
    // Bits 0 to 2 move to keys 3 to 5 of the flag word, so 5 becomes 0x28. The output has no block
    // lengths yet; the later steps take it from there.
    IPrefPut16(out, (bits & 1 ? 0x8u : 0) | (bits & 2 ? 0x10u : 0) | (bits & 4 ? 0x20u : 0));
    if (pairBytes) {
        IPrefPut8(out, PREF_TAG_KEYS_SHORT);
        IPrefPut8(out, pairBytes / 2);
        IPrefPutBytes(out, cursor.Pos(), pairBytes);
    }
    return 1;
}

// Indexed by the version a converter reads; its output is one version higher and feeds the next
// entry. Adding a version means raising the constant and appending a converter.
static const FDataConvert s_acctConverters[PREF_DATA_ACCT_VERSION] = {
    nullptr,   // version 0 records are dropped
    IPrefConvertTagged,
    IPrefConvertTagged,
    IPrefConvertAcct3,
    IPrefConvertAcctBump,
    IPrefConvertAcctBump,
    IPrefConvertAcctBump,
    IPrefConvertAcctBump,
};

static const FDataConvert s_charConverters[PREF_DATA_CHAR_VERSION] = {
    nullptr,   // versions 0 and 1 records are dropped
    nullptr, IPrefConvertChar2, IPrefConvertTagged, IPrefConvertTagged,
};

// Windows whose stored placement an older account record got wrong: back to their defaults.
static void IPrefResetWindowsOfVersion(uint32_t version, PrefStore& store) {
    static const struct {
        uint32_t version, pref;
    } s_resets[] = {{4, 18}, {4, 56}, {5, 7}, {6, 73}, {7, 55}};
    // The match is on the exact version: a version 4 record resets rows 18 and 56, a version 5
    // record row 7. The numbers are rows of the window table, so they have to follow if rows are
    // moved.
    for (const auto& reset : s_resets)
        if (reset.version == version)
            store.ResetWindow(reset.pref);
}

// The loop over the blocks; true when it reached the end of the record.
static bool IPrefReadBlocks(uint32_t location, const uint8_t* data, uint32_t bytes,
                            PrefStore& store) {
    // Starts behind the version word; the caller guarantees at least two bytes.
    CPrefCursor cursor(data + 2, bytes - 2);
    uint8_t tag;
    while (cursor.Read8(&tag)) {
        uint16_t length;
        if (!cursor.Read16(&length))
            return false;
        bool ok;
        switch (tag) {
            case PREF_TAG_FLAGS:
                ok = IPrefReadFlags(location, &cursor, store);
                break;
            case PREF_TAG_KEYS:
                ok = IPrefReadKeys(location, true, &cursor, store);
                break;
            case PREF_TAG_KEYS_SHORT:
                ok = IPrefReadKeys(location, false, &cursor, store);
                break;
            case PREF_TAG_STRINGS:
                ok = IPrefReadStrings(location, &cursor, store);
                break;
            case PREF_TAG_VALUES:
                ok = IPrefReadValues(location, &cursor, store);
                break;
            case PREF_TAG_WINDOWS:
                ok = IPrefReadWindows(location, &cursor, store);
                break;
            default:
                // A block of a later program: skipped; a length past the end ends the record.
                cursor.Skip(length);
                ok = true;
                break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Returns 1 when the record was read to its end, else 0. Records that are too short, too new or
// not convertible are turned down before the store is touched; a failure inside the blocks comes
// after the earlier ones were applied.
int PrefDataRead(uint32_t location, uint32_t bytes, const void* data, PrefStore& store) {
    uint32_t current;
    const FDataConvert* converters;
    switch (location) {
        case PREF_LOCATION_ACCT:
            current = PREF_DATA_ACCT_VERSION;
            converters = s_acctConverters;
            break;
        case PREF_LOCATION_CHAR:
            current = PREF_DATA_CHAR_VERSION;
            converters = s_charConverters;
            break;
        default:
            ASSERT_NO_CASE(location);
            return 0;
    }
    if (!data || bytes < 2)
        return 0;
    const uint8_t* record = static_cast<const uint8_t*>(data);
    uint32_t version = IPrefVersionOf(record);
    if (version > current)
        return 0;   // written by a newer program
    // Holds the converted bytes that record may point to below, so it has to live until the blocks
    // are read.
    TArray<uint8_t> converted(256);
    if (version < current) {
        // The address of the location is the context IPrefConvertTagged needs to pick its row,
        // because account and character versions use overlapping numbers.
        if (DataConvertVersions(bytes, record, version, current, converters, &location,
                                &converted) != current) {
            return 0;
        }
        ASSERT(converted.Count() >= 2 && IPrefVersionOf(converted.Ptr()) == current);
        record = converted.Ptr();
        bytes = converted.Count();
    }
    if (!IPrefReadBlocks(location, record, bytes, store))
        return 0;
    // The version is still the one the record arrived with, not the converted one. The resets must
    // follow the blocks, or the stored placements would overwrite them.
    if (location == PREF_LOCATION_ACCT)
        IPrefResetWindowsOfVersion(version, store);
    return 1;
}
