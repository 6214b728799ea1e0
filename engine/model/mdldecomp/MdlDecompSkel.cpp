// The skeleton chunk's expansion: key times coded as delta-of-delta variable-length codes and
// rotations coded as three quantised angles of signed deltas become 32-bit ticks and unit
// quaternions; the other sections are checked and copied into the expanded chunk's order, and the
// sound events are resolved against the final (own or merged) sequences.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"

namespace {

// Header offsets of the expanded chunk.
enum : uint32_t {
    SKEL_SECTION_FLAGS = 8,
    SKEL_MODEL_SIGNATURE = 12,
    SKEL_VIS_SIGNATURE = 16,
    SKEL_CYLINDER_COUNT = 20,
    SKEL_SEQUENCE_COUNT = 24,
    SKEL_CLASS_FLAGS = 28,
    SKEL_NODE_COUNT = 44,
    SKEL_NODE_WORD = 48,
    SKEL_LINK_COUNT = 52,
    SKEL_VIS_TRACK_COUNT = 56,
    SKEL_SEQ_EVENT_COUNT = 60,
    SKEL_MODEL_EVENT_COUNT = 62,
    SKEL_SOUND_EVENT_COUNT = 64,
    SKEL_SOUND_ITEM_COUNT = 68,
    SKEL_TEX_ANIM_COUNT = 72,
    SKEL_TEX_ANIM_WORD = 76,
    SKEL_COLOR_TABLE_COUNT = 80,
    SKEL_DEFORMER_COUNT = 82,
    SKEL_SCALE_TABLE_COUNT = 84,
    SKEL_SCALAR_TABLE_COUNT = 85,
    SKEL_BYTE_TABLE_COUNT = 86,
    SKEL_VECTOR_TABLE_COUNT = 87,
};

// An expanded sequence is the packed record with one zero byte put in front, which makes 23 bytes
// out of 22 and moves the id from offset 0 to offset 1. Code that steps through expanded sequences
// has to use the larger size.
constexpr uint32_t SEQUENCE_PACKED_BYTES = 22;
constexpr uint32_t SKEL_SEQUENCE_BYTES = 23;
constexpr uint32_t U16_LIMIT = 0xffff;

// One event in a single shape for both packed widths of the sub-index. It keeps the sequence id as
// stored; the id turns into an index only in SkelResolveSoundEvents, since a merge can still
// change which sequences there are.
struct CSoundEvent {
    int32_t time;
    uint32_t sequence;
    uint32_t subIndex;
    uint32_t nameIndex;
    uint8_t rangeAndPosition[10];   // f32 range, 3 x i16 position, moved unchanged
};

// The sections that follow the link points, each collected apart and appended in the expanded
// chunk's order once the sequences are final.
struct CSkeletonParts {
    TArray<uint8_t> nodeTracks{256}, seqEvents{256}, sequences{256}, deformers{256};
    TArray<uint8_t> colorTables{256}, texAnims{256}, scalarTables{256}, byteTables{256};
    TArray<uint8_t> vectorTables{256}, modelEvents{256}, visTracks{256}, scaleTables{256};
    std::vector<CSoundEvent> soundEvents;
    // Borrowed from the reader's input, not copied: the input has to stay in place until
    // SkelResolveSoundEvents has appended the items, 12 bytes each.
    const uint8_t* soundItems = nullptr;
    uint32_t soundItemCount = 0;
    uint32_t seqEventCount = 0;
};

void SkelPutF32(TArray<uint8_t>* out, float value) {
    uint8_t bytes[4];
    BytesPutLeF32(bytes, value);
    out->Append(bytes, 4);
}

// Moves the next `bytes` of the input to the end of `out`. Sizes arrive as 64-bit products of a
// count and a record size, so they cannot wrap before they are checked; the second test keeps the
// cast below from cutting one short.
bool SkelCopy(CMdlDecompReader* reader, uint64_t bytes, TArray<uint8_t>* out) {
    const uint8_t* data = nullptr;
    if (!reader->Take(bytes, &data) || bytes > UINT32_MAX)
        return false;
    out->Append(data, uint32_t(bytes));
    return true;
}

// A run of `count` key times followed by `count` values of `valueBytes`.
bool SkelExpandKeys(CMdlDecompReader* reader, uint32_t count, uint32_t valueBytes,
                    TArray<uint8_t>* out) {
    if (reader->Left() < count)   // every code takes at least a byte
        return false;
    // The check above bounds this allocation to four bytes for each input byte left, so a huge
    // count in a short chunk fails before memory is asked for.
    std::vector<uint32_t> times(count);
    uint32_t* cursor = times.data();
    const uint8_t* in = reader->Cursor();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &in, reader->End(), count))
        return false;
    // The decoder moved a plain pointer of its own, so the reader has to catch up before the
    // values that follow the times can be taken from the right place.
    reader->Seek(in);
    for (uint32_t time : times)
        MdlDecompPut32(out, time);
    // With `valueBytes` 0 only the times are expanded and nothing more is read; the rotation keys
    // use it that way, as their values are coded and not plain.
    return SkelCopy(reader, uint64_t(count) * valueBytes, out);
}

