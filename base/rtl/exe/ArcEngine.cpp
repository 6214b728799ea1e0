// The commit protocol. Invariants:
// 1. Bytes that the MFT named by the on-disk header (or an MFT the header may name after a crash)
//    still reference are never overwritten: freed ranges wait on the allocator's pending list,
//    move to its waiting list when a commit starts (ArchiveCommit) and become free only when that
//    commit's second flush and barrier have completed (ArchiveOnNotify, state 2).
// 2. Transitions of m_writeState: STATE_READY -> 1 in ArchiveCommit (stream data, directory and
//    MFT queued, first flush requested); 1 -> 2 in ArchiveOnNotify on the first flush (header
//    bytes 16-31 queued, second flush and barrier requested); 2 -> STATE_READY in ArchiveOnNotify
//    on the barrier. The header names the new MFT only after the first flush is durable.
// 3. A failed flush or write abandons the commit: the header keeps naming the old MFT, nothing
//    waiting is released, m_dirty stays set so a later commit retries, and the repair flag is set
//    so the next open checks every stream.
#include "base/rtl/exe/ArcEngine.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/exe/ArcSpace.h"
#include "base/rtl/exe/ExeFile.h"

enum : uint32_t {
    STATE_READY = 0,
    STATE_FIRST_FLUSH = 1,
    STATE_SECOND_FLUSH = 2,
};

constexpr uint32_t REPAIR_CHUNK = 1u << 20;
static_assert(REPAIR_CHUNK % 65536 == 0, "every block size divides the scan chunk");

struct ArchiveMgr {
    ArchiveSpace space;
    CArchiveDir dir;
    ArchiveHeader header{};
    CArchiveEntries entries;
    FArchiveFlush flush = nullptr;
    FArchiveRead readAsync = nullptr;
    FArchiveRead readSync = nullptr;
    FArchiveBarrier barrier = nullptr;
    FArchiveWrite writeAsync = nullptr;
    FArchiveWrite writeSync = nullptr;
    void* user = nullptr;
    uint32_t autoCommit = 1;
    uint32_t m_dirty = 0;
    uint32_t m_writeState = STATE_READY;
    bool writable = false;
    uint64_t fileSize = 0;
    // The MFT of the commit in flight; the header image takes it after the first flush.
    uint64_t commitMftOffset = 0;
    uint32_t commitMftSize = 0;
    bool commitFailed = false;
};

static void ArchiveReadSync(ArchiveMgr* mgr, uint64_t offset, void* buffer, uint32_t bytes) {
    if (bytes)
        mgr->readSync(mgr->user, offset, buffer, bytes);
}

static void ArchiveWriteHeaderTail(ArchiveMgr* mgr) {
    ASSERT(mgr->writable);
    uint8_t bytes[16];
    ArchiveHeaderEncodeTail(mgr->header, bytes);
    mgr->writeAsync(mgr->user, 16, bytes, sizeof(bytes));
}

static bool ArchiveHasFileEntries(const ArchiveMgr* mgr) {
    uint32_t next;
    return ArchiveEntryNextUsed(mgr->entries, 0, false, &next);
}

// ---- loading ----

// Sorts entry indices by their entries' offsets, which the caller checked to lie within the
// file and on block boundaries. Archives written with automatic commits, as the client writes
// them, keep few of their entries in offset order (each commit's tables move, and later files
// fill the space the old ones held), so this is most of an open: a radix sort of the block
// numbers, each packed above its index, keeps it linear and away from the entries themselves.
static void ArchiveSortByOffset(const MftEntry* all, uint32_t* indices, uint32_t count,
                                uint32_t blockSize, uint64_t fileSize) {
    const uint32_t shift = uint32_t(std::countr_zero(blockSize));
    const uint64_t lastBlock = fileSize >> shift;
    if (lastBlock > 0xffffffffu || count < 256) {
        std::sort(indices, indices + count,
                  [all](uint32_t a, uint32_t b) { return all[a].offset < all[b].offset; });
        return;
    }
    TArray<uint64_t> keys;
    TArray<uint64_t> spare;
    keys.SetCount(count);
    spare.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        keys[i] = (all[indices[i]].offset >> shift) << 32 | indices[i];
    constexpr uint32_t DIGIT_BITS = 11;
    constexpr uint32_t DIGITS = 1u << DIGIT_BITS;
    uint64_t* from = keys.Ptr();
    uint64_t* to = spare.Ptr();
    for (uint32_t low = 32; low < 32 + uint32_t(std::bit_width(lastBlock)); low += DIGIT_BITS) {
        uint32_t start[DIGITS] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++start[(from[i] >> low) & (DIGITS - 1)];
        uint32_t sum = 0;
        for (uint32_t& digit : start) {
            uint32_t n = digit;
            digit = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; ++i)
            to[start[(from[i] >> low) & (DIGITS - 1)]++] = from[i];
        std::swap(from, to);
    }
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = uint32_t(from[i]);
}

