/*
 * Keeps the in-memory bookkeeping of an archive: which block ranges are gaps, which MFT entries
 * are in use, and which file ids lead to which entry. Space given up by a change first joins a
 * pending list; StartCommit moves it to a waiting list, and Release turns waiting ranges into gaps
 * that Take can hand out again. Entry changes take and return their space along this path. Several
 * file ids may share one entry, and a count per entry tells the caller when the last id is gone
 * and the stream chain can be freed. The free functions at the end forward to the three classes.
 */
#include "base/rtl/exe/ArcSpace.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"

// ---- space ----

namespace {
struct ArchiveGap {
    uint64_t offset;
    uint32_t size;
    uint32_t zero;   // keeps the stored copies free of indeterminate bytes
};
}   // namespace

// Compares instead of subtracting, because a 64-bit difference cut to int could lose its sign.
static int ArchiveCmp64(uint64_t a, uint64_t b) {
    return a < b ? -1 : a > b;
}

// The offset breaks ties, so gaps of equal size stay distinct keys in the size tree.
static int ArchiveGapCompareSize(const void* a, const void* b, uintptr_t) {
    auto* x = static_cast<const ArchiveGap*>(a);
    auto* y = static_cast<const ArchiveGap*>(b);
    if (x->size != y->size)
        return ArchiveCmp64(x->size, y->size);
    return ArchiveCmp64(x->offset, y->offset);
}

static int ArchiveGapCompareOffset(const void* a, const void* b, uintptr_t) {
    auto* x = static_cast<const ArchiveGap*>(a);
    auto* y = static_cast<const ArchiveGap*>(b);
    if (x->offset != y->offset)
        return ArchiveCmp64(x->offset, y->offset);
    return ArchiveCmp64(x->size, y->size);
}

// Key: a gap; 0 when the item overlaps it. Gaps never overlap each other, so this agrees with
// the offset order.
static int ArchiveGapCompareOverlap(const void* key, const void* item, uintptr_t) {
    auto* k = static_cast<const ArchiveGap*>(key);
    auto* g = static_cast<const ArchiveGap*>(item);
    // Ranges are half open: a gap that ends exactly where the key starts only touches it and does
    // not count as an overlap.
    if (g->offset + g->size <= k->offset)
        return 1;
    if (k->offset + k->size <= g->offset)
        return -1;
    return 0;
}

// Key: a file offset; 0 for the gap that ends exactly there.
static int ArchiveGapCompareEnd(const void* key, const void* item, uintptr_t) {
    // Gaps never overlap, so their ends rise in the same order as their starts and the offset tree
    // can be searched by end.
    auto* g = static_cast<const ArchiveGap*>(item);
    return ArchiveCmp64(*static_cast<const uint64_t*>(key), g->offset + g->size);
}

// Key: a file offset; 0 for the gap that starts exactly there.
static int ArchiveGapCompareStart(const void* key, const void* item, uintptr_t) {
    auto* g = static_cast<const ArchiveGap*>(item);
    return ArchiveCmp64(*static_cast<const uint64_t*>(key), g->offset);
}

ArchiveSpace::ArchiveSpace() {
    m_bySize.Init(ArchiveGapCompareSize, sizeof(ArchiveGap));
    m_byOffset.Init(ArchiveGapCompareOffset, sizeof(ArchiveGap));
}

// The mask works only for a power of two. With 512-byte blocks, 513 becomes 1024, while 512 and 0
// stay as they are.
uint64_t ArchiveSpace::RoundUp(uint64_t value) const {
    ASSERT(m_blockSize && !(m_blockSize & (m_blockSize - 1)));
    return (value + m_blockSize - 1) & ~uint64_t(m_blockSize - 1);
}

bool ArchiveSpace::Reset(uint32_t blockSize, const MftEntry* entries, uint32_t count,
                         uint64_t fileSize) {
    return Reset(blockSize, entries, nullptr, count, fileSize);
}

