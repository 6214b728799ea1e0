// The skeleton chunk (4001) reader, the name lists, and the record walker both chunk readers
// share. As for the geometry, every section is checked against the chunk end before it is
// taken; unlike the geometry, bytes after the last section are allowed.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/services/Chunk.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/MdlLoadInt.h"

namespace {

// Turns the bytes of a skeleton chunk into a ModelSkeleton. MdlReadSkeleton decodes a fixed header
// into counts, then runs the section readers one after another on a single cursor, so their order
// is the order of the data and a reader that took the wrong number of bytes would shift the
// sections behind it. Sections are copied out of the chunk, and the pointers kept in the skeleton
// lead into those copies. Sequences point into the event table, so events are read first. Sound
// paths and lineage names must be in the skeleton beforehand, because indices are checked against
// them.
constexpr uint32_t SKELETON_HEADER_BYTES = 88;
constexpr uint32_t CYLINDER_BYTES = 16;
constexpr uint32_t LINK_POINT_BYTES = 24;
constexpr uint32_t NODE_BYTES = 16;
// Packed without padding: 1 byte, three 4-byte words, 2 bytes, then two 4-byte values, 1 + 12 + 2
// + 8 = 23. Fields are therefore read by byte offset and not through a struct.
constexpr uint32_t SEQUENCE_BYTES = 23;
constexpr uint32_t TEX_ANIM_BYTES = 20;
constexpr uint32_t MODEL_EVENT_BYTES = 8;
constexpr MdlBounds DEFAULT_BOUNDS = {36.0f, 72.0f, 0.0f};

// Counts are widened to 32 bits here whatever their width in the chunk. The readers cast them to
// 64 bits before multiplying by a record size, so a huge count cannot wrap to a small byte total.
struct MdlSkeletonHeader {
    uint32_t bits, wordA, wordB, cylinderCount, seqCount, wordC;
    float impostorDistance;
    uint32_t attachLinkPoint;
    float linkScale;
    uint32_t nodeCount;
    int32_t nodeWord;
    uint32_t linkPointCount, visTrackCount, seqEventCount, modelEventCount, soundEventCount,
        soundFileEventCount, texAnimCount, colorTableCount, deformerSetCount, scaleTableCount,
        scalarTableCount, byteTableCount, vectorTableCount;
};

// Needs the full 88 bytes behind h, since nothing is checked here. The counts at 60, 62, 80 and 82
// are 16 bits wide and those at 84 to 87 are single bytes. Bytes 0 to 7 and 76 to 79 are not
// decoded.
MdlSkeletonHeader ReadSkeletonHeader(const uint8_t* h) {
    MdlSkeletonHeader header;
    header.bits = BytesGetLe32(h + 8);
    header.wordA = BytesGetLe32(h + 12);
    header.wordB = BytesGetLe32(h + 16);
    header.cylinderCount = BytesGetLe32(h + 20);
    header.seqCount = BytesGetLe32(h + 24);
    header.wordC = BytesGetLe32(h + 28);
    header.impostorDistance = MdlGetF32(h + 32);
    header.attachLinkPoint = BytesGetLe32(h + 36);
    header.linkScale = MdlGetF32(h + 40);
    header.nodeCount = BytesGetLe32(h + 44);
    header.nodeWord = int32_t(BytesGetLe32(h + 48));
    header.linkPointCount = BytesGetLe32(h + 52);
    header.visTrackCount = BytesGetLe32(h + 56);
    header.seqEventCount = BytesGetLe16(h + 60);
    header.modelEventCount = BytesGetLe16(h + 62);
    header.soundEventCount = BytesGetLe32(h + 64);
    header.soundFileEventCount = BytesGetLe32(h + 68);
    header.texAnimCount = BytesGetLe32(h + 72);
    header.colorTableCount = BytesGetLe16(h + 80);
    header.deformerSetCount = BytesGetLe16(h + 82);
    header.scaleTableCount = h[84];
    header.scalarTableCount = h[85];
    header.byteTableCount = h[86];
    header.vectorTableCount = h[87];
    return header;
}

// Fills three bounds slots. Each takes the first record whose leading word equals the slot number,
// or the first record of the section when none matches. With records marked 2 and 0, slot 0 takes
// the second record while slots 1 and 2 take the first.
uint32_t ReadCylinders(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    const uint8_t* cylinders = cursor->Take(uint64_t(h.cylinderCount) * CYLINDER_BYTES);
    if (!cylinders)
        return MDL_LOAD_CYLINDERS;
    for (uint32_t set = 0; set < 3; ++set) {
        if (!h.cylinderCount) {
            skeleton->m_bounds[set] = DEFAULT_BOUNDS;
            continue;
        }
        const uint8_t* chosen = cylinders;
        for (uint32_t i = 0; i < h.cylinderCount; ++i) {
            if (BytesGetLe32(cylinders + i * CYLINDER_BYTES) == set) {
                chosen = cylinders + i * CYLINDER_BYTES;
                break;
            }
        }
        skeleton->m_bounds[set] = {MdlGetF32(chosen + 4), MdlGetF32(chosen + 8),
                                   MdlGetF32(chosen + 12)};
    }
    return MDL_LOAD_OK;
}

// A point refers to its node by a 0-based index at offset 16. The nodes are not read yet at this
// stage, so the index is held against the count from the header; index nodeCount itself is
// refused.
uint32_t ReadLinkPoints(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    const uint8_t* points = cursor->Take(uint64_t(h.linkPointCount) * LINK_POINT_BYTES);
    if (!points)
        return MDL_LOAD_LINK_POINTS;
    skeleton->m_actionPoints.SetCount(h.linkPointCount);
    for (uint32_t i = 0; i < h.linkPointCount; ++i) {
        const uint8_t* p = points + i * LINK_POINT_BYTES;
        if (BytesGetLe32(p + 16) >= h.nodeCount)
            return MDL_LOAD_LINK_POINTS;
        skeleton->m_actionPoints[i] = {BytesGetLe32(p), MdlGetVector3(p + 4), BytesGetLe32(p + 16),
                                       BytesGetLe32(p + 20)};
    }
    return MDL_LOAD_OK;
}

// Works in two passes. The first walks the variable-length track blocks in the chunk to prove that
// they fit and to find their total size; the second steps through the copy and gives each node the
// address of its block. A skeleton without nodes is refused.
uint32_t ReadNodes(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    if (!h.nodeCount)
        return MDL_LOAD_NODES;
    const uint8_t* nodes = cursor->Take(uint64_t(h.nodeCount) * NODE_BYTES);
    if (!nodes)
        return MDL_LOAD_NODES;
    const uint8_t* tracks = cursor->Pos();
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        // A block is three 16-bit counts followed by entries of 16, 20 and 16 bytes. Counts of 2,
        // 1 and 0 make 6 + 32 + 20 = 58 bytes.
        const uint8_t* counts = cursor->Take(6);
        if (!counts || !cursor->Take(16 * uint64_t(BytesGetLe16(counts)) +
                                     20 * uint64_t(BytesGetLe16(counts + 2)) +
                                     16 * uint64_t(BytesGetLe16(counts + 4))))
            return MDL_LOAD_NODES;
    }
    uint64_t trackBytes = uint64_t(cursor->Pos() - tracks);
    // The nodes keep raw pointers into this array, so it must not be resized once they are filled
    // in.
    skeleton->m_nodeTracks.SetCount(uint32_t(trackBytes));
    memcpy(skeleton->m_nodeTracks.Ptr(), tracks, trackBytes);
    skeleton->m_nodeCount = h.nodeCount;
    skeleton->m_nodeWord = h.nodeWord;
    skeleton->m_nodes.SetCount(h.nodeCount);
    const uint8_t* block = skeleton->m_nodeTracks.Ptr();
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        const uint8_t* p = nodes + i * NODE_BYTES;
        skeleton->m_nodes[i] = {MdlGetVector3(p), BytesGetLe32(p + 12), block};
        // The step must use the same formula as the walk above. It needs no bounds check because
        // these bytes were measured there.
        block += 6 + 16 * size_t(BytesGetLe16(block)) + 20 * size_t(BytesGetLe16(block + 2)) +
                 16 * size_t(BytesGetLe16(block + 4));
    }
    return MDL_LOAD_OK;
}