[[nodiscard]] static bool ArchiveLoadMft(ArchiveMgr* mgr, uint64_t offset, uint64_t size,
                                         uint32_t* generation) {
    *generation = 0;
    uint64_t count = size / MFT_ENTRY_BYTES;
    if (size % MFT_ENTRY_BYTES || count < MFT_MIN_ENTRIES || size > 0xffffffffu ||
        offset > mgr->fileSize || size > mgr->fileSize - offset)
        return false;
    CArchiveEntries& entries = mgr->entries;
    entries.Reset(MFT_MIN_ENTRIES);
    uint8_t head[MFT_MIN_ENTRIES * MFT_ENTRY_BYTES];
    ArchiveReadSync(mgr, offset, head, sizeof(head));
    for (uint32_t i = 0; i < MFT_MIN_ENTRIES; ++i)
        MftEntryDecode(head + i * MFT_ENTRY_BYTES, &entries[i]);

    const MftEntry& descriptor = entries[INDEX_DESCRIPTOR];
    if (MftDescriptorSignature(descriptor) != SIGNATURE || MftDescriptorReserved(descriptor) ||
        MftDescriptorEntryCount(descriptor) != count)
        return false;
    *generation = MftDescriptorGeneration(descriptor);

    if (!ArchiveEntryIsValidReserved(entries, INDEX_HEADER) || entries[INDEX_HEADER].offset != 0 ||
        entries[INDEX_HEADER].size != ARCHIVE_HEADER_BYTES ||
        !ArchiveEntryIsValidReserved(entries, INDEX_DIRECTORY) ||
        !ArchiveEntryIsValidReserved(entries, INDEX_MFT) || entries[INDEX_MFT].offset != offset ||
        entries[INDEX_MFT].size != size)
        return false;

    if (count > MFT_MIN_ENTRIES) {
        // The rest is read straight into the entries and decoded in place, front to back: an
        // entry takes as many bytes in memory as on disk, so a large MFT is not held twice.
        static_assert(sizeof(MftEntry) == MFT_ENTRY_BYTES);
        entries.SetCount(uint32_t(count));
        uint32_t restBytes = uint32_t(size) - sizeof(head);
        auto* raw = reinterpret_cast<uint8_t*>(&entries[MFT_MIN_ENTRIES]);
        ArchiveReadSync(mgr, offset + sizeof(head), raw, restBytes);
        for (uint32_t i = MFT_MIN_ENTRIES; i < count; ++i) {
            uint8_t bytes[MFT_ENTRY_BYTES];
            std::memcpy(bytes, raw + size_t(i - MFT_MIN_ENTRIES) * MFT_ENTRY_BYTES, sizeof(bytes));
            MftEntryDecode(bytes, &entries[i]);
        }
    }
    if (entries[INDEX_MFT].crc != ArchiveMftCrc(entries.Ptr(), uint32_t(count)))
        return false;

    uint32_t blockSize = mgr->header.blockSize;
    for (uint32_t i = 1; i < count; ++i) {
        const MftEntry& e = entries[i];
        if (!e.size)
            continue;
        if ((e.offset & (blockSize - 1)) || e.offset > mgr->fileSize ||
            e.size > mgr->fileSize - e.offset || e.extraBytes > e.size)
            return false;
    }

    // Chains: each next index in range, a used entry that is not a first entry, reached by one
    // chain only and carrying a stream number its chain has not had yet. This rules out cycles
    // and shared tails, which would later free an entry another chain still names.
    TArray<uint8_t> reached;
    reached.SetCount(uint32_t(count));
    reached.Zero(0, uint32_t(count));
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const MftEntry& e = entries[i];
        if (!(e.flags & FLAG_ENTRY_USED)) {
            entries.FreeListAdd(i);
            continue;
        }
        if (e.nextStream &&
            (e.nextStream < INDEX_FIRST_FILE || e.nextStream >= count || e.nextStream == i))
            return false;
        if (!(e.flags & FLAG_FIRST_STREAM))
            continue;
        uint32_t streams[8] = {};
        streams[e.stream >> 5] |= 1u << (e.stream & 31);
        for (uint32_t next = e.nextStream; next; next = entries[next].nextStream) {
            if (next < INDEX_FIRST_FILE || next >= count || reached[next] ||
                !entries.IsUsed(next) || entries.IsFirst(next))
                return false;
            reached[next] = 1;
            uint8_t stream = entries[next].stream;
            if (streams[stream >> 5] & (1u << (stream & 31)))
                return false;
            streams[stream >> 5] |= 1u << (stream & 31);
        }
    }

    // The allocations by offset: their indices are sorted, not copies of the entries. The
    // descriptor's bytes 8-11 are 0 (checked above), so it is left out with the empty entries.
    // An archive mostly grows at its end, so the file entries tend to lie in offset order
    // already: those that do form one run, and only the others are sorted and merged into it.
    TArray<uint32_t> order;
    order.SetCount(uint32_t(count));
    uint32_t inRun = 0;
    uint32_t others = uint32_t(count);   // filled from the back
    uint64_t runEnd = 0;
    for (uint32_t i = uint32_t(count); i-- > INDEX_FIRST_FILE;) {
        if (!entries[i].size)
            continue;
        // Walking down, the run keeps entries whose offsets fall.
        if (!inRun || entries[i].offset <= runEnd) {
            runEnd = entries[i].offset;
            order[inRun++] = i;
        } else {
            order[--others] = i;
        }
    }
    for (uint32_t i = 0; i < INDEX_FIRST_FILE && i < count; ++i) {
        if (entries[i].size)
            order[--others] = i;
    }
    const MftEntry* all = entries.Ptr();
    auto byOffset = [all](uint32_t a, uint32_t b) { return all[a].offset < all[b].offset; };
    std::reverse(order.begin(), order.begin() + inRun);
    uint32_t allocated = inRun + (uint32_t(count) - others);
    std::memmove(order.Ptr() + inRun, order.Ptr() + others,
                 size_t(count - others) * sizeof(uint32_t));
    ArchiveSortByOffset(all, order.Ptr() + inRun, allocated - inRun, blockSize, mgr->fileSize);
    std::inplace_merge(order.begin(), order.begin() + inRun, order.begin() + allocated, byOffset);
    return ArchiveSpaceReset(mgr->space, blockSize, all, order.Ptr(), allocated, mgr->fileSize);
}

