// The composite data file comes from the file server and is untrusted: every length and id in it
// is checked before use, and a file that fails the checks is refused whole (a missing file too).
// What survives the load is sound by construction:
//   1. every composite id in a choice list names a record (0 < id < record count);
//   2. every file id of a present slot is nonzero with the archive's reserved bit clear, and so is
//      the low-resolution file (id + 1) of a texture slot;
//   3. the set blocks' start indexes and counts stay inside the flat id array.
// Queries assert only what callers control (profession, type, ids they were given by the tables).
#include "qv/composite/CpsData.h"

#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/exe/ArcFormat.h"
#include "qv/const/ConstChar.h"

namespace {

// Per race set: the list of each (profession, type), as a count and a start index into the flat
// id array. The file's lists can hold more than 65535 ids in all, so the starts are 32-bit.
struct CpsSetBlock {
    uint16_t count[CPS_DATA_PROFESSIONS][CPS_DATA_TYPES];
    uint32_t start[CPS_DATA_PROFESSIONS][CPS_DATA_TYPES];
};

// Filled by the load at start-up and only read afterwards; main context thread.
struct CCpsData {
    TArray<CpsItem> items;   // indexed by composite id
    TArray<uint16_t> ids;    // every choice list, one after the other
    TArray<CpsSetBlock> sets;
};
CCpsData s_data;

// The texture slots; their low-resolution file is the next id.
constexpr uint8_t s_fileFlags[CPS_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Reads forward through [data, data + bytes); every read checks what remains first.
class CCpsReader {
public:
    CCpsReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}

    uint32_t Left() const { return m_bytes - m_pos; }
    // The next `bytes` bytes, or null (nothing consumed) when fewer remain.
    const uint8_t* Take(uint32_t bytes) {
        ASSERT(m_pos <= m_bytes);
        if (bytes > Left())
            return nullptr;
        const uint8_t* at = m_data + m_pos;
        m_pos += bytes;
        return at;
    }
    [[nodiscard]] bool U8(uint32_t* out) {
        const uint8_t* at = Take(1);
        if (at)
            *out = at[0];
        return at != nullptr;
    }
    [[nodiscard]] bool U16(uint32_t* out) {
        const uint8_t* at = Take(2);
        if (at)
            *out = BytesGetLe16(at);
        return at != nullptr;
    }
    [[nodiscard]] bool U32(uint32_t* out) {
        const uint8_t* at = Take(4);
        if (at)
            *out = BytesGetLe32(at);
        return at != nullptr;
    }

private:
    const uint8_t* m_data;
    uint32_t m_bytes;
    uint32_t m_pos = 0;
};

bool CpsDataParseChoices(CCpsReader& reader) {
    uint32_t setCount;
    if (!reader.U8(&setCount))
        return false;
    if (setCount)
        memset(s_data.sets.Grow(setCount), 0, sizeof(CpsSetBlock) * setCount);
    for (uint32_t set = 0; set < setCount; ++set) {
        for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
            for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
                uint32_t count;
                if (!reader.U16(&count))
                    return false;
                const uint8_t* ids = reader.Take(count * 2);
                if (!ids)
                    return false;
                CpsSetBlock& block = s_data.sets[set];
                block.count[profession][type] = uint16_t(count);
                block.start[profession][type] = s_data.ids.Count();
                for (uint32_t i = 0; i < count; ++i)
                    s_data.ids.Add(BytesGetLe16(ids + i * 2));
            }
        }
    }
    return true;
}

// A present slot must name a file that the archive can hold, and so must a texture's
// low-resolution file.
bool CpsDataFileIdIsValid(uint32_t fileId, uint32_t slot) {
    if (!fileId || (fileId & FILE_ID_RESERVED_BIT))
        return false;
    return !s_fileFlags[slot] || !((fileId + 1) & FILE_ID_RESERVED_BIT);
}