uint32_t ReadVisibilityTracks(ModelSkeleton* skeleton, CMdlCursor* cursor,
                              const MdlSkeletonHeader& h) {
    // The count of 4-byte entries sits at offset 4 of the 12-byte header, so a count of 3 gives a
    // 12-byte tail.
    auto tail = [](const uint8_t* p) -> uint64_t { return 4 * uint64_t(BytesGetLe32(p + 4)); };
    return MdlTakeRecords(cursor, h.visTrackCount, 12, tail, &skeleton->m_visTracks)
               ? MDL_LOAD_OK
               : MDL_LOAD_VISIBILITY_TRACKS;
}

// The section is two parallel arrays, first all n times and then all n value bytes, which are
// zipped into one table here. Times are signed ticks of 1/100000 second and are stored as seconds:
// 150000 becomes 1.5.
uint32_t ReadSequenceEvents(ModelSkeleton* skeleton, CMdlCursor* cursor,
                            const MdlSkeletonHeader& h) {
    uint32_t n = h.seqEventCount;
    const uint8_t* times = cursor->Take(4 * uint64_t(n));
    const uint8_t* values = cursor->Take(n);
    if (!times || !values)
        return MDL_LOAD_SEQUENCE_EVENTS;
    skeleton->m_seqEventCount = n;
    skeleton->m_seqEvents.SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
        skeleton->m_seqEvents[i] = {values[i],
                                    float(int32_t(BytesGetLe32(times + 4 * i))) * 0.00001f};
    return MDL_LOAD_OK;
}