[[nodiscard]] static bool ArchiveLoadDirectory(ArchiveMgr* mgr, uint64_t offset, uint32_t size,
                                               uint32_t crc) {
    CArchiveDir& dir = mgr->dir;
    ArchiveDirClear(dir);
    if (size % DIR_RECORD_BYTES)
        return false;
    uint32_t count = size / DIR_RECORD_BYTES;
    // The MFT load checked that the directory lies within the file.
    // Read straight into the records and decoded in place, as the MFT is.
    static_assert(sizeof(ArchiveDirRecord) == DIR_RECORD_BYTES);
    TArray<ArchiveDirRecord> records;
    records.SetCount(count);
    auto* raw = reinterpret_cast<uint8_t*>(records.Ptr());
    ArchiveReadSync(mgr, offset, raw, size);
    if (CrcCompute(0, raw, size) != crc)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[DIR_RECORD_BYTES];
        std::memcpy(bytes, raw + size_t(i) * DIR_RECORD_BYTES, sizeof(bytes));
        ArchiveDirDecode(bytes, 1, &records[i]);
    }
    TArray<uint32_t> strays;
    if (!dir.Load(records.Ptr(), count, mgr->entries.Count(), &strays))
        return false;

    // Cross-check: D = entries that file ids name, M = used first entries from 16 on.
    CArchiveEntries& entries = mgr->entries;
    auto nextD = [&](uint32_t from) {
        for (uint32_t i = from; i < dir.MftSlotCount(); ++i) {
            if (dir.RefCount(i))
                return i;
        }
        return 0xffffffffu;
    };
    auto nextM = [&](uint32_t after) {
        uint32_t next;
        return ArchiveEntryNextUsed(entries, after, true, &next) ? next : 0xffffffffu;
    };
    uint32_t d = nextD(0);
    uint32_t m = nextM(0);
    while (d != 0xffffffffu || m != 0xffffffffu) {
        if (d == m) {
            d = nextD(d + 1);
            m = nextM(m);
        } else if (d < m) {
            LogMsgW(2, u"Entry %u exists in directory but not mft", d);
            ArchiveDirRemoveAll(dir, d);
            d = nextD(d + 1);
        } else {
            LogMsgW(2, u"Entry %u exists in mft but not directory", m);
            ArchiveEntryFreeChain(entries, mgr->space, m);
            m = nextM(m);
        }
    }
    // Records naming entries beyond the MFT got no slot; they sort after every entry above.
    for (uint32_t stray : strays)
        LogMsgW(2, u"Entry %u exists in directory but not mft", stray);
    if (strays.Count())
        dir.DropStrays(entries.Count());
    return true;
}