// Rebuilds the gaps from the holes between entries. The entries must come in ascending offset
// order, either as they lie or through `order`, which lists entry indices. After a false return
// the object is only partly filled and needs another Reset before use.
bool ArchiveSpace::Reset(uint32_t blockSize, const MftEntry* entries, const uint32_t* order,
                         uint32_t count, uint64_t fileSize) {
    ASSERT(blockSize && !(blockSize & (blockSize - 1)));
    m_bySize.Clear();
    m_byOffset.Clear();
    m_gapCount = 0;
    m_pending.SetCountLower(0);
    m_waiting.SetCountLower(0);
    m_blockSize = blockSize;
    m_end = 0;
    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MftEntry& e = entries[order ? order[i] : i];
        // An entry of size 0 owns no space, so its offset is not looked at.
        if (!e.size)
            continue;
        // Testing the offset first keeps the subtraction from wrapping, and avoids a sum that
        // could overflow. Since previousEnd is rounded up, an entry that starts inside the
        // previous entry's last block is refused too.
        if (e.offset < previousEnd || e.offset > fileSize || e.size > fileSize - e.offset)
            return false;
        m_end = RoundUp(e.offset + e.size);
        if (e.offset > previousEnd) {
            ASSERT(!((e.offset - previousEnd) & (m_blockSize - 1)));
            // A hole wider than 2 GiB is split so each range fits a 32-bit size.
            uint64_t at = previousEnd;
            // A hole of 5 GiB becomes pieces of 2, 2 and 1 GiB.
            while (at < e.offset) {
                uint64_t piece = std::min<uint64_t>(e.offset - at, 0x80000000u);
                Free(at, uint32_t(piece));
                at += piece;
            }
        }
        previousEnd = m_end;
    }
    // The holes belong to no running commit, so they pass straight through both lists and become
    // gaps at once.
    StartCommit();
    Release();
    return true;
}

// Best fit: takes the smallest gap that holds the rounded size, or else extends the used space at
// m_end. The size must not be 0.
uint64_t ArchiveSpace::Take(uint32_t size) {
    ASSERT(size);
    uint64_t blocks = RoundUp(size);
    // Offset 0 in the key sorts before other gaps of the same size, so an exact fit is found
    // rather than skipped.
    ArchiveGap key{0, uint32_t(blocks), 0};
    auto* found =
        static_cast<const ArchiveGap*>(m_bySize.FindAtLeast(&key, ArchiveGapCompareSize, 0));
    if (!found) {
        uint64_t offset = m_end;
        m_end += blocks;
        return offset;
    }
    // Copied because `found` points into the tree that GapErase is about to change.
    ArchiveGap gap = *found;
    GapErase(gap.offset, gap.size);
    // The front is used and the rest goes back as a gap: 600 bytes from a gap of 1536 take 1024
    // and leave 512 at offset + 1024.
    if (gap.size > blocks) {
        ASSERT(!((gap.size - blocks) & (m_blockSize - 1)));
        GapInsert(gap.offset + blocks, uint32_t(gap.size - blocks));
    }
    return gap.offset;
}

// Takes the stored size and rounds it to whole blocks as Take did. The range is only noted here,
// so Take cannot hand it out, and nothing overwrites the old bytes, until StartCommit and then
// Release have run.
void ArchiveSpace::Free(uint64_t offset, uint32_t size) {
    ASSERT(size);
    uint64_t blocks = RoundUp(size);
    ASSERT(blocks <= 0xffffffffu);
    m_pending.Add(ArchiveRange{offset, uint32_t(blocks)});
}

void ArchiveSpace::StartCommit() {
    // Appends rather than replaces, so ranges still waiting from an earlier StartCommit are kept.
    // Ranges freed after this call stay pending and miss the next Release.
    m_waiting.Append(m_pending);
    m_pending.SetCountLower(0);
}