// Node tracks and texture animations: a table of fixed headers first, then per track its key
// counts and keys. `hasRotations` selects the node form {P, R, S}, else {P, S}.
bool SkelExpandTracks(CMdlDecompReader* reader, bool hasRotations, TArray<uint8_t>* out,
                      uint32_t* count, uint32_t* word) {
    // A node record is 16 + 3 x 2 = 22 bytes and a texture animation record 20 + 2 x 2 = 24, the
    // 16-bit key counts included.
    const uint32_t headerBytes = hasRotations ? 16 : 20;
    const uint32_t keyCounts = hasRotations ? 3 : 2;
    if (!reader->U32(count) || !reader->U32(word))
        return false;
    // Each track takes at least its fixed record, so a count above this quotient cannot be true.
    // Dividing instead of multiplying keeps a large count from wrapping, and it bounds the table
    // size computed below.
    if (reader->Left() / (headerBytes + keyCounts * 2) < *count)
        return false;
    uint32_t table = out->Count();
    // Room for all fixed headers is made first, because they stand together ahead of the key data
    // while the input has each header next to its own keys. The loop fills the table by index and
    // appends the rest behind it.
    out->Grow(*count * headerBytes);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t* record = nullptr;
        if (!reader->Take(headerBytes + keyCounts * 2, &record))
            return false;
        // The address is taken from Ptr() anew for each track, since the appends of the track
        // before may have moved the array; only the offset `table` stays good.
        memcpy(out->Ptr() + table + i * headerBytes, record, headerBytes);
        out->Append(record + headerBytes, keyCounts * 2);
        uint32_t positions = BytesGetLe16(record + headerBytes);
        uint32_t rotations = hasRotations ? BytesGetLe16(record + headerBytes + 2) : 0;
        // The scale count is the last of the counts: at offset 4 behind the header when there are
        // three, at offset 2 when there are two.
        uint32_t scales = BytesGetLe16(record + headerBytes + (keyCounts - 1) * 2);
        if (!SkelExpandKeys(reader, positions, 12, out))
            return false;
        // Rotations lie between positions and scales in the input, so they must be decoded here;
        // their coded length is known only once they have been read, and Seek then puts the reader
        // on the scale keys.
        if (hasRotations) {
            const uint8_t* in = reader->Cursor();
            if (!IMdlDecompExpandRotationKeys(&in, reader->End(), rotations, out))
                return false;
            reader->Seek(in);
        }
        if (!SkelExpandKeys(reader, scales, 12, out))
            return false;
    }
    return true;
}

// Reads the events into `parts` and leaves the items where they are. Nothing is written to the
// output yet, because the sequence indices depend on the final sequences.
bool SkelExpandSoundEvents(CMdlDecompReader* reader, CSkeletonParts* parts) {
    uint32_t word = 0, items = 0;
    if (!reader->U32(&word) || !reader->U32(&items))
        return false;
    // The first word holds the event count in its low 16 bits and the record form in bit 16:
    // 0x10003 means three events with 16-bit sub-indices.
    uint32_t events = word & 0xffff;
    bool wide = (word & 0x10000) != 0;
    // 4 bytes of time, 4 of sequence id, 1 or 2 of sub-index, 1 of name index and 10 of range and
    // position: 20 or 21 in all.
    uint32_t recordBytes = wide ? 21 : 20;
    // Both products are made in 64 bits, so an item count near the 32-bit limit cannot wrap to a
    // small size and pass.
    if (reader->Left() < uint64_t(events) * recordBytes + uint64_t(items) * 12)
        return false;
    for (uint32_t i = 0; i < events; ++i) {
        const uint8_t* record = nullptr;
        if (!reader->Take(recordBytes, &record))
            return false;
        CSoundEvent event;
        event.time = int32_t(BytesGetLe32(record));
        event.sequence = BytesGetLe32(record + 4);
        event.subIndex = wide ? BytesGetLe16(record + 8) : record[8];
        const uint8_t* rest = record + (wide ? 10 : 9);
        event.nameIndex = rest[0];
        memcpy(event.rangeAndPosition, rest + 1, sizeof(event.rangeAndPosition));
        parts->soundEvents.push_back(event);
    }
    parts->soundItemCount = items;
    return reader->Take(uint64_t(items) * 12, &parts->soundItems);
}