// Requires at least one sequence. The event count and event table must already be in the skeleton,
// as the ranges are checked against the one and point into the other.
uint32_t ReadSequences(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    if (!h.seqCount)
        return MDL_LOAD_SEQUENCES;
    const uint8_t* records = cursor->Take(uint64_t(h.seqCount) * SEQUENCE_BYTES);
    if (!records)
        return MDL_LOAD_SEQUENCES;
    skeleton->m_sequences.SetCount(h.seqCount);
    for (uint32_t i = 0; i < h.seqCount; ++i) {
        const uint8_t* p = records + i * SEQUENCE_BYTES;
        // Both ends are single bytes and the range is half open: 3 and 5 name events 3 and 4.
        // Equal ends are valid and mean no events.
        uint32_t firstEvent = p[13];
        uint32_t endEvent = p[14];
        // The events are a range of the event table: reversed or past its end, the count
        // would wrap or reach past the table.
        if (firstEvent > endEvent || endEvent > skeleton->m_seqEventCount)
            return MDL_LOAD_SEQUENCES;
        // Sequences of an ancestor play that ancestor's nodes: it must be listed.
        if (p[0] > skeleton->m_lineageNames.count)
            return MDL_LOAD_SEQUENCES;
        MdlSequence& sequence = skeleton->m_sequences[i];
        sequence.skeletonIndex = p[0];
        sequence.id = BytesGetLe32(p + 1);
        sequence.start = int32_t(BytesGetLe32(p + 5));
        sequence.end = int32_t(BytesGetLe32(p + 9));
        sequence.loopStart = int32_t(BytesGetLe32(p + 15));
        sequence.speed = MdlGetF32(p + 19);
        sequence.eventCount = endEvent - firstEvent;
        // A pointer into the event array, not a copy, so that array must keep its storage as long
        // as the sequences are used. With no events it may point one past the table and must not
        // be read.
        sequence.firstEvent = skeleton->m_seqEvents.Ptr() + firstEvent;
    }
    // Set only after all records have passed, since users of the skeleton take this count as the
    // sign that sequences can be played.
    skeleton->m_seqCount = h.seqCount;
    return MDL_LOAD_OK;
}