// Merges each waiting range with the gaps that touch it, or shortens the used space when the range
// lies at its end. Freeing 2048-2560 between the gaps 1024-2048 and 2560-3072 leaves one gap at
// 1024 of 2048 bytes.
void ArchiveSpace::Release() {
    for (const ArchiveRange& node : m_waiting) {
        uint64_t offset = node.offset;
        uint64_t size = node.size;
        ASSERT(!(size & (m_blockSize - 1)));
        if (offset + size < m_end) {
            ArchiveGap range{offset, node.size, 0};
            // Fires when a range is freed twice, which would otherwise let Take give the same
            // blocks to two streams.
            ASSERT(!m_byOffset.Find(&range, ArchiveGapCompareOverlap, 0));
            if (auto* before = static_cast<const ArchiveGap*>(
                    m_byOffset.Find(&offset, ArchiveGapCompareEnd, 0))) {
                // Copied before the erase, since `before` points into the tree.
                ArchiveGap gap = *before;
                GapErase(gap.offset, gap.size);
                offset = gap.offset;
                size += gap.size;
            }
            uint64_t end = node.offset + node.size;
            if (auto* after = static_cast<const ArchiveGap*>(
                    m_byOffset.Find(&end, ArchiveGapCompareStart, 0))) {
                ArchiveGap gap = *after;
                GapErase(gap.offset, gap.size);
                size += gap.size;
            }
            // Merged gaps beyond 2 GiB are kept as several so each size fits 32 bits.
            while (size > 0x80000000u) {
                GapInsert(offset, 0x80000000u);
                offset += 0x80000000u;
                size -= 0x80000000u;
            }
            GapInsert(offset, uint32_t(size));
        } else {
            ASSERT(offset < m_end);
            // The range reaches the end of the used space, so the end moves down instead of a gap
            // being added.
            m_end = offset;
            ArchiveGap last{};
            bool haveLast = false;
            {
                // The inner block ends the iterator's life before GapErase changes the tree it
                // walks.
                CBTreeIter iter;
                if (auto* top = static_cast<const ArchiveGap*>(iter.IterLast(&m_byOffset))) {
                    last = *top;
                    haveLast = true;
                }
            }
            // The gap below the range may now touch the new end and is dropped as well. With the
            // end at 4096 and a gap at 2048-3072, freeing 3072-4096 moves the end to 3072 and then
            // to 2048.
            if (haveLast && last.offset + last.size == m_end) {
                m_end = last.offset;
                GapErase(last.offset, last.size);
            }
        }
    }
    m_waiting.SetCountLower(0);
}

// Positions count the gaps by rising offset from 0. The walk starts at the last gap and goes back,
// so position 3 of 5 gaps takes one step, and low positions cost the most.
ArchiveRange ArchiveSpace::GapAt(uint32_t position) {
    ASSERT(position < m_gapCount);
    CBTreeIter iter;
    auto* gap = static_cast<const ArchiveGap*>(iter.IterLast(&m_byOffset));
    for (uint32_t back = m_gapCount - 1 - position; back; --back)
        gap = static_cast<const ArchiveGap*>(iter.Prev());
    ASSERT(gap);
    return ArchiveRange{gap->offset, gap->size};
}

void ArchiveSpace::GapInsert(uint64_t offset, uint32_t size) {
    ASSERT(offset + size <= m_end);
    ArchiveGap gap{offset, size, 0};
    // Both trees hold a copy of the same gap and must change together: Take searches by size,
    // Release by offset.
    m_bySize.Insert(&gap);
    m_byOffset.Insert(&gap);
    ++m_gapCount;
}

void ArchiveSpace::GapErase(uint64_t offset, uint32_t size) {
    // Both comparisons use offset and size, so the pair must match the stored gap exactly or
    // nothing is removed.
    ArchiveGap gap{offset, size, 0};
    bool bySize = m_bySize.Remove(&gap);
    bool byOffset = m_byOffset.Remove(&gap);
    ASSERT(bySize && byOffset);
    --m_gapCount;
}

// ---- entries ----

void CArchiveEntries::Reset(uint32_t count) {
    m_freeList.SetCountLower(0);
    // Emptied first so that SetCount sees an old count of 0 and zeroes the whole table.
    m_entries.SetCountLower(0);
    SetCount(count);
}

void CArchiveEntries::SetCount(uint32_t count) {
    uint32_t old = m_entries.Count();
    m_entries.SetCount(count);
    // Zeroed entries have no used flag and no space, which Alloc and ResetReserved require of an
    // entry they take.
    if (count > old)
        m_entries.Zero(old, count - old);
}

