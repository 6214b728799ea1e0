// base/rtl/exe/ArcSpace.h: the archive engine's in-memory structures: the space allocator that
// hands out block-aligned file space and takes it back only when overwriting it is safe, the MFT
// entry array with its stream chains, and the file-id directory index. Used only by the engine,
// under the file manager's lock; nothing here does I/O.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/exe/ArcFormat.h"

struct ArchiveRange {
    uint64_t offset;
    uint32_t size;   // whole blocks
};

// Ranges released by a change wait on the pending list; the commit that takes the change up
// moves them to the waiting list; when that commit is durable (second flush and barrier done)
// they become gaps. A range is therefore never reused while a durable MFT may still name it.
class ArchiveSpace {
public:
    ArchiveSpace();
    ArchiveSpace(const ArchiveSpace&) = delete;
    ArchiveSpace& operator=(const ArchiveSpace&) = delete;

    // Rebuilds from allocations sorted by ascending offset (entries of size 0 anywhere). False on
    // an overlap or an allocation beyond the file.
    [[nodiscard]] bool Reset(uint32_t blockSize, const MftEntry* entries, uint32_t count,
                             uint64_t fileSize);
    // The same from entries in any order, with `order` listing `count` of their indices by
    // ascending offset.
    [[nodiscard]] bool Reset(uint32_t blockSize, const MftEntry* entries, const uint32_t* order,
                             uint32_t count, uint64_t fileSize);
    // Whole blocks for `size` bytes: the smallest fitting gap, else the end of the used space.
    uint64_t Take(uint32_t size);
    void Free(uint64_t offset, uint32_t size);   // onto the pending list
    void StartCommit();                          // pending -> tail of waiting
    void Release();                              // waiting -> gaps

    uint64_t RoundUp(uint64_t value) const;
    uint32_t BlockSize() const { return m_blockSize; }
    uint64_t End() const { return m_end; }

    // Inspection for tests and checks.
    uint32_t GapCount() const { return m_gapCount; }
    ArchiveRange GapAt(uint32_t position);   // ascending offsets
    uint32_t PendingCount() const { return m_pending.Count(); }
    uint32_t WaitingCount() const { return m_waiting.Count(); }

private:
    void GapInsert(uint64_t offset, uint32_t size);
    void GapErase(uint64_t offset, uint32_t size);

    uint32_t m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    uint64_t m_end = 0;
    TArray<ArchiveRange> m_pending{16};
    TArray<ArchiveRange> m_waiting{16};
    // Both trees hold the same gaps (ArchiveGap records), ordered by size then offset, and by
    // offset then size.
    CBTree m_bySize;
    CBTree m_byOffset;
    uint32_t m_gapCount = 0;
};

// The MFT entry array and its free entry list (indices from 16, reused last-in first-out).
class CArchiveEntries {
public:
    uint32_t Count() const { return m_entries.Count(); }
    MftEntry& operator[](uint32_t index) { return m_entries[index]; }
    const MftEntry& operator[](uint32_t index) const { return m_entries[index]; }
    MftEntry* Ptr() { return m_entries.Ptr(); }
    const MftEntry* Ptr() const { return m_entries.Ptr(); }

    // Zeroed entries, free list emptied.
    void Reset(uint32_t count);
    void SetCount(uint32_t count);   // keeps the first entries, zeroes new ones
    void FreeListAdd(uint32_t index) { m_freeList.Add(index); }
    uint32_t FreeListCount() const { return m_freeList.Count(); }

    bool IsUsed(uint32_t index) const {
        return index < Count() && (m_entries[index].flags & FLAG_ENTRY_USED);
    }
    bool IsFirst(uint32_t index) const {
        return IsUsed(index) && (m_entries[index].flags & FLAG_FIRST_STREAM);
    }

    // New space for an entry; its old range goes to the pending list.
    uint64_t AllocSpace(ArchiveSpace& space, uint32_t index, uint32_t size, uint16_t extraBytes,
                        uint32_t crc);
    // A new entry: joining `first`'s chain right after it, or a new file's first entry (first 0).
    uint32_t Alloc(uint32_t first, uint8_t stream);
    void FreeChain(ArchiveSpace& space, uint32_t first);
    // Frees one entry that no chain reaches, without touching any other entry.
    void FreeSingle(ArchiveSpace& space, uint32_t index);
    uint32_t FindStream(uint32_t first, uint8_t stream) const;
    void GetInfo(uint32_t index, uint64_t* offset, uint32_t* size, uint16_t* extraBytes,
                 uint32_t* crc) const;
    bool NextUsed(uint32_t index, bool firstOnly, uint32_t* next) const;
    void ResetReserved(uint32_t index);
    bool IsValidReserved(uint32_t index) const;

private:
    void Release(ArchiveSpace& space, uint32_t index);

    TArray<MftEntry> m_entries{10};
    TArray<uint32_t> m_freeList{64};
};

// The directory records exactly as stored, a file-id hash over them, and per MFT entry the list
// of file ids that name it (links share one entry).
class CArchiveDir {
public:
    CArchiveDir();

