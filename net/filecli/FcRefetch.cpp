// Stored files whose content fails its check when read. The archive reports them from inside
// the read, with its own lock held, so they are only noted there; the storing pass then removes
// each from the archive and asks for it again. Once per file and run: a copy that arrives
// damaged again is kept until the next run instead of being fetched without end.
#include <mutex>
#include <unordered_set>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/exe/ExeFile.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FcStore.h"

namespace {

// Guards both: ids reported by reads, and the file ids asked for again in this run.
std::mutex s_refetchLock;
std::vector<uint32_t> s_damaged;
std::unordered_set<uint32_t> s_refetched;

void FcRefetchNote(uint32_t id) {
    std::lock_guard hold(s_refetchLock);
    s_damaged.push_back(id);
}

}   // namespace

void FcRefetchStart() {
    {
        std::lock_guard hold(s_refetchLock);
        s_damaged.clear();
        s_refetched.clear();
    }
    ExeArchiveSetCorruptProc(FcRefetchNote);
}

void FcRefetchRun(ExeArchive* archive) {
    std::vector<uint32_t> ids;
    {
        std::lock_guard hold(s_refetchLock);
        ids.swap(s_damaged);
    }
    for (uint32_t id : ids) {
        // A stored file is its file id with its base id linked to it: the lowest id is the base.
        uint32_t baseId = 0, fileId = 0;
        if (!archive || !ExeArchiveGetIdRange(archive, id, &baseId, &fileId) || baseId == fileId ||
            (baseId & FCSTORE_DELTA_BIT) || (fileId & FCSTORE_DELTA_BIT))
            continue;   // gone already, or not a file of ours (another archive, a delta source)
        {
            std::lock_guard hold(s_refetchLock);
            if (!s_refetched.insert(fileId).second)
                continue;
        }
        LogMsg(2, "File %#x:%#x failed its check: fetching it again", fileId, baseId);
        (void)ExeArchiveDeleteFile(archive, baseId);
        (void)ExeArchiveDeleteFile(archive, fileId);
        FileCliRequestAgain(fileId, baseId);
    }
}