// The directory that goes with a freshly loaded MFT.
[[nodiscard]] static bool ArchiveLoadDirForMft(ArchiveMgr* mgr) {
    if (ArchiveHasFileEntries(mgr)) {
        const MftEntry& e = mgr->entries[INDEX_DIRECTORY];
        return e.size && !e.extraBytes && ArchiveLoadDirectory(mgr, e.offset, e.size, e.crc);
    }
    ArchiveDirClear(mgr->dir);
    ArchiveDirResize(mgr->dir);
    return true;
}

// ---- changes and commits ----

static void ArchiveCommit(ArchiveMgr* mgr) {
    ASSERT(mgr->m_dirty && mgr->m_writeState == STATE_READY);
    ASSERT(mgr->header.flags & ArchiveFlagModificationInProgress);
    ASSERT(mgr->writable);
    mgr->m_dirty = 0;
    mgr->commitFailed = false;
    mgr->space.StartCommit();

    CArchiveEntries& entries = mgr->entries;
    uint32_t recordCount = mgr->dir.RecordCount();
    uint32_t dirBytes = recordCount * DIR_RECORD_BYTES;
    TArray<uint8_t> bytes;
    bytes.SetCount(dirBytes);
    ArchiveDirEncode(mgr->dir.Records(), recordCount, bytes.Ptr());
    uint32_t dirCrc = dirBytes ? CrcCompute(0, bytes.Ptr(), dirBytes) : 0;
    uint64_t dirOffset =
        ArchiveSpaceAlloc(mgr->space, entries, INDEX_DIRECTORY, dirBytes, 0, dirCrc);
    if (dirBytes)
        mgr->writeAsync(mgr->user, dirOffset, bytes.Ptr(), dirBytes);

    MftEntry& descriptor = entries[INDEX_DESCRIPTOR];
    ASSERT(MftDescriptorSignature(descriptor) == SIGNATURE);
    uint32_t count = entries.Count();
    ASSERT(count <= 0xffffffffu / MFT_ENTRY_BYTES);
    MftDescriptorSet(&descriptor, ArchiveGenerationNext(MftDescriptorGeneration(descriptor)),
                     count);
    // Encoded once: placing the MFT changes only its own entry, which its CRC leaves out.
    uint32_t mftBytes = count * MFT_ENTRY_BYTES;
    bytes.SetCount(mftBytes);
    ArchiveMftEncode(entries.Ptr(), count, bytes.Ptr());
    uint32_t mftCrc = ArchiveMftBytesCrc(bytes.Ptr(), count);
    uint64_t mftOffset = ArchiveSpaceAlloc(mgr->space, entries, INDEX_MFT, mftBytes, 0, mftCrc);
    ASSERT(entries.Count() == count);
    MftEntryEncode(entries[INDEX_MFT], bytes.Ptr() + size_t(INDEX_MFT) * MFT_ENTRY_BYTES);
    mgr->writeAsync(mgr->user, mftOffset, bytes.Ptr(), mftBytes);

    mgr->commitMftOffset = mftOffset;
    mgr->commitMftSize = mftBytes;
    mgr->m_writeState = STATE_FIRST_FLUSH;
    mgr->flush(mgr->user);
}

static void ArchiveBeginModification(ArchiveMgr* mgr) {
    ASSERT(!mgr->m_dirty && mgr->writable);
    mgr->m_dirty = 1;
    if (mgr->m_writeState == STATE_READY) {
        ASSERT(!(mgr->header.flags & ArchiveFlagModificationInProgress));
        mgr->header.flags |= ArchiveFlagModificationInProgress;
        ArchiveWriteHeaderTail(mgr);
    }
}

static void ArchiveAfterChange(ArchiveMgr* mgr) {
    if (!mgr->m_dirty)
        ArchiveBeginModification(mgr);
    if (mgr->m_writeState == STATE_READY && mgr->autoCommit)
        ArchiveCommit(mgr);
}

// The writes of the commit in flight failed: keep the old MFT and everything it names.
static void ArchiveAbandonCommit(ArchiveMgr* mgr) {
    mgr->m_writeState = STATE_READY;
    mgr->m_dirty = 1;
    mgr->commitFailed = false;
    mgr->header.flags |= ArchiveFlagRepairRequested;
    ArchiveWriteHeaderTail(mgr);
}

// ---- repair ----

static uint32_t ArchiveStreamCrc(ArchiveMgr* mgr, const MftEntry& e, TArray<uint8_t>* buffer) {
    if (!e.size || e.offset > mgr->fileSize || e.size > mgr->fileSize - e.offset)
        return 0;
    if (buffer->Count() < REPAIR_CHUNK)
        buffer->SetCount(REPAIR_CHUNK);
    uint32_t crc = 0;
    for (uint32_t done = 0; done < e.size;) {
        uint32_t piece = std::min(e.size - done, REPAIR_CHUNK);
        ArchiveReadSync(mgr, e.offset + done, buffer->Ptr(), piece);
        crc = CrcCompute(crc, buffer->Ptr(), piece);
        done += piece;
    }
    return crc;
}