// Gives an entry new space and returns the offset where its bytes belong. The old range is only
// made pending, so the new one cannot overlap it and the old contents stay intact. Size 0 just
// gives the space up.
uint64_t CArchiveEntries::AllocSpace(ArchiveSpace& space, uint32_t index, uint32_t size,
                                     uint16_t extraBytes, uint32_t crc) {
    ASSERT(index != INDEX_DESCRIPTOR && index < Count());
    MftEntry& e = m_entries[index];
    ASSERT(e.flags & FLAG_ENTRY_USED);
    ASSERT(extraBytes <= size);
    ASSERT(index != INDEX_HEADER || crc == 0);
    if (e.size)
        space.Free(e.offset, e.size);
    uint64_t offset = size ? space.Take(size) : 0;
    e.offset = offset;
    e.size = size;
    e.extraBytes = extraBytes;
    e.crc = crc;
    // The header has to land at offset 0, so its space must be taken while nothing else is in use.
    ASSERT(index != INDEX_HEADER || offset == 0);
    return offset;
}

// With `first` 0 the new entry starts a chain of its own; otherwise it joins the chain of `first`,
// which must not have that stream yet. The entry owns no space until AllocSpace.
uint32_t CArchiveEntries::Alloc(uint32_t first, uint8_t stream) {
    if (first) {
        ASSERT(first >= INDEX_FIRST_FILE && IsFirst(first));
        ASSERT(!FindStream(first, stream));
    }
    uint32_t index;
    if (m_freeList.Count()) {
        index = m_freeList.Pop();
    } else {
        index = Count();
        SetCount(index + 1);
    }
    // Bound only after SetCount, which may move the array.
    MftEntry& e = m_entries[index];
    ASSERT(!(e.flags & FLAG_ENTRY_USED));
    e = MftEntry{};
    e.stream = stream;
    if (first) {
        e.flags = FLAG_ENTRY_USED;
        // Linked in right behind `first`, which stays the head: adding 30 to the chain 20, 25
        // gives 20, 30, 25.
        e.nextStream = m_entries[first].nextStream;
        m_entries[first].nextStream = index;
    } else {
        e.flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    }
    return index;
}

void CArchiveEntries::Release(ArchiveSpace& space, uint32_t index) {
    MftEntry& e = m_entries[index];
    if (e.size)
        space.Free(e.offset, e.size);
    e = MftEntry{};
    // A freed last entry shortens the table and must not join the free list, whose indices have to
    // stay below Count().
    if (index + 1 == Count())
        m_entries.SetCountLower(index);
    else
        m_freeList.Add(index);
}

void CArchiveEntries::FreeChain(ArchiveSpace& space, uint32_t first) {
    ASSERT(first >= INDEX_FIRST_FILE && IsFirst(first));
    uint32_t index = first;
    for (uint32_t steps = 0; index; ++steps) {
        ASSERT(steps < Count() && index >= INDEX_FIRST_FILE && IsUsed(index));
        // Read before Release, which clears the entry and may cut it off the table.
        uint32_t next = m_entries[index].nextStream;
        Release(space, index);
        index = next;
    }
}

// Leaves the nextStream links of other entries alone, so no chain that stays in use may still lead
// through this entry.
void CArchiveEntries::FreeSingle(ArchiveSpace& space, uint32_t index) {
    ASSERT(index >= INDEX_FIRST_FILE && IsUsed(index));
    Release(space, index);
}

uint32_t CArchiveEntries::FindStream(uint32_t first, uint8_t stream) const {
    ASSERT(IsFirst(first));
    uint32_t index = first;
    for (uint32_t steps = 0; index; ++steps) {
        // A chain cannot be longer than the table, so a higher step count means that the links
        // form a loop.
        ASSERT(steps < Count() && index < Count());
        if (m_entries[index].stream == stream)
            return index;
        index = m_entries[index].nextStream;
    }
    // Index 0 is the descriptor and never a stream, so it can stand for not found.
    return 0;
}

