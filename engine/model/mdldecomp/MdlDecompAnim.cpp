// Animation files combined into a model's skeleton: the files chunk 3005 lists (and the files
// they list) are opened in their expanded form, checked against the model, and their sequences
// and sequence events merged into the model's expanded skeleton; their names become chunk 4008.
// Every list comes from a server, so a name that repeats one already in the lineage (a cycle) or
// that would take a 256th skeleton index is left out like any file that does not fit.
#include <algorithm>
#include <cstring>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"

namespace {

// Gathers the sequences of a tree of animation files into one sorted table.
// IMdlDecompCombineAnimFiles walks a file's list chunk, has AnimLoadPartialSkeleton open and
// measure each named file, and appends those that fit to a shared list before following their own
// lists. IMdlDecompMergeSkeletons then picks one sequence per id across that list and rebuilds the
// event ranges. Entries point straight into locked chunks, so the files must stay open until the
// merge is over and only then go through IMdlDecompReleaseSkeletonRef.
constexpr uint32_t PATH_CHARS = 260;
// The parts of the record used here: byte 0 is a skeleton index, bytes 1 to 4 the sequence id,
// bytes 13 and 14 the first event and the one past the last.
constexpr uint32_t ANIM_SEQUENCE_BYTES = 23;
constexpr uint32_t MAX_SEQUENCES = 65535;
constexpr uint32_t MAX_SEQUENCE_EVENTS = 255;   // merged event ranges are bytes

// `format` must hold exactly one %S, which receives the display form of the name.
void AnimLogName(const char* format, const char16_t* name) {
    FileDisplayName display;
    FileDisplayNameInit(&display, name);
    LogMsg(2, format, display.text);
}

// `name` joined to the folder of `base`; false when it does not fit.
bool AnimJoin(const char16_t* base, const char16_t* name, std::u16string* full) {
    // `path` has one unit more than PATH_CHARS, so a joined path of 260 units still fits with its
    // terminator and is then rejected by the length check. The longest accepted path has 259.
    char16_t drive[PATH_CHARS], dir[PATH_CHARS], path[PATH_CHARS + 1];
    OsPathSplit(base, drive, dir, nullptr, nullptr);
    std::u16string folder = std::u16string(dir) + name;
    OsPathMake(path, PATH_CHARS + 1, drive, nullptr, folder.c_str(), nullptr);
    if (StrLen(path) >= PATH_CHARS)
        return false;
    *full = path;
    return true;
}

// Opens stream `stream` of an archive name or the (joined) path, locks it and opens it as a chunk
// file; on failure nothing stays open.
bool AnimOpen(const char16_t* name, const char16_t* base, uint8_t stream, HFile* file, HRiff* riff,
              void** data) {
    *file = nullptr;
    *riff = nullptr;
    *data = nullptr;
    // A nonzero id means an archive name, for which `base` is not used. For a path the `stream`
    // argument plays no part: the same loose file is opened whichever stream is asked for.
    uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId) {
        if (FileIdExists(nullptr, fileId, stream))
            *file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!*file) {
            LogMsg(2, "MdlBloat: unable to find anim file 0x%x", fileId);
            return false;
        }
    } else {
        std::u16string full = name;
        // A join that does not fit clears the path, so it ends in the same log line and failure as
        // a file that is not there.
        if (OsPathIsRelative(name) && !AnimJoin(base, name, &full))
            full.clear();
        if (!full.empty())
            *file = FileOpen(full.c_str(), FILE_OPEN_READ, nullptr);
        if (!*file) {
            LogMsg(2, "MdlBloat: unable to find anim file %S", name);
            return false;
        }
    }
    uint32_t bytes = 0;
    *data = FileLock(*file, &bytes);
    // A size of 0 is taken as a failed lock, so an empty file is refused here as well.
    if (!bytes) {
        LogMsg(2, "MdlBloat: unable to lock file %x", fileId);
    } else {
        *riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, *data);
        if (*riff)
            return true;
        LogMsg(2, "failed to create riff");
    }
    FileUnlock(*file, *data);
    HandleRelease(*file);
    *file = nullptr;
    *data = nullptr;
    return false;
}