bool SkelExpandModelEvents(CMdlDecompReader* reader, TArray<uint8_t>* out, uint32_t* count) {
    const uint8_t* data = nullptr;
    if (!reader->U32(count) || *count > U16_LIMIT || !reader->Take(uint64_t(*count) * 6, &data))
        return false;
    // The input holds three arrays in a row: `count` words, then `count` bytes, then `count`
    // bytes. The words are copied as they are and the two byte arrays are woven into pairs of
    // 32-bit values. For two events the 12 input bytes have `a` at 8 and `b` at 10, and the output
    // is 8 + 16 = 24 bytes.
    const uint8_t* a = data + *count * 4;
    const uint8_t* b = a + *count;
    out->Append(data, *count * 4);
    for (uint32_t i = 0; i < *count; ++i) {
        MdlDecompPut32(out, a[i]);
        MdlDecompPut32(out, b[i]);
    }
    return true;
}

// A counted list of entries (u32 n first), copied; n must fit `limit`.
bool SkelCopyEntries(CMdlDecompReader* reader, uint32_t headerBytes, uint32_t countOffset,
                     uint32_t itemBytes, uint32_t limit, TArray<uint8_t>* out, uint32_t* count) {
    if (!reader->U32(count) || *count > limit)
        return false;
    // Kept from before Entries moves the reader over the whole list; the distance between the two
    // positions is the size to copy, as entries differ in length.
    const uint8_t* first = reader->Cursor();
    if (!reader->Entries(*count, headerBytes, countOffset, itemBytes))
        return false;
    out->Append(first, uint32_t(reader->Cursor() - first));
    return true;
}

// The sequence's index for the event: the first sequence whose id is not below the event's, plus
// the sub-index, when that lands on a sequence of the same id.
bool SkelResolveSoundEvents(const char16_t* modelName, const CSkeletonParts& parts,
                            const TArray<uint8_t>& sequences, uint32_t sequenceCount,
                            TArray<uint8_t>* out, uint32_t* kept) {
    // The + 1 steps over the zero byte that SkelWalkSections puts in front of each packed
    // sequence.
    auto idAt = [&](uint32_t index) {
        return BytesGetLe32(sequences.Ptr() + uint64_t(index) * SKEL_SEQUENCE_BYTES + 1);
    };
    // `event` points into parts.soundEvents, which must not change while these are in use. `time`
    // is held apart because an event for any sequence gets a time of 0 in place of its own.
    struct CResolved {
        uint32_t sequenceIndex;
        const CSoundEvent* event;
        int32_t time;
    };
    std::vector<CResolved> resolved;
    for (const CSoundEvent& event : parts.soundEvents) {
        uint32_t low = 0, high = sequenceCount;
        // A binary search for the first id not below the event's, which needs the sequences in
        // ascending order of id. With ids 2, 5, 5, 9 an event for id 5 ends at low = 1; sub-index
        // 1 gives position 2 and is kept, sub-index 2 gives position 3, whose id is 9, and is
        // refused.
        while (low < high) {
            uint32_t middle = low + (high - low) / 2;
            if (idAt(middle) < event.sequence)
                low = middle + 1;
            else
                high = middle;
        }
        uint64_t position = uint64_t(low) + event.subIndex;
        if (position < sequenceCount && idAt(uint32_t(position)) == event.sequence) {
            resolved.push_back({uint32_t(position), &event, event.time});
        } else if (event.sequence == MDL_SOUND_EVENT_ANY_SEQUENCE) {
            // This index lies past the 16-bit range, so these events sort behind all events whose
            // sequence index is below 0x10000. They share the time 0, and the stable sort
            // therefore leaves them in input order.
            resolved.push_back({0x10000, &event, 0});
        } else {
            // An event without its sequence is logged and left out, and the expansion goes on.
            // That is why the caller stores `kept` in the header and not the packed event count.
            FileDisplayName display;
            FileDisplayNameInit(&display, modelName);
            LogMsg(2, "Model (%S): Sound effect missing sequence %u:%u", display.text,
                   event.sequence, event.subIndex);
        }
    }
    // Order is by sequence index, then by time within a sequence. The sort is stable so that
    // events equal in both keep the order they were stored in.
    std::stable_sort(resolved.begin(), resolved.end(), [](const CResolved& a, const CResolved& b) {
        if (a.sequenceIndex != b.sequenceIndex)
            return a.sequenceIndex < b.sequenceIndex;
        return a.time < b.time;
    });
    // All sequence indices come first as one array, then the 18-byte records (time, name index,
    // range and position) in the same order; entry i of one belongs to entry i of the other, so
    // both loops must walk `resolved` alike.
    for (const CResolved& r : resolved)
        MdlDecompPut32(out, r.sequenceIndex);
    for (const CResolved& r : resolved) {
        MdlDecompPut32(out, uint32_t(r.time));
        MdlDecompPut32(out, r.event->nameIndex);
        out->Append(r.event->rangeAndPosition, sizeof(r.event->rangeAndPosition));
    }
    if (parts.soundItemCount)
        out->Append(parts.soundItems, parts.soundItemCount * 12);
    *kept = uint32_t(resolved.size());
    return true;
}