// Drops the file that entry `index` belongs to, with all its streams and ids. `owner` maps every
// chain member to its first entry, `previous` every entry to an entry whose nextStream names it;
// both were built before the scan began, so no search over the table is needed per entry.
static void ArchiveDropCorrupt(ArchiveMgr* mgr, uint32_t index, const TArray<uint32_t>& owner,
                               const TArray<uint32_t>& previous) {
    CArchiveEntries& entries = mgr->entries;
    uint32_t first = owner[index];
    if (first && entries.IsFirst(first)) {
        ArchiveEntryFreeChain(entries, mgr->space, first);
        ArchiveDirRemoveAll(mgr->dir, first);
        return;
    }
    // No file reaches this entry: free it alone, unlinking it from an orphan that points at it.
    uint32_t before = previous[index];
    if (before && entries.IsUsed(before) && entries[before].nextStream == index)
        entries[before].nextStream = entries[index].nextStream;
    entries.FreeSingle(mgr->space, index);
}

[[nodiscard]] static int ArchiveRepair(ArchiveMgr* mgr, bool tableGood, FArchiveProgress progress) {
    LogMsg(1, "Repairing corrupt archive");
    auto report = [&](uint32_t numerator, uint32_t denominator) {
        if (progress)
            progress(numerator, denominator);
    };
    uint64_t mb = (mgr->fileSize + REPAIR_CHUNK - 1) / REPAIR_CHUNK;
    uint32_t denomScanMft = tableGood ? 0 : uint32_t(mb);
    uint32_t denomScanFiles = std::max<uint32_t>(uint32_t(mb), 10);
    uint32_t denom = denomScanMft + denomScanFiles;
    uint32_t numer = 0;
    TArray<uint8_t> buffer;

    if (!tableGood) {
        buffer.SetCount(REPAIR_CHUNK);
        bool haveBest = false;
        uint64_t bestOffset = 0;
        uint32_t bestSize = 0;
        uint32_t bestGeneration = 0;
        uint64_t lastTried = ~uint64_t(0);
        uint32_t blockSize = mgr->header.blockSize;
        for (uint64_t chunk = 0; chunk < mgr->fileSize; chunk += REPAIR_CHUNK) {
            report(numer++, denom);
            uint32_t length = uint32_t(std::min<uint64_t>(REPAIR_CHUNK, mgr->fileSize - chunk));
            ArchiveReadSync(mgr, chunk, buffer.Ptr(), length);
            for (uint32_t pos = 0; pos < length && length - pos >= MFT_ENTRY_BYTES;
                 pos += blockSize) {
                MftEntry candidate;
                MftEntryDecode(buffer.Ptr() + pos, &candidate);
                uint64_t count = MftDescriptorEntryCount(candidate);
                if (MftDescriptorSignature(candidate) != SIGNATURE ||
                    MftDescriptorReserved(candidate) || count < MFT_MIN_ENTRIES)
                    continue;
                // The count comes from the file: its byte size may not fit 32 bits.
                uint64_t size = count * MFT_ENTRY_BYTES;
                if (size > 0xffffffffu)
                    continue;
                lastTried = chunk + pos;
                uint32_t generation;
                if (!ArchiveLoadMft(mgr, chunk + pos, size, &generation) ||
                    !ArchiveLoadDirForMft(mgr))
                    continue;
                if (!haveBest || (generation != bestGeneration &&
                                  ArchiveGenerationIsNewer(generation, bestGeneration))) {
                    haveBest = true;
                    bestOffset = chunk + pos;
                    bestSize = uint32_t(size);
                    bestGeneration = generation;
                }
            }
        }
        if (!haveBest || !bestGeneration)
            return 0;
        if (bestOffset != lastTried) {
            uint32_t generation;
            bool loaded =
                ArchiveLoadMft(mgr, bestOffset, bestSize, &generation) && ArchiveLoadDirForMft(mgr);
            ASSERT(loaded);
        }
        // A crash before the repair's own commit should find this table at once.
        mgr->header.mftOffset = bestOffset;
        mgr->header.mftSize = bestSize;
    }

    // Chains were checked by the MFT load: they end, and no entry belongs to two of them.
    CArchiveEntries& entries = mgr->entries;
    TArray<uint32_t> owner;
    TArray<uint32_t> previous;
    owner.SetCount(entries.Count());
    owner.Zero(0, entries.Count());
    previous.SetCount(entries.Count());
    previous.Zero(0, entries.Count());
    for (uint32_t j = INDEX_FIRST_FILE; j < entries.Count(); ++j) {
        if (!entries.IsUsed(j))
            continue;
        if (entries[j].nextStream)
            previous[entries[j].nextStream] = j;
        if (entries.IsFirst(j)) {
            for (uint32_t e = j; e; e = entries[e].nextStream)
                owner[e] = j;
        }
    }

    uint32_t fileTicks = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < mgr->entries.Count(); ++i) {
        if (!mgr->entries.IsUsed(i))
            continue;
        uint64_t count = mgr->entries.Count();
        if (uint64_t(fileTicks) * 65536 / denomScanFiles <= uint64_t(i) * 65536 / count) {
            report(numer++, denom);
            ++fileTicks;
        }
        const MftEntry& e = mgr->entries[i];
        if (ArchiveStreamCrc(mgr, e, &buffer) != e.crc)
            ArchiveDropCorrupt(mgr, i, owner, previous);
    }
    report(denom, denom);

    if (mgr->writable) {
        ArchiveBeginModification(mgr);
        ArchiveCommit(mgr);
    }
    return 1;
}