    uint32_t RecordCount() const { return m_records.Count(); }
    const ArchiveDirRecord* Records() const { return m_records.Ptr(); }

    uint32_t Lookup(uint32_t fileId) const;   // mftIndex or 0
    uint32_t Add(uint32_t fileId, uint32_t mftIndex);
    // True when the id existed; `*deleteMftIndex` names the entry whose last id this was.
    bool Remove(uint32_t fileId, uint32_t* deleteMftIndex);
    void RemoveAll(uint32_t mftIndex);
    void Resize();
    void Clear();

    // Loading: records as read; holes listed; nodes for ids with an mftIndex in
    // [1, mftLimit). False on a duplicate file id. Records naming entries at or past `mftLimit`
    // (below 0x80000000) are returned in `strays` and get no node.
    [[nodiscard]] bool Load(const ArchiveDirRecord* records, uint32_t count, uint32_t mftLimit,
                            TArray<uint32_t>* strays);
    // Turns every record that Load set aside as a stray (an entry at or past `mftLimit`) into a
    // hole, in one pass.
    void DropStrays(uint32_t mftLimit);

    uint32_t MftSlotCount() const { return m_mftArray.Count(); }
    uint32_t RefCount(uint32_t mftIndex) const {
        return mftIndex < m_mftArray.Count() ? m_mftArray[mftIndex].refCount : 0;
    }
    bool GetIdRange(uint32_t mftIndex, uint32_t* lowest, uint32_t* highest) const;
    struct Triple {
        uint32_t lowId;
        uint32_t highId;
        uint32_t mftIndex;
    };
    // One triple per named entry, in hash-slot order.
    void ListTriples(TArray<Triple>* out) const;

    uint32_t BucketCount() const { return m_buckets.Count(); }
    uint32_t NodeCount() const { return m_nodes.Count(); }

private:
    static constexpr uint32_t NIL = 0xffffffffu;
    struct Node {
        uint32_t prevInMft;
        uint32_t nextInMft;
        uint32_t nextInBucket;
        uint32_t fileId;
        uint32_t position;
        uint32_t mftIndex;
    };
    struct MftSlot {
        uint32_t head;
        uint32_t refCount;
    };
    void EraseRecord(uint32_t position);
    void NodeAdd(uint32_t fileId, uint32_t mftIndex, uint32_t position);
    void MftSlotsGrow(uint32_t count);

    TArray<ArchiveDirRecord> m_records{32};
    TArray<uint32_t> m_holes{64};
    // Nodes are addressed by index, so growing the pool never moves a link.
    TArray<Node> m_nodes{512};
    TArray<uint32_t> m_buckets{64};
    uint32_t m_mask = 0;
    uint32_t m_hashUnusedList = NIL;
    TArray<MftSlot> m_mftArray{32};
};

// The engine's operations on the three structures, by their names; the classes do the work.
[[nodiscard]] bool ArchiveSpaceReset(ArchiveSpace& space, uint32_t blockSize,
                                     const MftEntry* entries, uint32_t count, uint64_t fileSize);
[[nodiscard]] bool ArchiveSpaceReset(ArchiveSpace& space, uint32_t blockSize,
                                     const MftEntry* entries, const uint32_t* order, uint32_t count,
                                     uint64_t fileSize);
uint64_t ArchiveSpaceAlloc(ArchiveSpace& space, CArchiveEntries& entries, uint32_t index,
                           uint32_t size, uint16_t extraBytes, uint32_t crc);
void ArchiveSpaceFree(ArchiveSpace& space, uint64_t offset, uint32_t size);
void ArchiveSpaceRelease(ArchiveSpace& space);

uint32_t ArchiveEntryAlloc(CArchiveEntries& entries, uint32_t first, uint8_t stream);
void ArchiveEntryFreeChain(CArchiveEntries& entries, ArchiveSpace& space, uint32_t first);
uint32_t ArchiveEntryFindStream(const CArchiveEntries& entries, uint32_t first, uint8_t stream);
void ArchiveEntryGetInfo(const CArchiveEntries& entries, uint32_t index, uint64_t* offset,
                         uint32_t* size, uint16_t* extraBytes, uint32_t* crc);
bool ArchiveEntryNextUsed(const CArchiveEntries& entries, uint32_t index, bool firstOnly,
                          uint32_t* next);
void ArchiveEntryResetReserved(CArchiveEntries& entries, uint32_t index);
bool ArchiveEntryIsValidReserved(const CArchiveEntries& entries, uint32_t index);

uint32_t ArchiveDirLookup(const CArchiveDir& dir, uint32_t fileId);
uint32_t ArchiveDirAdd(CArchiveDir& dir, uint32_t fileId, uint32_t mftIndex);
bool ArchiveDirRemove(CArchiveDir& dir, uint32_t fileId, uint32_t* deleteMftIndex);
void ArchiveDirRemoveAll(CArchiveDir& dir, uint32_t mftIndex);
void ArchiveDirResize(CArchiveDir& dir);
void ArchiveDirClear(CArchiveDir& dir);