struct CSkeletonOutputs {
    uint32_t* classFlags;
    uint32_t* cylinderCount;
    TArray<uint8_t>* cylinders;
    uint32_t* animFileCount;
    TArray<uint8_t>* animNames;
};

// Both setters work from an offset into the array and fetch its address at each call, so the
// header can be patched even after appends have moved it. They count on the header being at the
// very start of `out`.
void SkelSetHeader16(TArray<uint8_t>* out, uint32_t offset, uint32_t value) {
    BytesPutLe16(out->Ptr() + offset, value);
}
void SkelSetHeader32(TArray<uint8_t>* out, uint32_t offset, uint32_t value) {
    BytesPutLe32(out->Ptr() + offset, value);
}

// Reads the sections in their fixed input order, which is not the order of the flag bits. A
// section has no offset of its own, so each read starts where the last one ended and none can be
// moved or skipped. Link points go straight to `out`; the rest is gathered in `parts`, while the
// counts are written into the header already in `out`.
bool SkelWalkSections(CMdlDecompReader* reader, uint32_t flags, uint32_t sequenceCount,
                      TArray<uint8_t>* out, CSkeletonParts* parts) {
    uint32_t count = 0, word = 0;
    if (flags & 0x8) {
        if (!reader->U32(&count) || !SkelCopy(reader, uint64_t(count) * 24, out))
            return false;
        SkelSetHeader32(out, SKEL_LINK_COUNT, count);
    }
    if (flags & 0x10) {
        if (!SkelExpandTracks(reader, true, &parts->nodeTracks, &count, &word))
            return false;
        SkelSetHeader32(out, SKEL_NODE_COUNT, count);
        SkelSetHeader32(out, SKEL_NODE_WORD, word);
    }
    if (flags & 0x100) {
        // The limit matches the 16-bit header field that receives this count, or the merged one,
        // after the walk.
        if (!reader->U32(&count) || count > U16_LIMIT ||
            !SkelCopy(reader, uint64_t(count) * 5, &parts->seqEvents))
            return false;
        parts->seqEventCount = count;
    }
    // Sequences have no flag: they are required, and a count of zero fails the chunk. The division
    // holds the count to what the input can contain.
    if (!sequenceCount || reader->Left() / SEQUENCE_PACKED_BYTES < sequenceCount)
        return false;
    for (uint32_t i = 0; i < sequenceCount; ++i) {
        const uint8_t* record = nullptr;
        if (!reader->Take(SEQUENCE_PACKED_BYTES, &record))
            return false;
        // The byte that widens the record from 22 to 23; the id lookup and the sequence count
        // taken from the array size both rely on it.
        parts->sequences.Add(0);
        parts->sequences.Append(record, SEQUENCE_PACKED_BYTES);
    }
    if (flags & 0x4000) {
        // Unlike the other flagged lists, this one may not be empty: its flag with a count of 0
        // fails the chunk.
        if (!SkelCopyEntries(reader, 16, 12, 4, U16_LIMIT, &parts->deformers, &count) || !count)
            return false;
        SkelSetHeader16(out, SKEL_DEFORMER_COUNT, count);
    }
    if ((flags & 0x200) && !SkelExpandSoundEvents(reader, parts))
        return false;
    if (flags & 0x40) {
        if (!SkelCopyEntries(reader, 8, 4, 8, U16_LIMIT, &parts->colorTables, &count))
            return false;
        SkelSetHeader16(out, SKEL_COLOR_TABLE_COUNT, count);
    }
    if (flags & 0x20) {
        if (!SkelExpandTracks(reader, false, &parts->texAnims, &count, &word))
            return false;
        SkelSetHeader32(out, SKEL_TEX_ANIM_COUNT, count);
        SkelSetHeader32(out, SKEL_TEX_ANIM_WORD, word);
    }
    struct CTable {
        uint32_t flag, itemBytes, headerByte;
        TArray<uint8_t>* list;
    };
    // The order of the rows is the order of the sections in the input, so 0x2000 stands before
    // 0x1000; sorting them by flag would read one table as the other.
    const CTable tables[] = {{0x800, 8, SKEL_SCALAR_TABLE_COUNT, &parts->scalarTables},
                             {0x2000, 5, SKEL_BYTE_TABLE_COUNT, &parts->byteTables},
                             {0x1000, 20, SKEL_VECTOR_TABLE_COUNT, &parts->vectorTables}};
    for (const CTable& table : tables) {
        if (!(flags & table.flag))
            continue;
        if (!SkelCopyEntries(reader, 8, 4, table.itemBytes, UINT32_MAX, table.list, &count))
            return false;
        out->Ptr()[table.headerByte] = uint8_t(count);
    }
    if (flags & 0x8000) {
        if (!SkelExpandModelEvents(reader, &parts->modelEvents, &count))
            return false;
        SkelSetHeader16(out, SKEL_MODEL_EVENT_COUNT, count);
    }
    if (flags & 0x80) {
        if (!SkelCopyEntries(reader, 12, 4, 4, UINT32_MAX, &parts->visTracks, &count))
            return false;
        SkelSetHeader32(out, SKEL_VIS_TRACK_COUNT, count);
    }
    if (flags & 0x400) {
        if (!SkelCopyEntries(reader, 8, 4, 8, UINT32_MAX, &parts->scaleTables, &count))
            return false;
        out->Ptr()[SKEL_SCALE_TABLE_COUNT] = uint8_t(count);
    }
    // The sections have to use up the input exactly. A flag that disagrees with the data tends to
    // show here, as bytes left over, if no earlier read has failed.
    return reader->AtEnd();
}

}   // namespace