void CArchiveEntries::GetInfo(uint32_t index, uint64_t* offset, uint32_t* size,
                              uint16_t* extraBytes, uint32_t* crc) const {
    ASSERT(index && IsUsed(index));
    const MftEntry& e = m_entries[index];
    // An empty entry reports an offset of all ones, because 0 is a real location, that of the
    // header.
    if (e.size) {
        *offset = e.offset;
        *size = e.size;
        *extraBytes = e.extraBytes;
        *crc = e.crc;
    } else {
        *offset = ~uint64_t(0);
        *size = 0;
        *extraBytes = 0;
        *crc = 0;
    }
}

bool CArchiveEntries::NextUsed(uint32_t index, bool firstOnly, uint32_t* next) const {
    // Begins after `index` and skips the reserved entries. A full walk passes 0 first and then the
    // last `*next` until the result is false.
    for (uint32_t i = std::max<uint32_t>(index + 1, INDEX_FIRST_FILE); i < Count(); ++i) {
        if (firstOnly ? IsFirst(i) : IsUsed(i)) {
            *next = i;
            return true;
        }
    }
    *next = 0;
    return false;
}

void CArchiveEntries::ResetReserved(uint32_t index) {
    ASSERT(index >= 1 && index < INDEX_FIRST_FILE);
    MftEntry& e = m_entries[index];
    // The entry must own no space here, because clearing it does not return any to ArchiveSpace.
    ASSERT(!(e.flags & FLAG_ENTRY_USED) && !e.size);
    e = MftEntry{};
    e.flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
}

bool CArchiveEntries::IsValidReserved(uint32_t index) const {
    if (index >= Count())
        return false;
    const MftEntry& e = m_entries[index];
    // Checks the shape that ResetReserved gives. Other flag bits are ignored, and size and CRC are
    // left out because they change with the contents.
    return !e.extraBytes && (e.flags & 3) == 3 && !e.stream && !e.nextStream;
}

// ---- directory ----

CArchiveDir::CArchiveDir() = default;

uint32_t CArchiveDir::Lookup(uint32_t fileId) const {
    ASSERT(fileId != FILE_ID_UNUSED);
    // There are no buckets before the first Resize, and indexing one would read past the array.
    if (!m_buckets.Count())
        return 0;
    for (uint32_t n = m_buckets[fileId & m_mask]; n != NIL; n = m_nodes[n].nextInBucket) {
        if (m_nodes[n].fileId == fileId)
            return m_nodes[n].mftIndex;
    }
    return 0;
}

void CArchiveDir::MftSlotsGrow(uint32_t count) {
    uint32_t old = m_mftArray.Count();
    if (count <= old)
        return;
    m_mftArray.SetCount(count);
    for (uint32_t i = old; i < count; ++i)
        m_mftArray[i] = MftSlot{NIL, 0};
}

// Moves a node from the unused list into two lists: its bucket, for lookup by file id, and the
// list of ids that share one MFT entry. The caller must make sure that a node is free and that the
// id is not present yet.
void CArchiveDir::NodeAdd(uint32_t fileId, uint32_t mftIndex, uint32_t position) {
    ASSERT(m_hashUnusedList != NIL);
    uint32_t n = m_hashUnusedList;
    Node& node = m_nodes[n];
    m_hashUnusedList = node.nextInBucket;
    uint32_t& bucket = m_buckets[fileId & m_mask];
    node.nextInBucket = bucket;
    bucket = n;
    // May move m_mftArray, so the slot reference is taken afterwards; the node and bucket
    // references lie in other arrays and stay valid.
    MftSlotsGrow(mftIndex + 1);
    MftSlot& slot = m_mftArray[mftIndex];
    ++slot.refCount;
    node.prevInMft = NIL;
    node.nextInMft = slot.head;
    if (slot.head != NIL)
        m_nodes[slot.head].prevInMft = n;
    slot.head = n;
    node.fileId = fileId;
    node.position = position;
    node.mftIndex = mftIndex;
}

uint32_t CArchiveDir::Add(uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(mftIndex && mftIndex < 0x80000000u);
    if (m_hashUnusedList == NIL)
        Resize();
    ASSERT(m_hashUnusedList != NIL);
    ASSERT(!Lookup(fileId));
    // Holes are filled before the directory grows, so the other records keep their positions.
    uint32_t position = m_holes.Count() ? m_holes.Pop() : m_records.Add(ArchiveDirRecord{});
    m_records[position] = ArchiveDirRecord{fileId, mftIndex};
    NodeAdd(fileId, mftIndex, position);
    return position;
}

