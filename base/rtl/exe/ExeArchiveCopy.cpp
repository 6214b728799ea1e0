// Copies streams between two open archives. Stored bytes go over verbatim (compressed streams
// stay compressed), the source is read front to back, the destination commits once at the end.
// 1. A file's streams land under its temporary id (highId | FILE_ID_RESERVED_BIT); the real ids
//    move to it only after its last stream (the one with the highest source offset) is in.
// 2. The relink replaces the destination's whole file, so a file is copied with all its streams
//    or not at all: a file the destination already holds in a newer version is left alone, and a
//    file it holds partly is copied whole.
// 3. Old ids are deleted only once the temporary id holds every stream: a stream that fails its
//    check in the source never costs the destination its older good version.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/exe/ExeFileInt.h"

enum : uint8_t {
    COPY_MARK_COPY = 1,
    COPY_MARK_RELINK = 2,
};

constexpr uint32_t COPY_THROTTLE_BYTES = 0x4000000;   // 64 MiB in flight at most

static bool CopyLessByIdStream(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    if (a.lowId != b.lowId)
        return a.lowId < b.lowId;
    return a.stream < b.stream;
}

static bool CopyLessByOffset(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return CopyLessByIdStream(a, b);
}

// True when the stream was stored into the destination.
static bool ExeArchiveCopyStream(ExeArchive* src, ExeArchive* dst, uint32_t srcFileId,
                                 uint32_t dstFileId, uint8_t stream) {
    ASSERT(src);
    ASSERT(dst);
    ASSERT(srcFileId);
    ASSERT(dstFileId);
    CExeLockHold hold;
    ExeThrottleWait();
    if (!ExeArchiveStreamOpenRead(src, srcFileId, stream))
        return false;
    ExeArchiveStream* file = src->FindStream(srcFileId, stream);
    ASSERT(file);
    ExeBuffer* buffer = ExeArchiveStreamLockBuffer(file);
    bool stored = false;
    if (!buffer->corrupt && buffer->m_totalBytes && buffer->extraBytes <= buffer->m_totalBytes)
        stored = ExeArchiveStreamStore(dst, dstFileId, stream, buffer->Data(), buffer->m_totalBytes,
                                       buffer->extraBytes);
    else if (!buffer->m_totalBytes && !buffer->corrupt)
        stored = ExeArchiveStreamStore(dst, dstFileId, stream, buffer->Data(), 0, 0);
    else
        LogMsg(2, "File 0x%x stream 0x%x not copied: it is corrupt", srcFileId, stream);
    ExeBufferUnlock(buffer);
    ExeArchiveStreamCloseLocked(src, srcFileId, stream);
    return stored;
}

// Marks the work list (sorted by lowId, stream) against the destination's list; returns the
// bytes to copy.
static uint64_t ExeArchiveCopyPlan(TArray<ArchiveFileRecord>* work,
                                   const TArray<ArchiveFileRecord>& dstFiles) {
    uint32_t d = 0;
    uint64_t total = 0;
    uint32_t count = work->Count();
    for (uint32_t first = 0; first < count;) {
        // One file: the records sharing a highId (contiguous once sorted by lowId).
        uint32_t term = first + 1;
        while (term < count && (*work)[term].highId == (*work)[first].highId &&
               (*work)[term].lowId == (*work)[first].lowId)
            ++term;
        bool newer = false;     // the destination holds a newer version of this file
        bool missing = false;   // the destination lacks one of its streams
        for (uint32_t i = first; i < term; ++i) {
            ArchiveFileRecord& r = (*work)[i];
            while (d < dstFiles.Count() && CopyLessByIdStream(dstFiles[d], r))
                ++d;
            if (d < dstFiles.Count() && !CopyLessByIdStream(r, dstFiles[d])) {
                if (r.highId < dstFiles[d].highId)
                    newer = true;
                ++d;
            } else {
                missing = true;
            }
        }
        uint32_t last = first;
        for (uint32_t i = first; i < term; ++i) {
            ArchiveFileRecord& r = (*work)[i];
            r.mark = (missing && !newer) ? COPY_MARK_COPY : 0;
            if (r.mark)
                total += r.bytes;
            if (r.offset > (*work)[last].offset)
                last = i;
        }
        if (missing && !newer)
            (*work)[last].mark |= COPY_MARK_RELINK;
        first = term;
    }
    return total;
}