// Reads one signed step of one to three bytes and adds it to `previous`. The first byte has 6 bits
// of magnitude, the sign in 0x40 and a continue bit in 0x80; the next ones add 7 and 3 bits, low
// bits first. Bytes c5 01 with previous 100: minus, 5 + (1 << 6) = 69, so the result is 31. Sums
// wrap at 16 bits: 2 minus 5 gives 65533.
int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* result,
                               uint16_t previous) {
    const uint8_t* in = *cursor;
    // For the log alone: 0 for no input, 1 or 2 for a missing second or third byte, 3 for a third
    // byte that is too large.
    int level = 0;
    bool complete = false;
    uint32_t magnitude = 0;
    bool negative = false;
    if (in < end) {
        uint8_t byte = *in++;
        negative = (byte & 0x40) != 0;
        magnitude = byte & 0x3f;
        complete = !(byte & 0x80);
        if (!complete && in < end) {
            level = 1;
            byte = *in++;
            magnitude |= uint32_t(byte & 0x7f) << 6;
            complete = !(byte & 0x80);
            if (!complete && in < end) {
                level = 2;
                byte = *in++;
                // 13 bits are already filled, so the third byte may bring only 3 more; a value
                // above 7 would pass 16 bits or ask for a fourth byte.
                complete = byte <= 7;
                level = complete ? 2 : 3;
                magnitude |= uint32_t(byte & 7) << 13;
            } else if (!complete) {
                level = 2;
            }
        } else if (!complete) {
            level = 1;
        }
    }
    // Neither *result nor *cursor has been touched so far, so a failed call leaves the caller's
    // word and position as they were.
    if (!complete) {
        LogMsg(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
        return 0;
    }
    *result = uint16_t(negative ? previous - magnitude : previous + magnitude);
    *cursor = in;
    return 1;
}

// One unsigned magnitude with its sign bit (set: plus); level as the parse error reports it, -1
// for a missing first byte (a silent failure).
static bool SkelReadMagnitude(const uint8_t** cursor, const uint8_t* end, uint32_t* magnitude,
                              bool* plus, int* level) {
    const uint8_t* in = *cursor;
    *level = -1;
    if (in >= end)
        return false;
    uint8_t byte = *in++;
    *plus = (byte & 0x40) != 0;
    *magnitude = byte & 0x3f;
    // The first byte gives 6 bits and each of the next three gives 7, which makes 27; the fifth
    // byte can then fill only the top 5 bits of the 32.
    static const uint8_t shifts[] = {6, 13, 20};
    // `level` is set before the read, so it names the byte that was missing: 0 for the second, up
    // to 2 for the fourth.
    for (int step = 0; step < 3 && (byte & 0x80); ++step) {
        *level = step;
        if (in >= end)
            return false;
        byte = *in++;
        *magnitude |= uint32_t(byte & 0x7f) << shifts[step];
    }
    if (byte & 0x80) {
        *level = 3;
        if (in >= end)
            return false;
        byte = *in++;
        // Five bits remain, so 32 and above cannot fit. This also refuses a continue bit, as there
        // is no sixth byte.
        if (byte >= 32) {
            *level = 4;
            return false;
        }
        *magnitude |= uint32_t(byte) << 27;
    }
    *cursor = in;
    return true;
}

// Each code is the difference between a time and the one predicted by repeating the last step, so
// evenly spaced keys cost one byte each. Bytes 4a 40 40: plus 10 on a prediction of 0 gives 10,
// then plus 0 on 10 + (10 - 0) gives 20, then 30.
int ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                       uint32_t count) {
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(last1 >= last2, "last1>=last2");
        uint32_t magnitude = 0;
        bool plus = false;
        int level = 0;
        // The cursor has moved past the codes read before a failure, and their times are written.
        // SkelExpandKeys passes local copies, so its reader stays where the run began.
        if (!SkelReadMagnitude(cursor, end, &magnitude, &plus, &level)) {
            if (level >= 0)
                LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
            return 0;
        }
        uint32_t predicted = last1 + (last1 - last2);
        uint32_t value = plus ? predicted + magnitude : predicted - magnitude;
        // Times may repeat but not fall. This keeps last1 >= last2 for the next round, which the
        // assertion checks and the prediction needs.
        if (value < last1) {
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last1,
                   last2, magnitude);
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 5);
            return 0;
        }
        last2 = last1;
        last1 = value;
        *(*out)++ = value;
    }
    return 1;
}