// Each record is a 16-byte header whose last word counts the 4-byte node numbers behind it. The
// numbers are checked once here, in the copied records, so that ModelSeqPlayDeformers can use them
// directly.
uint32_t ReadDeformerSets(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    auto tail = [](const uint8_t* p) -> uint64_t { return 4 * uint64_t(BytesGetLe32(p + 12)); };
    if (!MdlTakeRecords(cursor, h.deformerSetCount, 16, tail, &skeleton->m_deformerSets))
        return MDL_LOAD_DEFORMER_SETS;
    // Node numbers count from 1.
    for (uint32_t i = 0; i < skeleton->m_deformerSets.count; ++i) {
        const uint8_t* set = skeleton->m_deformerSets.records[i];
        uint32_t n = BytesGetLe32(set + 12);
        for (uint32_t k = 0; k < n; ++k) {
            // Zero has to be refused: the player subtracts 1 to get an index, and 0 would wrap to
            // 0xFFFFFFFF.
            uint32_t node = BytesGetLe32(set + 16 + 4 * k);
            if (!node || node > h.nodeCount)
                return MDL_LOAD_DEFORMER_SETS;
        }
    }
    return MDL_LOAD_OK;
}

// The block holds the heads of all sound events, then their bodies in the same order, then the
// sound file events. It is validated in the chunk and kept as one raw copy, which FireSoundEvents
// later searches by the same layout.
uint32_t ReadSounds(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    uint64_t bytes = uint64_t(h.soundEventCount) * MDL_SOUND_EVENT_BYTES +
                     uint64_t(h.soundFileEventCount) * MDL_SOUND_FILE_EVENT_BYTES;
    const uint8_t* block = cursor->Take(bytes);
    if (!block)
        return MDL_LOAD_SOUND_EVENTS;
    uint32_t paths = skeleton->SoundPathCount();
    const uint8_t* bodies = block + size_t(h.soundEventCount) * MDL_SOUND_EVENT_HEAD_BYTES;
    for (uint32_t i = 0; i < h.soundEventCount; ++i) {
        // The word at offset 4 of a body is a path number. IModelStartSound indexes the name list
        // with it unchecked, so this is where an out-of-range number has to be stopped.
        if (BytesGetLe32(bodies + MDL_SOUND_EVENT_BODY_BYTES * i + 4) >= paths)
            return MDL_LOAD_SOUND_EVENTS;
    }
    const uint8_t* fileEvents = block + size_t(h.soundEventCount) * MDL_SOUND_EVENT_BYTES;
    for (uint32_t i = 0; i < h.soundFileEventCount; ++i) {
        if (BytesGetLe32(fileEvents + MDL_SOUND_FILE_EVENT_BYTES * i) >= paths)
            return MDL_LOAD_SOUND_EVENTS;
    }
    skeleton->m_soundEventCount = h.soundEventCount;
    skeleton->m_soundFileEventCount = h.soundFileEventCount;
    skeleton->m_soundBlock.SetCount(uint32_t(bytes));
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (bytes)
        memcpy(skeleton->m_soundBlock.Ptr(), block, bytes);
    return MDL_LOAD_OK;
}