void CArchiveDir::EraseRecord(uint32_t position) {
    m_records[position] = ArchiveDirRecord{0, 0};
    // Removing the last record shortens the array; an earlier one becomes a hole so that the
    // records after it do not move.
    if (position + 1 == m_records.Count())
        m_records.SetCountLower(position);
    else
        m_holes.Add(position);
}

// Takes one id out of both lists and the records. `*deleteMftIndex` is set only when the entry's
// last id goes: with two ids on entry 20, the first removal gives 0 and the second gives 20.
bool CArchiveDir::Remove(uint32_t fileId, uint32_t* deleteMftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    *deleteMftIndex = 0;
    if (!m_buckets.Count())
        return false;
    // Points at the link that leads to the node, so the head of a bucket and a later node are
    // unlinked in the same way.
    uint32_t* link = &m_buckets[fileId & m_mask];
    while (*link != NIL && m_nodes[*link].fileId != fileId)
        link = &m_nodes[*link].nextInBucket;
    if (*link == NIL)
        return false;
    uint32_t n = *link;
    Node& node = m_nodes[n];
    *link = node.nextInBucket;
    // The same field now chains unused nodes, so the bucket had to be joined around the node
    // first.
    node.nextInBucket = m_hashUnusedList;
    m_hashUnusedList = n;
    EraseRecord(node.position);
    MftSlot& slot = m_mftArray[node.mftIndex];
    ASSERT(slot.head != NIL && slot.refCount);
    if (node.prevInMft != NIL)
        m_nodes[node.prevInMft].nextInMft = node.nextInMft;
    else
        slot.head = node.nextInMft;
    if (node.nextInMft != NIL)
        m_nodes[node.nextInMft].prevInMft = node.prevInMft;
    if (!--slot.refCount)
        *deleteMftIndex = node.mftIndex;
    node.fileId = 0;
    return true;
}

void CArchiveDir::RemoveAll(uint32_t mftIndex) {
    if (mftIndex >= m_mftArray.Count())
        return;
    // Each round removes the head id and lowers the count by one, which ends the loop. The slot is
    // read anew each time because Remove changes it.
    while (m_mftArray[mftIndex].refCount) {
        uint32_t remaining = m_mftArray[mftIndex].refCount;
        uint32_t head = m_mftArray[mftIndex].head;
        ASSERT(head != NIL);
        uint32_t deleted;
        bool removed = Remove(m_nodes[head].fileId, &deleted);
        ASSERT(removed);
        ASSERT(remaining == 1 ? deleted == mftIndex : deleted == 0);
    }
    ASSERT(m_mftArray[mftIndex].head == NIL);
}

// Buckets become the largest power of two not above the record count plus 512. Nodes get at least
// 256 more than there are records, in steps of 512. An empty directory gets 512 buckets and 1024
// nodes; 3000 records get 2048 and 3584. Neither array shrinks.
void CArchiveDir::Resize() {
    uint64_t wanted = uint64_t(m_records.Count()) + 512;
    uint32_t buckets = 16;
    while (uint64_t(buckets) * 2 <= wanted && buckets < 0x40000000u)
        buckets *= 2;
    uint32_t target = uint32_t((std::max<uint64_t>(m_records.Count(), buckets) + 767) & ~511ull);
    if (m_nodes.Count() < target) {
        uint32_t first = m_nodes.Count();
        m_nodes.SetCount(target);
        // Runs backwards so that the unused list hands out the lowest new index first.
        for (uint32_t n = target; n-- > first;) {
            m_nodes[n] = Node{NIL, NIL, m_hashUnusedList, 0, 0, 0};
            m_hashUnusedList = n;
        }
    }
    if (m_buckets.Count() < buckets) {
        uint32_t oldCount = m_buckets.Count();
        // The nodes are gathered before the buckets are wiped, since a new mask moves ids: 600
        // goes from bucket 88 with 512 buckets to bucket 600 with 1024.
        TArray<uint32_t> used;
        for (uint32_t b = 0; b < oldCount; ++b) {
            for (uint32_t n = m_buckets[b]; n != NIL; n = m_nodes[n].nextInBucket)
                used.Add(n);
        }
        m_buckets.SetCount(buckets);
        for (uint32_t b = 0; b < buckets; ++b)
            m_buckets[b] = NIL;
        m_mask = buckets - 1;
        for (uint32_t n : used) {
            uint32_t& bucket = m_buckets[m_nodes[n].fileId & m_mask];
            m_nodes[n].nextInBucket = bucket;
            bucket = n;
        }
    }
}