// Input is `count` coded times, then three coded angles for each key; output is `count` 32-bit
// ticks, then four floats for each key. `cursor` moves only on success, whereas `out` may already
// hold part of the keys when the call fails.
int IMdlDecompExpandRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                                 TArray<uint8_t>* out) {
    CMdlDecompReader reader(*cursor, end);
    if (!SkelExpandKeys(&reader, count, 0, out))
        return 0;
    const uint8_t* in = reader.Cursor();
    // Kept across keys: each angle is stored as its difference from the same axis in the key
    // before, and the first key counts from 0.
    uint16_t words[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 0};
    for (uint32_t key = 0; key < count; ++key) {
        float c[3], s[3];
        for (int axis = 0; axis < 3; ++axis) {
            if (!ExpandSignedDeltaVLEToWord(&in, end, &words[axis], words[axis]))
                return 0;
            // Maps the 16-bit range onto a full turn: 0 is -pi and 65535 is about +pi. The sum is
            // done in double and narrowed once.
            float angle = float(words[axis] * 9.587526437826455e-05 - 3.1415927410125732);
            c[axis] = std::cos(angle);
            s[axis] = std::sin(angle);
        }
        // R = X * Y * Z, row-major.
        float r00 = c[1] * c[2], r01 = c[1] * s[2], r02 = -s[1];
        float r10 = s[0] * s[1] * c[2] - c[0] * s[2], r11 = s[0] * s[1] * s[2] + c[0] * c[2];
        float r12 = s[0] * c[1];
        float r20 = c[0] * s[1] * c[2] + s[0] * s[2], r21 = c[0] * s[1] * s[2] - s[0] * c[2];
        float r22 = c[0] * c[1];
        float q[4];   // x, y, z, w
        float trace = r00 + r11 + r22;
        // With a positive trace the root is above 1, so the division needs no guard. For the
        // identity the trace is 3, the root 2, and w comes out as 1. Otherwise the branches below
        // start from the largest diagonal element, which keeps the divisor away from zero.
        if (trace > 0.0f) {
            float root = std::sqrt(trace + 1.0f);
            q[3] = root / 2;
            float f = 0.5f / root;
            q[0] = (r12 - r21) * f;
            q[1] = (r20 - r02) * f;
            q[2] = (r01 - r10) * f;
        } else if (r11 < r00 && r00 > r22) {
            // Here x is the component taken from the root, and the others follow from sums and
            // differences of opposite matrix elements. The test for a zero root avoids a division
            // by zero.
            float root = std::sqrt(r00 - r11 - r22 + 1.0f);
            float f = root == 0.0f ? 0.0f : 0.5f / root;
            q[0] = root / 2;
            q[3] = (r12 - r21) * f;
            q[1] = (r10 + r01) * f;
            q[2] = (r20 + r02) * f;
        } else if (r11 > r22) {
            float root = std::sqrt(r11 - r00 - r22 + 1.0f);
            float f = root == 0.0f ? 0.0f : 0.5f / root;
            q[1] = root / 2;
            q[3] = (r20 - r02) * f;
            q[2] = (r21 + r12) * f;
            q[0] = (r10 + r01) * f;
        } else {
            float root = std::sqrt(r22 - r00 - r11 + 1.0f);
            float f = root == 0.0f ? 0.0f : 0.5f / root;
            q[2] = root / 2;
            q[3] = (r01 - r10) * f;
            q[0] = (r20 + r02) * f;
            q[1] = (r21 + r12) * f;
        }
        float magSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // A check only: the quaternion is written as computed and is not normalised again.
        ASSERT_TEXT(std::fabs(1.0f - magSq) <= 0.1f, "fabs(1.0f-magSq) <= 0.1f");
        // q and -q are the same rotation, so the sign can be chosen freely. The first key is given
        // w >= 0, and each later one the sign that puts it on the same side as the key before, so
        // that blending neighbours does not go the long way round.
        float dot = key == 0 ? q[3]
                             : q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] +
                                   q[3] * previous[3];
        // `dot` is settled before the loop, so replacing `previous` one component at a time cannot
        // change the sign halfway.
        for (int i = 0; i < 4; ++i) {
            if (dot < 0.0f)
                q[i] = -q[i];
            previous[i] = q[i];
            SkelPutF32(out, q[i]);
        }
    }
    *cursor = in;
    return 1;
}

