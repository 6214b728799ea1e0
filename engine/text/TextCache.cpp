// The text cache of a thread: finds the string file that holds a wanted string, has it fetched,
// polls it until it can be read, keeps the strings somebody asked for and hands them to the
// decode requests that wait for them.
//
// 1. A string is in m_strings and m_lru from its first request (or its read, when not empty)
//    until expiry frees it: at the head of m_lru, holding its entry, with no waiting request,
//    last used more than a minute ago.
// 2. A string is in m_ready exactly while it holds its entry and has waiting requests that
//    TextCacheUpdate has not answered yet.
// 3. A file record is in m_loading from a request for one of its strings that has no entry until
//    the read that follows; it is read whole each time.
// 4. Result functions run only inside the delivery of TextCacheUpdate, and may start and cancel
//    decodes, so the delivery holds no pointer into a string across an answer.
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"

static constexpr uint32_t TEXT_EXPIRE_MS = 60000;
static constexpr uint32_t TEXT_EXPIRE_MAX = 128;
static constexpr uint32_t TEXT_POLL_FAST_MS = 32;
static constexpr uint32_t TEXT_POLL_FAST_UNTIL_MS = 256;
static constexpr uint32_t TEXT_POLL_SLOW_MS = 128;

static uint64_t TextStringKey(uint32_t language, uint32_t stringId) {
    return uint64_t(language) << 32 | stringId;
}

static TextCachedString* TextCacheFind(TextCache& cache, uint32_t language, uint32_t stringId) {
    auto found = cache.m_strings.find(TextStringKey(language, stringId));
    return found == cache.m_strings.end() ? nullptr : found->second.get();
}

static TextCachedString* TextCacheAdd(TextCache& cache, uint32_t language, uint32_t stringId) {
    auto string = std::make_unique<TextCachedString>();
    string->stringId = stringId;
    string->language = language;
    string->lastUse = cache.m_clock;
    string->lruLink = cache.m_lru.insert(cache.m_lru.end(), string.get());
    TextCachedString* added = string.get();
    cache.m_strings.emplace(TextStringKey(language, stringId), std::move(string));
    return added;
}

static void TextCacheTouch(TextCache& cache, TextCachedString* string) {
    string->lastUse = cache.m_clock;
    cache.m_lru.splice(cache.m_lru.end(), cache.m_lru, string->lruLink);
}

static void TextCacheMakeReady(TextCache& cache, TextCachedString* string) {
    if (string->ready)
        cache.m_ready.splice(cache.m_ready.end(), cache.m_ready, string->readyLink);
    else
        string->readyLink = cache.m_ready.insert(cache.m_ready.end(), string);
    string->ready = true;
}

static void TextCacheLoad(TextCache& cache, TextFileRecord* record) {
    if (record->loading)
        cache.m_loading.splice(cache.m_loading.end(), cache.m_loading, record->loadingLink);
    else
        record->loadingLink = cache.m_loading.insert(cache.m_loading.end(), record);
    record->loading = true;
}

uint32_t TextCacheStringCount(const TextContext* context, uint32_t language) {
    const TextCache& cache = context->cache;
    if (language >= LANGUAGES)
        return 0;
    return cache.m_stringsPerFile * uint32_t(cache.m_fileArray[language].size());
}

void TextCacheRequest(TextContext* context, uint32_t language, uint32_t stringId,
                      TextDecodeRequest* request) {
    TextCache& cache = context->cache;
    ASSERT_TEXT(language < LANGUAGES, "language < arrsize(m_fileArray)");
    ASSERT_TEXT(stringId < TextCacheStringCount(context, language),
                "index < m_stringsPerFile * m_fileArray[language].Count()");
    TextCachedString* string = TextCacheFind(cache, language, stringId);
    if (!string)
        string = TextCacheAdd(cache, language, stringId);
    TextCacheTouch(cache, string);
    string->m_pendingArray.push_back(request);
    if (string->hasEntry)
        TextCacheMakeReady(cache, string);
    else
        TextCacheLoad(cache, cache.m_fileArray[language][stringId / cache.m_stringsPerFile].get());
}

static void TextCacheExpire(TextCache& cache) {
    for (uint32_t freed = 0; freed < TEXT_EXPIRE_MAX && !cache.m_lru.empty(); ++freed) {
        TextCachedString* string = cache.m_lru.front();
        if (!string->hasEntry || string->m_pendingArray.size() ||
            cache.m_clock - string->lastUse <= TEXT_EXPIRE_MS)
            return;
        ASSERT_TEXT(!string->ready, "!m_pendingArray.Count()");
        cache.m_lru.pop_front();
        cache.m_strings.erase(TextStringKey(string->language, string->stringId));
    }
}