bool CpsDataParseItems(CCpsReader& reader) {
    // A run of headers ends cleanly anywhere fewer than 4 bytes are left (padding); inside a
    // record every file id must be whole.
    while (reader.Left() >= 4) {
        uint32_t header;
        if (!reader.U32(&header))
            return false;
        const uint32_t id = s_data.items.Count();
        CpsItem* item = s_data.items.AddNew();
        memset(item, 0, sizeof(*item));
        item->header = header;
        for (uint32_t slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
            if (!CpsHeaderHasFile(header, slot))
                continue;
            uint32_t fileId;
            if (!reader.U32(&fileId))
                return false;
            ASSERT_TEXT(item->file[slot] == 0, "ptr->file[file] == 0");
            if (!CpsDataFileIdIsValid(fileId, slot)) {
                LogMsg(2, "Composite data: item %u slot %u names file %#x; slot dropped", id, slot,
                       fileId);
                item->header &= ~(1u << slot);
                continue;
            }
            item->file[slot] = fileId;
        }
    }
    return true;
}

// Ids in the choice lists that name no record are dropped, so that every id a list hands out can
// be looked up.
void CpsDataDropBadChoices() {
    const uint32_t records = s_data.items.Count();
    TArray<uint16_t> kept;
    kept.Reserve(s_data.ids.Count());
    for (uint32_t set = 0; set < s_data.sets.Count(); ++set) {
        CpsSetBlock& block = s_data.sets[set];
        for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
            for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type) {
                const uint32_t start = kept.Count();
                const uint16_t* ids = s_data.ids.Ptr() + block.start[profession][type];
                const uint32_t count = block.count[profession][type];
                for (uint32_t i = 0; i < count; ++i) {
                    if (ids[i] && ids[i] < records)
                        kept.Add(ids[i]);
                    else
                        LogMsg(2,
                               "Composite data: choice %u (set %u, profession %u, type %u) names "
                               "no record; dropped",
                               ids[i], set, profession, type);
                }
                block.start[profession][type] = start;
                block.count[profession][type] = uint16_t(kept.Count() - start);
            }
        }
    }
    s_data.ids = std::move(kept);
}

}   // namespace

bool CpsLoadData() {
    return CpsDataLoad(CPS_DATA_FILE_ID);
}

bool CpsDataLoad(uint32_t fileId) {
    CpsDataFree();
    char16_t path[CPS_FILE_PATH_LENGTH];
    CpsDataGetFilePath(fileId, path, CPS_FILE_PATH_LENGTH);
    uint32_t error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(2, "Failed to open composite data file (error %u)", error);
        return false;
    }
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool parsed = data && CpsDataParse(static_cast<const uint8_t*>(data), bytes);
    if (data)
        FileUnlock(file, data);
    HandleRelease(file);
    if (parsed)
        return true;
    // The corrupt copy goes at once, committed, so that the next start downloads it again.
    FileDeleteId(nullptr, fileId);
    FileArchiveFlush(nullptr, true);
    LogMsg(2, "Failed to parse composite data file (corrupt)");
    return false;
}

bool CpsDataParse(const uint8_t* data, uint32_t bytes) {
    CpsDataFree();
    CCpsReader reader(data, bytes);
    if (!CpsDataParseChoices(reader) || !CpsDataParseItems(reader)) {
        CpsDataFree();
        return false;
    }
    CpsDataDropBadChoices();
    return true;
}

void CpsDataFree() {
    s_data.items.Release();
    s_data.ids.Release();
    s_data.sets.Release();
}

const uint16_t* CpsDataGetChoices(uint32_t type, uint32_t set, uint32_t profession,
                                  uint32_t* count) {
    ASSERT_TEXT(profession < CPS_DATA_PROFESSIONS, "profession < arrsize(s_type[0].count)");
    ASSERT_TEXT(type < CPS_DATA_TYPES, "type < arrsize(s_type[0].count[0])");
    ASSERT(count);
    *count = 0;
    const uint32_t sets = s_data.sets.Count();
    if (set >= sets)
        return nullptr;
    if (!s_data.sets[set].count[profession][type]) {
        // An empty list borrows the one of the race set that the profession's chapter brought.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        set = chapter ? chapter - 1 : 0;
        if (set >= sets)
            set = 0;
    }
    const CpsSetBlock& block = s_data.sets[set];
    *count = block.count[profession][type];
    return *count ? s_data.ids.Ptr() + block.start[profession][type] : nullptr;
}