// ---- open and create ----

[[nodiscard]] static int ArchiveOpen(ArchiveMgr* mgr, FArchiveProgress progress) {
    if (mgr->fileSize < ARCHIVE_HEADER_BYTES)
        return 0;
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveReadSync(mgr, 0, bytes, sizeof(bytes));
    ArchiveHeaderDecode(bytes, &mgr->header);
    if (!ArchiveHeaderIsValid(mgr->header)) {
        mgr->header.blockSize = ARCHIVE_NEW_BLOCK_SIZE;
        return 0;
    }
    ArchiveHeader& header = mgr->header;
    bool needRepair = header.mftOffset > mgr->fileSize ||
                      header.mftSize > mgr->fileSize - header.mftOffset ||
                      (header.flags & ArchiveFlagRepairRequested);
    header.flags &= ~uint32_t(ArchiveFlagModificationInProgress | ArchiveFlagRepairRequested);

    bool good = false;
    uint32_t generation;
    if (header.mftSize && ArchiveLoadMft(mgr, header.mftOffset, header.mftSize, &generation))
        good = ArchiveLoadDirForMft(mgr);
    if (good && !needRepair)
        return 1;
    return ArchiveRepair(mgr, good, progress);
}

[[nodiscard]] static bool ArchiveCreateNew(ArchiveMgr* mgr) {
    if (!mgr->writable)
        return false;
    CArchiveEntries& entries = mgr->entries;
    entries.Reset(MFT_MIN_ENTRIES);
    MftDescriptorSet(&entries[INDEX_DESCRIPTOR], 0, MFT_MIN_ENTRIES);
    ArchiveEntryResetReserved(entries, INDEX_HEADER);
    ArchiveEntryResetReserved(entries, INDEX_MFT);
    ArchiveEntryResetReserved(entries, INDEX_DIRECTORY);
    bool reset =
        ArchiveSpaceReset(mgr->space, ARCHIVE_NEW_BLOCK_SIZE, entries.Ptr(), entries.Count(), 0);
    ASSERT(reset);

    ArchiveHeader& header = mgr->header;
    header = ArchiveHeader{};
    header.magic = ArchiveMagic();
    header.headerSize = ARCHIVE_HEADER_BYTES;
    header.blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    header.headerCrc = ArchiveHeaderCrc(header);
    header.flags = ArchiveFlagModificationInProgress;
    uint64_t offset =
        ArchiveSpaceAlloc(mgr->space, entries, INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    ASSERT(offset == 0);
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveHeaderEncode(header, bytes);
    mgr->writeSync(mgr->user, 0, bytes, sizeof(bytes));

    ArchiveDirClear(mgr->dir);
    ArchiveDirResize(mgr->dir);
    mgr->m_dirty = 1;
    ArchiveCommit(mgr);
    return true;
}

// ---- interface ----

int ArchiveCreate(uint64_t fileSize, bool writable, FArchiveFlush flush, FArchiveRead readAsync,
                  FArchiveRead readSync, FArchiveProgress progress, FArchiveBarrier barrier,
                  FArchiveWrite writeAsync, FArchiveWrite writeSync, void* user, ArchiveMgr** out) {
    ASSERT(readSync && readAsync && out);
    void* block = MEMALLOC(sizeof(ArchiveMgr), 0);
    ArchiveMgr* mgr = new (block) ArchiveMgr;
    *out = mgr;
    mgr->flush = flush;
    mgr->readAsync = readAsync;
    mgr->readSync = readSync;
    mgr->barrier = barrier;
    mgr->writeAsync = writeAsync;
    mgr->writeSync = writeSync;
    mgr->user = user;
    mgr->fileSize = fileSize;
    // A file that could only be opened for reading gets no write callbacks: refuse all changes.
    mgr->writable = writable && flush && barrier && writeAsync && writeSync;
    if (ArchiveOpen(mgr, progress) || ArchiveCreateNew(mgr))
        return 1;
    mgr->~ArchiveMgr();
    MemFree(block);
    *out = nullptr;
    return 0;
}

void ArchiveClose(ArchiveMgr* mgr, uint64_t* end) {
    ASSERT(mgr);
    *end = mgr->space.End();
    mgr->~ArchiveMgr();
    MemFree(mgr);
}

int ArchiveFindStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* entryIndex,
                      uint32_t* size, uint32_t* extraBytes) {
    *entryIndex = 0;
    *size = 0;
    *extraBytes = 0;
    uint32_t first = ArchiveDirLookup(mgr->dir, fileId);
    if (!first)
        return 0;
    uint32_t index = ArchiveEntryFindStream(mgr->entries, first, stream);
    if (!index)
        return 0;
    *entryIndex = index;
    *size = mgr->entries[index].size;
    *extraBytes = mgr->entries[index].extraBytes;
    return 1;
}