void CArchiveDir::Clear() {
    m_records.SetCountLower(0);
    m_holes.SetCountLower(0);
    for (uint32_t b = 0; b < m_buckets.Count(); ++b) {
        uint32_t n = m_buckets[b];
        while (n != NIL) {
            // Read before the node is overwritten and its link joins the unused list.
            uint32_t next = m_nodes[n].nextInBucket;
            m_nodes[n] = Node{NIL, NIL, m_hashUnusedList, 0, 0, 0};
            m_hashUnusedList = n;
            n = next;
        }
        m_buckets[b] = NIL;
    }
    m_mftArray.SetCountLower(0);
}

// Takes over the records at their positions and indexes them. Entry indices at or above mftLimit
// get no node and are collected in `strays`. False means that an id occurs twice; the index is
// then only partly built and `strays` is unsorted.
bool CArchiveDir::Load(const ArchiveDirRecord* records, uint32_t count, uint32_t mftLimit,
                       TArray<uint32_t>* strays) {
    Clear();
    m_records.Assign(records, count);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ArchiveDirRecord& r = records[i];
        if (r.fileId == FILE_ID_UNUSED)
            m_holes.Add(i);
        else if (int32_t(r.mftIndex) > 0 && r.mftIndex < mftLimit)
            largest = std::max(largest, r.mftIndex);
    }
    // Relies on m_records being set already: it makes at least one node per record, so NodeAdd
    // below cannot run out.
    Resize();
    MftSlotsGrow(largest + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const ArchiveDirRecord& r = records[i];
        if (r.fileId == FILE_ID_UNUSED || int32_t(r.mftIndex) <= 0)
            continue;
        if (r.mftIndex >= mftLimit) {
            strays->Add(r.mftIndex);
            continue;
        }
        if (Lookup(r.fileId))
            return false;
        NodeAdd(r.fileId, r.mftIndex, i);
    }
    // Sorting puts equal indices side by side, which std::unique needs to drop repeats.
    std::sort(strays->begin(), strays->end());
    uint32_t unique = uint32_t(std::unique(strays->begin(), strays->end()) - strays->begin());
    strays->SetCountLower(unique);
    return true;
}

void CArchiveDir::DropStrays(uint32_t mftLimit) {
    // Runs from the back so that strays at the end shorten the array one after another instead of
    // turning into holes. Load gave them no nodes, so erasing the record is enough.
    for (uint32_t i = m_records.Count(); i-- > 0;) {
        const ArchiveDirRecord& r = m_records[i];
        if (r.fileId != FILE_ID_UNUSED && int32_t(r.mftIndex) > 0 && r.mftIndex >= mftLimit)
            EraseRecord(i);
    }
}

bool CArchiveDir::GetIdRange(uint32_t mftIndex, uint32_t* lowest, uint32_t* highest) const {
    *lowest = 0;
    *highest = 0;
    if (mftIndex >= m_mftArray.Count() || !m_mftArray[mftIndex].refCount)
        return false;
    *lowest = 0xffffffffu;
    // The list follows insertion, not id order, so the whole of it is scanned: ids 7, 3 and 12
    // give 3 and 12.
    for (uint32_t n = m_mftArray[mftIndex].head; n != NIL; n = m_nodes[n].nextInMft) {
        *lowest = std::min(*lowest, m_nodes[n].fileId);
        *highest = std::max(*highest, m_nodes[n].fileId);
    }
    return true;
}