// Follows the pattern of ReadNodes: the key blocks are walked for size, copied whole, and then
// divided among the descriptors, which come first in the section as fixed 20-byte records.
uint32_t ReadTextureAnimations(ModelSkeleton* skeleton, CMdlCursor* cursor,
                               const MdlSkeletonHeader& h) {
    const uint8_t* descriptors = cursor->Take(uint64_t(h.texAnimCount) * TEX_ANIM_BYTES);
    if (!descriptors)
        return MDL_LOAD_TEXTURE_ANIMATIONS;
    const uint8_t* keys = cursor->Pos();
    for (uint32_t i = 0; i < h.texAnimCount; ++i) {
        const uint8_t* counts = cursor->Take(4);
        if (!counts ||
            !cursor->Take(16 * (uint64_t(BytesGetLe16(counts)) + BytesGetLe16(counts + 2))))
            return MDL_LOAD_TEXTURE_ANIMATIONS;
    }
    uint64_t keyBytes = uint64_t(cursor->Pos() - keys);
    skeleton->m_texAnimKeys.SetCount(uint32_t(keyBytes));
    if (keyBytes)
        memcpy(skeleton->m_texAnimKeys.Ptr(), keys, keyBytes);
    skeleton->m_texAnimCount = h.texAnimCount;
    skeleton->m_texAnims.SetCount(h.texAnimCount);
    const uint8_t* block = skeleton->m_texAnimKeys.Ptr();
    for (uint32_t i = 0; i < h.texAnimCount; ++i) {
        const uint8_t* p = descriptors + i * TEX_ANIM_BYTES;
        skeleton->m_texAnims[i] = {MdlGetVector3(p), BytesGetLe32(p + 12), BytesGetLe32(p + 16),
                                   block};
        // Two 16-bit counts lead a block and both kinds of entry take 16 bytes, so counts of 3 and
        // 1 give 4 + 64 = 68.
        block += 4 + 16 * (size_t(BytesGetLe16(block)) + BytesGetLe16(block + 2));
    }
    return MDL_LOAD_OK;
}

// Keyed tables: header {u32 id, u32 n}, tail n i32 times and n values of a fixed size.
template <uint32_t VALUE_BYTES>
uint64_t TableTail(const uint8_t* p) {
    // Time and value together cost 4 + VALUE_BYTES per key: three keys with 16-byte values take 60
    // bytes. The sum is 64-bit before the multiplication, so a large n cannot wrap.
    return (4 + uint64_t(VALUE_BYTES)) * BytesGetLe32(p + 4);
}

uint32_t ReadTables(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    struct Table {
        uint32_t count;
        FMdlTailBytes tail;
        MdlRecords* out;
        uint32_t code;
    };
    // The rows stand in the order of the sections in the chunk and must not be rearranged. Each
    // carries its own error code, so a failed load tells which table was bad.
    const Table tables[] = {
        {h.colorTableCount, TableTail<4>, &skeleton->m_colorTables, MDL_LOAD_COLOR_TABLES},
        {h.scaleTableCount, TableTail<4>, &skeleton->m_scaleTables, MDL_LOAD_SCALE_TABLES},
        {h.scalarTableCount, TableTail<4>, &skeleton->m_scalarTables, MDL_LOAD_SCALAR_TABLES},
        {h.byteTableCount, TableTail<1>, &skeleton->m_byteTables, MDL_LOAD_BYTE_TABLES},
        {h.vectorTableCount, TableTail<16>, &skeleton->m_vectorTables, MDL_LOAD_VECTOR_TABLES},
    };
    for (const Table& table : tables) {
        if (!MdlTakeRecords(cursor, table.count, 8, table.tail, table.out))
            return table.code;
    }
    return MDL_LOAD_OK;
}

// Takes 12 bytes for each event and keeps them as they are, without looking at the contents. The
// 16-bit count limits the block to 65535 * 12 = 786420 bytes.
uint32_t ReadModelEvents(ModelSkeleton* skeleton, CMdlCursor* cursor, const MdlSkeletonHeader& h) {
    uint64_t bytes = uint64_t(h.modelEventCount) * (4 + MODEL_EVENT_BYTES);
    const uint8_t* block = cursor->Take(bytes);
    if (!block)
        return MDL_LOAD_MODEL_EVENTS;
    skeleton->m_modelEventCount = h.modelEventCount;
    skeleton->m_modelEventBlock.SetCount(uint32_t(bytes));
    if (bytes)
        memcpy(skeleton->m_modelEventBlock.Ptr(), block, bytes);
    return MDL_LOAD_OK;
}