int ArchiveStreamExists(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* entryIndex) {
    uint32_t size;
    uint32_t extraBytes;
    return ArchiveFindStream(mgr, fileId, stream, entryIndex, &size, &extraBytes);
}

void ArchiveReadStream(ArchiveMgr* mgr, uint32_t entryIndex, void* buffer, uint32_t* crc) {
    ASSERT(entryIndex >= INDEX_FIRST_FILE && mgr->entries.IsUsed(entryIndex));
    const MftEntry& e = mgr->entries[entryIndex];
    *crc = e.crc;
    if (e.size)
        mgr->readAsync(mgr->user, e.offset, buffer, e.size);
}

bool ArchiveReadStreamVerified(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, void* buffer,
                               uint32_t capacity, uint32_t* stored, uint32_t* extraBytes) {
    *stored = 0;
    *extraBytes = 0;
    uint32_t index;
    uint32_t size;
    uint32_t extra;
    if (!ArchiveFindStream(mgr, fileId, stream, &index, &size, &extra))
        return false;
    ASSERT(size <= capacity);
    const MftEntry& e = mgr->entries[index];
    ArchiveReadSync(mgr, e.offset, buffer, size);
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    bool compressed;
    uint32_t uncompressed;
    if ((size ? CrcCompute(0, data, size) : 0) != e.crc ||
        !ArchiveTrailerParse(data + size - extra, extra, &compressed, &uncompressed)) {
        ArchiveReportCorrupt(mgr, fileId, stream);
        return false;
    }
    *stored = size;
    *extraBytes = extra;
    return true;
}

static std::atomic<FExeArchiveCorrupt> s_corruptProc{nullptr};

void ExeArchiveSetCorruptProc(FExeArchiveCorrupt proc) {
    s_corruptProc.store(proc);
}

void ArchiveReportCorrupt(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream) {
    LogMsg(2, "File 0x%x stream 0x%x is corrupt", fileId, uint32_t(stream));
    if (mgr->writable)
        ArchiveRequestRepair(mgr);
    if (FExeArchiveCorrupt proc = s_corruptProc.load(); proc && stream == 0)
        proc(fileId);
}

bool ArchiveWriteStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* entryIndex,
                        const void* data, uint32_t size, uint32_t extraBytes) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(extraBytes <= size && extraBytes <= 0xffff);
    ASSERT(data || !size);
    *entryIndex = 0;
    if (!mgr->writable)
        return false;
    if (!mgr->m_dirty)
        ArchiveBeginModification(mgr);
    CArchiveEntries& entries = mgr->entries;
    uint32_t first = ArchiveDirLookup(mgr->dir, fileId);
    if (!first) {
        first = ArchiveEntryAlloc(entries, 0, stream);
        ArchiveDirAdd(mgr->dir, fileId, first);
    }
    uint32_t index = ArchiveEntryFindStream(entries, first, stream);
    if (!index)
        index = ArchiveEntryAlloc(entries, first, stream);
    uint32_t crc = size ? CrcCompute(0, data, size) : 0;
    uint64_t offset =
        ArchiveSpaceAlloc(mgr->space, entries, index, size, uint16_t(extraBytes), crc);
    if (size)
        mgr->writeAsync(mgr->user, offset, data, size);
    ArchiveAfterChange(mgr);
    *entryIndex = index;
    return true;
}