// On failure `ref` may still hold the open file, the chunk file and the lock. The caller must pass
// it to IMdlDecompReleaseSkeletonRef either way.
int AnimLoadPartialSkeleton(const char16_t* fullName, const char16_t* listingName,
                            MdlSkeletonRef* ref) {
    if (!AnimOpen(fullName, listingName, MDL_STREAM_EXPANDED, &ref->file, &ref->riff, &ref->data))
        return 0;
    uint32_t bytes = 0;
    const auto* chunk =
        static_cast<const uint8_t*>(RiffChunkLock(ref->riff, MDL_CHUNK_SKELETON, &bytes));
    if (!chunk)
        return 0;
    // Set before parsing, so that a chunk that fails to parse is unlocked by the release.
    ref->chunkLocked = true;
    return IMdlDecompParsePartialSkeleton(chunk, chunk + bytes, ref);
}

// The merge list's entry: one sequence of one file of the lineage.
struct MdlSeqInfo {
    // Borrowed from the skeleton list, which must not grow or shrink while merge entries exist.
    const MdlSkeletonRef* skel;
    uint32_t sequence;
    const uint8_t* record;   // the file's 23-byte sequence
    // Dropped entries stay in the vector, so each entry can be compared with its direct neighbour:
    // with ids 5, 5, 5 the second and third are both dropped.
    bool dropped;
};

// Collects the sequences of all files, sorts them by id and marks repeats. If file 0 has ids 7 and
// 9 and file 1 has 7 and 8, the order is 7 (file 0), 7 (file 1, dropped), 8, 9, and the result is
// 3.
uint32_t IMdlDecompMergeSequences(const MdlSkeletonList& list, std::vector<MdlSeqInfo>* merge) {
    for (const MdlSkeletonRef& ref : list) {
        for (uint32_t i = 0; i < ref.sequenceCount; ++i) {
            // Byte 0 is where the merge below writes the skeleton index. A nonzero value marks a
            // sequence that the file itself took from another one, so only the file's own
            // sequences are collected.
            const uint8_t* record = ref.sequences + uint64_t(i) * ANIM_SEQUENCE_BYTES;
            // A sequence of id 0 is no sequence: the loader could not tell it from none.
            if (record[0] != 0 || !BytesGetLe32(record + 1))
                continue;
            merge->push_back({&ref, BytesGetLe32(record + 1), record, false});
        }
    }
    // The sort must be stable: among equal ids the list order survives, so the file that joined
    // the lineage first wins.
    std::stable_sort(merge->begin(), merge->end(), [](const MdlSeqInfo& a, const MdlSeqInfo& b) {
        return a.sequence < b.sequence;
    });
    uint32_t kept = 0;
    for (size_t i = 0; i < merge->size(); ++i) {
        MdlSeqInfo& info = (*merge)[i];
        info.dropped = i > 0 && (*merge)[i - 1].sequence == info.sequence;
        kept += info.dropped ? 0 : 1;
    }
    // Entries are in id order here, so the cap keeps the lowest 65535 ids and drops the highest.
    if (kept > MAX_SEQUENCES) {
        LogMsg(2, "skeleton exceeds maximum sequences after combination");
        uint32_t seen = 0;
        for (MdlSeqInfo& info : *merge) {
            if (!info.dropped && ++seen > MAX_SEQUENCES)
                info.dropped = true;
        }
        kept = MAX_SEQUENCES;
    }
    return kept;
}

}   // namespace

