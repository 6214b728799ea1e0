// The skill icon texture cache. The hash table's list of all records is the recency order: loading
// appends a record at its tail, a use moves it there, and a trim walks it from the head.
#include "qv/ui/game/controls/TextureCache.h"

#include <optional>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"

namespace {

// Device hints: keep the top levels, no mip levels. A copy's source keeps its bits for the blit;
// the copy itself is written.
constexpr uint32_t TEXTURE_CACHE_TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_CACHE_INITIAL_SLOTS = 8;

// A record owns one handle to its texture, which TextureCacheFree releases. m_referenceCount
// counts users, not handles, and a record at 0 can still be found and used again until a trim
// takes it.
struct TextureRecord : THashKeyVal<uint32_t> {
    explicit TextureRecord(uint32_t fileId) : THashKeyVal<uint32_t>(fileId) {}
    uint32_t GetReferenceCount() const { return m_referenceCount; }

    THashLink m_link;
    HGrTexture m_texture = nullptr;
    uint32_t m_referenceCount = 0;
};

using CTextureTable = THashTable<TextureRecord, THashKeyVal<uint32_t>>;

}   // namespace

struct TextureCache {
    CTextureTable m_textureTable{HASH_LINK_OFFSET(TextureRecord, m_link),
                                 TEXTURE_CACHE_INITIAL_SLOTS};
    // Kept by hand beside the table's Add and Unlink; TextureCacheTrim reckons its excess from it,
    // and TextureCacheDestroy asserts that it ends at 0.
    uint32_t m_textureCount = 0;
    std::optional<TextureCacheCopyFormat> m_copyFormat;
};

namespace {

// Returns a handle that passes to the record. The copy format is read when a file is loaded, so
// records of different formats can stand side by side after it changes.
HGrTexture TextureCacheLoadTexture(const TextureCache& cache, uint32_t fileId) {
    char16_t path[4];
    BuildArchiveFileStreamPath(fileId, 0, path);
    if (!cache.m_copyFormat) {
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_CACHE_TEXTURE_FLAGS);
        ASSERT(texture);
        return texture;
    }
    HGrTexture loaded =
        GrTextureCreateFromFile(path, TEXTURE_CACHE_TEXTURE_FLAGS | GR_TEXTURE_BLIT_SOURCE);
    ASSERT(loaded);
    const TextureCacheCopyFormat& format = *cache.m_copyFormat;
    HGrTexture copy =
        GrTextureCreateBlank(format.pixelFormat, {format.width, format.height}, 0,
                             TEXTURE_CACHE_TEXTURE_FLAGS | GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(copy);
    // The blit reads the loaded texture, so that handle is released after it; the record then
    // keeps the copy alone.
    GrTextureBltWhole(copy, {0, 0}, loaded, 0);
    HandleRelease(loaded);
    return copy;
}

// A hit leaves the recency order alone, so a caller that wants the record moved calls
// TextureCacheMakeRecent itself. A new record has no references, so a trim may take it until the
// caller counts one.
TextureRecord* TextureCacheFindOrLoad(TextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    if (TextureRecord* record = cache->m_textureTable.Find(THashKeyVal<uint32_t>(fileId)))
        return record;
    auto* record = new TextureRecord(fileId);
    record->m_texture = TextureCacheLoadTexture(*cache, fileId);
    cache->m_textureTable.Add(record);
    ++cache->m_textureCount;
    return record;
}

void TextureCacheMakeRecent(TextureCache* cache, TextureRecord* record) {
    // Before null means the end of the list, the place of the most recent record.
    cache->m_textureTable.Reposition(record, LIST_LINK_BEFORE, nullptr);
}

void TextureCacheFree(TextureCache* cache, TextureRecord* record) {
    HandleRelease(record->m_texture);
    cache->m_textureTable.Unlink(record);
    delete record;
    --cache->m_textureCount;
}

}   // namespace

TextureCache* TextureCacheCreate() {
    return new TextureCache;
}

void TextureCacheDestroy(TextureCache* cache) {
    ASSERT(cache);
    // The head is read anew each time, because freeing a record unlinks and deletes it.
    while (TextureRecord* record = cache->m_textureTable.Head()) {
        ASSERT_TEXT(!record->GetReferenceCount(), "!imageRecord->GetReferenceCount()");
        TextureCacheFree(cache, record);
    }
    ASSERT_TEXT(!cache->m_textureCount, "!m_textureCount");
    delete cache;
}

void TextureCacheSetCopyFormat(TextureCache* cache, const TextureCacheCopyFormat* format) {
    ASSERT(cache);
    if (format)
        cache->m_copyFormat = *format;
    else
        cache->m_copyFormat.reset();
}

void TextureCacheAcquire(TextureCache* cache, uint32_t fileId, HGrTexture* out) {
    TextureRecord* record = TextureCacheFindOrLoad(cache, fileId);
    ++record->m_referenceCount;
    if (!out)
        return;
    *out = HandleDuplicate(record->m_texture);
    TextureCacheMakeRecent(cache, record);
}

// Never loads and takes no reference: the file must have been acquired and not yet fully released,
// or the assertions fail.
void TextureCacheGet(TextureCache* cache, uint32_t fileId, HGrTexture* out) {
    ASSERT(cache && out);
    TextureRecord* record = cache->m_textureTable.Find(THashKeyVal<uint32_t>(fileId));
    ASSERT_TEXT(record, "textureRecord");
    ASSERT_TEXT(record->GetReferenceCount(), "textureRecord->GetReferenceCount()");
    *out = HandleDuplicate(record->m_texture);
    TextureCacheMakeRecent(cache, record);
}

void TextureCacheRelease(TextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    TextureRecord* record = cache->m_textureTable.Find(THashKeyVal<uint32_t>(fileId));
    ASSERT_TEXT(record, "textureRecord");
    ASSERT_TEXT(record->m_referenceCount, "m_referenceCount");
    --record->m_referenceCount;
}

void TextureCacheFind(TextureCache* cache, uint32_t fileId) {
    TextureCacheFindOrLoad(cache, fileId);
}

// With 10 records and keep 6 the excess is 4, and the four unreferenced records nearest the head
// go. If just 2 are unreferenced, both go and 8 stay: referenced records are passed over, so the
// count can end above keep.
void TextureCacheTrim(TextureCache* cache, uint32_t keep) {
    ASSERT(cache);
    if (cache->m_textureCount <= keep)
        return;
    uint32_t excess = cache->m_textureCount - keep;
    TextureRecord* record = cache->m_textureTable.Head();
    while (record && excess) {
        // Taken first, since TextureCacheFree deletes the record that links to it.
        TextureRecord* next = cache->m_textureTable.Next(record);
        if (!record->GetReferenceCount()) {
            TextureCacheFree(cache, record);
            --excess;
        }
        record = next;
    }
}

uint32_t TextureCacheGetCount(const TextureCache* cache) {
    ASSERT(cache);
    return cache->m_textureCount;
}

// The cursor is a position counted from the head, and each call walks there again: a cursor of 2
// gives the third record and becomes 3. A load, use or trim between calls shifts the positions, so
// records may be skipped or given twice.
bool TextureCacheEnum(const TextureCache* cache, uint32_t* cursor, uint32_t* fileId,
                      uint32_t* references) {
    ASSERT(cache && cursor && fileId);
    TextureRecord* record = cache->m_textureTable.Head();
    for (uint32_t i = 0; record && i < *cursor; ++i)
        record = cache->m_textureTable.Next(record);
    if (!record)
        return false;
    ++*cursor;
    *fileId = record->GetValue();
    if (references)
        *references = record->GetReferenceCount();
    return true;
}