const CpsItem* CpsDataGetItem(uint32_t compositeId) {
    ASSERT_TEXT(compositeId != 0, "id != 0");
    ASSERT_TEXT(compositeId < s_data.items.Count(), "id < s_items.Count()");
    return &s_data.items[compositeId];
}

const CpsItem* CpsDataFindItem(uint32_t compositeId) {
    if (!compositeId || compositeId >= s_data.items.Count())
        return nullptr;
    return &s_data.items[compositeId];
}

const CpsItem* CpsDataGetItems(uint32_t* count) {
    ASSERT(count);
    *count = s_data.items.Count();
    return s_data.items.Ptr();
}

void CpsDataGetFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength) {
    ASSERT_TEXT(fileId, "fileId");
    ASSERT_TEXT(!(fileId & FILE_ID_RESERVED_BIT), "!(fileId & FILE_ID_RESERVED_BIT)");
    ASSERT_TEXT(pathLength >= CPS_FILE_PATH_LENGTH, "pathLength >= FILE_ID_MAX_PATH");
    BuildArchiveFilePath(fileId, path);
}

uint32_t CpsDataFileIsFlagged(uint32_t slot) {
    ASSERT(slot < std::size(s_fileFlags));
    return s_fileFlags[slot];
}

uint32_t CpsDataIsFilePresent(uint32_t fileId) {
    ASSERT_TEXT(fileId, "id");
    ASSERT_TEXT(!(fileId & FILE_ID_RESERVED_BIT), "!(fileId & FILE_ID_RESERVED_BIT)");
    return 0;
}

void CpsGetManifestFiles(const uint32_t* compositeIds, uint32_t count, TArray<uint32_t>* fileIds) {
    ASSERT(fileIds);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = compositeIds[i];
        // The ids come from item data that the servers send.
        const CpsItem* item = CpsDataFindItem(id);
        if (!item) {
            LogMsg(2, "Composite %u requested for manifest names no record", id);
            continue;
        }
        if (CpsHeaderGetType(item->header) < CPS_TYPE_ITEM_FIRST)
            LogMsg(2, "Non-item composite %u requested for manifest", id);
        if (CpsHeaderIsDev(item->header))
            continue;
        for (uint32_t slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
            if (CpsHeaderHasFile(item->header, slot))
                fileIds->Add(item->file[slot]);
        }
    }
}

void CpsGetAllFiles(TArray<uint32_t>* fileIds) {
    ASSERT(fileIds);
    for (uint32_t id = 1; id < s_data.items.Count(); ++id) {
        const CpsItem& item = s_data.items[id];
        if (CpsHeaderIsDev(item.header))
            continue;
        for (uint32_t slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
            if (!CpsHeaderHasFile(item.header, slot))
                continue;
            fileIds->Add(item.file[slot]);
            if (s_fileFlags[slot])
                fileIds->Add(item.file[slot] + 1);
        }
    }
}

uint32_t CpsGetType(uint32_t compositeId) {
    const CpsItem* item = CpsDataFindItem(compositeId);
    return item ? CpsHeaderGetType(item->header) : CPS_TYPE_NONE;
}

uint32_t CpsIdIsItem(uint32_t compositeId) {
    const CpsItem* item = CpsDataFindItem(compositeId);
    return item && CpsHeaderGetType(item->header) >= CPS_TYPE_ITEM_FIRST ? 1 : 0;
}

uint32_t CpsIdMatches(uint32_t compositeId, uint32_t profession, uint32_t type) {
    const CpsItem* item = CpsDataFindItem(compositeId);
    return item && CpsHeaderGetType(item->header) == type &&
                   CpsHeaderGetProfession(item->header) == profession
               ? 1
               : 0;
}