// Steps over every part of the skeleton in file order. Only the header, the sequence events and
// the sequences are kept in `ref`, as pointers into `data`; the other parts are measured because
// the position of the next one depends on their counts. A failure can leave `ref` partly filled.
int IMdlDecompParsePartialSkeleton(const uint8_t* data, const uint8_t* end, MdlSkeletonRef* ref) {
    CMdlDecompReader reader(data, end);
    const uint8_t* h = nullptr;
    const uint8_t* part = nullptr;
    if (!reader.Take(MDL_SKELETON_HEADER_BYTES, &h))
        return 0;
    ref->header = h;
    // Counts are widened before multiplying. In 32 bits a count of 0x10000000 times 16 would wrap
    // to 0 and pass as an empty part.
    if (!reader.Take(uint64_t(BytesGetLe32(h + 20)) * 16, &part) ||
        !reader.Take(uint64_t(BytesGetLe32(h + 52)) * 24, &part))
        return 0;
    uint32_t nodes = BytesGetLe32(h + 44);
    // Each node needs at least its 6 bytes of counts, so an impossible node count is refused
    // before the loop: with 60 bytes left, 11 nodes fail at once.
    if (!reader.Take(uint64_t(nodes) * 16, &part) || reader.Left() / 6 < nodes)
        return 0;
    for (uint32_t i = 0; i < nodes; ++i) {
        const uint8_t* counts = nullptr;
        // Three 16-bit counts size the node's data. Counts of 2, 1 and 3 give (2 + 3) * 16 + 1 *
        // 20 = 100 bytes.
        if (!reader.Take(6, &counts) ||
            !reader.Take((uint64_t(BytesGetLe16(counts)) + BytesGetLe16(counts + 4)) * 16 +
                             uint64_t(BytesGetLe16(counts + 2)) * 20,
                         &part))
            return 0;
    }
    uint32_t visTracks = BytesGetLe32(h + 56);
    if (reader.Left() / 12 < visTracks)
        return 0;
    for (uint32_t i = 0; i < visTracks; ++i) {
        const uint8_t* track = nullptr;
        if (!reader.Take(12, &track))
            return 0;
        if (BytesGetLe32(track + 4) > 65535) {
            LogMsg(2, "PartialSkeleton decomp error");
            return 0;
        }
        if (!reader.Take(uint64_t(BytesGetLe32(track + 4)) * 4, &part))
            return 0;
    }
    // An event takes 5 bytes, but not side by side: all 4-byte values come first, then one byte
    // per event. For 10 events the single bytes begin at offset 40, which the merge relies on.
    ref->seqEventCount = BytesGetLe16(h + 60);
    ref->sequenceCount = BytesGetLe32(h + 24);
    if (!reader.Take(uint64_t(ref->seqEventCount) * 5, &ref->seqEvents) ||
        !reader.Take(uint64_t(ref->sequenceCount) * ANIM_SEQUENCE_BYTES, &ref->sequences) ||
        !reader.Entries(BytesGetLe16(h + 82), 16, 12, 4))
        return 0;
    if ((BytesGetLe32(h + 64) || BytesGetLe32(h + 68)) &&
        !reader.Take(uint64_t(BytesGetLe32(h + 64)) * 22 + uint64_t(BytesGetLe32(h + 68)) * 12,
                     &part))
        return 0;
    uint32_t texAnims = BytesGetLe32(h + 72);
    if (!reader.Take(uint64_t(texAnims) * 20, &part) || reader.Left() / 4 < texAnims)
        return 0;
    for (uint32_t i = 0; i < texAnims; ++i) {
        const uint8_t* counts = nullptr;
        if (!reader.Take(4, &counts) ||
            !reader.Take((uint64_t(BytesGetLe16(counts)) + BytesGetLe16(counts + 2)) * 16, &part))
            return 0;
    }
    if (!reader.Entries(BytesGetLe16(h + 80), 8, 4, 8) || !reader.Entries(h[84], 8, 4, 8) ||
        !reader.Entries(h[85], 8, 4, 8) || !reader.Entries(h[86], 8, 4, 5) ||
        !reader.Entries(h[87], 8, 4, 20) ||
        !reader.Take(uint64_t(BytesGetLe16(h + 62)) * 12, &part))
        return 0;
    // Bytes left over fail the file as surely as missing ones, since they mean the counts do not
    // describe the data.
    return reader.AtEnd();
}

// Also called on a ref that was never opened, so it relies on a default ref holding no handles.
// The chunk file reads the locked file bytes without a copy and is therefore released before the
// file is unlocked.
void IMdlDecompReleaseSkeletonRef(MdlSkeletonRef* ref) {
    if (ref->riff) {
        if (ref->chunkLocked)
            RiffChunkUnlock(ref->riff, MDL_CHUNK_SKELETON);
        HandleRelease(ref->riff);
    }
    if (ref->file) {
        FileUnlock(ref->file, ref->data);
        HandleRelease(ref->file);
    }
    *ref = MdlSkeletonRef{};
}