// Static means that nothing read here can change the pose or look: one sequence, one node with a
// non-negative node word and no track entries, and no visibility tracks, colour tables or texture
// animations. The other tables and the events are not considered.
bool IsStatic(const ModelSkeleton* skeleton, const MdlSkeletonHeader& h) {
    if (h.seqCount != 1 || h.visTrackCount || h.nodeCount != 1 || h.nodeWord < 0 ||
        h.colorTableCount || h.texAnimCount)
        return false;
    // Reached only with exactly one node, and needs ReadNodes to have set its track pointer.
    const uint8_t* counts = skeleton->m_nodes[0].tracks;
    return !BytesGetLe16(counts) && !BytesGetLe16(counts + 2) && !BytesGetLe16(counts + 4);
}

}   // namespace

// The pointer table and the record bytes share one allocation, so freeing the table frees both.
// Clearing the pointer lets the object be filled again, which MdlTakeRecords asserts.
void MdlRecords::Free() {
    MemFree(records);
    records = nullptr;
    count = 0;
}

void MdlNameList::Free() {
    MemFree(names);
    names = nullptr;
    count = 0;
}

// Truncates toward zero, so 1.5 gives 150000, while 0.7 as a float lies just below 0.7 and gives
// 69999. Values beyond the 32-bit range are clamped, because converting them, or a NaN, to an
// integer would be undefined.
int32_t MdlSecondsToTicks(float seconds) {
    double ticks = std::trunc(double(seconds) * 100000.0);
    // Written so that NaN becomes 0.
    if (!(ticks == ticks))
        return 0;
    return int32_t(std::clamp(ticks, double(INT32_MIN), double(INT32_MAX)));
}

// Copies count records of varying length into one allocation: a table of pointers, then the
// records, each padded to a multiple of 8. On failure the output is untouched but the cursor has
// moved, so the caller has to give up the chunk. A count of 0 succeeds and leaves the output
// empty.
bool MdlTakeRecords(CMdlCursor* cursor, uint32_t count, uint32_t headerBytes,
                    FMdlTailBytes tailBytes, MdlRecords* out) {
    ASSERT(!out->records);
    if (!count)
        return true;
    // Walk first: nothing is allocated for a section that does not fit.
    const uint8_t* first = cursor->Pos();
    uint64_t copyBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* header = cursor->Take(headerBytes);
        if (!header)
            return false;
        uint64_t tail = tailBytes(header);
        if (tail == MDL_BAD_RECORD || !cursor->Take(tail))
            return false;
        // Rounds each record up to 8: a 12-byte header with an 8-byte tail is 20 bytes and takes
        // 24.
        copyBytes += (headerBytes + tail + 7) & ~uint64_t(7);
    }
    uint64_t tableBytes = (uint64_t(count) * sizeof(uint8_t*) + 7) & ~uint64_t(7);
    auto* block = static_cast<uint8_t*>(MEMALLOC(size_t(tableBytes + copyBytes), 0));
    auto** table = reinterpret_cast<uint8_t**>(block);
    uint8_t* to = block + tableBytes;
    const uint8_t* from = first;
    for (uint32_t i = 0; i < count; ++i) {
        // The tail size is computed again from the same bytes, so tailBytes must depend on nothing
        // but the header it is given.
        size_t bytes = size_t(headerBytes + tailBytes(from));
        memcpy(to, from, bytes);
        table[i] = to;
        from += bytes;
        // The source is packed while the copy is padded, so the two pointers advance by different
        // amounts.
        to += (bytes + 7) & ~size_t(7);
    }
    out->count = count;
    out->records = table;
    return true;
}