int ArchiveDeleteFile(ArchiveMgr* mgr, uint32_t fileId) {
    ASSERT(fileId != FILE_ID_UNUSED);
    if (!mgr->writable)
        return 0;
    uint32_t deleteIndex;
    if (!ArchiveDirRemove(mgr->dir, fileId, &deleteIndex))
        return 0;
    if (deleteIndex)
        ArchiveEntryFreeChain(mgr->entries, mgr->space, deleteIndex);
    ArchiveAfterChange(mgr);
    return 1;
}

int ArchiveLinkFile(ArchiveMgr* mgr, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(linkFileId != FILE_ID_UNUSED && existingFileId != FILE_ID_UNUSED);
    uint32_t first = ArchiveDirLookup(mgr->dir, existingFileId);
    if (!first)
        return 0;
    if (linkFileId == existingFileId)
        return 1;
    if (!mgr->writable)
        return 0;
    uint32_t deleteIndex;
    if (ArchiveDirRemove(mgr->dir, linkFileId, &deleteIndex) && deleteIndex)
        ArchiveEntryFreeChain(mgr->entries, mgr->space, deleteIndex);
    ArchiveDirAdd(mgr->dir, linkFileId, first);
    ArchiveAfterChange(mgr);
    return 1;
}

int ArchiveGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    *lowest = 0;
    *highest = 0;
    uint32_t first = ArchiveDirLookup(mgr->dir, fileId);
    if (!first)
        return 0;
    return mgr->dir.GetIdRange(first, lowest, highest) ? 1 : 0;
}

void ArchiveSetAutoCommit(ArchiveMgr* mgr, bool on) {
    mgr->autoCommit = on ? 1 : 0;
    if (mgr->m_dirty && mgr->m_writeState == STATE_READY)
        ArchiveCommit(mgr);
}

void ArchiveListFiles(ArchiveMgr* mgr, TArray<ArchiveFileRecord>* files) {
    TArray<CArchiveDir::Triple> triples;
    mgr->dir.ListTriples(&triples);
    for (const CArchiveDir::Triple& t : triples) {
        for (uint32_t index = t.mftIndex; index; index = mgr->entries[index].nextStream) {
            const MftEntry& e = mgr->entries[index];
            ArchiveFileRecord record{};
            record.offset = e.offset;
            record.bytes = e.size + e.extraBytes;
            record.stream = e.stream;
            record.lowId = t.lowId;
            record.highId = t.highId;
            files->Add(record);
        }
    }
}

void ArchiveRequestRepair(ArchiveMgr* mgr) {
    mgr->header.flags |= ArchiveFlagRepairRequested;
    if (mgr->m_writeState == STATE_READY && mgr->writable)
        ArchiveWriteHeaderTail(mgr);
}

void ArchiveOnNotify(ArchiveMgr* mgr, uint32_t code, uint32_t ioError) {
    if (mgr->m_writeState == STATE_FIRST_FLUSH && code == ARCHIVE_NOTIFY_FLUSH) {
        if (ioError) {
            ArchiveAbandonCommit(mgr);
            return;
        }
        mgr->header.mftOffset = mgr->commitMftOffset;
        mgr->header.mftSize = mgr->commitMftSize;
        ArchiveWriteHeaderTail(mgr);
        mgr->m_writeState = STATE_SECOND_FLUSH;
        mgr->flush(mgr->user);
        mgr->barrier(mgr->user);
    } else if (mgr->m_writeState == STATE_SECOND_FLUSH && code == ARCHIVE_NOTIFY_FLUSH) {
        if (ioError)
            mgr->commitFailed = true;
    } else if (mgr->m_writeState == STATE_SECOND_FLUSH && code == ARCHIVE_NOTIFY_BARRIER) {
        if (ioError || mgr->commitFailed) {
            // The header may name either MFT now; both stay intact until a commit succeeds.
            ArchiveAbandonCommit(mgr);
            return;
        }
        ArchiveSpaceRelease(mgr->space);
        mgr->m_writeState = STATE_READY;
        if (mgr->m_dirty) {
            if (mgr->autoCommit)
                ArchiveCommit(mgr);
        } else if (mgr->header.flags & ArchiveFlagModificationInProgress) {
            mgr->header.flags &= ~uint32_t(ArchiveFlagModificationInProgress);
            ArchiveWriteHeaderTail(mgr);
        }
    }
}

bool ArchiveIsWritable(const ArchiveMgr* mgr) {
    return mgr->writable;
}

bool ArchiveIsIdle(const ArchiveMgr* mgr) {
    return mgr->m_writeState == STATE_READY && !mgr->m_dirty;
}

uint32_t ArchiveGetBlockSize(const ArchiveMgr* mgr) {
    return mgr->header.blockSize;
}