// Gives the destination's file its real ids from the temporary one.
static void ExeArchiveCopyRelink(ExeArchive* dst, uint32_t lowId, uint32_t highId, bool complete) {
    uint32_t tempId = highId | FILE_ID_RESERVED_BIT;
    uint32_t lowest, highest;
    if (!complete || !ExeArchiveGetIdRange(dst, tempId, &lowest, &highest)) {
        LogMsg(2, "File 0x%x not copied: the destination keeps its version", highId);
        (void)ExeArchiveDeleteFile(dst, tempId);   // the streams that did arrive
        return;
    }
    while (ExeArchiveGetIdRange(dst, lowId, &lowest, &highest)) {
        (void)ExeArchiveDeleteFile(dst, highest);
        // A temporary id left by an earlier, interrupted copy of the old version.
        uint32_t staleId = highest | FILE_ID_RESERVED_BIT;
        if (staleId != tempId)
            (void)ExeArchiveDeleteFile(dst, staleId);
        if (lowest == highest)
            break;
    }
    (void)ExeArchiveLinkFile(dst, highId, tempId);
    (void)ExeArchiveLinkFile(dst, lowId, tempId);
    (void)ExeArchiveDeleteFile(dst, tempId);
}

void ExeArchiveCopyFiles(ExeArchive* src, ExeArchive* dst, TArray<ArchiveFileRecord>* srcFiles,
                         FExeCopyProgress progress, void* progressObject, uint32_t* canceled) {
    if (!srcFiles || !srcFiles->Count())
        ErrAssertFailed("srcFiles->Count()", __FILE__, __LINE__);
    if (!src)
        ErrAssertFailed("src", __FILE__, __LINE__);
    if (!dst)
        ErrAssertFailed("dst", __FILE__, __LINE__);
    if (!progress)
        ErrAssertFailed("progress", __FILE__, __LINE__);
    if (!canceled)
        ErrAssertFailed("canceled", __FILE__, __LINE__);

    TArray<ArchiveFileRecord> dstFiles(10);
    ExeArchiveListFiles(dst, &dstFiles);
    std::sort(srcFiles->begin(), srcFiles->end(), CopyLessByIdStream);
    std::sort(dstFiles.begin(), dstFiles.end(), CopyLessByIdStream);
    uint64_t total = ExeArchiveCopyPlan(srcFiles, dstFiles);
    std::sort(srcFiles->begin(), srcFiles->end(), CopyLessByOffset);

    *canceled = 0;
    ExeArchiveSetAutoCommit(dst, false);
    ExeThrottleSet(COPY_THROTTLE_BYTES);
    // highIds of files with a stream that could not be copied (rare: a linear list will do).
    TArray<uint32_t> failed;
    uint64_t copied = 0;
    uint64_t offset = 0;
    for (const ArchiveFileRecord& cur : *srcFiles) {
        if (offset > cur.offset)
            ErrAssertFailed("offset <= cur->offset", __FILE__, __LINE__);
        offset = cur.offset;
        if (!(cur.mark & COPY_MARK_COPY))
            continue;
        if (!ExeArchiveCopyStream(src, dst, cur.highId, cur.highId | FILE_ID_RESERVED_BIT,
                                  cur.stream))
            failed.Add(cur.highId);
        copied += cur.bytes;
        if (!progress(progressObject, copied, total)) {
            *canceled = 1;
            break;
        }
        if (cur.mark & COPY_MARK_RELINK) {
            bool complete = std::find(failed.begin(), failed.end(), cur.highId) == failed.end();
            ExeArchiveCopyRelink(dst, cur.lowId, cur.highId, complete);
        }
    }
    ExeThrottleSet(0);
    ExeArchiveSetAutoCommit(dst, true);
}