// The list is optional: a chunk that is absent, empty or cut short leaves the output empty and
// reports nothing. The text is zero-terminated UTF-16, stored name after name behind a 32-bit
// count. Every exit after the lock has to unlock the chunk.
void MdlReadNameList(HRiff riff, uint32_t chunkId, MdlNameList* out) {
    ASSERT(!out->names);
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return;
    CMdlCursor cursor(data, data + bytes);
    const uint8_t* countBytes = cursor.Take(4);
    uint32_t count = countBytes ? BytesGetLe32(countBytes) : 0;
    // Each name takes at least its terminator.
    if (!count || !cursor.Has(2 * uint64_t(count))) {
        RiffChunkUnlock(riff, chunkId);
        return;
    }
    const uint8_t* first = cursor.Pos();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* unit;
        // Looks for the terminator of this name. Take returns null at the end of the chunk, which
        // ends the loop and rejects the whole list.
        do {
            unit = cursor.Take(2);
        } while (unit && BytesGetLe16(unit));
        if (!unit) {
            RiffChunkUnlock(riff, chunkId);
            return;
        }
    }
    size_t textBytes = size_t(cursor.Pos() - first);
    size_t tableBytes = size_t(count) * sizeof(char16_t*);
    // Table and text share one block, so MdlNameList::Free has a single pointer to release. The
    // text must be copied before the chunk is unlocked.
    auto* block = static_cast<uint8_t*>(MEMALLOC(tableBytes + textBytes, 0));
    auto** table = reinterpret_cast<char16_t**>(block);
    auto* text = reinterpret_cast<char16_t*>(block + tableBytes);
    for (size_t u = 0; u < textBytes / 2; ++u)
        text[u] = char16_t(BytesGetLe16(first + 2 * u));
    // The walk above found exactly count terminators, so this scan stops within the copied text.
    // An empty name becomes a pointer to its zero.
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = text;
        while (*text)
            ++text;
        ++text;
    }
    RiffChunkUnlock(riff, chunkId);
    out->count = count;
    out->names = table;
}

// Returns the code of the first section that fails. Sections read before it stay in the skeleton,
// so after an error the caller must discard the object and not use it half filled.
uint32_t MdlReadSkeleton(ModelSkeleton* skeleton, const uint8_t* data, const uint8_t* end) {
    CMdlCursor cursor(data, end);
    const uint8_t* headerBytes = cursor.Take(SKELETON_HEADER_BYTES);
    if (!headerBytes)
        return MDL_LOAD_SHORT;
    MdlSkeletonHeader h = ReadSkeletonHeader(headerBytes);
    using FRead = uint32_t (*)(ModelSkeleton*, CMdlCursor*, const MdlSkeletonHeader&);
    static const FRead s_sections[] = {
        ReadCylinders,         ReadLinkPoints, ReadNodes,        ReadVisibilityTracks,
        ReadSequenceEvents,    ReadSequences,  ReadDeformerSets, ReadSounds,
        ReadTextureAnimations, ReadTables,     ReadModelEvents};
    for (FRead read : s_sections) {
        if (uint32_t code = read(skeleton, &cursor, h))
            return code;
    }
    skeleton->m_wordA = h.wordA;
    skeleton->m_wordB = h.wordB;
    skeleton->m_wordC = h.wordC;
    skeleton->m_attachLinkPoint = h.attachLinkPoint;
    // A stored scale of zero stands for no scaling and becomes 1.
    skeleton->m_linkScale = h.linkScale == 0.0f ? 1.0f : h.linkScale;
    if (h.bits & 0x1)
        skeleton->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (h.bits & 0x6)
        skeleton->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    // Written so that a NaN takes the default too.
    skeleton->m_impostorDistance = h.impostorDistance > 0.0f
                                       ? h.impostorDistance
                                       : MdlSkeletonDefaultImpostorDistance(skeleton);
    // Has to come after the sections, as IsStatic follows the track pointer of the first node.
    if (!IsStatic(skeleton, h))
        skeleton->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    return MDL_LOAD_OK;
}