// Depth first: if the model lists B and C, and B lists D, the lineage grows as B, D, C. `names`
// and `count` grow in step with `list`, so the names keep the order of the skeleton indices. The
// result is 1 in every case; a file that does not fit is logged and skipped.
int IMdlDecompCombineAnimFiles(const char16_t* listingName, const char16_t* topName, HRiff riff,
                               uint32_t modelSignature, uint32_t visSignature, uint32_t animCount,
                               MdlSkeletonList* list, uint32_t* count, TArray<uint8_t>* names) {
    uint32_t bytes = 0;
    const auto* chunk =
        static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_PACKED_ANIM_FILES, &bytes));
    if (!chunk)
        return 1;
    // The chunk holds version 1, the number of names, then zero-terminated 16-bit strings. A short
    // chunk, another version or a count of 0 is treated like an absent list.
    uint32_t listed = bytes >= 8 ? BytesGetLe32(chunk + 4) : 0;
    if (bytes < 8 || BytesGetLe32(chunk) != 1 || !listed) {
        RiffChunkUnlock(riff, MDL_CHUNK_PACKED_ANIM_FILES);
        return 1;
    }
    const uint8_t* cursor = chunk + 8;
    const uint8_t* end = chunk + bytes;
    for (uint32_t n = 0; n < listed; ++n) {
        std::u16string name;
        bool terminated = false;
        // The loop stops short of a half unit at the end of the chunk. Every name uses at least
        // its terminator, so the chunk's size, not `listed`, bounds the work.
        for (; end - cursor >= 2; cursor += 2) {
            char16_t unit = char16_t(BytesGetLe16(cursor));
            if (!unit) {
                terminated = true;
                cursor += 2;
                break;
            }
            name += unit;
        }
        // A name cut off by the end of the chunk ends the list; files taken before it stay in the
        // lineage.
        if (!terminated)
            break;

        // An archive name is used as it is; a path is relative to the folder of a loose file
        // that lists it (an archive file has no folder).
        bool archived = ExtractArchiveFileId(name.c_str(), nullptr) != 0;
        std::u16string full = name;
        // The last condition also fills `full` with the joined path, so it must stay behind the
        // tests that decide whether joining makes sense.
        bool usable = archived || (!name.empty() && OsPathIsRelative(name.c_str()) &&
                                   !ExtractArchiveFileId(listingName, nullptr) &&
                                   !OsPathIsRelative(listingName) &&
                                   AnimJoin(listingName, name.c_str(), &full));
        // Compared by full name and without regard to case, so two relative spellings that join to
        // the same path count as one file.
        for (const MdlSkeletonRef& ref : *list)
            usable = usable && StrCmpI(ref.fullName.c_str(), full.c_str()) != 0;
        // This also bounds the recursion, because each deeper call follows a file that was just
        // added to the list.
        usable = usable && list->size() < MDL_SKELETON_MAX_FILES;

        MdlSkeletonRef ref;
        std::u16string lineageName = name;
        if (usable) {
            // Loading comes first because the comparisons below read `ref.header`, which is set
            // only by the parser.
            if (!AnimLoadPartialSkeleton(full.c_str(), listingName, &ref)) {
                LogMsg(2, "MdlBloat: Parse error");
                usable = false;
            } else if (BytesGetLe32(ref.header + 12) != modelSignature) {
                LogMsg(2, "MdlBloat: Model signatures differ");
                usable = false;
            } else if (BytesGetLe32(ref.header + 44) != animCount) {
                LogMsg(2, "MdlBloat: Animation counts differ");
                usable = false;
            } else if (BytesGetLe32(ref.header + 16) != visSignature) {
                LogMsg(2, "MdlBloat: Vis signatures differ");
                usable = false;
            }
        }
        // The stored name is relative to the topmost file, not to the one that lists it, since
        // nested files may lie in other folders. An archive name is stored unchanged.
        if (usable && !archived) {
            char16_t relative[PATH_CHARS];
            usable = OsPathMakeRelative(relative, 0, topName, 0, full.c_str(), PATH_CHARS) != 0;
            lineageName = relative;
        }
        if (!usable) {
            AnimLogName("failed to combine skeleton %S", full.c_str());
            IMdlDecompReleaseSkeletonRef(&ref);
            continue;
        }
        ref.name = name;
        ref.fullName = full;
        // The index equals the file's position in the list; the merge writes it into byte 0 of
        // each sequence it takes from this file.
        ref.index = uint32_t(list->size());
        ++*count;
        for (char16_t unit : lineageName) {
            uint8_t pair[2];
            BytesPutLe16(pair, unit);
            names->Append(pair, 2);
        }
        const uint8_t terminator[2] = {0, 0};
        names->Append(terminator, 2);
        // Added before its own list is followed, so a nested file that names this one again is
        // recognised as a repeat, and nested files get higher indices.
        list->push_back(std::move(ref));

        HFile file = nullptr;
        HRiff nested = nullptr;
        void* data = nullptr;
        // The list is read from the compressed stream, whereas the sequences came from the
        // expanded one. A file that cannot be opened this way keeps its place and simply adds no
        // nested files.
        if (AnimOpen(name.c_str(), listingName, MDL_STREAM_COMPRESSED, &file, &nested, &data)) {
            (void)IMdlDecompCombineAnimFiles(full.c_str(), topName, nested, modelSignature,
                                             visSignature, animCount, list, count, names);
            HandleRelease(nested);
            FileUnlock(file, data);
            HandleRelease(file);
        }
    }
    RiffChunkUnlock(riff, MDL_CHUNK_PACKED_ANIM_FILES);
    return 1;
}