int IMdlDecompExpandSkeleton(const uint8_t* begin, const uint8_t* end, TArray<uint8_t>* out,
                             const char16_t* modelName, uint32_t* classFlags,
                             uint32_t* cylinderCount, HRiff input, TArray<uint8_t>* cylinders,
                             uint32_t* animFileCount, TArray<uint8_t>* animNames) {
    *classFlags = 0;
    *cylinderCount = 0;
    *animFileCount = 0;
    // A null `begin` counts as an empty chunk.
    uint64_t bytes = begin ? uint64_t(end - begin) : 0;
    // An empty chunk is a success: nothing is appended and the three counts stay 0. Only sizes
    // from 5 bytes up to the header size are errors.
    if (bytes <= 4)
        return 1;
    if (bytes < MDL_SKELETON_PACKED_HEADER_BYTES)
        return 0;
    CMdlDecompReader reader(begin, end);
    const uint8_t* header = nullptr;
    (void)reader.Take(MDL_SKELETON_PACKED_HEADER_BYTES, &header);
    *classFlags = BytesGetLe32(header + SKEL_CLASS_FLAGS);
    // `out` has to be empty on entry, since the header setters count their offsets from its start.
    // `header` goes on pointing at the packed input and so still shows the packed values after the
    // copy is patched.
    out->Append(header, MDL_SKELETON_PACKED_HEADER_BYTES);
    // The expanded header is longer than the packed one. The added part is zeroed so that a count
    // there reads 0 when its section is absent.
    out->Grow(MDL_SKELETON_HEADER_BYTES - MDL_SKELETON_PACKED_HEADER_BYTES);
    memset(out->Ptr() + MDL_SKELETON_PACKED_HEADER_BYTES, 0,
           MDL_SKELETON_HEADER_BYTES - MDL_SKELETON_PACKED_HEADER_BYTES);

    uint32_t count = BytesGetLe32(header + SKEL_CYLINDER_COUNT);
    const uint8_t* records = nullptr;
    if (!reader.Take(uint64_t(count) * 16, &records))
        return 0;
    // The cylinders go out twice, into the chunk behind the header and into the caller's own list.
    out->Append(records, count * 16);
    cylinders->Append(records, count * 16);
    *cylinderCount = count;

    CSkeletonParts parts;
    uint32_t flags = BytesGetLe32(header + SKEL_SECTION_FLAGS);
    if (!SkelWalkSections(&reader, flags, BytesGetLe32(header + SKEL_SEQUENCE_COUNT), out, &parts))
        return 0;

    // The first entry stands for this model itself, and the call below may add skeletons from
    // animation files behind it.
    MdlSkeletonList list(1);
    MdlSkeletonRef& self = list[0];
    self.name = self.fullName = modelName;
    // This entry borrows pointers into `out` and `parts`, so neither may grow until the merge is
    // done and the references are released.
    self.header = out->Ptr();
    self.seqEvents = parts.seqEvents.Ptr();
    self.seqEventCount = parts.seqEventCount;
    self.sequences = parts.sequences.Ptr();
    self.sequenceCount = parts.sequences.Count() / SKEL_SEQUENCE_BYTES;
    // The node count is read from `out`, where the section walk wrote it.
    uint32_t animCount = (flags & 0x10) ? BytesGetLe32(out->Ptr() + SKEL_NODE_COUNT) : 0;
    (void)IMdlDecompCombineAnimFiles(
        modelName, modelName, input, BytesGetLe32(header + SKEL_MODEL_SIGNATURE),
        BytesGetLe32(header + SKEL_VIS_SIGNATURE), animCount, &list, animFileCount, animNames);

    TArray<uint8_t> mergedEvents(256), mergedSequences(256);
    const TArray<uint8_t>* events = &parts.seqEvents;
    const TArray<uint8_t>* sequences = &parts.sequences;
    uint32_t eventCount = parts.seqEventCount;
    uint32_t sequenceCount = parts.sequences.Count() / SKEL_SEQUENCE_BYTES;
    bool merged = true;
    // With the list still at one entry nothing was added, and the model's own events and sequences
    // are used without a copy.
    if (list.size() > 1) {
        merged = IMdlDecompMergeSkeletons(list, &mergedEvents, &eventCount, &mergedSequences,
                                          &sequenceCount);
        events = &mergedEvents;
        sequences = &mergedSequences;
    }
    // Released before the result is tested, so that a failed merge gives the references back too.
    for (MdlSkeletonRef& ref : list)
        IMdlDecompReleaseSkeletonRef(&ref);
    if (!merged)
        return 0;
    // The header may have moved with the appends above: it is set through the array.
    SkelSetHeader16(out, SKEL_SEQ_EVENT_COUNT, eventCount);
    // Replaces the packed count, which covered only this model's own sequences.
    SkelSetHeader32(out, SKEL_SEQUENCE_COUNT, sequenceCount);
    // From here on the order of the appends is the layout of the expanded chunk, and it differs
    // from the input: vis tracks, read nearly last, come second.
    out->Append(parts.nodeTracks);
    out->Append(parts.visTracks);
    out->Append(*events);
    out->Append(*sequences);
    out->Append(parts.deformers);
    uint32_t kept = 0;
    // Sound events come after the merge because they are stored as indices into the final sequence
    // array, in which a model's own sequence may have another place.
    if (!parts.soundEvents.empty() || parts.soundItemCount) {
        (void)SkelResolveSoundEvents(modelName, parts, *sequences, sequenceCount, out, &kept);
        SkelSetHeader32(out, SKEL_SOUND_EVENT_COUNT, kept);
        SkelSetHeader32(out, SKEL_SOUND_ITEM_COUNT, parts.soundItemCount);
    }
    out->Append(parts.texAnims);
    out->Append(parts.colorTables);
    out->Append(parts.scaleTables);
    out->Append(parts.scalarTables);
    out->Append(parts.byteTables);
    out->Append(parts.vectorTables);
    out->Append(parts.modelEvents);
    return 1;
}
