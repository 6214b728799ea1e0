// qv/ui/store/StoreFile.h: the archive files of the store's items (pictures and models), asked
// for from the downloader once each and kept until the store closes. A file whose data arrives is
// announced once with STORE_MSG_FILE_LOADED. Main event context thread.
#pragma once
#include <cstdint>

#include "qv/const/Const.h"

constexpr uint32_t STORE_ROW_FILES = 4;

// The row's archive file i (0 to 3); 0: none. The first three are the description's markup
// parameters (the first also the product tile's picture), the fourth the picture of layout 3.
uint32_t StoreRowFileId(const ConstStoreData* row, uint32_t i);

// 1 when the file's data is available; asks for it the first time. releaseHandle: the handle is
// released once the data is there (the record stays loaded).
uint32_t StoreFileEnsure(uint32_t fileId, uint32_t releaseHandle);
uint32_t StoreFileEnsureRelease(uint32_t fileId);
// Every file of the category's rows that belong to region (or to every region), handles kept.
void StoreFilesEnsureRows(const ConstStoreCategory& range, uint32_t region);
// Releases every handle and forgets every file: the store frame's destroy.
void StoreFilesRelease();