// Appends one triple per entry in use, in bucket order, by emitting it only at the node with the
// entry's highest id. For ids 7 and 12, node 7 stops on meeting 12, and node 12 adds low 7 and
// high 12.
void CArchiveDir::ListTriples(TArray<Triple>* out) const {
    for (uint32_t b = 0; b < m_buckets.Count(); ++b) {
        for (uint32_t n = m_buckets[b]; n != NIL; n = m_nodes[n].nextInBucket) {
            const Node& node = m_nodes[n];
            uint32_t low = node.fileId;
            bool highest = true;
            for (uint32_t m = m_mftArray[node.mftIndex].head; m != NIL; m = m_nodes[m].nextInMft) {
                if (m_nodes[m].fileId > node.fileId) {
                    highest = false;
                    break;
                }
                low = std::min(low, m_nodes[m].fileId);
            }
            if (highest)
                out->Add(Triple{low, node.fileId, node.mftIndex});
        }
    }
}

bool ArchiveSpaceReset(ArchiveSpace& space, uint32_t blockSize, const MftEntry* entries,
                       uint32_t count, uint64_t fileSize) {
    return space.Reset(blockSize, entries, count, fileSize);
}

bool ArchiveSpaceReset(ArchiveSpace& space, uint32_t blockSize, const MftEntry* entries,
                       const uint32_t* order, uint32_t count, uint64_t fileSize) {
    return space.Reset(blockSize, entries, order, count, fileSize);
}

uint64_t ArchiveSpaceAlloc(ArchiveSpace& space, CArchiveEntries& entries, uint32_t index,
                           uint32_t size, uint16_t extraBytes, uint32_t crc) {
    return entries.AllocSpace(space, index, size, extraBytes, crc);
}

void ArchiveSpaceFree(ArchiveSpace& space, uint64_t offset, uint32_t size) {
    space.Free(offset, size);
}

// Affects only ranges that StartCommit has already moved to the waiting list; ranges just freed
// stay pending.
void ArchiveSpaceRelease(ArchiveSpace& space) {
    space.Release();
}

uint32_t ArchiveEntryAlloc(CArchiveEntries& entries, uint32_t first, uint8_t stream) {
    return entries.Alloc(first, stream);
}

// Leaves the directory alone, so the ids that lead to `first` have to be removed separately.
void ArchiveEntryFreeChain(CArchiveEntries& entries, ArchiveSpace& space, uint32_t first) {
    entries.FreeChain(space, first);
}

uint32_t ArchiveEntryFindStream(const CArchiveEntries& entries, uint32_t first, uint8_t stream) {
    return entries.FindStream(first, stream);
}

void ArchiveEntryGetInfo(const CArchiveEntries& entries, uint32_t index, uint64_t* offset,
                         uint32_t* size, uint16_t* extraBytes, uint32_t* crc) {
    entries.GetInfo(index, offset, size, extraBytes, crc);
}

bool ArchiveEntryNextUsed(const CArchiveEntries& entries, uint32_t index, bool firstOnly,
                          uint32_t* next) {
    return entries.NextUsed(index, firstOnly, next);
}

void ArchiveEntryResetReserved(CArchiveEntries& entries, uint32_t index) {
    entries.ResetReserved(index);
}

bool ArchiveEntryIsValidReserved(const CArchiveEntries& entries, uint32_t index) {
    return entries.IsValidReserved(index);
}

uint32_t ArchiveDirLookup(const CArchiveDir& dir, uint32_t fileId) {
    return dir.Lookup(fileId);
}

uint32_t ArchiveDirAdd(CArchiveDir& dir, uint32_t fileId, uint32_t mftIndex) {
    return dir.Add(fileId, mftIndex);
}

// Does not free the entry: on a nonzero `*deleteMftIndex` the chain is still in use in the table
// and falls to the caller.
bool ArchiveDirRemove(CArchiveDir& dir, uint32_t fileId, uint32_t* deleteMftIndex) {
    return dir.Remove(fileId, deleteMftIndex);
}

// Removes the ids only and reports nothing; the chain at mftIndex stays allocated.
void ArchiveDirRemoveAll(CArchiveDir& dir, uint32_t mftIndex) {
    dir.RemoveAll(mftIndex);
}

void ArchiveDirResize(CArchiveDir& dir) {
    dir.Resize();
}

void ArchiveDirClear(CArchiveDir& dir) {
    dir.Clear();
}
