// One record per archive file id the store has asked for. A record is created once, and the
// download is asked for only then; it goes from not loaded to loaded once, and
// STORE_MSG_FILE_LOADED goes out exactly at that change. A file that is not ready keeps its open
// handle for the next try. Once every record of the shown categories exists, a call is one lookup
// per file id and allocates nothing.
#include "qv/ui/store/StoreFile.h"

#include <unordered_map>

#include "base/rtl/Handle.h"
#include "qv/download/DownloadScreens.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"

namespace {

constexpr uint32_t STORE_FILE_DOWNLOAD_FLAGS = 16;
constexpr uint32_t STORE_FILE_SLOTS = 8;

struct CStoreFile {
    HHandle handle = nullptr;
    uint32_t loaded = 0;
};

// The store screen's files; main event context thread only.
std::unordered_map<uint32_t, CStoreFile> s_storeFiles(STORE_FILE_SLOTS);

uint32_t StoreFileLoad(uint32_t fileId, uint32_t releaseHandle) {
    DownloadScreens& download = DownloadGetScreens();
    auto found = s_storeFiles.find(fileId);
    if (found == s_storeFiles.end()) {
        download.DownloadRequest(1, &fileId, STORE_FILE_DOWNLOAD_FLAGS);
        found = s_storeFiles.emplace(fileId, CStoreFile{}).first;
    }
    CStoreFile& file = found->second;
    if (file.loaded)
        return 1;
    if (!file.handle) {
        file.handle = download.FileOpenId(fileId);
        if (!file.handle)
            return 0;
    }
    if (!download.FileIsReady(file.handle))
        return 0;
    file.loaded = 1;
    StoreUi::Send<STORE_MSG_FILE_LOADED>(fileId);
    if (releaseHandle) {
        download.FileRelease(file.handle);
        file.handle = nullptr;
    }
    return 1;
}

}   // namespace

uint32_t StoreRowFileId(const ConstStoreData* row, uint32_t i) {
    const uint32_t ids[STORE_ROW_FILES] = {row->textId8, row->textId9, row->textId10,
                                           row->textId11};
    return i < STORE_ROW_FILES ? ids[i] : 0;
}

uint32_t StoreFileEnsure(uint32_t fileId, uint32_t releaseHandle) {
    return fileId ? StoreFileLoad(fileId, releaseHandle) : 0;
}

uint32_t StoreFileEnsureRelease(uint32_t fileId) {
    return StoreFileEnsure(fileId, 1);
}

void StoreFilesEnsureRows(const ConstStoreCategory& range, uint32_t region) {
    if (!range.first)
        return;
    for (const ConstStoreData* const* row = range.first; row <= range.last; ++row) {
        if ((*row)->region != region && (*row)->region != 0)
            continue;
        for (uint32_t i = 0; i < STORE_ROW_FILES; ++i)
            if (const uint32_t fileId = StoreRowFileId(*row, i))
                (void)StoreFileLoad(fileId, 0);
    }
}

void StoreFilesRelease() {
    DownloadScreens& download = DownloadGetScreens();
    for (auto& [fileId, file] : s_storeFiles)
        if (file.handle)
            download.FileRelease(file.handle);
    s_storeFiles.clear();
}
