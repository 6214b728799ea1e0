// Archive images: the input is the file. It is opened read-only and writable (which repairs
// or remakes it), every stream is listed and read back through its checks, a repair is asked
// for, and the result is opened again and must read without a repair of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/Assert.h"
#include "fuzz/FuzzArcDisk.h"
#include "fuzz/FuzzUtil.h"

static void FuzzReadAll(ArchiveMgr* mgr, uint64_t fileBytes) {
    TArray<ArchiveFileRecord> files;
    ArchiveListFiles(mgr, &files);
    for (const ArchiveFileRecord& file : files) {
        uint32_t entry = 0, size = 0, extra = 0;
        if (!ArchiveFindStream(mgr, file.lowId, file.stream, &entry, &size, &extra))
            continue;
        ASSERT(size <= fileBytes);   // a listed stream lies inside the file
        std::vector<uint8_t> buffer(size_t(size) + 1);
        uint32_t stored = 0;
        (void)ArchiveReadStreamVerified(mgr, file.lowId, file.stream, buffer.data(),
                                        uint32_t(buffer.size()), &stored, &extra);
        uint32_t lowest = 0, highest = 0;
        (void)ArchiveGetIdRange(mgr, file.highId, &lowest, &highest);
    }
}

// Opens writable (a repair or a new archive as needed), reads everything and closes. True with
// the image left behind when it opened.
static bool FuzzOpenWritable(std::vector<uint8_t> image, std::vector<uint8_t>* written) {
    CFuzzArcDisk disk(std::move(image));
    if (!disk.Open(true))
        return false;
    disk.Pump();
    FuzzReadAll(disk.Mgr(), disk.Image().size());
    disk.Close();
    *written = disk.Image();
    return true;
}

extern "C" int QV_FUZZ_ENTRY(archive)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    std::vector<uint8_t> image(data, data + size);
    {
        CFuzzArcDisk readOnly(image);
        if (readOnly.Open(false))
            FuzzReadAll(readOnly.Mgr(), size);
    }
    std::vector<uint8_t> written;
    bool opened = FuzzOpenWritable(image, &written);
    // The same image with a repair asked for in its header: every stream is checked.
    constexpr size_t flagsAt = offsetof(ArchiveHeader, flags);
    if (image.size() >= sizeof(ArchiveHeader)) {
        std::vector<uint8_t> repair = image;
        repair[flagsAt] |= uint8_t(ArchiveFlagRepairRequested);
        std::vector<uint8_t> ignored;
        (void)FuzzOpenWritable(repair, &ignored);
    }
    if (!opened)
        return 0;
    CFuzzArcDisk again(written);
    ASSERT(again.Open(true));   // what the engine left, it opens again
    again.Pump();
    FuzzReadAll(again.Mgr(), again.Image().size());
    return 0;
}