// Appends the merged records to `sequences` in id order, and to `events` all 4-byte values
// followed by all single bytes, the layout the parser reads. With no sequence left it returns 0,
// appends nothing and does not set `*eventCount`.
int IMdlDecompMergeSkeletons(const MdlSkeletonList& list, TArray<uint8_t>* events,
                             uint32_t* eventCount, TArray<uint8_t>* sequences,
                             uint32_t* sequenceCount) {
    std::vector<MdlSeqInfo> merge;
    *sequenceCount = IMdlDecompMergeSequences(list, &merge);
    if (!*sequenceCount)
        return 0;
    // Event ranges are bytes: once the merged events would pass 255, the sequences that follow
    // get empty ranges rather than ranges that wrap onto other sequences' events.
    std::vector<uint8_t> values;
    uint32_t total = 0;
    bool full = false;
    for (const MdlSeqInfo& info : merge) {
        if (info.dropped)
            continue;
        ASSERT_TEXT(info.skel->index < MDL_SKELETON_MAX_FILES, "seqInfo[i].skel->skelIndex < 256");
        uint32_t first = info.record[13], last = info.record[14];
        // A range that is reversed or runs past the file's own events counts as empty. First 3 and
        // last 7 take events 3 to 6, four in all.
        uint32_t taken = first <= last && last <= info.skel->seqEventCount ? last - first : 0;
        // With 250 events merged, a sequence with 10 more would reach 260, so it gets the empty
        // range 250 to 250. `full` then stays set, and later sequences get empty ranges even if
        // theirs would have fitted.
        if (total + taken > MAX_SEQUENCE_EVENTS) {
            if (!full)
                LogMsg(2, "MdlBloat: skeleton exceeds maximum sequence events after combination");
            full = true;
        }
        if (full)
            taken = 0;
        uint8_t record[ANIM_SEQUENCE_BYTES];
        // The record is edited in a copy, because the original lies in a locked file chunk. Only
        // the index and the two range bytes change.
        memcpy(record, info.record, ANIM_SEQUENCE_BYTES);
        record[0] = uint8_t(info.skel->index);
        record[13] = uint8_t(total);
        record[14] = uint8_t(total + taken);
        sequences->Append(record, ANIM_SEQUENCE_BYTES);
        for (uint32_t i = first; i < first + taken; ++i) {
            events->Append(info.skel->seqEvents + i * 4, 4);
            // The single bytes are held back until all 4-byte values are written, because their
            // place in the output depends on the final event count.
            values.push_back(info.skel->seqEvents[info.skel->seqEventCount * 4 + i]);
        }
        total += taken;
    }
    ASSERT_TEXT(events->Count() / 4 == values.size(), "count == newTimes.Count()");
    events->Append(values.data(), uint32_t(values.size()));
    *eventCount = total;
    return 1;
}