// Stores every entry of a file; false when the walk met invalid data (entries before it stay).
static bool TextCacheReadFile(TextCache& cache, TextFileRecord* record, const uint8_t* data,
                              uint32_t bytes) {
    uint32_t offset = 0;
    for (uint32_t id = record->firstId; id < record->endId; ++id) {
        uint32_t entryBytes = TextEntryCheck(data, bytes, offset);
        if (!entryBytes) {
            LogMsg(2, "Invalid text string file data at language %u string %u", record->language,
                   id);
            return false;
        }
        const uint8_t* entry = data + offset;
        offset += entryBytes;
        TextCachedString* string = TextCacheFind(cache, record->language, id);
        if (string) {
            TextCacheTouch(cache, string);
            if (string->hasEntry)
                continue;
        } else {
            if (entryBytes == sizeof(StringHeader))
                continue;   // nobody asked for this empty string
            string = TextCacheAdd(cache, record->language, id);
        }
        string->entry.assign(entry, entry + entryBytes);
        string->hasEntry = true;
    }
    return true;
}

static void TextCachePoll(TextCache& cache, TextFileRecord* record, uint32_t elapsedMs) {
    uint32_t was = record->waited;
    uint32_t now = was + elapsedMs;
    record->waited = now;
    bool due =
        was == 0 ||
        (was <= TEXT_POLL_FAST_UNTIL_MS && now / TEXT_POLL_FAST_MS != was / TEXT_POLL_FAST_MS) ||
        (was > TEXT_POLL_FAST_UNTIL_MS && now / TEXT_POLL_SLOW_MS != was / TEXT_POLL_SLOW_MS);
    if (!due)
        return;
    if (!record->downloadRequested) {
        if (uint32_t fileId = ExtractArchiveFileId(record->path.c_str(), nullptr)) {
            record->downloadRequested = true;
            ASSERT_TEXT(cache.m_downloadFunc, "m_downloadFunc");
            cache.m_downloadFunc(fileId);
        }
    }
    if (!record->file) {
        record->file = FileOpen(record->path.c_str(), FILE_OPEN_READ, nullptr);
        if (!record->file)
            return;
    }
    if (!FileIsReady(record->file))
        return;
    uint32_t bytes = 0;
    void* data = FileLock(record->file, &bytes);
    bool valid = TextCacheReadFile(cache, record, static_cast<const uint8_t*>(data), bytes);
    FileUnlock(record->file, data);
    HandleRelease(record->file);
    record->file = nullptr;
    record->waited = 0;
    cache.m_loading.erase(record->loadingLink);
    record->loading = false;
    if (!valid)
        return;
    for (uint32_t id = record->firstId; id < record->endId; ++id) {
        TextCachedString* string = TextCacheFind(cache, record->language, id);
        if (string && string->hasEntry && string->m_pendingArray.size())
            TextCacheMakeReady(cache, string);
    }
}

void TextCacheUpdate(TextContext* context, uint32_t elapsedMs) {
    TextCache& cache = context->cache;
    cache.m_clock += elapsedMs;
    TextCacheExpire(cache);
    // A poll may call the download function; walk a copy in case the list changes meanwhile.
    std::vector<TextFileRecord*> loading(cache.m_loading.begin(), cache.m_loading.end());
    for (TextFileRecord* record : loading)
        if (record->loading)
            TextCachePoll(cache, record, elapsedMs);
    while (!cache.m_ready.empty()) {
        TextCachedString* string = cache.m_ready.front();
        cache.m_ready.pop_front();
        string->ready = false;
        // Requests added while these are answered (a nested decode of the same string) wait
        // for the next turn of this loop instead of being dropped with the array.
        std::vector<TextDecodeRequest*> waiting;
        waiting.swap(string->m_pendingArray);
        std::vector<uint8_t> entry = string->entry;
        uint32_t stringId = string->stringId;
        for (auto request = waiting.rbegin(); request != waiting.rend(); ++request)
            TextDecodeAnswer(context, *request, stringId, entry.data());
    }
}

void TextCacheDestroy(TextContext* context) {
    TextCache& cache = context->cache;
    for (auto& records : cache.m_fileArray)
        for (auto& record : records)
            if (record->file)
                HandleRelease(record->file);
}

void TextSetDownloadFunc(FTextDownload downloadFunc, uint32_t stringsPerFile) {
    TextCache& cache = TextContextGet()->cache;
    cache.m_downloadFunc = downloadFunc;
    cache.m_stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const* fileTable) {
    TextCache& cache = TextContextGet()->cache;
    ASSERT(language < LANGUAGES);
    ASSERT_TEXT(cache.m_fileArray[language].empty(), "!m_fileArray[language].Count()");
    ASSERT_TEXT(cache.m_stringsPerFile, "m_stringsPerFile");
    ASSERT(fileTable || !count);
    for (uint32_t k = 0; k < count; ++k) {
        auto record = std::make_unique<TextFileRecord>();
        record->path = fileTable[k];
        record->language = language;
        record->firstId = k * cache.m_stringsPerFile;
        record->endId = (k + 1) * cache.m_stringsPerFile;
        cache.m_fileArray[language].push_back(std::move(record));
    }
}

void TextUpdate(uint32_t elapsedMs) {
    TextCacheUpdate(TextContextGet(), elapsedMs);
}

uint32_t TextTestCachedStrings() {
    return uint32_t(TextContextGet()->cache.m_strings.size());
}
